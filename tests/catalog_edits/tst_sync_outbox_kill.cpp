// Kill test of the sync folder's export: a child process exports the packages of 40 pending
// antique creations (marking each exported) and is killed with SIGKILL at a random point.
// At every kill the outbox holds, under final names, only whole packages, and every change
// marked exported has its whole package; the export run again then ends with every package
// whole, no unfinished folder left and every change marked.

#include "catalog_edits/sync_edits.h"
#include "core/durable_file.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "support/sync_outbox_fixture.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace sync_fixture;

namespace {

constexpr int kAntiques = 40;
constexpr int kKills = 5;

QString changeUuid(int i)
{
    return QStringLiteral("phone:antique/%1").arg(i);
}

QString packageNameOf(int i)
{
    return QStringLiteral("phone_antique_%1").arg(i);
}

// Antiques of three images each (the files 256 KiB), each one pending creation.
void seed(const TestHome &home)
{
    const QByteArray bytes(256 * 1024, 'x');
    for (int i = 0; i < kAntiques; ++i) {
        QStringList images;
        for (int k = 0; k < 3; ++k)
            images.append(home.writeFile(QStringLiteral("in/%1_%2.jpg").arg(i).arg(k), bytes + QByteArray::number(i)));
        const qint64 id = addAntique(QStringLiteral("Antique %1").arg(i), images);
        addPending(changeUuid(i), QStringLiteral("antique"), QString::number(id), QStringLiteral("create"), i);
    }
}

// The child: opens the catalog of the home at root and exports until it is done or killed.
int runChild(const QString &root)
{
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(QDir(root).filePath(QStringLiteral("databases"))));
    durable_file::setFlushToDisk(false);
    DatabaseHelper::instance().database();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const LocalFolderExportResult result = catalog_edits::exportPendingAntiquePackages(DatabaseHelper::instance(),
                                                                                       QDir(root).filePath(
                                                                                           QStringLiteral("Sync")));
    return result.errorCount == 0 ? 0 : 1;
}

void letGoOfTheCatalog()
{
    DatabaseHelper::instance().resetForTesting();
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
}

// Starts the child, kills it after delay (or lets it end when delay is negative). Answers
// how long it ran, or -1 when it did not start or failed.
qint64 runAndKill(const TestHome &home, qint64 delayMicros)
{
    letGoOfTheCatalog();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), home.root()});
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (delayMicros < 0) {
        child.waitForFinished(120000);
        return child.exitCode() == 0 ? timer.nsecsElapsed() / 1000 : -1;
    }
    QThread::usleep(quint64(delayMicros));
    child.kill(); // SIGKILL
    child.waitForFinished(30000);
    return timer.nsecsElapsed() / 1000;
}

// What is wrong with the outbox of home: a final package that is not whole, or a change
// marked exported without its whole package. Empty when nothing is.
QStringList faults(const TestHome &home)
{
    const QString sync = home.path(QStringLiteral("Sync"));
    QStringList found;
    for (const QString &name : outboxNames(sync)) {
        if (!name.startsWith(QLatin1Char('.')) && !wholePackage(QDir(outbox(sync)).filePath(name)))
            found.append(QStringLiteral("partial package ") + name);
    }
    for (int i = 0; i < kAntiques; ++i) {
        if (processed(changeUuid(i)) && !wholePackage(QDir(outbox(sync)).filePath(packageNameOf(i))))
            found.append(QStringLiteral("marked without its package: ") + changeUuid(i));
    }
    return found;
}

} // namespace

class TestSyncOutboxKill : public QObject {
    Q_OBJECT

private slots:
    void aKilledExportRunAgainEndsWhole()
    {
        qint64 whole = 0;
        {
            TestHome home;
            seed(home);
            whole = runAndKill(home, -1);
            QVERIFY2(whole > 0, "the export did not run to its end");
        }
        QRandomGenerator random(90);
        for (int kill = 0; kill < kKills; ++kill) {
            TestHome home;
            seed(home);
            const qint64 delay = qint64(random.bounded(double(whole)));
            QVERIFY(runAndKill(home, delay) >= 0);
            const QStringList afterKill = faults(home);
            qInfo("killed after %lld us of %lld: %d names in the outbox", delay, whole,
                  int(outboxNames(home.path(QStringLiteral("Sync"))).size()));
            QVERIFY2(afterKill.isEmpty(), qPrintable(QStringLiteral("killed after %1 us of %2: %3")
                                                         .arg(delay)
                                                         .arg(whole)
                                                         .arg(afterKill.join(QStringLiteral(", ")))));

            const QString sync = home.path(QStringLiteral("Sync"));
            catalog_edits::exportPendingAntiquePackages(DatabaseHelper::instance(), sync);
            QStringList names;
            for (int i = 0; i < kAntiques; ++i) {
                names.append(packageNameOf(i));
                QVERIFY(processed(changeUuid(i)));
            }
            names.sort();
            QCOMPARE(outboxNames(sync), names);
            QVERIFY(faults(home).isEmpty());
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestSyncOutboxKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sync_outbox_kill.moc"
