/*
 * Writes catalog fields into the photo files and counts which writes were verified. The quiet path
 * picks photos with portableBatch, writes them with writeAndVerify and words the outcome with
 * report. The dialog path shows previewCounts, asks for confirmation and hands runBatch to the
 * state's runner, while progress returns to the UI thread through queued calls. Both paths meet in
 * writePortable, so a rule for what reaches the files belongs there. m_running admits one dialog
 * batch at a time, and Done is called on early exits too, so a caller can rely on it to continue.
 */
#include "locations/photo_metadata_write_back.h"

#include "catalog_edits/photo_record_columns.h"
#include "catalog_edits/portable_write_back.h"
#include "core/gps_text.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace photo_write_back {

namespace {

// The one loop both writes go through. The record's date is not handed on, so the file's
// capture date tags stay as they are: the catalog date is the family's estimate, and the
// preview promises that the original capture date is not changed.
catalog_edits::WriteBackOutcome writePortable(QList<PhotoCatalogMetadata> records, job::Observer &observer,
                                              const catalog_edits::WriteBackOptions &options)
{
    // The list was taken by value, so clearing the dates leaves the caller's records and the
    // catalog untouched.
    for (PhotoCatalogMetadata &record : records)
        record.approximateDate.clear();
    return catalog_edits::writeBackPortable(records, observer, options);
}

// A location that is only coordinates stays in the catalog (it is never written), so it
// neither counts as a field to write nor makes a photo eligible.
bool writableLocation(const QString &location)
{
    return !location.trimmed().isEmpty() && !gps_text::isCoordinatesOnly(location);
}

bool hasPortableData(const PhotoCatalogMetadata &record)
{
    return !record.people.isEmpty() || !record.tags.isEmpty() || writableLocation(record.location)
           || !record.description.trimmed().isEmpty();
}

} // namespace

bool isSupportedFile(const CofraPhoto &photo)
{
    QString extension = photo.extension.toLower();
    // The fallback keeps the dot, so "/a/Beach.JPG" gives ".jpg". A path without a dot leaves the
    // extension empty.
    if (extension.isEmpty()) {
        const qsizetype dot = photo.filePath.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            extension = photo.filePath.mid(dot).toLower();
    }
    return PhotoMetadataWriter::supportedExtensions().contains(extension);
}

Batch portableBatch(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog)
{
    Batch batch;
    for (const CofraPhoto &photo : photos) {
        const auto record = catalog.constFind(photo.filePath);
        // The record test comes first because hasPortableData dereferences the iterator. Photos
        // and records are then added together, so each photo in the batch has its record.
        if (record == catalog.constEnd() || !isSupportedFile(photo) || !hasPortableData(*record))
            continue;
        batch.photos.append(photo);
        batch.records.insert(photo.filePath, *record);
    }
    return batch;
}

QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack)
{
    return PhotoMetadataWriter::verificationFailures(written, readBack);
}

Outcome writeAndVerify(const Batch &batch)
{
    Outcome outcome;
    if (batch.isEmpty())
        return outcome;
    QList<PhotoCatalogMetadata> records;
    // The records follow the order of the photos, as the hash has no order of its own. A photo
    // without a record is passed over, since a batch can also be filled by hand.
    for (const CofraPhoto &photo : batch.photos) {
        const auto record = batch.records.constFind(photo.filePath);
        if (record != batch.records.constEnd())
            records.append(*record);
    }
    const catalog_edits::WriteBackOutcome written = writePortable(records, job::silentObserver(), {});
    // Failures only go to the log here; the user sees them as the problem count in report.
    for (const job::ItemFailure &failure : written.report.failures)
        qWarning().noquote() << "Automatic metadata write of" << failure.path << ":" << failure.message;
    outcome.written = written.attempted;
    outcome.verified = written.verified;
    outcome.problems = written.problems;
    return outcome;
}

