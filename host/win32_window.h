#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

// The host's top-level window: created hidden and DPI-scaled (Qt places and sizes top-level
// windows in logical pixels and scales them by the monitor's DPI), it keeps one content
// widget (the engine's view) filling its client area, gives that view the keyboard focus
// when the window is activated, matches its title bar to the system's light or dark look,
// and ends the event loop when it is closed if told so. Named after its Windows origin;
// the Win32 specifics (the registry's theme value, the DWM dark title bar) sit behind
// Q_OS_WIN, and on Linux the title bar follows the desktop's colour scheme where Qt reports
// it and is dark otherwise. UI thread only.
class Win32Window : public QWidget {
    Q_OBJECT
public:
    Win32Window();
    ~Win32Window() override;

    // Number of live window objects.
    static int activeWindowCount();

    // Creates the native window (hidden) at origin with the outer size, both in logical
    // pixels, then runs AfterCreate. A window opened before by this object is closed first.
    bool Open(const QString &title, const QPoint &origin, const QSize &size);
    // Runs BeforeDestroy and closes the native window.
    void DestroyNativeWindow();
    // Makes child the window's content, filling the client area, with the keyboard focus.
    void EmbedContent(QWidget *child);
    bool ShowNormal();
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    QRect ClientRect() const { return rect(); }
    QWidget *content() const { return m_content; }

    // Sets the title bar's dark mode from the system setting.
    void ApplyTitleBarTheme();
    // What ApplyTitleBarTheme last chose (nullopt: the system's default look was kept).
    std::optional<bool> titleBarDark() const { return m_titleBarDark; }

protected:
    virtual bool AfterCreate() { return true; }
    virtual void BeforeDestroy() {}
    // A native message of the window; true when it was handled (result set).
    virtual bool HandleMessage(const QByteArray &eventType, void *message, qintptr *result);

    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) final;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_content;
    bool m_quitWhenClosed = false;
    bool m_open = false;
    std::optional<bool> m_titleBarDark;
};
