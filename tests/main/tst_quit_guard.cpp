// Quitting waits for the photo file writes and the background catalog writes: the window of
// the root view stays open while a write is running, queued or held, says so after a moment,
// and closes once they ended. Other work on the worker pool does not hold the quit.

#include "catalog_edits/batch_photo_edits.h"
#include "core/async.h"
#include "core/pending_jobs.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "main/quenmoor_cofra_app.h"
#include "main/quit_guard.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// The root view in a shown window, its quit notice without delay.
QuenmoorCofraApp *showRootView(QWidget &window)
{
    auto *layout = new QVBoxLayout(&window);
    auto *root = new QuenmoorCofraApp;
    // Adding the root view to the layout makes the window its parent, so it is deleted with the
    // window and the returned pointer must not outlive it.
    layout->addWidget(root);
    window.resize(900, 600);
    window.show();
    root->quitGuard()->setNoticeDelay(0);
    return root;
}

} // namespace

// Each test runs once for every row of its _data function, and the row's "pending" text picks what
// is still unfinished when the window is asked to close.
class QuitGuardTest : public QObject {
    Q_OBJECT

private slots:
    void closingWaitsForThePhotoFileWrites_data();
    void closingWaitsForThePhotoFileWrites();
    void closingWaitsForTheCatalogWrites_data();
    void closingWaitsForTheCatalogWrites();
};

void QuitGuardTest::closingWaitsForThePhotoFileWrites_data()
{
    QTest::addColumn<QString>("pending");
    QTest::newRow("nothing") << QString();
    QTest::newRow("a write-back job") << QStringLiteral("job");
    QTest::newRow("writes queued, not started") << QStringLiteral("queued");
}

void QuitGuardTest::closingWaitsForThePhotoFileWrites()
{
    QFETCH(QString, pending);
    TestHome home;
    QWidget window;
    QuenmoorCofraApp *root = showRootView(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::shared_ptr<PhotoFileWriteQueue> writes = PhotoFileWriteQueue::shared();

    // Declared after the window, so if a check fails and the test returns early, the hold is
    // released before the window is destroyed.
    PhotoFileWriteQueue::Hold hold;
    std::function<void()> drain;
    QStringList ran;
    if (pending == QLatin1String("job")) {
        hold = writes->hold();
    } else if (pending == QLatin1String("queued")) {
        const QString photo = home.path(QStringLiteral("photo.jpg"));
        // Takes the function the queue wants run and keeps it, so both writes stay queued until
        // the test calls drain.
        const auto keep = [&](std::function<void()> held) { drain = std::move(held); };
        writes->enqueue(
            photo, [&] { ran << QStringLiteral("first"); }, keep);
        writes->enqueue(
            photo, [&] { ran << QStringLiteral("second"); }, keep);
    }

    window.close();
    // With nothing pending the window must be closed by the time close() returns, without any wait
    // or notice.
    if (pending.isEmpty()) {
        QVERIFY(!window.isVisible());
        QVERIFY(!root->quitGuard()->waiting());
        return;
    }
    // The notice has no delay here, so a short turn of the event loop is enough for it to appear,
    // and for a window that wrongly closes to do so.
    QTest::qWait(50);
    QVERIFY(window.isVisible());
    QVERIFY(root->quitGuard()->waiting());
    FinishingWritesNotice *notice = root->quitGuard()->notice();
    QVERIFY(notice && notice->isVisible() && notice->isModal());
    QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("finishingWritesText"))->text(),
             QStringLiteral("Finishing writing photo details…"));
    QVERIFY(notice->grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("finishing_writes.png"))));
    // Asked again, or Escape on the notice: still waiting.
    window.close();
    QTest::keyClick(notice, Qt::Key_Escape);
    QVERIFY(window.isVisible() && notice->isVisible());

    if (hold)
        hold.reset();
    else
        std::exchange(drain, {})();
    // Nobody calls close() again: the earlier request is remembered and carried out once the
    // writes have ended.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    QCOMPARE(ran, pending == QLatin1String("queued") ? (QStringList{"first", "second"}) : QStringList());
    QVERIFY(!root->quitGuard()->waiting());
    QTRY_VERIFY_WITH_TIMEOUT(!root->quitGuard()->notice(), 20000);
}

