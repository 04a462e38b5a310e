/*
 * Answers a free-text query with one list of hits drawn from the catalog tables and from the
 * visual photo search. The query is cut into words, textHits runs them through each declared
 * category, and hitFromRow turns every row found into a hit shaped by the category's composition.
 * Visual matches for the whole query text are appended after the text hits. The key of a hit then
 * decides which repeats are dropped, so the order of the two sources also decides which version of
 * a photo is kept. Failures inside a category or the visual search are absorbed here.
 */
#include "services/global_catalog_search.h"

#include "core/sql/sql_executor.h"
#include "database/catalog_search_store.h"
#include "database/database_helper.h"
#include "services/clip_visual_search_service.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

using catalog::SearchCategory;
using catalog::SearchComposition;

// A column's value as trimmed text: missing or NULL is empty, numbers in their shortest form.
QString cell(const SqlRow &row, const QString &column)
{
    const SqlValue &value = row.value(column);
    if (value.isReal())
        return QString::number(value.real(), 'g', QLocale::FloatingPointShortest);
    return value.toText().trimmed();
}

// Leaves out empty parts so that no separator stands alone: {"Ann", "", "Lee"} joined with a space
// gives "Ann Lee". With skipEmptyList a part that is exactly "[]", the text of an empty JSON list,
// is left out as well.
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
    // lastIndexOf gives -1 for a separator that is absent, so a bare file name has a cut of -1 and
    // is returned whole. A path that ends in a separator gives an empty text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The composition chooses which columns make up the title and detail; the title fallback and the
// file path after the switch apply to every composition.
VeyraSearchHit hitFromRow(const SearchCategory &category, const SqlRow &row)
{
    VeyraSearchHit hit;
    hit.category = QString::fromUtf8(category.key);
    switch (category.composition) {
    case SearchComposition::Plain:
        hit.title = cell(row, QString::fromUtf8(category.titleColumn));
        hit.detail = cell(row, QString::fromUtf8(category.detailColumn));
        break;
    case SearchComposition::PhotoMetadata:
        // Replaces the category's own key, so that isPhotoHit accepts the row and its key equals
        // that of a visual match for the same file path.
        hit.category = QStringLiteral("Photos");
        hit.title = lastPathPart(cell(row, QStringLiteral("file_path")));
        hit.detail = joinNonEmpty({cell(row, QStringLiteral("description")), cell(row, QStringLiteral("location")),
                                   cell(row, QStringLiteral("people_json"))},
                                  QStringLiteral(" · "), true);
        break;
    case SearchComposition::FamilyTree: {
        hit.title = joinNonEmpty({cell(row, QStringLiteral("first_name")), cell(row, QStringLiteral("middle_name")),
                                  cell(row, QStringLiteral("last_name"))},
                                 QStringLiteral(" "));
        hit.detail = joinNonEmpty({cell(row, QStringLiteral("birth_place")), cell(row, QStringLiteral("birth_date")),
                                   cell(row, QStringLiteral("biography"))},
                                  QStringLiteral(" · "));
        // personId is set only when the whole id text reads as a decimal number; otherwise key()
        // falls back to the file path or the title.
        bool ok = false;
        const qint64 id = cell(row, QStringLiteral("id")).toLongLong(&ok, 10);
        if (ok)
            hit.personId = id;
        break;
    }
    }
    // key() may rest on this fallback too: rows of one category with no title, path or person id
    // all get the same key, and withoutRepeats keeps only the first.
    if (hit.title.isEmpty())
        hit.title = QString::fromUtf8(category.key);
    // A category without a file column leaves filePath unset, while an empty column value sets it
    // to an empty text. That is why isPhotoHit and key() test for both.
    if (category.fileColumn)
        hit.filePath = cell(row, QString::fromUtf8(category.fileColumn));
    return hit;
}

// The hits of one category; a failure ends the category and keeps what it produced.
void searchCategory(SqlExecutor &db, const SearchCategory &category, const QStringList &words,
                    QList<VeyraSearchHit> &hits)
{
    // Caught for each category rather than around the loop in textHits, so that the next category
    // still runs.
    try {
        for (const SqlRow &row :
             CatalogSearchStore(db).categoryRows(category, words, VeyraGlobalSearchService::kRowsPerCategory))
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
    // The person id comes first so that two people of the same name stay two hits, such as "Family
    // Tree|12" and "Family Tree|31".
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
    // An empty std::function throws when it is called, and visualHits would swallow that and find
    // nothing, so the default is put in here.
    if (!m_visualFactory)
        m_visualFactory = [] { return std::make_unique<ClipVisualSearchService>(); };
}

QStringList VeyraGlobalSearchService::searchWords(const QString &query)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QStringList words = query.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    // Only the text search is limited this way: of eight words it uses the first six, while
    // visualHits gets the whole query.
    if (words.size() > kMaxWords)
        words.resize(kMaxWords);
    return words;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::textHits(SqlExecutor &db, const QStringList &words)
{
    QList<VeyraSearchHit> hits;
    for (const SearchCategory &category : catalog::searchCategories())
        searchCategory(db, category, words, hits);
    return hits;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::withoutRepeats(const QList<VeyraSearchHit> &hits)
{
    // The first hit of a key wins. As search puts text hits first, a photo found both ways keeps
    // the detail from the catalog and loses the similarity text.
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
    // Any exception here empties the list, unlike searchCategory, which keeps the rows it already
    // had.
    try {
        const std::unique_ptr<ClipVisualSearchService> visual = m_visualFactory();
        if (!visual)
            return hits;
        // Declared after the service it refers to, so it is destroyed first, when the block ends
        // or an exception leaves it.
        const VisualSearchSession session(*visual);
        for (const VisualSearchMatch &match : visual->searchPhotos(query.trimmed(), kVisualMinScore, kVisualLimit)) {
            if (match.filePath.isEmpty())
                continue;
            VeyraSearchHit hit;
            hit.category = QStringLiteral("Photos");
            hit.title = lastPathPart(match.filePath);
            // Two decimals: a score of 0.287 reads as 0.29.
            hit.detail = QStringLiteral("Visual match · similarity ") + QString::number(match.score, 'f', 2);
            hit.filePath = match.filePath;
            hits.append(hit);
        }
    } catch (const std::exception &) {
        // No visual index or model: the text hits stand alone.
        hits.clear();
    }
    return hits;
}

QList<VeyraSearchHit> VeyraGlobalSearchService::search(const QString &query) const
{
    const QStringList words = searchWords(query);
    // A blank query ends here, before the catalog is opened or a visual service is made.
    if (words.isEmpty())
        return {};
    // Shared ownership: the catalog may be closed on another thread while this runs.
    const std::shared_ptr<SqlDatabase> db = DatabaseHelper::instance().sharedDatabase();
    QList<VeyraSearchHit> hits = textHits(*db, words);
    hits.append(visualHits(query));
    return withoutRepeats(hits);
}
