/*
 * Replaces a mistaken place name on a batch of photos with the position read from their files, and
 * puts the former values back on undo. Each command is a chain of runner jobs: read the undo
 * stack, ask, read the files, ask again, then write the catalog and only afterwards the page's
 * maps. The steps share the page's locationBatchBusy flag, and they ask again whether the catalog
 * is open after a job or dialog, because either can change in between. The done callback is passed
 * along the chain and is run where the chain ends, whether by success, refusal or failure.
 */
#include "locations/photo_location_recovery.h"

#include "catalog_edits/location_recovery_edits.h"
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "locations/photo_location_data.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_library_model.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

using namespace photo_location_recovery;

// Done defaults to an empty function, and calling an empty std::function throws, so every
// completion goes through this check.
void call(const std::function<void()> &done)
{
    if (done)
        done();
}

void log(const QString &message)
{
    PhotoLibraryState::debugLine(QStringLiteral("LOCATION RECOVERY"), message);
}

// The member names must match the ones placementOf looks up, since undo reads back from the
// snapshot what apply wrote with this.
OrderedJson placementJson(const PhotoMapPlacement &placement)
{
    OrderedJson object = OrderedJson::object();
    object["label"] = placement.label;
    object["latitude"] = placement.latitude;
    object["longitude"] = placement.longitude;
    return object;
}

// A placement of a snapshot; nothing unless it is an object with numeric coordinates.
std::optional<PhotoMapPlacement> placementOf(const OrderedJson &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto latitude = value.find("latitude");
    const auto longitude = value.find("longitude");
    if (latitude == value.end() || longitude == value.end() || !latitude->is_number() || !longitude->is_number())
        return std::nullopt;
    PhotoMapPlacement placement;
    if (const auto label = value.find("label"); label != value.end() && label->is_string())
        placement.label = label->get<QString>();
    placement.latitude = latitude->get<double>();
    placement.longitude = longitude->get<double>();
    return placement;
}

// Reads a saved location leniently: a string is returned as it is, null becomes an empty text, and
// another type becomes its JSON text, so a number 12 gives "12" instead of an exception in the
// middle of an undo.
QString textOf(const OrderedJson &value)
{
    if (value.is_string())
        return value.get<QString>();
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// "2026-12-19T15:30:55.123456" in local time.
QString localIsoText(qint64 microseconds)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(microseconds / 1000).toLocalTime();
    // Qt's format stops at milliseconds, so the last three digits are added by hand and padded
    // with zeros. For 1700000000123456 the date part ends in ".123" and the remainder 456
    // completes it; a remainder of 7 is written as "007".
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
           + QStringLiteral("%1").arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
}

// Keeps the order of the vector, oldest first, because undo takes the last element as the newest.
// An empty stack becomes an empty array and not a blank text, so once that is stored
// loadRecoveryUndoStack no longer falls back to the older snapshot.
QString encodeStack(const std::vector<OrderedJson> &stack)
{
    OrderedJson array = OrderedJson::array();
    for (const OrderedJson &snapshot : stack)
        array.push_back(snapshot);
    return json::compact(array);
}

QString encodeConfirmed(const PhotoPathSet &paths)
{
    QStringList list(paths.cbegin(), paths.cend());
    // Sorting makes the stored text depend only on which paths are in the set, not on the order in
    // which the set yields them.
    list.sort();
    return json::compactList(list);
}

// Hands a preview's progress to the UI thread, a few times a second. The worker never
// touches the page: the update is posted to the UI thread, which checks the guard first.
class PreviewProgress {
public:
    // Has to be built while the context is certainly alive, because its thread is read here once;
    // report can then compare threads without touching the context.
    PreviewProgress(QObject *context, std::function<void(int, int)> show)
        : m_context(context), m_uiThread(context->thread()), m_show(std::move(show))
    {}
    void report(int done, int total)
    {
        // An update the throttle turns down is dropped, not queued, so a fast run over thousands
        // of files does not flood the event loop.
        if (!m_throttle.due({done, total, QString(), QString()}))
            return;
        // The guard is copied into the lambda and tested only when the lambda runs. An update
        // still queued after the page has gone therefore does nothing.
        auto apply = [context = m_context, show = m_show, done, total] {
            if (context)
                show(done, total);
        };
        if (QThread::currentThread() == m_uiThread)
            apply();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
    }

private:
    QPointer<QObject> m_context;
    QThread *m_uiThread;
    std::function<void(int, int)> m_show;
    job::ProgressThrottle m_throttle;
};

} // namespace

