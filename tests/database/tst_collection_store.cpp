/*
 * Checks the storage of postcards, custom collections and their items by writing through the store
 * and reading back. An insert returns the new id, which a test copies into its own object so that
 * whole objects can be compared after a round trip. Lenient parsing is tested apart from the
 * stored tables, by handing hand-made rows to the fromMap functions. Each test function and data
 * row gets a fresh TestHome, and cleanup() also removes any test clock.
 */
#include "core/clock.h"
#include "core/sql/sql_error.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include <QTest>

class TestCollectionStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    CollectionStore store() { return DatabaseHelper::instance().collections(); }

    // Photos, documents and the creation time keep their defaults; the update time is explicit
    // because it decides the list order.
    CustomCollectionItem item(qint64 collectionId, const QString &title, qint64 updatedAt)
    {
        CustomCollectionItem i;
        i.collectionId = collectionId;
        i.values.insert(QStringLiteral("title"), title);
        i.updatedAtMilliseconds = updatedAt;
        return i;
    }

    // Keeps the order in which the store returns the items, so a comparison checks sorting as well
    // as membership.
    QStringList itemTitles(qint64 collectionId)
    {
        QStringList titles;
        for (const CustomCollectionItem &i : store().getCustomCollectionItems(collectionId))
            titles.append(i.title());
        return titles;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The test clock is set through a static call and would outlast the test. A failed
        // QCOMPARE leaves the test function early, but cleanup() still runs, so the reset belongs
        // here.
        Clock::setForTesting({});
        m_home.reset();
    }

    void postcardsLifeCycleAndOrder()
    {
        Postcard card;
        card.title = QStringLiteral("Harbour");
        card.year = QStringLiteral("1910");
        card.purchasePrice = 2.5;
        card.frontImagePath = QStringLiteral("front.jpg");
        const qint64 id = store().insertPostcard(card);
        // Without the assigned id, the whole-object comparisons below would fail.
        card.id = id;
        Postcard undated;
        undated.title = QStringLiteral("Alps");
        store().insertPostcard(undated);
        Postcard older;
        older.title = QStringLiteral("bridge");
        older.year = QStringLiteral("1905");
        store().insertPostcard(older);

        QList<Postcard> cards = store().getPostcards();
        QCOMPARE(cards.size(), 3);
        // Cards run by year, 1905 then 1910, and the one without a year comes last. "Alps" would
        // be first if the title or an empty year led the order.
        QCOMPARE(cards[0].title, QStringLiteral("bridge"));
        QCOMPARE(cards[1], card);
        QCOMPARE(cards[2].title, QStringLiteral("Alps"));

        card.backImagePath = QStringLiteral("back.jpg");
        card.estimatedValue = 9.0;
        QCOMPARE(store().updatePostcard(card), 1);
        // The card keeps its place, as neither its year nor its title has changed.
        QCOMPARE(store().getPostcards()[1], card);
        QCOMPARE(store().deletePostcard(id), 1);
        // Deleting an id that is already gone reports 0 rows and does not throw.
        QCOMPARE(store().deletePostcard(id), 0);
        QCOMPARE(store().getPostcards().size(), 2);
    }

    void collectionNamesAreUniqueUpToCase()
    {
        CustomCollection stamps;
        stamps.name = QStringLiteral("Stamps");
        stamps.enabledFields = {"title", "photos", "value"};
        stamps.createdAtMilliseconds = 1700000000000;
        const qint64 id = store().insertCustomCollection(stamps);
        stamps.id = id;

        CustomCollection again;
        again.name = QStringLiteral("STAMPS");
        // The names differ only in case, so the database refuses the second one.
        QVERIFY_THROWS_EXCEPTION(SqlError, store().insertCustomCollection(again));

        CustomCollection buttons;
        buttons.name = QStringLiteral("buttons");
        buttons.iconKey = QStringLiteral("star");
        store().insertCustomCollection(buttons);

        const QList<CustomCollection> collections = store().getCustomCollections();
        // The refused insert must leave no row behind.
        QCOMPARE(collections.size(), 2);
        // In byte order "Stamps" would come before "buttons", because capitals sort first; the
        // list ignores case.
        QCOMPARE(collections[0].name, QStringLiteral("buttons"));
        // Covers the full round trip, including the order of the enabled fields and the given
        // creation time.
        QCOMPARE(collections[1], stamps);
    }

    void collectionRowsAreReadLeniently_data()
    {
        QTest::addColumn<QString>("iconSql");
        QTest::addColumn<QString>("fieldsJson");
        QTest::addColumn<QString>("expectedIcon");
        QTest::addColumn<QStringList>("expectedFields");
        // The icon column holds SQL text, so strings carry their own quotes and NULL stands bare.
        // A NULL icon becomes "inventory", while an empty one is kept.
        QTest::newRow("null icon, list of fields") << "NULL"
                                                   << R"(["title","notes"])"
                                                   << "inventory" << QStringList{"title", "notes"};
        QTest::newRow("empty icon stays empty, object") << "''"
                                                        << "{}"
                                                        << "" << QStringList{};
        // Valid JSON that is not an array gives no fields, just like the malformed text below.
        QTest::newRow("bare string") << "'coins'"
                                     << R"("title")"
                                     << "coins" << QStringList{};
        QTest::newRow("malformed") << "'coins'"
                                   << "[\"title\","
                                   << "coins" << QStringList{};
        QTest::newRow("numbers in their text form") << "'coins'"
                                                    << "[1, \"a\", true]"
                                                    << "coins" << QStringList{"1", "a", "true"};
    }

    void collectionRowsAreReadLeniently()
    {
        QFETCH(QString, iconSql);
        QFETCH(QString, fieldsJson);
        // The schema forbids NULL icons; a row as an older file may hold it is read directly.
        const SqlRows rows = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT 4 AS id, 'X' AS name, %1 AS icon_key, ? AS enabled_fields_json, "
                           "12.9 AS created_at_milliseconds")
                .arg(iconSql),
            {fieldsJson});
        const CustomCollection collection = CustomCollection::fromMap(rows.first());
        QTEST(collection.iconKey, "expectedIcon");
        QTEST(collection.enabledFields, "expectedFields");
        // 12.9 loses its fraction and is not rounded to 13.
        QCOMPARE(collection.createdAtMilliseconds, 12);
    }

    void itemValuesAreReadLeniently()
    {
        // Built by hand with mismatched types: a number as text, a fractional time, broken JSON
        // and a NULL. There is no creation time at all, which must read as 0.
        const SqlRow row{{QStringLiteral("id"), 1},
                         {QStringLiteral("collection_id"), QStringLiteral("7")},
                         {QStringLiteral("values_json"),
                          QStringLiteral(R"({"title":"  Thimble ","date":null,"count":3})")},
                         {QStringLiteral("photo_paths_json"), QStringLiteral("not json")},
                         {QStringLiteral("document_paths_json"), SqlValue()},
                         {QStringLiteral("updated_at_milliseconds"), 5.7}};
        const CustomCollectionItem i = CustomCollectionItem::fromMap(row);
        QCOMPARE(i.collectionId, 7);
        QCOMPARE(i.title(), QStringLiteral("Thimble"));
        // A JSON null keeps its key with an empty string; a dropped key would return "missing"
        // here.
        QCOMPARE(i.values.value(QStringLiteral("date"), QStringLiteral("missing")), QString());
        QCOMPARE(i.values.value(QStringLiteral("count")), QStringLiteral("3"));
        QVERIFY(i.photoPaths.isEmpty() && i.documentPaths.isEmpty());
        QCOMPARE(i.updatedAtMilliseconds, 5);
        QCOMPARE(i.createdAtMilliseconds, 0);

        CustomCollectionItem untitled;
        QCOMPARE(untitled.title(), QStringLiteral("Untitled Item"));
        // A title of spaces is empty once trimmed, so it falls back like an absent one.
        untitled.values.insert(QStringLiteral("title"), QStringLiteral("   "));
        QCOMPARE(untitled.title(), QStringLiteral("Untitled Item"));
        // An array is valid JSON but has no keys, so the result is an empty map.
        QCOMPARE(CustomCollectionItem::decodeValues(SqlValue("[1,2]")), (QMap<QString, QString>()));
    }

    void itemsLifeCycleAndMove()
    {
        const qint64 first = store().insertCustomCollection(CustomCollection{.name = QStringLiteral("A")});
        const qint64 second = store().insertCustomCollection(CustomCollection{.name = QStringLiteral("B")});

        // Thimble and Bell share the time 100, so their order depends on the id alone. Coin sits
        // in the other collection and must not show up in the first list.
        CustomCollectionItem thimble = item(first, QStringLiteral("Thimble"), 100);
        thimble.photoPaths = {"/photos/thimble.jpg"};
        thimble.documentPaths = {"/docs/receipt.pdf"};
        thimble.id = store().insertCustomCollectionItem(thimble);
        const qint64 spoonId = store().insertCustomCollectionItem(item(first, QStringLiteral("Spoon"), 200));
        store().insertCustomCollectionItem(item(first, QStringLiteral("Bell"), 100));
        store().insertCustomCollectionItem(item(second, QStringLiteral("Coin"), 50));

        // Newest update first; equal times by higher id first.
        QCOMPARE(itemTitles(first), (QStringList{"Spoon", "Bell", "Thimble"}));
        QCOMPARE(store().getCustomCollectionItems(first).last(), thimble);

        thimble.values.insert(QStringLiteral("notes"), QStringLiteral("silver"));
        // An update stores the time given by the caller; 300 passes Spoon's 200 and moves Thimble
        // to the front.
        thimble.updatedAtMilliseconds = 300;
        QCOMPARE(store().updateCustomCollectionItem(thimble), 1);
        QCOMPARE(store().getCustomCollectionItems(first).first(), thimble);

        // Moving takes its time from the clock instead. The clock's 1,000,000 is stored as 1000, a
        // division by 1000, as from microseconds to milliseconds.
        Clock::setForTesting([] { return qint64(1000) * 1000; });
        QCOMPARE(store().moveCustomCollectionItem(second, spoonId), 1);
        // Spoon's new time of 1000 puts it ahead of Coin with 50.
        QCOMPARE(itemTitles(second), (QStringList{"Spoon", "Coin"}));
        QCOMPARE(store().getCustomCollectionItems(second).first().updatedAtMilliseconds, 1000);
        QCOMPARE(itemTitles(first), (QStringList{"Thimble", "Bell"}));
        // An unknown item id moves nothing and gives 0.
        QCOMPARE(store().moveCustomCollectionItem(second, 9999), 0);

        // The item is found by its id alone, although it has changed collections.
        QCOMPARE(store().deleteCustomCollectionItem(spoonId), 1);
        QCOMPARE(store().deleteCustomCollectionItem(spoonId), 0);
        QCOMPARE(itemTitles(second), QStringList{"Coin"});
    }
};

// These tests need an event-capable application object but no GUI, which this main() provides.
QTEST_GUILESS_MAIN(TestCollectionStore)
#include "tst_collection_store.moc"
