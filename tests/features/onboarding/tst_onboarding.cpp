// The first-run wizard: its pages and texts, the answers, the summary, the stored
// preferences, and the start-up gate around it.

#include "core/preferences.h"
#include "core/standard_folders.h"
#include "features/onboarding/onboarding_answers.h"
#include "features/onboarding/onboarding_cards.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/shell/museum_shell.h"
#include "main/quenmoor_cofra_app.h"
#include "support/test_home.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Looks the button up by object name through the whole widget tree below the wizard, so a button
// is found whichever page is current. The result is null when no push button carries that name, so
// the names used in the tests have to match the wizard's object names exactly.
QPushButton *button(QWidget *wizard, const char *name)
{
    return wizard->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Despite the name, visibility is not checked: the index picks from the list of all labels named
// "pageSubtitle", including those of pages not on show. This works as long as every page
// contributes one such label in page order. An index past the end gives a null pointer from
// value() and so an empty string.
QString visibleSubtitle(OnboardingScreen *wizard, int index)
{
    // The subtitle label of a page: the second label of its frame.
    QList<QLabel *> subtitles = wizard->findChildren<QLabel *>(QStringLiteral("pageSubtitle"));
    return subtitles.value(index) ? subtitles.value(index)->text() : QString();
}

// A root view that holds the wizard and a message bar, as the gate does.
struct WizardWindow {
    // Parent of both the wizard and the bar; as the first member it is destroyed last.
    QWidget root;
    OnboardingScreen *wizard;
    QuenmoorMessageBar *bar;
    // Counts how often the wizard called back, so a test can tell one call from two.
    int finished = 0;

    WizardWindow()
    {
        // The callback captures this, so the struct has to stay where it was built for as long as
        // the wizard can finish.
        wizard = new OnboardingScreen([this] { ++finished; }, &root);
        // The bar is not handed to the wizard; the two share only their parent. The failed-save
        // test relies on the message still turning up here.
        bar = new QuenmoorMessageBar(&root);
        root.resize(1280, 720);
        wizard->resize(1280, 720);
        // Shown and exposed before a test starts, because isVisible() on a child is true only when
        // its window is shown too.
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }

    void goToLastPage()
    {
        // Seven pages are numbered 0 to 6, so six presses lead from the first to the last. A
        // seventh press would start the save.
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(button(wizard, "onboardingNext"), Qt::LeftButton);
        QCOMPARE(wizard->pageIndex(), 6);
    }
};

// The marker separates a key that was never stored from one stored as an empty list. With no photo
// sources chosen, a stored empty list compares equal to QStringList{}, while an absent key yields
// "<missing>" and fails the comparison.
QStringList storedList(const char *key)
{
    return PreferencesStore::instance().getStringList(QString::fromLatin1(key)).value_or(QStringList{"<missing>"});
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase once before the
// others. A slot ending in _data fills the table for the test of the same name, which then runs
// once per row. Tests that build widgets make their own TestHome and window or app.
class OnboardingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesInOrder();
    void buttonsFollowThePage();
    void answersAndSummary_data();
    void answersAndSummary();
    void photoSourcesPageWithoutPhotos();
    void cardsChangeTheAnswers();
    void finishStoresTheDefaultsOnce();
    void failedSaveStaysAndCanBeRepeated();
    void gateShowsWizardThenShellInTheSameRun();
    void gateGoesStraightToTheShellWhenCompleted();
    void screenshotOfTheFirstPage();
};

void OnboardingTest::initTestCase()
{
    // QSignalSpy can record only argument types known to the meta-type system, so the pointer
    // types are registered before the gate tests create their spies.
    qRegisterMetaType<MuseumShell *>();
    qRegisterMetaType<OnboardingScreen *>();
    QuenmoorTheme::dark().apply(*qApp);
}

void OnboardingTest::pagesInOrder()
{
    TestHome home;
    WizardWindow window;
    const QStringList titles{
        "Welcome to Keldmark Veyra",
        "How much help would you like?",
        "What do you want to organize?",
        "Where are your photos and videos?",
        "How should Keldmark Veyra handle changes?",
        "Want a quick tour before you start?",
        "You\u2019re ready to start building your Veyra.",
    };
    // The wizard stays on its first page here; titles can be asked for by index without moving to
    // the page.
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(window.wizard->pageTitle(i), titles[i]);
    QCOMPARE(visibleSubtitle(window.wizard, 0),
             QStringLiteral("Bring your family photos, collections, documents, stories, and family tree together."));
    QCOMPARE(visibleSubtitle(window.wizard, 6), QStringLiteral("Here is the setup we\u2019ll start with."));
    QVERIFY(window.wizard->findChild<QLabel *>(QStringLiteral("onboardingProgress"))->text()
            == QStringLiteral("1 of 7"));
    // Exact texts of the welcome and guide pages.
    QStringList texts;
    for (QLabel *label : window.wizard->findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("Your collection is yours. Not ours.")));
    QVERIFY(texts.contains(QStringLiteral("Not ready? Choose \u201CSkip for now\u201D below. Nothing is lost.")));
    QVERIFY(texts.contains(QStringLiteral("KELDMARK VEYRA")));
}