// The callbacks capture this as a plain pointer and use the state as their job context, so this
// object must stay alive until the jobs it started have delivered their results.
PhotoLocationRecovery::PhotoLocationRecovery(PhotoLibraryState &state) : m_state(state) {}

PhotoLocationRecovery::~PhotoLocationRecovery() = default;

std::vector<OrderedJson> PhotoLocationRecovery::loadRecoveryUndoStack(SqlExecutor &db)
{
    const std::optional<QString> stack = DatabaseHelper::getSetting(db, QString::fromLatin1(
                                                                            catalog_edits::kRecoveryUndoStackKey));
    // The older single-snapshot setting is read only if the stack setting is absent or blank. Once
    // a stack has been written, the older value is ignored, otherwise the same batch could be
    // undone twice.
    if (stack && !stack->trimmed().isEmpty())
        return decodeUndoStack(stack, std::nullopt);
    return decodeUndoStack(stack, DatabaseHelper::getSetting(db, QString::fromLatin1(
                                                                     catalog_edits::kOlderRecoverySnapshotKey)));
}

void PhotoLocationRecovery::finish(const Done &done)
{
    // After a close the flag and the page are left alone and only done runs. The flag is cleared
    // before the rebuild so that the page is rebuilt in its idle state.
    if (m_state.isOpen()) {
        m_state.locations.locationBatchBusy = false;
        m_state.rebuild();
    }
    call(done);
}

void PhotoLocationRecovery::recoverLocationAssignments(Done done)
{
    if (m_state.locations.locationBatchBusy || !m_state.isOpen()) {
        call(done);
        return;
    }
    // The names are gathered here from the page's maps, and the finished list is copied into the
    // callback, so the worker gets only the database pointer.
    const QList<PlaceName> names = collectPlaceNames(m_state.library.indexedPhotos, m_state.catalog.catalogByPath,
                                                     m_state.locations.assignedMapLocations);
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<std::vector<OrderedJson>>(
        &m_state, [db] { return loadRecoveryUndoStack(*db); },
        [this, names, done](std::vector<OrderedJson> stack) {
            // The first check is out of date by now: the catalog may have closed, or another batch
            // may have started, while the stack was being read.
            if (!m_state.isOpen() || m_state.locations.locationBatchBusy) {
                call(done);
                return;
            }
            PhotoLocationRecoveryPrompts::ChoiceModel model;
            model.names = names;
            model.undoBatches = int(stack.size());
            // Walks the whole library on each call, so the dialog pays only for the keys it asks
            // about. The result can exceed PlaceName's count: a photo with the placement label
            // "Oslo" and the catalog location "Rome" is listed under Oslo only, yet it matches
            // both keys.
            model.matchingCount = [this](const QString &key) {
                int count = 0;
                for (const CofraPhoto &photo : m_state.library.indexedPhotos)
                    if (matchesTarget(photo.filePath, key, m_state.catalog.catalogByPath,
                                      m_state.locations.assignedMapLocations))
                        ++count;
                return count;
            };
            // Without prompts the default Choice is used; its action is Cancel, so the command
            // ends without changing anything.
            const PhotoLocationRecoveryPrompts::Choice choice = m_prompts ? m_prompts->choose(model)
                                                                          : PhotoLocationRecoveryPrompts::Choice{};
            if (choice.action == PhotoLocationRecoveryPrompts::Action::Undo) {
                // The undo reads the stack again for itself; the one loaded here served only for
                // the count in the dialog.
                undoLastRecoveryBatch(done);
                return;
            }
            if (choice.action != PhotoLocationRecoveryPrompts::Action::Preview || !m_state.isOpen()) {
                call(done);
                return;
            }
            preview(choice.key, choice.batchSize, done);
        },
        [done](const QString &error) {
            log(QStringLiteral("Recovery history could not be read: %1").arg(error));
            // The busy flag has not been raised at this point, so done is called directly and
            // finish is not needed.
            call(done);
        });
}

