#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The failure report of the visual index ("clip_visual_search_failures_v1"): one JSON
// object from absolute photo path to the last indexing error of that photo, in the order
// the paths were first recorded. The background index and the Visual Search Status dialog
// both add to it.
class VisualSearchFailures {
public:
    static constexpr const char *kSettingKey = "clip_visual_search_failures_v1";

    // The stored report: none or an empty text is an empty report. FormatError for text
    // that is not a JSON object; every key and value is taken as text.
    static VisualSearchFailures fromSetting(const std::optional<QString> &stored);
    QString toJson() const;

    // "<path>: <error>" split at the first ": " at position 3 or later (counting from 0), so
    // that a drive letter's colon stays in the path; none without such a separator.
    static std::optional<std::pair<QString, QString>> splitErrorText(const QString &text);
    // The split error texts, in order (a path listed twice keeps its last error).
    static VisualSearchFailures fromErrorTexts(const QStringList &errors);

    // Sets a path's error; a new path goes last, a known one keeps its place.
    void set(const QString &path, const QString &error);
    void remove(const QString &path);
    // Sets every entry of other.
    void merge(const VisualSearchFailures &other);
    bool contains(const QString &path) const;
    QString error(const QString &path) const;

    const QList<std::pair<QString, QString>> &entries() const { return m_entries; }
    QStringList paths() const;
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    qsizetype indexOf(const QString &path) const;

    QList<std::pair<QString, QString>> m_entries;
};
