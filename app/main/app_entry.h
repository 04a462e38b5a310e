#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

class QWidget;

// What the host hands the application library when it starts it.
struct AppHostContext {
    // The arguments after the program name, as UTF-8.
    std::vector<std::string> arguments;
    // The host's top-level window; the application puts its root view inside it.
    QWidget *window = nullptr;
};

// The entry point the host resolves by this name in the application library. Returns
// false when the application could not start.
extern "C" {
using AppMainFunction = bool (*)(AppHostContext *context);
}
inline constexpr const char *kAppMainSymbol = "quenmoor_app_main";
