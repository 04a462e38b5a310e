/*
 * Builds small modal forms in code, runs each one, and turns what the user entered into a return
 * value without touching the catalog. Each function creates its dialog on the stack, fills a
 * layout, wires the buttons to accept or reject, and then hands control to
 * people_widgets::runDialog. Handlers capture locals by reference and write the answer there, so
 * it is read only after runDialog has returned. Any result other than Accepted becomes an empty
 * optional or LinkAction::Cancel, whichever way the dialog was closed.
 */
#include "screens/people/people_dialogs.h"

#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/known_people_state.h"
#include "screens/people/people_widgets.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace people_dialogs {

namespace {

// Gives the form dialogs a shared frame: window title, margins and a heading with the same text.
// The layout belongs to the dialog, so widgets that callers add to it become the dialog's children
// and are destroyed with it.
QVBoxLayout *dialogLayout(QDialog &dialog, const QString &title, int width)
{
    dialog.setWindowTitle(title);
    // A width of zero or less leaves the dialog free to size itself; a positive one fixes the
    // width while the height still follows the content.
    if (width > 0)
        dialog.setFixedWidth(width);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    QLabel *heading = label(title, 20, 700, QColor(kCream));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    return layout;
}

} // namespace

// The answer is not compared with the old name, so confirming the untouched field returns that
// same name and the caller has to cope with an unchanged value.
std::optional<QString> askRename(QWidget *parent, const QString &name)
{
    QDialog dialog(parent);
    QVBoxLayout *layout = dialogLayout(dialog, QStringLiteral("Rename Person"), 440);
    layout->addWidget(label(QStringLiteral("Name"), 13, 600, QColor(kIvory)));
    auto *field = new QLineEdit(name);
    field->setObjectName(QStringLiteral("renameField"));
    layout->addWidget(field);
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *rename = face_pages::primaryButton(QStringLiteral("Rename"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // A blank or all-space name is ignored and the dialog stays open, so an accepted answer always
    // has text: "  Ann " comes back as "Ann", while "   " cannot be submitted.
    QObject::connect(rename, &QPushButton::clicked, &dialog, [&] {
        if (!field->text().trimmed().isEmpty())
            dialog.accept();
    });
    // Return goes through the button's click rather than straight to accept, so the blank check
    // above covers the keyboard too.
    QObject::connect(field, &QLineEdit::returnPressed, rename, &QPushButton::click);
    layout->addLayout(dialogButtons(cancel, rename));
    field->setFocus();
    field->selectAll();
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// The caller gets the exact name stored as item data, not the text shown in the list, because the
// two may differ and two people could be shown alike.
std::optional<QString> askMergeTarget(QWidget *parent, const QString &line,
                                      const QList<std::pair<QString, QString>> &candidates)
{
    QDialog dialog(parent);
    QVBoxLayout *layout = dialogLayout(dialog, QStringLiteral("Merge identified people"), 440);
    layout->addWidget(label(line, 14, 400, QColor(kIvory)));
    layout->addWidget(label(QStringLiteral("Keep this person"), 13, 600, QColor(kIvory)));
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("keepPerson"));
    // The empty first row makes the user choose deliberately; without it the combo box would
    // preselect the first candidate. Real candidates therefore start at index 1, which is why the
    // tests below use an index above 0.
    choice->addItem(QString());
    for (const auto &[name, shown] : candidates)
        choice->addItem(shown, name);
    layout->addWidget(choice);
    layout->addWidget(
        label(QStringLiteral("This reassigns confirmed faces to the person you keep. Original photo files "
                             "are not deleted. Back up your database first."),
              12, 400, QColor(kGreyBlue)));
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *review = face_pages::primaryButton(QStringLiteral("Review merge"));
    // The connection is made after the rows were added, so no signal sets the starting state and
    // the button has to be disabled by hand. Going back to the blank row disables it again.
    review->setEnabled(false);
    QObject::connect(choice, &QComboBox::currentIndexChanged, review,
                     [&] { review->setEnabled(choice->currentIndex() > 0); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(review, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, review));
    // The index is checked again because runDialog can be replaced and may report Accepted without
    // a click on the button; the blank row carries no name to return.
    if (people_widgets::runDialog(dialog) != QDialog::Accepted || choice->currentIndex() <= 0)
        return std::nullopt;
    return choice->currentData().toString();
}

// Remove and Change both close the dialog as accepted, so the result code cannot tell them apart;
// the local action records which one was pressed.
LinkAction askManageLink(QWidget *parent, const QString &name, const FamilyPerson &person)
{
    QDialog dialog(parent);
    QVBoxLayout *layout = dialogLayout(dialog, QStringLiteral("Family Tree Link"), 440);
    layout->addWidget(label(name + QStringLiteral(" is linked to:"), 14, 400, QColor(kIvory)));
    layout->addWidget(label(KnownPeopleState::familyPersonDisplayName(person), 16, 700, QColor(kCream)));
    const QString life = KnownPeopleState::familyPersonLifeText(person);
    // The life line is left out when there is nothing to say, so no blank row appears under the
    // name.
    if (!life.isEmpty())
        layout->addWidget(label(life, 13, 400, QColor(kGreyBlue)));
    LinkAction action = LinkAction::Cancel;
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *remove = face_pages::secondaryButton(QStringLiteral("Remove Link"));
    QPushButton *change = face_pages::primaryButton(QStringLiteral("Change Link"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        action = LinkAction::Remove;
        dialog.accept();
    });
    QObject::connect(change, &QPushButton::clicked, &dialog, [&] {
        action = LinkAction::Change;
        dialog.accept();
    });
    layout->addLayout(dialogButtons(cancel, change, remove));
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return LinkAction::Cancel;
    return action;
}

// Lists the persons that match the typed text and returns the one clicked. It builds its own
// header with a close button instead of using the shared frame, and it has no confirm button: one
// click on a row is the answer.
std::optional<FamilyPerson> pickTreePerson(QWidget *parent, const QString &title, const QList<FamilyPerson> &people)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setFixedSize(720, 680);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(PageIcon::AccountTree, 24, gold()));
    header->addWidget(label(title, 18, 700, QColor(kCream), false), 1);
    QToolButton *close = people_widgets::iconButton(PageIcon::Clear, QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, &dialog, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("treeSearch"));
    search->setPlaceholderText(QStringLiteral("Search Family Tree people..."));
    search->addAction(pageIcon(PageIcon::Search, QColor(kIvory)), QLineEdit::LeadingPosition);
    layout->addWidget(search);
    auto *stack = new QStackedWidget;
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("treePeople"));
    stack->addWidget(list);
    QLabel *none = label(QStringLiteral("No matching people."), 14, 400, QColor(kGreyBlue));
    none->setAlignment(Qt::AlignCenter);
    stack->addWidget(none);
    layout->addWidget(stack, 1);
    // Holds the persons behind the visible rows, in row order: row 2 of the list is shown[2]. The
    // click handler depends on this match, so filling the list and assigning this must stay
    // together in refresh, with no row skipped or sorted separately.
    QList<FamilyPerson> shown;
    const auto refresh = [&] {
        shown = KnownPeopleState::pickerMatches(people, search->text());
        list->clear();
        for (const FamilyPerson &person : shown) {
            QStringList subtitle;
            const QString life = KnownPeopleState::familyPersonLifeText(person);
            // Blank parts are dropped before joining, so a person with only a birth place gets
            // that place alone on the second line with no stray bullet, and a person with neither
            // gets a single line.
            if (!life.isEmpty())
                subtitle.append(life);
            if (!person.birthPlace.trimmed().isEmpty())
                subtitle.append(person.birthPlace.trimmed());
            auto *item = new QListWidgetItem(pageIcon(PageIcon::Person, QColor(kIvory)),
                                             KnownPeopleState::familyPersonDisplayName(person)
                                                 + (subtitle.isEmpty()
                                                        ? QString()
                                                        : QStringLiteral("\n") + subtitle.join(QStringLiteral(" • "))),
                                             list);
            item->setSizeHint(QSize(0, 52));
        }
        // Page 0 is the list and page 1 the "No matching people." text, following the order in
        // which they were added to the stack.
        stack->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    };
    std::optional<FamilyPerson> picked;
    QObject::connect(search, &QLineEdit::textChanged, &dialog, refresh);
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem *item) {
        picked = shown.value(list->row(item));
        dialog.accept();
    });
    // Setting up the search field emits no textChanged, so the first fill has to be called
    // explicitly or the list would open empty.
    refresh();
    search->setFocus();
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return picked;
}

