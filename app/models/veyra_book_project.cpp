/*
 * Holds the names of book scopes, the strict column readers used by the book records, and the row
 * conversion of a book project. The readers separate null, returned as nothing, from a value of
 * the wrong kind, which throws a FormatError naming the column. Callers then decide whether
 * nothing means a default or an error.
 */
#include "models/veyra_book_project.h"

#include "core/errors.h"

#include <cmath>

namespace veyra_book_scope {

QString name(VeyraBookScope scope)
{
    // People leaves the switch and shares the final return, which also covers a value outside the
    // enum. These names are stored in rows, so fromName must recognise the same spellings.
    switch (scope) {
    case VeyraBookScope::Branch:
        return QStringLiteral("branch");
    case VeyraBookScope::Generations:
        return QStringLiteral("generations");
    case VeyraBookScope::People:
        break;
    }
    return QStringLiteral("people");
}

VeyraBookScope fromName(const QString &name)
{
    if (name == QLatin1String("branch"))
        return VeyraBookScope::Branch;
    if (name == QLatin1String("generations"))
        return VeyraBookScope::Generations;
    // Unknown names become People without an error, so saving such a project again overwrites the
    // stored name with "people".
    return VeyraBookScope::People;
}

// These labels are not stored names: fromName would turn "Family Branch" into People.
QString label(VeyraBookScope scope)
{
    switch (scope) {
    case VeyraBookScope::Branch:
        return QStringLiteral("Family Branch");
    case VeyraBookScope::Generations:
        return QStringLiteral("Generations");
    case VeyraBookScope::People:
        break;
    }
    return QStringLiteral("People");
}

} // namespace veyra_book_scope

namespace book_record_reading {

namespace {

QString kindOf(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Integer:
        return QStringLiteral("an integer");
    case SqlValue::Type::Real:
        return QStringLiteral("a real number");
    case SqlValue::Type::Text:
        return QStringLiteral("text");
    case SqlValue::Type::Blob:
        return QStringLiteral("a blob");
    case SqlValue::Type::Null:
        break;
    }
    return QStringLiteral("null");
}

// Marked noreturn because optionalNumber ends with this call and has no return after it.
[[noreturn]] void wrongKind(const char *key, const char *wanted, const SqlValue &value)
{
    throw FormatError(QStringLiteral("%1: expected %2, found %3")
                          .arg(QString::fromLatin1(key), QString::fromLatin1(wanted), kindOf(value)));
}

} // namespace

std::optional<qint64> optionalInteger(const SqlRow &row, const char *key)
{
    const SqlValue &value = row.value(QString::fromLatin1(key));
    if (value.isNull())
        return std::nullopt;
    // Even a whole real such as 5.0 is refused here; optionalNumber is the reader that accepts
    // reals.
    if (!value.isInteger())
        wrongKind(key, "an integer", value);
    return value.integer();
}

std::optional<qint64> optionalNumber(const SqlRow &row, const char *key)
{
    const SqlValue &value = row.value(QString::fromLatin1(key));
    if (value.isNull())
        return std::nullopt;
    if (value.isInteger())
        return value.integer();
    if (value.isReal()) {
        const double real = value.real();
        // 2^63 itself does not fit; every double below it does.
        if (!std::isfinite(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0)
            throw FormatError(QStringLiteral("%1: %2 is not a 64-bit integer").arg(QString::fromLatin1(key)).arg(real));
        // The range check has to come first, since converting a double that does not fit is
        // undefined behaviour. Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(std::trunc(real));
    }
    wrongKind(key, "a number", value);
}

std::optional<QString> optionalText(const SqlRow &row, const char *key)
{
    const SqlValue &value = row.value(QString::fromLatin1(key));
    if (value.isNull())
        return std::nullopt;
    if (!value.isText())
        wrongKind(key, "text", value);
    // Empty text is returned as a value, so a caller's value_or default does not replace it.
    return value.text();
}

iso_time::Moment requiredMoment(const SqlRow &row, const char *key)
{
    // Three failures stay distinct: a value that is not text throws inside optionalText, null
    // throws below, and text that does not parse throws with the text quoted.
    const std::optional<QString> text = optionalText(row, key);
    if (!text)
        throw FormatError(QStringLiteral("%1: a date and time is required").arg(QString::fromLatin1(key)));
    const std::optional<iso_time::Moment> moment = iso_time::parse(*text);
    if (!moment) {
        throw FormatError(
            QStringLiteral("%1: \"%2\" is not an ISO-8601 date and time").arg(QString::fromLatin1(key), *text));
    }
    return *moment;
}

} // namespace book_record_reading

VeyraBookProject VeyraBookProject::fromMap(const SqlRow &row)
{
    using namespace book_record_reading;
    VeyraBookProject project;
    project.id = optionalInteger(row, "id");
    // Only null is refused; an empty title passes.
    const std::optional<QString> title = optionalText(row, "title");
    if (!title)
        throw FormatError(QStringLiteral("title: text is required"));
    project.title = *title;
    project.subtitle = optionalText(row, "subtitle").value_or(QString());
    const std::optional<QString> scope = optionalText(row, "scope");
    if (!scope)
        throw FormatError(QStringLiteral("scope: text is required"));
    // A scope must be present but need not be known, as fromName accepts any text.
    project.scope = veyra_book_scope::fromName(*scope);
    project.status = optionalText(row, "status").value_or(QString::fromLatin1(kDefaultStatus));
    project.createdAt = requiredMoment(row, "created_at");
    return project;
}

SqlRow VeyraBookProject::toMap() const
{
    // The scope is written by its stored name, and a project without an id still gets an id key,
    // unlike rows built with record::putId.
    return SqlRow{
        {QStringLiteral("id"), SqlValue(id)},   {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("scope"), veyra_book_scope::name(scope)},
        {QStringLiteral("status"), status},     {QStringLiteral("created_at"), iso_time::localText(createdAt)},
    };
}
