/*
 * Draws the video library from one VideosScreenState and turns clicks, keys and searches into
 * changes of that state. Control runs in a circle: a handler changes the state, often through
 * video_browsing, and a rebuild reads it back into new widgets. Handlers call rebuildNow()
 * directly or scheduleRebuild(), which folds several requests into one pass. Each pass fills
 * m_visible before it builds the library, and the selection and batch operations work on that same
 * list. The banner and search panel live on between passes, while the health panel and everything
 * below the search are replaced. Slow work answers through callbacks that check whether the page
 * still exists.
 */
#include "screens/videos/videos_page.h"

#include "models/video_paths.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_source_brand_icon.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_dialogs.h"
#include "screens/videos/video_duplicate_dialogs.h"
#include "screens/videos/video_tiles.h"
#include "screens/videos/video_trash_dialog.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGoldColor = QColor::fromRgba(page_style::kGold);
const QColor kGreen(0x8F, 0xCB, 0x78);

// Exactly 1 takes the first word; 0 takes the second, like the larger numbers. The words are read
// as Latin-1.
QString plural(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QFrame *panelFrame(QWidget *parent)
{
    return page_style::card(parent, 6);
}

// The frame of a side panel: a 37-high header with a short gold rule, the title in small
// gold capitals and an optional control at its right end, then the content.
QFrame *sidePanel(const QString &title, QWidget *trailing, QWidget *parent, QVBoxLayout **content)
{
    QFrame *frame = panelFrame(parent);
    frame->setObjectName(QStringLiteral("videoSidePanel"));
    frame->setProperty("title", title);
    // Handed back through content, so rows the caller adds land straight below the header. The
    // content pointer must not be null.
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 0, 12, 10);
    layout->setSpacing(2);
    auto *header = new QWidget(frame);
    header->setFixedHeight(37);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *rule = new QFrame(header);
    rule->setFixedSize(14, 2);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(kGoldColor)));
    row->addWidget(rule);
    row->addWidget(page_style::heading(title, header));
    row->addStretch(1);
    // The control may arrive without a parent, as the one from buildSourcesPanel() does; from here
    // on the header owns it. Null leaves the title alone in the header.
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing);
    }
    layout->addWidget(header);
    *content = layout;
    return frame;
}

// A row of a side panel: a gold dot, the label, the value in gold, and a chevron when it acts.
QWidget *sideRow(const QString &label, const std::function<void()> &onTap, const QString &value, QWidget *parent)
{
    auto *row = new ClickableFrame(parent);
    row->setObjectName(QStringLiteral("videoSideRow"));
    row->setProperty("label", label);
    // An empty function converts to false. That one test decides the cursor, keyboard focus, text
    // colour, chevron and click connection, so a caller switches a row off by passing no function.
    row->setProperty("actionable", bool(onTap));
    row->setCursor(onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setFocusPolicy(onTap ? Qt::StrongFocus : Qt::NoFocus);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(2, 7, 2, 7);
    line->setSpacing(8);
    auto *dot = new QFrame(row);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(page_style::css(kGoldColor)));
    line->addWidget(dot);
    QLabel *text = page_style::label(label, 13, QFont::Normal, onTap ? kIvory : kGrey, false, row);
    text->setMinimumWidth(40);
    // With the Ignored policy a long label does not widen the side panel; it is cut down to the
    // room that is left, but not below 40 pixels.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    // Tests for null, not for empty: QString() leaves the value out, while a count of zero arrives
    // as "0" and is shown.
    if (!value.isNull())
        line->addWidget(page_style::label(value, 13, QFont::DemiBold, kGoldColor, false, row));
    if (onTap) {
        line->addWidget(page_style::iconLabel(PageIcon::ChevronRight, 14, kGrey, row));
        QObject::connect(row, &ClickableFrame::clicked, row, onTap);
    }
    return row;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Builds the frame that outlives the rebuilds. The state is created first because the connections
// and rebuildNow() use it, and it belongs to the page as a child. The stack's order matters: index
// 0 is the loading indicator and index 1 the page proper, and rebuildNow() switches by these
// numbers.
VideosPage::VideosPage(QWidget *parent) : QWidget(parent), m_state(new VideosScreenState(this))
{
    setObjectName(QStringLiteral("videosPage"));
    // The page itself must be able to take the focus, or keyPressEvent() would not see Ctrl+A and
    // Escape after a click on a tile.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto *loading = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new QProgressBar(loading);
    spinner->setObjectName(QStringLiteral("videosLoading"));
    // A range from 0 to 0 turns QProgressBar into a moving busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(loading);

    auto *main = new QWidget(m_stack);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // Sits above the scroll area rather than inside it, so the scan notice and its Cancel button
    // stay in view while the user scrolls. rebuildNow() shows it during a scan.
    m_strip = new QWidget(main);
    m_strip->setFixedHeight(24);
    auto *strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(14, 0, 14, 0);
    strip->addStretch(1);
    m_stripText = page_style::label(QStringLiteral("Checking for video changes…"), 11, QFont::Normal, kGrey, false,
                                    m_strip);
    m_stripText->setObjectName(QStringLiteral("videosScanning"));
    strip->addWidget(m_stripText);
    auto *stop = new QToolButton(m_strip);
    stop->setObjectName(QStringLiteral("videosScanCancel"));
    stop->setText(QStringLiteral("Cancel"));
    stop->setAutoRaise(true);
    connect(stop, &QToolButton::clicked, m_state, &VideosScreenState::cancelScan);
    strip->addWidget(stop);
    mainLayout->addWidget(m_strip);
    m_scroll = new QScrollArea(main);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // No sideways scrolling: rebuildNow() works out the panel widths from the page's width, so the
    // content is made to fit.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    mainLayout->addWidget(m_scroll, 1);
    m_stack->addWidget(main);

    // Built without a parent; the first rebuildNow() below puts it in place. It must exist by
    // then, because syncSearchPanel() writes to its fields.
    m_searchPanel = buildSearchPanel();

    // Goes through scheduleRebuild(), so a burst of changed signals costs one rebuild. The signals
    // are connected before load() is called, so that nothing it emits is missed.
    connect(m_state, &VideosScreenState::changed, this, &VideosPage::scheduleRebuild);
    connect(m_state, &VideosScreenState::message, this,
            [this](const QString &text, int milliseconds) { showMessage(text, milliseconds); });
    connect(m_state, &VideosScreenState::undoMessage, this,
            [this](const QString &text, const QString &from, const QString &to) {
                // The message bar belongs to the window and can outlive this page, so the UNDO
                // action checks the pointer first. It carries its own from and to, and thus undoes
                // the move its text speaks of even when a later one has been recorded since.
                QPointer<VideosPage> self(this);
                if (QuenmoorMessageBar *bar = QuenmoorMessageBar::of(this)) {
                    bar->showActionMessage(text, QStringLiteral("UNDO"), [self, from, to] {
                        if (self)
                            self->m_state->undoLastVideoMove(from, to);
                    });
                } else {
                    showMessage(text, 30000);
                }
            });
    // Gives the page its first content from the still unloaded state, before load() starts to
    // change it.
    rebuildNow();
    m_state->load();
    // Waits for the event loop, since a page still under construction has not been placed in its
    // window by the caller.
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

VideosPage::~VideosPage()
{
    // The state still exists here: as a child of the page it is deleted afterwards, by the base
    // class destructor.
    m_state->dispose();
}

void VideosPage::showMessage(const QString &text, int milliseconds)
{
    // The window's bar shows a message for four seconds; the longer ones (a failed file
    // operation, a move back) stay until they are dismissed.
    if (milliseconds > QuenmoorMessageBar::kDisplayMs) {
        if (QuenmoorMessageBar *bar = QuenmoorMessageBar::of(this)) {
            bar->showLastingMessage(text);
            return;
        }
    }
    // Reached by messages no longer than kDisplayMs, the limit itself included, and by longer ones
    // when the window has no message bar.
    page_messages::show(this, text, milliseconds);
}

// Makes a button whose menu writes the picked key straight into choice. The menu keeps the address
// of choice, so the argument has to be a field that lives longer than the button, not a local
// variable. The check marks are set once, while building; they stay right because a pick leads to
// a rebuild and so to a new button.
QToolButton *VideosPage::choiceButton(QWidget *parent, const QString &objectName, const QString &text,
                                      const QString &toolTip, QString &choice,
                                      const QList<std::pair<QString, QString>> &entries)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    QString *target = &choice; // a field of the page's state, which outlives the button
    for (const auto &[label, key] : entries) {
        if (label.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(label);
        action->setCheckable(true);
        action->setChecked(*target == key);
        // The key is copied into the closure, as the entries list is gone when the menu is used.
        // The rebuild is scheduled, not run here, because it replaces the button that this menu
        // belongs to.
        connect(action, &QAction::triggered, this, [this, target, key = key] {
            *target = key;
            scheduleRebuild();
        });
    }
    button->setMenu(menu);
    return button;
}

// Merges requests: the first one sets the flag and starts a zero timer, and later ones return
// until a rebuild has cleared the flag. Ten calls in one handler therefore give one rebuild.
void VideosPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow() may have run since the timer was started. It clears the flag, and
        // the timer then has nothing left to do.
        if (m_rebuildPending)
            rebuildNow();
    });
}

