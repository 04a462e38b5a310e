/*
 * Shows the people named on photos as a grid of cards beside four figures, and starts what can be
 * done with a person. The data lives in m_state: actions call into it, its changed signal comes
 * back through a queued connection, and refresh picks one of four stacked pages and rebuilds the
 * cards and figures from scratch. Longer work is asynchronous, so its callbacks hold a QPointer to
 * the screen and check it before use. Pages go through pushPage, while dialogs run in place and
 * their answer decides whether the state is changed.
 */
#include "screens/people/known_people_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/people_dialogs.h"
#include "screens/people/people_widgets.h"
#include "screens/people/person_gallery_page.h"
#include "screens/people/person_match_dialogs.h"
#include "screens/people/person_match_queue_state.h"
#include "screens/people/person_photo_viewer.h"
#include "screens/people/unidentified_faces_screen.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using people_widgets::iconButton;

namespace {

// Shared by the column count and the fixed card size, so a change here keeps the two in step.
constexpr int kCardWidth = 230;
constexpr int kCardSpacing = 12;
// Width divided by height: 230 / 0.82 is about 280.5, which personCard truncates to a height of
// 280.
constexpr double kCardAspect = 0.82;
constexpr int kStatsWidth = 265;

// The values are indexes into m_body, so their order must match the order in which the constructor
// adds the pages.
enum Page { Loading, Error, Empty, Overview };

} // namespace

