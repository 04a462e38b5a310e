// The location edits of the photo map: a photo's record and the map placements are written
// together or not at all.

#include "catalog_edits/photo_edits.h"
#include "catalog_edits/photo_location_edits.h"
#include "database/database_helper.h"
#include "edit_checks.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The key is used both in the condition that refuses the write and in reading the setting back, so
// both always mean the same row.
const QString kPlacementsKey = QString::fromLatin1(catalog_edits::kMapPlacementsSettingKey);

PhotoCatalogMetadata located(const QString &path, const QString &location)
{
    PhotoCatalogMetadata record(path);
    record.location = location;
    return record;
}

} // namespace

// Runs one edit against a stored photo while a chosen write is refused, then compares full dumps
// of the database. A failed edit must leave the dump as it was; a successful one must change it.
// The edit runs either by itself or within saveConfirmedLocations(), where the outer write has to
// undo the inner one.
class TestPhotoLocationEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

private slots:
    void init()
    {
        // init() runs before each data row, and the new TestHome is made before the first use of
        // db(). All three stored values name the same photo, so the edit has something to change
        // in each.
        m_home = std::make_unique<TestHome>();
        catalog_edits::savePhotoLocations(db(), {located(QStringLiteral("/p/a.jpg"), QStringLiteral("Kiel"))});
        catalog_edits::saveMapPlacements(db(), QStringLiteral("{\"/p/a.jpg\":{\"label\":\"Kiel\"}}"));
        catalog_edits::saveConfirmedLocations(db(), {QStringLiteral("/p/a.jpg")});
    }
    void cleanup() { m_home.reset(); }

    // A location removed from a photo on the map, while one write is refused (op and table,
    // with a condition; "" refuses nothing). When the edit fails, the record, its journal
    // entry, the placements and, when the edit runs inside the confirmation write as the
    // page runs it, the confirmed set all stay as they were.
    void recordAndPlacementsCommitTogether_data()
    {
        QTest::addColumn<bool>("withPlacements");
        QTest::addColumn<bool>("insideConfirmation");
        QTest::addColumn<QString>("refusedWrite");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("fails");

        // The placements and the confirmed paths are both rows of app_settings. The condition on
        // the new row's key refuses one of them and lets the other through.
        const QString placementRow = QStringLiteral("WHEN NEW.setting_key = '%1'").arg(kPlacementsKey);
        const QString confirmedRow = QStringLiteral("WHEN NEW.setting_key = 'photo_confirmed_location_paths'");
        QTest::newRow("both written") << true << false << QString() << QString() << false;
        QTest::newRow("placements refused: the record goes back")
            << true << false << QStringLiteral("INSERT app_settings") << placementRow << true;
        // With no condition, any insert into the record table is refused.
        QTest::newRow("record refused: the placements stay")
            << true << false << QStringLiteral("INSERT photo_catalog_metadata") << QString() << true;
        // The refusal is in place but must never be met: no placements are given, so the edit
        // succeeds and the old ones remain.
        QTest::newRow("without placements they are not written")
            << false << false << QStringLiteral("INSERT app_settings") << placementRow << false;
        QTest::newRow("inside the confirmation: all written") << true << true << QString() << QString() << false;
        QTest::newRow("inside the confirmation: the set refused, the record and placements go back")
            << true << true << QStringLiteral("INSERT app_settings") << confirmedRow << true;
    }
    void recordAndPlacementsCommitTogether()
    {
        QFETCH(bool, withPlacements);
        QFETCH(bool, insideConfirmation);
        QFETCH(QString, refusedWrite);
        QFETCH(QString, condition);
        QFETCH(bool, fails);

        const QString path = QStringLiteral("/p/a.jpg");
        const QString placements = QStringLiteral("{}");
        const std::optional<QString> given = withPlacements ? std::optional<QString>(placements) : std::nullopt;
        const auto edit = [&] {
            // The lambda takes a SqlExecutor, so the same edit can run on the database itself or
            // on the transaction that saveConfirmedLocations() hands to it.
            const auto save = [&](SqlExecutor &txn) {
                catalog_edits::savePhotoLocationsAndPlacements(txn, {located(path, QString())}, given);
            };
            if (insideConfirmation)
                catalog_edits::saveConfirmedLocations(db(), {}, save);
            else
                save(db());
        };
        const QStringList before = dump(db());
        const QString placementsBefore = DatabaseHelper::getSetting(db(), kPlacementsKey).value_or(QString());

        // With nothing to refuse, the comma expression runs the edit and yields false. Otherwise
        // "INSERT app_settings" is split at the space into the operation and the table.
        const bool failed = refusedWrite.isEmpty()
                                ? (edit(), false)
                                : failsWhileRefused(db(), refusedWrite.section(u' ', 0, 0),
                                                    refusedWrite.section(u' ', 1, 1), condition, edit);
        QCOMPARE(failed, fails);
        if (failed) {
            QCOMPARE(dump(db()), before);
            return;
        }
        // Guards against an edit that reports success without writing anything.
        QVERIFY(dump(db()) != before);
        QCOMPARE(catalog_edits::storedPhotoRecord(db(), path).value_or(PhotoCatalogMetadata(path)).location, QString());
        QCOMPARE(DatabaseHelper::getSetting(db(), kPlacementsKey).value_or(QString()),
                 withPlacements ? placements : placementsBefore);
    }
};

QTEST_GUILESS_MAIN(TestPhotoLocationEdits)
#include "tst_photo_location_edits.moc"
