// The video library's hot paths, each beside a plain baseline doing the same work:
//
//  - BM_ListVideos: listing a tree of 10,000 video files (generated clips and copies) for
//    the scan, against `find <tree> -type f -printf '%s %T@ %p\n'` (target: within 1.5x).
//  - BM_EmbeddedDates: the dates of 1,000 videos in runs of 40 through one ExifTool
//    process kept open, against one `exiftool -j` run over all of them (target: within 2x).
//  - BM_Thumbnails: pictures of 100 videos through the queue's producer (ffmpeg plugin,
//    rotation read), against a shell loop calling ffmpeg once per video with the same
//    arguments (target: within 1.2x).
//  - BM_Duplicates: the exact-duplicate search over 5,000 videos holding 200 same-size
//    pairs, against `jdupes -r` over the same tree (target: no slower).
//  - BM_VisibleList: the filtered, sorted visible list of 20,000 videos, as one keystroke
//    of the search computes it (target: under 30 ms).
// "ratio" is our time over the baseline's; each checks that both found the same.

#include "bench_report.h"
#include "core/standard_folders.h"
#include "models/video_paths.h"
#include "platform/plugin_registry.h"
#include "platform/qt/ffmpeg_video_thumbnails.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_duplicates.h"
#include "screens/videos/video_embedded_dates.h"
#include "screens/videos/video_scan.h"
#include "screens/videos/video_thumbnail_queue.h"
#include "screens/videos/videos_screen_state.h"
#include "services/photo_metadata/exiftool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Created on the first call and deleted with its contents when the static is destroyed at exit.
// The generated clips, trees and pictures are placed below it through `path()`.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString path(const QString &relative)
{
    return workDir().filePath(relative);
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns only the wall time in seconds. Callers take the result of the work out through a
// captured variable, so checking it stays outside the measured span.
template <typename Fn>
double timed(Fn &&fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return seconds(start);
}

// Waits without a time limit and returns standard output alone. Process start and exit fall inside
// the call, so a baseline timed around it includes them.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// The seed sets both the picture and the date: seed 13 gives a hue of 221 degrees and a creation
// time in 2013. Seeds ten apart share a year but not a hue. The creation time is what the embedded
// date benchmark later reads back. The `file:` prefix makes ffmpeg take the target as a plain
// path, whatever characters it holds.
bool makeClip(const QString &target, int seed)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    int code = 1;
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc=duration=2:size=160x90:rate=5,hue=h=%1").arg(seed * 17),
         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-metadata"),
         QStringLiteral("creation_time=20%1-07-04T18:30:05Z").arg(10 + seed % 10, 2, 10, QLatin1Char('0')),
         QStringLiteral("file:") + target},
        &code);
    return code == 0;
}

// 20 real clips, copied into 10,000 files of 100 folders.
QString listingTree()
{
    // The static makes the tree once per process. Later callers get the same root, whichever
    // benchmark runs first.
    static const QString root = [] {
        const QString r = path(QStringLiteral("Listing"));
        QStringList clips;
        for (int i = 0; i < 20; ++i) {
            const QString clip = path(QStringLiteral("clips/clip%1.mp4").arg(i));
            makeClip(clip, i);
            clips << clip;
        }
        // Integer division puts ten trips in each year folder, and the clip is picked by folder
        // plus index. Folder 37 with index 5 gives `2003/trip_37/clip_5.mp4`, a copy of clip 2,
        // because 42 % 20 is 2.
        for (int folder = 0; folder < 100; ++folder) {
            QDir().mkpath(QStringLiteral("%1/%2/trip_%3").arg(r).arg(2000 + folder / 10).arg(folder));
            for (int i = 0; i < 100; ++i)
                QFile::copy(
                    clips[(folder + i) % 20],
                    QStringLiteral("%1/%2/trip_%3/clip_%4.mp4").arg(r).arg(2000 + folder / 10).arg(folder).arg(i));
        }
        return r;
    }();
    return root;
}

