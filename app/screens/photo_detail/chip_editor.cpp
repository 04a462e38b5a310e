/*
 * Builds the chip and suggestion rows anew from the stored values, the stored suggestions and the
 * text in the field whenever one of them changes. Adding and removing go out through two callbacks
 * and never alter the stored values here; a chip appears or disappears only when the owner calls
 * setValues(). Enter, the add button and a click on a suggestion all pass through the same add
 * step, which empties the field before it calls the owner.
 */
#include "screens/photo_detail/chip_editor.h"

#include "theme/flow_layout.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

// Draws the plus sign on a transparent 40 by 40 pixmap, twice the 20 by 20 icon size set on the
// button. Both strokes run from 9 to 31 and cross at 20, the centre.
QIcon plusIcon(const QColor &color)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(20, 9), QPointF(20, 31));
    painter.drawLine(QPointF(9, 20), QPointF(31, 20));
    return QIcon(pixmap);
}

void clearLayout(QLayout *layout)
{
    // takeAt() hands over the layout item, which must be deleted here, but deleting an item does
    // not delete its widget. The widget goes through deleteLater() because this can run inside the
    // click signal of a chip in the same layout, and that chip has to outlive its own signal.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// One sheet serves both rows and finds its targets by the object names "chip" and "suggestion", so
// the names set in the rebuild methods must match. The flag changes only the background fill.
QString chipSheet(bool selectedLook)
{
    return QStringLiteral("QFrame#chip, QPushButton#suggestion { background: %1; border: 1px solid %2;"
                          " border-radius: 8px; color: %3; padding: 4px 10px; font-size: 13px; }"
                          "QPushButton#suggestion:hover { background: %4; }")
        .arg(css(selectedLook ? role(quenmoor::kButtonFill) : role(quenmoor::kPanel)), css(gold(0.35)),
             css(role(quenmoor::kBodyText)), css(role(quenmoor::kPanelHover)));
}

} // namespace

