/*
 * Shows the photo map workspace as one of two pages: a placeholder while there are no points, or
 * the tiled map with a side panel for the selected photo or group. A refresh rebuilds the
 * PhotoMap, hands its markers and count to the view and builds the panel anew. Taps travel the
 * other way, from the view's signals to the PhotoMap, whose panelRefresh signal leads back to the
 * panel, which reads the selection from the shared screen state. The view works on the PhotoMap's
 * own camera by reference, so the PhotoMap has to exist before the view. A small image cache
 * outlives the single panels.
 */
#include "screens/locations/photo_map_workspace.h"

#include "core/work_runner.h"
#include "locations/photo_map_tiles.h"
#include "screens/common/elided_text.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/locations/photo_map_view.h"
#include "screens/photos/photos_screen_state.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The photos the panels showed last, so that a redraw of the page does not read them again
// (and the panel does not flash empty meanwhile). A null image: the file could not be read.
class PhotoMapPanelImages {
public:
    // Counts images, not bytes. With six kept, a seventh path goes to the front and the last entry
    // is dropped.
    static constexpr int kKept = 6;
    // Tells two misses apart: nullopt means the path is not kept and has to be read, while a null
    // image inside the optional means it was read without success. A find does not move the entry
    // forward, so entries leave in the order they were kept, not by last use.
    std::optional<QImage> find(const QString &path) const
    {
        for (const auto &[kept, image] : m_entries)
            if (kept == path)
                return image;
        return std::nullopt;
    }
    void keep(const QString &path, const QImage &image)
    {
        // Taking out an older entry first holds each path at most once; a duplicate would use up
        // one of the few places.
        m_entries.removeIf([&](const auto &entry) { return entry.first == path; });
        m_entries.prepend({path, image});
        while (m_entries.size() > kKept)
            m_entries.removeLast();
    }

private:
    QList<std::pair<QString, QImage>> m_entries;
};

namespace {

const QColor kIvoryColour = QColor::fromRgba(quenmoor::kIvory);
const QColor kGreyColour = QColor::fromRgba(quenmoor::kGreyBlue);
const QColor kGoldColour = QColor::fromRgba(quenmoor::kGold);
// The cache is keyed by path alone, so both kinds of panel decode under this one bound and can use
// each other's images whatever their own widths.
constexpr int kPanelImageWidth = 960;
// Lies on all four sides of a panel, which is why the image is given the panel's width less twice
// this value.
constexpr int kPanelMargin = 18;

// The photo of a panel, read on a worker, drawn to fill a 4 : 3 frame with rounded
// corners; a file that cannot be read shows the broken-image symbol. When the panel is
// short of height the frame gives way first (down to half its height), so that it never
// lies over the rows below it.
class PanelImage final : public QWidget {
public:
    // width: the width the panel gives it; the frame is 4 : 3.
    PanelImage(WorkRunner &runner, const std::shared_ptr<PhotoMapPanelImages> &cache, const QString &path, int width,
               QWidget *parent)
        : QWidget(parent), m_hint(width, width * 3 / 4)
    {
        setObjectName(QStringLiteral("photoMapPanelImage"));
        setFixedWidth(width);
        // The height can shrink but not grow past the 4 : 3 hint. For a width of 324 the hint is
        // 324 by 243, so the height ranges from 121 (integer division) to 243.
        setMinimumHeight(m_hint.height() / 2);
        setMaximumHeight(m_hint.height());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // A kept image is ready for the first paint and starts no worker. A kept null image shows
        // the broken symbol at once and is not read again.
        if (const std::optional<QImage> kept = cache->find(path)) {
            m_image = *kept;
            m_broken = m_image.isNull();
            return;
        }
        // The work function captures only the path, by value, so it touches neither the widget nor
        // the cache. The result handler holds its own shared pointer to the cache.
        runner.call<QImage>(
            this, [path] { return refused_photo::decode(path, vision::widthBound(kPanelImageWidth)); },
            [this, cache, path](QImage image) {
                m_image = std::move(image);
                // Tested on m_image, because image has just been moved from.
                m_broken = m_image.isNull();
                // Failed reads that come back as a null image are kept too. QImage shares its
                // pixels, so the cache and the widget do not hold two copies.
                cache->keep(path, m_image);
                update();
            },
            [this](const QString &) {
                // An error reported by the runner marks only this widget. Nothing goes into the
                // cache, so the next panel for the path tries the read again.
                m_broken = true;
                update();
            });
    }
    bool broken() const { return m_broken; }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return QSize(m_hint.width(), m_hint.height() / 2); }

protected:
    // Has three outcomes: the photo, the broken symbol, or just the panel colour while the read is
    // still under way.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 10, 10);
        // The clip has to be set before the fill and the photo, as it is what rounds the corners
        // of both.
        painter.setClipPath(frame);
        painter.fillRect(rect(), QColor::fromRgba(quenmoor::kPanel));
        if (!m_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            drawImageCover(painter, QRectF(rect()), m_image);
        } else if (m_broken) {
            // The symbol is made for the screen's pixel ratio. The target rectangle is in widget
            // pixels and the source is the whole pixmap, so it covers 48 by 48 at any ratio; in a
            // frame 324 wide it starts at 162 - 24 = 138.
            const QPixmap symbol = pageIconPixmap(PageIcon::BrokenImage, 48, kGreyColour, devicePixelRatioF());
            painter.drawPixmap(QRectF(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48)), symbol,
                               QRectF(symbol.rect()));
        }
    }

