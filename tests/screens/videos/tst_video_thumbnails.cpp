// Video thumbnails: the cache names, the rotation, the serial queue with its shared jobs
// and the ffmpeg plugin over real clips.

#include "models/video_paths.h"
#include "platform/plugin_registry.h"
#include "platform/qt/ffmpeg_video_thumbnails.h"
#include "screens/videos/video_thumbnail_queue.h"
#include "services/photo_metadata/exiftool.h"
#include "support/test_home.h"
#include "video_fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTransform>

#include <atomic>

namespace {

// The ffmpeg plugin, counting its calls.
class CountingThumbnails : public FfmpegVideoThumbnails {
public:
    // Counts and records the request before handing it to the real plugin, so a render that fails
    // is counted as well.
    QString thumbnailFile(const VideoThumbnailRequest &request) override
    {
        ++calls;
        lastRequest = request;
        return FfmpegVideoThumbnails::thumbnailFile(request);
    }
    // Atomic, so that a render on another thread can be counted while the test reads the number.
    std::atomic_int calls{0};
    VideoThumbnailRequest lastRequest;
};

// Gives the generator a way to run ExifTool. The path is copied into the lambda, which outlives
// this function; without an installed ExifTool the runner is empty.
video_thumbnails::RotationRunner exifTool()
{
    const std::optional<QString> program = exiftool::find();
    if (!program)
        return {};
    const QString found = *program;
    return [found](const QStringList &arguments, int limit) { return exiftool::run(found, arguments, limit); };
}

// Runs ffmpeg with the arguments (after the common quiet ones); true when it succeeded.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    // -nostdin keeps ffmpeg from waiting for keys and -y from asking before it overwrites; either
    // question would block until the timeout. The arguments go as a list without a shell, so paths
    // need no quoting.
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-nostdin"), QStringLiteral("-y")}
                      + arguments);
    // The order counts: waitForFinished is false when ffmpeg did not start or took over 60
    // seconds, and the exit code means something only after a normal exit, not after a crash.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One frame of the plugin for the video, as PNG at output; the written path or "".
QString frameOf(const QString &video, const QString &output)
{
    // Asks the ffmpeg plugin directly, past the registry, the cache and the call counter. Time 0
    // works for clips of any length, and PNG keeps the pixels exact.
    VideoThumbnailRequest request;
    request.videoPath = video;
    request.outputPath = output;
    request.imageFormat = QStringLiteral("png");
    request.timeMilliseconds = 0;
    request.timeoutMilliseconds = 30000;
    return FfmpegVideoThumbnails().thumbnailFile(request);
}

} // namespace

