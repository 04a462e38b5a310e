#pragma once

#include "platform/video_thumbnails.h"

#include <QStringList>

// Video thumbnails made by the program ffmpeg (found on the PATH), started directly with
// an argument list. The frame is taken as stored: the caller turns it upright.
class FfmpegVideoThumbnails : public VideoThumbnails {
public:
    QString thumbnailFile(const VideoThumbnailRequest &request) override;

    // The arguments of one ffmpeg run for the request, taking the frame at milliseconds and
    // reading the video with the demuxer inputFormat (ffmpeg guesses when it is empty).
    static QStringList arguments(const VideoThumbnailRequest &request, qint64 milliseconds,
                                 const QString &inputFormat = {});

    // The ffmpeg demuxer of a video container recognised from the file's first bytes, or ""
    // for anything else. Only containers that hold their streams themselves are named: a
    // playlist or a list of other files (HLS, DASH, concat scripts) is not a video, so ffmpeg
    // never reads other files than the one it was given.
    static QString containerFormat(const QByteArray &head);
    // containerFormat of the file's first bytes; "" when it cannot be read.
    static QString containerFormatOf(const QString &path);
};
