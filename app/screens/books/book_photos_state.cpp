/*
 * Applies edits and background results to one shared BookPhotoGroups object and emits changed
 * afterwards. Each load raises its counter, carries the value along and drops its result if the
 * counter has moved on by the time it lands. Creating or assigning a group also writes the whole
 * groups value back, while selection and order edits write nothing here. Without a book id nothing
 * is read or stored.
 */
#include "screens/books/book_photos_state.h"

#include "core/errors.h"

#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/json.h"
#include "database/database_helper.h"

namespace books {

namespace {

const QString kDiagnosticPrefix = QStringLiteral("VEYRA BOOK");

// Carries both outcomes of the worker's read back to the landing callback, where the error can be
// logged and the groups applied.
struct GroupsRead {
    std::optional<BookPhotosState::PhotoGroups> groups;
    QString error;
};

} // namespace

BookPhotosState::BookPhotosState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                                 QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookPhotosState::loadSavedBookPhotos(std::function<void()> landed)
{
    // Example: two quick calls take generations 1 and 2; when the first result lands, 1 no longer
    // equals 2 and it is dropped, whichever read finishes first.
    const int generation = ++m_photosGeneration;
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    // The worker gets its own shared pointer and a plain id, so it never touches this object's
    // members and the repository outlives the read.
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this, [repo, bookId] { return repo->getOrderedBookPhotoPaths(bookId); },
        [this, generation, landed = std::move(landed)](QStringList paths) {
            if (generation != m_photosGeneration)
                return;
            m_groups.setBookPhotos(paths);
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookPhotosState::loadPhotoGroups(std::function<void()> landed)
{
    const int generation = ++m_groupsGeneration;
    if (!m_bookId)
        return;
    const QString key = catalog_edits::bookPhotoGroupsKey(*m_bookId);
    async::run(
        this,
        [key] {
            GroupsRead read;
            const std::optional<QString> text = DatabaseHelper::getSetting(DatabaseHelper::instance(), key);
            if (text)
                read.groups = parsePhotoGroups(*text, &read.error);
            return read;
        },
        [this, generation, landed = std::move(landed)](GroupsRead read) {
            if (generation != m_groupsGeneration)
                return;
            if (!read.error.isEmpty())
                diagnostics::print(kDiagnosticPrefix,
                                   QStringLiteral("Veyra Book photo groups could not be loaded: ") + read.error);
            // Without groups the current ones stay as they are, and neither changed nor landed
            // runs.
            if (!read.groups)
                return;
            m_groups.setGroups(std::move(*read.groups));
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookPhotosState::setPhotoSelected(const QString &path, bool selected)
{
    if (selected)
        m_groups.selectPhoto(path);
    else
        m_groups.deselectPhoto(path);
    emit changed();
}

void BookPhotosState::setActivePhotoGroup(const QString &group)
{
    m_groups.setActiveGroup(group);
    emit changed();
}

void BookPhotosState::reorderVisibleBookPhotos(int oldIndex, int newIndex)
{
    if (m_groups.reorderVisible(oldIndex, newIndex))
        emit changed();
}

void BookPhotosState::moveBookPhotoToGroupTop(const QString &path)
{
    if (m_groups.moveToGroupTop(path))
        emit changed();
}

void BookPhotosState::createPhotoGroup(const QString &typedName)
{
    switch (m_groups.createGroup(typedName)) {
    case BookPhotoGroups::CreateResult::Ignored:
        return;
    case BookPhotoGroups::CreateResult::Exists:
        emit message(BookPhotoGroups::kExistsMessage);
        return;
    // The new group is shown before the write starts, so the view does not wait for the catalog; a
    // failed write is only logged and the group stays in memory.
    case BookPhotoGroups::CreateResult::Created:
        emit changed();
        persistPhotoGroups();
        return;
    }
}

void BookPhotosState::assignPhotoGroup(const QString &path, const QString &entry)
{
    m_groups.assignGroup(path, entry);
    emit changed();
    persistPhotoGroups();
}

void BookPhotosState::persistPhotoGroups(std::function<void()> done)
{
    // With no book there is no key to store under, so done runs at once, before this call returns.
    if (!m_bookId) {
        if (done)
            done();
        return;
    }
    const QString key = catalog_edits::bookPhotoGroupsKey(*m_bookId);
    // The value is taken here, before the write is handed over, so later edits cannot alter a
    // write already under way.
    const QString value = m_groups.toSettingValue();
    async::runCatalogWrite(
        this, [key, value] { catalog_edits::setBookSetting(DatabaseHelper::instance(), key, value); },
        [done = std::move(done)] {
            if (done)
                done();
        },
        [this](std::exception_ptr error) {
            diagnostics::print(kDiagnosticPrefix,
                               QStringLiteral("Veyra Book photo groups could not be stored: ") + errorText(error));
        });
}

} // namespace books
