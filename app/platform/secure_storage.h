#pragma once

#include "platform/native_plugin.h"

#include <QString>

#include <optional>

// Secure credential storage: small secrets by key, kept by the system's credential store,
// never in plain files. Blocks; call it off the UI thread.
class SecureStorage : public NativePlugin {
public:
    static constexpr const char *kPluginName = "SecureStoragePlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual std::optional<QString> read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};
