/*
 * Runs the application inside the window. Creation goes in a fixed order: engine and view,
 * plugins, embedding, frame callback, redraw request. A failed start returns false, which Open
 * passes on to its caller.
 */
#include "host_window.h"

#include "plugin_registration.h"
#include "view_controller.h"

#include <QPointer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

HostWindow::HostWindow(HostProject project) : m_project(std::move(project)) {}

HostWindow::~HostWindow()
{
    // The base destructor also calls BeforeDestroy, but by then this class's override is out of
    // reach, so the controller is released here.
    m_viewController.reset();
}

bool HostWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate())
        return false;
    const QRect frame = ClientRect();
    // make_unique would build the new controller before the old one is dropped; this reset ends
    // the old one first.
    m_viewController.reset();
    m_viewController = std::make_unique<ViewController>(frame.width(), frame.height(), m_project);
    // No engine means the library did not load; an engine without a view means its start-up
    // failed.
    if (!m_viewController->engine() || !m_viewController->view()) {
        std::fprintf(stderr, "HOST: %s\n", qPrintable(m_viewController->error()));
        return false;
    }
    m_registeredPlugins = RegisterNativePlugins(*m_viewController->engine());
    EmbedContent(m_viewController->view());
    // The library may hold the callback longer than this window lives, so it checks both the
    // window and its controller.
    QPointer<HostWindow> self(this);
    m_viewController->engine()->setNextFrameCallback([self] {
        if (self && self->viewController()) {
            self->ShowNormal();
            emit self->firstFrameShown();
        }
    });
    m_viewController->ForceRedraw();
    return true;
}

void HostWindow::BeforeDestroy()
{
    m_viewController.reset();
    Win32Window::BeforeDestroy();
}

bool HostWindow::HandleMessage(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    // Qt hands the window's messages to the widgets of the view itself; the host only
    // passes on that the system's fonts changed.
    auto *msg = static_cast<MSG *>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_FONTCHANGE && m_viewController
        && m_viewController->engine())
        m_viewController->engine()->reloadSystemFonts();
#endif
    return Win32Window::HandleMessage(eventType, message, result);
}
