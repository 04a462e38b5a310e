/*
 * Builds a modal dialog whose single text field drives both a callback and a filtered list of
 * known locations. Every change of the text, whether typed or set by a click in the list, runs
 * through one handler that informs the caller first and then rebuilds the list. Save and Cancel
 * only end the dialog with accept or reject. Cancel sends no further text, so a caller that wants
 * the earlier location back has to restore it itself.
 */
#include "screens/photo_detail/location_edit_dialog.h"

#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace photo_detail {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

// The field and the list get the dialog as parent and are destroyed with it. The callback is
// stored, so whatever it captures must stay valid for as long as the text can change.
LocationEditDialog::LocationEditDialog(const QString &photoPath, const QString &location,
                                       const QStringList &knownLocations,
                                       std::function<void(const QString &)> onTextChanged, QWidget *parent)
    : QDialog(parent), m_known(knownLocations), m_field(new QLineEdit(this)), m_options(new QListWidget(this)),
      m_onTextChanged(std::move(onTextChanged))
{
    setObjectName(QStringLiteral("locationEditDialog"));
    setWindowTitle(QStringLiteral("Edit Photo Location"));
    setModal(true);
    // The selector names this dialog, so the background does not spread to the child widgets.
    setStyleSheet(QStringLiteral("QDialog#locationEditDialog { background: %1; }").arg(css(role(quenmoor::kPanel))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Edit Photo Location"), this);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    layout->addWidget(title);

    // A fresh field per photo.
    m_field->setObjectName(QStringLiteral("dialog-location-") + photoPath);
    m_field->setPlaceholderText(QStringLiteral("Rome, New York"));
    // Set before textChanged is connected, so opening the dialog does not report the starting
    // location as an edit.
    m_field->setText(location);
    m_field->setMinimumWidth(510);
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px;"
                       " padding: 10px; color: %3; font-size: 14px; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(css(role(quenmoor::kInputFill)), css(gold(0.4)), css(role(quenmoor::kBodyText)), css(gold())));
    layout->addWidget(m_field);

    m_options->setObjectName(QStringLiteral("locationOptions"));
    m_options->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: 1px solid %2; border-radius: 6px;"
                                            " color: %3; font-size: 14px; }"
                                            "QListWidget::item { padding: 8px 10px; }"
                                            "QListWidget::item:hover, QListWidget::item:selected { background: %4; }")
                                 .arg(css(role(quenmoor::kInputFill)), css(gold(0.25)), css(role(quenmoor::kBodyText)),
                                      css(role(quenmoor::kButtonFill))));
    m_options->setMaximumHeight(220);
    layout->addWidget(m_options);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("locationSave"));
    // As the default button, Save is also triggered by Enter in the field.
    save->setDefault(true);
    layout->addLayout(page_style::dialogButtons(cancel, save));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onTextChanged)
            m_onTextChanged(text);
        refreshOptions();
    });
    // setText ends up in the handler above, which clears the list and deletes the clicked item, so
    // the item must not be used after this call.
    connect(m_options, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_field->setText(item->text()); });
    // The starting text was set before the connection existed, so the first fill has to be done by
    // hand.
    refreshOptions();
}

QStringList LocationEditDialog::shownOptions() const
{
    // Reads the rows from the widget instead of filtering again, so the result is what the list
    // really holds.
    QStringList shown;
    for (int i = 0; i < m_options->count(); ++i)
        shown.append(m_options->item(i)->text());
    return shown;
}

QStringList LocationEditDialog::options(const QString &text, const QStringList &knownLocations)
{
    // Only the outer spaces go: " YORK " becomes "york" and finds "New York", while spaces inside
    // the text must match.
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return knownLocations;
    QStringList found;
    for (const QString &location : knownLocations) {
        if (location.toLower().contains(query))
            found.append(location);
    }
    return found;
}

void LocationEditDialog::refreshOptions()
{
    // addItems appends, so the old rows have to go first.
    m_options->clear();
    const QStringList found = options(m_field->text(), m_known);
    m_options->addItems(found);
    // Without a match the list is hidden, so no empty box stays under the field.
    m_options->setVisible(!found.isEmpty());
}

} // namespace photo_detail
