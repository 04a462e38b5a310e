/*
 * Moves an older catalog to the current layout by calling a table of step functions in version
 * order. onUpgrade passes the stored version to runSteps, which skips the steps the file already
 * has and runs the others on the given executor. An exception from a step leaves the loop at once,
 * so later steps do not run and the caller's transaction decides what becomes of the work done.
 * The one piece of shared state is the test hook's step number.
 */
#include "database/catalog_upgrade.h"

#include "core/errors.h"
#include "database/catalog_upgrade_collections.h"
#include "database/catalog_upgrade_documents.h"
#include "database/catalog_upgrade_faces.h"
#include "database/catalog_upgrade_family.h"
#include "database/catalog_upgrade_photos.h"
#include "database/catalog_upgrade_sync.h"

#include <atomic>

namespace {

// Shared by the whole process and not cleared when it fires, so a test has to set it back to 0
// before the next upgrade.
std::atomic<int> failAfterStep{0};

} // namespace

void CatalogUpgrade::setFailAfterStepForTesting(int step)
{
    failAfterStep = step;
}

void CatalogUpgrade::onUpgrade(SqlExecutor &db, int oldVersion, int /*newVersion*/)
{
    runSteps(db, oldVersion, kLastStep);
}

void CatalogUpgrade::runSteps(SqlExecutor &db, int fromVersion, int toVersion)
{
    using Step = void (*)(SqlExecutor &);
    // The position sets the version: index 0 is version 2. The two entries without a number in
    // their names, upgradeFamilyPersonLinksToRoles and upgradePhotoFacesForSFace, are thus
    // versions 29 and 30. New steps go at the end, as an insertion would shift every later one.
    static constexpr Step kSteps[] = {
        &CatalogUpgradeCollections::upgradeToVersion2,
        &CatalogUpgradeCollections::upgradeToVersion3,
        &CatalogUpgradeCollections::upgradeToVersion4,
        &CatalogUpgradeCollections::upgradeToVersion5,
        &CatalogUpgradeCollections::upgradeToVersion6,
        &CatalogUpgradePhotos::upgradeToVersion7,
        &CatalogUpgradePhotos::upgradeToVersion8,
        &CatalogUpgradePhotos::upgradeToVersion9,
        &CatalogUpgradeFaces::upgradeToVersion10,
        &CatalogUpgradeFaces::upgradeToVersion11,
        &CatalogUpgradePhotos::upgradeToVersion12,
        &CatalogUpgradeCollections::upgradeToVersion13,
        &CatalogUpgradeCollections::upgradeToVersion14,
        &CatalogUpgradeFamily::upgradeToVersion15,
        &CatalogUpgradeFamily::upgradeToVersion16,
        &CatalogUpgradeFamily::upgradeToVersion17,
        &CatalogUpgradeFamily::upgradeToVersion18,
        &CatalogUpgradeCollections::upgradeToVersion19,
        &CatalogUpgradeCollections::upgradeToVersion20,
        &CatalogUpgradeCollections::upgradeToVersion21,
        &CatalogUpgradeCollections::upgradeToVersion22,
        &CatalogUpgradePhotos::upgradeToVersion23,
        &CatalogUpgradeFaces::upgradeToVersion24,
        &CatalogUpgradeFaces::upgradeToVersion25,
        &CatalogUpgradeFaces::upgradeToVersion26,
        &CatalogUpgradePhotos::upgradeToVersion27,
        &CatalogUpgradeFaces::upgradeToVersion28,
        &CatalogUpgradeFamily::upgradeFamilyPersonLinksToRoles,
        &CatalogUpgradeFaces::upgradePhotoFacesForSFace,
        &CatalogUpgradePhotos::upgradeToVersion31,
        &CatalogUpgradeFaces::upgradeToVersion32,
        &CatalogUpgradeFamily::upgradeToVersion33,
        &CatalogUpgradeCollections::upgradeAntiquesToVersion34,
        &CatalogUpgradeCollections::upgradeValuablesToVersion35,
        &CatalogUpgradeSync::upgradeToVersion36,
        &CatalogUpgradeSync::upgradeSyncFoundationToVersion37,
        &CatalogUpgradeSync::upgradeSyncFoundationToVersion38,
        &CatalogUpgradeCollections::upgradeToVersion39,
        &CatalogUpgradeDocuments::upgradeToVersion40,
        &CatalogUpgradeDocuments::upgradeToVersion41,
        &CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion42,
        &CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion43,
        &CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion44,
        &CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion45,
        &CatalogUpgradeFamily::upgradeToVersion46,
        &CatalogUpgradePhotos::upgradeToVersion47,
    };
    // Stops the build when the schema version is raised without a step, or a step is added without
    // raising it. It checks the count, not the order.
    static_assert(std::size(kSteps) == kLastStep - kFirstStep + 1);

    // From version 45 to 47 this runs steps 46 and 47, at indexes 44 and 45. A toVersion above the
    // last step ends at the last step.
    for (int version = kFirstStep; version <= kLastStep && version <= toVersion; ++version) {
        if (fromVersion >= version)
            continue;
        kSteps[version - kFirstStep](db);
        // Tested after the step ran, so the exception leaves real changes for the rollback to
        // undo. A step that was skipped does not trigger it.
        if (failAfterStep != 0 && failAfterStep == version)
            throw StateError(QStringLiteral("Upgrade step %1 failed on purpose (test hook).").arg(version));
    }
}
