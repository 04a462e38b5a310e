#include "services/global_catalog_search.h"

#include "core/sql/sql_executor.h"
#include "database/database_helper.h"
#include "services/clip_visual_search_service.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace {

enum class Composition { Plain, PhotoMetadata, FamilyTree };

// One searched category: a fixed table with its display and searched columns. These
// identifiers are the only ones that reach the statements.
struct Category {
    const char *key;
    const char *table;
    const char *titleColumn;
    const char *detailColumn;
    const char *fileColumn; // nullptr: the category has no file
    std::initializer_list<const char *> searched;
    Composition composition = Composition::Plain;
};

const std::array<Category, 12> &categories()
{
    static const std::array<Category, 12> list{{
        {"Photos", "indexed_photos", "file_name", "relative_folder", "file_path",
         {"file_name", "file_path", "relative_folder"}},
        {"Photo metadata", "photo_catalog_metadata", "", "", "file_path",
         {"file_path", "people_json", "tags_json", "location", "description", "back_writing",
          "notes", "approximate_date"},
         Composition::PhotoMetadata},
        {"Family Tree", "family_people", "", "", nullptr,
         {"first_name", "middle_name", "last_name", "birth_name", "birth_place", "death_place",
          "biography", "notes"},
         Composition::FamilyTree},
        {"Documents", "documents", "title", "description", "file_path",
         {"title", "document_date", "document_type", "people", "description", "source",
          "file_path"}},
        {"Newspaper clippings", "newspaper_clippings", "title", "headline", "file_path",
         {"title", "headline", "transcription", "description", "newspaper_name", "location"}},
        {"Antiques", "antiques", "title", "description", nullptr,
         {"title", "description", "year", "provenance", "notes"}},
        {"Valuables", "valuables", "title", "description", nullptr,
         {"title", "description", "year", "provenance", "notes"}},
        {"Postcards", "postcards", "title", "description", nullptr,
         {"title", "description", "year", "notes"}},
        {"Coins", "imported_coins", "series", "year", "image_path",
         {"category", "series", "year", "mint", "variety", "notes"}},
        {"Sports Cards", "sports_cards", "player", "team", nullptr,
         {"player", "team", "brand", "set_name", "year", "notes"}},
        {"Custom Collections", "custom_collections", "name", "name", nullptr, {"name"}},
        {"Custom Items", "custom_collection_items", "values_json", "values_json", nullptr,
         {"values_json"}},
    }};
    return list;
}

// A column's value as trimmed text: missing or NULL is empty, numbers in their shortest form.
QString cell(const SqlRow &row, const QString &column)
{
    const SqlValue &value = row.value(column);
    if (value.isReal())
        return QString::number(value.real(), 'g', QLocale::FloatingPointShortest);
    return value.toText().trimmed();
}

QString joinNonEmpty(const QStringList &parts, const QString &separator, bool skipEmptyList = false)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (part.isEmpty() || (skipEmptyList && part == QStringLiteral("[]")))
            continue;
        kept.append(part);
    }
    return kept.join(separator);
}

