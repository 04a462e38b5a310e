/*
 * Checks the collection rules and the builder, page and item editor states against the store
 * behind DatabaseHelper::instance(). Each test runs inside its own TestHome. The rules are plain
 * functions compared directly, while the states start work whose outcome arrives in callbacks. A
 * test therefore calls a state, lets land() wait for the work, and only then reads the locals its
 * callbacks filled or the rows that were stored.
 */
#include "core/async.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "screens/collections/collection_rules.h"
#include "screens/collections/collection_states.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Waits for the asynchronous work first and settles afterwards, so callbacks have run when the
// caller reads what they captured. Those callbacks hold references to a test's locals, so a test
// must land before the locals go out of scope.
void land()
{
    async::waitForIdle();
    settle();
}

// Stores the collection at once and returns it with the id the insert gave, which the tests
// dereference as *c.id.
CustomCollection collection(const QString &name, QStringList fields = CustomCollectionField::defaultKeys())
{
    CustomCollection c;
    c.name = name;
    c.enabledFields = fields;
    c.id = DatabaseHelper::instance().collections().insertCustomCollection(c);
    return c;
}

// Builds the item in memory only. The default collection id of 1 serves tests that never store the
// item; the others pass a real id.
CustomCollectionItem itemWith(QMap<QString, QString> values, qint64 collectionId = 1)
{
    CustomCollectionItem item;
    item.collectionId = collectionId;
    item.values = std::move(values);
    return item;
}

} // namespace

