#pragma once

#include "core/sql/sql_value.h"

#include <QSet>

// Rules shared by the relink of moved photos and the metadata recovery.
namespace relocation {

// The date columns of photo_catalog_metadata, which move together as one group.
inline const QSet<QString> &dateColumns()
{
    static const QSet<QString> columns{
        QStringLiteral("approximate_date"),
        QStringLiteral("date_status"),
        QStringLiteral("date_confirmed_at_milliseconds"),
        QStringLiteral("date_source"),
        QStringLiteral("date_taken_evidence"),
        QStringLiteral("date_created_evidence"),
        QStringLiteral("date_modified_evidence"),
        QStringLiteral("inferred_date_start"),
        QStringLiteral("inferred_date_end"),
        QStringLiteral("inferred_date_confidence"),
        QStringLiteral("inferred_date_evidence_json"),
        QStringLiteral("inferred_date_updated_at_milliseconds"),
    };
    return columns;
}

// An empty stored value: null, "", "[]", "{}" or the number 0.
inline bool isEmptyValue(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return true;
    case SqlValue::Type::Integer:
        return value.integer() == 0;
    case SqlValue::Type::Real:
        return value.real() == 0.0;
    case SqlValue::Type::Text:
        return value.text().isEmpty() || value.text() == QLatin1String("[]") || value.text() == QLatin1String("{}");
    case SqlValue::Type::Blob:
        return value.blob().isEmpty();
    }
    return false;
}

// A stored people list that names somebody: a text other than "" and "[]".
inline bool namesPeople(const SqlValue &value)
{
    return value.isText() && !value.text().isEmpty() && value.text() != QLatin1String("[]");
}

inline bool dateConfirmed(const SqlRow &row)
{
    return row.text(u"date_status") == QLatin1String("confirmed");
}

} // namespace relocation
