/*
 * Shows the antiques, valuables or postcards as a scrolling grid of picture tiles and opens their
 * editors. The state object loads the records and signals each change; render() then picks one of
 * four stacked pages: loading, error, empty or grid. The grid gets only a tile count and a
 * factory, and calls the factory when a tile comes near the visible area. A click on a tile or an
 * add button leads to openEditor(), and an editor that closes with a save makes the state load
 * again, which brings the flow back to render().
 */
#include "screens/keepsakes/keepsake_list_screen.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "screens/keepsakes/keepsake_edit_screen.h"
#include "screens/keepsakes/postcard_edit_screen.h"
#include "theme/quenmoor_widgets.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace page_style;

namespace {

// The widest a tile may get, in pixels; columnsFor() adds a column rather than exceed it.
constexpr int kMaxTile = 380;
constexpr int kGap = 18;
constexpr int kSide = 24;
// Room below the last row, so that it can be scrolled clear of the floating add button, which sits
// 24 above the bottom edge.
constexpr int kBottom = 100;

// The values in textsOf() are given by position, so a field added or moved here must be added or
// moved there too. The ratio is width divided by height: at 1.1 a tile 330 wide is 300 high.
struct KindTexts {
    QString title, add, error, emptyHeading, emptyText, first, word;
    int emptyWidth;
    double ratio;
    bool cover;
};

KindTexts textsOf(KeepsakeListKind kind)
{
    switch (kind) {
    case KeepsakeListKind::Antiques:
        return {QStringLiteral("Antiques"),
                QStringLiteral("Add Antique"),
                QStringLiteral("Could not load antiques."),
                QStringLiteral("Your antiques collection is empty"),
                QStringLiteral("Add antiques with photos, history, acquisition details, purchase price, and estimated "
                               "value."),
                QStringLiteral("Add First Antique"),
                QStringLiteral("Antique"),
                540,
                1.1,
                false};
    case KeepsakeListKind::Valuables:
        return {QStringLiteral("Valuables"),
                QStringLiteral("Add Valuable"),
                QStringLiteral("Could not load valuables."),
                QStringLiteral("Your valuables collection is empty"),
                QStringLiteral("Add valuables with photos, acquisition details, purchase price, and estimated value."),
                QStringLiteral("Add First Valuable"),
                QStringLiteral("Valuable"),
                540,
                1.1,
                false};
    // Leaves the switch for the return below it, so the function ends in a return whatever the
    // value. Without a default label a compiler can warn when a new kind is not handled.
    case KeepsakeListKind::Postcards:
        break;
    }
    return {QStringLiteral("Postcards"),
            QStringLiteral("Add Postcard"),
            QStringLiteral("Could not load postcards."),
            QStringLiteral("Your postcard collection is empty"),
            QStringLiteral(
                "Add a postcard to save its front and back images, history, acquisition details, and value."),
            QStringLiteral("Add First Postcard"),
            QStringLiteral("Postcard"),
            520,
            1.15,
            true};
}

QIcon kindIcon(KeepsakeListKind kind, const QColor &color)
{
    switch (kind) {
    case KeepsakeListKind::Antiques:
        return pageIcon(PageIcon::Inventory, color);
    case KeepsakeListKind::Valuables:
        return pageIcon(PageIcon::Diamond, color);
    case KeepsakeListKind::Postcards:
        break;
    }
    return page_kit::svgIcon(QStringLiteral("mailbox"), color);
}

// An empty postcard picture shows Image rather than the mailbox of kindIcon(), which is an SVG
// looked up by name and has no PageIcon here.
PageIcon placeholderOf(KeepsakeListKind kind)
{
    return kind == KeepsakeListKind::Antiques    ? PageIcon::Inventory
           : kind == KeepsakeListKind::Valuables ? PageIcon::Diamond
                                                 : PageIcon::Image;
}

// A tile: the picture area, the title, the year and the value line; a click opens it.
class KeepsakeTileWidget : public QFrame {
public:
    std::function<void()> onClick;

protected:
    // Acts on release, and only while the pointer is still inside, so a press can be cancelled by
    // dragging off the tile.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick)
            onClick();
    }
};

} // namespace

