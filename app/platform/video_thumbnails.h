#pragma once

#include "platform/native_plugin.h"

#include <QString>

// What to take from a video: one frame at timeMilliseconds, written as an image file of
// imageFormat ("png" or "jpg") to outputPath, no wider than maxWidth and no taller than
// maxHeight (0: no limit; the aspect ratio is kept), at quality 0-100 where the format
// has one. The plugin gives up after timeoutMilliseconds.
struct VideoThumbnailRequest {
    QString videoPath;
    QString outputPath;
    QString imageFormat = QStringLiteral("png");
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 75;
    qint64 timeMilliseconds = 0;
    int timeoutMilliseconds = 15000;
};

// Video thumbnails: still pictures of videos. Blocks; call it off the UI thread.
class VideoThumbnails : public NativePlugin {
public:
    static constexpr const char *kPluginName = "VideoThumbnailsPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    // The path of the picture written, or an empty text when none could be made (an
    // unreadable video, a time limit reached).
    virtual QString thumbnailFile(const VideoThumbnailRequest &request) = 0;
};
