/*
 * Builds the family tree's dialogs: choosing a person, filtering people, handling match hints,
 * showing text or progress, and listing backups. The constructors start with frame(), which styles
 * the dialog and returns the column they fill, and those with buttons take their row from
 * actions(). The dialogs change no stored data themselves; choices leave as signals, and the
 * receiver does the work. The chooser rebuilds its list whenever its search reports a change,
 * while the filter dialog collects ticks in a private set until they are applied.
 */
#include "screens/family_tree/family_tree_dialogs.h"

#include "database/database_copy_store.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_person_search.h"
#include "screens/family_tree/family_tree_health.h"
#include "screens/family_tree/family_tree_look.h"
#include "screens/family_tree/family_tree_people_view.h"
#include "theme/quenmoor_widgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace family_tree_look;

namespace family_tree_dialogs {

// Puts the header row at index 0 of the returned layout, so callers append their content below it.
// The optional close button ends the dialog through reject(), the same way as Escape.
QVBoxLayout *frame(QDialog *dialog, const QString &title, const QString &iconName, bool closeButton)
{
    dialog->setWindowTitle(title);
    // The dialog deletes itself once closed, so it has to be created with new and must not be used
    // by its opener after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; border: 1px solid %2; }")
                              .arg(page_style::css(navy()), page_style::css(gold(0.45))));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    if (!iconName.isEmpty())
        header->addWidget(icon(iconName, 26, gold(), dialog));
    auto *heading = page_style::label(title, 21, 800, cream(), true, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(heading, 1);
    if (closeButton) {
        auto *close = new QToolButton(dialog);
        close->setObjectName(QStringLiteral("dialogClose"));
        close->setIcon(QIcon(iconPixmap(QStringLiteral("close"), 20, cream())));
        close->setToolTip(QStringLiteral("Close"));
        close->setAutoRaise(true);
        QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    layout->addLayout(header);
    return layout;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QuenmoorDivider(Qt::Horizontal, parent);
    return line;
}

QHBoxLayout *actions(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The stretch comes first and pushes the buttons to the right edge; callers add them in their
    // order from left to right.
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

// A list of clickable rows inside a scroll area, rebuilt whole.
QWidget *listContent(QScrollArea *area)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // setWidget() would delete the previous content at once. Taking it out first and deleting it
    // later lets a rebuild run even while a row of the old list is still handling an event.
    if (QWidget *old = area->takeWidget())
        old->deleteLater();
    area->setWidget(content);
    // Must follow setWidget(), which turns the background fill on; otherwise the content would
    // paint over the dialog's own background.
    content->setAutoFillBackground(false);
    return content;
}

QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = page_style::label(text, 15, 500, cream(0.78), true, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("centredText"));
    return label;
}

} // namespace family_tree_dialogs

using namespace family_tree_dialogs;

// ---------------------------------------------------------------- person chooser

FamilyPersonChooserDialog::FamilyPersonChooserDialog(Options options, QWidget *parent)
    : QDialog(parent), m_options(std::move(options))
{
    QVBoxLayout *layout = frame(this, m_options.title);
    // The options give the size of the inner area. The 44 are the left and right margins of
    // frame(), 22 each, and the 120 include its 18 above and 18 below, so 500 x 400 becomes 544 x
    // 520.
    setFixedSize(m_options.size.width() + 44, m_options.size.height() + 120);
    if (!m_options.intro.isEmpty())
        layout->addWidget(page_style::label(m_options.intro, 14, 400, cream(0.9), true, this));
    if (!m_options.fieldLabel.isEmpty())
        layout->addWidget(page_style::label(m_options.fieldLabel, 12, 700, gold(), false, this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("chooserSearchField"));
    m_field->setPlaceholderText(m_options.hint);
    m_field->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    // Set before textChanged is connected further down, so the initial text starts no search and
    // the search object's last text stays null. refresh() relies on that to show the initial
    // matches.
    m_field->setText(m_options.initialText);
    layout->addWidget(m_field);
    m_area = page_style::scrollArea(new QWidget, this);
    layout->addWidget(m_area, 1);
    // The namespace is needed here because inside a dialog the plain name finds QWidget::actions()
    // first.
    auto *row = family_tree_dialogs::actions(layout);
    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);

    m_search = new FamilyPersonSearch(this);
    m_search->setExcludedPersonId(m_options.excludedId);
    // The same minimum is used by refresh() to recognise a short text, so both sides agree on when
    // a search takes place.
    m_search->setBounds(m_options.minimumCharacters, m_options.limit);
    connect(m_search, &FamilyPersonSearch::changed, this, &FamilyPersonChooserDialog::refresh);
    // Each edit goes to the search, which emits changed() once at the start and again when results
    // arrive, and each of these rebuilds the list through refresh().
    connect(m_field, &QLineEdit::textChanged, m_search, &FamilyPersonSearch::search);
    m_field->setFocus();
    refresh();
}

