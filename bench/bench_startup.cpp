// Process start to the first frame of the main shell, for an empty catalog and for a
// catalog of 100,000 photos. Each iteration starts a new process (this program with
// --child) that runs the host's own start-up over data/app.so and reports when the shell
// paints for the first time; the time is measured from starting the process to that report.
// The catalog and the preferences (onboarding done) are prepared once per case.
// Target: under 300 ms with the catalog of 100,000 photos. Beside it, the baseline: a
// minimal Qt Widgets window of the same kind (this program with --minimal: a QApplication
// and one top-level widget) from process start to its first paint, measured the same
// way; "ratio" is the shell's time over the minimal window's.

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "host_entry.h"
#include "host_project.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

QString g_self;

// A home folder with onboarding completed and a catalog of photoCount indexed photos.
std::unique_ptr<QTemporaryDir> prepareHome(int photoCount)
{
    auto home = std::make_unique<QTemporaryDir>();
    const QDir root(home->path());
    root.mkpath(QStringLiteral(".config/quenmoor_cofra"));
    QFile prefs(root.filePath(QStringLiteral(".config/quenmoor_cofra/preferences.json")));
    prefs.open(QIODevice::WriteOnly);
    prefs.write("{\n  \"onboarding_completed\": true\n}\n");
    prefs.close();

    // The catalog where the child will look for it: Documents under the home folder.
    StandardFolders::setPath(StandardFolders::Kind::Documents, root.filePath(QStringLiteral("Documents")));
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(root.filePath(QStringLiteral("databases"))));
    DatabaseHelper &db = DatabaseHelper::instance();
    db.resetForTesting();
    db.transaction([&](SqlExecutor &txn) {
        for (int i = 0; i < photoCount; ++i) {
            const QString folder = QStringLiteral("Album %1").arg(i / 500);
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            txn.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, extension, file_size, "
                                         "modified_milliseconds, relative_folder) VALUES (?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("/photos/%1/%2").arg(folder, name), name, QStringLiteral(".jpg"),
                           qint64(2000000 + i), qint64(1700000000000LL + i), folder});
        }
    });
    db.resetForTesting();
    SqlDatabaseFactory::installed()->closeAll();
    return home;
}

// Starts this program with the arguments given and returns the seconds from the start
// to its first-frame line, or a negative number when none came.
double secondsToFirstFrame(const QStringList &arguments, const QProcessEnvironment &environment,
                           const QString &workingDirectory)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(workingDirectory);
    QElapsedTimer clock;
    clock.start();
    child.start(g_self, arguments);
    bool framed = false;
    while (!framed && child.waitForReadyRead(10000)) {
        while (child.canReadLine()) {
            if (child.readLine().startsWith("FIRST_SHELL_FRAME"))
                framed = true;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    child.waitForFinished(10000);
    return framed ? seconds : -1;
}

double g_minimalSeconds = 0; // the baseline's mean, for the ratio

void minimalWindowBaseline(benchmark::State &state)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    double total = 0;
    for (auto _ : state) {
        const double seconds = secondsToFirstFrame({QStringLiteral("--minimal")}, environment, QDir::tempPath());
        if (seconds < 0) {
            state.SkipWithError("the minimal window never drew its first frame");
            break;
        }
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_minimalSeconds = total / double(std::max<qint64>(1, state.iterations()));
}

void startToFirstShellFrame(benchmark::State &state)
{
    const int photos = int(state.range(0));
    const auto home = prepareHome(photos);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home->path()).filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home->path()).filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    double total = 0;
    for (auto _ : state) {
        const double seconds = secondsToFirstFrame({QStringLiteral("--child")}, environment, home->path());
        if (seconds < 0) {
            state.SkipWithError("the shell never drew its first frame");
            break;
        }
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["photos"] = photos;
    const double mean = total / double(std::max<qint64>(1, state.iterations()));
    const std::string name = "startToFirstShellFrame/" + std::to_string(photos);
    bench::printBaseline(name, "a minimal Qt window started and timed the same way");
    if (g_minimalSeconds > 0) {
        state.counters["ratio"] = mean / g_minimalSeconds;
        bench::printRatio(name, mean / g_minimalSeconds, 0,
                          "against a minimal Qt window (" + std::to_string(int(g_minimalSeconds * 1000)) + " ms)");
    }
    if (photos >= 100000)
        bench::printTime(name, mean, 0.3);
}

// The child: the host's start-up, watching for the shell's first paint.
class FirstShellFrame : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("CofraSidebar")) {
            std::printf("FIRST_SHELL_FRAME\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { std::_Exit(0); });
        }
        return false;
    }
};

// The baseline's child: a minimal window, watched the same way.
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            std::printf("FIRST_SHELL_FRAME\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { std::_Exit(0); });
        }
        return false;
    }
};

int runMinimal(int argc, char **argv)
{
    QApplication application(argc, argv);
    FirstFrame watcher;
    QWidget window;
    window.installEventFilter(&watcher);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}

int runChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmoor_cofra"));
    FirstShellFrame watcher;
    application.installEventFilter(&watcher);
    return RunHost(HostProject::forDataFolder(QStringLiteral(KV_BIN_DIR)));
}

} // namespace

BENCHMARK(minimalWindowBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(startToFirstShellFrame)->Arg(0)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--minimal") == 0)
        return runMinimal(argc, argv);
    QCoreApplication application(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
