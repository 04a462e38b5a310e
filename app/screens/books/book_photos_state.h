#pragma once

#include "books/book_photo_groups.h"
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
    using PhotoGroups = BookPhotoGroups::Groups;
    // Reads stored group text, tolerant of anything: nullopt leaves the groups unchanged
    // (no text, text that is not a JSON object); error is set when the text is not JSON or
    // "names" is neither an array nor null. Names keep only strings that are not blank
    // (as stored, in order); assignments keep string members whose value is a name.
    static std::optional<PhotoGroups> parsePhotoGroups(const QString &text, QString *error = nullptr)
    {
        return BookPhotoGroups::parseSettingValue(text, error);
    }

    BookPhotosState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                    QObject *parent = nullptr);

    // The book's photos in stored order (photos without an order position after the others).
    void loadSavedBookPhotos(std::function<void()> landed = {});
    void loadPhotoGroups(std::function<void()> landed = {});

    const QSet<QString> &selectedBookPhotos() const { return m_groups.selectedSet(); }
    const QStringList &bookPhotoOrder() const { return m_groups.bookPhotoOrder(); }
    const QStringList &photoGroupNames() const { return m_groups.groupNames(); }
    const QHash<QString, QString> &photoGroupAssignments() const { return m_groups.assignments(); }
    QString activePhotoGroup() const { return m_groups.activeGroup(); }
    const BookPhotoGroups &groups() const { return m_groups; }

    // The chooser's changes, each shown at once. The selection and the order reach the
    // book database with the material save; a group change is stored at once.
    void setPhotoSelected(const QString &path, bool selected);
    void setActivePhotoGroup(const QString &group);
    void reorderVisibleBookPhotos(int oldIndex, int newIndex);
    void moveBookPhotoToGroupTop(const QString &path);
    // Creates a group from a typed name; "That group already exists." for a taken name.
    void createPhotoGroup(const QString &typedName);
    void assignPhotoGroup(const QString &path, const QString &entry);
    // Stores the groups under the book's photo-groups key (off the UI thread).
    void persistPhotoGroups(std::function<void()> done = {});

signals:
    void changed();
    void message(const QString &text);

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    int m_photosGeneration = 0;
    int m_groupsGeneration = 0;
    BookPhotoGroups m_groups;
};

} // namespace books
