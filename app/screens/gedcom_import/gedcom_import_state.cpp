/*
 * Runs the preview and the import on a worker through async::run and turns their outcomes into the
 * fields the page reads, announcing changes with changed(). A successful chooseFile() stores the
 * path that run() later imports, so run() has nothing to do before it. Each job takes the next
 * m_generation, and its callbacks compare their captured number with the current one before
 * touching the state. Progress takes a separate way: the worker calls ForwardingObserver, which
 * queues the report for the UI thread, where applyProgress() stores it.
 */
#include "screens/gedcom_import/gedcom_import_state.h"

#include "core/async.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Hands each progress report of the worker to the state on the UI thread, in order; a
// report arriving after the state is gone is dropped.
class ForwardingObserver : public job::Observer {
public:
    using Receive = std::function<void(const job::Progress &)>;
    ForwardingObserver(QPointer<QObject> receiver, Receive receive)
        : m_receiver(std::move(receiver)), m_receive(std::move(receive))
    {}

    void progress(const job::Progress &progress) override
    {
        // The call is posted to the application object, so it runs on the UI thread even though
        // the worker makes it. The QPointer is tested inside the queued lambda, not here, because
        // the state may go away between posting and delivery. The report is captured by value,
        // since the reference is only good during this call.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [receiver = m_receiver, receive = m_receive, progress] {
                if (receiver)
                    receive(progress);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<QObject> m_receiver;
    Receive m_receive;
};

} // namespace

GedcomImportState::GedcomImportState(FilePicker picker, QObject *parent)
    : GedcomImportState(std::move(picker), std::make_shared<const GedcomImportService>(), parent)
{}

GedcomImportState::GedcomImportState(FilePicker picker, std::shared_ptr<const GedcomImportService> service,
                                     QObject *parent)
    : QObject(parent), m_picker(std::move(picker)), m_service(std::move(service))
{}

void GedcomImportState::startBusy(const QString &stage, const QString &message)
{
    m_busy = true;
    m_error.reset();
    m_stage = stage;
    m_message = message;
    m_progress.reset();
    emit changed();
}

void GedcomImportState::fail(const std::exception_ptr &error)
{
    m_error = errorText(error);
    m_busy = false;
    emit changed();
}

void GedcomImportState::chooseFile()
{
    if (m_busy)
        return;
    // Busy is set before the picker opens, so a second call that arrives while its dialog is up
    // returns at the guard above. This also clears the last error, which stays cleared if the pick
    // is cancelled.
    startBusy(QStringLiteral("Reading"), QStringLiteral("Reading GEDCOM..."));
    std::optional<QString> picked;
    try {
        if (m_picker)
            picked = m_picker();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    if (!picked || picked->isEmpty()) {
        m_busy = false;
        m_stage.clear();
        m_message.clear();
        emit changed();
        return;
    }
    // A cancelled or failed pick never gets here, so it leaves the number alone.
    const int generation = ++m_generation;
    const QString path = *picked;
    // The worker gets its own copies of the service pointer and the path and does not touch the
    // state's members, which belong to the UI thread.
    async::run(
        this, [service = m_service, path] { return service->preview(path); },
        [this, generation, path](GedcomPreview preview) {
            if (generation != m_generation)
                return;
            // Path and preview are replaced together and only on success, so run() imports the
            // very file whose counts are on show.
            m_filePath = path;
            m_preview = preview;
            m_busy = false;
            m_stage.clear();
            m_message.clear();
            m_progress.reset();
            emit changed();
        },
        [this, generation](std::exception_ptr error) {
            if (generation == m_generation)
                fail(error);
        });
}

void GedcomImportState::applyProgress(const job::Progress &progress)
{
    m_stage = progress.phase;
    m_message = progress.currentItem;
    // A total of zero gives 0.0 instead of a division by zero; 30 done of 120 gives 0.25. The
    // value is empty only between startBusy() and the first report.
    m_progress = progress.total > 0 ? double(progress.done) / double(progress.total) : 0.0;
    emit changed();
}

void GedcomImportState::run(GedcomImportMode mode)
{
    if (!m_filePath || m_busy)
        return;
    startBusy(QStringLiteral("Starting"), QStringLiteral("Preparing GEDCOM..."));
    const int generation = ++m_generation;
    // The observer is shared with the job's lambda, which keeps it alive for as long as the import
    // may report to it.
    auto observer = std::make_shared<ForwardingObserver>(QPointer<QObject>(this),
                                                         [this, generation](const job::Progress &progress) {
                                                             if (generation == m_generation)
                                                                 applyProgress(progress);
                                                         });
    async::run(
        this,
        [service = m_service, path = *m_filePath, mode, observer] {
            return service->import(path, GedcomImportOptions{mode}, *observer);
        },
        [this, generation, mode](GedcomImportResult result) {
            if (generation == m_generation)
                emit imported(mode, result);
        },
        [this, generation](std::exception_ptr error) {
            if (generation == m_generation)
                fail(error);
        });
}

QString GedcomImportState::resultTitle(GedcomImportMode mode)
{
    return mode == GedcomImportMode::repairRelationships ? QStringLiteral("Relationships Repaired")
                                                         : QStringLiteral("GEDCOM Imported");
}

QString GedcomImportState::resultText(const GedcomImportResult &result)
{
    QStringList lines{
        QStringLiteral("People created: %1").arg(result.peopleCreated),
        QStringLiteral("Existing people matched: %1").arg(result.peopleMatched),
        QStringLiteral("GEDCOM people linked: %1").arg(result.peopleLinked),
        QStringLiteral("Parent/child links written: %1").arg(result.parentChildLinksWritten),
        QStringLiteral("Spouse links written: %1").arg(result.spouseLinksWritten),
        QStringLiteral("Unresolved people: %1").arg(result.unresolvedPeople),
    };
    if (result.selfRelationsSkipped > 0)
        lines.append(QStringLiteral("Links of a person to themself skipped: %1").arg(result.selfRelationsSkipped));
    // A blank line sets these warnings apart from the counts; without warnings neither is added.
    const QStringList warnings = fileWarnings(result.endsBeforeLastRecord, result.missingPersonReferences);
    if (!warnings.isEmpty())
        lines << QString() << warnings;
    return lines.join(QLatin1Char('\n'));
}

QStringList GedcomImportState::fileWarnings(bool endsBeforeLastRecord, qint64 missingPersonReferences)
{
    QStringList lines;
    if (endsBeforeLastRecord)
        lines.append(QStringLiteral("The file ends before its last record."));
    // One and several have their own wording, and zero adds no line.
    if (missingPersonReferences == 1)
        lines.append(QStringLiteral("1 reference points to a person not in the file."));
    else if (missingPersonReferences > 1)
        lines.append(QStringLiteral("%1 references point to people not in the file.").arg(missingPersonReferences));
    return lines;
}
