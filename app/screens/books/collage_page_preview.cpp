/*
 * Draws one collage page to fill a widget and lets the user drag one photo onto another to swap
 * them or double-click a photo to crop it. setPage stores the page and starts a background load of
 * what its renderer still lacks; when the load ends the widget repaints, and loads again if the
 * page changed meanwhile. Painting and hit testing use a renderer built afresh from the current
 * page, so both see the same tiles. Swaps and crops go to callbacks, and the stored page stays as
 * it is until setPage is called again.
 */
#include "screens/books/collage_page_preview.h"

#include "book_pages/book_preview_page.h"
#include "book_pages/image_header_ratio.h"
#include "core/async.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CollagePagePreview::CollagePagePreview(QWidget *parent) : QWidget(parent), m_look(bookLook())
{
    setObjectName(QStringLiteral("collagePagePreview"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(120, 90);
}

collage_page::Look CollagePagePreview::bookLook()
{
    return book_preview_page::collageLook();
}

void CollagePagePreview::setPage(const collage_page::CollagePageData &page)
{
    m_page = page;
    // A load still running now belongs to an older page: loadMissing returns at once below, and
    // that load's completion sees the different number and starts the next one.
    ++m_generation;
    m_pressed.reset();
    m_dropTargetPath.clear();
    // Dropping depends on both the swap callback and the photo count, so setOnSwapPhotos has to
    // work this out again too.
    setAcceptDrops(dragsPhotos());
    loadMissing();
    update();
}

void CollagePagePreview::setOnSwapPhotos(SwapPhotos onSwap)
{
    m_onSwap = std::move(onSwap);
    setAcceptDrops(dragsPhotos());
}

void CollagePagePreview::setOnEditCrop(EditCrop onEditCrop)
{
    m_onEditCrop = std::move(onEditCrop);
}

collage_page::CollagePageRenderer CollagePagePreview::renderer() const
{
    return collage_page::CollagePageRenderer(m_page, m_look);
}

bool CollagePagePreview::isComplete() const
{
    const collage_page::CollagePageRenderer drawn = renderer();
    return drawn.photosToDecode().isEmpty() && drawn.aspectsToRead().isEmpty();
}

void CollagePagePreview::loadMissing()
{
    if (m_loading)
        return;
    const collage_page::CollagePageRenderer drawn = renderer();
    const QStringList photos = drawn.photosToDecode();
    const QStringList aspects = drawn.aspectsToRead();
    if (photos.isEmpty() && aspects.isEmpty())
        return;
    m_loading = true;
    const quint64 generation = m_generation;
    async::run(
        this,
        [photos, aspects] {
            image_header_ratio::Cache::shared().readAll(aspects);
            CollagePhotos::shared().decode(photos);
        },
        [this, generation] {
            // Cleared first, or the loadMissing call below would return at once. The signal needs
            // a load that was for the current page and left nothing missing, so a page that was
            // fully cached at setPage emits none.
            m_loading = false;
            update();
            if (generation != m_generation)
                loadMissing();
            else if (isComplete())
                emit completed();
        },
        [this](std::exception_ptr) { m_loading = false; });
}

void CollagePagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer().paint(painter, QRectF(rect()), {m_draggedPath, m_dropTargetPath});
}

bool CollagePagePreview::dragsPhotos() const
{
    return bool(m_onSwap) && m_page.photoPaths.size() >= 2;
}

void CollagePagePreview::mousePressEvent(QMouseEvent *event)
{
    m_pressed.reset();
    if (event->button() == Qt::LeftButton && dragsPhotos()) {
        m_pressAt = event->position();
        m_pressed = renderer().tileAt(QRectF(rect()), event->position());
    }
    QWidget::mousePressEvent(event);
}

void CollagePagePreview::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Copied before the reset, which destroys the tile held in m_pressed; startDrag goes on
        // using it while the drag runs.
        const collage_page::Tile tile = *m_pressed;
        m_pressed.reset();
        startDrag(tile, m_pressAt);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CollagePagePreview::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed.reset();
    QWidget::mouseReleaseEvent(event);
}