private:
    QSize m_hint;
    QImage m_image;
    bool m_broken = false;
};

// Everything follows from size: the default 34 gives an icon of 34 / 2 + 4 = 21 and a corner
// radius of 17, half the side, which makes the button round.
QToolButton *iconButton(PageIcon icon, const QString &toolTip, const QString &name, QWidget *parent, int size = 34)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(pageIcon(icon, kIvoryColour));
    button->setIconSize(QSize(size / 2 + 4, size / 2 + 4));
    button->setFixedSize(size, size);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(6, 20, 33, 0.78); border: 1px solid "
                                         "rgba(201, 166, 90, 0.5); border-radius: %1px; }"
                                         "QToolButton:hover { background: rgba(18, 57, 86, 0.95); }"
                                         "QToolButton:disabled { background: rgba(6, 20, 33, 0.35); "
                                         "border-color: rgba(183, 194, 201, 0.25); }")
                              .arg(size / 2));
    return button;
}

QPushButton *panelButton(const QString &text, const QString &name, bool main, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    if (main)
        button->setProperty("buttonStyle", QStringLiteral("filled"));
    return button;
}

// Heading row: the title and the close button.
QHBoxLayout *headingRow(const QString &heading, QWidget *panel, std::function<void()> close)
{
    // Made without a parent; the caller's addLayout takes ownership of it.
    auto *row = new QHBoxLayout;
    auto *title = new ElidedLabel(heading, 18, QFont::Bold, QColor::fromRgba(quenmoor::kCream), 2, panel);
    title->setObjectName(QStringLiteral("photoMapPanelHeading"));
    row->addWidget(title, 1);
    QToolButton *closeButton = iconButton(PageIcon::Clear, QStringLiteral("Close"),
                                          QStringLiteral("photoMapPanelClose"), panel, 30);
    // The panel is the context object, so the connection ends when the panel is deleted.
    QObject::connect(closeButton, &QToolButton::clicked, panel, std::move(close));
    row->addWidget(closeButton, 0, Qt::AlignTop);
    return row;
}

// The first coordinate line is gold and later ones grey, with object names numbered from 1. An
// empty list leaves just the file name.
void addNameAndCoordinates(QVBoxLayout *layout, const CofraPhoto &photo, const QStringList &lines, QWidget *panel)
{
    auto *name = new ElidedLabel(photo.fileName, 14, QFont::DemiBold, kIvoryColour, 2, panel);
    name->setObjectName(QStringLiteral("photoMapPanelFileName"));
    layout->addWidget(name);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QLabel *line = page_style::label(lines[i], 12, QFont::Normal, i == 0 ? kGoldColour : kGreyColour, true, panel);
        line->setObjectName(QStringLiteral("photoMapPanelCoordinates%1").arg(i + 1));
        layout->addWidget(line);
    }
}

// Hands back two things: the panel as the result and its layout through the reference, whose
// former value is overwritten. The panel owns the layout, and the parent owns the panel.
QWidget *panelFrame(int width, QWidget *parent, QVBoxLayout *&layout)
{
    auto *panel = new QFrame(parent);
    panel->setFixedWidth(width);
    panel->setStyleSheet(QStringLiteral("QFrame#photoMapPanelFrame { background: rgba(8, 30, 51, 0.96); "
                                        "border-left: 1px solid rgba(201, 166, 90, 0.35); }"));
    panel->setObjectName(QStringLiteral("photoMapPanelFrame"));
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    layout->setSpacing(10);
    return panel;
}

} // namespace

