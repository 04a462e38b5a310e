/*
 * Implements a hash map from a text key to photo metadata that shares its contents between copies
 * until one of them is changed. Lookups go from the key's hash through a slot table to a position
 * in a dense entry array, which iteration walks directly. Methods that alter entries first call
 * writable(), which makes a private copy if the data is shared. Entries keep insertion order until
 * a removal moves the last one into the gap.
 */
#include "models/photo_catalog_map.h"

#include <QHashFunctions>

#include <bit>
#include <cstdint>

// The entries in one array, and an open-addressed table (linear probing, at most three
// quarters full) of slots holding a key's hash and its entry's position plus one, 0 for a
// free slot. Removal shifts the following slots back, so the table needs no markers.
struct PhotoCatalogMap::Data : QSharedData {
    // Keeping the hash beside the position lets a probe skip most key comparisons and lets
    // freeSlot find a slot's home without hashing the key again.
    struct Slot {
        quint32 hash = 0;
        quint32 place = 0; // position + 1; 0 when free
    };

    std::vector<Entry> entries;
    std::vector<Slot> table; // a power of two in size, or empty
    // The stored hashes depend on this seed, so it has to travel with the table when the data is
    // copied.
    size_t seed = QHashSeed::globalSeed();

    quint32 hashOf(const QString &key) const { return quint32(qHash(key, seed)); }
    // Works as a mask only because the size is a power of two. For an empty table the subtraction
    // wraps around, so callers must rule that case out first.
    size_t mask() const { return table.size() - 1; }

    // The slot of key, or of the free slot where it would go.
    size_t slotOf(const QString &key, quint32 hash) const
    {
        // In a table of 8 slots a hash of 14 starts at 6, and probing goes on to 7, then 0.
        size_t at = hash & mask();
        // Ends because the load limit leaves at least one free slot; the table must not be empty.
        while (true) {
            const Slot &slot = table[at];
            if (slot.place == 0 || (slot.hash == hash && entries[slot.place - 1].key == key))
                return at;
            at = (at + 1) & mask();
        }
    }
    qsizetype find(const QString &key) const
    {
        // An empty map has no slots at all, and probing it would read out of bounds.
        if (table.empty())
            return -1;
        const Slot &slot = table[slotOf(key, hashOf(key))];
        return slot.place == 0 ? -1 : qsizetype(slot.place - 1);
    }

    static size_t slotsFor(size_t count)
    {
        if (count == 0)
            return 0;
        // Rounds count * 4 / 3 up and then to a power of two, at least 8: 6 entries give 8 slots,
        // 7 give 10 and so 16.
        return std::bit_ceil(std::max<size_t>(8, (count * 4 + 2) / 3));
    }
    void rehash(size_t count)
    {
        const size_t wanted = slotsFor(count);
        // Covers growing and shrinking alike; a table already of the right size is left as it is.
        if (wanted == table.size())
            return;
        std::vector<Slot>(wanted).swap(table);
        for (size_t i = 0; i < entries.size(); ++i) {
            const quint32 hash = hashOf(entries[i].key);
            size_t at = hash & mask();
            // No keys are compared, since those in entries are already distinct and only a free
            // slot is sought.
            while (table[at].place != 0)
                at = (at + 1) & mask();
            table[at] = {hash, quint32(i + 1)};
        }
    }
    void growFor(size_t count)
    {
        // With 8 slots the sixth entry still fits (24 is not above 24). The seventh asks for
        // max(7, 12) entries and gets 16 slots, so rebuilding stays rare as the map grows.
        if (count * 4 > table.size() * 3)
            rehash(std::max(count, entries.size() * 2));
    }

