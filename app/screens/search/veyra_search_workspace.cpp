/*
 * Lays out the search page and redraws it from VeyraSearchWorkspaceState. User input goes into the
 * state, whose changed() signal runs refresh(), which updates the texts and rebuilds the chips and
 * hits from scratch. Tile images are decoded in the background and cached by path, so a rebuild
 * can reuse them. A click on a photo collects the photos to step through and opens them by the
 * photo route; a click on another record goes to the caller's callback.
 */
#include "screens/search/veyra_search_workspace.h"

#include "core/async.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "screens/search/photo_grid.h"
#include "screens/search/veyra_global_search_bar.h"
#include "theme/flow_layout.h"
#include "theme/route_stack.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

using namespace page_style;

namespace {

// The image cache is keyed by path alone, which works because tiles are decoded at this one width.
constexpr int kTileDecodeWidth = 300;

// A caption over a control, the dense outlined field of the filter row.
QWidget *captioned(const QString &caption, QWidget *control)
{
    // Made without a parent; the layout that takes the box in gives it one.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(label(caption, 12, 500, QColor(kGreyBlue), false));
    column->addWidget(control);
    return box;
}

// The photo as a route over the shell; without a navigator it covers the page's window
// until it is closed.
// A photo hit opens in the single-photo screen, stepping through the photo hits.
void showPhotoOverWindow(QWidget *page, const QList<CofraPhoto> &photos, int index)
{
    RouteStack *routes = RouteStack::of(page);
    // With no route stack above the page nothing is opened, and a message tells the user so.
    if (!routes) {
        page_messages::show(page, QStringLiteral("The photo screen cannot open here."), 4000);
        return;
    }
    routes->push(new PhotoDetailScreen(photos, index));
}

QWidget *recordCard(const VeyraSearchHit &hit, const std::function<void()> &onTap)
{
    auto *card = new ClickableFrame;
    card->setObjectName(QStringLiteral("recordCard"));
    card->setStyleSheet(QStringLiteral("QFrame#recordCard { background: %1; border: 1px solid %2; border-radius: 3px; }"
                                       "QFrame#recordCard:hover { background: %3; }")
                            .arg(css(role(quenmoor::kPanel)), css(gold(0.28)), css(role(quenmoor::kPanelHover))));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    row->addWidget(iconLabel(PageIcon::Search, 20, gold()), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(hit.title, 15, 700, QColor(kIvory), 1));
    texts->addWidget(new ElidedLabel(VeyraSearchWorkspaceState::recordSubtitle(hit), 13, 400, QColor(kGreyBlue), 2));
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(PageIcon::ChevronRight, 20, QColor(0xFF9AADB9)), 0, Qt::AlignVCenter);
    // Keeps the full title on the card, as the label may show it shortened.
    card->setProperty("hitTitle", hit.title);
    // The card is also the context object, so the connection ends with the card. The callback is
    // copied and outlives this call.
    QObject::connect(card, &ClickableFrame::clicked, card, onTap);
    return card;
}

} // namespace

