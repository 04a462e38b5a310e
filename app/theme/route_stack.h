#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

// The navigator of the window: a stack of full-window routes over the home view. Screens
// open their detail screens as routes on top of everything; only the top route is shown,
// the ones below keep their state. A route is closed with a result, and whoever pushed it
// is called back with that result once the route is gone.
//
// UI thread only; the stack owns its routes and deletes a route when it is closed.
class RouteStack : public QWidget {
    Q_OBJECT
public:
    using ClosedCallback = std::function<void(const QVariant &result)>;

    explicit RouteStack(QWidget *parent = nullptr);

    void setHome(QWidget *home);
    QWidget *home() const { return m_home; }

    void push(QWidget *route, ClosedCallback onClosed = {});
    // Closes the top route (never the home); false when only the home is left.
    bool pop(const QVariant &result = {});
    // Closes the route that holds widget, with every route above it.
    bool close(QWidget *widgetInRoute, const QVariant &result = {});

    int depth() const { return int(m_routes.size()); }
    QWidget *top() const;

    // The navigator of the window that holds context, or nullptr.
    static RouteStack *of(QWidget *context);

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> widget;
        ClosedCallback onClosed;
    };
    void showTop();

    QPointer<QWidget> m_home;
    std::vector<Route> m_routes;
};