// Builds the widgets once, then connects the state, draws the first page and starts loading. The
// stats column and the grid are left empty here, and rebuildOverview fills them whenever there are
// people to show.
KnownPeopleScreen::KnownPeopleScreen(Operations operations, bool embedded, PeopleHandoffs handoffs, QWidget *parent)
    : QWidget(parent), m_operations(std::move(operations)), m_embedded(embedded), m_handoffs(std::move(handoffs))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (!m_embedded) {
        QuenmoorAppBar *bar = face_pages::appBar(this, QString(), {});
        QToolButton *health = iconButton(PageIcon::Shield, QStringLiteral("Face Recognition Health"));
        connect(health, &QToolButton::clicked, this, [this] {
            if (m_operations.onFaceRecognitionHealth)
                m_operations.onFaceRecognitionHealth();
        });
        bar->addAction(health);
        QToolButton *tools = iconButton(PageIcon::Layers, QStringLiteral("People Tools"));
        tools->setObjectName(QStringLiteral("peopleTools"));
        auto *menu = new QMenu(tools);
        // Takes a pointer to a member of Operations, so one lambda can serve both menu entries.
        // The operation is looked up when the entry is triggered, and it receives a done callback
        // that reloads the people.
        const auto addEntry = [this, menu](const QString &key, const QString &title, const QString &subtitle,
                                           std::function<void(std::function<void()>)> Operations::*operation) {
            QAction *action = menu->addAction(title + QStringLiteral("\n") + subtitle);
            action->setData(key);
            connect(action, &QAction::triggered, this, [this, operation] {
                const auto &run = m_operations.*operation;
                // An operation that was not supplied leaves its menu entry without effect. Calling
                // an empty std::function would throw.
                if (!run)
                    return;
                // The operation may finish after this screen is gone, so done reloads only if the
                // screen still exists.
                QPointer<KnownPeopleScreen> self(this);
                run([self] {
                    if (self)
                        self->m_state.load();
                });
            });
        };
        addEntry(QStringLiteral("scan_faces"), QStringLiteral("Scan Library for Faces"),
                 QStringLiteral("Find faces in new or missed photos"), &Operations::onScanLibraryForFaces);
        addEntry(QStringLiteral("people_cleanup"), QStringLiteral("People Cleanup"),
                 QStringLiteral("Review and safely repair identity inconsistencies"), &Operations::onPeopleCleanup);
        tools->setMenu(menu);
        tools->setPopupMode(QToolButton::InstantPopup);
        bar->addAction(tools);
        // Created only for the standalone page. In embedded mode m_refresh stays null, and refresh
        // has to test for that.
        m_refresh = iconButton(PageIcon::Reset, QStringLiteral("Refresh People"));
        connect(m_refresh, &QToolButton::clicked, &m_state, &KnownPeopleState::load);
        bar->addAction(m_refresh);
        page->addWidget(bar);
    }

    // Pages are added in the order Loading, Error, Empty, Overview, as the Page enum expects. A
    // new page needs its enum value at the same position.
    m_body = new QStackedWidget;
    m_body->addWidget(face_pages::loadingView());

    m_error = label(QString(), 15, 400, QColor(kCream));
    // Lets the user select and copy the error text.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_error);

    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(iconLabel(PageIcon::Groups, 88, gold()), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(label(QStringLiteral("No identified people yet."), 24, 700, QColor(kCream), false), 0,
                           Qt::AlignHCenter);
    m_emptyLine = label(QString(), 15, 400, QColor(kIvory), false);
    emptyLayout->addWidget(m_emptyLine, 0, Qt::AlignHCenter);
    auto *review = face_pages::primaryButton(QString());
    review->setObjectName(QStringLiteral("reviewUnidentified"));
    connect(review, &QPushButton::clicked, this, &KnownPeopleScreen::openUnidentifiedFaces);
    // Kept as a plain QWidget pointer, so refresh has to cast it back to QPushButton to set its
    // text.
    m_reviewButton = review;
    emptyLayout->addWidget(review, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(empty);

    auto *overview = new QWidget;
    auto *overviewLayout = new QVBoxLayout(overview);
    overviewLayout->setContentsMargins(20, 16, 20, 0);
    overviewLayout->setSpacing(12);
    auto *bar = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("peopleSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search people..."));
    m_search->addAction(pageIcon(PageIcon::Search, QColor(kIvory)), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(38);
    connect(m_search, &QLineEdit::textChanged, &m_state, &KnownPeopleState::setSearchText);
    bar->addWidget(m_search, 1);
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("peopleSort"));
    m_sort->setToolTip(QStringLiteral("Sort"));
    // These texts are also the mode values: the current text is passed unchanged to setSortMode
    // and compared with sortMode() below. Rewording an entry therefore changes what the state
    // receives.
    m_sort->addItems({QStringLiteral("Name"), QStringLiteral("Most Photos"), QStringLiteral("Most Faces")});
    // Selected before the signal is connected, so filling the box and restoring the mode do not
    // count as a sort change by the user.
    m_sort->setCurrentText(m_state.sortMode());
    m_sort->setFixedWidth(180);
    connect(m_sort, &QComboBox::currentTextChanged, &m_state, &KnownPeopleState::setSortMode);
    bar->addWidget(m_sort);
    overviewLayout->addLayout(bar);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto *statsBox = new QWidget;
    m_stats = new QVBoxLayout(statsBox);
    m_stats->setContentsMargins(0, 0, 0, 0);
    m_stats->setSpacing(10);
    QScrollArea *statsScroll = scrollArea(statsBox);
    statsScroll->setFixedWidth(kStatsWidth);
    // The column has a fixed width, so it scrolls vertically and long descriptions are elided
    // instead.
    statsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columns->addWidget(statsScroll);
    columns->addWidget(new QuenmoorDivider(Qt::Vertical));
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 0, 0, 16);
    // Adding one spacing to the width accounts for the last card, which has no gap after it. At
    // width 956 this gives 968 / 242 = 4 columns, exactly four cards of 230 and three gaps of 12;
    // at 955 it gives 3. The lower bound of 1 keeps a column when the width is less than one card.
    m_grid = new FlowGrid(kCardSpacing,
                          [](int width) { return std::max(1, (width + kCardSpacing) / (kCardWidth + kCardSpacing)); });
    m_grid->setPackedAtStart(true);
    gridLayout->addWidget(m_grid);
    gridLayout->addStretch();
    columns->addWidget(scrollArea(gridBox), 1);
    overviewLayout->addLayout(columns, 1);
    m_body->addWidget(overview);
    page->addWidget(m_body, 1);

    // Redrawn after the signal's sender is done: a card's own button may have changed it.
    connect(&m_state, &KnownPeopleState::changed, this, &KnownPeopleScreen::refresh, Qt::QueuedConnection);
    // Messages are shown directly and do not depend on which page is visible, so a failed action
    // can be reported without leaving the overview.
    connect(&m_state, &KnownPeopleState::message, this,
            [this](const QString &text, int ms) { page_messages::show(this, text, ms); });
    // Called directly because the queued changed signal draws nothing until the event loop runs.
    refresh();
    m_state.load();
}

