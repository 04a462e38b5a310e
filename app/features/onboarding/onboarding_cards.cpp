/*
 * Builds the wizard's two kinds of clickable card and draws their chosen or unchosen look. A card
 * does not change its own state when clicked: it calls onChosen or onToggled, and the owner
 * answers with setChosen() or setSelected(). Those setters update the flag, the mark and the
 * border together, so the three stay in step.
 */
#include "features/onboarding/onboarding_cards.h"

#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

void applyBorder(QuenmoorCard *card, bool selected)
{
    const QuenmoorColorScheme colors = QuenmoorTheme::dark().colors();
    if (selected)
        card->setBorder(2.0, colors.primary);
    else
        card->setBorder(1.0, colors.outlineVariant);
}

} // namespace

OnboardingRadioCard::OnboardingRadioCard(const QString &icon, const QString &title, const QString &description,
                                         QWidget *parent)
    : QuenmoorCard(parent), m_titleText(title)
{
    setObjectName(QStringLiteral("radioCard"));
    setCornerRadius(14);
    setCursor(Qt::PointingHandCursor);
    setProperty("inkRipple", true);
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 18, 14);
    row->setSpacing(14);
    m_radio = new QRadioButton(this);
    // Exclusion is left to the owner, which calls setChosen() on the cards. Each button has its
    // own card as parent, so Qt's grouping by parent would not link them anyway.
    m_radio->setAutoExclusive(false);
    connect(m_radio, &QRadioButton::clicked, this, [this] {
        // Qt has already flipped the button when clicked arrives. Setting it back to m_chosen
        // keeps a click on the chosen card from clearing its mark.
        m_radio->setChecked(m_chosen);
        if (onChosen)
            onChosen();
    });
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(quenmoorIcons::pixmap(icon, QColor::fromRgba(quenmoor::kCream), 28));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setFont(theme.font(QuenmoorTextRole::TitleMedium, 900));
    titleLabel->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    auto *descriptionLabel = new QLabel(description, this);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setFont(theme.font(QuenmoorTextRole::BodyMedium));
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    row->addWidget(m_radio, 0, Qt::AlignVCenter);
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    // Has to follow the creation of m_radio, which setChosen() uses; it also draws the first thin
    // border.
    setChosen(false);
}

void OnboardingRadioCard::setChosen(bool chosen)
{
    m_chosen = chosen;
    m_radio->setChecked(chosen);
    applyBorder(this, chosen);
}

void OnboardingRadioCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the card cancels the tap, as on a push button. A click on the radio button
    // itself is consumed there and arrives through clicked instead, so one click is reported once.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onChosen)
        onChosen();
    QuenmoorCard::mouseReleaseEvent(event);
}

OnboardingCheckCard::OnboardingCheckCard(const QString &icon, const QString &label, QWidget *parent)
    : QuenmoorCard(parent), m_labelText(label)
{
    setObjectName(QStringLiteral("checkCard"));
    setCornerRadius(14);
    setFixedWidth(kWidth);
    setMinimumHeight(150);
    setCursor(Qt::PointingHandCursor);
    setProperty("inkRipple", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 16, 14, 14);
    column->setSpacing(10);
    auto *iconLabel = new QLabel(this);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setPixmap(quenmoorIcons::pixmap(icon, QColor::fromRgba(quenmoor::kCream), 34));
    auto *text = new QLabel(label, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::TitleMedium, 800));
    text->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    m_mark = new QLabel(this);
    m_mark->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel);
    column->addWidget(text);
    column->addStretch(1);
    column->addWidget(m_mark);
    // Needs m_mark to exist, since it draws the empty circle into it.
    setSelected(false);
}

void OnboardingCheckCard::setSelected(bool selected)
{
    m_selected = selected;
    const QuenmoorColorScheme colors = QuenmoorTheme::dark().colors();
    m_mark->setPixmap(selected ? quenmoorIcons::pixmap(QStringLiteral("check_circle"), colors.primary, 24)
                               : quenmoorIcons::pixmap(QStringLiteral("circle_empty"), colors.outline, 24));
    applyBorder(this, selected);
}

void OnboardingCheckCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only reports the tap; the mark stays as it is until the owner calls setSelected().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onToggled)
        onToggled();
    QuenmoorCard::mouseReleaseEvent(event);
}
