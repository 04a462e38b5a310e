// Throughput of the local network receiver over loopback: antique imports carrying a 1 MB
// image each (about 1.4 MB of JSON), sent by 4 clients at once to the real receiver, which
// reads each body, decodes it, writes the image file (flushed to the disk) and stores the
// antique with its journal entry in one transaction.
//
// Beside it, the baseline: a plain `curl` uploading the same request bodies to a bare
// QTcpServer sink on the same machine, which reads each body to its end and answers 200,
// so the ratio shows what the receiver costs over moving the bytes. Both sides report the
// rate in megabytes of image per second; the target is at least 80 MB/s.
//
// KV_BENCH_RECEIVER_NO_FLUSH=1 writes the image files without flushing them to the disk, to
// tell the disk's syncs from the receiver's own work on a busy machine (the target is for
// the flushed path users get).

#include "bench_report.h"

#include "catalog_edits/receiver_imports.h"
#include "core/durable_file.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "services/local_network_sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kImageBytes = 1024 * 1024;
const int kImports = bench::sizeFromEnvironment("KV_BENCH_RECEIVER_IMPORTS", 96);
constexpr int kClients = 4;

QByteArray imageBase64()
{
    QByteArray bytes(kImageBytes, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64();
}

QByteArray antiqueBody(int n, const QByteArray &image)
{
    return "{\"change_uuid\":\"bench-" + QByteArray::number(n) + "\",\"record_uuid\":\"r-" + QByteArray::number(n)
           + "\",\"antique\":{\"title\":\"Bench\"},\"image\":{\"filename\":\"p.jpg\",\"base64\":\"" + image + "\"}}";
}

// One blocking POST; true for a 200 answer.
bool post(quint16 port, const QByteArray &token, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return false;
    socket.write("POST /sync/antique HTTP/1.1\r\nHost: 127.0.0.1\r\nx-keldmark-pairing-token: " + token
                 + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(30000)) {
    }
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(60000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 200") && answer.contains("\"antique_id\"");
}

// Rate in MB of image per second.
double rate(double seconds)
{
    return kImports * (double(kImageBytes) / 1e6) / seconds;
}

double g_oursSeconds = 0;
double g_curlSeconds = 0;

void BM_ReceiverImports(benchmark::State &state)
{
    QTemporaryDir home;
    StandardFolders::useRoot(home.path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.filePath(QStringLiteral("databases"))));
    DatabaseHelper::instance().scalar(QStringLiteral("SELECT 1"));
    const QByteArray image = imageBase64();
    std::vector<QByteArray> bodies;
    for (int n = 0; n < kImports; ++n)
        bodies.push_back(antiqueBody(n, image));

    const bool flush = bench::sizeFromEnvironment("KV_BENCH_RECEIVER_NO_FLUSH", 0) == 0;
    durable_file::setFlushToDisk(flush);
    for (auto _ : state) {
        LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                        QHostAddress(QHostAddress::LocalHost));
        const LocalNetworkReceiverStatus status = service.start();
        const QByteArray token = status.pairingToken.toUtf8();
        std::atomic<int> next{0};
        std::atomic<int> ok{0};
        std::atomic<int> done{0};
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                pthread_setname_np(pthread_self(), "bench client");
                for (int n = next++; n < kImports; n = next++)
                    ok += post(status.port, token, bodies[size_t(n)]) ? 1 : 0;
                ++done;
                QMetaObject::invokeMethod(
                    qApp, [] {}, Qt::QueuedConnection); // wakes the loop below
            });
        // The receiver's thread waits for events as the program's event loop does.
        while (done.load() < kClients)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (std::thread &client : clients)
            client.join();
        g_oursSeconds = timer.nsecsElapsed() / 1e9;
        if (ok.load() != kImports)
            state.SkipWithError("not every import was stored");
        const qint64 stored =
            DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM antiques")).integer();
        if (stored != kImports)
            state.SkipWithError("the catalog does not hold every import");
    }
    state.counters["MB_per_s"] = rate(g_oursSeconds);
    state.SetLabel(flush ? "files flushed" : "files not flushed");
    durable_file::setFlushToDisk(true);
    StandardFolders::useRoot({});
}

// The baseline: curl uploads the same bodies to a sink that only reads them.
void BM_CurlToBareSink(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString bodyPath = folder.filePath(QStringLiteral("body.json"));
    {
        QFile file(bodyPath);
        file.open(QIODevice::WriteOnly);
        file.write(antiqueBody(0, imageBase64()));
    }
    for (auto _ : state) {
        QTcpServer sink;
        sink.listen(QHostAddress::LocalHost, 0);
        std::atomic<int> answered{0};
        QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&] {
            while (QTcpSocket *socket = sink.nextPendingConnection()) {
                auto *head = new QByteArray;
                auto *remaining = new qint64(-1);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, &answered] {
                    while (socket->bytesAvailable() > 0) {
                        const QByteArray chunk = socket->read(256 * 1024);
                        if (*remaining < 0) {
                            head->append(chunk);
                            const qsizetype end = head->indexOf("\r\n\r\n");
                            if (end < 0)
                                continue;
                            const qsizetype at = head->toLower().indexOf("content-length:");
                            const qint64 length =
                                head->mid(at + 15, head->indexOf('\r', at) - at - 15).trimmed().toLongLong();
                            *remaining = length - (head->size() - end - 4);
                        } else {
                            *remaining -= chunk.size();
                        }
                        if (*remaining == 0) {
                            socket->write(
                                "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}");
                            socket->disconnectFromHost();
                            ++answered;
                        }
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] {
                    delete head;
                    delete remaining;
                    socket->deleteLater();
                });
            }
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/sync/antique").arg(sink.serverPort());
        QElapsedTimer timer;
        timer.start();
        std::vector<QProcess *> curls;
        for (int c = 0; c < kClients; ++c) {
            // "Expect:" off: curl would wait a second for a 100 Continue that the sink never sends.
            QStringList arguments{QStringLiteral("-s"),        QStringLiteral("-o"),
                                  QStringLiteral("/dev/null"), QStringLiteral("-H"),
                                  QStringLiteral("Expect:"),   QStringLiteral("--data-binary"),
                                  QLatin1Char('@') + bodyPath};
            for (int n = c; n < kImports; n += kClients)
                arguments.append(url);
            auto *curl = new QProcess;
            curl->start(QStringLiteral("curl"), arguments);
            curls.push_back(curl);
        }
        bool running = true;
        while (running) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            running = false;
            for (QProcess *curl : curls)
                running = running || curl->state() != QProcess::NotRunning;
        }
        g_curlSeconds = timer.nsecsElapsed() / 1e9;
        for (QProcess *curl : curls)
            delete curl;
        if (answered.load() != kImports)
            state.SkipWithError("the sink did not read every upload");
    }
    state.counters["MB_per_s"] = rate(g_curlSeconds);
}

BENCHMARK(BM_CurlToBareSink)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReceiverImports)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printBaseline("bench_local_network_receiver",
                         "curl uploading the same bodies to a bare QTcpServer sink that only reads them");
    if (g_oursSeconds > 0 && g_curlSeconds > 0) {
        const double ours = rate(g_oursSeconds);
        const double curl = rate(g_curlSeconds);
        std::printf("bench_local_network_receiver: %.1f MB/s of 1 MB images (target: at least 80 MB/s) %s; "
                    "curl to a bare sink %.1f MB/s, ratio %.2f\n",
                    ours, ours >= 80 ? "meets the target" : "MISSES the target", curl, curl / ours);
    }
    return 0;
}
