#pragma once

#include "models/cofra_photo.h"
#include "photo_library/photo_list.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class PhotoGallery;
class PhotosScreenState;
class PhotoThumbnailCache;

// A grid of photo tiles painted straight onto the viewport: only the rows in view are
// laid out and painted, and only their thumbnails are asked for, so a library of any
// size scrolls at the same cost. Every tile is the same card: the image over its
// placeholder, the file name, the description, the date and location pills with their
// check and remove buttons, the favourite star and the actions menu, and the selection
// border. Clicks go to the gallery's selection rules; a double click opens the photo.
class PhotoGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Five columns at the usual widths, more on a wide window so that no tile passes 285
    // pixels, fewer on a narrow one before tiles drop under 150 (the photos workspace); or
    // as many columns of at most 285 pixels as fit (the folder, album and favourites grids).
    enum class Columns { ByWidth, MaxWidth };

    PhotoGridView(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails, Columns columns,
                  QWidget *parent = nullptr);

    // Columns by the width available, in place of the grid's own rule (the landing's grid).
    void setColumnRule(std::function<int(int width)> rule) { m_columnRule = std::move(rule); }

    // A new build of the grid: the photos in view, in display order (a list of positions
    // into the index reads as empty once the index changed, until the next build).
    void setPhotos(const PhotoList &photos, bool searchSelectionMode = false);
    const PhotoList &photos() const { return m_photos; }
    // Lets go of the photos until the next setPhotos, which then keeps the thumbnails under
    // way: for a list about to be patched in place, which a shared copy would make copy
    // itself. Call setPhotos before the grid paints again.
    void releasePhotos()
    {
        m_photos = {};
        m_released = true;
    }
    // Repaints the selection-dependent parts (after a change of the grid refresh counter).
    void refreshSelection() { viewport()->update(); }
    void scrollToTop();

    // The parts of one tile, for hit tests and painting.
    enum class Part {
        None,
        Card,
        DatePill,
        DateCheck,
        DateRemove,
        LocationPill,
        LocationCheck,
        LocationRemove,
        Star,
        Menu
    };
    QRect tileRect(int index) const; // in viewport coordinates
    int indexAt(const QPoint &point) const;
    Part partAt(int index, const QPoint &point) const;
    // The rows of tiles laid out by the last paint (benchmarks watch it).
    int lastPaintedTiles() const { return m_lastPaintedTiles; }
    QSize cellSize() const;

signals:
    // A right click on a selected tile while photos are selected.
    void selectionMenuRequested(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TileTexts {
        bool favourite = false;
        QString dateText;
        bool dateConfirmed = false;
        QString catalogLocation;
        QString shownLocation;
        QString description;
    };
    struct TileLayout {
        QRect card, image, name, description, datePill, dateCheck, dateRemove, locationPill, locationCheck,
            locationRemove, star, menu;
    };

    int columnCount() const;
    int rowCount() const;
    void updateScrollBars();
    const TileTexts &texts(int index) const;
    TileLayout layoutTile(int index) const;
    QString tooltipAt(const QPoint &point) const;
    void runPart(int index, Part part, const QPoint &globalPos);
    void showActionsMenu(int index, const QPoint &globalPos);
    bool selectionActive() const;
    struct TileFonts;
    void paintTile(QPainter &painter, const TileFonts &fonts, int index);
    // The thumbnail of a tile, its decode asked for when it is not there yet.
    QImage requestThumbnail(int index);
    // Cancels the decodes still queued for tiles outside [first, end) and bounds the kept texts.
    void forgetTilesOutside(int first, int end);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoThumbnailCache &m_thumbnails;
    Columns m_columns;
    std::function<int(int)> m_columnRule;
    PhotoList m_photos;
    bool m_searchSelectionMode = false;
    bool m_released = false;
    mutable QHash<int, TileTexts> m_texts; // per build, filled as tiles come into view
    QSet<int> m_requested;                 // tiles whose decodes this grid queued
    QTimer m_clickTimer;                   // tells a single click from the first of a double click
    int m_pendingClick = -1;
    Qt::KeyboardModifiers m_pendingModifiers;
    int m_pressIndex = -1;
    Part m_pressPart = Part::None;
    int m_lastPaintedTiles = 0;
};
