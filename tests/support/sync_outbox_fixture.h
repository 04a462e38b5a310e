/*
 * Seeds the catalog with rows through the DatabaseHelper singleton and inspects the outbox folder
 * on disk. A test adds antiques and pending changes, runs the code it examines, then asks whether
 * a change was marked processed and whether a package is complete. The rows go to whichever
 * catalog the singleton uses, so a test's temporary home must be in place before the first call.
 */
#pragma once

#include "core/json.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

// Antiques, journal entries and outbox checks shared by the outbox tests.
namespace sync_fixture {

// The returned row id links the image rows to the antique. Images are numbered from 0 in list
// order, and the other text columns hold fixed values.
inline qint64 addAntique(const QString &title, const QStringList &imagePaths,
                         std::optional<double> purchasePrice = std::nullopt)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    const qint64 id = db.rawInsert(
        QStringLiteral("INSERT INTO antiques (title, description, year, purchase_price, notes, valuation_date) "
                       "VALUES (?, 'Oak', '1890', ?, 'From Gran', '2020-01-02')"),
        {title, SqlValue(purchasePrice)});
    for (int i = 0; i < imagePaths.size(); ++i)
        db.rawInsert(QStringLiteral("INSERT INTO antique_images (antique_id, image_path, sort_order) VALUES (?, ?, ?)"),
                     {id, imagePaths.at(i), i});
    return id;
}

// The processed column is not set, so the entry starts with the table's default, which processed()
// reads later.
inline void addPending(const QString &changeUuid, const QString &entityType, const QString &localKey,
                       const QString &operation, qint64 changedAt)
{
    DatabaseHelper::instance().execute(
        QStringLiteral("INSERT INTO sync_change_log (change_uuid, device_id, entity_type, local_key, operation, "
                       "changed_at_milliseconds, details_json) VALUES (?, 'phone', ?, ?, ?, ?, '{}')"),
        {changeUuid, entityType, localKey, operation, changedAt});
}

inline bool processed(const QString &changeUuid)
{
    return DatabaseHelper::instance()
               .scalar(QStringLiteral("SELECT processed FROM sync_change_log WHERE change_uuid = ?"), {changeUuid})
               .integer()
           != 0;
}

// Only builds the path; the folder is not created.
inline QString outbox(const QString &syncFolder)
{
    return QDir(syncFolder).filePath(QStringLiteral("Keldmark Veyra/Outbox"));
}

// Every name in the outbox, hidden ones included, sorted.
inline QStringList outboxNames(const QString &syncFolder)
{
    return QDir(outbox(syncFolder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A package folder whose manifest reads and names only images that are there.
inline bool wholePackage(const QString &folder)
{
    // A missing or unreadable manifest, or one without an antique, makes the package incomplete.
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<OrderedJson> manifest = json::parseOrdered(QString::fromUtf8(file.readAll()));
    if (!manifest || !manifest->is_object() || !manifest->contains("antique"))
        return false;
    for (const OrderedJson &image : (*manifest)["antique"]["images"]) {
        // Image paths are resolved against the package folder and must name files, not folders. An
        // empty image list passes.
        if (!QFileInfo(QDir(folder).filePath(image["relative_path"].get<QString>())).isFile())
            return false;
    }
    return true;
}

} // namespace sync_fixture
