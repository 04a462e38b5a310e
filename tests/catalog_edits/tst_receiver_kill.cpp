// Kill test of the local network receiver: a child process runs the real receiver while
// clients hand it a stream of antiques, coins (with back images), sports cards and
// documents of several pages, and the child is killed with SIGKILL at a random point. The
// start's tidy-up then runs, after which the receiver's folders hold no file that no row
// names, no partial write file and no mark of a delivery under way, while every received
// row still has its files.
//
// The seed of the kill points is printed; KV_KILL_SEED replays a run.

#include "catalog_edits/receiver_imports.h"
#include "core/clock.h"
#include "core/durable_file.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "receiver_client.h"
#include "services/local_network_sync_service.h"
#include "support/kill_seed.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using receiver::ImportKind;

constexpr int kDeliveries = 160;
constexpr int kClients = 6;
constexpr int kKills = 6;

const ImportKind kKinds[] = {ImportKind::Antique, ImportKind::Coin, ImportKind::SportsCard, ImportKind::Document};

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Delivery n: the four kinds in turn, each item of its own (no delivery matches another's
// row), images of 200 to 600 KiB.
QByteArray deliveryBody(int n)
{
    QByteArray bytes(200 * 1024 + (n % 5) * 100 * 1024, char('a' + n % 26));
    bytes.append(QByteArray::number(n));
    const QByteArray picture = "{\"filename\":\"p.jpg\",\"base64\":\"" + bytes.toBase64() + "\"}";
    const QByteArray ids = "\"change_uuid\":\"kill-" + QByteArray::number(n) + "\",\"record_uuid\":\"rec-"
                           + QByteArray::number(n) + "\"";
    const QByteArray number = QByteArray::number(n);
    switch (n % 4) {
    case 0:
        return "{" + ids + ",\"antique\":{\"title\":\"Item " + number + "\"},\"image\":" + picture + "}";
    case 1:
        return "{" + ids + ",\"coin\":{\"series\":\"Series " + number + "\"},\"front_image\":" + picture
               + ",\"back_image\":" + picture + "}";
    case 2:
        return "{" + ids + ",\"card\":{\"year\":\"1990\",\"brand\":\"Kill\",\"card_number\":\"" + number
               + "\"},\"front_image\":" + picture + ",\"back_image\":" + picture + "}";
    default:
        return "{" + ids + ",\"document\":{\"title\":\"Doc " + number + "\"},\"pages\":[" + picture + "," + picture
               + "," + picture + "]}";
    }
}

const char *routeOf(int n)
{
    static const char *routes[] = {"/sync/antique", "/sync/coin", "/sync/sports-card", "/sync/document"};
    return routes[n % 4];
}

// The child: serves the catalog of the home at root until it is killed.
int runChild(const QString &root)
{
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(QDir(root).filePath(QStringLiteral("databases"))));
    durable_file::setFlushToDisk(false);
    db().database();
    LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                    QHostAddress(QHostAddress::LocalHost));
    const LocalNetworkReceiverStatus status = service.start();
    std::printf("%u %s\n", unsigned(status.port), qPrintable(status.pairingToken));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void letGoOfTheCatalog()
{
    db().resetForTesting();
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
}

// Starts the child, sends the deliveries from kClients clients and kills the child after
// delay microseconds (or lets every delivery finish when delay is negative, then ends the
// child). Answers how long the deliveries ran, or -1 when the child did not start.
qint64 runAndKill(const TestHome &home, qint64 delayMicros, int *answered)
{
    letGoOfTheCatalog();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), home.root()});
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        return -1;
    const QList<QByteArray> line = child.readLine().trimmed().split(' ');
    if (line.size() != 2)
        return -1;
    const quint16 port = quint16(line[0].toUInt());
    const QByteArray token = line[1];

    std::atomic<int> next{0};
    std::atomic<int> ok{0};
    std::atomic<bool> stop{false};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int n = next++; n < kDeliveries && !stop; n = next++) {
                const receiver_client::Answer answer = receiver_client::run(
                    port, {receiver_client::request("POST", routeOf(n), &token, deliveryBody(n))});
                if (answer.status == 200)
                    ++ok;
                else if (answer.status == 0)
                    return; // the child is gone
            }
        });
    if (delayMicros >= 0) {
        QThread::usleep(quint64(delayMicros));
        child.kill(); // SIGKILL
        stop = true;
    }
    for (std::thread &client : clients)
        client.join();
    const qint64 ran = timer.nsecsElapsed() / 1000;
    if (delayMicros < 0)
        child.kill();
    child.waitForFinished(30000);
    *answered = ok.load();
    return ran;
}

