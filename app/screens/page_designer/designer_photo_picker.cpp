/*
 * Builds a modal dialog that shows a book's photos as a grid of tiles and hands back the path of
 * the one tapped. Typing in the filter narrows the full path list to the listed one, and the grid
 * is then built anew from that. The tiles share one thumbnail cache owned by the dialog and
 * repaint when it reports their path ready. A tap runs the callback given to the tile, which
 * stores the path and accepts the dialog; closing it any other way leaves no choice.
 */
#include "screens/page_designer/designer_photo_picker.h"

#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/page_designer/page_designer_state.h"
#include "theme/quenmoor_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace page_designer {

namespace {

constexpr int kColumns = 4;
constexpr int kSpacing = 12;
constexpr int kInset = 14;
constexpr double kTileAspect = 0.82; // width over height

// One photo of the grid: the picture covering the upper part, the file name under it.
class PhotoTile : public QWidget {
public:
    // The cache is borrowed and must outlive the tile. The focus is empty when no faces are known
    // for the path.
    PhotoTile(const QString &path, std::optional<QPointF> focus, PhotoThumbnailCache *thumbnails,
              std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_path(path), m_focus(focus), m_thumbnails(thumbnails), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(path);
        setObjectName(QStringLiteral("designerPhotoTile"));
        // The cache announces every finished path to all tiles, so each one picks out its own.
        // Passing the tile as context ends the connection when the tile is destroyed, so the
        // captured pointer is never used after that.
        connect(thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &ready) {
            if (ready == m_path)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QColor::fromRgba(quenmoor::kButtonFill));
        painter.setBrush(QColor::fromRgba(quenmoor::kPanel));
        painter.drawRoundedRect(card, 8, 8);
        const double nameHeight = 40;
        // The picture gets what is left after 6-pixel margins and the 40-pixel name strip. A tile
        // of 186 x 226 has a card of 185 x 225 and so a picture of 173 x 173.
        const QRectF picture(card.left() + 6, card.top() + 6, card.width() - 12, card.height() - nameHeight - 12);
        // While there is neither an image nor a broken state, only the card and the name are
        // drawn; the ready signal brings the repaint that adds the picture.
        const QImage image = m_thumbnails->thumbnail(m_path);
        if (!image.isNull()) {
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(picture, 6, 6);
            painter.setClipPath(clip);
            drawImageCover(painter, picture, image, m_focus);
            painter.restore();
        } else if (m_thumbnails->state(m_path) == PhotoThumbnailCache::State::Broken) {
            const QPixmap broken = pageIconPixmap(PageIcon::BrokenImage, 40, QColor::fromRgba(quenmoor::kSecondaryText),
                                                  devicePixelRatioF());
            // Half of the 40-pixel icon is taken off each way to centre it.
            painter.drawPixmap(picture.center() - QPointF(20, 20), broken);
        }
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(quenmoor::kBodyText));
        const QRectF nameBox(card.left() + 8, picture.bottom() + 4, card.width() - 16, nameHeight - 4);
        // At most two lines, the second one ending in an ellipsis.
        const QFontMetricsF metrics(font);
        const QString name = photoFileName(m_path);
        QString first = name;
        QString second;
        if (metrics.horizontalAdvance(name) > nameBox.width()) {
            int cut = name.size();
            // Characters are dropped from the end until the first line fits. Stopping at 1 keeps
            // at least one character on that line, even in a very narrow box; the rest goes to the
            // second line, which is elided to the same width.
            while (cut > 1 && metrics.horizontalAdvance(name.left(cut)) > nameBox.width())
                --cut;
            first = name.left(cut);
            second = metrics.elidedText(name.mid(cut), Qt::ElideRight, nameBox.width());
        }
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop, second.isEmpty() ? first : first + u'\n' + second);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the tile, so dragging off it before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    QString m_path;
    std::optional<QPointF> m_focus;
    PhotoThumbnailCache *m_thumbnails;
    std::function<void()> m_onTap;
};

} // namespace

