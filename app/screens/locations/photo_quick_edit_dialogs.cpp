/*
 * Asks the user for a new date or location of a photo, or for consent to a removal or a large
 * batch, and returns the answer without storing anything. PhotoQuickEditDialogs is the way in:
 * each call builds a dialog over the page, runs it modally and converts the outcome, so an empty
 * optional means cancelled while an empty string is still an answer. The dialogs share two
 * helpers: frame() must run first, as it creates the layout, and addButtons() last, as rows appear
 * in the order they are added.
 */
#include "screens/locations/photo_quick_edit_dialogs.h"

#include "screens/common/page_style.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);

// Names both widget classes in one rule set, so the same string can be applied to the drop-down
// and to the text fields.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit, QComboBox { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; }")
        .arg(page_style::css(page_style::gold(0.55)));
}

// Creates the dialog's layout, which the dialog owns, and returns it for the caller to fill. Call
// it once per dialog: a widget accepts only one top-level layout.
QVBoxLayout *frame(QDialog *dialog, const QString &name, const QString &title)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(440);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, dialog));
    return layout;
}

void addButtons(QDialog *dialog, QVBoxLayout *layout, const QString &actionText, const QString &actionName,
                bool destructive = false)
{
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // QPushButton reads a single "&" as the mark of a shortcut letter, so texts such as "Save &
    // Confirm" go through buttonText first.
    auto *action = new QPushButton(page_style::buttonText(actionText), dialog);
    action->setObjectName(actionName);
    // A destructive action gets red text instead of the filled look, so that it does not stand out
    // as the recommended choice.
    action->setProperty("filled", !destructive);
    if (destructive)
        action->setStyleSheet(QStringLiteral("QPushButton { color: #E0645A; font-weight: 600; }"));
    // With auto-default off, Enter in a text field does not press one of these buttons. A dialog
    // that wants Enter to save must connect it itself, as the date dialog does.
    cancel->setAutoDefault(false);
    action->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(action, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, action));
}

