// Resident memory of a process that has opened the Photos page on a catalog of 100,000
// indexed photos, each with a catalog record (people, tags, a date, most with a place and a
// description), 5,000 photo-person aliases of tree persons and 20,000 confirmed faces.
// Targets: the page alone under 200 MB once the start-up enrichment has put every derived
// map in place; the page in the program's shell with its background passes under 250 MB.
//
// Each figure comes from a process of its own (this program with --child <kind>), started
// over the same catalog, reading VmRSS and VmHWM from /proc/self/status:
//  - "empty": the application and the catalog open, a blank window on screen; what any
//    process of the program holds before it opens the page;
//  - "floor": the same, then the rows the page reads (the index, the catalog records, the
//    confirmed faces, the aliases and the tree persons) in plain Qt containers of QStrings,
//    one struct per row, nothing derived;
//  - "page": the same, then the Photos page on screen, loaded, the enrichment done and the
//    gallery of every photo drawn;
//  - "shell" (the program bench_photo_page_memory_shell beside this one): the program as
//    users get it: the host's own start-up over data/app.so (the models in data/models
//    beside it), the main shell, "Photos" clicked in the sidebar, then
//    left alone while the background passes run (the metadata backlog over the photos
//    whose embedded metadata is not read yet, then the face pass with the real detector;
//    recognition and the visual index when their models are installed). This process reads
//    the child's VmRSS from outside every 100 ms for KV_BENCH_SHELL_SECONDS (45) after the
//    click and reports the peak and the steady value (the median of the last 10 s).
// The photos are real JPEG files (a few dozen small pictures, most of them with faces,
// hard-linked under every photo's path) so that the passes decode real files.
// "ratio" is what the page adds over the empty process against what the floor adds; both
// children must have seen the same number of photos and records. KV_BENCH_PHOTOS sets the
// catalog's size; KV_BENCH_CATALOG names a folder that keeps the catalog for later runs (and
// for running a child by hand under a heap profiler: --child page <folder>, or
// bench_photo_page_memory_shell with HOME and the XDG folders set as shellEnvironment() sets
// them; KV_BENCH_SHELL_LOG names a file for the shell child's diagnostics).

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "screens/photos/photos_page.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_event_loop.h"
#include "bench_family_photo_catalog.h"
#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>

namespace {

using bench::columnText;
using bench::eachRow;
using bench::jsonList;

constexpr int kPeople = 5000;
constexpr int kFaces = 20000;
constexpr double kTargetMb = 200;
constexpr double kShellTargetMb = 250;
// Photos left for the metadata backlog in the shell (the rest count as read, as after the
// intake of a first scan).
constexpr int kMetadataPending = 200;

int photoCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000);
}

QString g_self;

void useFolders(const QString &root)
{
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(root + QStringLiteral("/databases")));
}

// VmRSS and VmHWM of this process, in megabytes.
std::pair<double, double> residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, hwm = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024; };
        if (line.startsWith("VmRSS:"))
            rss = kb();
        else if (line.startsWith("VmHWM:"))
            hwm = kb();
    }
    return {rss, hwm};
}

// The rows the page reads, one plain struct per row, nothing derived.
struct FloorRows {
    struct Photo {
        qint64 id, size, modified;
        QString path, name, extension, folder;
    };
    struct Record {
        QString path;
        QStringList people, tags;
        QString date, status, location, description;
    };
    struct Face {
        QString path, name;
    };
    struct Name {
        QString name;
        qint64 person;
    };
    QList<Photo> photos;
    QList<Record> records;
    QList<Face> faces;
    QList<Name> aliases;
    QList<std::pair<qint64, QString>> people;
};

