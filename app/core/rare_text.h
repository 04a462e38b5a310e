#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <string>
#include <type_traits>

// A text field that most values leave empty, one pointer wide instead of a QString's three:
// the empty text is no pointer at all, any other text a string of its own shared between
// copies. It reads as a const QString & wherever one is expected and offers the few QString
// reads such fields need; a null and an empty QString both store as the empty text.
class RareText {
public:
    RareText() = default;
    RareText(const QString &text) { assign(QString(text)); }
    RareText(QString &&text) { assign(std::move(text)); }
    RareText(QLatin1StringView text) { assign(QString(text)); }
    RareText(const char *text) { assign(QString::fromUtf8(text)); }
    // Any other text expression that makes a QString (a concatenation, a view).
    template <typename Text>
    requires(std::is_constructible_v<
                 QString,
                 Text> && !std::is_same_v<std::decay_t<Text>, QString> && !std::is_same_v<std::decay_t<Text>, RareText>)
        RareText(Text &&text)
    {
        assign(QString(std::forward<Text>(text)));
    }

    RareText &operator=(const QString &text)
    {
        assign(QString(text));
        return *this;
    }
    RareText &operator=(QString &&text)
    {
        assign(std::move(text));
        return *this;
    }
    RareText &operator=(QLatin1StringView text)
    {
        assign(QString(text));
        return *this;
    }
    RareText &operator=(const char *text)
    {
        assign(QString::fromUtf8(text));
        return *this;
    }
    template <typename Text>
    requires(std::is_constructible_v<
                 QString,
                 Text> && !std::is_same_v<std::decay_t<Text>, QString> && !std::is_same_v<std::decay_t<Text>, RareText>)
        RareText &
        operator=(Text &&text)
    {
        assign(QString(std::forward<Text>(text)));
        return *this;
    }

    const QString &text() const { return m_box ? m_box->text : empty(); }
    operator const QString &() const { return text(); }
    operator QStringView() const { return text(); }

    bool isEmpty() const { return !m_box; }
    bool isNull() const { return !m_box; }
    qsizetype size() const { return text().size(); }
    void clear() { m_box.reset(); }
    QString trimmed() const { return text().trimmed(); }
    QString toLower() const { return text().toLower(); }
    template <typename Part>
    bool contains(const Part &part, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return text().contains(part, cs);
    }
    template <typename Part>
    bool startsWith(const Part &part, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return text().startsWith(part, cs);
    }
    QByteArray toUtf8() const { return text().toUtf8(); }
    int toInt(bool *ok = nullptr, int base = 10) const { return text().toInt(ok, base); }
    std::string toStdString() const { return text().toStdString(); }
    // Whether the two hold one string between them (not merely equal texts).
    bool isSharedWith(const RareText &other) const { return m_box == other.m_box; }

    friend bool operator==(const RareText &a, const RareText &b) { return a.m_box == b.m_box || a.text() == b.text(); }
    friend bool operator==(const RareText &a, const QString &b) { return a.text() == b; }
    friend bool operator==(const RareText &a, QLatin1StringView b) { return a.text() == b; }
    friend bool operator==(const RareText &a, const char *b) { return a.text() == QString::fromUtf8(b); }
    friend bool operator==(const RareText &a, QStringView b) { return a.text() == b; }

private:
    struct Box : QSharedData {
        QString text;
    };

    static const QString &empty()
    {
        static const QString none;
        return none;
    }
    void assign(QString &&text)
    {
        if (text.isEmpty()) {
            m_box.reset();
            return;
        }
        auto *box = new Box;
        box->text = std::move(text);
        m_box = QExplicitlySharedDataPointer<Box>(box);
    }

    QExplicitlySharedDataPointer<Box> m_box;
};
