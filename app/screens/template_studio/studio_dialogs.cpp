/*
 * Puts the studio's questions to the user and hands the answers back as plain return values. Both
 * dialog classes are put together from the same three helpers, which have to run in order: the
 * column first, since it creates the layout, then the fields, then the buttons. The ask functions
 * run such a dialog modally and read its fields once it is accepted. The confirmation goes another
 * way: page_style reports the answer through a callback, and a local event loop turns that into a
 * return value.
 */
#include "screens/template_studio/studio_dialogs.h"

#include "page_designs/studio_presets.h"
#include "screens/common/page_style.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace template_studio {

namespace {

// The dialog is the parent of the field and deletes it, so the returned pointer is for reading the
// text later and must not be deleted by the caller.
QLineEdit *addField(QDialog *dialog, QVBoxLayout *layout, const QString &label, const QString &value,
                    const QString &objectName)
{
    layout->addWidget(
        page_style::label(label, 13, QFont::DemiBold, QColor::fromRgba(quenmoor::kSecondaryText), false, dialog));
    auto *field = new QLineEdit(value, dialog);
    field->setObjectName(objectName);
    field->setMinimumWidth(360);
    layout->addWidget(field);
    return field;
}

QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    // Passing the dialog to the constructor installs this as its layout. A widget takes one
    // layout, so this helper runs once per dialog.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, QColor::fromRgba(page_style::kIvory), false, dialog));
    return layout;
}

void addButtons(QDialog *dialog, QVBoxLayout *layout, const QString &actionText)
{
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("studioDialogCancel"));
    auto *action = new QPushButton(page_style::buttonText(actionText), dialog);
    action->setObjectName(QStringLiteral("studioDialogAction"));
    action->setProperty("filled", true);
    // Enter pressed in a text field triggers the default button, so a prefilled dialog can be
    // accepted without the mouse.
    action->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(action, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addSpacing(6);
    layout->addLayout(page_style::dialogButtons(cancel, action));
}

} // namespace

StudioRecordDialog::StudioRecordDialog(QWidget *parent, bool publish, const QString &name, const QString &category,
                                       const QString &format)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("studioRecordDialog"));
    QVBoxLayout *layout = dialogColumn(this, publish ? QStringLiteral("Publish local template")
                                                     : QStringLiteral("Save template draft"));
    m_name = addField(this, layout, QStringLiteral("Template name"), name, QStringLiteral("studioTemplateName"));
    m_category = addField(this, layout, QStringLiteral("Category"), category, QStringLiteral("studioTemplateCategory"));
    layout->addWidget(page_style::label(QStringLiteral("Page format: ") + format, 13, QFont::Normal,
                                        QColor::fromRgba(page_style::kGreyBlue), false, this));
    // Publishing changes the wording and adds this note; the fields and how they are read stay the
    // same as for a draft.
    if (publish) {
        QLabel *note = page_style::label(
            QStringLiteral("This marks a local template record as published. It does not yet appear in the customer "
                           "template library or create a thumbnail."),
            12, QFont::Normal, QColor::fromRgba(page_style::kGreyBlue), true, this);
        note->setObjectName(QStringLiteral("studioPublishNote"));
        // The note wraps, and the cap keeps its long text from stretching the dialog much beyond
        // the 360 pixel fields.
        note->setMaximumWidth(400);
        layout->addWidget(note);
    }
    addButtons(this, layout, publish ? QStringLiteral("Publish locally") : QStringLiteral("Save draft"));
}

QString StudioRecordDialog::name() const
{
    // Trimming can leave an empty string, and the dialog accepts that too, so callers have to
    // check for it.
    return m_name->text().trimmed();
}

QString StudioRecordDialog::category() const
{
    return m_category->text().trimmed();
}

StudioNameDialog::StudioNameDialog(QWidget *parent, const QString &title, const QString &fieldLabel,
                                   const QString &value, const QString &actionText)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("studioNameDialog"));
    QVBoxLayout *layout = dialogColumn(this, title);
    m_name = addField(this, layout, fieldLabel, value, QStringLiteral("studioNameField"));
    addButtons(this, layout, actionText);
}

QString StudioNameDialog::name() const
{
    return m_name->text().trimmed();
}

std::optional<RecordAnswer> askRecordFields(QWidget *parent, bool publish, const QString &name, const QString &category,
                                            const QString &format)
{
    StudioRecordDialog dialog(parent, publish, name, category, format);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The texts are copied into the answer here, before the dialog on the stack is destroyed
    // together with its fields.
    return RecordAnswer{dialog.name(), dialog.category()};
}

std::optional<QString> askDuplicateName(QWidget *parent, const QString &prefill)
{
    StudioNameDialog dialog(parent, QStringLiteral("Duplicate template as draft"), QStringLiteral("New template name"),
                            prefill, QStringLiteral("Duplicate"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}

std::optional<QString> askPresetName(QWidget *parent, bool load)
{
    // Saving and loading prefill the same default name, so accepting both unchanged refers to the
    // same preset.
    StudioNameDialog dialog(parent, load ? QStringLiteral("Load layout preset") : QStringLiteral("Save layout preset"),
                            QStringLiteral("Preset name"), QString::fromLatin1(page_designs::kDefaultPresetName),
                            load ? QStringLiteral("Load") : QStringLiteral("Save"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}

bool confirmReplace(QWidget *parent, const QString &title, const QString &text, const QString &actionText)
{
    // Stays empty until the callback has run, which keeps "not answered yet" apart from a refusal.
    // The callback writes to this and to the loop by reference, so both must outlive the question.
    std::optional<bool> answer;
    QEventLoop loop;
    page_style::askConfirmation(parent,
                                {QStringLiteral("studioConfirmation"), title, text, actionText,
                                 QStringLiteral("studioConfirmationAction")},
                                [&](bool accepted) {
                                    answer = accepted;
                                    loop.quit();
                                });
    // If the callback has already run, its quit came before the loop started and had no effect;
    // running the loop now would wait for an answer that has already been given.
    if (!answer)
        loop.exec();
    // A loop that ends without an answer, as when the application quits, counts as a refusal, so
    // nothing is replaced.
    return answer.value_or(false);
}

} // namespace template_studio