FloorRows readFloor()
{
    FloorRows rows;
    const QByteArray path = DatabaseHelper::instance().databasePath()->toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    eachRow(db,
            "SELECT id, file_size, modified_milliseconds, file_path, file_name, extension, relative_folder FROM "
            "indexed_photos",
            [&](sqlite3_stmt *s) {
                rows.photos.append({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                                    columnText(s, 3), columnText(s, 4), columnText(s, 5), columnText(s, 6)});
            });
    eachRow(db,
            "SELECT file_path, people_json, tags_json, approximate_date, date_status, location, description FROM "
            "photo_catalog_metadata",
            [&](sqlite3_stmt *s) {
                rows.records.append({columnText(s, 0), jsonList(columnText(s, 1)), jsonList(columnText(s, 2)),
                                     columnText(s, 3), columnText(s, 4), columnText(s, 5), columnText(s, 6)});
            });
    eachRow(db, "SELECT photo_file_path, person_name FROM photo_faces WHERE confirmed = 1 AND person_name <> ''",
            [&](sqlite3_stmt *s) {
                rows.faces.append({columnText(s, 0), columnText(s, 1)});
            });
    eachRow(db, "SELECT alias_name, family_person_id FROM photo_person_aliases", [&](sqlite3_stmt *s) {
        rows.aliases.append({columnText(s, 0), sqlite3_column_int64(s, 1)});
    });
    eachRow(db, "SELECT id, first_name || ' ' || last_name FROM family_people", [&](sqlite3_stmt *s) {
        rows.people.append({sqlite3_column_int64(s, 0), columnText(s, 1)});
    });
    sqlite3_close(db);
    return rows;
}

// The real photo files: a few dozen small JPEGs made from the sample pictures (three in
// four from the photo with faces, each cut and tinted its own way), each hard-linked under
// the paths of every photo that uses it. Returns each photo's file size and modified time.
constexpr int kPictureVariants = 32;
const QString kFacesSample = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

std::function<std::pair<qint64, qint64>(int)> writePictureFiles(const QString &root, int count)
{
    const QString samples = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");
    const QStringList others = {QStringLiteral("fruits.jpg"), QStringLiteral("baboon.jpg"), QStringLiteral("home.jpg"),
                                QStringLiteral("building.jpg")};
    const QImage faces(kFacesSample);
    QDir(root).mkpath(QStringLiteral("picture_variants"));
    std::vector<std::pair<qint64, qint64>> stamps;
    QStringList variants;
    for (int k = 0; k < kPictureVariants; ++k) {
        QImage picture = k % 4 != 3 ? faces.copy(k % 5 * 8, k % 3 * 6, faces.width() - 40, faces.height() - 24)
                                    : QImage(samples + others.at(k / 4 % others.size()));
        picture = picture.scaled(480, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
        QPainter tint(&picture);
        tint.fillRect(picture.rect(), QColor::fromHsv(k * 360 / kPictureVariants, 90, 200, 28));
        tint.end();
        const QString path = QStringLiteral("%1/picture_variants/v%2.jpg").arg(root).arg(k);
        if (!picture.save(path, "JPG", 85))
            qFatal("the picture %s could not be written", qPrintable(path));
        const QFileInfo info(path);
        stamps.emplace_back(info.size(), info.lastModified().toMSecsSinceEpoch());
        variants.append(path);
    }
    const QString pictures = root + QStringLiteral("/Pictures");
    for (int i = 0; i < std::min(count, 300); ++i)
        QDir().mkpath(pictures + QLatin1Char('/') + bench::familyPhotoFolder(i));
    for (int i = 0; i < count; ++i) {
        const QByteArray from = QFile::encodeName(variants.at(i % kPictureVariants));
        const QByteArray to = QFile::encodeName(bench::familyPhotoPath(i, pictures));
        if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST)
            qFatal("the photo %s could not be linked: %s", to.constData(), std::strerror(errno));
    }
    return [stamps](int i) { return stamps.at(std::size_t(i % kPictureVariants)); };
}

