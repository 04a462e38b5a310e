/*
 * Draws the coin series page, a searchable and filterable grid of progress cards, and runs the
 * dialogs that bring a workbook into the collection. The screen holds no coin data itself: user
 * input goes to its CoinSeriesExplorerState, the state emits changed(), and render() brings the
 * toolbar and the visible page in line with it. Cards are thrown away and rebuilt whenever the
 * grid is redrawn, and clicking one opens a route whose callback reloads the counts. An import is
 * a chain of callbacks between beginImport() and endImport(), which check that the screen still
 * exists before touching it.
 */
#include "screens/coins/coin_series_explorer_screen.h"

#include "core/async.h"
#include "core/errors.h"
#include "screens/coins/coin_rules.h"
#include "screens/coins/coin_widgets.h"
#include "screens/coins/coins_screen.h"
#include "screens/coins/need_list_screen.h"
#include "screens/coins/series_detail_screen.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "services/coins/coin_image_pack_service.h"
#include "services/coins/coin_series_library.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace page_style;
using namespace page_kit;

// ---------------------------------------------------------------- SeriesCard

SeriesCard::SeriesCard(const SeriesProgress &progress, std::function<void()> onOpen, QWidget *parent)
    : ClickableFrame(parent), m_progress(progress), m_row(CoinSeriesLibrary::find(progress.seriesName))
{
    // m_row is a plain pointer handed out by the series library and not owned here. It is null
    // when the name has no reference row; the card then leaves out denomination and years and
    // picks its picture by title.
    setObjectName(QStringLiteral("seriesCard"));
    setProperty("seriesName", progress.seriesName);
    setCursor(Qt::PointingHandCursor);
    connect(this, &ClickableFrame::clicked, this, [onOpen] {
        if (onOpen)
            onOpen();
    });
    // The picture comes from the coin image pack only, never from the application's assets.
    const QString candidate = m_row && !m_row->thumbnailAsset.trimmed().isEmpty()
                                  ? m_row->thumbnailAsset
                                  : coin_rules::thumbnailForTitle(progress.seriesName);
    // No candidate, a file that is not installed or a decode that yields no image all leave
    // m_image null, and paintEvent() then draws the coin icon instead.
    if (!candidate.isEmpty()) {
        if (const std::optional<QString> file = CoinImagePackService::installedFileForAsset(candidate)) {
            m_image = refused_photo::decode(*file, QSize(400, 400), Qt::KeepAspectRatioByExpanding);
        }
    }
}

