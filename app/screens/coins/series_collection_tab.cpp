/*
 * Draws one series' part of the collection as a scrolling page, and one coin's fields and pictures
 * as a dialog. A CoinsReader owns the data: showing the tab starts the first read, its changed
 * signal runs render, and render throws the old widgets away and builds new ones from whatever
 * state the reader is in. Nothing is patched in place, so widgets made by the helpers below must
 * not be kept across a read. A click on a coin row opens the dialog, whose closing starts another
 * read and so another rebuild, while a click on a storage card opens a separate page and reads
 * nothing here.
 */
#include "screens/coins/series_collection_tab.h"

#include "screens/coins/coin_rules.h"
#include "screens/coins/storage_detail_screen.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

namespace {

QLabel *centred(const QString &value, const QString &name)
{
    QLabel *label = text(value, 15, 500, role(quenmoor::kSecondaryText));
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The stretch after the last part takes up the spare width, so the parts stay together at the left
// whatever their number.
QHBoxLayout *countsRow(const QStringList &parts)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(22);
    for (const QString &part : parts)
        row->addWidget(text(part, 14, 600, role(quenmoor::kIvory), false));
    row->addStretch(1);
    return row;
}

// The rate comes from owned and needed alone. Untracked coins do not lower the percentage, which
// is why they get a count of their own below.
QWidget *summaryCard(const QList<ImportedCoin> &coins)
{
    const coin_rules::StatusCounts counts = coin_rules::statusCounts(coins);
    const double rate = coin_rules::completionRate(counts.owned, counts.needed);
    QFrame *frame = card(nullptr, 8);
    frame->setObjectName(QStringLiteral("collectionSummary"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    column->addWidget(text(QStringLiteral("My Collection"), 18, 700, role(quenmoor::kCream)));
    auto *percentRow = new QHBoxLayout;
    QLabel *percent = text(coin_rules::percentText(rate), 28, 800, role(quenmoor::kCream), false);
    percent->setObjectName(QStringLiteral("summaryPercent"));
    percentRow->addWidget(percent);
    percentRow->addWidget(text(QStringLiteral("complete"), 13, 500, role(quenmoor::kSecondaryText), false), 0,
                          Qt::AlignBottom);
    percentRow->addStretch(1);
    column->addLayout(percentRow);
    column->addWidget(new RateBar(rate, 12));
    // Owned, Needed and Total are shown even at zero. Untracked joins them only above zero, so the
    // row has three or four parts.
    QStringList parts = {QString::number(counts.owned) + QStringLiteral(" Owned"),
                         QString::number(counts.needed) + QStringLiteral(" Needed"),
                         QString::number(counts.total) + QStringLiteral(" Total")};
    if (counts.untracked > 0)
        parts.append(QString::number(counts.untracked) + QStringLiteral(" Untracked"));
    // The same parts as one string, so the counts can be read from the frame without walking its
    // labels. With 2 untracked coins the string ends in " | 2 Untracked".
    frame->setProperty("countsText", parts.join(QStringLiteral(" | ")));
    column->addLayout(countsRow(parts));
    return frame;
}

// Expects the coins of one location, already narrowed to the series. The card comes back without a
// parent and gets one when the caller adds it to a laid out widget. The opener is the widget from
// which the storage page is opened.
QWidget *storageCard(QWidget *opener, const QString &series, const QString &location, const QList<ImportedCoin> &coins)
{
    const coin_rules::StatusCounts counts = coin_rules::statusCounts(coins);
    const int owned = counts.owned;
    const int needed = counts.needed;
    const double rate = coin_rules::completionRate(owned, needed);
    auto *frame = new ClickableFrame;
    frame->setObjectName(QStringLiteral("storageCard"));
    frame->setProperty("location", location);
    frame->setProperty("percent", coin_rules::percentText(rate));
    frame->setCursor(Qt::PointingHandCursor);
    // The selector names the frame because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the fill and border around the labels inside as well. It has to match the object name
    // set above, or the card loses its look.
    frame->setStyleSheet(
        QStringLiteral("QFrame#storageCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    QLabel *book = new QLabel;
    book->setPixmap(svgIcon(QStringLiteral("menu_book"), gold()).pixmap(22, 22));
    top->addWidget(book);
    top->addWidget(text(location, 15, 700, role(quenmoor::kCream), false), 1);
    // Counts the whole group, untracked coins included, so it can be larger than the owned and
    // needed figures below it added together.
    top->addWidget(
        text(QString::number(coins.size()) + QStringLiteral(" coins"), 13, 500, role(quenmoor::kSecondaryText), false));
    column->addLayout(top);
    column->addWidget(new RateBar(rate, 6));
    column->addLayout(countsRow({coin_rules::percentText(rate) + QStringLiteral(" complete"),
                                 QString::number(owned) + QStringLiteral(" Owned"),
                                 QString::number(needed) + QStringLiteral(" Needed")}));
    // The page lists the coins of this tab's series kept there, whatever the series text
    // of the card's first coin.
    QPointer<QWidget> guard(opener);
    // The location, series and coins are captured by value, since the references passed in end
    // long before a click arrives. The guard turns null if the opener is destroyed, and the click
    // then does nothing.
    QObject::connect(frame, &ClickableFrame::clicked, frame, [guard, location, series, coins] {
        if (guard)
            openRoute(guard, new StorageDetailScreen(location, series, coins));
    });
    return frame;
}

// The row knows nothing of the tab. It keeps a copy of the callback and runs it on each click, so
// whatever the callback captures must stay valid for as long as the row exists.
QWidget *coinRow(const ImportedCoin &coin, std::function<void()> onOpen)
{
    auto *row = new ClickableFrame;
    row->setObjectName(QStringLiteral("coinRow"));
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(12);
    // The fixed width lines the details up in one column from row to row, and the dash holds the
    // place of a missing year.
    QLabel *year = text(coin.year.isEmpty() ? QStringLiteral("—") : coin.year, 15, 700, role(quenmoor::kCream), false);
    year->setObjectName(QStringLiteral("rowYear"));
    year->setFixedWidth(90);
    layout->addWidget(year);
    QLabel *detail = text(coin_rules::mintAndVariety(coin), 14, 500, role(quenmoor::kIvory), false);
    detail->setObjectName(QStringLiteral("rowDetail"));
    layout->addWidget(detail, 1);
    // A location of nothing but spaces counts as none. Otherwise the text is shown as stored, with
    // its outer spaces.
    if (!coin.storageLocation.trimmed().isEmpty())
        layout->addWidget(text(coin.storageLocation, 12, 400, role(quenmoor::kSecondaryText), false));
    QLabel *chevron = new QLabel;
    chevron->setPixmap(pageIconPixmap(PageIcon::ChevronRight, 18, role(quenmoor::kGreyBlue)));
    layout->addWidget(chevron);
    QObject::connect(row, &ClickableFrame::clicked, row, [onOpen] { onOpen(); });
    return row;
}

QWidget *imagePanel(const QString &labelText, const QString &path)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("imagePanel_") + labelText);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text(labelText, 13, 700, role(quenmoor::kSecondaryText), false));
    QFrame *box = card(nullptr, 8, role(quenmoor::kPanel));
    box->setFixedHeight(260);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    auto *picture = new PictureBox;
    // Spaces around a stored path would make the file lookup miss, so the trimmed path is used
    // both for the check and for loading. With an empty path or a missing file the picture box is
    // still added, just without an image, and the panel keeps its height.
    const QString trimmed = path.trimmed();
    if (!trimmed.isEmpty() && QFileInfo::exists(trimmed))
        picture->setImageFile(trimmed); // a file that does not decode shows the coin symbol
    boxLayout->addWidget(picture);
    column->addWidget(box);
    return panel;
}

} // namespace

// ---------------------------------------------------------------- CoinDetailDialog

QString CoinDetailDialog::titleFor(const ImportedCoin &coin)
{
    // The space is added only after a year: "1921" and "Morgan Dollar" give "1921 Morgan Dollar",
    // and without a year the series stands alone. The final trim drops the space left over when
    // the series is empty.
    return ((coin.year.isEmpty() ? QString() : coin.year + QLatin1Char(' ')) + coin.series).trimmed();
}

// Fills the dialog once from the coin and keeps no reference to it. The title and the button stay
// outside the scroll area, so they remain in view however long the notes are.
CoinDetailDialog::CoinDetailDialog(const ImportedCoin &coin, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("coinDetailDialog"));
    setWindowTitle(titleFor(coin));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 18, 22, 14);
    outer->addWidget(text(titleFor(coin), 20, 700, role(quenmoor::kCream)));
    auto *content = new QWidget;
    content->setFixedWidth(760);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *pictures = new QHBoxLayout;
    pictures->setSpacing(14);
    pictures->addWidget(imagePanel(QStringLiteral("Front"), coin.imagePath), 1);
    // The back picture has no field of its own; its path is drawn from the notes. Without one the
    // front panel is alone in the row and takes the full width.
    const QString back = coin_rules::backImagePath(coin.notes);
    if (!back.isEmpty())
        pictures->addWidget(imagePanel(QStringLiteral("Back"), back), 1);
    column->addLayout(pictures);
    // Adds a labelled line, or nothing when the value is blank, so a sparsely filled coin shows no
    // empty rows. The calls below set the order of the lines.
    const auto detail = [&](const QString &labelText, const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        auto *row = new QHBoxLayout;
        QLabel *name = text(labelText, 14, 700, role(quenmoor::kCream), false);
        name->setFixedWidth(120);
        row->addWidget(name, 0, Qt::AlignTop);
        QLabel *shown = text(value, 14, 400, role(quenmoor::kIvory));
        shown->setObjectName(QStringLiteral("detail_") + labelText);
        row->addWidget(shown, 1);
        column->addLayout(row);
    };
    detail(QStringLiteral("Category"), coin.category);
    detail(QStringLiteral("Series"), coin.series);
    detail(QStringLiteral("Year"), coin.year);
    detail(QStringLiteral("Mint"), coin.mint);
    detail(QStringLiteral("Variety"), coin.variety);
    detail(QStringLiteral("Status"), coin.status);
    // A number never turns into blank text, so this line appears even for a quantity of 0.
    detail(QStringLiteral("Quantity"), QString::number(coin.quantityOwned));
    detail(QStringLiteral("Grade"), coin.grade);
    detail(QStringLiteral("Storage"), coin.storageLocation);
    // Tests whether a value is present, not whether it is above zero: a stored 0 shows as $0.00
    // and 12.5 as $12.50, while an absent value gives no line.
    if (coin.value)
        detail(QStringLiteral("Value"), QStringLiteral("$") + QString::number(*coin.value, 'f', 2));
    detail(QStringLiteral("Notes"), coin_rules::visibleNotes(coin.notes));
    column->addStretch(1);
    QScrollArea *scroll = scrollArea(content);
    // The height is measured here because the rows must already be in the column for the size hint
    // to count them. A hint of 300 gives a minimum of 304, and one of 700 is held at 560 and
    // scrolls. The width is 20 more than the content's fixed 760.
    scroll->setMinimumSize(780, std::min(560, content->sizeHint().height() + 4));
    outer->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *close = filledButton(QIcon(), QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeCoinDialog"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    outer->addLayout(buttons);
}