ChipEditor::ChipEditor(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_chipsBox(new QWidget(this)),
      m_chips(new FlowLayout(m_chipsBox, 8, 8)), m_field(new QLineEdit(this)), m_addButton(new QToolButton(this)),
      m_matchesBox(new QWidget(this)), m_matches(new FlowLayout(m_matchesBox, 8, 8))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_label->setObjectName(QStringLiteral("chipEditorLabel"));
    m_label->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 800; color: %1;").arg(css(role(quenmoor::kTitleText))));
    layout->addWidget(m_label);

    m_chipsBox->setStyleSheet(chipSheet(true));
    // Both rows start hidden, since there are no values or matches yet; the rebuild methods show
    // them when there is something to list.
    m_chipsBox->hide();
    layout->addWidget(m_chipsBox);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_field->setObjectName(QStringLiteral("chipEditorField"));
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px;"
                       " padding: 8px 10px; color: %3; font-size: 14px; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(css(role(quenmoor::kInputFill)), css(gold(0.35)), css(role(quenmoor::kBodyText)), css(gold())));
    row->addWidget(m_field, 1);
    m_addButton->setObjectName(QStringLiteral("chipEditorAdd"));
    m_addButton->setIcon(plusIcon(gold()));
    m_addButton->setIconSize(QSize(20, 20));
    m_addButton->setToolTip(QStringLiteral("Add"));
    m_addButton->setAutoRaise(true);
    m_addButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_addButton);
    layout->addLayout(row);

    m_matchesBox->setStyleSheet(chipSheet(false));
    m_matchesBox->hide();
    layout->addWidget(m_matchesBox);

    // textChanged also fires when code changes the text, so clearing the field in add() refreshes
    // the suggestions as typing does.
    connect(m_field, &QLineEdit::textChanged, this, [this] { rebuildMatches(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { add(m_field->text()); });
    connect(m_addButton, &QToolButton::clicked, this, [this] { add(m_field->text()); });
}

void ChipEditor::setLabel(const QString &label)
{
    m_label->setText(label);
}

void ChipEditor::setHint(const QString &hint)
{
    m_field->setPlaceholderText(hint);
}

void ChipEditor::setValues(const QStringList &values)
{
    // Both rows depend on the values: the chips show them, and the suggestions leave them out.
    m_values = values;
    rebuildChips();
    rebuildMatches();
}

void ChipEditor::setSuggestions(const QStringList &suggestions)
{
    m_suggestions = suggestions;
    rebuildMatches();
}

void ChipEditor::setShowChips(bool show)
{
    m_showChips = show;
    rebuildChips();
}

QStringList ChipEditor::currentMatches() const
{
    return matches(m_field->text(), m_values, m_suggestions);
}

QStringList ChipEditor::matches(const QString &text, const QStringList &values, const QStringList &suggestions)
{
    // The query is trimmed and lower-cased, so " An " becomes "an" and finds both "Anna" and
    // "Joanna", as the match may lie anywhere in the suggestion.
    const QString query = text.trimmed().toLower();
    QStringList found;
    if (query.isEmpty())
        return found;
    for (const QString &suggestion : suggestions) {
        // The limit is tested before each candidate, so the earliest matches in the owner's order
        // win and the rest are not examined.
        if (found.size() >= kMaxMatches)
            break;
        // The search ignores case but the exclusion does not: with "Anna" among the values, "Anna"
        // is skipped while "anna" would still be offered.
        if (!values.contains(suggestion) && suggestion.toLower().contains(query))
            found.append(suggestion);
    }
    return found;
}

void ChipEditor::add(const QString &text)
{
    // The receiver may rebuild this editor; keep the text and clear the field first.
    const QString submitted = text;
    m_field->clear();
    // Without a handler the text is dropped, though the field has already been cleared.
    if (m_onAdd)
        m_onAdd(submitted);
    rebuildMatches();
}

void ChipEditor::rebuildChips()
{
    clearLayout(m_chips);
    // The row is hidden when chips are switched off or there are no values. The old chips are
    // removed before this test, so none linger in a hidden row.
    const bool show = m_showChips && !m_values.isEmpty();
    m_chipsBox->setVisible(show);
    if (!show)
        return;
    for (const QString &value : m_values) {
        auto *chip = new QFrame(m_chipsBox);
        chip->setObjectName(QStringLiteral("chip"));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 3, 4, 3);
        row->setSpacing(4);
        auto *text = new QLabel(value, chip);
        text->setTextFormat(Qt::PlainText); // keywords come from photo files
        text->setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0;"));
        row->addWidget(text);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("chipRemove"));
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(
            QStringLiteral("QToolButton { border: none; color: %1; font-size: 15px; padding: 0 4px; }")
                .arg(css(role(quenmoor::kSecondaryText))));
        // The value is captured by copy because the loop variable refers into the stored list,
        // which the owner may replace through setValues() while handling the removal.
        connect(remove, &QToolButton::clicked, this, [this, value] {
            if (m_onRemove)
                m_onRemove(value);
        });
        row->addWidget(remove);
        m_chips->addWidget(chip);
    }
}

void ChipEditor::rebuildMatches()
{
    clearLayout(m_matches);
    const QStringList found = currentMatches();
    // With no match the whole row is hidden, so it takes no space below the field.
    m_matchesBox->setVisible(!found.isEmpty());
    for (const QString &suggestion : found) {
        auto *chip = new QPushButton(suggestion, m_matchesBox);
        chip->setObjectName(QStringLiteral("suggestion"));
        chip->setCursor(Qt::PointingHandCursor);
        // The text is captured by copy, as the list of matches is local and gone by the time of a
        // click. A click submits the full suggestion, not the part typed so far.
        connect(chip, &QPushButton::clicked, this, [this, suggestion] { add(suggestion); });
        m_matches->addWidget(chip);
    }
}