// Paints in two independent runs: picture and text go downwards through y, while the foot is
// stacked upwards from the bottom edge. A name of one line or two therefore leaves the foot where
// it is.
void SeriesCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on pixel centres, so it stays sharp and is not
    // cut off at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(gold(0.3), 1));
    painter.setBrush(role(quenmoor::kCardFill));
    painter.drawRoundedRect(frame, 6, 6);

    // On a card of 420 by 365 the frame is 419 by 364 and the inner area 387 by 336, of which the
    // picture gets the top 112.
    const QRectF inner = frame.adjusted(16, 14, -16, -14);
    const QRectF pictureArea(inner.left(), inner.top(), inner.width(), inner.height() / 3.0);
    if (!m_image.isNull()) {
        // Fits the whole picture into the area and centres it: an image of 400 by 200 in 387 by
        // 112 becomes 224 by 112, with 81.5 px free on each side.
        const QSize scaled = m_image.size().scaled(pictureArea.size().toSize(), Qt::KeepAspectRatio);
        const QRectF target(pictureArea.center().x() - scaled.width() / 2.0,
                            pictureArea.center().y() - scaled.height() / 2.0, scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    } else {
        // The icon takes 80 percent of the area's height, so 112 gives 89, but at least 16 px to
        // stay recognizable on a flat tile.
        const int size = std::max(16, int(pictureArea.height() * 0.8));
        painter.drawPixmap(
            QRectF(pictureArea.center().x() - size / 2.0, pictureArea.center().y() - size / 2.0, size, size).toRect(),
            pageIconPixmap(PageIcon::Coin, size, gold(), devicePixelRatioF()));
    }

    const auto font = [this](int pixelSize, int weight) {
        QFont f = this->font();
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    // Draws one entry at y and moves y below it, so the calls must come in display order. A
    // one-line entry is shortened to the inner width.
    const auto line = [&](const QString &value, const QFont &f, const QColor &color, qreal &y, int lines = 1) {
        painter.setFont(f);
        painter.setPen(color);
        const QFontMetricsF metrics(f);
        QString shown = value;
        if (lines == 1) {
            shown = metrics.elidedText(value, Qt::ElideRight, inner.width());
            painter.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             shown);
            y += metrics.height() + 3;
            return;
        }
        // Up to two lines, the second ending in an ellipsis when the rest does not fit.
        QTextLayout layout(value, f);
        layout.beginLayout();
        qreal top = y;
        // The layout serves only to find the line break; the drawing is done by drawText(). When
        // the text fits on one line, the second createLine() is invalid and the loop ends, so y
        // advances by one line height instead of two.
        for (int i = 0; i < lines; ++i) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            // The width has to be set before the start and length are read, because it decides
            // where this line ends and the next one starts.
            textLine.setLineWidth(inner.width());
            // The last allowed line takes all the remaining text (length -1), not just what would
            // fit, so that elidedText() can see there is something to cut.
            const QString part = value.mid(textLine.textStart(), i + 1 < lines ? textLine.textLength() : -1);
            painter.drawText(QRectF(inner.left(), top, inner.width(), metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             i + 1 < lines ? part : metrics.elidedText(part.trimmed(), Qt::ElideRight, inner.width()));
            top += metrics.height();
        }
        layout.endLayout();
        y = top + 4;
    };
    qreal y = pictureArea.bottom() + 6;
    line(m_progress.seriesName, font(18, 700), role(quenmoor::kCream), y, 2);
    if (m_row) {
        line(m_row->denomination, font(13, 500), gold(), y);
        line(m_row->years, font(13, 400), role(quenmoor::kSecondaryText), y);
    }

    // The foot: percentage with "Goal completed", the bar, the counts line.
    const QFont countsFont = font(12, 500);
    const QFont percentFont = font(22, 800);
    const qreal countsHeight = QFontMetricsF(countsFont).height();
    // From here on, bottom is the lower limit of the space still free. Each piece is placed above
    // it and then moves it up by its own height and a gap of 6.
    qreal bottom = inner.bottom();
    painter.setFont(countsFont);
    painter.setPen(role(quenmoor::kIvory));
    painter.drawText(QRectF(inner.left(), bottom - countsHeight, inner.width(), countsHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(countsFont).elidedText(countsText(), Qt::ElideRight, inner.width()));
    bottom -= countsHeight + 6;
    const QRectF bar(inner.left(), bottom - 6, inner.width(), 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(role(quenmoor::kProgressTrack));
    painter.drawRoundedRect(bar, 3, 3);
    const double rate = m_progress.completionRate();
    // A started series gets a fill at least as wide as the bar is high, which leaves room for the
    // rounded ends: 1 percent of 387 px would be 3.87 and becomes 6. At a rate of zero the bare
    // track remains.
    if (rate > 0) {
        painter.setBrush(gold());
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), std::max(bar.height(), bar.width() * rate), bar.height()),
                                3, 3);
    }
    bottom = bar.top() - 6;
    const QFontMetricsF percentMetrics(percentFont);
    painter.setFont(percentFont);
    painter.setPen(role(quenmoor::kCream));
    const QString percent = percentText();
    const QRectF percentRect(inner.left(), bottom - percentMetrics.height(), percentMetrics.horizontalAdvance(percent),
                             percentMetrics.height());
    painter.drawText(percentRect, Qt::AlignLeft | Qt::AlignVCenter, percent);
    const QFont goalFont = font(12, 500);
    painter.setFont(goalFont);
    painter.setPen(role(quenmoor::kSecondaryText));
    // The box is 4 px shorter than the number's, which lifts the small bottom-aligned text off the
    // lower edge of the larger font's line.
    painter.drawText(QRectF(percentRect.right() + 6, percentRect.top(), inner.width(), percentRect.height() - 4),
                     Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Goal completed"));
}