// The panel widths are computed numbers, not left to the layouts, so a new size needs a rebuild.
// Dragging a window edge sends many of these events, hence the merged form.
void VideosPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleRebuild();
}

// Handles select-all and clear-selection for the page. A key is taken when there is something to
// do, and otherwise goes on to the base class, so that Escape without a selection can still serve
// a parent widget.
void VideosPage::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the Command key on macOS as ControlModifier and the Control key there as
    // MetaModifier; either one counts.
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (control && event->key() == Qt::Key_A && !m_visible.isEmpty()) {
        video_browsing::selectAllVisible(*m_state, m_visible);
        scheduleRebuild();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !m_state->selectedVideoKeys.isEmpty()) {
        video_browsing::clearSelection(*m_state);
        scheduleRebuild();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- the frame

void VideosPage::rebuildNow()
{
    // Cleared at the start, not at the end, so that a change signalled during this pass can
    // schedule another one instead of being lost.
    m_rebuildPending = false;
    const VideosScreenState &s = *m_state;
    // 0 and 1 are the positions in which the constructor added the loading indicator and the main
    // page.
    m_stack->setCurrentIndex(s.loading ? 0 : 1);
    m_strip->setVisible(s.scanning);
    syncSearchPanel();
    // Has to precede buildLibraryPanel(), which draws from this list. It stays in place until the
    // next pass, so select-all and range clicks work on the videos the page was last drawn with.
    m_visible = video_browsing::visibleVideos(s);

    // Remembered before the body is exchanged and set again at the end; otherwise a click on a
    // tile far down could throw the user to another place in the list.
    const int scrollPosition = m_scroll->verticalScrollBar()->value();
    // The page's own width: the scroll area is not laid out yet while the loading
    // indicator shows.
    const double available = qMax(320, width() - m_scroll->verticalScrollBar()->sizeHint().width()) - 28.0;
    if (!m_content) {
        // The frame stays for the page's life: the search panel keeps its place (and the
        // keyboard focus) while the parts around it are built again.
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("videosContent"));
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(14, 0, 14, 24);
        column->setSpacing(0);
        m_banner = new VideosBanner(m_content);
        column->addWidget(m_banner);
        column->addSpacing(12);
        // Keeps a fixed place in the column, so an error box can come and go without moving its
        // neighbours to other positions.
        m_errorSlot = new QWidget(m_content);
        auto *errorColumn = new QVBoxLayout(m_errorSlot);
        errorColumn->setContentsMargins(0, 0, 0, 0);
        errorColumn->setSpacing(0);
        column->addWidget(m_errorSlot);
        auto *top = new QWidget(m_content);
        m_topRow = new QBoxLayout(QBoxLayout::LeftToRight, top);
        m_topRow->setContentsMargins(0, 0, 0, 0);
        m_searchPanel->setParent(top);
        m_topRow->addWidget(m_searchPanel);
        column->addWidget(top);
        column->addSpacing(12);
        // QScrollArea wants the widget to have its layout before it is handed over, and it owns
        // the widget from then on.
        m_scroll->setWidget(m_content);
    }
    // The cast holds because the block above gives m_content a QVBoxLayout as its only layout.
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    // The width tested here is what lies between the column's side margins: the page less the
    // scroll bar, at least 320, then less 14 + 14. A page of 1022 with a bar of 14 gives 980; the
    // smallest result is 292.
    m_banner->setFixedHeight(available >= 850 ? 210 : 150);

    // The error box above the panels.
    if (QLayoutItem *item = m_errorSlot->layout()->takeAt(0)) {
        // takeAt hands over the item but not its widget, so both are deleted. Deleting at once is
        // fine here: the box holds an icon and a text, and no click handler of its own can be
        // running.
        delete item->widget();
        delete item;
    }
    // An empty slot is hidden, so a page without an error has no gap between banner and panels.
    m_errorSlot->setVisible(bool(s.error));
    if (s.error) {
        auto *holder = new QWidget(m_errorSlot);
        auto *holderColumn = new QVBoxLayout(holder);
        // The gap of 10 below the box belongs to the holder and disappears together with it.
        holderColumn->setContentsMargins(0, 0, 0, 10);
        QFrame *box = page_style::card(holder, 6, page_style::role(quenmoor::kCardFill), QColor(0xE2, 0x8A, 0x7A), 1);
        box->setObjectName(QStringLiteral("videosError"));
        auto *line = new QHBoxLayout(box);
        line->addWidget(page_style::iconLabel(PageIcon::Feedback, 18, QColor(0xE2, 0x8A, 0x7A), box));
        line->addWidget(page_style::label(*s.error, 13, QFont::Normal, kIvory, true, box), 1);
        holderColumn->addWidget(box);
        m_errorSlot->layout()->addWidget(holder);
    }

    // Health beside search, or above it when narrow.
    const bool wide = available >= 980;
    // Beside each other, the panels share the width less the gap of 12 in the ratio 7 to 4. At 980
    // that is 968 * 7 / 11 = 616 for health and 352 for search. In the narrow layout health gets
    // the whole width.
    const int healthWidth = wide ? int((available - 12) * 7 / 11) : int(available);
    QWidget *health = buildHealth(m_searchPanel->parentWidget(), healthWidth);
    // Null on the first pass. Later the old panel is taken out of the row and deleted directly; it
    // has gauges and labels but no controls whose signals could have led here.
    if (m_health) {
        m_topRow->removeWidget(m_health);
        delete m_health;
    }
    m_health = health;
    // Position 0 puts health before the search panel: on its left in the wide layout, above it in
    // the narrow one.
    m_topRow->insertWidget(0, health);
    m_topRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_topRow->setSpacing(wide ? 12 : 10);
    if (wide) {
        health->setFixedWidth(healthWidth);
        // The search panel gets the remainder rather than its own rounded share, so no pixel is
        // lost: at 1000, health is cut from 628.7 to 628 and search gets 988 - 628 = 360.
        m_searchPanel->setFixedWidth(int(available - 12) - healthWidth);
    } else {
        // Undoes setFixedWidth, which sets both minimum and maximum. The search panel survives the
        // rebuilds, so without this it would keep its narrow fixed width after the window had gone
        // from wide to narrow.
        health->setMinimumWidth(0);
        health->setMaximumWidth(QWIDGETSIZE_MAX);
        m_searchPanel->setMinimumWidth(0);
        m_searchPanel->setMaximumWidth(QWIDGETSIZE_MAX);
    }

    // Everything below the search panel.
    auto *body = new QWidget(m_content);
    body->setObjectName(QStringLiteral("videosBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    if (available >= 900) {
        // A third for the side panels and the rest for the library: 914 gives (914 - 14) / 3 = 300
        // on the left and 914 - 300 - 14 = 600 on the right.
        const double side = (available - 14) / 3.0;
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        auto *left = new QWidget(body);
        left->setFixedWidth(int(side));
        auto *panels = new QVBoxLayout(left);
        panels->setContentsMargins(0, 0, 0, 0);
        panels->setSpacing(10);
        panels->addWidget(buildSourcesPanel(left));
        panels->addWidget(buildReviewPanel(left));
        panels->addWidget(buildQuickActionsPanel(left));
        panels->addStretch(1);
        // Top alignment lets each half keep its own height; otherwise the shorter one would be
        // stretched to match the taller.
        row->addWidget(left, 0, Qt::AlignTop);
        row->addWidget(buildLibraryPanel(body, available - side - 14), 1, Qt::AlignTop);
        bodyColumn->addLayout(row);
    } else {
        bodyColumn->addWidget(buildSourcesPanel(body));
        bodyColumn->addSpacing(10);
        bodyColumn->addWidget(buildReviewPanel(body));
        bodyColumn->addSpacing(10);
        bodyColumn->addWidget(buildQuickActionsPanel(body));
        bodyColumn->addSpacing(12);
        bodyColumn->addWidget(buildLibraryPanel(body, available));
    }
    bodyColumn->addSpacing(18);
    auto *note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(page_style::iconLabel(PageIcon::Shield, 16, kGoldColor, body));
    note->addWidget(page_style::label(QStringLiteral(
                                          "Your collection is yours. Not ours. Videos stay in their original "
                                          "folders. Keldmark Veyra catalogs them in place."),
                                      12, QFont::Normal, kGrey, true, body),
                    1);
    bodyColumn->addLayout(note);
    bodyColumn->addStretch(1);

    if (m_body) {
        delete column->replaceWidget(m_body, body); // the old body's layout item is ours to delete
        // The old body is taken off the page at once but deleted later, because this pass may have
        // been started by a click inside it, for example on a breadcrumb or a folder card.
        // Deleting it here would destroy the sender while its signal is still being delivered.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    } else {
        column->addWidget(body);
    }
    m_body = body;
    // The content must have its new size before the position is set, since the scroll bar cuts a
    // value to its current range. A list that has become shorter leaves the view at its new end.
    m_content->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
}

// ---------------------------------------------------------------- health and search

QWidget *VideosPage::buildHealth(QWidget *parent, double panelWidth)
{
    // Taken from the state anew in each pass; buildReviewPanel() asks the same function, so its
    // gap counts agree with the totals shown here.
    const video_browsing::Health h = video_browsing::health(*m_state);
    QFrame *panel = panelFrame(parent);
    panel->setObjectName(QStringLiteral("videosHealth"));
    panel->setMinimumHeight(108);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *left = new QWidget(panel);
    left->setFixedWidth(220);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(page_style::heading(QStringLiteral("VIDEO COLLECTION"), left));
    auto *stats = new QHBoxLayout;
    const auto collectionStat = [left](const QString &value, const QString &label) {
        auto *box = new QWidget(left);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 4, 0, 0);
        v->setSpacing(0);
        QLabel *number = page_style::label(value, 28, QFont::Bold, kIvory, false, box);
        number->setObjectName(QStringLiteral("videoStat"));
        v->addWidget(number);
        v->addWidget(page_style::label(label.toUpper(), 10, QFont::DemiBold, kGrey, true, box));
        return box;
    };
    stats->addWidget(collectionStat(QString::number(h.videos), QStringLiteral("Videos")));
    stats->addWidget(collectionStat(QString::number(h.people), QStringLiteral("People Identified")));
    leftColumn->addLayout(stats);
    leftColumn->addStretch(1);
    row->addWidget(left);
    auto *divider = new QFrame(panel);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(page_style::gold(0.2))));
    row->addWidget(divider);
    auto *right = new QVBoxLayout;
    right->addWidget(page_style::heading(QStringLiteral("ORGANIZATION"), panel));
    auto *gauges = new QHBoxLayout;
    // This stretch, the one after the large gauge and the one after each small gauge make six
    // equal gaps around five gauges, so they spread evenly over whatever width is left.
    gauges->addStretch(1);
    gauges->addWidget(new VideoGauge(QStringLiteral("OVERALL"), h.overallPercent, 60, true, panel));
    gauges->addStretch(1);
    for (const auto &[label, value] :
         {std::pair{QStringLiteral("People"), h.peoplePercent}, std::pair{QStringLiteral("Dates"), h.datesPercent},
          std::pair{QStringLiteral("Locations"), h.locationsPercent},
          std::pair{QStringLiteral("Descriptions"), h.descriptionsPercent}}) {
        gauges->addWidget(new VideoGauge(label, value, 54, false, panel));
        gauges->addStretch(1);
    }
    right->addLayout(gauges);
    row->addLayout(right, 1);
    return panel;
}

