// The Sync & Storage page as a widget: the simple view's panels and badges, the advanced
// view with the receiver running, the panels' row limits with the pending thumbnails, the
// Microsoft account panel after a real sign-in against a fake identity platform, the
// page's dialogs and busy buttons as drawn, and screenshots of both views.

#include "catalog_edits/source_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_messages.h"
#include "screens/sync_storage/sync_storage_screen.h"
#include "services/sync_service.h"
#include "support/fake_microsoft.h"
#include "support/following_browser.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Collects what a reader would see. If the root is visible, a label counts only when nothing
// between it and the root hides it; if the root is hidden, all labels count. Button texts are
// taken whether visible or not, so a check that a text is absent covers hidden buttons too.
QStringList texts(const QWidget *root)
{
    QStringList all;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) || !root->isVisible())
            all << label->text();
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        all << button->text();
    return all;
}

// Searches the whole tree below root and returns null if nothing has that object name; the tests
// use null to show that a panel was not built.
QWidget *named(const QWidget *root, const QString &name)
{
    return root->findChild<QWidget *>(name);
}

// Also null when the name belongs to a widget that is not a QPushButton.
QPushButton *button(const QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

// Listening on port 0 makes the system pick an unused port. The probe closes when the function
// returns, which frees the port for the receiver. 0 means that listening failed, and the caller
// checks for it.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A page over the test's catalog with a receiver on 127.0.0.1, laid out at a window's size.
std::unique_ptr<SyncStorageScreen> newPage(quint16 port = 0)
{
    auto page = std::make_unique<SyncStorageScreen>();
    // Reports no OneDrive folders, so the page looks the same on a machine that has one. This and
    // the receiver factory are set before the page is shown.
    page->state().setOneDriveRoots([] { return QStringList(); });
    page->state().setReceiverFactory([port] {
        return std::make_shared<LocalNetworkSyncService>(nullptr, port, QHostAddress(QHostAddress::LocalHost));
    });
    page->resize(1000, 900);
    page->show();
    return page;
}

void waitLoaded(SyncStorageScreen &page)
{
    // Polls while running the event loop, because the loaded data reaches the page through it.
    QTRY_VERIFY_WITH_TIMEOUT(!page.state().loading(), test_waits::limitMs());
    // Handles the events the state change left behind, so that callers look at widgets already
    // brought up to date.
    QCoreApplication::processEvents();
}

// Returns nothing because QVERIFY leaves the function with a plain return. The name is given
// without its extension.
void saveGrab(QWidget *widget, const QString &name)
{
    QVERIFY(widget->grab().save(QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"))));
}

} // namespace

// Tests of one page over a home of their own. Each declares the home before the page, so the page
// is destroyed first; by the time cleanup() waits for background work both are already gone.
class SyncStorageScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void simpleView();
    void advancedViewWithTheReceiverRunning();
    void panelRowLimits();
    void microsoftAccountAfterSignIn();
    void dialogsShowTheirWholeText_data();
    void dialogsShowTheirWholeText();
    void busyRingInsideItsButton();
    void cleanup() { async::waitForIdle(); }
};

void SyncStorageScreenTest::initTestCase()
{
    applyApplicationTheme();
    // Page messages go to a handler that does nothing, so none of them can open over the page or
    // wait for an answer.
    page_messages::setHandler([](QWidget *, const QString &, int) {});
}

void SyncStorageScreenTest::simpleView()
{
    TestHome home;
    DatabaseHelper &db = DatabaseHelper::instance();
    const QString present = home.path(QStringLiteral("Pictures"));
    // Only the first source's folder is created. The second path, "gone", never exists, and so the
    // page has to show both badges, WATCHING FOR CHANGES and SOURCE UNAVAILABLE.
    QDir().mkpath(present);
    catalog_edits::addPhotoSource(db, QStringLiteral("Family Pictures"), present, QStringLiteral("local_folder"));
    catalog_edits::addPhotoSource(db, QStringLiteral("Old Drive"), home.path(QStringLiteral("gone")),
                                  QStringLiteral("local_folder"));
    auto page = newPage();
    // Checked before the event loop has run again, while the page is still loading: the loading
    // view is up and the check button cannot be pressed yet. After waitLoaded() the same button
    // has to be enabled.
    QVERIFY(named(page.get(), QStringLiteral("loadingView")));
    QVERIFY(!button(page.get(), QStringLiteral("checkForChangesButton"))->isEnabled());
    waitLoaded(*page);
    const QStringList shown = texts(page.get());
    for (const char *expected :
         {"FILES & BACKUP", "CHECK FOR CHANGES", "YOUR FILES STAY WHERE THEY ARE", "YOUR FILES", "Family Pictures",
          "Old Drive", "WATCHING FOR CHANGES", "SOURCE UNAVAILABLE", "ADD FILE LOCATION",
          "PROTECT YOUR KELDMARK VEYRA CATALOG", "BACK UP NOW", "OTHER DEVICES", "ADVANCED"})
        QVERIFY2(shown.contains(QString::fromUtf8(expected)), expected);
    // This heading belongs to the advanced view, which is closed at first.
    QVERIFY(!shown.contains(QStringLiteral("MOBILE LOCAL SYNC")));
    // Without a sync folder OTHER DEVICES has no export button.
    QVERIFY(!button(page.get(), QStringLiteral("otherDevicesExportButton")));
    QVERIFY(button(page.get(), QStringLiteral("checkForChangesButton"))->isEnabled());
    saveScreenshot(page.get(), QStringLiteral("sync_storage_simple"), 1000, 1100);
}

void SyncStorageScreenTest::advancedViewWithTheReceiverRunning()
{
    TestHome home;
    // The port is chosen up front because the texts expected below contain it and the end of the
    // test listens on it again.
    const quint16 port = freePort();
    QVERIFY(port != 0);
    auto page = newPage(port);
    waitLoaded(*page);
    QTest::mouseClick(button(page.get(), QStringLiteral("advancedToggleButton")), Qt::LeftButton);
    QVERIFY(page->state().showAdvanced());
    QPushButton *start = button(page.get(), QStringLiteral("receiverButton"));
    QCOMPARE(start->text(), QStringLiteral("START LOCAL RECEIVER"));
    QTest::mouseClick(start, Qt::LeftButton);
    // The receiver does not have to be up when the click returns, so the details label is waited
    // for; it appears only once the receiver runs.
    QTRY_VERIFY_WITH_TIMEOUT(named(page.get(), QStringLiteral("receiverDetails")), test_waits::limitMs());
    const auto *details = page->findChild<QLabel *>(QStringLiteral("receiverDetails"));
    // The token differs from run to run, so the expected text is built from the state and the
    // label must show the same one.
    const QString token = page->state().receiverStatus()->pairingToken;
    QCOMPARE(details->text(), QStringLiteral("Port: %1\nPairing token: %2").arg(port).arg(token));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("emulatorHint"))->text(),
             QStringLiteral("For the Android emulator, Windows is reachable at 10.0.2.2:%1.").arg(port));
    // Looked up again by name instead of through start, so the check does not depend on the page
    // keeping the old widget.
    QCOMPARE(button(page.get(), QStringLiteral("receiverButton"))->text(), QStringLiteral("STOP RECEIVER"));
    const QStringList shown = texts(page.get());
    for (const char *expected :
         {"SYNC FOLDER", "MOBILE LOCAL SYNC", "RECEIVER RUNNING", "THIS DEVICE", "CURRENT", "MICROSOFT ACCOUNT",
          "ONEDRIVE MAPPING", "OneDrive folder not detected", "NOT DETECTED", "SYNC FOUNDATION", "SYNC PLAN",
          "There are no pending changes to plan.", "PENDING CHANGES",
          "Everything currently tracked is caught up locally."})
        QVERIFY2(shown.contains(QString::fromUtf8(expected)), expected);
    // No conflicts: no conflict panel.
    QVERIFY(!named(page.get(), QStringLiteral("conflictPanel")));
    saveScreenshot(page.get(), QStringLiteral("sync_storage_advanced"), 1000, 2600);
    // Leaving the page stops the receiver.
    page.reset();
    QTcpServer probe;
    // Listening on the same port succeeds only if the receiver has let go of it, so destroying the
    // page must have closed its socket.
    QVERIFY(probe.listen(QHostAddress::LocalHost, port));
}

