/*
 * Keeps a view count and a last view time per person id, ranks loaded persons by them, and
 * converts both maps to and from JSON text. The order list is what toSetting() walks, so an id
 * that is in a map but not in the list would be lost on saving. For that reason countView() and
 * readSetting() call remember() before they write to a map, and remove() clears all three
 * containers.
 */
#include "screens/family_tree/family_tree_frequent.h"

#include "core/json.h"

#include <algorithm>

void FamilyFrequentPeople::remember(qint64 personId)
{
    if (!m_order.contains(personId))
        m_order.append(personId);
}

void FamilyFrequentPeople::countView(qint64 personId, const QDateTime &when)
{
    remember(personId);
    m_counts[personId] += 1;
    m_lastViewed.insert(personId, when);
}

void FamilyFrequentPeople::remove(qint64 personId)
{
    m_order.removeAll(personId);
    m_counts.remove(personId);
    m_lastViewed.remove(personId);
}

std::optional<QDateTime> FamilyFrequentPeople::lastViewed(qint64 personId) const
{
    const auto it = m_lastViewed.constFind(personId);
    if (it == m_lastViewed.cend())
        return std::nullopt;
    return *it;
}

QString FamilyFrequentPeople::toSetting() const
{
    OrderedJson counts = OrderedJson::object();
    OrderedJson lastViewed = OrderedJson::object();
    for (qint64 id : m_order) {
        const std::string name = std::to_string(id);
        // The maps are tested separately because a person restored from text may have a count
        // without a view time, or the reverse.
        if (const auto it = m_counts.constFind(id); it != m_counts.cend())
            counts[name] = *it;
        if (const auto it = m_lastViewed.constFind(id); it != m_lastViewed.cend())
            lastViewed[name] = it->toMSecsSinceEpoch();
    }
    OrderedJson root = OrderedJson::object();
    root["counts"] = std::move(counts);
    root["lastViewed"] = std::move(lastViewed);
    return json::compact(root);
}

namespace {

// A member's name or value through its text form as an integer.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    // The whole text must be an integer within 64 bits: " 12 " gives 12, while "", "3.5" and an
    // overflowing number give nothing.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> integerOf(const OrderedJson &value)
{
    if (value.is_number_integer())
        return json::integer(value);
    if (value.is_string())
        return integerOf(QString::fromStdString(value.get<std::string>()));
    // A floating-point number is judged by its printed form, so 3.0 prints as "3.0" and is
    // refused, just like 3.5.
    if (value.is_number())
        return integerOf(QString::fromStdString(value.dump()));
    return std::nullopt;
}

} // namespace

bool FamilyFrequentPeople::readSetting(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    const std::optional<OrderedJson> parsed = json::parseOrdered(text);
    if (!parsed || !parsed->is_object())
        return false;
    // Cleared only once the text has proved to be an object, so a refused text leaves the present
    // state intact.
    m_order.clear();
    m_counts.clear();
    m_lastViewed.clear();
    if (const auto counts = parsed->find("counts"); counts != parsed->end() && counts->is_object()) {
        for (auto it = counts->begin(); it != counts->end(); ++it) {
            const auto id = integerOf(QString::fromStdString(it.key()));
            const auto count = integerOf(it.value());
            if (id && count && *count > 0) {
                remember(*id);
                m_counts.insert(*id, int(*count));
            }
        }
    }
    // Ids found here alone join the order after the counted ones; their count reads as 0, which
    // keeps them out of top().
    if (const auto last = parsed->find("lastViewed"); last != parsed->end() && last->is_object()) {
        for (auto it = last->begin(); it != last->end(); ++it) {
            const auto id = integerOf(QString::fromStdString(it.key()));
            const auto ms = integerOf(it.value());
            if (id && ms) {
                remember(*id);
                m_lastViewed.insert(*id, QDateTime::fromMSecsSinceEpoch(*ms));
            }
        }
    }
    return true;
}

QList<FamilyPerson> FamilyFrequentPeople::top(const QList<FamilyPerson> &loaded) const
{
    QList<FamilyPerson> viewed;
    // Persons without an id are dropped here, and the comparisons below rely on that when they
    // dereference the id.
    for (const FamilyPerson &person : loaded)
        if (person.id && count(*person.id) > 0)
            viewed.append(person);
    const auto lastMs = [this](const FamilyPerson &person) {
        const auto when = lastViewed(*person.id);
        return when ? when->toMSecsSinceEpoch() : 0;
    };
    // For counts 4, 7, 4 and last views 100, 50, 200 the result is the second, the third, then the
    // first person. The stable sort leaves full ties in the order of the loaded list.
    std::stable_sort(viewed.begin(), viewed.end(), [&](const FamilyPerson &a, const FamilyPerson &b) {
        if (count(*a.id) != count(*b.id))
            return count(*a.id) > count(*b.id);
        return lastMs(a) > lastMs(b);
    });
    if (viewed.size() > kTopCount)
        viewed.resize(kTopCount);
    return viewed;
}
