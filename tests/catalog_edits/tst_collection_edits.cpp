/*
 * Runs the catalog edit functions against the database behind DatabaseHelper::instance() and
 * checks what they leave there. A typical case prepares rows, calls an edit function, then reads
 * the outcome back through a store or raw SQL, so a wrong write shows even when the call itself
 * returns normally. Cases share no state of their own beyond the TestHome, which is built before
 * each case and each data row and destroyed afterwards. The main rules checked are that family
 * links change as one unit, that a backup copy precedes a change, and that saving a record that is
 * gone fails without writing.
 */
#include "catalog_edits/card_edits.h"
#include "catalog_edits/coin_edits.h"
#include "catalog_edits/collection_edits.h"
#include "catalog_edits/keepsake_edits.h"
#include "core/errors.h"
#include "database/coin_store.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "database/keepsake_store.h"
#include "database/person_link_store.h"
#include "database/sports_card_store.h"
#include "models/antique.h"
#include "models/valuable.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace catalog_edits;

namespace {

// Returns the new row's id. Callers create people in the order they later index them: linkRows
// sorts by person id, so the checks on positions 0 and 1 need ids that rise with each insert.
qint64 person(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// The role and creation time are kept beside the person because they tell a link that was left
// alone from one that was removed and written again.
struct LinkRow {
    qint64 person;
    QString role;
    qint64 created;
};

// Reads the link table directly, so the checks see the raw role and time. The id is bound as text
// because the tests save item keys as strings, such as "7".
QList<LinkRow> linkRows(const QString &type, qint64 id)
{
    QList<LinkRow> rows;
    for (const SqlRow &row : DatabaseHelper::instance().rawQuery(
             QStringLiteral("SELECT person_id, role, created_at_milliseconds FROM family_person_links WHERE "
                            "item_type = ? AND item_key = ? ORDER BY person_id"),
             {type, QString::number(id)}))
        rows.append({row.integer(QStringLiteral("person_id")), row.text(QStringLiteral("role")),
                     row.integer(QStringLiteral("created_at_milliseconds"))});
    return rows;
}

// The database() call is made for its effect, its result being dropped, before the folder is asked
// for.
QString backupsFolder()
{
    DatabaseHelper::instance().database();
    return FamilyMergeStore::backupsFolder();
}

// A folder that does not exist yields an empty list, not an error.
QStringList backups()
{
    return QDir(backupsFolder()).entryList(QDir::Files, QDir::Name);
}

// Every row of the tables the copy-first edits write, in row order.
SqlRows collectionRows()
{
    SqlRows rows;
    // Each name fills both places of %1: the FROM clause, where SQL accepts no bound parameter,
    // and a table_name column that keeps equal-looking rows of different tables apart. The fixed
    // table order and the rowid order make two snapshots comparable with ==. A copy-first edit
    // that writes a further table needs that table added here.
    for (const char *table :
         {"antiques", "antique_images", "antique_documents", "valuables", "valuable_images", "valuable_documents",
          "postcards", "imported_coins", "sports_card_sets", "sports_card_catalog", "sports_card_collection"})
        rows.append(DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT '%1' AS table_name, * FROM %1 ORDER BY rowid").arg(QLatin1String(table))));
    return rows;
}

// Category, year and mint are fixed, so two coins made with the same series differ only in status.
ImportedCoin coin(const QString &series, const QString &status)
{
    ImportedCoin c;
    c.category = QStringLiteral("Cent");
    c.series = series;
    c.year = QStringLiteral("1909");
    c.mint = QStringLiteral("S");
    c.status = status;
    return c;
}

// One set holding one card; the key is what the removal edit later uses to name the set.
SportsCardSetInstall cardSet(const QString &key)
{
    SportsCardSetInstall set;
    set.sourceKey = key;
    set.sport = QStringLiteral("Baseball");
    set.year = QStringLiteral("2021");
    set.brand = QStringLiteral("Brand");
    set.setName = QStringLiteral("Base");
    SportsCard card;
    card.cardNumber = QStringLiteral("1");
    card.player = QStringLiteral("Player One");
    set.cards = {card};
    return set;
}

} // namespace

// Qt Test runs each private slot as a case, apart from init, cleanup and the _data slots. A _data
// slot fills the table for the case of the same name, which then runs once per row, with init and
// cleanup around every row.
class TestCollectionEdits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    // Destroys the old home before the next init builds another. Without this, the assignment in
    // init would construct the new TestHome while the old one was still alive.
    void cleanup() { m_home.reset(); }

    void linkDifferences()
    {
        // The same people in another order count as no change.
        const FamilyLinkDifference none = familyLinkDifference({1, 2, 3}, {3, 2, 1});
        QVERIFY(none.unlink.isEmpty() && none.link.isEmpty());
        // Person 2 is in both lists and is left out of both results; 1 is only in the old list, so
        // it is unlinked, and 5 only in the new one, so it is linked.
        const FamilyLinkDifference swap = familyLinkDifference({1, 2}, {2, 5});
        QCOMPARE(swap.unlink, QList<qint64>{1});
        QCOMPARE(swap.link, QList<qint64>{5});
    }

    void saveModes()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 ann = person("Ann", "Berg");
        const qint64 bob = person("Bob", "Berg");
        const qint64 cy = person("Cy", "Berg");
        PersonLinkStore links = db.personLinks();
        // The same two links are made under two item types, so each mode gets an item of its own
        // to work on.
        for (const QString &type : {QStringLiteral("antique"), QStringLiteral("valuable")}) {
            links.linkFamilyPersonToItem(ann, type, "7");
            links.linkFamilyPersonToItem(bob, type, "7");
        }
        // Marks every existing link with values a new link would not get: new ones carry the role
        // "Associated" and a current time. A row that still shows 5 and "Owner" is therefore the
        // original row.
        db.execute(QStringLiteral("UPDATE family_person_links SET created_at_milliseconds = 5, role = 'Owner'"));
        // Replace writes the links anew even though the people are unchanged, so both marks must
        // be gone.
        saveFamilyConnections(db, FamilyLinkMode::Replace, "antique", "7", {ann, bob});
        for (const LinkRow &row : linkRows("antique", 7))
            QVERIFY(row.created != 5 && row.role == "Associated");
        // The same people in reverse order give an empty difference, so no row may be touched.
        saveFamilyConnections(db, FamilyLinkMode::Difference, "valuable", "7", {bob, ann});
        for (const LinkRow &row : linkRows("valuable", 7))
            QVERIFY(row.created == 5 && row.role == "Owner");
        // Ann goes, Cy comes and Bob stays: Bob's row must keep its mark while Cy's is a new
        // "Associated" link.
        saveFamilyConnections(db, FamilyLinkMode::Difference, "valuable", "7", {bob, cy});
        const QList<LinkRow> after = linkRows("valuable", 7);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].person, bob);
        QCOMPARE(after[0].created, 5);
        QCOMPARE(after[1].person, cy);
        QCOMPARE(after[1].role, QStringLiteral("Associated"));
    }

    // The removals of a save run before its additions: an addition refused after them
    // must take the removals back with it.
    void refusedLinkKeepsEveryLink_data()
    {
        // The mode is stored as an int and cast back to FamilyLinkMode at the call.
        QTest::addColumn<int>("mode");
        QTest::newRow("difference") << int(FamilyLinkMode::Difference);
        QTest::newRow("replace") << int(FamilyLinkMode::Replace);
    }
    void refusedLinkKeepsEveryLink()
    {
        QFETCH(int, mode);
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 ann = person("Ann", "Berg");
        const qint64 bob = person("Bob", "Berg");
        const qint64 cy = person("Cy", "Berg");
        db.personLinks().linkFamilyPersonToItem(ann, "postcard", "3");
        db.personLinks().linkFamilyPersonToItem(bob, "postcard", "3");
        db.execute(QStringLiteral("UPDATE family_person_links SET created_at_milliseconds = 5, role = 'Owner'"));
        // Refuses only Cy's link. ABORT undoes just the failing INSERT and leaves earlier
        // statements of an open transaction in place, so the removed links return only if the save
        // rolls back its whole work. Cy's id is written into the text because SQLite allows no
        // bound parameters inside a trigger.
        db.execute(QStringLiteral("CREATE TRIGGER refuse_cy BEFORE INSERT ON family_person_links "
                                  "WHEN NEW.person_id = %1 BEGIN SELECT RAISE(ABORT, 'links refused'); END")
                       .arg(cy));
        // Ann is missing from the new list, so both modes have a removal to take back; Replace
        // also removes Bob before it reaches Cy.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 saveFamilyConnections(db, FamilyLinkMode(mode), "postcard", "3", {bob, cy}));
        const QList<LinkRow> after = linkRows("postcard", 3);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0].person, ann);
        QCOMPARE(after[1].person, bob);
        // The marks prove that these are the original rows, not links added again after the
        // failure.
        for (const LinkRow &row : after)
            QVERIFY(row.created == 5 && row.role == "Owner");
    }

    // Each edit of a collection record copies the catalog first; while no copy can be
    // written it fails and writes nothing, and once copies work again it writes one with its
    // reason and makes the change.
    void copyComesFirst_data()
    {
        QTest::addColumn<QString>("edit");
        // The reason is the ending of the copy's file name. It has its own column because it
        // cannot be derived from the edit name: "coin status" gives "before_status_change".
        QTest::addColumn<QString>("reason");
        QTest::newRow("antique add") << "antique add"
                                     << "before_antique_add";
        QTest::newRow("antique update") << "antique update"
                                        << "before_antique_update";
        QTest::newRow("antique delete") << "antique delete"
                                        << "before_antique_delete";
        QTest::newRow("valuable add") << "valuable add"
                                      << "before_valuable_add";
        QTest::newRow("valuable delete") << "valuable delete"
                                         << "before_valuable_delete";
        QTest::newRow("postcard add") << "postcard add"
                                      << "before_postcard_add";
        QTest::newRow("postcard update") << "postcard update"
                                         << "before_postcard_update";
        QTest::newRow("postcard delete") << "postcard delete"
                                         << "before_postcard_delete";
        QTest::newRow("coin edit") << "coin edit"
                                   << "before_coin_edit";
        QTest::newRow("coin status") << "coin status"
                                     << "before_status_change";
        QTest::newRow("card set removal") << "card set removal"
                                          << "before_remove_sports_card_set";
    }
    void copyComesFirst()
    {
        QFETCH(QString, edit);
        QFETCH(QString, reason);
        DatabaseHelper &db = DatabaseHelper::instance();
        // The starting records are written through the stores, not the edit functions. An edit
        // function would make a backup copy here, which would create the folder the blocking file
        // needs to replace and upset the count of copies at the end.
        KeepsakeStore keepsakes(db);
        Antique antique;
        antique.title = QStringLiteral("Clock");
        antique.imagePaths = {QStringLiteral("/k/clock.jpg")};
        antique.id = keepsakes.insertAntique(antique);
        Valuable valuable;
        valuable.title = QStringLiteral("Ring");
        valuable.id = keepsakes.insertValuable(valuable);
        Postcard postcard;
        postcard.title = QStringLiteral("Harbour");
        postcard.id = db.collections().insertPostcard(postcard);
        const ImportedCoin stored = coin(QStringLiteral("Lincoln Wheat Cents"), QStringLiteral("Need"));
        db.coins().replaceImportedCoins({stored});
        db.sportsCards().importSportsCardSet(cardSet(QStringLiteral("k1")));

        // Carries out the one edit named by the data row. It is called twice, first refused and
        // then allowed, and builds its changed records anew each time, so both attempts ask for
        // the same change. A record with an id is updated and one without is added: "changed"
        // keeps the stored antique's id, while "fresh" has none.
        const auto run = [&] {
            KeepsakeRecord changed = antique;
            changed.title = QStringLiteral("Mantel clock");
            Postcard changedCard = postcard;
            changedCard.title = QStringLiteral("Old harbour");
            ImportedCoin changedCoin = stored;
            changedCoin.grade = QStringLiteral("VF");
            KeepsakeRecord fresh;
            fresh.title = QStringLiteral("New");
            if (edit == "antique add")
                saveKeepsake(db, KeepsakeKind::Antique, fresh);
            else if (edit == "antique update")
                saveKeepsake(db, KeepsakeKind::Antique, changed);
            else if (edit == "antique delete")
                deleteKeepsake(db, KeepsakeKind::Antique, *antique.id);
            else if (edit == "valuable add")
                saveKeepsake(db, KeepsakeKind::Valuable, fresh);
            else if (edit == "valuable delete")
                deleteKeepsake(db, KeepsakeKind::Valuable, *valuable.id);
            else if (edit == "postcard add")
                savePostcard(db, Postcard{});
            else if (edit == "postcard update")
                savePostcard(db, changedCard);
            else if (edit == "postcard delete")
                deletePostcard(db, *postcard.id);
            else if (edit == "coin edit")
                saveImportedCoin(db, stored, changedCoin);
            else if (edit == "coin status")
                setImportedCoinStatus(db, stored, QStringLiteral("Owned"));
            else if (edit == "card set removal")
                removeCardSetAfterCopy(db, QStringLiteral("k1"));
            else
                QFAIL("unknown edit");
        };

        // Taken after the setup, so any later difference comes from the edit alone.
        const SqlRows before = collectionRows();
        // A file where the Backups folder belongs makes every copy fail.
        QFile blocker(backupsFolder());
        // Opening for writing creates the file. It fails if a folder already has that name, so
        // this also confirms that the setup made no Backups folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, run());
        QVERIFY(collectionRows() == before);

        // The blocking file has to go before the second attempt, or that one would be refused as
        // well.
        QVERIFY(QFile::remove(backupsFolder()));
        run();
        QVERIFY(collectionRows() != before);
        const QStringList copies = backups();
        // Exactly one copy: the refused attempt left none behind, and the edit made no more than
        // one.
        QCOMPARE(copies.size(), 1);
        // For the "coin edit" row the name must end in "_before_coin_edit.db"; on failure the
        // actual name is printed.
        QVERIFY2(copies.first().endsWith(QStringLiteral("_%1.db").arg(reason)), qPrintable(copies.first()));
    }

    void missingRecordsFail_data()
    {
        QTest::addColumn<QString>("edit");
        // The full error text is compared, so a change of wording in the edit functions has to be
        // made here too.
        QTest::addColumn<QString>("message");
        QTest::newRow("antique") << "antique"
                                 << "This antique no longer exists.";
        QTest::newRow("antique deleted meanwhile") << "antique deleted meanwhile"
                                                   << "This antique no longer exists.";
        QTest::newRow("valuable") << "valuable"
                                  << "This valuable no longer exists.";
        QTest::newRow("postcard") << "postcard"
                                  << "This postcard no longer exists.";
        QTest::newRow("collection item") << "collection item"
                                         << "This item no longer exists.";
        QTest::newRow("coin") << "coin"
                              << "The coin record could not be located.";
    }
    void missingRecordsFail()
    {
        QFETCH(QString, edit);
        QFETCH(QString, message);
        DatabaseHelper &db = DatabaseHelper::instance();
        KeepsakeRecord record;
        // No record has been stored yet, so id 41 matches nothing; having an id at all makes the
        // save an update instead of an insert.
        record.id = 41;
        record.title = QStringLiteral("Gone");
        Postcard postcard;
        postcard.id = 41;
        CustomCollectionItem item;
        item.id = 41;
        item.collectionId = 1;
        // Stays empty if nothing is thrown, and the comparison with the message then fails the
        // case.
        QString failure;
        if (edit == "antique deleted meanwhile") {
            // The editor still holds the record, with its pictures and papers, after the
            // antique was deleted elsewhere.
            record.id.reset();
            record.imagePaths = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
            record.documentPaths = {QStringLiteral("deed.pdf")};
            // With the id cleared, this save inserts the antique. The record keeps the returned id
            // past the delete, so the save further down is an update of a row that is gone.
            record.id = saveKeepsake(db, KeepsakeKind::Antique, record);
            deleteKeepsake(db, KeepsakeKind::Antique, *record.id);
            record.title = QStringLiteral("Changed");
            // Gives the late save picture rows to write. An update that stored them before
            // noticing the missing antique would leave rows in antique_images, which the final
            // check for empty tables would catch.
            record.imagePaths.append(QStringLiteral("c.jpg"));
        }
        try {
            if (edit == "antique" || edit == "antique deleted meanwhile")
                saveKeepsake(db, KeepsakeKind::Antique, record);
            else if (edit == "valuable")
                saveKeepsake(db, KeepsakeKind::Valuable, record);
            else if (edit == "postcard")
                savePostcard(db, postcard);
            else if (edit == "collection item")
                saveCustomCollectionItem(db, item);
            else
                saveImportedCoin(db, coin(QStringLiteral("Nowhere"), QStringLiteral("Need")),
                                 coin(QStringLiteral("Nowhere"), QStringLiteral("Owned")));
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        QCOMPARE(failure, message);
        // Holds for the deleted antique as well: its delete must have cleared the picture and
        // document rows, and the failed save must not have put them back.
        QVERIFY(collectionRows().isEmpty());
    }

    // Follows one item through its life: added, changed, moved to a second collection and deleted.
    void collectionItems()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        CustomCollection first;
        first.name = QStringLiteral("Stamps");
        first.enabledFields = {QStringLiteral("title")};
        const qint64 firstId = createCustomCollection(db, first);
        CustomCollection second = first;
        second.name = QStringLiteral("Buttons");
        const qint64 secondId = createCustomCollection(db, second);
        QVERIFY(firstId != secondId);

        CustomCollectionItem item;
        item.collectionId = firstId;
        item.values = {{QStringLiteral("title"), QStringLiteral("Penny Black")}};
        // Storing the returned id turns the next save into an update, which must return the same
        // id and leave a single item in the collection.
        item.id = saveCustomCollectionItem(db, item);
        item.values = {{QStringLiteral("title"), QStringLiteral("Penny Red")}};
        QCOMPARE(saveCustomCollectionItem(db, item), *item.id);
        const QList<CustomCollectionItem> stored = db.collections().getCustomCollectionItems(firstId);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].title(), QStringLiteral("Penny Red"));

        moveCustomCollectionItem(db, *item.id, secondId);
        QVERIFY(db.collections().getCustomCollectionItems(firstId).isEmpty());
        QCOMPARE(db.collections().getCustomCollectionItems(secondId).size(), 1);
        // The delete goes by item id alone, so it finds the item in the second collection although
        // the local copy still names the first.
        deleteCustomCollectionItem(db, *item.id);
        QVERIFY(db.collections().getCustomCollectionItems(secondId).isEmpty());
    }

    // Deleting an item takes its family connections with it, and only its own: a person's
    // links to another item of the same kind stay.
    void deletingAnItemRemovesItsLinks_data()
    {
        // These strings serve both as the switch inside the test and as the item type stored with
        // the links, so they must match what the delete functions use; a custom item's type is
        // "custom_collection_item".
        QTest::addColumn<QString>("type");
        QTest::newRow("antique") << "antique";
        QTest::newRow("valuable") << "valuable";
        QTest::newRow("postcard") << "postcard";
        QTest::newRow("collection item") << "custom_collection_item";
    }
    void deletingAnItemRemovesItsLinks()
    {
        QFETCH(QString, type);
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("Lind"));
        const qint64 bo = person(QStringLiteral("Bo"), QStringLiteral("Lind"));
        qint64 collectionId = 0;
        // Creates one item of the kind under test through the edit functions and returns its id.
        const auto make = [&](const QString &title) -> qint64 {
            if (type == "antique" || type == "valuable") {
                KeepsakeRecord record;
                record.title = title;
                return saveKeepsake(db, type == "antique" ? KeepsakeKind::Antique : KeepsakeKind::Valuable, record);
            }
            if (type == "postcard") {
                Postcard postcard;
                postcard.title = title;
                return savePostcard(db, postcard);
            }
            // Zero means no collection exists yet. The first call creates it and the second reuses
            // it, so the deleted and the kept item are neighbours in one collection.
            if (!collectionId) {
                CustomCollection collection;
                collection.name = QStringLiteral("Stamps");
                collection.enabledFields = {QStringLiteral("title")};
                collectionId = createCustomCollection(db, collection);
            }
            CustomCollectionItem item;
            item.collectionId = collectionId;
            item.values = {{QStringLiteral("title"), title}};
            return saveCustomCollectionItem(db, item);
        };
        const qint64 gone = make(QStringLiteral("Gone"));
        const qint64 kept = make(QStringLiteral("Kept"));
        // Ada is linked to both items and Bo only to the one to be deleted. A delete that removed
        // links by person instead of by item would also take Ada's link to the kept item.
        saveFamilyConnections(db, FamilyLinkMode::Replace, type, QString::number(gone), {ada, bo});
        saveFamilyConnections(db, FamilyLinkMode::Replace, type, QString::number(kept), {ada});
        // Confirms the links exist first; otherwise finding none after the delete would prove
        // nothing.
        QCOMPARE(linkRows(type, gone).size(), 2);

        if (type == "antique")
            deleteKeepsake(db, KeepsakeKind::Antique, gone);
        else if (type == "valuable")
            deleteKeepsake(db, KeepsakeKind::Valuable, gone);
        else if (type == "postcard")
            deletePostcard(db, gone);
        else
            deleteCustomCollectionItem(db, gone);

        QVERIFY(linkRows(type, gone).isEmpty());
        QCOMPARE(linkRows(type, kept).size(), 1);
        // Looks from the people's side too: the two of them together must lead to the kept item
        // only, with no key left for the deleted one.
        QCOMPARE(db.personLinks().getItemKeysForFamilyPeople(type, {ada, bo}), QStringList{QString::number(kept)});
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCollectionEdits)
#include "tst_collection_edits.moc"