// Called once, from the constructor. The panel is kept through the rebuilds so that the field
// being typed in keeps its focus and cursor; syncSearchPanel() brings it in line with the state
// instead.
QWidget *VideosPage::buildSearchPanel()
{
    QFrame *panel = panelFrame(nullptr);
    panel->setObjectName(QStringLiteral("videosSearch"));
    // The width comes from rebuildNow(), so the panel's contents must not demand one of their own.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto *field = new QWidget(panel);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(6);
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("videosSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search your videos…"));
    m_search->addAction(pageIcon(PageIcon::Search, kGrey), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; background: %2; }")
            .arg(page_style::css(page_style::gold(0.45)), page_style::css(page_style::role(quenmoor::kInputFill))));
    fieldRow->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(field);
    m_clearSearch->setObjectName(QStringLiteral("videosSearchClear"));
    m_clearSearch->setIcon(pageIcon(PageIcon::Clear, kGrey));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->hide();
    fieldRow->addWidget(m_clearSearch);
    column->addWidget(field);
    // textChanged also fires when the program sets the text. The m_syncing test stops
    // syncSearchPanel() from starting a rebuild within a rebuild. For real typing the pass runs
    // directly, which is possible because it leaves this field in place.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_syncing)
            return;
        m_state->searchQuery = text;
        m_clearSearch->setVisible(!text.isEmpty());
        rebuildNow();
    });
    // clear() emits textChanged, so the handler above empties the query, hides this button and
    // rebuilds; nothing more is needed here.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_search->clear(); });

    auto *drops = new QHBoxLayout;
    drops->setSpacing(10);
    const auto labelled = [panel](PageIcon icon, const QString &label, QComboBox *combo) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *caption = new QHBoxLayout;
        caption->setSpacing(4);
        caption->addWidget(page_style::iconLabel(icon, 12, kGrey, panel));
        caption->addWidget(page_style::label(label, 11, QFont::DemiBold, kGrey, false, panel));
        caption->addStretch(1);
        box->addLayout(caption);
        box->addWidget(combo);
        return box;
    };
    m_source = new QComboBox(panel);
    m_source->setObjectName(QStringLiteral("videosSourceChoice"));
    // The box is sized for about eight characters instead of its longest entry, so a long source
    // name cannot push the panel wider.
    m_source->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_source->setMinimumContentsLength(8);
    m_sort = new QComboBox(panel);
    m_sort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sort->setMinimumContentsLength(8);
    m_sort->setObjectName(QStringLiteral("videosSortChoice"));
    // The visible text is for the user, while the key is what goes into videoSort. The Sort menu
    // in buildLibraryPanel() writes the same five keys, so either control can show a choice made
    // in the other. The labels hold an en dash and are therefore read as UTF-8.
    for (const auto &[label, key] : {std::pair{"Newest first", "date_newest"}, std::pair{"Oldest first", "date_oldest"},
                                     std::pair{"Name A–Z", "name_az"}, std::pair{"Name Z–A", "name_za"},
                                     std::pair{"Largest first", "size_largest"}})
        m_sort->addItem(QString::fromUtf8(label), QString::fromLatin1(key));
    drops->addLayout(labelled(PageIcon::Folder, QStringLiteral("Source"), m_source), 1);
    drops->addLayout(labelled(PageIcon::Filter, QStringLiteral("Sort"), m_sort), 1);
    column->addLayout(drops);
    // activated reports choices made by the user, unlike currentIndexChanged, so refilling the
    // list in syncSearchPanel() does not come back here as a choice.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        const QString value = m_source->itemData(index).toString();
        // "All Sources" carries an empty root, which becomes nullopt: no source is selected.
        video_browsing::chooseSource(*m_state, value.isEmpty() ? std::nullopt : std::optional<QString>(value));
        rebuildNow();
    });
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        m_state->videoSort = m_sort->itemData(index).toString();
        rebuildNow();
    });
    return panel;
}