// paintEvent() draws this same string, so a caller reads exactly what the card shows.
QString SeriesCard::percentText() const
{
    return coin_rules::percentText(m_progress.completionRate());
}

// With 3 owned, 5 needed and none untracked the result is "3 Owned  •  5 Needed"; the third part
// appears from one untracked coin upwards. The text is returned in full here, while paintEvent()
// may shorten it to fit.
QString SeriesCard::countsText() const
{
    QString line = QString::number(m_progress.owned) + QStringLiteral(" Owned  •  ")
                   + QString::number(m_progress.needed) + QStringLiteral(" Needed");
    if (m_progress.untracked >= 1)
        line += QStringLiteral("  •  ") + QString::number(m_progress.untracked) + QStringLiteral(" Untracked");
    return line;
}

bool SeriesCard::showsPackImage() const
{
    return !m_image.isNull();
}

// ---------------------------------------------------------------- SeriesGrid

namespace {
constexpr int kTileMaxWidth = 420;
constexpr int kTileGap = 18;
constexpr double kTileRatio = 1.15;

// Finds the fewest columns that keep a tile within kTileMaxWidth. Each column counts as tile plus
// gap, and the gap added to the width makes up for the last column having none: 420 gives 438 /
// 438 = 1, 421 already needs 2, and 900 gives 918 / 438 = 2.1, so 3. The minimum of 1 keeps the
// callers from dividing by zero at a width of -18 or less.
int gridColumns(int width)
{
    return std::max(1, int(std::ceil(double(width + kTileGap) / double(kTileMaxWidth + kTileGap))));
}
} // namespace

SeriesGrid::SeriesGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes ownership of the cards. The previous ones are deleted at once, so a pointer to a card must
// not be kept across this call. show() is needed because setParent() hides a widget, and a child
// added to a visible parent does not appear by itself.
void SeriesGrid::setCards(const QList<QWidget *> &cards)
{
    qDeleteAll(m_cards);
    m_cards = cards;
    for (QWidget *card : m_cards) {
        card->setParent(this);
        card->show();
    }
    // Called directly because new cards in a grid of unchanged size bring no resize event that
    // would place them.
    place(width());
    updateGeometry();
}

// Must use the same column and tile arithmetic as place(), or the last row would be cut off or
// followed by a gap. Seven cards at width 900 give 3 columns, tiles of 288 by 250.4 and 3 rows, so
// 751.3 + 36 is rounded up to 788.
int SeriesGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    const int columns = gridColumns(width);
    const double tileWidth = double(width - kTileGap * (columns - 1)) / columns;
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return int(std::ceil(rows * (tileWidth / kTileRatio) + (rows - 1) * kTileGap));
}

// Positions are computed from the fractional tile size and cut to whole pixels at the end, so
// rounding does not add up across a row. At width 900 the card with index 4 goes to row 1, column
// 1, at x 306 and y 268.
void SeriesGrid::place(int width)
{
    const int columns = gridColumns(width);
    const double tileWidth = double(width - kTileGap * (columns - 1)) / columns;
    const double tileHeight = tileWidth / kTileRatio;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int r = i / columns;
        const int c = i % columns;
        m_cards[i]->setGeometry(int(c * (tileWidth + kTileGap)), int(r * (tileHeight + kTileGap)), int(tileWidth),
                                int(tileHeight));
    }
    // Reserves room for all rows, so the surrounding scroll area scrolls instead of the layout
    // squeezing the grid. The value depends on the width and not on the height, so a change of
    // height caused by it computes the same minimum again and the resizing settles.
    setMinimumHeight(heightForWidth(width));
}

void SeriesGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width());
}

// ---------------------------------------------------------------- CoinSeriesExplorerScreen