// The home of the shell's child, made afresh for each run below the catalog's root: a copy
// of the catalog (the passes write to it, so each run starts from the same rows) where the
// program looks for it, and onboarding done. The photos stay where the catalog says.
QProcessEnvironment shellEnvironment(const QString &root)
{
    QDir home(root + QStringLiteral("/shell_home"));
    home.removeRecursively();
    const QDir documents(root + QStringLiteral("/Documents"));
    QDirIterator files(documents.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = home.filePath(QStringLiteral("Documents/") + documents.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(from, to))
            qFatal("the catalog file %s could not be copied", qPrintable(from));
    }
    home.mkpath(QStringLiteral(".config/quenmoor_cofra"));
    QFile prefs(home.filePath(QStringLiteral(".config/quenmoor_cofra/preferences.json")));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("{\n  \"onboarding_completed\": true\n}\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral(".runtime")));
    home.mkpath(QStringLiteral(".runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral(".runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return environment;
}

// The child: prints "MEMORY <rss> <hwm> <photos> <records>" once its kind is in place.
int runChild(int argc, char **argv)
{
    const QString kind = QString::fromLocal8Bit(argv[2]);
    QApplication application(argc, argv);
    useFolders(QString::fromLocal8Bit(argv[3]));
    DatabaseHelper::instance().getSetting(QStringLiteral("photo_library_path")); // the catalog open
    qint64 photos = 0, records = 0;
    std::unique_ptr<QWidget> window;
    FloorRows floor;
    if (kind == QLatin1String("page")) {
        auto *page = new PhotosPage;
        window.reset(page);
        page->resize(1400, 900);
        page->show();
        PhotosScreenState &state = page->state();
        if (!bench::runUntil([&] { return !state.library.loading && state.enrichment().stagesDone() == 3; }, 120000))
            return 1;
        bench::runFor(1500, 10);
        photos = state.catalog.indexedPhotos.size();
        records = state.catalog.catalogByPath.size();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        window->show();
        if (kind == QLatin1String("floor")) {
            floor = readFloor();
            photos = floor.photos.size();
            records = floor.records.size();
        }
        bench::runFor(300, 10);
    }
    const auto [rss, hwm] = residentMb();
    std::printf("MEMORY %.1f %.1f %lld %lld\n", rss, hwm, static_cast<long long>(photos),
                static_cast<long long>(records));
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; nothing to tear down
}

struct ChildFigures {
    double rss = 0, hwm = 0;
    qint64 photos = 0, records = 0;
    bool ok = false;
};

ChildFigures runKind(const QString &kind, const QString &root)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(g_self, {QStringLiteral("--child"), kind, root});
    ChildFigures figures;
    if (!child.waitForFinished(300000))
        return figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("MEMORY "))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        figures.rss = parts.value(1).toDouble();
        figures.hwm = parts.value(2).toDouble();
        figures.photos = parts.value(3).toLongLong();
        figures.records = parts.value(4).toLongLong();
        figures.ok = true;
    }
    return figures;
}

// VmRSS and VmHWM of another process, in megabytes (zero once it has gone).
std::pair<double, double> residentMbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    double rss = 0, hwm = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024; };
        if (line.startsWith("VmRSS:"))
            rss = kb();
        else if (line.startsWith("VmHWM:"))
            hwm = kb();
    }
    return {rss, hwm};
}

struct ShellFigures {
    bool ok = false;
    double atFiveSeconds = 0, peak = 0, steady = 0, hwm = 0;
    // When (seconds after the click) each background pass said it ended; negative: never.
    double metadataDone = -1, faceDone = -1;
    int faceSaved = 0;
    QString recognition, visual; // the passes' last lines, when they said anything
};

