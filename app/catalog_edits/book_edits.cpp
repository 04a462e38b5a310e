/*
 * Builds the key names of the book settings and writes settings and favourites to the catalog.
 * Setting writes pass through setBookSetting, whose pattern decides which keys are accepted, so a
 * new kind of key needs both a builder and a place in that pattern.
 */
#include "catalog_edits/book_edits.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"

#include <QRegularExpression>

namespace catalog_edits {

namespace {

QString prefixed(const char *prefix, qint64 bookId)
{
    return QString::fromLatin1(prefix) + QString::number(bookId);
}

bool isBookSettingKey(const QString &key)
{
    // The pattern spells the prefixes out again instead of using the constants, so a changed
    // prefix must be changed here too. The optional minus matches the sign QString::number writes
    // for a negative id.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:veyra_book_orientation_v1_-?\\d+|veyra_book_photo_groups_v1_-?\\d+|"
                       "veyra_book_page_design_v1_-?\\d+_-?\\d+(?:_backup)?)$"));
    return pattern.match(key).hasMatch();
}

} // namespace

QString bookOrientationKey(qint64 bookId)
{
    return prefixed(kBookOrientationKeyPrefix, bookId);
}

QString bookPhotoGroupsKey(qint64 bookId)
{
    return prefixed(kBookPhotoGroupsKeyPrefix, bookId);
}

QString bookPageDesignKey(qint64 bookId, qint64 pageId)
{
    // Book 7 and page 12 give veyra_book_page_design_v1_7_12; the separator keeps it apart from
    // book 71, page 2.
    return prefixed(kBookPageDesignKeyPrefix, bookId) + QLatin1Char('_') + QString::number(pageId);
}

QString bookPageDesignBackupKey(qint64 bookId, qint64 pageId)
{
    return bookPageDesignKey(bookId, pageId) + QStringLiteral("_backup");
}

void setBookSetting(SqlExecutor &db, const QString &key, const QString &value)
{
    if (!isBookSettingKey(key))
        throw ArgumentError(QStringLiteral("key: \"%1\" is not a setting of the book feature").arg(key));
    db.transaction([&](SqlExecutor &txn) { DatabaseHelper::setSetting(txn, key, value); });
}

void setBookOrientation(SqlExecutor &db, qint64 bookId, const QString &orientation)
{
    // The comparison is exact, so "Portrait" is refused as well.
    if (orientation != QLatin1String("landscape") && orientation != QLatin1String("portrait"))
        throw ArgumentError(
            QStringLiteral("orientation: \"%1\" is neither \"landscape\" nor \"portrait\"").arg(orientation));
    setBookSetting(db, bookOrientationKey(bookId), orientation);
}

void setBookFavorite(SqlExecutor &db, bool favorite, const QString &itemKey, const QString &itemType)
{
    db.transaction([&](SqlExecutor &txn) { FingerprintStore(txn).setVeyraBookFavorite(favorite, itemKey, itemType); });
}

} // namespace catalog_edits
