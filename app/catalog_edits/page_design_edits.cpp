/*
 * Stores what the template studio edits as settings, objects and lists as compact JSON text. Each
 * writer works out its keys first, passes them through refuseForeignKey and only then opens a
 * transaction, so a refused key throws before the database is touched. The JSON is built inside
 * the transaction, which lets a failure there undo the whole change.
 */
#include "catalog_edits/page_design_edits.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "page_designs/studio_keys.h"
#include "page_designs/studio_records.h"

namespace catalog_edits {

namespace {

// Guards the shared settings: the keys the callers pass in or derive must be ones
// isStudioSettingKey accepts.
void refuseForeignKey(const QString &key)
{
    if (!page_designs::isStudioSettingKey(key))
        throw ArgumentError(QStringLiteral("key: \"%1\" is not a setting of the template studio").arg(key));
}

} // namespace

void setStudioSetting(SqlExecutor &db, const QString &key, const QString &value)
{
    refuseForeignKey(key);
    db.transaction([&](SqlExecutor &txn) { DatabaseHelper::setSetting(txn, key, value); });
}

void registerStudioRecord(SqlExecutor &db, const OrderedJson &record)
{
    const QString recordKey = page_designs::studioRecordKey(record);
    refuseForeignKey(recordKey);
    db.transaction([&](SqlExecutor &txn) {
        const QString catalogKey = QString::fromLatin1(page_designs::kStudioCatalogKey);
        // The new catalog is computed before either write, from the text read in this same
        // transaction. Record and catalog entry are therefore stored together or not at all.
        const OrderedJson catalog = page_designs::catalogWithRecord(DatabaseHelper::getSetting(txn, catalogKey),
                                                                    record);
        DatabaseHelper::setSetting(txn, recordKey, json::compact(record));
        DatabaseHelper::setSetting(txn, catalogKey, json::compact(catalog));
    });
}

void saveTemplateMaster(SqlExecutor &db, const QString &slotLibraryKey, const page_designs::TemplateMaster &master)
{
    const QString calibrated = page_designs::calibratedSlotKey(slotLibraryKey);
    const QString texts = page_designs::masterTextKey(slotLibraryKey);
    refuseForeignKey(calibrated);
    refuseForeignKey(texts);
    db.transaction([&](SqlExecutor &txn) {
        // An empty list here means "leave the stored slots alone", whereas an empty text list
        // below overwrites what was stored.
        if (!master.openings.empty())
            DatabaseHelper::setSetting(txn, calibrated, json::compact(master.openings));
        DatabaseHelper::setSetting(txn, texts, json::compact(master.texts));
    });
}

void saveStudioLayoutPreset(SqlExecutor &db, const QString &name, const OrderedJson &preset)
{
    if (name.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("name: a layout preset needs a name"));
    const QString key = page_designs::studioPresetKey(name);
    refuseForeignKey(key);
    db.transaction([&](SqlExecutor &txn) { DatabaseHelper::setSetting(txn, key, json::compact(preset)); });
}

} // namespace catalog_edits
