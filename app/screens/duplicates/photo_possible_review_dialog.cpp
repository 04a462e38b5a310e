/*
 * Shows a review's possible duplicate pairs in a modal window and lets the user select, remove,
 * merge or dismiss them. The widgets hold no review logic: clicks call the state object, whose
 * repaint signal queues a rebuild that reads titles, counts, selection and visible pairs back from
 * it. Pair cards are kept between rebuilds under the state's row key and are added in batches as
 * the list scrolls. The close button, Done, Escape and the window frame all ask the state to
 * finish, and its finished signal alone closes the window and reports whether anything changed.
 * The last function opens the window over a page and passes that result on.
 */
#include "screens/duplicates/photo_possible_review_dialog.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/duplicates/photo_possible_pair_card.h"
#include "theme/quenmoor_widgets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// fromRgba keeps the alpha part of the value, which the plain QColor(QRgb) constructor would
// ignore.
const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

// Without an icon argument the button shows text alone; the optional separates "no icon" from
// every real PageIcon value.
QPushButton *button(const QString &text, const QString &name, QWidget *parent,
                    std::optional<PageIcon> icon = std::nullopt)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (icon)
        b->setIcon(pageIcon(*icon, kIvory));
    return b;
}

// The bulk confirmation as the page's own question.
struct DialogPrompts final : ExactReviewPrompts {
    // A guarded pointer: it turns null when the dialog is destroyed, so it can't dangle.
    QPointer<QWidget> owner;
    void confirm(const QString &title, const QString &text, const QString &confirmLabel,
                 std::function<void(bool)> answer) override
    {
        page_style::Confirmation question;
        question.dialogName = QStringLiteral("possibleDuplicateQuestion");
        question.title = title;
        question.text = text;
        question.actionText = confirmLabel;
        question.actionName = QStringLiteral("possibleDuplicateConfirm");
        question.textWidth = 520;
        page_style::askConfirmation(owner, question, std::move(answer));
    }
};

// Builds one rich-text statistic whose spaces can't be split by line wrapping. The label is
// escaped before its spaces become non-breaking entities; the other way round, escaping would turn
// the ampersands of those entities into visible text. "Same name" with 12 reads "Same name: 12",
// with just the number bold when asked.
QString entry(const QString &label, qint64 count, bool bold)
{
    const QString value = bold ? QStringLiteral("<b>%1</b>").arg(count) : QString::number(count);
    return label.toHtmlEscaped().replace(u' ', QStringLiteral("&nbsp;")) + QStringLiteral(":&nbsp;") + value;
}

} // namespace