void PhotoLocationRecovery::preview(const QString &key, int batchSize, Done done)
{
    QStringList candidates;
    for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
        // Candidates are taken in index order up to the limit: with 250 matches and a size of 100,
        // the first 100. Applied photos lose the name, so the next run with the same key moves on
        // to later ones.
        if (candidates.size() >= batchSize)
            break;
        if (matchesTarget(photo.filePath, key, m_state.catalog.catalogByPath, m_state.locations.assignedMapLocations))
            candidates.append(photo.filePath);
    }
    // Raised before the job starts, so that a second recovery or undo is refused while the files
    // are being read.
    m_state.locations.locationBatchBusy = true;
    m_state.rebuild();

    // The progress callback holds the prompts weakly, so an update that is still queued does not
    // keep the dialogs alive after they have been replaced or dropped.
    std::weak_ptr<PhotoLocationRecoveryPrompts> prompts = m_prompts;
    auto progress = std::make_shared<PreviewProgress>(&m_state, [prompts](int doneCount, int total) {
        if (const auto shown = prompts.lock())
            shown->previewProgress(doneCount, total);
    });
    if (m_prompts)
        m_prompts->previewProgress(0, int(candidates.size()));
    m_state.runner().call<QList<PreviewRow>>(
        &m_state,
        [candidates, progress] {
            // The worker uses only the copied path list and the progress object; the page's maps
            // stay with the UI thread. Each candidate yields one row, in the same order, including
            // files that can't be reached.
            QList<PreviewRow> rows;
            // One ExifTool process reads the whole batch (none found: the file's own data).
            const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
            const int total = int(candidates.size());
            for (int i = 0; i < total; ++i) {
                const QString &path = candidates[i];
                PreviewRow row;
                row.filePath = path;
                if (QFileInfo(path).isFile()) {
                    row.accessible = true;
                    const PhotoMetadata metadata = PhotoMetadataReader::read(path, session.get());
                    // A readable file without a usable position stays accessible with an empty
                    // location and no coordinates. Applying such a row clears the photo's
                    // location, which the review text counts separately.
                    if (const auto location = exifStyleLocation(metadata.latitude, metadata.longitude)) {
                        row.location = *location;
                        row.lat = metadata.latitude;
                        row.lon = metadata.longitude;
                    }
                }
                rows.append(row);
                progress->report(i + 1, total);
            }
            return rows;
        },
        [this, done](QList<PreviewRow> rows) {
            if (m_prompts)
                m_prompts->previewFinished();
            // The dialog is told that the preview is over even after a close, but the page's
            // fields are touched only while the catalog is open.
            if (!m_state.isOpen()) {
                call(done);
                return;
            }
            m_state.locations.locationBatchBusy = false;
            m_state.rebuild();
            QList<PreviewRow> batch;
            // A photo whose file can't be reached is left out of the batch, so it keeps its
            // present location, placement and confirmation.
            for (const PreviewRow &row : rows)
                if (row.accessible)
                    batch.append(row);
            // The text is built from all rows, not from the batch. With 10 matches of which 2 are
            // inaccessible, it says 10 matched and 2 skipped, and 8 are applied.
            const bool answer = m_prompts && m_prompts->reviewPreview(reviewText(rows));
            if (!answer || batch.isEmpty() || !m_state.isOpen()) {
                call(done);
                return;
            }
            apply(batch, done);
        },
        [this, done](const QString &error) {
            if (m_prompts)
                m_prompts->previewFinished();
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Preview failed; nothing changed: ") + error);
            finish(done);
        });
}