VeyraSearchWorkspace::VeyraSearchWorkspace(const QString &query, OpenHit onOpenHit, Search onSearch,
                                           VeyraSearchWorkspaceState::Searcher searcher, QWidget *parent)
    : QWidget(parent), m_onOpenHit(std::move(onOpenHit)), m_photoRoute(showPhotoOverWindow),
      m_onSearch(std::move(onSearch))
{
    setObjectName(QStringLiteral("searchWorkspace"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#searchWorkspace { background: %1; }").arg(css(role(quenmoor::kInputFill))));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(iconLabel(PageIcon::OpenBook, 34, gold()));
    header->addWidget(label(QStringLiteral("Search All"), 29, 900, QColor(kCream), false), 1);
    column->addLayout(header);
    column->addSpacing(7);
    column->addWidget(
        label(QStringLiteral("Discover the people, places, and things in your collection."), 15, 400, QColor(kIvory)));
    column->addSpacing(22);
    m_bar = new VeyraGlobalSearchBar(query, content);
    // The page's own query does not change here; the text goes to the caller, and a new query
    // comes in through setQuery(). Without a callback the request is dropped.
    connect(m_bar, &VeyraGlobalSearchBar::searchRequested, this, [this](const QString &text) {
        if (m_onSearch)
            m_onSearch(text);
    });
    column->addWidget(m_bar);
    column->addSpacing(22);
    m_heading = label(QString(), 17, 600, QColor(kCream));
    column->addWidget(m_heading);
    column->addSpacing(8);
    column->addWidget(label(QStringLiteral("Searches catalog text, photo metadata, and visual content in CLIP-indexed "
                                           "photos. Video contents and story text are not yet included."),
                            13, 400, QColor(kGreyBlue)));
    m_progress = new QProgressBar(content);
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                             "QProgressBar::chunk { background: %2; }")
                                  .arg(css(role(quenmoor::kProgressTrack)), css(gold())));
    auto *progressBox = new QWidget(content);
    auto *progressLayout = new QVBoxLayout(progressBox);
    progressLayout->setContentsMargins(18, 18, 18, 18);
    progressLayout->addWidget(m_progress);
    // refresh() finds the padded box through this property and hides it instead of the bar, so the
    // 18-pixel margins vanish too.
    m_progress->setProperty("box", QVariant::fromValue<QObject *>(progressBox));
    column->addWidget(progressBox);
    m_error = label(QString(), 14, 600, QColor(0xFFFFA24D));
    column->addWidget(m_error);

    // The results section: the filter panel, then the hits.
    m_results = new QWidget(content);
    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 18, 0, 0);
    results->setSpacing(0);
    QFrame *panel = card(m_results, 10, QColor(kPanel), gold(0.35));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(14, 14, 14, 14);
    panelColumn->setSpacing(0);
    QLabel *filterHeading = label(QStringLiteral("FILTER BY COLLECTION"), 12, 700, gold(), false);
    QFont headingFont = filterHeading->font();
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    filterHeading->setFont(headingFont);
    panelColumn->addWidget(filterHeading);
    panelColumn->addSpacing(10);
    m_chipBox = new QWidget(panel);
    m_chips = new FlowLayout(m_chipBox, 8, 7);
    panelColumn->addWidget(m_chipBox);
    panelColumn->addSpacing(14);

    m_filterField = new QLineEdit;
    m_filterField->setObjectName(QStringLiteral("filterField"));
    m_filterField->setPlaceholderText(QStringLiteral("Name, filename, location, or detail"));
    m_filterField->addAction(pageIcon(PageIcon::Filter, gold()), QLineEdit::LeadingPosition);
    // Fires on each change of the text, by code as well as by typing, which is why refresh()
    // blocks the signal when it writes the field.
    connect(m_filterField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_state->setFilterText(text); });
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("sortSelector"));
    m_sort->addItems(VeyraSearchWorkspaceState::sortOptions());
    // textActivated reports the user's choice alone, so setCurrentText() in refresh() does not
    // come back here.
    connect(m_sort, &QComboBox::textActivated, this, [this](const QString &sort) { m_state->setSort(sort); });
    m_filterBox = captioned(QStringLiteral("Filter these results"), m_filterField);
    m_sortBox = captioned(QStringLiteral("Sort by"), m_sort);
    m_sortBox->setFixedWidth(210);
    // Gets its layout from arrangeFilterRow(), which places the two boxes side by side or stacked.
    m_filterRow = new QWidget(panel);
    panelColumn->addWidget(m_filterRow);
    panelColumn->addSpacing(8);

    auto *countRow = new QHBoxLayout;
    m_count = label(QString(), 14, 700, gold(), false);
    countRow->addWidget(m_count);
    auto *reset = new QPushButton(pageIcon(PageIcon::Reset, gold()), QStringLiteral("Reset filters"));
    reset->setObjectName(QStringLiteral("resetFilters"));
    reset->setIconSize(QSize(18, 18));
    reset->setFlat(true);
    reset->setProperty("buttonStyle", QStringLiteral("text"));
    reset->setStyleSheet(QStringLiteral("QPushButton#resetFilters { color: %1; font-weight: 700; border: none;"
                                        " background: transparent; padding: 4px 8px; }")
                             .arg(css(gold())));
    connect(reset, &QPushButton::clicked, this, [this] { m_state->resetFilters(); });
    countRow->addWidget(reset);
    countRow->addStretch(1);
    panelColumn->addLayout(countRow);
    results->addWidget(panel);
    results->addSpacing(18);
    auto *hits = new QWidget(m_results);
    m_hits = new QVBoxLayout(hits);
    m_hits->setContentsMargins(0, 0, 0, 0);
    m_hits->setSpacing(8);
    results->addWidget(hits);
    column->addWidget(m_results);
    column->addStretch(1);

    page->addWidget(scrollArea(content, this));
    arrangeFilterRow(width());

    // Created after the widgets because refresh() writes to nearly all of them. The handlers above
    // use m_state, so nothing may trigger them before this line.
    m_state = new VeyraSearchWorkspaceState(query, std::move(searcher), this);
    connect(m_state, &VeyraSearchWorkspaceState::changed, this, &VeyraSearchWorkspace::refresh);
    refresh();
}