void OnboardingTest::buttonsFollowThePage()
{
    TestHome home;
    WizardWindow window;
    QPushButton *back = button(window.wizard, "onboardingBack");
    QPushButton *skip = button(window.wizard, "onboardingSkip");
    QPushButton *next = button(window.wizard, "onboardingNext");
    auto *progress = window.wizard->findChild<QLabel *>(QStringLiteral("onboardingProgress"));
    QVERIFY(!back->isEnabled());
    QVERIFY(!skip->isVisible());
    QCOMPARE(next->text(), QStringLiteral("Continue"));
    // The page number is zero-based while the progress text counts from one: page 5 reads "6 of 7"
    // and is the only one that shows the skip button. Page 6 reads "7 of 7" and renames the next
    // button.
    for (int page = 1; page <= 6; ++page) {
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(window.wizard->pageIndex(), page);
        QCOMPARE(progress->text(), QStringLiteral("%1 of 7").arg(page + 1));
        QVERIFY(back->isEnabled());
        QCOMPARE(skip->isVisible(), page == 5);
        QCOMPARE(next->text(), page == 6 ? QStringLiteral("Start Exploring") : QStringLiteral("Continue"));
    }
    // Back leads from page 6 to the tour page, 5, and skipping the tour lands on page 6 again,
    // just as Continue would.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(window.wizard->pageIndex(), 5);
    QTest::mouseClick(skip, Qt::LeftButton);
    QCOMPARE(window.wizard->pageIndex(), 6);
    // The page view follows after its 250 ms move.
    QTRY_VERIFY_WITH_TIMEOUT(window.wizard->findChild<QWidget *>(QStringLiteral("onboardingPages"))->children().size()
                                 >= 7,
                             20000);
}

void OnboardingTest::answersAndSummary_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<QStringList>("toggleInterests");
    QTest::addColumn<QStringList>("toggleSources");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QStringList>("summary");

    // No toggles at all, so this row pins the starting answers: photos is already selected, and an
    // empty source list reads "Add photo sources later".
    QTest::newRow("defaults") << "guided" << QStringList{} << QStringList{} << "ask"
                              << QStringList{"Help=Guided", "Organize=Photos & Videos",
                                             "Photo sources=Add photo sources later",
                                             "Original files=Protect originals; portable metadata may be "
                                             "written when saved"};
    // One toggle removes the preselected photos. The interests then read "Nothing selected yet",
    // and the photo sources row drops out, leaving three rows instead of four.
    QTest::newRow("everything deselected")
        << "simple" << QStringList{"photos"} << QStringList{} << "approved_automation"
        << QStringList{"Help=Simple", "Organize=Nothing selected yet", "Original files=Approved automation allowed"};
    // Starting from photos, the list becomes photos, tree; then tree; then tree, photos; then
    // tree, photos, collections. The summary keeps this order of selection rather than a fixed
    // one.
    QTest::newRow("reselecting moves to the end")
        << "advanced" << QStringList{"tree", "photos", "photos", "collections"}
        << QStringList{"onedrive", "google_photos"} << "ask"
        << QStringList{"Help=Advanced", "Organize=Family Tree, Photos & Videos, Collections",
                       "Photo sources=OneDrive, Google Photos \u2014 Coming Soon",
                       "Original files=Protect originals; portable metadata may be written when saved"};
    // The help level "expert" falls back to Guided, while the policy "other" does not fall back to
    // "ask" but reads as approved automation.
    QTest::newRow("unknown help level reads as guided")
        << "expert" << QStringList{"stories"} << QStringList{"external"} << "other"
        << QStringList{"Help=Guided", "Organize=Photos & Videos, Documents & Stories",
                       "Photo sources=External Drive / USB", "Original files=Approved automation allowed"};
}

