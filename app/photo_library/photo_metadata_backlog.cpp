/*
 * Finds indexed photos whose stored import version differs from their modified time and imports
 * their metadata batch by batch through the work runner. begin() lists the pending photos, batch()
 * imports one slice and schedules the next through m_pause, and end() or fail() closes the run.
 * The work steps hold the gate by shared pointer and do not touch the object; the completion steps
 * update the progress fields and emit the signals.
 */
#include "photo_library/photo_metadata_backlog.h"

#include "core/heap_release.h"
#include "core/sql/sql_work_gate.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis_engines.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_analysis_settings.h"

#include <mutex>
#include <optional>

namespace {

// Ends an import before its next photo once the backlog is going away.
class OpenGateObserver final : public job::Observer {
public:
    explicit OpenGateObserver(std::shared_ptr<SqlWorkGate> gate) : m_gate(std::move(gate)) {}
    bool cancelled() const override { return !m_gate->isOpen(); }

private:
    // Shared, so the gate still exists for an import that polls it after the backlog is gone.
    std::shared_ptr<SqlWorkGate> m_gate;
};

} // namespace

PhotoMetadataBacklog::PhotoMetadataBacklog(SqlExecutor &catalog, std::shared_ptr<Scheduler> scheduler,
                                           std::shared_ptr<WorkRunner> runner, QObject *parent)
    : QObject(parent), m_gate(std::make_shared<SqlWorkGate>(catalog)), m_scheduler(std::move(scheduler)),
      m_runner(std::move(runner))
{}

PhotoMetadataBacklog::~PhotoMetadataBacklog()
{
    // Cancelling the timer first keeps a waiting batch from starting; closing the gate then makes
    // cancelled() true for an import still under way.
    m_pause.cancel(*m_scheduler);
    m_gate->close();
}

std::shared_ptr<PhotoMetadataBacklog> PhotoMetadataBacklog::shared()
{
    static std::mutex mutex;
    // Weak, so this function does not itself keep the backlog alive: after the last holder lets
    // go, lock() gives null and the next call makes a new one.
    static std::weak_ptr<PhotoMetadataBacklog> current;
    // Without the lock, two threads could both find no backlog and each make one.
    const std::lock_guard lock(mutex);
    std::shared_ptr<PhotoMetadataBacklog> backlog = current.lock();
    if (!backlog) {
        backlog = std::make_shared<PhotoMetadataBacklog>(DatabaseHelper::instance(), std::make_shared<QtScheduler>(),
                                                         std::make_shared<ThreadedWorkRunner>());
        current = backlog;
    }
    return backlog;
}

void PhotoMetadataBacklog::start(const QList<CofraPhoto> &indexed, std::shared_ptr<PhotoAnalysisEngines> engines,
                                 std::function<bool(SqlExecutor &)> enabled)
{
    // An empty list returns before begin(), so no finished() follows. An empty index read by
    // startOverCatalog() is noticed only in the work step and does end with finished(false).
    if (indexed.isEmpty())
        return;
    begin([indexed](SqlExecutor &) { return indexed; }, std::move(engines), std::move(enabled));
}

void PhotoMetadataBacklog::startOverCatalog(std::shared_ptr<PhotoAnalysisEngines> engines)
{
    begin([](SqlExecutor &catalog) { return PhotoIndexStore(catalog).getIndexedPhotos(); }, std::move(engines),
          [](SqlExecutor &catalog) { return photoAnalysis::load(catalog)[photoAnalysis::Switch::Metadata]; });
}