// Joins what is known about the person: life span, birth place and, in avatar mode, the id, as in
// "ID 12". Empty parts are left out, so no separator stands alone.
QString FamilyPersonChooserDialog::subtitleOf(const FamilyPerson &person) const
{
    QStringList parts;
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        parts.append(span);
    // At most one part exists at this point, so the empty separator never shows and a person
    // without a life span gets an empty subtitle.
    if (m_options.lifeSpanOnly)
        return parts.join(QString());
    if (!person.birthPlace.isEmpty())
        parts.append(person.birthPlace);
    if (m_options.profileAvatars && person.id)
        parts.append(QStringLiteral("ID %1").arg(*person.id));
    return parts.join(QStringLiteral(" • "));
}

// Rebuilds the whole list from the field and the search state. The cases are tested in order:
// recent persons for a short text, then the progress indicator, then a message for no rows, and
// last the rows themselves. The shown titles and text are cleared first, so they describe only
// what this pass displays.
void FamilyPersonChooserDialog::refresh()
{
    QWidget *content = listContent(m_area);
    // The cast holds because listContent() gives its widget a QVBoxLayout; a different layout
    // there would break it.
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    m_shownTitles.clear();
    m_shownText.clear();
    const QString typed = m_field->text().trimmed();
    // Measured on the trimmed text as the search does it: with a minimum of 2, "a " is short and
    // "an" is not.
    const bool shortText = typed.isEmpty() || typed.size() < m_options.minimumCharacters;
    QList<FamilyPerson> rows = m_search->results();
    QString rowIcon = QStringLiteral("person");
    if (m_options.initialMatches) {
        // The initial matches stand in only until a first search has recorded its text; from then
        // on the search results count, even when they are empty.
        if (m_search->lastText().isNull() && !m_search->isSearching())
            rows = *m_options.initialMatches;
    }
    const auto showText = [&](const QString &text) {
        m_shownText = text;
        column->addStretch(1);
        column->addWidget(centred(text, content));
        column->addStretch(1);
    };
    // Tested before the searching state, so clearing the field brings back the recent persons at
    // once. An empty recent list shows its own message instead of an empty heading.
    if (m_options.recentMode && shortText) {
        if (m_options.recent.isEmpty()) {
            showText(m_options.noRecentText);
            return;
        }
        column->addWidget(page_style::heading(QStringLiteral("RECENTLY VIEWED"), content));
        rows = m_options.recent;
        rowIcon = QStringLiteral("history");
    } else if (m_search->isSearching()) {
        column->addStretch(1);
        column->addWidget(new CircularProgressIndicator(content), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    } else if (rows.isEmpty()) {
        // A short text gets its own message when one is configured; otherwise it shares the
        // message for a search that found nobody.
        showText(shortText && !m_options.shortText.isEmpty() ? m_options.shortText : m_options.emptyText);
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FamilyPerson person = rows.at(i);
        if (i > 0)
            column->addWidget(divider(content));
        auto *clickable = new ClickableFrame(content);
        clickable->setCursor(Qt::PointingHandCursor);
        auto *inner = new QVBoxLayout(clickable);
        inner->setContentsMargins(0, 0, 0, 0);
        const QString avatarPath = m_options.profileAvatars ? person.profilePhotoPath : QString();
        // A row gets either the person's photo path or an icon name, never both, so in avatar mode
        // the history icon of the recent list is not passed on.
        inner->addWidget(personRow(avatarPath, m_options.profileAvatars ? QString() : rowIcon, person.displayName(),
                                   subtitleOf(person), clickable));
        // The person is captured by value, because the local row list is gone by the time of the
        // click and a later search may have replaced the results.
        connect(clickable, &ClickableFrame::clicked, this, [this, person] {
            emit chosen(person);
            accept();
        });
        column->addWidget(clickable);
        m_shownTitles.append(person.displayName());
    }
    column->addStretch(1);
}

// ---------------------------------------------------------------- filters

FamilyTreeFilterDialog::FamilyTreeFilterDialog(const QSet<QString> &active, bool hasAnchor, QWidget *parent)
    : QDialog(parent), m_working(active)
{
    // The boxes edit m_working, a copy of the active filters, so nothing outside changes until
    // Apply emits it. The option rows are placed by their index in filterOptions() and fall under
    // three headings.
    QVBoxLayout *layout = frame(this, QStringLiteral("Filter Family People"));
    auto *content = new QWidget;
    content->setFixedWidth(520);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(page_style::label(QStringLiteral("Show people who match ANY selected option (OR)."), 14, 400,
                                        cream(0.85), true, content));
    static const QHash<QString, QString> icons{
        {QStringLiteral("photos"), QStringLiteral("photo")},
        {QStringLiteral("documents"), QStringLiteral("document")},
        {QStringLiteral("stories"), QStringLiteral("auto_stories")},
        {QStringLiteral("keldmarks"), QStringLiteral("collection")},
        {QStringLiteral("any_content"), QStringLiteral("check")},
        {QStringLiteral("no_content"), QStringLiteral("circle_empty")},
        {QStringLiteral("paternal"), QStringLiteral("tree")},
        {QStringLiteral("maternal"), QStringLiteral("tree")},
        {QStringLiteral("living"), QStringLiteral("spa")},
        {QStringLiteral("deceased"), QStringLiteral("history")},
        {QStringLiteral("missing_info"), QStringLiteral("error_circle")},
    };
    const auto &options = family_tree_people::filterOptions();
    const auto addRow = [&](const family_tree_people::FilterOption &option) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(icon(icons.value(option.key), 18, gold(), content));
        auto *box = new QCheckBox(option.dialogEntry, content);
        box->setObjectName(QStringLiteral("filter_") + option.key);
        // Checked before the signal is connected, so restoring the active filters does not run
        // toggle().
        box->setChecked(m_working.contains(option.key));
        connect(box, &QCheckBox::toggled, this, [this, key = option.key](bool on) { toggle(key, on); });
        m_boxes.append({option.key, box});
        row->addWidget(box, 1);
        column->addLayout(row);
    };
    column->addSpacing(6);
    column->addWidget(page_style::heading(QStringLiteral("CONNECTED CONTENT"), content));
    // The headings depend on the order of filterOptions(): indexes 0 to 5 belong here, 6 and 7 to
    // the family branch and 8 to 10 to the last group. Reordering that list moves options under
    // another heading, and it needs at least 11 entries for these accesses.
    for (int i = 0; i < 6; ++i)
        addRow(options.at(i));
    column->addSpacing(6);
    column->addWidget(page_style::heading(QStringLiteral("FAMILY BRANCH"), content));
    auto *anchor = new ClickableFrame(content);
    anchor->setObjectName(QStringLiteral("chooseAnchorRow"));
    anchor->setCursor(Qt::PointingHandCursor);
    auto *anchorLayout = new QHBoxLayout(anchor);
    anchorLayout->setContentsMargins(0, 4, 0, 4);
    anchorLayout->addWidget(icon(QStringLiteral("person"), 18, gold(), anchor));
    auto *anchorTexts = new QVBoxLayout;
    anchorTexts->setSpacing(1);
    anchorTexts->addWidget(page_style::label(hasAnchor ? QStringLiteral("Change starting person")
                                                       : QStringLiteral("Choose starting person"),
                                             14, 600, cream(), false, anchor));
    anchorTexts->addWidget(page_style::label(QStringLiteral("Required for paternal and maternal branch filters"), 12,
                                             400, QColor(quenmoor::kGreyBlue), false, anchor));
    anchorLayout->addLayout(anchorTexts, 1);
    anchorLayout->addWidget(icon(QStringLiteral("chevron"), 18, gold(), anchor));
    connect(anchor, &ClickableFrame::clicked, this, [this] {
        // The dialog closes before the request goes out, so it is out of the way when the receiver
        // reacts. reject() does not emit applied(), so ticks made up to then are dropped.
        reject();
        emit chooseAnchorRequested();
    });
    column->addWidget(anchor);
    addRow(options.at(6));
    addRow(options.at(7));
    column->addSpacing(6);
    column->addWidget(page_style::heading(QStringLiteral("TREE / DATA"), content));
    for (int i = 8; i < 11; ++i)
        addRow(options.at(i));
    column->addStretch(1);
    layout->addWidget(page_style::scrollArea(content, this), 1);

    auto *row = family_tree_dialogs::actions(layout);
    auto *clear = button(QStringLiteral("Clear All"), ButtonKind::Text, this);
    connect(clear, &QPushButton::clicked, this, &FamilyTreeFilterDialog::clearAll);
    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *apply = button(QStringLiteral("Apply Filters"), ButtonKind::Filled, this);
    apply->setObjectName(QStringLiteral("applyFilters"));
    connect(apply, &QPushButton::clicked, this, [this] {
        // Sent while the dialog is still open, with the complete set rather than the changes; an
        // empty set therefore means that no filter is left.
        emit applied(m_working);
        accept();
    });
    row->addWidget(clear);
    row->addWidget(cancel);
    row->addWidget(apply);
    resize(564, 680);
}