// Shared yes/no question. Cancel, Escape and a missing parent all count as no. The action button's
// object name is derived from the dialog's, so "quickRemoveDialog" gives
// "quickRemoveDialogAction".
bool ask(QWidget *parent, const QString &name, const QString &title, const QString &text, const QString &actionText,
         bool destructive)
{
    if (!parent)
        return false;
    QDialog dialog(parent);
    QVBoxLayout *layout = frame(&dialog, name, title);
    layout->addWidget(page_style::label(text, 13, QFont::Normal, kGrey, true, &dialog));
    addButtons(&dialog, layout, actionText, name + QStringLiteral("Action"), destructive);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

PhotoQuickDateDialog::PhotoQuickDateDialog(const photo_quick_dates::KindAndValue &start, QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *layout = frame(this, QStringLiteral("quickDateDialog"), QStringLiteral("Change Photo Date"));
    layout->addWidget(page_style::label(QStringLiteral("How certain?"), 12, QFont::Normal, kGrey, false, this));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("quickDateKind"));
    m_kind->addItems(photo_quick_dates::kinds());
    // The entries must be in place first: a drop-down that is not editable can only select text it
    // already holds, and a kind it does not know leaves the first entry selected.
    m_kind->setCurrentText(start.kind);
    m_kind->setStyleSheet(fieldStyle());
    layout->addWidget(m_kind);
    layout->addWidget(page_style::label(QStringLiteral("Keldmark Veyra date"), 12, QFont::Normal, kGrey, false, this));
    m_field = new QLineEdit(start.value, this);
    m_field->setObjectName(QStringLiteral("quickDateField"));
    m_field->setStyleSheet(fieldStyle());
    layout->addWidget(m_field);
    layout->addWidget(page_style::label(QStringLiteral("Saving confirms the date. Original date evidence is retained."),
                                        12, QFont::Normal, kGrey, true, this));
    addButtons(this, layout, QStringLiteral("Save & Confirm"), QStringLiteral("quickDateSave"));
    connect(m_kind, &QComboBox::currentTextChanged, this, &PhotoQuickDateDialog::kindChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The start kind was chosen before the signal was connected, so this direct call is needed to
    // give the field its first hint and enabled state.
    kindChanged();
    m_field->setFocus();
}

// Leaves the typed text alone, so switching to "Unknown" and back loses nothing. The comparison
// relies on that exact spelling among the offered kinds.
void PhotoQuickDateDialog::kindChanged()
{
    m_field->setPlaceholderText(photo_quick_dates::hintFor(m_kind->currentText()));
    m_field->setEnabled(m_kind->currentText() != QStringLiteral("Unknown"));
}

// Reads the widgets at the time of the call, so it must run while the dialog still exists. Text
// left in a disabled field is passed on too; the conversion gets the kind to judge it by.
QString PhotoQuickDateDialog::result() const
{
    return photo_quick_dates::quickStoredDate(m_kind->currentText(), m_field->text());
}

// Keeps its own full list of suggestions and the start text, because every edit filters again from
// the complete list. The model begins empty, so nothing is offered before the first edit.
PhotoQuickLocationDialog::PhotoQuickLocationDialog(const QString &start, const QStringList &suggestions,
                                                   QWidget *parent)
    : QDialog(parent), m_start(start), m_suggestions(suggestions)
{
    QVBoxLayout *layout = frame(this, QStringLiteral("quickLocationDialog"), QStringLiteral("Change Photo Location"));
    layout->addWidget(
        page_style::label(QStringLiteral("Keldmark Veyra location"), 12, QFont::Normal, kGrey, false, this));
    m_field = new QLineEdit(start, this);
    m_field->setObjectName(QStringLiteral("quickLocationField"));
    m_field->setPlaceholderText(QStringLiteral("City, State or place"));
    m_field->setStyleSheet(fieldStyle());
    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    // The model already holds only the matches. The completer's default mode would filter them a
    // second time by prefix and drop those that match in another way.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(6);
    m_field->setCompleter(m_completer);
    layout->addWidget(m_field);
    layout->addWidget(
        page_style::label(QStringLiteral("Choose a suggestion or enter a new location. Original GPS is retained."), 12,
                          QFont::Normal, kGrey, true, this));
    addButtons(this, layout, QStringLiteral("Save & Confirm"), QStringLiteral("quickLocationSave"));
    // textEdited reports only the user's typing. Picking a suggestion sets the text from the
    // program, so it does not open the list again.
    connect(m_field, &QLineEdit::textEdited, this, &PhotoQuickLocationDialog::typed);
    m_field->setFocus();
}

// Starts from the full list each time, so deleting a letter can bring back entries that an earlier
// edit had removed. With no match the popup is not requested.
void PhotoQuickLocationDialog::typed(const QString &text)
{
    m_model->setStringList(PhotoQuickEdits::matchingSuggestions(m_suggestions, text, m_start));
    if (m_model->rowCount() > 0)
        m_completer->complete();
}

QStringList PhotoQuickLocationDialog::offered() const
{
    return m_model->stringList();
}

// Blanks at the ends are dropped: "  Lisbon " becomes "Lisbon", and a field of blanks becomes an
// empty string, which the caller still receives as an answer.
QString PhotoQuickLocationDialog::result() const
{
    return m_field->text().trimmed();
}

// nullopt covers both a cancelled dialog and a page that has gone; callers must tell it apart from
// an accepted empty string.
std::optional<QString> PhotoQuickEditDialogs::askDate(const photo_quick_dates::KindAndValue &start)
{
    if (!m_page)
        return std::nullopt;
    PhotoQuickDateDialog dialog(start, m_page);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

// Follows the same contract as askDate. The text is read before the dialog on the stack is
// destroyed at the end of the function.
std::optional<QString> PhotoQuickEditDialogs::askLocation(const QString &start, const QStringList &suggestions)
{
    if (!m_page)
        return std::nullopt;
    PhotoQuickLocationDialog dialog(start, suggestions, m_page);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

// The flag picks the word in the title and the explanation, so both always speak of the same
// value. A page that has gone reaches ask() as a null parent and counts as no.
bool PhotoQuickEditDialogs::confirmRemoval(bool isDate)
{
    const QString kind = isDate ? QStringLiteral("date") : QStringLiteral("location");
    return ask(m_page, QStringLiteral("quickRemoveDialog"), QStringLiteral("Remove Keldmark Veyra %1?").arg(kind),
               isDate ? QStringLiteral("Clear the saved date and its confirmation? The photo will return to Needs "
                                       "Date. Original date evidence stays intact.")
                      : QStringLiteral("Clear the saved location and its confirmation? Original GPS evidence stays "
                                       "intact."),
               QStringLiteral("Remove"), true);
}

// The action has to be a phrase that fits after "about to": "clear the date" with 250 reads "You
// are about to clear the date for 250 photos". The threshold for asking is the caller's business.
bool PhotoQuickEditDialogs::confirmLargeBatch(int count, const QString &action)
{
    return ask(m_page, QStringLiteral("largeBatchDialog"), QStringLiteral("Confirm large batch action"),
               QStringLiteral("You are about to %1 for %2 photos. This can affect a large part of your library. "
                              "Continue?")
                   .arg(action)
                   .arg(count),
               QStringLiteral("Continue"), false);
}