PossibleDuplicatesDialog::PossibleDuplicatesDialog(const PossibleDuplicateReview &review, QWidget *parent)
    : QDialog(parent)
{
    // The prompts come before the state because the state's constructor is given a reference to
    // them. The owner is set through the concrete type before the move, which leaves the local
    // pointer empty.
    auto prompts = std::make_unique<DialogPrompts>();
    prompts->owner = this;
    m_prompts = std::move(prompts);
    m_state = std::make_unique<PossibleDuplicatesDialogState>(review, *m_prompts);
    // One preview store serves all cards, so a photo that appears in several pairs can reuse an
    // image still in the cache.
    m_previews = new PossibleDuplicatePreviews(this);
    setObjectName(QStringLiteral("possibleDuplicatesDialog"));
    setWindowTitle(m_state->title());
    setModal(true);
    setFixedSize(1150, 780);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 14, 22, 12);
    column->setSpacing(8);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(page_style::iconLabel(PageIcon::Review, 28, kGold, this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = page_style::label(m_state->title(), 20, QFont::Bold, kIvory, false, this);
    title->setObjectName(QStringLiteral("possibleTitle"));
    titles->addWidget(title);
    m_subtitle = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_subtitle->setObjectName(QStringLiteral("possibleSubtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("possibleClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kIvory));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, [this] { m_state->finish(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Toolbar.
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_selectRecommended = button(QStringLiteral("Select All Recommended"), QStringLiteral("possibleSelectRecommended"),
                                 this, PageIcon::Check);
    connect(m_selectRecommended, &QPushButton::clicked, this, [this] { m_state->selectAllRecommended(); });
    toolbar->addWidget(m_selectRecommended);
    m_removeRecommended = button(QStringLiteral("Remove All Recommended"), QStringLiteral("possibleRemoveRecommended"),
                                 this, PageIcon::SweepDelete);
    connect(m_removeRecommended, &QPushButton::clicked, this, [this] { m_state->removeAllRecommended(); });
    toolbar->addWidget(m_removeRecommended);
    toolbar->addStretch(1);
    m_selected = page_style::label(QString(), 13, QFont::DemiBold, kIvory, false, this);
    m_selected->setObjectName(QStringLiteral("possibleSelectedCount"));
    toolbar->addWidget(m_selected);
    m_clear = button(QStringLiteral("Clear Selection"), QStringLiteral("possibleClearSelection"), this);
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state->clearSelection(); });
    toolbar->addWidget(m_clear);
    m_delete = button(QString(), QStringLiteral("possibleDeleteSelected"), this, PageIcon::Delete);
    m_delete->setProperty("filled", true);
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state->deleteSelected(); });
    toolbar->addWidget(m_delete);
    column->addLayout(toolbar);

    // The bulk removal's progress, shown while it runs.
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("possibleProgressRow"));
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_progressText = page_style::label(QString(), 12, QFont::DemiBold, kIvory, false, m_progressRow);
    m_progressText->setObjectName(QStringLiteral("possibleProgressText"));
    progress->addWidget(m_progressText);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setObjectName(QStringLiteral("possibleProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    progress->addWidget(m_progress, 1);
    m_progressRow->hide();
    column->addWidget(m_progressRow);

    // Filter.
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterRow->addWidget(page_style::label(QStringLiteral("Show:"), 13, QFont::Normal, kGrey, false, this));
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("possibleFilter"));
    for (const QString &value : possible_review::filterValues())
        m_filter->addItem(possible_review::filterLabel(value), value);
    // activated fires for a user's choice only, not for setCurrentIndex, so rebuild can set the
    // index without calling back into setPairFilter. The filter's value travels as item data,
    // apart from the label on display.
    connect(m_filter, &QComboBox::activated, this,
            [this](int index) { m_state->setPairFilter(m_filter->itemData(index).toString()); });
    filterRow->addWidget(m_filter);
    m_shown = page_style::label(QString(), 13, QFont::Normal, kGrey, false, this);
    m_shown->setObjectName(QStringLiteral("possibleShown"));
    filterRow->addWidget(m_shown);
    filterRow->addStretch(1);
    column->addLayout(filterRow);

    column->addWidget(statistics());

    // The pairs.
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 8, 0);
    m_bodyLayout->setSpacing(14);
    // Takes the place of the list when no pair is visible. Both have stretch 1 in the column and
    // rebuild shows exactly one of them, so the footer stays at the bottom.
    m_complete = page_style::label(QStringLiteral("Review complete"), 16, QFont::DemiBold, kGrey, false, this);
    m_complete->setObjectName(QStringLiteral("possibleReviewComplete"));
    m_complete->setAlignment(Qt::AlignCenter);
    m_scroll = page_style::scrollArea(m_body, this);
    column->addWidget(m_scroll, 1);
    // Cards are made as the list scrolls towards them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Starts 900 pixels before the end: with a maximum of 3000, from position 2100 on. A list
        // with a maximum under 900 grows on any scroll movement. Growth stops once the limit
        // reaches the number of visible pairs; a limit beyond that number is harmless, as rebuild
        // takes only the pairs there are.
        if (value >= m_scroll->verticalScrollBar()->maximum() - 900 && m_cardLimit < m_state->visiblePairs().size()) {
            m_cardLimit += kCardBatch;
            scheduleRebuild();
        }
    });
    column->addWidget(m_complete, 1);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(page_style::iconLabel(PageIcon::Shield, 20, kGold, this));
    footer->addWidget(page_style::label(QStringLiteral("Removed files go to Keldmark Veyra Duplicate Trash, not "
                                                       "permanent deletion. Merge combines catalog information before "
                                                       "moving the extra copy."),
                                        12, QFont::Normal, kGrey, true, this),
                      1);
    auto *doneButton = button(QStringLiteral("Done"), QStringLiteral("possibleDone"), this);
    doneButton->setProperty("filled", true);
    connect(doneButton, &QPushButton::clicked, this, [this] { m_state->finish(); });
    footer->addWidget(doneButton);
    column->addLayout(footer);

    // In no layout, so showing or hiding it never shifts the rows of the window.
    m_messages = new QuenmoorMessageBar(this);
    m_messages->hide();

    // Goes through the queue and not straight to rebuild, because the signal can come from inside
    // a card's own click handler.
    connect(m_state.get(), &PossibleDuplicatesDialogState::repaint, this, &PossibleDuplicatesDialog::scheduleRebuild);
    connect(m_state.get(), &PossibleDuplicatesDialogState::message, this, &PossibleDuplicatesDialog::showMessage);
    // The only place that ends the dialog. The flag is set before closedWith and done, so a second
    // finished signal does nothing and a close event caused by done is let through by closeEvent.
    // The dialog result is Accepted only when the review changed something.
    connect(m_state.get(), &PossibleDuplicatesDialogState::finished, this, [this](bool changed) {
        if (m_finished)
            return;
        m_finished = true;
        emit closedWith(changed);
        done(changed ? QDialog::Accepted : QDialog::Rejected);
    });
    // Called directly and not queued, so the texts, buttons and first cards are in place before
    // the window is shown.
    rebuild();
}

