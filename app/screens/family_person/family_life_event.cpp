/*
 * Turns one database row into a FamilyLifeEvent and supplies the fixed lists of event types and
 * importance values. fromMap reads each column through a small tolerant converter, so bad data
 * becomes a default and not an error. The two path columns hold JSON text and go through
 * decodePaths. Stored values are not checked against the lists, so an event type outside them is
 * kept as it is.
 */
#include "screens/family_person/family_life_event.h"

#include "core/json.h"

namespace {

// An integer as is; a real cut to its integer part; text parsed as an integer; else 0.
qint64 integerOf(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Integer:
        return value.integer();
    case SqlValue::Type::Real:
        return qint64(value.real());
    case SqlValue::Type::Text: {
        bool ok = false;
        // The whole text must be an integer: "12" gives 12, while "12.5", "yes" or a number too
        // large for 64 bits clears ok and gives 0.
        const qint64 parsed = value.text().trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    default:
        return 0;
    }
}

QString textOr(const SqlRow &row, QStringView column, const QString &fallback)
{
    // Only null takes the fallback. An empty text is kept, so an event_type of "" does not become
    // "Custom".
    const SqlValue &value = row.value(column);
    return value.isNull() ? fallback : value.toText();
}

QString elementText(const Json &element)
{
    // Strings are taken directly because dump() would wrap them in quotes and add escapes. Other
    // values become their JSON text, so the number 7 gives "7".
    if (element.is_string())
        return QString::fromStdString(element.get<std::string>());
    // The empty result makes decodePaths drop the element; dump() would give a path named "null".
    if (element.is_null())
        return {};
    return QString::fromStdString(element.dump());
}

} // namespace

QStringList FamilyLifeEvent::decodePaths(const SqlValue &value)
{
    const QString text = value.isNull() ? QStringLiteral("[]") : value.toText();
    const std::optional<Json> parsed = json::parse(text);
    QStringList paths;
    if (!parsed || !parsed->is_array())
        return paths;
    for (const Json &element : *parsed) {
        QString path = elementText(element).trimmed();
        if (!path.isEmpty())
            paths.append(std::move(path));
    }
    return paths;
}

FamilyLifeEvent FamilyLifeEvent::fromMap(const SqlRow &row)
{
    FamilyLifeEvent event;
    event.id = integerOf(row.value(u"id"));
    event.eventType = textOr(row, u"event_type", QStringLiteral("Custom"));
    event.title = textOr(row, u"title", {});
    event.eventDate = textOr(row, u"event_date", {});
    event.place = textOr(row, u"place", {});
    event.description = textOr(row, u"description", {});
    event.importance = textOr(row, u"importance", QStringLiteral("normal"));
    // Any non-zero number counts as true; null or unreadable text gives 0 and so false.
    event.showOnTimeline = integerOf(row.value(u"show_on_timeline")) != 0;
    event.includeInVeyraBook = integerOf(row.value(u"include_in_veyra_book")) != 0;
    event.linkedPhotoPaths = decodePaths(row.value(u"linked_photo_paths_json"));
    event.linkedDocumentPaths = decodePaths(row.value(u"linked_document_paths_json"));
    return event;
}

namespace family_life_events {

const QStringList &eventTypes()
{
    static const QStringList types{
        QStringLiteral("Marriage"),
        QStringLiteral("Engagement"),
        QStringLiteral("High School Graduation"),
        QStringLiteral("College Graduation"),
        QStringLiteral("Education"),
        QStringLiteral("Career"),
        QStringLiteral("Promotion"),
        QStringLiteral("Retirement"),
        QStringLiteral("Military Service"),
        QStringLiteral("Deployment"),
        QStringLiteral("Residence"),
        QStringLiteral("Moved"),
        QStringLiteral("Immigration"),
        QStringLiteral("Naturalization"),
        QStringLiteral("Award"),
        QStringLiteral("Achievement"),
        QStringLiteral("Baptism"),
        QStringLiteral("Confirmation"),
        QStringLiteral("Census"),
        QStringLiteral("Burial"),
        QStringLiteral("Custom"),
    };
    return types;
}

const QStringList &importanceValues()
{
    static const QStringList values{QStringLiteral("major"), QStringLiteral("normal"), QStringLiteral("detail")};
    return values;
}

} // namespace family_life_events
