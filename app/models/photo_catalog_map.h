#pragma once

#include "models/photo_catalog_metadata.h"

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QList>
#include <QSharedData>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

// The catalog records of many photos by path, read like a QHash<QString,
// PhotoCatalogMetadata> (value, contains, find, insert, remove, iteration with key() and
// value()) but held without a hash table's empty slots: the entries sit side by side in one
// array and a small table of positions finds a path's entry. A catalog of a hundred
// thousand records is about a third smaller than the same QHash.
//
// Implicitly shared like Qt's containers: a copy costs a reference, and the first change
// through either copy detaches it (non-const find, begin and end detach too, as QHash's do).
// The order of iteration is unspecified; removing an entry moves the last one into its place,
// and any insertion or removal may invalidate iterators and references.
class PhotoCatalogMap {
    struct Entry {
        QString key;
        PhotoCatalogMetadata value;
    };
    struct Data;

public:
    using key_type = QString;
    using mapped_type = PhotoCatalogMetadata;
    using size_type = qsizetype;

    class const_iterator;
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using difference_type = qsizetype;
        using value_type = PhotoCatalogMetadata;
        using pointer = PhotoCatalogMetadata *;
        using reference = PhotoCatalogMetadata &;

        iterator() = default;
        const QString &key() const { return entry().key; }
        PhotoCatalogMetadata &value() const { return entry().value; }
        PhotoCatalogMetadata &operator*() const { return value(); }
        PhotoCatalogMetadata *operator->() const { return &value(); }
        iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_at == b.m_at; }

    private:
        friend class PhotoCatalogMap;
        friend class const_iterator;
        iterator(Entry *entries, qsizetype at) : m_entries(entries), m_at(at) {}
        Entry &entry() const { return m_entries[m_at]; }
        Entry *m_entries = nullptr;
        qsizetype m_at = 0;
    };
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using difference_type = qsizetype;
        using value_type = PhotoCatalogMetadata;
        using pointer = const PhotoCatalogMetadata *;
        using reference = const PhotoCatalogMetadata &;

        const_iterator() = default;
        const_iterator(const iterator &it) : m_entries(it.m_entries), m_at(it.m_at) {}
        const QString &key() const { return entry().key; }
        const PhotoCatalogMetadata &value() const { return entry().value; }
        const PhotoCatalogMetadata &operator*() const { return value(); }
        const PhotoCatalogMetadata *operator->() const { return &value(); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }

    private:
        friend class PhotoCatalogMap;
        const_iterator(const Entry *entries, qsizetype at) : m_entries(entries), m_at(at) {}
        const Entry &entry() const { return m_entries[m_at]; }
        const Entry *m_entries = nullptr;
        qsizetype m_at = 0;
    };
    using Iterator = iterator;
    using ConstIterator = const_iterator;

    // Walks the entries as (key, record) pairs, for structured bindings.
    class const_key_value_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using difference_type = qsizetype;
        using value_type = std::pair<const QString &, const PhotoCatalogMetadata &>;
        using reference = value_type;

        const_key_value_iterator() = default;
        explicit const_key_value_iterator(const_iterator it) : m_it(it) {}
        value_type operator*() const { return {m_it.key(), m_it.value()}; }
        const_key_value_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_key_value_iterator operator++(int)
        {
            const_key_value_iterator before = *this;
            ++m_it;
            return before;
        }
        friend bool operator==(const const_key_value_iterator &a, const const_key_value_iterator &b)
        {
            return a.m_it == b.m_it;
        }

    private:
        const_iterator m_it;
    };
    struct KeyValueRange {
        const PhotoCatalogMap &map;
        const_key_value_iterator begin() const { return map.constKeyValueBegin(); }
        const_key_value_iterator end() const { return map.constKeyValueEnd(); }
    };

    PhotoCatalogMap();
    PhotoCatalogMap(std::initializer_list<std::pair<QString, PhotoCatalogMetadata>> entries);
    PhotoCatalogMap(const QHash<QString, PhotoCatalogMetadata> &other);
    PhotoCatalogMap(const PhotoCatalogMap &other);
    PhotoCatalogMap(PhotoCatalogMap &&other) noexcept;
    PhotoCatalogMap &operator=(const PhotoCatalogMap &other);
    PhotoCatalogMap &operator=(PhotoCatalogMap &&other) noexcept;
    ~PhotoCatalogMap();

    // A QHash of the same entries, for code that needs one.
    operator QHash<QString, PhotoCatalogMetadata>() const;

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    qsizetype capacity() const;
    void reserve(qsizetype size);
    void squeeze();
    void clear();
    void detach();
    void swap(PhotoCatalogMap &other) noexcept { m_d.swap(other.m_d); }
    // Whether the two are copies of one map that neither has changed since.
    bool isSharedWith(const PhotoCatalogMap &other) const { return m_d == other.m_d; }

    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    qsizetype count(const QString &key) const { return contains(key) ? 1 : 0; }
    // The key's record, or a default one (an empty path) when there is none, as QHash gives.
    PhotoCatalogMetadata value(const QString &key) const;
    PhotoCatalogMetadata value(const QString &key, const PhotoCatalogMetadata &defaultValue) const;
    const PhotoCatalogMetadata operator[](const QString &key) const { return value(key); }
    // The key's record, inserted as PhotoCatalogMetadata(key) first when there is none.
    PhotoCatalogMetadata &operator[](const QString &key);
    QList<QString> keys() const;
    QList<PhotoCatalogMetadata> values() const;

    iterator insert(const QString &key, const PhotoCatalogMetadata &value);
    iterator insert(const QString &key, PhotoCatalogMetadata &&value);
    iterator emplace(const QString &key, const PhotoCatalogMetadata &value) { return insert(key, value); }
    iterator emplace(const QString &key, PhotoCatalogMetadata &&value) { return insert(key, std::move(value)); }
    // Every entry of other, replacing equal keys.
    void insert(const PhotoCatalogMap &other);
    bool remove(const QString &key);
    PhotoCatalogMetadata take(const QString &key);
    // Removes the entry at it; the iterator returned is the next entry to visit.
    iterator erase(const_iterator it);

    iterator find(const QString &key);
    const_iterator find(const QString &key) const { return constFind(key); }
    const_iterator constFind(const QString &key) const;

    iterator begin();
    iterator end();
    const_iterator begin() const { return constBegin(); }
    const_iterator end() const { return constEnd(); }
    const_iterator cbegin() const { return constBegin(); }
    const_iterator cend() const { return constEnd(); }
    const_iterator constBegin() const;
    const_iterator constEnd() const;
    const_key_value_iterator constKeyValueBegin() const { return const_key_value_iterator(constBegin()); }
    const_key_value_iterator constKeyValueEnd() const { return const_key_value_iterator(constEnd()); }
    const_key_value_iterator keyValueBegin() const { return constKeyValueBegin(); }
    const_key_value_iterator keyValueEnd() const { return constKeyValueEnd(); }
    KeyValueRange asKeyValueRange() const & { return {*this}; }

    // Equal when they hold the same keys with equal records, in any order.
    friend bool operator==(const PhotoCatalogMap &a, const PhotoCatalogMap &b);

private:
    qsizetype indexOf(const QString &key) const;
    Data &writable();

    QExplicitlySharedDataPointer<Data> m_d;
};