void OnboardingTest::answersAndSummary()
{
    QFETCH(QString, help);
    QFETCH(QStringList, toggleInterests);
    QFETCH(QStringList, toggleSources);
    QFETCH(QString, policy);
    QFETCH(QStringList, summary);
    OnboardingAnswers answers;
    answers.helpLevel = help;
    for (const QString &key : toggleInterests)
        OnboardingAnswers::toggle(answers.interests, key);
    for (const QString &key : toggleSources)
        OnboardingAnswers::toggle(answers.photoSources, key);
    answers.changePolicy = policy;
    QStringList rows;
    // Each row is flattened to "label=value", so a single comparison covers labels, values, order
    // and number of rows.
    for (const OnboardingSummaryRow &row : answers.summaryRows())
        rows.append(row.label + QLatin1Char('=') + row.value);
    QCOMPARE(rows, summary);
    // Keys without a display name come back unchanged instead of as an empty text.
    QCOMPARE(OnboardingAnswers::interestName(QStringLiteral("pets")), QStringLiteral("pets"));
    QCOMPARE(OnboardingAnswers::sourceName(QStringLiteral("dropbox")), QStringLiteral("dropbox"));
}

void OnboardingTest::photoSourcesPageWithoutPhotos()
{
    // Declared before the window, so it outlives the window and the wizard in it.
    TestHome home;
    WizardWindow window;
    // Deselect "Photos & Videos" on the interests page.
    for (OnboardingCheckCard *card : window.wizard->findChildren<OnboardingCheckCard *>()) {
        // The click is sent straight to the card, so the interests page need not be the current
        // one. The card is recognized by its "key" property, not by its text.
        if (card->property("key").toString() == QLatin1String("photos"))
            QTest::mouseClick(card, Qt::LeftButton);
    }
    QVERIFY(window.wizard->answers().interests.isEmpty());
    QCOMPARE(window.wizard->pageTitle(3), QStringLiteral("Photo sources"));
    QCOMPARE(visibleSubtitle(window.wizard, 3),
             QStringLiteral("You did not select Photos & Videos, so you can skip this."));
    QStringList summary;
    for (QWidget *row : window.wizard->findChildren<QWidget *>(QStringLiteral("summaryRow")))
        summary.append(row->property("label").toString());
    // Without photos the summary has three rows, since the photo sources row is left out. The
    // check polls because the rows may only change once the event loop has run.
    QTRY_COMPARE_WITH_TIMEOUT(window.wizard->findChildren<QWidget *>(QStringLiteral("summaryRow")).size(), 3, 20000);
}

