/*
 * Walks the plugin catalogue and joins two lookups for each entry, the registrar and the
 * registration function, calling the function only when both succeed.
 */
#include "plugin_registration.h"

#include "view_controller.h"

#include "platform/plugin_catalog.h"

#include <cstdio>

QStringList RegisterNativePlugins(AppEngine &engine)
{
    QStringList registered;
    for (const NativePluginEntry &plugin : kNativePluginOrder) {
        PluginRegistrar *registrar = engine.registrarForPlugin(plugin.pluginName);
        // resolve gives an untyped function pointer, so the cast must match the signature exported
        // under that symbol.
        auto registerPlugin = reinterpret_cast<NativePluginRegisterFunction>(engine.resolve(plugin.registrationSymbol));
        if (!registrar || !registerPlugin) {
            std::fprintf(stderr, "HOST: the plugin %s could not be registered\n", plugin.pluginName);
            continue;
        }
        registerPlugin(registrar);
        registered.append(QString::fromLatin1(plugin.pluginName));
    }
    return registered;
}