void QuitGuardTest::closingWaitsForTheCatalogWrites_data()
{
    QTest::addColumn<QString>("pending");
    QTest::newRow("a batch edit's journal") << QStringLiteral("journal");
    QTest::newRow("a photo write asked while a catalog write runs") << QStringLiteral("both");
    QTest::newRow("catalog work run on the worker pool") << QStringLiteral("worker");
    // The counter-case: a task put straight on the pool is not a catalog write, so the window
    // closes while it is still blocked.
    QTest::newRow("other work on the worker pool") << QStringLiteral("other");
}

void QuitGuardTest::closingWaitsForTheCatalogWrites()
{
    QFETCH(QString, pending);
    TestHome home;
    QWidget window;
    QuenmoorCofraApp *root = showRootView(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths.append(home.path(QStringLiteral("IMG_%1.jpg").arg(i)));
    // Number of changes in the sync journal that are still pending. It tells whether the kept
    // journal step has run: 0 before, and 3 after, one for each path.
    const auto journalled = [] {
        return DatabaseHelper::instance().sync().getSyncFoundationSummary().value(QStringLiteral("pending_changes"));
    };
    std::function<void()> journal;
    PendingJobs::Hold catalogWrite;
    // Starts at zero, so a worker that acquires it blocks until the test releases it. The workers
    // hold a reference, so they must be past acquire() before the test returns.
    QSemaphore other;
    if (pending == QLatin1String("journal")) {
        catalog_edits::BatchPhotoEditOptions options;
        options.journalFields = {QStringLiteral("Tags")};
        // The step is kept instead of run on a worker, so the test decides when it runs.
        options.runJournal = [&](std::function<void()> step) { journal = std::move(step); };
        catalog_edits::saveBatchPhotoEdits(
            DatabaseHelper::instance(), paths,
            [](const QString &path, const PhotoCatalogMetadata *) {
                PhotoCatalogMetadata record(path);
                record.tags = {QStringLiteral("Family")};
                return record;
            },
            options);
        // The save has returned, but its journal step has only been handed over; that unfinished
        // step is what must keep the window open.
        QVERIFY(journal);
    } else if (pending == QLatin1String("both")) {
        catalogWrite = PendingJobs::catalogWrites()->hold();
    } else if (pending == QLatin1String("worker")) {
        async::runCatalogWrite(
            root, [&other] { other.acquire(); }, [] {}, [](std::exception_ptr) {});
    } else {
        async::workerPool().start([&other] { other.acquire(); });
    }

    window.close();
    if (pending == QLatin1String("other")) {
        QVERIFY(!window.isVisible());
        QVERIFY(!root->quitGuard()->waiting());
        other.release();
        // Waits for the worker to leave the task, which still refers to the semaphore on this
        // stack.
        async::waitForIdle();
        return;
    }
    QTest::qWait(50);
    QVERIFY(window.isVisible());
    QVERIFY(root->quitGuard()->waiting());
    FinishingWritesNotice *notice = root->quitGuard()->notice();
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("finishingWritesText"))->text(),
             QStringLiteral("Finishing writing photo details…"));

    if (pending == QLatin1String("journal")) {
        QCOMPARE(journalled(), 0);
        // Run on a worker, as the batch editor does; the step's copy goes with the job.
        async::workerPool().start(std::exchange(journal, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QCOMPARE(journalled(), 3);
    } else if (pending == QLatin1String("worker")) {
        other.release();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    } else {
        // Taken before the catalog hold is released, so there is no moment with nothing pending.
        // The window must then stay open for the photo write alone, though that began after the
        // user asked to quit.
        PhotoFileWriteQueue::Hold photoWrite = PhotoFileWriteQueue::shared()->hold();
        catalogWrite.reset();
        QTest::qWait(50);
        QVERIFY(window.isVisible() && root->quitGuard()->waiting());
        photoWrite.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    }
    QVERIFY(!root->quitGuard()->waiting());
    // The notice may go a little later than the window, so its pointer is polled until it is null.
    QTRY_VERIFY_WITH_TIMEOUT(!root->quitGuard()->notice(), 20000);
}

// A full application, since the tests show real windows and send key presses.
QTEST_MAIN(QuitGuardTest)
#include "tst_quit_guard.moc"