CoinSeriesExplorerScreen::CoinSeriesExplorerScreen(WorkbookChooser chooser, QWidget *parent)
    : QWidget(parent), m_chooser(chooser ? std::move(chooser) : coin_widgets::systemWorkbookChooser(this))
{
    setObjectName(QStringLiteral("CoinSeriesExplorerScreen"));
    // Created before the widgets, since several of them are connected straight to its slots below.
    m_state = new CoinSeriesExplorerState(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bar receives the address of backWithoutRoute rather than a copy, as callers can assign
    // the member only once this constructor has returned.
    auto *bar = appBar(this, QStringLiteral("Coin Series"), &backWithoutRoute);
    m_import = iconButton(svgIcon(QStringLiteral("file_upload"), role(quenmoor::kCream)),
                          QStringLiteral("Import Coin Workbook"));
    m_import->setObjectName(QStringLiteral("importWorkbookButton"));
    connect(m_import, &QToolButton::clicked, this, &CoinSeriesExplorerScreen::importSpreadsheet);
    bar->addAction(m_import);
    m_importRing = new CircularProgressIndicator;
    m_importRing->setObjectName(QStringLiteral("importRing"));
    m_importRing->setToolTip(QStringLiteral("Import Coin Workbook"));
    m_importRing->setFixedSize(24, 24);
    m_importRing->hide();
    bar->addAction(m_importRing);
    QToolButton *need = iconButton(svgIcon(QStringLiteral("checklist"), role(quenmoor::kCream)),
                                   QStringLiteral("Need List"));
    need->setObjectName(QStringLiteral("needListButton"));
    connect(need, &QToolButton::clicked, this, [this] { openRoute(this, new NeedListScreen); });
    bar->addAction(need);
    m_refresh = iconButton(svgIcon(QStringLiteral("sync_arrows"), role(quenmoor::kCream)), QStringLiteral("Refresh"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, m_state, &CoinSeriesExplorerState::load);
    bar->addAction(m_refresh);
    outer->addWidget(bar);

    auto *bodyHolder = new QWidget;
    // The order in which the pages are added is the index render() uses: 0 loading, 1 error, 2
    // content.
    m_body = new QStackedLayout(bodyHolder);
    outer->addWidget(bodyHolder, 1);

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    m_error = text(QString(), 15, 500, role(quenmoor::kIvory));
    m_error->setObjectName(QStringLiteral("seriesLoadError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_error);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("United States Coin Series"), 26, 800, role(quenmoor::kCream)));
    column->addWidget(text(QStringLiteral("Browse your collection the way collectors think about it."), 14, 400,
                           role(quenmoor::kSecondaryText)));
    auto *filters = new QHBoxLayout;
    filters->setSpacing(12);
    auto *searchColumn = new QVBoxLayout;
    searchColumn->setSpacing(4);
    searchColumn->addWidget(text(QStringLiteral("Find a series"), 12, 500, role(quenmoor::kSecondaryText)));
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("seriesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Morgan, Peace, Lincoln, Buffalo..."));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kGreyBlue)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(inputSheet());
    connect(m_search, &QLineEdit::textChanged, m_state, &CoinSeriesExplorerState::setSearchText);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kGreyBlue)), QStringLiteral("Clear"));
    m_clearSearch->setObjectName(QStringLiteral("clearSeriesSearch"));
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clearSearch);
    searchColumn->addLayout(searchRow);
    filters->addLayout(searchColumn, 1);
    auto *denominationColumn = new QVBoxLayout;
    denominationColumn->setSpacing(4);
    auto *denominationLabel = new QHBoxLayout;
    QLabel *filterIcon = new QLabel;
    filterIcon->setPixmap(pageIconPixmap(PageIcon::Filter, 14, role(quenmoor::kGreyBlue), devicePixelRatioF()));
    denominationLabel->addWidget(filterIcon);
    denominationLabel->addWidget(text(QStringLiteral("Denomination"), 12, 500, role(quenmoor::kSecondaryText), false));
    denominationLabel->addStretch(1);
    denominationColumn->addLayout(denominationLabel);
    m_denomination = new QComboBox;
    m_denomination->setObjectName(QStringLiteral("denominationFilter"));
    m_denomination->setFixedWidth(240);
    m_denomination->setStyleSheet(inputSheet());
    // The first entry equals the denomination the state starts with, so box and filter agree from
    // the beginning.
    m_denomination->addItems(CoinSeriesExplorerState::denominations());
    // activated is emitted when the user picks an entry, not when code changes the index. A
    // negative index is passed on as an empty string, which setDenomination() ignores.
    connect(m_denomination, &QComboBox::activated, this,
            [this](int index) { m_state->setDenomination(index < 0 ? QString() : m_denomination->itemText(index)); });
    denominationColumn->addWidget(m_denomination);
    filters->addLayout(denominationColumn);
    column->addLayout(filters);
    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(text(QStringLiteral("Coin series"), 18, 700, role(quenmoor::kCream), false));
    headingRow->addStretch(1);
    m_shown = text(QString(), 13, 500, role(quenmoor::kSecondaryText), false);
    m_shown->setObjectName(QStringLiteral("shownCount"));
    headingRow->addWidget(m_shown);
    column->addLayout(headingRow);
    m_grid = new SeriesGrid;
    m_grid->setObjectName(QStringLiteral("seriesGrid"));
    column->addWidget(m_grid);
    m_noMatch = card();
    m_noMatch->setObjectName(QStringLiteral("noSeriesMatch"));
    auto *noMatchLayout = new QVBoxLayout(m_noMatch);
    noMatchLayout->setContentsMargins(20, 28, 20, 28);
    QLabel *noMatchText = text(QStringLiteral("No coin series match the current filters."), 15, 500,
                               role(quenmoor::kSecondaryText));
    noMatchText->setAlignment(Qt::AlignCenter);
    noMatchLayout->addWidget(noMatchText);
    column->addWidget(m_noMatch);
    column->addStretch(1);
    m_body->addWidget(scrollArea(content));

    // render() touches the widgets built above, so it is connected last. It must be connected
    // before load(), which emits changed() immediately; that first render brings up the loading
    // page.
    connect(m_state, &CoinSeriesExplorerState::changed, this, &CoinSeriesExplorerScreen::render);
    m_state->load();
}