void BM_ListVideos(benchmark::State &state)
{
    // Building the tree comes before the loop, so neither side's time includes it.
    const QString root = listingTree();
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        QByteArray listed;
        baseline += timed([&] {
            // The doubled backslash leaves `\n` for find itself to expand. It then prints one line
            // per file, which is what the count of newlines below relies on. Asking for size and
            // time makes find read each file's attributes and not just its name.
            listed = run(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                                  QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
        });
        QList<VideoFile> videos;
        const double t = timed(
            [&] { videos = video_scan::listSource(root, QStringLiteral("Family"), job::silentObserver()); });
        ours += t;
        // Only the listing is reported as the iteration's time. The find run goes into the ratio
        // alone.
        state.SetIterationTime(t);
        if (videos.size() != listed.count('\n'))
            state.SkipWithError("the listing and find saw different files");
    }
    // Both sums cover the same iterations, so this is a ratio of totals: 90 ms against 60 ms gives
    // 1.5.
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_ListVideos", "find over the same tree");
    bench::printRatio("BM_ListVideos", ours / baseline, 1.5);
}

void BM_EmbeddedDates(benchmark::State &state)
{
    const QString root = listingTree();
    QStringList paths;
    for (const VideoFile &video : video_scan::listSource(root, QString(), job::silentObserver()).mid(0, 1000))
        paths << video.path;
    const std::optional<QString> program = exiftool::find();
    if (!program) {
        // ExifTool serves both sides here, so without it there is nothing to compare.
        state.SkipWithError("ExifTool is not installed");
        return;
    }
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        QByteArray once;
        baseline += timed([&] {
            QStringList arguments = {QStringLiteral("-j"),
                                     QStringLiteral("-SourceFile"),
                                     QStringLiteral("-DateTimeOriginal"),
                                     QStringLiteral("-MediaCreateDate"),
                                     QStringLiteral("-CreateDate"),
                                     QStringLiteral("-TrackCreateDate")};
            once = run(*program, arguments + paths);
        });
        QHash<QString, QDateTime> dates;
        const double t = timed([&] {
            // The session is created inside the timed span because the baseline also pays for
            // starting its process. The lambda holds it by reference, so it must live until the
            // read returns.
            ExifToolSession session(*program);
            dates = video_dates::readEmbeddedVideoDates(paths, [&session](const QStringList &arguments, int limit) {
                return session.run(arguments, limit);
            });
        });
        ours += t;
        state.SetIterationTime(t);
        // The size check keeps two empty or partly filled results from passing as equal. It needs
        // a date for each path, which holds when the clips carry the creation time `makeClip()`
        // writes.
        if (dates != video_dates::datesFromExifToolJson(once) || dates.size() != paths.size())
            state.SkipWithError("the two runs read different dates");
    }
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_EmbeddedDates", "one exiftool -j run over the same files");
    bench::printRatio("BM_EmbeddedDates", ours / baseline, 2.0);
}

