#pragma once

#include "core/errors.h"

#include <QString>

// The base of the eight native plugins that the host registers: face-detection support,
// file selection, inference sessions, secure credential storage, video thumbnails, HEIC
// decoding, PDF rendering and URL launching. Each kind is an interface of its own header;
// the host registers one implementation per kind by the kind's plugin name, and tests put
// fakes in their place (NativePluginRegistry::install).
class NativePlugin {
public:
    virtual ~NativePlugin() = default;
    // The name the plugin is registered under, e.g. "FileSelectionPlugin".
    virtual QString pluginName() const = 0;
    // False for a kind that this build does not provide; its operations then throw
    // PluginNotAvailableError.
    virtual bool isAvailable() const { return true; }
};

// Raised by a plugin kind that this build does not provide (or that no one registered).
class PluginNotAvailableError : public StateError {
public:
    explicit PluginNotAvailableError(const QString &what)
        : StateError(QStringLiteral("%1 is not available in this build.").arg(what))
    {}
};
