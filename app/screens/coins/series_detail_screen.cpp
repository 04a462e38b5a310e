/*
 * Shows one series as a page: a header with picture, title and progress, a tab bar, and below it
 * the view of the chosen tab. The reference row is looked up once by series name and may be null,
 * which the header and the overview both allow for. Choosing a tab leads through selectTab, which
 * discards the old view, builds a new one and has the header's coins read again. That reader
 * belongs to the screen and is separate from the one inside the collection tab, so the header has
 * counts whichever tab is open. The header also switches between a stacked and a side by side
 * layout as its width changes.
 */
#include "screens/coins/series_detail_screen.h"

#include "screens/coins/coin_rules.h"
#include "screens/coins/series_collection_tab.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>

using namespace page_style;
using namespace page_kit;

// ---------------------------------------------------------------- SeriesMuseumHeader

SeriesMuseumHeader::SeriesMuseumHeader(const QString &seriesName, const CoinSeriesReference *row, QWidget *parent)
    : QWidget(parent)
{
    // Builds all parts once. Later changes touch only texts, rate, sizes and alignment, so the
    // member pointers set here stay valid for the header's life.
    setObjectName(QStringLiteral("seriesHeader"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *panel = card(nullptr, 10);
    outer->addWidget(panel);
    // A plain QBoxLayout is used because its direction can be changed later, which lets arrange
    // move the picture from above the texts to beside them without rebuilding anything.
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, panel);
    m_layout->setContentsMargins(22, 20, 22, 20);
    m_layout->setSpacing(22);

    m_picture = new PictureBox;
    m_picture->setObjectName(QStringLiteral("seriesHero"));
    m_picture->setCover(true);
    m_picture->setStyleSheet(QString());
    if (row && !row->heroAsset.isEmpty())
        m_picture->setImageFile(QStringLiteral(":/") + row->heroAsset); // an application asset, when bundled
    m_layout->addWidget(m_picture);

    m_texts = new QWidget;
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    QLabel *museum = capitals(QStringLiteral("QUENMOOR COLLECTION"), gold(), 11);
    QLabel *name = text(seriesName, 30, 800, role(quenmoor::kCream));
    name->setObjectName(QStringLiteral("headerName"));
    QLabel *subtitle = text(subtitleFor(row), 14, 500, role(quenmoor::kSecondaryText));
    subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    auto *percentRow = new QHBoxLayout;
    // The percentage, the bar and both counts start at zero and stay so until the first setCounts
    // call.
    m_percent = text(QStringLiteral("0%"), 34, 800, role(quenmoor::kCream), false);
    m_percent->setObjectName(QStringLiteral("headerPercent"));
    QLabel *complete = text(QStringLiteral("complete"), 14, 500, role(quenmoor::kSecondaryText), false);
    // This row and the counts row must both begin with a stretch: arrange takes the first item of
    // each as the spacer it shrinks or restores.
    percentRow->addStretch(1);
    percentRow->addWidget(m_percent);
    percentRow->addWidget(complete, 0, Qt::AlignBottom);
    percentRow->addStretch(1);
    m_bar = new RateBar(0, 12);
    m_bar->setObjectName(QStringLiteral("headerBar"));
    auto *countsRow = new QHBoxLayout;
    m_owned = text(QStringLiteral("0 Owned"), 15, 600, role(quenmoor::kIvory), false);
    m_owned->setObjectName(QStringLiteral("headerOwned"));
    m_needed = text(QStringLiteral("0 Needed"), 15, 600, role(quenmoor::kIvory), false);
    m_needed->setObjectName(QStringLiteral("headerNeeded"));
    countsRow->addStretch(1);
    countsRow->addWidget(m_owned);
    countsRow->addSpacing(24);
    countsRow->addWidget(m_needed);
    countsRow->addStretch(1);
    texts->addWidget(museum);
    texts->addWidget(name);
    texts->addWidget(subtitle);
    texts->addLayout(percentRow);
    texts->addWidget(m_bar, 0, Qt::AlignHCenter);
    texts->addLayout(countsRow);
    m_layout->addWidget(m_texts, 1);
    // These three labels need no other access after construction, so they are kept as a list for
    // arrange to realign.
    m_alignable = {museum, name, subtitle};
    // Must come last, since it works on the picture, the texts, the bar and the labels made above.
    // It gives the header a complete stacked layout before any resize event arrives.
    arrange(false);
}

// Starts from the denomination, or from "Coin" without a row, and adds years and designer where
// present. "Dollar" with the years "1878–1921" and no designer reads "Dollar  •  1878–1921".
QString SeriesMuseumHeader::subtitleFor(const CoinSeriesReference *row)
{
    QString subtitle = row ? row->denomination : QStringLiteral("Coin");
    if (row && !row->years.isEmpty())
        subtitle += QStringLiteral("  •  ") + row->years;
    if (row && !row->designer.isEmpty())
        subtitle += QStringLiteral("  •  ") + row->designer;
    return subtitle;
}

// The percentage and the bar share one rate, so they cannot disagree. Untracked coins are not
// passed in and have no part in it.
void SeriesMuseumHeader::setCounts(int owned, int needed)
{
    const double rate = coin_rules::completionRate(owned, needed);
    m_percent->setText(coin_rules::percentText(rate));
    m_bar->setRate(rate);
    m_owned->setText(QString::number(owned) + QStringLiteral(" Owned"));
    m_needed->setText(QString::number(needed) + QStringLiteral(" Needed"));
}

// Does its work only on the first call or when the mode changes. The sizes set here can themselves
// cause another resize event, and dragging a window edge sends many, so repeated calls must end
// early. m_arranged lets the first call through even when the mode equals the stored one.
void SeriesMuseumHeader::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const int box = wide ? 260 : 210;
    m_picture->setFixedSize(box, box);
    m_layout->setAlignment(m_picture, wide ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter);
    for (QLabel *label : m_alignable)
        label->setAlignment(wide ? Qt::AlignLeft : Qt::AlignHCenter);
    m_bar->setFixedWidth(wide ? 520 : 300);
    auto *texts = static_cast<QVBoxLayout *>(m_texts->layout());
    texts->setAlignment(m_bar, wide ? Qt::AlignLeft : Qt::AlignHCenter);
    // The percentage and the counts rows: centred when stacked, at the left beside the picture.
    for (int i = 0; i < texts->count(); ++i) {
        // Widget items have no layout, so the cast gives null and they are skipped. What remains
        // is the percentage row and the counts row.
        if (auto *row = qobject_cast<QHBoxLayout *>(texts->itemAt(i)->layout())) {
            // When wide, the leading spacer is fixed at width 0 and the stretch at the row's end
            // pushes the labels to the left. When stacked it expands again, and the two equal
            // stretches centre them.
            if (QSpacerItem *lead = row->itemAt(0)->spacerItem())
                lead->changeSize(wide ? 0 : 1, 0, wide ? QSizePolicy::Fixed : QSizePolicy::Expanding);
            // A layout caches its sizes and does not notice a changed spacer, so without this the
            // row would keep its old placement.
            row->invalidate();
        }
    }
}

