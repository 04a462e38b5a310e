/*
 * Compares the hand-written declarations of catalog tables and columns with the catalog that the
 * code really creates. freshColumns() reads the real side from SQLite as "table.column" texts, and
 * the tests look the declared names up in that set. Paths and entities are checked in both
 * directions, so a new table or path-like column fails until it is declared, and a declaration
 * fails once its column is gone. Search columns are only checked for existence.
 */
#include "database/catalog_declarations.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_store.h"
#include "database/received_item_store.h"
#include "support/test_home.h"

#include <QSet>
#include <QTest>

// Walks a fresh catalog (with the tables made on demand) against the declaration of what
// cuts across tables: a path column nobody declared is photo data a move would leave
// behind, a declared column that no longer exists is a stale declaration.
class TestCatalogDeclarations : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // "table.column" of every column of the fresh catalog.
    QSet<QString> freshColumns()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        // These calls create the tables that a new catalog does not have yet. Without them,
        // declarations naming their columns would look stale, and their own path columns would go
        // unchecked.
        db.relocation().ensurePhotoRelocationIdentityTable();
        OnDemandTables::ensureVisualEmbeddingsTable(db);
        OnDemandTables::ensureLocationProvenanceTables(db);
        OnDemandTables::ensureVideoCatalogTables(db);
        OnDemandTables::ensureStoryTables(db);
        ReceivedItemStore(db).ensureDocumentPagesTable();
        FingerprintStore(db).getExactDuplicateSignatures(); // made on demand
        QSet<QString> columns;
        for (const SqlRow &table : db.rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
            const QString name = table.text(u"name");
            for (const QString &column : db.tableColumns(name))
                columns.insert(name + QLatin1Char('.') + column);
        }
        return columns;
    }

    // Must build the same "table.column" form as freshColumns(), since the sets are compared as
    // text.
    static QString key(const char *table, const char *column)
    {
        return QLatin1String(table) + QLatin1Char('.') + QLatin1String(column);
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void everyPathColumnIsDeclared()
    {
        QSet<QString> declared;
        for (const catalog::PhotoPathColumn &path : catalog::photoPathColumns())
            declared.insert(key(path.table, path.column));
        for (const catalog::OtherPathColumn &path : catalog::otherPathColumns()) {
            // A path column belongs to exactly one of the two lists. Because the set grows as the
            // loop runs, a column repeated within the second list is caught as well.
            QVERIFY2(!declared.contains(key(path.table, path.column)), path.column);
            declared.insert(key(path.table, path.column));
        }
        const QSet<QString> fresh = freshColumns();
        for (const QString &column : fresh) {
            // Section 1 is the column without its table: "photo_faces.photo_file_path" gives
            // "photo_file_path". A path column with an unusual name is not noticed here, so it has
            // to be declared by hand.
            if (catalog::looksLikePathColumn(column.section(QLatin1Char('.'), 1)))
                QVERIFY2(declared.contains(column),
                         qPrintable(column + QStringLiteral(" holds paths: declare it in catalog_declarations.cpp")));
        }
        for (const QString &column : declared)
            QVERIFY2(fresh.contains(column), qPrintable(column + QStringLiteral(" is declared but does not exist")));
    }

    // Every table of a fresh catalog announces its writes under an entity, and the columns
    // its declaration names exist.
    void everyTableHasAnEntity()
    {
        const QSet<QString> fresh = freshColumns();
        QSet<QString> tables;
        for (const QString &column : fresh)
            tables.insert(column.section(QLatin1Char('.'), 0, 0));
        QSet<QString> declared;
        for (const catalog::TableEntity &table : catalog::tableEntities()) {
            // A second declaration for the same table would leave it unclear which entity its
            // writes belong to.
            QVERIFY2(!declared.contains(QLatin1String(table.table)), table.table);
            declared.insert(QLatin1String(table.table));
            QVERIFY2(tables.contains(QLatin1String(table.table)),
                     qPrintable(QLatin1String(table.table) + QStringLiteral(" is declared but does not exist")));
            for (const char *column : {table.keyColumn, table.idColumn, table.secondIdColumn}) {
                // A null column means that the table has none of that sort. The name "rowid" is
                // let through because SQLite does not list its implicit row id among a table's
                // columns.
                if (column && qstrcmp(column, "rowid") != 0)
                    QVERIFY2(fresh.contains(key(table.table, column)), qPrintable(key(table.table, column)));
            }
        }
        for (const QString &table : tables)
            QVERIFY2(declared.contains(table),
                     qPrintable(table + QStringLiteral(" has no entity: declare it in catalog_declarations.cpp")));
    }

    void pathNamesAreRecognised_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("pathLike");
        QTest::newRow("file path") << "file_path" << true;
        QTest::newRow("image path") << "front_image_path" << true;
        QTest::newRow("json list") << "linked_photo_paths_json" << true;
        QTest::newRow("folder") << "relative_folder" << true;
        QTest::newRow("bare") << "path" << true;
        QTest::newRow("file name") << "file_name" << false;
        // The letters "path" occur inside "empathy", so a plain search for them would wrongly
        // match.
        QTest::newRow("a word containing path") << "empathy_notes" << false;
    }
    void pathNamesAreRecognised()
    {
        QFETCH(QString, column);
        QFETCH(bool, pathLike);
        QCOMPARE(catalog::looksLikePathColumn(column), pathLike);
    }

    void searchedColumnsExist()
    {
        const QSet<QString> fresh = freshColumns();
        for (const catalog::SearchCategory &category : catalog::searchCategories()) {
            for (const char *column : category.searched)
                QVERIFY2(fresh.contains(key(category.table, column)), qPrintable(key(category.table, column)));
            // These three columns are optional and may be null or empty. The searched columns
            // above have no such exception: each entry must exist.
            for (const char *column : {category.titleColumn, category.detailColumn, category.fileColumn}) {
                if (column && *column)
                    QVERIFY2(fresh.contains(key(category.table, column)), qPrintable(key(category.table, column)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogDeclarations)
#include "tst_catalog_declarations.moc"
