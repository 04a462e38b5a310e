/*
 * Builds the page where two people are chosen and the recorded path between them is shown as
 * cards. The data lives in RelationshipFinderState: the pickers, the find button and the result
 * arrows act on it, and its changed signal makes rebuild() throw the column's widgets away and
 * build new ones from the current state. Nothing that must survive a change may therefore be kept
 * in those widgets. A result with a common ancestor is drawn as a forked tree, other paths as a
 * straight list, and a click on a person's card there goes out through m_openPerson.
 */
#include "screens/genealogy/relationship_finder_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

using namespace family_tree_look;
namespace rf = relationship_finder;

namespace {

// Upper limit for a card in a path. The common ancestor's card is given the larger fixed width
// below instead, so it stands out above its branches.
constexpr int kCardMaxWidth = 360;
constexpr int kAncestorCardWidth = 390;

// The rule is bound to the object name because QLabel is a QFrame too: with a plain QFrame
// selector the labels inside would get the border as well. The frame has no parent yet, so the
// caller must place it in a layout or set one.
QFrame *panel(const QString &name, const QColor &fill, const QColor &border, int radius = 12)
{
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(name, page_style::css(fill), page_style::css(border))
                             .arg(radius));
    return frame;
}

// The label is a square of twice the radius, so radius 22 gives 44 by 44 pixels. Scaled contents
// make the picture fill that square even if its pixmap has another size.
QLabel *avatarLabel(const FamilyPerson &person, int radius, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(avatar(person.profilePhotoPath.trimmed(), radius * 2));
    label->setFixedSize(radius * 2, radius * 2);
    label->setScaledContents(true);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

QWidget *verticalLine(int height, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedSize(2, height);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(gold(0.45))));
    return line;
}

