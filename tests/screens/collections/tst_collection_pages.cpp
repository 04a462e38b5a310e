/*
 * Drives the collection screens as real widgets: building a collection, browsing and editing its
 * items, and the overview of all collections. Each test gets a fresh TestHome from init(), fills
 * the database directly, opens a screen and calls land() before looking widgets up by object name.
 * Messages the screens would show are caught by a handler and collected in m_messages, which the
 * tests then read.
 */
#include "core/async.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "screens/collections/all_collections_screen.h"
#include "screens/collections/collection_builder_screen.h"
#include "screens/collections/collection_item_edit_screen.h"
#include "screens/collections/custom_collection_screen.h"
#include "screens/common/page_messages.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Finished background work can start more, such as a reload after a write, and its results still
// have to reach the widgets. Three rounds cover such short chains; a longer one would need more.
void land()
{
    for (int round = 0; round < 3; ++round) {
        async::waitForIdle();
        settle();
        QApplication::processEvents();
    }
}

CustomCollection stored(const QString &name)
{
    CustomCollection c;
    c.name = name;
    c.iconKey = "tools";
    c.enabledFields = {"title", "photos", "description", "date", "value", "notes"};
    // Keeps the id the database assigned, because items refer to their collection through it and
    // the tests dereference it.
    c.id = DatabaseHelper::instance().collections().insertCustomCollection(c);
    return c;
}

} // namespace

class TestCollectionPages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        // Installed once for the whole run. It captures this and must not outlive the test object;
        // only the text is kept.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Work still running may use the database, so it has to finish before the home is removed.
        land();
        m_home.reset();
    }

    void builderCreatesAndCloses()
    {
        RouteStack routes;
        routes.setHome(new QWidget);
        auto *builder = new CustomCollectionBuilderScreen;
        QVariant result;
        // The callback receives the builder's result when its route closes, so result stays
        // invalid until create() has finished.
        routes.push(builder, [&](const QVariant &r) { result = r; });
        routes.resize(900, 1100);
        land();
        // A new collection starts with the inventory icon, and the title field cannot be switched
        // off.
        QVERIFY(routes.findChild<QPushButton *>("iconChip_inventory")->isChecked());
        QVERIFY(!routes.findChild<QCheckBox *>("field_title")->isEnabled());
        saveScreenshot(builder, "collection_builder", 900, 1100);
        routes.findChild<QCheckBox *>("field_status")->setChecked(true);
        routes.findChild<QPushButton *>("iconChip_art")->click();
        builder->setName("Paintings");
        builder->create();
        land();
        QCOMPARE(result.toMap().value("name").toString(), QStringLiteral("Paintings"));
        // The home was empty, so the first collection is the one just made.
        const CustomCollection made = DatabaseHelper::instance().collections().getCustomCollections()[0];
        QCOMPARE(made.iconKey, QStringLiteral("art"));
        QVERIFY(made.enabledFields.contains("status"));
    }

    void collectionPageAndEditor()
    {
        const CustomCollection tools = stored("Tools");
        QImage picture(800, 500, QImage::Format_RGB32);
        picture.fill(QColor(150, 110, 70));
        const QString photo = m_home->path("plane.png");
        picture.save(photo);
        CollectionStore store = DatabaseHelper::instance().collections();
        CustomCollectionItem plane;
        plane.collectionId = *tools.id;
        // "0" is a value like any other and must be shown, not treated as missing.
        plane.values = {{"title", "Block Plane"}, {"date", "1920"}, {"value", "0"}};
        plane.photoPaths = {photo};
        plane.updatedAtMilliseconds = 2;
        store.insertCustomCollectionItem(plane);
        CustomCollectionItem untitled;
        untitled.collectionId = *tools.id;
        // A blank date counts as none, and without a title the page shows "Untitled Item". That is
        // why two titles but only one date label are expected.
        untitled.values = {{"date", "  "}};
        untitled.updatedAtMilliseconds = 1;
        store.insertCustomCollectionItem(untitled);

        RouteStack routes;
        auto *page = new CustomCollectionScreen(tools);
        routes.setHome(page);
        routes.resize(1000, 760);
        routes.show();
        land();
        QStringList titles;
        for (QLabel *label : page->findChildren<QLabel *>("itemTitle"))
            titles.append(label->text());
        QCOMPARE(titles, (QStringList{"Block Plane", "Untitled Item"}));
        QCOMPARE(page->findChildren<QLabel *>("itemDate").size(), 1);
        QCOMPARE(page->findChild<QLabel *>("itemValue")->text(), QStringLiteral("Value: 0"));
        saveScreenshot(&routes, "collection_page", 1000, 760);

        page->findChild<QLineEdit *>("collectionSearch")->setText("zzz");
        QApplication::processEvents();
        QCOMPARE(page->findChild<QLabel *>("emptyText")->text(), QStringLiteral("No items match your search."));
        // The button belongs to a collection that is really empty, not to a search without hits.
        QVERIFY(page->findChild<QWidget *>("addFirstItemButton")->isHidden());
        page->findChild<QLineEdit *>("collectionSearch")->clear();

        // This is the only collection, so there is nowhere to move the item and the page answers
        // with a message.
        page->moveItem(page->state().items()[0]);
        land();
        QCOMPARE(m_messages.last(), CollectionPageState::noDestinationText());

        page->editItem(page->state().items()[0]);
        auto *editor = qobject_cast<CustomCollectionItemEditScreen *>(routes.top());
        QVERIFY(editor);
        land();
        QStringList order;
        for (const auto &[key, text] : editor->inputs())
            order.append(key);
        // Photos are an enabled field but have no text input; the single photo appears as a file
        // row instead.
        QCOMPARE(order, (QStringList{"title", "description", "date", "value", "notes"}));
        QCOMPARE(editor->findChildren<QWidget *>("fileRow").size(), 1);
        saveScreenshot(editor, "collection_item_editor", 900, 1200);
    }

    void overviewTiles()
    {
        AllCollectionsScreen overview({});
        overview.resize(1000, 900);
        overview.show();
        land();
        // With no custom collections there are seven fixed tiles and the one for creating a
        // collection.
        QCOMPARE(overview.tileTitles().size(), 8);
        QVERIFY(overview.findChild<QPushButton *>("action_NewCollection")->isEnabled());
        QVERIFY(!overview.findChild<QPushButton *>("action_ManageCategories")->isEnabled());
        overview.findChild<QPushButton *>("action_NewCollection")->click();
        QCOMPARE(m_messages.last(), QStringLiteral("Use Add Collection in the sidebar."));
        stored("banjos");
        stored("Anvils");
        // stored() writes straight to the database, so the page has to be told to load again.
        overview.state().load();
        land();
        // Custom collections follow the seven fixed tiles, sorted without regard to case, and the
        // create tile stays last.
        QCOMPARE(overview.tileTitles().mid(7), (QStringList{"Anvils", "banjos", "Create New Collection"}));
        QVERIFY(!overview.isCompact());
        saveScreenshot(&overview, "all_collections", 1000, 900);
        // A hidden widget gets its resize event only once it is shown, so the window is shown
        // before it shrinks. The width stays at 1000, so the height alone switches the layout to
        // compact.
        overview.show();
        overview.resize(1000, 700);
        QApplication::processEvents();
        QVERIFY(overview.isCompact());
    }
};

// These tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestCollectionPages)
#include "tst_collection_pages.moc"