QStringList hiddenFiles()
{
    QStringList found;
    for (const ImportKind kind : kKinds) {
        const QDir folder(catalog_edits::ReceiverImports::folderFor(kind));
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(QLatin1Char('.')))
                found.append(name);
    }
    return found;
}

// What is wrong with the receiver's folders and the catalog: a received file that no row
// names (a back image is named in its coin's or card's notes), or a row whose file is missing.
QStringList faults()
{
    QStringList found = hiddenFiles();
    QSet<QString> named;
    const auto add = [&](const char *sql) {
        for (const SqlRow &row : db().rawQuery(QString::fromLatin1(sql)))
            named.insert(row.text(u"path"));
    };
    add("SELECT image_path AS path FROM antique_images");
    add("SELECT image_path AS path FROM imported_coins");
    add("SELECT image_path AS path FROM sports_card_collection");
    add("SELECT file_path AS path FROM documents");
    if (!db().rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'document_pages'")).isEmpty())
        add("SELECT file_path AS path FROM document_pages");
    for (const char *table : {"imported_coins", "sports_card_collection"}) {
        for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT notes FROM %1").arg(QLatin1String(table))))
            for (const QString &line : row.text(u"notes").split(QLatin1Char('\n')))
                if (line.startsWith(u"Back image: "))
                    named.insert(line.mid(12));
    }
    QSet<QString> onDisk;
    for (const ImportKind kind : kKinds) {
        const QDir folder(catalog_edits::ReceiverImports::folderFor(kind));
        for (const QString &name : folder.entryList(QDir::Files))
            onDisk.insert(folder.filePath(name));
    }
    for (const QString &path : onDisk)
        if (!named.contains(path))
            found.append(QStringLiteral("no row: ") + QFileInfo(path).fileName());
    for (const QString &path : named)
        if (!onDisk.contains(path))
            found.append(QStringLiteral("missing file: ") + path);
    return found;
}

qint64 receivedRows()
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_change_log")).integer();
}

} // namespace

class TestReceiverKill : public QObject {
    Q_OBJECT

private slots:
    void aKilledReceiverLeavesNoFileWithoutARow()
    {
        int answered = 0;
        qint64 whole = 0;
        {
            TestHome home;
            whole = runAndKill(home, -1, &answered);
            QVERIFY2(whole > 0, "the receiver did not start");
            QCOMPARE(answered, kDeliveries);
            QVERIFY(faults().isEmpty());
        }
        const quint32 seed = kill_seed::seed();
        QRandomGenerator random(seed);
        int leftoversSeen = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            TestHome home;
            const qint64 delay = qint64(random.bounded(double(whole)));
            QVERIFY(runAndKill(home, delay, &answered) >= 0);
            const int marks = int(hiddenFiles().size());
            // The next start tidies up as the program's start does.
            const auto leftovers = catalog_edits::ReceiverImports::removeInterruptedDeliveries(db(),
                                                                                               Clock::microseconds());
            leftoversSeen += leftovers.removedFiles + leftovers.removedPartial;
            qInfo("killed after %lld us of %lld: %d answered, %lld journalled, %d hidden files; removed %d files "
                  "and %d partial files, %d deliveries had reached the catalog",
                  delay, whole, answered, receivedRows(), marks, leftovers.removedFiles, leftovers.removedPartial,
                  leftovers.settled);
            const QStringList found = faults();
            QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("KV_KILL_SEED=%1, kill %2: %3")
                                                     .arg(seed)
                                                     .arg(kill)
                                                     .arg(found.join(QStringLiteral(", ")))));
            QVERIFY(receivedRows() >= answered);
        }
        qInfo("%d leftovers removed over %d kills", leftoversSeen, kKills);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestReceiverKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_receiver_kill.moc"
