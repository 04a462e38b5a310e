/*
 * Makes still pictures for videos on one background thread and keeps them as PNG files for later
 * requests. A request goes from VideoThumbnailQueue::get into the worker's pending list; the
 * thread takes it out, calls generateOrLoad and posts the result to the application object's
 * thread. generateOrLoad looks for the cached file first, and on a miss renders a frame while
 * ExifTool reads the rotation, then turns the picture. One mutex guards the pending list, the
 * waiters and the flags. The queue and its worker are never deleted; a Qt post routine stops them
 * at exit.
 */
#include "screens/videos/video_thumbnail_queue.h"

#include "core/private_folder.h"
#include "core/standard_folders.h"
#include "models/video_paths.h"
#include "platform/plugin_registry.h"
#include "platform/video_thumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTransform>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace video_thumbnails {

// Starts from the FNV offset basis, so an empty text gives cbf29ce484222325. The product wraps
// modulo 2^64, and small values are padded with zeros, which keeps the names equally long.
QString fnv1a64(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // sign-extended and change the upper bits of the hash as well.
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString cacheKeyText(const QString &videoPath, qint64 size, qint64 modifiedMilliseconds)
{
    // A video whose size or modified time changes gets a new key and so a new picture file. The
    // fixed tail is hashed too: altering it makes the pictures cached so far miss.
    return QStringLiteral("%1|%2|%3|orientation-v1")
        .arg(video_paths::pathKey(videoPath))
        .arg(size)
        .arg(modifiedMilliseconds);
}

QString cacheFolder()
{
    return QDir(StandardFolders::cache()).filePath(QStringLiteral("VideoThumbnails"));
}

// Takes the first number in the text, rounds it and folds it into 0 to 359: "-90" becomes 270,
// "450" becomes 90 and "89.6" rounds to 90. Other angles, such as 45, and a text without a number
// count as no rotation.
int rotationFromText(const QString &output)
{
    static const QRegularExpression number(QStringLiteral(R"(-?\d+(?:\.\d+)?)"));
    const QRegularExpressionMatch match = number.match(output.trimmed());
    if (!match.hasMatch())
        return 0;
    long long degrees = std::llround(match.captured(0).toDouble());
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    return degrees == 90 || degrees == 180 || degrees == 270 ? int(degrees) : 0;
}

int readVideoRotation(const QString &videoPath, const RotationRunner &runner)
{
    if (!runner)
        return 0;
    // The three -s options make ExifTool print bare values, one per line. If both tags are
    // present, rotationFromText uses the one printed first.
    const ExifToolRun run = runner({QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("-s"),
                                    QStringLiteral("-Rotation"), QStringLiteral("-Rotation-deg"), videoPath},
                                   8000);
    if (!run.succeeded())
        return 0;
    return rotationFromText(QString::fromLocal8Bit(run.standardOutput));
}

void applyVideoRotation(const QString &picturePath, int degrees)
{
    if (degrees == 0)
        return;
    QImage image(picturePath);
    if (image.isNull())
        return;
    const QImage turned = image.transformed(QTransform().rotate(degrees));
    // The turned PNG goes to a temporary file that replaces the picture at commit. Leaving early
    // after a failed open or save drops it, and the picture stays as it was.
    QSaveFile file(picturePath);
    if (!file.open(QIODevice::WriteOnly) || !turned.save(&file, "PNG"))
        return;
    file.commit();
}

VideoThumbnailResult generateOrLoad(const QString &videoPath, const RotationRunner &runner)
{
    VideoThumbnailResult result{videoPath, std::nullopt};
    try {
        const QFileInfo video(videoPath);
        if (!video.isFile())
            return result;
        private_folder::ensure(cacheFolder()); // frames of family videos are the user's alone
        const QString key = cacheKeyText(videoPath, video.size(), video.lastModified().toMSecsSinceEpoch());
        const QString cacheFile = QDir(cacheFolder()).filePath(fnv1a64(key) + QStringLiteral(".png"));
        const QFileInfo cached(cacheFile);
        // An empty file is not a hit, so a picture left at zero bytes is rendered again.
        if (cached.isFile() && cached.size() > 0) {
            result.thumbnailPath = cacheFile;
            return result;
        }
        VideoThumbnailRequest request;
        request.videoPath = videoPath;
        request.outputPath = cacheFile;
        request.imageFormat = QStringLiteral("png");
        request.maxWidth = 360;
        request.maxHeight = 0;
        request.quality = 65;
        request.timeMilliseconds = 1000;
        request.timeoutMilliseconds = 15000;
        // The frame renders while ExifTool reads the rotation: one plugin call and one
        // ExifTool run at a time, side by side.
        std::shared_ptr<VideoThumbnails> plugin = nativePlugins::videoThumbnails();
        // The lambda holds its own copies of the plugin pointer and the request, so the call on
        // the other thread does not lean on this function's locals.
        std::future<QString> frame = std::async(std::launch::async,
                                                [plugin, request] { return plugin->thumbnailFile(request); });
        int rotation = 0;
        // A failed rotation read has to end here: passed on to the outer catch, it would cost the
        // frame that is already rendering.
        try {
            rotation = readVideoRotation(videoPath, runner);
        } catch (...) {
            rotation = 0;
        }
        // Waits for the frame and rethrows whatever the plugin call threw, which the outer catch
        // turns into a result without a picture. The rotation is applied after this point because
        // the file must be complete first.
        const QString written = frame.get();
        if (!written.trimmed().isEmpty() && QFileInfo(written).isFile()) {
            applyVideoRotation(written, rotation);
            private_folder::restrictFile(written);
            result.thumbnailPath = written;
        } else if (QFileInfo(cacheFile).isFile() && QFileInfo(cacheFile).size() > 0) {
            result.thumbnailPath = cacheFile;
        }
    } catch (...) {
        result.thumbnailPath.reset();
    }
    return result;
}

} // namespace video_thumbnails

