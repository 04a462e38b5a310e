#include "database/catalog_upgrade.h"

#include "core/errors.h"

void CatalogUpgrade::onUpgrade(SqlExecutor & /*db*/, int oldVersion, int newVersion)
{
    // Until the ladder is in place an older catalog is refused rather than half-upgraded;
    // the open's transaction then leaves the file exactly as it was.
    throw StateError(QStringLiteral("Upgrading a catalog from schema version %1 to %2 is not "
                                    "supported by this build.")
                         .arg(oldVersion)
                         .arg(newVersion));
}