// Chooses the page by priority: loading comes before an error, an error before the empty page, and
// the overview is what remains. Each earlier case returns, so the cards are rebuilt only when
// there are people to show.
void KnownPeopleScreen::refresh()
{
    // Disabled during a load so that a second one cannot be started from the button.
    if (m_refresh)
        m_refresh->setEnabled(!m_state.loading());
    if (m_state.loading()) {
        m_body->setCurrentIndex(Loading);
        return;
    }
    if (m_state.error()) {
        m_error->setText(QStringLiteral("Could not load people.\n\n") + *m_state.error());
        m_body->setCurrentIndex(Error);
        return;
    }
    // Tests all people, not the visible ones. A search or filter without a match therefore stays
    // on the overview with an empty grid, where the search field can still be changed.
    if (m_state.people().isEmpty()) {
        const int count = m_state.unconfirmedFaceCount();
        m_emptyLine->setText(KnownPeopleState::emptyPeopleLine(count));
        // The cast holds because the constructor assigns m_reviewButton once, from a push button.
        static_cast<QPushButton *>(m_reviewButton)->setText(QStringLiteral("Review Unidentified (%1)").arg(count));
        m_reviewButton->setVisible(count > 0);
        m_body->setCurrentIndex(Empty);
        return;
    }
    rebuildOverview();
    m_body->setCurrentIndex(Overview);
}

