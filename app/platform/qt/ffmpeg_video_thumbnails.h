#pragma once

#include "platform/video_thumbnails.h"

#include <QStringList>

// Video thumbnails made by the program ffmpeg (found on the PATH), started directly with
// an argument list. The frame is taken as stored: the caller turns it upright.
class FfmpegVideoThumbnails : public VideoThumbnails {
public:
    QString thumbnailFile(const VideoThumbnailRequest &request) override;

    // The arguments of one ffmpeg run for the request, taking the frame at milliseconds.
    static QStringList arguments(const VideoThumbnailRequest &request, qint64 milliseconds);
};