// The new width decides the mode: 719 pixels gives the stacked layout, 720 the wide one.
void SeriesMuseumHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= 720);
}

// ---------------------------------------------------------------- the tabs

namespace {

// The SVG symbol is preferred; the built-in page icon steps in when it yields a null icon, so the
// card is not left without a picture.
QLabel *factIcon(const QString &svgName, PageIcon fallback)
{
    auto *icon = new QLabel;
    QIcon symbol = svgIcon(svgName, gold());
    icon->setPixmap(symbol.isNull() ? pageIconPixmap(fallback, 24, gold()) : symbol.pixmap(24, 24));
    return icon;
}

QWidget *factCard(const QString &svgName, PageIcon fallback, const QString &labelText, const QString &value)
{
    QFrame *frame = card();
    frame->setObjectName(QStringLiteral("factCard"));
    // One width for all cards keeps them even; longer values have to fit within it.
    frame->setFixedWidth(230);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    column->addWidget(factIcon(svgName, fallback));
    column->addWidget(capitals(labelText, role(quenmoor::kSecondaryText), 11));
    QLabel *shown = text(value, 15, 600, role(quenmoor::kCream));
    shown->setObjectName(QStringLiteral("factValue"));
    // Reserves the height of one text line, so a card with an empty value does not shrink.
    shown->setMinimumHeight(shown->fontMetrics().lineSpacing());
    column->addWidget(shown);
    column->addStretch(1);
    return frame;
}

QWidget *overviewTab(const CoinSeriesReference *row)
{
    // Everything after this check reads the row directly, so the null case has to leave here.
    if (!row) {
        QLabel *none = text(QStringLiteral("Reference information is not available yet."), 15, 500,
                            role(quenmoor::kSecondaryText));
        none->setObjectName(QStringLiteral("noReference"));
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("Quick Facts"), 20, 700, role(quenmoor::kCream)));
    auto *factsHolder = new QWidget;
    auto *facts = new FlowLayout(factsHolder, 16, 16);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->addWidget(
        factCard(QStringLiteral("coin_currency"), PageIcon::Coin, QStringLiteral("Denomination"), row->denomination));
    facts->addWidget(factCard(QStringLiteral("history"), PageIcon::Flag, QStringLiteral("Years"), row->years));
    facts->addWidget(factCard(QStringLiteral("spa"), PageIcon::Pencil, QStringLiteral("Designer"), row->designer));
    facts->addWidget(
        factCard(QStringLiteral("diamond"), PageIcon::Diamond, QStringLiteral("Composition"), row->composition));
    // The mints are joined into a single value: P and D read "P • D", and an empty list gives an
    // empty one.
    facts->addWidget(factCard(QStringLiteral("museum"), PageIcon::Home, QStringLiteral("Mints"),
                              row->mints.join(QStringLiteral(" • "))));
    column->addWidget(factsHolder);
    column->addWidget(text(QStringLiteral("About This Series"), 20, 700, role(quenmoor::kCream)));
    QFrame *about = card();
    auto *aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(18, 16, 18, 16);
    auto *description = new QLabel;
    description->setObjectName(QStringLiteral("seriesDescription"));
    description->setWordWrap(true);
    // Rich text is needed for the line height, which a plain label cannot set. The description is
    // therefore escaped below, so that a < or & in it appears as written rather than being taken
    // for markup.
    description->setTextFormat(Qt::RichText);
    description->setText(
        QStringLiteral("<div style=\"line-height: 160%;\">%1</div>").arg(row->description.toHtmlEscaped()));
    QFont font = description->font();
    font.setPixelSize(15);
    description->setFont(font);
    description->setStyleSheet(quenmoor::textColorSheet(role(quenmoor::kIvory)));
    aboutLayout->addWidget(description);
    column->addWidget(about);
    column->addStretch(1);
    return scrollArea(content);
}