void SyncStorageScreenTest::panelRowLimits()
{
    TestHome home;
    const QString folder = home.path(QStringLiteral("photos"));
    QDir().mkpath(folder);
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString shown = QDir(folder).filePath(QStringLiteral("p00.jpg"));
    // Only p00.jpg is written, the name the loop below gives its first change. The other 29
    // changes point to files that do not exist.
    QVERIFY(image.save(shown));
    // Works on the same database as the page and queues the changes before the page exists, so its
    // first load already finds them.
    SyncService sync(DatabaseHelper::instance());
    for (int i = 0; i < 30; ++i)
        sync.queueLocalChange({QStringLiteral("Date")},
                              QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
    auto page = newPage();
    waitLoaded(*page);
    page->state().toggleAdvanced();
    // Of the 30 queued changes the pending panel draws 25 and the plan 12. The line below the plan
    // counts the rest: 30 - 12 = 18.
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("pendingChangeRow")).size(), 25);
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("planItemRow")).size(), 12);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("morePlannedLine"))->text(),
             QStringLiteral("18 more planned item(s) are waiting. This preview intentionally shows the first 12."));
    // The one photo that exists gets its thumbnail; the others keep the fallback tile.
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            // The lambda is run again on each poll, so it counts the tiles as they are at that
            // moment. A tile without the property reads as false and adds nothing.
            int thumbnails = 0;
            for (const QLabel *tile : page->findChildren<QLabel *>(QStringLiteral("pendingThumbnail")))
                thumbnails += tile->property("showsThumbnail").toBool() ? 1 : 0;
            return thumbnails;
        }(),
        1, test_waits::limitMs());
    QVERIFY(texts(page.get()).contains(QStringLiteral("Changed: Date")));
}

