/*
 * Shows starter designs as clickable tiles in a modal dialog and hands back the position of the
 * one picked. The dialog takes the entries, gathers them by theme into one flow grid per theme,
 * and gives each tile a preview that renders its design while painting and keeps the image. A
 * click on a tile carries the entry's index in the whole list back to the dialog, which stores it
 * and accepts. Closing any other way leaves no index, so the caller gets nullopt.
 */
#include "screens/template_studio/template_gallery_dialog.h"

#include "page_designs/designed_page_renderer.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_style.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace template_studio {

namespace {

// The nominal tile width in logical pixels. The column count, the preview's size hint and the
// dialog's largest width are all worked out from it, so a change here moves all three together.
constexpr int kTileWidth = 236;

// The index is the entry's position in the whole list, not within its theme, because it goes back
// through chosen unchanged. The object names carry the same number.
QWidget *galleryTile(QWidget *parent, const page_designs::TemplateGalleryEntry &entry, int index,
                     const std::function<void(int)> &chosen)
{
    auto *tile = new ClickableFrame(parent);
    tile->setObjectName(QStringLiteral("galleryTile%1").arg(index));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("ClickableFrame { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(page_style::role(quenmoor::kCardFill).name(QColor::HexArgb),
                                 page_style::gold(0.35).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto *preview = new GalleryPreview(entry.design, tile);
    preview->setObjectName(QStringLiteral("galleryPreview%1").arg(index));
    column->addWidget(preview);
    QLabel *caption = page_style::label(entry.caption, 13, QFont::Bold, QColor::fromRgba(page_style::kIvory), true,
                                        tile);
    // Plain text keeps a caption that contains angle brackets from being read as markup.
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    if (!entry.detail.isEmpty()) {
        QLabel *detail = page_style::label(entry.detail, 11, QFont::Normal, QColor::fromRgba(page_style::kGreyBlue),
                                           true, tile);
        detail->setTextFormat(Qt::PlainText);
        column->addWidget(detail);
    }
    column->addStretch(1);
    // The lambda holds its own copy of chosen, since the reference passed in need not outlive this
    // call.
    QObject::connect(tile, &ClickableFrame::clicked, tile, [chosen, index] { chosen(index); });
    return tile;
}

} // namespace

GalleryPreview::GalleryPreview(OrderedJson design, QWidget *parent) : QWidget(parent), m_design(std::move(design))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag on the policy a layout would not ask for heightForWidth, and the preview
    // would lose its proportions as the tile widens.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(160, 128);
}

int GalleryPreview::heightForWidth(int width) const
{
    return qRound(width / kAspect);
}

QSize GalleryPreview::sizeHint() const
{
    // The 20 is the tile's left and right margin of 10 each: 236 - 20 gives 216 wide, and 216 /
    // 1.25 = 172.8 rounds to 173 high.
    return {kTileWidth - 20, heightForWidth(kTileWidth - 20)};
}

QRectF GalleryPreview::pageRect() const
{
    // The preview box keeps the aspect 1.25 whatever the width the grid gives the tile, and
    // the page is drawn in it at its own format's proportions, centred: a portrait page
    // stands upright in the box rather than being stretched across it.
    QSizeF box(width(), width() / kAspect);
    // A widget too flat for its width makes the height decide: 200 x 100 starts as a box of 200 x
    // 160 and shrinks to 125 x 100.
    if (box.height() > height())
        box = QSizeF(height() * kAspect, height());
    const double aspect = page_designs::designedPageAspect(m_design);
    // The page is fitted to the box width first, then to its height if it sticks out. A page of
    // aspect 0.75 in a 200 x 160 box starts about 267 high and ends as 120 x 160.
    QSizeF page(box.width(), box.width() / aspect);
    if (page.height() > box.height())
        page = QSizeF(box.height() * aspect, box.height());
    // Horizontally the page is centred in the widget, vertically in the box, so in a widget taller
    // than the box the page stays near the top.
    return QRectF(QPointF((width() - page.width()) / 2, (box.height() - page.height()) / 2), page);
}