DesignerPhotoPicker::DesignerPhotoPicker(const QStringList &paths, QWidget *parent,
                                         page_designs::DesignFaceFocus faceFocus)
    : QDialog(parent), m_paths(paths), m_listed(paths), m_faceFocus(std::move(faceFocus))
{
    setObjectName(QStringLiteral("designerPhotoPicker"));
    setWindowTitle(QStringLiteral("Choose a photo"));
    // The size is set before rebuild() runs, because rebuild() works out the tile width from
    // width().
    setFixedSize(860, 660);
    m_thumbnails = new PhotoThumbnailCache(64ll * 1024 * 1024, this);
    m_thumbnails->setDecodeWidth(kTileDecodeWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->addWidget(page_kit::text(QStringLiteral("Choose a photo"), 21, QFont::Bold,
                                     QColor::fromRgba(quenmoor::kTitleText), false),
                      1);
    auto *close = page_kit::iconButton(pageIcon(PageIcon::Clear, QColor::fromRgba(quenmoor::kBodyText)),
                                       QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("designerPhotoPickerClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("designerPhotoFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Search by photo filename or folder"));
    m_filter->addAction(pageIcon(PageIcon::Search, QColor::fromRgba(quenmoor::kSecondaryText)),
                        QLineEdit::LeadingPosition);
    m_filter->setStyleSheet(page_kit::inputSheet());
    connect(m_filter, &QLineEdit::textChanged, this, &DesignerPhotoPicker::setQuery);
    column->addWidget(m_filter);

    m_count = page_kit::text({}, 12, QFont::Normal, QColor::fromRgba(quenmoor::kSecondaryText), false);
    m_count->setObjectName(QStringLiteral("designerPhotoCount"));
    column->addWidget(m_count);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_gridLayout->setSpacing(kSpacing);
    scroll->setWidget(m_grid);
    column->addWidget(scroll, 1);
    // This comes last because rebuild() uses the count label, the grid layout and the cache, which
    // must all exist by then.
    rebuild();
}

DesignerPhotoPicker::~DesignerPhotoPicker()
{
    // The cache is a child of the dialog, so it is still alive here and is deleted later by the
    // QObject base.
    m_thumbnails->cancelPending();
}

void DesignerPhotoPicker::setQuery(const QString &query)
{
    m_query = query;
    // Typing arrives here with the field already holding the query, so nothing is written back. A
    // call from code with another text updates the field, whose signal re-enters this method once;
    // there the texts match and the recursion ends.
    if (m_filter->text() != query)
        m_filter->setText(query);
    // The filter starts from the full list each time, so shortening the query brings photos back.
    m_listed = filteredPhotoPaths(m_paths, m_query);
    rebuild();
}

QString DesignerPhotoPicker::countText() const
{
    return QStringLiteral("%1 photos").arg(m_listed.size());
}

void DesignerPhotoPicker::choose(const QString &path)
{
    m_chosen = path;
    accept();
}

void DesignerPhotoPicker::rebuild()
{
    m_count->setText(countText());
    // Decodes still waiting belong to the previous list and are dropped before the new tiles ask
    // for theirs.
    m_thumbnails->cancelPending();
    page_kit::clearLayout(m_gridLayout);
    // Four columns across the picker's fixed width (its margins, the grid's inset, the gaps
    // and a scroll bar taken off).
    const int tileWidth = (width() - 36 - 2 * kInset - (kColumns - 1) * kSpacing - 16) / kColumns;
    for (int i = 0; i < m_listed.size(); ++i) {
        // The path is copied because the tap callback captures it and runs long after this loop
        // has ended.
        const QString path = m_listed.at(i);
        const auto focus = m_faceFocus.constFind(path);
        auto *tile = new PhotoTile(
            path, focus == m_faceFocus.constEnd() ? std::nullopt : std::optional<QPointF>(*focus), m_thumbnails,
            [this, path] { choose(path); }, m_grid);
        tile->setFixedSize(tileWidth, int(tileWidth / kTileAspect));
        // Tiles fill row by row: index 5 lands in row 1, column 1.
        m_gridLayout->addWidget(tile, i / kColumns, i % kColumns, Qt::AlignTop);
    }
    for (int c = 0; c < kColumns; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    m_gridLayout->setRowStretch(m_gridLayout->rowCount(), 1);
}

std::optional<QString> DesignerPhotoPicker::choosePhoto(QWidget *parent, const QStringList &paths,
                                                        const page_designs::DesignFaceFocus &faceFocus)
{
    // exec() runs a nested event loop in which the parent, and the picker with it, may be
    // destroyed. The guarded pointer then turns null, and the call reports no choice.
    QPointer<DesignerPhotoPicker> picker = new DesignerPhotoPicker(paths, parent, faceFocus);
    // The picker has to survive its own closing, since the choice is read from it afterwards.
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    picker->exec();
    if (!picker)
        return std::nullopt;
    // Copied out before the picker is deleted; it is empty when the dialog was dismissed without a
    // tap.
    const std::optional<QString> chosen = picker->chosen();
    delete picker;
    return chosen;
}

} // namespace page_designer
