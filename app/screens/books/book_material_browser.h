#pragma once

#include "books/book_gather.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What the material chooser shows, worked out from the workspace's materials at each
// redraw: the kind chips, the search, the sort and the format filter over every connected
// item, the paging of the grid (48 at first, 48 more when the scroll nears the end) and the
// counts of the head. Plain data; the chooser's widgets only draw it.

// The workspace's side of the chooser, as it stands when the panel is drawn.
struct BookMaterialInputs {
    bool loading = false;
    QStringList connectedPhotoPaths;
    QList<BookGatherItem> stories;
    QList<BookGatherItem> documents;
    QList<BookGatherItem> collectibles;
    QSet<QString> selectedPhotos;
    QSet<QString> selectedStoryKeys;
    QSet<QString> selectedDocumentKeys;
    QSet<QString> selectedCollectibleKeys;
    QSet<QString> favoritePhotoKeys;
    QSet<QString> favoriteStoryKeys;
    QSet<QString> favoriteDocumentKeys;
    QSet<QString> favoriteCollectibleKeys;
    QString materialFilter = QStringLiteral("All");
    // The right column: the selected photos the active group shows, in book order.
    QStringList visibleSelectedPhotos;
    QStringList groupNames;
    QHash<QString, QString> groupAssignments;
    QString activeGroup = QStringLiteral("All groups");

    bool isSelected(const BookGatherItem &item) const;
    bool isFavorite(const BookGatherItem &item) const;
};

class BookMaterialBrowser {
public:
    static constexpr int kPage = 48;
    // How close to the end of the grid a scroll must come to show the next page.
    static constexpr int kLoadMoreDistance = 480;

    static const QStringList &kindFilters();   // "All", "Favorites", "Photos", ...
    static const QStringList &sortModes();     // "Favorites first", "Name A–Z", "Name Z–A"
    static const QStringList &formatFilters(); // "All formats", "JPEG", "PNG", "Other"

    // The chooser's item for a photo path: its file name as title.
    static BookGatherItem photoItem(const QString &path);

    struct View {
        QList<BookGatherItem> shown; // the first visibleCount available items
        int availableCount = 0;
        int selectedCount = 0;
        int favoriteCount = 0;
        int connectedCount = 0;
        // "All matching photos are selected." / "No material matches your search." when
        // nothing is available, else empty.
        QString emptyText;
        QString showingLine() const; // "Showing 48 of 100 available items"
        QString headLine() const;    // "2 selected • 1 Veyra favorites • 40 connected items"
    };

    // Works the view out; a kind filter other than the last one seen starts the grid again
    // from its first page.
    View build(const BookMaterialInputs &inputs);

    void setQuery(const QString &query);
    void setSortMode(const QString &mode);
    void setFormatFilter(const QString &filter);
    QString query() const { return m_query; }
    QString sortMode() const { return m_sortMode; }
    QString formatFilter() const { return m_formatFilter; }
    int visibleCount() const { return m_visibleCount; }
    // Shows the first page again (the widget also scrolls the grid to its top).
    void resetBrowser() { m_visibleCount = kPage; }
    // After a scroll: true when another page was added (distance = what is left below the
    // visible part of the grid).
    bool loadMoreWhenNearBottom(int distanceBelow);

private:
    int m_visibleCount = kPage;
    int m_availableCount = 0;
    QString m_lastFilter;
    QString m_query;
    QString m_sortMode = QStringLiteral("Favorites first");
    QString m_formatFilter = QStringLiteral("All formats");
};
