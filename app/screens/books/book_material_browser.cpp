/*
 * Works out which materials the chooser's grid shows and the counts and texts around it. Each
 * build gathers the items from the inputs, filters them by kind, query and format, sorts them,
 * takes out the selected photos and cuts the rest to the pages shown so far. It also remembers how
 * many items were available, which is the limit loadMoreWhenNearBottom pages up to. The setters
 * and the paging only change the browsing state, so the caller must build again to see their
 * effect.
 */
#include "screens/books/book_material_browser.h"

#include <algorithm>

bool BookMaterialInputs::isSelected(const BookGatherItem &item) const
{
    if (item.kind == QLatin1String("story"))
        return selectedStoryKeys.contains(item.key);
    if (item.kind == QLatin1String("document"))
        return selectedDocumentKeys.contains(item.key);
    if (item.kind == QLatin1String("collectible"))
        return selectedCollectibleKeys.contains(item.key);
    // An item of any kind not named above is looked up as a photo. Each kind has its own set, so
    // equal keys of two kinds do not mix.
    return selectedPhotos.contains(item.key);
}

bool BookMaterialInputs::isFavorite(const BookGatherItem &item) const
{
    if (item.kind == QLatin1String("story"))
        return favoriteStoryKeys.contains(item.key);
    if (item.kind == QLatin1String("document"))
        return favoriteDocumentKeys.contains(item.key);
    if (item.kind == QLatin1String("collectible"))
        return favoriteCollectibleKeys.contains(item.key);
    return favoritePhotoKeys.contains(item.key);
}

const QStringList &BookMaterialBrowser::kindFilters()
{
    static const QStringList filters = {QStringLiteral("All"),       QStringLiteral("Favorites"),
                                        QStringLiteral("Photos"),    QStringLiteral("Stories"),
                                        QStringLiteral("Documents"), QStringLiteral("Collectibles")};
    return filters;
}

// The order matters: build takes the entry at index 2 as the reversed name order, and compares the
// first one by its text.
const QStringList &BookMaterialBrowser::sortModes()
{
    static const QStringList modes = {QStringLiteral("Favorites first"), QStringLiteral("Name A\u2013Z"),
                                      QStringLiteral("Name Z\u2013A")};
    return modes;
}

