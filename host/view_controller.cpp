/*
 * Loads the application library and starts it inside a new widget. The library's functions are
 * looked up by symbol name; only the main entry point is required to load, and the others have a
 * fallback when absent. ViewController loads and runs in its constructor, so failure shows
 * afterwards as a null engine() or view(), with the reason in error().
 */
#include "view_controller.h"

#include "platform/plugin_catalog.h"

#include <QVBoxLayout>

std::unique_ptr<AppEngine> AppEngine::load(const QString &libraryPath, QString *error)
{
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<AppEngine> engine(new AppEngine(libraryPath));
    if (!engine->m_library.load()) {
        if (error)
            *error = engine->m_library.errorString();
        return nullptr;
    }
    engine->m_main = reinterpret_cast<AppMainFunction>(engine->m_library.resolve(kAppMainSymbol));
    if (!engine->m_main) {
        if (error)
            *error = QStringLiteral("%1 has no entry point %2").arg(libraryPath, QLatin1String(kAppMainSymbol));
        return nullptr;
    }
    return engine;
}

AppEngine::AppEngine(const QString &libraryPath) : m_library(libraryPath)
{
    // The application's code keeps running while Qt and the process tear down.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
}

bool AppEngine::run(const std::vector<std::string> &arguments, QWidget *view)
{
    // The context is a local object, valid only until the entry point returns.
    AppHostContext context{arguments, view};
    return m_main && m_main(&context);
}

PluginRegistrar *AppEngine::registrarForPlugin(const char *pluginName)
{
    auto lookup = reinterpret_cast<PluginRegistrarLookup>(m_library.resolve(kPluginRegistrarSymbol));
    return lookup ? lookup(pluginName) : nullptr;
}

QFunctionPointer AppEngine::resolve(const char *symbol)
{
    return m_library.resolve(symbol);
}

void AppEngine::setNextFrameCallback(std::function<void()> callback)
{
    auto set = reinterpret_cast<AppSetNextFrameCallbackFunction>(m_library.resolve(kAppSetNextFrameCallbackSymbol));
    if (!set) {
        // A library without frame reports: its first frame is as ready as it will be.
        callback();
        return;
    }
    // The library's callback carries just a void pointer, so the function object moves to the
    // heap. The lambda takes ownership back and deletes it after the call, so it must be invoked
    // at most once.
    auto *held = new std::function<void()>(std::move(callback));
    set(
        [](void *data) {
            std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()> *>(data));
            (*call)();
        },
        held);
}

void AppEngine::reloadSystemFonts()
{
    if (auto reload = reinterpret_cast<AppReloadSystemFontsFunction>(m_library.resolve(kAppReloadSystemFontsSymbol)))
        reload();
}

ViewController::ViewController(int width, int height, const HostProject &project)
{
    m_engine = AppEngine::load(project.appLibraryPath, &m_error);
    if (!m_engine)
        return;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("HostView"));
    view->resize(width, height);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_engine->run(project.entrypointArguments, view)) {
        m_error = QStringLiteral("the application could not be started");
        // The view has no parent and m_view is not set yet, so it is deleted here.
        delete view;
        return;
    }
    m_view = view;
}

ViewController::~ViewController()
{
    // The view goes first, while m_engine still exists; members are destroyed after this body. If
    // the parent window has already deleted the view, the QPointer is null and this does nothing.
    delete m_view.data();
}

void ViewController::ForceRedraw()
{
    if (m_view)
        m_view->update();
}