// ---------------------------------------------------------------- grid

KeepsakeTileGrid::KeepsakeTileGrid(double ratio, QScrollArea *scroll, QWidget *parent)
    : QWidget(parent), m_ratio(ratio), m_scroll(scroll)
{
    // Scrolling has to run the layout again, because that is what builds the tiles coming into
    // reach.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutTiles(); });
}

// Rounding the column count up keeps each tile at or below kMaxTile. A width of 1200 leaves 1152
// between the margins; 1170 / 398 is 2.94, so 3 columns of 372. At 1248 the quotient is 3.06, so 4
// columns of 286.5. The lower bounds give one column even for a width smaller than the margins.
int KeepsakeTileGrid::columnsFor(int width)
{
    const int available = std::max(1, width - 2 * kSide);
    return std::max(1, int(std::ceil(double(available + kGap) / double(kMaxTile + kGap))));
}

// Deletes the old tiles at once and starts with empty slots, which layoutTiles() fills. The
// factory is kept and called again on later scrolls and resizes, so what it captures must live as
// long as the grid, and its indexes must still fit the records then.
void KeepsakeTileGrid::setTiles(int count, TileFactory factory)
{
    qDeleteAll(m_tiles);
    m_tiles = QList<QWidget *>(count, nullptr);
    m_count = count;
    m_factory = std::move(factory);
    layoutTiles();
}

int KeepsakeTileGrid::builtCount() const
{
    return int(std::count_if(m_tiles.begin(), m_tiles.end(), [](QWidget *w) { return w != nullptr; }));
}

void KeepsakeTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Sizes the grid for all tiles but builds only those near the viewport. A tile once built stays
// until the next setTiles(), and its geometry is set on each pass, because a new width can move it
// to another row or column.
void KeepsakeTileGrid::layoutTiles()
{
    const int width = m_scroll->viewport()->width();
    m_columns = columnsFor(width);
    const double tileWidth = double(width - 2 * kSide - (m_columns - 1) * kGap) / m_columns;
    const double tileHeight = tileWidth / m_ratio;
    // Division rounded up: 7 tiles in 3 columns make 3 rows.
    const int rows = (m_count + m_columns - 1) / m_columns;
    // The full height is reserved before the tiles exist, so the scroll bar has its final range
    // from the start. Three rows of 372-wide tiles at ratio 1.1 need 24 + 1014.5 + 36 + 100, cut
    // to 1174.
    const int height = int(kSide + rows * tileHeight + std::max(0, rows - 1) * kGap + kBottom);
    // A new minimum height can resize the grid and so call this method again through
    // resizeEvent(); the comparison ends that once the height has settled.
    if (minimumHeight() != height)
        setMinimumHeight(height);
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    for (int i = 0; i < m_count; ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        const QRect cell(int(kSide + column * (tileWidth + kGap)), int(kSide + row * (tileHeight + kGap)),
                         int(tileWidth), int(tileHeight));
        if (!m_tiles[i]) {
            // Skips empty slots more than one tile height above or below the viewport; the margin
            // has the next row ready before it scrolls into view.
            if (cell.top() > bottom + int(tileHeight) || cell.bottom() < top - int(tileHeight))
                continue;
            m_tiles[i] = m_factory(i);
            m_tiles[i]->setParent(this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_tiles[i]->show();
        }
        m_tiles[i]->setGeometry(cell);
    }
}

// ---------------------------------------------------------------- page

KeepsakeListScreen::KeepsakeListScreen(KeepsakeListKind kind, EditorOpener opener, QWidget *parent)
    : QWidget(parent), m_opener(std::move(opener))
{
    const KindTexts t = textsOf(kind);
    setObjectName(t.title + QStringLiteral("Screen"));
    m_state = new KeepsakeListState(kind, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QuenmoorAppBar(t.title);
    QToolButton *refresh = page_kit::iconButton(pageIcon(PageIcon::Reset, role(quenmoor::kCream)),
                                                QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, m_state, &KeepsakeListState::load);
    bar->addAction(refresh);
    outer->addWidget(bar);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    outer->addWidget(body, 1);

    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the load reports no progress here.
    progress->setRange(0, 0);
    progress->setFixedWidth(180);
    loadingColumn->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_errorPage = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    m_errorText = page_kit::text(QString(), 15, 500, role(quenmoor::kCream));
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    // Plain text, so that markup characters in an error message appear as they are.
    m_errorText->setTextFormat(Qt::PlainText);
    errorColumn->addWidget(m_errorText, 0, Qt::AlignCenter);
    m_stack->addWidget(m_errorPage);

    m_empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_empty);
    QFrame *emptyCard = page_style::card();
    emptyCard->setObjectName(QStringLiteral("emptyCard"));
    emptyCard->setMaximumWidth(t.emptyWidth);
    auto *cardColumn = new QVBoxLayout(emptyCard);
    cardColumn->setContentsMargins(28, 28, 28, 28);
    cardColumn->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(kindIcon(kind, role(quenmoor::kGold)).pixmap(64, 64));
    cardColumn->addWidget(icon, 0, Qt::AlignCenter);
    QLabel *heading = page_kit::text(t.emptyHeading, 20, 700, role(quenmoor::kCream));
    heading->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(heading);
    QLabel *explanation = page_kit::text(t.emptyText, 14, 400, role(quenmoor::kSecondaryText));
    explanation->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(explanation);
    QPushButton *first = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kOnGold)), t.first);
    first->setObjectName(QStringLiteral("addFirstButton"));
    connect(first, &QPushButton::clicked, this, &KeepsakeListScreen::add);
    cardColumn->addWidget(first, 0, Qt::AlignCenter);
    emptyColumn->addWidget(emptyCard, 0, Qt::AlignCenter);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("tileScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The grid reads the scroll area's viewport and scroll bar, so the area must exist first.
    // setWidget() then takes ownership of the grid.
    m_grid = new KeepsakeTileGrid(t.ratio, m_scroll);
    m_grid->setObjectName(QStringLiteral("tileGrid"));
    m_scroll->setWidget(m_grid);
    m_stack->addWidget(m_scroll);

    // A child of the screen but in no layout, so that it floats over the pages; resizeEvent()
    // places it.
    m_fab = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kOnGold)), t.add);
    m_fab->setObjectName(QStringLiteral("addButton"));
    m_fab->setParent(this);
    m_fab->setMinimumHeight(48);
    connect(m_fab, &QPushButton::clicked, this, &KeepsakeListScreen::add);

    // Connected before load(), so that a change signalled during the load already reaches
    // render().
    connect(m_state, &KeepsakeListState::changed, this, &KeepsakeListScreen::render);
    render();
    m_state->load();
}

// Keeps the add button 24 from the right and bottom edges: in an 800 by 600 screen a 160 by 48
// button goes to (616, 528).
void KeepsakeListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 24, height() - m_fab->height() - 24);
    m_fab->raise();
}

// The order of the tests matters: loading hides an older error or list, and an error comes before
// the empty page, so that a failed load does not look like an empty collection.
void KeepsakeListScreen::render()
{
    const KindTexts t = textsOf(m_state->kind());
    if (m_state->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
    } else if (m_state->error()) {
        m_errorText->setText(t.error + QStringLiteral("\n\n") + *m_state->error());
        m_stack->setCurrentWidget(m_errorPage);
    } else if (m_state->records().isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_scroll);
        m_grid->setTiles(int(m_state->records().size()), [this](int index) { return tile(index); });
    }
    m_fab->raise();
}