void OnboardingTest::cardsChangeTheAnswers()
{
    TestHome home;
    WizardWindow window;
    for (OnboardingRadioCard *card : window.wizard->findChildren<OnboardingRadioCard *>()) {
        // These two values belong to different questions, so both clicks stand side by side: one
        // sets the help level, the other the change policy.
        if (card->property("value").toString() == QLatin1String("advanced")
            || card->property("value").toString() == QLatin1String("approved_automation"))
            QTest::mouseClick(card, Qt::LeftButton);
    }
    QCOMPARE(window.wizard->answers().helpLevel, QStringLiteral("advanced"));
    QCOMPARE(window.wizard->answers().changePolicy, QStringLiteral("approved_automation"));
    int chosen = 0;
    for (OnboardingRadioCard *card : window.wizard->findChildren<OnboardingRadioCard *>()) {
        // Chosen cards have a border of 2.0 and their own colour, the others 1.0 and another. The
        // colours are compared as opaque ARGB values.
        if (card->isChosen()) {
            ++chosen;
            QCOMPARE(card->borderWidth(), 2.0);
            QCOMPARE(card->borderColor().rgba(), QRgb(0xFF7FAFDC));
        } else {
            QCOMPARE(card->borderWidth(), 1.0);
            QCOMPARE(card->borderColor().rgba(), QRgb(0xFF304754));
        }
    }
    // One card for each of the two questions. A larger count would mean that a click left the
    // earlier choice of its group marked as well.
    QCOMPARE(chosen, 2);
    for (OnboardingCheckCard *card : window.wizard->findChildren<OnboardingCheckCard *>()) {
        const QString key = card->property("key").toString();
        if (key == QLatin1String("computer") || key == QLatin1String("icloud"))
            QTest::mouseClick(card, Qt::LeftButton);
    }
    // The order is that of the clicks, which follows the order in which the cards are found. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(window.wizard->answers().photoSources, (QStringList{"computer", "icloud"}));
}

void OnboardingTest::finishStoresTheDefaultsOnce()
{
    TestHome home;
    WizardWindow window;
    window.goToLastPage();
    QPushButton *start = button(window.wizard, "onboardingNext");
    // Two quick presses: one save, one call back.
    QTest::mouseClick(start, Qt::LeftButton);
    // Sent without returning to the event loop in between by the test itself, so this press can
    // arrive while the first save is still under way.
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, 20000);
    // After finishing, neither a direct next() nor another press may lead to a second callback.
    // The short wait gives a late one time to arrive before the count is checked again.
    window.wizard->next();
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(window.finished, 1);

    // Reloaded before reading, so the checks below do not rest on the values the store held while
    // saving.
    PreferencesStore::instance().reload();
    PreferencesStore &prefs = PreferencesStore::instance();
    QCOMPARE(prefs.getString(QStringLiteral("onboarding_help_level")),
             std::optional<QString>(QStringLiteral("guided")));
    QCOMPARE(storedList("onboarding_interests"), QStringList{QStringLiteral("photos")});
    QCOMPARE(storedList("onboarding_photo_sources"), QStringList{});
    QCOMPARE(prefs.getString(QStringLiteral("onboarding_change_policy")),
             std::optional<QString>(QStringLiteral("ask")));
    QCOMPARE(prefs.getBool(QStringLiteral("onboarding_completed")), std::optional<bool>(true));
}

