/*
 * Checks that six record types, spread over four stores, reject an update when the record has no
 * id. Each data row pairs a callable that attempts one such update with the exact error text
 * expected. The single test body runs the callable in a new home, compares the message and then
 * confirms that the catalog was not opened.
 */
#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "database/keepsake_store.h"
#include "database/sports_card_store.h"
#include "support/test_home.h"

#include <QTest>

#include <functional>

using UpdateWithoutId = std::function<void(DatabaseHelper &)>;
// Qt's metatype system must know the type before it can serve as a test data column.
Q_DECLARE_METATYPE(UpdateWithoutId)

// Every store family refuses to update a record that has no id, and does so before the
// catalog is touched at all: on a fresh home the catalog file is not even opened.
class TestStoreUpdates : public QObject {
    Q_OBJECT

private slots:
    void updateWithoutIdWritesNothing_data()
    {
        // Rows must match this column type exactly, so each lambda is wrapped in UpdateWithoutId
        // rather than streamed bare.
        QTest::addColumn<UpdateWithoutId>("update");
        QTest::addColumn<QString>("message");

        QTest::newRow("antique") << UpdateWithoutId([](DatabaseHelper &db) {
            Antique antique;
            antique.title = QStringLiteral("Clock");
            antique.imagePaths = {"a.jpg"};
            db.keepsakes().updateAntique(antique);
        }) << "An antique ID is required for updates.";
        QTest::newRow("valuable") << UpdateWithoutId([](DatabaseHelper &db) {
            Valuable valuable;
            valuable.documentPaths = {"receipt.pdf"};
            db.keepsakes().updateValuable(valuable);
        }) << "A valuable ID is required for updates.";
        QTest::newRow("postcard") << UpdateWithoutId([](DatabaseHelper &db) {
            db.collections().updatePostcard(Postcard{.title = QStringLiteral("Harbour")});
        }) << "A postcard ID is required for updates.";
        // The collection id is set, which must not count as the item's own id.
        QTest::newRow("custom collection item") << UpdateWithoutId([](DatabaseHelper &db) {
            db.collections().updateCustomCollectionItem(CustomCollectionItem{.collectionId = 1});
        }) << "An item ID is required.";
        QTest::newRow("sports card") << UpdateWithoutId([](DatabaseHelper &db) {
            SportsCard card;
            card.status = QStringLiteral("Owned");
            db.sportsCards().updateSportsCard(card);
        }) << "Sports card catalog ID required.";
        QTest::newRow("document") << UpdateWithoutId([](DatabaseHelper &db) {
            db.documents().updateDocument(DocumentRecord{.title = QStringLiteral("Deed")});
        }) << "A document ID is required.";
    }

    void updateWithoutIdWritesNothing()
    {
        QFETCH(UpdateWithoutId, update);
        QFETCH(QString, message);
        // Created for each row and before the helper is used; a catalog opened by an earlier row
        // would spoil the last check.
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        try {
            update(db);
            // Reached only if nothing was thrown. Only ArgumentError is caught, so another
            // exception type fails the test too.
            QFAIL("the update was accepted");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), message);
        }
        QVERIFY(!db.databasePath());
    }
};

QTEST_GUILESS_MAIN(TestStoreUpdates)
#include "tst_store_updates.moc"