// Each event becomes a row of year, rail and entry card, in the order of the list, which is not
// sorted here. An empty list gives a blank page.
QWidget *historyTab(const QList<TimelineEvent> &events)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historyTimeline"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(18);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const TimelineEvent &event = events[i];
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        QLabel *year = text(event.year, 18, 800, gold(), false);
        year->setFixedWidth(90);
        row->addWidget(year, 0, Qt::AlignTop);
        auto *rail = new QVBoxLayout;
        rail->setSpacing(0);
        auto *dot = new QLabel;
        // A 14 pixel square with a 7 pixel corner radius comes out as a round dot.
        dot->setFixedSize(14, 14);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(css(gold())));
        rail->addWidget(dot, 0, Qt::AlignHCenter);
        // The line runs from one dot towards the next, so the last event has none: four events
        // make three lines. The stretch in its place keeps the last dot at the top of its row.
        if (i + 1 < events.size()) {
            auto *line = new QWidget;
            line->setFixedWidth(2);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(css(gold(0.4))));
            rail->addWidget(line, 1, Qt::AlignHCenter);
        } else {
            rail->addStretch(1);
        }
        // Added without an alignment, unlike the year, so the rail takes the full height of the
        // row and its line grows with the entry card.
        row->addLayout(rail);
        QFrame *entry = card();
        entry->setObjectName(QStringLiteral("timelineEntry"));
        auto *entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(16, 12, 16, 12);
        entryColumn->addWidget(text(event.title, 16, 700, role(quenmoor::kCream)));
        entryColumn->addWidget(text(event.description, 14, 400, role(quenmoor::kIvory)));
        row->addWidget(entry, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return scrollArea(content);
}

QWidget *placeholderTab(const QString &title, const QString &message)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("placeholderTab"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 20);
    column->addWidget(text(title, 20, 700, role(quenmoor::kCream)));
    column->addWidget(text(message, 14, 400, role(quenmoor::kIvory)));
    column->addStretch(1);
    return content;
}

} // namespace

// ---------------------------------------------------------------- SeriesDetailScreen