class TestCollectionsState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Work still in flight must finish while the home exists, so landing comes before the
        // reset.
        land();
        m_home.reset();
    }

    void tables()
    {
        // A key may come back as its own label, as "custom" does. The icon lookups fall back
        // instead: "nope" reads General and an empty key shares the icon of "inventory".
        QCOMPARE(CustomCollectionField::label("documents"), QStringLiteral("Documents / Attachments"));
        QCOMPARE(CustomCollectionField::label("custom"), QStringLiteral("custom"));
        QCOMPARE(collection_rules::iconLabel("nope"), QStringLiteral("General"));
        QCOMPARE(collection_rules::iconName(""), collection_rules::iconName("inventory"));
        QCOMPARE(collection_rules::iconKeys().size(), 10);
        // The set drops repeats, so ten entries from ten keys prove that no two keys share an
        // icon.
        QSet<QString> icons;
        for (const QString &key : collection_rules::iconKeys())
            icons.insert(collection_rules::iconName(key));
        QCOMPARE(icons.size(), 10);
        QCOMPARE(collection_rules::fileNameOf("C:\\x\\a.pdf"), QStringLiteral("a.pdf"));
        QCOMPARE(collection_rules::fileNameOf("plain"), QStringLiteral("plain"));
    }

    void overviewColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The rows fix two columns up to 700 and four from 960, and leave open where between them
        // the change falls.
        QTest::newRow("400") << 400 << 2;
        QTest::newRow("700") << 700 << 2;
        QTest::newRow("960") << 960 << 4;
        QTest::newRow("1400") << 1400 << 4;
    }
    void overviewColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(collection_rules::overviewColumns(width), columns);
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // Blanks alone filter nothing out. The second item has no title, so title() supplies
        // "Untitled Item", and the next row shows that this substitute can be searched too.
        QTest::newRow("blank") << "   " << QStringList{"Bat", "Untitled Item"};
        QTest::newRow("untitled") << "untitled" << QStringList{"Untitled Item"};
        // Matches "Attic" in the location value, so the search ignores case and looks beyond the
        // title.
        QTest::newRow("hidden key") << "ATTIC" << QStringList{"Bat"};
        QTest::newRow("none") << "zzz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        const QList<CustomCollectionItem> items{itemWith({{"title", "Bat"}, {"location", "Attic"}}),
                                                itemWith({{"value", "5"}})};
        QStringList found;
        for (const CustomCollectionItem &item : collection_rules::filterItems(items, search))
            found.append(item.title());
        QCOMPARE(found, titles);
    }

    void builderStoresTableOrderAndRefusesDuplicates()
    {
        CollectionBuilderState builder;
        // Switching the title off has no effect: it still heads the list below. Documents lands
        // between description and date although it was enabled after status, because the order
        // comes from the field table and not from the calls.
        builder.setEnabled("title", false);
        builder.setEnabled("status", true);
        builder.setEnabled("documents", true);
        QCOMPARE(builder.enabledFields(),
                 (QStringList{"title", "photos", "description", "documents", "date", "value", "status", "notes"}));
        QString failure;
        std::optional<CustomCollection> made;
        const auto create = [&](const QString &name) {
            // Both results are cleared first, so an outcome left by the previous call cannot
            // satisfy the next check.
            failure.clear();
            made.reset();
            builder.create(
                name, [&](const CustomCollection &c) { made = c; }, [&](const QString &m) { failure = m; });
            land();
        };
        create("   ");
        QCOMPARE(failure, QStringLiteral("Enter a collection name."));
        create("  Tools ");
        QVERIFY(made && made->id);
        QCOMPARE(DatabaseHelper::instance().collections().getCustomCollections()[0].name, QStringLiteral("Tools"));
        QCOMPARE(DatabaseHelper::instance().collections().getCustomCollections()[0].enabledFields,
                 builder.enabledFields());
        // Differs from the stored "Tools" only in ASCII case, which counts as a duplicate and
        // reaches the failure callback.
        create("TOOLS");
        QVERIFY2(failure.startsWith("Could not create collection: "), qPrintable(failure));
        create(QStringLiteral("Émail"));
        QVERIFY(made);
        create(QStringLiteral("émail")); // NOCASE folds ASCII letters only
        QVERIFY2(made, qPrintable(failure));
    }

    void moveDestinations()
    {
        const CustomCollection only = collection("Only");
        CollectionPageState page(only);
        // The optional tells an empty answer from no answer: with a single collection the callback
        // must still run, with an empty list.
        std::optional<QList<CustomCollection>> found;
        page.destinations(itemWith({}, *only.id), [&](const QList<CustomCollection> &d) { found = d; });
        land();
        QVERIFY(found && found->isEmpty());
        const CustomCollection twin = collection("Other");
        QList<CustomCollection> all{only, twin};
        // Has an id of its own, but " only " equals "Only" once trimmed and compared without case.
        // It is left out along with the source itself, so one of the three remains.
        CustomCollection sameName = twin;
        sameName.id = 99;
        sameName.name = " only ";
        all.append(sameName);
        const QList<CustomCollection> d = collection_rules::moveDestinations(all, only, *only.id);
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].name, QStringLiteral("Other"));
    }

    void itemSaveKeepsUnknownKeysAndTitleRule()
    {
        const CustomCollection c = collection("Cards", {"title", "notes"});
        // The collection enables only title and notes, so "grade" stands for a value the editor
        // has no field for.
        CustomCollectionItem stored = itemWith({{"title", "Old"}, {"notes", "n"}, {"grade", "PSA 9"}}, *c.id);
        stored.createdAtMilliseconds = 11;
        stored.id = DatabaseHelper::instance().collections().insertCustomCollectionItem(stored);
        CollectionItemEditorState editor(c, stored);
        editor.family()->load();
        land();
        QString failure;
        // A refused save returns false and reports its message before returning, so nothing has to
        // land here.
        QVERIFY(!editor.save({{"title", "  "}, {"notes", ""}}, {}, [&](const QString &m) { failure = m; }));
        QCOMPARE(failure, QStringLiteral("Title is required."));
        bool saved = false;
        // True means only that the save was accepted; its completion is known once the callback
        // has run.
        QVERIFY(editor.save({{"title", " New "}, {"notes", ""}}, [&] { saved = true; }, {}));
        land();
        QVERIFY(saved);
        // The title is trimmed, the emptied notes stay as a key with an empty value, and the grade
        // and creation time survive the update.
        const CustomCollectionItem after = DatabaseHelper::instance().collections().getCustomCollectionItems(*c.id)[0];
        QCOMPARE(after.values.value("title"), QStringLiteral("New"));
        QVERIFY(after.values.contains("notes") && after.values.value("notes").isEmpty());
        QCOMPARE(after.values.value("grade"), QStringLiteral("PSA 9"));
        QCOMPARE(after.createdAtMilliseconds, 11);

        // The title is required even where the collection does not enable that field.
        CollectionItemEditorState noTitle(collection("Bare", {"notes"}), std::nullopt);
        noTitle.family()->load();
        land();
        QVERIFY(!noTitle.save({{"notes", "x"}}, {}, [&](const QString &m) { failure = m; }));
        QCOMPARE(failure, QStringLiteral("Title is required."));
    }

    void itemPathsDeduplicated()
    {
        CollectionItemEditorState editor(collection("Pics"), std::nullopt);
        // The blank path is dropped and the second "/a.jpg" is ignored, leaving the order of first
        // adding.
        editor.addPhotos({"/a.jpg", " ", "/b.jpg"});
        editor.addPhotos({"/a.jpg"});
        QCOMPARE(editor.photos(), (QStringList{"/a.jpg", "/b.jpg"}));
        editor.removePhoto("/a.jpg");
        QCOMPARE(editor.photos(), QStringList{"/b.jpg"});
    }

    // The insert succeeds, the link step fails: the retry updates the same item.
    void itemLinkFailureKeepsNewId()
    {
        FamilyPerson ann;
        ann.firstName = "Ann";
        const qint64 annId = DatabaseHelper::instance().familyTree().insertFamilyPerson(ann);
        const CustomCollection c = collection("Tools");
        // Aborts every insert into the link table, so the item's own insert can succeed while the
        // step after it fails.
        DatabaseHelper::instance().execute(
            "CREATE TRIGGER refuse_links BEFORE INSERT ON family_person_links BEGIN SELECT RAISE(ABORT, 'no'); END");
        CollectionItemEditorState editor(c, std::nullopt);
        editor.family()->load();
        land();
        editor.family()->setSelection({annId});
        QString failure;
        QVERIFY(editor.save({{"title", "Saw"}}, {}, [&](const QString &m) { failure = m; }));
        land();
        QVERIFY2(failure.startsWith("Could not save item: "), qPrintable(failure));
        DatabaseHelper::instance().execute("DROP TRIGGER refuse_links");
        bool saved = false;
        // The same editor saves again and must reuse the id from the first attempt; inserting
        // afresh would leave two items below.
        QVERIFY(editor.save({{"title", "Saw"}}, [&] { saved = true; }, {}));
        land();
        QVERIFY(saved);
        const QList<CustomCollectionItem> items = DatabaseHelper::instance().collections().getCustomCollectionItems(
            *c.id);
        QCOMPARE(items.size(), 1);
        QCOMPARE(DatabaseHelper::instance()
                     .personLinks()
                     .getFamilyPeopleForItem("custom_collection_item", QString::number(*items[0].id))
                     .size(),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestCollectionsState)
#include "tst_collections_state.moc"
