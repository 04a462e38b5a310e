#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>

// A small map from text keys to values that keeps its members in insertion order: a
// replaced value stays in place, a new key is appended, a removed key leaves a gap that
// closes. The photo library page keeps its albums and folder covers in one, so that their settings
// are written back with their members in the order they were read and added. Lookups
// are linear: these maps hold tens of members, not thousands.
template <typename Value>
class OrderedMap {
    using Entries = QList<QPair<QString, Value>>;

public:
    // Iterators over the members; key() and value() as QMap's iterators have them.
    template <typename It, typename Ref>
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(It it) : m_it(it) {}
        const QString &key() const { return m_it->first; }
        Ref value() const { return m_it->second; }
        Ref operator*() const { return m_it->second; }
        auto *operator->() const { return &m_it->second; }
        Iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator &other) const { return m_it == other.m_it; }
        bool operator!=(const Iterator &other) const { return m_it != other.m_it; }

    private:
        friend class OrderedMap;
        It m_it{};
    };
    using iterator = Iterator<typename Entries::iterator, Value &>;
    using const_iterator = Iterator<typename Entries::const_iterator, const Value &>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<QPair<QString, Value>> members)
    {
        for (const auto &member : members)
            insert(member.first, member.second);
    }

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    Value value(const QString &key, const Value &fallback = Value()) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? fallback : m_entries[i].second;
    }
    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(m_entries.size());
        for (const auto &entry : m_entries)
            keys.append(entry.first);
        return keys;
    }

    // Replaces the value of a known key in place, else appends the member.
    void insert(const QString &key, const Value &value)
    {
        const qsizetype i = indexOf(key);
        if (i >= 0)
            m_entries[i].second = value;
        else
            m_entries.append({key, value});
    }
    // The value of key, appended default-made when missing.
    Value &operator[](const QString &key)
    {
        qsizetype i = indexOf(key);
        if (i < 0) {
            m_entries.append({key, Value()});
            i = m_entries.size() - 1;
        }
        return m_entries[i].second;
    }
    bool remove(const QString &key)
    {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return false;
        m_entries.removeAt(i);
        return true;
    }
    template <typename Predicate>
    qsizetype removeIf(Predicate predicate)
    {
        const qsizetype before = m_entries.size();
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
            if (predicate(const_iterator(m_entries.cbegin() + i)))
                m_entries.removeAt(i);
        return before - m_entries.size();
    }
    void clear() { m_entries.clear(); }

    iterator begin() { return iterator(m_entries.begin()); }
    iterator end() { return iterator(m_entries.end()); }
    const_iterator begin() const { return const_iterator(m_entries.cbegin()); }
    const_iterator end() const { return const_iterator(m_entries.cend()); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator find(const QString &key)
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? end() : iterator(m_entries.begin() + i);
    }
    const_iterator constFind(const QString &key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? end() : const_iterator(m_entries.cbegin() + i);
    }

    bool operator==(const OrderedMap &other) const { return m_entries == other.m_entries; }

private:
    qsizetype indexOf(const QString &key) const
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == key)
                return i;
        return -1;
    }

    Entries m_entries;
};