SeriesDetailScreen::SeriesDetailScreen(const QString &seriesName, QWidget *parent)
    : QWidget(parent), m_seriesName(seriesName), m_row(CoinSeriesLibrary::find(seriesName))
{
    // The row pointer found above is kept and used whenever a tab is built, so the library's entry
    // must outlive this screen.
    setObjectName(QStringLiteral("SeriesDetailScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar(this, seriesName));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 16, 20, 0);
    body->setSpacing(10);
    m_header = new SeriesMuseumHeader(seriesName, m_row);
    body->addWidget(m_header);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("seriesTabs"));
    // The position of a name here is the index that buildTab switches on. Reordering or inserting
    // a tab means changing both.
    for (const char *tab : {"Overview", "Collection", "History", "My Story"})
        m_tabs->addTab(QString::fromLatin1(tab));
    m_tabs->setExpanding(false);
    body->addWidget(m_tabs);
    outer->addLayout(body);
    auto *viewHolder = new QWidget;
    m_view = new QStackedLayout(viewHolder);
    outer->addWidget(viewHolder, 1);

    m_headerReader = new CoinsReader(this);
    // A finished read updates the header. After an error it falls back to zero instead of leaving
    // counts that no longer come from the latest read.
    connect(m_headerReader, &CoinsReader::changed, this, [this] {
        if (m_headerReader->isReading())
            return; // the previous counts stay while a read runs
        if (!m_headerReader->error().isEmpty()) {
            m_header->setCounts(0, 0);
            return;
        }
        // The reader delivers coins of every series, so they are narrowed to this one before
        // counting.
        const coin_rules::StatusCounts counts = coin_rules::statusCounts(
            coin_rules::coinsOfSeries(m_headerReader->coins(), m_seriesName));
        m_header->setCounts(counts.owned, counts.needed);
    });
    // Connected after the tabs are added, because adding the first one already makes it current
    // and would signal before the view and the reader exist. That tab being current also means the
    // direct call below goes straight on to building it.
    connect(m_tabs, &QTabBar::currentChanged, this, &SeriesDetailScreen::selectTab);
    selectTab(0);
}

// Matches the word anywhere in the name and in any letter case, so "Morgan Dollar" and "MORGAN"
// get these four events and "Peace Dollar" gets none. Entries are written in year order because
// the history tab shows them as listed.
QList<TimelineEvent> SeriesDetailScreen::timelineFor(const QString &seriesName)
{
    if (!seriesName.toLower().contains(QLatin1String("morgan")))
        return {};
    return {
        {QStringLiteral("1878"), QStringLiteral("Morgan Dollar Introduced"),
         QStringLiteral("The Morgan Dollar was first struck in 1878, following the Bland-Allison Act of that year.")},
        {QStringLiteral("1893"), QStringLiteral("Lowest Mintage"),
         QStringLiteral("The 1893-S Morgan Dollar became one of the key dates in the series.")},
        {QStringLiteral("1904"), QStringLiteral("Production Ends"),
         QStringLiteral("Regular production of Morgan Dollars came to an end.")},
        {QStringLiteral("1921"), QStringLiteral("Final Morgan Dollar"),
         QStringLiteral("The Morgan Dollar returned for one final year before the Peace Dollar replaced it.")},
    };
}

// The new view has no parent yet; selectTab puts it into the stack, which takes it over. Index 3,
// like any other number not named here, gives the story placeholder.
QWidget *SeriesDetailScreen::buildTab(int index)
{
    switch (index) {
    case 0:
        return overviewTab(m_row);
    case 1:
        return new SeriesCollectionTab(m_seriesName);
    case 2:
        return historyTab(timelineFor(m_seriesName));
    default:
        return placeholderTab(QStringLiteral("My Story"),
                              QStringLiteral("Your personal memories and collecting stories will appear here."));
    }
}

// Serves both calls from code and clicks on the bar. If the bar is on another tab, it is moved
// first and its signal calls this again with a matching index, so the view is built once rather
// than twice.
void SeriesDetailScreen::selectTab(int index)
{
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    // Each activation builds the tab anew, and the header reads the coins again.
    if (m_current) {
        // Taking a widget out of the stack does not delete it, so it is deleted separately.
        // deleteLater waits for the event loop, which matters if the old view is still handling an
        // event.
        m_view->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = buildTab(index);
    m_view->addWidget(m_current);
    m_view->setCurrentWidget(m_current);
    // The constructor's call comes before the screen is visible and skips this read; showEvent
    // starts the first one. Later tab changes refresh the header here.
    if (isVisible())
        m_headerReader->read();
}

void SeriesDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers just the first read. Showing the screen again afterwards leaves the counts as they
    // are until a tab is chosen.
    if (!m_headerReader->hasRead() && !m_headerReader->isReading())
        m_headerReader->read();
}
