/*
 * Tests how a stored settings text becomes a list of photo paths and how that list is changed in
 * the database. The table-driven test passes texts to decode and checks the fields of the result.
 * The other test works on a catalog inside a TestHome, where each update starts from what the step
 * before it stored, so its steps cannot be reordered.
 */
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include <QTest>

#include <stdexcept>

using Setting = catalog_settings::PhotoPathListSetting;

// The one codec of a settings value that lists photo paths.
class TestCatalogSettings : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryStoredForm_data()
    {
        QTest::addColumn<QString>("text"); // a null text: the setting is absent
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<bool>("onlyText");
        QTest::newRow("absent") << QString() << QStringList{} << true << true;
        QTest::newRow("a list, repeats dropped")
            << R"(["/a.jpg","/b.jpg","/a.jpg"])" << QStringList{"/a.jpg", "/b.jpg"} << true << true;
        // The 3 and the null are dropped but the value still counts as a list, so only onlyText
        // turns false. Broken JSON or an object turns both flags false.
        QTest::newRow("items that are not texts") << R"(["/a.jpg",3,null])" << QStringList{"/a.jpg"} << true << false;
        QTest::newRow("not JSON") << "[\"/a.jpg\"" << QStringList{} << false << false;
        QTest::newRow("not a list") << R"({"/a.jpg":1})" << QStringList{} << false << false;
    }
    void decodesEveryStoredForm()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QFETCH(bool, isList);
        QFETCH(bool, onlyText);
        // Only a null QString becomes nullopt; an empty but non-null text would count as present.
        const Setting::Value value = Setting::decode(text.isNull() ? std::nullopt : std::optional<QString>(text));
        QCOMPARE(value.paths, paths);
        QCOMPARE(value.isList, isList);
        QCOMPARE(value.onlyText, onlyText);
        QCOMPARE(value.present, !text.isNull());
    }

    // An update joins the transaction it runs in: rolled back with it, written with it.
    void updateBelongsToTheEditsTransaction()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const Setting &setting = catalog_settings::kConfirmedLocationPaths;
        setting.write(db, {QStringLiteral("/a.jpg")});
        // The throw follows the update, so the rollback has a real change to undo.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&](SqlExecutor &txn) {
            setting.update(txn, {QStringLiteral("/b.jpg")}, true);
            throw std::runtime_error("the edit fails");
        }));
        QCOMPARE(setting.read(db).paths, QStringList{QStringLiteral("/a.jpg")});
        // The stored /a.jpg keeps its place and is not repeated; only /b.jpg is appended.
        QCOMPARE(setting.update(db, {QStringLiteral("/b.jpg"), QStringLiteral("/a.jpg")}, true),
                 (QStringList{"/a.jpg", "/b.jpg"}));
        QCOMPARE(setting.update(db, {QStringLiteral("/a.jpg")}, false), QStringList{QStringLiteral("/b.jpg")});
        QCOMPARE(*db.getSetting(setting.key()), QStringLiteral("[\"/b.jpg\"]"));
        // A value that is not a list starts over from what the caller holds.
        db.setSetting(setting.key(), QStringLiteral("{oops"));
        // The stored text cannot be read as a list, so the last argument supplies the start and
        // /c.jpg is added after it.
        QCOMPARE(setting.update(db, {QStringLiteral("/c.jpg")}, true, {QStringLiteral("/kept.jpg")}),
                 (QStringList{"/kept.jpg", "/c.jpg"}));
    }
};

QTEST_GUILESS_MAIN(TestCatalogSettings)
#include "tst_catalog_settings.moc"
