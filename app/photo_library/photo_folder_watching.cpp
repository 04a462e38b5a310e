/*
 * Turns file events of the watched photo folders into one of three gallery updates: a single
 * verified rename, a hiding of deleted photos, or a queued rescan of the source. Watcher handlers
 * feed queueWatchedSourceRefresh, which collects paths per source in m_state.watch and restarts a
 * timer; processWatchedSourceChanges then empties those collections and tries the cheap updates
 * before it queues a rescan. Queued ids are worked off one scan at a time, each finished scan
 * calling drainNext again. Delayed work holds weak pointers to this object, so it must be owned by
 * a shared_ptr. Catalog writes run through the page's runner, and the page state follows in the
 * completion callback.
 */
#include "photo_library/photo_folder_watching.h"

#include "core/errors.h"
#include "core/file_digest.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "database/photo_relocation_store.h"
#include "photo_library/photo_identity_check.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_source_scan.h"
#include "photo_library/photo_startup_enrichment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void watchLine(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("PHOTO WATCH"), message);
}

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The page's subscription of one source, over the platform's.
class SourceSubscription final : public PhotoFolderWatchSubscription {
public:
    explicit SourceSubscription(std::unique_ptr<FolderWatchSubscription> inner) : m_inner(std::move(inner)) {}
    void cancel() override
    {
        if (m_inner)
            m_inner->cancel();
    }

private:
    std::unique_ptr<FolderWatchSubscription> m_inner;
};

// What the worker part of a verified rename hands back.
struct RenameOutcome {
    bool applied = false;
    CofraPhoto photo;
    QList<PhotoCatalogMetadata> catalog;
    std::optional<PhotoPathSet> confirmedLocationPaths;
};

} // namespace

PhotoSourceWatching::PhotoSourceWatching(PhotoLibraryState &state, std::shared_ptr<RecursiveFolderWatcher> watcher)
    : m_state(state), m_watcher(std::move(watcher))
{}

PhotoSourceWatching::~PhotoSourceWatching() = default;

bool PhotoSourceWatching::isImagePath(const QString &path)
{
    // QFileInfo gives the text after the last dot without it, so the dot is put back before the
    // look-up: "IMG_1.JPG" is tested as ".jpg". A name without a suffix is refused before the
    // look-up.
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && photo_scan::isImageExtension(QLatin1Char('.') + suffix.toLower());
}

// While this holds, both quick updates are skipped and the changes go to the rescan queue. Running
// quick renames are not part of it; they have their own counter, which the queue tests separately.
bool PhotoSourceWatching::busy() const
{
    return m_state.scan.scanning || m_state.library.loading || m_state.watch.drainingSourceRefreshes;
}