// Copies the state into the search panel during each rebuild. m_syncing is raised for the whole
// copy and lowered at the end; an early return added in between would leave the search field dead,
// because its handler ignores text while the flag is set.
void VideosPage::syncSearchPanel()
{
    m_syncing = true;
    const VideosScreenState &s = *m_state;
    // Set on a difference only. setText moves the cursor to the end, so setting the same text
    // after each keystroke would make it jump for someone typing in the middle of a word.
    if (m_search->text() != s.searchQuery)
        m_search->setText(s.searchQuery);
    m_clearSearch->setVisible(!s.searchQuery.isEmpty());
    m_source->clear();
    m_source->addItem(QStringLiteral("All Sources"), QString());
    // Stays 0, "All Sources", when no source is selected or the selected root is not among the
    // entries. A match takes the index of the entry just added.
    int current = 0;
    for (const SqlRow &source : s.mediaSources) {
        const QString root = source.text(u"root_path").trimmed();
        const QString name = source.text(u"display_name").trimmed();
        m_source->addItem(name.isEmpty() ? QStringLiteral("Media Source") : name, root);
        if (s.selectedSourceRoot && !root.isEmpty() && root == *s.selectedSourceRoot)
            current = m_source->count() - 1;
    }
    m_source->setCurrentIndex(current);
    // findData gives -1 for a key that is not in the list; the box then shows its first entry, and
    // the state keeps its key.
    m_sort->setCurrentIndex(qMax(0, m_sort->findData(s.videoSort)));
    m_syncing = false;
}

// ---------------------------------------------------------------- side panels

QWidget *VideosPage::buildSourcesPanel(QWidget *parent)
{
    // Created without a parent, because sidePanel() puts it into its header. It is disabled for
    // the length of a scan; the rebuild after the scan makes an enabled one.
    auto *add = new QToolButton;
    add->setObjectName(QStringLiteral("videosAddSource"));
    add->setText(QStringLiteral("Add Source"));
    add->setIcon(pageIcon(PageIcon::Add, kGoldColor));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setEnabled(!m_state->scanning);
    connect(add, &QToolButton::clicked, this, &VideosPage::addMediaSource);
    QVBoxLayout *content = nullptr;
    QFrame *panel = sidePanel(QStringLiteral("VIDEO SOURCES"), add, parent, &content);
    // Counted once for the whole panel and looked up per row; a root that is not in the table
    // shows 0.
    const QHash<QString, int> counts = video_browsing::sourceCounts(*m_state);
    for (const SqlRow &source : m_state->mediaSources) {
        const QString root = source.text(u"root_path").trimmed();
        const QString name = source.value(u"display_name").isNull() ? QStringLiteral("Media Source")
                                                                    : source.text(u"display_name").trimmed();
        const QString type = source.text(u"source_type").trimmed();
        const bool selected = m_state->selectedSourceRoot && video_paths::samePath(root, *m_state->selectedSourceRoot);
        auto *row = new ClickableFrame(panel);
        row->setObjectName(QStringLiteral("videoSourceRow"));
        row->setProperty("root", root);
        row->setProperty("selected", selected);
        row->setCursor(root.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // The rule names the row by its object name, so the tint applies to the row itself and is
        // not taken over by the labels inside it.
        row->setStyleSheet(selected ? QStringLiteral("#videoSourceRow { background: %1; border-radius: 4px; }")
                                          .arg(page_style::css(page_style::gold(0.1)))
                                    : QString());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(8);
        auto *brand = new PhotoSourceBrandIcon(type, name, 18, row);
        brand->setObjectName(QStringLiteral("videoSourceBrand"));
        line->addWidget(brand);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *title = page_style::label(name, 13, QFont::DemiBold, kIvory, false, row);
        // Lets a long name be cut at the panel's edge instead of widening the column. The path
        // below gets the same policy, with its full text in the tool tip.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        if (!root.isEmpty()) {
            QLabel *path = page_style::label(root, 10, QFont::Normal, quenmoor::withOpacity(quenmoor::kGreyBlue, 0.7),
                                             false, row);
            path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            path->setToolTip(root);
            texts->addWidget(path);
        }
        line->addLayout(texts, 1);
        line->addWidget(page_style::iconLabel(PageIcon::Check, 14, kGreen, row));
        line->addWidget(
            page_style::label(QString::number(counts.value(root, 0)), 13, QFont::DemiBold, kGoldColor, false, row));
        // The root is captured by value, since the list of sources may be replaced while the row
        // is on screen. A source without a root path cannot be chosen, which matches the arrow
        // cursor it was given above.
        connect(row, &ClickableFrame::clicked, this, [this, root] {
            if (root.isEmpty())
                return;
            video_browsing::tapSourceRow(*m_state, root);
            rebuildNow();
        });
        content->addWidget(row);
    }
    return panel;
}