// Builds one tile without a parent; the grid adopts, shows and places it.
QWidget *KeepsakeListScreen::tile(int index)
{
    const KindTexts t = textsOf(m_state->kind());
    const KeepsakeTile data = KeepsakeListState::tileFor(m_state->records().at(index));
    auto *frame = new KeepsakeTileWidget;
    frame->setObjectName(QStringLiteral("keepsakeTile"));
    frame->setCursor(Qt::PointingHandCursor);
    frame->setStyleSheet(
        QStringLiteral("QFrame#keepsakeTile { background: %1; border: 0.8px solid %2; border-radius: 6px; }")
            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    // Keeps the index, not the record, so open() looks the record up at the time of the click.
    frame->onClick = [this, index] { open(index); };
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 12);
    column->setSpacing(4);
    auto *picture = new page_kit::PictureBox;
    picture->setObjectName(QStringLiteral("tilePicture"));
    picture->setCover(t.cover);
    const bool exists = !data.picturePath.isEmpty() && QFileInfo::exists(data.picturePath);
    // An existing file gets the broken-image symbol as its stand-by, while an empty path or a
    // missing file gets the kind's own symbol and no image is set.
    picture->setSymbol(exists ? PageIcon::BrokenImage : placeholderOf(m_state->kind()));
    if (exists)
        picture->setImageFile(data.picturePath);
    column->addWidget(picture, 1);
    QLabel *title = page_kit::text(data.title, 15, 700, role(quenmoor::kCream));
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setTextFormat(Qt::PlainText);
    // Caps the title at about two lines, so that a long one does not take the picture's space: a
    // line spacing of 20 gives 42.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(title);
    if (!data.year.isEmpty()) {
        QLabel *year = page_kit::text(data.year, 13, 500, role(quenmoor::kSecondaryText));
        year->setObjectName(QStringLiteral("tileYear"));
        year->setTextFormat(Qt::PlainText);
        column->addWidget(year);
    }
    if (!data.valueLine.isEmpty()) {
        QLabel *value = page_kit::text(data.valueLine, 13, 500, role(quenmoor::kGold));
        value->setObjectName(QStringLiteral("tileValue"));
        column->addWidget(value);
    }
    return frame;
}

// The index dates from when the tile was built, hence the range check. The record is copied, so
// the pointer handed on stays valid during the call even if the list is replaced.
void KeepsakeListScreen::open(int index)
{
    if (index >= 0 && index < m_state->records().size()) {
        const KeepsakeListState::Record record = m_state->records().at(index);
        openEditor(&record);
    }
}

void KeepsakeListScreen::add()
{
    openEditor(nullptr);
}

// A null record means a new one. The pointer is good only for the duration of the call, so an
// opener that needs the record later must copy it; the built-in editors are given a copy.
void KeepsakeListScreen::openEditor(const KeepsakeListState::Record *record)
{
    // The editor may close after this screen and its state are gone; the QPointer is then null and
    // the reload is skipped.
    QPointer<KeepsakeListState> state(m_state);
    const auto closed = [state](bool saved) {
        if (state && saved)
            state->load();
    };
    // A supplied opener replaces the built-in editors completely and has to call closed itself for
    // the list to reload.
    if (m_opener) {
        m_opener(this, record, closed);
        return;
    }
    QWidget *editor = nullptr;
    // The record must hold the type that belongs to the list's kind, as std::get throws on any
    // other.
    switch (m_state->kind()) {
    case KeepsakeListKind::Antiques:
        editor = antiqueEditScreen(record ? std::optional<Antique>(std::get<Antique>(*record)) : std::nullopt);
        break;
    case KeepsakeListKind::Valuables:
        editor = valuableEditScreen(record ? std::optional<Valuable>(std::get<Valuable>(*record)) : std::nullopt);
        break;
    case KeepsakeListKind::Postcards:
        editor = new PostcardEditScreen(record ? std::optional<Postcard>(std::get<Postcard>(*record)) : std::nullopt);
        break;
    }
    // A route closed without a result gives an invalid QVariant, which converts to false, so the
    // list is not loaded again.
    page_kit::openRoute(this, editor, [closed](const QVariant &result) { closed(result.toBool()); });
}