void BM_Thumbnails(benchmark::State &state)
{
    listingTree(); // makes the clips
    QDir().mkpath(path(QStringLiteral("thumbs")));
    QStringList videos;
    for (int i = 0; i < 100; ++i) {
        const QString clip = path(QStringLiteral("thumbs/v%1.mp4").arg(i));
        // `QFile::copy` does not overwrite, so files already present are kept as they are.
        if (!QFileInfo::exists(clip))
            QFile::copy(path(QStringLiteral("clips/clip%1.mp4").arg(i % 20)), clip);
        videos << clip;
    }
    // ExifTool is optional here. Without it `runner` stays empty and the pictures are made without
    // a rotation reader.
    const std::optional<QString> program = exiftool::find();
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        const QString shellOut = path(QStringLiteral("shell_thumbs"));
        // Emptied in each iteration, so the count at the end sees only the pictures this run of
        // the script made.
        QDir(shellOut).removeRecursively();
        QDir().mkpath(shellOut);
        QString script = QStringLiteral("i=0; for v in \"$@\"; do i=$((i+1)); ffmpeg");
        VideoThumbnailRequest request;
        request.maxWidth = 360;
        request.timeMilliseconds = 1000;
        // VIDEO and OUT are placeholders. The loop below looks for arguments ending in `/VIDEO`
        // and `/OUT` and puts the shell's own variables there, so the script otherwise uses the
        // argument list the plugin builds.
        request.videoPath = QStringLiteral("VIDEO");
        request.outputPath = QStringLiteral("OUT");
        for (const QString &argument : FfmpegVideoThumbnails::arguments(request, 1000)) {
            if (argument.endsWith(QLatin1String("/VIDEO")))
                script += QStringLiteral(" \"file:$v\"");
            else if (argument.endsWith(QLatin1String("/OUT")))
                script += QStringLiteral(" \"file:%1/$i.png\"").arg(shellOut);
            else
                script += QStringLiteral(" '") + QString(argument).replace(QLatin1String("'"), QLatin1String("'\\''"))
                          + QLatin1Char('\'');
        }
        script += QStringLiteral("; done");
        baseline += timed([&] {
            // The word after the script becomes `$0`, so `"$@"` holds exactly the videos. Without
            // it the first video would be taken as `$0` and the loop would make 99 pictures.
            run(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + videos);
        });

        // Clearing the cache makes `generateOrLoad` produce the pictures again instead of loading
        // those of the previous iteration. It is done before the timer starts.
        QDir(video_thumbnails::cacheFolder()).removeRecursively();
        int made = 0;
        const double t = timed([&] {
            // One session serves all 100 videos. `runner` refers to this pointer, so it is
            // declared after it and destroyed first.
            std::unique_ptr<ExifToolSession> session = program ? std::make_unique<ExifToolSession>(*program) : nullptr;
            video_thumbnails::RotationRunner runner;
            if (session)
                runner = [&session](const QStringList &arguments, int limit) { return session->run(arguments, limit); };
            for (const QString &video : videos)
                made += video_thumbnails::generateOrLoad(video, runner).thumbnailPath ? 1 : 0;
        });
        ours += t;
        state.SetIterationTime(t);
        // Both counts must be exactly 100, or the two times would stand for different amounts of
        // work.
        if (made != 100 || QDir(shellOut).entryList(QDir::Files).size() != 100) {
            std::fprintf(stderr, "ours %d, shell %d\nscript: %s\n", made,
                         int(QDir(shellOut).entryList(QDir::Files).size()), qPrintable(script));
            state.SkipWithError("the two made a different number of pictures");
        }
    }
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_Thumbnails", "an ffmpeg shell loop over the same files");
    bench::printRatio("BM_Thumbnails", ours / baseline, 1.2);
}

// 5,000 files of 2 KiB to 600 KiB; 200 pairs share a size, and 120 of those are copies.
QList<VideoFile> duplicateTree()
{
    // Not cached, unlike the listing tree: each call writes the files again. The returned list
    // carries the path, name and size the search is given, in the order of writing.
    const QString root = path(QStringLiteral("Duplicates"));
    QList<VideoFile> videos;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        // The folder number comes from the files listed so far, giving 100 to a folder: the file
        // at index 250 goes into folder 2, and 5,000 files fill folders 0 to 49.
        const QString file = QStringLiteral("%1/%2/%3").arg(root).arg(videos.size() / 100).arg(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        VideoFile video;
        video.path = file;
        video.name = name;
        video.size = bytes.size();
        videos << video;
    };
    // A xorshift generator, so the same size and seed give the same bytes on each run. The
    // multiplier is odd, so different seeds start from different states.
    const auto body = [](qint64 size, int seed) {
        QByteArray bytes(size, '\0');
        quint32 x = 2463534242u + quint32(seed) * 2654435761u;
        for (qint64 i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = char(x);
        }
        return bytes;
    };
    // Each single has its own size, from 2,048 to 521,735 bytes, below the 700,000 where the pairs
    // begin. With pairs 97 bytes apart, only the two halves of a pair share a size.
    for (int i = 0; i < 4600; ++i)
        write(QStringLiteral("single_%1.mp4").arg(i), body(2048 + i * 113, i));
    for (int pair = 0; pair < 200; ++pair) {
        const qint64 size = 700000 + pair * 97;
        const QByteArray first = body(size, 100000 + pair);
        write(QStringLiteral("pair_%1_a.mp4").arg(pair), first);
        // Pairs 0 to 119 are true copies. The other 80 match in size only: pair 150 has two files
        // of 714,550 bytes made from seeds 100150 and 200150. A search that went by size alone
        // would report 200 sets, not 120.
        write(QStringLiteral("pair_%1_b.mp4").arg(pair), pair < 120 ? first : body(size, 200000 + pair));
    }
    return videos;
}