std::optional<Report> report(const Outcome &outcome)
{
    // Nothing attempted means no message at all, so an edit that touches no writable photo stays
    // quiet.
    if (outcome.written == 0)
        return std::nullopt;
    // A single problem is enough for the longer message, which is given 8000 instead of 4000. With
    // 1 verified and 2 problems it begins "1 metadata write verified. 2 photos need review."
    if (outcome.problems > 0)
        return Report{QStringLiteral("%1 metadata %2 verified. %3 %4 review. Veyra catalog changes were still saved.")
                          .arg(outcome.verified)
                          .arg(outcome.verified == 1 ? QStringLiteral("write") : QStringLiteral("writes"))
                          .arg(outcome.problems)
                          .arg(outcome.problems == 1 ? QStringLiteral("photo needs") : QStringLiteral("photos need")),
                      8000};
    return Report{QStringLiteral("Portable metadata written and verified in %1 %2.")
                      .arg(outcome.verified)
                      .arg(outcome.verified == 1 ? QStringLiteral("photo") : QStringLiteral("photos")),
                  4000};
}

bool isEligible(const PhotoMetadataWritePlan &plan)
{
    return !plan.people.isEmpty() || !plan.tags.isEmpty() || writableLocation(plan.location)
           || !plan.description.isEmpty();
}

// Narrows the library in steps: photos with catalog data, then those of a supported type, then
// those whose plan has something to write. The counts per field cover only the second step, so a
// tagged photo of an unsupported type raises withMetadata but not tags. One photo can raise
// several field counts, so they need not add up to supported.
PreviewCounts previewCounts(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog)
{
    PreviewCounts counts;
    counts.photosInLibrary = int(photos.size());
    QList<CofraPhoto> supported;
    for (const CofraPhoto &photo : photos) {
        const auto record = catalog.constFind(photo.filePath);
        if (record == catalog.constEnd() || !PhotoFiltering::hasAnyCatalogData(&*record))
            continue;
        ++counts.withMetadata;
        if (!isSupportedFile(photo))
            continue;
        supported.append(photo);
        counts.description += record->description.trimmed().isEmpty() ? 0 : 1;
        counts.tags += record->tags.isEmpty() ? 0 : 1;
        counts.people += record->people.isEmpty() ? 0 : 1;
        // A location made up of coordinates only is left out, in line with isEligible, so the
        // preview does not promise a write that will not happen.
        counts.location += writableLocation(record->location) ? 1 : 0;
    }
    counts.supported = int(supported.size());
    // Plans are made for supported photos only, and only the eligible ones are kept; this list is
    // exactly what the dialog path later writes.
    for (const PhotoMetadataWritePlan &plan : PhotoMetadataWriteService().createPlans(catalog, supported))
        if (isEligible(plan))
            counts.eligible.append(plan);
    return counts;
}

PhotoCatalogMetadata recordToWrite(const PhotoMetadataWritePlan &plan)
{
    // Starts from a blank record and copies only these four fields, so nothing else in the catalog
    // record reaches the writer by this path.
    PhotoCatalogMetadata record(plan.photo.filePath);
    record.people = plan.people;
    record.tags = plan.tags;
    record.location = plan.location;
    record.description = plan.description;
    return record;
}

namespace {

// Turns the writer's progress before each photo into a published value.
class BatchObserver final : public job::Observer {
public:
    // Holds references only, so the result, the names and the publish function must outlive the
    // observer. In runBatch all three do, as the write ends before the function returns.
    BatchObserver(BatchResult &result, const QHash<QString, QString> &names,
                  const std::function<void(const BatchProgress &)> &publish)
        : m_result(result), m_names(names), m_publish(publish)
    {}
    void progress(const job::Progress &progress) override
    {
        // Progress without a current item names no photo, so it must not overwrite the name on
        // show.
        if (progress.currentItem.isEmpty())
            return;
        // Sets the count rather than adding to it: before the third photo it is 2, and onOutcome
        // then raises it to 3.
        m_result.progress.processed = int(progress.done);
        m_result.progress.currentFileName = m_names.value(progress.currentItem);
        if (m_publish)
            m_publish(m_result.progress);
    }

private:
    BatchResult &m_result;
    const QHash<QString, QString> &m_names;
    const std::function<void(const BatchProgress &)> &m_publish;
};

} // namespace

