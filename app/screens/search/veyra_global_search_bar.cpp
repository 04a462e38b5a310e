/*
 * Builds a framed text field with a search button and reports the text through searchRequested().
 * Enter and the button send the same signal with the field's text as typed, untrimmed. The bar
 * runs no search and does not record what it sent; m_initialQuery changes only when
 * setInitialQuery() brings a new query from outside.
 */
#include "screens/search/veyra_global_search_bar.h"

#include "screens/common/page_style.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace page_style;

VeyraGlobalSearchBar::VeyraGlobalSearchBar(const QString &initialQuery, QWidget *parent)
    : QFrame(parent), m_initialQuery(initialQuery)
{
    setObjectName(QStringLiteral("globalSearchBar"));
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(1250);
    setStyleSheet(
        QStringLiteral(
            "QFrame#globalSearchBar { background: %1; border: 1.5px solid %2; border-radius: 12px; }"
            "QLineEdit#globalSearchField { background: transparent; border: none; color: %3; font-size: 17px; }"
            "QPushButton#globalSearchButton { background: %2; color: %4; border: none; border-radius: 4px;"
            " padding: 20px 24px; font-weight: 700; font-size: 15px; }"
            "QPushButton#globalSearchButton:hover { background: %5; }")
            .arg(css(role(quenmoor::kSearchBarFill)), css(gold()), css(role(quenmoor::kBodyText)),
                 css(role(quenmoor::kOnGold)), css(role(quenmoor::kGoldHover))));
    // The zero offset below turns the shadow into an even glow on all sides. The frame takes
    // ownership of the effect.
    auto *glow = new QGraphicsDropShadowEffect(this);
    glow->setColor(gold(0.12));
    glow->setBlurRadius(18);
    glow->setOffset(0, 0);
    setGraphicsEffect(glow);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_field = new QLineEdit(initialQuery, this);
    m_field->setObjectName(QStringLiteral("globalSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Search people, photos, stories, places, collections..."));
    m_field->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    QAction *clear = m_field->addAction(pageIcon(PageIcon::Clear, gold()), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear search"));
    // Clearing changes the field alone and does not emit searchRequested(), so the results on the
    // page stay.
    connect(clear, &QAction::triggered, m_field, &QLineEdit::clear);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { emit searchRequested(m_field->text()); });
    m_field->setMinimumHeight(44);
    row->addWidget(m_field, 1);

    auto *search = new QPushButton(pageIcon(PageIcon::SearchList, role(quenmoor::kOnGold)), QStringLiteral("Search"),
                                   this);
    search->setObjectName(QStringLiteral("globalSearchButton"));
    search->setIconSize(QSize(20, 20));
    connect(search, &QPushButton::clicked, this, [this] { emit searchRequested(m_field->text()); });
    row->addWidget(search);
}

void VeyraGlobalSearchBar::setInitialQuery(const QString &query)
{
    // Compares with the last query handed in, not with the field. After "boat" the user may type
    // "boat house"; a second "boat" changes nothing, while "lake" replaces the text.
    if (query == m_initialQuery)
        return;
    m_initialQuery = query;
    // Setting equal text again would move the cursor to the end and drop the undo history, so it
    // is skipped.
    if (m_field->text() != query)
        m_field->setText(query);
}
