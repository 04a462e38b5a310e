// Quitting waits for the photo file writes: the window of the root view stays open while a
// write is running, queued or held, says so after a moment, and closes once they ended.

#include "main/quenmoor_cofra_app.h"
#include "main/quit_guard.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

class QuitGuardTest : public QObject {
    Q_OBJECT

private slots:
    void closingWaitsForThePhotoFileWrites_data();
    void closingWaitsForThePhotoFileWrites();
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
    auto *layout = new QVBoxLayout(&window);
    auto *root = new QuenmoorCofraApp;
    layout->addWidget(root);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    root->quitGuard()->setNoticeDelay(0);
    const std::shared_ptr<PhotoFileWriteQueue> writes = PhotoFileWriteQueue::shared();

    PhotoFileWriteQueue::Hold hold;
    std::function<void()> drain;
    QStringList ran;
    if (pending == QLatin1String("job")) {
        hold = writes->hold();
    } else if (pending == QLatin1String("queued")) {
        const QString photo = home.path(QStringLiteral("photo.jpg"));
        const auto keep = [&](std::function<void()> held) { drain = std::move(held); };
        writes->enqueue(
            photo, [&] { ran << QStringLiteral("first"); }, keep);
        writes->enqueue(
            photo, [&] { ran << QStringLiteral("second"); }, keep);
    }

    window.close();
    if (pending.isEmpty()) {
        QVERIFY(!window.isVisible());
        QVERIFY(!root->quitGuard()->waiting());
        return;
    }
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
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    QCOMPARE(ran, pending == QLatin1String("queued") ? (QStringList{"first", "second"}) : QStringList());
    QVERIFY(!root->quitGuard()->waiting());
    QTRY_VERIFY_WITH_TIMEOUT(!root->quitGuard()->notice(), 20000);
}

QTEST_MAIN(QuitGuardTest)
#include "tst_quit_guard.moc"