// Thumbnails are tested at three depths: a single frame straight from the plugin through frameOf,
// generateOrLoad with its cache and rotation, and the queue that shares jobs between requests. The
// last two reach the plugin through the registry, where init() puts a counting one, so tests can
// tell a cached answer from a new render. A fresh home for each test means that no picture is
// cached at the start.
class TestVideoThumbnails : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Shared with the registry: the test keeps its own pointer to read the counter and the last
    // request.
    std::shared_ptr<CountingThumbnails> m_plugin;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Emptied first, so that the counting plugin is the one that gets used and its numbers
        // start at 0.
        NativePluginRegistry::instance().resetForTesting();
        m_plugin = std::make_shared<CountingThumbnails>();
        NativePluginRegistry::instance().add(m_plugin);
    }
    void cleanup()
    {
        // The plugin is taken out of the registry before the home folder goes, so it is no longer
        // offered for requests once the files are gone.
        NativePluginRegistry::instance().resetForTesting();
        m_home.reset();
    }

    void hashesKeysToSixteenDigits()
    {
        // With no input, FNV-1a returns its starting value, the 64-bit offset basis. The hash of
        // "a" then checks one full step of XOR and multiplication.
        QCOMPARE(video_thumbnails::fnv1a64(QString()), QStringLiteral("cbf29ce484222325"));
        QCOMPARE(video_thumbnails::fnv1a64(QStringLiteral("a")), QStringLiteral("af63dc4c8601ec8c"));
        const QRegularExpression digits(QStringLiteral("^[0-9a-f]{16}$"));
        // About one hash in sixteen begins with a zero digit, so 200 of them are enough to show
        // that leading zeros are kept. Without them cache names would vary in length.
        for (int i = 0; i < 200; ++i)
            QVERIFY(digits.match(video_thumbnails::fnv1a64(QString::number(i))).hasMatch());
        // The "/./" in the path must vanish, since two spellings of one path have to share a cache
        // file.
        const QString key = video_thumbnails::cacheKeyText(QStringLiteral("/V/./Clips/A.MP4"), 12, 34);
        // The path key: cleaned, and folded only where the file system ignores case.
        QCOMPARE(key, video_paths::pathKey(QStringLiteral("/V/Clips/A.MP4")) + QStringLiteral("|12|34|orientation-v1"));
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        QCOMPARE(key, QStringLiteral("/v/clips/a.mp4|12|34|orientation-v1"));
#else
        QCOMPARE(key, QStringLiteral("/V/Clips/A.MP4|12|34|orientation-v1"));
#endif
        // A change in the last number alone, 34 to 35, must give another cache name. Where the
        // file system ignores case that is the sole difference here; elsewhere the spelling of the
        // path differs too.
        QVERIFY(video_thumbnails::fnv1a64(key)
                != video_thumbnails::fnv1a64(video_thumbnails::cacheKeyText(QStringLiteral("/v/clips/a.mp4"), 12, 35)));
    }

    void readsRotation_data()
    {
        // The number at the start is read, blanks and units are ignored, and the result is a
        // quarter turn from 0 to 270. So -90 becomes 270 and 89.6 rounds to 90, while 45 is no
        // quarter turn and gives 0, as does text without a number.
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("degrees");
        QTest::newRow("90") << "90" << 90;
        QTest::newRow("-90") << "-90" << 270;
        QTest::newRow("270") << " 270\n" << 270;
        QTest::newRow("180 with unit") << "180 deg" << 180;
        QTest::newRow("nearly 90") << "89.6" << 90;
        QTest::newRow("45") << "45" << 0;
        QTest::newRow("360") << "360" << 0;
        QTest::newRow("no number") << "Horizontal" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void readsRotation()
    {
        QFETCH(QString, output);
        QFETCH(int, degrees);
        QCOMPARE(video_thumbnails::rotationFromText(output), degrees);
    }

    void rendersOncePerVideoAndTurnsItUpright()
    {
        const QString plain = m_home->path(QStringLiteral("v/plain.mp4"));
        const QString turned = m_home->path(QStringLiteral("v/turned.mov"));
        // The clips are twice as wide as high, so a missing turn shows in the size and a turn in
        // the wrong direction in the pixels.
        QVERIFY(video_fixtures::makeClip(plain, 2, 0, {}, 96, 48));
        QVERIFY(video_fixtures::makeClip(turned, 2, 90, {}, 96, 48)); // ExifTool reads 270

        const VideoThumbnailResult first = video_thumbnails::generateOrLoad(plain, exifTool());
        QVERIFY(first.thumbnailPath);
        QVERIFY(first.thumbnailPath->endsWith(QStringLiteral(".png")));
        QCOMPARE(QFileInfo(*first.thumbnailPath).absolutePath(), QDir(video_thumbnails::cacheFolder()).absolutePath());
        QCOMPARE(m_plugin->lastRequest.maxWidth, 360);
        QCOMPARE(m_plugin->lastRequest.timeMilliseconds, 1000);
        // Frames of family videos are the user's alone.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        // The folder is checked as well as the picture: access to the folder alone would already
        // reveal which cache names exist.
        QCOMPARE(QFile::permissions(video_thumbnails::cacheFolder()) & others, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(*first.thumbnailPath) & others, QFileDevice::Permissions());
        const QImage upright(*first.thumbnailPath);
        QCOMPARE(upright.size(), QSize(96, 48));

        const VideoThumbnailResult rotated = video_thumbnails::generateOrLoad(turned, exifTool());
        QVERIFY(rotated.thumbnailPath);
        const QImage picture(*rotated.thumbnailPath);
        // The second picture must equal the first one turned by 270 degrees, pixel by pixel, which
        // makes it 48 by 96. Both sides are brought to one format, since the saved and the turned
        // image may store the same colours differently.
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
                 upright.transformed(QTransform().rotate(270)).convertToFormat(QImage::Format_RGB32));

        // Cached: no second render; a cache file of 0 bytes is made again.
        QCOMPARE(m_plugin->calls.load(), 2);
        // Two videos made two renders so far. This repeat must return the same path and leave the
        // counter at 2.
        QCOMPARE(video_thumbnails::generateOrLoad(plain, exifTool()).thumbnailPath, first.thumbnailPath);
        QCOMPARE(m_plugin->calls.load(), 2);
        // An empty file at the right name could be taken for a finished thumbnail. It has to be
        // recognised by its size and rendered again, which raises the counter to 3.
        QFile(*first.thumbnailPath).resize(0);
        QVERIFY(video_thumbnails::generateOrLoad(plain, exifTool()).thumbnailPath);
        QCOMPARE(m_plugin->calls.load(), 3);
        QVERIFY(QFileInfo(*first.thumbnailPath).size() > 0);
    }

    // The containers of the video extensions (and camera and broadcast ones), each as ffmpeg
    // writes it: the plugin names the container to ffmpeg, so every one must be recognised.
    void everyVideoContainerGivesAPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        // Names the codec and the container explicitly, so the file's extension does not decide
        // what ffmpeg writes.
        const auto with = [](const char *codec, const char *format) {
            return QStringList{QStringLiteral("-c:v"), QLatin1String(codec), QStringLiteral("-f"),
                               QLatin1String(format)};
        };
        QTest::newRow("mp4") << "clip.mp4" << with("mpeg4", "mp4");
        QTest::newRow("mov") << "clip.mov" << with("mpeg4", "mov");
        QTest::newRow("m4v") << "clip.m4v" << with("libx264", "ipod");
        QTest::newRow("3gp") << "clip.3gp" << with("h263", "3gp");
        QTest::newRow("mkv") << "clip.mkv" << with("mpeg4", "matroska");
        QTest::newRow("webm") << "clip.webm" << with("libvpx", "webm");
        QTest::newRow("avi") << "clip.avi" << with("mpeg4", "avi");
        QTest::newRow("wmv") << "clip.wmv" << with("wmv2", "asf");
        QTest::newRow("mpg") << "clip.mpg" << with("mpeg1video", "mpeg");
        // A bare video stream with no container around it, which has to be recognised from the
        // stream itself.
        QTest::newRow("mpeg elementary") << "clip.mpeg" << with("mpeg2video", "mpeg2video");
        QTest::newRow("ts") << "clip.ts" << with("mpeg2video", "mpegts");
        // The same transport stream as the row above, but in the camera variant, whose packets are
        // 192 bytes instead of 188 because each has four bytes in front.
        QTest::newRow("mts") << "clip.mts" << with("mpeg2video", "mpegts") + QStringList{"-mpegts_m2ts_mode", "1"};
        QTest::newRow("flv") << "clip.flv" << with("flv", "flv");
        QTest::newRow("ogv") << "clip.ogv" << with("libtheora", "ogg");
        QTest::newRow("mxf") << "clip.mxf" << with("mpeg2video", "mxf");
    }
    void everyVideoContainerGivesAPicture()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        const QString video = m_home->path(QStringLiteral("v/") + name);
        // ffmpeg does not create missing folders for its output.
        QVERIFY(QDir().mkpath(QFileInfo(video).absolutePath()));
        // The picture comes from ffmpeg's own test generator, so no sample files are needed.
        // 176x144 is one of the few sizes H.263 allows, which lets all rows share it. The "file:"
        // prefix keeps a colon in the path from being read as a protocol.
        QVERIFY(ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=duration=1:size=176x144:rate=25")}
                       + encoding + QStringList{QStringLiteral("file:") + video}));
        const QString frame = frameOf(video, m_home->path(QStringLiteral("frame.png")));
        QVERIFY(!frame.isEmpty());
        // The size shows that a real frame was decoded and that one narrower than the limit is not
        // enlarged.
        QCOMPARE(QImage(frame).size(), QSize(176, 144));
    }

    // A playlist named like a video is not one: ffmpeg would follow the paths it names and
    // give another file's frame as this one's picture.
    void playlistsNamedLikeVideosGiveNoPicture_data()
    {
        // Three ways to write the playlist: with a plain path, with a file: address, and behind a
        // byte-order mark, which moves #EXTM3U away from the first byte of the file.
        QTest::addColumn<QString>("text"); // SEGMENT: the path of a segment in another folder
        QTest::newRow("HLS playlist")
            << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nSEGMENT\n#EXT-X-ENDLIST\n";
        QTest::newRow("HLS playlist by file URL")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile:SEGMENT\n#EXT-X-ENDLIST\n";
        QTest::newRow("HLS playlist after a byte-order mark")
            << "\xEF\xBB\xBF#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nSEGMENT\n#EXT-X-ENDLIST\n";
    }
    // The segment is proved readable first. Otherwise an empty answer for the playlist could
    // simply mean that its segment was no good.
    void playlistsNamedLikeVideosGiveNoPicture()
    {
        QFETCH(QString, text);
        // A red segment in another folder.
        const QString segment = m_home->path(QStringLiteral("elsewhere/red.ts"));
        QVERIFY(QDir().mkpath(QFileInfo(segment).absolutePath()));
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=red:size=64x48:rate=5:duration=1"), QStringLiteral("-c:v"),
                        QStringLiteral("mpeg2video"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                        QStringLiteral("file:") + segment}));
        // The segment itself is a readable video.
        QVERIFY(!frameOf(segment, m_home->path(QStringLiteral("segment.png"))).isEmpty());

        // replace() changes the string it is called on, so it works on a copy of the row's text.
        // The playlist gets the absolute path of the segment and a name that ends in .mp4.
        const QString playlist = m_home->writeFile(QStringLiteral("v/trip.mp4"),
                                                   QString(text).replace(QLatin1String("SEGMENT"), segment).toUtf8());
        const QString output = m_home->path(QStringLiteral("frame.png"));
        // No path is returned and no file is written. The check after it repeats this through the
        // cache, the way a thumbnail is normally requested.
        QCOMPARE(frameOf(playlist, output), QString());
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(!video_thumbnails::generateOrLoad(playlist, exifTool()).thumbnailPath);
    }

    void unreadableOrMissingVideosHaveNoPicture()
    {
        // A damaged file and a missing one must both end without a picture and without an error
        // that stops the caller.
        const QString damaged = m_home->path(QStringLiteral("v/broken.mp4"));
        QVERIFY(video_fixtures::makeDamaged(damaged));
        QVERIFY(!video_thumbnails::generateOrLoad(damaged, exifTool()).thumbnailPath);
        QVERIFY(
            !video_thumbnails::generateOrLoad(m_home->path(QStringLiteral("v/none.mp4")), exifTool()).thumbnailPath);
        // No half-written picture is left behind for the next request to take.
        QVERIFY(QDir(video_thumbnails::cacheFolder()).entryList(QDir::Files).isEmpty());
    }

    void requestsForOnePathShareOneJob()
    {
        // Blanks, an apostrophe and a dollar sign would each break a command line put together as
        // text, so the path has to reach the tools unchanged.
        const QString clip = m_home->path(QStringLiteral("v/shared clip's $name.mp4"));
        QVERIFY(video_fixtures::makeClip(clip));
        QObject receiver;
        QList<VideoThumbnailResult> answers;
        // The queue is a single instance that lives through all tests and its counter keeps
        // growing, so the test compares the difference.
        const int jobsBefore = VideoThumbnailQueue::instance().jobsStartedForTesting();
        // All ten requests are made before the event loop runs again, so the later ones find the
        // first job still open and join it.
        for (int i = 0; i < 10; ++i)
            VideoThumbnailQueue::instance().get(clip, &receiver,
                                                [&](const VideoThumbnailResult &result) { answers << result; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 10, 30000);
        // One job and one render answer ten requests, and each receiver still gets its own
        // callback.
        QCOMPARE(VideoThumbnailQueue::instance().jobsStartedForTesting() - jobsBefore, 1);
        QCOMPARE(m_plugin->calls.load(), 1);
        for (const VideoThumbnailResult &answer : answers) {
            QCOMPARE(answer.videoPath, clip);
            QCOMPARE(answer.thumbnailPath, answers.first().thumbnailPath);
        }
        QVERIFY(answers.first().thumbnailPath);

        // A receiver that has gone gets nothing.
        int late = 0;
        {
            // Destroyed at the end of this block, right after its request and before the event
            // loop can deliver an answer.
            QObject gone;
            VideoThumbnailQueue::instance().get(m_home->path(QStringLiteral("v/none.mp4")), &gone,
                                                [&](const VideoThumbnailResult &) { ++late; });
        }
        bool after = false;
        // The queue works serially, so once this later request is answered the earlier one has had
        // its turn. That makes a count of 0 a real result and not just an early look.
        VideoThumbnailQueue::instance().get(clip, &receiver, [&](const VideoThumbnailResult &) { after = true; });
        QTRY_VERIFY_WITH_TIMEOUT(after, 30000);
        QCOMPARE(late, 0);
    }
};

// No window system is needed: QImage reads and turns pictures without one, and the queue's answers
// need just the event loop.
QTEST_GUILESS_MAIN(TestVideoThumbnails)
#include "tst_video_thumbnails.moc"
