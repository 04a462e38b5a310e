#pragma once

#include "core/iso_time.h"
#include "core/sql/sql_value.h"

#include <QString>

#include <optional>

// What a book follows. Stored as the member name.
enum class VeyraBookScope { People, Branch, Generations };

namespace veyra_book_scope {
// The stored name: "people", "branch", "generations".
QString name(VeyraBookScope scope);
// The member whose name equals the text exactly; any other text reads as People.
VeyraBookScope fromName(const QString &name);
// The label every screen shows: "People", "Family Branch", "Generations".
QString label(VeyraBookScope scope);
} // namespace veyra_book_scope

// One book. A value: a change builds a new record and hands it to the book repository.
struct VeyraBookProject {
    static constexpr const char *kDefaultStatus = "Planning";

    std::optional<qint64> id;
    QString title;
    QString subtitle;
    VeyraBookScope scope = VeyraBookScope::People;
    QString status = QString::fromLatin1(kDefaultStatus);
    iso_time::Moment createdAt{};

    // Reads a veyra_books row. id must be an integer or absent, title, scope and created_at
    // text; subtitle and status may be absent. Throws FormatError naming the key otherwise.
    static VeyraBookProject fromMap(const SqlRow &row);
    // id, title, subtitle, scope, status, created_at, in this order; id NULL when absent.
    SqlRow toMap() const;

    VeyraBookProject withId(qint64 newId) const
    {
        VeyraBookProject copy = *this;
        copy.id = newId;
        return copy;
    }
    bool operator==(const VeyraBookProject &) const = default;
};

// One material gathered for a book: its item type ("photo", "story", "document",
// "collectible") and key (a photo's path, a story's id, a document's path, "<kind>:<id>").
struct VeyraBookMaterialRef {
    QString itemType;
    QString itemKey;
    bool operator==(const VeyraBookMaterialRef &) const = default;
};

// The strict reads the book records share. Each throws FormatError naming the key when
// the value is of another kind; numbers stored as text are not accepted.
namespace book_record_reading {
// An integer, or absent when NULL or missing; a real is refused.
std::optional<qint64> optionalInteger(const SqlRow &row, const char *key);
// A number (a real is truncated toward zero), or absent when NULL or missing.
std::optional<qint64> optionalNumber(const SqlRow &row, const char *key);
// Text, or absent when NULL or missing.
std::optional<QString> optionalText(const SqlRow &row, const char *key);
// Text parsed as ISO-8601; missing text or text that does not parse fails.
iso_time::Moment requiredMoment(const SqlRow &row, const char *key);
} // namespace book_record_reading
