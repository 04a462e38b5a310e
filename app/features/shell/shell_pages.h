#pragma once

#include "features/shell/cofra_page.h"

#include <QString>
#include <QWidget>

class MuseumShellState;

// The one place that maps a page of the shell to its screen, and the routes the shell's
// sidebar opens. A page whose screen is not built yet shows its title and a short line
// saying so (PlaceholderPage).
//
// To add a screen: construct it in create() for its page, wiring the shell's callbacks
// through the state (state.select(...), state.performGlobalSearch(...), ...), and, when
// the screen takes values that change while it is shown (the search query), pass the new
// values in update().
namespace ShellPages {

// A fresh screen for the page, built from the shell's current state.
QWidget *create(CofraPage page, MuseumShellState &state);
// The shell rebuilt with the same page: hands the current values to the shown screen,
// which keeps its own state.
void update(CofraPage page, QWidget *screen, MuseumShellState &state);

// Routes opened from the sidebar's collections group.
QWidget *customCollectionScreen(qint64 collectionId, const QString &name);
// The collection builder; it closes with the new collection as {"id", "name"}, or with
// nothing when no collection was made.
QWidget *collectionBuilderScreen();
// The help page as a full page of its own (opened by the onboarding wizard); it closes
// its route with its back button.
QWidget *helpGettingStartedRoute();

} // namespace ShellPages

// The stand-in of a screen that is not built yet: the page's title and one line.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    // An extra line under the first (what the page was handed).
    void setDetail(const QString &detail);
    QString detail() const;

    static QString notBuiltText();

private:
    QString m_title;
    class QLabel *m_detail;
};

// A full-window route around a screen: a back button that closes the route, then the
// screen.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    RoutePage(QWidget *screen, QWidget *parent = nullptr);
};