void VeyraSearchWorkspace::setQuery(const QString &query)
{
    // The bar keeps what the user has typed if the query is the one it was last given.
    m_bar->setInitialQuery(query);
    m_state->setQuery(query);
}

void VeyraSearchWorkspace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel's inner width: the page minus its insets and the panel's own.
    arrangeFilterRow(event->size().width() - 2 * 28 - 2 * 14);
}

void VeyraSearchWorkspace::arrangeFilterRow(int width)
{
    // 570 is the panel's inner width. Coming from resizeEvent(), a page 654 wide gives 654 - 56 -
    // 28 = 570 and one row; at 653 the boxes stack.
    const int wide = width >= 570 ? 1 : 0;
    // Resizing calls this many times; the layout is rebuilt only when the arrangement flips.
    if (wide == m_filterRowWide)
        return;
    m_filterRowWide = wide;
    // A widget holds one layout at a time, so the old one has to go first. Deleting it leaves the
    // two boxes alive, and they are added to the new one.
    delete m_filterRow->layout();
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(m_filterRow))
                              : static_cast<QBoxLayout *>(new QVBoxLayout(m_filterRow));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(wide ? 12 : 10);
    layout->addWidget(m_filterBox, 1);
    // Stacked, the fixed-width sort box stays at the left edge; side by side it needs no
    // alignment.
    layout->addWidget(m_sortBox, 0, wide ? Qt::Alignment() : Qt::AlignLeft);
}

void VeyraSearchWorkspace::refresh()
{
    const VeyraSearchWorkspaceState &state = *m_state;
    m_heading->setText(state.resultsHeading());
    qobject_cast<QWidget *>(m_progress->property("box").value<QObject *>())->setVisible(state.isSearching());
    m_error->setVisible(state.error().has_value());
    if (state.error())
        m_error->setText(QStringLiteral("Search error: ") + *state.error());
    const bool showResults = !state.isSearching() && !state.query().isEmpty();
    m_results->setVisible(showResults);
    // Leaves the old chips and hits in place but hidden; they are rebuilt when results are shown
    // again.
    if (!showResults)
        return;
    // A reset gives an empty field; the field never holds text the state does not know.
    if (m_filterField->text() != state.filterText()) {
        // Without the block, setText() would emit textChanged and call setFilterText() from within
        // a refresh. The comparison above also leaves the cursor alone while the user types.
        const QSignalBlocker block(m_filterField);
        m_filterField->setText(state.filterText());
    }
    m_sort->setCurrentText(state.sort());
    m_count->setText(state.countLine());
    rebuildChips();
    rebuildHits();
}

void VeyraSearchWorkspace::rebuildChips()
{
    // Deleted later: a chip may be rebuilt from inside its own click.
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The chip has left the layout but stays a child until the event loop deletes it;
            // hiding keeps it from showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so both are disposed
        // of separately.
        delete item;
    }
    for (const auto &chip : m_state->chips()) {
        auto *button = new QPushButton(page_style::buttonText(chip.label()), m_chipBox);
        button->setObjectName(QStringLiteral("categoryChip"));
        button->setProperty("chip", true);
        button->setCheckable(true);
        // The state decides which chip is checked; a click passes on the category, and the rebuild
        // sets the marks anew.
        button->setChecked(chip.selected);
        button->setCursor(Qt::PointingHandCursor);
        // The category is captured by copy, since the loop's list is gone by the time of a click.
        connect(button, &QPushButton::clicked, this,
                [this, category = chip.category] { m_state->setCategoryFilter(category); });
        m_chips->addWidget(button);
    }
}

