#pragma once

#include "core/path_column.h"
#include "core/text_pack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>
#include <vector>

// Texts kept as UTF-8 bytes, each allocation sized to its text: half the room of QString's
// UTF-16 for the mostly ASCII texts of a photo library. A search for a needle converted the
// same way finds exactly what the UTF-16 search finds (UTF-8 code sequences never match
// across character boundaries).
namespace utf8_text {

// The text as UTF-8 in an allocation of its own size (QString::toUtf8 keeps room for the
// worst case).
QByteArray compact(QStringView text);
// The text in lower case (QString::toLower; ASCII letters lowered directly) as UTF-8,
// sized to its text.
QByteArray lowered(QStringView text);
// Appends the text in lower case to out, which has room reserved for it where it can.
void appendLowered(QByteArray &out, QStringView text);
// The UTF-8 size of the text.
qsizetype utf8Size(QStringView text);
// Whether the needle's bytes occur in the text's (the C library's memmem where there is one).
bool contains(QByteArrayView text, QByteArrayView needle);

} // namespace utf8_text

// Texts by key (a path), kept as UTF-8 (utf8_text::compact) in a column over a key table
// that other columns may share. Reads and writes take QString for the callers that want
// text; bytes() and the iterators give the stored UTF-8 to the searches that work on it
// directly.
class Utf8TextMap {
public:
    using Map = PathColumn<QByteArray>;
    using const_iterator = Map::const_iterator;

    Utf8TextMap() = default;
    // The UTF-8 texts as they are (already sized to their texts).
    explicit Utf8TextMap(Map texts) : m_map(std::move(texts)) {}
    // From texts given as QString (small maps: tests, hand-made values).
    Utf8TextMap(std::initializer_list<std::pair<QString, QString>> texts)
    {
        for (const auto &[key, text] : texts)
            insert(key, text);
    }
    Utf8TextMap(const QHash<QString, QString> &texts)
    {
        m_map.reserve(texts.size());
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
            insert(it.key(), *it);
    }

    void insert(const QString &key, QStringView text) { m_map.insert(key, utf8_text::compact(text)); }
    void insert(const QString &key, const QString &text) { insert(key, QStringView(text)); }
    // Stores the bytes as given (already UTF-8 and sized to their text).
    void insertUtf8(const QString &key, QByteArray utf8) { m_map.insert(key, std::move(utf8)); }
    bool remove(const QString &key) { return m_map.remove(key); }
    void clear() { m_map.clear(); }
    void reserve(qsizetype size) { m_map.reserve(size); }

    // Sets the UTF-8 text of a row of the key table.
    void setUtf8At(qsizetype row, QByteArray utf8) { m_map.setAt(row, std::move(utf8)); }
    const Map &column() const { return m_map; }
    const std::shared_ptr<PathKeys> &keys() const { return m_map.keys(); }

    bool contains(const QString &key) const { return m_map.contains(key); }
    qsizetype size() const { return m_map.size(); }
    bool isEmpty() const { return m_map.isEmpty(); }
    // The text of the key as a QString, or fallback when it has none.
    QString value(const QString &key, const QString &fallback = {}) const
    {
        const auto it = m_map.constFind(key);
        return it == m_map.constEnd() ? fallback : QString::fromUtf8(*it);
    }
    // The stored UTF-8 of the key, or nullptr.
    const QByteArray *bytes(const QString &key) const
    {
        const auto it = m_map.constFind(key);
        return it == m_map.constEnd() ? nullptr : &*it;
    }

    const_iterator constFind(const QString &key) const { return m_map.constFind(key); }
    const_iterator constBegin() const { return m_map.constBegin(); }
    const_iterator constEnd() const { return m_map.constEnd(); }
    const_iterator begin() const { return m_map.constBegin(); }
    const_iterator end() const { return m_map.constEnd(); }

    friend bool operator==(const Utf8TextMap &a, const Utf8TextMap &b) { return a.m_map == b.m_map; }

private:
    Map m_map;
};
