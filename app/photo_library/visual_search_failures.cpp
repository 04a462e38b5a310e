/*
 * Keeps the failure report as a list of path and error pairs that is searched from the front.
 * Loading, merging and reading error texts all add through set(), which keeps each path unique and
 * lets the last error win. The list goes to the settings as JSON text and is rebuilt from it.
 */
#include "photo_library/visual_search_failures.h"

#include "core/errors.h"
#include "core/json.h"

VisualSearchFailures VisualSearchFailures::fromSetting(const std::optional<QString> &stored)
{
    VisualSearchFailures report;
    if (!stored || stored->isEmpty())
        return report;
    const std::optional<OrderedJson> value = json::parseOrdered(*stored);
    if (!value || !value->is_object())
        throw FormatError(QStringLiteral("The failure report is not a JSON object."));
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString path = QString::fromStdString(it.key());
        // A value that is not a string is kept as its JSON text, so the number 5 becomes "5" and
        // is saved as a string from then on.
        const QString error = it->is_string() ? it->get<QString>() : json::compact(*it);
        report.set(path, error);
    }
    return report;
}

QString VisualSearchFailures::toJson() const
{
    OrderedJson object = OrderedJson::object();
    for (const auto &[path, error] : m_entries)
        object[path.toStdString()] = error.toStdString();
    return json::compact(object);
}

std::optional<std::pair<QString, QString>> VisualSearchFailures::splitErrorText(const QString &text)
{
    // In "C:\a.jpg: bad file" the separator is found at 8, giving "C:\a.jpg" and "bad file". A
    // later ": " stays in the error.
    const qsizetype at = text.indexOf(QStringLiteral(": "), 3);
    if (at < 0)
        return std::nullopt;
    return std::make_pair(text.left(at), text.mid(at + 2));
}

VisualSearchFailures VisualSearchFailures::fromErrorTexts(const QStringList &errors)
{
    VisualSearchFailures report;
    // A text without a separator adds no entry.
    for (const QString &text : errors)
        if (const auto split = splitErrorText(text))
            report.set(split->first, split->second);
    return report;
}

qsizetype VisualSearchFailures::indexOf(const QString &path) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).first == path)
            return i;
    return -1;
}

void VisualSearchFailures::set(const QString &path, const QString &error)
{
    const qsizetype at = indexOf(path);
    if (at >= 0)
        m_entries[at].second = error;
    else
        m_entries.append({path, error});
}

void VisualSearchFailures::remove(const QString &path)
{
    const qsizetype at = indexOf(path);
    if (at >= 0)
        m_entries.removeAt(at);
}

void VisualSearchFailures::merge(const VisualSearchFailures &other)
{
    for (const auto &[path, error] : other.m_entries)
        set(path, error);
}

bool VisualSearchFailures::contains(const QString &path) const
{
    return indexOf(path) >= 0;
}

QString VisualSearchFailures::error(const QString &path) const
{
    // An unknown path and a path stored with an empty error both give empty text; contains() tells
    // them apart.
    const qsizetype at = indexOf(path);
    return at >= 0 ? m_entries.at(at).second : QString();
}

QStringList VisualSearchFailures::paths() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}
