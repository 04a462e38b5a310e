#pragma once

#include "platform/native_plugin.h"

#include <QByteArray>
#include <QString>

// Video thumbnails: one frame of a video at a given time, as JPEG bytes no wider than
// maxWidth, at the given quality (0-100). Blocks; call it off the UI thread.
class VideoThumbnails : public NativePlugin {
public:
    static constexpr const char *kPluginName = "VideoThumbnailsPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual QByteArray thumbnail(const QString &videoPath, qint64 timeMilliseconds, int maxWidth, int quality) = 0;
};
