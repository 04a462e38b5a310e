#include "core/json.h"

namespace json {

std::optional<Json> parse(const QString &text)
{
    Json value = Json::parse(text.toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<OrderedJson> parseOrdered(const QString &text)
{
    OrderedJson value = OrderedJson::parse(text.toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QStringList stringList(const QString &text)
{
    QStringList values;
    if (text.trimmed().isEmpty())
        return values;
    const auto parsed = parse(text);
    if (!parsed || !parsed->is_array())
        return values;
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
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString compact(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

QString compactList(const QStringList &values)
{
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
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace json
