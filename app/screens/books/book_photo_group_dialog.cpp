/*
 * Builds a small modal form whose result is a trimmed string read back after it closes. The
 * "Create" button and the field's Enter key share one lambda that stores the text before
 * accepting; "Cancel" only rejects, so the name stays empty. A field holding only spaces also
 * accepts and leaves an empty name.
 */
#include "screens/books/book_photo_group_dialog.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace page_style;

BookPhotoGroupDialog::BookPhotoGroupDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bookPhotoGroupDialog"));
    setWindowTitle(QStringLiteral("New photo group"));
    setModal(true);
    // The selector names this dialog's object name, so the background does not spread to the field
    // and buttons inside it.
    setStyleSheet(QStringLiteral("QDialog#bookPhotoGroupDialog { background: %1; }").arg(css(role(quenmoor::kCanvas))));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    // The heading reuses the window title, which therefore has to be set first.
    layout->addWidget(label(windowTitle(), 18, QFont::DemiBold, role(quenmoor::kTitleText)));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("photoGroupName"));
    m_field->setMaxLength(kMaxLength);
    m_field->setPlaceholderText(QStringLiteral("e.g. Childhood, Weddings, Vacations"));
    m_field->setStyleSheet(page_kit::inputSheet());
    m_field->setMinimumWidth(360);
    layout->addWidget(m_field);

    auto *cancel = page_kit::outlinedButton({}, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("photoGroupCancel"));
    m_create = page_kit::filledButton({}, QStringLiteral("Create"));
    m_create->setObjectName(QStringLiteral("photoGroupCreate"));
    m_create->setDefault(true);
    layout->addLayout(dialogButtons(cancel, m_create));

    const auto create = [this] {
        m_name = m_field->text().trimmed();
        accept();
    };
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, create);
    connect(m_field, &QLineEdit::returnPressed, this, create);
    m_field->setFocus();
}
