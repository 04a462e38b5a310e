/*
 * Turns the rows that statements write into notices of which catalog records changed. The declared
 * tables become a watch that tells the connection which columns to report; catalogNotesOfWrites()
 * maps the reported values of a statement to CatalogChange notes, and the fold in
 * catalogRowWatch() joins neighbouring ones. recordCatalogChange() puts in notes by hand.
 * CatalogChangeNotifier::committed() then merges a transaction's notes and posts the result to the
 * notifier's thread. One ChangeCollector class merges at both levels, statement and transaction,
 * so repeats and records removed and added again are treated alike in both.
 */
#include "database/catalog_changes.h"

#include "database/catalog_declarations.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace {

using Kind = CatalogChange::Kind;

// Where a watched table's declared columns sit among the values its writes report.
struct WatchedColumns {
    CatalogEntity entity = CatalogEntity::Photo;
    int key = -1;          // position of the text key, or -1
    int ids[2] = {-1, -1}; // positions of the id columns; -2: the rowid; -1: none
};

// The watch of every declared table, built once.
struct CatalogWatch {
    // The columns to report for each table, in order. The numbers in positions index these lists,
    // so both must come from the same add() calls.
    QHash<QByteArray, QList<QByteArray>> columns;
    QHash<QByteArray, WatchedColumns> positions;

    // Works out each table's column list and where its key and ids fall in it. For example,
    // family_parent_child names no key, so its list is parent_id, child_id with key -1 and ids 0
    // and 1; family_person_links has item_key at 0 and person_id at 1.
    CatalogWatch()
    {
        for (const catalog::TableEntity &table : catalog::tableEntities()) {
            QList<QByteArray> names;
            WatchedColumns watched;
            watched.entity = table.entity;
            auto add = [&names](const char *column) {
                names.append(QByteArray(column));
                return int(names.size() - 1);
            };
            if (table.keyColumn)
                watched.key = add(table.keyColumn);
            const char *idColumns[2] = {table.idColumn, table.secondIdColumn};
            for (int i = 0; i < 2; ++i) {
                if (!idColumns[i])
                    continue;
                // The rowid comes with the write itself, not among the column values, so it takes
                // no place in the list and shifts no later position.
                watched.ids[i] = qstrcmp(idColumns[i], "rowid") == 0 ? -2 : add(idColumns[i]);
            }
            columns.insert(QByteArray(table.table), names);
            positions.insert(QByteArray(table.table), watched);
        }
    }
};

const CatalogWatch &catalogWatch()
{
    // Built on first use. The language runs this initialisation once even when two threads arrive
    // together, and the watch is only read afterwards.
    static const CatalogWatch watch;
    return watch;
}

// Collects changes per entity and kind, each list without repeats.
class ChangeCollector {
public:
    // Finds the bucket of the entity and kind or appends an empty one. The reference holds only
    // until another bucket is appended, which may move the list.
    CatalogChange &bucket(CatalogEntity entity, Kind kind)
    {
        for (qsizetype i = 0; i < m_changes.size(); ++i) {
            if (m_changes.at(i).entity == entity && m_changes.at(i).kind == kind)
                return m_changes[i];
        }
        // The three lists grow together, so one index reaches a bucket and both of its seen sets;
        // addKey() and addId() get that index from the bucket's address.
        m_changes.append(CatalogChange{entity, kind, {}, {}, false});
        m_seenIds.append(QSet<qint64>());
        m_seenKeys.append(QSet<QString>());
        return m_changes.last();
    }
    void addKey(CatalogEntity entity, Kind kind, const QString &key)
    {
        CatalogChange &change = bucket(entity, kind);
        const qsizetype at = &change - m_changes.data();
        // The set answers the repeat test without walking the list, while the list keeps the order
        // of first arrival.
        if (!m_seenKeys[at].contains(key)) {
            m_seenKeys[at].insert(key);
            change.keys.append(key);
        }
    }
    void addId(CatalogEntity entity, Kind kind, qint64 id)
    {
        CatalogChange &change = bucket(entity, kind);
        const qsizetype at = &change - m_changes.data();
        if (!m_seenIds[at].contains(id)) {
            m_seenIds[at].insert(id);
            change.ids.append(id);
        }
    }
    void add(const CatalogChange &change)
    {
        // A change that names nothing counts as bulk, as in recordCatalogChange(). The mark is
        // never taken back: lists gathered before or after it stay in the bucket until take()
        // leaves them out.
        if (change.bulk || (change.ids.isEmpty() && change.keys.isEmpty())) {
            bucket(change.entity, change.kind).bulk = true;
            return;
        }
        for (const QString &key : change.keys)
            addKey(change.entity, change.kind, key);
        for (qint64 id : change.ids)
            addId(change.entity, change.kind, id);
    }

