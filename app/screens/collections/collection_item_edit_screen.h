#pragma once

#include "screens/collections/collection_states.h"
#include "screens/common/page_kit_forms.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

// "Add Item" / "Edit Item": one input per enabled field, the photo and document lists,
// the family connections and "Save Item". Closes its route with true after a save.
class CustomCollectionItemEditScreen : public QWidget {
    Q_OBJECT
public:
    // Answers the file dialog in tests: several paths, images only or any file.
    using FilesPicker = std::function<QStringList(QWidget *parent, bool imagesOnly)>;

    CustomCollectionItemEditScreen(CustomCollection collection, std::optional<CustomCollectionItem> item,
                                   FilesPicker picker = {}, QWidget *parent = nullptr);

    CollectionItemEditorState &state() { return *m_state; }
    QList<QPair<QString, QString>> inputs() const;
    void setInput(const QString &key, const QString &text);
    void addFiles(bool photos);
    void save();

private:
    void renderLists();

    CollectionItemEditorState *m_state;
    FilesPicker m_picker;
    QList<QPair<QString, page_kit::TextField>> m_inputs;
    QVBoxLayout *m_photoRows = nullptr;
    QVBoxLayout *m_documentRows = nullptr;
    QPushButton *m_save;
};
