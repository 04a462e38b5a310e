/*
 * Finds the row of a key through an open-addressing hash table with linear probing. Slots hold row
 * numbers, and the keys themselves stay in insertion order, so growing the table never changes a
 * row.
 */
#include "core/path_column.h"

#include <bit>

qsizetype PathKeys::find(const QString &key) const
{
    if (m_keys.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    // Ends at a match or a free slot, and one is always free because the table is at most half
    // full.
    for (size_t slot = qHash(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_slots[slot];
        if (entry == 0)
            return -1;
        if (m_keys[entry - 1] == key)
            return qsizetype(entry - 1);
    }
}

qsizetype PathKeys::insert(const QString &key)
{
    if (const qsizetype row = find(key); row >= 0)
        return row;
    // Eight keys fill 16 slots halfway; the ninth needs 18, rounded up to 32. Growing before the
    // push keeps the new key from being placed twice.
    if ((m_keys.size() + 1) * 2 > m_slots.size())
        placeAll(std::max<size_t>(16, std::bit_ceil((m_keys.size() + 1) * 2)));
    m_keys.push_back(key);
    const auto row = std::uint32_t(m_keys.size());
    const size_t mask = m_slots.size() - 1;
    size_t slot = qHash(key) & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = row;
    return qsizetype(row - 1);
}

void PathKeys::reserve(qsizetype size)
{
    m_keys.reserve(size_t(size));
    const size_t wanted = std::max<size_t>(16, std::bit_ceil(size_t(size) * 2));
    if (wanted > m_slots.size())
        placeAll(wanted);
}

void PathKeys::placeAll(size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (size_t row = 0; row < m_keys.size(); ++row) {
        size_t slot = qHash(m_keys[row]) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = std::uint32_t(row + 1);
    }
}
