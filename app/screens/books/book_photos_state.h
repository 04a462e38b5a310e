#pragma once

#include "database/veyra_book_repository.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace books {

// The book photos in the workspace: which photos are selected, their book order, and the
// book's named photo groups with the photos assigned to them. Qt Core only.
//
// The photos come from the book database, the groups from the catalog setting
// "veyra_book_photo_groups_v1_<book>". Each of the two loads has its own generation; a
// result overtaken by a newer load of the same kind is dropped.
class BookPhotosState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kAllGroups = "All groups";

    // The photo groups as stored: {"names": [...], "assignments": {path: name}}.
    struct PhotoGroups {
        QStringList names;
        QHash<QString, QString> assignments;
    };
    // Reads stored group text, tolerant of anything: nullopt leaves the groups unchanged
    // (no text, text that is not a JSON object); error is set when the text is not JSON or
    // "names" is neither an array nor null. Names keep only strings that are not blank
    // (as stored, in order); assignments keep string members whose value is a name.
    static std::optional<PhotoGroups> parsePhotoGroups(const QString &text, QString *error = nullptr);

    BookPhotosState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                    QObject *parent = nullptr);

    // The book's photos in stored order (photos without an order position after the others).
    void loadSavedBookPhotos(std::function<void()> landed = {});
    void loadPhotoGroups(std::function<void()> landed = {});

    const QSet<QString> &selectedBookPhotos() const { return m_selectedBookPhotos; }
    const QStringList &bookPhotoOrder() const { return m_bookPhotoOrder; }
    const QStringList &photoGroupNames() const { return m_photoGroupNames; }
    const QHash<QString, QString> &photoGroupAssignments() const { return m_photoGroupAssignments; }
    const QString &activePhotoGroup() const { return m_activePhotoGroup; }

signals:
    void changed();

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    int m_photosGeneration = 0;
    int m_groupsGeneration = 0;
    QSet<QString> m_selectedBookPhotos;
    QStringList m_bookPhotoOrder;
    QStringList m_photoGroupNames;
    QHash<QString, QString> m_photoGroupAssignments;
    QString m_activePhotoGroup = QString::fromLatin1(kAllGroups);
};

} // namespace books
