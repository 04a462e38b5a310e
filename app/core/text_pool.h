#pragma once

#include "core/rare_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Shares equal texts between the values read in one pass: the first copy of a text is
// kept, and every later equal text is replaced by that copy, so a hundred thousand rows
// that hold the same date, place, tag list or folder hold one string between them (Qt's
// implicit sharing). Long texts are seldom repeated and are passed through as they are.
// Texts can be looked up by their stored UTF-8 bytes too, so that a repeated text costs no
// conversion and no allocation of its own. Each table keeps a bounded number of texts (a
// full one starts again empty), so a pass over many distinct values stays small.
// Not thread-safe: one pool per thread or per part of the work.
class TextPool {
public:
    static constexpr qsizetype kLongestShared = 160;
    static constexpr qsizetype kMostKept = 16384;

    QString take(QString text)
    {
        if (text.isEmpty() || text.size() > kLongestShared)
            return text;
        const auto known = m_texts.constFind(text);
        if (known != m_texts.constEnd())
            return *known;
        keep(m_texts);
        m_texts.insert(text);
        return text;
    }
    void share(QString &text) { text = take(std::move(text)); }
    // The same for a rare text: equal texts share one stored copy.
    void share(RareText &text)
    {
        if (text.isEmpty() || text.size() > kLongestShared)
            return;
        const auto known = m_rareTexts.constFind(text.text());
        if (known != m_rareTexts.constEnd()) {
            text = *known;
            return;
        }
        keep(m_rareTexts);
        m_rareTexts.insert(text.text(), text);
    }

    // The text of these UTF-8 bytes, shared with earlier equal ones (and with take()'s).
    QString text(QByteArrayView utf8)
    {
        return byBytes<QString>(utf8, m_byBytes, [this](QString made) { return take(std::move(made)); });
    }
    // The same as a rare text.
    RareText rareText(QByteArrayView utf8)
    {
        return byBytes<RareText>(utf8, m_rareByBytes, [this](QString made) {
            RareText text = std::move(made);
            share(text);
            return text;
        });
    }

    // The shared list decoded from the stored text `key`, or decode(key)'s result, its
    // items shared too, kept for the next equal key.
    template <typename Decode>
    QStringList list(const QString &key, Decode decode)
    {
        return listIn(
            m_lists, key, key.size(), [&] { return key; }, [&] { return decode(key); });
    }
    // The same, the list found by its stored UTF-8 bytes: an equal stored list is neither
    // converted nor decoded again.
    template <typename Decode>
    QStringList list(QByteArrayView utf8, Decode decode)
    {
        return listIn(
            m_listsByBytes, QByteArray::fromRawData(utf8.data(), utf8.size()), utf8.size(),
            [&] { return utf8.toByteArray(); }, [&] { return decode(utf8); });
    }

private:
    // The list kept in map under key, else decode()'s with its items shared, kept under
    // stored() (a copy of its own of the key) when the key is short enough.
    template <typename Map, typename Key, typename Stored, typename Decode>
    QStringList listIn(Map &map, const Key &key, qsizetype keySize, Stored stored, Decode decode)
    {
        const auto known = map.constFind(key);
        if (known != map.constEnd())
            return *known;
        QStringList items = decode();
        for (QString &item : items)
            share(item);
        if (keySize <= kLongestShared * 4) {
            keep(map);
            map.insert(stored(), items);
        }
        return items;
    }
    // The text of the bytes kept in map, made by make() from the decoded text the first time.
    template <typename Text, typename Map, typename Make>
    Text byBytes(QByteArrayView utf8, Map &map, Make make)
    {
        if (utf8.isEmpty())
            return {};
        if (utf8.size() > kLongestShared)
            return Text(QString::fromUtf8(utf8));
        const auto known = map.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
        if (known != map.constEnd())
            return *known;
        Text text = make(QString::fromUtf8(utf8));
        keep(map);
        map.insert(utf8.toByteArray(), text);
        return text;
    }

    template <typename Table>
    static void keep(Table &table)
    {
        if (table.size() >= kMostKept)
            table.clear();
    }

    QSet<QString> m_texts;
    QHash<QString, QStringList> m_lists;
    QHash<QString, RareText> m_rareTexts;
    QHash<QByteArray, QString> m_byBytes;
    QHash<QByteArray, RareText> m_rareByBytes;
    QHash<QByteArray, QStringList> m_listsByBytes;
};