// Publishes once with the total before any work, then before and after each photo. The result is
// built up through the observer and onOutcome, both of which change the same progress value, so
// the return value of writePortable is not needed.
BatchResult runBatch(const QList<PhotoMetadataWritePlan> &plans,
                     const std::function<void(const BatchProgress &)> &publish)
{
    BatchResult result;
    result.progress.total = int(plans.size());
    if (publish)
        publish(result.progress);
    QList<PhotoCatalogMetadata> records;
    QHash<QString, QString> names;
    for (const PhotoMetadataWritePlan &plan : plans) {
        records.append(recordToWrite(plan));
        // Outcomes arrive with a path only, so the shown names are looked up by path; the file
        // name from the path stands in when the photo has none.
        names.insert(plan.photo.filePath,
                     plan.photo.fileName.isEmpty() ? QFileInfo(plan.photo.filePath).fileName() : plan.photo.fileName);
    }
    BatchObserver observer(result, names, publish);
    catalog_edits::WriteBackOptions options;
    // A missing original is then reported as skipped, which is counted apart from failures.
    options.skipMissingFiles = true;
    options.onOutcome = [&](const QString &path, const PhotoMetadataWriter::BatchItemOutcome &outcome) {
        BatchProgress &progress = result.progress;
        const QString name = names.value(path);
        // The order matters: the write result is looked at only if the photo was not skipped, and
        // the verification only if the write succeeded. Each outcome raises exactly one of
        // skipped, failed and verified. A file that was written but did not read back as expected
        // counts as failed.
        if (outcome.skipped) {
            ++progress.skipped;
            result.failures.append({name, QStringLiteral("Original file was not found.")});
        } else if (!outcome.write.success) {
            ++progress.failed;
            result.failures.append({name, outcome.write.message});
        } else if (!outcome.failures.isEmpty()) {
            ++progress.failed;
            result.failures.append(
                {name, QStringLiteral("Could not verify: ") + outcome.failures.join(QStringLiteral(", ")) + u'.'});
        } else {
            ++progress.verified;
        }
        ++progress.processed;
        progress.currentFileName = name;
        if (publish)
            publish(progress);
    };
    writePortable(records, observer, options);
    return result;
}

QString writeButtonText(int eligible)
{
    return eligible > 0 ? QStringLiteral("Write %1 Photos").arg(eligible) : QStringLiteral("Nothing to Write");
}

