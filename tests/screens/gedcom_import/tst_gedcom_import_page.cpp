/*
 * Drives the GEDCOM import screen with real clicks and checks the cards, labels, dialogs and
 * signals that follow. Each test picks a file from a temporary home, whose preview comes from the
 * real parser, then starts an import whose progress, outcome or failure is scripted. So preview
 * checks depend on the file text, while result checks depend on what the test put into the service
 * before the click. Widgets are found by object name, which ties the tests to the names the screen
 * sets.
 */
#include "screens/gedcom_import/gedcom_import_screen.h"
#include "scripted_gedcom_service.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A missing label gives a null string, which compares equal to an empty one, so a check against
// real text also proves that the label exists.
QString labelText(QWidget *root, const QString &objectName)
{
    auto *label = root->findChild<QLabel *>(objectName);
    return label ? label->text() : QString();
}

// Visibility is judged relative to root, so a widget counts as shown when neither it nor a parent
// below root is hidden, whether or not root itself is on screen. A missing widget counts as not
// shown.
bool shown(QWidget *root, const QString &objectName)
{
    QWidget *widget = root->findChild<QWidget *>(objectName);
    return widget && widget->isVisibleTo(root);
}

// Qt also reports a button as disabled when one of its parents is, so this covers a screen that
// disables a whole group.
bool enabled(QWidget *root, const QString &objectName)
{
    auto *button = root->findChild<QPushButton *>(objectName);
    return button && button->isEnabled();
}

} // namespace

class TestGedcomImportPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // The path the picker hands out. Each test starts with the small valid file, and a test may
    // replace it before it calls choose().
    QString m_file;

    // The lambda reads m_file when it is called, not when the screen is built, and it stands in
    // for a file dialog that would block the test.
    GedcomImportState::FilePicker picker()
    {
        return [this]() -> std::optional<QString> { return m_file; };
    }
    void choose(GedcomImportScreen &screen)
    {
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("chooseGedcomButton")), Qt::LeftButton);
        settle();
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_file = m_home->writeFile(QStringLiteral("lee family.ged"), kSmallGedcom);
    }
    void cleanup() { m_home.reset(); }

    void previewProgressAndResult()
    {
        auto service = std::make_shared<ScriptedGedcomService>();
        service->reports = {{250, 1000, QStringLiteral("People"), QStringLiteral("Resolving people 250 / 1000")}};
        // A new semaphore holds no permits, so the import reports its progress and then blocks
        // until release(). That keeps the running state in place while it is checked.
        service->gate = std::make_shared<QSemaphore>();
        service->result = {1, 2, 3, 4, 1, 0};
        GedcomImportScreen screen(picker(), service);
        screen.resize(900, 760);
        screen.show();
        QVERIFY(!shown(&screen, QStringLiteral("previewCard")));
        QVERIFY(!shown(&screen, QStringLiteral("progressCard")));

        choose(screen);
        QVERIFY(shown(&screen, QStringLiteral("previewCard")));
        QCOMPARE(labelText(&screen, QStringLiteral("previewCount_Individuals")), QStringLiteral("3"));
        QCOMPARE(labelText(&screen, QStringLiteral("previewCount_Families")), QStringLiteral("1"));
        // The one child has both a husband and a wife in its family, which makes two parent links.
        // The couple makes the single spouse link.
        QCOMPARE(labelText(&screen, QStringLiteral("previewCount_Parent / child links")), QStringLiteral("2"));
        QCOMPARE(labelText(&screen, QStringLiteral("previewCount_Spouse links")), QStringLiteral("1"));
        QVERIFY(!shown(&screen, QStringLiteral("fileWarnings")));
        saveScreenshot(&screen, QStringLiteral("gedcom_import_preview"), 900, 760);

        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("fullImportButton")), Qt::LeftButton);
        // The import blocks on its gate outside the test's thread, so its report arrives at no
        // fixed moment and the label is polled for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(&screen, QStringLiteral("progressStage")), QStringLiteral("People"), 20000);
        QVERIFY(shown(&screen, QStringLiteral("progressCard")));
        QCOMPARE(labelText(&screen, QStringLiteral("progressPercent")), QStringLiteral("25%"));
        QCOMPARE(labelText(&screen, QStringLiteral("progressMessage")), QStringLiteral("Resolving people 250 / 1000"));
        // The bar takes the raw count of 250, while the label shows 250 / 1000 as 25%.
        QCOMPARE(screen.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 250);
        // While an import runs, neither another file nor a second import can be started.
        for (const QString &name :
             {QStringLiteral("chooseGedcomButton"), QStringLiteral("repairButton"), QStringLiteral("fullImportButton")})
            QVERIFY2(!enabled(&screen, name), qPrintable(name));
        saveScreenshot(&screen, QStringLiteral("gedcom_import_progress"), 900, 760);

        // The spy must exist before the page finishes, since it records only signals sent after it
        // is made.
        QSignalSpy finished(&screen, &GedcomImportScreen::finished);
        service->gate->release();
        settle();
        QDialog *dialog = screen.resultDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("GEDCOM Imported"));
        // A result without warnings is exactly six lines. Warnings would add a blank line and more
        // text.
        QCOMPARE(labelText(dialog, QStringLiteral("gedcomResultText")).split(QLatin1Char('\n')).size(), 6);
        dialog->adjustSize();
        // A few rounds of events let the new size and layout take effect before the picture is
        // taken.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        dialog->grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("gedcom_import_result.png")));
        // Escape closes it as Done does; the page then ends with true.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
    }

    // A file cut off in a family, naming two people it does not hold: the preview card and
    // the result dialog say so.
    void cutOffFileIsSaidInPreviewAndResult()
    {
        // There is no TRLR record, and the family names I2 and I3 while only I1 is present, hence
        // two missing references.
        m_file = m_home->writeFile(QStringLiteral("cut.ged"), "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n"
                                                              "0 @F1@ FAM\n1 WIFE @I1@\n1 CHIL @I2@\n1 CHIL @I3@\n");
        auto service = std::make_shared<ScriptedGedcomService>();
        service->result = {1, 0, 1, 0, 0, 0};
        // The import never reads the file here, so the warnings the preview finds must be set by
        // hand for the dialog to show them too.
        service->result.endsBeforeLastRecord = true;
        service->result.missingPersonReferences = 2;
        GedcomImportScreen screen(picker(), service);
        screen.resize(900, 760);
        screen.show();
        choose(screen);
        QVERIFY(shown(&screen, QStringLiteral("fileWarnings")));
        QCOMPARE(labelText(&screen, QStringLiteral("fileWarnings")),
                 QStringLiteral(
                     "The file ends before its last record.\n2 references point to people not in the file."));
        saveScreenshot(&screen, QStringLiteral("gedcom_import_cut_off_preview"), 900, 760);

        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("fullImportButton")), Qt::LeftButton);
        settle();
        QDialog *dialog = screen.resultDialog();
        QVERIFY(dialog);
        QVERIFY(labelText(dialog, QStringLiteral("gedcomResultText"))
                    .endsWith(QStringLiteral("Unresolved people: 0\n\nThe file ends before its last record.\n"
                                             "2 references point to people not in the file.")));
        dialog->adjustSize();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        dialog->grab().save(
            QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("gedcom_import_cut_off_result.png")));
        dialog->accept();
    }

    void failedImportShowsTheErrorCard()
    {
        auto service = std::make_shared<ScriptedGedcomService>();
        // A non-empty message makes the scripted import throw, and the page puts its own heading
        // before that text.
        service->failure = QStringLiteral("database disk image is malformed");
        GedcomImportScreen screen(picker(), service);
        screen.resize(900, 760);
        screen.show();
        choose(screen);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("repairButton")), Qt::LeftButton);
        settle();
        QVERIFY(!shown(&screen, QStringLiteral("progressCard")));
        QVERIFY(shown(&screen, QStringLiteral("errorCard")));
        QCOMPARE(labelText(&screen, QStringLiteral("errorText")),
                 QStringLiteral("Import error:\n\ndatabase disk image is malformed"));
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("errorText"))->textInteractionFlags()
                & Qt::TextSelectableByMouse);
        // The preview and both import buttons come back after a failure, so the user can try again
        // without choosing the file anew.
        QVERIFY(shown(&screen, QStringLiteral("previewCard")));
        QVERIFY(enabled(&screen, QStringLiteral("repairButton")));
        QVERIFY(enabled(&screen, QStringLiteral("fullImportButton")));
        QCOMPARE(screen.resultDialog(), nullptr);
        saveScreenshot(&screen, QStringLiteral("gedcom_import_error"), 900, 760);
    }

    void closesItsRouteWithTrueAfterTheResult()
    {
        RouteStack routes;
        routes.resize(900, 700);
        routes.setHome(new QWidget);
        routes.show();
        auto *screen = new GedcomImportScreen(picker(), std::make_shared<ScriptedGedcomService>());
        // Stays empty until the route closes, which tells "never closed" apart from "closed with
        // some value".
        std::optional<QVariant> closedWith;
        routes.push(screen, [&closedWith](const QVariant &result) { closedWith = result; });
        choose(*screen);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("repairButton")), Qt::LeftButton);
        settle();
        QCOMPARE(screen->resultDialog()->windowTitle(), QStringLiteral("Relationships Repaired"));
        QTest::mouseClick(screen->resultDialog()->findChild<QPushButton *>(QStringLiteral("gedcomResultDone")),
                          Qt::LeftButton);
        QCOMPARE(closedWith, std::optional<QVariant>(QVariant(true)));
        // The home widget does not count towards the depth, so zero means the import page has been
        // popped.
        QCOMPARE(routes.depth(), 0);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for Q_OBJECT to
// link.
QTEST_MAIN(TestGedcomImportPage)
#include "tst_gedcom_import_page.moc"
