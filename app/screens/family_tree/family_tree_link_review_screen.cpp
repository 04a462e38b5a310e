/*
 * Shows the link review page and passes each user action to FamilyTreeLinkReviewState. The state's
 * changed signal runs rebuild(), which picks one of three stacked pages and, when data is ready,
 * makes the statistics and name rows anew from the state. Buttons in a row call link(), unlink()
 * or skip() on the state, or open the person chooser through pick(). The widgets hold no copy of
 * the links, so what is on screen follows from the state alone. The constructor connects changed
 * before it starts load(), so the result of the load reaches the page.
 */
#include "screens/family_tree/family_tree_link_review_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace family_tree_look;

namespace {

// Draws a gold circle with the upper-cased first letter of the name, or "?" for an empty name. The
// pixmap has twice the asked size: 40 gives 80 by 80 pixels, shown as 40 by 40.
QPixmap letterAvatar(const QString &name, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gold(0.18));
    painter.setPen(QPen(gold(0.6), 2));
    // Inset by 1 because half of the 2 pixel pen falls outside the ellipse and would be cut off at
    // the edge.
    painter.drawEllipse(QRectF(1, 1, size * 2 - 2, size * 2 - 2));
    QFont font = painter.font();
    font.setPixelSize(size);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(cream());
    painter.drawText(pixmap.rect(), Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    painter.end();
    // Set after the drawing, so the coordinates and the font size above count real pixels of the
    // doubled pixmap.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace

FamilyTreeLinkReviewScreen::FamilyTreeLinkReviewScreen(QWidget *parent)
    : QWidget(parent), m_state(new FamilyTreeLinkReviewState(this))
{
    setObjectName(QStringLiteral("FamilyTreeLinkReviewScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The order of the addWidget() calls on m_stack fixes the page numbers rebuild() uses: 0
    // loading, 1 failed, 2 ready.
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *failed = new QWidget;
    auto *failedLayout = new QVBoxLayout(failed);
    failedLayout->addWidget(page_style::label(QStringLiteral("Family Tree Links"), 24, 800, cream(), false, failed));
    m_errorText = page_style::label(QString(), 15, 400, cream(0.85), true, failed);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failedLayout->addWidget(m_errorText, 1);
    m_stack->addWidget(failed);

    m_ready = new QWidget;
    auto *column = new QVBoxLayout(m_ready);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(
        page_style::label(QStringLiteral("Link Identified People to Family Tree"), 24, 800, cream(), false, m_ready));
    m_statsRow = new QWidget(m_ready);
    // Installed as the layout of m_statsRow; rebuild() casts that layout back to QHBoxLayout, so
    // the type must stay the same in both places.
    new QHBoxLayout(m_statsRow);
    m_statsRow->layout()->setContentsMargins(0, 0, 0, 0);
    m_statsRow->layout()->setSpacing(12);
    column->addWidget(m_statsRow);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_ready);
    m_search->setObjectName(QStringLiteral("linkReviewSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search identified people..."));
    m_search->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, m_state, &FamilyTreeLinkReviewState::setSearchText);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(page_style::label(QStringLiteral("Show"), 13, 700, gold(), false, m_ready));
    m_show = new QComboBox(m_ready);
    m_show->setObjectName(QStringLiteral("linkReviewShow"));
    // Filled before the signal is connected, since adding the first item to an empty combo box
    // already changes its current text. The first option is also the filter the state starts with,
    // so box and state agree without a signal.
    m_show->addItems(FamilyTreeLinkReviewState::showOptions());
    m_show->setFixedWidth(180);
    connect(m_show, &QComboBox::currentTextChanged, m_state, &FamilyTreeLinkReviewState::setShowFilter);
    searchRow->addWidget(m_show);
    column->addLayout(searchRow);
    // The empty widget is a placeholder that the first rebuild() to reach the ready page replaces.
    m_list = page_style::scrollArea(new QWidget, m_ready);
    column->addWidget(m_list, 1);
    m_stack->addWidget(m_ready);

    connect(m_state, &FamilyTreeLinkReviewState::changed, this, &FamilyTreeLinkReviewScreen::rebuild);
    // Picks a page from the present state before the load begins; each later update comes through
    // changed.
    rebuild();
    m_state->load();
}

// Makes one statistics card under m_statsRow. Its object name is built from the label, for example
// "stat_Linked", so changing a label also changes the name the card can be found by.
QWidget *FamilyTreeLinkReviewScreen::stat(const QString &label, int count)
{
    QFrame *card = page_style::card(m_statsRow, 8, QColor::fromRgba(0xFF0B2742), gold(0.35), 1);
    card->setObjectName(QStringLiteral("stat_") + label);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(2);
    layout->addWidget(page_style::label(QString::number(count), 30, 900, gold(), false, card));
    layout->addWidget(page_style::label(label, 13, 600, cream(0.85), false, card));
    return card;
}

// Builds the row for one name from the state's row(): a linked name gets Change and Unlink,
// another gets Choose Person and Skip, with Link Suggested in front when there is a suggestion.
// The name must be a key of the state's faces, as visibleNames() returns it, or the photo count is
// 0.
QWidget *FamilyTreeLinkReviewScreen::nameRow(const QString &name)
{
    const FamilyTreeLinkReviewState::Row info = m_state->row(name);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("nameRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 10, 6, 10);
    layout->setSpacing(14);
    auto *avatarLabel = new QLabel(row);
    avatarLabel->setPixmap(letterAvatar(name, 40));
    avatarLabel->setFixedSize(40, 40);
    layout->addWidget(avatarLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(name, 15, 800, cream(), false, row));
    texts->addWidget(page_style::label(info.subtitle, 13, 400, QColor(quenmoor::kGreyBlue), true, row));
    layout->addLayout(texts, 1);
    auto *buttons = new QWidget(row);
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Shared by Change and Choose Person, which differ only in their label: both open the chooser
    // and link the picked person. The name is captured by value because the click comes long after
    // nameRow() has returned.
    const auto choose = [this, name](const QString &label) {
        auto *b = button(label, ButtonKind::Outlined);
        b->setIcon(QIcon(iconPixmap(QStringLiteral("tree"), 16, gold())));
        connect(b, &QPushButton::clicked, this, [this, name] {
            pick(name, [this, name](const FamilyPerson &person) { m_state->link(name, person); });
        });
        return b;
    };
    if (info.kind == FamilyTreeLinkReviewState::RowKind::Linked) {
        flow->addWidget(choose(QStringLiteral("Change")));
        auto *unlink = button(QStringLiteral("Unlink"), ButtonKind::Text);
        connect(unlink, &QPushButton::clicked, this, [this, name] { m_state->unlink(name); });
        flow->addWidget(unlink);
    } else {
        if (info.kind == FamilyTreeLinkReviewState::RowKind::Suggested) {
            auto *suggested = button(QStringLiteral("Link Suggested"), ButtonKind::Filled);
            suggested->setIcon(QIcon(iconPixmap(QStringLiteral("link"), 16, cream())));
            // row() sets person for each suggested row, so the optional can be read here. The copy
            // is needed because info ends with this function, while the click handler runs later.
            const FamilyPerson person = *info.person;
            connect(suggested, &QPushButton::clicked, this, [this, name, person] { m_state->link(name, person); });
            flow->addWidget(suggested);
        }
        flow->addWidget(choose(QStringLiteral("Choose Person")));
        auto *skip = button(QStringLiteral("Skip"), ButtonKind::Text);
        connect(skip, &QPushButton::clicked, this, [this, name] { m_state->skip(name); });
        flow->addWidget(skip);
    }
    // The texts take all the stretch, so this width keeps room for the buttons beside a long name.
    buttons->setMinimumWidth(440);
    layout->addWidget(buttons);
    return row;
}

// Brings the whole page in line with the state. Loading is tested before the error, and the lists
// are built only when neither applies. Rows are not reused: each change, even one letter typed in
// the search field, makes a new content widget.
void FamilyTreeLinkReviewScreen::rebuild()
{
    if (m_state->isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_state->error()) {
        m_errorText->setText(*m_state->error());
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    auto *stats = static_cast<QHBoxLayout *>(m_statsRow->layout());
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted. The cards have no click handlers, so they can go at once.
    while (QLayoutItem *item = stats->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    stats->addWidget(stat(QStringLiteral("Identified people"), m_state->identifiedCount()), 1);
    stats->addWidget(stat(QStringLiteral("Linked"), m_state->linkedCount()), 1);
    stats->addWidget(stat(QStringLiteral("Need review"), m_state->needReviewCount()), 1);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    const QStringList names = m_state->visibleNames();
    if (names.isEmpty()) {
        column->addStretch(1);
        auto *empty = page_style::label(m_state->emptyText(), 15, 500, cream(0.8), true, content);
        empty->setObjectName(QStringLiteral("linkReviewEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            column->addWidget(new QuenmoorDivider(Qt::Horizontal, content));
        column->addWidget(nameRow(names.at(i)));
    }
    // Pushes the rows to the top; with no names, this and the stretch above the empty text centre
    // it.
    column->addStretch(1);
    // setWidget() would delete the old content at once. Skip emits changed straight from its click
    // handler, so the pressed button may still be in use here; taking the widget out first and
    // using deleteLater() keeps it alive until control is back in the event loop.
    if (QWidget *old = m_list->takeWidget())
        old->deleteLater();
    m_list->setWidget(content);
}

// Opens a modal chooser and returns without waiting for it, so the result arrives only through
// chosen. Closing the dialog without a pick leaves chosen uncalled.
QDialog *FamilyTreeLinkReviewScreen::pick(const QString &name, std::function<void(const FamilyPerson &)> chosen)
{
    auto *dialog = new QDialog(this);
    QVBoxLayout *layout = family_tree_dialogs::frame(dialog, QStringLiteral("Link %1").arg(name),
                                                     QStringLiteral("tree"), true);
    dialog->setFixedSize(720, 680);
    layout->addWidget(new QuenmoorDivider(Qt::Horizontal, dialog));
    layout->addWidget(page_style::label(QStringLiteral("Search Family Tree"), 12, 700, gold(), false, dialog));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("pickSearch"));
    field->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    // Set before textChanged is connected, so the list is filled once, by the direct fill(name)
    // below. Starting with the name shows its likely matches first; clearing the field lists all
    // persons.
    field->setText(name);
    layout->addWidget(field);
    auto *area = page_style::scrollArea(new QWidget, dialog);
    layout->addWidget(area, 1);
    // Rebuilds the result list for a query. It holds its own copy of chosen because it stays
    // connected to the field after pick() has returned.
    const auto fill = [this, dialog, area, chosen](const QString &query) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const QList<FamilyPerson> people = m_state->chooserPeople(query);
        if (people.isEmpty()) {
            column->addStretch(1);
            auto *none = page_style::label(QStringLiteral("No matching Family Tree people."), 15, 500, cream(0.8), true,
                                           content);
            none->setAlignment(Qt::AlignCenter);
            column->addWidget(none);
        }
        for (qsizetype i = 0; i < people.size(); ++i) {
            if (i > 0)
                column->addWidget(new QuenmoorDivider(Qt::Horizontal, content));
            const FamilyPerson person = people.at(i);
            auto *clickable = new ClickableFrame(content);
            clickable->setCursor(Qt::PointingHandCursor);
            auto *inner = new QVBoxLayout(clickable);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(personRow({}, QStringLiteral("person"), person.displayName(),
                                       FamilyTreeLinkReviewState::chooserSubtitle(person), clickable));
            connect(clickable, &ClickableFrame::clicked, dialog, [dialog, chosen, person] {
                dialog->accept();
                // Runs chosen from the event loop, after this click handler has ended and the
                // dialog was accepted. The person and the callback are captured by value, so they
                // do not depend on the row or the list it came from.
                QTimer::singleShot(0, [chosen, person] { chosen(person); });
            });
            column->addWidget(clickable);
        }
        column->addStretch(1);
        // Swapped in the same way as the list of the page: the old rows are taken out and deleted
        // later, not inside setWidget().
        if (QWidget *old = area->takeWidget())
            old->deleteLater();
        area->setWidget(content);
    };
    connect(field, &QLineEdit::textChanged, dialog, fill);
    fill(name);
    field->setFocus();
    m_lastDialog = dialog;
    dialog->setModal(true);
    dialog->open();
    return dialog;
}
