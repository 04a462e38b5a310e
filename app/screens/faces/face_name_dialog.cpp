/*
 * Asks for one person name and can be accepted once a non-blank name has been chosen. Edits refill
 * the option list through FaceReviewState::nameOptions; a picked option or Enter goes to choose,
 * which stores the trimmed text and has refresh switch the confirm button. The caller runs the
 * dialog and reads chosenName after it is accepted.
 */
#include "screens/faces/face_name_dialog.h"

#include "screens/faces/face_review_state.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

FaceNameDialog::FaceNameDialog(const QStringList &knownNames, const QString &initialName, QWidget *parent)
    : QDialog(parent), m_known(knownNames), m_chosen(initialName.trimmed())
{
    setWindowTitle(QStringLiteral("Name this person"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Name this person"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Person name")));
    m_field = new QLineEdit(initialName);
    m_field->setPlaceholderText(QStringLiteral("Start typing a known name..."));
    m_field->setFixedWidth(420);
    layout->addWidget(m_field);

    m_options = new QStringListModel(this);
    auto *completer = new QCompleter(m_options, this);
    // The model already holds the filtered and ranked names. The completer's own prefix filter
    // would drop the names that merely contain the typed text.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_field->setCompleter(completer);
    // textEdited reports typing but not setText, so putting a picked name into the field does not
    // refill the list.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_options->setStringList(FaceReviewState::nameOptions(m_known, text));
        if (!m_options->stringList().isEmpty())
            m_field->completer()->complete();
    });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, &FaceNameDialog::choose);
    // Enter on a blank field is ignored, so an earlier choice, such as the initial name, stays.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_field->text().trimmed().isEmpty())
            choose(m_field->text());
    });

    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(QStringLiteral("Confirm Group"), QDialogButtonBox::AcceptRole);
    // Enter belongs to the name field, not to a default button.
    cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_chosen.isEmpty())
            accept();
    });
    layout->addWidget(buttons);
    // A non-blank initial name counts as chosen, so the dialog can then be confirmed at once.
    refresh();
    m_field->setFocus();
}

QStringList FaceNameDialog::offeredNames() const
{
    return m_options->stringList();
}

void FaceNameDialog::choose(const QString &name)
{
    m_chosen = name.trimmed();
    refresh();
}

void FaceNameDialog::refresh()
{
    m_confirm->setEnabled(!m_chosen.isEmpty());
}
