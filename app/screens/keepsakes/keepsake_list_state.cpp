/*
 * Reads one kind of keepsake record from the database and turns records into the texts and picture
 * path that a tile shows. load() announces the loading state, passes the query to async::run, and
 * announces again once either the records or an error text has been set. Tiles are not stored:
 * tiles() builds them from the current records on each call, so a listener asks again after
 * changed().
 */
#include "screens/keepsakes/keepsake_list_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/keepsake_store.h"
#include "screens/keepsakes/keepsake_rules.h"

KeepsakeListState::KeepsakeListState(KeepsakeListKind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

KeepsakeTile KeepsakeListState::tileFor(const Record &record)
{
    KeepsakeTile tile;
    // The three record types share no base here, so each branch passes its own fields in. A
    // missing value leaves valueLine empty, while a value of 0 still gives "Estimated value:
    // $0.00".
    const auto fill = [&tile](const QString &word, const QString &title, const QString &year,
                              const std::optional<double> &value) {
        tile.title = keepsake_rules::tileTitle(word, title, year);
        tile.year = year.trimmed();
        if (value)
            tile.valueLine = QStringLiteral("Estimated value: ") + keepsake_rules::dollars(*value);
    };
    if (const auto *antique = std::get_if<Antique>(&record)) {
        fill(QStringLiteral("Antique"), antique->title, antique->year, antique->estimatedValue);
        // value(0) gives an empty path when the record has no images, where indexing an empty list
        // would be invalid.
        tile.picturePath = antique->imagePaths.value(0);
    } else if (const auto *valuable = std::get_if<Valuable>(&record)) {
        fill(QStringLiteral("Valuable"), valuable->title, valuable->year, valuable->estimatedValue);
        tile.picturePath = valuable->imagePaths.value(0);
    } else {
        const auto &postcard = std::get<Postcard>(record);
        fill(QStringLiteral("Postcard"), postcard.title, postcard.year, postcard.estimatedValue);
        tile.picturePath = postcard.frontImagePath.trimmed();
    }
    return tile;
}

QList<KeepsakeTile> KeepsakeListState::tiles() const
{
    QList<KeepsakeTile> tiles;
    for (const Record &record : m_records)
        tiles.append(tileFor(record));
    return tiles;
}

void KeepsakeListState::load()
{
    // The old records stay in place during a reload, and a failed one leaves them there beside the
    // error text.
    m_loading = true;
    m_error.reset();
    emit changed();
    // The query captures this copy instead of the object, so it touches no member while it runs.
    const KeepsakeListKind kind = m_kind;
    async::run(
        this,
        [kind] {
            QList<Record> records;
            DatabaseHelper &db = DatabaseHelper::instance();
            if (kind == KeepsakeListKind::Antiques)
                for (Antique &a : KeepsakeStore(db).getAntiques())
                    records.append(std::move(a));
            else if (kind == KeepsakeListKind::Valuables)
                for (Valuable &v : KeepsakeStore(db).getValuables())
                    records.append(std::move(v));
            else
                for (Postcard &p : CollectionStore(db).getPostcards())
                    records.append(std::move(p));
            return records;
        },
        [this](QList<Record> records) {
            m_records = std::move(records);
            m_loading = false;
            emit changed();
        },
        [this](const std::exception_ptr &error) {
            m_error = errorText(error);
            m_loading = false;
            emit changed();
        });
}
