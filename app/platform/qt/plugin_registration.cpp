/*
 * Gives the host C entry points that create this folder's plugin implementations and hand them to
 * the plugin registry. The host asks for the registrar of a plugin name, then passes it to the
 * matching register function. Those functions differ only in the type they give to registerWith,
 * which does the shared work.
 */
#include "platform/qt/plugin_registration.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/plugin_registry.h"
#include "platform/qt/ffmpeg_video_thumbnails.h"
#include "platform/qt/keychain_secure_storage.h"
#include "platform/qt/qt_plugins.h"
#include "platform/unavailable_plugins.h"

namespace {

template <typename Plugin>
void registerWith(PluginRegistrar *registrar)
{
    if (!registrar)
        return;
    // A plugin that fails to construct or register is printed and left out, so the exception
    // doesn't pass through the C functions into the host.
    try {
        registrar->registerPlugin(std::make_shared<Plugin>());
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("PLUGINS"), errorText(error));
    }
}

} // namespace

// Face detection support and inference sessions register from app/vision.
extern "C" {

PluginRegistrar *quenmoor_plugin_registrar(const char *pluginName)
{
    // The pointer is tested before its first character is read. Null and "" both give a null
    // registrar, which registerWith ignores.
    if (!pluginName || !*pluginName)
        return nullptr;
    return NativePluginRegistry::instance().registrarFor(QString::fromUtf8(pluginName));
}

void quenmoor_register_file_selection(PluginRegistrar *registrar)
{
    registerWith<QtFileSelection>(registrar);
}

void quenmoor_register_secure_storage(PluginRegistrar *registrar)
{
    registerWith<KeychainSecureStorage>(registrar);
}

void quenmoor_register_video_thumbnails(PluginRegistrar *registrar)
{
    registerWith<FfmpegVideoThumbnails>(registrar);
}

void quenmoor_register_heic_decoding(PluginRegistrar *registrar)
{
    registerWith<UnavailableHeicDecoding>(registrar);
}

void quenmoor_register_pdf_rendering(PluginRegistrar *registrar)
{
    registerWith<QtPdfRendering>(registrar);
}

void quenmoor_register_url_launching(PluginRegistrar *registrar)
{
    registerWith<QtUrlLaunching>(registrar);
}

} // extern "C"
