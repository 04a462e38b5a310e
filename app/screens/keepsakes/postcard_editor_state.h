#pragma once

#include "models/postcard.h"
#include "screens/keepsakes/family_connections_state.h"

#include <QObject>

#include <functional>
#include <optional>

// The form's texts as the user typed them.
struct PostcardForm {
    QString title;
    QString description;
    QString year;
    QString acquiredFrom;
    QString purchasePrice;
    QString estimatedValue;
    QString notes;

    static PostcardForm of(const Postcard &postcard);
};

// One postcard in its editor: the front and back images (copied into
// Documents/Keldmark Veyra/Postcards/Images when chosen), the family connections, save and
// delete. UI thread; emits changed().
class PostcardEditorState : public QObject {
    Q_OBJECT
public:
    enum class Side { Front, Back };

    explicit PostcardEditorState(std::optional<Postcard> postcard, QObject *parent = nullptr);

    static FamilyConnectionsConfig familyConfig();
    static QString imageFolder();

    const Postcard &postcard() const { return m_postcard; }
    bool isEditing() const { return m_postcard.id.has_value(); }
    bool openedForEdit() const { return m_openedForEdit; }
    FamilyConnectionsState *family() const { return m_family; }
    const QString &frontImagePath() const { return m_front; }
    const QString &backImagePath() const { return m_back; }
    // Copies the chosen file as "postcard_<µs>_<front|back><ext>" and makes it the side's
    // image; a failed copy changes nothing.
    void chooseImage(Side side, const QString &source, std::function<void()> done = {});

    bool isSaving() const { return m_saving; }
    bool canSave() const { return !m_saving && !m_family->isLoading(); }
    enum class SaveStart { Started, Invalid, NotReady };
    Postcard postcardFrom(const PostcardForm &form) const;
    SaveStart save(const PostcardForm &form, std::function<void()> onSaved,
                   std::function<void(const QString &)> onFailed);
    void remove(std::function<void()> onDeleted);

signals:
    void changed();

private:
    Postcard m_postcard;
    bool m_openedForEdit = false;
    QString m_front;
    QString m_back;
    bool m_saving = false;
    FamilyConnectionsState *m_family;
};
