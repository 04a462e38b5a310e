#pragma once

#include "services/photo_metadata/exiftool.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The still picture of a video: the path asked for and the picture file, if one could be had.
struct VideoThumbnailResult {
    QString videoPath;
    std::optional<QString> thumbnailPath;
};

// The pictures of the Videos page: made by the video thumbnails plugin one at a time for
// the whole process, turned upright by the rotation ExifTool reads, and kept as PNG files
// in the temporary folder under a name made of the video's path key, size and modified
// time, so that a video is rendered once while it stays the same.
namespace video_thumbnails {

// FNV-1a 64 of the text's UTF-8 bytes as 16 lower-case hexadecimal digits.
QString fnv1a64(const QString &text);
// "<path key>|<size>|<modified ms>|orientation-v1".
QString cacheKeyText(const QString &videoPath, qint64 size, qint64 modifiedMilliseconds);
// "VideoThumbnails" in the user's cache folder, private to the user (see private_folder).
QString cacheFolder();

// The rotation in ExifTool's answer to "-Rotation": 90, 180 or 270, else 0.
int rotationFromText(const QString &output);
// Asks ExifTool through runner (8 seconds at most).
using RotationRunner = std::function<ExifToolRun(const QStringList &arguments, int timeoutMilliseconds)>;
int readVideoRotation(const QString &videoPath, const RotationRunner &runner);
// Turns the picture file clockwise by the video's rotation and writes it back as PNG.
void applyVideoRotation(const QString &picturePath, int degrees);

// The cached picture, or a new one from the plugin (15 seconds at most), turned upright.
// Never throws.
VideoThumbnailResult generateOrLoad(const QString &videoPath, const RotationRunner &runner);

} // namespace video_thumbnails

// One queue for the whole process: requests run strictly one after another on a worker
// thread of its own, in the order asked; requests for a path text whose job is still
// running share that job.
class VideoThumbnailQueue {
public:
    static VideoThumbnailQueue &instance();

    using Done = std::function<void(const VideoThumbnailResult &result)>;
    // done runs on the receiver's thread once the picture is known, unless the receiver
    // has gone by then.
    void get(const QString &videoPath, QObject *receiver, Done done);

    // Jobs started since the process began (tests of the sharing).
    int jobsStartedForTesting() const;

private:
    VideoThumbnailQueue();
    static void stopAtExit();
    class Worker;
    Worker *m_worker;
};
