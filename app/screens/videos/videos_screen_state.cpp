/*
 * Keeps the Videos page's data in step with the catalog and the disk. Slow work goes through
 * async::run: inputs are copied on the UI thread, the worker returns a value, and a handler stores
 * it in the members and emits changed. Adding a source, moving a video and trashing videos all end
 * in scanSources, which replaces the list and the dates together. The scanning flag lets one scan
 * run at a time, and m_open decides whether a late result may still touch the members.
 */
#include "screens/videos/videos_screen_state.h"

#include "catalog_edits/video_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/video_catalog_store.h"
#include "models/video_paths.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/videos/video_duplicates.h"
#include "screens/videos/video_scan.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Turns a worker's exception into text for the page by throwing it again and catching it by type.
// The pointer must hold an exception, since rethrowing a null one is undefined. Anything not
// derived from std::exception gets the fixed text.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Reports the scan's progress to the page on the UI thread and reads its cancel flag.
class ScanObserver : public job::Observer {
public:
    // The observer shares ownership of the cancel flag, so a scan still running can read it after
    // the state has gone or has made a newer flag.
    ScanObserver(QPointer<VideosScreenState> state, std::shared_ptr<job::CancelFlag> cancel)
        : m_state(std::move(state)), m_cancel(std::move(cancel))
    {}
    void progress(const job::Progress &progress) override
    {
        QPointer<VideosScreenState> state = m_state;
        // The call is queued on the application object rather than on the state, because the state
        // may be destroyed before the event is delivered. The guarded pointer is tested inside the
        // queued call, on the thread that owns the state.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, progress] {
                if (state && state->isOpen()) {
                    state->scanProgress = progress;
                    emit state->changed();
                }
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return m_cancel->isSet(); }
    void itemFailed(const job::ItemFailure &failure) override
    {
        // One unreadable video is only logged here and the scan goes on; the user hears of such
        // failures as one total when the scan ends.
        diagnostics::print(QStringLiteral("VIDEO SCAN"), failure.path + QStringLiteral(": ") + failure.message);
    }

private:
    QPointer<VideosScreenState> m_state;
    std::shared_ptr<job::CancelFlag> m_cancel;
};

} // namespace

VideosScreenState::VideosScreenState(QObject *parent) : QObject(parent) {}

VideosScreenState::~VideosScreenState()
{
    dispose();
}

// Looks the key up and computes it on a miss. The result refers into the hash, so copy it before
// calling again: a later miss may grow or clear the table. Although const, it changes m_pathKeys
// without a lock, so keep it to one thread.
const QString &VideosScreenState::pathKeyOf(const QString &path) const
{
    auto it = m_pathKeys.constFind(path);
    if (it == m_pathKeys.cend()) {
        // Bounds the cache by dropping it whole. The test comes before the insert so that the new
        // entry survives: with 200000 entries one more is added, and the next miss clears all
        // 200001 and leaves just its own.
        if (m_pathKeys.size() > 200000)
            m_pathKeys.clear();
        it = m_pathKeys.insert(path, video_paths::pathKey(path));
    }
    return *it;
}

void VideosScreenState::dispose()
{
    // Closing only lowers the flag the handlers test; it cancels neither a scan nor a duplicate
    // search. The destructor calls it too, so it must stay harmless when run twice.
    m_open = false;
}

void VideosScreenState::load()
{
    struct Loaded {
        QList<VideoMetadata> metadata;
        SqlRows sources;
        video_scan::CachedCatalog cached;
    };
    // One worker pass gathers everything, so the page goes from loading to a full list in a single
    // step. The tables must exist before the details are read, and the sources must be read before
    // the cached list, which is loaded for them.
    async::run(
        this,
        [] {
            DatabaseHelper &db = DatabaseHelper::instance();
            VideoCatalogStore store = db.videoCatalog();
            store.ensureTables();
            Loaded loaded;
            loaded.metadata = store.allMetadata();
            loaded.sources = db.photoIndex().getPhotoSources();
            loaded.cached = video_scan::loadCachedVideos(db, loaded.sources);
            return loaded;
        },
        [this](Loaded loaded) {
            if (!m_open)
                return;
            metadataByPath.clear();
            for (const VideoMetadata &metadata : loaded.metadata)
                metadataByPath.insert(metadata.path, metadata);
            mediaSources = loaded.sources;
            videos = loaded.cached.videos;
            embeddedDateByPath = loaded.cached.embeddedDates;
            loading = false;
            // The cached list is shown before the scan begins. The scan must come after the
            // assignments above because it takes mediaSources, videos and embeddedDateByPath as
            // its starting point.
            emit changed();
            scanSources();
        },
        [this](std::exception_ptr failure) {
            if (!m_open)
                return;
            // Loading ends on failure as well, otherwise the page would stay in its loading state
            // with the error set.
            loading = false;
            error = failureText(failure);
            emit changed();
        });
}

