/*
 * Runs the keepsake store against a database and checks what lands in its tables. One templated
 * walk takes antiques and valuables through insert, read and update; separate tests cover read
 * order, failed writes, deletion, stale updates and the reading of prices. The tests reach the
 * store through the DatabaseHelper singleton, and where the store's own reads would hide a detail
 * they query the child tables with plain SQL. A TestHome is set up before each test and dropped
 * after it, so tests share no records on purpose.
 */
#include "core/sql/sql_error.h"
#include "database/database_helper.h"
#include "database/keepsake_store.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>

// Test data columns travel through QVariant, so both column types of the price test must be known
// to the meta type system.
Q_DECLARE_METATYPE(SqlValue)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Works for both record types because they share these field names. The id and the prices are left
// unset, as in a record that was not stored yet.
template <typename Record>
Record keepsake(const QString &title, const QString &year, QStringList images = {}, QStringList documents = {})
{
    Record record;
    record.title = title;
    record.year = year;
    record.imagePaths = std::move(images);
    record.documentPaths = std::move(documents);
    return record;
}

template <typename Record>
QStringList titles(const QList<Record> &records)
{
    QStringList list;
    for (const Record &r : records)
        list.append(r.title);
    return list;
}

// The child rows of one owner as "path@sort_order", in id order.
QStringList childRows(const QString &table, const QString &ownerColumn, const QString &pathColumn, qint64 ownerId)
{
    // Table and column names cannot be bound as SQL parameters, so they are put into the text and
    // must be plain literals from the tests. Only the owner id is bound.
    QStringList rows;
    for (const SqlRow &row :
         DatabaseHelper::instance().rawQuery(QStringLiteral(
                                                 "SELECT %1 AS path, sort_order FROM %2 WHERE %3 = ? ORDER BY id")
                                                 .arg(pathColumn, table, ownerColumn),
                                             {ownerId}))
        rows.append(row.text(u"path") + QLatin1Char('@') + row.text(u"sort_order"));
    return rows;
}

} // namespace

class TestKeepsakeStore : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init and cleanup can build and destroy it around each test, while
    // the test object itself lives on.
    std::unique_ptr<TestHome> m_home;
    // Asks the helper anew on each call, so no test carries a store over from an earlier home.
    KeepsakeStore store() { return DatabaseHelper::instance().keepsakes(); }

    // The same life cycle for both types, each on its own tables.
    template <typename Record, typename Insert, typename Get, typename Update>
    void checkLifeCycle(Insert insert, Get get, Update update, const QString &prefix)
    {
        // The prefix yields all child names: "antique" gives antique_images, antique_documents and
        // the owner column antique_id.
        const QString images = prefix + QStringLiteral("_images");
        const QString documents = prefix + QStringLiteral("_documents");
        const QString owner = prefix + QStringLiteral("_id");

        Record record = keepsake<Record>(QStringLiteral("Clock"), QStringLiteral("1890s"), {"a.jpg", "b.jpg", "c.jpg"},
                                         {"receipt.pdf", "appraisal.pdf"});
        record.id = 999; // ignored by the insert
        record.purchasePrice = 12.5;
        record.condition = QStringLiteral("Good");
        record.valuationDate = QStringLiteral("spring 2020");
        const qint64 id = insert(record);
        // A failing check returns from this helper only, so the calling test still runs its own
        // last check.
        QVERIFY(id > 0 && id != 999);

        QList<Record> all = get();
        QCOMPARE(all.size(), 1);
        // The whole record is compared, so the expected one has to take over the id that the
        // insert handed out.
        record.id = id;
        QCOMPARE(all.first(), record);

        // Covers a reordering and a removal in one update: b.jpg goes, and c.jpg moves from place
        // 2 to place 0.
        record.imagePaths = {"c.jpg", "a.jpg"};
        record.documentPaths = {"appraisal.pdf"};
        record.estimatedValue = 300.0;
        QCOMPARE(update(record), 1);
        // The rows are listed by id, so this shows both that they were written in list order and
        // that sort_order counts from 0 without a gap.
        QCOMPARE(childRows(images, owner, "image_path", id), (QStringList{"c.jpg@0", "a.jpg@1"}));
        QCOMPARE(childRows(documents, owner, "document_path", id), QStringList{"appraisal.pdf@0"});
        QCOMPARE(get().first(), record);

        // A null year and empty lists must be accepted, and empty lists must leave no child rows
        // behind.
        const qint64 bare = insert(keepsake<Record>(QStringLiteral("Bare"), QString()));
        QVERIFY(childRows(images, owner, "image_path", bare).isEmpty());
        QCOMPARE(get().size(), 2);
    }