void BM_Duplicates(benchmark::State &state)
{
    const QList<VideoFile> videos = duplicateTree();
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        QByteArray listed;
        baseline += timed([&] {
            listed = run(QStringLiteral("jdupes"),
                         {QStringLiteral("-r"), QStringLiteral("-q"), path(QStringLiteral("Duplicates"))});
        });
        int jdupesSets = 0;
        for (const QByteArray &block : listed.split('\n'))
            jdupesSets += block.isEmpty() ? 1 : 0;
        // The search takes a cancel flag, and nothing here raises it, so it runs to the end.
        job::CancelFlag cancel;
        QList<QList<VideoFile>> sets;
        const double t = timed([&] { sets = video_duplicates::findExactVideoDuplicates(videos, cancel); });
        ours += t;
        state.SetIterationTime(t);
        // The 120 copied pairs should give 120 sets on our side and 240 paths from jdupes. `pair_`
        // occurs once in the name of each paired file and in no single's name, so counting it
        // counts paths.
        if (sets.size() != 120 || listed.count("pair_") != 240)
            state.SkipWithError("the search and jdupes found different sets");
    }
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_Duplicates", "jdupes over the same files");
    bench::printRatio("BM_Duplicates", ours / baseline, 1.0);
}

void BM_VisibleList(benchmark::State &state)
{
    VideosScreenState page;
    for (int i = 0; i < 20000; ++i) {
        VideoFile video;
        // Every seventh clip, starting at 0, is a "lake" and the others are "beach". That leaves
        // 17,142 of the 20,000 for the search to find.
        video.name =
            QStringLiteral("Clip %1 %2.mp4").arg(i).arg(i % 7 ? QStringLiteral("beach") : QStringLiteral("lake"));
        video.relativeFolder = QStringLiteral("Trips/%1").arg(1990 + i % 30);
        video.sourceRoot = QStringLiteral("/videos");
        video.sourceName = QStringLiteral("Family");
        video.path = QStringLiteral("/videos/%1/%2").arg(video.relativeFolder, video.name);
        video.size = i * 1000;
        page.videos << video;
        // Every third video gets typed metadata with a date such as "Summer 1993" and two people;
        // the others get only an embedded date, one day apart. The list therefore works on a
        // mixture of both. The two maps use different keys: the plain path for metadata,
        // `pathKey()` for embedded dates.
        if (i % 3 == 0) {
            VideoMetadata metadata;
            metadata.path = video.path;
            metadata.approximateDate = QStringLiteral("Summer %1").arg(1990 + i % 30);
            metadata.people = {QStringLiteral("Ann"), QStringLiteral("Bob")};
            page.metadataByPath.insert(video.path, metadata);
        } else {
            page.embeddedDateByPath.insert(video_paths::pathKey(video.path),
                                           QDateTime::fromSecsSinceEpoch(qint64(i) * 86400));
        }
    }
    // "bea" occurs in "beach" but in none of the folder, source, date or people texts set above,
    // so counting names alone gives the expected number.
    page.searchQuery = QStringLiteral("bea");
    qsizetype expected = 0;
    for (const VideoFile &video : std::as_const(page.videos))
        expected += video.name.contains(QLatin1String("beach")) ? 1 : 0;
    for (auto _ : state) {
        // The page stays unchanged between iterations, so each one computes the list from the same
        // state.
        const QList<VideoFile> visible = video_browsing::visibleVideos(page);
        if (visible.size() != expected)
            state.SkipWithError("the visible list missed videos");
        benchmark::DoNotOptimize(visible);
    }
}

} // namespace

// Manual time makes the library report what `SetIterationTime` was given, leaving the baselines
// out. The fixed iteration counts also limit how often those baselines run, since the library does
// not see their cost.
BENCHMARK(BM_ListVideos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmbeddedDates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Thumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Duplicates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
// Nothing but our own call needs timing here, so the library measures the loop itself and chooses
// the number of iterations.
BENCHMARK(BM_VisibleList)->Unit(benchmark::kMillisecond);

// Written out instead of using `BENCHMARK_MAIN()` because the application object, the folders and
// the plugin must be in place before a benchmark runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Points the standard folders into the temporary directory. It has to come before the
    // benchmarks, which work with the thumbnail cache and empty it.
    StandardFolders::useRoot(workDir().path());
    // Registers the ffmpeg plugin as the picture producer for `BM_Thumbnails`, whose shell
    // baseline takes its arguments from the same class.
    NativePluginRegistry::instance().add(std::make_shared<FfmpegVideoThumbnails>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
