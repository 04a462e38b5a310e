/*
 * Drives the export in two steps: start() counts the persons and asks for confirmation, and
 * confirm() runs the export as a background job. Progress comes back through ExportObserver, which
 * queues it to the application's thread, while cancel() reaches the job through a shared flag.
 * Each confirmed run takes a new generation number, and callbacks carrying an older number are
 * dropped. The count and the run have separate busy flags, and start() refuses while either is
 * set.
 */
#include "screens/family_tree/family_tree_gedcom_export.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_relations_store.h"
#include "services/gedcom_export_service.h"

#include <QPointer>

namespace {

// Hands the job's progress to the UI thread and answers its cancel checks.
class ExportObserver : public job::Observer {
public:
    ExportObserver(QPointer<FamilyTreeGedcomExport> target, std::shared_ptr<job::CancelFlag> cancel,
                   std::function<void(FamilyTreeGedcomExport *, const job::Progress &)> deliver)
        : m_target(std::move(target)), m_cancel(std::move(cancel)), m_deliver(std::move(deliver))
    {}
    void progress(const job::Progress &progress) override
    {
        // Queued on the application object, so the job's thread never touches the target itself.
        // The target may be deleted before the call is delivered, which is why the pointer is
        // tested inside the lambda; the values are copied because the call outlives this function.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target = m_target, deliver = m_deliver, progress] {
                if (target)
                    deliver(target, progress);
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return m_cancel->isSet(); }

private:
    QPointer<FamilyTreeGedcomExport> m_target;
    // Shared with the export object, so this run's flag stays valid even after a later confirm()
    // has put a new one in m_cancel.
    std::shared_ptr<job::CancelFlag> m_cancel;
    std::function<void(FamilyTreeGedcomExport *, const job::Progress &)> m_deliver;
};

} // namespace

FamilyTreeGedcomExport::FamilyTreeGedcomExport(QObject *parent) : QObject(parent) {}

QString FamilyTreeGedcomExport::confirmationText(qint64 personCount)
{
    return QStringLiteral("Export the entire Family Tree (%1 %2) as a standard GEDCOM file?\n\n"
                          "The export includes people, birth/death details, notes, and family relationships.")
        .arg(personCount)
        .arg(personCount == 1 ? QStringLiteral("person") : QStringLiteral("people"));
}

QString FamilyTreeGedcomExport::completionText(int personCount, int familyCount, const QString &path)
{
    return QStringLiteral("Exported %1 people and %2 family groups.\n\nSaved to:\n%3")
        .arg(personCount)
        .arg(familyCount)
        .arg(path);
}

void FamilyTreeGedcomExport::setRunning(bool running)
{
    // Listeners get runningChanged for real changes only, not for a repeated value.
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void FamilyTreeGedcomExport::start()
{
    if (m_running || m_counting)
        return;
    // Blocks a second count, and with it a second question, until one of the two callbacks below
    // clears it.
    m_counting = true;
    async::run(
        this, [] { return FamilyRelationsStore(DatabaseHelper::instance()).countPeople(); },
        [this](qint64 count) {
            m_counting = false;
            if (count == 0) {
                emit message(QStringLiteral("There are no Family Tree people to export."), kMessageMilliseconds);
                return;
            }
            emit confirmationRequested(confirmationText(count));
        },
        [this](std::exception_ptr error) {
            m_counting = false;
            emit message(QStringLiteral("GEDCOM export failed: ") + errorText(error), kMessageMilliseconds);
        });
}

void FamilyTreeGedcomExport::confirm()
{
    if (m_running)
        return;
    // Raised before the callbacks capture it: the first run carries 1, the next 2, and anything
    // still arriving for 1 then fails the comparison.
    const int generation = ++m_generation;
    // A new flag for each run; one left set by an earlier cancel would make this run report itself
    // cancelled from the start.
    m_cancel = std::make_shared<job::CancelFlag>();
    // Set before setRunning(), so that a listener to runningChanged reads the starting text and
    // not the last state of the previous run.
    m_progress = {0, 0, QStringLiteral("Reading the family tree"), {}};
    setRunning(true);
    emit progressChanged();
    auto observer = std::make_shared<ExportObserver>(QPointer<FamilyTreeGedcomExport>(this), m_cancel,
                                                     [generation](FamilyTreeGedcomExport *target,
                                                                  const job::Progress &progress) {
                                                         // Progress is queued and can arrive after its run
                                                         // has ended; the running test drops it then, and the
                                                         // generation test drops it once another run has
                                                         // begun.
                                                         if (target->m_generation != generation || !target->m_running)
                                                             return;
                                                         target->m_progress = progress;
                                                         emit target->progressChanged();
                                                     });
    gedcom_export::Options options;
    options.folder = m_folder;
    // The job copies the options and shares ownership of the observer, so it needs nothing from
    // this object while it works.
    async::run(
        this, [options, observer] { return gedcom_export::run(DatabaseHelper::instance(), options, *observer); },
        [this, generation](gedcom_export::Result result) {
            if (generation != m_generation)
                return;
            // Comes before the outcome is reported, so that a handler of finished sees the export
            // as stopped and may confirm another.
            setRunning(false);
            // A cancelled run ends with runningChanged alone, without a message or finished.
            if (result.report.cancelled)
                return;
            emit finished(completionText(result.personCount, result.familyCount, result.filePath), result.filePath);
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            setRunning(false);
            emit message(QStringLiteral("GEDCOM export failed: ") + errorText(error), kMessageMilliseconds);
        });
}

void FamilyTreeGedcomExport::cancel()
{
    // This only raises the flag. The export counts as running until the job returns, and confirm()
    // is refused until then. Before the first confirm() there is no flag and the call does
    // nothing.
    if (m_cancel)
        m_cancel->cancel();
}
