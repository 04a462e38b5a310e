#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "screens/cloud_imports/cloud_imports.h"
#include "screens/cloud_imports/drive_folder_browser_dialog.h"
#include "screens/common/page_messages.h"
#include "services/google_photos_picker_client.h"
#include "support/fake_google_drive.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <atomic>

namespace {

// Items with this type count as folders in the listing below; the rest are files.
const QString kFolder = QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);

// Parents are given as ids, not names, and an empty list makes an item that hangs under no folder.
GoogleDriveItem item(const QString &id, const QString &name, const QStringList &parents, const QString &mime)
{
    GoogleDriveItem result;
    result.id = id;
    result.name = name;
    result.parents = parents;
    result.mimeType = mime;
    return result;
}

// A small tree: four items lie directly under root, "scans" is nested inside "family", and
// "laptop" has no parent at all. The tests rely on these numbers: 4 rows at the top and 1 row
// under the computers chip.
GoogleDriveBrowseResult listing()
{
    GoogleDriveBrowseResult result;
    result.rootFolderId = QStringLiteral("root");
    result.items = {item("trips", "Trips 2019", {"root"}, kFolder),
                    item("family", "Family archive", {"root"}, kFolder),
                    item("scans", "Scanned letters", {"family"}, kFolder),
                    item("t1", "IMG_0001.jpg", {"trips"}, "image/jpeg"),
                    item("t2", "IMG_0002.HEIC", {"trips"}, ""),
                    item("f1", "grandma.png", {"family"}, "image/png"),
                    item("s1", "letter-1.tif", {"scans"}, "image/tiff"),
                    item("r1", "Budget.xlsx", {"root"}, "application/vnd.ms-excel"),
                    item("r2", "wedding.jpg", {"root"}, "image/jpeg"),
                    item("laptop", "Backup of DESKTOP-PC", {}, kFolder)};
    return result;
}

// Hidden windows are passed over, so a dialog that was closed but not yet deleted is not mistaken
// for a new one with the same name. The result is null when nothing matches or when the match is
// not a QDialog.
QDialog *shownDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

// Polls while the event loop runs, which the flows need in order to open their dialogs. It returns
// null after the time limit, so callers check the pointer before they use it. The dialog still
// belongs to the flow that opened it.
QDialog *waitForDialog(const QString &name, int milliseconds = 10000)
{
    QDialog *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = shownDialog(name)) != nullptr; }, milliseconds))
        return nullptr;
    return found;
}

// The short wait lets pending layout and painting finish before the grab. A failed save is
// recorded as a test failure, but the macro returns only from this helper and the caller goes on.
void shoot(QWidget *widget, const QString &name)
{
    QTest::qWait(50);
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    QVERIFY(widget->grab().save(path));
}

// A sign-in link as long as Google's: one word of several hundred characters.
const QString kLongLink = QStringLiteral(
    "https://accounts.google.com/o/oauth2/v2/auth?client_id=123456789012-abcdefghijklmnopqrstuvwxyz012345."
    "apps.googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682&response_type=code&scope=https%3A%2F%2F"
    "www.googleapis.com%2Fauth%2Fdrive.readonly&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
    "&code_challenge_method=S256&state=Zm9vYmFyYmF6cXV4cXV1eHF1dXpxdXV4&access_type=offline&prompt=consent");

// The link is shown whole inside its dialog: every line within its width, every line
// within its height, nothing scrolled away, and its text is the link.
void verifyWholeLink(QDialog *dialog, const QString &link)
{
    auto *text = dialog->findChild<QTextEdit *>("signInLink");
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), link);
    QVERIFY(text->isVisible());
    // The text box's position is translated into the dialog's coordinates first, because it may
    // sit inside nested widgets.
    QVERIFY(dialog->rect().contains(QRect(text->mapTo(dialog, QPoint()), text->size())));
    // The link has no spaces to break at, so wrapping by words alone would leave a line wider than
    // the viewport, and the ideal width would show it. The height and the scroll bar's maximum of
    // 0 then rule out lines hidden below.
    QVERIFY(text->document()->idealWidth() <= text->viewport()->width());
    QVERIFY(text->document()->size().height() <= text->viewport()->height());
    QCOMPARE(text->verticalScrollBar()->maximum(), 0);
}

