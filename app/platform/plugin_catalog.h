#pragma once

#include <array>

// The eight native plugins in the order the host registers them: each kind's plugin name
// and the exported registration function of the application library that takes the
// registrar of that name. Header only, shared by the host and the application library.
struct NativePluginEntry {
    const char *pluginName;
    const char *registrationSymbol;
};

inline constexpr std::array<NativePluginEntry, 8> kNativePluginOrder{{
    {"FaceDetectionSupportPlugin", "quenmoor_register_face_detection_support"},
    {"FileSelectionPlugin", "quenmoor_register_file_selection"},
    {"InferenceSessionsPlugin", "quenmoor_register_inference_sessions"},
    {"SecureStoragePlugin", "quenmoor_register_secure_storage"},
    {"VideoThumbnailsPlugin", "quenmoor_register_video_thumbnails"},
    {"HeicDecodingPlugin", "quenmoor_register_heic_decoding"},
    {"PdfRenderingPlugin", "quenmoor_register_pdf_rendering"},
    {"UrlLaunchingPlugin", "quenmoor_register_url_launching"},
}};

class PluginRegistrar;

// The signature of the registration functions, and of the application library's lookup
// of a registrar by plugin name ("quenmoor_plugin_registrar").
extern "C" {
using NativePluginRegisterFunction = void (*)(PluginRegistrar *registrar);
using PluginRegistrarLookup = PluginRegistrar *(*)(const char *pluginName);
}
inline constexpr const char *kPluginRegistrarSymbol = "quenmoor_plugin_registrar";
