#pragma once

#include "database/catalog_schema.h"

#include <QString>

#include <initializer_list>
#include <utility>

class SqlExecutor;

// The upgrade ladder: brings a catalog file of an older schema version (1 up to the one
// before CatalogSchema::kVersion) to the current one in place, one step per version. Step N is what version N added; it runs when
// the stored version is below N. Every step runs on the opening connection inside the
// open's one exclusive transaction, so a failing statement in any step rolls the whole
// upgrade back and the file keeps its stored version and every table as they were.
//
// Tables are created with IF NOT EXISTS (the create steps of CatalogSchema) and a column
// is added only after PRAGMA table_info shows it missing, so a table that an earlier step
// of the same run created at its newest layout is left alone. In an upgraded file the
// added columns come last in their tables; readers address columns by name.
class CatalogUpgrade {
public:
    // The upgrade handler of the catalog open. newVersion is always the current schema
    // version; the ladder runs to the end whatever it says.
    static void onUpgrade(SqlExecutor &db, int oldVersion, int newVersion);

    // Runs the steps N with fromVersion < N <= toVersion, in order. onUpgrade runs them up
    // to the last step; tests also use it to build files of older versions.
    static void runSteps(SqlExecutor &db, int fromVersion, int toVersion);

    static constexpr int kFirstStep = 2;
    static constexpr int kLastStep = CatalogSchema::kVersion;

    // Test hook, compiled into every build and off unless set: when step is not 0, the
    // ladder raises a StateError right after that step's statements ran, so tests can
    // check that a failing upgrade leaves the file untouched. Pass 0 to switch it off.
    static void setFailAfterStepForTesting(int step);

private:
    using Step = void (*)(SqlExecutor &);

    // Adds each (name, definition) column that PRAGMA table_info does not list yet, in
    // the order given; the table's columns are read once.
    static void addMissingColumns(SqlExecutor &db, const QString &table,
                                  std::initializer_list<std::pair<const char *, const char *>> columns);

    static void upgradeToVersion2(SqlExecutor &db);
    static void upgradeToVersion3(SqlExecutor &db);
    static void upgradeToVersion4(SqlExecutor &db);
    static void upgradeToVersion5(SqlExecutor &db);
    static void upgradeToVersion6(SqlExecutor &db);
    static void upgradeToVersion7(SqlExecutor &db);
    static void upgradeToVersion8(SqlExecutor &db);
    static void upgradeToVersion9(SqlExecutor &db);
    static void upgradeToVersion10(SqlExecutor &db);
    static void upgradeToVersion11(SqlExecutor &db);
    static void upgradeToVersion12(SqlExecutor &db);
    static void upgradeToVersion13(SqlExecutor &db);
    static void upgradeToVersion14(SqlExecutor &db);
    static void upgradeToVersion15(SqlExecutor &db);
    static void upgradeToVersion16(SqlExecutor &db);
    static void upgradeToVersion17(SqlExecutor &db);
    static void upgradeToVersion18(SqlExecutor &db);
    static void upgradeToVersion19(SqlExecutor &db);
    static void upgradeToVersion20(SqlExecutor &db);
    static void migrateLegacySportsCards(SqlExecutor &db);
    static void upgradeToVersion21(SqlExecutor &db);
    static void upgradeToVersion22(SqlExecutor &db);
    static void upgradeToVersion23(SqlExecutor &db);
    static void upgradeToVersion24(SqlExecutor &db);
    static void upgradeToVersion25(SqlExecutor &db);
    static void upgradeToVersion26(SqlExecutor &db);
    static void upgradeToVersion27(SqlExecutor &db);
    static void upgradeToVersion28(SqlExecutor &db);
    static void upgradeFamilyPersonLinksToRoles(SqlExecutor &db); // 29
    static void upgradePhotoFacesForSFace(SqlExecutor &db);       // 30
    static void upgradeToVersion31(SqlExecutor &db);
    static void migrateLegacyPhotoSource(SqlExecutor &db);
    static void upgradeToVersion32(SqlExecutor &db);
    static void upgradeToVersion33(SqlExecutor &db);
    static void upgradeAntiquesToVersion34(SqlExecutor &db);
    static void upgradeValuablesToVersion35(SqlExecutor &db);
    static void upgradeToVersion36(SqlExecutor &db);
    static void upgradeSyncFoundationToVersion37(SqlExecutor &db);
    static void upgradeSyncFoundationToVersion38(SqlExecutor &db);
    static void upgradeToVersion39(SqlExecutor &db);
    static void upgradeToVersion40(SqlExecutor &db);
    static void upgradeToVersion41(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion42(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion43(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion44(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion45(SqlExecutor &db);
    static void upgradeToVersion46(SqlExecutor &db);
    static void upgradeToVersion47(SqlExecutor &db);
};