void SyncStorageScreenTest::microsoftAccountAfterSignIn()
{
    TestHome home;
    FakeMicrosoft microsoft;
    auto browser = std::make_shared<FollowingBrowser>();
    browser->redirectQuery = QStringLiteral("?code=c-1&state=%STATE%");
    // Takes the place of the system browser for the sign-in. The registry outlives the test, so it
    // is reset at the end to keep this browser out of later ones.
    NativePluginRegistry::instance().add(browser);
    auto page = newPage();
    waitLoaded(*page);
    page->state().toggleAdvanced();
    QVERIFY(texts(page.get())
                .contains(QStringLiteral("Keldmark Veyra is ready to request read-only Microsoft authorization.")));
    QTest::mouseClick(button(page.get(), QStringLiteral("connectMicrosoftButton")), Qt::LeftButton);
    // Ends on an account or on a message, so a failed sign-in is noticed at once and not only at
    // the time limit. The next check then prints the message as the reason.
    QTRY_VERIFY_WITH_TIMEOUT(page->state().microsoftAccount().has_value() || page->state().microsoftMessage(),
                             test_waits::limitMs(60000));
    QVERIFY2(page->state().microsoftAccount().has_value(),
             qPrintable(page->state().microsoftMessage().value_or(QString())));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("microsoftDisplayName"))->text(), QStringLiteral("Ann Example"));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("microsoftDriveLine"))->text(),
             QStringLiteral("OneDrive: Detected \u2022 personal"));
    QVERIFY(texts(page.get()).contains(QStringLiteral("ann@example.org")));
    QVERIFY(texts(page.get()).contains(QStringLiteral("Remote drive ID resolved")));
    // The matcher reports the empty journal; DISCONNECT forgets the account.
    QTest::mouseClick(button(page.get(), QStringLiteral("matchOneDriveButton")), Qt::LeftButton);
    // Matching finishes later than the click, and its line appears when the result is in.
    QTRY_VERIFY_WITH_TIMEOUT(named(page.get(), QStringLiteral("remoteMatchLine")), test_waits::limitMs());
    QTest::mouseClick(button(page.get(), QStringLiteral("disconnectMicrosoftButton")), Qt::LeftButton);
    // Checked without waiting: the click itself has to clear the account, and the earlier match
    // result along with it.
    QVERIFY(!page->state().microsoftAccount());
    QVERIFY(!page->state().remoteMatch());
    // The browser may have started a thread to follow the redirect. It is joined here, before the
    // registry is reset and the local pointer to the browser goes.
    if (browser->follower.joinable())
        browser->follower.join();
    NativePluginRegistry::instance().resetForTesting();
}

void SyncStorageScreenTest::dialogsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QString>("path");
    // A long path, since the texts that contain it are the ones that need more than one line. The
    // row without a path covers the shorter wording of the same dialog.
    const QString deep = QStringLiteral("/home/ann/Documents/Family Archive/Keldmark Veyra Sync/outbox/2024");
    QTest::newRow("remove sync folder") << QStringLiteral("removeSyncFolderDialog") << deep;
    QTest::newRow("remove sync folder without a path") << QStringLiteral("removeSyncFolderDialog") << QString();
    QTest::newRow("remove source") << QStringLiteral("removeSourceDialog") << deep;
    QTest::newRow("mobile capture export") << QStringLiteral("exportResultDialog") << deep;
}

