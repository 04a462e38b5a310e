/*
 * Runs the page's search away from the UI thread and derives from its hits what the page draws:
 * chips, the narrowed and sorted list, heading, count line and the photo sequence. A new query
 * passes through setQuery to run, whose number in m_runId lets the finish handlers recognise a
 * superseded search. The chip, sort and filter setters start no search; they store a value and
 * emit changed(), and shownHits() recomputes its list from m_results on each call.
 */
#include "screens/search/veyra_search_workspace_state.h"

#include "core/async.h"
#include "core/errors.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

const QString VeyraSearchWorkspaceState::kAll = QStringLiteral("All");

const QStringList &VeyraSearchWorkspaceState::sortOptions()
{
    // The order matters: the first entry is the default and the reset value, and shownHits() picks
    // its comparison by index 1 to 3.
    static const QStringList options{QStringLiteral("Best match"), QStringLiteral("Name A–Z"),
                                     QStringLiteral("Name Z–A"), QStringLiteral("Collection A–Z")};
    return options;
}

QString VeyraSearchWorkspaceState::Chip::label() const
{
    return QStringLiteral("%1 (%2)").arg(category).arg(count);
}

VeyraSearchWorkspaceState::VeyraSearchWorkspaceState(const QString &query, Searcher searcher, QObject *parent)
    : QObject(parent), m_searcher(std::move(searcher)), m_query(query), m_categoryFilter(kAll),
      m_sort(sortOptions().first())
{
    // The service is held by a shared pointer inside the function, so the copy that run() hands to
    // the worker keeps it alive even if this state is destroyed during a search.
    if (!m_searcher) {
        auto service = std::make_shared<VeyraGlobalSearchService>();
        m_searcher = [service](const QString &text) { return service->search(text); };
    }
    // The changed() emitted in here comes before a caller can connect to it, so the owner has to
    // read the state once after construction.
    run();
}

void VeyraSearchWorkspaceState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    run();
}

void VeyraSearchWorkspaceState::run()
{
    // The number is taken before the empty check, so clearing the query also retires a running
    // search: "cat" is run 1, the empty text run 2, and when run 1 ends, 1 != 2 drops its hits.
    const int run = ++m_runId;
    if (m_query.trimmed().isEmpty()) {
        m_results.clear();
        m_searching = false;
        m_error.reset();
        emit changed();
        return;
    }
    // m_results is left alone here, so the previous hits stay readable until new ones replace
    // them, and also after a failure.
    m_searching = true;
    m_error.reset();
    emit changed();
    async::run(
        this, [searcher = m_searcher, query = m_query] { return searcher(query); },
        [this, run](QList<VeyraSearchHit> hits) {
            if (run != m_runId)
                return;
            m_results = std::move(hits);
            m_searching = false;
            emit changed();
        },
        [this, run](const std::exception_ptr &failure) {
            if (run != m_runId)
                return;
            m_error = errorText(failure);
            m_searching = false;
            emit changed();
        });
}

void VeyraSearchWorkspaceState::setCategoryFilter(const QString &category)
{
    m_categoryFilter = category;
    emit changed();
}

void VeyraSearchWorkspaceState::setSort(const QString &sort)
{
    // Unknown texts are ignored, which keeps m_sort one of the options shownHits() compares with.
    if (!sortOptions().contains(sort))
        return;
    m_sort = sort;
    emit changed();
}

void VeyraSearchWorkspaceState::setFilterText(const QString &text)
{
    m_filterText = text;
    emit changed();
}

void VeyraSearchWorkspaceState::resetFilters()
{
    m_categoryFilter = kAll;
    m_sort = sortOptions().first();
    m_filterText.clear();
    ++m_filterResetCount;
    emit changed();
}