void VideosScreenState::scanSources(std::function<void()> done)
{
    // A call made during a scan starts nothing and runs done at once, without waiting for the
    // running scan to end.
    if (scanning) {
        if (done)
            done();
        return;
    }
    scanning = true;
    error.reset();
    scanProgress = {};
    // Each scan gets a flag of its own, so a cancel aimed at an earlier scan cannot stop this one.
    m_scanCancel = std::make_shared<job::CancelFlag>();
    emit changed();

    // The options hold copies, so the worker never reads members that the UI thread may be
    // changing. The previous videos and dates are handed over as the results known so far.
    video_scan::Options options;
    options.sources = mediaSources;
    options.previousVideos = videos;
    options.previousDates = embeddedDateByPath;
    options.exifTool = exifToolForTesting;
    QPointer<VideosScreenState> self(this);
    // Receives the list while the scan is still running, so the page can fill before the final
    // result arrives. It is called from the scan's work, hence the queued hop to the UI thread and
    // the test there that the state still exists and is open.
    options.onSourceListed = [self](const QList<VideoFile> &found, const QHash<QString, QDateTime> &dates) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, found, dates] {
                if (!self || !self->isOpen())
                    return;
                self->videos = found;
                self->embeddedDateByPath = dates;
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    auto observer = std::make_shared<ScanObserver>(self, m_scanCancel);
    // Shared ending for success and failure. The scanning flag falls first, so that listeners see
    // the scan as ended and a new scan started from done is not dropped by the test at the top.
    const auto finish = [this, done] {
        scanning = false;
        emit changed();
        emit scanFinished();
        if (done)
            done();
    };
    async::run(
        this, [options, observer] { return video_scan::scanSources(options, *observer); },
        [this, finish](video_scan::Result result) {
            // Once the state is closed nothing is stored and done does not run, so callers must
            // not rely on done for cleanup after dispose().
            if (!m_open)
                return;
            videos = result.videos;
            embeddedDateByPath = result.dates;
            // Single unreadable videos do not fail the scan: the rest has been stored above and
            // the user gets a count. One failure reads "1 video could not be read", three read "3
            // videos could not be read".
            if (!result.report.failures.empty())
                emit message(QStringLiteral("%1 %2 could not be read; the others were indexed.")
                                 .arg(result.report.failures.size())
                                 .arg(result.report.failures.size() == 1 ? QStringLiteral("video")
                                                                         : QStringLiteral("videos")),
                             4000);
            finish();
        },
        [this, finish](std::exception_ptr failure) {
            if (!m_open)
                return;
            // A scan that fails as a whole leaves the list as it last stood and records the
            // reason; done still runs through finish.
            error = failureText(failure);
            finish();
        });
}

void VideosScreenState::cancelScan()
{
    // There is no flag before the first scan. Setting it only asks the worker to stop: scanning
    // stays true until the scan's own handler has run.
    if (m_scanCancel)
        m_scanCancel->cancel();
}