    // The changes, with what was both removed and added reported as changed and the lists
    // of bulk changes dropped.
    CatalogChanges take()
    {
        // Works by index, not by reference, because addKey() and addId() below may append a
        // Changed bucket and move the list. The loop reaches that new bucket too and skips it for
        // its kind.
        for (qsizetype removed = 0; removed < m_changes.size(); ++removed) {
            // A bulk bucket does not name its records, so there is nothing to pair against the
            // other side.
            if (m_changes.at(removed).kind != Kind::Removed || m_changes.at(removed).bulk)
                continue;
            const qsizetype added = find(m_changes.at(removed).entity, Kind::Added);
            if (added < 0 || m_changes.at(added).bulk)
                continue;
            const CatalogEntity entity = m_changes.at(removed).entity;
            // Keys and ids are paired separately. If a row with key a.jpg and id 7 is removed and
            // one with a.jpg and id 9 is added, a.jpg becomes Changed, while 7 stays Removed and 9
            // stays Added.
            const QSet<QString> keys = QSet<QString>(m_seenKeys.at(removed)).intersect(m_seenKeys.at(added));
            const QSet<qint64> ids = QSet<qint64>(m_seenIds.at(removed)).intersect(m_seenIds.at(added));
            if (keys.isEmpty() && ids.isEmpty())
                continue;
            drop(removed, keys, ids);
            drop(added, keys, ids);
            for (const QString &key : keys)
                addKey(entity, Kind::Changed, key);
            for (qint64 id : ids)
                addId(entity, Kind::Changed, id);
        }
        CatalogChanges changes;
        for (CatalogChange change : std::as_const(m_changes)) {
            if (change.bulk) {
                change.ids.clear();
                change.keys.clear();
            } else if (change.ids.isEmpty() && change.keys.isEmpty()) {
                // Pairing can empty a Removed or Added bucket. It is left out, since a change
                // without ids or keys would read as touching the entity while naming no record.
                continue;
            }
            changes.append(change);
        }
        return changes;
    }

private:
    qsizetype find(CatalogEntity entity, Kind kind) const
    {
        for (qsizetype i = 0; i < m_changes.size(); ++i) {
            if (m_changes.at(i).entity == entity && m_changes.at(i).kind == kind)
                return i;
        }
        return -1;
    }
    // Takes the keys and ids out of the bucket at.
    void drop(qsizetype at, const QSet<QString> &keys, const QSet<qint64> &ids)
    {
        CatalogChange &change = m_changes[at];
        if (!keys.isEmpty()) {
            const QSet<QString> gone = keys; // keys may be this bucket's own set
            change.keys.removeIf([&gone](const QString &key) { return gone.contains(key); });
            // The seen set must shrink with the list, or a later addKey() of the same key would be
            // ignored.
            m_seenKeys[at].subtract(gone);
        }
        if (!ids.isEmpty()) {
            const QSet<qint64> gone = ids;
            change.ids.removeIf([&gone](qint64 id) { return gone.contains(id); });
            m_seenIds[at].subtract(gone);
        }
    }

    CatalogChanges m_changes;
    QList<QSet<qint64>> m_seenIds;
    QList<QSet<QString>> m_seenKeys;
};

} // namespace

bool touches(const CatalogChanges &changes, CatalogEntity entity)
{
    return std::any_of(changes.begin(), changes.end(),
                       [entity](const CatalogChange &change) { return change.entity == entity; });
}

// A bulk change from take() has empty lists and adds nothing here, so an empty result does not
// prove the entity untouched; touches() and touchesKey() do count bulk changes.
QSet<QString> touchedKeys(const CatalogChanges &changes, CatalogEntity entity)
{
    QSet<QString> keys;
    for (const CatalogChange &change : changes) {
        if (change.entity == entity)
            keys.unite(QSet<QString>(change.keys.cbegin(), change.keys.cend()));
    }
    return keys;
}

// Keys compare as exact, case-sensitive text. A photo moved to a new path matches under its old
// path and its new one.
bool touchesKey(const CatalogChanges &changes, CatalogEntity entity, const QString &key)
{
    return std::any_of(changes.begin(), changes.end(), [&](const CatalogChange &change) {
        return change.entity == entity && (change.bulk || change.keys.contains(key));
    });
}

void recordCatalogChange(SqlExecutor &db, CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids,
                         QStringList keys)
{
    CatalogChange change;
    change.entity = entity;
    change.kind = kind;
    // Must be worked out before the moves below, which take the contents of both lists.
    change.bulk = ids.isEmpty() && keys.isEmpty();
    change.ids = std::move(ids);
    change.keys = std::move(keys);
    db.noteChange(QVariant::fromValue(change));
}