QLabel *arrow(QWidget *parent)
{
    auto *label = page_style::label(QStringLiteral("↓"), 16, 700, gold(0.8), false, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Only the height is fixed; the width follows the layout, and paintEvent places the arms in
// proportion to it.
RelationshipForkWidget::RelationshipForkWidget(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedHeight(28);
    setMinimumWidth(80);
}

// Draws a stem from the top centre that splits into two arms running down to the bottom edge. At
// 400 by 28 the junction is at (200, 11.2) and the arms come down at x 100 and 300. That is near
// the middles of the two equal columns relationshipTree puts below: with their gap of 44 each is
// 178 wide, centred at 89 and 311.
void RelationshipForkWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QPointF junction(w / 2, h * 0.4);
    QPainterPath path;
    path.moveTo(w / 2, 0);
    path.lineTo(junction);
    path.lineTo(w * 0.25, junction.y());
    path.lineTo(w * 0.25, h);
    // Starts the second arm at the junction, so the stem is stroked once and the two arms don't
    // get joined at their lower ends.
    path.moveTo(junction);
    path.lineTo(w * 0.75, junction.y());
    path.lineTo(w * 0.75, h);
    painter.setPen(QPen(m_color, 1.25));
    // The lines are stroked without a fill, since drawPath would fill the open shape with a set
    // brush. For the dot it is the other way round: brush, no pen.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(junction, 2.2, 2.2);
}

RelationshipFinderScreen::RelationshipFinderScreen(OpenPerson openPerson, QWidget *parent)
    : QWidget(parent), m_state(new RelationshipFinderState(this)), m_openPerson(std::move(openPerson))
{
    setObjectName(QStringLiteral("RelationshipFinderScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 12, 28, 20);
    outer->setSpacing(12);
    auto *title = page_style::label(QStringLiteral("Relationships"), 24, 800, cream(), false, this);
    title->setObjectName(QStringLiteral("finderTitle"));
    outer->addWidget(title);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 8, 0);
    m_column->setSpacing(16);
    outer->addWidget(page_style::scrollArea(content, this), 1);
    // m_column must exist before this point, as rebuild() fills it. The direct call after it
    // builds the first view, before the state has reported a change.
    connect(m_state, &RelationshipFinderState::changed, this, &RelationshipFinderScreen::rebuild);
    rebuild();
}

// The person on the other side is excluded from the search, so the same one can't be offered for
// both places. With no second person chosen, or one without an id, nothing is excluded.
void RelationshipFinderScreen::selectFirst()
{
    choosePerson(m_state->second() ? m_state->second()->id : std::nullopt, QStringLiteral("Choose First Person"),
                 [this](const FamilyPerson &person) { m_state->setFirst(person); });
}

void RelationshipFinderScreen::selectSecond()
{
    choosePerson(m_state->first() ? m_state->first()->id : std::nullopt, QStringLiteral("Choose Second Person"),
                 [this](const FamilyPerson &person) { m_state->setSecond(person); });
}

// Returns at once: open() doesn't wait, and the choice arrives later through the dialog's signal.
// The dialog is a child of the screen and not of the column, so a rebuild caused by the choice
// doesn't take it down before accept() closes it. It deletes itself on closing.
void RelationshipFinderScreen::choosePerson(std::optional<qint64> excludedId, const QString &title,
                                            std::function<void(const FamilyPerson &)> chosen)
{
    FamilyPersonChooserDialog::Options options;
    options.title = title;
    options.fieldLabel = QStringLiteral("Search family tree");
    options.hint = QStringLiteral("Type at least 2 letters");
    options.excludedId = excludedId;
    options.emptyText = QStringLiteral("Search for a family person.");
    options.shortText = QStringLiteral("Search for a family person.");
    options.profileAvatars = true;
    options.lifeSpanOnly = true;
    auto *dialog = new FamilyPersonChooserDialog(options, this);
    dialog->setObjectName(QStringLiteral("finderChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &FamilyPersonChooserDialog::chosen, this,
            [dialog, chosen = std::move(chosen)](const FamilyPerson &person) {
                chosen(person);
                dialog->accept();
            });
    m_lastDialog = dialog;
    dialog->setModal(true);
    dialog->open();
}

void RelationshipFinderScreen::rebuild()
{
    // takeAt hands the item over to the caller, so it is deleted here; deleting it doesn't delete
    // its widget, which is handled separately. The stretch at the end of the column is an item
    // without a widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // Taken out of the page at once; deleted later, as the button that asked for this
        // rebuild may still be in its click.
        if (QWidget *widget = item->widget()) {
            // Without a parent the widget becomes a top-level one, so it has to be hidden or it
            // could show as a window of its own until it is deleted.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    QWidget *content = m_column->parentWidget();

    QFrame *top = panel(QStringLiteral("finderPanel"), navy(), gold(0.45));
    top->setParent(content);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(22, 18, 22, 18);
    topColumn->setSpacing(8);
    topColumn->addWidget(page_style::heading(QStringLiteral("RELATIONSHIP FINDER"), top));
    topColumn->addWidget(page_style::label(QStringLiteral("How are they related?"), 22, 800, cream(), false, top));
    topColumn->addWidget(page_style::label(
        QStringLiteral("Choose any two people in the family tree. Keldmark Veyra will trace the shortest recorded "
                       "path between them."),
        14, 400, cream(0.82), true, top));
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    // Both pickers have stretch 1, so they share the width left beside the icon equally.
    pickers->addWidget(personPicker(QStringLiteral("FIRST PERSON"), m_state->first(), [this] { selectFirst(); }), 1);
    pickers->addWidget(icon(QStringLiteral("sync_arrows"), 22, gold(0.8), top));
    pickers->addWidget(personPicker(QStringLiteral("SECOND PERSON"), m_state->second(), [this] { selectSecond(); }), 1);
    topColumn->addSpacing(6);
    topColumn->addLayout(pickers);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *find = button(m_state->isFinding() ? QStringLiteral("Finding Relationship...")
                                             : QStringLiteral("Find Relationship"),
                        ButtonKind::Filled, top);
    find->setObjectName(QStringLiteral("findRelationshipButton"));
    // Read once while building. The button follows the state only because a change rebuilds the
    // page; the same holds for the caption and for the choice between spinner and icon.
    find->setEnabled(m_state->canFind());
    if (m_state->isFinding()) {
        auto *spinner = new CircularProgressIndicator(top);
        spinner->setFixedSize(18, 18);
        actions->addWidget(spinner);
    } else {
        find->setIcon(QIcon(iconPixmap(QStringLiteral("hub"), 18, cream())));
    }
    // Connected anew for the new button on each rebuild; the old connection ends with the old
    // button.
    connect(find, &QPushButton::clicked, m_state, &RelationshipFinderState::findRelationship);
    actions->addWidget(find);
    topColumn->addLayout(actions);
    m_column->addWidget(top);

    // Null means there is no result to show, and the page then ends with the finder panel.
    if (const rf::Result *result = m_state->result())
        m_column->addWidget(resultCard(*result));
    // Takes up the spare height, so the panels stay at the top at their natural size.
    m_column->addStretch(1);
}

// Shows the chosen person, or a search icon and a prompt when there is none. A click anywhere on
// the frame runs select.
QWidget *RelationshipFinderScreen::personPicker(const QString &label, const std::optional<FamilyPerson> &person,
                                                std::function<void()> select)
{
    auto *picker = new ClickableFrame;
    // The object name is chosen by comparing the caption, so a change to the text "FIRST PERSON"
    // has to be made here and in rebuild() alike; any other caption gives the second name.
    picker->setObjectName(label == QLatin1String("FIRST PERSON") ? QStringLiteral("firstPersonPicker")
                                                                 : QStringLiteral("secondPersonPicker"));
    picker->setCursor(Qt::PointingHandCursor);
    picker->setStyleSheet(
        QStringLiteral("ClickableFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(page_style::css(QColor(0x0B, 0x27, 0x42)), page_style::css(gold(0.3))));
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    if (person) {
        row->addWidget(avatarLabel(*person, 22, picker));
    } else {
        auto *searchIcon = icon(QStringLiteral("search"), 26, gold(), picker);
        // The same 44 pixels as the avatar of radius 22, so the texts keep their place when a
        // person is chosen.
        searchIcon->setFixedSize(44, 44);
        searchIcon->setAlignment(Qt::AlignCenter);
        row->addWidget(searchIcon);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(label, 11, 800, gold(), false, picker));
    auto *name = page_style::label(person ? person->displayName() : QStringLiteral("Choose a person"), 16, 700, cream(),
                                   false, picker);
    name->setObjectName(QStringLiteral("pickerName"));
    texts->addWidget(name);
    // The line is left out for an empty life span, so no blank row is added under the name.
    if (person && !person->lifeSpan().isEmpty())
        texts->addWidget(page_style::label(person->lifeSpan(), 12, 400, QColor(quenmoor::kGreyBlue), false, picker));
    row->addLayout(texts, 1);
    row->addWidget(icon(QStringLiteral("chevron"), 16, gold(0.7), picker));
    connect(picker, &ClickableFrame::clicked, this, std::move(select));
    return picker;
}

QWidget *RelationshipFinderScreen::resultCard(const rf::Result &result)
{
    QFrame *card = panel(QStringLiteral("resultCard"), navy(), gold(0.45));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(22, 16, 22, 18);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(page_style::heading(QStringLiteral("RELATIONSHIP"), card));
    header->addStretch(1);
    const int count = int(m_state->results().size());
    // Position, arrows and the count line below appear only from two results up; a single result
    // has nothing to step through.
    if (count >= 2) {
        auto *position = page_style::label(m_state->positionText(), 13, 700, cream(0.85), false, card);
        position->setObjectName(QStringLiteral("resultPosition"));
        header->addWidget(position);
        // Builds one arrow and adds it to the header, so the calls must come in display order:
        // back, then forward. The tooltip also decides the object name, and any text but "Previous
        // relationship" counts as next.
        const auto navButton = [&](const QString &iconName, const QString &tip, bool enabled) {
            auto *b = new QToolButton(card);
            b->setIcon(QIcon(iconPixmap(iconName, 18, gold())));
            b->setToolTip(tip);
            b->setObjectName(tip == QLatin1String("Previous relationship") ? QStringLiteral("previousRelationship")
                                                                           : QStringLiteral("nextRelationship"));
            b->setEnabled(enabled);
            b->setAutoRaise(true);
            header->addWidget(b);
            return b;
        };
        connect(navButton(QStringLiteral("arrow_back"), QStringLiteral("Previous relationship"),
                          m_state->hasPrevious()),
                &QToolButton::clicked, m_state, &RelationshipFinderState::previousResult);
        connect(navButton(QStringLiteral("arrow_forward"), QStringLiteral("Next relationship"), m_state->hasNext()),
                &QToolButton::clicked, m_state, &RelationshipFinderState::nextResult);
    }
    column->addLayout(header);
    if (count >= 2) {
        auto *countLine = page_style::label(m_state->countText(), 12, 400, QColor(quenmoor::kGreyBlue), false, card);
        countLine->setObjectName(QStringLiteral("resultCount"));
        column->addWidget(countLine);
    }
    auto *title = page_style::label(result.title, 26, 800, cream(), true, card);
    title->setObjectName(QStringLiteral("resultTitle"));
    column->addWidget(title);
    auto *sentence = page_style::label(result.sentence, 15, 400, cream(0.85), true, card);
    sentence->setObjectName(QStringLiteral("resultSentence"));
    column->addWidget(sentence);
    // A result may have no path items; the card then consists of the header, title and sentence.
    if (!result.items.isEmpty()) {
        column->addSpacing(8);
        const std::optional<int> turn = rf::commonAncestorIndex(result.items);
        // This tests whether an index is present and not its value, so an ancestor at index 0
        // still gets the tree.
        column->addWidget(turn ? relationshipTree(result.items, *turn) : linearRelationshipPath(result.items));
    }
    return card;
}

// Places the ancestor on top and the two parts of the path beside each other below it. For items
// A, B, C, D, E with the ancestor at index 2, C is on top, the left column reads B, A and the
// right one D, E.
QWidget *RelationshipFinderScreen::relationshipTree(const QList<rf::PathItem> &items, int ancestorIndex)
{
    QFrame *frame = panel(QStringLiteral("commonAncestorPanel"), QColor(0x0B, 0x27, 0x42), gold(0.25), 10);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(0);
    auto *label = page_style::heading(QStringLiteral("COMMON ANCESTOR"), frame);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    column->addSpacing(8);
    QWidget *ancestor = treePersonCard(items.at(ancestorIndex).person, true);
    // Sets the minimum and maximum together, replacing the range of 220 to 360 that treePersonCard
    // gave the card.
    ancestor->setFixedWidth(kAncestorCardWidth);
    ancestor->setMaximumWidth(kAncestorCardWidth);
    column->addWidget(ancestor, 0, Qt::AlignHCenter);
    column->addWidget(verticalLine(24, frame), 0, Qt::AlignHCenter);
    auto *fork = new RelationshipForkWidget(gold(0.6), frame);
    fork->setObjectName(QStringLiteral("relationshipFork"));
    // Added without an alignment, unlike the line above it, so the fork spans the whole panel and
    // its arms reach out over both columns.
    column->addWidget(fork);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(44);
    QList<rf::PathItem> left;
    // Walks backwards, as the items before the ancestor lead towards it while the column must read
    // downwards from it. With the ancestor at index 0 the list stays empty.
    for (int i = ancestorIndex - 1; i >= 0; --i)
        left.append(items.at(i));
    // Already in downward order. If the ancestor is the last item, mid() gives an empty list.
    const QList<rf::PathItem> right = items.mid(ancestorIndex + 1);
    // Equal stretch keeps the halves the same width, and the top alignment lets a short branch
    // start level with a long one.
    columns->addWidget(branchColumn(left), 1, Qt::AlignTop);
    columns->addWidget(branchColumn(right), 1, Qt::AlignTop);
    column->addLayout(columns);
    return frame;
}

// Stacks the cards of one branch from the ancestor's side down to the end of the path. The
// connector goes before each card but the first, which hangs directly under the fork, so three
// cards get two connectors. An empty branch gives an empty widget that still holds its place in
// the row.
QWidget *RelationshipFinderScreen::branchColumn(const QList<rf::PathItem> &items)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            column->addWidget(verticalLine(10, holder), 0, Qt::AlignHCenter);
            column->addWidget(arrow(holder), 0, Qt::AlignHCenter);
            column->addWidget(verticalLine(6, holder), 0, Qt::AlignHCenter);
        }
        // The last card is the end of the path on this side, so it gets the stronger look that the
        // ancestor's card has too.
        column->addWidget(treePersonCard(items.at(i).person, i == items.size() - 1), 0, Qt::AlignHCenter);
    }
    return holder;
}

// Used when the path has no common ancestor to fork at: the cards stand in path order, aligned
// left.
QWidget *RelationshipFinderScreen::linearRelationshipPath(const QList<rf::PathItem> &items)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("linearPath"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto *step = new QHBoxLayout;
            step->setSpacing(8);
            step->addWidget(arrow(holder));
            // The text between two cards is the relation of the lower one, items[i]. The first
            // item's own relation is therefore not shown.
            auto *relation = page_style::label(items.at(i).relation, 13, 800, cream(0.9), false, holder);
            relation->setObjectName(QStringLiteral("pathRelation"));
            step->addWidget(relation);
            step->addStretch(1);
            column->addLayout(step);
        }
        column->addWidget(treePersonCard(items.at(i).person), 0, Qt::AlignLeft);
    }
    return holder;
}

// Makes the clickable card used in the tree and in the list. An emphasized card has an opaque fill
// and a border at 0.48; the others let the panel shine through at 0.58 with a border at 0.22.
QWidget *RelationshipFinderScreen::treePersonCard(const FamilyPerson &person, bool emphasized)
{
    auto *card = new ClickableFrame;
    card->setObjectName(QStringLiteral("treePersonCard"));
    // Makes the flag readable from outside the card; the style sheet below is built from the
    // argument and doesn't look at this property.
    card->setProperty("emphasized", emphasized);
    card->setCursor(Qt::PointingHandCursor);
    card->setMaximumWidth(kCardMaxWidth);
    card->setMinimumWidth(220);
    QColor fill(0x11, 0x33, 0x52);
    if (!emphasized)
        fill.setAlphaF(0.58);
    card->setStyleSheet(QStringLiteral("ClickableFrame#treePersonCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 10px; }")
                            .arg(page_style::css(fill), page_style::css(gold(emphasized ? 0.48 : 0.22))));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(avatarLabel(person, 18, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new ElidedLabel(person.displayName(), 14, 700, cream(), 2, card);
    name->setObjectName(QStringLiteral("cardName"));
    texts->addWidget(name);
    if (!person.lifeSpan().isEmpty())
        texts->addWidget(page_style::label(person.lifeSpan(), 11, 400, QColor(quenmoor::kGreyBlue), false, card));
    row->addLayout(texts, 1);
    row->addWidget(icon(QStringLiteral("chevron"), 14, gold(0.7), card));
    // The person is captured by value, because the reference points into a result that may be
    // replaced while the card still exists. The check is needed as calling an empty std::function
    // throws.
    connect(card, &ClickableFrame::clicked, this, [this, person] {
        if (m_openPerson)
            m_openPerson(person);
    });
    return card;
}