void FamilyTreeFilterDialog::toggle(const QString &key, bool on)
{
    if (on)
        m_working.insert(key);
    else
        m_working.remove(key);
}

// Empties only the working set and the boxes. The dialog stays open, and the filters in use remain
// until Apply is pressed.
void FamilyTreeFilterDialog::clearAll()
{
    m_working.clear();
    for (const auto &[key, box] : m_boxes) {
        // Without the blocker each cleared box would call toggle() to remove a key that is already
        // gone from the set.
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
}

// ---------------------------------------------------------------- hints

VeyraHintsDialog::VeyraHintsDialog(const QList<FamilyTreeHint> &hints, QWidget *parent) : QDialog(parent)
{
    QVBoxLayout *layout = frame(this, QStringLiteral("Veyra Hints"), QStringLiteral("lightbulb"), true);
    setFixedSize(900, 720);
    // Index 1 is directly below the header that frame() placed at 0.
    layout->insertWidget(
        1, page_style::label(QStringLiteral("Strong matches between people identified in Photos and people in the "
                                            "Family Tree."),
                             14, 400, cream(0.8), true, this));
    layout->addWidget(divider(this));
    if (hints.isEmpty()) {
        layout->addStretch(1);
        layout->addWidget(icon(QStringLiteral("check_circle"), 48, gold(), this), 0, Qt::AlignCenter);
        layout->addWidget(centred(QStringLiteral("No strong Veyra Hint matches right now."), this));
        auto *second = page_style::label(QStringLiteral(
                                             "New hints will appear when Veyra finds a strong, unambiguous match."),
                                         13, 400, QColor(quenmoor::kGreyBlue), true, this);
        second->setAlignment(Qt::AlignCenter);
        layout->addWidget(second);
        // Two parts of free space below against one above place the message somewhat over the
        // middle.
        layout->addStretch(2);
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    for (const FamilyTreeHint &hint : hints) {
        QFrame *card = page_style::card(content, 6, QColor::fromRgba(0xFF0B2742), gold(0.35), 1);
        card->setObjectName(QStringLiteral("hintCard"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        auto *picture = new QLabel(card);
        picture->setPixmap(avatar(hint.thumbnailPath, 52));
        picture->setFixedSize(52, 52);
        row->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(page_style::label(hint.identityName, 16, 800, cream(), false, card));
        texts->addWidget(page_style::label(family_tree_hints::photoLine(hint.photoCount), 13, 400,
                                           QColor(quenmoor::kGreyBlue), false, card));
        auto *match = new QHBoxLayout;
        match->setSpacing(6);
        match->addWidget(icon(QStringLiteral("sparkle"), 16, gold(), card));
        match->addWidget(page_style::label(QStringLiteral("Possible match: ") + hint.person.displayName(), 13, 600,
                                           gold(), false, card),
                         1);
        texts->addLayout(match);
        row->addLayout(texts, 1);
        auto *link = button(QStringLiteral("Link"), ButtonKind::Filled, card);
        link->setIcon(QIcon(iconPixmap(QStringLiteral("link"), 18, cream())));
        auto *different = button(QStringLiteral("Different Person"), ButtonKind::Outlined, card);
        auto *dismiss = new QToolButton(card);
        dismiss->setIcon(QIcon(iconPixmap(QStringLiteral("close"), 18, cream())));
        dismiss->setToolTip(QStringLiteral("Dismiss hint"));
        dismiss->setAutoRaise(true);
        // The dialog closes first, so one opening answers one hint and the receiver can show a
        // dialog of its own. Emitting afterwards still works because the deletion set up in
        // frame() is deferred to the event loop, and the hint is a copy held by the connection.
        // The two buttons below follow the same order.
        connect(link, &QPushButton::clicked, this, [this, hint] {
            accept();
            emit linkRequested(hint);
        });
        connect(different, &QPushButton::clicked, this, [this, hint] {
            accept();
            emit differentPersonRequested(hint);
        });
        connect(dismiss, &QToolButton::clicked, this, [this, hint] {
            accept();
            emit dismissRequested(hint);
        });
        row->addWidget(link);
        row->addWidget(different);
        row->addWidget(dismiss);
        column->addWidget(card);
    }
    column->addStretch(1);
    layout->addWidget(page_style::scrollArea(content, this), 1);
}

// ---------------------------------------------------------------- text, progress, inspector

FamilyTreeTextDialog::FamilyTreeTextDialog(const QString &title, const QString &text, int width,
                                           const QList<Action> &actionList, bool scrollable, QWidget *parent)
    : QDialog(parent), m_text(text)
{
    QVBoxLayout *layout = frame(this, title);
    auto *body = page_style::label(text, 14, 400, cream(0.92), true, this);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFixedWidth(width);
    if (scrollable) {
        auto *area = page_style::scrollArea(body, this);
        area->setFixedWidth(width + 16);
        // Short text keeps its natural height and long text scrolls: a body 200 high asks for at
        // least 212, one 600 high for 420.
        area->setMinimumHeight(std::min(420, body->sizeHint().height() + 12));
        layout->addWidget(area, 1);
    } else {
        layout->addWidget(body);
    }
    auto *row = family_tree_dialogs::actions(layout);
    for (int i = 0; i < actionList.size(); ++i) {
        const Action &action = actionList.at(i);
        auto *choice = button(action.label, action.emphasised ? ButtonKind::Filled : ButtonKind::Text, this);
        if (!action.iconName.isEmpty())
            choice->setIcon(QIcon(iconPixmap(action.iconName, 18, action.emphasised ? cream() : gold())));
        // The listener gets the action's index before the dialog closes. An action that keeps the
        // dialog open can be chosen repeatedly and reports each time.
        connect(choice, &QPushButton::clicked, this, [this, i, keepsOpen = action.keepsOpen] {
            emit actionChosen(i);
            // Results start at 1, because 0 is QDialog::Rejected and would also report -1 through
            // the connection below. The first action ends with 1, the second with 2.
            if (!keepsOpen)
                done(i + 1);
        });
        row->addWidget(choice);
    }
    // Escape or closing the window reports -1, so the listener hears of a dismissal as well as of
    // a choice.
    connect(this, &QDialog::rejected, this, [this] { emit actionChosen(-1); });
}

FamilyTreeProgressDialog::FamilyTreeProgressDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // There is no button and the window hints ask for none in the title bar, so the dialog stays
    // until the code that opened it closes it.
    QVBoxLayout *layout = frame(this, title);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new CircularProgressIndicator(this));
    row->addWidget(page_style::label(text, 14, 400, cream(0.9), true, this), 1);
    layout->addLayout(row);
    setModal(true);
    setMinimumWidth(420);
}

// QDialog turns Escape into reject(), which would hide the dialog while the work goes on. Other
// keys keep their usual handling.
void FamilyTreeProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

FamilyTreeJobDialog::FamilyTreeJobDialog(const QString &title, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    QVBoxLayout *layout = frame(this, title);
    m_text = page_style::label(QString(), 14, 400, cream(0.9), true, this);
    m_text->setObjectName(QStringLiteral("jobText"));
    layout->addWidget(m_text);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("jobProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    // An empty range makes the bar show a busy state until setProgress() gets a known total.
    m_bar->setRange(0, 0);
    layout->addWidget(m_bar);
    auto *row = family_tree_dialogs::actions(layout);
    m_cancel = button(QStringLiteral("Cancel"), ButtonKind::Text, this);
    m_cancel->setObjectName(QStringLiteral("jobCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &FamilyTreeJobDialog::reject);
    row->addWidget(m_cancel);
    setModal(true);
    setMinimumWidth(460);
}

// May be called repeatedly. A total of zero or less means the amount is unknown: the bar returns
// to its busy state and the division below is not reached.
void FamilyTreeJobDialog::setProgress(qint64 done, qint64 total, const QString &text)
{
    m_text->setText(text);
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, 1000);
    // Scaled to thousandths, so byte counts beyond the range of int still fit the bar: 250 of 2000
    // gives 125. A count past the total, such as 2100 of 2000, is held at 1000.
    m_bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
}

// Cancel and Escape both arrive here, and neither closes the dialog: it only asks for the job to
// stop and stays visible while the job winds down. The owner must end it another way, such as
// accept() or done(), since calling reject() would only repeat the request.
void FamilyTreeJobDialog::reject()
{
    // The disabled button doubles as the mark that cancelling was already requested, so
    // cancelRequested() is emitted once at most while it stays disabled.
    if (!m_cancel->isEnabled())
        return;
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

BackupInspectorDialog::BackupInspectorDialog(const QList<DatabaseBackupEntry> &entries, QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *layout = frame(this, family_tree_health::inspectorTitle(int(entries.size())));
    // The same allowance around the content as in the person chooser, here for a fixed area of
    // 1050 x 650.
    setFixedSize(1050 + 44, 650 + 120);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    if (entries.isEmpty()) {
        column->addStretch(1);
        column->addWidget(centred(QStringLiteral("No backups found."), content));
        column->addStretch(1);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            column->addWidget(divider(content));
        const family_tree_health::InspectorRow info = family_tree_health::inspectorRow(entries.at(i));
        auto *row = new QWidget(content);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 10, 6, 10);
        rowLayout->setSpacing(14);
        // An error comes first, then an empty backup, and whatever else remains gets the check
        // mark. Only the error also changes the icon's colour.
        const QString iconName = info.icon == family_tree_health::InspectorIcon::Error ? QStringLiteral("error_circle")
                                 : info.icon == family_tree_health::InspectorIcon::Empty
                                     ? QStringLiteral("circle_empty")
                                     : QStringLiteral("check_circle");
        rowLayout->addWidget(icon(iconName, 24,
                                  info.icon == family_tree_health::InspectorIcon::Error ? QColor::fromRgba(0xFFE8A39B)
                                                                                        : gold(),
                                  row),
                             0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(page_style::label(info.title, 15, info.heavyTitle ? 800 : 400, cream(), false, row));
        texts->addWidget(page_style::label(info.subtitle, 13, 400, QColor(quenmoor::kGreyBlue), true, row));
        rowLayout->addLayout(texts, 1);
        column->addWidget(row);
    }
    // Holds the rows at the top. For an empty list the message already has a stretch on each side,
    // and a third one would push it above the middle.
    if (!entries.isEmpty())
        column->addStretch(1);
    layout->addWidget(page_style::scrollArea(content, this), 1);
    auto *row = family_tree_dialogs::actions(layout);
    auto *close = button(QStringLiteral("Close"), ButtonKind::Text, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
}