// Builds one figure tile. An empty onTap makes it a plain display: no chevron, no action line, no
// hand cursor and no click connection.
QWidget *KnownPeopleScreen::overviewStat(PageIcon icon, const QString &labelText, int value, const QString &description,
                                         std::function<void()> onTap, const QString &actionLabel, bool selected)
{
    auto *frame = new ClickableFrame;
    frame->setObjectName(QStringLiteral("overviewStat"));
    // The property records the state on the widget; the style below is chosen from the argument
    // itself.
    frame->setProperty("selected", selected);
    frame->setStyleSheet(
        selected ? QStringLiteral("#overviewStat { background: %1; border: 2px solid %2; border-radius: 10px; }")
                       .arg(css(gold(0.14)), css(gold()))
                 : QStringLiteral("#overviewStat { background: %1; border: 1px solid %2; border-radius: 10px; }")
                       .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(iconLabel(icon, 22, gold()));
    top->addWidget(label(QString::number(value), 26, 800, QColor(kCream), false));
    top->addWidget(label(labelText, 14, 600, QColor(kCream), false), 1);
    if (onTap)
        top->addWidget(iconLabel(PageIcon::ChevronRight, 18, QColor(kIvory)));
    layout->addLayout(top);
    // A description of blanks alone would add an empty row, so it counts as none.
    if (!description.trimmed().isEmpty())
        layout->addWidget(new ElidedLabel(description, 11, 400, QColor(kIvory), 1));
    if (onTap && !actionLabel.isEmpty())
        layout->addWidget(label(actionLabel + QStringLiteral(" →"), 12, 700, gold(), false));
    if (onTap) {
        frame->setCursor(Qt::PointingHandCursor);
        connect(frame, &ClickableFrame::clicked, this, onTap);
    }
    return frame;
}

// Replaces the tiles and cards on every redraw instead of updating them, so no pointer to one of
// them should be kept across a change of the state. Search, sort and filter live in m_state or in
// the fixed widgets above the columns and survive the rebuild.
void KnownPeopleScreen::rebuildOverview()
{
    people_widgets::clearLayout(m_stats);
    using Filter = KnownPeopleState::Filter;
    // Read once, so the highlight on the three filter tiles comes from the same value.
    const Filter filter = m_state.filter();
    m_stats->addWidget(overviewStat(
        PageIcon::Groups, QStringLiteral("Identified People"), int(m_state.people().size()),
        QStringLiteral("People you've named"), [this] { m_state.setFilter(Filter::All); }, {}, filter == Filter::All));
    m_stats->addWidget(overviewStat(
        PageIcon::Person, QStringLiteral("Identified Faces"), m_state.identifiedFaceCount(),
        QStringLiteral("People sorted by most identified faces"), [this] { m_state.setFilter(Filter::Faces); }, {},
        filter == Filter::Faces));
    m_stats->addWidget(overviewStat(
        PageIcon::AccountTree, QStringLiteral("Linked to Family Tree"), m_state.linkedToFamilyTreeCount(),
        QStringLiteral("Show only people connected to family records"),
        [this] { m_state.setFilter(Filter::FamilyTree); }, {}, filter == Filter::FamilyTree));
    // Unlike the other three tiles, this one opens a page instead of setting a filter, so it is
    // not drawn as selected. At zero it gets an empty function and cannot be clicked, as there
    // would be nothing to review.
    const int unconfirmed = m_state.unconfirmedFaceCount();
    m_stats->addWidget(overviewStat(PageIcon::SearchList, QStringLiteral("Faces to Identify"), unconfirmed,
                                    QStringLiteral("Detected faces still needing a name"),
                                    unconfirmed != 0 ? std::function<void()>([this] { openUnidentifiedFaces(); })
                                                     : std::function<void()>(),
                                    QStringLiteral("Review Faces"), false));
    m_stats->addStretch();

    m_grid->clear();
    // Uses the visible people, while the first figure above counts all of them. With 40 people and
    // a search matching 3, the tile says 40 and the grid holds 3 cards.
    for (const PersonEntry &entry : m_state.visiblePeople())
        m_grid->addWidget(personCard(entry));
}

// Builds one card from the entry. The entry's own name identifies the person in every action,
// while the display name is used for the label alone. The handlers keep copies, since the entry is
// a reference that need not outlive this call.
QWidget *KnownPeopleScreen::personCard(const PersonEntry &entry)
{
    auto *card = new ClickableFrame;
    card->setObjectName(QStringLiteral("personCard"));
    card->setProperty("personName", entry.name);
    card->setFixedSize(kCardWidth, int(kCardWidth / kCardAspect));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("#personCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(4);
    // The first face serves as the cover. An entry without faces, or one whose thumbnail file is
    // no longer on disk, passes an empty path along with the person icon.
    const QString cover = entry.faces.isEmpty() ? QString() : entry.faces.first().thumbnailPath;
    const bool hasCover = !cover.isEmpty() && QFileInfo::exists(cover);
    // Two pixels narrower than the card, leaving room for its one pixel border on either side.
    QLabel *image = people_widgets::faceImage(hasCover ? cover : QString(), QSize(kCardWidth - 2, 172), false,
                                              PageIcon::Person);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(12, 4, 12, 0);
    texts->setSpacing(3);
    QLabel *name = label(m_state.displayNameForPerson(entry.name), 15, 700, QColor(kCream), false);
    name->setObjectName(QStringLiteral("cardName"));
    texts->addWidget(name);
    texts->addWidget(label(KnownPeopleState::photoAndFaceLine(entry), 12, 400, QColor(kIvory), false));
    const QStringList aliases = m_state.aliasesForPerson(entry.name);
    if (!aliases.isEmpty())
        texts->addWidget(label(QStringLiteral("Also known as: ") + aliases.join(QStringLiteral(", ")), 12, 400,
                               QColor(kGreyBlue), false));
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    actions->addWidget(iconLabel(PageIcon::AccountTree, 16, gold()));
    const QString name_ = entry.name;
    // The tree link decides which actions the card offers: an unlinked person can be linked and
    // renamed, a linked one shows a plain note and has no rename button. Merge is offered in both
    // cases.
    if (!m_state.linkedPerson(entry.name)) {
        auto *link = new QPushButton(QStringLiteral("Link to Family Tree"));
        link->setObjectName(QStringLiteral("linkToTree"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; font-size: 12px; border: none; "
                                           "padding: 0; background: transparent; text-align: left; }")
                                .arg(css(gold())));
        connect(link, &QPushButton::clicked, this, [this, name_] { linkPersonToFamilyTree(name_); });
        actions->addWidget(link);
    } else {
        actions->addWidget(label(QStringLiteral("Family Tree linked"), 12, 500, QColor(kIvory), false));
    }
    actions->addStretch();
    QToolButton *merge = iconButton(PageIcon::Groups, QStringLiteral("Merge this person into another"), 18);
    connect(merge, &QToolButton::clicked, this, [this, name_] { mergePerson(name_); });
    actions->addWidget(merge);
    if (!m_state.linkedPerson(entry.name)) {
        QToolButton *rename = iconButton(PageIcon::Pencil, QStringLiteral("Rename photo person"), 18);
        connect(rename, &QToolButton::clicked, this, [this, name_] { renamePerson(name_); });
        actions->addWidget(rename);
    }
    texts->addLayout(actions);
    layout->addLayout(texts);
    layout->addStretch();
    // The list is copied when the card is built, so the gallery opens with the faces of the last
    // rebuild. Merging and linking ask the state for the current faces instead.
    const QList<DetectedFaceRecord> faces = entry.faces;
    connect(card, &ClickableFrame::clicked, this, [this, name_, faces] { showPersonPhotos(name_, faces); });
    return card;
}

// Opens a page either on the route stack or as its own window, and runs onClosed once it is
// closed. An empty onClosed is allowed.
void KnownPeopleScreen::pushPage(QWidget *page, std::function<void()> onClosed)
{
    if (RouteStack *stack = RouteStack::of(this)) {
        // The result a route returns is dropped; callers learn only that the page has closed.
        stack->push(page, [onClosed](const QVariant &) {
            if (onClosed)
                onClosed();
        });
        return;
    }
    // Outside a window's routes (a test): a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The page deletes itself on close, so its destruction stands in for the route's closing
    // callback. With this screen as context object, the connection ends if the screen goes first.
    if (onClosed)
        connect(page, &QObject::destroyed, this, [onClosed] { onClosed(); });
    page->show();
}

// Reloads the people when the page closes, because faces named there change both the cards and the
// figures.
void KnownPeopleScreen::openUnidentifiedFaces()
{
    QPointer<KnownPeopleScreen> self(this);
    pushPage(new UnidentifiedFacesScreen(m_handoffs), [self] {
        if (self)
            self->m_state.load();
    });
}

// Works in order: the location confirmations are loaded first, then the match counts are
// requested, then the gallery is pushed. The name and faces are captured by value because the
// callback may run after the caller has returned.
void KnownPeopleScreen::showPersonPhotos(const QString &name, const QList<DetectedFaceRecord> &faces)
{
    QPointer<KnownPeopleScreen> self(this);
    m_state.loadPersonLocationConfirmations([self, name, faces] {
        if (!self)
            return;
        self->m_state.loadMatchCountsForPerson(name);
        self->pushPage(new PersonGalleryPage(self, name, faces));
    });
}

void KnownPeopleScreen::renamePerson(const QString &name)
{
    // No value means the dialog was left without a new name, and the state is not touched.
    if (const std::optional<QString> renamed = people_dialogs::askRename(this, name))
        m_state.renamePerson(name, *renamed);
}

// Merges one person's faces into another after two questions, first the target and then a
// confirmation. Leaving either one ends the merge without a change.
void KnownPeopleScreen::mergePerson(const QString &name)
{
    const QList<DetectedFaceRecord> faces = m_state.facesFor(name);
    // A merge needs faces to move and a second person to receive them.
    if (faces.isEmpty() || m_state.people().size() < 2)
        return;
    // Pairs the name used as the key with the text shown for it, so the dialog can return a name
    // the state understands.
    QList<std::pair<QString, QString>> candidates;
    for (const QString &candidate : m_state.mergeCandidates(name))
        candidates.append({candidate, QStringLiteral("%1 — %2 faces")
                                          .arg(m_state.displayNameForPerson(candidate))
                                          .arg(m_state.facesFor(candidate).size())});
    const QString line =
        QStringLiteral("Merge \"%1\" (%2 faces) into:").arg(m_state.displayNameForPerson(name)).arg(faces.size());
    const std::optional<QString> target = people_dialogs::askMergeTarget(this, line, candidates);
    if (!target)
        return;
    // Tested before the confirmation, so the user is not asked to approve a merge that the state
    // will refuse.
    if (m_state.mergeLinksConflict(name, *target)) {
        m_state.mergePerson(name, *target); // reports the refusal
        return;
    }
    // The count is filled in first and both names in a single arg call, so a percent sign followed
    // by a digit in one name is not taken for the placeholder of the other.
    const QString text = QStringLiteral(
                             "Move %1 confirmed faces from \"%2\" into \"%3\"?\n\nThis changes face identity "
                             "labels. It does not merge or delete Family Tree profiles. Make a database "
                             "backup before continuing.")
                             .arg(faces.size())
                             .arg(m_state.displayNameForPerson(name), m_state.displayNameForPerson(*target));
    if (people_widgets::confirm(this, QStringLiteral("Confirm face merge"), text, QStringLiteral("Merge faces")))
        m_state.mergePerson(name, *target);
}

// Hands the question to the identity handoff and stores the answer in the state. The person's
// first face goes with the request if there is one; otherwise the face field keeps its default.
void KnownPeopleScreen::linkPersonToFamilyTree(const QString &name)
{
    const QList<DetectedFaceRecord> faces = m_state.facesFor(name);
    PeopleHandoffs::IdentityRequest request;
    request.knownNames = m_state.sortedPersonNames();
    if (!faces.isEmpty())
        request.face = faces.first();
    request.currentPersonName = name;
    request.familyTreeOnly = true;
    QPointer<KnownPeopleScreen> self(this);
    // Two things can be missing when the answer arrives: the screen may be gone, or no choice was
    // made. In both cases the link stays as it was.
    m_handoffs.askIdentity(this, request, [self, name](std::optional<PersonIdentityChoice> choice) {
        if (self && choice)
            self->m_state.linkPersonToFamilyTree(name, *choice);
    });
}

// Reads the family people first and opens the picker when they arrive, so the call returns before
// anything is picked. onPicked runs for an actual pick and must hold a function, as it is called
// without a test; an empty tree gives a message instead.
void KnownPeopleScreen::pickFamilyTreePerson(const QString &title, std::function<void(FamilyPerson)> onPicked)
{
    QPointer<KnownPeopleScreen> self(this);
    m_state.readFamilyPeople([self, title, onPicked = std::move(onPicked)](QList<FamilyPerson> people) {
        if (!self)
            return;
        if (people.isEmpty()) {
            page_messages::show(self, QStringLiteral("No people are in the Family Tree yet."), 4000);
            return;
        }
        if (const std::optional<FamilyPerson> picked = people_dialogs::pickTreePerson(self, title, people))
            onPicked(*picked);
    });
}

// An unlinked person goes straight to the picker. A linked one is first asked what to do: cancel
// ends here, remove hands onChanged to the state, and the remaining answer falls through to the
// picker to replace the link.
void KnownPeopleScreen::manageFamilyTreeLink(const QString &name, std::function<void()> onChanged)
{
    const std::optional<FamilyPerson> linked = m_state.linkedPerson(name);
    if (linked) {
        const people_dialogs::LinkAction action = people_dialogs::askManageLink(this, name, *linked);
        if (action == people_dialogs::LinkAction::Cancel)
            return;
        if (action == people_dialogs::LinkAction::Remove) {
            m_state.removeFamilyTreeLink(name, onChanged);
            return;
        }
    }
    // The name appears in the title for a new link only.
    const QString title = linked ? QStringLiteral("Change Family Tree Link")
                                 : QStringLiteral("Link ") + name + QStringLiteral(" to Family Tree");
    QPointer<KnownPeopleScreen> self(this);
    // The screen is checked again because the picker dialog ran in between. A person without an id
    // is ignored, since the link could not refer to a stored record, and onChanged is then not
    // passed on.
    pickFamilyTreePerson(title, [self, name, onChanged](FamilyPerson person) {
        if (self && person.id)
            self->m_state.setFamilyTreeLink(name, person, onChanged);
    });
}

// The viewer lives on the stack, so it is destroyed as soon as runDialog returns. The index is
// passed on as given and should be a position in photos.
void KnownPeopleScreen::openFullPhoto(QWidget *context, const QString &personName, const QList<CofraPhoto> &photos,
                                      int index)
{
    if (photos.isEmpty())
        return;
    PersonPhotoViewer viewer(this, personName, photos, index, context);
    people_widgets::runDialog(viewer);
}

// Reads the current record, offers its date or location text for editing and saves the answer with
// the same record. isDate picks the field for both the prefilled text and the save.
void KnownPeopleScreen::editPersonPhotoField(const CofraPhoto &photo, bool isDate, std::function<void()> onSaved)
{
    QPointer<KnownPeopleScreen> self(this);
    m_state.readPhotoRecord(photo.filePath, [self, photo, isDate, onSaved](PhotoCatalogMetadata record) {
        if (!self)
            return;
        const std::optional<QString> text = people_dialogs::askPhotoField(self, isDate,
                                                                          isDate ? record.approximateDate.text()
                                                                                 : record.location.text());
        // The screen is tested a second time because the dialog runs its own event loop, during
        // which it can be destroyed. Empty text is not saved: removing a value goes through
        // clearPersonPhotoField, which asks first.
        if (self && text && !text->isEmpty())
            self->m_state.savePersonPhotoField(photo, record, isDate, *text, onSaved);
    });
}

// Asks before reading anything, then saves through the same state call as the edit, with no text
// for the chosen field.
void KnownPeopleScreen::clearPersonPhotoField(const CofraPhoto &photo, bool isDate, std::function<void()> onChanged)
{
    if (!people_widgets::confirm(this,
                                 isDate ? QStringLiteral("Remove saved date?")
                                        : QStringLiteral("Remove saved location?"),
                                 QStringLiteral("Only the Keldmark Veyra assignment is cleared. The original photo and "
                                                "its embedded metadata are preserved."),
                                 QStringLiteral("Remove")))
        return;
    QPointer<KnownPeopleScreen> self(this);
    m_state.readPhotoRecord(photo.filePath, [self, photo, isDate, onChanged](PhotoCatalogMetadata record) {
        if (self)
            self->m_state.savePersonPhotoField(photo, record, isDate, QString(), onChanged);
    });
}

// The search is asynchronous and ends in a message when it finds nothing, or in a dialog over the
// candidates. onConfirmed may be empty, and it runs once after the dialog however many faces were
// confirmed.
void KnownPeopleScreen::showPossibleMatches(const QString &name, const QList<DetectedFaceRecord> &faces,
                                            std::function<void()> onConfirmed)
{
    QPointer<KnownPeopleScreen> self(this);
    m_state.findPossibleMatches(faces, [self, name, onConfirmed](QList<PersonMatchCandidate> candidates) {
        if (!self)
            return;
        if (candidates.isEmpty()) {
            page_messages::show(self, QStringLiteral("No plausible unidentified matches were found for %1.").arg(name),
                                3000);
            return;
        }
        PossibleMatchesDialog dialog(self, name, candidates, self);
        people_widgets::runDialog(dialog);
        if (dialog.confirmedAny() && onConfirmed)
            onConfirmed();
    });
}

// Creates a queue object that reports back through signals. It ends in one of two ways, a message
// when it is empty at the start or a dialog over its candidates, and both release the queue with
// deleteLater, because the handler is still running inside one of its signals.
void KnownPeopleScreen::showPersonRecommendationQueue(bool likely, const QString &name,
                                                      const QList<DetectedFaceRecord> &faces)
{
    // Parented to the screen, so a queue that reaches neither end is deleted with it.
    auto *queue = new PersonMatchQueueState(&m_state, likely, name, faces, this);
    QPointer<KnownPeopleScreen> self(this);
    connect(queue, &PersonMatchQueueState::emptyAtStart, this, [this, queue](const QString &text) {
        page_messages::show(this, text, 3000);
        queue->deleteLater();
    });
    connect(queue, &PersonMatchQueueState::changed, this, [this, queue] {
        // The changed signal can arrive before the queue is ready and again while the dialog is
        // working through it. The dialog opens at the first change that finds the queue ready with
        // candidates, and the mark keeps later ones from opening another.
        if (!queue->ready() || queue->candidates().isEmpty() || queue->property("shown").toBool())
            return;
        // Set before the dialog runs, because changes made in the dialog come back to this handler
        // while it is still open.
        queue->setProperty("shown", true);
        RecommendationQueueDialog dialog(queue, this);
        people_widgets::runDialog(dialog);
        // The people are reloaded only if the queue reports a change, so looking through it
        // without deciding leaves the screen as it is.
        if (queue->hasChanged())
            m_state.load();
        queue->deleteLater();
    });
    // Started after both connections, so a signal sent during start is not missed.
    queue->start();
}
