#include "models/photo_catalog_metadata.h"

#include "core/json.h"
#include "core/text_pool.h"

namespace {

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The common stored form, an array of strings without escapes ("[\"Ann\", \"Bo\"]"), read
// without a JSON parser; nullopt for anything else, which the parser then reads.
std::optional<QStringList> plainStringArray(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < n && isJsonSpace(text.at(i)))
            ++i;
    };
    skipSpace();
    if (i >= n || text.at(i) != u'[')
        return std::nullopt;
    ++i;
    skipSpace();
    if (i < n && text.at(i) == u']') {
        ++i;
        skipSpace();
        return i == n ? std::optional<QStringList>(items) : std::nullopt;
    }
    while (true) {
        if (i >= n || text.at(i) != u'"')
            return std::nullopt;
        const qsizetype start = ++i;
        while (i < n && text.at(i) != u'"') {
            const char16_t c = text.at(i).unicode();
            if (c == u'\\' || c < 0x20)
                return std::nullopt;
            ++i;
        }
        if (i >= n)
            return std::nullopt;
        const QString item = text.mid(start, i - start).trimmed();
        if (!item.isEmpty())
            items.append(item);
        ++i;
        skipSpace();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipSpace();
            continue;
        }
        if (i < n && text.at(i) == u']') {
            ++i;
            skipSpace();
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
        const QString item = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                                 : QString::fromStdString(element.dump());
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

// Without a pool, each list as it is decoded.
QStringList decodeList(const SqlValue &value, std::nullptr_t)
{
    return decodeList(value);
}

// With a pool: equal stored lists share one decoded list, whose items are shared too.
QStringList decodeList(const SqlValue &value, TextPool &pool)
{
    if (value.isNull())
        return {};
    return pool.list(value.toText(), [&value](const QString &) { return decodeList(value); });
}

void shareTexts(PhotoCatalogMetadata &, std::nullptr_t) {}

void shareTexts(PhotoCatalogMetadata &record, TextPool &pool)
{
    for (QString *text : {&record.approximateDate, &record.location, &record.description})
        pool.share(*text);
    for (RareText *text :
         {&record.dateStatus, &record.dateSource, &record.dateTakenEvidence, &record.dateCreatedEvidence,
          &record.dateModifiedEvidence, &record.inferredDateStart, &record.inferredDateEnd,
          &record.inferredDateEvidenceJson, &record.backWriting, &record.notes})
        pool.share(*text);
}

template <typename Row, typename Pool = std::nullptr_t>
PhotoCatalogMetadata readRecord(const Row &row, Pool &&pool = nullptr)
{
    PhotoCatalogMetadata record(row.text(u"file_path"));
    record.people = decodeList(row.value(u"people_json"), pool);
    record.tags = decodeList(row.value(u"tags_json"), pool);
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
    shareTexts(record, pool);
    return record;
}

} // namespace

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

PhotoCatalogMetadata PhotoCatalogMetadata::fromMap(const SqlCursor &row, TextPool &pool)
{
    return readRecord(row, pool);
}

SqlRow PhotoCatalogMetadata::toMap() const
{
    return SqlRow({
        {QStringLiteral("file_path"), filePath},
        {QStringLiteral("people_json"), json::compactList(people)},
        {QStringLiteral("tags_json"), json::compactList(tags)},
        {QStringLiteral("approximate_date"), approximateDate},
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
        {QStringLiteral("location"), location},
        {QStringLiteral("description"), description},
        {QStringLiteral("back_writing"), backWriting.text()},
        {QStringLiteral("notes"), notes.text()},
    });
}
