/*
 * Steps through a queue of photos whose people need review, and writes the decisions to the
 * database. Navigation only moves an index, while edits and loads hand a database job to the
 * page's runner and finish in a success or a failure callback. Success callbacks bring the queue
 * and the unidentified faces per photo up to date, then changed() tells listeners to read the
 * state again. load() has to run before unidentified faces are known. Edits that alter a record
 * also refresh the page that owns the catalog, provided it is still open.
 */
#include "screens/photos/person_review_queue_state.h"

#include "catalog_edits/person_review_edits.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "screens/photos/photos_screen_state.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr int kChipLimit = 12;
const QString kWriteFailed = QStringLiteral("Could not update the photo's people: ");

// Callbacks are optional: invoking an empty std::function would throw, so completions go through
// this check.
void call(const PersonReviewQueueState::Done &done)
{
    if (done)
        done();
}

} // namespace

// The page is kept by reference and is asked isOpen() even in late callbacks, so it must outlive
// this object.
PersonReviewQueueState::PersonReviewQueueState(PhotosScreenState &page, QList<PhotoCatalogMetadata> reviewPhotos,
                                               int ambiguousLinks, QObject *parent)
    : QObject(parent), m_page(page), m_queue(std::move(reviewPhotos)), m_ambiguousLinks(ambiguousLinks)
{}

void PersonReviewQueueState::load(Done loaded)
{
    QStringList paths;
    for (const PhotoCatalogMetadata &record : std::as_const(m_queue))
        paths.append(record.filePath);
    // With nothing to look up, the callback runs at once, before load() returns, and changed() is
    // not emitted.
    if (paths.isEmpty()) {
        call(loaded);
        return;
    }
    DatabaseHelper *db = &m_page.db();
    m_page.runner().call<QList<DetectedFaceRecord>>(
        this, [db, paths] { return FaceStore(*db).getFacesForPhotoPaths(paths); },
        [this, loaded](QList<DetectedFaceRecord> faces) {
            // The map is rebuilt from scratch, so a second load() does not append the same faces
            // twice. A failed load leaves the earlier map as it was.
            m_unidentified.clear();
            for (const DetectedFaceRecord &face : std::as_const(faces)) {
                if (!face.confirmed)
                    m_unidentified[face.photoFilePath].append(face);
            }
            emit changed();
            call(loaded);
        },
        [this, loaded](const QString &error) {
            failed(QStringLiteral("Could not load the faces of the photos to review: ") + error, loaded);
        });
}

// Clamped on reading because m_position can lie past the end once photos leave the queue; an empty
// queue gives 0, which is not a valid index then.
int PersonReviewQueueState::position() const
{
    if (m_queue.isEmpty())
        return 0;
    return std::clamp(m_position, 0, int(m_queue.size()) - 1);
}

// Points into m_queue, so the result must not be kept across a change of the queue.
const PhotoCatalogMetadata *PersonReviewQueueState::current() const
{
    return m_queue.isEmpty() ? nullptr : &m_queue.at(position());
}

QString PersonReviewQueueState::positionText() const
{
    if (m_queue.isEmpty())
        return QStringLiteral("0 of 0");
    return QStringLiteral("%1 of %2").arg(position() + 1).arg(m_queue.size());
}

// Empty when there is no link to review; otherwise 1 gives "Review 1 Name Link" and 3 gives
// "Review 3 Name Links".
QString PersonReviewQueueState::nameLinkButtonText() const
{
    if (m_ambiguousLinks <= 0)
        return {};
    return QStringLiteral("Review %1 Name Link%2").arg(m_ambiguousLinks).arg(m_ambiguousLinks == 1 ? "" : "s");
}

void PersonReviewQueueState::previous()
{
    if (!canGoPrevious())
        return;
    m_position = position() - 1;
    emit changed();
}

void PersonReviewQueueState::next()
{
    if (!canGoNext())
        return;
    m_position = position() + 1;
    emit changed();
}

// Records nothing: the photo stays in the queue and can be reached again with previous().
void PersonReviewQueueState::notSure()
{
    next();
}

void PersonReviewQueueState::markCurrentDone(Done done)
{
    const PhotoCatalogMetadata *record = current();
    if (!record) {
        call(done);
        return;
    }
    // The path is copied because the record pointer may no longer be valid when the answer
    // arrives, and the photo is then found by path, whatever the position is by that time.
    const QString path = record->filePath;
    DatabaseHelper *db = &m_page.db();
    m_page.runner().call<QStringList>(
        this, [db, path] { return catalog_edits::markPhotoReviewDone(*db, path); },
        [this, path, done](QStringList) {
            m_queue.removeIf([&path](const PhotoCatalogMetadata &r) { return r.filePath == path; });
            // The following photo slides into the freed index, so the position changes only at the
            // end: with 3 photos at index 2, removal leaves 2 and the index becomes 1. A last
            // remaining photo leaves it at 0.
            if (m_position >= m_queue.size() && m_position > 0)
                --m_position;
            if (pageOpen())
                emit changed();
            call(done);
        },
        [this, done](const QString &error) { failed(kWriteFailed + error, done); });
}