ShellFigures runShell(const QString &root, int seconds)
{
    QProcess child;
    const QProcessEnvironment environment = shellEnvironment(root);
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(environment.value(QStringLiteral("HOME")));
    // A program of its own beside this one: the host and nothing of the application but
    // what it loads from data/app.so, as the real program is.
    const QString program = QFileInfo(g_self).dir().filePath(QStringLiteral("bench_photo_page_memory_shell"));
    child.start(program, {});
    ShellFigures figures;
    if (!child.waitForStarted(10000))
        return figures;
    QElapsedTimer sinceStart, sinceClick;
    sinceStart.start();
    std::vector<std::pair<double, double>> samples; // seconds after the click, MB
    QByteArray out, err;
    // KV_BENCH_SHELL_LOG names a file that gets the child's diagnostics and the samples,
    // each line with its time after the click.
    QFile log(qEnvironmentVariable("KV_BENCH_SHELL_LOG"));
    if (!log.fileName().isEmpty())
        log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const auto readLines = [&] {
        out += child.readAllStandardOutput();
        err += child.readAllStandardError();
        if (!sinceClick.isValid() && out.contains("PHOTOS_OPENED"))
            sinceClick.start();
        qsizetype end;
        while ((end = err.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(err.left(end));
            err.remove(0, end + 1);
            const double at = sinceClick.isValid() ? sinceClick.elapsed() / 1000.0 : 0;
            if (log.isOpen())
                log.write(QStringLiteral("%1 %2\n").arg(at, 0, 'f', 2).arg(line).toUtf8());
            if (line.contains(QLatin1String("metadata backlog completed")))
                figures.metadataDone = at;
            else if (line.contains(QLatin1String("face detection saved"))) {
                figures.faceDone = at;
                figures.faceSaved = line.section(QLatin1String("saved "), 1).section(u'/', 0, 0).toInt();
            } else if (line.startsWith(QLatin1String("BUILD231")) || line.startsWith(QLatin1String("BUILD232")))
                figures.recognition = line;
            else if (line.startsWith(QLatin1String("VISUAL INDEX")))
                figures.visual = line;
        }
    };
    while (child.state() == QProcess::Running) {
        child.waitForReadyRead(50);
        readLines();
        if (!sinceClick.isValid()) {
            if (sinceStart.elapsed() > 120000)
                break;
            continue;
        }
        const double at = sinceClick.elapsed() / 1000.0;
        const auto [rss, hwm] = residentMbOf(child.processId());
        if (rss <= 0)
            break;
        if (samples.empty() || at - samples.back().first >= 0.1) {
            samples.emplace_back(at, rss);
            if (log.isOpen())
                log.write(QStringLiteral("%1 VmRSS %2 MB\n").arg(at, 0, 'f', 2).arg(rss, 0, 'f', 1).toUtf8());
        }
        figures.hwm = hwm;
        if (at >= seconds)
            break;
    }
    child.kill();
    child.waitForFinished(10000);
    if (samples.empty() || samples.back().first < seconds - 1)
        return figures;
    std::vector<double> last;
    for (const auto &[at, mb] : samples) {
        figures.peak = std::max(figures.peak, mb);
        if (figures.atFiveSeconds == 0 && at >= 5)
            figures.atFiveSeconds = mb;
        if (at >= seconds - 10)
            last.push_back(mb);
    }
    std::sort(last.begin(), last.end());
    figures.steady = last.at(last.size() / 2);
    figures.ok = true;
    return figures;
}

QString catalogRoot()
{
    static QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("KV_BENCH_CATALOG");
    return kept.isEmpty() ? dir.path() : kept;
}

void BM_PhotoPageMemory(benchmark::State &state)
{
    bench::printBaseline("BM_PhotoPageMemory",
                         "the same rows read into plain Qt containers in a process of the same kind "
                         "(ratio: what the page adds over an empty process against what the rows add)");
    ChildFigures empty, floor, page;
    for (auto _ : state) {
        empty = runKind(QStringLiteral("empty"), catalogRoot());
        floor = runKind(QStringLiteral("floor"), catalogRoot());
        page = runKind(QStringLiteral("page"), catalogRoot());
        state.SetIterationTime(1);
        if (!empty.ok || !floor.ok || !page.ok) {
            state.SkipWithError("a child process did not report its memory");
            return;
        }
        if (page.photos != photoCount() || floor.photos != page.photos || floor.records != page.records) {
            state.SkipWithError("the page and the floor saw different catalogs");
            return;
        }
    }
    state.counters["empty_mb"] = empty.rss;
    state.counters["floor_mb"] = floor.rss;
    state.counters["page_mb"] = page.rss;
    state.counters["page_hwm_mb"] = page.hwm;
    const double ratio = (page.rss - empty.rss) / std::max(1.0, floor.rss - empty.rss);
    state.counters["ratio"] = ratio;
    std::printf("BM_PhotoPageMemory: empty process %.1f MB, floor %.1f MB (+%.1f), page %.1f MB (+%.1f, peak %.1f)\n",
                empty.rss, floor.rss, floor.rss - empty.rss, page.rss, page.rss - empty.rss, page.hwm);
    bench::printRatio("BM_PhotoPageMemory", ratio, 0, "what the page adds against what the plain rows add");
    std::printf("BM_PhotoPageMemory: %.1f MB resident (target: under %.0f MB) %s\n", page.rss, kTargetMb,
                page.rss < kTargetMb ? "meets the target" : "MISSES the target");
    std::fflush(stdout);
}

void BM_PhotoPageMemoryInShell(benchmark::State &state)
{
    const int seconds = bench::sizeFromEnvironment("KV_BENCH_SHELL_SECONDS", 45);
    bench::printBaseline("BM_PhotoPageMemoryInShell",
                         "the page alone in a process of its own (BM_PhotoPageMemory's page child), over the same "
                         "catalog");
    ShellFigures shell;
    ChildFigures page;
    for (auto _ : state) {
        page = runKind(QStringLiteral("page"), catalogRoot());
        shell = runShell(catalogRoot(), seconds);
        state.SetIterationTime(1);
        if (!shell.ok || !page.ok) {
            state.SkipWithError("the shell's child did not open Photos or did not run its whole time");
            return;
        }
    }
    state.counters["at_5s_mb"] = shell.atFiveSeconds;
    state.counters["peak_mb"] = shell.peak;
    state.counters["steady_mb"] = shell.steady;
    state.counters["hwm_mb"] = shell.hwm;
    const auto when = [](double at) {
        return at < 0 ? std::string("not within the run") : std::to_string(int(at)) + " s";
    };
    std::printf("BM_PhotoPageMemoryInShell: %d s after clicking Photos: %.1f MB at 5 s, peak %.1f MB, steady %.1f MB "
                "(median of the last 10 s); the process's high-water mark %.1f MB; the page alone %.1f MB\n",
                seconds, shell.atFiveSeconds, shell.peak, shell.steady, shell.hwm, page.rss);
    std::printf("BM_PhotoPageMemoryInShell: metadata backlog done: %s; face pass done: %s (%d photos saved)\n",
                when(shell.metadataDone).c_str(), when(shell.faceDone).c_str(), shell.faceSaved);
    if (!shell.recognition.isEmpty())
        std::printf("BM_PhotoPageMemoryInShell: recognition: %s\n", qPrintable(shell.recognition));
    if (!shell.visual.isEmpty())
        std::printf("BM_PhotoPageMemoryInShell: visual index: %s\n", qPrintable(shell.visual));
    bench::printRatio("BM_PhotoPageMemoryInShell", shell.steady / std::max(1.0, page.rss), 0,
                      "the shell with its passes (steady) against the page alone");
    const double worst = std::max(shell.peak, shell.steady);
    std::printf("BM_PhotoPageMemoryInShell: peak %.1f MB, steady %.1f MB resident (target: under %.0f MB) %s\n",
                shell.peak, shell.steady, kShellTargetMb,
                worst < kShellTargetMb ? "meets the target" : "MISSES the target");
    if (shell.faceDone < 0)
        std::printf("BM_PhotoPageMemoryInShell: the face pass did not end within the run: the figures may miss its "
                    "models\n");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_PhotoPageMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhotoPageMemoryInShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    const QString root = catalogRoot();
    QFile made(root + QStringLiteral("/catalog_with_files_made"));
    useFolders(root);
    if (!made.exists()) {
        bench::FamilyPhotoFiles files;
        files.pictures = root + QStringLiteral("/Pictures");
        files.stamp = writePictureFiles(root, photoCount());
        files.metadataRead = std::max(0, photoCount() - kMetadataPending);
        bench::makeFamilyPhotoCatalog(photoCount(), kPeople, kFaces, files);
        made.open(QIODevice::WriteOnly);
    }
    DatabaseHelper::instance().resetForTesting();
    SqlDatabaseFactory::installed()->closeAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
