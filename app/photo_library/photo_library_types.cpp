/*
 * Turns the seven health counts into JSON text and back. restoreFrom() looks up the same member
 * names that toJson() writes, so a name changed in only one of them reads back as 0.
 */
#include "photo_library/photo_library_types.h"

#include "core/json.h"

namespace {

qint64 countMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_integer() || it->is_number_unsigned())
        return json::integer(*it).value_or(0);
    // A string gives its own characters, since dump() would add quotes and the parse would fail;
    // other values give their JSON text. So the string " 12 " reads as 12, while 3.5, true and
    // null read as 0.
    const QString text = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

bool PhotoHealthCounts::restoreFrom(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return false;
    // No count is assigned before this point, so refused text leaves the earlier values whole.
    uncataloged = countMember(*parsed, "uncataloged");
    missingPeople = countMember(*parsed, "missingPeople");
    missingDate = countMember(*parsed, "missingDate");
    dateEvidence = countMember(*parsed, "dateEvidence");
    missingLocation = countMember(*parsed, "missingLocation");
    missingDescription = countMember(*parsed, "missingDescription");
    recentlyAdded = countMember(*parsed, "recentlyAdded");
    return true;
}

QString PhotoHealthCounts::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["uncataloged"] = uncataloged;
    object["missingPeople"] = missingPeople;
    object["missingDate"] = missingDate;
    object["dateEvidence"] = dateEvidence;
    object["missingLocation"] = missingLocation;
    object["missingDescription"] = missingDescription;
    object["recentlyAdded"] = recentlyAdded;
    return json::compact(object);
}
