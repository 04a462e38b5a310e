#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// A collection whose fields the user chose in the collection builder (table
// custom_collections). Names are unique without regard to letter case.
struct CustomCollection {
    static constexpr const char *kDefaultIconKey = "inventory";

    std::optional<qint64> id;
    QString name;
    QString iconKey = QString::fromLatin1(kDefaultIconKey);
    QStringList enabledFields; // field keys of the builder, in its order
    qint64 createdAtMilliseconds = 0;

    static CustomCollection fromMap(const SqlRow &row);
    SqlRow toMap() const;

    // A stored JSON list as texts: every element in its text form (strings unchanged);
    // NULL, malformed JSON or a value that is not a list gives the empty list. Never throws.
    static QStringList decodeFields(const SqlValue &value);

    bool operator==(const CustomCollection &) const = default;
};
