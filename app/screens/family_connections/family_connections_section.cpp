/*
 * Shows the people connected to an item as chips and lets the user change them in a dialog. The
 * section draws from a FamilyConnectionsState and redraws whenever that emits changed(). The
 * chooser edits a working list of ids, which reaches the state only if the dialog is accepted, and
 * the resulting change comes back through render(). Clicking a chip opens a page made by a factory
 * that the application has to set beforehand. Both the factory and the dialog runner are shared by
 * all sections in the process.
 */
#include "screens/family_connections/family_connections_section.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/keepsakes/family_connections_state.h"
#include "theme/flow_layout.h"
#include "theme/route_stack.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The static sits inside the function, so it is constructed on first use whatever the order in
// which source files are initialized. It is returned by reference so that the setter can replace
// it, and it tests as false until then.
FamilyConnectionsSection::PersonPageFactory &personPageFactory()
{
    static FamilyConnectionsSection::PersonPageFactory factory;
    return factory;
}

FamilyConnectionsSection::ChooserRunner &chooserRunner()
{
    static FamilyConnectionsSection::ChooserRunner runner;
    return runner;
}

} // namespace

// openPerson() looks the factory up at each click, so a new one also takes effect for sections
// that already exist.
void FamilyConnectionsSection::setPersonPageFactory(PersonPageFactory factory)
{
    personPageFactory() = std::move(factory);
}

// A runner stays in place for later dialogs too. Passing an empty one brings back the normal
// window-modal dialog.
void FamilyConnectionsSection::setChooserRunnerForTesting(ChooserRunner runner)
{
    chooserRunner() = std::move(runner);
}

// state is used right away for the heading and the explanation, so it must not be null. The
// constructor does not take ownership of it.
FamilyConnectionsSection::FamilyConnectionsSection(FamilyConnectionsState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("familyConnectionsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = page_style::card();
    outer->addWidget(frame);
    auto *body = new QVBoxLayout(frame);
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(PageIcon::AccountTree, 22, role(quenmoor::kGold)));
    QLabel *heading = page_kit::text(state->config().heading, 17, 700, role(quenmoor::kCream));
    heading->setObjectName(QStringLiteral("familyHeading"));
    header->addWidget(heading, 1);
    // The caption is left empty because render() chooses it according to whether anyone is
    // connected.
    m_choose = page_kit::outlinedButton(pageIcon(PageIcon::Pencil, role(quenmoor::kCream)), QString());
    m_choose->setObjectName(QStringLiteral("chooseFamilyButton"));
    connect(m_choose, &QPushButton::clicked, this, &FamilyConnectionsSection::choosePeople);
    header->addWidget(m_choose);
    body->addLayout(header);
    QLabel *explanation = page_kit::text(state->config().explanation, 13, 400, role(quenmoor::kSecondaryText));
    explanation->setObjectName(QStringLiteral("familyExplanation"));
    body->addWidget(explanation);
    m_chips = new QWidget;
    m_chipLayout = new FlowLayout(m_chips, 8, 8);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_chips);

    connect(state, &FamilyConnectionsState::changed, this, &FamilyConnectionsSection::render);
    // changed() only reports later changes, so people already present in the state need this first
    // call.
    render();
}

void FamilyConnectionsSection::render()
{
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<FamilyPerson> shown = m_state->shownPeople();
    for (const FamilyPerson &person : shown) {
        auto *chip = new QPushButton(pageIcon(PageIcon::Person, role(quenmoor::kCream)),
                                     buttonText(person.displayName()));
        chip->setObjectName(QStringLiteral("familyChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 14px; padding: 5px 12px; }")
                                .arg(css(role(quenmoor::kCream)), css(gold(0.10)), css(gold(0.45))));
        if (!m_state->config().chipToolTip.isEmpty())
            chip->setToolTip(m_state->config().chipToolTip);
        // The person is captured by value because the list it comes from is gone when render()
        // returns, long before a click.
        connect(chip, &QPushButton::clicked, this, [this, person] { openPerson(person); });
        m_chipLayout->addWidget(chip);
    }
    // Hiding the empty holder also removes the gap that the surrounding layout would otherwise
    // keep for it.
    m_chips->setVisible(!shown.isEmpty());
    m_choose->setText(shown.isEmpty() ? QStringLiteral("Choose People") : QStringLiteral("Manage"));
}

