// A stand-in for the application library, loaded by the host tests in its place: it records
// what the host hands it and behaves as the test sets it.

#include "main/app_entry.h"
#include "platform/plugin_catalog.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// 0: start and close the window after its first frame; 1: fail to start; 2: start and stay.
int g_mode = 0;
std::vector<std::string> g_arguments;
std::vector<std::string> g_registered;

// A registrar is only ever handed back: the probe gives out the plugin name itself.
struct ProbeRegistrar {
    std::string name;
};
std::vector<ProbeRegistrar> g_registrars{8};

template <int Index>
void registerPlugin(PluginRegistrar *registrar)
{
    g_registered.push_back(reinterpret_cast<ProbeRegistrar *>(registrar)->name + "#" + std::to_string(Index));
}

} // namespace

extern "C" {

Q_DECL_EXPORT void probe_set_mode(int mode)
{
    g_mode = mode;
    g_arguments.clear();
    g_registered.clear();
}
Q_DECL_EXPORT const std::vector<std::string> *probe_arguments()
{
    return &g_arguments;
}
Q_DECL_EXPORT const std::vector<std::string> *probe_registered()
{
    return &g_registered;
}

bool quenmoor_app_main(AppHostContext *context)
{
    g_arguments = context->arguments;
    if (g_mode == 1)
        return false;
    auto *label = new QLabel(QStringLiteral("probe"), context->view);
    context->view->layout()->addWidget(label);
    return true;
}

void quenmoor_app_set_next_frame_callback(AppFrameCallback callback, void *data)
{
    QTimer::singleShot(0, [callback, data] {
        callback(data);
        if (g_mode != 0)
            return;
        // Then the user closes the window.
        QTimer::singleShot(20, [] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->windowTitle() == QLatin1String("quenmoor_cofra"))
                    window->close();
            }
        });
    });
}

Q_DECL_EXPORT PluginRegistrar *quenmoor_plugin_registrar(const char *pluginName)
{
    for (std::size_t i = 0; i < kNativePluginOrder.size(); ++i) {
        if (std::string(kNativePluginOrder[i].pluginName) == pluginName) {
            g_registrars[i].name = pluginName;
            return reinterpret_cast<PluginRegistrar *>(&g_registrars[i]);
        }
    }
    return nullptr;
}

Q_DECL_EXPORT void quenmoor_register_face_detection_support(PluginRegistrar *r)
{
    registerPlugin<1>(r);
}
Q_DECL_EXPORT void quenmoor_register_file_selection(PluginRegistrar *r)
{
    registerPlugin<2>(r);
}
Q_DECL_EXPORT void quenmoor_register_inference_sessions(PluginRegistrar *r)
{
    registerPlugin<3>(r);
}
Q_DECL_EXPORT void quenmoor_register_secure_storage(PluginRegistrar *r)
{
    registerPlugin<4>(r);
}
Q_DECL_EXPORT void quenmoor_register_video_thumbnails(PluginRegistrar *r)
{
    registerPlugin<5>(r);
}
Q_DECL_EXPORT void quenmoor_register_heic_decoding(PluginRegistrar *r)
{
    registerPlugin<6>(r);
}
Q_DECL_EXPORT void quenmoor_register_pdf_rendering(PluginRegistrar *r)
{
    registerPlugin<7>(r);
}
Q_DECL_EXPORT void quenmoor_register_url_launching(PluginRegistrar *r)
{
    registerPlugin<8>(r);
}

} // extern "C"