void PersonReviewQueueState::removePersonTag(const QString &entry, Done done)
{
    const PhotoCatalogMetadata *record = current();
    if (!record) {
        call(done);
        return;
    }
    const QString path = record->filePath;
    DatabaseHelper *db = &m_page.db();
    m_page.runner().call<PhotoCatalogMetadata>(
        this, [db, path, entry] { return catalog_edits::removePersonTag(*db, path, entry); },
        [this, done](PhotoCatalogMetadata stored) {
            replace(stored);
            call(done);
        },
        [this, done](const QString &error) { failed(kWriteFailed + error, done); });
}

void PersonReviewQueueState::identifyFace(const DetectedFaceRecord &face, const QString &rawName,
                                          std::optional<qint64> familyPersonId, Done done)
{
    const QString name = rawName.trimmed();
    // A face without an id cannot be referred to in the database, and a blank name identifies
    // nobody; done still runs, though nothing was written.
    if (!face.id || name.isEmpty()) {
        call(done);
        return;
    }
    const catalog_edits::FaceRef ref{*face.id, face.photoFilePath};
    DatabaseHelper *db = &m_page.db();
    m_page.runner().call<PhotoCatalogMetadata>(
        this,
        [db, ref, name, familyPersonId] { return catalog_edits::identifyReviewFace(*db, ref, name, familyPersonId); },
        [this, ref, done](PhotoCatalogMetadata stored) {
            // Dropped before replace(), whose changed() makes listeners read the list, so the face
            // just named is already gone from it.
            if (pageOpen()) {
                auto it = m_unidentified.find(ref.photoPath);
                if (it != m_unidentified.end())
                    it->removeIf([&ref](const DetectedFaceRecord &f) { return f.id == ref.id; });
            }
            replace(stored);
            call(done);
        },
        [this, done](const QString &error) { failed(kWriteFailed + error, done); });
}

// Duplicates are matched after trimming but with case, so "Anna" and "anna" both stay. The sort
// ignores case and is stable, which keeps such a pair in the order first seen, confirmed faces
// before catalog people.
QStringList PersonReviewQueueState::offeredNames(const QList<DetectedFaceRecord> &confirmedFaces,
                                                 const QList<PhotoCatalogMetadata> &records)
{
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString &raw) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || seen.contains(name))
            return;
        seen.insert(name);
        names.append(name);
    };
    for (const DetectedFaceRecord &face : confirmedFaces)
        add(face.personName);
    for (const PhotoCatalogMetadata &record : records) {
        for (const QString &person : record.people)
            add(person);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

void PersonReviewQueueState::loadOfferedNames(std::function<void(QStringList)> loaded)
{
    DatabaseHelper *db = &m_page.db();
    // Taken before the job starts, so the worker reads its own list and not the page's catalog.
    const QList<PhotoCatalogMetadata> records = m_page.catalog.catalogByPath.values();
    m_page.runner().call<QStringList>(
        this, [db, records] { return offeredNames(FaceStore(*db).getConfirmedFaces(), records); },
        [loaded](QStringList names) { loaded(std::move(names)); },
        [this, loaded](const QString &error) {
            // A failure still delivers names, from the catalog alone. The empty Done keeps
            // failed() from reporting completion; loaded is called directly and must not be empty.
            failed(QStringLiteral("Could not load the names of identified faces: ") + error, {});
            loaded(offeredNames({}, m_page.catalog.catalogByPath.values()));
        });
}

// Matches anywhere in the name, ignoring case: "an" keeps both "Anna" and "Joanne". A blank
// pending name keeps the first 12 offered.
QStringList PersonReviewQueueState::chipNames(const QStringList &offered, const QString &pending)
{
    const QString needle = pending.trimmed().toLower();
    QStringList chips;
    for (const QString &name : offered) {
        if (chips.size() >= kChipLimit)
            break;
        if (needle.isEmpty() || name.toLower().contains(needle))
            chips.append(name);
    }
    return chips;
}

// The index counts in the page's indexedPhotos, not in the queue; no value when the photo is not
// listed there.
std::optional<int> PersonReviewQueueState::detailIndex() const
{
    const PhotoCatalogMetadata *record = current();
    if (!record)
        return std::nullopt;
    const QList<CofraPhoto> &photos = m_page.library.indexedPhotos;
    for (int i = 0; i < photos.size(); ++i) {
        if (photos.at(i).filePath == record->filePath)
            return i;
    }
    return std::nullopt;
}

bool PersonReviewQueueState::pageOpen() const
{
    return m_page.isOpen();
}

void PersonReviewQueueState::replace(const PhotoCatalogMetadata &record)
{
    if (!pageOpen())
        return;
    for (PhotoCatalogMetadata &entry : m_queue) {
        if (entry.filePath == record.filePath)
            entry = record;
    }
    m_page.model().updateRecords({record});
    // The filtered photos and the health key are dropped before rebuild(), so it does not start
    // from values that predate the edit. changed() comes last, when queue and page agree.
    m_page.clearFilteredPhotos();
    m_page.health.healthCountsKey.reset();
    m_page.rebuild();
    emit changed();
}

// done runs after a failure too and carries no result, so a caller cannot tell from it whether the
// write succeeded. The message is shown only while the page is open.
void PersonReviewQueueState::failed(const QString &message, const Done &done)
{
    if (pageOpen())
        emit m_page.message(message);
    call(done);
}