void PhotoLocationRecovery::apply(const QList<PreviewRow> &batch, Done done)
{
    PhotoLocationFields &fields = m_state.locations;
    const PhotoCatalogByPath &catalog = m_state.catalog.catalogByPath;
    fields.locationBatchBusy = true;
    m_state.rebuild();

    // These objects hold the state before the batch and become the undo snapshot, so they must be
    // filled from the live fields before anything is replaced.
    OrderedJson catalogBefore = OrderedJson::object();
    OrderedJson assignedBefore = OrderedJson::object();
    OrderedJson confirmedBefore = OrderedJson::array();
    OrderedJson paths = OrderedJson::array();
    // The changes are made on copies. The live maps stay as they are until the write has
    // succeeded, so a failure needs no rollback in memory.
    QHash<QString, PhotoMapPlacement> placements = fields.assignedMapLocations;
    PhotoPathSet confirmed = fields.confirmedLocationPaths;
    for (const PreviewRow &row : batch) {
        const auto record = catalog.constFind(row.filePath);
        // A photo without a catalog record is saved with an empty text, so each path in the batch
        // has an entry here.
        catalogBefore[row.filePath.toStdString()] = record == catalog.constEnd() ? QString() : record->location.text();
        // Only existing placements are saved. A path that is missing from this object tells undo
        // that the photo had no placement.
        if (const auto placement = fields.assignedMapLocations.constFind(row.filePath);
            placement != fields.assignedMapLocations.constEnd())
            assignedBefore[row.filePath.toStdString()] = placementJson(*placement);
        if (fields.confirmedLocationPaths.contains(row.filePath))
            confirmedBefore.push_back(row.filePath);
        paths.push_back(row.filePath);
        placements.remove(row.filePath);
        confirmed.remove(row.filePath);
    }
    // One clock reading supplies every time of the batch. For 1700000000123456 the edit time is
    // 1700000000123 ms and the id is "recovery_1700000000123456", so the id and created_at always
    // agree.
    const qint64 micros = Clock::microseconds();
    const qint64 now = micros / 1000;
    const QString batchId = QStringLiteral("recovery_%1").arg(micros);
    OrderedJson snapshot = OrderedJson::object();
    snapshot["catalog"] = catalogBefore;
    snapshot["assigned"] = assignedBefore;
    snapshot["confirmed"] = confirmedBefore;
    snapshot["paths"] = paths;
    snapshot["created_at"] = localIsoText(micros);
    snapshot["batch_id"] = batchId;

    QList<PhotoLocationRecoveryStore::Recovered> photos;
    for (const PreviewRow &row : batch) {
        const std::string key = row.filePath.toStdString();
        // Each photo also gets its own before and after texts, handed to the catalog edit apart
        // from the snapshot that undo reads.
        OrderedJson before = OrderedJson::object();
        before["label"] = catalogBefore[key];
        // The contains test matters because operator[] on a missing key would insert a null member
        // into assignedBefore.
        before["assigned"] = assignedBefore.contains(key) ? assignedBefore[key] : OrderedJson();
        before["confirmed"] = fields.confirmedLocationPaths.contains(row.filePath);
        OrderedJson after = OrderedJson::object();
        after["label"] = row.location;
        after["assigned"] = nullptr;
        PhotoLocationRecoveryStore::Recovered photo{row.filePath, row.location, std::nullopt, json::compact(before),
                                                    json::compact(after)};
        // The preview sets both coordinates together with the location text, so a position is
        // passed exactly when that text is not empty.
        if (row.lat && row.lon)
            photo.position = PhotoLocationRecoveryStore::Position{*row.lat, *row.lon};
        photos.append(photo);
    }
    // The undo stack is left empty here and is filled in on the worker, which is why that lambda
    // is mutable.
    catalog_edits::LocationRecoverySettings settings{PhotoLocationData::encodePlacements(placements),
                                                     encodeConfirmed(confirmed),
                                                     {}};
    DatabaseHelper *db = &m_state.db();
    m_state.runner().run(
        &m_state,
        [db, photos, batchId, now, settings, snapshot]() mutable {
            // The stack is read again just before the write, so the snapshot is added to what is
            // stored now, not to what the dialog saw. If the stored history can't be decoded, this
            // throws before the edit is called, and the batch fails without overwriting that
            // history.
            std::vector<OrderedJson> stack = loadRecoveryUndoStack(*db);
            stack.push_back(snapshot);
            settings.undoStack = encodeStack(stack);
            catalog_edits::applyLocationRecovery(*db, photos, batchId, now, settings);
        },
        [this, batch, placements, confirmed, done](std::exception_ptr error) {
            if (error) {
                if (m_state.isOpen())
                    emit m_state.message(QStringLiteral("Recovery failed; transaction rolled back: ")
                                         + WorkRunner::errorText(error));
                finish(done);
                return;
            }
            // If the catalog closed during the write, the batch is already stored; only the update
            // of the page's memory is left out.
            if (m_state.isOpen()) {
                PhotoLocationFields &fields = m_state.locations;
                // These are the same copies that were encoded into the settings, so the page and
                // the stored values match.
                fields.assignedMapLocations = placements;
                fields.confirmedLocationPaths = confirmed;
                ++m_state.catalog.confirmedLocationsIdentity;
                QList<PhotoCatalogMetadata> records;
                for (const PreviewRow &row : batch) {
                    // A photo unknown to the model gets a new record for its path, so the new
                    // location is not lost. The records are collected first and handed over in a
                    // single update.
                    const PhotoCatalogMetadata *stored = m_state.model().record(row.filePath);
                    PhotoCatalogMetadata record = stored ? *stored : PhotoCatalogMetadata(row.filePath);
                    record.location = row.location;
                    records.append(record);
                    // This entry was made for the former location, so it is dropped along with it;
                    // the filtered list and the health counts below are reset for the same reason.
                    fields.friendlyLocationByPath.remove(row.filePath);
                }
                m_state.model().updateRecords(records);
                m_state.clearFilteredPhotos();
                m_state.health.healthCountsKey.reset();
                fields.locationReviewSelection.clear();
                emit m_state.message(QStringLiteral("Recovered %1 photos. Undo available.").arg(batch.size()));
            }
            finish(done);
        });
}

