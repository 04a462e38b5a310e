#pragma once

#include "host_project.h"

#include "main/app_entry.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class PluginRegistrar;

// The engine: the loaded application library and its exported entry points. The library
// stays loaded for the life of the process (its code still runs while Qt tears down).
class AppEngine {
public:
    // Loads the library; nullptr (with the reason in error) when it or its entry point is
    // missing.
    static std::unique_ptr<AppEngine> load(const QString &libraryPath, QString *error = nullptr);

    // Runs the application's start-up with the arguments inside view.
    bool run(const std::vector<std::string> &arguments, QWidget *view);
    // The registrar of a plugin name, or nullptr.
    PluginRegistrar *registrarForPlugin(const char *pluginName);
    // An exported function of the library, or nullptr.
    QFunctionPointer resolve(const char *symbol);
    // Calls callback once when the application's next frame is ready.
    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();

private:
    explicit AppEngine(const QString &libraryPath);

    QLibrary m_library;
    AppMainFunction m_main = nullptr;
};

// The controller of the engine's one view: it creates the engine from the project and the
// view (a widget of the given size holding the application's root view) and starts the
// application. It owns both; releasing it deletes the view and with it the application's
// widgets.
class ViewController {
public:
    ViewController(int width, int height, const HostProject &project);
    ~ViewController();

    AppEngine *engine() const { return m_engine.get(); }
    QWidget *view() const { return m_view; }
    QString error() const { return m_error; }
    void ForceRedraw();

private:
    std::unique_ptr<AppEngine> m_engine;
    QPointer<QWidget> m_view;
    QString m_error;
};