void VideosScreenState::addMediaSource(const QString &chosenFolder, std::function<void()> done)
{
    const QString chosen = chosenFolder.trimmed();
    if (chosen.isEmpty()) {
        if (done)
            done();
        return;
    }
    // Compared here, before the worker starts, because mediaSources belongs to the UI thread.
    // samePath decides equality rather than plain text, after both sides are trimmed.
    bool known = false;
    for (const SqlRow &source : std::as_const(mediaSources))
        known = known || video_paths::samePath(source.text(u"root_path").trimmed(), chosen);
    async::run(
        this,
        [known, chosen] {
            DatabaseHelper &db = DatabaseHelper::instance();
            if (!known)
                catalog_edits::addVideoSource(db, video_paths::displayNameForPath(chosen), chosen,
                                              video_paths::sourceTypeForPath(chosen));
            // The sources are read again even when the folder was known, so that choosing a known
            // folder still refreshes the list and leads to a rescan.
            return db.photoIndex().getPhotoSources();
        },
        [this, done](SqlRows sources) {
            if (!m_open)
                return;
            mediaSources = sources;
            emit changed();
            // The new sources must be in mediaSources before this call, since the scan copies them
            // as it starts. done is handed on and runs when the scan lets it.
            scanSources(done);
        },
        [this, done](std::exception_ptr failure) {
            if (!m_open)
                return;
            emit message(QStringLiteral("Could not add the media source: ") + failureText(failure), 4000);
            if (done)
                done();
        });
}

void VideosScreenState::loadVideoMetadata(std::function<void()> done)
{
    async::run(
        this, [] { return DatabaseHelper::instance().videoCatalog().allMetadata(); },
        [this, done](QList<VideoMetadata> list) {
            if (!m_open)
                return;
            // Cleared before refilling, so details whose rows have gone from the catalog do not
            // linger under their old path.
            metadataByPath.clear();
            for (const VideoMetadata &metadata : list)
                metadataByPath.insert(metadata.path, metadata);
            emit changed();
            if (done)
                done();
        },
        [done](std::exception_ptr) {
            // A failed read keeps the old details and shows no message, but done must still run:
            // after a move it carries the rescan, which would otherwise never start.
            if (done)
                done();
        });
}

void VideosScreenState::saveVideoMetadata(const VideoMetadata &metadata,
                                          std::function<void(std::optional<QString>)> done)
{
    async::run(
        this, [metadata] { return catalog_edits::saveVideoMetadata(DatabaseHelper::instance(), metadata); },
        [this, done](VideoMetadata stored) {
            if (m_open) {
                // Keeps the record the catalog returned rather than the one passed in, so memory
                // matches what was stored. The map is touched only while open, yet done runs
                // either way.
                metadataByPath.insert(stored.path, stored);
                emit changed();
            }
            if (done)
                done(std::nullopt);
        },
        [done](std::exception_ptr failure) {
            if (done)
                done(failureText(failure));
        });
}

void VideosScreenState::metadataForEditing(const VideoFile &video, std::function<void(VideoMetadata)> done)
{
    // Copied before the worker starts, as the map belongs to the UI thread. The contains test
    // tells a missing record from one whose fields are all empty.
    const std::optional<VideoMetadata> inMemory = metadataByPath.contains(video.path)
                                                      ? std::optional<VideoMetadata>(metadataByPath.value(video.path))
                                                      : std::nullopt;
    const QString path = video.path;
    async::run(
        this,
        [path, inMemory] {
            const QString prefix = QStringLiteral("VIDEO META OPEN ");
            diagnostics::print(prefix + QStringLiteral("path"), path);
            const SqlRows rows = DatabaseHelper::instance().videoCatalog().metadataRows(path);
            diagnostics::print(prefix + QStringLiteral("SQLite rows"), QString::number(rows.size()));
            std::optional<VideoMetadata> stored;
            if (!rows.isEmpty()) {
                stored = VideoMetadata::fromMap(rows.first());
                diagnostics::print(prefix + QStringLiteral("SQLite description"), stored->description);
            }
            diagnostics::print(prefix + QStringLiteral("memory description"),
                               inMemory ? inMemory->description : QStringLiteral("<none>"));
            // The catalog wins over memory. With neither, the editor gets an empty record that
            // already carries the path, so saving it files the details under the right video.
            if (stored)
                return *stored;
            if (inMemory)
                return *inMemory;
            VideoMetadata empty;
            empty.path = path;
            return empty;
        },
        [this, done](VideoMetadata metadata) {
            if (m_open && done)
                done(metadata);
        },
        [this, done, path, inMemory](std::exception_ptr) {
            if (!m_open || !done)
                return;
            // When the catalog cannot be read the editor still opens, on the record in memory or
            // an empty one. The path is set in both cases because a default record has none.
            VideoMetadata fallback = inMemory.value_or(VideoMetadata{});
            fallback.path = path;
            done(fallback);
        });
}

