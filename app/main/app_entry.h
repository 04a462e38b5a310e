#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

class QWidget;

// What passes between the host program and the application library, which the host loads
// from the folder "data" beside it and reaches by the exported names below.
//
//   quenmoor_app_main(context)            runs the application's start-up; the root view is
//                                         put inside context->view. False: the application
//                                         could not start.
//   quenmoor_app_set_next_frame_callback  calls callback(data) once, on the UI thread, when
//                                         the root view has its next frame ready to draw.
//   quenmoor_app_reload_system_fonts      the system's fonts changed.
//   quenmoor_plugin_registrar and the eight registration functions: platform/plugin_catalog.h.
struct AppHostContext {
    // The arguments after the program name, as UTF-8.
    std::vector<std::string> arguments;
    // The host's view: the application puts its root view inside it, filling it.
    QWidget *view = nullptr;
};

extern "C" {
using AppMainFunction = bool (*)(AppHostContext *context);
using AppFrameCallback = void (*)(void *data);
using AppSetNextFrameCallbackFunction = void (*)(AppFrameCallback callback, void *data);
using AppReloadSystemFontsFunction = void (*)();

Q_DECL_EXPORT bool quenmoor_app_main(AppHostContext *context);
Q_DECL_EXPORT void quenmoor_app_set_next_frame_callback(AppFrameCallback callback, void *data);
Q_DECL_EXPORT void quenmoor_app_reload_system_fonts();
}

inline constexpr const char *kAppMainSymbol = "quenmoor_app_main";
inline constexpr const char *kAppSetNextFrameCallbackSymbol = "quenmoor_app_set_next_frame_callback";
inline constexpr const char *kAppReloadSystemFontsSymbol = "quenmoor_app_reload_system_fonts";