QList<VeyraSearchHit> VeyraSearchWorkspaceState::shownHits() const
{
    const QString needle = m_filterText.trimmed().toLower();
    QList<VeyraSearchHit> shown;
    for (const VeyraSearchHit &hit : m_results) {
        if (m_categoryFilter != kAll && m_categoryFilter != hit.category)
            continue;
        if (!needle.isEmpty() && !hit.title.toLower().contains(needle) && !hit.detail.toLower().contains(needle)
            && !hit.category.toLower().contains(needle))
            continue;
        shown.append(hit);
    }
    const auto byTitle = [](const VeyraSearchHit &a, const VeyraSearchHit &b) {
        return a.title.toLower() < b.title.toLower();
    };
    const QStringList &options = sortOptions();
    // "Best match" has no branch and keeps the order of the results. The stable sorts keep that
    // order among equal titles too.
    if (m_sort == options[1]) {
        std::stable_sort(shown.begin(), shown.end(), byTitle);
    } else if (m_sort == options[2]) {
        // Descending swaps the arguments instead of negating the result, because equal titles must
        // compare false both ways for a valid ordering.
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const VeyraSearchHit &a, const VeyraSearchHit &b) { return byTitle(b, a); });
    } else if (m_sort == options[3]) {
        std::stable_sort(shown.begin(), shown.end(), [&](const VeyraSearchHit &a, const VeyraSearchHit &b) {
            const QString ca = a.category.toLower(), cb = b.category.toLower();
            return ca != cb ? ca < cb : byTitle(a, b);
        });
    }
    return shown;
}

QList<VeyraSearchWorkspaceState::Chip> VeyraSearchWorkspaceState::chips() const
{
    // Counts come from all results, not the narrowed list, so choosing a chip or typing a filter
    // leaves the numbers unchanged.
    QList<Chip> chips{{kAll, int(m_results.size()), m_categoryFilter == kAll}};
    QStringList categories;
    for (const VeyraSearchHit &hit : m_results) {
        if (!categories.contains(hit.category))
            categories.append(hit.category);
    }
    std::sort(categories.begin(), categories.end()); // by character code
    for (const QString &category : categories) {
        const auto count = std::count_if(m_results.begin(), m_results.end(),
                                         [&](const VeyraSearchHit &h) { return h.category == category; });
        chips.append({category, int(count), m_categoryFilter == category});
    }
    return chips;
}

QString VeyraSearchWorkspaceState::resultsHeading() const
{
    if (m_query.isEmpty())
        return QStringLiteral("Enter a search in the bar above.");
    return QStringLiteral("Results for “") + m_query + QStringLiteral("”");
}

QString VeyraSearchWorkspaceState::countLine() const
{
    return QStringLiteral("%1 of %2 results").arg(shownHits().size()).arg(m_results.size());
}

QString VeyraSearchWorkspaceState::recordSubtitle(const VeyraSearchHit &hit)
{
    if (hit.detail.isEmpty())
        return hit.category;
    return hit.category + QStringLiteral("  ·  ") + hit.detail;
}

int VeyraSearchWorkspaceState::photoGridColumns(double width)
{
    // Width 800 gives 4.85, so 4 columns; 200 gives 1, raised to 2; 2000 gives 12, lowered to 7.
    // Clamping before the conversion keeps a huge width within int.
    const double columns = std::floor(width / 165.0);
    return int(std::clamp(columns, 2.0, 7.0));
}

VeyraSearchWorkspaceState::PhotoOpening VeyraSearchWorkspaceState::photosForOpening(
    const QList<VeyraSearchHit> &results, const QString &tappedPath)
{
    PhotoOpening opening;
    QSet<QString> met;
    for (const VeyraSearchHit &hit : results) {
        if (!hit.isPhotoHit() || met.contains(*hit.filePath))
            continue;
        const QString path = *hit.filePath;
        // Recorded before the file check, so a repeated path to a missing file is not looked up
        // again.
        met.insert(path);
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            continue;
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = info.fileName();
        const qsizetype dot = photo.fileName.lastIndexOf(QLatin1Char('.'));
        // "IMG.JPG" gives ".jpg"; a name without a dot, or with its only dot in front such as
        // ".hidden", gives an empty extension.
        photo.extension = dot > 0 ? photo.fileName.mid(dot).toLower() : QString();
        photo.fileSize = info.size();
        photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
        photo.relativeFolder = hit.detail;
        // Taken before the append, so the size is the place this photo is about to get. With a
        // missing, b and c present and c tapped, the index is 1, not 2.
        if (!opening.index && path == tappedPath)
            opening.index = int(opening.photos.size());
        opening.photos.append(photo);
    }
    return opening;
}
