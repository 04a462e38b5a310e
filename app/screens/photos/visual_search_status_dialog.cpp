/*
 * Shows the state of photo indexing and lets the user try a search over the indexed photos. The
 * widgets are built once in the constructor; user actions only call the shared status object, and
 * its changed signal leads back to refresh(), which redraws the widgets from that state.
 * refreshList() picks the visible list and rebuilds it only when its contents differ from what was
 * last drawn. Thumbnails of the indexed grid are filled in afterwards by a timer, a few at a time.
 */
#include "screens/photos/visual_search_status_dialog.h"

#include "photo_library/visual_search_status.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kText = QColor::fromRgba(page_style::kIvory);
const QColor kMuted = QColor::fromRgba(page_style::kGreyBlue);
const QColor kNotice = QColor::fromRgba(quenmoor::kGold);

constexpr int kGridTileWidth = 118;
constexpr int kGridImageHeight = 118;

// Plain text is forced because QLabel otherwise guesses the format, and a message or file name
// with markup characters could be shown as rich text.
QLabel *textLine(const QString &text, QWidget *parent, int size = 13, const QColor &color = kText)
{
    QLabel *label = page_style::label(text, size, QFont::Normal, color, true, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QProgressBar *bar(QWidget *parent)
{
    auto *progress = new QProgressBar(parent);
    progress->setTextVisible(false);
    progress->setFixedHeight(6);
    return progress;
}

// A photo scaled to cover a box with rounded corners, or the broken-image icon.
QPixmap coverThumbnail(const QString &path, const QSize &box, int decodeWidth)
{
    // Callers ask for a decode width larger than the box, 108 for a 54 pixel box and 180 for a 118
    // pixel one, so the cover drawing has pixels to spare. A null image leads to the icon branch
    // below.
    const QImage image = refused_photo::decode(path, vision::widthBound(decodeWidth));
    QPixmap pixmap(box);
    // A new QPixmap has undefined contents. Clearing it also leaves the corners outside the
    // rounded clip transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 6, 6);
    painter.setClipPath(clip);
    if (image.isNull()) {
        painter.fillRect(pixmap.rect(), QColor(255, 255, 255, 18));
        // The icon takes half the shorter side and is centred: a 118 by 118 box gives a 59 pixel
        // icon at offset 29, and a 54 by 54 box gives 27 at offset 13.
        const int icon = std::min(box.width(), box.height()) / 2;
        painter.drawPixmap((box.width() - icon) / 2, (box.height() - icon) / 2,
                           pageIconPixmap(PageIcon::BrokenImage, icon, kMuted));
    } else {
        drawImageCover(painter, QRectF(QPointF(0, 0), QSizeF(box)), image);
    }
    return pixmap;
}

// The button is checkable so that the :checked style applies. A click flips the mark by itself,
// but refresh() sets it again from the state, which is what decides the shown list.
QPushButton *chip(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCheckable(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgba(212, 175, 55, 0.45); border-radius: 13px; padding: 4px 12px; "
        "color: #F3E9D1; background: transparent; } "
        "QPushButton:checked { background: rgba(212, 175, 55, 0.28); }"));
    return button;
}

} // namespace

