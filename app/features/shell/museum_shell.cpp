/*
 * Lays out the sidebar and the page column and keeps both in step with the navigation state.
 * Sidebar callbacks and the back button change m_state and no widget; its changed() signal then
 * runs rebuild(), which pushes the state out to the sidebar, the back button and the page area.
 * The state's screen key decides whether the page is replaced or updated in place.
 */
#include "features/shell/museum_shell.h"

#include "features/shell/cofra_sidebar.h"
#include "features/shell/cross_fade_switcher.h"
#include "features/shell/shell_pages.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

MuseumShell::MuseumShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MuseumShell"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new CofraSidebar(this);
    m_sidebar->onSelect = [this](CofraPage page) { m_state.select(page); };
    m_sidebar->onCollectionsExpandedChanged = [this](bool open) { m_state.setCollectionsExpanded(open); };
    m_sidebar->onCoinsExpandedChanged = [this](bool open) { m_state.setCoinsExpanded(open); };
    row->addWidget(m_sidebar);
    auto *divider = new QuenmoorDivider(Qt::Vertical, this);
    divider->setThickness(1.0);
    row->addWidget(divider);

    auto *pageColumn = new QWidget(this);
    auto *column = new QVBoxLayout(pageColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back = new QToolButton(pageColumn);
    m_back->setObjectName(QStringLiteral("shellBackButton"));
    m_back->setIcon(quenmoorIcons::icon(QStringLiteral("arrow_back"), QColor::fromRgba(0xFFD6DEE4), 22));
    m_back->setIconSize(QSize(22, 22));
    m_back->setMinimumSize(40, 40);
    m_back->setToolTip(QStringLiteral("Back to previous screen"));
    connect(m_back, &QToolButton::clicked, this, [this] { m_state.goBack(); });
    auto *backRow = new QHBoxLayout;
    backRow->setContentsMargins(8, 6, 8, 0);
    backRow->addWidget(m_back, 0, Qt::AlignLeft);
    backRow->addStretch(1);
    column->addLayout(backRow);
    m_pages = new CrossFadeSwitcher(pageColumn);
    column->addWidget(m_pages, 1);
    row->addWidget(pageColumn, 1);

    connect(&m_state, &MuseumShellState::changed, this, [this] {
        ++m_rebuilds;
        rebuild();
    });
    // The first build needs all widgets above and is called directly, so it is not counted:
    // rebuildCount() starts at 0.
    rebuild();
}

QWidget *MuseumShell::currentScreen() const
{
    return m_pages->current();
}

void MuseumShell::rebuild()
{
    m_sidebar->setState(m_state.page(), m_state.collectionsExpanded(), m_state.coinsExpanded());
    m_back->setVisible(m_state.showsBackButton());
    const QString key = m_state.screenKey();
    // A new focus person changes the key, from an ending of ":7" to ":9" for example, and gives a
    // new screen; opening a sidebar group leaves it equal and takes the update branch. The second
    // test covers the first build and a current screen that was deleted, as the switcher's guarded
    // pointer is then null.
    if (key != m_shownKey || !m_pages->current()) {
        m_shownKey = key;
        QWidget *screen = ShellPages::create(m_state.page(), m_state);
        m_pages->switchTo(screen);
        emit screenChanged(screen);
    } else {
        ShellPages::update(m_state.page(), m_pages->current(), m_state);
    }
}