// The last part of a path split at every "/" and every backslash.
QString lastPathPart(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

VeyraSearchHit hitFromRow(const Category &category, const SqlRow &row)
{
    VeyraSearchHit hit;
    hit.category = QString::fromUtf8(category.key);
    switch (category.composition) {
    case Composition::Plain:
        hit.title = cell(row, QString::fromUtf8(category.titleColumn));
        hit.detail = cell(row, QString::fromUtf8(category.detailColumn));
        break;
    case Composition::PhotoMetadata:
        hit.category = QStringLiteral("Photos");
        hit.title = lastPathPart(cell(row, QStringLiteral("file_path")));
        hit.detail = joinNonEmpty({cell(row, QStringLiteral("description")),
                                   cell(row, QStringLiteral("location")),
                                   cell(row, QStringLiteral("people_json"))},
                                  QStringLiteral(" · "), true);
        break;
    case Composition::FamilyTree: {
        hit.title = joinNonEmpty({cell(row, QStringLiteral("first_name")),
                                  cell(row, QStringLiteral("middle_name")),
                                  cell(row, QStringLiteral("last_name"))},
                                 QStringLiteral(" "));
        hit.detail = joinNonEmpty({cell(row, QStringLiteral("birth_place")),
                                   cell(row, QStringLiteral("birth_date")),
                                   cell(row, QStringLiteral("biography"))},
                                  QStringLiteral(" · "));
        bool ok = false;
        const qint64 id = cell(row, QStringLiteral("id")).toLongLong(&ok, 10);
        if (ok)
            hit.personId = id;
        break;
    }
    }
    if (hit.title.isEmpty())
        hit.title = QString::fromUtf8(category.key);
    if (category.fileColumn)
        hit.filePath = cell(row, QString::fromUtf8(category.fileColumn));
    return hit;
}

// The hits of one category; a failure ends the category and keeps what it produced.
void searchCategory(SqlExecutor &db, const Category &category, const QStringList &words,
                    QList<VeyraSearchHit> &hits)
{
    try {
        const QString table = QString::fromUtf8(category.table);
        QStringList present;
        for (const SqlRow &row : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            present.append(row.text(u"name"));
        QStringList kept;
        for (const char *column : category.searched) {
            if (present.contains(QString::fromUtf8(column)))
                kept.append(QString::fromUtf8(column));
        }
        if (kept.isEmpty())
            return;
        const auto statement = VeyraGlobalSearchService::categoryStatement(table, kept, words);
        for (const SqlRow &row : db.rawQuery(statement.sql, statement.args))
            hits.append(hitFromRow(category, row));
    } catch (const std::exception &) {
        // A missing table or column, or a failed statement: this category adds no more.
    }
}

} // namespace

bool VeyraSearchHit::isPhotoHit() const
{
    return category == QStringLiteral("Photos") && filePath && !filePath->isEmpty();
}

QString VeyraSearchHit::key() const
{
    QString rest;
    if (personId)
        rest = QString::number(*personId);
    else if (filePath && !filePath->isEmpty())
        rest = *filePath;
    else
        rest = title;
    return category + QLatin1Char('|') + rest;
}

VeyraGlobalSearchService::VeyraGlobalSearchService(VisualServiceFactory visualFactory)
    : m_visualFactory(std::move(visualFactory))
{
    if (!m_visualFactory)
        m_visualFactory = [] { return std::make_unique<ClipVisualSearchService>(); };
}

QStringList VeyraGlobalSearchService::searchWords(const QString &query)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QStringList words = query.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    if (words.size() > kMaxWords)
        words.resize(kMaxWords);
    return words;
}

VeyraGlobalSearchService::Statement
VeyraGlobalSearchService::categoryStatement(const QString &table, const QStringList &columns,
                                            const QStringList &words)
{
    QStringList tests;
    for (const QString &column : columns)
        tests.append(sqlIdentifier(column) + QStringLiteral(" LIKE ? COLLATE NOCASE"));
    const QString group = QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    QStringList groups;
    Statement statement;
    for (const QString &word : words) {
        groups.append(group);
        const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
        for (qsizetype i = 0; i < columns.size(); ++i)
            statement.args.append(pattern);
    }
    statement.sql = QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT %3")
                        .arg(table, groups.join(QStringLiteral(" AND ")))
                        .arg(kRowsPerCategory);
    return statement;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::textHits(SqlExecutor &db, const QStringList &words)
{
    QList<VeyraSearchHit> hits;
    for (const Category &category : categories())
        searchCategory(db, category, words, hits);
    return hits;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::withoutRepeats(const QList<VeyraSearchHit> &hits)
{
    QList<VeyraSearchHit> kept;
    QSet<QString> seen;
    for (const VeyraSearchHit &hit : hits) {
        const QString key = hit.key();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(hit);
    }
    return kept;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::visualHits(const QString &query) const
{
    QList<VeyraSearchHit> hits;
    std::unique_ptr<ClipVisualSearchService> visual;
    try {
        visual = m_visualFactory();
        if (!visual)
            return hits;
        for (const VisualSearchMatch &match :
             visual->searchPhotos(query.trimmed(), kVisualMinScore, kVisualLimit)) {
            if (match.filePath.isEmpty())
                continue;
            VeyraSearchHit hit;
            hit.category = QStringLiteral("Photos");
            hit.title = lastPathPart(match.filePath);
            hit.detail = QStringLiteral("Visual match · similarity ") + QString::number(match.score, 'f', 2);
            hit.filePath = match.filePath;
            hits.append(hit);
        }
    } catch (const std::exception &) {
        // No visual index or model: the text hits stand alone.
        hits.clear();
    }
    if (visual) {
        try {
            visual->dispose();
        } catch (const std::exception &) {
        }
    }
    return hits;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::search(const QString &query) const
{
    const QStringList words = searchWords(query);
    if (words.isEmpty())
        return {};
    // Shared ownership: the catalog may be closed on another thread while this runs.
    const std::shared_ptr<SqlDatabase> db = DatabaseHelper::instance().sharedDatabase();
    QList<VeyraSearchHit> hits = textHits(*db, words);
    hits.append(visualHits(query));
    return withoutRepeats(hits);
}