// A Drive that reports a sign-in link, then waits for the test before it answers.
class ScriptedDrive final : public GoogleDriveBrowserService {
public:
    // Has to run off the test's thread: it sleeps here while the test looks at the dialog and then
    // sets a flag. It ends in one of three ways, with a cancellation checked first, then a set
    // failure, then the listing.
    GoogleDriveBrowseResult browse(TextCallback signInText, TextCallback status) override
    {
        // The link arrives in the middle of a sentence, while verifyWholeLink() expects the dialog
        // to show the link alone, so the flow has to pick it out of the text.
        signInText(QStringLiteral("open ") + kLongLink
                   + QStringLiteral(" in your browser and allow read-only access to Google Drive."));
        status(QStringLiteral("Waiting for the Google sign-in in the browser…"));
        // Bounded, so that a listing nothing ends fails its test instead of hanging it.
        for (int waited = 0; !release && !cancelled && waited < 60000; waited += 20)
            QThread::msleep(20);
        if (cancelled)
            throw StateError(QStringLiteral("The Google Drive listing was cancelled."));
        if (!failure.isEmpty())
            throw StateError(failure);
        return listing();
    }
    // Only raises the flag; the loop in browse() sees it and throws, so the listing ends a moment
    // after this returns.
    void cancel() override { cancelled = true; }
    std::atomic_bool release = false;
    std::atomic_bool cancelled = false;
    // A plain string that browse() reads on its own thread, so it is set before the connection
    // starts and left alone afterwards.
    QString failure;
};

// The browser step of the picker's sign-in: the link at once, the code when released.
class WaitingSignIn final : public OAuthSignIn {
public:
    // Reports the link before it waits, so the link dialog can appear while the code is still
    // outstanding. The cancel flag is ignored and the loop has no time limit, so a test that gets
    // this far must set release.
    OAuthCode requestCode(const OAuthCodeRequest &, const LinkCallback &onLink, const std::atomic_bool &) override
    {
        onLink(QUrl(kLongLink));
        while (!release)
            QThread::msleep(20);
        return {QStringLiteral("code-1"), QStringLiteral("http://localhost:1"), QStringLiteral("v")};
    }
    // Atomic because the test sets it while requestCode() is reading it on another thread.
    std::atomic_bool release = false;
};

} // namespace

// The slots share one process and with it the static settings some of them change, namely the page
// message handler and the extra media host. A slot that sets one of these clears it again at its
// end.
class TestCloudImportsDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void folderBrowser();
    void folderBrowserInsideItsWindow_data();
    void folderBrowserInsideItsWindow();
    void driveConnection();
    void driveConnectionWhileBusy();
    void photosPickerFlow();
};

void TestCloudImportsDialogs::folderBrowser()
{
    TestHome home;
    DriveFolderBrowserDialog dialog(listing());
    dialog.show();
    // The rows are filled in after the dialog is shown, so counting or clicking them earlier would
    // meet an empty or partial list.
    QVERIFY(QTest::qWaitFor([&] { return !dialog.state().loading(); }, 5000));
    auto *view = dialog.rowsView();
    QCOMPARE(view->model()->rowCount(), 4);
    // Tick "Family archive" at its check box, then open "Trips 2019" by its name.
    const QRect family = view->visualRect(view->model()->index(0, 0));
    // Row 0 is "Family archive" although the listing names "Trips 2019" first, so the view does
    // its own sorting. A point 25 pixels in from the right edge hits the check box; a change to
    // the row's layout may need another offset.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(family.right() - 25, family.center().y()));
    QVERIFY(dialog.state().isSelected("family"));
    QVERIFY(dialog.findChild<QPushButton *>("importButton")->isEnabled());
    shoot(&dialog, QStringLiteral("cloud_drive_folder_browser"));
    auto *filter = dialog.findChild<QLineEdit *>("filterField");
    // Typed key by key as a user would. One row of the four is left, so index 0 now means "Trips
    // 2019".
    QTest::keyClicks(filter, "trip");
    QCOMPARE(view->model()->rowCount(), 1);
    const QRect trips = view->visualRect(view->model()->index(0, 0));
    // 80 pixels from the left falls on the name, which opens the folder, whereas the click near
    // the right edge only ticked it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(trips.left() + 80, trips.center().y()));
    // The path holds folder ids while the location label shows their names. Opening a folder also
    // empties the filter; otherwise "trip" would go on hiding the files inside it.
    QCOMPARE(dialog.state().path(), QStringList{"trips"});
    QCOMPARE(filter->text(), QString());
    QCOMPARE(dialog.findChild<QLabel *>("locationText")->text(), QStringLiteral("My Drive / Trips 2019"));
    shoot(&dialog, QStringLiteral("cloud_drive_folder_browser_folder"));
    // Only the item without a parent is listed here, which is the backup folder.
    dialog.findChild<QPushButton *>("computersChip")->click();
    QCOMPARE(view->model()->rowCount(), 1);
    shoot(&dialog, QStringLiteral("cloud_drive_folder_browser_computers"));
}

