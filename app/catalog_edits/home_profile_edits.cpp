/*
 * Writes the home profile into the catalog's settings, with name and tagline sharing one
 * transaction so neither changes without the other, while the photo path is stored by itself and
 * leaves both texts alone.
 */
#include "catalog_edits/home_profile_edits.h"

#include "database/database_helper.h"

namespace catalog_edits {

void saveHomeProfile(SqlExecutor &db, const QString &name, const QString &tagline)
{
    db.transaction([&](SqlExecutor &txn) {
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kHomeProfileNameKey), name);
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kHomeProfileTaglineKey), tagline);
    });
}

void setHomeProfilePhoto(SqlExecutor &db, const QString &path)
{
    db.transaction([&](SqlExecutor &txn) {
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kHomeProfilePhotoPathKey), path);
    });
}

} // namespace catalog_edits
