/*
 * Checks the keyed settings and the favourites that book editing writes to the catalog database.
 * Qt Test calls init and cleanup around each test function and each data row, so every case gets
 * its own TestHome. The tests write through catalog_edits and read back through DatabaseHelper or
 * FingerprintStore.
 */
#include "catalog_edits/book_edits.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "support/test_home.h"

#include <QTest>

class TestBookEdits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &catalog() { return DatabaseHelper::instance(); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void settingKeys()
    {
        // The exact text matters: a setting saved under one spelling is not found under another.
        QCOMPARE(catalog_edits::bookOrientationKey(7), QStringLiteral("veyra_book_orientation_v1_7"));
        QCOMPARE(catalog_edits::bookPhotoGroupsKey(7), QStringLiteral("veyra_book_photo_groups_v1_7"));
        QCOMPARE(catalog_edits::bookPageDesignKey(7, 31), QStringLiteral("veyra_book_page_design_v1_7_31"));
        // The backup key is the design key for the same book and page with "_backup" added.
        QCOMPARE(catalog_edits::bookPageDesignBackupKey(7, 31),
                 QStringLiteral("veyra_book_page_design_v1_7_31_backup"));
    }

    void bookSettingsAreStored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("orientation") << catalog_edits::bookOrientationKey(3);
        QTest::newRow("photo groups") << catalog_edits::bookPhotoGroupsKey(3);
        QTest::newRow("page design") << catalog_edits::bookPageDesignKey(3, 9);
        QTest::newRow("page design backup") << catalog_edits::bookPageDesignBackupKey(3, 9);
    }

    void bookSettingsAreStored()
    {
        QFETCH(QString, key);
        catalog_edits::setBookSetting(catalog().database(), key, QStringLiteral("{\"b\":1,\"a\":2.0}"));
        // The key already holds a value here, so the read below shows that a second write replaces
        // the first.
        catalog_edits::setBookSetting(catalog().database(), key, QStringLiteral("{\"z\":[]}"));
        QCOMPARE(catalog().getSetting(key), std::optional<QString>(QStringLiteral("{\"z\":[]}")));
    }

    void otherSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("albums") << QStringLiteral("photo_virtual_albums");
        QTest::newRow("no book id") << QStringLiteral("veyra_book_orientation_v1_");
        QTest::newRow("design without page") << QStringLiteral("veyra_book_page_design_v1_3");
        // This key begins like a valid one, so a check of the prefix alone would accept it.
        QTest::newRow("trailing text") << QStringLiteral("veyra_book_photo_groups_v1_3x");
    }

    void otherSettingsAreRefused()
    {
        QFETCH(QString, key);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::setBookSetting(catalog().database(), key, "x"));
        // Throwing is not enough: the refused key must also have no stored value.
        QVERIFY(!catalog().getSetting(key));
    }

    void favourites()
    {
        SqlExecutor &db = catalog().database();
        // The key is trimmed to "12" and the type is trimmed and lower-cased to "story".
        catalog_edits::setBookFavorite(db, true, QStringLiteral(" 12 "), QStringLiteral(" Story "));
        catalog_edits::setBookFavorite(db, true, QStringLiteral("/p/a.jpg"), QStringLiteral("photo"));
        // A blank key raises no error and adds nothing, so the story list still holds just "12".
        catalog_edits::setBookFavorite(db, true, QStringLiteral("  "), QStringLiteral("story"));
        QCOMPARE(FingerprintStore(db).getVeyraBookFavoriteKeys(QStringLiteral("story")), QStringList({"12"}));
        // "STORY" must find the favourite saved above as " Story ".
        catalog_edits::setBookFavorite(db, false, QStringLiteral("12"), QStringLiteral("STORY"));
        QCOMPARE(FingerprintStore(db).getVeyraBookFavoriteKeys(QStringLiteral("story")), QStringList());
        QCOMPARE(FingerprintStore(db).getVeyraBookFavoriteKeys(QStringLiteral("photo")), QStringList({"/p/a.jpg"}));
    }
};

QTEST_GUILESS_MAIN(TestBookEdits)
#include "tst_book_edits.moc"