// Resetting here also ends the state before the prompts it was given, whatever the order of the
// members, and before the base class deletes the child widgets.
PossibleDuplicatesDialog::~PossibleDuplicatesDialog()
{
    // The state goes first: its pending steps see it gone and touch nothing.
    m_state.reset();
}

// Escape arrives here. The base reject isn't called, so the window stays until the state emits
// finished, and closedWith isn't skipped.
void PossibleDuplicatesDialog::reject()
{
    m_state->finish();
}

// A close from the window frame is refused the first time and turned into a finish request. Only
// after the finished handler has set m_finished does the event reach the base class.
void PossibleDuplicatesDialog::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        event->ignore();
        m_state->finish();
        return;
    }
    QDialog::closeEvent(event);
}

// Needs m_state, and is called once from the constructor: rebuild doesn't refresh these numbers,
// so they stay those of the review as it was opened. Per-source and per-pair counts follow the
// order of their containers.
QWidget *PossibleDuplicatesDialog::statistics()
{
    const PossibleDuplicateStats &stats = m_state->review().stats;
    QStringList entries;
    entries << entry(QStringLiteral("Indexed"), stats.indexedCount, true)
            << entry(QStringLiteral("Fingerprint-ready"), stats.fingerprintReadyCount, true);
    for (auto it = stats.candidatesBySource.cbegin(); it != stats.candidatesBySource.cend(); ++it)
        entries << entry(it.key(), it.value(), false);
    entries << entry(QStringLiteral("Exact-looking"), stats.exactLookingCount, true)
            << entry(QStringLiteral("Similar"), stats.similarCount, true)
            << entry(QStringLiteral("Cross-source same filename"), stats.crossSourceSameNameCount, true)
            << entry(QStringLiteral("Cross-source same filename + size"), stats.crossSourceSameNameSameSizeCount, true);
    for (auto it = stats.pairsBySourcePair.cbegin(); it != stats.pairsBySourcePair.cend(); ++it)
        entries << entry(it.key(), it.value(), false);
    QFrame *box = page_style::card(this, 8, QColor(255, 255, 255, 10), page_style::gold(0.18), 0.8);
    box->setObjectName(QStringLiteral("possibleStatistics"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    // The plain spaces around the separator are where a line can wrap, which keeps a label and its
    // number together.
    QLabel *text = page_style::label(entries.join(QStringLiteral(" &nbsp;&nbsp;&nbsp; ")), 12, QFont::Normal,
                                     QColor(0xD6, 0xDE, 0xE4), true, box);
    text->setObjectName(QStringLiteral("possibleStatisticsText"));
    text->setTextFormat(Qt::RichText);
    layout->addWidget(text);
    return box;
}

// The actions capture the pair and photos by value, because the argument refers to an element of a
// list local to rebuild while the card lives on across rebuilds. The state is captured as a raw
// pointer, valid until the dialog's destructor resets it.
PossibleDuplicatePairCard *PossibleDuplicatesDialog::makeCard(const PossibleDuplicatePair &pair)
{
    PossibleDuplicatesDialogState *state = m_state.get();
    PossibleDuplicatePairCard::Actions actions;
    actions.toggleFirst = [state, photo = pair.first](bool on) { state->toggleSelected(photo, on); };
    actions.toggleSecond = [state, photo = pair.second](bool on) { state->toggleSelected(photo, on); };
    actions.notMatch = [state, pair] { state->markNotMatch(pair); };
    actions.removeFirst = [state, pair] { state->removePairPhoto(pair, pair.first); };
    actions.removeSecond = [state, pair] { state->removePairPhoto(pair, pair.second); };
    // The photo to keep goes before the one to give up; mergeKeepSecond swaps the two.
    actions.mergeKeepFirst = [state, pair] { state->merge(pair, pair.first, pair.second); };
    actions.mergeKeepSecond = [state, pair] { state->merge(pair, pair.second, pair.first); };
    return new PossibleDuplicatePairCard(pair, state->catalog(), state->review().photoSources, *m_previews,
                                         std::move(actions), m_body);
}

// Null when the pair has no card, for instance when it is filtered out or lies beyond the current
// card limit.
PossibleDuplicatePairCard *PossibleDuplicatesDialog::cardFor(const PossibleDuplicatePair &pair)
{
    return m_cards.value(m_state->rowKey(pair));
}

// Joins any number of requests into one rebuild on the next pass of the event loop. The delay lets
// a card's click handler return before the card can be dropped. The flag is cleared before rebuild
// runs, so a request made during the rebuild queues another and isn't lost.
void PossibleDuplicatesDialog::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

// Brings every changing widget in line with the state and can be run at any time, since it reads
// all it needs afresh. While copies are moving, the bulk buttons are disabled but the filter stays
// usable.
void PossibleDuplicatesDialog::rebuild()
{
    PossibleDuplicatesDialogState &state = *m_state;
    const bool moving = state.moving();
    m_subtitle->setText(state.subtitle());
    m_selectRecommended->setEnabled(!moving);
    m_removeRecommended->setEnabled(!moving);
    m_clear->setEnabled(!moving);
    m_selected->setText(state.selectedText());
    m_delete->setText(state.deleteLabel());
    m_delete->setEnabled(!moving && !state.selection().isEmpty());
    m_progressRow->setVisible(moving);
    if (moving) {
        // At least 1, because a range of 0 to 0 would turn the bar into an endless busy indicator.
        m_progress->setRange(0, std::max(1, state.bulkTotal()));
        m_progress->setValue(state.bulkDone());
        // Names the copy in progress: with 2 of 5 done it says 3 of 5. The min keeps it at 5 of 5
        // once all are done.
        m_progressText->setText(QStringLiteral("Moving copy %1 of %2…")
                                    .arg(std::min(state.bulkDone() + 1, state.bulkTotal()))
                                    .arg(state.bulkTotal()));
    }
    m_filter->setEnabled(true);
    // findData gives -1 for a value not in the list; the first entry is then shown instead of a
    // blank box.
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(state.pairFilter())));
    m_shown->setText(state.shownText());

    // Keep the cards of pairs still listed, drop the others, add the new ones, in order.
    const QList<PossibleDuplicatePair> visible = state.visiblePairs();
    QHash<int, QPointer<PossibleDuplicatePairCard>> kept;
    QList<PossibleDuplicatePairCard *> ordered;
    for (const PossibleDuplicatePair &pair : visible.mid(0, m_cardLimit)) {
        const int key = state.rowKey(pair);
        // A guarded pointer to a card deleted elsewhere reads as null, just like a missing key,
        // and the card is made again.
        PossibleDuplicatePairCard *card = m_cards.value(key);
        if (!card)
            card = makeCard(pair);
        // Runs for kept cards too. Selection is asked per photo, not per pair, so a photo listed
        // in two pairs changes on both cards.
        card->setSelection(state.isSelected(pair.first), state.isSelected(pair.second));
        kept.insert(key, card);
        ordered.append(card);
    }
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value()) {
            // Hidden at once so it doesn't linger on screen, since deleteLater removes it only
            // when control is back in the event loop.
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_cards = kept;
    // Deletes the layout items, not the cards, which remain children of m_body. Emptying the
    // layout entirely also takes out the old stretch and lets the cards go back in the order of
    // the visible pairs.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0))
        delete item;
    for (PossibleDuplicatePairCard *card : std::as_const(ordered)) {
        m_bodyLayout->addWidget(card);
        // A new child of a parent already on screen stays hidden until it is shown.
        card->show();
    }
    // Takes up the spare height, so a few cards sit at the top and aren't spread out.
    m_bodyLayout->addStretch(1);
    const bool empty = visible.isEmpty();
    m_scroll->setVisible(!empty);
    m_complete->setVisible(empty);
}

