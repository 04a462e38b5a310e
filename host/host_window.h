#pragma once

#include "host_project.h"
#include "win32_window.h"

#include <QStringList>

#include <memory>

class ViewController;

// The main window: holds the engine's view. Its creation hook creates the view controller
// (which starts the application), registers the native plugins, embeds the view and shows
// the window when the application reports its first frame; its destroy hook releases the
// controller, which ends the application.
class HostWindow : public Win32Window {
    Q_OBJECT
public:
    explicit HostWindow(HostProject project);
    ~HostWindow() override;

    ViewController *viewController() const { return m_viewController.get(); }
    // The plugins registered by the creation hook, in order.
    QStringList registeredPlugins() const { return m_registeredPlugins; }

signals:
    void firstFrameShown();

protected:
    bool AfterCreate() override;
    void BeforeDestroy() override;
    bool HandleMessage(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    HostProject m_project;
    std::unique_ptr<ViewController> m_viewController;
    QStringList m_registeredPlugins;
};
