/*
 * Builds the real settings page and works it through its child widgets, found by object name, and
 * through the state object behind it. Page messages are diverted into a list instead of being
 * shown, and cloud folder detection is replaced so that the computer's own folders play no part.
 * Each test shows the page, waits for its load to finish and then reads labels or clicks buttons.
 * The wizard test also places the page in a RouteStack, because the wizard opens as a route above
 * it.
 */
#include "core/async.h"
#include "screens/common/page_messages.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_screen_state.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Collects text from labels at every depth, hidden ones included. Finding a text therefore proves
// that the label exists with that wording, not that it can be seen.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
        // The handler is global and captures this test object, so cleanup() has to take it out
        // again.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void cleanup()
    {
        // Background work ends first, then processEvents() delivers what it queued. Both happen
        // while the message handler and the home are still in place.
        async::waitForIdle();
        QCoreApplication::processEvents();
        page_messages::setHandler({});
        m_home.reset();
    }

    void showsEveryCardAfterItsLoad()
    {
        SettingsScreen page;
        // Set before the page is shown, so the load uses this one folder and the OneDrive line
        // reads "1 OneDrive synced folder" on every computer.
        page.state().setDetector([this] {
            return QList<synced_cloud_folders::DetectedCloudFolder>{
                {QStringLiteral("onedrive"), QStringLiteral("OneDrive"), m_home->path(QStringLiteral("OneDrive"))}};
        });
        page.resize(1100, 900);
        page.show();
        // The labels are read after the load because some of them, such as the count of detected
        // folders, depend on its result.
        QTRY_VERIFY_WITH_TIMEOUT(page.state().isLoaded(), test_waits::limitMs());
        const QStringList texts = labelTexts(&page);
        for (const char *text : {"Settings",
                                 "Settings & Safekeeping",
                                 "Getting Started",
                                 "Run Setup Again",
                                 "Cloud & Storage",
                                 "Folders on this computer",
                                 "Microsoft OneDrive",
                                 "1 OneDrive synced folder detected on this computer.",
                                 "Google Drive • Direct Connection",
                                 "Direct cloud connections",
                                 "Google Photos",
                                 "Data Backup & Safekeeping",
                                 "Back Up Now",
                                 "No successful backup recorded yet.",
                                 "Restore Backup",
                                 "Downloads & Packages",
                                 "Coin Reference Images",
                                 "Not installed • 67 reference images • approximately 211 MB.",
                                 "Reset onboarding only",
                                 "About",
                                 "Collection ownership & portability"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        auto *download = page.findChild<QPushButton *>(QStringLiteral("coinPackDownload"));
        // isVisibleTo() tells whether the button was hidden within the page. With no pack
        // installed, Download is offered and Remove is hidden.
        QVERIFY(download && download->isVisibleTo(&page));
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("coinPackRemove"))->isVisibleTo(&page));
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("providerAction_googlephotos"))->isVisibleTo(&page));

        // Not built here: the Google tiles say so when nothing is connected to them.
        page.findChild<QPushButton *>(QStringLiteral("providerAction_googlephotos"))->click();
        QCOMPARE(m_messages, QStringList{QStringLiteral("The Google Photos import is not available yet.")});
        int requested = 0;
        // Connected after the first click, so only the second one counts. The first had no
        // receiver and produced the message instead.
        connect(&page, &SettingsScreen::googlePhotosRequested, this, [&] { ++requested; });
        page.findChild<QPushButton *>(QStringLiteral("providerAction_googlephotos"))->click();
        QCOMPARE(requested, 1);

        page.hide();
        // Both pictures have the same width; the 2600 pixel height of the second brings in cards
        // that lie below the first 900.
        saveScreenshot(&page, QStringLiteral("settings_top"), 1100, 900);
        saveScreenshot(&page, QStringLiteral("settings_cards"), 1100, 2600);
    }

    // Run Setup Again: the wizard over the page, closed by finishing or by going back.
    void setupWizardOpensOverThePage_data()
    {
        QTest::addColumn<bool>("finish");
        QTest::newRow("finished") << true;
        QTest::newRow("back") << false;
    }
    void setupWizardOpensOverThePage()
    {
        QFETCH(bool, finish);
        std::function<void()> finished;
        // Keeps the wizard's callback instead of calling it, so the test decides when the wizard
        // finishes. A plain label is enough as its content.
        SettingsScreen::setSetupWizardFactory([&](std::function<void()> done) -> QWidget * {
            finished = std::move(done);
            return new QLabel(QStringLiteral("wizard"));
        });
        RouteStack routes;
        auto *page = new SettingsScreen;
        page->state().setDetector([] { return QList<synced_cloud_folders::DetectedCloudFolder>(); });
        routes.setHome(page);
        routes.resize(1000, 800);
        routes.show();
        QTRY_VERIFY_WITH_TIMEOUT(page->state().isLoaded(), test_waits::limitMs());
        // Counting begins after the first load, so a later value above zero comes from what
        // happens once setup is run again.
        int loads = 0;
        connect(&page->state(), &SettingsScreenState::changed, this, [&] { ++loads; });
        page->state().runSetupAgain();
        // The depth counts routes above the home page: 1 while the wizard is open and 0 once the
        // page is uncovered.
        QCOMPARE(routes.depth(), 1);
        if (finish)
            finished();
        else
            routes.top()->findChild<QToolButton *>(QStringLiteral("setupWizardBack"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(routes.depth(), 0, test_waits::limitMs());
        QTRY_VERIFY_WITH_TIMEOUT(loads > 0, test_waits::limitMs()); // the labels are read again
        // The factory is static and holds references to this function's locals, so it must be
        // emptied before they go away.
        SettingsScreen::setSetupWizardFactory({});
    }

    void removeDialogOfTheCoinPack()
    {
        SettingsScreen page;
        page.state().setDetector([] { return QList<synced_cloud_folders::DetectedCloudFolder>(); });
        page.resize(1100, 900);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.state().isLoaded(), test_waits::limitMs());
        page.state().removeCoinImagePack();
        // Found with no wait: the request opens the dialog and returns without blocking the test.
        auto *dialog = page.findChild<QDialog *>(QStringLiteral("removeCoinPackDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("Remove Coin Reference Images?")));
        dialog->grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("settings_dialog.png")));
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        // The click below relies on Cancel being the first button. Checking the count first stops
        // the test if a button has been added.
        QCOMPARE(buttons.size(), 2);
        buttons.first()->click(); // Cancel
        // Waits until the dialog is no longer a child of the page, which goes further than being
        // hidden. Cancelling must also leave the pack not busy.
        QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<QDialog *>(QStringLiteral("removeCoinPackDialog")),
                                 test_waits::limitMs());
        QVERIFY(!page.state().coinPackBusy());
    }
};

// Widgets need a QApplication, which this macro creates when Qt Widgets is in use.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