void VideosScreenState::renameOrMoveVideo(const VideoFile &video, const QString &destination, MoveKind kind,
                                          std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    // A destination that is the same path ends quietly: nothing is moved, no message appears and
    // the last move stays as it was.
    if (video_paths::samePath(destination, video.path))
        return finish();
    // Refused during a scan because the rescan that has to follow the move would be dropped, and
    // the running scan began from the list with the old path.
    if (scanning) {
        emit message(QStringLiteral("Wait for the video scan to finish before moving files."), 4000);
        return finish();
    }
    const SqlRows sources = mediaSources;
    const video_moves::MoveHooks hooks = moveHooksForTesting;
    const QString from = video.path;
    struct Moved {
        SqlRows sources;
    };
    async::run(
        this,
        [video, destination, sources, hooks] {
            DatabaseHelper &db = DatabaseHelper::instance();
            video_moves::moveVideoFile(db, video, destination, sources, hooks);
            return Moved{db.photoIndex().getPhotoSources()};
        },
        [this, from, destination, kind, finish](Moved moved) {
            if (!m_open)
                return;
            // The entry under the old path is stale now. Whether there was one decides if the
            // details must be read again, which saves a catalog read for videos without any.
            const bool hadDetails = metadataByPath.remove(from) > 0;
            mediaSources = moved.sources;
            emit changed();
            // Runs after the details, if any, are back. The last move is recorded only once the
            // rescan has ended, because undo looks for the video under its new path in the
            // rescanned list.
            const auto rescan = [this, from, destination, kind, finish] {
                scanSources([this, from, destination, kind, finish] {
                    if (!m_open)
                        return;
                    if (kind == MoveKind::MoveBack) {
                        // Clearing the pair ends the chain: the same undo cannot run twice, and
                        // moving back is not itself offered for undo.
                        lastMoveFrom.reset();
                        lastMoveTo.reset();
                        emit message(QStringLiteral("Video moved back; metadata preserved."), 30000);
                    } else {
                        lastMoveFrom = from;
                        lastMoveTo = destination;
                        emit undoMessage(kind == MoveKind::Rename ? QStringLiteral("Video renamed.")
                                                                  : QStringLiteral("Video moved; metadata preserved."),
                                         from, destination);
                    }
                    emit changed();
                    finish();
                });
            };
            if (hadDetails)
                loadVideoMetadata(rescan);
            else
                rescan();
        },
        [this, finish](std::exception_ptr failure) {
            if (m_open)
                emit message(QStringLiteral("Video operation: ") + failureText(failure), 15000);
            // Runs even when closed, unlike the message above. The recorded last move is left
            // alone, so a failed move does not take away the undo of the one before.
            finish();
        });
}

void VideosScreenState::undoLastVideoMove(const QString &from, const QString &to, std::function<void()> done)
{
    // An undo message can outlive its move. After A to B and then C to D only the pair C, D is
    // stored, so a late undo of A to B does nothing. Empty optionals never equal a path, so it
    // also does nothing when no move is recorded.
    if (!m_open || lastMoveFrom != from || lastMoveTo != to) {
        if (done)
            done();
        return;
    }
    for (const VideoFile &video : std::as_const(videos)) {
        if (video_paths::samePath(video.path, to)) {
            // The move runs in reverse: for A to B the video now listed at B gets A as its
            // destination. It passes through the same checks as any move, including the refusal
            // during a scan.
            renameOrMoveVideo(video, from, MoveKind::MoveBack, std::move(done));
            return;
        }
    }
    emit message(QStringLiteral("Cannot undo: the moved video is no longer in the library."), 4000);
    if (done)
        done();
}