void PhotoMetadataBacklog::begin(IndexRead index, std::shared_ptr<PhotoAnalysisEngines> engines,
                                 std::function<bool(SqlExecutor &)> enabled)
{
    // A call without engines is dropped in the same silent way as one during a run.
    if (m_running || !engines)
        return;
    // Set before the listing is handed over, so a second start is refused while the pending photos
    // are still being read.
    m_running = true;
    m_done = 0;
    m_total = 0;
    std::shared_ptr<SqlWorkGate> gate = m_gate;
    using Pending = std::optional<QList<CofraPhoto>>;
    m_runner->call<Pending>(
        this,
        [gate, index = std::move(index), enabled = std::move(enabled)]() -> Pending {
            // An empty function counts as permission. Asking before the index is read spares that
            // read when the import is switched off.
            if (enabled && !enabled(*gate))
                return std::nullopt;
            const QList<CofraPhoto> indexed = index(*gate);
            if (indexed.isEmpty())
                return std::nullopt;
            const QHash<QString, qint64> versions = PhotoMetadataStore(*gate).getPhotoMetadataImportVersions();
            QList<CofraPhoto> pending;
            for (const CofraPhoto &photo : indexed) {
                const auto found = versions.constFind(photo.filePath);
                // The test is for difference, not age: a photo stored with 1000 is pending at 1001
                // and also at 999, and so is one with no stored version.
                if (found == versions.constEnd() || *found != photo.modifiedMilliseconds)
                    pending.append(photo);
            }
            return pending;
        },
        [this, engines](Pending pending) {
            if (!pending || pending->isEmpty()) {
                end(false);
                return;
            }
            PhotoLibraryState::debugLine(QStringLiteral("PERF"),
                                         QStringLiteral("metadata backlog pending=%1").arg(pending->size()));
            // Fixed for the whole run: photos that a batch later finds already imported still
            // count towards the progress.
            m_total = pending->size();
            emit progressed(m_done, m_total);
            // The list is shared so that each batch passes on the same one, and the start time
            // travels along for the duration logged at the end.
            batch(std::make_shared<QList<CofraPhoto>>(std::move(*pending)), engines, 0, m_scheduler->nowMilliseconds());
        },
        [this](const QString &error) { fail(error); });
}

void PhotoMetadataBacklog::batch(std::shared_ptr<QList<CofraPhoto>> pending,
                                 std::shared_ptr<PhotoAnalysisEngines> engines, qsizetype from, qint64 startedAt)
{
    // With 45 pending photos the batches start at 0, 20 and 40 and hold 20, 20 and 5 photos; the
    // call with 60 ends the run.
    if (from >= pending->size()) {
        PhotoLibraryState::debugLine(QStringLiteral("PERF"), QStringLiteral("metadata backlog completed in %1ms")
                                                                 .arg(m_scheduler->nowMilliseconds() - startedAt));
        // Stored before end() emits finished(), so a slot that calls lastRead() gets this run's
        // photos.
        m_lastRead = *pending;
        end(true);
        return;
    }
    std::shared_ptr<SqlWorkGate> gate = m_gate;
    const QList<CofraPhoto> part = pending->mid(from, kBatchSize);
    auto read = std::make_shared<bool>(false); // whether the batch had photos left to read
    m_runner->run(
        this,
        [gate, engines, part, read] {
            // Photos imported since the run listed them (the intake of a scan imports the
            // photos it found while this run goes on over the same ones) are not read again.
            QStringList paths;
            for (const CofraPhoto &photo : part)
                paths.append(photo.filePath);
            // Asks for the versions of this slice only, just before importing it, as the listing
            // may be many batches old by now.
            const QHash<QString, qint64> versions = PhotoMetadataStore(*gate).getPhotoMetadataImportVersions(paths);
            QList<CofraPhoto> still;
            for (const CofraPhoto &photo : part) {
                const auto found = versions.constFind(photo.filePath);
                if (found == versions.constEnd() || *found != photo.modifiedMilliseconds)
                    still.append(photo);
            }
            if (still.isEmpty())
                return;
            *read = true;
            OpenGateObserver observer(gate);
            const job::Report report = engines->importMetadata(*gate, still, {}, observer);
            Q_UNUSED(report) // single photos' failures stay pending for the next run
        },
        [this, pending, engines, from, startedAt, read](std::exception_ptr error) {
            // An error thrown by the work step ends the whole run: no further batch is scheduled
            // and m_lastRead keeps the list of an earlier run.
            if (error) {
                fail(WorkRunner::errorText(error));
                return;
            }
            // Capped for a short last slice: from 40 of 45 photos the sum is 60, and 45 is
            // reported.
            m_done = std::min(from + kBatchSize, pending->size());
            emit progressed(m_done, m_total);
            // A batch that read nothing leaves nothing to pause for.
            m_pause.start(*m_scheduler, *read ? kBatchPauseMs : 0, [this, pending, engines, from, startedAt] {
                batch(pending, engines, from + kBatchSize, startedAt);
            });
        });
}

void PhotoMetadataBacklog::end(bool imported)
{
    // Cleared before the signal, so that a slot connected to finished() can start a new run
    // straight away instead of having it dropped by begin().
    m_running = false;
    // What the run's batches read and freed goes back to the system before the face pass
    // that follows it loads its models.
    if (imported)
        heap::releaseFreedMemorySoon(0);
    emit finished(imported);
}

void PhotoMetadataBacklog::fail(const QString &error)
{
    // Cleared before failed() for the same reason as in end(). The progress numbers stay where the
    // run stopped until the next begin() resets them.
    m_running = false;
    emit failed(error);
}
