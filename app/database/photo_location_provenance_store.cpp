/*
 * Keeps the first GPS position captured for a photo and a growing log of manual location changes.
 * Both writers turn their microsecond times into UTC text the same way, and the tables are ensured
 * before any statement uses them. The capture relies on its lookup for that, so the lookup has to
 * come before its insert.
 */
#include "database/photo_location_provenance_store.h"

#include "database/on_demand_tables.h"

#include <QDateTime>

QString PhotoLocationProvenanceStore::utcIsoText(qint64 microsecondsSinceEpoch)
{
    // Rounds down for times before 1970 too, where plain division would round toward zero, so the
    // remainder stays within 0 to 999. For -1 this gives -1 millisecond and 999 microseconds,
    // ending in 23:59:59.999999Z.
    const qint64 milliseconds = microsecondsSinceEpoch >= 0 ? microsecondsSinceEpoch / 1000
                                                            : -((-microsecondsSinceEpoch + 999) / 1000);
    const qint64 micros = microsecondsSinceEpoch - milliseconds * 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits to continue the milliseconds: 1500 ends in .001500Z, while 1000 ends
    // in .001Z.
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

bool PhotoLocationProvenanceStore::hasOriginalGps(const QString &path)
{
    OnDemandTables::ensureLocationProvenanceTables(m_db);
    return !m_db.rawQuery(QStringLiteral("SELECT 1 FROM photo_original_gps_v235 WHERE file_path = ? LIMIT 1"), {path})
                .isEmpty();
}

bool PhotoLocationProvenanceStore::captureOriginalGps(const QString &path, const Position &position,
                                                      const QString &source, qint64 capturedAtMicroseconds)
{
    // The first capture wins: later positions for the same path are turned away.
    if (hasOriginalGps(path))
        return false;
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO photo_original_gps_v235 (file_path, latitude, longitude, "
                                  "source, captured_at) VALUES (?, ?, ?, ?, ?)"),
                   {path, position.latitude, position.longitude, source, utcIsoText(capturedAtMicroseconds)});
    return true;
}

void PhotoLocationProvenanceStore::recordHistory(const HistoryEntry &entry, qint64 changedAtMicroseconds)
{
    OnDemandTables::ensureLocationProvenanceTables(m_db);
    const auto coordinate = [](const std::optional<Position> &position, bool latitude) -> SqlValue {
        // An absent position leaves both of its columns without a value rather than at 0, 0.
        if (!position)
            return SqlValue();
        return latitude ? position->latitude : position->longitude;
    };
    m_db.rawInsert(QStringLiteral("INSERT INTO photo_location_history_v235 (file_path, changed_at, action, "
                                  "previous_label, previous_latitude, previous_longitude, new_label, new_latitude, "
                                  "new_longitude) VALUES (?, ?, 'manual_assignment', ?, ?, ?, ?, ?, ?)"),
                   {entry.filePath, utcIsoText(changedAtMicroseconds), entry.previousLabel,
                    coordinate(entry.previousPosition, true), coordinate(entry.previousPosition, false), entry.newLabel,
                    coordinate(entry.newPosition, true), coordinate(entry.newPosition, false)});
}