QVariantList catalogNotesOfWrites(const QList<SqlRowWrite> &writes)
{
    const CatalogWatch &watch = catalogWatch();
    ChangeCollector collector;
    for (const SqlRowWrite &write : writes) {
        // A write to a table that is not declared makes no note.
        const auto found = watch.positions.constFind(write.table);
        if (found == watch.positions.constEnd())
            continue;
        const WatchedColumns &columns = found.value();
        // Gives a null string when the table has no key column, the value was not reported or it
        // is null; the callers take a null string to mean that no key is to be noted.
        auto keyOf = [&](const QList<SqlValue> &values) {
            return columns.key >= 0 && columns.key < values.size() && !values.at(columns.key).isNull()
                       ? values.at(columns.key).toText()
                       : QString();
        };
        // Unused positions (-1) and null values are left out, so a row can give two ids, one or
        // none. An id may repeat here; the callers drop repeats.
        auto idsOf = [&](const QList<SqlValue> &values) {
            QList<qint64> ids;
            for (int position : columns.ids) {
                if (position == -2)
                    ids.append(write.rowid);
                else if (position >= 0 && position < values.size() && !values.at(position).isNull())
                    ids.append(values.at(position).integer());
            }
            return ids;
        };
        const CatalogEntity entity = columns.entity;
        // Updates take the longer way even when alone, because a single one may need notes of
        // several kinds.
        if (writes.size() == 1 && write.op != SqlRowWrite::Op::Update) {
            // One row added or removed (a statement of a long batch): its note directly,
            // without the sets that keep many writes free of repeats.
            const QList<SqlValue> &values = write.op == SqlRowWrite::Op::Insert ? write.after : write.before;
            CatalogChange change{
                entity, write.op == SqlRowWrite::Op::Insert ? Kind::Added : Kind::Removed, {}, {}, false};
            if (QString key = keyOf(values); !key.isNull())
                change.keys.append(std::move(key));
            for (qint64 id : idsOf(values))
                if (!change.ids.contains(id))
                    change.ids.append(id);
            // An empty list and not an empty change: ChangeCollector::add() would read a change
            // without ids and keys as a bulk one.
            if (change.keys.isEmpty() && change.ids.isEmpty())
                return {};
            return {QVariant::fromValue(std::move(change))};
        }
        auto note = [&](Kind kind, const QList<SqlValue> &values) {
            if (const QString key = keyOf(values); !key.isNull())
                collector.addKey(entity, kind, key);
            for (qint64 id : idsOf(values))
                collector.addId(entity, kind, id);
        };
        switch (write.op) {
        case SqlRowWrite::Op::Insert:
            note(Kind::Added, write.after);
            break;
        case SqlRowWrite::Op::Delete:
            note(Kind::Removed, write.before);
            break;
        case SqlRowWrite::Op::Update: {
            const QString before = keyOf(write.before);
            const QString after = keyOf(write.after);
            // A key that was null before gives only Added, and one that becomes null gives only
            // Removed.
            if (before != after) {
                // The row now lives under another key (a moved photo).
                if (!before.isNull())
                    collector.addKey(entity, Kind::Removed, before);
                if (!after.isNull())
                    collector.addKey(entity, Kind::Added, after);
            } else if (!after.isNull()) {
                collector.addKey(entity, Kind::Changed, after);
            }
            // The ids from both sides count, since a row may leave one record for another. If
            // parent_id goes from 3 to 5 with child_id 8, the ids are 3, 8, 5, 8, and the
            // collector keeps 3, 8 and 5 as Changed.
            for (qint64 id : idsOf(write.before) + idsOf(write.after))
                collector.addId(entity, Kind::Changed, id);
            break;
        }
        }
    }
    QVariantList notes;
    for (const CatalogChange &change : collector.take())
        notes.append(QVariant::fromValue(change));
    return notes;
}

SqlRowWatch catalogRowWatch()
{
    SqlRowWatch watch;
    watch.columns = catalogWatch().columns;
    watch.notes = &catalogNotesOfWrites;
    // Consecutive notes of one entity and kind become one (repeats are dropped at the commit).
    watch.fold = [](QVariant &last, const QVariant &next) {
        // Returning false keeps the two notes apart. The type check has to come first, as the
        // casts below rely on both variants holding a CatalogChange.
        if (last.metaType() != QMetaType::fromType<CatalogChange>()
            || next.metaType() != QMetaType::fromType<CatalogChange>())
            return false;
        auto *kept = static_cast<CatalogChange *>(last.data());
        const auto *added = static_cast<const CatalogChange *>(next.constData());
        // A bulk note must stay separate: its lists are empty, so appending them to a note that
        // names rows would lose the bulk mark.
        if (kept->entity != added->entity || kept->kind != added->kind || kept->bulk || added->bulk)
            return false;
        // Appends in place, so a long batch of single-row inserts into one table grows one note
        // instead of leaving one per row.
        kept->ids.append(added->ids);
        kept->keys.append(added->keys);
        return true;
    };
    return watch;
}

CatalogChangeNotifier::CatalogChangeNotifier()
{
    // A queued connection to changed() copies its argument, which needs the type registered.
    qRegisterMetaType<CatalogChanges>("CatalogChanges");
    // The helper may be first reached from a worker: the notices belong to the UI thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

void CatalogChangeNotifier::committed(const QVariantList &notes)
{
    ChangeCollector collector;
    for (const QVariant &note : notes) {
        if (note.canConvert<CatalogChange>())
            collector.add(note.value<CatalogChange>());
    }
    const CatalogChanges merged = collector.take();
    // Without this, a transaction that left no catalog note would still emit changed() with
    // nothing in it.
    if (merged.isEmpty())
        return;
    // Queued even when the commit happens on the notifier's own thread, so listeners run later
    // from the event loop and not inside the commit. The lambda holds its own copy of the changes,
    // and Qt drops the call if the notifier is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, merged] { emit changed(merged); }, Qt::QueuedConnection);
}