QString confirmationText(int eligible)
{
    return QStringLiteral("This will modify %1 original photo %2. Keldmark Veyra will create a backup before each "
                          "modification and verify each completed write. One failure will not stop the rest of "
                          "the batch.")
        .arg(eligible)
        .arg(eligible == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QString reportTitle(const BatchProgress &progress)
{
    // Skipped files also rule out the "verified" title, since nothing was written for them.
    return progress.failed == 0 && progress.skipped == 0 ? QStringLiteral("Batch metadata write verified")
                                                         : QStringLiteral("Batch metadata write finished");
}

std::optional<QString> additionalItemsText(qsizetype lines)
{
    if (lines <= kReportLines)
        return std::nullopt;
    // Counts only the lines beyond the report's limit: three lines over it give "3 additional
    // items".
    return QStringLiteral("%1 additional items also need review.").arg(lines - kReportLines);
}

} // namespace photo_write_back

PhotoMetadataWriteBack::PhotoMetadataWriteBack(PhotoLibraryState &state) : m_state(state) {}

void PhotoMetadataWriteBack::openMetadataWritePreview(Done done)
{
    // Holds done by reference, so it may only be used before done is moved into the batch at the
    // end.
    const auto finish = [&done] {
        if (done)
            done();
    };
    // Checked before the counts are made, as they walk the whole library.
    if (m_running || !m_state.isOpen() || !m_prompts) {
        finish();
        return;
    }
    const photo_write_back::PreviewCounts counts = photo_write_back::previewCounts(m_state.library.indexedPhotos,
                                                                                   m_state.catalog.catalogByPath);
    // The preview is shown even when nothing is eligible, so the user still sees the counts. The
    // library is tested again after each dialog because it may have been closed while the dialog
    // was up.
    if (!m_prompts->preview(counts) || counts.eligible.isEmpty() || !m_state.isOpen()) {
        finish();
        return;
    }
    if (!m_prompts->confirm(int(counts.eligible.size())) || !m_state.isOpen()) {
        finish();
        return;
    }
    // Passes on the plans that were previewed, not freshly made ones, so the number the user
    // confirmed is the number handed to the batch.
    runMetadataWriteBatch(counts.eligible, std::move(done));
}

void PhotoMetadataWriteBack::runMetadataWriteBatch(const QList<PhotoMetadataWritePlan> &plans, Done done)
{
    // Tested again here because this method can also be called without the preview.
    if (m_running || !m_prompts) {
        if (done)
            done();
        return;
    }
    m_running = true;
    // A weak pointer, so that a running batch does not keep the dialogs alive; each use locks it
    // and does nothing once they are gone.
    std::weak_ptr<PhotoMetadataWritePrompts> prompts = m_prompts;
    QPointer<QObject> context = &m_state;
    QThread *uiThread = m_state.thread();
    // Each value reaches the progress dialog on the UI thread, in order, while the batch
    // runs; the worker never touches the page itself.
    auto running = std::make_shared<std::atomic_bool>(true);
    const std::function<void(const photo_write_back::BatchProgress &)> publish =
        [context, prompts, running, uiThread](const photo_write_back::BatchProgress &progress) {
            // Takes a copy of the progress, because the worker goes on changing its own value
            // while this call waits in the queue.
            auto apply = [context, prompts, running, progress] {
                // These tests run when the call is delivered, not when it is queued, so an update
                // that arrives after the end is dropped.
                const auto shown = prompts.lock();
                if (context && shown && running->load())
                    shown->showProgress(progress);
            };
            if (QThread::currentThread() == uiThread)
                apply();
            else
                QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
        };
    const auto ended = [this, prompts, running] {
        // Cleared before the dialog closes, so that progress still in the queue cannot bring it up
        // again.
        running->store(false);
        m_running = false;
        if (const auto shown = prompts.lock(); shown && m_state.isOpen())
            shown->closeProgress();
    };
    m_state.runner().call<photo_write_back::BatchResult>(
        &m_state,
        // Held until the batch has ended, so that quitting waits for it.
        [plans, publish, hold = PhotoFileWriteQueue::shared()->hold()] {
            return photo_write_back::runBatch(plans, publish);
        },
        [this, ended, prompts, context, done](photo_write_back::BatchResult result) {
            // Must come first: it closes the progress dialog before the report opens and frees
            // m_running whatever happens next.
            ended();
            const auto shown = prompts.lock();
            if (!shown || !m_state.isOpen()) {
                if (done)
                    done();
                return;
            }
            const int verified = result.progress.verified;
            // From here done belongs to the report's callback, so it runs after the rescan has
            // been requested. With no verified write the rescan is left out.
            shown->showReport(result, [this, context, verified, done] {
                // The index picks up the changed files; nothing new is taken in.
                if (context && verified > 0 && m_state.isOpen())
                    m_state.scanning().scanLibrary(false);
                if (done)
                    done();
            });
        },
        [this, ended, done](const QString &error) {
            // A failed job ends the same way as a finished one; otherwise m_running would stay set
            // and block later batches.
            ended();
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Metadata write failed: ") + error);
            if (done)
                done();
        });
}
