/*
 * Builds the landing page of the photo section: collection counts with ring meters, a search
 * panel, the sources rail and a container for folders, all inside one scroll area. refresh()
 * copies the shared photo state into the widgets, while user input goes out through the dashboard
 * object, the filtering object or the gallery. m_refreshing separates the two directions, so text
 * set by the code is not taken for typing. arrange() then sets rows or columns by width, both
 * after a refresh and on each resize.
 */
#include "screens/photos/photo_dashboard_view.h"

#include "photo_library/photo_dashboard.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_sources_rail.h"
#include "screens/common/page_style.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_sources_rail_view.h"
#include "screens/photos/photos_screen_state.h"
#include "theme/flow_layout.h"

#include <QAction>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QColor kIvoryColour = QColor::fromRgba(page_style::kIvory);
const QColor kGreyColour = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGoldColour = QColor::fromRgba(page_style::kGold);

// One organisation meter: a ring filled to value / 100 with the value in its middle and
// the label below, coloured by band; its tooltip shows after 350 ms of hovering.
class RingMeter : public QWidget {
public:
    // The meter data is copied and the tap is a plain callback, so a meter does not depend on the
    // list it was made from. An empty tap is allowed and makes clicks do nothing.
    RingMeter(const photo_dashboard::Meter &meter, std::function<void()> tap, QWidget *parent)
        : QWidget(parent), m_meter(meter), m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("photoMeter_") + meter.label);
        setToolTip(meter.tooltip);
        setCursor(Qt::PointingHandCursor);
        const int ring = meter.overall ? 60 : 54;
        // The extra 26 leaves 13 on either side of the ring and room for the label below: 86
        // square for the overall meter, 80 for the others.
        setFixedSize(ring + 26, ring + 26);
        m_hover.setSingleShot(true);
        m_hover.setInterval(350);
        QObject::connect(&m_hover, &QTimer::timeout, this, [this] {
            // The pointer may have left by the time the timer fires, so its position is checked
            // again before the tooltip appears under the middle of the meter.
            if (underMouse())
                QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_meter.tooltip, this);
        });
    }
    int value() const { return m_meter.value; }

protected:
    bool event(QEvent *event) override
    {
        // Reporting the event as handled keeps QWidget from showing the same text a second time
        // after its own delay.
        if (event->type() == QEvent::ToolTip)
            return true; // shown by the hover pause instead
        return QWidget::event(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        m_hover.start();
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        // Stopping the timer means that a pointer merely passing over in under 350 ms brings up no
        // tooltip.
        m_hover.stop();
        QToolTip::hideText();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        // The tap runs directly and comes last, because it can lead to refreshOverview(), which
        // retires this very meter. Nothing may touch the meter after the call.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int ring = m_meter.overall ? 60 : 54;
        const double thickness = m_meter.overall ? 6.5 : 4.5;
        const QColor colour = QColor::fromRgb(photo_dashboard::bandColour(photo_dashboard::bandFor(m_meter.value)));
        // This is the middle line of the stroke, so it is inset by half the thickness. For the
        // overall meter that gives left 13 + 3.25 = 16.25, top 5.25 and size 53.5, and the
        // stroke's outer edge is then exactly 60 across.
        const QRectF circle((width() - ring) / 2.0 + thickness / 2, thickness / 2 + 2, ring - thickness,
                            ring - thickness);
        // The faint full circle goes down first as the track, and the coloured arc is painted over
        // it.
        painter.setPen(QPen(QColor(255, 255, 255, 28), thickness));
        painter.drawEllipse(circle);
        // The clamp affects the arc alone. A value of 120 would fill the ring once, while the
        // number in the middle would still read "120%".
        const double fraction = std::clamp(m_meter.value / 100.0, 0.0, 1.0);
        painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at 12 o'clock and a negative span
        // runs clockwise, so 25 gives -1440, a quarter turn. Zero is skipped, since the round cap
        // could leave a dot at the top.
        if (fraction > 0)
            painter.drawArc(circle, 90 * 16, -int(fraction * 360 * 16));
        QFont number = font();
        number.setPixelSize(m_meter.overall ? 16 : 14);
        number.setBold(true);
        painter.setFont(number);
        painter.setPen(colour);
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_meter.value) + QLatin1Char('%'));
        QFont label = font();
        label.setPixelSize(m_meter.overall ? 11 : 10);
        label.setBold(m_meter.overall);
        label.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(label);
        painter.setPen(m_meter.overall ? kGoldColour : kGreyColour);
        // The label starts 6 below the ring, and with the widget 26 taller than the ring that
        // leaves a strip 20 high for either size.
        painter.drawText(QRectF(0, ring + 6, width(), height() - ring - 6), Qt::AlignHCenter | Qt::AlignTop,
                         m_meter.label);
    }

