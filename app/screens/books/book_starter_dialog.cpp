/*
 * Lets the user tick proposed pages and hands back their keys, then offers a busy note for the
 * work that follows. In the first dialog the set of selected keys is the single source of truth: a
 * box, "Select All" or "Clear" changes the set, and showSelection then redraws boxes and buttons
 * from it. Only the add button copies that set into the chosen result. The second dialog swallows
 * Escape and close requests until finish raises its flag.
 */
#include "screens/books/book_starter_dialog.h"

#include "screens/books/book_structure_dialogs.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using book_starter::Kind;

namespace {

// The switch has no default label, so a compiler can warn when a new Kind is added without an
// icon. The collage case leaves the switch and shares the final return with values outside the
// enum.
PageIcon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::cover:
        return PageIcon::OpenBook;
    case Kind::profile:
        return PageIcon::Person;
    case Kind::fanChart:
        return PageIcon::AccountTree;
    case Kind::groupSheet:
        return PageIcon::Groups;
    case Kind::story:
        return PageIcon::EditNote;
    case Kind::document:
        return PageIcon::Document;
    case Kind::keepsake:
        return PageIcon::Diamond;
    case Kind::collage:
        break;
    }
    return PageIcon::PhotoLibrary;
}

} // namespace

// The selection starts from initialSelection, but no box shows it until showSelection runs at the
// end of the constructor.
BookStarterDialog::BookStarterDialog(const QList<book_starter::Suggestion> &suggestions, QWidget *parent)
    : QDialog(parent), m_suggestions(suggestions), m_selected(book_starter::initialSelection(suggestions))
{
    setObjectName(QStringLiteral("bookStarterDialog"));
    setWindowTitle(QStringLiteral("Build Starter Book"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    // The head reads the dialog's object name and window title, so both must be set before this
    // call.
    layout->addLayout(bookDialogHead(this, PageIcon::StarFilled, 26,
                                     QStringLiteral("Create an editable first draft from the people and material you "
                                                    "selected. Nothing here is permanent\u2014you can edit, reorder, "
                                                    "add, or remove pages afterward."),
                                     QStringLiteral("starterClose")));

    // With no suggestions the box list stays empty, yet the footer is still built, because
    // showSelection uses its three buttons without checking them for null.
    if (m_suggestions.isEmpty()) {
        QLabel *empty = label(QStringLiteral("No new page suggestions are available right now. Try adding people, "
                                             "relationships, or saved photos."),
                              14, QFont::Normal, role(quenmoor::kSecondaryText));
        empty->setObjectName(QStringLiteral("starterEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    } else {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("starterList"));
        list->setStyleSheet(QStringLiteral("QWidget#starterList { background: transparent; }"));
        auto *cards = new QVBoxLayout(list);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(8);
        // as_const keeps the loop from detaching the implicitly shared list and copying it.
        for (const book_starter::Suggestion &s : std::as_const(m_suggestions)) {
            auto *card = new QFrame;
            card->setObjectName(QStringLiteral("starterCard"));
            card->setStyleSheet(QStringLiteral("QFrame#starterCard { background: %1; border-radius: 10px; }")
                                    .arg(css(role(quenmoor::kPanel))));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(14, 10, 14, 10);
            row->setSpacing(12);
            auto *avatar = new QLabel;
            avatar->setFixedSize(40, 40);
            avatar->setAlignment(Qt::AlignCenter);
            avatar->setStyleSheet(
                QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(css(gold(0.18))));
            // The pixmap is drawn for the screen's pixel ratio so that it stays sharp on
            // high-density displays.
            avatar->setPixmap(pageIconPixmap(iconOf(s.kind), 20, QColor(quenmoor::kGold), devicePixelRatioF()));
            row->addWidget(avatar, 0, Qt::AlignTop);
            auto *column = new QVBoxLayout;
            column->setSpacing(2);
            auto *titleRow = new QHBoxLayout;
            titleRow->setSpacing(8);
            QLabel *title = label(s.title, 14, QFont::Bold, role(quenmoor::kTitleText), false);
            title->setObjectName(QStringLiteral("starterTitle"));
            keepInkInside(title);
            titleRow->addWidget(title);
            if (s.recommended) {
                auto *chip = new QLabel(QStringLiteral("Recommended"));
                chip->setObjectName(QStringLiteral("recommendedChip"));
                chip->setStyleSheet(
                    QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 8px; "
                                   "font-size: 11px; font-weight: 600; }")
                        .arg(css(role(quenmoor::kOnGold)), css(QColor(quenmoor::kGold))));
                titleRow->addWidget(chip);
            }
            titleRow->addStretch(1);
            column->addLayout(titleRow);
            column->addWidget(label(s.subtitle + QLatin1Char('\n') + s.description, 12, QFont::Normal,
                                    role(quenmoor::kSecondaryText)));
            row->addLayout(column, 1);
            auto *box = new QCheckBox;
            box->setObjectName(QStringLiteral("starterCheck"));
            // The key travels with the box, so showSelection can match boxes to the set without
            // relying on their order.
            box->setProperty("suggestionKey", s.key);
            box->setAccessibleName(s.title);
            // The key is captured by value because the loop's reference is gone by the time a box
            // is toggled.
            connect(box, &QCheckBox::toggled, this, [this, key = s.key](bool on) { setTicked(key, on); });
            m_boxes.append(box);
            row->addWidget(box, 0, Qt::AlignVCenter);
            cards->addWidget(card);
        }
        cards->addStretch(1);
        layout->addWidget(scrollArea(list), 1);
    }

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_selectAll = page_kit::outlinedButton({}, QStringLiteral("Select All"));
    m_selectAll->setObjectName(QStringLiteral("starterSelectAll"));
    m_clear = page_kit::outlinedButton({}, QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("starterClear"));
    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("starterCancel"));
    m_add = page_kit::filledButton(pageIcon(PageIcon::StarFilled, role(quenmoor::kOnGold)), {});
    m_add->setObjectName(QStringLiteral("starterAdd"));
    footer->addWidget(m_selectAll);
    footer->addWidget(m_clear);
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(m_add);
    layout->addLayout(footer);
    // The set is rebuilt from the suggestions rather than from the boxes. It holds a key once, so
    // two suggestions with the same key would be ticked together and counted as one.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        for (const book_starter::Suggestion &s : std::as_const(m_suggestions))
            m_selected.insert(s.key);
        showSelection();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_selected.clear();
        showSelection();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This is the only place that fills the chosen result, so after "Cancel", Escape or the head's
    // close button it is still nullopt. The button is disabled while nothing is ticked, so a click
    // hands over a set that is not empty.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_chosen = m_selected;
        accept();
    });
    // Has to come after the footer is built: it ticks the initial boxes, and the add button has no
    // text until then.
    showSelection();
    resize(820, 720);
}