VisualSearchStatusDialog::VisualSearchStatusDialog(std::shared_ptr<VisualSearchStatus> status, QWidget *parent)
    : QDialog(parent), m_status(std::move(status))
{
    setObjectName(QStringLiteral("visualSearchStatusDialog"));
    setWindowTitle(QStringLiteral("Visual Search Status"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 14);
    outer->addWidget(page_style::label(QStringLiteral("Visual Search Status"), 18, QFont::Bold, kText, false, this));

    auto *content = new QWidget;
    content->setFixedWidth(540);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The text and visibility of this line are set once, here. refresh() reads modelMissing again
    // only to enable or disable controls.
    m_modelMissing = textLine(m_status->modelMissing.value_or(QString()), content, 14, kNotice);
    m_modelMissing->setObjectName(QStringLiteral("visualModelMissing"));
    m_modelMissing->setVisible(m_status->modelMissing.has_value());
    column->addWidget(m_modelMissing);
    m_background = textLine(QString(), content);
    m_indexProgress = bar(content);
    m_indexStatus = textLine(QString(), content);
    m_indexStatus->setObjectName(QStringLiteral("visualIndexStatus"));
    m_counts = textLine(QString(), content, 12, kMuted);
    column->addWidget(m_background);
    column->addWidget(m_indexProgress);
    column->addWidget(m_indexStatus);
    column->addWidget(m_counts);

    column->addWidget(textLine(QStringLiteral("Search indexed photos"), content, 12, kMuted));
    auto *searchRow = new QHBoxLayout;
    m_query = new QLineEdit(content);
    m_query->setObjectName(QStringLiteral("visualSearchQuery"));
    m_query->setPlaceholderText(QStringLiteral("e.g. softball game"));
    m_search = new QToolButton(content);
    m_search->setIcon(pageIcon(PageIcon::Search, kText));
    m_search->setToolTip(QStringLiteral("Search"));
    m_search->setAutoRaise(true);
    searchRow->addWidget(m_query, 1);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    // Shared by the Return key and the search button. The text is copied into the state first,
    // because runSearch() takes no argument.
    const auto search = [this] {
        m_status->query = m_query->text();
        m_status->runSearch();
    };
    connect(m_query, &QLineEdit::returnPressed, this, search);
    connect(m_search, &QToolButton::clicked, this, search);

    auto *similarityRow = new QHBoxLayout;
    similarityRow->addWidget(textLine(QStringLiteral("Minimum similarity"), content));
    // The item data holds the number passed to the state, and refresh() finds the row by that same
    // number, so a new default in the state needs a matching row here.
    m_minimum = new QComboBox(content);
    m_minimum->addItem(QStringLiteral("0.20 · Broad"), 0.20);
    m_minimum->addItem(QStringLiteral("0.24 · Balanced"), 0.24);
    m_minimum->addItem(QStringLiteral("0.28 · Strict"), 0.28);
    similarityRow->addWidget(m_minimum);
    similarityRow->addStretch(1);
    column->addLayout(similarityRow);
    // activated fires only when the user picks a row, not on setCurrentIndex(), so the row set by
    // refresh() is not sent back to the state.
    connect(m_minimum, &QComboBox::activated, this,
            [this](int index) { m_status->setMinimumSimilarity(m_minimum->itemData(index).toDouble()); });
    column->addWidget(
        textLine(QStringLiteral("Scores are relative similarities, not confidence percentages."), content, 11, kMuted));
    m_searchProgress = bar(content);
    // An empty range turns the bar into a busy indicator. refresh() only shows or hides it, as a
    // search reports no amount done.
    m_searchProgress->setRange(0, 0);
    m_searchMessage = textLine(QString(), content);
    column->addWidget(m_searchProgress);
    column->addWidget(m_searchMessage);

    auto *chips = new QHBoxLayout;
    m_indexedChip = chip(content);
    m_failuresChip = chip(content);
    m_resultsChip = chip(content);
    m_reload = new QToolButton(content);
    m_reload->setIcon(pageIcon(PageIcon::Reset, kText));
    m_reload->setToolTip(QStringLiteral("Refresh indexed photos"));
    m_reload->setAutoRaise(true);
    chips->addWidget(m_indexedChip);
    chips->addWidget(m_failuresChip);
    chips->addWidget(m_resultsChip);
    chips->addStretch(1);
    chips->addWidget(m_reload);
    column->addLayout(chips);
    // The chips name a list and leave the choice to the state. The grid, report or results page
    // changes only when refresh() reads the flags back.
    connect(m_indexedChip, &QPushButton::clicked, this, [this] { m_status->chooseList(QStringLiteral("indexed")); });
    connect(m_failuresChip, &QPushButton::clicked, this, [this] { m_status->chooseList(QStringLiteral("failures")); });
    connect(m_resultsChip, &QPushButton::clicked, this, [this] { m_status->chooseList(QStringLiteral("results")); });
    connect(m_reload, &QToolButton::clicked, this, [this] { m_status->loadIndexedPhotos(); });

    m_listMessage = textLine(QString(), content, 12, kMuted);
    column->addWidget(m_listMessage);
    m_list = new QStackedWidget(content);
    m_list->setFixedHeight(260);
    m_indexedGrid = new QListWidget(m_list);
    m_indexedGrid->setObjectName(QStringLiteral("visualIndexedGrid"));
    m_indexedGrid->setViewMode(QListView::IconMode);
    m_indexedGrid->setMovement(QListView::Static);
    m_indexedGrid->setResizeMode(QListView::Adjust);
    m_indexedGrid->setIconSize(QSize(kGridTileWidth, kGridImageHeight));
    // Tile width over 0.83 gives the height: 118 / 0.83 is 142 after truncation, and the 8 pixel
    // margin makes a cell of 126 by 150. The 142 pixel tile leaves 24 pixels under the 118 pixel
    // image for the file name. refreshList() uses the same formula for its size hints, so change
    // both together.
    m_indexedGrid->setGridSize(QSize(kGridTileWidth + 8, int(kGridTileWidth / 0.83) + 8));
    m_indexedGrid->setSpacing(8);
    m_indexedGrid->setUniformItemSizes(true);
    m_indexedGrid->setTextElideMode(Qt::ElideMiddle);
    m_indexedGrid->setWordWrap(false);
    m_failureList = new QTextBrowser(m_list);
    m_failureList->setObjectName(QStringLiteral("visualFailureList"));
    m_failureList->setOpenLinks(false);
    m_resultList = new QListWidget(m_list);
    m_resultList->setObjectName(QStringLiteral("visualResultList"));
    m_resultList->setIconSize(QSize(54, 54));
    // A page of its own in the stack, so that a search without results shows a centred sentence
    // instead of a blank list.
    m_resultsEmpty = textLine(QString(), m_list);
    m_resultsEmpty->setAlignment(Qt::AlignCenter);
    m_list->addWidget(m_indexedGrid);
    m_list->addWidget(m_failureList);
    m_list->addWidget(m_resultList);
    m_list->addWidget(m_resultsEmpty);
    column->addWidget(m_list);
    m_final = textLine(QString(), content);
    column->addWidget(m_final);

    QScrollArea *scroll = page_style::scrollArea(content, this);
    scroll->setMinimumWidth(560);
    scroll->setMinimumHeight(560);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    m_pause = new QPushButton(this);
    m_retry = new QPushButton(this);
    m_retry->setIcon(pageIcon(PageIcon::Reset, kText));
    m_indexAll = new QPushButton(QStringLiteral("Index all remaining photos"), this);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : {m_pause, m_retry, m_indexAll, m_stop, m_close})
        actions->addWidget(button);
    // Inserted in front of the buttons, the stretch pushes them to the right edge and keeps them
    // there when refresh() hides some of them.
    actions->insertStretch(0, 1);
    outer->addLayout(actions);
    connect(m_pause, &QPushButton::clicked, this, [this] { m_status->toggleBackgroundPause(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_status->retryFailures(); });
    connect(m_indexAll, &QPushButton::clicked, this, [this] { m_status->startTest(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_status->stop(); });
    // Close goes through accept() and so does not pass the check in reject(). What holds it back
    // during an index run is that refresh() disables the button.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    // With an interval of 0 the timer fires once per turn of the event loop. refreshList() starts
    // it after filling the grid, and loadMoreThumbnails() stops it when the last tile has its
    // image.
    m_thumbnailTimer = new QTimer(this);
    m_thumbnailTimer->setInterval(0);
    connect(m_thumbnailTimer, &QTimer::timeout, this, &VisualSearchStatusDialog::loadMoreThumbnails);

    // The first refresh() has to come last: it writes to nearly all the widgets above and may
    // start the thumbnail timer through refreshList().
    connect(m_status.get(), &VisualSearchStatus::changed, this, &VisualSearchStatusDialog::refresh);
    refresh();
}

VisualSearchStatusDialog::~VisualSearchStatusDialog() = default;

// Escape and the window's close button both end up here. Returning without calling the base leaves
// the dialog open, and Qt then ignores the close event.
void VisualSearchStatusDialog::reject()
{
    if (m_status->isIndexing)
        return; // Close is disabled while an index run is under way
    QDialog::reject();
}

// Redraws from the state alone and keeps no decisions of its own, so it can run any number of
// times and in any state. Optional values such as indexProgress and finalResult are tested before
// they are read.
void VisualSearchStatusDialog::refresh()
{
    const VisualSearchStatus &s = *m_status;
    m_background->setText(s.backgroundLine());
    const bool showProgress = s.isIndexing || s.indexProgress.has_value();
    m_indexProgress->setVisible(showProgress);
    // Without progress, or with a total of 0, the bar runs as a busy indicator. Otherwise the
    // range is set before the value, because QProgressBar ignores a value outside its range; with
    // a total of 200 and 50 done it stands at a quarter.
    if (!s.indexProgress || s.indexProgress->total == 0) {
        m_indexProgress->setRange(0, 0);
    } else {
        m_indexProgress->setRange(0, s.indexProgress->total);
        m_indexProgress->setValue(s.indexProgress->done);
    }
    m_indexStatus->setText(s.indexStatus);
    m_counts->setVisible(s.indexProgress.has_value());
    if (s.indexProgress)
        m_counts->setText(
            QStringLiteral("Indexed: %1   Failed: %2").arg(s.indexProgress->indexed).arg(s.indexProgress->failed));
    // A missing model counts as busy here, so the query, the search button and the similarity box
    // stay disabled for as long as it is missing.
    const bool busy = s.isIndexing || s.isSearching || s.modelMissing;
    m_query->setEnabled(!busy);
    m_search->setEnabled(!busy);
    m_minimum->setEnabled(!busy);
    // findData() returns -1 when no row holds the state's value. The max then selects row 0,
    // Broad, on screen only; the state keeps its number.
    m_minimum->setCurrentIndex(std::max(0, m_minimum->findData(s.minimumSimilarity)));
    m_searchProgress->setVisible(s.isSearching);
    m_searchMessage->setVisible(!s.searchMessage.isEmpty());
    m_searchMessage->setText(s.searchMessage);

    m_indexedChip->setText(QStringLiteral("Indexed Photos (%1)").arg(s.indexedPaths.size()));
    m_indexedChip->setChecked(s.showIndexedList);
    m_failuresChip->setText(QStringLiteral("Failed Photos (%1)").arg(s.failures.size()));
    m_failuresChip->setChecked(s.showFailures);
    m_resultsChip->setText(QStringLiteral("Search Results (%1)").arg(s.searchResults.size()));
    m_resultsChip->setChecked(!s.showIndexedList);
    m_reload->setEnabled(!s.isLoadingIndexed);

    // Failures are tested before the indexed list, in the same order as in refreshList(), so that
    // the message and the visible page agree.
    if (s.showFailures)
        m_listMessage->setText(
            s.failures.isEmpty()
                ? QStringLiteral("No recorded failures. Earlier failures cannot be reconstructed; run another batch to "
                                 "capture their reasons.")
                : QStringLiteral("Saved failure report: %1 photos. Retry only these photos without reprocessing "
                                 "successes.")
                      .arg(s.failures.size()));
    else
        m_listMessage->setText(s.indexedListMessage);
    m_listMessage->setVisible(s.showFailures || s.showIndexedList);
    refreshList();

    m_final->setVisible(s.finalResult.has_value());
    if (s.finalResult)
        m_final->setText(
            QStringLiteral("Final: %1 indexed, %2 failed.").arg(s.finalResult->indexed).arg(s.finalResult->failed));

    // During an index run the first three actions are hidden, leaving Stop and a disabled Close.
    // Outside a run Stop disappears, and Retry shows only when there are failures to retry.
    m_pause->setVisible(!s.isIndexing);
    m_pause->setText(s.backgroundPaused() ? QStringLiteral("Resume background") : QStringLiteral("Pause background"));
    m_retry->setVisible(!s.isIndexing && !s.failures.isEmpty());
    m_retry->setText(QStringLiteral("Retry failed (%1)").arg(s.failures.size()));
    m_indexAll->setVisible(!s.isIndexing);
    m_indexAll->setEnabled(!s.modelMissing);
    m_retry->setEnabled(!s.modelMissing);
    m_stop->setVisible(s.isIndexing);
    m_close->setEnabled(!s.isIndexing);
}

// Since refresh() runs on every change, including plain progress, each page remembers what it last
// drew. Without that, the lists would lose their scroll position and decode their thumbnails again
// each time.
void VisualSearchStatusDialog::refreshList()
{
    const VisualSearchStatus &s = *m_status;
    if (s.showFailures) {
        m_list->setCurrentWidget(m_failureList);
        QString html;
        // The three values are escaped because file names and error texts may contain markup
        // characters. Passing them in one arg() call also matters: a name containing %2 is not
        // taken for a placeholder.
        for (const auto &[path, error] : s.failures.entries())
            html += QStringLiteral("<p><b>%1</b><br>%2<br>%3</p>")
                        .arg(QFileInfo(path).fileName().toHtmlEscaped(), error.toHtmlEscaped(), path.toHtmlEscaped());
        // The key starts out empty, as the browser does, so an empty report needs no first draw.
        if (html != m_shownFailuresKey) {
            m_shownFailuresKey = html;
            m_failureList->setHtml(html);
        }
        return;
    }
    if (s.showIndexedList) {
        m_list->setCurrentWidget(m_indexedGrid);
        // The whole list is compared, order included, so added, removed or reordered paths all
        // rebuild the grid.
        if (s.indexedPaths != m_shownIndexed) {
            m_shownIndexed = s.indexedPaths;
            m_indexedGrid->clear();
            for (const QString &path : s.indexedPaths) {
                // Passing the grid to the constructor appends the item. The tool tip is more than
                // a hint: loadMoreThumbnails() reads the full path back from it.
                auto *item = new QListWidgetItem(QFileInfo(path).fileName(), m_indexedGrid);
                item->setToolTip(path);
                item->setSizeHint(QSize(kGridTileWidth, int(kGridTileWidth / 0.83)));
            }
            // The count starts again at 0 even if the timer is still busy with the previous list,
            // since clear() removed those items. With an empty list the timer fires once and
            // stops.
            m_nextThumbnail = 0;
            m_thumbnailTimer->start();
        }
        return;
    }
    // The old rows and their key stay in m_resultList, so if the same results return they are
    // shown without a rebuild.
    if (s.searchResults.isEmpty()) {
        m_list->setCurrentWidget(m_resultsEmpty);
        m_resultsEmpty->setText(s.searchMessage.isEmpty() ? QStringLiteral("Enter a description and click Search.")
                                                          : s.searchMessage);
        return;
    }
    m_list->setCurrentWidget(m_resultList);
    // One line per match with path and score. QString::number() keeps six significant digits by
    // default, finer than the three decimals shown, so a visible change of score rebuilds the
    // rows.
    QString key;
    for (const VisualSearchMatch &match : s.searchResults)
        key += match.filePath + QString::number(match.score) + u'\n';
    if (key == m_shownResultsKey)
        return;
    m_shownResultsKey = key;
    m_resultList->clear();
    for (const VisualSearchMatch &match : s.searchResults) {
        auto *item = new QListWidgetItem(m_resultList);
        item->setText(QStringLiteral("%1\nSimilarity: %2")
                          .arg(QFileInfo(match.filePath).fileName(), QString::number(match.score, 'f', 3)));
        // Result images are decoded here directly and not through the timer, so the rows appear
        // complete.
        item->setIcon(QIcon(coverThumbnail(match.filePath, QSize(54, 54), 108)));
        item->setToolTip(match.filePath);
    }
}

// Continues at m_nextThumbnail, which survives between calls. A grid of 20 tiles takes four turns
// of 6, 6, 6 and 2; the last one reaches the count and stops the timer.
void VisualSearchStatusDialog::loadMoreThumbnails()
{
    // A few tiles per turn of the event loop, so the dialog stays responsive.
    for (int n = 0; n < 6 && m_nextThumbnail < m_indexedGrid->count(); ++n, ++m_nextThumbnail) {
        QListWidgetItem *item = m_indexedGrid->item(m_nextThumbnail);
        item->setIcon(QIcon(coverThumbnail(item->toolTip(), QSize(kGridTileWidth, kGridImageHeight), 180)));
    }
    if (m_nextThumbnail >= m_indexedGrid->count())
        m_thumbnailTimer->stop();
}