// Replaces the whole list: photo hits come first as one grid, then the other hits as cards, both
// in the order of shownHits(). With no hits a single line of text takes their place.
void VeyraSearchWorkspace::rebuildHits()
{
    while (QLayoutItem *item = m_hits->takeAt(0)) {
        // Spacing entries have no widget, so only their layout item is deleted.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Until deletion the old widgets are still children; without a name, a lookup by
            // object name finds just the new ones.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    // The old grid is about to be deleted, and the path without photos creates no other.
    m_grid = nullptr;
    const QList<VeyraSearchHit> shown = m_state->shownHits();
    if (shown.isEmpty()) {
        m_hits->addWidget(label(QStringLiteral("No matching catalog records found."), 15, 400, QColor(kIvory)));
        return;
    }
    QList<VeyraSearchHit> photos;
    for (const VeyraSearchHit &hit : shown) {
        if (hit.isPhotoHit())
            photos.append(hit);
    }
    if (!photos.isEmpty()) {
        QLabel *heading = label(QStringLiteral("PHOTOS"), 16, 700, gold(), false);
        heading->setContentsMargins(0, 0, 0, 4); // with the layout's spacing, 12 above the grid
        m_hits->addWidget(heading);
        m_grid = new PhotoGrid;
        for (const VeyraSearchHit &hit : photos) {
            auto *tile = new PhotoTile(hit.title);
            // Each tile captures its own copy of the hit, so the click does not depend on the
            // local lists.
            connect(tile, &PhotoTile::clicked, this, [this, hit] { openPhotoResult(hit); });
            m_grid->addTile(tile);
            // The path is read without a test, so isPhotoHit() has to imply that filePath is set.
            requestImage(tile, *hit.filePath);
        }
        m_hits->addWidget(m_grid);
        m_hits->addSpacing(10);
    }
    for (const VeyraSearchHit &hit : shown) {
        if (hit.isPhotoHit())
            continue;
        m_hits->addWidget(recordCard(hit, [this, hit] {
            // Without a callback a click on the card does nothing.
            if (m_onOpenHit)
                m_onOpenHit(hit);
        }));
    }
}

// Gives a tile its image from the cache, or lets it wait for a decode. Tiles with the same path
// share one decode: if two hits name the same file, the first starts the work, the second joins
// the list, and both get the result.
void VeyraSearchWorkspace::requestImage(PhotoTile *tile, const QString &path)
{
    if (const auto found = m_images.constFind(path); found != m_images.constEnd()) {
        tile->setImage(*found);
        return;
    }
    // Must be read before the next line, because operator[] creates the entry and contains() would
    // then be true for the first tile as well.
    const bool started = m_waiting.contains(path);
    m_waiting[path].append(tile);
    if (started)
        return;
    async::run(
        this, [path] { return decodeImageAtWidth(path, kTileDecodeWidth); },
        [this, path](QImage image) {
            // A null image is cached as well, so a file that returned one is not decoded again at
            // the next rebuild.
            m_images.insert(path, image);
            // take() removes the entry along with the list, so no finished path stays marked as
            // waiting.
            for (const QPointer<PhotoTile> &waiting : m_waiting.take(path)) {
                // A rebuild may have deleted the tile during decoding; its QPointer is then null.
                // The image is still in the cache for the tile that follows.
                if (waiting)
                    waiting->setImage(image);
            }
        },
        [this, path](const std::exception_ptr &) {
            // After an exception the tiles show the broken icon, but nothing is cached, so a later
            // request for this path tries again.
            for (const QPointer<PhotoTile> &waiting : m_waiting.take(path)) {
                if (waiting)
                    waiting->setImage(QImage());
            }
        });
}

void VeyraSearchWorkspace::openPhotoResult(const VeyraSearchHit &hit)
{
    // A hit without a path is ignored silently; a path that cannot be opened ends in a message
    // instead.
    if (!hit.filePath || hit.filePath->isEmpty())
        return;
    const QString tapped = *hit.filePath;
    async::run(
        this,
        [results = m_state->results(), tapped] { return VeyraSearchWorkspaceState::photosForOpening(results, tapped); },
        [this](const VeyraSearchWorkspaceState::PhotoOpening &opening) {
            // No index means the tapped photo has no place in the list to open, so there is
            // nothing to start from.
            if (!opening.index) {
                page_messages::show(this, QStringLiteral("This photo file is not available."), 4000);
                return;
            }
            // The index counts within opening.photos, not within the hits on the page, so the two
            // have to be passed on together.
            if (m_photoRoute)
                m_photoRoute(this, opening.photos, *opening.index);
        },
        [this](const std::exception_ptr &) {
            page_messages::show(this, QStringLiteral("This photo file is not available."), 4000);
        });
}