const QStringList &BookMaterialBrowser::formatFilters()
{
    static const QStringList filters = {QStringLiteral("All formats"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                                        QStringLiteral("Other")};
    return filters;
}

BookGatherItem BookMaterialBrowser::photoItem(const QString &path)
{
    // Starts from the document item for the path and changes its kind; the cleared subtitle leaves
    // a photo with its title alone.
    BookGatherItem item = bookDocumentItem(path);
    item.kind = QStringLiteral("photo");
    item.subtitle.clear();
    return item;
}

QString BookMaterialBrowser::View::showingLine() const
{
    return QStringLiteral("Showing %1 of %2 available items").arg(shown.size()).arg(availableCount);
}

QString BookMaterialBrowser::View::headLine() const
{
    return QStringLiteral("%1 selected \u2022 %2 Veyra favorites \u2022 %3 connected items")
        .arg(selectedCount)
        .arg(favoriteCount)
        .arg(connectedCount);
}

namespace {

bool kindPasses(const QString &filter, const BookGatherItem &item, bool favorite)
{
    if (filter == QLatin1String("Favorites"))
        return favorite;
    if (filter == QLatin1String("Photos"))
        return item.kind == QLatin1String("photo");
    if (filter == QLatin1String("Stories"))
        return item.kind == QLatin1String("story");
    if (filter == QLatin1String("Documents"))
        return item.kind == QLatin1String("document");
    if (filter == QLatin1String("Collectibles"))
        return item.kind == QLatin1String("collectible");
    // Reached by "All" and by any filter not known here, which therefore hides nothing.
    return true;
}

bool formatPasses(const QString &filter, const BookGatherItem &item)
{
    // The format choice concerns photos only, so a story or document stays listed under "JPEG".
    if (item.kind != QLatin1String("photo") || filter == QLatin1String("All formats"))
        return true;
    const QString key = item.key.toLower();
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot counts: "trip.2024.JPG" gives "jpg". A key without a dot is
    // compared whole and so normally falls under "Other".
    const QString extension = dot < 0 ? key : key.mid(dot + 1);
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    const bool png = extension == QLatin1String("png");
    if (filter == QLatin1String("JPEG"))
        return jpeg;
    if (filter == QLatin1String("PNG"))
        return png;
    return !jpeg && !png;
}

} // namespace

BookMaterialBrowser::View BookMaterialBrowser::build(const BookMaterialInputs &inputs)
{
    // Compared before the loading check, so a filter changed during a load still sends the grid
    // back to its first page.
    if (inputs.materialFilter != m_lastFilter) {
        m_lastFilter = inputs.materialFilter;
        resetBrowser();
    }
    View view;
    if (inputs.loading)
        return view;

    // Under "Favorites" the favourite photos join the connected ones, connected or not.
    QStringList photoPaths = inputs.connectedPhotoPaths;
    if (inputs.materialFilter == QLatin1String("Favorites")) {
        // Holds the connected paths first, so a favourite photo that is also connected is listed
        // once.
        QSet<QString> seen(photoPaths.cbegin(), photoPaths.cend());
        QStringList favorites(inputs.favoritePhotoKeys.cbegin(), inputs.favoritePhotoKeys.cend());
        favorites.sort(); // a set has no order of its own; keep the listing stable
        for (const QString &key : std::as_const(favorites))
            if (!key.trimmed().isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                photoPaths.append(key);
            }
    }
    QList<BookGatherItem> all;
    all.reserve(photoPaths.size() + inputs.stories.size() + inputs.documents.size() + inputs.collectibles.size());
    for (const QString &path : std::as_const(photoPaths))
        all.append(photoItem(path));
    all += inputs.stories;
    all += inputs.documents;
    all += inputs.collectibles;

    const QString q = m_query.trimmed().toLower();
    // A match points into the list above, which must not change until the available items have
    // been copied out. The lower-cased name is kept so the sort need not make it for each
    // comparison.
    struct Match {
        const BookGatherItem *item;
        QString name;
        bool favorite;
    };
    QList<Match> matches;
    for (const BookGatherItem &item : std::as_const(all)) {
        const bool favorite = inputs.isFavorite(item);
        // Both counts are taken before the filters, so the head line covers all the gathered items
        // while the showing line follows the filters.
        view.selectedCount += inputs.isSelected(item) ? 1 : 0;
        view.favoriteCount += favorite ? 1 : 0;
        if (!kindPasses(inputs.materialFilter, item, favorite))
            continue;
        const QString name = item.title.toLower();
        if (!q.isEmpty() && !name.contains(q) && !item.key.toLower().contains(q))
            continue;
        if (!formatPasses(m_formatFilter, item))
            continue;
        matches.append(Match{&item, name, favorite});
    }
    view.connectedCount = int(all.size());

    const bool favoritesFirst = m_sortMode == QLatin1String("Favorites first");
    const bool reversed = m_sortMode == sortModes().at(2);
    // Items with equal names keep the gathered order: photos, stories, documents, collectibles.
    // The reversed order swaps the operands instead of negating the result, so equal names still
    // compare as neither before the other, as the sort requires. With favourites first, a
    // favourite "zoo" comes before a plain "apple".
    std::stable_sort(matches.begin(), matches.end(), [&](const Match &a, const Match &b) {
        if (favoritesFirst && a.favorite != b.favorite)
            return a.favorite;
        return reversed ? b.name < a.name : a.name < b.name;
    });

    QList<BookGatherItem> available;
    // Only selected photos leave the grid; a selected story, document or collectible stays in it
    // with its check mark.
    for (const Match &match : std::as_const(matches))
        if (!(match.item->kind == QLatin1String("photo") && inputs.selectedPhotos.contains(match.item->key)))
            available.append(*match.item);
    m_availableCount = int(available.size());
    view.availableCount = m_availableCount;
    view.shown = available.mid(0, m_visibleCount);
    // Matches without available items mean that the matches were all selected photos, hence the
    // second text.
    if (available.isEmpty())
        view.emptyText = matches.isEmpty() ? QStringLiteral("No material matches your search.")
                                           : QStringLiteral("All matching photos are selected.");
    return view;
}

void BookMaterialBrowser::setQuery(const QString &query)
{
    m_query = query;
    resetBrowser();
}

void BookMaterialBrowser::setSortMode(const QString &mode)
{
    m_sortMode = mode;
    resetBrowser();
}

void BookMaterialBrowser::setFormatFilter(const QString &filter)
{
    m_formatFilter = filter;
    resetBrowser();
}

bool BookMaterialBrowser::loadMoreWhenNearBottom(int distanceBelow)
{
    // The limit comes from the last build. With 100 items available the count goes 48, 96, 144 and
    // then stops, as 144 is past 100.
    if (distanceBelow >= kLoadMoreDistance || m_visibleCount >= m_availableCount)
        return false;
    m_visibleCount += kPage;
    return true;
}
