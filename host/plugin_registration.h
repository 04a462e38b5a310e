#pragma once

#include <QStringList>

class AppEngine;

// Registers the eight native plugins with the engine, in their fixed order: for each, the
// registrar of the plugin's name is handed to the plugin's registration function. Returns
// the names it registered, in order (a plugin whose registrar or function is missing is
// skipped, with a line on standard error).
QStringList RegisterNativePlugins(AppEngine &engine);
