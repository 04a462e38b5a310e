/*
 * Checks how page designs, template masters and layout presets are saved as settings. A design is
 * stored under a key made from its template and page format, and a catalog setting lists the saved
 * designs. The tests save through the edit functions and then compare the raw setting texts, so
 * the exact JSON and the escaping of the keys are part of what is checked. Refused saves must
 * leave the settings unwritten.
 */
#include "catalog_edits/page_design_edits.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "page_designs/studio_keys.h"
#include "page_designs/studio_presets.h"
#include "page_designs/studio_records.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

OrderedJson parsed(const char *text)
{
    return OrderedJson::parse(text);
}

// A missing setting and an empty one both read as an empty string, so comparing with QString()
// means that no text is stored.
QString setting(const QString &key)
{
    return DatabaseHelper::getSetting(DatabaseHelper::instance(), key).value_or(QString());
}

const QString kCatalog = QString::fromLatin1(page_designs::kStudioCatalogKey);

} // namespace

class TestPageDesignEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    SqlExecutor &db() { return DatabaseHelper::instance(); }
    // The category and status texts are fixed; template, format and name are what the tests vary.
    void save(const char *design, const QString &name)
    {
        catalog_edits::registerStudioRecord(db(),
                                            page_designs::studioSnapshot(parsed(design), name, "Military", "draft"));
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void savingTwiceLeavesOneEntryAtTheEnd()
    {
        const char *airforce = R"({"template":"military_airforce_signature","pageFormat":"Portrait 8.5 × 11"})";
        save(airforce, QStringLiteral("First"));
        save(R"({"template":"gazette"})", QStringLiteral("Gazette"));
        QCoreApplication::sendPostedEvents(); // the notices of the first two saves
        // The spy starts after the earlier notices were delivered, so it counts the third save
        // alone.
        QSignalSpy changes(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed);
        save(airforce, QStringLiteral("Second"));
        const QString key = QStringLiteral("veyra_studio_v2_military_airforce_signature_Portrait%208.5%20%C3%97%2011");
        // Saving the first design again takes its old entry out and appends the new one, which
        // leaves the gazette first. In the keys a space becomes %20 and × becomes %C3%97.
        // QString::arg reads %20 and %97 as place markers as well, but fills the lowest one, %1,
        // so the escapes stay as they are.
        QCOMPARE(setting(kCatalog),
                 QStringLiteral(R"([{"key":"veyra_studio_v2_gazette_Landscape%2010%20%C3%97%208","name":"Gazette",)"
                                R"("id":"gazette"},{"key":"%1","name":"Second","id":"military_airforce_signature"}])")
                     .arg(key));
        QVERIFY(json::parseOrdered(setting(key))->at("name") == "Second");
        // One save writes the record and the catalog, yet a single notice must name both keys.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, test_waits::limitMs());
        const CatalogChanges notice = changes.first().first().value<CatalogChanges>();
        QVERIFY(touchesKey(notice, CatalogEntity::Setting, key));
        QVERIFY(touchesKey(notice, CatalogEntity::Setting, kCatalog));
    }

    // The format is part of the key, so two formats of template "t" make two entries. Both carry
    // the same id, since that comes from the template.
    void keepsOneRecordPerFormat()
    {
        save(R"({"template":"t","pageFormat":"Square 10 × 10"})", QStringLiteral("A"));
        save(R"({"template":"t","pageFormat":"Square 12 × 12"})", QStringLiteral("B"));
        const std::optional<OrderedJson> catalog = json::parseOrdered(setting(kCatalog));
        QCOMPARE(catalog->size(), size_t(2));
        QVERIFY(catalog->at(0).at("id") == catalog->at(1).at("id"));
    }

    void refusesACatalogThatIsNotJsonWritingNothing()
    {
        // The broken text goes in through the general setter, which accepts the catalog's key
        // without checking its value.
        catalog_edits::setStudioSetting(db(), kCatalog, QStringLiteral("[{"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, save(R"({"template":"t"})", QStringLiteral("A")));
        // The design names no format, so its record would have gone under the default, Landscape
        // 10 × 8.
        QCOMPARE(setting(page_designs::studioRecordKey(QStringLiteral("t"), QStringLiteral("Landscape 10 × 8"))),
                 QString());
        QCOMPARE(setting(kCatalog), QStringLiteral("[{"));
    }

    // Two of the keys begin like other page design settings, so a loose match on the prefix would
    // let them in.
    void refusesKeysThatAreNotTheStudios_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("a page design") << "veyra_book_page_design_v1_1_2";
        QTest::newRow("the base slot list") << "veyra_book_photo_slots_v1_t_f";
        QTest::newRow("another setting") << "photo_albums";
        QTest::newRow("empty") << "";
    }
    void refusesKeysThatAreNotTheStudios()
    {
        QFETCH(QString, key);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::setStudioSetting(db(), key, QStringLiteral("x")));
        QCOMPARE(setting(key), QString());
    }

    // A master is split into two settings: photo items marked as template regions become the
    // calibrated slots, and text items become the master texts.
    void savesTheMaster()
    {
        const QString library = page_designs::slotLibraryKey(QStringLiteral("t"), QStringLiteral("Square 10 × 10"));
        const char *page = R"({"items":[{"type":"photo","templateRegion":true,"x":0.1,"y":0.1,"w":0.2,"h":0.2},
            {"type":"text","text":"T"}]})";
        catalog_edits::saveTemplateMaster(db(), library, page_designs::templateMaster(parsed(page)));
        const QString calibrated = setting(page_designs::calibratedSlotKey(library));
        // Just the start is compared, enough to tell which region was stored: 0.1 here, 0.5 in the
        // last save.
        QVERIFY(calibrated.startsWith(QLatin1String(R"([{"x":0.1,)")));
        QCOMPARE(setting(page_designs::masterTextKey(library)), QStringLiteral(R"([{"type":"text","text":"T"}])"));

        // Texts without regions keep the earlier slots; regions without texts store an empty list.
        catalog_edits::saveTemplateMaster(db(), library,
                                          page_designs::templateMaster(
                                              parsed(R"({"items":[{"type":"text","text":"U"}]})")));
        QCOMPARE(setting(page_designs::calibratedSlotKey(library)), calibrated);
        QCOMPARE(setting(page_designs::masterTextKey(library)), QStringLiteral(R"([{"type":"text","text":"U"}])"));
        catalog_edits::saveTemplateMaster(db(), library,
                                          page_designs::templateMaster(
                                              parsed(R"({"items":[{"type":"photo","templateRegion":true,"x":0.5}]})")));
        QCOMPARE(setting(page_designs::masterTextKey(library)), QStringLiteral("[]"));
        QVERIFY(setting(page_designs::calibratedSlotKey(library)).startsWith(QLatin1String(R"([{"x":0.5,)")));
    }

    // The name is trimmed and escaped to form the key, and case counts: "two photo layout" gets
    // its own setting and leaves the first untouched. Saving under the same spelling replaces the
    // preset, and a name of spaces alone is refused.
    void savesPresetsByName()
    {
        const OrderedJson one = page_designs::studioLayoutPreset(parsed(R"({"items":[{"type":"text","text":"1"}]})"));
        const OrderedJson two = page_designs::studioLayoutPreset(parsed(R"({"items":[]})"));
        catalog_edits::saveStudioLayoutPreset(db(), QStringLiteral(" Two photo layout "), one);
        catalog_edits::saveStudioLayoutPreset(db(), QStringLiteral("two photo layout"), two);
        QCOMPARE(setting(QStringLiteral("veyra_studio_preset_v1_Two%20photo%20layout")), json::compact(one));
        catalog_edits::saveStudioLayoutPreset(db(), QStringLiteral("Two photo layout"), two);
        QCOMPARE(setting(QStringLiteral("veyra_studio_preset_v1_Two%20photo%20layout")), json::compact(two));
        QCOMPARE(setting(QStringLiteral("veyra_studio_preset_v1_two%20photo%20layout")), json::compact(two));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::saveStudioLayoutPreset(db(), QStringLiteral("  "), one));
    }
};

QTEST_GUILESS_MAIN(TestPageDesignEdits)
#include "tst_page_design_edits.moc"
