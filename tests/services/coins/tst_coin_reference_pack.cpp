/*
 * Checks installing, downloading and removing a pack of coin images, with a focus on what is on
 * disk after a failure. A test writes a ZIP with writeZip, passes it to installFromZip or serves
 * it from a local HTTP server to downloadAndInstall, and then compares the whole pack folder with
 * tree(). Refusal tests first install a one-file old pack and afterwards require that same file
 * and no staging folder. Each test works under a TestHome that init() creates and cleanup() drops.
 * Downloads run on a second thread, because the servers answer from the test's own event loop.
 */
#include "core/errors.h"
#include "core/preferences.h"
#include "services/capped_reply_reader.h"
#include "services/coins/coin_reference_pack.h"
#include "support/fake_http_server.h"
#include "support/test_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <thread>

namespace pack = coin_reference_pack;

namespace {

// Describes one archive member for writeZip. Tests list only the fields they need, so a plain
// entry is just a name and its bytes.
struct Entry {
    QString name;
    QByteArray bytes;
    // A stored entry appears byte for byte in the archive. refusesADamagedEntry needs that to find
    // its content, and failedDownloadKeepsTheOldPack needs it to keep the archive large.
    bool stored = false;  // no compression
    quint32 unixMode = 0; // e.g. 0120777 for a link
};

// Writes the entries in the order given, which installsImagesFlat relies on when two names
// collide. Names are written unchanged, including backslashes and "..".
void writeZip(const QString &path, const QList<Entry> &entries)
{
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const Entry &entry : entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(entry.name);
        // The Unix mode belongs in the upper 16 bits of the external attributes, so 0120777, which
        // is 0xA1FF, is stored as 0xA1FF0000.
        if (entry.unixMode)
            info.externalAttr = entry.unixMode << 16;
        QVERIFY(file.open(QIODevice::WriteOnly, info, nullptr, 0, entry.stored ? 0 : Z_DEFLATED,
                          entry.stored ? 0 : Z_BEST_COMPRESSION));
        QCOMPARE(file.write(entry.bytes), qint64(entry.bytes.size()));
        file.close();
        // Checked after close(), since closing is what finishes the entry and can still fail.
        QCOMPARE(file.getZipError(), 0);
    }
    // Closing writes the archive's directory; without it the file could not be read as a ZIP.
    zip.close();
}

// The "<missing>" marker keeps a file that cannot be opened apart from one that is empty.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below folder, as relative path -> bytes.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are included so that a leftover dot file would also break the
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys keep their subfolder, so an image unpacked to "cents/A.PNG" would not match an
        // expected "A.PNG".
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

// Turns a thrown error into its message and returns a null string when the work succeeds. Tests
// can then look at the disk after the failure.
QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// Answers one request with headers that announce more than it sends, then hangs up.
class CutOffServer : public QObject {
public:
    explicit CutOffServer(QByteArray part, qint64 announced) : m_part(std::move(part)), m_announced(announced)
    {
        // Port 0 lets the system choose a free port, which baseUrl() reads back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request is read and dropped, because the answer is the same whatever was
                // asked.
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: "
                              + QByteArray::number(m_announced) + "\r\n\r\n" + m_part);
                socket->flush();
                // disconnectFromHost() sends what is still queued before it closes, so the client
                // receives all of the part and then the end of the stream, short of the announced
                // length.
                socket->disconnectFromHost();
            });
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_part;
    qint64 m_announced;
};

// Runs the download on a worker thread, as the page does, while this thread serves.
QString downloadAndInstallFailure(const QUrl &url, const QString &packFolder, const pack::Limits &limits,
                                  int *count = nullptr)
{
    QString failure;
    bool done = false;
    int installed = 0;
    // The lambda holds references to this function's locals, so the thread has to be joined before
    // the function returns.
    std::thread worker([&] {
        // failureOf sits inside the thread because an exception that leaves a thread's function
        // ends the whole program.
        failure = failureOf([&] { installed = pack::downloadAndInstall(url, packFolder, limits); });
        done = true;
    });
    // qWait runs the event loop, which lets the servers on this thread answer. Joining straight
    // away would block them, and the download would wait for a reply that cannot come.
    while (!done)
        QTest::qWait(5);
    worker.join();
    // Stays 0 when the download throws, since installed is only assigned on success.
    if (count)
        *count = installed;
    return failure;
}

} // namespace