// Saving has no content check: a cleared field returns an empty string, which differs from the
// empty optional of a cancel, and a date is passed on as typed. Interpreting the text is left to
// the caller.
std::optional<QString> askPhotoField(QWidget *parent, bool isDate, const QString &current)
{
    QDialog dialog(parent);
    QVBoxLayout *layout = dialogLayout(dialog,
                                       isDate ? QStringLiteral("Change Photo Date")
                                              : QStringLiteral("Change Photo Location"),
                                       440);
    layout->addWidget(label(isDate ? QStringLiteral("Keldmark Veyra date") : QStringLiteral("Keldmark Veyra location"),
                            13, 600, QColor(kIvory)));
    auto *field = new QLineEdit(current);
    field->setObjectName(QStringLiteral("fieldValue"));
    field->setPlaceholderText(isDate ? QStringLiteral("YYYY-MM-DD or YYYY") : QStringLiteral("City, State or place"));
    layout->addWidget(field);
    layout->addWidget(label(isDate ? QStringLiteral("Saving confirms the date. Original date evidence is retained.")
                                   : QStringLiteral("Choose a suggestion or enter a new location. Original GPS is "
                                                    "retained."),
                            12, 400, QColor(kGreyBlue)));
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *save = face_pages::primaryButton(QStringLiteral("Save & Confirm"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, save));
    field->setFocus();
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// There are two ways to answer: clicking a suggested name, or submitting the typed text. Both
// store the name in result before accepting, and result stays empty otherwise.
std::optional<QString> askChangeFaceName(QWidget *parent, const DetectedFaceRecord &face, const QStringList &names)
{
    QDialog dialog(parent);
    QVBoxLayout *layout = dialogLayout(dialog, QStringLiteral("Change face identity"), 440);
    layout->addWidget(label(QStringLiteral("Currently identified as ") + face.personName, 14, 400, QColor(kIvory)));
    layout->addWidget(label(QStringLiteral("Correct person"), 13, 600, QColor(kIvory)));
    auto *field = new QLineEdit(face.personName);
    field->setObjectName(QStringLiteral("correctPerson"));
    layout->addWidget(field);
    auto *chipBox = new QWidget;
    auto *chips = new FlowLayout(chipBox, 6, 6);
    layout->addWidget(chipBox);
    std::optional<QString> result;
    const auto refreshChips = [&] {
        // Taking an item out of the layout does not delete its widget, which is still a child of
        // chipBox, so the chip and its layout item are deleted separately; otherwise old chips
        // would stay visible under the new ones.
        while (QLayoutItem *item = chips->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &name : KnownPeopleState::changeNameChips(names, face.personName, field->text())) {
            auto *chip = new QPushButton(name);
            chip->setCursor(Qt::PointingHandCursor);
            // The name is captured by copy because the loop variable is gone by the time the chip
            // is clicked; the dialog and result outlive the chips and are captured by reference.
            QObject::connect(chip, &QPushButton::clicked, &dialog, [&, name] {
                result = name;
                dialog.accept();
            });
            chips->addWidget(chip);
        }
    };
    QObject::connect(field, &QLineEdit::textChanged, &dialog, refreshChips);
    refreshChips();
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *update = face_pages::primaryButton(QStringLiteral("Update Name"));
    const auto submit = [&] {
        const QString text = field->text().trimmed();
        // Blank text or the name the face already has leaves the dialog open. The comparison is
        // exact, so changing "anna" to "Anna" counts as a correction.
        if (text.isEmpty() || text == face.personName)
            return;
        field->clearFocus();
        result = text;
        dialog.accept();
    };
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(update, &QPushButton::clicked, &dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, submit);
    layout->addLayout(dialogButtons(cancel, update));
    field->setFocus();
    if (people_widgets::runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return result;
}

} // namespace people_dialogs