// The gap rows are differences from the total: 40 videos of which 25 have a date show 15 under "No
// Date". They pass no function, so sideRow() draws them as plain information.
QWidget *VideosPage::buildReviewPanel(QWidget *parent)
{
    QVBoxLayout *content = nullptr;
    QFrame *panel = sidePanel(QStringLiteral("REVIEW & ORGANIZE"), nullptr, parent, &content);
    const video_browsing::Health h = video_browsing::health(*m_state);
    // Left empty during a scan, which makes the row inert. The rebuild at the end of the scan
    // builds it with its action again.
    std::function<void()> review;
    if (!m_state->scanning)
        review = [this] { reviewExactVideoDuplicates(); };
    content->addWidget(sideRow(QStringLiteral("Review Exact Duplicates"), review, QString(), panel));
    content->addWidget(sideRow(QStringLiteral("No People"), {}, QString::number(h.videos - h.people), panel));
    content->addWidget(sideRow(QStringLiteral("No Date"), {}, QString::number(h.videos - h.dates), panel));
    content->addWidget(sideRow(QStringLiteral("No Location"), {}, QString::number(h.videos - h.locations), panel));
    content->addWidget(
        sideRow(QStringLiteral("No Description"), {}, QString::number(h.videos - h.descriptions), panel));
    return panel;
}

QWidget *VideosPage::buildQuickActionsPanel(QWidget *parent)
{
    QVBoxLayout *content = nullptr;
    QFrame *panel = sidePanel(QStringLiteral("QUICK ACTIONS"), nullptr, parent, &content);
    const bool scanning = m_state->scanning;
    // Offered when both ends of the last move are known, since the undo needs the pair.
    if (m_state->lastMoveFrom && m_state->lastMoveTo)
        content->addWidget(sideRow(
            QStringLiteral("Undo Last Video Move / Rename"),
            scanning ? std::function<void()>() : [this] { undoLastVideoMove(); }, QString(), panel));
    // While a scan runs, the empty function turns the row off. It is spelled out as std::function
    // so that the conditional has a type the lambda can convert to.
    content->addWidget(sideRow(
        QStringLiteral("Rescan Videos"), scanning ? std::function<void()>() : [this] { m_state->scanSources(); },
        QString(), panel));
    content->addWidget(sideRow(
        QStringLiteral("Add Video Source"), [this] { addMediaSource(); }, QString(), panel));
    content->addWidget(sideRow(
        QStringLiteral("Video Trash"), [this] { openVideoTrash(); }, QString(), panel));
    return panel;
}

// ---------------------------------------------------------------- the library