// ---------------------------------------------------------------- SeriesCollectionTab

SeriesCollectionTab::SeriesCollectionTab(const QString &seriesName, QWidget *parent)
    : QWidget(parent), m_seriesName(seriesName)
{
    // The reader and the content layout must both exist before render runs, as it uses them at
    // once. No read starts here, so this first render shows the progress indicator.
    setObjectName(QStringLiteral("SeriesCollectionTab"));
    m_reader = new CoinsReader(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_content = new QVBoxLayout(holder);
    m_content->setContentsMargins(20, 16, 20, 20);
    m_content->setSpacing(14);
    outer->addWidget(scrollArea(holder));
    connect(m_reader, &CoinsReader::changed, this, &SeriesCollectionTab::render);
    render();
}

// Checking isReading as well as hasRead keeps a tab that is hidden and shown again during its
// first read from starting a second one.
void SeriesCollectionTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read when first shown; a storage page closing on top of it reloads nothing.
    if (!m_reader->hasRead() && !m_reader->isReading())
        m_reader->read();
}

// Returns as soon as the dialog is open, without waiting for it to close, so the reload has to
// hang on the finished signal.
void SeriesCollectionTab::openCoin(const ImportedCoin &coin)
{
    auto *dialog = new CoinDetailDialog(coin, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<SeriesCollectionTab> self(this);
    // The finished signal comes for every way of ending the dialog, be it the Close button or
    // Escape, so each one reloads. The counter goes up before the read starts: it counts closings,
    // not reads that succeeded.
    connect(dialog, &QDialog::finished, this, [self](int) {
        if (!self)
            return;
        ++self->m_reloadCounter;
        self->m_reader->read();
    });
    dialog->open();
}

void SeriesCollectionTab::render()
{
    clearLayout(m_content);
    // Tested first, so a reload replaces the old coins or an old error with the indicator until
    // the new result is in.
    if (m_reader->isReading() || !m_reader->hasRead()) {
        m_content->addStretch(1);
        m_content->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
        m_content->addStretch(1);
        return;
    }
    // Has to come before the empty check: a failed read could otherwise be reported as a series
    // without coins.
    if (!m_reader->error().isEmpty()) {
        m_content->addWidget(centred(QStringLiteral("Could not load this collection.\n\n") + m_reader->error(),
                                     QStringLiteral("loadError")));
        return;
    }
    const QList<ImportedCoin> coins = coin_rules::coinsOfSeries(m_reader->coins(), m_seriesName);
    if (coins.isEmpty()) {
        m_content->addStretch(1);
        m_content->addWidget(
            centred(QStringLiteral("No coins were found for this series."), QStringLiteral("noCoins")));
        m_content->addStretch(1);
        return;
    }
    m_content->addWidget(summaryCard(coins));
    m_content->addWidget(text(QStringLiteral("Albums & Binders"), 18, 700, role(quenmoor::kCream)));
    auto *storage = new QVBoxLayout;
    storage->setSpacing(12);
    // One card for each location group. Every card receives the tab's own series name and its
    // group's coins.
    for (const auto &[location, groupCoins] : coin_rules::storageGroups(coins))
        storage->addWidget(storageCard(this, m_seriesName, location, groupCoins));
    m_content->addLayout(storage);

    struct Section {
        QString title;
        QIcon icon;
        QString status;
    };
    // The list order is the order on the page. The status strings must equal those returned by
    // sectionOf below, since a coin whose string matches no section would drop off the page
    // without notice.
    const QList<Section> sections = {
        {QStringLiteral("Need"), pageIcon(PageIcon::Star, gold()), QStringLiteral("Need")},
        {QStringLiteral("Owned"), svgIcon(QStringLiteral("check_circle"), gold()), QStringLiteral("Owned")},
        {QStringLiteral("Untracked"), svgIcon(QStringLiteral("help_circle"), gold()), QStringLiteral("Untracked")},
    };
    // The sections follow the counts: owned and needed by isOwned and isNeeded, every other
    // status untracked.
    const auto sectionOf = [](const ImportedCoin &coin) {
        // Ownership is asked first, so a coin that answered yes to both tests would be listed
        // once, under Owned.
        return coin.isOwned()    ? QStringLiteral("Owned")
               : coin.isNeeded() ? QStringLiteral("Need")
                                 : QStringLiteral("Untracked");
    };
    // Goes through all the coins once per section, which keeps their order within it. A section
    // without members gets no header either.
    for (const Section &section : sections) {
        QList<ImportedCoin> members;
        for (const ImportedCoin &coin : coins) {
            if (sectionOf(coin) == section.status)
                members.append(coin);
        }
        if (members.isEmpty())
            continue;
        auto *header = new QHBoxLayout;
        QLabel *icon = new QLabel;
        icon->setPixmap(section.icon.pixmap(22, 22));
        header->addWidget(icon);
        QLabel *title = text(section.title, 18, 700, role(quenmoor::kCream), false);
        title->setObjectName(QStringLiteral("sectionTitle"));
        header->addWidget(title, 1);
        header->addWidget(text(QString::number(members.size()) + QStringLiteral(" coins"), 13, 500,
                               role(quenmoor::kSecondaryText), false));
        m_content->addLayout(header);
        QFrame *list = card(nullptr, 6);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        // A divider goes before every row but the first, so three coins have two dividers and none
        // hangs at either end.
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i > 0)
                rows->addWidget(new QuenmoorDivider);
            // The callback needs its own copy of the coin, because members is gone at the end of
            // this pass while the row lives until the next render.
            const ImportedCoin coin = members[i];
            rows->addWidget(coinRow(coin, [this, coin] { openCoin(coin); }));
        }
        m_content->addWidget(list);
    }
    m_content->addStretch(1);
}
