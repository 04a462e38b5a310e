#pragma once

#include "database/catalog_schema.h"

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
//
// The steps live in one file pair per topic (catalog_upgrade_<topic>.*, the same topics as
// the schema's); runSteps holds their order.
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
};
