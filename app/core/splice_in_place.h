#pragma once

#include <QList>

#include <algorithm>
#include <utility>
#include <vector>

// Takes a few items out of a long list and puts a few new ones in, in one pass over the
// part of the list after the first change and without a second buffer: what a list of
// 100,000 values shared by several arrays of the same order needs when a handful of its
// entries come and go.
//
// removed: positions in the list as it is, ascending, each once. inserted: positions in
// the list as it will be, ascending, each once; those slots are left default-constructed
// for the caller to fill. The container needs size(), resize(), reserve(), capacity() and
// operator[] (std::vector or QList). A list that must grow is given a little room beyond
// its new size, so that one more item later does not double its buffer.
namespace splice_in_place {

namespace detail {

// Room for at least capacity values, the values moved, not copied (QList::reserve copies).
template <typename T>
void makeRoom(std::vector<T> &list, qsizetype capacity)
{
    list.reserve(size_t(capacity));
}
template <typename T>
void makeRoom(QList<T> &list, qsizetype capacity)
{
    if (!list.isDetached()) {
        list.reserve(capacity); // a shared list is copied either way
        return;
    }
    QList<T> grown;
    grown.reserve(capacity);
    for (T &value : list)
        grown.append(std::move(value));
    list = std::move(grown);
}

} // namespace detail

template <typename List>
void apply(List &list, const std::vector<qsizetype> &removed, const std::vector<qsizetype> &inserted)
{
    using Value = std::decay_t<decltype(list[0])>;
    if (!removed.empty()) {
        // Close the gaps, front to back, from the first one.
        qsizetype out = removed.front();
        size_t next = 0;
        for (qsizetype i = out; i < qsizetype(list.size()); ++i) {
            if (next < removed.size() && removed[next] == i) {
                ++next;
                continue;
            }
            list[out++] = std::move(list[i]);
        }
        list.resize(out);
    }
    if (inserted.empty())
        return;
    const qsizetype oldSize = qsizetype(list.size());
    const qsizetype newSize = oldSize + qsizetype(inserted.size());
    if (qsizetype(list.capacity()) < newSize)
        detail::makeRoom(list, newSize + newSize / 64 + 16);
    list.resize(newSize);
    // Open the new slots, back to front: every value after the first slot moves once.
    qsizetype from = oldSize;
    size_t slot = inserted.size();
    for (qsizetype to = newSize - 1; to >= inserted.front(); --to) {
        if (slot > 0 && inserted[slot - 1] == to) {
            --slot;
            list[to] = Value();
            continue;
        }
        list[to] = std::move(list[--from]);
    }
}

// The place in the list after the splice of the value at position i before it (-1: it was
// taken out).
class Positions {
public:
    Positions(const std::vector<qsizetype> &removed, const std::vector<qsizetype> &inserted)
        : m_removed(removed), m_inserted(inserted)
    {}
    // The new place of old position i.
    qsizetype newPlace(qsizetype i) const
    {
        const auto gone = std::lower_bound(m_removed.begin(), m_removed.end(), i);
        if (gone != m_removed.end() && *gone == i)
            return -1;
        // Its place among the values kept, then one further for each new slot at or before it.
        qsizetype place = i - qsizetype(gone - m_removed.begin());
        for (const qsizetype slot : m_inserted) {
            if (slot > place)
                break;
            ++place;
        }
        return place;
    }

private:
    const std::vector<qsizetype> &m_removed;
    const std::vector<qsizetype> &m_inserted;
};

} // namespace splice_in_place
