/*
 * Writes the database rows of one photo when a location recovery is applied and when it is undone.
 * Both directions set the catalog location, make sure a location record exists before updating its
 * assigned columns, and finish with one history row through a shared helper. The statements run
 * one after another and no transaction is opened here, so the rows of a photo land together only
 * inside the caller's transaction.
 */
#include "database/photo_location_recovery_store.h"

namespace {

// The before and after texts are stored exactly as given. PhotoMetadataStore appends to the same
// table with the action "catalog_edit" and an empty batch id, so action and batch_id tell these
// rows apart.
void appendHistory(SqlExecutor &db, const QString &path, const QString &action, const QString &before,
                   const QString &after, const QString &batchId, qint64 now)
{
    db.insert(QStringLiteral("photo_evidence_history"), {{QStringLiteral("file_path"), path},
                                                         {QStringLiteral("kind"), QStringLiteral("location")},
                                                         {QStringLiteral("action"), action},
                                                         {QStringLiteral("before_json"), before},
                                                         {QStringLiteral("after_json"), after},
                                                         {QStringLiteral("batch_id"), batchId},
                                                         {QStringLiteral("changed_at_milliseconds"), now}});
}

} // namespace

void PhotoLocationRecoveryStore::writeRecovered(const Recovered &photo, const QString &batchId, qint64 now)
{
    // The insert takes effect only for a photo without a catalog row; for an existing row it is
    // ignored, and the update below sets the location while leaving the other columns alone.
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO photo_catalog_metadata (file_path, location) VALUES (?, ?)"),
                   {photo.path, photo.location});
    m_db.rawUpdate(QStringLiteral("UPDATE photo_catalog_metadata SET location = ? WHERE file_path = ?"),
                   {photo.location, photo.path});
    // The updates below match on file_path and would silently change nothing if the record did not
    // exist yet.
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO photo_location_records (file_path) VALUES (?)"), {photo.path});
    m_db.rawUpdate(QStringLiteral("UPDATE photo_location_records SET assigned_label = '', assigned_latitude = NULL, "
                                  "assigned_longitude = NULL, assignment_source = 'recovery', assignment_status = '', "
                                  "assignment_updated_at_milliseconds = ? WHERE file_path = ?"),
                   {now, photo.path});
    // Each column is filled only where it is still unset: a stored 48.2, 16.4 survives a found
    // 50.0, 8.0, while a null pair becomes 50.0, 8.0.
    if (photo.position) {
        m_db.rawUpdate(QStringLiteral("UPDATE photo_location_records SET "
                                      "original_latitude = COALESCE(original_latitude, ?), "
                                      "original_longitude = COALESCE(original_longitude, ?), "
                                      "original_source = CASE WHEN original_source = '' THEN 'source_exif' "
                                      "ELSE original_source END, "
                                      "original_captured_at_milliseconds = CASE WHEN "
                                      "original_captured_at_milliseconds = 0 THEN ? "
                                      "ELSE original_captured_at_milliseconds END WHERE file_path = ?"),
                       {photo.position->latitude, photo.position->longitude, now, photo.path});
    }
    appendHistory(m_db, photo.path, QStringLiteral("recover"), photo.beforeJson, photo.afterJson, batchId, now);
}

void PhotoLocationRecoveryStore::writeRestored(const Restored &photo, const QString &undoId, qint64 now)
{
    m_db.rawUpdate(QStringLiteral("UPDATE photo_catalog_metadata SET location = ? WHERE file_path = ?"),
                   {photo.location, photo.path});
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO photo_location_records (file_path) VALUES (?)"), {photo.path});
    // Both coordinates depend on the same optional, so the record never gets one from the
    // placement without the other.
    const SqlValue latitude = photo.placement ? SqlValue(photo.placement->latitude) : SqlValue();
    const SqlValue longitude = photo.placement ? SqlValue(photo.placement->longitude) : SqlValue();
    m_db.rawUpdate(QStringLiteral("UPDATE photo_location_records SET assigned_label = ?, assigned_latitude = ?, "
                                  "assigned_longitude = ?, assignment_source = 'undo_recovery', "
                                  "assignment_status = ?, assignment_updated_at_milliseconds = ? WHERE file_path = ?"),
                   {photo.location, latitude, longitude, photo.confirmed ? QStringLiteral("confirmed") : QString(), now,
                    photo.path});
    // The before text is a fixed marker, not the photo's own state; undoId goes into the batch_id
    // column.
    appendHistory(m_db, photo.path, QStringLiteral("undo_recovery"), QStringLiteral("{\"recovered\":true}"),
                  photo.afterJson, undoId, now);
}
