/*
 * Answers the summary figures with COUNT queries built by one helper, and looks up the photos of
 * named faces. Nothing is cached, so each call reads the database again.
 */
#include "database/catalog_summary_store.h"

#include "database/database_helper.h"

CatalogSummaryStore DatabaseHelper::summary()
{
    return CatalogSummaryStore(*this);
}

// The condition goes into the SQL as it stands, without binding, so it has to be a fixed text from
// the code. A null condition counts the whole table.
qint64 CatalogSummaryStore::count(const char *table, const char *condition)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + sqlIdentifier(QLatin1String(table));
    if (condition)
        sql += QStringLiteral(" WHERE ") + QLatin1String(condition);
    return sqlMapInt(m_db.scalar(sql));
}

qint64 CatalogSummaryStore::indexedPhotoCount()
{
    return count("indexed_photos");
}
qint64 CatalogSummaryStore::familyPeopleCount()
{
    return count("family_people");
}
qint64 CatalogSummaryStore::documentCount()
{
    return count("documents");
}

qint64 CatalogSummaryStore::identifiedFaceCount()
{
    return count("photo_faces", "person_name IS NOT NULL AND TRIM(person_name) <> ''");
}

qint64 CatalogSummaryStore::lifeEventCount()
{
    return count("family_life_events");
}

qint64 CatalogSummaryStore::bookReadyLifeEventCount()
{
    return count("family_life_events", "include_in_veyra_book = 1");
}

// TRIM is applied to the stored name only, so a given name with spaces around it matches nothing;
// pass names already trimmed. NOCASE on the left side of IN governs the comparison with every
// listed name.
QStringList CatalogSummaryStore::facePhotoPathsForNames(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    SqlArgs args;
    for (const QString &name : names)
        args.append(name);
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT DISTINCT photo_file_path FROM photo_faces WHERE TRIM(person_name) "
                                           "COLLATE NOCASE IN (%1) AND TRIM(photo_file_path) <> '' "
                                           "ORDER BY photo_file_path COLLATE NOCASE")
                                           .arg(sqlPlaceholders(names.size())),
                                       args);
    QStringList paths;
    paths.reserve(rows.size());
    for (const SqlRow &row : rows)
        paths.append(row.text(u"photo_file_path"));
    return paths;
}