void PossibleDuplicatesDialog::showMessage(const QString &text, int milliseconds)
{
    // Each message gets a new number, so an older timer can't take down a newer message: if the
    // second arrives while the first is still up, the first one's timer finds 1 against 2 and does
    // nothing.
    const int token = ++m_messageToken;
    if (milliseconds <= QuenmoorMessageBar::kDisplayMs) {
        m_messages->showMessage(text);
        return;
    }
    // A message that stays longer than the bar's own time: lasting, then taken down.
    m_messages->hide();
    m_messages->showLastingMessage(text);
    // With the bar as context, the timer is dropped if the bar is destroyed first.
    QTimer::singleShot(milliseconds, m_messages, [this, token] {
        if (token == m_messageToken)
            m_messages->hide();
    });
}

// Returns at once, as open doesn't block; the answer comes through the callback when the window
// finishes. If the page is already gone, the callback gets false before this returns.
void PhotoDuplicateReviewWindows::showPossibleDuplicates(const PossibleDuplicateReview &review,
                                                         std::function<void(bool)> closed)
{
    if (!m_page) {
        closed(false);
        return;
    }
    auto *window = new PossibleDuplicatesDialog(review, m_page);
    // The window deletes itself on closing, so no one here keeps or frees the pointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &PossibleDuplicatesDialog::closedWith, window,
                     [closed = std::move(closed)](bool changed) { closed(changed); });
    window->open();
}
