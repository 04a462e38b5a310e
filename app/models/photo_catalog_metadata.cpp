/*
 * Turns stored catalog rows into PhotoCatalogMetadata records and back. Reading takes one of two
 * paths: a plain one that works from a row or a cursor and decodes each list afresh, and a pooled
 * one that looks texts and lists up by their stored bytes so that repeated values are shared
 * between records. Both decode people and tags by first trying a small scanner for simple string
 * arrays and handing whatever it refuses to the JSON parser. The two readers and toMap each spell
 * out the column names, so a change of column has to be made in all three.
 */
#include "models/photo_catalog_metadata.h"

#include "core/json.h"
#include "core/text_pool.h"

namespace {

// Just the four characters JSON allows between tokens. QChar::isSpace would also accept others,
// such as the no-break space, and so let through text that is not JSON.
bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The two charAt and two toText overloads let plainStringArray run unchanged over UTF-16 text and
// over UTF-8 bytes.
char16_t charAt(const QString &text, qsizetype at)
{
    return text.at(at).unicode();
}

char16_t charAt(QByteArrayView utf8, qsizetype at)
{
    // Through uchar the byte 0xC3 becomes 0x00C3; converted directly it would become 0xFFC3 where
    // char is signed.
    return char16_t(uchar(utf8.at(at)));
}

QString toText(const QString &text, qsizetype from, qsizetype size)
{
    return text.mid(from, size);
}

// UTF-8 bytes: an ASCII byte is never part of a longer character, so the quotes and
// brackets found byte by byte are the text's own.
QString toText(QByteArrayView utf8, qsizetype from, qsizetype size)
{
    return QString::fromUtf8(utf8.sliced(from, size));
}

// The common stored form, an array of strings without escapes ("[\"Ann\", \"Bo\"]"), read
// without a JSON parser; nullopt for anything else, which the parser then reads. The list
// is sized to its items.
template <typename Text>
std::optional<QStringList> plainStringArray(const Text &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto at = [&text](qsizetype k) { return charAt(text, k); };
    const auto skipSpace = [&] {
        while (i < n && isJsonSpace(QChar(at(i))))
            ++i;
    };
    skipSpace();
    if (i >= n || at(i) != u'[')
        return std::nullopt;
    ++i;
    skipSpace();
    // An empty array is a successful read and gives an empty list, unlike nullopt, which sends the
    // caller to the parser. Text after the bracket, as in "[] x", is refused.
    if (i < n && at(i) == u']') {
        ++i;
        skipSpace();
        return i == n ? std::optional<QStringList>(items) : std::nullopt;
    }
    // Two quotes make an item: ["Ann", "Bo"] has four, so room for two is reserved. An escaped
    // quote would upset the count, but such text is refused below anyway.
    qsizetype quotes = 0;
    for (qsizetype k = i; k < n; ++k)
        quotes += at(k) == u'"';
    items.reserve(quotes / 2);
    while (true) {
        // Each turn of the loop must begin at an opening quote, so numbers, nested arrays and a
        // trailing comma as in ["Ann",] all end here.
        if (i >= n || at(i) != u'"')
            return std::nullopt;
        const qsizetype start = ++i;
        while (i < n && at(i) != u'"') {
            const char16_t c = at(i);
            // A backslash starts an escape, which this scanner does not decode, and JSON forbids
            // raw control characters inside a string; both are left to the parser.
            if (c == u'\\' || c < 0x20)
                return std::nullopt;
            ++i;
        }
        // The text ended before the closing quote.
        if (i >= n)
            return std::nullopt;
        // Trimming follows the conversion to QString, and blank items are dropped, as in the
        // parser branch of decodeList: [" Ann ", " "] gives just Ann by either way.
        const QString item = toText(text, start, i - start).trimmed();
        if (!item.isEmpty())
            items.append(item);
        ++i;
        skipSpace();
        if (i < n && at(i) == u',') {
            ++i;
            skipSpace();
            continue;
        }
        if (i < n && at(i) == u']') {
            ++i;
            skipSpace();
            // Only white space may follow the closing bracket; otherwise the items gathered so far
            // are discarded.
            return i == n ? std::optional<QStringList>(items) : std::nullopt;
        }
        return std::nullopt;
    }
}

// A stored people or tags list: a JSON array whose members become trimmed texts, empty
// ones dropped. Anything else, malformed text included, is the empty list.
QStringList decodeList(const SqlValue &value)
{
    QStringList items;
    if (value.isNull())
        return items;
    const QString text = value.toText();
    if (text.trimmed().isEmpty())
        return items;
    if (std::optional<QStringList> plain = plainStringArray(text))
        return *plain;
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return items;
    for (const Json &element : *parsed) {
        // A member that is not a string is kept as its JSON text, so [7, "Ann"] gives "7" and
        // "Ann".
        const QString item = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                                 : QString::fromStdString(element.dump());
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

// With a pool: equal stored lists share one decoded list, whose items are shared too.
QStringList decodeList(const SqlValue &value, TextPool &pool)
{
    if (value.isNull())
        return {};
    // The callback ignores its argument and decodes the captured value, whose text is the key
    // being looked up. It holds a reference, so it is valid only during this call.
    return pool.list(value.toText(), [&value](const QString &) { return decodeList(value); });
}

// The same from a row: a list stored as text is looked up by its bytes, so that a list
// equal to an earlier one is neither converted nor decoded.
QStringList decodeList(const SqlCursor &row, int column, TextPool &pool)
{
    const std::optional<QByteArrayView> bytes = row.textBytes(column);
    // Without text bytes, the SqlValue overload takes over; it also deals with null.
    if (!bytes)
        return decodeList(row.value(column), pool);
    // The callback reads from the row by reference, so it must run while the cursor still stands
    // on that row. It goes back to the column's value only when the bytes are not a plain array,
    // for example when an item contains an escape.
    return pool.list(*bytes, [&row, column](QByteArrayView utf8) {
        if (std::optional<QStringList> plain = plainStringArray(utf8))
            return *plain;
        return decodeList(row.value(column));
    });
}

// A text of the row, shared through the pool; read by its bytes where it is stored as text.
RareText pooledRareText(const SqlCursor &row, int column, TextPool &pool)
{
    if (const std::optional<QByteArrayView> bytes = row.textBytes(column))
        return pool.rareText(*bytes);
    RareText text = row.text(column);
    pool.share(text);
    return text;
}

// A row read through a pool: each column found once, texts and lists taken from the pool by
// their stored bytes, so that a repeated value allocates nothing.
PhotoCatalogMetadata readPooledRecord(const SqlCursor &row, TextPool &pool)
{
    PhotoCatalogMetadata record(row.text(u"file_path"));
    record.people = decodeList(row, row.indexOf(u"people_json"), pool);
    record.tags = decodeList(row, row.indexOf(u"tags_json"), pool);
    record.approximateDate = pooledRareText(row, row.indexOf(u"approximate_date"), pool);
    record.dateStatus = pooledRareText(row, row.indexOf(u"date_status"), pool);
    record.dateConfirmedAtMilliseconds = row.integer(u"date_confirmed_at_milliseconds");
    record.dateSource = pooledRareText(row, row.indexOf(u"date_source"), pool);
    record.dateTakenEvidence = pooledRareText(row, row.indexOf(u"date_taken_evidence"), pool);
    record.dateCreatedEvidence = pooledRareText(row, row.indexOf(u"date_created_evidence"), pool);
    record.dateModifiedEvidence = pooledRareText(row, row.indexOf(u"date_modified_evidence"), pool);
    record.inferredDateStart = pooledRareText(row, row.indexOf(u"inferred_date_start"), pool);
    record.inferredDateEnd = pooledRareText(row, row.indexOf(u"inferred_date_end"), pool);
    record.inferredDateConfidence = row.integer(u"inferred_date_confidence");
    // The record already starts with the shared "{}", so a null or a stored "{}" leaves that
    // default in place. Comparing the bytes first avoids a pool lookup for "{}"; the second
    // comparison catches a "{}" that was not available as bytes.
    const int evidence = row.indexOf(u"inferred_date_evidence_json");
    if (!row.isNull(evidence)) {
        const std::optional<QByteArrayView> bytes = row.textBytes(evidence);
        if (!bytes || *bytes != QByteArrayView("{}")) {
            RareText text = pooledRareText(row, evidence, pool);
            if (text != PhotoCatalogMetadata::noInferredEvidence())
                record.inferredDateEvidenceJson = std::move(text);
        }
    }
    record.inferredDateUpdatedAtMilliseconds = row.integer(u"inferred_date_updated_at_milliseconds");
    record.location = pooledRareText(row, row.indexOf(u"location"), pool);
    record.description = pooledRareText(row, row.indexOf(u"description"), pool);
    record.backWriting = pooledRareText(row, row.indexOf(u"back_writing"), pool);
    record.notes = pooledRareText(row, row.indexOf(u"notes"), pool);
    return record;
}

// Row may be any type with text, value and integer by column name; SqlRow and SqlCursor both
// serve.
template <typename Row>
PhotoCatalogMetadata readRecord(const Row &row)
{
    PhotoCatalogMetadata record(row.text(u"file_path"));
    record.people = decodeList(row.value(u"people_json"));
    record.tags = decodeList(row.value(u"tags_json"));
    record.approximateDate = row.text(u"approximate_date");
    record.dateStatus = row.text(u"date_status");
    record.dateConfirmedAtMilliseconds = row.integer(u"date_confirmed_at_milliseconds");
    record.dateSource = row.text(u"date_source");
    record.dateTakenEvidence = row.text(u"date_taken_evidence");
    record.dateCreatedEvidence = row.text(u"date_created_evidence");
    record.dateModifiedEvidence = row.text(u"date_modified_evidence");
    record.inferredDateStart = row.text(u"inferred_date_start");
    record.inferredDateEnd = row.text(u"inferred_date_end");
    record.inferredDateConfidence = row.integer(u"inferred_date_confidence");
    // The const reference suits either kind of Row: if value returns a temporary, the binding
    // keeps it alive to the end of the function.
    const SqlValue &evidence = row.value(u"inferred_date_evidence_json");
    if (!evidence.isNull()) {
        QString text = evidence.toText();
        if (text != PhotoCatalogMetadata::noInferredEvidence())
            record.inferredDateEvidenceJson = std::move(text);
    }
    record.inferredDateUpdatedAtMilliseconds = row.integer(u"inferred_date_updated_at_milliseconds");
    record.location = row.text(u"location");
    record.description = row.text(u"description");
    record.backWriting = row.text(u"back_writing");
    record.notes = row.text(u"notes");
    return record;
}

} // namespace

// Built on the first call, which C++ makes thread-safe, so records created during static
// initialization can already use it as their default evidence.
const RareText &PhotoCatalogMetadata::noInferredEvidence()
{
    static const RareText none(QStringLiteral("{}"));
    return none;
}

PhotoCatalogMetadata PhotoCatalogMetadata::fromMap(const SqlRow &row)
{
    return readRecord(row);
}

PhotoCatalogMetadata PhotoCatalogMetadata::fromMap(const SqlCursor &row)
{
    return readRecord(row);
}

// Sharing reaches as far as the pool does: pass the same one for every row of a read, since a new
// pool per row would share nothing between records.
PhotoCatalogMetadata PhotoCatalogMetadata::fromMap(const SqlCursor &row, TextPool &pool)
{
    return readPooledRecord(row, pool);
}

// Reading the result back with fromMap restores the fields, except that list items come back
// trimmed and without blanks: a tag " Ann " returns as "Ann".
SqlRow PhotoCatalogMetadata::toMap() const
{
    return SqlRow({
        {QStringLiteral("file_path"), filePath},
        {QStringLiteral("people_json"), json::compactList(people)},
        {QStringLiteral("tags_json"), json::compactList(tags)},
        {QStringLiteral("approximate_date"), approximateDate.text()},
        {QStringLiteral("date_status"), dateStatus.text()},
        {QStringLiteral("date_confirmed_at_milliseconds"), dateConfirmedAtMilliseconds},
        {QStringLiteral("date_source"), dateSource.text()},
        {QStringLiteral("date_taken_evidence"), dateTakenEvidence.text()},
        {QStringLiteral("date_created_evidence"), dateCreatedEvidence.text()},
        {QStringLiteral("date_modified_evidence"), dateModifiedEvidence.text()},
        {QStringLiteral("inferred_date_start"), inferredDateStart.text()},
        {QStringLiteral("inferred_date_end"), inferredDateEnd.text()},
        {QStringLiteral("inferred_date_confidence"), inferredDateConfidence},
        {QStringLiteral("inferred_date_evidence_json"), inferredDateEvidenceJson.text()},
        {QStringLiteral("inferred_date_updated_at_milliseconds"), inferredDateUpdatedAtMilliseconds},
        {QStringLiteral("location"), location.text()},
        {QStringLiteral("description"), description.text()},
        {QStringLiteral("back_writing"), backWriting.text()},
        {QStringLiteral("notes"), notes.text()},
    });
}