// Brings the watchers in line with the source rows and can be called repeatedly: a source that
// already has a watcher keeps it, a new one gets one, and one that is no longer active is
// forgotten at the end.
void PhotoSourceWatching::watchPhotoSources(const SqlRows &sources)
{
    if (!m_state.isOpen())
        return;
    PhotoWatchFields &watch = m_state.watch;
    QSet<qint64> active;
    for (const SqlRow &row : sources) {
        // A null id is read as 0 and so falls under the same test as other invalid ids. A row
        // skipped here never reaches the active set, which is what makes a vanished folder lose
        // its watcher below.
        const qint64 id = row.value(u"id").isNull() ? 0 : row.integer(u"id");
        const QString root = row.text(u"root_path").trimmed();
        if (id <= 0 || root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        // Marked active before the watcher is tested, so a source whose watch fails or that has no
        // platform watcher still keeps its pending work.
        active.insert(id);
        if (watch.sourceWatchers.contains(id) || !m_watcher)
            continue;
        // The handlers are stored with the subscription, which this object's state holds in turn.
        // A weak pointer avoids keeping the object alive through its own watcher and lets a late
        // event end quietly.
        const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
        FolderWatchHandlers handlers;
        handlers.event = [weak, id](const FolderWatchEvent &event) {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (!self || !self->m_state.isOpen())
                return;
            // Other files (videos, sidecars, text) never trigger anything. A folder's event
            // says so itself (a moved or deleted folder no longer exists to be asked, and its
            // name may hold a dot), and a move that ends on an image counts too.
            const bool kept = event.isDirectory || QFileInfo(event.path).suffix().isEmpty() || isImagePath(event.path)
                              || (event.kind == FolderWatchEvent::Kind::Move && isImagePath(event.destination))
                              || QFileInfo(event.path).isDir();
            if (!kept || photo_scan::isInsideProgramImageFolder(event.path))
                return;
            self->queueWatchedSourceRefresh(id, event);
        };
        handlers.error = [weak, id](const QString &error) {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (!self)
                return;
            PhotoLibraryState::debugLine(QStringLiteral("Photo source watcher %1").arg(id), error);
            // After an error it is unknown which events were lost, so no event is passed on, and
            // that marks the source for a full rescan.
            self->queueWatchedSourceRefresh(id, std::nullopt);
        };
        handlers.ended = [weak, id] {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (!self)
                return;
            // Removing the entry lets the next watchPhotoSources call subscribe again, since a
            // source with an entry is skipped there. Changes missed around the end are covered by
            // the full rescan.
            self->m_state.watch.sourceWatchers.remove(id);
            self->queueWatchedSourceRefresh(id, std::nullopt);
        };
        // One folder that cannot be watched must not stop the loop. It gets no entry in
        // sourceWatchers, so the next call tries it again.
        try {
            watch.sourceWatchers.insert(id, std::make_shared<SourceSubscription>(m_watcher->watch(root, handlers)));
        } catch (const std::exception &error) {
            PhotoLibraryState::debugLine(QStringLiteral("Could not watch photo source %1").arg(root), errorText(error));
        }
    }
    // The ids are copied first because forget removes entries from the same hash while this loop
    // runs.
    const QList<qint64> watched = watch.sourceWatchers.keys();
    for (qint64 id : watched)
        if (!active.contains(id))
            forget(id);
}

// Drops the watcher, the timer and the collected work of one source together. A timer or queue
// entry left behind would later act for a source that is no longer watched.
void PhotoSourceWatching::forget(qint64 sourceId)
{
    PhotoWatchFields &watch = m_state.watch;
    if (const std::shared_ptr<PhotoFolderWatchSubscription> watcher = watch.sourceWatchers.take(sourceId))
        watcher->cancel();
    if (const std::shared_ptr<ScheduledTimer> timer = watch.watchDebounceTimers.take(sourceId))
        timer->cancel(m_state.scheduler());
    watch.pendingWatchDeletes.remove(sourceId);
    watch.pendingWatchMoves.remove(sourceId);
    watch.pendingWatchCreates.remove(sourceId);
    watch.watchFullRescanSources.remove(sourceId);
    watch.pendingSourceRefreshes.removeAll(sourceId);
}

// Stops what could still call back: the subscriptions, the timers of the sources and the retry
// timer of the queue. Collected paths and queued ids are left as they are.
void PhotoSourceWatching::stopAll()
{
    PhotoWatchFields &watch = m_state.watch;
    for (const std::shared_ptr<PhotoFolderWatchSubscription> &watcher : std::as_const(watch.sourceWatchers))
        if (watcher)
            watcher->cancel();
    watch.sourceWatchers.clear();
    for (const std::shared_ptr<ScheduledTimer> &timer : std::as_const(watch.watchDebounceTimers))
        if (timer)
            timer->cancel(m_state.scheduler());
    watch.watchDebounceTimers.clear();
    watch.sourceRefreshRetryTimer.cancel(m_state.scheduler());
}

// Sorts one event into the collections of its source. The branches depend on their order: folder
// timestamps leave first, then come the image cases, and whatever is left, including a missing
// event, asks for a full rescan.
void PhotoSourceWatching::queueWatchedSourceRefresh(qint64 sourceId, const std::optional<FolderWatchEvent> &event)
{
    if (!m_state.isOpen())
        return;
    using Kind = FolderWatchEvent::Kind;
    PhotoWatchFields &watch = m_state.watch;
    // For a move this looks at the starting path alone. A rename from "a.tmp" to "a.jpg" is
    // therefore no image move and ends in the full rescan branch, as does one from "a.jpg" to
    // "a.tmp".
    const bool imagePathed = event && !event->isDirectory && isImagePath(event->path);
    if (event && event->kind == Kind::Modify && !imagePathed
        && (event->isDirectory || QFileInfo(event->path).isDir())) {
        watchLine(QStringLiteral("ignored directory timestamp event: %1").arg(event->path));
        return;
    }
    if (event && event->kind == Kind::Move && imagePathed && isImagePath(event->destination)) {
        // Keyed by the old path, so a second move from the same path replaces the first
        // destination.
        watch.pendingWatchMoves[sourceId].insert(event->path, event->destination);
        watchLine(QStringLiteral("queued photo move: %1 -> %2").arg(event->path, event->destination));
    } else if (event && event->kind == Kind::Delete && imagePathed) {
        watch.pendingWatchDeletes[sourceId].insert(event->path);
    } else if (event && event->kind == Kind::Create && imagePathed) {
        watch.pendingWatchCreates[sourceId].insert(event->path);
    } else if (event && event->kind == Kind::Modify && imagePathed) {
        watchLine(QStringLiteral("ignored image modify: %1").arg(event->path));
        // Leaving here also leaves the timer alone, so repeated writes to an image do not delay
        // changes that are already waiting.
        return;
    } else {
        watch.watchFullRescanSources.insert(sourceId);
        watchLine(QStringLiteral("directory change requires reconciliation: %1 %2")
                      .arg(event ? FolderWatchEvent::kindName(event->kind) : QStringLiteral("watcher error"),
                           event ? event->path : QString()));
    }
    // A reference into the hash, so the timer made below is stored for the source at once and
    // later events restart that same timer.
    std::shared_ptr<ScheduledTimer> &timer = watch.watchDebounceTimers[sourceId];
    if (!timer)
        timer = std::make_shared<ScheduledTimer>();
    const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
    timer->start(m_state.scheduler(), kDebounceMs, [weak, sourceId] {
        const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
        if (self && self->m_state.isOpen())
            self->processWatchedSourceChanges(sourceId);
    });
}

// Takes the whole batch out of the state before acting on it. Events that arrive while a rename is
// being verified start a new batch with their own timer and are not mixed into this one.
void PhotoSourceWatching::processWatchedSourceChanges(qint64 sourceId)
{
    PhotoWatchFields &watch = m_state.watch;
    // Cancelled as well as removed, so that a call made before the timer fired does not lead to a
    // second run for the same batch.
    if (const std::shared_ptr<ScheduledTimer> timer = watch.watchDebounceTimers.take(sourceId))
        timer->cancel(m_state.scheduler());
    const PhotoPathSet deleted = watch.pendingWatchDeletes.take(sourceId);
    const PhotoPathSet created = watch.pendingWatchCreates.take(sourceId);
    const QHash<QString, QString> moved = watch.pendingWatchMoves.take(sourceId);
    const bool full = watch.watchFullRescanSources.remove(sourceId);
    watchLine(QStringLiteral("source=%1 deleted=%2 created=%3 moved=%4 full=%5")
                  .arg(sourceId)
                  .arg(deleted.size())
                  .arg(created.size())
                  .arg(moved.size())
                  .arg(truth(full)));

    // Stays empty when a full rescan is due or the page is busy; tryRenames then reports false at
    // once and the batch goes on to afterFastPath.
    QList<std::pair<QString, QString>> renames;
    if (!full && !busy()) {
        // The first and the third case below both match a lone move, and the test for duplicates
        // keeps that pair from being verified twice.
        const auto add = [&](const QString &from, const QString &to) {
            if (!renames.contains(std::pair(from, to)))
                renames.append({from, to});
        };
        if (moved.size() == 1 && created.isEmpty() && deleted.isEmpty())
            add(moved.begin().key(), moved.begin().value());
        // A watcher may report a rename as two separate events. One delete of "a.jpg" and one
        // create of "b.jpg" are taken as a candidate pair; the size and hash test decides whether
        // they really are the same photo.
        if (moved.isEmpty() && deleted.size() == 1 && created.size() == 1)
            add(*deleted.begin(), *created.begin());
        // Accepts a move together with its own halves: a.jpg -> b.jpg plus a delete of a.jpg and a
        // create of b.jpg gives one pair. If the delete names c.jpg instead, something else
        // happened too, and no pair is added.
        if (moved.size() == 1 && deleted.size() <= 1 && created.size() <= 1) {
            const QString from = moved.begin().key();
            const QString to = moved.begin().value();
            if ((deleted.isEmpty() || *deleted.begin() == from) && (created.isEmpty() || *created.begin() == to))
                add(from, to);
        }
    }
    const qsizetype movedCount = moved.size();
    const qsizetype createdCount = created.size();
    const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
    tryRenames(sourceId, renames, [weak, sourceId, full, movedCount, createdCount, deleted](bool applied) {
        const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
        if (!self || applied || !self->m_state.isOpen())
            return;
        self->afterFastPath(sourceId, full, movedCount, createdCount, deleted);
    });
}

// Tries the candidates one after another and stops at the first that is applied. The list is
// passed by value, so each callback carries just the pairs still to be tried, and an empty list
// ends the chain with false.
void PhotoSourceWatching::tryRenames(qint64 sourceId, QList<std::pair<QString, QString>> renames,
                                     std::function<void(bool)> done)
{
    if (renames.isEmpty()) {
        done(false);
        return;
    }
    const auto [from, to] = renames.takeFirst();
    const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
    tryFastVerifiedPhotoRename(sourceId, from, to, [weak, sourceId, renames, done](bool applied) {
        const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
        if (applied || !self) {
            done(applied);
            return;
        }
        self->tryRenames(sourceId, renames, done);
    });
}

void PhotoSourceWatching::afterFastPath(qint64 sourceId, bool full, qsizetype moved, qsizetype created,
                                        PhotoPathSet deleted)
{
    watchLine(QStringLiteral("rename fast path not applied; full=%1 moved=%2 created=%3 deleted=%4")
                  .arg(truth(full))
                  .arg(moved)
                  .arg(created)
                  .arg(deleted.size()));
    // Hiding is enough when nothing but deletes came in. While the page is busy even those go to
    // the queue, because a running scan or load could replace the list the deletes are compared
    // with.
    if (!full && moved == 0 && created == 0 && !deleted.isEmpty() && !busy()) {
        hideDeletedPhotos(sourceId, deleted);
        return;
    }
    queueRescan(sourceId);
}

// Keeps each source in the queue at most once, however many batches ask for it. Scheduling is
// repeated even for an id already queued.
void PhotoSourceWatching::queueRescan(qint64 sourceId)
{
    if (!m_state.watch.pendingSourceRefreshes.contains(sourceId))
        m_state.watch.pendingSourceRefreshes.append(sourceId);
    scheduleWatchedSourceRefresh();
}

// Works on all of the batch or none of it: one path that exists again or is not indexed sends the
// source to a rescan before anything is hidden.
void PhotoSourceWatching::hideDeletedPhotos(qint64 sourceId, const PhotoPathSet &deleted)
{
    // Event paths may be spelled differently from the indexed ones, so both sides are compared in
    // normalized form. The value keeps the indexed spelling, which is the one the hidden set is
    // looked up by.
    QHash<QString, QString> indexedByKey;
    indexedByKey.reserve(m_state.library.indexedPhotos.size());
    for (const CofraPhoto &photo : std::as_const(m_state.library.indexedPhotos))
        indexedByKey.insert(photo_enrichment::normalizedPhotoPath(photo.filePath), photo.filePath);
    QStringList vanished;
    QStringList sortedDeleted(deleted.begin(), deleted.end());
    sortedDeleted.sort();
    for (const QString &path : std::as_const(sortedDeleted)) {
        const auto indexed = indexedByKey.constFind(photo_enrichment::normalizedPhotoPath(path));
        if (indexed == indexedByKey.constEnd() || QFile::exists(path)) {
            queueRescan(sourceId); // restored, or never indexed: only a scan can tell
            return;
        }
        vanished.append(*indexed);
    }
    if (vanished.isEmpty())
        return;
    // A copy is extended and stored first; the page takes it over in the success callback. If the
    // write fails, the page's set is unchanged and a rescan is queued instead.
    PhotoPathSet hidden = m_state.library.hiddenMissingPaths;
    for (const QString &path : std::as_const(vanished))
        hidden.insert(path);
    // Sorted because a hash set has no fixed order, so the same set of paths gives the same stored
    // text.
    QStringList list(hidden.begin(), hidden.end());
    list.sort();
    const QString value = json::compactList(list);
    DatabaseHelper *db = &m_state.db();
    const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
    const qsizetype count = vanished.size();
    m_state.runner().call<bool>(
        &m_state,
        [db, value] {
            db->setSetting(QStringLiteral("photo_gallery_hidden_missing_paths_v1"), value);
            return true;
        },
        [weak, hidden, count](bool) {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (!self || !self->m_state.isOpen())
                return;
            PhotoLibraryState &state = self->m_state;
            state.library.hiddenMissingPaths = hidden;
            state.clearFilteredPhotos();
            state.rebuild();
            watchLine(QStringLiteral("hid %1 deleted photo(s) without full scan").arg(count));
        },
        [weak, sourceId](const QString &error) {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (!self || !self->m_state.isOpen())
                return;
            watchLine(QStringLiteral("fast gallery update deferred: %1").arg(error));
            self->queueRescan(sourceId);
        });
}

// Checks what the page can tell first, then hands the identity check and the catalog change to the
// runner, and last updates the page. Every refusal ends in done(false), which leads the batch
// towards the rescan queue.
void PhotoSourceWatching::tryFastVerifiedPhotoRename(qint64 sourceId, const QString &oldPath, const QString &newPath,
                                                     std::function<void(bool)> done)
{
    try {
        // The old file must be gone and the new one present. If both exist, this is a copy and not
        // a rename.
        if (QFileInfo(oldPath).isFile() || !QFileInfo(newPath).isFile()) {
            done(false);
            return;
        }
        const QString oldKey = photo_enrichment::normalizedPhotoPath(oldPath);
        const QString newKey = photo_enrichment::normalizedPhotoPath(newPath);
        std::optional<CofraPhoto> indexed;
        int oldMatches = 0;
        for (const CofraPhoto &photo : std::as_const(m_state.library.indexedPhotos)) {
            const QString key = photo_enrichment::normalizedPhotoPath(photo.filePath);
            // A new path that is already indexed would make two entries for one file, so the
            // rename is refused.
            if (key == newKey) {
                done(false);
                return;
            }
            if (key == oldKey) {
                ++oldMatches;
                indexed = photo;
            }
        }
        // Zero matches mean an unknown photo, and several mean that it is unclear which entry to
        // change.
        if (oldMatches != 1) {
            done(false);
            return;
        }
        QString root;
        int sourceRows = 0;
        for (const SqlRow &row : std::as_const(m_state.library.photoSources)) {
            if (!row.value(u"id").isNull() && row.integer(u"id") == sourceId) {
                ++sourceRows;
                root = row.text(u"root_path");
            }
        }
        const QString rootKey = photo_enrichment::normalizedPhotoPath(root);
        // The added slash keeps the test on whole folder names: with the root "/pics",
        // "/pics/a.jpg" is inside but "/pics2/a.jpg" is not. A photo that left its source is not
        // handled here.
        if (sourceRows != 1 || root.trimmed().isEmpty() || !newKey.startsWith(rootKey + u'/')) {
            done(false);
            return;
        }

        DatabaseHelper *db = &m_state.db();
        // Copied for the callbacks, since the indexed list may be replaced while the worker runs.
        const CofraPhoto old = *indexed;
        // Holds back queued rescans until finish lowers it again, so that a scan from the queue
        // does not run beside the catalog change.
        ++m_fastRenamesRunning;
        const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
        const auto finish = [weak, done](bool applied) {
            if (const std::shared_ptr<PhotoSourceWatching> self = weak.lock())
                --self->m_fastRenamesRunning;
            done(applied);
        };
        m_state.runner().call<RenameOutcome>(
            &m_state,
            [db, old, oldPath, newPath, root, sourceId] {
                RenameOutcome outcome;
                PhotoRelocationStore store = db->relocation();
                const std::optional<SqlRow> identity = store.getPhotoRelocationIdentity(old.filePath);
                if (!identity) {
                    watchLine(QStringLiteral("rename identity missing: %1").arg(oldPath));
                    return outcome;
                }
                const QFileInfo file(newPath);
                const qint64 size = file.size();
                // Sizes are compared before the file is read, because a different size already
                // rules out the same bytes. The page's entry and the stored identity must both
                // agree with the file.
                if (size != old.fileSize || identity->value(u"file_size").isNull()
                    || size != identity->integer(u"file_size"))
                    return outcome;
                const QString hash = digest::fullFileSha256(newPath);
                if (hash != identity->text(u"sha256_hex")) {
                    watchLine(QStringLiteral("rename hash mismatch for %1").arg(oldPath));
                    return outcome;
                }
                CofraPhoto photo;
                photo.filePath = newPath;
                photo.fileName = file.fileName();
                // Built in the same form isImagePath tests, with the dot and in lower case.
                photo.extension = QLatin1Char('.') + file.suffix().toLower();
                photo.fileSize = size;
                photo.modifiedMilliseconds = file.lastModified().toMSecsSinceEpoch();
                // For the root "/pics", a photo in "/pics/2020" gets "2020". A photo directly in
                // the root gives ".", which is turned into the empty text that stands for the top
                // level.
                const QString relative = QDir(root).relativeFilePath(file.path());
                photo.relativeFolder = relative == u"." ? QString() : relative;
                if (!store.applyVerifiedSinglePhotoRename(old.filePath, photo, sourceId)) {
                    watchLine(QStringLiteral("database declined verified rename: %1 -> %2").arg(oldPath, newPath));
                    return outcome;
                }
                // The identity is stored again under the new path, because the look-up above goes
                // by path and a later rename needs to find it. Equal bytes mean equal pixels, so
                // the pixel hash is carried over, but only when one is present as text.
                const SqlValue &pixel = identity->value(u"pixel_sha256");
                store.savePhotoRelocationIdentity(newPath, size, hash,
                                                  pixel.isText() ? std::optional<QString>(pixel.text()) : std::nullopt);
                outcome.applied = true;
                outcome.photo = photo;
                // Read back after the change, so that the page receives the catalog as it stands
                // under the new path.
                outcome.catalog = db->photoMetadata().getAllPhotoCatalogMetadata();
                if (const std::optional<QString> text = db->getSetting(
                        QStringLiteral("photo_confirmed_location_paths")))
                    outcome.confirmedLocationPaths = photo_identity::pathListSetting(*text);
                return outcome;
            },
            [weak, old, finish](RenameOutcome outcome) {
                const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
                // When the page has gone, the catalog may still have accepted the rename. The true
                // result is passed on, and the page state is not touched.
                if (!outcome.applied || !self || !self->m_state.isOpen()) {
                    finish(outcome.applied);
                    return;
                }
                PhotoLibraryState &state = self->m_state;
                // The loop changes a copy, so the page's list stays whole until setPhotos takes
                // the new one. The entry is replaced in place and the photo keeps its position.
                QList<CofraPhoto> photos = state.library.indexedPhotos;
                for (CofraPhoto &photo : photos) {
                    if (photo.filePath == old.filePath) {
                        photo = outcome.photo;
                        break;
                    }
                }
                state.model().setPhotos(std::move(photos));
                state.model().setCatalog(photo_enrichment::catalogByPath(outcome.catalog));
                if (outcome.confirmedLocationPaths) {
                    state.locations.confirmedLocationPaths = *outcome.confirmedLocationPaths;
                    ++state.catalog.confirmedLocationsIdentity;
                }
                PhotoPathSet hidden = state.library.hiddenMissingPaths;
                // Neither path may stay hidden: the old one no longer names a photo, and a
                // leftover entry for the new one would keep the renamed photo out of the gallery.
                hidden.remove(old.filePath);
                hidden.remove(outcome.photo.filePath);
                state.library.hiddenMissingPaths = std::move(hidden);
                state.clearFilteredPhotos();
                state.health.healthCountsKey.reset();
                state.rebuild();
                watchLine(QStringLiteral("verified single-photo rename without source scan"));
                finish(true);
            },
            [finish](const QString &error) {
                watchLine(QStringLiteral("fast rename failed safely: %1").arg(error));
                finish(false);
            });
    } catch (const std::exception &error) {
        watchLine(QStringLiteral("fast rename failed safely: %1").arg(errorText(error)));
        done(false);
    }
}

// Either drains at once or sets the retry timer. The timer calls drainWatchedSourceRefreshes,
// which comes back here if the page is still occupied, so waiting goes on in steps of kRetryMs.
void PhotoSourceWatching::scheduleWatchedSourceRefresh()
{
    if (!m_state.isOpen() || m_state.watch.pendingSourceRefreshes.isEmpty())
        return;
    if (busy() || m_fastRenamesRunning > 0) {
        const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
        m_state.watch.sourceRefreshRetryTimer.start(m_state.scheduler(), kRetryMs, [weak] {
            const std::shared_ptr<PhotoSourceWatching> self = weak.lock();
            if (self && self->m_state.isOpen())
                self->drainWatchedSourceRefreshes();
        });
        return;
    }
    drainWatchedSourceRefreshes();
}

void PhotoSourceWatching::drainWatchedSourceRefreshes()
{
    PhotoWatchFields &watch = m_state.watch;
    // A drain in progress needs no second one, since drainNext looks at the queue again after each
    // scan and so finds ids added meanwhile.
    if (!m_state.isOpen() || watch.drainingSourceRefreshes)
        return;
    if (m_state.scan.scanning || m_state.library.loading || m_fastRenamesRunning > 0) {
        scheduleWatchedSourceRefresh();
        return;
    }
    watch.sourceRefreshRetryTimer.cancel(m_state.scheduler());
    // Set before the first scan and cleared in finishDrain. It spans the gaps between two scans,
    // so the quick updates stay off until the queue has been worked off.
    watch.drainingSourceRefreshes = true;
    drainNext();
}

// Starts at most one scan per call. Sources that cannot be scanned are skipped in the loop; once a
// scan has started the method returns, and the scan's callback continues with the next id,
// whatever result it brings.
void PhotoSourceWatching::drainNext()
{
    try {
        PhotoWatchFields &watch = m_state.watch;
        while (m_state.isOpen() && !m_state.scan.scanning && !watch.pendingSourceRefreshes.isEmpty()) {
            // Taken out before the scan starts, so a change reported during the scan can queue the
            // same source again.
            const qint64 id = watch.pendingSourceRefreshes.takeFirst();
            std::optional<SqlRow> source;
            for (const SqlRow &row : std::as_const(m_state.library.photoSources))
                if (!row.value(u"id").isNull() && row.integer(u"id") == id)
                    source = row;
            if (!source)
                continue; // removed meanwhile
            const QString root = source->text(u"root_path").trimmed();
            if (root.isEmpty() || !QFileInfo(root).isDir())
                continue; // the folder is gone (an unplugged drive)
            QString name = source->text(u"display_name");
            if (name.isEmpty())
                name = QStringLiteral("Photo Source");
            PhotoScanFlags flags;
            flags.runAutomaticIntake = false;
            flags.preserveNavigation = true;
            const std::weak_ptr<PhotoSourceWatching> weak = weak_from_this();
            m_state.scanning().scanPhotoSource(name, root, id, flags, [weak](const std::optional<QString> &) {
                if (const std::shared_ptr<PhotoSourceWatching> self = weak.lock())
                    self->drainNext();
            });
            return;
        }
    } catch (const std::exception &error) {
        // The id that failed has already left the queue, so it is not retried without end;
        // finishDrain reschedules whatever remains.
        watchLine(QStringLiteral("queued refresh failed: %1").arg(errorText(error)));
    }
    finishDrain();
}

void PhotoSourceWatching::finishDrain()
{
    // Must be cleared before scheduling, because busy() includes this flag and the remaining ids
    // would otherwise wait for the retry timer. Ids can remain when another scan was running and
    // ended the loop.
    m_state.watch.drainingSourceRefreshes = false;
    if (m_state.isOpen() && !m_state.watch.pendingSourceRefreshes.isEmpty())
        scheduleWatchedSourceRefresh();
}
