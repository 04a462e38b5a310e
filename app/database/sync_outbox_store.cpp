/*
 * Loads one antique in two reads, its antiques row first and then its image paths, so an unknown
 * id returns before the images are queried. An antique without usable images still comes back,
 * with an empty path list.
 */
#include "database/sync_outbox_store.h"

std::optional<SyncPackageAntique> SyncOutboxStore::antiqueById(qint64 id)
{
    SqlQueryOptions options;
    options.where = QStringLiteral("id = ?");
    options.whereArgs = {id};
    options.limit = 1;
    const SqlRows rows = m_db.query(QStringLiteral("antiques"), options);
    if (rows.isEmpty())
        return std::nullopt;
    SyncPackageAntique antique{.row = rows.constFirst(), .imagePaths = {}};
    for (const SqlRow &image :
         m_db.rawQuery(QStringLiteral("SELECT image_path FROM antique_images WHERE antique_id = ? "
                                      "AND image_path IS NOT NULL AND image_path <> '' ORDER BY sort_order, id"),
                       {id}))
        antique.imagePaths.append(image.text(u"image_path"));
    return antique;
}