// Opens the chooser with the state's current selection and writes it back only on acceptance.
// Without people in the tree there would be nothing to tick, so a message takes the place of the
// dialog.
void FamilyConnectionsSection::choosePeople()
{
    if (m_state->treePeople().isEmpty()) {
        page_messages::show(this, QStringLiteral("Add people to the Family Tree first."), 4000);
        return;
    }
    auto *dialog = new FamilyPeopleChooser(m_state->treePeople(), m_state->selection(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog stays open after this method has returned, and the state may be destroyed in the
    // meantime. QPointer then turns null and the result is dropped.
    QPointer<FamilyConnectionsState> state(m_state);
    // With this as the context object, the connection ends if the section is destroyed. The dialog
    // pointer is still valid inside the handler, since WA_DeleteOnClose deletes through the event
    // loop and not during the signal.
    connect(dialog, &QDialog::accepted, this, [state, dialog] {
        if (state)
            state->setSelection(dialog->workingSelection());
    });
    // The runner gets the dialog after accepted has been connected, so accepting it within the
    // runner stores the selection just as a user would.
    if (chooserRunner()) {
        chooserRunner()(dialog);
        return;
    }
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns immediately, without an event loop of its own, so the outcome arrives only
    // through the accepted handler.
    dialog->open();
}

// When the opened page hands back its result, the value is ignored and the state is told to load
// again, since the person may have been edited there. The QPointer covers a state destroyed while
// that page was open.
void FamilyConnectionsSection::openPerson(const FamilyPerson &person)
{
    if (!personPageFactory()) {
        page_messages::show(this, personPageMissingText());
        return;
    }
    QPointer<FamilyConnectionsState> state(m_state);
    page_kit::openRoute(this, personPageFactory()(person), [state](const QVariant &) {
        if (state)
            state->load();
    });
}

// ---------------------------------------------------------------- chooser

FamilyPeopleChooser::FamilyPeopleChooser(const QList<FamilyPerson> &people, const QList<qint64> &selection,
                                         QWidget *parent)
    : QDialog(parent), m_people(people), m_working(selection)
{
    // From here on m_working is the dialog's own list. Cancel and the close button both lead to
    // reject(), which does not emit accepted, so edits to the list are then simply discarded.
    setObjectName(QStringLiteral("familyPeopleChooser"));
    setWindowTitle(QStringLiteral("Family Connections"));
    resize(700, 650);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(PageIcon::AccountTree, 24, role(quenmoor::kGold)));
    header->addWidget(page_kit::text(QStringLiteral("Family Connections"), 20, 700, role(quenmoor::kCream)), 1);
    QToolButton *close = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kCream)),
                                              QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("chooserClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("chooserSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search Family Tree..."));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(page_kit::inputSheet());
    // Each edit of the search text rebuilds the rows. Ticks survive this because they are kept in
    // m_working and not in the check boxes.
    connect(m_search, &QLineEdit::textChanged, this, [this] { renderList(); });
    column->addWidget(m_search);
    m_search->setFocus();

    auto *listHolder = new QWidget;
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    column->addWidget(scrollArea(listHolder), 1);

    auto *footer = new QHBoxLayout;
    m_count = page_kit::text(QString(), 14, 600, role(quenmoor::kSecondaryText), false);
    m_count->setObjectName(QStringLiteral("chooserCount"));
    footer->addWidget(m_count, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("chooserCancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; padding: 8px 14px; }").arg(css(role(quenmoor::kCream))));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    QPushButton *use = page_kit::filledButton(pageIcon(PageIcon::Check, role(quenmoor::kOnGold)),
                                              QStringLiteral("Use People"));
    use->setObjectName(QStringLiteral("chooserUse"));
    connect(use, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(use);
    column->addLayout(footer);
    // Comes last because renderList() uses the search field, the list layout and the count label.
    renderList();
}

// Goes through the line edit, so its textChanged signal filters the list exactly as typing does.
void FamilyPeopleChooser::setSearch(const QString &text)
{
    m_search->setText(text);
}

// Works on the ids directly, so it also reaches people whom the search currently hides. New ids go
// to the end and are not added twice: from 3, 7, checking 5 gives 3, 7, 5, and unchecking 7 then
// leaves 3, 5. The rebuild afterwards brings boxes and count into line.
void FamilyPeopleChooser::setChecked(qint64 id, bool checked)
{
    if (checked && !m_working.contains(id))
        m_working.append(id);
    if (!checked)
        m_working.removeAll(id);
    renderList();
}

QString FamilyPeopleChooser::countText() const
{
    return m_count->text();
}

// Returns only the people that match the current search. The names come from the property, as the
// visible caption has passed through buttonText() and may differ.
QStringList FamilyPeopleChooser::listedNames() const
{
    QStringList names;
    for (QCheckBox *box : findChildren<QCheckBox *>(QStringLiteral("chooserRow")))
        names.append(box->property("displayName").toString());
    return names;
}

void FamilyPeopleChooser::renderList()
{
    // Deleting a row widget takes its avatar and check box with it. The stretch at the end of the
    // list has no widget, so only its item is deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    for (const FamilyPerson &person : FamilyConnectionsState::matching(m_people, m_search->text())) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        line->setSpacing(10);
        auto *avatar = iconLabel(PageIcon::Person, 20, role(quenmoor::kCream));
        avatar->setFixedSize(34, 34);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 17px;").arg(css(gold(0.25))));
        auto *box = new QCheckBox(buttonText(person.displayName()));
        box->setObjectName(QStringLiteral("chooserRow"));
        box->setProperty("displayName", person.displayName());
        box->setStyleSheet(
            QStringLiteral("QCheckBox { color: %1; font-size: 15px; }").arg(css(role(quenmoor::kCream))));
        // Set before toggled is connected, so that filling the list does not run the handler. A
        // person without an id starts unticked.
        box->setChecked(person.id && m_working.contains(*person.id));
        const std::optional<qint64> id = person.id;
        // Updates only the count. Calling renderList() here would delete the check box while it is
        // still emitting this signal.
        connect(box, &QCheckBox::toggled, this, [this, id](bool checked) {
            // Without an id there is nothing to store, so ticking such a person changes neither
            // the working list nor the count.
            if (!id)
                return;
            if (checked && !m_working.contains(*id))
                m_working.append(*id);
            if (!checked)
                m_working.removeAll(*id);
            m_count->setText(QStringLiteral("%1 connected").arg(m_working.size()));
        });
        line->addWidget(avatar);
        line->addWidget(box, 1);
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
    // Counts the whole working list, not just the visible rows. With four people chosen and a
    // search that shows one of them, it still reads "4 connected".
    m_count->setText(QStringLiteral("%1 connected").arg(m_working.size()));
}