// Derives everything from the state's current values, so it can follow any change. The toolbar is
// set before the early returns, which keeps the buttons right while loading and after an error
// too.
void CoinSeriesExplorerScreen::render()
{
    const CoinSeriesExplorerState &state = *m_state;
    m_import->setEnabled(!state.isLoading() && !state.isImporting());
    // While importing, a small ring stands in the button's place.
    m_import->setVisible(!state.isImporting());
    m_importRing->setVisible(state.isImporting());
    m_refresh->setEnabled(!state.isLoading());
    m_clearSearch->setVisible(!state.searchText().isEmpty());
    // While loading or after an error the grid keeps its old cards behind the other page, until a
    // later render gets as far as renderGrid().
    if (state.isLoading()) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (!state.error().isEmpty()) {
        m_error->setText(QStringLiteral("Could not load coin series.\n\n") + state.error());
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    renderGrid();
}

// Runs for each change of the search text as well, with new cards every time. They are created
// without a parent and handed to setCards(), which is also called with an empty list so that the
// old cards go away.
void CoinSeriesExplorerScreen::renderGrid()
{
    const QList<SeriesProgress> visible = m_state->visibleSeries();
    m_shown->setText(QString::number(visible.size()) + QStringLiteral(" shown"));
    QList<QWidget *> cards;
    for (const SeriesProgress &series : visible) {
        // Copied for the callback, because series refers to an element of a local list that no
        // longer exists when the card is clicked.
        const QString name = series.seriesName;
        cards.append(new SeriesCard(series, [this, name] { openSeries(name); }));
    }
    m_grid->setCards(cards);
    m_grid->setVisible(!visible.isEmpty());
    m_noMatch->setVisible(visible.isEmpty());
}

void CoinSeriesExplorerScreen::openSeries(const QString &seriesName)
{
    // A name containing "morgan" in any letter case gets its own detail page, the others the
    // general coin list. The casts give both branches the common type that the conditional
    // operator needs.
    QWidget *route = seriesName.toLower().contains(QLatin1String("morgan"))
                         ? static_cast<QWidget *>(new SeriesDetailScreen(seriesName))
                         : static_cast<QWidget *>(new CoinsScreen(seriesName));
    // The callback may run after this screen has been destroyed, hence the guarded pointer.
    // Reloading refreshes the counts from the database.
    QPointer<CoinSeriesExplorerScreen> self(this);
    openRoute(this, route, [self](const QVariant &) {
        if (self)
            self->m_state->load();
    });
}

// Hands the answer to done, an empty string meaning no choice. With modeChooser set, done runs
// before this method returns; with the dialog it runs later, because open() does not wait. Callers
// must cope with both.
void CoinSeriesExplorerScreen::askMode(const CoinImportResult &result, std::function<void(const QString &)> done)
{
    if (modeChooser) {
        done(modeChooser(result));
        return;
    }
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("importModeDialog"));
    dialog->setWindowTitle(QStringLiteral("Import Coin Workbook"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("Import Coin Workbook"), 20, 700, role(quenmoor::kCream)));
    QLabel *body = text(CoinSeriesExplorerState::choiceText(result), 14, 400, role(quenmoor::kIvory));
    body->setFixedWidth(580);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = outlinedButton(QIcon(), QStringLiteral("Cancel"));
    QPushButton *merge = outlinedButton(svgIcon(QStringLiteral("merge"), role(quenmoor::kCream)),
                                        QStringLiteral("Merge"));
    merge->setObjectName(QStringLiteral("mergeChoice"));
    QPushButton *replace = filledButton(svgIcon(QStringLiteral("sync_arrows"), role(quenmoor::kOnGold)),
                                        QStringLiteral("Replace Current"));
    replace->setObjectName(QStringLiteral("replaceChoice"));
    buttons->addWidget(cancel);
    buttons->addWidget(merge);
    buttons->addWidget(replace);
    column->addLayout(buttons);
    // Shared by the handlers, which run after this method has returned. It starts empty, so
    // Cancel, Escape and closing the window all report no choice.
    auto choice = std::make_shared<QString>();
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The choice is written before accept(), because accept() emits finished and that handler
    // reads it.
    connect(merge, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = QStringLiteral("merge");
        dialog->accept();
    });
    connect(replace, &QPushButton::clicked, dialog, [dialog, choice] {
        *choice = QStringLiteral("replace");
        dialog->accept();
    });
    connect(dialog, &QDialog::finished, this, [choice, done](int) { done(*choice); });
    dialog->open();
}