void TestCloudImportsDialogs::folderBrowserInsideItsWindow_data()
{
    // Both heights are too small for the dialog at its usual size, one slightly and one by far, so
    // the list has to give up a little height in the first row and much more in the second.
    QTest::addColumn<int>("windowHeight");
    QTest::newRow("window a little shorter than the dialog") << 580;
    QTest::newRow("short window") << 470;
}

// Over a window too short for it the browser keeps inside the window, with a shorter list.
void TestCloudImportsDialogs::folderBrowserInsideItsWindow()
{
    QFETCH(int, windowHeight);
    TestHome home;
    QWidget window;
    window.resize(880, windowHeight);
    // A fixed place at the screen's corner keeps the comparison of screen positions below
    // independent of where the window system would put the window.
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool closed = false;
    cloud_imports::openDriveFolderBrowser(&window, listing(), [&] { closed = true; });
    auto *browser = qobject_cast<DriveFolderBrowserDialog *>(waitForDialog("googleDriveFolderBrowser"));
    QVERIFY(browser);
    QVERIFY(QTest::qWaitFor([&] { return !browser->state().loading(); }, 5000));
    shoot(browser, QStringLiteral("cloud_drive_folder_browser_in_") + QString::number(windowHeight));
    // The frame counts, not just the contents, and the comparison is strict, so at least one pixel
    // of the window must stay free above and below the dialog.
    const QRect frame = browser->frameGeometry();
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    QVERIFY2(frame.top() > inside.top() && frame.bottom() < inside.bottom(),
             qPrintable(QStringLiteral("dialog %1..%2 in window %3..%4")
                            .arg(frame.top())
                            .arg(frame.bottom())
                            .arg(inside.top())
                            .arg(inside.bottom())));
    // The list still shows rows, and the buttons are inside the dialog.
    QVERIFY(browser->rowsView()->viewport()->height() >= 2 * 52);
    auto *save = browser->findChild<QPushButton *>("saveButton");
    QVERIFY(browser->rect().contains(QRect(save->mapTo(browser, QPoint()), save->size())));
    // The callback writes to a local variable, so the test waits for it to run before that
    // variable goes out of scope.
    browser->reject();
    QVERIFY(QTest::qWaitFor([&] { return closed; }, 5000));
}