void VideosScreenState::openVideo(const VideoFile &video)
{
    // False for a folder as well as for a missing file, so the application is asked to open only
    // something that is a file now.
    if (!QFileInfo(video.path).isFile()) {
        emit message(QStringLiteral("The original video could not be found."), 4000);
        return;
    }
    std::optional<QString> failure;
    // The test hook replaces the plugin entirely. A hook's text, a false answer and an exception
    // all end up in failure, so one message serves the three.
    if (openFileForTesting) {
        failure = openFileForTesting(video.path);
    } else {
        try {
            if (!nativePlugins::urlLaunching()->openFile(video.path))
                failure = QStringLiteral("no application opened it");
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    if (failure)
        emit message(QStringLiteral("Could not open video: ") + *failure, 4000);
}

void VideosScreenState::moveVideosToTrash(const QList<VideoFile> &list, std::function<void(int)> done)
{
    async::run(
        this, [list] { return video_trash::moveVideosToTrash(list); },
        [this, done](int moved) {
            if (!m_open)
                return;
            // Only a real change is worth a rescan, and done then waits for it so the caller sees
            // the new list. With nothing moved done runs straight away.
            if (moved > 0)
                scanSources([done, moved] {
                    if (done)
                        done(moved);
                });
            else if (done)
                done(moved);
        },
        [this, done](std::exception_ptr failure) {
            if (m_open)
                emit message(QStringLiteral("Video Trash: ") + failureText(failure), 4000);
            // A failure reports zero moved and starts no rescan; this also runs when the state is
            // closed.
            if (done)
                done(0);
        });
}

void VideosScreenState::moveSelectedVideosToTrash(const QList<VideoFile> &visible, std::function<void()> done)
{
    // Selected videos that are not in the visible list are left where they are, so a filter limits
    // what is trashed.
    const QList<VideoFile> selected = selectedOf(visible);
    if (selected.isEmpty()) {
        if (done)
            done();
        return;
    }
    moveVideosToTrash(selected, [this, done](int moved) {
        if (m_open) {
            // The whole selection goes, including keys of videos outside the visible list. The
            // count shown is what was moved, which may be lower than what was selected.
            selectedVideoKeys.clear();
            emit changed();
            emit message(QStringLiteral("%1 %2 moved to Video Trash.")
                             .arg(moved)
                             .arg(moved == 1 ? QStringLiteral("video") : QStringLiteral("videos")),
                         4000);
        }
        if (done)
            done();
    });
}

void VideosScreenState::videoTrashEntries(std::function<void(std::vector<video_trash::Entry>)> done)
{
    async::run(
        this, [] { return video_trash::entriesStillThere(); },
        [this, done](std::vector<video_trash::Entry> entries) {
            if (m_open && done)
                done(std::move(entries));
        },
        [this, done](std::exception_ptr failure) {
            if (!m_open)
                return;
            emit message(QStringLiteral("Video Trash: ") + failureText(failure), 4000);
            // The caller gets an empty list after the message, so it can finish drawing instead of
            // waiting.
            if (done)
                done({});
        });
}

// An exception becomes a plain false, with no message from here. done is called without a test and
// must be set. Nothing is rescanned, so a caller that wants the restored video listed must start a
// scan.
void VideosScreenState::restoreVideoTrashEntry(const video_trash::Entry &entry, std::function<void(bool)> done)
{
    async::run(
        this, [entry] { return video_trash::restoreEntry(entry); }, [done](bool ok) { done(ok); },
        [done](std::exception_ptr) { done(false); });
}

void VideosScreenState::deleteVideoTrashEntryPermanently(const video_trash::Entry &entry,
                                                         std::function<void(bool)> done)
{
    // Same contract as restoring: done must be set, and an exception arrives as false.
    async::run(
        this, [entry] { return video_trash::deleteEntryPermanently(entry); }, [done](bool ok) { done(ok); },
        [done](std::exception_ptr) { done(false); });
}

void VideosScreenState::findExactVideoDuplicates(std::function<void(QList<QList<VideoFile>>, bool)> done)
{
    // A fresh flag for each search, so an earlier cancel does not carry over. The local copy ties
    // the worker and its handler to this search even if the member is replaced meanwhile;
    // replacing it does not cancel the older search.
    duplicateScanCancel = std::make_shared<job::CancelFlag>();
    const std::shared_ptr<job::CancelFlag> cancel = duplicateScanCancel;
    const QList<VideoFile> list = videos; // grouped once: later scans do not change a running search
    async::run(
        this, [list, cancel] { return video_duplicates::findExactVideoDuplicates(list, *cancel); },
        [this, done, cancel](QList<QList<VideoFile>> sets) {
            // The flag is read again here, so a cancel that comes after the worker has finished
            // still drops the sets.
            if (m_open)
                done(cancel->isSet() ? QList<QList<VideoFile>>() : sets, cancel->isSet());
        },
        [this, done](std::exception_ptr) {
            if (m_open)
                done({}, false);
        });
}

QList<VideoFile> VideosScreenState::selectedOf(const QList<VideoFile> &list) const
{
    QList<VideoFile> kept;
    for (const VideoFile &video : list) {
        // The selection holds path keys, not paths, so the path must be turned into its key before
        // the lookup.
        if (selectedVideoKeys.contains(video_paths::pathKey(video.path)))
            kept << video;
    }
    return kept;
}

void VideosScreenState::applyBatchMetadata(const QList<VideoFile> &visible, const VideoBatchMetadataChanges &changes,
                                           std::function<void(int, std::optional<QString>)> done)
{
    const QList<VideoFile> selected = selectedOf(visible);
    if (selected.isEmpty() || changes.isEmpty()) {
        if (done)
            done(0, std::nullopt);
        return;
    }
    QList<VideoMetadata> records;
    for (const VideoFile &video : selected) {
        // Starts from the details in memory, so fields the editor left alone are saved unchanged.
        // A video without details gets a default record, hence the path set next. With tags set to
        // an empty list and people at nullopt, the tags are cleared and the people stay.
        VideoMetadata record = metadataByPath.value(video.path);
        record.path = video.path;
        if (changes.people)
            record.people = *changes.people;
        if (changes.tags)
            record.tags = *changes.tags;
        if (changes.approximateDate)
            record.approximateDate = *changes.approximateDate;
        if (changes.location)
            record.location = *changes.location;
        if (changes.description)
            record.description = *changes.description;
        if (changes.notes)
            record.notes = *changes.notes;
        records << record;
    }
    struct Outcome {
        QList<VideoMetadata> saved;
        std::optional<QString> failure;
    };
    async::run(
        this,
        [records] {
            Outcome outcome;
            // Caught inside the worker so that the failure travels in the outcome and reaches the
            // handler that also updates the page. What is not a std::exception goes to the last
            // handler instead.
            try {
                outcome.saved = catalog_edits::saveVideoMetadataBatch(DatabaseHelper::instance(), records);
            } catch (const std::exception &e) {
                outcome.failure = errorText(e);
            }
            return outcome;
        },
        [this, done](Outcome outcome) {
            if (!m_open)
                return;
            for (const VideoMetadata &stored : std::as_const(outcome.saved))
                metadataByPath.insert(stored.path, stored);
            // The selection is cleared only on success; after a failure it stays, so the user can
            // apply the changes again without selecting anew.
            if (!outcome.failure) {
                selectedVideoKeys.clear();
                const int n = int(outcome.saved.size());
                emit message(QStringLiteral("Updated details for %1 %2.")
                                 .arg(n)
                                 .arg(n == 1 ? QStringLiteral("video") : QStringLiteral("videos")),
                             4000);
            }
            emit changed();
            if (done)
                done(int(outcome.saved.size()), outcome.failure);
        },
        [done](std::exception_ptr failure) {
            if (done)
                done(0, failureText(failure));
        });
}

QStringList splitVideoList(const QString &text)
{
    QStringList list;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        // Trimming comes first, so " Anna" counts as a repeat of "Anna". The text "Anna, ,Bob,
        // Anna,anna" gives Anna, Bob, anna: the blank part and the second Anna go, while the
        // lower-case one stays.
        if (!trimmed.isEmpty() && !list.contains(trimmed))
            list << trimmed;
    }
    return list;
}