    template <typename Value>
    qsizetype insert(const QString &key, Value &&value)
    {
        // Must come before the slot is looked up, because a rehash replaces the table and would
        // leave the reference dangling.
        growFor(entries.size() + 1);
        const quint32 hash = hashOf(key);
        Slot &slot = table[slotOf(key, hash)];
        // A known key keeps its entry and position; just the value is replaced.
        if (slot.place != 0) {
            entries[slot.place - 1].value = std::forward<Value>(value);
            return qsizetype(slot.place - 1);
        }
        // Grown by an eighth, not doubled: one record added to a full catalog of many must not
        // double what the whole catalog takes.
        if (entries.size() == entries.capacity())
            entries.reserve(entries.size() + std::max<size_t>(16, entries.size() / 8));
        entries.push_back(Entry{key, std::forward<Value>(value)});
        // The size after the push is the new position plus one, which is the form a slot stores.
        slot = {hash, quint32(entries.size())};
        return qsizetype(entries.size() - 1);
    }

    // Takes the entry at position out: the last entry moves into its place.
    void removeAt(qsizetype position)
    {
        // The position must belong to an existing entry, so the map cannot be empty here.
        const size_t last = entries.size() - 1;
        // The slot goes first, while the key is still in the array, because slotOf compares
        // against it.
        freeSlot(slotOf(entries[size_t(position)].key, hashOf(entries[size_t(position)].key)));
        if (size_t(position) != last) {
            // Looked up only after freeSlot, which may have shifted this slot. Removing position 1
            // of four entries moves entry 3 there and sets its slot's place to 2.
            Slot &moved = table[slotOf(entries[last].key, hashOf(entries[last].key))];
            moved.place = quint32(position + 1);
            entries[size_t(position)] = std::move(entries[last]);
        }
        entries.pop_back();
    }
    // Frees a slot and shifts back the table after it that would no longer be found.
    void freeSlot(size_t hole)
    {
        // In a table of 8, with the hole at 6, a slot at 7 whose home is 6 moves back and the hole
        // becomes 7. A slot at 0 whose home is 0 stays, since moving it before its home would hide
        // it from probing.
        size_t at = hole;
        while (true) {
            at = (at + 1) & mask();
            // A free slot ends the probe run; nothing beyond it can depend on the hole.
            if (table[at].place == 0)
                break;
            const size_t home = table[at].hash & mask();
            // The slot at `at` may move to the hole when its home is not cyclically in (hole, at].
            const bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
            if (movable) {
                table[hole] = table[at];
                hole = at;
            }
        }
        // Only the last hole is cleared, as the earlier ones were filled by the shifts.
        table[hole] = Slot{};
    }
};

namespace {

const PhotoCatalogMetadata &noRecord()
{
    // One shared record with an empty path stands for every absent key.
    static const PhotoCatalogMetadata none{QString()};
    return none;
}

} // namespace

PhotoCatalogMap::PhotoCatalogMap() : m_d(new Data) {}

PhotoCatalogMap::PhotoCatalogMap(std::initializer_list<std::pair<QString, PhotoCatalogMetadata>> entries)
    : PhotoCatalogMap()
{
    reserve(qsizetype(entries.size()));
    // When a key occurs twice, the later value replaces the earlier one.
    for (const auto &[key, value] : entries)
        insert(key, value);
}

PhotoCatalogMap::PhotoCatalogMap(const QHash<QString, PhotoCatalogMetadata> &other) : PhotoCatalogMap()
{
    reserve(other.size());
    for (auto it = other.constBegin(); it != other.constEnd(); ++it)
        insert(it.key(), it.value());
}

PhotoCatalogMap::PhotoCatalogMap(const PhotoCatalogMap &other) = default;

PhotoCatalogMap::PhotoCatalogMap(PhotoCatalogMap &&other) noexcept : m_d(std::move(other.m_d))
{
    // A moved-from map stays a usable empty one.
    other.m_d = QExplicitlySharedDataPointer<Data>(new Data);
}

PhotoCatalogMap &PhotoCatalogMap::operator=(const PhotoCatalogMap &other) = default;

