/*
 * Drives the keepsake pages through their widgets: the antique editor, its research search, the
 * postcard editor and the list. File pickers, the people chooser and the browser are replaced by
 * callables and a fake launcher, so no case waits for a user. Saving, copying and loading finish
 * later than the call that starts them, hence land() between most actions and their checks.
 * Widgets are found by object name, which ties the cases to the names the pages set. Page messages
 * are collected in m_messages, which is emptied before each case.
 */
#include "core/async.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/keepsake_store.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/family_connections/family_connections_section.h"
#include "screens/keepsakes/keepsake_edit_screen.h"
#include "screens/keepsakes/keepsake_list_screen.h"
#include "screens/keepsakes/postcard_edit_screen.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Lets background work and the events that follow it come to rest.
void land()
{
    // A finished task can post an event whose handler starts more work, so one pass could return
    // in the middle of such a chain. A chain of more than three links would need more rounds.
    for (int round = 0; round < 3; ++round) {
        async::waitForIdle();
        settle();
        QApplication::processEvents();
    }
}

// Writes a real picture file and returns its path. The format is given explicitly, so the name may
// carry another ending: "Scan.JPG" holds PNG data.
QString image(const TestHome &home, const QString &name, QColor color)
{
    QImage picture(320, 220, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = home.path(name);
    picture.save(path, "PNG");
    return path;
}

// The browser: records what it was asked to open and answers with `opens`.
class FakeLauncher : public UrlLaunching {
public:
    bool launchUrl(const QUrl &url) override
    {
        // Kept fully encoded, so a check sees the plus signs and percent codes as they are sent.
        urls.append(url.toString(QUrl::FullyEncoded));
        return opens;
    }
    bool openFile(const QString &) override { return opens; }
    QStringList urls;
    // Starts as false, so a launch reports failure unless a case changes it. researchSearches
    // relies on that for its "Could not open" message.
    bool opens = false;
};

// Searches all descendants, so a button may move within a page's layout without a change here, but
// renaming it needs one.
QPushButton *button(QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

} // namespace

class TestKeepsakePages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        // Installed once for all cases. It appends, so last() is the newest message of the running
        // case.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // The runner is static and outlives the case that set it, so it is taken out here before
        // another case can open a chooser.
        FamilyConnectionsSection::setChooserRunnerForTesting({});
        // Work still under way has to end while the home it uses exists.
        land();
        m_home.reset();
    }

    void addAntiquePage()
    {
        FamilyPerson ann;
        ann.firstName = "Ann";
        ann.lastName = "Berg";
        const qint64 annId = DatabaseHelper::instance().familyTree().insertFamilyPerson(ann);
        // A person without any name, listed as "Unnamed Person". The search in the chooser later
        // finds this one and hides Ann.
        DatabaseHelper::instance().familyTree().insertFamilyPerson(FamilyPerson{});
        const QString photo = image(*m_home, "clock.png", QColor(120, 90, 60));
        RouteStack routes;
        routes.setHome(new QWidget);
        // No record means a new antique, which is why no delete button exists. The last argument
        // takes the place of the file dialog and answers with the clock picture at once.
        auto *editor = new KeepsakeEditScreen(KeepsakeEditorConfig::antique(), std::nullopt, {},
                                              [photo](QWidget *, bool) { return QStringList{photo}; });
        routes.push(editor);
        routes.resize(1100, 2600);
        land();
        QVERIFY(!editor->findChild<QWidget *>("deleteButton"));
        QCOMPARE(button(editor, "chooseFamilyButton")->text(), QStringLiteral("Choose People"));
        QCOMPARE(button(editor, "saveButton")->text(), QStringLiteral("Save Antique"));
        QVERIFY(button(editor, "saveButton")->isEnabled());
        editor->addPhotos();
        land();

        // The chooser: the count includes people the search hides; Use People takes it.
        FamilyConnectionsSection::setChooserRunnerForTesting([annId](FamilyPeopleChooser *chooser) {
            // Ann is ticked first and then hidden by the search. The list shows one other person,
            // yet the count stays at 1 and accepting still hands Ann over, which gives the single
            // chip below.
            chooser->setChecked(annId, true);
            chooser->setSearch(" unnamed ");
            QCOMPARE(chooser->listedNames(), QStringList{"Unnamed Person"});
            QCOMPARE(chooser->countText(), QStringLiteral("1 connected"));
            chooser->accept();
        });
        button(editor, "chooseFamilyButton")->click();
        land();
        QCOMPARE(button(editor, "chooseFamilyButton")->text(), QStringLiteral("Manage"));
        QCOMPARE(editor->findChildren<QPushButton *>("familyChip").size(), 1);
        // The editor was given no way to open a person's page, so the click ends in a message.
        button(editor, "familyChip")->click();
        QCOMPARE(m_messages.last(), FamilyConnectionsSection::personPageMissingText());

        editor->findChild<QLineEdit *>("titleField")->setText("Mantel Clock");
        // "12a" is not an amount, so the save has to stop with an error at the field and without a
        // row in the database.
        editor->findChild<QLineEdit *>("purchasePriceField")->setText("12a");
        button(editor, "saveButton")->click();
        land();
        // isHidden() reads the label's own flag. isVisible() would also depend on the window,
        // which this case never shows itself.
        QVERIFY(!editor->findChild<QLabel *>("purchasePriceFieldError")->isHidden());
        QVERIFY(DatabaseHelper::instance().keepsakes().getAntiques().isEmpty());
        saveScreenshot(editor, "keepsake_add_antique", 1100, 2600);

        editor->findChild<QLineEdit *>("purchasePriceField")->setText("$1,250.50");
        bool closed = false;
        // The home page does not count towards the depth, so 0 means that the editor has left the
        // stack. The connection is made before the click because the save itself closes the page.
        QObject::connect(&routes, &RouteStack::routesChanged, [&] { closed = routes.depth() == 0; });
        button(editor, "saveButton")->click();
        land();
        QVERIFY(closed);
        QCOMPARE(DatabaseHelper::instance().keepsakes().getAntiques().size(), 1);
    }

    void researchSearches()
    {
        // Shared with the registry, so the case can still read the recorded addresses after
        // handing the launcher over.
        auto launcher = std::make_shared<FakeLauncher>();
        NativePluginRegistry::instance().add(launcher);
        KeepsakeEditScreen empty(KeepsakeEditorConfig::antique(), std::nullopt, {},
                                 [](QWidget *, bool) { return QStringList(); });
        // With no details entered the search must stop before it reaches the launcher, so the
        // address list stays empty.
        empty.search("google");
        QCOMPARE(m_messages.last(), QStringLiteral("Enter identifying details first."));
        QVERIFY(launcher->urls.isEmpty());

        KeepsakeRecord stored;
        stored.id = 4;
        stored.title = "Oak Chair";
        stored.year = "1890";
        KeepsakeEditScreen editor(KeepsakeEditorConfig::antique(), stored, {},
                                  [](QWidget *, bool) { return QStringList(); });
        // An emptied title still searches under the stored one.
        editor.findChild<QLineEdit *>("titleField")->clear();
        editor.findChild<QLineEdit *>("researchField")->clear();
        // Both the title and the search text are empty now. The query is rebuilt from the stored
        // title and the year, "Oak Chair" and "1890", and written back into the research field.
        editor.search("sold");
        QCOMPARE(editor.findChild<QLineEdit *>("researchField")->text(), QStringLiteral("Oak Chair 1890"));
        QVERIFY(launcher->urls.last().contains("_nkw=Oak+Chair+1890&_sacat=0&LH_Complete=1&LH_Sold=1"));
        QCOMPARE(m_messages.last(), QStringLiteral("Could not open sold."));
        // The registry is shared by the whole process, so the fake launcher must not stay behind
        // for later cases.
        NativePluginRegistry::instance().resetForTesting();
    }

    void postcardPage()
    {
        const QString scan = image(*m_home, "Scan.JPG", QColor(200, 180, 120));
        PostcardEditScreen editor(std::nullopt, [scan](QWidget *) { return std::optional<QString>(scan); });
        land();
        QCOMPARE(button(&editor, "chooseFront")->text(), QStringLiteral("Choose Image"));
        // Picks the front alone. The back button has to keep its first text, which shows that the
        // sides are tracked separately.
        editor.pickImage(PostcardEditorState::Side::Front);
        land();
        QCOMPARE(button(&editor, "chooseFront")->text(), QStringLiteral("Replace"));
        QCOMPARE(button(&editor, "chooseBack")->text(), QStringLiteral("Choose Image"));
        QVERIFY(editor.state().frontImagePath().endsWith("_front.JPG"));
        saveScreenshot(&editor, "keepsake_postcard_editor", 1100, 1400);
    }

    void listPageReloadsOnlyAfterSave()
    {
        Antique dated;
        // Without a title the tile falls back to the kind and the trimmed year. The value 0 counts
        // as entered, so it appears as $0.00 and not as a missing line.
        dated.year = " 1890 ";
        dated.estimatedValue = 0;
        dated.imagePaths = {image(*m_home, "a.png", QColor(80, 120, 160))};
        DatabaseHelper::instance().keepsakes().insertAntique(dated);
        Antique named;
        named.title = "Butter Churn";
        DatabaseHelper::instance().keepsakes().insertAntique(named);
        std::function<void(bool)> closeEditor;
        int opened = 0;
        KeepsakeListScreen page(KeepsakeListKind::Antiques,
                                [&](QWidget *, const KeepsakeListState::Record *, std::function<void(bool)> closed) {
                                    // Opens nothing. It keeps the callback so that the case can
                                    // decide when the editor closes and whether it saved.
                                    ++opened;
                                    closeEditor = closed;
                                });
        page.resize(900, 700);
        page.show();
        land();
        QStringList titles;
        for (QLabel *label : page.findChildren<QLabel *>("tileTitle"))
            titles.append(label->text());
        QCOMPARE(titles, (QStringList{"Antique • 1890", "Butter Churn"}));
        QCOMPARE(page.findChild<QLabel *>("tileValue")->text(), QStringLiteral("Estimated value: $0.00"));
        saveScreenshot(&page, "keepsake_antiques_list", 900, 700);

        int loads = 0;
        // The signal also fires when loading ends. Adding the flag, 1 while loading and 0
        // otherwise, counts just the notifications sent during a load. It is connected after the
        // first load, so that one is not included.
        connect(&page.state(), &KeepsakeListState::changed, this, [&] { loads += page.state().isLoading(); });
        page.open(0);
        QCOMPARE(opened, 1);
        closeEditor(false);
        QCOMPARE(loads, 0);
        page.add();
        // True reports a save and must cause one reload; false above must cause none. The count is
        // read without land(), so the reload has to begin inside the callback.
        closeEditor(true);
        QCOMPARE(loads, 1);
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // 428 and 429 are the two sides of the limit: one pixel more brings the second column.
        QTest::newRow("one") << 428 << 1;
        QTest::newRow("two") << 429 << 2;
        QTest::newRow("three") << 1100 << 3;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(KeepsakeTileGrid::columnsFor(width), columns);
    }

    void emptyPostcards()
    {
        KeepsakeListScreen page(KeepsakeListKind::Postcards);
        page.resize(900, 700);
        page.show();
        land();
        // isVisible() needs a shown window, hence page.show() above.
        QVERIFY(page.findChild<QWidget *>("emptyCard")->isVisible());
        QCOMPARE(button(&page, "addFirstButton")->text(), QStringLiteral("Add First Postcard"));
        saveScreenshot(&page, "keepsake_postcards_empty", 900, 700);
    }
};

// Linked with Qt Widgets, this main creates the QApplication that the pages need.
QTEST_MAIN(TestKeepsakePages)
#include "tst_keepsake_pages.moc"
