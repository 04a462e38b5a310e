#pragma once

#include "core/rare_text.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Shares equal texts between the values read in one pass: the first copy of a text is
// kept, and every later equal text is replaced by that copy, so a hundred thousand rows
// that hold the same date, place, tag list or folder hold one string between them (Qt's
// implicit sharing). Long texts are seldom repeated and are passed through as they are.
// Not thread-safe: one pool per thread or per part of the work.
class TextPool {
public:
    static constexpr qsizetype kLongestShared = 160;

    QString take(QString text)
    {
        if (text.isEmpty() || text.size() > kLongestShared)
            return text;
        const auto known = m_texts.constFind(text);
        if (known != m_texts.constEnd())
            return *known;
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
        if (known != m_rareTexts.constEnd())
            text = *known;
        else
            m_rareTexts.insert(text.text(), text);
    }

    // The shared list decoded from the stored text `key`, or decode(key)'s result, its
    // items shared too, kept for the next equal key.
    template <typename Decode>
    QStringList list(const QString &key, Decode decode)
    {
        const auto known = m_lists.constFind(key);
        if (known != m_lists.constEnd())
            return *known;
        QStringList items = decode(key);
        for (QString &item : items)
            share(item);
        if (key.size() <= kLongestShared * 4)
            m_lists.insert(key, items);
        return items;
    }

private:
    QSet<QString> m_texts;
    QHash<QString, QStringList> m_lists;
    QHash<QString, RareText> m_rareTexts;
};