PhotoCatalogMap &PhotoCatalogMap::operator=(PhotoCatalogMap &&other) noexcept
{
    // The other map receives this map's former contents, which are released when it lets go of
    // them.
    m_d.swap(other.m_d);
    return *this;
}

PhotoCatalogMap::~PhotoCatalogMap() = default;

PhotoCatalogMap::operator QHash<QString, PhotoCatalogMetadata>() const
{
    QHash<QString, PhotoCatalogMetadata> hash;
    hash.reserve(size());
    for (const Entry &entry : m_d->entries)
        hash.insert(entry.key, entry.value);
    return hash;
}

qsizetype PhotoCatalogMap::size() const
{
    return qsizetype(m_d->entries.size());
}

qsizetype PhotoCatalogMap::capacity() const
{
    return qsizetype(m_d->entries.capacity());
}

void PhotoCatalogMap::reserve(qsizetype size)
{
    // Never shrinks, and returns before writable() so that a needless call does not copy shared
    // data.
    if (size <= this->size())
        return;
    Data &d = writable();
    d.entries.reserve(size_t(size));
    d.growFor(size_t(size));
}

void PhotoCatalogMap::squeeze()
{
    Data &d = writable();
    d.entries.shrink_to_fit();
    // Picks the smallest table for the present entries, or none for an empty map.
    d.rehash(d.entries.size());
}

void PhotoCatalogMap::clear()
{
    // Starts on fresh data instead of emptying the old, so other copies keep their entries and
    // nothing is copied just to be dropped.
    m_d = QExplicitlySharedDataPointer<Data>(new Data);
}

void PhotoCatalogMap::detach()
{
    writable();
}

PhotoCatalogMap::Data &PhotoCatalogMap::writable()
{
    // A count of one means that no other map uses this data and it may be changed in place.
    if (m_d->ref.loadRelaxed() != 1) {
        // A copy sized to what it holds: the shared original keeps any room of its own.
        auto *copy = new Data;
        copy->seed = m_d->seed;
        copy->entries.reserve(m_d->entries.size());
        copy->entries = m_d->entries;
        // The table is copied unchanged, which is valid because the entries keep their order and
        // the seed is the same.
        copy->table = m_d->table;
        m_d = QExplicitlySharedDataPointer<Data>(copy);
    }
    return *m_d;
}

qsizetype PhotoCatalogMap::indexOf(const QString &key) const
{
    return m_d->find(key);
}

PhotoCatalogMetadata PhotoCatalogMap::value(const QString &key) const
{
    return value(key, noRecord());
}

PhotoCatalogMetadata PhotoCatalogMap::value(const QString &key, const PhotoCatalogMetadata &defaultValue) const
{
    const qsizetype at = indexOf(key);
    return at < 0 ? defaultValue : m_d->entries[size_t(at)].value;
}

PhotoCatalogMetadata &PhotoCatalogMap::operator[](const QString &key)
{
    // The position found here still holds after writable(), since a copy preserves the order of
    // entries.
    qsizetype at = indexOf(key);
    Data &d = writable();
    if (at < 0)
        at = d.insert(key, PhotoCatalogMetadata(key));
    // The reference points into the entry array, so a later insertion or removal can invalidate
    // it.
    return d.entries[size_t(at)].value;
}

QList<QString> PhotoCatalogMap::keys() const
{
    QList<QString> keys;
    keys.reserve(size());
    // Follows entry order, as values() does, so the two lists of an unchanged map match index by
    // index.
    for (const Entry &entry : m_d->entries)
        keys.append(entry.key);
    return keys;
}

QList<PhotoCatalogMetadata> PhotoCatalogMap::values() const
{
    QList<PhotoCatalogMetadata> values;
    values.reserve(size());
    for (const Entry &entry : m_d->entries)
        values.append(entry.value);
    return values;
}

