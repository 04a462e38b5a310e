#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// QString converts to and from JSON strings directly.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(json &j, const QString &value) { j = value.toStdString(); }
    static void to_json(ordered_json &j, const QString &value) { j = value.toStdString(); }
    static void from_json(const json &j, QString &value) { value = QString::fromStdString(j.get<std::string>()); }
    static void from_json(const ordered_json &j, QString &value)
    {
        value = QString::fromStdString(j.get<std::string>());
    }
};
template <>
struct adl_serializer<QStringList> {
    static void to_json(json &j, const QStringList &values)
    {
        j = json::array();
        for (const QString &v : values)
            j.push_back(v.toStdString());
    }
    static void to_json(ordered_json &j, const QStringList &values)
    {
        j = ordered_json::array();
        for (const QString &v : values)
            j.push_back(v.toStdString());
    }
};
} // namespace nlohmann

namespace json {

// Whether arrays and objects in the text nest deeper than maxDepth levels (strings are
// skipped, escapes included). One linear pass, for text that must be refused before it is
// parsed: the parsed value's copies and its dump recurse once per level.
bool nestsDeeperThan(std::string_view text, int maxDepth);
// The nesting past which text from outside (a web service's answer, a file another program
// wrote) is refused before it is parsed; real answers nest under 10 levels.
inline constexpr int kMaxOutsideNesting = 64;

// A JSON number as a 64-bit integer: integers as they are, other numbers truncated toward
// zero. nullopt for a value that is not a number, and for one that is not finite or lies
// outside qint64 (a format error for the caller to report).
std::optional<qint64> integer(const Json &value);
std::optional<qint64> integer(const OrderedJson &value);
std::optional<qint64> integer(double value);

// Parses text; nullopt when it is not JSON.
std::optional<Json> parse(const QString &text);
std::optional<OrderedJson> parseOrdered(const QString &text);

// Lenient readers of stored JSON: malformed text, null or the wrong kind gives the empty
// list or object. A list keeps only its string members.
QStringList stringList(const QString &text);
Json object(const QString &text);
OrderedJson orderedObject(const QString &text);

// Compact text, as stored in the catalog.
QString compact(const Json &value);
QString compact(const OrderedJson &value);
QString compactList(const QStringList &values);
// Two-space indented text, as written in manifests.
QString indented(const OrderedJson &value);

// A value as text: a string as it is, null as "", anything else in its compact JSON form.
QString asText(const OrderedJson &value);

// A string member, or "" when missing or not a string.
QString stringMember(const Json &object, const char *key);

} // namespace json