void CollagePagePreview::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler is not called, because by default it forwards to mousePressEvent, which
    // would arm a drag.
    m_pressed.reset();
    if (!m_onEditCrop || event->button() != Qt::LeftButton)
        return;
    const std::optional<collage_page::Tile> tile = renderer().tileAt(QRectF(rect()), event->position());
    if (!tile)
        return;
    const bool caption = !collage_layout::styleCaption(collage_layout::pageStyle(m_page.layoutJson), tile->path)
                              .isEmpty();
    m_onEditCrop(tile->path, collage_page::frameAspect(tile->rect.size(), caption));
}

void CollagePagePreview::startDrag(const collage_page::Tile &tile, const QPointF &grabbedAt)
{
    constexpr int kSide = 125;
    constexpr int kShadow = 8;
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(QSize(kSide + 2 * kShadow, kSide + 2 * kShadow) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        // The block ends this painter before the pixmap is handed to the drag.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(kShadow, kShadow, kSide, kSide);
        // Raised: a soft shadow below the picture.
        for (int i = kShadow; i >= 1; i -= 2) {
            painter.setPen(Qt::NoPen);
            // Four passes, with i at 8, 6, 4 and 2, overlap and so darken towards the box. The
            // widest is moved 4 down and grown by 4, reaching 8 below the box, which is just the
            // margin kShadow leaves.
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawRoundedRect(box.translated(0, kShadow / 2.0).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0),
                                    6 + i / 2.0, 6 + i / 2.0);
        }
        QPainterPath rounded;
        rounded.addRoundedRect(box, 6, 6);
        painter.setClipPath(rounded);
        painter.setOpacity(0.85);
        painter.fillRect(box, QColor::fromRgba(0xFFE9E0CB));
        if (!renderer().paintCover(painter, box, tile.path))
            collage_page::paintBrokenImage(painter, box);
    }
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPhotoMimeType), tile.path.toUtf8());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // Keeps the picture under the cursor where the tile was grabbed, held within the 125 pixel
    // square. Grabbed 200 across and 40 down, the hot spot is (8 + 125, 8 + 40) = (133, 48).
    const QPointF offset = grabbedAt - tile.rect.topLeft();
    drag->setHotSpot(QPoint(kShadow + int(std::clamp<qreal>(offset.x(), 0, kSide)),
                            kShadow + int(std::clamp<qreal>(offset.y(), 0, kSide))));
    // Set before exec, which blocks until the drag ends, so that repaints during the drag know
    // which photo is being moved.
    m_draggedPath = tile.path;
    update();
    drag->exec(Qt::MoveAction);
    m_draggedPath.clear();
    m_dropTargetPath.clear();
    update();
}

QString CollagePagePreview::acceptedDrop(const QMimeData *mime, const QPointF &at) const
{
    // An empty result means refusal. The path is checked against this page's photos because
    // another preview widget can start a drag with the same mime type.
    if (!dragsPhotos() || !mime || !mime->hasFormat(QString::fromLatin1(kPhotoMimeType)))
        return {};
    const QString dragged = QString::fromUtf8(mime->data(QString::fromLatin1(kPhotoMimeType)));
    const std::optional<collage_page::Tile> target = renderer().tileAt(QRectF(rect()), at);
    if (!target || target->path == dragged || !m_page.photoPaths.contains(dragged))
        return {};
    return target->path;
}

void CollagePagePreview::dragEnterEvent(QDragEnterEvent *event)
{
    // The position is not judged here: the drag has to be accepted on entry for move events to
    // follow, and dragMoveEvent then decides tile by tile.
    if (dragsPhotos() && event->mimeData()->hasFormat(QString::fromLatin1(kPhotoMimeType)))
        event->acceptProposedAction();
}

void CollagePagePreview::dragMoveEvent(QDragMoveEvent *event)
{
    const QString target = acceptedDrop(event->mimeData(), event->position());
    if (target.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
    if (target != m_dropTargetPath) {
        m_dropTargetPath = target;
        update();
    }
}

void CollagePagePreview::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropTargetPath.clear();
    update();
}

void CollagePagePreview::dropEvent(QDropEvent *event)
{
    const QString target = acceptedDrop(event->mimeData(), event->position());
    m_dropTargetPath.clear();
    update();
    if (target.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString dragged = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kPhotoMimeType)));
    if (m_onSwap)
        m_onSwap(dragged, target);
}