// The queue's own thread with its ExifTool process kept open for the rotations.
class VideoThumbnailQueue::Worker {
public:
    struct Waiter {
        QPointer<QObject> receiver;
        Done done;
    };

    // The thread can use the mutex and the lists at once, since the members are initialised before
    // the constructor body runs. It is detached and loops for good, so the Worker must outlive it.
    Worker()
    {
        std::thread([this] { loop(); }).detach();
    }

    // The application is going: no new job starts, and the one under way is waited for,
    // so that nothing runs while the process tears down.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_pending.clear();
        m_inFlight.clear();
        // The wait releases the mutex, which the worker needs to clear m_busy. It gives up after
        // 20 seconds so that a stuck job cannot hold up the exit for ever.
        m_idle.wait_for(lock, std::chrono::seconds(20), [this] { return !m_busy; });
    }

    void get(const QString &path, QObject *receiver, Done done)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // The entry exists from the first request until the worker takes the result's waiters.
        // Three calls for one path in that time leave three waiters but one pending job.
        auto &waiters = m_inFlight[path];
        const bool fresh = waiters.empty();
        waiters.push_back({QPointer<QObject>(receiver), std::move(done)});
        if (fresh) {
            m_pending.push_back(path);
            ++m_jobsStarted;
            m_wake.notify_one();
        }
    }

    int jobsStarted() const
    {
        std::lock_guard lock(m_mutex);
        return m_jobsStarted;
    }

private:
    void loop()
    {
        std::unique_ptr<ExifToolSession> session;
        bool looked = false;
        for (;;) {
            QString path;
            {
                std::unique_lock lock(m_mutex);
                // Once m_stopping is set this condition stays false, so the thread sleeps here
                // until the process ends.
                m_wake.wait(lock, [this] { return !m_pending.empty() && !m_stopping; });
                path = m_pending.front();
                m_pending.pop_front();
                m_busy = true;
            }
            if (!looked) {
                // Tried once, on the first job: if no session opens, later jobs get an empty
                // runner and rotation 0 instead of trying again.
                session = ExifToolSession::open();
                looked = true;
            }
            ExifToolSession *open = session.get();
            video_thumbnails::RotationRunner runner;
            if (open)
                runner = [open](const QStringList &arguments, int limit) { return open->run(arguments, limit); };
            const VideoThumbnailResult result = video_thumbnails::generateOrLoad(path, runner);
            std::vector<Waiter> waiters;
            {
                std::lock_guard lock(m_mutex);
                // Cleared before the m_stopping test because stop() waits for it. By then stop()
                // has emptied the waiters, so nobody is left to answer.
                m_busy = false;
                m_idle.notify_all();
                if (m_stopping)
                    continue;
                // Taking the waiters and erasing the entry under one lock makes a request that
                // comes later start a new job, rather than join a list already answered.
                waiters = std::move(m_inFlight[path]);
                m_inFlight.erase(path);
            }
            for (Waiter &waiter : waiters) {
                // Delivered through the application object, which outlives every receiver;
                // the guard is read on the receiver's (the UI) thread only.
                QObject *target = QCoreApplication::instance();
                if (!target)
                    continue;
                QPointer<QObject> guard = waiter.receiver;
                QMetaObject::invokeMethod(
                    target,
                    [guard, done = std::move(waiter.done), result] {
                        if (guard && done)
                            done(result);
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_busy = false;
    bool m_stopping = false;
    std::deque<QString> m_pending;
    std::map<QString, std::vector<Waiter>> m_inFlight;
    int m_jobsStarted = 0;
};

namespace {

VideoThumbnailQueue *g_queue = nullptr;

} // namespace

VideoThumbnailQueue::VideoThumbnailQueue() : m_worker(new Worker) {}

void VideoThumbnailQueue::stopAtExit()
{
    if (g_queue)
        g_queue->m_worker->stop();
}

VideoThumbnailQueue &VideoThumbnailQueue::instance()
{
    // The function-local static runs this once even if several threads ask. g_queue repeats the
    // pointer for stopAtExit, which Qt calls without arguments when the application object is
    // destroyed.
    static VideoThumbnailQueue *queue = [] {
        g_queue = new VideoThumbnailQueue;
        qAddPostRoutine(&VideoThumbnailQueue::stopAtExit);
        return g_queue;
    }();
    return *queue;
}

void VideoThumbnailQueue::get(const QString &videoPath, QObject *receiver, Done done)
{
    m_worker->get(videoPath, receiver, std::move(done));
}

int VideoThumbnailQueue::jobsStartedForTesting() const
{
    return m_worker->jobsStarted();
}