void GalleryPreview::paintEvent(QPaintEvent *)
{
    const QRectF page = pageRect();
    const qreal ratio = devicePixelRatioF();
    // Rendering is done in device pixels to stay sharp on dense screens: a 160 x 128 page at ratio
    // 2 is rendered at 320 x 256.
    const QSize pixels = (page.size() * ratio).toSize();
    // The design is set once in the constructor, so the pixel size alone decides whether the kept
    // image still fits. An empty size is not rendered.
    if (m_rendered.size() != pixels && !pixels.isEmpty()) {
        m_rendered = page_designs::renderDesignedPage(m_design, pixels, {true, {}, {}});
        // The ratio makes the painter draw the image at its logical size. QImage::size() still
        // reports device pixels, so the comparison above keeps working.
        m_rendered.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(page.topLeft(), m_rendered);
}

TemplateGalleryDialog::TemplateGalleryDialog(QWidget *parent, std::vector<page_designs::TemplateGalleryEntry> entries,
                                             bool hasBookPhotos)
    : QDialog(parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("templateGalleryDialog"));
    setWindowTitle(QStringLiteral("Choose your keldmark page"));
    // As much of the screen as five columns of tiles and four rows take, so that most of the
    // designs show at once; never smaller than 820 x 640.
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() - QSize(80, 80) : QSize(820, 640);
    // The upper width is 5 * 250 + 64 = 1314. An available area of 1920 x 1040 leaves 1840 x 960
    // and gives a dialog of 1314 x 960.
    resize(std::clamp(room.width(), 820, 5 * (kTileWidth + 14) + 48 + 16), std::clamp(room.height(), 640, 960));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(page_style::label(QStringLiteral("Choose your keldmark page"), 20, QFont::Bold,
                                        QColor::fromRgba(page_style::kIvory), false, this));
    titles->addWidget(page_style::label(
        QStringLiteral("See a page preview using photos from your book. Every element stays editable."), 13,
        QFont::Normal, QColor::fromRgba(page_style::kGreyBlue), true, this));
    header->addLayout(titles, 1);
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("galleryClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFixedSize(34, 34);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 4, 0);
    contentColumn->setSpacing(12);
    // One heading and grid per theme, in the order the entries bring them.
    QStringList groups;
    // Entries of one theme need not be adjacent: the theme takes its place from its first entry,
    // and later ones join the same grid.
    for (const page_designs::TemplateGalleryEntry &entry : m_entries)
        if (!groups.contains(entry.group))
            groups << entry.group;
    for (int g = 0; g < groups.size(); ++g) {
        // Entries without a theme still get a grid, just no heading.
        if (!groups[g].isEmpty()) {
            QLabel *heading = page_style::label(groups[g], 15, QFont::Bold, page_style::gold(1.0), false, content);
            heading->setObjectName(QStringLiteral("galleryGroup%1").arg(g));
            heading->setTextFormat(Qt::PlainText);
            contentColumn->addWidget(heading);
        }
        // A row of n tiles needs 250n - 14 pixels, because the last tile has no gap after it. A
        // width of 736 gives 750 / 250 = 3 columns and 735 gives 2; the floor of 1 covers very
        // narrow widths.
        auto *grid = new FlowGrid(14, [](int width) { return std::max(1, (width + 14) / (kTileWidth + 14)); });
        grid->setObjectName(QStringLiteral("galleryGrid%1").arg(g));
        for (int i = 0; i < int(m_entries.size()); ++i)
            if (m_entries[size_t(i)].group == groups[g])
                grid->addWidget(galleryTile(grid, m_entries[size_t(i)], i, [this](int index) { choose(index); }));
        grid->relayout(width() - 48); // the columns of the first showing, before the first resize
        contentColumn->addWidget(grid);
    }
    if (!hasBookPhotos) {
        QLabel *hint = page_style::label(QStringLiteral("Select book photos first to see photographic previews."), 13,
                                         QFont::Normal, QColor::fromRgba(page_style::kGreyBlue), true, content);
        hint->setObjectName(QStringLiteral("galleryPhotoHint"));
        contentColumn->addWidget(hint);
    }
    contentColumn->addStretch(1);
    layout->addWidget(page_style::scrollArea(content, this), 1);
}

void TemplateGalleryDialog::choose(int index)
{
    // An index outside the list is ignored and the dialog stays open.
    if (index < 0 || index >= int(m_entries.size()))
        return;
    // Stored before accept(), so that whoever reacts to the dialog finishing already finds the
    // choice.
    m_chosen = index;
    accept();
}

std::optional<int> runTemplateGallery(QWidget *parent, const std::vector<page_designs::TemplateGalleryEntry> &entries,
                                      bool hasBookPhotos)
{
    // The dialog works on a copy in the same order, so the index it returns is valid for the
    // caller's own list.
    TemplateGalleryDialog dialog(parent, entries, hasBookPhotos);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenIndex();
}

} // namespace template_studio
