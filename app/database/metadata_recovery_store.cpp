/*
 * Carries curated catalog data from the record of one photo path to another path that holds the
 * same picture. A source is found either by an identical full hash, which
 * recoverVerifiedMovedPhotoPeople() acts on by itself, or by file name and size, which yields a
 * ranked list whose chosen path goes to copyVerifiedPhotoCatalogMetadata(). The ranked search
 * exists as a query and as an in-memory index; both share recordScore(), placeBonus() and
 * ranked(), so a change to the scoring reaches both. Writes run in a transaction that reads the
 * rows again first. None of them updates an index, so its holder must refresh it.
 */
#include "database/metadata_recovery_store.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_changes.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_rules.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

using relocation::dateConfirmed;
using relocation::isEmptyValue;

// The returned store keeps a reference to this helper, so it must not outlive it.
MetadataRecoveryStore DatabaseHelper::metadataRecovery()
{
    return MetadataRecoveryStore(*this);
}

namespace {

// The table name is pasted into the statement, so pass fixed names only; the path is bound. No
// value means no row, which callers need to tell apart from a row whose columns are null.
std::optional<SqlRow> rowOf(SqlExecutor &db, const QString &table, const QString &path)
{
    const SqlRows rows = db.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE file_path = ? LIMIT 1").arg(table), {path});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// A people list as stored, with null read as "[]". An empty text counts as "[]" too, so
// that it never contradicts a list that names somebody.
QString peopleText(const SqlValue &value)
{
    const QString text = value.toText();
    return text.isEmpty() ? QStringLiteral("[]") : text;
}

// Takes the values by copy, since the key is added for an insert and taken out for an update. The
// exists flag has to come from a read in the same transaction, or the wrong branch runs. An update
// leaves columns missing from the values as they are.
void writeRow(SqlExecutor &db, const QString &table, const QString &path, SqlRow values, bool exists)
{
    if (!exists) {
        values.insert(QStringLiteral("file_path"), path);
        db.insert(table, values);
    } else {
        values.remove(u"file_path");
        db.update(table, values, QStringLiteral("file_path = ?"), {path});
    }
    // The gallery shows the recovered record: the photo itself changed for its listeners.
    recordCatalogChange(db, CatalogEntity::Photo, CatalogChange::Kind::Changed, {}, {path});
}

// The source's date as the copy sees it: confirmed by its record or its date record.
struct DateView {
    bool confirmed = false;
    QString text;
};

// Either place is enough to confirm the date, but the catalog row's text wins over the record's.
// With an empty approximate_date and a record confirmed as "1950", the view is confirmed with
// "1950" when textFromRecord is set, and confirmed with an empty text when it is not.
DateView dateView(const SqlRow &row, const std::optional<SqlRow> &record, bool textFromRecord)
{
    DateView view;
    view.confirmed = dateConfirmed(row) || (record && record->text(u"assigned_status") == QLatin1String("confirmed"));
    view.text = row.text(u"approximate_date");
    if (view.text.isEmpty() && textFromRecord && record)
        view.text = record->text(u"assigned_date");
    return view;
}

// What a catalog record is worth to a recovery: nothing without people, a confirmed date
// or writing on it.
template <typename Row>
std::optional<int> recordScore(const Row &row)
{
    // Works on a cursor row and on a fetched row alike, as both are read by column name. A
    // confirmed status without a date text counts for nothing here.
    const SqlValue peopleValue = row.value(u"people_json");
    const QString people = peopleValue.isNull() ? QStringLiteral("[]") : peopleValue.toText();
    const bool hasPeople = !people.isEmpty() && people != QLatin1String("[]");
    const bool hasDate = row.text(u"date_status") == QLatin1String("confirmed")
                         && !row.text(u"approximate_date").isEmpty();
    const bool hasWriting = !row.text(u"back_writing").isEmpty() || !row.text(u"notes").isEmpty();
    if (!hasPeople && !hasDate && !hasWriting)
        return std::nullopt;
    // People and a confirmed date give 350, writing alone 20. The place bonus can tip close cases:
    // date and writing with both bonuses make 150 + 20 + 35 = 205, just ahead of a record with
    // people only and no bonus, at 200.
    return (hasPeople ? 200 : 0) + (hasDate ? 150 : 0) + (hasWriting ? 20 : 0);
}

// The candidates of a file, best first: a record in another folder counts 30 more (a copy
// made elsewhere), one whose file is still there 5 more; ties keep their order.
QStringList ranked(QList<std::pair<int, QString>> scored)
{
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList candidates;
    // The cut comes after the sort, so the entries dropped are the lowest ranked ones.
    for (qsizetype i = 0; i < scored.size() && i < MetadataRecoveryStore::kMaxCandidates; ++i)
        candidates.append(scored[i].second);
    return candidates;
}

// Compares only the last folder name, ignoring case: files in /a/Album and /b/album count as the
// same folder and get no 30. The presence test goes to the disk, so both searches call this only
// for entries that passed their name and size tests.
int placeBonus(const QString &path, const QString &folderName)
{
    int bonus = 0;
    if (paths::fileName(paths::parentFolder(path)).compare(folderName, Qt::CaseInsensitive) != 0)
        bonus += 30;
    if (QFileInfo::exists(path))
        bonus += 5;
    return bonus;
}

// file_path must stay first, because buildMetadataRecoveryIndex() reads it by position 0; the
// others are the columns recordScore() asks for by name.
const QString kIndexColumns = QStringLiteral(
    "file_path, people_json, date_status, approximate_date, back_writing, notes");

} // namespace

// Replaces whatever the index knew of the path. A record that lost its people, date and writing
// arrives as recorded without a score: hasRecord() stays true while candidates() no longer returns
// it.
void MetadataRecoveryIndex::put(const QString &path, bool recorded, std::optional<int> score)
{
    const QString name = paths::fileName(path).toCaseFolded();
    auto bucket = m_byName.find(name);
    if (bucket != m_byName.end()) {
        // The old entry goes first, so a repeated put never lists a path twice. The match is on
        // the exact path, since a bucket also holds names that differ only in case. A path put
        // again moves to the end of its bucket, which decides ties in ranked().
        bucket->removeIf([&](const Entry &entry) { return entry.path == path; });
        if (bucket->isEmpty())
            m_byName.erase(bucket);
    }
    if (score)
        m_byName[name].append(Entry{path, *score});
    if (recorded)
        m_recorded.insert(path);
    else
        m_recorded.remove(path);
}

// Looks up the bucket of the folded name, then filters by size before any disk access. The result
// is empty when no scored record has that name.
QStringList MetadataRecoveryIndex::candidates(const QString &filePath, qint64 fileSize, const SizeOf &sizeOf) const
{
    const auto bucket = m_byName.constFind(paths::fileName(filePath).toCaseFolded());
    if (bucket == m_byName.constEnd())
        return {};
    const QString folderName = paths::fileName(paths::parentFolder(filePath));
    QList<std::pair<int, QString>> scored;
    for (const Entry &entry : *bucket) {
        if (entry.path == filePath)
            continue;
        // A path without a stored size is passed over, just as the join with the identity table
        // drops it in getMetadataRecoveryCandidates(). The window includes its edge: a difference
        // of 65536 bytes passes, 65537 does not.
        const std::optional<qint64> size = sizeOf(entry.path);
        if (!size || std::abs(*size - fileSize) > MetadataRecoveryStore::kSizeWindow)
            continue;
        scored.append({entry.score + placeBonus(entry.path, folderName), entry.path});
    }
    return ranked(std::move(scored));
}

MetadataRecoveryIndex MetadataRecoveryStore::buildMetadataRecoveryIndex()
{
    MetadataRecoveryIndex index;
    // Rows are scored while they are read, so only paths and scores stay in memory, not the texts
    // of the whole catalog.
    m_db.readRows(QStringLiteral("SELECT %1 FROM photo_catalog_metadata").arg(kIndexColumns), {},
                  [&](const SqlCursor &row) {
                      const QString path = row.text(0);
                      if (!path.isEmpty())
                          index.put(path, true, recordScore(row));
                  });
    return index;
}

void MetadataRecoveryStore::refreshMetadataRecoveryIndex(MetadataRecoveryIndex &index, const QString &path)
{
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT %1 FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1").arg(kIndexColumns), {path});
    // A record that is gone is taken out of both the name lookup and the recorded set.
    if (rows.isEmpty())
        index.put(path, false, std::nullopt);
    else
        index.put(path, true, recordScore(rows.first()));
}

// Builds the merged row in memory and checks it for contradictions step by step. Each refusal
// comes before the first write, so returning false leaves both tables and the setting as they
// were. The destination must be a file on disk; the source file may be gone, as only its rows are
// read.
bool MetadataRecoveryStore::copyVerifiedPhotoCatalogMetadata(const QString &destinationPath, const QString &sourcePath)
{
    if (destinationPath == sourcePath || !QFileInfo(destinationPath).isFile())
        return false;

    return m_db.transaction([&](SqlExecutor &txn) {
        const QString metadataTable = QStringLiteral("photo_catalog_metadata");
        const std::optional<SqlRow> source = rowOf(txn, metadataTable, sourcePath);
        if (!source)
            return false;
        const std::optional<SqlRow> stored = rowOf(txn, metadataTable, destinationPath);
        // A destination without a record is treated as a row holding only its path, so the same
        // merge rules serve both cases; stored still tells writeRow() whether to insert or update.
        const SqlRow destination = stored.value_or(SqlRow{{QStringLiteral("file_path"), destinationPath}});
        SqlRow working = destination;

        const QString sourcePeople = peopleText(source->value(u"people_json"));
        const QString destinationPeople = peopleText(destination.value(u"people_json"));
        // The lists are compared as stored text, so ["A","B"] against ["B","A"] counts as a
        // contradiction and the copy is declined.
        if (sourcePeople != QLatin1String("[]") && destinationPeople != QLatin1String("[]")
            && sourcePeople != destinationPeople)
            return false;
        if (dateConfirmed(*source) && dateConfirmed(destination)
            && source->text(u"approximate_date") != destination.text(u"approximate_date"))
            return false;

        // Only gaps are filled: a column goes over when the destination's is empty and the
        // source's is not.
        for (const char *column : {"people_json", "tags_json", "location", "description", "back_writing", "notes"}) {
            const QString name = QLatin1String(column);
            if (isEmptyValue(destination.value(name)) && !isEmptyValue(source->value(name)))
                working.insert(name, source->value(name));
        }
        // An unconfirmed date of the destination gives way to a confirmed one. The date columns go
        // over as a group, nulls included, so that no leftover status or inferred value of the old
        // date stays beside the new text.
        if (dateConfirmed(*source) && !dateConfirmed(destination)) {
            working.insert(QStringLiteral("approximate_date"), source->value(u"approximate_date"));
            for (int i = 0; i < source->size(); ++i) {
                const QString &name = source->columns().at(i);
                if (name.startsWith(QLatin1String("date_")) || name.startsWith(QLatin1String("inferred_date_")))
                    working.insert(name, source->values().at(i));
            }
        }

        // The dates of the date records: a source confirmed there counts as confirmed.
        const QString dateRecords = QStringLiteral("photo_date_records");
        const std::optional<SqlRow> sourceRecord = rowOf(txn, dateRecords, sourcePath);
        const std::optional<SqlRow> destinationRecord = rowOf(txn, dateRecords, destinationPath);
        // The source may take its date text from its date record; the destination is judged by the
        // text in its catalog row.
        const DateView sourceDate = dateView(*source, sourceRecord, true);
        const DateView destinationDate = dateView(destination, destinationRecord, false);
        const bool copyDate = sourceDate.confirmed && !sourceDate.text.isEmpty();
        const qint64 now = Clock::milliseconds();
        // Covers sources confirmed only in their date record, which the step above did not copy.
        // The conflict test is repeated because either side may now count as confirmed through its
        // record.
        if (copyDate) {
            if (destinationDate.confirmed && !destinationDate.text.isEmpty() && destinationDate.text != sourceDate.text)
                return false;
            working.insert(QStringLiteral("approximate_date"), sourceDate.text);
            working.insert(QStringLiteral("date_status"), QStringLiteral("confirmed"));
            // A confirmation time already present, perhaps just copied from the source, is kept;
            // only one that reads as 0 gets the current time.
            if (working.integer(u"date_confirmed_at_milliseconds") == 0)
                working.insert(QStringLiteral("date_confirmed_at_milliseconds"), now);
        }

        // Confirmed locations: the copy may only carry a location the destination agrees with.
        const catalog_settings::PhotoPathListSetting::Value confirmed = catalog_settings::kConfirmedLocationPaths.read(
            txn);
        // With an unreadable list nobody can tell whether the source's location is confirmed, and
        // writing the list back could lose entries, so the whole copy is declined.
        if (!confirmed.wellFormed())
            return false;
        QStringList confirmedPaths = confirmed.paths;
        bool joinConfirmed = false;
        const QString sourceLocation = source->text(u"location").trimmed();
        // Locations can conflict only when the source's is confirmed and not blank. The
        // destination's own label, if it has one, must then be the same apart from surrounding
        // spaces.
        if (confirmedPaths.contains(sourcePath) && !sourceLocation.isEmpty()) {
            const QString ownLocation = destination.text(u"location").trimmed();
            if (!ownLocation.isEmpty() && ownLocation != sourceLocation)
                return false;
            // Tests the merged row, because the label may have been filled in just above: a blank
            // destination that received the source's label joins the list. A path already listed
            // is not added again.
            joinConfirmed = working.text(u"location").trimmed() == sourceLocation
                            && !confirmedPaths.contains(destinationPath);
        }

        // From here on nothing declines any more; a new check belongs above this line.
        writeRow(txn, metadataTable, destinationPath, working, stored.has_value());
        if (copyDate) {
            // Starts from the destination's existing date record so that its other columns survive
            // the update.
            SqlRow record = destinationRecord.value_or(SqlRow());
            // The origin of the date is taken from the source's date record, then from its catalog
            // row, then set to 'verified_copy'. Only null moves on to the next choice; an empty
            // text is kept.
            SqlValue assignedSource = sourceRecord ? sourceRecord->value(u"assigned_source") : SqlValue();
            if (assignedSource.isNull())
                assignedSource = source->value(u"date_source");
            if (assignedSource.isNull())
                assignedSource = QStringLiteral("verified_copy");
            record.insert(QStringLiteral("assigned_date"), sourceDate.text);
            record.insert(QStringLiteral("assigned_status"), QStringLiteral("confirmed"));
            record.insert(QStringLiteral("assigned_source"), assignedSource);
            record.insert(QStringLiteral("updated_at_milliseconds"), now);
            writeRow(txn, dateRecords, destinationPath, record, destinationRecord.has_value());
        }
        if (joinConfirmed) {
            confirmedPaths.append(destinationPath);
            catalog_settings::kConfirmedLocationPaths.write(txn, confirmedPaths);
        }
        return true;
    });
}

// One query pairs photos that lack people with cataloged originals of equal size and hash, taking
// only hashes marked 'full-sha256:'. Each destination with a single match is then checked on disk
// and written in its own transaction, which tests the lists again because they may have changed
// since the query.
int MetadataRecoveryStore::recoverVerifiedMovedPhotoPeople()
{
    // The query below would fail on a catalog where the identity table has not been made yet.
    OnDemandTables::ensurePhotoRelocationIdentityTable(m_db);
    // From the originals with people: far fewer than the fingerprints of a library, most of
    // which have no copy at all (CROSS JOIN keeps SQLite to this order).
    const SqlRows pairs = m_db.rawQuery(QStringLiteral(R"(
SELECT d.file_path AS destination_path, o.file_path AS source_path, om.people_json AS source_people
FROM photo_catalog_metadata om
CROSS JOIN photo_relocation_identity o ON o.file_path = om.file_path
CROSS JOIN photo_relocation_identity d
  ON d.file_size = o.file_size AND d.sha256_hex = o.sha256_hex AND d.file_path <> o.file_path
LEFT JOIN photo_catalog_metadata dm ON dm.file_path = d.file_path
WHERE d.sha256_hex LIKE 'full-sha256:%'
  AND om.people_json NOT IN ('', '[]')
  AND (dm.file_path IS NULL OR dm.people_json IS NULL OR dm.people_json IN ('', '[]'))
  AND d.file_path IN (SELECT file_path FROM indexed_photos))"));

    // The list keeps the query's order, which the hash does not. The hash holds pointers into
    // pairs, so pairs must stay alive and unchanged until the loop below ends.
    QStringList destinations;
    QHash<QString, QList<const SqlRow *>> byDestination;
    for (const SqlRow &pair : pairs) {
        const QString destination = pair.text(u"destination_path");
        if (destination.isEmpty())
            continue;
        if (!byDestination.contains(destination))
            destinations.append(destination);
        byDestination[destination].append(&pair);
    }

    int recovered = 0;
    for (const QString &destination : destinations) {
        // Matches are counted before the disk is looked at, so a second match blocks the recovery
        // even when its file still exists.
        const QList<const SqlRow *> &matches = byDestination[destination];
        if (matches.size() != 1)
            continue; // two vanished originals: which one is this photo?
        const QString source = matches.first()->text(u"source_path");
        const SqlValue &people = matches.first()->value(u"source_people");
        const QString peopleJson = people.isNull() ? QStringLiteral("[]") : people.toText();
        if (source.isEmpty() || QFileInfo::exists(source) || !QFileInfo(destination).isFile())
            continue; // a copy, not a move
        // The query excludes only '' and '[]' as text; a list stored as '[ ]' passes it and is
        // stopped here, as is anything but an array of strings.
        const std::optional<Json> decoded = json::parse(peopleJson);
        if (!decoded || !decoded->is_array() || decoded->empty()
            || !std::all_of(decoded->begin(), decoded->end(), [](const Json &e) { return e.is_string(); }))
            continue;

        recovered += m_db.transaction([&](SqlExecutor &txn) {
            const SqlValue current = txn.scalar(
                QStringLiteral("SELECT people_json FROM photo_catalog_metadata WHERE file_path = ?"), {source});
            if (current.isNull() || current.toText() != peopleJson)
                return 0; // the original's list changed since the query
            const SqlRows own = txn.rawQuery(QStringLiteral(
                                                 "SELECT people_json FROM photo_catalog_metadata WHERE file_path = ?"),
                                             {destination});
            if (own.isEmpty()) {
                // Creates a record with the people list only. The change is announced and counted
                // only when the insert returns a positive id, not when the conflict rule skipped
                // it.
                const qint64 added = txn.insert(QStringLiteral("photo_catalog_metadata"),
                                                {{QStringLiteral("file_path"), destination},
                                                 {QStringLiteral("people_json"), peopleJson}},
                                                ConflictAlgorithm::Ignore);
                if (added > 0)
                    recordCatalogChange(txn, CatalogEntity::Photo, CatalogChange::Kind::Changed, {}, {destination});
                return added > 0 ? 1 : 0;
            }
            const QString ownPeople = own.first().text(u"people_json");
            if (!ownPeople.isEmpty() && ownPeople != QLatin1String("[]"))
                return 0;
            // The condition repeats the emptiness test, so the statement itself cannot replace a
            // list that names somebody.
            const int changed = txn.update(
                QStringLiteral("photo_catalog_metadata"), {{QStringLiteral("people_json"), peopleJson}},
                QStringLiteral("file_path = ? AND (people_json IN ('[]', '') OR people_json IS NULL)"), {destination});
            if (changed > 0)
                recordCatalogChange(txn, CatalogEntity::Photo, CatalogChange::Kind::Changed, {}, {destination});
            return changed;
        });
    }
    return recovered;
}

// The query counterpart of MetadataRecoveryIndex::candidates(), for a single file. The inner join
// means that a photo needs both an identity and a catalog record to be found.
QStringList MetadataRecoveryStore::getMetadataRecoveryCandidates(const QString &filePath, qint64 fileSize)
{
    const QString name = paths::fileName(filePath);
    const QString folderName = paths::fileName(paths::parentFolder(filePath));
    QList<std::pair<int, QString>> scored;
    // One query joins each identity of a similar size with its catalog record, so that a new
    // photo of a large library does not cost one catalog read for every file of its size. A
    // plain ASCII name also narrows the rows by their ending in the query (SQLite's LIKE
    // ignores case for ASCII letters only); the exact name test below decides in any case.
    QString sql = QStringLiteral("SELECT i.file_size AS identity_file_size, m.* "
                                 "FROM photo_relocation_identity i "
                                 "JOIN photo_catalog_metadata m ON m.file_path = i.file_path "
                                 "WHERE i.file_size BETWEEN ? AND ?");
    // For a file of 1000000 bytes the range is 934464 to 1065536, both ends included.
    SqlArgs arguments{fileSize - kSizeWindow, fileSize + kSizeWindow};
    bool ascii = !name.isEmpty();
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        // The backslash is escaped first; done later, it would double the ones added for % and _.
        // IMG_1.jpg becomes IMG\_1.jpg, so its underscore matches only an underscore.
        QString pattern = name;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        sql += QStringLiteral(" AND i.file_path LIKE ? ESCAPE '\\'");
        // The leading % stands for the folder but also lets MYIMG_1.jpg through for IMG_1.jpg,
        // which is why the file names are compared again below.
        arguments.append(QStringLiteral("%") + pattern);
    }
    for (const SqlRow &row : m_db.rawQuery(sql, arguments)) {
        const QString path = row.text(u"file_path");
        if (path == filePath || paths::fileName(path).compare(name, Qt::CaseInsensitive) != 0
            || std::abs(row.integer(u"identity_file_size") - fileSize) > kSizeWindow)
            continue;
        if (const std::optional<int> worth = recordScore(row))
            scored.append({*worth + placeBonus(path, folderName), path});
    }
    return ranked(std::move(scored));
}
