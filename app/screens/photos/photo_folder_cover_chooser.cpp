/*
 * Shows a folder's candidate photos as a scrolling grid of painted tiles and ends the dialog with
 * the one clicked. A click is matched to a tile index, passed through a callback to the dialog,
 * stored as the chosen photo and followed by accept; the close button rejects without touching the
 * choice. Grid and dialog each hold a copy of the same list, so an index means the same photo in
 * both. Pictures come from the shared thumbnail cache, whose ready signal repaints the grid.
 */
#include "screens/photos/photo_folder_cover_chooser.h"

#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"

#include <QAbstractScrollArea>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
constexpr int kColumns = 5;
constexpr int kSpacing = 10;
constexpr double kRatio = 0.92; // width to height

// The chooser's tiles, painted for the rows in view only.
class CoverGrid final : public QAbstractScrollArea {
public:
    // The photos are copied, but the cache is held by reference and must outlive the grid.
    CoverGrid(const QList<CofraPhoto> &photos, std::optional<QString> current, PhotoThumbnailCache &thumbnails,
              std::function<void(int)> chosen, QWidget *parent)
        : QAbstractScrollArea(parent), m_photos(photos), m_current(std::move(current)), m_thumbnails(thumbnails),
          m_chosen(std::move(chosen))
    {
        setObjectName(QStringLiteral("coverChooserGrid"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        viewport()->setCursor(Qt::PointingHandCursor);
        verticalScrollBar()->setSingleStep(40);
        // Any finished thumbnail repaints the viewport, which is how a picture that was not there
        // at the first paint appears later.
        connect(&thumbnails, &PhotoThumbnailCache::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
        // Whether each file exists is tested once, as its tile is first drawn.
        m_exists.resize(photos.size());
    }

    QSize cell() const
    {
        // Four gaps lie between five columns: a 940 px viewport gives (940 - 40) / 5 = 180 px, and
        // 180 / 0.92 a height of 195. The lower bound of 1 keeps the size positive in a very
        // narrow viewport.
        const int width = std::max(1, (viewport()->width() - (kColumns - 1) * kSpacing) / kColumns);
        return {width, int(width / kRatio)};
    }
    // Gives viewport coordinates with the scroll offset taken off, shared by painting and hit
    // testing so that a click lands on the tile seen there. With 180 by 195 tiles, index 7 is
    // column 2, row 1: x 380, y 205 less the offset.
    QRect tileRect(int index) const
    {
        const QSize size = cell();
        return QRect((index % kColumns) * (size.width() + kSpacing),
                     (index / kColumns) * (size.height() + kSpacing) - verticalScrollBar()->value(), size.width(),
                     size.height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // Rounds up to whole rows: 12 photos give (12 + 4) / 5 = 3. At 205 px a row, less the gap
        // after the last, the content is 605 px high. With no photos the height is negative, and
        // the range below is held at 0.
        const int rows = int((m_photos.size() + kColumns - 1) / kColumns);
        const int height = rows * (cell().height() + kSpacing) - kSpacing;
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QSize size = cell();
        // Starts at the first tile of the topmost row in view: an offset of 450 with 205 px rows
        // gives row 2, so index 10.
        const int first = std::max(0, verticalScrollBar()->value() / (size.height() + kSpacing)) * kColumns;
        for (int i = first; i < m_photos.size(); ++i) {
            const QRect tile = tileRect(i);
            // Tile tops do not decrease with the index, so nothing after this one can be in view.
            if (tile.top() > viewport()->height())
                break;
            paintTile(painter, i, tile);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A release in the gap between tiles matches none and chooses nothing.
        for (int i = 0; i < m_photos.size(); ++i)
            if (tileRect(i).contains(event->position().toPoint())) {
                m_chosen(i);
                return;
            }
    }
    // The tiles are not child widgets and take their place from the scroll bar's value, so
    // scrolling needs a repaint and no moving.
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    void paintTile(QPainter &painter, int index, const QRect &tile)
    {
        const CofraPhoto &photo = m_photos[index];
        const bool current = m_current && photo.filePath == *m_current;
        // An empty optional means not tested yet. A false result is kept as well, so a missing
        // file is not looked up at each repaint.
        if (!m_exists[index])
            m_exists[index] = QFileInfo::exists(photo.filePath);
        const QRectF card = QRectF(tile).adjusted(1, 1, -1, -1);
        painter.setPen(current ? QPen(kGold, 2) : QPen(page_style::gold(0.28), 1));
        painter.setBrush(page_style::role(quenmoor::kCardFill));
        painter.drawRoundedRect(card, 4, 4);
        // Leaves 30 px at the foot of the card for the name.
        const QRectF picture = card.adjusted(6, 6, -6, -30);
        QImage image;
        if (*m_exists[index] && m_thumbnails.state(photo.filePath) != PhotoThumbnailCache::State::Broken)
            image = m_thumbnails.thumbnail(photo.filePath);
        painter.save();
        painter.setClipRect(picture);
        painter.fillRect(picture, QColor(0x0B, 0x17, 0x22));
        // Read after the thumbnail request, so a state changed by that call counts in this paint.
        // When there is neither a picture nor a broken state, just the dark backing shows.
        const bool broken = !*m_exists[index]
                            || m_thumbnails.state(photo.filePath) == PhotoThumbnailCache::State::Broken;
        if (!image.isNull())
            drawImageCover(painter, picture, image);
        else if (broken)
            painter.drawPixmap(picture.center() - QPointF(18, 18),
                               pageIconPixmap(PageIcon::BrokenImage, 36, kGrey, devicePixelRatioF()));
        // Drops the clip to the picture area, which would otherwise cut off the name drawn below
        // it.
        painter.restore();
        QFont font = painter.font();
        font.setPixelSize(12);
        // Set both ways for each tile, because one painter serves them all and would carry bold
        // over to the next.
        font.setBold(current);
        painter.setFont(font);
        painter.setPen(kIvory);
        QRectF nameRect(card.left() + 8, card.bottom() - 26, card.width() - 16, 22);
        if (current) {
            painter.drawPixmap(QPointF(nameRect.left(), nameRect.top() + 3),
                               pageIconPixmap(PageIcon::Check, 16, kGold, devicePixelRatioF()));
            // Moving the left edge also narrows the rectangle by 20 px, so the name is shortened
            // to the room left beside the check mark.
            nameRect.setLeft(nameRect.left() + 20);
        }
        painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(photo.fileName, Qt::ElideRight, int(nameRect.width())));
    }

    QList<CofraPhoto> m_photos;
    std::optional<QString> m_current;
    PhotoThumbnailCache &m_thumbnails;
    std::function<void(int)> m_chosen;
    std::vector<std::optional<bool>> m_exists;
};

} // namespace

PhotoCoverChooser::PhotoCoverChooser(const QString &folderName, const QList<CofraPhoto> &candidates,
                                     const std::optional<QString> &currentCover, PhotoThumbnailCache &thumbnails,
                                     QWidget *parent)
    : QDialog(parent), m_candidates(candidates)
{
    setObjectName(QStringLiteral("photoCoverChooser"));
    setWindowTitle(QStringLiteral("Choose Cover Photo"));
    setFixedSize(980, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(page_style::iconLabel(PageIcon::Image, 26, kGold, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(page_style::label(QStringLiteral("Choose Cover Photo"), 19, QFont::Bold, kIvory, false, this));
    auto *line = page_style::label(QStringLiteral("%1 • %2 photos").arg(folderName).arg(candidates.size()), 13,
                                   QFont::Normal, kGrey, false, this);
    line->setObjectName(QStringLiteral("coverChooserLine"));
    titles->addWidget(line);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("coverChooserClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kIvory));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(page_style::gold(0.28))));
    layout->addWidget(divider);
    // The callback may hold the dialog's pointer because the grid is its child and is destroyed
    // with it. The stretch of 1 gives the grid the height the header and divider leave.
    layout->addWidget(new CoverGrid(
                          candidates, currentCover, thumbnails, [this](int index) { choose(index); }, this),
                      1);
}

void PhotoCoverChooser::choose(int index)
{
    if (index < 0 || index >= m_candidates.size())
        return;
    // Stored before accept, so the choice is in place when the dialog reports its result.
    m_chosen = m_candidates[index];
    accept();
}
