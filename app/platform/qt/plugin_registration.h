#pragma once

#include <QtGlobal>

class PluginRegistrar;

// The registration functions of the eight native plugins, exported by the application
// library under the names of plugin_catalog.h; the host calls them in that order with the
// registrar of each plugin's name. Kinds not built yet register their "not available"
// stand-in, so every kind is always registered.
extern "C" {
Q_DECL_EXPORT PluginRegistrar *quenmoor_plugin_registrar(const char *pluginName);
Q_DECL_EXPORT void quenmoor_register_face_detection_support(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_file_selection(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_inference_sessions(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_secure_storage(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_video_thumbnails(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_heic_decoding(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_pdf_rendering(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_url_launching(PluginRegistrar *registrar);
}
