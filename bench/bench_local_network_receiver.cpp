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
// The same load runs a second time while a peer holds 1,000 silent connections to the
// receiver (it connects, sends nothing, and connects again a second after the receiver has
// closed one), and the imports per second of both runs are printed side by side: the
// connection cap, the head time limit and the place-giving of silent connections should
// cost the real clients less than 10 %.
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

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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
double g_besideSilentSeconds = 0;
double g_curlSeconds = 0;
int g_silentHeldAtEnd = 0;
qint64 g_silentConnects = 0;

constexpr int kSilentPeers = 1000;

// A peer that holds kSilentPeers connections to port that never send a byte, on a thread of
// its own: each connection the receiver closes is made again a second later.
class SilentPeers {
public:
    explicit SilentPeers(quint16 port) : m_port(port)
    {
        m_sockets.assign(kSilentPeers, -1);
        m_retryAt.assign(kSilentPeers, std::chrono::steady_clock::time_point{});
        for (int i = 0; i < kSilentPeers; ++i)
            open(i);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentPeers()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_sockets)
            if (fd >= 0)
                ::close(fd);
    }
    // How many connections the receiver has left open, and how many were made in all.
    int heldOpen() const { return m_open.load(); }
    qint64 connects() const { return m_connects.load(); }

private:
    void open(int i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) < 0 && errno != EINPROGRESS) {
            ::close(fd);
            return;
        }
        m_sockets[size_t(i)] = fd;
        ++m_connects;
    }
    void run()
    {
        pthread_setname_np(pthread_self(), "silent peers");
        std::vector<pollfd> polled;
        std::vector<int> index;
        while (!m_stop) {
            const auto now = std::chrono::steady_clock::now();
            polled.clear();
            index.clear();
            for (int i = 0; i < kSilentPeers; ++i) {
                if (m_sockets[size_t(i)] < 0 && now >= m_retryAt[size_t(i)])
                    open(i);
                if (m_sockets[size_t(i)] >= 0) {
                    polled.push_back({m_sockets[size_t(i)], POLLIN, 0});
                    index.push_back(i);
                }
            }
            m_open = int(polled.size());
            ::poll(polled.data(), polled.size(), 50);
            for (size_t k = 0; k < polled.size(); ++k) {
                if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                // The receiver closed it (or answered a time-out): drop it, connect again later.
                char sink[512];
                while (::read(polled[k].fd, sink, sizeof(sink)) > 0) {
                }
                ::close(polled[k].fd);
                m_sockets[size_t(index[k])] = -1;
                m_retryAt[size_t(index[k])] = now + std::chrono::seconds(1);
            }
        }
    }

    quint16 m_port;
    std::vector<int> m_sockets;
    std::vector<std::chrono::steady_clock::time_point> m_retryAt;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<qint64> m_connects{0};
    std::thread m_thread;
};

// One import run against a fresh receiver; answers its seconds, or -1 when an import failed.
double runImports(const std::vector<QByteArray> &bodies, bool silentPeers)
{
    LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                    QHostAddress(QHostAddress::LocalHost));
    const LocalNetworkReceiverStatus status = service.start();
    const QByteArray token = status.pairingToken.toUtf8();
    std::unique_ptr<SilentPeers> silent;
    if (silentPeers) {
        silent = std::make_unique<SilentPeers>(status.port);
        // Let the receiver take the first wave before the clients come.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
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
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (silent) {
        g_silentHeldAtEnd = silent->heldOpen();
        g_silentConnects = silent->connects();
    }
    return ok.load() == kImports ? seconds : -1;
}

void prepareCatalog(QTemporaryDir &home)
{
    StandardFolders::useRoot(home.path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.filePath(QStringLiteral("databases"))));
    DatabaseHelper::instance().resetForTesting();
    DatabaseHelper::instance().scalar(QStringLiteral("SELECT 1"));
}

std::vector<QByteArray> benchBodies()
{
    const QByteArray image = imageBase64();
    std::vector<QByteArray> bodies;
    for (int n = 0; n < kImports; ++n)
        bodies.push_back(antiqueBody(n, image));
    return bodies;
}

void BM_ReceiverImportsBesideSilentPeers(benchmark::State &state)
{
    QTemporaryDir home;
    prepareCatalog(home);
    const std::vector<QByteArray> bodies = benchBodies();
    const bool flush = bench::sizeFromEnvironment("KV_BENCH_RECEIVER_NO_FLUSH", 0) == 0;
    durable_file::setFlushToDisk(flush);
    for (auto _ : state) {
        g_besideSilentSeconds = runImports(bodies, true);
        if (g_besideSilentSeconds < 0)
            state.SkipWithError("not every import was stored beside the silent peers");
    }
    if (g_besideSilentSeconds > 0)
        state.counters["imports_per_s"] = kImports / g_besideSilentSeconds;
    state.counters["silent_held_at_end"] = g_silentHeldAtEnd;
    state.counters["silent_connects"] = double(g_silentConnects);
    durable_file::setFlushToDisk(true);
    StandardFolders::useRoot({});
}

void BM_ReceiverImports(benchmark::State &state)
{
    QTemporaryDir home;
    prepareCatalog(home);
    const std::vector<QByteArray> bodies = benchBodies();

    const bool flush = bench::sizeFromEnvironment("KV_BENCH_RECEIVER_NO_FLUSH", 0) == 0;
    durable_file::setFlushToDisk(flush);
    for (auto _ : state) {
        g_oursSeconds = runImports(bodies, false);
        if (g_oursSeconds < 0)
            state.SkipWithError("not every import was stored");
        const qint64 stored =
            DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM antiques")).integer();
        if (stored != kImports)
            state.SkipWithError("the catalog does not hold every import");
    }
    state.counters["MB_per_s"] = rate(g_oursSeconds);
    state.counters["imports_per_s"] = kImports / g_oursSeconds;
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
BENCHMARK(BM_ReceiverImportsBesideSilentPeers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The silent peers' 1,000 sockets live in this process beside the receiver's own.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < 4096) {
        descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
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
    if (g_oursSeconds > 0 && g_besideSilentSeconds > 0) {
        const double alone = kImports / g_oursSeconds;
        const double beside = kImports / g_besideSilentSeconds;
        std::printf("bench_local_network_receiver: %.1f imports/s beside %d silent connections (%d held open at "
                    "the end, %lld connects) against %.1f imports/s without them: %.0f %% (target: within 10 %%) "
                    "%s\n",
                    beside, kSilentPeers, g_silentHeldAtEnd, static_cast<long long>(g_silentConnects), alone,
                    100.0 * beside / alone, beside >= 0.9 * alone ? "meets the target" : "MISSES the target");
    }
    return 0;
}