private:
    photo_dashboard::Meter m_meter;
    std::function<void()> m_tap;
    QTimer m_hover;
};

QFrame *panel(QWidget *parent, const QString &name)
{
    QFrame *frame = page_style::card(parent, 4);
    frame->setObjectName(name);
    return frame;
}

// Hands the number's label back through valueLabel, which must not be null, so that
// refreshOverview() can change the figure later. The returned box owns both labels.
QWidget *statistic(const QString &value, const QString &label, QLabel **valueLabel, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    *valueLabel = page_style::label(value, 30, QFont::Bold, QColor::fromRgba(page_style::kCream), false, box);
    layout->addWidget(*valueLabel);
    auto *caption = page_style::label(label.toUpper(), 10, QFont::DemiBold, kGreyColour, false, box);
    QFont font = caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(font);
    layout->addWidget(caption);
    return box;
}

} // namespace

// The rail's dialogs are given this widget, and the state and gallery are held by reference, so
// those two must outlive the page.
PhotoDashboardView::PhotoDashboardView(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent)
    : QWidget(parent), m_state(state), m_gallery(gallery), m_dashboard(std::make_unique<PhotoDashboard>(state)),
      m_rail(std::make_unique<PhotoSourcesRail>(state, std::make_shared<PhotoSourceWidgetDialogs>(this)))
{
    setObjectName(QStringLiteral("photosLanding"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("photosLandingContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(14);
    m_topRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_topRow->setSpacing(14);
    m_overview = buildOverview();
    m_search = buildSearch();
    // Stretch 7 to 4 is for the side-by-side layout; arrange() sets both to 0 when the panels are
    // stacked.
    m_topRow->addWidget(m_overview, 7);
    m_topRow->addWidget(m_search, 4);
    // The panels were created with this view as parent. Joining the row to the content's layout
    // moves them into the content widget, so that they scroll with it.
    column->addLayout(m_topRow);
    m_bottomRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bottomRow->setSpacing(14);
    m_railView = new PhotoSourcesRailView(state, *m_rail, content);
    m_folders = new QWidget(content);
    m_folders->setObjectName(QStringLiteral("photosLandingFolders"));
    m_foldersSlot = new QVBoxLayout(m_folders);
    m_foldersSlot->setContentsMargins(0, 0, 0, 0);
    m_bottomRow->addWidget(m_railView, 0, Qt::AlignTop);
    m_bottomRow->addWidget(m_folders, 1);
    column->addLayout(m_bottomRow);
    column->addStretch(1);
    m_scroll = page_style::scrollArea(content, this);
    m_scroll->setObjectName(QStringLiteral("photosLandingScroll"));
    outer->addWidget(m_scroll);
    // Has to come last: refresh() uses the scroll area, the rail view and both rows, and would
    // meet null pointers any earlier.
    refresh();
}

// Defined here, where PhotoDashboard and PhotoSourcesRail are complete types, which their
// unique_ptr members need in order to delete them.
PhotoDashboardView::~PhotoDashboardView() = default;

// The zeros are placeholders and the meter row starts empty; refreshOverview() fills both in from
// the state.
QWidget *PhotoDashboardView::buildOverview()
{
    QFrame *frame = panel(this, QStringLiteral("photosOverviewPanel"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(18, 14, 18, 16);
    row->setSpacing(22);

    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(page_style::heading(QStringLiteral("PHOTO COLLECTION"), frame));
    auto *stats = new QHBoxLayout;
    stats->setSpacing(26);
    stats->addWidget(statistic(QStringLiteral("0"), QStringLiteral("Photos"), &m_photoCount, frame));
    stats->addWidget(statistic(QStringLiteral("0"), QStringLiteral("People Identified"), &m_peopleCount, frame));
    stats->addStretch(1);
    m_photoCount->setObjectName(QStringLiteral("photosOverviewCount"));
    m_peopleCount->setObjectName(QStringLiteral("photosOverviewPeople"));
    left->addLayout(stats);
    left->addStretch(1);
    // The review of what the catalog would write into the photo files.
    auto *metadataPreview = new QPushButton(pageIcon(PageIcon::Review, kGreyColour), QStringLiteral("Metadata preview"),
                                            frame);
    metadataPreview->setObjectName(QStringLiteral("photosMetadataPreview"));
    connect(metadataPreview, &QPushButton::clicked, this, [this] { m_gallery.actions().openMetadataWritePreview(); });
    left->addWidget(metadataPreview, 0, Qt::AlignLeft);
    row->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(page_style::heading(QStringLiteral("ORGANIZATION"), frame));
    right->addWidget(page_style::label(QStringLiteral("Click a health meter to review photos"), 12, QFont::Normal,
                                       kGreyColour, false, frame));
    m_meterRow = new QWidget(frame);
    m_meterRow->setObjectName(QStringLiteral("photosOverviewMeters"));
    // Constructing the layout with the row as its parent installs it there. refreshOverview()
    // fetches it again through layout(), so no separate member is needed.
    new FlowLayout(m_meterRow, 6, 6);
    right->addWidget(m_meterRow);
    right->addStretch(1);
    row->addLayout(right, 3);
    return frame;
}

QWidget *PhotoDashboardView::buildSearch()
{
    QFrame *frame = panel(this, QStringLiteral("photosLandingSearchPanel"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(10);
    layout->addWidget(page_style::heading(QStringLiteral("SEARCH"), frame));

    m_searchField = new QLineEdit(frame);
    m_searchField->setObjectName(QStringLiteral("photosLandingSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search your photos…"));
    m_searchField->addAction(pageIcon(PageIcon::Search, kGreyColour), QLineEdit::LeadingPosition);
    QAction *clear = m_searchField->addAction(pageIcon(PageIcon::Clear, kGreyColour), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("photosLandingSearchClear"));
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        // Clearing the field emits textChanged, and the flag stops that from being passed on as a
        // typed search. The reset then goes once, through clearLandingSearch().
        m_refreshing = true;
        m_searchField->clear();
        m_refreshing = false;
        m_dashboard->clearLandingSearch();
    });
    // Runs for typed text and for text set by refresh() alike. The clear icon is updated in both
    // cases, but only typing reaches the filtering. Blanks alone keep the icon hidden, though the
    // untrimmed text is still passed on.
    connect(m_searchField, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.trimmed().isEmpty());
        if (!m_refreshing)
            m_state.filtering().onPhotoSearchChanged(text);
    });
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { m_state.filtering().submitPhotoSearch(m_searchField->text()); });
    layout->addWidget(m_searchField);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->addWidget(page_style::label(QStringLiteral("Source"), 12, QFont::DemiBold, kGreyColour, false, frame));
    m_source = new QComboBox(frame);
    m_source->setObjectName(QStringLiteral("photosLandingSource"));
    // activated is emitted for a choice by the user and not for changes made in code, so
    // rebuilding the list in refresh() does not select a source. "All Sources" carries no data, so
    // its invalid QVariant becomes nullopt.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_source->itemData(index);
        m_dashboard->chooseSource(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    controls->addWidget(m_source, 1);

    auto *filters = new QToolButton(frame);
    filters->setObjectName(QStringLiteral("photosLandingFilters"));
    filters->setText(QStringLiteral("Filters"));
    filters->setToolTip(QStringLiteral("Filters"));
    filters->setIcon(pageIcon(PageIcon::Filter, kIvoryColour));
    filters->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filters->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(filters);
    menu->setObjectName(QStringLiteral("photosLandingFiltersMenu"));
    // Adds one menu entry tied to a filter value. The word "clear" is reserved for removing the
    // filters, so no filter value may be equal to it. The value is captured by copy because the
    // handler runs long after this method has returned.
    const auto entry = [this, menu](const QString &text, const QString &value) {
        QAction *action = menu->addAction(text);
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] {
            if (value == QLatin1String("clear"))
                m_dashboard->clearDashboardFilters();
            else
                m_dashboard->setDashboardFilter(value);
        });
    };
    entry(QStringLiteral("Needs organization"), photo_filtering::kNeedsOrganization);
    menu->addSeparator();
    entry(QStringLiteral("No people"), photo_filtering::kNoPeople);
    entry(QStringLiteral("No date"), photo_filtering::kNoDate);
    entry(QStringLiteral("No location"), photo_filtering::kNoLocation);
    entry(QStringLiteral("No description"), photo_filtering::kNoDescription);
    entry(QStringLiteral("Recently added"), photo_filtering::kRecentlyAdded);
    menu->addSeparator();
    entry(QStringLiteral("Clear filters"), QStringLiteral("clear"));
    filters->setMenu(menu);
    controls->addWidget(filters);
    layout->addLayout(controls);
    layout->addStretch(1);
    return frame;
}

// The two rows switch at different widths: at 940 the top panels are stacked while the rail still
// stands beside the folders.
void PhotoDashboardView::arrange(int width)
{
    const bool wideTop = width >= 980;
    m_topRow->setDirection(wideTop ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Stretch works along the row's direction, so keeping 7 and 4 in a stacked row would share out
    // height instead of width.
    m_topRow->setStretchFactor(m_overview, wideTop ? 7 : 0);
    m_topRow->setStretchFactor(m_search, wideTop ? 4 : 0);
    const bool wideBottom = width >= 900;
    m_bottomRow->setDirection(wideBottom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wideBottom) {
        // The rail gets a third of what remains after the row's spacing of 14: a width of 1000
        // gives 986 / 3 = 328. Changing the spacing means changing it here too.
        m_railView->setFixedWidth(std::max(0, (width - 14) / 3));
    } else {
        // setFixedWidth() set both limits, so both have to be released, or the stacked rail would
        // keep its narrow width.
        m_railView->setMinimumWidth(0);
        m_railView->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_bottomRow->setAlignment(m_railView, wideBottom ? Qt::AlignTop : Qt::Alignment());
}

int PhotoDashboardView::availableWidth() const
{
    // The landing's own width less a vertical scroll bar: the viewport follows it only
    // after this widget's resize has been handled.
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // isVisible() is false until the page itself is on screen, so before that the full width is
    // used.
    return width() - (bar->isVisible() ? bar->width() : 0);
}

void PhotoDashboardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(availableWidth());
}

void PhotoDashboardView::refreshOverview()
{
    m_photoCount->setText(QString::number(m_state.library.indexedPhotos.size()));
    m_peopleCount->setText(QString::number(m_state.counts.identifiedPeopleCount));
    QLayout *layout = m_meterRow->layout();
    // A layout item and its widget are separate objects: takeAt() gives up the item, which is
    // deleted at once, while the widget has to be retired on its own.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // The old meter lives on until the event loop deletes it, so it is hidden now to keep
            // it from showing beneath the new ones.
            old->hide();
            old->deleteLater(); // a meter's own tap may have led here
        }
        delete item;
    }
    for (const photo_dashboard::Meter &meter : photo_dashboard::meters(m_dashboard->overviewInputs())) {
        std::function<void()> tap;
        switch (meter.tap) {
        case photo_dashboard::MeterTap::DashboardFilter:
            // The filter is copied into the callback, as the meter it comes from is gone once the
            // loop ends.
            tap = [this, filter = meter.filter] { m_dashboard->setDashboardFilter(filter); };
            break;
        case photo_dashboard::MeterTap::OpenPeople:
            tap = [this] { m_gallery.actions().openPeople(); };
            break;
        case photo_dashboard::MeterTap::LocationsWorkspace:
            tap = [this] { m_gallery.setPhotoWorkspace(QStringLiteral("locations")); };
            break;
        }
        layout->addWidget(new RingMeter(meter, std::move(tap), m_meterRow));
    }
}