void PhotoLocationRecovery::undoLastRecoveryBatch(Done done)
{
    // Checked here and once more after the stack has been read, because the flag is not held
    // during that read and another batch can start meanwhile.
    if (m_state.locations.locationBatchBusy) {
        call(done);
        return;
    }
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<std::vector<OrderedJson>>(
        &m_state, [db] { return loadRecoveryUndoStack(*db); },
        [this, done](std::vector<OrderedJson> stack) {
            if (!m_state.isOpen() || m_state.locations.locationBatchBusy) {
                call(done);
                return;
            }
            if (stack.empty()) {
                emit m_state.message(QStringLiteral("No completed recovery batch to undo."));
                call(done);
                return;
            }
            // This is a copy, not a reference, because the element is popped from the stack
            // further down while its parts are still being used.
            const OrderedJson last = stack.back();
            // A missing member comes back as null, which fails the type checks below just as a
            // member of the wrong type does.
            const auto member = [&last](const char *name) {
                const auto found = last.find(name);
                return found == last.end() ? OrderedJson() : *found;
            };
            const OrderedJson catalogBefore = member("catalog");
            const OrderedJson assignedBefore = member("assigned");
            const OrderedJson pathList = member("paths");
            const OrderedJson confirmedList = member("confirmed");
            // All four parts are checked before the user is asked, so an undo is never started
            // from half a snapshot. The stack is left as it is.
            if (!catalogBefore.is_object() || !assignedBefore.is_object() || !pathList.is_array()
                || !confirmedList.is_array()) {
                log(QStringLiteral("The newest recovery snapshot is incomplete; nothing was undone."));
                call(done);
                return;
            }
            QStringList paths;
            for (const OrderedJson &path : pathList)
                if (path.is_string())
                    paths.append(path.get<QString>());
            PhotoPathSet confirmedPaths;
            for (const OrderedJson &path : confirmedList)
                if (path.is_string())
                    confirmedPaths.insert(path.get<QString>());

            // The second number counts the batch about to be undone as well: with three saved
            // batches it says 3, and two remain afterwards.
            const QString text = QStringLiteral("Restore previous locations for %1 photos?\n%2 saved recovery "
                                                "batches, newest first. This removes only the latest batch from "
                                                "Undo history.")
                                     .arg(paths.size())
                                     .arg(stack.size());
            if (!m_prompts || !m_prompts->confirmUndo(text) || !m_state.isOpen()) {
                call(done);
                return;
            }
            PhotoLocationFields &fields = m_state.locations;
            fields.locationBatchBusy = true;
            m_state.rebuild();

            // Undo starts from the present maps and changes only the paths of the batch, so
            // placements and confirmations given to other photos since then survive.
            QHash<QString, PhotoMapPlacement> placements = fields.assignedMapLocations;
            PhotoPathSet confirmed = fields.confirmedLocationPaths;
            QList<PhotoLocationRecoveryStore::Restored> photos;
            for (const QString &path : paths) {
                const std::string key = path.toStdString();
                // Removed first in any case, so a placement made after the recovery does not stay
                // on a photo that had none before.
                placements.remove(path);
                const auto stored = assignedBefore.find(key);
                // A saved placement that can't be read counts as none: the photo ends up without a
                // placement, and the rest of the batch is still restored.
                const std::optional<PhotoMapPlacement> placement = stored == assignedBefore.end()
                                                                       ? std::nullopt
                                                                       : placementOf(*stored);
                if (placement)
                    placements.insert(path, *placement);
                // Confirmation is set both ways. A photo that was not confirmed before the batch
                // loses any confirmation it has received since.
                const bool wasConfirmed = confirmedPaths.contains(path);
                if (wasConfirmed)
                    confirmed.insert(path);
                else
                    confirmed.remove(path);
                const auto location = catalogBefore.find(key);
                PhotoLocationRecoveryStore::Restored photo;
                photo.path = path;
                // A path without a saved location is restored to an empty text.
                photo.location = location == catalogBefore.end() ? QString() : textOf(*location);
                if (placement)
                    photo.placement = PhotoLocationRecoveryStore::Position{placement->latitude, placement->longitude};
                photo.confirmed = wasConfirmed;
                OrderedJson after = OrderedJson::object();
                after["label"] = photo.location;
                after["assigned"] = placement ? placementJson(*placement) : OrderedJson();
                after["confirmed"] = wasConfirmed;
                photo.afterJson = json::compact(after);
                photos.append(photo);
            }
            const qint64 micros = Clock::microseconds();
            const qint64 now = micros / 1000;
            const QString undoId = QStringLiteral("undo_%1").arg(micros);
            // Popped only after the confirmation and before encoding, so the shortened stack is
            // passed on in the same edit as the restored values.
            stack.pop_back();
            const catalog_edits::LocationRecoverySettings settings{PhotoLocationData::encodePlacements(placements),
                                                                   encodeConfirmed(confirmed), encodeStack(stack)};
            DatabaseHelper *db = &m_state.db();
            m_state.runner().run(
                &m_state,
                [db, photos, undoId, now, settings] {
                    catalog_edits::undoLocationRecovery(*db, photos, undoId, now, settings);
                },
                [this, photos, placements, confirmed, done](std::exception_ptr error) {
                    // A failed undo leaves the page's maps as they were, since only the local
                    // copies were changed; finish just lowers the flag.
                    if (error) {
                        if (m_state.isOpen())
                            emit m_state.message(QStringLiteral("Undo failed; transaction rolled back: ")
                                                 + WorkRunner::errorText(error));
                        finish(done);
                        return;
                    }
                    // Mirrors the end of apply: the prepared copies replace the live maps, and
                    // each photo's record takes its former location.
                    if (m_state.isOpen()) {
                        PhotoLocationFields &fields = m_state.locations;
                        fields.assignedMapLocations = placements;
                        fields.confirmedLocationPaths = confirmed;
                        ++m_state.catalog.confirmedLocationsIdentity;
                        QList<PhotoCatalogMetadata> records;
                        for (const PhotoLocationRecoveryStore::Restored &photo : photos) {
                            const PhotoCatalogMetadata *stored = m_state.model().record(photo.path);
                            PhotoCatalogMetadata record = stored ? *stored : PhotoCatalogMetadata(photo.path);
                            record.location = photo.location;
                            records.append(record);
                            fields.friendlyLocationByPath.remove(photo.path);
                        }
                        m_state.model().updateRecords(records);
                        m_state.clearFilteredPhotos();
                        m_state.health.healthCountsKey.reset();
                        emit m_state.message(QStringLiteral("Undid recovery for %1 photos.").arg(photos.size()));
                    }
                    finish(done);
                });
        },
        [done](const QString &error) {
            // The flag has not been raised yet when this read fails, so done is called without
            // finish.
            log(QStringLiteral("Recovery history could not be read: %1").arg(error));
            call(done);
        });
}
