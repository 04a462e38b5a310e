#pragma once

#include "book_pages/collage_page_renderer.h"

#include <QWidget>

#include <functional>

class QMimeData;

// One collage page drawn to fill the widget: the reader's page, the editor's live preview
// and the full-page preview. Photos and their header ratios are decoded and read on a
// worker thread; until they arrive a tile shows its empty frame and a corkboard its bare
// board, and the page repaints when they come. Only the collage editor sets the two
// callbacks: with them a photo dropped on another asks to swap the two, and a double-click
// on a photo asks for its crop with the aspect of the rectangle it is shown in.
class CollagePagePreview : public QWidget {
    Q_OBJECT
public:
    using SwapPhotos = std::function<void(const QString &draggedPath, const QString &targetPath)>;
    using EditCrop = std::function<void(const QString &path, double frameAspect)>;

    static constexpr const char *kPhotoMimeType = "application/x-veyra-collage-photo";

    explicit CollagePagePreview(QWidget *parent = nullptr);

    void setPage(const collage_page::CollagePageData &page);
    const collage_page::CollagePageData &page() const { return m_page; }
    void setOnSwapPhotos(SwapPhotos onSwap);
    void setOnEditCrop(EditCrop onEditCrop);

    // Whether every photo and ratio the page draws is in the caches.
    bool isComplete() const;
    // The drawn page, the photos ready or not.
    collage_page::CollagePageRenderer renderer() const;

    // The book theme's fonts and divider for collage pages.
    static collage_page::Look bookLook();

signals:
    // Every photo and ratio of the page has arrived and the page was repainted with them.
    void completed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void loadMissing();
    bool dragsPhotos() const;
    QString acceptedDrop(const QMimeData *mime, const QPointF &at) const;
    void startDrag(const collage_page::Tile &tile, const QPointF &grabbedAt);

    collage_page::CollagePageData m_page;
    SwapPhotos m_onSwap;
    EditCrop m_onEditCrop;
    collage_page::Look m_look;
    quint64 m_generation = 0;
    bool m_loading = false;
    QPointF m_pressAt;
    std::optional<collage_page::Tile> m_pressed;
    QString m_draggedPath;
    QString m_dropTargetPath;
};