void PhotoDashboardView::refresh()
{
    m_refreshing = true;
    refreshOverview();
    // Setting the text moves the cursor to the end and drops the undo history, so it is left alone
    // when it already matches, as it may while the user is typing.
    if (m_searchField->text() != m_state.selection.searchText)
        m_searchField->setText(m_state.selection.searchText);
    m_source->clear();
    m_source->addItem(QStringLiteral("All Sources"));
    for (const SqlRow &source : m_state.library.photoSources)
        m_source->addItem(photo_sources::displayNameOf(source), QVariant::fromValue(source.integer(u"id")));
    const std::optional<qint64> &selected = m_state.view.selectedSourceId;
    // findData() answers -1 when the selected source is no longer listed, and max() turns that
    // into 0, "All Sources", the same entry as for no selection.
    m_source->setCurrentIndex(selected ? std::max(0, m_source->findData(*selected)) : 0);
    m_railView->refresh();
    // The view returns to the top once for each new generation of the source filter. Other
    // refreshes keep the scroll position.
    if (m_sourceFilterGeneration != m_state.view.sourceFilterGeneration) {
        m_sourceFilterGeneration = m_state.view.sourceFilterGeneration;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // A refresh need not come with a resize, so the arrangement is brought up to date here as
    // well.
    arrange(availableWidth());
    m_refreshing = false;
}