// Builds both pages but fills neither with data; refresh() does that. A tile source passed in
// stays the caller's and has to outlive the view, which keeps a reference to it.
PhotoMapWorkspace::PhotoMapWorkspace(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent,
                                     MapTileSource *tiles)
    : QWidget(parent), m_state(state), m_gallery(gallery), m_map(std::make_unique<PhotoMap>(state, gallery)),
      m_tiles(tiles), m_images(std::make_shared<PhotoMapPanelImages>())
{
    setObjectName(QStringLiteral("photoMapWorkspace"));
    // Without a source from the caller the workspace makes and owns one. This has to come before
    // the view is built, as m_tiles is dereferenced there.
    if (!m_tiles) {
        m_ownTiles = std::make_unique<MapTileSource>();
        m_tiles = m_ownTiles.get();
    }
    m_stack = new QStackedLayout(this);
    m_placeholder = buildPlaceholder();
    // The first widget added to a stacked layout becomes the current one, so the placeholder shows
    // until a refresh finds points.
    m_stack->addWidget(m_placeholder);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("photoMapBody"));
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_view = new PhotoMapView(*m_tiles, m_map->camera(), m_body);
    // With the only stretch in the row, the map takes all the width the panel leaves, and the full
    // width while the panel host is hidden.
    row->addWidget(m_view, 1);
    m_panelHost = new QWidget(m_body);
    m_panelHost->setObjectName(QStringLiteral("photoMapPanel"));
    m_panelLayout = new QVBoxLayout(m_panelHost);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelHost->hide();
    row->addWidget(m_panelHost);
    m_stack->addWidget(m_body);

    // The handlers capture this plain pointer, which stays valid as long as m_map holds the
    // object. They only pass the keys on; the panel is redrawn when the PhotoMap emits
    // panelRefresh.
    PhotoMap *map = m_map.get();
    connect(m_view, &PhotoMapView::markerTapped, this, [map](const QString &key) { map->tapMarker(key); });
    connect(m_view, &PhotoMapView::markerDoubleTapped, this, [map](const QString &key) { map->doubleTapMarker(key); });
    connect(m_view, &PhotoMapView::clusterTapped, this, [map](const QStringList &keys) { map->tapCluster(keys); });
    connect(m_view, &PhotoMapView::clusterDoubleTapped, this,
            [map](const QStringList &keys) { map->doubleTapCluster(keys); });
    connect(m_map.get(), &PhotoMap::panelRefresh, this, &PhotoMapWorkspace::rebuildPanel);
}

// Defined where PhotoMap and MapTileSource are complete types, which a unique_ptr needs to delete
// them.
PhotoMapWorkspace::~PhotoMapWorkspace() = default;

// Keeps one workspace per stacked widget: a direct child found there is used again. In that case
// state and gallery are ignored, and the workspace goes on with those it was built with.
PhotoMapWorkspace *PhotoMapWorkspace::showIn(QStackedWidget *content, PhotosScreenState &state, PhotoGallery &gallery)
{
    auto *workspace = content->findChild<PhotoMapWorkspace *>(QString(), Qt::FindDirectChildrenOnly);
    if (!workspace) {
        workspace = new PhotoMapWorkspace(state, gallery, content);
        content->addWidget(workspace);
    }
    // The comparison has to come before setCurrentWidget, after which it would always say the page
    // is not being entered. Refreshing first also means the page is filled when it comes to the
    // front.
    workspace->refresh(content->currentWidget() != workspace);
    content->setCurrentWidget(workspace);
    return workspace;
}

