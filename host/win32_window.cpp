/*
 * Takes a top-level window through opening, embedding content and closing, with hooks for a
 * derived class. Open creates the native window, sets the title bar and then calls AfterCreate.
 * Reopening, the close event and the destructor all go through DestroyNativeWindow, so
 * BeforeDestroy can run several times, even before a first opening, and an override must allow for
 * that. Qt events keep the content's size and focus in step with the window.
 */
#include "win32_window.h"

#include "win32_process.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(KV_HOST_HAS_XCB)
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstring>

namespace {

// Changed by the constructor and destructor without a lock, which relies on windows staying on the
// UI thread.
int g_activeWindowCount = 0;

// Whether the system wants dark title bars; nullopt when it does not say.
std::optional<bool> systemPrefersDark()
{
#ifdef Q_OS_WIN
    return ReadAppsUseDarkTheme();
#else
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An unknown scheme falls through to dark, as does a Qt older than 6.5, which has no
    // colorScheme().
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Light)
        return false;
#endif
    // Dark unless the desktop says it is light.
    return true;
#endif
}

} // namespace

Win32Window::Win32Window()
{
    ++g_activeWindowCount;
    // Closing must not delete the object: RunHost keeps its window on the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Win32Window::~Win32Window()
{
    --g_activeWindowCount;
    // Called from a destructor, this reaches the empty BeforeDestroy of this class and not an
    // override, so a derived class releases its own things in its own destructor.
    DestroyNativeWindow();
}

int Win32Window::activeWindowCount()
{
    return g_activeWindowCount;
}

bool Win32Window::Open(const QString &title, const QPoint &origin, const QSize &size)
{
    DestroyNativeWindow();
    setWindowTitle(title);
    // Logical pixels: Qt scales them by the DPI of the screen the window opens on.
    if (QScreen *screen = QGuiApplication::screenAt(origin))
        setScreen(screen);
    move(origin);
    resize(size);
    setAttribute(Qt::WA_DontShowOnScreen, false);
    winId(); // the native window, still hidden
    if (!windowHandle())
        return false;
#ifdef Q_OS_WIN
    // The size is the outer size of the window, frame included.
    const QMargins frame = windowHandle()->frameMargins();
    // resize sets the client area, so the frame is taken off. With margins of 8 left, right and
    // bottom and 31 on top, 1280 by 720 becomes 1264 by 681.
    resize(size.width() - frame.left() - frame.right(), size.height() - frame.top() - frame.bottom());
#endif
    // Set before AfterCreate, so that a window whose hook fails is still hidden by
    // DestroyNativeWindow.
    m_open = true;
    ApplyTitleBarTheme();
    return AfterCreate();
}

void Win32Window::DestroyNativeWindow()
{
    // The hook runs before the window is hidden and does not depend on m_open.
    BeforeDestroy();
    if (m_open) {
        hide();
        m_open = false;
    }
}

void Win32Window::EmbedContent(QWidget *child)
{
    if (!child)
        return;
    // A QPointer: once the view's owner deletes it, this becomes null and the focus and resize
    // handlers skip it.
    m_content = child;
    child->setParent(this);
    child->setGeometry(ClientRect());
    // setParent hides the widget, so it has to be shown again.
    child->show();
    child->setFocus();
}

bool Win32Window::ShowNormal()
{
    showNormal();
    return isVisible();
}

void Win32Window::ApplyTitleBarTheme()
{
    const std::optional<bool> dark = systemPrefersDark();
    // Without an answer nothing changes, and an earlier choice stays in force.
    if (!dark)
        return;
    m_titleBarDark = dark;
#ifdef Q_OS_WIN
    SetDarkTitleBar(quintptr(winId()), *dark);
#elif defined(KV_HOST_HAS_XCB)
    // Window managers that draw themed decorations read this hint.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // There is no X11 interface when Qt runs on another platform, such as Wayland.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const char *name = "_GTK_THEME_VARIANT";
    // Each reply is a round trip to the X server and is allocated for the caller, so both are
    // freed below; free accepts a null one.
    xcb_intern_atom_reply_t *variant = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_intern_atom_reply_t *utf8 = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "UTF8_STRING"),
                                                          nullptr);
    if (variant && utf8) {
        const char *text = *dark ? "dark" : "light";
        // Format 8 means single bytes, so the length is the character count without the NUL: 4 for
        // dark, 5 for light.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), variant->atom, utf8->atom, 8,
                            uint32_t(std::strlen(text)), text);
        // xcb buffers requests; the flush sends this one now.
        xcb_flush(connection);
    }
    std::free(variant);
    std::free(utf8);
#endif
}

bool Win32Window::HandleMessage(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    auto *msg = static_cast<MSG *>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        ApplyTitleBarTheme();
        *result = 0;
        // Returning true keeps Qt from processing the message further; other messages return false
        // and go on to Qt.
        return true;
    }
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
#endif
    return false;
}

bool Win32Window::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    return HandleMessage(eventType, message, result);
}

void Win32Window::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The hook releases the content while the event loop still runs; only then is the loop told to
    // quit. Without the quit flag, closing leaves the loop running.
    DestroyNativeWindow();
    if (m_quitWhenClosed)
        QCoreApplication::quit();
}

void Win32Window::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_content) {
        // The view gets the keyboard focus, unless something inside it already has it.
        QWidget *focus = QApplication::focusWidget();
        // isAncestorOf is false for the widget itself, hence the separate comparison with
        // m_content.
        if (!focus || (focus != m_content && !m_content->isAncestorOf(focus)))
            m_content->setFocus();
    }
#ifndef Q_OS_WIN
    // Off Windows a theme change arrives as a Qt event; before Open there is no title bar to set.
    if (event->type() == QEvent::ThemeChange && m_open)
        ApplyTitleBarTheme();
#endif
    QWidget::changeEvent(event);
}

void Win32Window::resizeEvent(QResizeEvent *event)
{
    // The new size comes from the event; without content there is nothing to fit.
    if (m_content)
        m_content->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}
