#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The selected photos' paths in the order they were selected, with a set's look-ups: an
// album made from a selection takes the first photo selected as its cover. Iteration runs
// in selection order.
class PhotoSelectionOrder {
public:
    PhotoSelectionOrder() = default;
    PhotoSelectionOrder(std::initializer_list<QString> paths)
    {
        for (const QString &path : paths)
            insert(path);
    }

    // Appends a path not yet selected; false when it was.
    bool insert(const QString &path)
    {
        if (m_set.contains(path))
            return false;
        m_set.insert(path);
        m_order.append(path);
        return true;
    }
    bool remove(const QString &path)
    {
        if (!m_set.remove(path))
            return false;
        m_order.removeOne(path);
        return true;
    }
    bool contains(const QString &path) const { return m_set.contains(path); }
    void clear()
    {
        m_set.clear();
        m_order.clear();
    }
    bool isEmpty() const { return m_order.isEmpty(); }
    qsizetype size() const { return m_order.size(); }

    const QStringList &inOrder() const { return m_order; }
    const QSet<QString> &asSet() const { return m_set; }
    operator QSet<QString>() const { return m_set; }

    QStringList::const_iterator begin() const { return m_order.cbegin(); }
    QStringList::const_iterator end() const { return m_order.cend(); }
    QStringList::const_iterator cbegin() const { return m_order.cbegin(); }
    QStringList::const_iterator cend() const { return m_order.cend(); }

    bool operator==(const PhotoSelectionOrder &other) const { return m_order == other.m_order; }

private:
    QSet<QString> m_set;
    QStringList m_order;
};