// Serves both the boxes' toggled signal and direct calls. The set changes first and the boxes
// follow, so a call from code ticks the matching box too.
void BookStarterDialog::setTicked(const QString &key, bool ticked)
{
    if (ticked)
        m_selected.insert(key);
    else
        m_selected.remove(key);
    showSelection();
}

void BookStarterDialog::showSelection()
{
    for (QCheckBox *box : std::as_const(m_boxes)) {
        // Without the blocker, setChecked would emit toggled, which calls setTicked and re-enters
        // this method in the middle of the loop.
        const QSignalBlocker quiet(box);
        box->setChecked(m_selected.contains(box->property("suggestionKey").toString()));
    }
    // Example: with 8 suggestions and 3 keys selected, all three buttons are enabled and the add
    // button's text is made for 3; after "Clear", only "Select All" stays enabled.
    m_selectAll->setEnabled(!m_suggestions.isEmpty());
    m_clear->setEnabled(!m_selected.isEmpty());
    m_add->setEnabled(!m_selected.isEmpty());
    m_add->setText(book_starter::addButtonText(int(m_selected.size())));
}

BookStarterProgressDialog::BookStarterProgressDialog(const QString &message, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bookStarterProgress"));
    setModal(true);
    // Removing the button is only a hint to the window system, so closeEvent still has to refuse
    // close requests that arrive another way.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setStyleSheet(QStringLiteral("QDialog#bookStarterProgress { background: %1; }").arg(css(role(quenmoor::kCanvas))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    auto *busy = new QProgressBar;
    // An equal minimum and maximum of 0 puts a QProgressBar into its busy state, which shows
    // activity without a percentage.
    busy->setRange(0, 0);
    busy->setFixedSize(28, 28);
    busy->setTextVisible(false);
    row->addWidget(busy);
    m_message = label(message, 14, QFont::Bold, role(quenmoor::kTitleText));
    m_message->setObjectName(QStringLiteral("starterProgressMessage"));
    row->addWidget(m_message, 1);
    setMinimumWidth(380);
}

void BookStarterProgressDialog::setMessage(const QString &message)
{
    m_message->setText(message);
}

void BookStarterProgressDialog::finish()
{
    // The flag goes up before done, so that a reject or close event from here on reaches the base
    // class. Nothing lowers it again, so a new run needs a new dialog.
    m_finishing = true;
    done(QDialog::Accepted);
    hide();
}

// QDialog turns Escape into a call to reject, so ignoring the call here keeps the dialog open
// while the run goes on.
void BookStarterProgressDialog::reject()
{
    if (m_finishing)
        QDialog::reject(); // Escape does not end the run
}

// QDialog's own closeEvent goes through reject, so both overrides test the same flag; ignoring the
// event leaves the window on screen.
void BookStarterProgressDialog::closeEvent(QCloseEvent *event)
{
    if (m_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