void TestCloudImportsDialogs::driveConnection()
{
    TestHome home;
    QWidget page;
    page.resize(900, 700);
    page.show();
    auto drive = std::make_shared<ScriptedDrive>();
    bool busy = false;
    int reloads = 0;
    // In order: ask whether an operation is running, set or clear that state, and reload the page.
    // The lambdas refer to local variables, so each run below waits for busy to fall before the
    // next begins.
    cloud_imports::Hooks hooks{[&] { return busy; }, [&](bool value) { busy = value; }, [&] { ++reloads; }};
    cloud_imports::connectGoogleDrive(&page, hooks, drive);
    // Checked without any wait: the page must be taken before connectGoogleDrive() returns, or a
    // second click could start another operation.
    QVERIFY(busy);
    QDialog *dialog = waitForDialog("googleDriveConnection");
    QVERIFY(dialog);
    // The dialog opens before the drive has reported its link, so the text is polled until it
    // starts with the link itself.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto *link = dialog->findChild<QTextEdit *>("signInLink");
            return link && link->toPlainText().startsWith(QLatin1String("https://"));
        },
        5000));
    QTest::qWait(50);
    shoot(dialog, QStringLiteral("cloud_drive_connection"));
    verifyWholeLink(dialog, kLongLink);
    // Lets browse() return the listing. The flow then closes this step, records the source,
    // reloads the page once and opens the folder browser, still holding the page.
    drive->release = true;
    QDialog *browser = waitForDialog("googleDriveFolderBrowser");
    QVERIFY(browser);
    QVERIFY(busy); // held until the browser closes
    QCOMPARE(reloads, 1);
    bool recorded = false;
    for (const SqlRow &row : DatabaseHelper::instance().sync().getConnectedSources())
        recorded |= row.text(u"source_id") == QLatin1String("googledrive_direct_browser");
    QVERIFY(recorded);
    browser->reject();
    QVERIFY(QTest::qWaitFor([&] { return !busy; }, 5000));

    // A failure is shown in the dialog until the user closes it.
    drive = std::make_shared<ScriptedDrive>();
    drive->failure = QStringLiteral("Google Drive did not accept the sign-in.");
    // Released beforehand, so browse() throws the failure without waiting for the test.
    drive->release = true;
    cloud_imports::connectGoogleDrive(&page, hooks, drive);
    dialog = waitForDialog("googleDriveConnection");
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return dialog->findChild<QLabel *>("failureText")->text().startsWith(QLatin1String("Connection failed: "));
        },
        5000));
    // The same button serves both states: it reads "Close" while the listing runs and "OK" once it
    // has failed. The page stays busy until the user has dismissed the failure.
    QCOMPARE(dialog->findChild<QPushButton *>("connectionButton")->text(), QStringLiteral("OK"));
    QVERIFY(busy);
    shoot(dialog, QStringLiteral("cloud_drive_connection_failed"));
    dialog->findChild<QPushButton *>("connectionButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return !busy; }, 5000));

    // Close while the listing is under way ends it, and the page is free again.
    drive = std::make_shared<ScriptedDrive>();
    cloud_imports::connectGoogleDrive(&page, hooks, drive);
    dialog = waitForDialog("googleDriveConnection");
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return dialog->findChild<QTextEdit *>("signInLink")->toPlainText().startsWith(QLatin1String("https://"));
        },
        5000));
    QCOMPARE(dialog->findChild<QPushButton *>("connectionButton")->text(), QStringLiteral("Close"));
    dialog->findChild<QPushButton *>("connectionButton")->click();
    // Also checked without waiting, so the click itself must pass on the cancellation. Only the
    // end of the listing and the release of the page may come later.
    QVERIFY(drive->cancelled);
    QVERIFY(QTest::qWaitFor([&] { return !busy; }, 5000));
}

void TestCloudImportsDialogs::driveConnectionWhileBusy()
{
    TestHome home;
    QWidget page;
    QStringList messages;
    // Collects messages in a list instead of showing them, so the test can read the text. The
    // handler refers to that local list, which is why it is cleared before the function ends.
    page_messages::setHandler([&](QWidget *, const QString &text, int) { messages << text; });
    // The first hook says busy from the start. Setting the flag, even to the value it already has,
    // counts as a failure, because it would interfere with the operation that owns it.
    cloud_imports::Hooks hooks{[] { return true; }, [](bool) { QFAIL("the flag was touched"); }, {}};
    cloud_imports::connectGoogleDrive(&page, hooks, std::make_shared<ScriptedDrive>());
    QCOMPARE(messages, QStringList{"Another cloud operation is still running. Please finish it first."});
    QVERIFY(!shownDialog("googleDriveConnection"));
    page_messages::setHandler({});
}

