#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// A postcard record (table postcards) with the paths of its copied front and back images.
struct Postcard {
    std::optional<qint64> id;
    QString title;
    QString description;
    QString year; // free text; empty means undated
    QString acquiredFrom;
    std::optional<double> purchasePrice;
    std::optional<double> estimatedValue;
    QString frontImagePath; // empty when none
    QString backImagePath;  // empty when none
    QString notes;

    static Postcard fromMap(const SqlRow &row);
    SqlRow toMap() const;

    bool operator==(const Postcard &) const = default;
};