PhotoCatalogMap::iterator PhotoCatalogMap::insert(const QString &key, const PhotoCatalogMetadata &value)
{
    Data &d = writable();
    const qsizetype at = d.insert(key, value);
    // Built after the insertion, which may have moved the array to a new address.
    return iterator(d.entries.data(), at);
}

PhotoCatalogMap::iterator PhotoCatalogMap::insert(const QString &key, PhotoCatalogMetadata &&value)
{
    Data &d = writable();
    const qsizetype at = d.insert(key, std::move(value));
    return iterator(d.entries.data(), at);
}

void PhotoCatalogMap::insert(const PhotoCatalogMap &other)
{
    if (other.m_d == m_d)
        return;
    const PhotoCatalogMap keep = other; // other may be this map's copy
    Data &d = writable();
    // Makes room in the table for the case that no key is in both maps, so it is not rebuilt
    // during the loop.
    d.growFor(d.entries.size() + keep.m_d->entries.size());
    // For a key in both maps the other map's value wins.
    for (const Entry &entry : keep.m_d->entries)
        d.insert(entry.key, entry.value);
}

bool PhotoCatalogMap::remove(const QString &key)
{
    const qsizetype at = indexOf(key);
    // An absent key returns before writable(), so a miss never copies shared data.
    if (at < 0)
        return false;
    writable().removeAt(at);
    return true;
}

PhotoCatalogMetadata PhotoCatalogMap::take(const QString &key)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return noRecord();
    Data &d = writable();
    // Only the value is moved out; removeAt still needs the key to find the slot.
    PhotoCatalogMetadata taken = std::move(d.entries[size_t(at)].value);
    d.removeAt(at);
    return taken;
}

PhotoCatalogMap::iterator PhotoCatalogMap::erase(const_iterator it)
{
    // Just the position is taken from the iterator, because writable() may switch to a new array.
    // It must not be the end position.
    const qsizetype at = it.m_at;
    Data &d = writable();
    d.removeAt(at);
    // The entry that was last now sits at the same position, still to be visited.
    return iterator(d.entries.data(), at);
}

PhotoCatalogMap::iterator PhotoCatalogMap::find(const QString &key)
{
    const qsizetype at = indexOf(key);
    Data &d = writable();
    // The data is made private even for a missing key, since the result allows writing; a miss
    // gives the end position.
    return iterator(d.entries.data(), at < 0 ? qsizetype(d.entries.size()) : at);
}

PhotoCatalogMap::const_iterator PhotoCatalogMap::constFind(const QString &key) const
{
    const qsizetype at = indexOf(key);
    return const_iterator(m_d->entries.data(), at < 0 ? size() : at);
}

PhotoCatalogMap::iterator PhotoCatalogMap::begin()
{
    // Detaches at once, because entries can be changed through the iterator. Use constBegin() to
    // read without a copy.
    Data &d = writable();
    return iterator(d.entries.data(), 0);
}

PhotoCatalogMap::iterator PhotoCatalogMap::end()
{
    Data &d = writable();
    return iterator(d.entries.data(), qsizetype(d.entries.size()));
}

PhotoCatalogMap::const_iterator PhotoCatalogMap::constBegin() const
{
    return const_iterator(m_d->entries.data(), 0);
}

PhotoCatalogMap::const_iterator PhotoCatalogMap::constEnd() const
{
    return const_iterator(m_d->entries.data(), size());
}

bool operator==(const PhotoCatalogMap &a, const PhotoCatalogMap &b)
{
    // Maps that share their data are equal without looking at any entry.
    if (a.m_d == b.m_d)
        return true;
    if (a.size() != b.size())
        return false;
    // With equal sizes and distinct keys, checking one direction is enough. Entry order does not
    // matter, as each key is looked up in the other map.
    for (const PhotoCatalogMap::Entry &entry : a.m_d->entries) {
        const qsizetype at = b.indexOf(entry.key);
        if (at < 0 || !(b.m_d->entries[size_t(at)].value == entry.value))
            return false;
    }
    return true;
}