// After a successful beginImport(), each way out has to reach endImport(): no file picked, no mode
// chosen, a failure, or the summary. Missing one would leave the import button hidden and later
// imports refused. A destroyed screen is the exception, as its state goes with it.
void CoinSeriesExplorerScreen::importSpreadsheet()
{
    if (!m_state->beginImport())
        return;
    QPointer<CoinSeriesExplorerScreen> self(this);
    // Common ending for failed reading and failed storing. It expects the complete message: the
    // read handler below adds the prefix itself, and storeWorkbook() adds its own.
    const auto fail = [self](const QString &message) {
        if (!self)
            return;
        page_messages::show(self, message);
        self->m_state->endImport();
    };
    const std::optional<QString> path = m_chooser ? m_chooser() : std::nullopt;
    if (!path) {
        m_state->endImport();
        return;
    }
    const QString chosen = *path;
    async::run(
        m_state, [chosen] { return CoinImportService::readWorkbook(chosen); },
        [self, fail](CoinImportResult result) {
            if (!self)
                return;
            // The result is captured by value, since the dialog can stay open long after this
            // handler has returned.
            self->askMode(result, [self, fail, result](const QString &mode) {
                if (!self)
                    return;
                if (mode.isEmpty()) {
                    self->m_state->endImport();
                    return;
                }
                // Any non-empty mode other than "replace" merges. The summary callback comes after
                // the reload has ended, so the ring stays visible until then.
                self->m_state->storeWorkbook(
                    result, mode == QLatin1String("replace"),
                    [self](const QString &title, const QString &message) {
                        if (!self)
                            return;
                        showInfo(self, QStringLiteral("importSummaryDialog"), title, message);
                        self->m_state->endImport();
                    },
                    fail);
            });
        },
        [fail](const std::exception_ptr &error) {
            fail(QStringLiteral("Could not import spreadsheet: ") + errorText(error));
        });
}
