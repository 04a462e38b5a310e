/*
 * Turns JSON text into nlohmann values and back, passing strings between Qt and the library as
 * UTF-8. Text that does not parse gives an empty result rather than an exception: parse and
 * parseOrdered return nullopt, and the lenient readers built on them fall back to an empty list or
 * object. Ordered text goes through a SAX handler that builds the tree event by event. The parsers
 * do not call nestsDeeperThan themselves, so a caller that needs the limit has to apply it first.
 */
#include "core/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace {

// Decodes a JSON text keeping the order of object members, in time linear in its size.
// (Parsing into an ordered object directly searches the member list for every member.)
// A member given twice keeps its first place and its last value, as the plain parse does.
class OrderedJsonBuilder final : public nlohmann::json_sax<OrderedJson> {
public:
    static std::optional<OrderedJson> parse(const QString &text)
    {
        OrderedJsonBuilder builder;
        // The text must hold exactly one JSON value: anything but whitespace after it fails the
        // parse too.
        if (!OrderedJson::sax_parse(text.toStdString(), &builder))
            return std::nullopt;
        // A member of a local is not moved on return by itself; without std::move the whole tree
        // would be copied.
        return std::move(builder.m_root);
    }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t &) override { return add(value); }
    bool string(string_t &value) override { return add(std::move(value)); }
    // JSON text has no binary values; the override exists because the interface declares it pure
    // virtual.
    bool binary(binary_t &value) override { return add(OrderedJson::binary(std::move(value))); }
    bool start_object(std::size_t) override
    {
        // place must run before the new key set is pushed: it records this object's own name in
        // the parent's set, which has to be m_keys.back() at that moment.
        m_open.push_back(place(OrderedJson::object()));
        m_keys.emplace_back();
        return true;
    }
    bool key(string_t &value) override
    {
        // One key serves every depth, because place uses it as soon as the member's value begins,
        // before a nested object can overwrite it.
        m_key = std::move(value);
        return true;
    }
    bool end_object() override
    {
        m_open.pop_back();
        m_keys.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        m_open.push_back(place(OrderedJson::array()));
        return true;
    }
    bool end_array() override
    {
        // Arrays push no key set, so m_keys stays as it is and its back still belongs to the
        // innermost open object.
        m_open.pop_back();
        return true;
    }
    // Returning false ends the parse and makes sax_parse return false. A number too large for a
    // double, such as 1e999, arrives here as well.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool add(OrderedJson value)
    {
        place(std::move(value));
        return true;
    }
    // Puts a value where the parse stands: the root, the end of the open array, or the
    // member of the open object named by the last key.
    OrderedJson *place(OrderedJson value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        OrderedJson &parent = *m_open.back();
        if (parent.is_array()) {
            auto &elements = parent.get_ref<OrderedJson::array_t &>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        auto &members = parent.get_ref<OrderedJson::object_t &>();
        // Only a repeated name pays for the search through the members. For {"a":1,"b":2,"a":3}
        // the third insert fails, the loop finds the first "a" and the result is {"a":3,"b":2}.
        if (!m_keys.back().insert(m_key).second) {
            for (auto &member : members) {
                if (member.first == m_key) {
                    member.second = std::move(value);
                    return &member.second;
                }
            }
        }
        // Calls the underlying vector's emplace_back, since the ordered map's own emplace would
        // search for the key first; the set has already shown it to be new.
        members.OrderedJson::object_t::Container::emplace_back(m_key, std::move(value));
        return &members.back().second;
    }

    OrderedJson m_root;
    // The open containers, outermost first. The pointers stay valid because only the innermost
    // container grows; an outer vector cannot reallocate while one of its elements is still open.
    std::vector<OrderedJson *> m_open;
    std::vector<std::unordered_set<std::string>> m_keys;
    std::string m_key;
};

} // namespace

namespace json {

// Stops at the first bracket past the limit: with maxDepth 2, "[[1]]" passes and "[[[" is refused
// at its third character. Brackets are only counted, not matched, so a false result does not mean
// the text is valid JSON.
bool nestsDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

template <typename Value>
std::optional<qint64> integerOf(const Value &value)
{
    // Unsigned has to be tested first, because is_number_integer is true for unsigned values too
    // and 9223372036854775808 would then wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return qint64(value.template get<std::int64_t>());
    if (value.is_number_float())
        return integer(value.template get<double>());
    return std::nullopt;
}

} // namespace

std::optional<qint64> integer(const Json &value)
{
    return integerOf(value);
}

std::optional<qint64> integer(const OrderedJson &value)
{
    return integerOf(value);
}

std::optional<qint64> integer(double value)
{
    // 2^63 is exact as a double: every double in [-2^63, 2^63) truncates into qint64, and
    // the comparison is false for NaN.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(value >= -kLimit && value < kLimit))
        return std::nullopt;
    return qint64(std::trunc(value));
}

std::optional<Json> parse(const QString &text)
{
    Json value = Json::parse(text.toStdString(), nullptr, false);
    // The text "null" is not discarded: it gives an optional holding a null value, which differs
    // from nullopt.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<OrderedJson> parseOrdered(const QString &text)
{
    return OrderedJsonBuilder::parse(text);
}

QStringList stringList(const QString &text)
{
    QStringList values;
    if (text.trimmed().isEmpty())
        return values;
    const auto parsed = parse(text);
    if (!parsed || !parsed->is_array())
        return values;
    // Other kinds are dropped without a placeholder, so ["a",1,"b"] gives two entries and list
    // positions need not match array positions.
    for (const Json &item : *parsed) {
        if (item.is_string())
            values.append(QString::fromStdString(item.get<std::string>()));
    }
    return values;
}

Json object(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Json::object();
    auto parsed = parse(text);
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

OrderedJson orderedObject(const QString &text)
{
    if (text.trimmed().isEmpty())
        return OrderedJson::object();
    auto parsed = parseOrdered(text);
    if (!parsed || !parsed->is_object())
        return OrderedJson::object();
    return std::move(*parsed);
}

QString compact(const Json &value)
{
    // The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler
    // would throw. Json sorts its members by key, so they are written in that order.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString asText(const OrderedJson &value)
{
    // Dumping would add quotes and escapes. The string "5" and the number 5 therefore give the
    // same text, and the kind cannot be recovered from it.
    if (value.is_string())
        return value.get<QString>();
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QString compact(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

QString compactList(const QStringList &values)
{
    // Starting from an array makes an empty list come out as "[]"; a default Json would be written
    // as "null".
    Json list = Json::array();
    for (const QString &v : values)
        list.push_back(v.toStdString());
    return compact(list);
}

QString indented(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(2, ' ', false, OrderedJson::error_handler_t::replace));
}

QString stringMember(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    // The kind is checked first because get<std::string> throws on anything but a string.
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace json
