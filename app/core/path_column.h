#pragma once

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QSharedData>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Keys (paths) in the order they were first added, each at a row of its own. Columns of
// values made together share one table, so that a path is held once for all of them
// rather than once in each of several hash tables.
class PathKeys {
public:
    PathKeys() = default;
    // The paths pathAt(0) .. pathAt(count - 1) in order; a repeated path keeps the row of
    // its first place. rows (when given) receives the row of each path given.
    template <typename PathAt>
    static std::shared_ptr<PathKeys> of(qsizetype count, PathAt pathAt, std::vector<qsizetype> *rows = nullptr)
    {
        auto keys = std::make_shared<PathKeys>();
        keys->reserve(count);
        if (rows)
            rows->reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype row = keys->insert(pathAt(i));
            if (rows)
                rows->push_back(row);
        }
        return keys;
    }

    qsizetype size() const { return qsizetype(m_keys.size()); }
    const QString &key(qsizetype row) const { return m_keys[size_t(row)]; }
    // The row of key, or -1.
    qsizetype find(const QString &key) const;
    // The row of key, added at the end when it is new.
    qsizetype insert(const QString &key);
    void reserve(qsizetype size);

private:
    void placeAll(size_t slotCount);
    std::vector<QString> m_keys;
    std::vector<std::uint32_t> m_slots; // row + 1 (0: free); a power of two, at most half full
};

// Values by path, QHash's read and write calls over one value per row of a key table that
// several columns may share (PathKeys). A path taken out keeps its row (the value is let
// go); a path new to the table is added to it, the table copied first when others share it.
// Copies share the values until one of them changes (implicitly shared).
template <typename T>
class PathColumn {
    struct Data : QSharedData {
        std::shared_ptr<PathKeys> keys;
        std::vector<T> values; // by row; rows past the end hold nothing
        std::vector<bool> present;
        qsizetype count = 0;
    };

public:
    class const_iterator {
    public:
        const_iterator() = default;
        const QString &key() const { return m_data->keys->key(m_row); }
        const T &value() const { return m_data->values[size_t(m_row)]; }
        const T &operator*() const { return value(); }
        const T *operator->() const { return &value(); }
        const_iterator &operator++()
        {
            ++m_row;
            skipAbsent();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_row == b.m_row; }
        friend bool operator!=(const const_iterator &a, const const_iterator &b) { return a.m_row != b.m_row; }

    private:
        friend class PathColumn;
        const_iterator(const Data *data, qsizetype row) : m_data(data), m_row(row) { skipAbsent(); }
        void skipAbsent()
        {
            if (!m_data)
                return;
            const auto end = qsizetype(m_data->values.size());
            while (m_row < end && !m_data->present[size_t(m_row)])
                ++m_row;
        }
        const Data *m_data = nullptr;
        qsizetype m_row = 0;
    };
    using iterator = const_iterator;
    using key_type = QString;
    using mapped_type = T;

    PathColumn() = default;
    // An empty column over keys (shared with the other columns made over them).
    explicit PathColumn(std::shared_ptr<PathKeys> keys)
    {
        if (keys) {
            d = new Data;
            d->keys = std::move(keys);
        }
    }
    // Every row of keys with its value (values: one per row, in the rows' order).
    PathColumn(std::shared_ptr<PathKeys> keys, std::vector<T> values) : PathColumn(std::move(keys))
    {
        if (!d)
            return;
        values.resize(size_t(d->keys->size()));
        d->values = std::move(values);
        d->present.assign(d->values.size(), true);
        d->count = qsizetype(d->values.size());
    }
    PathColumn(const QHash<QString, T> &map)
    {
        reserve(map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            insert(it.key(), *it);
    }
    PathColumn(std::initializer_list<std::pair<QString, T>> values)
    {
        for (const auto &[key, value] : values)
            insert(key, value);
    }

    // The key table (null when the column has none).
    const std::shared_ptr<PathKeys> &keys() const
    {
        static const std::shared_ptr<PathKeys> none;
        return d ? d->keys : none;
    }

    qsizetype size() const { return d ? d->count : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &key) const { return rowOf(key) >= 0; }
    T value(const QString &key, const T &fallback = T()) const
    {
        const qsizetype row = rowOf(key);
        return row < 0 ? fallback : d->values[size_t(row)];
    }
    const_iterator constFind(const QString &key) const
    {
        const qsizetype row = rowOf(key);
        return row < 0 ? constEnd() : const_iterator(d.data(), row);
    }
    const_iterator find(const QString &key) const { return constFind(key); }
    const_iterator constBegin() const { return const_iterator(d.data(), 0); }
    const_iterator constEnd() const { return const_iterator(d.data(), d ? qsizetype(d->values.size()) : 0); }
    const_iterator begin() const { return constBegin(); }
    const_iterator end() const { return constEnd(); }
    const_iterator cbegin() const { return constBegin(); }
    const_iterator cend() const { return constEnd(); }

    void insert(const QString &key, T value)
    {
        if (!d) {
            d = new Data;
            d->keys = std::make_shared<PathKeys>();
        }
        d.detach();
        qsizetype row = d->keys->find(key);
        if (row < 0) {
            if (d->keys.use_count() > 1)
                d->keys = std::make_shared<PathKeys>(*d->keys);
            row = d->keys->insert(key);
        }
        setAt(row, std::move(value));
    }
    // Sets the value of a row of the key table.
    void setAt(qsizetype row, T value)
    {
        d.detach();
        const auto at = size_t(row);
        if (at >= d->values.size()) { // a row for every key at once
            const size_t rows = std::max(at + 1, size_t(d->keys->size()));
            d->values.resize(rows);
            d->present.resize(rows, false);
        }
        d->values[at] = std::move(value);
        if (!d->present[at]) {
            d->present[at] = true;
            ++d->count;
        }
    }
    bool remove(const QString &key)
    {
        const qsizetype row = rowOf(key);
        if (row < 0)
            return false;
        d.detach();
        d->values[size_t(row)] = T();
        d->present[size_t(row)] = false;
        --d->count;
        return true;
    }
    void clear() { d.reset(); }
    void reserve(qsizetype size)
    {
        if (!d) {
            d = new Data;
            d->keys = std::make_shared<PathKeys>();
        }
        d.detach();
        if (d->keys.use_count() == 1)
            d->keys->reserve(size);
        d->values.reserve(size_t(size));
        d->present.reserve(size_t(size));
    }
    void swap(PathColumn &other) noexcept { d.swap(other.d); }

    friend bool operator==(const PathColumn &a, const PathColumn &b)
    {
        if (a.d == b.d)
            return true;
        if (a.size() != b.size())
            return false;
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const qsizetype row = b.rowOf(it.key());
            if (row < 0 || !(b.d->values[size_t(row)] == *it))
                return false;
        }
        return true;
    }
    friend bool operator!=(const PathColumn &a, const PathColumn &b) { return !(a == b); }
    friend bool operator==(const PathColumn &a, const QHash<QString, T> &b)
    {
        if (a.size() != b.size())
            return false;
        for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
            const auto other = b.constFind(it.key());
            if (other == b.constEnd() || !(*other == *it))
                return false;
        }
        return true;
    }

private:
    qsizetype rowOf(const QString &key) const
    {
        if (!d || d->count == 0)
            return -1;
        const qsizetype row = d->keys->find(key);
        return row >= 0 && size_t(row) < d->values.size() && d->present[size_t(row)] ? row : -1;
    }

    QExplicitlySharedDataPointer<Data> d;
};