private slots:
    // Qt Test calls this before each test function and, for the price test, before each data row.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void antiquesLifeCycle()
    {
        checkLifeCycle<Antique>([&](const Antique &a) { return store().insertAntique(a); },
                                [&] { return store().getAntiques(); },
                                [&](const Antique &a) { return store().updateAntique(a); }, QStringLiteral("antique"));
        // The walk leaves two antiques behind, so an empty list here shows that the types do not
        // share a table.
        QVERIFY(store().getValuables().isEmpty());
    }

    void valuablesLifeCycle()
    {
        checkLifeCycle<Valuable>([&](const Valuable &v) { return store().insertValuable(v); },
                                 [&] { return store().getValuables(); },
                                 [&](const Valuable &v) { return store().updateValuable(v); },
                                 QStringLiteral("valuable"));
        QVERIFY(store().getAntiques().isEmpty());
    }

    void datedRecordsComeFirst()
    {
        // The pairs deduce to const char pointers, which gives the list one element type although
        // the texts differ in length.
        for (const auto &[title, year] :
             {std::pair{"Vase", "1901"}, std::pair{"undated b", ""}, std::pair{"lamp", "1890s"},
              std::pair{"Undated A", ""}, std::pair{"Anvil", "1890s"}})
            store().insertValuable(keepsake<Valuable>(QString::fromLatin1(title), QString::fromLatin1(year)));
        // The years compare as text, "1890s" before "1901", and equal years fall back to the
        // title. An empty year would sort first as text, yet it has to come last.
        QCOMPARE(titles(store().getValuables()), (QStringList{"Anvil", "lamp", "Vase", "Undated A", "undated b"}));
    }

    void childRowsAreReadInOrderWithoutBlanks()
    {
        const qint64 id = store().insertAntique(keepsake<Antique>(QStringLiteral("Chair"), QStringLiteral("1850")));
        // Written past the store to get a blank path and a repeated sort_order. The numbered ?1
        // lets a single bound id serve all four rows.
        DatabaseHelper::instance().execute(
            QStringLiteral("INSERT INTO antique_images (antique_id, image_path, sort_order) VALUES "
                           "(?1, 'late.jpg', 5), (?1, '', 0), (?1, 'first.jpg', 1), (?1, 'second.jpg', 1)"),
            {id});
        // The two rows with sort_order 1 keep their insertion order, and the blank path is dropped
        // although its 0 would put it first.
        QCOMPARE(store().getAntiques().first().imagePaths, (QStringList{"first.jpg", "second.jpg", "late.jpg"}));
    }

    void failedInsertLeavesNoRows()
    {
        // RAISE(ABORT) takes back only the statement that raised it, so the owner row and ok.jpg
        // vanish only if the store wraps the whole insert in a transaction.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON antique_images WHEN NEW.image_path = 'bad.jpg' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(SqlError, store().insertAntique(keepsake<Antique>(QStringLiteral("Desk"), QString(),
                                                                                   {"ok.jpg", "bad.jpg"})));
        auto count = [](const char *table) {
            return DatabaseHelper::instance()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
                .integer();
        };
        QCOMPARE(count("antiques"), 0);
        QCOMPARE(count("antique_images"), 0);

        // A failed update keeps the old record and its images.
        const qint64 id = store().insertAntique(keepsake<Antique>(QStringLiteral("Desk"), QString(), {"ok.jpg"}));
        // Read back rather than built anew, so that the copy carries the id the update needs.
        Antique changed = store().getAntiques().first();
        changed.title = QStringLiteral("Writing desk");
        // The first path passes the trigger and the second is refused, so the update fails when
        // part of its work may already be done.
        changed.imagePaths = {"new.jpg", "bad.jpg"};
        QVERIFY_THROWS_EXCEPTION(SqlError, store().updateAntique(changed));
        const Antique kept = store().getAntiques().first();
        QCOMPARE(kept.title, QStringLiteral("Desk"));
        QCOMPARE(kept.imagePaths, QStringList{"ok.jpg"});
        QCOMPARE(*kept.id, id);
    }

    void deleteRemovesRowsButNotFilesOrLinks()
    {
        // A real file, since the test must show that deleting the record leaves the image on disk.
        const QString image = m_home->writeFile(QStringLiteral("Antiques/Images/a.jpg"), "jpeg");
        const qint64 id = store().insertAntique(
            keepsake<Antique>(QStringLiteral("Trunk"), QString(), {image}, {"deed.pdf"}));
        DatabaseHelper::instance().execute(QStringLiteral(
                                               "INSERT INTO family_person_links (person_id, item_type, item_key) "
                                               "VALUES (1, 'antique', ?)"),
                                           {QString::number(id)});

        QCOMPARE(store().deleteAntique(id), 1);
        // The count of deleted rows tells the cases apart: 1 for a record that was there, 0 for
        // one already gone.
        QCOMPARE(store().deleteAntique(id), 0);
        QVERIFY(store().getAntiques().isEmpty());
        QVERIFY(childRows("antique_images", "antique_id", "image_path", id).isEmpty());
        QVERIFY(childRows("antique_documents", "antique_id", "document_path", id).isEmpty());
        QVERIFY(QFile::exists(image));
        QCOMPARE(
            DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM family_person_links")).integer(), 1);
    }

    // An editor still holding a record that was deleted meanwhile: nothing is written under
    // its id, and 0 tells that the record no longer exists.
    void updateOfADeletedRecordWritesNothing()
    {
        const qint64 antiqueId = store().insertAntique(
            keepsake<Antique>(QStringLiteral("Clock"), QString(), {"a.jpg"}));
        // The copy must be read before the delete, as it plays the record that the editor still
        // holds.
        const Antique antique = store().getAntiques().first();
        store().deleteAntique(antiqueId);
        QCOMPARE(store().updateAntique(antique), 0);
        QVERIFY(childRows("antique_images", "antique_id", "image_path", antiqueId).isEmpty());

        // This one has a document too, so both kinds of child rows are checked for a stray write.
        const qint64 valuableId = store().insertValuable(
            keepsake<Valuable>(QStringLiteral("Ring"), QString(), {"r.jpg"}, {"appraisal.pdf"}));
        const Valuable valuable = store().getValuables().first();
        store().deleteValuable(valuableId);
        QCOMPARE(store().updateValuable(valuable), 0);
        QVERIFY(childRows("valuable_images", "valuable_id", "image_path", valuableId).isEmpty());
        QVERIFY(childRows("valuable_documents", "valuable_id", "document_path", valuableId).isEmpty());
    }

    void pricesAreReadLeniently_data()
    {
        QTest::addColumn<SqlValue>("stored");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("text number") << SqlValue("12.50") << std::optional<double>(12.5);
        // Unreadable text must give an empty optional, not 0, which would pass for a real price.
        QTest::newRow("text that is not a number") << SqlValue("about twelve") << std::optional<double>();
        QTest::newRow("null") << SqlValue() << std::optional<double>();
        QTest::newRow("integer") << SqlValue(40) << std::optional<double>(40.0);
    }

    void pricesAreReadLeniently()
    {
        QFETCH(SqlValue, stored);
        QFETCH(std::optional<double>, expected);
        // Title and year are missing from the row on purpose: absent columns must read as empty,
        // not fail. Both prices get the same stored value, so one data row checks the two fields.
        const SqlRow row{{QStringLiteral("id"), 3},
                         {QStringLiteral("purchase_price"), stored},
                         {QStringLiteral("estimated_value"), stored}};
        const Antique antique = Antique::fromMap(row);
        QCOMPARE(antique.purchasePrice, expected);
        QCOMPARE(antique.estimatedValue, expected);
        QCOMPARE(antique.title, QString());
    }
};

// Needs no display, as it creates a QCoreApplication. The moc include after it is required because
// the class is declared in a source file.
QTEST_GUILESS_MAIN(TestKeepsakeStore)
#include "tst_keepsake_store.moc"
