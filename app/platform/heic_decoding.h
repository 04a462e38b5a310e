#pragma once

#include "platform/native_plugin.h"

#include <QImage>
#include <QString>

// HEIC decoding: decodes a HEIC or HEIF file. Blocks; call it off the UI thread.
class HeicDecoding : public NativePlugin {
public:
    static constexpr const char *kPluginName = "HeicDecodingPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual QImage decode(const QString &path) = 0;
};