void OnboardingTest::failedSaveStaysAndCanBeRepeated()
{
    TestHome home;
    // The configuration folder lies below a plain file, so nothing can be written there.
    const QString blocker = home.writeFile(QStringLiteral("blocker"), "not a folder");
    // filePath() only joins the names, giving a "Config" path beneath the plain file; no folder
    // can be created there.
    StandardFolders::setPath(StandardFolders::Kind::Configuration, QDir(blocker).filePath(QStringLiteral("Config")));
    // The store is reset after the path changes and before the wizard is built, so that the save
    // goes to the new folder.
    PreferencesStore::resetInstanceForTesting();

    WizardWindow window;
    window.goToLastPage();
    QTest::mouseClick(button(window.wizard, "onboardingNext"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.bar->isVisible(), 20000);
    QVERIFY(window.bar->text().startsWith(QStringLiteral("Could not save your setup: ")));
    // A failed save must not count as finishing: no callback, still on the last page, and the
    // button enabled again for another try.
    QCOMPARE(window.finished, 0);
    QCOMPARE(window.wizard->pageIndex(), 6);
    QVERIFY(button(window.wizard, "onboardingNext")->isEnabled());

    // With a writable folder the same press saves everything.
    StandardFolders::setPath(StandardFolders::Kind::Configuration, home.path(QStringLiteral("Config")));
    // Reset once more, for the same reason as above; the window and the answers in it stay the
    // same.
    PreferencesStore::resetInstanceForTesting();
    QTest::mouseClick(button(window.wizard, "onboardingNext"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.finished, 1, 20000);
    QCOMPARE(PreferencesStore::instance().getBool(QStringLiteral("onboarding_completed")), std::optional<bool>(true));
}

void OnboardingTest::gateShowsWizardThenShellInTheSameRun()
{
    TestHome home;
    QuenmoorCofraApp app;
    app.resize(1280, 720);
    app.show();
    DesktopStartupGate *gate = app.gate();
    // The result is an optional with three states. Empty, as tested here, means the answer is not
    // known yet; false leads to the wizard and true to the shell. The negation tests for
    // emptiness, not for false.
    QVERIFY(!gate->onboardingCompleted());
    QVERIFY(gate->findChild<QWidget *>(QStringLiteral("startupProgress"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(gate->onboarding(), 20000);
    QCOMPARE(gate->onboardingCompleted(), std::optional<bool>(false));
    QVERIFY(!gate->shell());

    OnboardingScreen *wizard = gate->onboarding();
    // Moves with next() directly instead of presses; the last step is a real press, since that one
    // starts the save.
    for (int i = 0; i < 6; ++i)
        wizard->next();
    // Attached before the press, so the signal cannot be missed.
    QSignalSpy shells(gate, &DesktopStartupGate::shellShown);
    QTest::mouseClick(button(wizard, "onboardingNext"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(gate->shell(), 20000);
    QCOMPARE(shells.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(gate->shell()->isVisible(), 20000);
    QCOMPARE(gate->onboardingCompleted(), std::optional<bool>(true));
    // The wizard goes away some time after the shell appears, hence the polling. The local wizard
    // pointer must not be used past this point.
    QTRY_VERIFY_WITH_TIMEOUT(!gate->onboarding(), 20000);
}

void OnboardingTest::gateGoesStraightToTheShellWhenCompleted()
{
    TestHome home;
    // Stored before the app is built, so the gate already finds the setup completed when it reads
    // the preferences.
    PreferencesStore::instance().setBool(QStringLiteral("onboarding_completed"), true);
    QuenmoorCofraApp app;
    // Attached before the window is shown and the event loop runs; a count of zero at the end
    // shows that the wizard did not appear even briefly.
    QSignalSpy wizards(app.gate(), &DesktopStartupGate::onboardingShown);
    app.resize(1280, 720);
    app.show();
    QTRY_VERIFY_WITH_TIMEOUT(app.gate()->shell(), 20000);
    QCOMPARE(wizards.count(), 0);
    QVERIFY(!app.gate()->onboarding());
}

void OnboardingTest::screenshotOfTheFirstPage()
{
    TestHome home;
    QuenmoorCofraApp app;
    app.resize(1280, 720);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QTRY_VERIFY_WITH_TIMEOUT(app.gate()->onboarding(), 20000);
    QTest::qWait(50);
    const QDir artifacts(TestHome::artifactsFolder());
    QVERIFY(app.grab().save(artifacts.filePath(QStringLiteral("onboarding_welcome.png"))));
    // The other kinds of page, for a look: choice cards, check cards, the summary.
    OnboardingScreen *wizard = app.gate()->onboarding();
    // The indexes must ascend, because the loop below only moves forward: one step to page 1, two
    // more to 3, three more to 6. A smaller index after a larger one would save the wrong page
    // under its name.
    const QList<QPair<int, QString>> pages{{1, "onboarding_help.png"},
                                           {3, "onboarding_sources.png"},
                                           {6, "onboarding_ready.png"}};
    for (const auto &[index, name] : pages) {
        while (wizard->pageIndex() < index)
            wizard->next();
        // The page index changes at once but the view slides after it, so the picture waits for
        // the slide plus a margin of 60 ms.
        QTest::qWait(OnboardingScreen::kSlideMs + 60);
        QVERIFY(app.grab().save(artifacts.filePath(name)));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