// Registers the types so that they can be used as test table columns and fetched with QFETCH. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<Entry>)
Q_DECLARE_METATYPE(coin_reference_pack::Limits)

class TestCoinReferencePack : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Only a path after init(); installOldPack creates the folder itself.
    QString m_pack;

    QString zipPath(const QString &name) const { return m_home->path(name); }

    // An earlier pack that a failed install must leave alone.
    void installOldPack()
    {
        QDir().mkpath(m_pack);
        QFile file(QDir(m_pack).filePath(QStringLiteral("old_cent.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Comparing the whole tree catches a lost old file as well as a new one that slipped in. The
    // staging folder lies beside the pack, where the tree cannot show it, and is checked
    // separately.
    void verifyOldPackKept()
    {
        QCOMPARE(tree(m_pack), (QMap<QString, QByteArray>{{QStringLiteral("old_cent.png"), QByteArray("old")}}));
        QVERIFY(!QFileInfo::exists(pack::locationsFor(m_pack).stagingFolder));
    }

private slots:
    // Runs before each test and before each row of a table, so files from one case are not there
    // for the next.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_pack = m_home->path(QStringLiteral("Local/Keldmark Veyra/Packages/Coins/series"));
    }
    void cleanup() { m_home.reset(); }

    void locationsLieBesideThePack()
    {
        // Only path text is compared, so the folder does not need to exist. Both working paths are
        // siblings of the pack, not inside it.
        const pack::Locations where = pack::locationsFor(QStringLiteral("/data/Coins/series"));
        QCOMPARE(where.stagingFolder, QStringLiteral("/data/Coins/series_installing"));
        QCOMPARE(where.downloadFile, QStringLiteral("/data/Coins/coin-reference-1.0-downloading.zip"));
    }

    // Covers a successful install over an existing pack. Folders in entry names are dropped, and
    // the old file must be gone because the new pack replaces the old one instead of merging with
    // it.
    void installsImagesFlat()
    {
        installOldPack();
        // Four entries count as images: the upper-case extension, the name with backslashes and
        // stray spaces, and both nickels. The text file and the bare folder entry are passed over.
        writeZip(zipPath(QStringLiteral("pack.zip")), {{QStringLiteral("series/cents/A.PNG"), "cent"},
                                                       {QStringLiteral("readme.txt"), "words"},
                                                       {QStringLiteral("series\\dimes\\ dime.webp "), "dime"},
                                                       {QStringLiteral("series/empty/"), ""},
                                                       {QStringLiteral("a/nickel.jpg"), "first"},
                                                       {QStringLiteral("b/nickel.jpg"), "second"}});
        const int count = pack::installFromZip(zipPath(QStringLiteral("pack.zip")), m_pack);
        // Both nickels count, the later one stays.
        QCOMPARE(count, 4);
        QCOMPARE(tree(m_pack), (QMap<QString, QByteArray>{{QStringLiteral("A.PNG"), "cent"},
                                                          {QStringLiteral("dime.webp"), "dime"},
                                                          {QStringLiteral("nickel.jpg"), "second"}}));
        QVERIFY(!QFileInfo::exists(pack::locationsFor(m_pack).stagingFolder));
    }

    // Each row is an archive that must be refused, with a part of the expected message. Rows using
    // the standard limits are refused for their contents, the later ones for their size.
    void refusesAndKeepsTheOldPack_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<pack::Limits>("limits");
        QTest::addColumn<QString>("message");
        const pack::Limits standard;
        QTest::newRow("text only") << QList<Entry>{{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b/c.csv"), "c"}}
                                   << standard
                                   << QStringLiteral("This ZIP does not contain any supported coin reference images.");
        // A good image comes first, so the refusal must also leave nothing of it behind.
        QTest::newRow("climbs out") << QList<Entry>{{QStringLiteral("ok.png"), "ok"}, {QStringLiteral("../x.png"), "x"}}
                                    << standard << QStringLiteral("leaves its folder");
        // Read as folders, this goes into "a", back out, and then one level above the start, so
        // the backslashes have to be treated as separators.
        QTest::newRow("climbs out with backslashes") << QList<Entry>{{QStringLiteral("a\\..\\..\\x.png"), "x"}}
                                                     << standard << QStringLiteral("leaves its folder");
        QTest::newRow("absolute") << QList<Entry>{{QStringLiteral("/tmp/x.png"), "x"}} << standard
                                  << QStringLiteral("leaves its folder");
        QTest::newRow("drive") << QList<Entry>{{QStringLiteral("C:/x.png"), "x"}} << standard
                               << QStringLiteral("leaves its folder");
        // The entry has an image name, so its extension does not rule it out and the link mode has
        // to be noticed.
        QTest::newRow("link") << QList<Entry>{{QStringLiteral("x.png"), "/etc/passwd", false, 0120777}} << standard
                              << QStringLiteral("holds a link");
        pack::Limits ratio;
        ratio.maxInflationRatio = 10;
        // Four megabytes of zeros deflate to a few kilobytes, far beyond the allowed ratio of 10.
        QTest::newRow("inflates past its compressed size")
            << QList<Entry>{{QStringLiteral("bomb.png"), QByteArray(4 * 1024 * 1024, '\0')}} << ratio
            << QStringLiteral("more than its compressed size allows");
        pack::Limits entry;
        entry.maxEntryBytes = 1024 * 1024;
        QTest::newRow("entry past the cap")
            << QList<Entry>{{QStringLiteral("big.png"), QByteArray(2 * 1024 * 1024, 'x')}} << entry
            << QStringLiteral("is larger than 1 MB");
        pack::Limits total;
        total.maxTotalBytes = 3 * 1024 * 1024;
        // Each image is 2 MB and under the 3 MB limit by itself; only the sum of 4 MB exceeds it.
        QTest::newRow("total past the cap") << QList<Entry>{{QStringLiteral("a.png"), QByteArray(2 * 1024 * 1024, 'a')},
                                                            {QStringLiteral("b.png"), QByteArray(2 * 1024 * 1024, 'b')}}
                                            << total << QStringLiteral("unpacks to more than 3 MB");
    }
    void refusesAndKeepsTheOldPack()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(pack::Limits, limits);
        QFETCH(QString, message);
        installOldPack();
        const QString zip = zipPath(QStringLiteral("bad.zip"));
        writeZip(zip, entries);
        // Taken after the archive is written, so the archive itself does not count as a change.
        const QStringList before = QDir(m_home->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString failure = failureOf([&] { pack::installFromZip(zip, m_pack, limits); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
        verifyOldPackKept();
        // Nothing was written beside the pack or the home's top.
        QCOMPARE(QDir(m_home->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // A file named "../x.png" would land in this folder if it were unpacked, as would a
        // forgotten staging folder.
        QCOMPARE(QDir(QFileInfo(m_pack).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("series")});
    }

    void refusesADamagedEntry()
    {
        installOldPack();
        const QString zip = zipPath(QStringLiteral("damaged.zip"));
        const QByteArray content("COIN-IMAGE-BYTES-0123456789");
        // Stored without compression, so the search below can find the content in the raw archive.
        writeZip(zip, {{QStringLiteral("cent.png"), content, true}});
        QByteArray bytes = readBytes(zip);
        const qsizetype at = bytes.indexOf(content);
        // The position is also above 0 in a good archive, because an entry's header comes before
        // its data.
        QVERIFY(at > 0);
        // Replaces the "N" of "COIN" and keeps the length, so sizes and offsets still agree and
        // only the checksum can reveal the change.
        bytes[at + 3] = 'X';
        QFile file(zip);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closed before the install, so that the changed bytes are on disk when the archive is
        // opened.
        file.close();
        const QString failure = failureOf([&] { pack::installFromZip(zip, m_pack); });
        QVERIFY2(failure.contains(QStringLiteral("checksum")), qPrintable(failure));
        verifyOldPackKept();
    }

    void refusesAFileThatIsNoZip()
    {
        installOldPack();
        const QString zip = m_home->writeFile(QStringLiteral("not.zip"), "plain text");
        // Any message will do here; what counts is that the install fails and the old pack
        // survives.
        QVERIFY(!failureOf([&] { pack::installFromZip(zip, m_pack); }).isEmpty());
        verifyOldPackKept();
    }

    void downloadUrlFollowsThePreference()
    {
        // The default has to be checked before the preference is set below. That base address ends
        // in a slash, and the result must not contain a double one.
        QCOMPARE(pack::downloadUrl().toString(),
                 QStringLiteral("https://downloads.keldmarkveyra.com/packs/coin-reference-1.0.zip"));
        PreferencesStore::instance().setString(QString::fromLatin1(pack::kBaseUrlKey),
                                               QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(pack::downloadUrl().toString(), QStringLiteral("http://127.0.0.1:9/packs/coin-reference-1.0.zip"));
    }

    void downloadsAndInstalls()
    {
        installOldPack();
        writeZip(zipPath(QStringLiteral("served.zip")), {{QStringLiteral("coins/cent.png"), "cent"}});
        // The handler refers to these bytes, so they are declared before the server and outlive
        // it.
        const QByteArray served = readBytes(zipPath(QStringLiteral("served.zip")));
        FakeHttpServer server;
        server.setHandler([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Answer answer;
            answer.body = served;
            answer.contentType = "application/zip";
            return answer;
        });
        int count = 0;
        const QString failure = downloadAndInstallFailure(QUrl(server.baseUrl() + QLatin1String(pack::kDownloadPath)),
                                                          m_pack, {}, &count);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(count, 1);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
        QCOMPARE(server.requests().first().url.path(), QStringLiteral("/packs/coin-reference-1.0.zip"));
        // The old file is gone here as well: a finished download replaces the pack just as a local
        // install does.
        QCOMPARE(tree(m_pack), (QMap<QString, QByteArray>{{QStringLiteral("cent.png"), "cent"}}));
        QVERIFY(!QFileInfo::exists(pack::locationsFor(m_pack).downloadFile));
    }

    // The kind picks the failure to stage: 0 answers with status 404, 1 hangs up early, 2 never
    // stops sending, and 3 sends a valid ZIP without images.
    void failedDownloadKeepsTheOldPack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 0 << QStringLiteral("Download failed with HTTP 404.");
        QTest::newRow("cut off") << 1 << QStringLiteral("cut off");
        QTest::newRow("past the cap") << 2 << CappedReplyReader::tooLargeMessage();
        QTest::newRow("no images") << 3
                                   << QStringLiteral("This ZIP does not contain any supported coin reference images.");
    }
    void failedDownloadKeepsTheOldPack()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        installOldPack();
        // Stored, the archive is larger than 40,000 bytes, so its first 1000 are truly a part.
        // Compressed, the repeated letter would shrink below 1000 and nothing would be cut off.
        writeZip(zipPath(QStringLiteral("served.zip")), {{QStringLiteral("cent.png"), QByteArray(40000, 'c'), true}});
        const QByteArray served = readBytes(zipPath(QStringLiteral("served.zip")));
        writeZip(zipPath(QStringLiteral("text.zip")), {{QStringLiteral("a.txt"), "a"}});
        const QByteArray textOnly = readBytes(zipPath(QStringLiteral("text.zip")));
        FakeHttpServer server;
        // Announces the full size but holds only the first 1000 bytes. It is created for every
        // kind and used only for kind 1.
        CutOffServer cutOff(served.left(1000), served.size());
        pack::Limits limits;
        server.setHandler([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Answer answer;
            answer.contentType = "application/zip";
            if (kind == 0) {
                answer.status = 404;
                answer.body = "missing";
            } else if (kind == 2) {
                answer.endless = true;
            } else {
                answer.body = textOnly;
            }
            return answer;
        });
        // The endless answer needs a small cap to be stopped soon; the other kinds keep the
        // standard limits so that this cap cannot cause their failure.
        if (kind == 2)
            limits.maxDownloadBytes = 256 * 1024;
        const QString base = kind == 1 ? cutOff.baseUrl() : server.baseUrl();
        const QString failure = downloadAndInstallFailure(QUrl(base + QLatin1String(pack::kDownloadPath)), m_pack,
                                                          limits);
        QVERIFY2(failure.contains(message), qPrintable(failure));
        verifyOldPackKept();
        // The partial download must be gone as well. It lies beside the pack, where
        // verifyOldPackKept does not look.
        QVERIFY(!QFileInfo::exists(pack::locationsFor(m_pack).downloadFile));
    }

    // Removing has to work twice in a row, so a caller does not need to check first whether a pack
    // is installed.
    void removesThePack()
    {
        installOldPack();
        pack::removePack(m_pack);
        QVERIFY(!QFileInfo::exists(m_pack));
        pack::removePack(m_pack); // nothing there: no failure
    }
};

QTEST_GUILESS_MAIN(TestCoinReferencePack)
#include "tst_coin_reference_pack.moc"