// Each wrapped text of the page's dialogs gets the height its lines need at the width it
// is drawn at: no last line is cut off.
void SyncStorageScreenTest::dialogsShowTheirWholeText()
{
    QFETCH(QString, dialogName);
    QFETCH(QString, path);
    TestHome home;
    auto page = newPage();
    waitLoaded(*page);
    // The answer callbacks do nothing, as only the drawing matters. The calls return while the
    // dialog is still open, which lets the test go on to measure it.
    if (dialogName == QLatin1String("removeSyncFolderDialog"))
        page->confirmRemoveSyncFolder(path, [](bool) {});
    else if (dialogName == QLatin1String("removeSourceDialog"))
        page->confirmRemoveSource(QStringLiteral("Family Pictures"), path, [](bool) {});
    else
        page->showText(dialogName, QStringLiteral("Mobile Capture Export"),
                       QStringLiteral("Exported 2 Antique capture(s). 1 error(s).\n\nLast error:\nCould not write ")
                           + path + QStringLiteral("/kv_antique_capture.json: No space left on device."),
                       {});
    // The dialog is a child of the page and carries the name from the data row, so one lookup
    // serves all three kinds.
    auto *dialog = page->findChild<QDialog *>(dialogName);
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), test_waits::limitMs());
    QCoreApplication::processEvents();
    // The row's name becomes part of the file name with its spaces replaced: "remove source" gives
    // sync_storage_dialog_remove_source.png.
    saveGrab(dialog, QStringLiteral("sync_storage_dialog_") + QString(QTest::currentDataTag()).replace(u' ', u'_'));
    int wrapped = 0;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->wordWrap() || !label->isVisible())
            continue;
        // Counted so that the test cannot pass on a dialog in which no wrapped label was measured.
        ++wrapped;
        // heightForWidth() gives the height the wrapped lines need at the width really drawn. A
        // text that needs 48 pixels in a label 32 high would lose its last line and fail here.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        // A label's own position is relative to its direct parent, so its corner is first mapped
        // to the dialog's coordinates.
        QVERIFY(dialog->rect().contains(QRect(label->mapTo(dialog, QPoint()), label->size())));
    }
    QVERIFY(wrapped > 0);
    dialog->reject();
}

// A busy button draws its small progress ring inside its own frame, before its text.
void SyncStorageScreenTest::busyRingInsideItsButton()
{
    TestHome home;
    auto page = newPage();
    // Shared with the sign-in function, which runs on another thread and keeps its own hold on the
    // flag, however the test ends.
    auto release = std::make_shared<std::atomic_bool>(false);
    page->state().setMicrosoftConfigured([] { return true; });
    // Stays busy until it is released or cancelled, looking every 10 ms, and then always throws.
    // No account is needed that way, and the error is what takes the page out of its connecting
    // state.
    page->state().setMicrosoftSignIn([release](const std::atomic_bool &cancelled) -> MicrosoftAccountSession {
        while (!*release && !cancelled)
            QThread::msleep(10);
        throw StateError(QStringLiteral("Microsoft sign-in timed out. Start the connection again."));
    });
    waitLoaded(*page);
    page->state().toggleAdvanced();
    QTest::mouseClick(button(page.get(), QStringLiteral("connectMicrosoftButton")), Qt::LeftButton);
    // Fetched after the click, so it is the button as the page now draws it.
    QPushButton *waiting = button(page.get(), QStringLiteral("connectMicrosoftButton"));
    QCOMPARE(waiting->text(), QStringLiteral("WAITING FOR MICROSOFT..."));
    QVERIFY(!waiting->isEnabled());
    // The ring and the button get their final places when the pending layout events are handled;
    // the measurements below depend on that.
    QCoreApplication::processEvents();
    if (QWidget *panel = named(page.get(), QStringLiteral("microsoftAccountPanel")))
        saveGrab(panel, QStringLiteral("sync_storage_waiting_for_microsoft"));
    const QWidget *ring = waiting->findChild<QWidget *>(QStringLiteral("busyRing"));
    QVERIFY2(ring, "the ring is not drawn inside the button");
    QVERIFY(ring->isVisible());
    QCOMPARE(ring->size(), QSize(15, 15));
    // geometry() is given in the coordinates of the ring's parent, so the comparison holds with
    // the ring as a direct child of the button.
    QVERIFY(waiting->rect().contains(ring->geometry()));
    // The text still has its whole width after the ring.
    QVERIFY(waiting->width() - ring->geometry().right() > waiting->fontMetrics().horizontalAdvance(waiting->text()));
    *release = true;
    // After the release the sign-in function throws. Waiting for the page to take that in means
    // the attempt is over before the page is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!page->state().connectingMicrosoft(), test_waits::limitMs());
}

// The tests draw widgets, so they need the application object that this main() creates before
// running them.
QTEST_MAIN(SyncStorageScreenTest)
#include "tst_sync_storage_screen.moc"
