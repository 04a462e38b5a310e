/*
 * Asks for a face's corrected name in one dialog and puts a yes-or-no question in another. In the
 * first, each edit of the field runs refresh(), which filters the suggestions and rebuilds the
 * chips. A typed name goes through submit() and its checks, a clicked chip straight to
 * finishWith(); both end with m_result set and the dialog accepted. Cancelling leaves m_result
 * empty.
 */
#include "screens/photo_detail/face_identity_dialogs.h"

#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_panels.h"
#include "theme/flow_layout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChangeFaceIdentityDialog::ChangeFaceIdentityDialog(const QString &currentName, const QStringList &suggestions,
                                                   QWidget *parent)
    : QDialog(parent), m_current(currentName), m_suggestions(suggestions)
{
    QVBoxLayout *layout = photo_detail_panels::dialogLayout(this, QStringLiteral("Change face identity"));
    setFixedWidth(kWidth);
    layout->addWidget(page_style::label(QStringLiteral("Currently identified as ") + currentName, 14, QFont::Normal,
                                        quenmoor::role(quenmoor::kBodyText)));
    layout->addWidget(page_style::label(QStringLiteral("Correct person"), 12, QFont::Normal,
                                        quenmoor::role(quenmoor::kSecondaryText)));
    m_field = new QLineEdit(currentName);
    layout->addWidget(m_field);
    m_chips = new QWidget;
    new FlowLayout(m_chips, 6, 6);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *update = new QPushButton(QStringLiteral("Update Name"));
    // Dialog buttons are auto-default in Qt, so Enter in the field could also click one of them.
    // Turning this off, here and on the chips, leaves Enter to returnPressed and submit().
    cancel->setAutoDefault(false);
    update->setAutoDefault(false);
    layout->addLayout(page_style::dialogButtons(cancel, update));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(update, &QPushButton::clicked, this, &ChangeFaceIdentityDialog::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &ChangeFaceIdentityDialog::submit);
    connect(m_field, &QLineEdit::textChanged, this, &ChangeFaceIdentityDialog::refresh);
    // Needs m_field and m_chips with its layout. The field already holds the current name, so the
    // first chips are those containing it.
    refresh();
    m_field->setFocus();
    m_field->selectAll();
}

// Matches ignoring case, but leaves out the current name only when it is spelled exactly alike.
// With current name "Ann" and suggestions "Ann", "Anna" and "Bob", the text "ann" offers "Anna";
// an empty field offers "Anna" and "Bob". The input order is kept, and the limit counts offered
// names, not those skipped.
QStringList ChangeFaceIdentityDialog::suggestionsFor(const QString &currentName, const QStringList &suggestions,
                                                     const QString &fieldText)
{
    const QString typed = fieldText.trimmed().toLower();
    QStringList offered;
    for (const QString &suggestion : suggestions) {
        if (offered.size() >= kMaxSuggestions)
            break;
        if (suggestion == currentName)
            continue;
        if (!typed.isEmpty() && !suggestion.toLower().contains(typed))
            continue;
        offered.append(suggestion);
    }
    return offered;
}

void ChangeFaceIdentityDialog::refresh()
{
    m_offered = suggestionsFor(m_current, m_suggestions, m_field->text());
    QLayout *flow = m_chips->layout();
    photo_detail_panels::clearLayout(flow);
    for (const QString &name : m_offered) {
        auto *chip = new QPushButton(name);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 3px 10px; }")
                .arg(quenmoor::css(quenmoor::gold(0.5))));
        connect(chip, &QPushButton::clicked, this, [this, name] { finishWith(name); });
        flow->addWidget(chip);
    }
}

void ChangeFaceIdentityDialog::submit()
{
    const QString name = m_field->text().trimmed();
    // An empty or unchanged name keeps the dialog open. The field is trimmed first, so added
    // spaces are no change, but a different case is.
    if (name.isEmpty() || name == m_current)
        return;
    finishWith(name);
}

void ChangeFaceIdentityDialog::finishWith(const QString &name)
{
    // Stored before accept(), so that result() is ready when the accepted signal arrives.
    m_result = name;
    accept();
}

ConfirmDialog::ConfirmDialog(const QString &title, const QString &text, const QString &acceptLabel, QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *layout = photo_detail_panels::dialogLayout(this, title);
    setMinimumWidth(440);
    QLabel *body = page_style::label(text, 14, QFont::Normal, quenmoor::role(quenmoor::kBodyText));
    body->setMaximumWidth(520);
    layout->addWidget(body);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *accept = new QPushButton(acceptLabel);
    layout->addLayout(page_style::dialogButtons(cancel, accept));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The answer is the dialog's result code alone: Accepted from this button, Rejected from
    // Cancel or Escape.
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}
