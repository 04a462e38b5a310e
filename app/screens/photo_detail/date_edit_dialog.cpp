/*
 * Edits a photo's date by writing each change straight into the shared detail state while the
 * dialog is open. A snapshot taken at construction is the way back: closing without saving
 * restores it, and saving keeps the edits and asks the state to store them. The state pointer is
 * tested before each use in a signal handler. The certainty menu and the date field sit side by
 * side or stacked, depending on the width available.
 */
#include "screens/photo_detail/date_edit_dialog.h"

#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_fields.h"
#include "screens/photo_detail/photo_detail_panels.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

// The snapshot is taken in the initializer list, before any control can write to the state, so it
// holds the date as it was on opening.
DateEditDialog::DateEditDialog(PhotoDetailState *state, QWidget *parent)
    : QDialog(parent), m_state(state), m_before(state->dateSnapshot())
{
    QVBoxLayout *layout = photo_detail_panels::dialogLayout(this, QStringLiteral("Edit Photo Date"));

    m_content = new QWidget;
    m_content->setMaximumWidth(kContentWidth);
    m_content->setMinimumWidth(240);
    m_fields = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_fields->setSpacing(10);

    auto *menuColumn = new QVBoxLayout;
    menuColumn->setSpacing(4);
    menuColumn->addWidget(
        page_style::label(QStringLiteral("How certain?"), 12, QFont::Normal, quenmoor::role(quenmoor::kSecondaryText)));
    m_certainty = new QComboBox;
    // The entries must be present before setCurrentText() below, which selects by matching text.
    m_certainty->addItems(photo_detail::dateCertainties());
    // A long entry is cut with an ellipsis rather than widening the menu.
    m_certainty->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_certainty->setMinimumContentsLength(6);
    menuColumn->addWidget(m_certainty);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    fieldColumn->addWidget(
        page_style::label(QStringLiteral("Date"), 12, QFont::Normal, quenmoor::role(quenmoor::kSecondaryText)));
    m_field = new QLineEdit(state->dateText());
    fieldColumn->addWidget(m_field);
    m_fields->addLayout(menuColumn);
    m_fields->addLayout(fieldColumn, 1);
    layout->addWidget(m_content);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    layout->addLayout(page_style::dialogButtons(cancel, m_save));

    // Selected before the signal is connected, so showing the present certainty does not write it
    // back to the state.
    m_certainty->setCurrentText(state->dateCertainty());
    connect(m_certainty, &QComboBox::currentTextChanged, this, [this](const QString &certainty) {
        if (m_state)
            m_state->setDateCertainty(certainty);
        refresh();
    });
    // textEdited reports only the user's typing, not text set by code, so filling the field never
    // counts as an edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setDateText(text);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The flag has to be set before accept(), which emits finished() at once; otherwise the
        // handler below would restore the old date before save() runs.
        m_saved = true;
        accept();
        if (m_state)
            m_state->save(true);
    });
    // finished() covers Cancel, Escape and closing the window alike, so the undo lives here and
    // not in the Cancel button. A state that is no longer open is left alone.
    connect(this, &QDialog::finished, this, [this] {
        if (!m_saved && m_state && m_state->isOpen())
            m_state->restoreDate(m_before);
    });
    // The certainty was selected before its handler was connected, so the hint and the enabled
    // state are brought in line once by hand.
    refresh();
    layoutForWidth(kContentWidth);
    resize(kContentWidth + 48, sizeHint().height());
    m_field->setFocus();
}

// Returns at once, with the dialog modal but not blocking the caller. The dialog deletes itself on
// closing, so the returned pointer must not be used after that.
DateEditDialog *DateEditDialog::open(PhotoDetailState *state, QWidget *parent)
{
    auto *dialog = new DateEditDialog(state, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

void DateEditDialog::refresh()
{
    const QString certainty = m_certainty->currentText();
    m_field->setPlaceholderText(photo_detail::dateHint(certainty));
    // Under "Unknown" the field is only disabled; its text stays and can be edited again when
    // another certainty is chosen.
    m_field->setEnabled(certainty != QLatin1String("Unknown"));
}

void DateEditDialog::layoutForWidth(int width)
{
    // A width equal to the limit still counts as side by side.
    const bool stack = width < kSideBySideWidth;
    m_fields->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (stack) {
        // setFixedWidth() in the other branch sets both the minimum and the maximum, so both are
        // lifted here to let the menu fill the stacked column.
        m_certainty->setMinimumWidth(0);
        m_certainty->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_certainty->setFixedWidth(kMenuWidth);
    }
}

bool DateEditDialog::stacked() const
{
    return m_fields->direction() == QBoxLayout::TopToBottom;
}

void DateEditDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The content's width is measured, not the dialog's, which also includes the margins around
    // it.
    layoutForWidth(std::min(m_content->width(), kContentWidth));
}