QWidget *VideosPage::buildBreadcrumbs(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("videoBreadcrumbs"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(4);
    QPushButton *home = smallButton(QStringLiteral("Videos"), bar);
    home->setObjectName(QStringLiteral("videoCrumbHome"));
    home->setIcon(pageIcon(PageIcon::Home, kGoldColor));
    home->setFlat(true);
    connect(home, &QPushButton::clicked, this, [this] {
        video_browsing::breadcrumbHome(*m_state);
        rebuildNow();
    });
    row->addWidget(home);
    // Asked for anew on each pass, so the bar follows the state after a step into or out of a
    // folder.
    const QStringList crumbs = video_browsing::breadcrumbs(*m_state);
    for (int i = 0; i < crumbs.size(); ++i) {
        row->addWidget(page_style::iconLabel(PageIcon::ChevronRight, 12, kGrey, bar));
        QPushButton *crumb = smallButton(crumbs.at(i), bar);
        crumb->setObjectName(QStringLiteral("videoCrumb"));
        crumb->setFlat(true);
        // The position counts from the first crumb after the home button: in Videos > Trips >
        // Summer, "Trips" is 0 and "Summer" is 1. breadcrumbAt() therefore relies on the order in
        // which breadcrumbs() listed them.
        connect(crumb, &QPushButton::clicked, this, [this, i] {
            video_browsing::breadcrumbAt(*m_state, i);
            rebuildNow();
        });
        row->addWidget(crumb);
    }
    row->addStretch(1);
    return bar;
}

// Takes the place of the grid or the folder cards when the library has no videos and no scan is
// running; its button starts the same folder choice as the side panel.
QWidget *VideosPage::buildEmptyState(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("videosEmptyState"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 30, 0, 30);
    column->setSpacing(10);
    auto *icon = new QLabel(box);
    // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on scaled displays.
    icon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("video_library"), kGoldColor, 64, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel *heading = page_style::label(QStringLiteral("No videos found yet"), 18, QFont::Bold, kIvory, false, box);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *line = page_style::label(QStringLiteral("Add any folder containing videos. It can also contain photos."),
                                     13, QFont::Normal, kGrey, true, box);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    QPushButton *add = smallButton(QStringLiteral("Add Media Source"), box);
    add->setObjectName(QStringLiteral("videosAddMediaSource"));
    add->setProperty("buttonStyle", "filled");
    add->setIcon(quenmoorIcons::icon(QStringLiteral("link"), QColor::fromRgba(quenmoor::kOnGold), 16));
    connect(add, &QPushButton::clicked, this, &VideosPage::addMediaSource);
    column->addWidget(add, 0, Qt::AlignCenter);
    return box;
}

// Stacks breadcrumbs, header, selection tools and then one of three contents: empty state, grid or
// folder cards. The width is passed in because tiles are sized before Qt has laid out the new
// panel, whose own width cannot be used yet.
QWidget *VideosPage::buildLibraryPanel(QWidget *parent, double width)
{
    VideosScreenState &s = *m_state;
    QFrame *panel = panelFrame(parent);
    panel->setObjectName(QStringLiteral("videosLibrary"));
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(0);
    // Takes off the side margins of 14 + 14 set above: a panel of 600 leaves 572 for tiles.
    const double inner = width - 28;
    if (video_browsing::showsBreadcrumbs(s))
        column->addWidget(buildBreadcrumbs(panel));
    const bool grid = video_browsing::showsGrid(s);
    // Needed for the folder count in the header, so it stays empty in grid mode.
    // buildVideoFolders() groups the same m_visible again, and the number of cards thus agrees
    // with the count.
    const QList<video_browsing::FolderGroup> groups = grid ? QList<video_browsing::FolderGroup>()
                                                           : video_browsing::folderGroups(m_visible);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel *title = page_style::heading(grid ? video_browsing::gridTitle(s) : QStringLiteral("VIDEOS & FOLDERS"),
                                        panel);
    title->setObjectName(QStringLiteral("videosLibraryTitle"));
    header->addWidget(title);
    header->addStretch(1);
    if (grid) {
        QLabel *count = page_style::label(plural(int(m_visible.size()), "videos", "videos"), 12, QFont::Normal, kGrey,
                                          false, panel);
        count->setText(QStringLiteral("%1 videos").arg(m_visible.size()));
        count->setObjectName(QStringLiteral("videosCount"));
        header->addWidget(count);
        // The two menus belong to an opened folder. They write to videoFilter and videoSort in the
        // state, and a sort picked here shows up in the search panel's box on the next rebuild.
        if (!s.currentFolder.isEmpty()) {
            // An empty text is a separator.
            header->addWidget(choiceButton(panel, QStringLiteral("videosFilterMenu"),
                                           video_browsing::filterButtonText(s.videoFilter),
                                           QStringLiteral("Filter this folder"), m_state->videoFilter,
                                           {{QStringLiteral("All videos"), QStringLiteral("all")},
                                            {},
                                            {QStringLiteral("No people"), QStringLiteral("no_people")},
                                            {QStringLiteral("No date"), QStringLiteral("no_date")},
                                            {QStringLiteral("No location"), QStringLiteral("no_location")},
                                            {QStringLiteral("No description"), QStringLiteral("no_description")}}));
            header->addWidget(choiceButton(panel, QStringLiteral("videosSortMenu"),
                                           video_browsing::sortButtonText(s.videoSort),
                                           QStringLiteral("Sort this folder"), m_state->videoSort,
                                           {{QStringLiteral("Date: Newest First"), QStringLiteral("date_newest")},
                                            {QStringLiteral("Date: Oldest First"), QStringLiteral("date_oldest")},
                                            {},
                                            {QStringLiteral("Name: A–Z"), QStringLiteral("name_az")},
                                            {QStringLiteral("Name: Z–A"), QStringLiteral("name_za")},
                                            {QStringLiteral("Largest First"), QStringLiteral("size_largest")}}));
        }
    } else {
        header->addWidget(
            page_style::label(QStringLiteral("%1 folders").arg(groups.size()), 12, QFont::Normal, kGrey, false, panel));
        QPushButton *all = smallButton(QStringLiteral("View All Videos"), panel);
        all->setObjectName(QStringLiteral("videosViewAll"));
        connect(all, &QPushButton::clicked, this, [this] {
            video_browsing::viewAllVideos(*m_state);
            rebuildNow();
        });
        header->addWidget(all);
    }
    column->addLayout(header);
    // The tools come with the first selected video and go with the last. They are left out of the
    // folder view, which has no tiles to select.
    if (grid && !s.selectedVideoKeys.isEmpty()) {
        auto *toolsBox = new QWidget(panel);
        toolsBox->setObjectName(QStringLiteral("videosSelectionTools"));
        QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The flow layout breaks its buttons into more rows as the panel gets narrower. Without
        // this flag the parent layout would not ask for the height that belongs to a width, and
        // wrapped rows could be cut off.
        wrapping.setHeightForWidth(true);
        toolsBox->setSizePolicy(wrapping);
        auto *tools = new FlowLayout(toolsBox, 8, 6);
        tools->setContentsMargins(0, 0, 0, 0);
        QPushButton *selectAll = smallButton(QStringLiteral("Select All"), panel);
        selectAll->setObjectName(QStringLiteral("videosSelectAll"));
        selectAll->setEnabled(!m_visible.isEmpty());
        connect(selectAll, &QPushButton::clicked, this, [this] {
            video_browsing::selectAllVisible(*m_state, m_visible);
            rebuildNow();
        });
        tools->addWidget(selectAll);
        // Counts the whole selection, while the two actions beside it work on those selected
        // videos that are also in m_visible.
        QLabel *selected = page_style::label(QStringLiteral("%1 selected").arg(s.selectedVideoKeys.size()), 12,
                                             QFont::DemiBold, kGoldColor, false, panel);
        selected->setObjectName(QStringLiteral("videosSelectedCount"));
        tools->addWidget(selected);
        QPushButton *edit = smallButton(QStringLiteral("Edit Selected"), panel);
        edit->setObjectName(QStringLiteral("videosEditSelected"));
        connect(edit, &QPushButton::clicked, this, &VideosPage::editSelectedVideoMetadata);
        tools->addWidget(edit);
        QPushButton *trash = smallButton(QStringLiteral("Move to Video Trash"), panel);
        trash->setObjectName(QStringLiteral("videosTrashSelected"));
        connect(trash, &QPushButton::clicked, this, &VideosPage::moveSelectedVideosToTrash);
        tools->addWidget(trash);
        QPushButton *clear = smallButton(QStringLiteral("Clear"), panel);
        clear->setObjectName(QStringLiteral("videosClearSelection"));
        connect(clear, &QPushButton::clicked, this, [this] {
            video_browsing::clearSelection(*m_state);
            rebuildNow();
        });
        tools->addWidget(clear);
        column->addSpacing(6);
        column->addWidget(toolsBox);
    }
    column->addSpacing(10);
    // While a scan runs, an empty library is not yet called empty, because the scan may still
    // bring videos.
    if (s.videos.isEmpty() && !s.scanning)
        column->addWidget(buildEmptyState(panel));
    else if (grid)
        column->addWidget(buildVideoGrid(panel, inner));
    else
        column->addWidget(buildVideoFolders(panel, inner));
    return panel;
}

// Lays the visible videos out as tiles of equal width. An empty list gets a message in place of an
// empty area.
QWidget *VideosPage::buildVideoGrid(QWidget *parent, double width)
{
    if (m_visible.isEmpty()) {
        QLabel *none = page_style::label(QStringLiteral("No videos match this search."), 13, QFont::Normal, kGrey,
                                         false, parent);
        none->setObjectName(QStringLiteral("videosNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        return none;
    }
    // The column function is handed to the grid as well as used below, so that a later layout at
    // another width follows the same rule as the tile size computed here.
    auto *grid = new FlowGrid(
        11, [](int w) { return video_browsing::gridColumns(w); }, parent);
    grid->setObjectName(QStringLiteral("videosGrid"));
    const int columns = video_browsing::gridColumns(width);
    // The gaps of 11 come off before the division: with 3 columns in 572, (572 - 2 * 11) / 3 =
    // 183.3 for each tile.
    const double tileWidth = (width - (columns - 1) * 11) / columns;
    // as_const keeps the loop from detaching the shared Qt list, which would copy it.
    for (const VideoFile &video : std::as_const(m_visible))
        grid->addWidget(videoTile(video, tileWidth, grid));
    // The grid has no real width until the page is shown, so it is arranged with the computed one
    // now; its height is then known when rebuildNow() restores the scroll position.
    grid->relayout(int(width));
    return grid;
}

// Builds one tile from the video, its metadata and its selection. The handlers capture the video
// by value, because m_visible is filled again on each rebuild while a menu or dialog from this
// tile may still be open. A change of selection is shown by building the tile anew, not by
// altering it.
QWidget *VideosPage::videoTile(const VideoFile &video, double width, QWidget *parent)
{
    const bool selected = video_browsing::isSelected(*m_state, video);
    const auto metadata = m_state->metadataByPath.constFind(video.path);
    // Decides the colours and guards the iterator: metadata is read further down only where hasAny
    // is true, so the end iterator is never dereferenced.
    const bool hasAny = metadata != m_state->metadataByPath.cend() && metadata->hasAny();
    auto *tile = new VideoPressFrame(parent);
    tile->setObjectName(QStringLiteral("videoTile"));
    tile->setProperty("path", video.path);
    tile->setProperty("selected", selected);
    tile->setFixedHeight(230);
    // One pixel less than the whole-number share, so that rounding cannot make a row too wide:
    // three tiles of 182 and two gaps of 11 need 568 of the 572 available.
    tile->setMinimumWidth(int(width) - 1);
    tile->setStyleSheet(QStringLiteral("#videoTile { background: %1; border: %2px solid %3; border-radius: 6px; }")
                            .arg(page_style::css(selected ? page_style::gold(0.12) : QColor(6, 20, 33, 200)),
                                 selected ? QStringLiteral("2") : QStringLiteral("1"),
                                 page_style::css(selected ? kGoldColor : page_style::gold(0.22))));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(6, 6, 6, 8);
    column->setSpacing(6);
    auto *preview = new VideoPreview(video, true, tile);
    // Together with the stretch of 1, this gives the preview whatever the fixed height of 230
    // leaves above the texts and buttons.
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(preview, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = page_style::label(QString(), 13, QFont::Bold, kIvory, false, tile);
    // Measured with the font of the label, which is why that was created empty. The 80 keep room
    // beside the text for the two buttons: a tile of 183 cuts the name at 103 pixels. The tool tip
    // holds the full name.
    name->setText(name->fontMetrics().elidedText(video.name, Qt::ElideRight, int(width) - 80));
    name->setToolTip(video.name);
    texts->addWidget(name);
    // A location of nothing but spaces counts as missing. The check of hasAny stands first, so a
    // video without metadata does not reach the field.
    const QString location = hasAny && !metadata->location.trimmed().isEmpty() ? metadata->location.trimmed()
                                                                               : QStringLiteral("No location");
    const QString detail = video_browsing::videoDisplayDate(*m_state, video) + QStringLiteral(" • ") + location;
    QLabel *line = page_style::label(QString(), 11, QFont::Normal, hasAny ? kGoldColor : kGrey, false, tile);
    line->setObjectName(QStringLiteral("videoTileDetail"));
    line->setText(line->fontMetrics().elidedText(detail, Qt::ElideRight, int(width) - 80));
    line->setToolTip(detail);
    texts->addWidget(line);
    bottom->addLayout(texts, 1);
    auto *actions = new QToolButton(tile);
    actions->setObjectName(QStringLiteral("videoFileActions"));
    actions->setToolTip(QStringLiteral("File actions"));
    actions->setIcon(quenmoorIcons::icon(QStringLiteral("more_vert"), kGrey, 18));
    actions->setAutoRaise(true);
    actions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(actions);
    connect(menu->addAction(QStringLiteral("Rename file")), &QAction::triggered, this,
            [this, video] { renameVideo(video); });
    connect(menu->addAction(QStringLiteral("Move to folder…")), &QAction::triggered, this,
            [this, video] { moveVideo(video); });
    actions->setMenu(menu);
    bottom->addWidget(actions);
    auto *edit = new QToolButton(tile);
    edit->setObjectName(QStringLiteral("videoEditDetails"));
    edit->setToolTip(QStringLiteral("Edit Details"));
    edit->setIcon(pageIcon(PageIcon::EditNote, hasAny ? kGoldColor : kGrey));
    edit->setAutoRaise(true);
    connect(edit, &QToolButton::clicked, this, [this, video] { editMetadata(video); });
    bottom->addWidget(edit);
    column->addLayout(bottom);
    // A plain click and one with Ctrl or Shift all go to the same function, which also gets
    // m_visible, the order in which the tiles are shown. The rebuild is scheduled because it
    // replaces the tile that is sending this signal.
    connect(tile, &VideoPressFrame::clicked, this, [this, video](Qt::KeyboardModifiers modifiers) {
        video_browsing::handleSelectionClick(*m_state, video, m_visible,
                                             modifiers & (Qt::ControlModifier | Qt::MetaModifier),
                                             modifiers & Qt::ShiftModifier);
        // Takes the keyboard back from the search field, for example, so that Ctrl+A and Escape
        // act on the tiles right after a click.
        setFocus();
        scheduleRebuild();
    });
    connect(tile, &VideoPressFrame::doubleClicked, this, [this, video] { m_state->openVideo(video); });
    // Gives a way to select several videos one by one without holding a modifier key.
    connect(tile, &VideoPressFrame::longPressed, this, [this, video] {
        video_browsing::toggleSelection(*m_state, video);
        scheduleRebuild();
    });
    return tile;
}

// Shows one card for each folder that has videos in m_visible, so a search narrows both the cards
// and the numbers on them. Only an opened folder leads on to the tiles.
QWidget *VideosPage::buildVideoFolders(QWidget *parent, double width)
{
    const QList<video_browsing::FolderGroup> groups = video_browsing::folderGroups(m_visible);
    if (groups.isEmpty()) {
        QLabel *none = page_style::label(QStringLiteral("No videos match this search."), 13, QFont::Normal, kGrey,
                                         false, parent);
        none->setObjectName(QStringLiteral("videosNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        return none;
    }
    auto *grid = new FlowGrid(
        10, [](int w) { return video_browsing::folderColumns(w); }, parent);
    grid->setObjectName(QStringLiteral("videoFolders"));
    for (const video_browsing::FolderGroup &group : groups) {
        auto *card = new ClickableFrame(grid);
        card->setObjectName(QStringLiteral("videoFolderCard"));
        card->setProperty("folderName", group.folderName);
        card->setFixedHeight(210);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(
            QStringLiteral("#videoFolderCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(page_style::css(QColor(6, 20, 33, 200)), page_style::css(page_style::gold(0.22))));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 8);
        column->setSpacing(4);
        // The first video stands for the folder. This relies on folderGroups() making no group
        // without videos, as first() must not be called on an empty list.
        auto *preview = new VideoPreview(group.videos.first(), false, card);
        preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(preview, 1);
        auto *title = new QHBoxLayout;
        title->setSpacing(4);
        QLabel *name = page_style::label(group.folderName, 13, QFont::Bold, kIvory, false, card);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->addWidget(name, 1);
        QLabel *lock = page_style::iconLabel(PageIcon::Lock, 12, kGrey, card);
        lock->setToolTip(QStringLiteral("Folder renaming is temporarily disabled for safety"));
        title->addWidget(lock);
        column->addLayout(title);
        column->addWidget(page_style::label(QStringLiteral("%1 videos").arg(group.videos.size()), 11, QFont::Normal,
                                            kGoldColor, false, card));
        // An empty relative folder means that the videos lie directly in the source's own root;
        // the card then names that root instead of a folder path.
        const bool root = group.relativeFolder.isEmpty();
        QLabel *path = page_style::label(root ? QStringLiteral("SOURCE ROOT / UNFILED: ") + group.sourceRoot
                                              : group.folderPath,
                                         10, QFont::Normal, kGrey, true, card);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        path->setToolTip(root ? QStringLiteral("Videos directly inside a registered source: ") + group.sourceRoot
                              : group.folderPath);
        // Two lines at most, so a long path cannot squeeze the preview in a card of fixed height:
        // a line spacing of 13 gives 28 pixels. The tool tip shows the path uncut.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(path);
        // Holds its own copy of the group, because the local list is gone by the time the card is
        // clicked.
        connect(card, &ClickableFrame::clicked, this, [this, group] {
            video_browsing::openFolderGroup(*m_state, group);
            rebuildNow();
        });
        grid->addWidget(card);
    }
    grid->relayout(int(width));
    return grid;
}

// ---------------------------------------------------------------- operations

void VideosPage::addMediaSource()
{
    std::optional<QString> chosen;
    // The folder dialog reports trouble by an exception and a cancelled choice by an empty
    // optional. The first shows a message, the second returns silently, and in both cases the
    // state is left alone.
    try {
        chosen = nativePlugins::fileSelection()->chooseFolder(
            this, QStringLiteral("Choose a folder containing photos or videos"), QString());
    } catch (const std::exception &error) {
        showMessage(errorText(error));
        return;
    }
    if (!chosen || chosen->trimmed().isEmpty())
        return;
    m_state->addMediaSource(*chosen);
}

// Works in two steps: the state delivers the metadata to start from through a callback, and the
// dialog opens there. The page may have been closed in between, so the callback checks for it
// before making the dialog its child.
void VideosPage::editMetadata(const VideoFile &video)
{
    QPointer<VideosPage> self(this);
    m_state->metadataForEditing(video, [self, video](VideoMetadata start) {
        if (!self)
            return;
        auto *dialog = new VideoMetadataDialog(video, start, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Reading from the dialog here is sound although it deletes itself on closing: that
        // deletion goes through deleteLater, so the object still exists while accepted is being
        // delivered.
        connect(dialog, &QDialog::accepted, self, [self, dialog] {
            if (self)
                self->m_state->saveVideoMetadata(dialog->result(), {});
        });
        // open() returns at once, unlike exec(), so the event loop, scans and rebuilds go on
        // behind the dialog.
        dialog->open();
    });
}

// Takes a copy of m_visible before opening the dialog. A scan or a change can rebuild the page
// meanwhile, and the edit should still refer to the videos that were on screen when the user asked
// for it.
void VideosPage::editSelectedVideoMetadata()
{
    const QList<VideoFile> visible = m_visible;
    const int count = int(m_state->selectedOf(visible).size());
    // Possible even with a selection, when none of the selected videos is among the visible ones.
    if (count == 0)
        return;
    auto *dialog = new VideoBatchMetadataDialog(count, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, visible] {
        // A dialog accepted with nothing filled in leads to no write at all.
        const VideoBatchMetadataChanges changes = dialog->changes();
        if (!changes.isEmpty())
            m_state->applyBatchMetadata(visible, changes, {});
    });
    dialog->open();
}

void VideosPage::renameVideo(const VideoFile &video)
{
    // Name and extension go in separately, so the dialog can offer the name for editing without
    // the extension.
    auto *dialog = new RenameVideoDialog(video_moves::nameWithoutExtension(video),
                                         video_moves::extensionAsInPath(video), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, video] {
        const QString name = dialog->name().trimmed();
        // The name is checked after trimming and before a destination is built from it. A refused
        // name ends the attempt with a message, and the state is not asked to rename anything.
        if (const std::optional<QString> refused = video_moves::invalidNameMessage(name)) {
            showMessage(*refused, 4000);
            return;
        }
        m_state->renameOrMoveVideo(video, video_moves::renameDestination(video, name),
                                   VideosScreenState::MoveKind::Rename);
    });
    dialog->open();
}

// Moves one video into a chosen folder under its present file name. Trouble with the folder dialog
// and a cancelled choice end it as in addMediaSource().
void VideosPage::moveVideo(const VideoFile &video)
{
    std::optional<QString> folder;
    try {
        folder = nativePlugins::fileSelection()->chooseFolder(this, QStringLiteral("Move video to folder"), QString());
    } catch (const std::exception &error) {
        showMessage(errorText(error));
        return;
    }
    if (!folder || folder->trimmed().isEmpty())
        return;
    // filePath joins with a forward slash, and toNativeSeparators then adapts the result: D:/Clips
    // and a.mp4 become D:\Clips\a.mp4 on Windows, while other systems keep the slashes.
    m_state->renameOrMoveVideo(video, QDir::toNativeSeparators(QDir(*folder).filePath(video.name)),
                               VideosScreenState::MoveKind::Move);
}

// Undoes the move recorded last, in contrast to the UNDO action of a message, which carries its
// own pair. Both ends are tested again because the row that calls this may be older than the
// state.
void VideosPage::undoLastVideoMove()
{
    if (m_state->lastMoveFrom && m_state->lastMoveTo)
        m_state->undoLastVideoMove(*m_state->lastMoveFrom, *m_state->lastMoveTo);
}

void VideosPage::moveSelectedVideosToTrash()
{
    // Copied for the same reason as in a batch edit: m_visible may be filled anew while the
    // question is open, and the videos moved should come from the list the user saw.
    const QList<VideoFile> visible = m_visible;
    // Used for the question's wording, as in "Move 1 video to trash?", and to skip the question
    // when there is nothing to move.
    const int n = int(m_state->selectedOf(visible).size());
    if (n == 0)
        return;
    QPointer<VideosPage> self(this);
    page_style::askConfirmation(
        this,
        {QStringLiteral("videosTrashConfirm"),
         QStringLiteral("Move %1 %2 to trash?").arg(n).arg(n == 1 ? QStringLiteral("video") : QStringLiteral("videos")),
         QStringLiteral(
             "The selected videos will be moved to Keldmark Veyra Video Trash. They can be restored later and "
             "will not be permanently deleted."),
         QStringLiteral("Move to Video Trash"), QStringLiteral("videosTrashConfirmButton"), 420},
        [self, visible](bool yes) {
            // Needs both a yes and a page that still exists; the answer comes after this function
            // has returned.
            if (yes && self)
                self->m_state->moveSelectedVideosToTrash(visible);
        });
}

void VideosPage::openVideoTrash()
{
    // The entries arrive through a callback, by which time the page may be closed; no dialog is
    // made then.
    QPointer<VideosPage> self(this);
    m_state->videoTrashEntries([self](std::vector<video_trash::Entry> entries) {
        if (!self)
            return;
        // The dialog manages its list and messages, and these two functions connect it to the
        // state, which does the work on the files. The done callback is passed on unchanged, so
        // the state's answer is what ends the dialog's busy state.
        VideosScreenState *state = self->m_state;
        auto *dialog = new VideoTrashDialog(
            std::move(entries),
            [state](const video_trash::Entry &entry, std::function<void(bool)> done) {
                state->restoreVideoTrashEntry(entry, std::move(done));
            },
            [state](const video_trash::Entry &entry, std::function<void(bool)> done) {
                state->deleteVideoTrashEntryPermanently(entry, std::move(done));
            },
            self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &VideoTrashDialog::message, self, [self](const QString &text) {
            if (self)
                self->showMessage(text);
        });
        // finished comes for every way of closing the dialog. Restored videos are back in their
        // folders but not yet in the library's list, so a scan follows, even when nothing was
        // restored.
        connect(dialog, &QDialog::finished, self, [self] {
            if (self)
                self->m_state->scanSources();
        });
        self->trashDialog = dialog;
        dialog->open();
    });
}

void VideosPage::reviewExactVideoDuplicates()
{
    // A duplicate needs a partner, so with fewer than two videos the search is not started.
    if (m_state->videos.size() < 2) {
        showMessage(QStringLiteral("Not enough videos to check for duplicates."), 4000);
        return;
    }
    // The cancel function holds a guarded pointer to the state instead of the page. Cancelling is
    // just a request: the search still answers below, with cancelled set.
    auto *progress = new VideoDuplicateScanningDialog(
        [state = QPointer<VideosScreenState>(m_state)] {
            if (state)
                state->duplicateScanCancel->cancel();
        },
        this);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
    // The user may close the progress dialog before the search ends, and it deletes itself then;
    // the guard becomes null in that case.
    QPointer<VideoDuplicateScanningDialog> progressGuard(progress);
    QPointer<VideosPage> self(this);
    m_state->findExactVideoDuplicates([self, progressGuard](QList<QList<VideoFile>> sets, bool cancelled) {
        // Closes the progress dialog first, whatever the outcome and even when the page is gone,
        // so it cannot be left standing over a message or the review dialog.
        if (progressGuard)
            progressGuard->done(0);
        if (!self)
            return;
        // Tested before the empty result: a cancelled search may have found nothing so far, and
        // that must not be reported as "no duplicates".
        if (cancelled) {
            self->showMessage(QStringLiteral("Video duplicate scan cancelled."), 4000);
            return;
        }
        if (sets.isEmpty()) {
            self->showMessage(QStringLiteral("No byte-for-byte duplicate videos found."), 4000);
            return;
        }
        VideosScreenState *state = self->m_state;
        // The review dialog decides which copies go and passes them on; the state moves them to
        // the trash and reports back a number through done.
        auto *review = new ExactVideoDuplicatesDialog(
            sets,
            [state](const QList<VideoFile> &copies, std::function<void(int)> done) {
                state->moveVideosToTrash(copies, std::move(done));
            },
            self);
        review->setAttribute(Qt::WA_DeleteOnClose);
        connect(review, &ExactVideoDuplicatesDialog::message, self, [self](const QString &text) {
            if (self)
                self->showMessage(text);
        });
        self->duplicatesDialog = review;
        review->open();
    });
}