void TestCloudImportsDialogs::photosPickerFlow()
{
    TestHome home;
    FakeGoogleDrive google;
    // The fake server runs on this machine, and the client has to accept that host before it will
    // download the picked photo from it. The setting is static, so it is taken back at the end.
    GooglePhotosPickerClient::allowMediaHostForTesting(QStringLiteral("127.0.0.1"));
    google.addPicked("photo-1", "IMG_2001.jpg", "PHOTO", "bytes", "2020-05-01T08:00:00Z");
    QWidget page;
    page.resize(900, 700);
    page.show();
    bool busy = false;
    cloud_imports::Hooks hooks{[&] { return busy; }, [&](bool value) { busy = value; }, {}};
    // Each run gets a fresh client whose outside effects are replaced: sign-in waits for the test,
    // no browser page opens, and the pauses take no time.
    const auto client = [] {
        auto result = std::make_shared<GooglePhotosPickerClient>();
        result->signIn = std::make_shared<WaitingSignIn>();
        result->openPage = [](const QUrl &) {};
        result->timing.sleep = [](qint64) {};
        return result;
    };

    auto first = client();
    cloud_imports::selectGooglePhotos(&page, hooks, first);
    QDialog *confirm = waitForDialog("googlePhotosConfirm");
    QVERIFY(confirm);
    // Asking for confirmation does not take the page yet; busy rises only after the user agrees to
    // sign in.
    QVERIFY(!busy);
    shoot(confirm, QStringLiteral("cloud_photos_1_confirm"));
    confirm->findChild<QPushButton *>("signInAndSelectButton")->click();
    QDialog *progress = waitForDialog("googlePhotosProgress");
    QVERIFY(progress);
    QVERIFY(busy);
    shoot(progress, QStringLiteral("cloud_photos_2_progress"));
    QDialog *link = waitForDialog("googleSignInLink");
    QVERIFY(link);
    // The link dialog takes the place of the progress dialog, so the two are never meant to be on
    // view together.
    QVERIFY(!shownDialog("googlePhotosProgress"));
    shoot(link, QStringLiteral("cloud_photos_3_sign_in_link"));
    verifyWholeLink(link, kLongLink);
    // The client holds its sign-in by the base type, so the cast is needed to reach the flag. The
    // code is released first and the button clicked after, so nothing is left blocking the flow.
    std::static_pointer_cast<WaitingSignIn>(first->signIn)->release = true;
    link->findChild<QPushButton *>("signInDoneButton")->click();
    QDialog *complete = waitForDialog("googlePhotosComplete");
    QVERIFY(complete);
    const QString summary = complete->findChild<QLabel *>("resultText")->text();
    // Only the start is compared, since the folder that follows depends on the test home.
    QVERIFY2(summary.startsWith(QLatin1String("Imported: 1\nAlready imported: 0\nFailed: 0\n\nSaved to: ")),
             qPrintable(summary));
    shoot(complete, QStringLiteral("cloud_photos_4_complete"));
    // The page is already free while the summary is still open, unlike the Drive flow, which holds
    // it until its last dialog closes.
    QVERIFY(!busy);
    const SqlRows sources = DatabaseHelper::instance().photoIndex().getPhotoSources();
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.at(0).text(u"display_name"), QStringLiteral("Google Photos • Selected Imports"));
    complete->accept();

    // A session without an https picker: the stop dialog, after the link.
    google.pickerSession.insert("pickerUri", QStringLiteral("http://photos.google.com/picker/s1"));
    auto second = client();
    // With the code released in advance the sign-in does not block, yet the link dialog still
    // appears and waits for its button.
    std::static_pointer_cast<WaitingSignIn>(second->signIn)->release = true;
    cloud_imports::selectGooglePhotos(&page, hooks, second);
    confirm = waitForDialog("googlePhotosConfirm");
    QVERIFY(confirm);
    confirm->findChild<QPushButton *>("signInAndSelectButton")->click();
    link = waitForDialog("googleSignInLink");
    QVERIFY(link);
    link->findChild<QPushButton *>("signInDoneButton")->click();
    QDialog *stopped = waitForDialog("googlePhotosStopped");
    QVERIFY(stopped);
    QCOMPARE(stopped->findChild<QLabel *>("stoppedText")->text(),
             QStringLiteral("Stage: Google Photos authorization / selection / import\n\nGoogle did not return a valid "
                            "photo picker session."));
    shoot(stopped, QStringLiteral("cloud_photos_5_stopped"));
    QVERIFY(!busy);
    // One deletion from the successful run and one from this one, so a session that was refused is
    // cleaned up on the server as well.
    QCOMPARE(google.deletedSessions, 2);
    stopped->accept();
    GooglePhotosPickerClient::allowMediaHostForTesting({});
}

QTEST_MAIN(TestCloudImportsDialogs)
#include "tst_cloud_imports_dialogs.moc"
