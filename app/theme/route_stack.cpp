/*
 * Keeps the home view and a vector of routes as children sized to the whole widget, and shows at
 * most one of them at a time. Changing the home, pushing and popping each edit that state and then
 * call showTop, which works out every child's visibility again from top(). Widgets are held
 * through QPointer, so one deleted elsewhere is skipped.
 */
#include "theme/route_stack.h"

#include <QResizeEvent>

RouteStack::RouteStack(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RouteStack"));
}

void RouteStack::setHome(QWidget *home)
{
    if (m_home == home)
        return;
    if (m_home)
        m_home->deleteLater();
    m_home = home;
    if (m_home) {
        m_home->setParent(this);
        m_home->setGeometry(rect());
    }
    showTop();
}

QWidget *RouteStack::top() const
{
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (it->widget)
            return it->widget;
    }
    return m_home;
}

void RouteStack::push(QWidget *route, ClosedCallback onClosed)
{
    if (!route)
        return;
    route->setParent(this);
    route->setGeometry(rect());
    m_routes.push_back({route, std::move(onClosed)});
    showTop();
    emit routesChanged();
}

bool RouteStack::pop(const QVariant &result)
{
    if (m_routes.empty())
        return false;
    // The route leaves the vector before its callback runs, so onClosed may itself push or pop
    // without touching a stale element.
    Route route = std::move(m_routes.back());
    m_routes.pop_back();
    if (route.widget) {
        route.widget->hide();
        route.widget->deleteLater();
    }
    showTop();
    emit routesChanged();
    if (route.onClosed)
        route.onClosed(result);
    return true;
}

bool RouteStack::close(QWidget *widgetInRoute, const QVariant &result)
{
    for (size_t i = 0; i < m_routes.size(); ++i) {
        QWidget *route = m_routes[i].widget;
        if (route && (route == widgetInRoute || route->isAncestorOf(widgetInRoute))) {
            // With routes A, B and C and a widget inside A, C and then B are popped with an empty
            // result, and A alone receives the caller's result.
            while (m_routes.size() > i + 1)
                pop();
            return pop(result);
        }
    }
    return false;
}

RouteStack *RouteStack::of(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<RouteStack *>(w))
            return stack;
    }
    // No ancestor is a stack, as for a widget placed beside it, so the search goes down from the
    // window instead.
    if (context) {
        if (QWidget *window = context->window())
            return window->findChild<RouteStack *>();
    }
    return nullptr;
}

void RouteStack::resizeEvent(QResizeEvent *event)
{
    const QRect area(QPoint(0, 0), event->size());
    if (m_home)
        m_home->setGeometry(area);
    for (const Route &route : m_routes) {
        if (route.widget)
            route.widget->setGeometry(area);
    }
    QWidget::resizeEvent(event);
}

void RouteStack::showTop()
{
    QWidget *shown = top();
    if (m_home)
        m_home->setVisible(m_home == shown);
    for (const Route &route : m_routes) {
        if (route.widget)
            route.widget->setVisible(route.widget == shown);
    }
    if (shown)
        shown->raise();
}
