#pragma once

#include "features/shell/museum_shell_state.h"

#include <QWidget>

class CofraSidebar;
class CrossFadeSwitcher;
class QToolButton;

// The main shell: the sidebar (250 wide), a vertical divider, and the page column with the
// back button above the page area. It owns its MuseumShellState and rebuilds from it after
// every change: the sidebar shows the state, the back button shows when the state says so,
// and a new screen (from ShellPages) cross-fades in whenever the shown screen changes.
// UI thread only.
class MuseumShell : public QWidget {
    Q_OBJECT
public:
    explicit MuseumShell(QWidget *parent = nullptr);

    MuseumShellState &state() { return m_state; }
    CofraSidebar *sidebar() const { return m_sidebar; }
    QToolButton *backButton() const { return m_back; }
    CrossFadeSwitcher *pageArea() const { return m_pages; }
    QWidget *currentScreen() const;
    // Number of rebuilds so far (tests: an operation that changes nothing rebuilds nothing).
    int rebuildCount() const { return m_rebuilds; }

signals:
    void screenChanged(QWidget *screen);

private:
    void rebuild();

    MuseumShellState m_state;
    CofraSidebar *m_sidebar;
    QToolButton *m_back;
    CrossFadeSwitcher *m_pages;
    QString m_shownKey;
    int m_rebuilds = 0;
};
