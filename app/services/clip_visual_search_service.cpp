#include "services/clip_visual_search_service.h"

#include "core/errors.h"

#include <algorithm>

QList<VisualSearchMatch> ClipVisualSearchService::searchPhotos(const QString &query,
                                                               double minScore, int limit)
{
    const QString text = query.trimmed();
    if (text.isEmpty())
        return {};
    limit = std::clamp(limit, 1, 1000);
    QList<VisualSearchMatch> matches = scoreIndexedPhotos(text);
    matches.removeIf([minScore](const VisualSearchMatch &m) { return !(m.score >= minScore); });
    std::stable_sort(matches.begin(), matches.end(),
                     [](const VisualSearchMatch &a, const VisualSearchMatch &b) {
                         return a.score > b.score;
                     });
    if (matches.size() > limit)
        matches.resize(limit);
    return matches;
}

QList<VisualSearchMatch> ClipVisualSearchService::scoreIndexedPhotos(const QString &)
{
    throw StateError(QStringLiteral("The visual search model is not installed."));
}