QWidget *PhotoMapWorkspace::buildPlaceholder()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("photoMapPlaceholder"));
    auto *outer = new QVBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(640);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    layout->addWidget(page_style::iconLabel(PageIcon::Compass, 56, kGoldColour, column), 0, Qt::AlignHCenter);
    QLabel *title = page_style::label(QStringLiteral("Photo Map"), 24, QFont::Bold, QColor::fromRgba(quenmoor::kCream),
                                      false, column);
    title->setObjectName(QStringLiteral("photoMapPlaceholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel *text = page_style::label(QStringLiteral("No photos with usable GPS coordinates are indexed yet. Photos "
                                                    "with embedded GPS will appear here automatically."),
                                     15, QFont::Normal, kGreyColour, true, column);
    text->setObjectName(QStringLiteral("photoMapPlaceholderText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Centred at most 640 wide; without an alignment the layout gives the wrapping text
    // the height it needs at that width.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The column gets nearly all the width up to its maximum, and the equal stretches share the
    // rest. A row 1000 wide gives it 640 with about 180 on each side; a row 500 wide gives it
    // about 490.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return page;
}

// Brings the page in line with the current photos. The camera is chosen anew only when the page is
// entered or points appear after there were none; otherwise a refresh leaves the map where the
// user moved it.
void PhotoMapWorkspace::refresh(bool entering)
{
    m_map->rebuild();
    const QList<PhotoMapPoint> &points = m_map->points();
    if (points.isEmpty()) {
        // Forgetting the points here makes the next refresh that finds some choose a new camera,
        // even if the page was never left.
        m_hadPoints = false;
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const bool newCamera = entering || !m_hadPoints;
    if (newCamera)
        m_view->setCamera(photo_map::initialCamera(points));
    m_hadPoints = true;
    QList<PhotoMapView::Marker> markers;
    markers.reserve(m_map->markers().size());
    // The marker's count is the number of points gathered in it, so one marker can stand for many
    // photos.
    for (const PhotoMapMarker &marker : m_map->markers())
        markers.append({marker.key, marker.latitude, marker.longitude, int(marker.points.size()), marker.toolTip});
    // The camera is set before this and fitMarkers() runs after it, because the fit starts from
    // the camera's zoom and tests the markers the view holds.
    m_view->setMarkers(markers);
    m_view->setCountText(photo_map::countChipText(points.size()));
    // A window too small for the markers at the first zoom shows them all a step or two out.
    if (newCamera)
        m_view->fitMarkers();
    m_stack->setCurrentWidget(m_body);
    // The rebuild above may have changed what a selected group contains, so the panel is built
    // again on each refresh; the image cache spares it a new read of recent photos.
    rebuildPanel();
}

// Replaces the whole panel rather than updating it, so the handlers and indexes captured in its
// buttons belong to the selection they were built for.
void PhotoMapWorkspace::rebuildPanel()
{
    if (m_panel) {
        m_panelLayout->removeWidget(m_panel);
        m_panel->hide();
        // Out of the tree at once; deleted later, as the press that got here may come from it.
        m_panel->setParent(nullptr);
        m_panel->deleteLater();
    }
    const PhotoLocationFields &locations = m_state.locations;
    QWidget *panel = nullptr;
    // A selected group takes precedence over a selected photo. If the group turns out to have no
    // photos, buildGroupPanel() returns null and the panel host is hidden; the photo is not tried
    // instead.
    if (!locations.mapSelectedGroup.isEmpty())
        panel = buildGroupPanel();
    else if (locations.mapSelectedPhoto)
        panel = buildPhotoPanel(*locations.mapSelectedPhoto);
    if (panel) {
        // A panel taller than the map scrolls rather than squeezing its rows over each other.
        auto *scroll = new QScrollArea(m_panelHost);
        scroll->setObjectName(QStringLiteral("photoMapPanelScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the panel follow the height of the scroll area: the stretch at its end takes up
        // spare height, and the image shrinks to its minimum before scrolling starts.
        scroll->setWidgetResizable(true);
        scroll->setFixedWidth(panel->width());
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgba(8, 30, 51, 0.96); }"));
        // The scroll area takes ownership of the panel, so deleting m_panel later deletes the
        // panel with it.
        scroll->setWidget(panel);
        m_panelLayout->addWidget(scroll);
        m_panel = scroll;
    } else {
        m_panel = nullptr;
    }
    m_panelHost->setVisible(panel != nullptr);
}

// The photo may be a reference into the screen state, which a click can change. The button
// handlers therefore capture a copy of it.
QWidget *PhotoMapWorkspace::buildPhotoPanel(const CofraPhoto &photo)
{
    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(kPhotoPanelWidth, m_panelHost, layout);
    panel->setObjectName(QStringLiteral("photoMapPhotoPanel"));
    PhotoMap *map = m_map.get();
    layout->addLayout(headingRow(map->photoPanelHeading(photo), panel, [map] { map->selectMapPhoto(std::nullopt); }));
    layout->addWidget(
        new PanelImage(m_state.runner(), m_images, photo.filePath, kPhotoPanelWidth - 2 * kPanelMargin, panel));
    addNameAndCoordinates(layout, photo, map->coordinateLines(photo), panel);
    QPushButton *open = panelButton(QStringLiteral("Open Photo"), QStringLiteral("photoMapOpenPhoto"), true, panel);
    connect(open, &QPushButton::clicked, panel, [map, photo] { map->openMapPhoto(photo); });
    layout->addWidget(open);
    QPushButton *show = panelButton(QStringLiteral("Show in Photos"), QStringLiteral("photoMapShowInPhotos"), false,
                                    panel);
    connect(show, &QPushButton::clicked, panel, [map, photo] { map->showInPhotos(photo); });
    layout->addWidget(show);
    layout->addStretch(1);
    return panel;
}

QWidget *PhotoMapWorkspace::buildGroupPanel()
{
    PhotoMap *map = m_map.get();
    const QList<CofraPhoto> sorted = map->sortedGroup();
    // Has to come before the index is used, as an empty list has no element to show. Below this
    // point sorted has at least one photo, and groupIndex() must return a position inside it.
    if (sorted.isEmpty())
        return nullptr;
    const int index = map->groupIndex(sorted);
    const CofraPhoto current = sorted[index];
    const int last = int(sorted.size()) - 1;

    QVBoxLayout *layout = nullptr;
    QWidget *panel = panelFrame(kGroupPanelWidth, m_panelHost, layout);
    panel->setObjectName(QStringLiteral("photoMapGroupPanel"));
    layout->addLayout(headingRow(map->groupPanelHeading(sorted), panel, [map] { map->selectMapPhoto(std::nullopt); }));

    auto *image = new PanelImage(m_state.runner(), m_images, current.filePath, kGroupPanelWidth - 2 * kPanelMargin,
                                 panel);
    // A layout on the image widget itself makes the buttons its children, so they are drawn over
    // the painted photo.
    auto *imageLayout = new QHBoxLayout(image);
    imageLayout->setContentsMargins(8, 0, 8, 0);
    // The arrows on the photo are left out at the ends of the group, while those in the row below
    // stay and are disabled. For the first of 5 photos the index is 0 and last is 4: no left arrow
    // on the photo, and the text reads 1 of 5.
    if (index > 0) {
        QToolButton *previous = iconButton(PageIcon::ArrowBack, QStringLiteral("Previous photo"),
                                           QStringLiteral("photoMapOverlayPrevious"), image);
        connect(previous, &QToolButton::clicked, panel, [map, index] { map->showIndex(index - 1); });
        imageLayout->addWidget(previous, 0, Qt::AlignVCenter);
    }
    // Keeps the next arrow at the right edge even when there is no previous arrow.
    imageLayout->addStretch(1);
    if (index < last) {
        QToolButton *next = iconButton(PageIcon::ArrowForward, QStringLiteral("Next photo"),
                                       QStringLiteral("photoMapOverlayNext"), image);
        connect(next, &QToolButton::clicked, panel, [map, index] { map->showIndex(index + 1); });
        imageLayout->addWidget(next, 0, Qt::AlignVCenter);
    }
    layout->addWidget(image);

    auto *paging = new QHBoxLayout;
    QToolButton *previous = iconButton(PageIcon::ArrowBack, QStringLiteral("Previous photo"),
                                       QStringLiteral("photoMapPrevious"), panel, 32);
    previous->setEnabled(index > 0);
    // The index is captured by value; showIndex() gets a neighbour of the photo this panel was
    // built for, and the enabled state set above keeps it within the group.
    connect(previous, &QToolButton::clicked, panel, [map, index] { map->showIndex(index - 1); });
    QLabel *position = page_style::label(QString::number(index + 1) + QStringLiteral(" of ")
                                             + QString::number(sorted.size()),
                                         13, QFont::DemiBold, kIvoryColour, false, panel);
    position->setObjectName(QStringLiteral("photoMapPosition"));
    position->setAlignment(Qt::AlignCenter);
    QToolButton *next = iconButton(PageIcon::ArrowForward, QStringLiteral("Next photo"), QStringLiteral("photoMapNext"),
                                   panel, 32);
    next->setEnabled(index < last);
    connect(next, &QToolButton::clicked, panel, [map, index] { map->showIndex(index + 1); });
    paging->addWidget(previous);
    paging->addWidget(position, 1);
    paging->addWidget(next);
    layout->addLayout(paging);

    addNameAndCoordinates(layout, current, map->coordinateLines(current), panel);
    QPushButton *open = panelButton(QStringLiteral("Open Photo"), QStringLiteral("photoMapOpenPhoto"), true, panel);
    // Uses the copy made from the sorted list, as that list is local and gone by the time of a
    // click.
    connect(open, &QPushButton::clicked, panel, [map, current] { map->openMapPhoto(current); });
    layout->addWidget(open);
    QPushButton *show = panelButton(QStringLiteral("Show in Photos"), QStringLiteral("photoMapShowInPhotos"), false,
                                    panel);
    connect(show, &QPushButton::clicked, panel, [map, current] { map->showInPhotos(current); });
    layout->addWidget(show);
    QPushButton *browse = panelButton(QStringLiteral("Browse all ") + QString::number(sorted.size()),
                                      QStringLiteral("photoMapBrowseAll"), false, panel);
    connect(browse, &QPushButton::clicked, panel, [map] { map->browseAll(); });
    layout->addWidget(browse);
    layout->addStretch(1);
    return panel;
}
