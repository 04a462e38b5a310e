/*
 * Puts the receiver under parallel load, then checks that the catalog and the image folders agree.
 * Client threads draw delivery numbers from one atomic counter, build the request for that number
 * and post it to a service on the loopback address. The number alone decides kind, identifiers and
 * image, so sending it twice repeats the same delivery. The threads only count their answers; the
 * counters, tables, journal and files are judged on the main thread after the clients have joined.
 */
#include "catalog_edits/receiver_imports.h"
#include "core/durable_file.h"
#include "database/database_helper.h"
#include "receiver_client.h"
#include "services/local_network_sync_service.h"
#include "support/test_home.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

using receiver::ImportKind;

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// The JSON text of delivery n: the four kinds in turn, each with its own identifiers and
// match keys, carrying one of the prepared images.
QByteArray deliveryBody(int n, const QByteArray &imageBase64)
{
    const QByteArray ids = "\"change_uuid\":\"load-" + QByteArray::number(n) + "\",\"record_uuid\":\"rec-"
                           + QByteArray::number(n) + "\"";
    const QByteArray picture = "{\"filename\":\"p.jpg\",\"base64\":\"" + imageBase64 + "\"}";
    switch (n % 4) {
    case 0:
        return "{" + ids + ",\"antique\":{\"title\":\"Item " + QByteArray::number(n) + "\"},\"image\":" + picture + "}";
    case 1:
        return "{" + ids + ",\"coin\":{\"series\":\"Series " + QByteArray::number(n) + "\"},\"front_image\":" + picture
               + "}";
    case 2:
        return "{" + ids + ",\"card\":{\"year\":\"1990\",\"brand\":\"Load\",\"card_number\":\"" + QByteArray::number(n)
               + "\"},\"front_image\":" + picture + "}";
    default:
        // The title is the same for all documents, yet the test expects 250 rows, so an equal
        // title must not merge two of them.
        return "{" + ids + ",\"document\":{\"title\":\"Doc\"},\"pages\":[" + picture + "]}";
    }
}

// The order of the routes must follow the cases of deliveryBody: n = 6 gives 6 % 4 = 2, a card
// body and the sports card route.
const char *routeOf(int n)
{
    static const char *routes[] = {"/sync/antique", "/sync/coin", "/sync/sports-card", "/sync/document"};
    return routes[n % 4];
}

} // namespace

// 20 clients hand over 1,000 items of 1 to 5 MB between them against the real receiver, and
// every 20th delivery is sent a second time by another client at the same moment.
class TestReceiverLoad : public QObject {
    Q_OBJECT

private slots:
    void thousandImportsFromTwentyClients()
    {
        TestHome home;
        durable_file::setFlushToDisk(false);
        LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                        QHostAddress(QHostAddress::LocalHost));
        const LocalNetworkReceiverStatus status = service.start();
        const QByteArray token = status.pairingToken.toUtf8();

        QList<QByteArray> images; // 1 to 5 MB
        QRandomGenerator random(91);
        for (int megabytes = 1; megabytes <= 5; ++megabytes) {
            // The buffer starts uninitialised; its size is a multiple of 4, so size / 4 words of
            // 32 bits cover every byte. The fixed seed gives the same images on each run.
            QByteArray bytes(megabytes * 1024 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            images.append(bytes.toBase64());
        }

        constexpr int kItems = 1000;
        constexpr int kClients = 20;
        std::atomic<int> next{0};
        std::atomic<int> stored{0};
        std::atomic<int> duplicates{0};
        std::atomic<int> failed{0};
        std::atomic<int> finished{0};
        const auto send = [&](int n) {
            const QByteArray body = deliveryBody(n, images[n % images.size()]);
            const receiver_client::Answer answer = receiver_client::run(status.port,
                                                                        {receiver_client::request("POST", routeOf(n),
                                                                                                  &token, body)});
            // A duplicate is also answered with 200, so the body has to tell the two apart. Of a
            // twin pair, either send may be the one that is stored.
            if (answer.status != 200)
                ++failed;
            else if (answer.body.contains("\"duplicate\":true"))
                ++duplicates;
            else
                ++stored;
        };
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                // next++ hands each number to one client. Each of the 20 clients stops after
                // drawing one number past 999, so the counter ends at 1020.
                for (int n = next++; n < kItems; n = next++) {
                    // The numbers 0, 20, 40 up to 980 make 50 pairs. They are multiples of 4 and
                    // of 5 as well, so each pair is an antique with the 1 MB image.
                    if (n % 20 == 0) {
                        // The same delivery from a second client, overlapping this one.
                        std::thread twin(send, n);
                        send(n);
                        twin.join();
                    } else {
                        send(n);
                    }
                }
                ++finished;
                Q_UNUSED(c)
            });
        }
        // Waiting this way keeps handling the main thread's events, which joining straight away
        // would block. The limit is ten minutes.
        QVERIFY(QTest::qWaitFor([&] { return finished.load() == kClients; }, 600000));
        for (std::thread &client : clients)
            client.join();
        durable_file::setFlushToDisk(true);

        QCOMPARE(failed.load(), 0);
        QCOMPARE(stored.load(), kItems);
        QCOMPARE(duplicates.load(), kItems / 20);
        QCOMPARE(db().scalar(QStringLiteral("PRAGMA integrity_check")).toText(), u"ok");
        // 1,000 items over four kinds make 250 rows each. If every twin were stored again,
        // antiques would hold 300.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM antiques")).integer(), kItems / 4);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM imported_coins")).integer(), kItems / 4);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_collection")).integer(), kItems / 4);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).integer(), kItems / 4);
        // 1,000 distinct identifiers here and 1,000 rows in the next check together mean that no
        // delivery was journalled twice.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT change_uuid) FROM sync_change_log")).integer(),
                 kItems);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_change_log")).integer(), kItems);

        // Every received file has its row, and every row its file.
        QSet<QString> rows;
        for (const char *sql :
             {"SELECT image_path FROM antique_images", "SELECT image_path FROM imported_coins",
              "SELECT image_path FROM sports_card_collection", "SELECT file_path FROM document_pages"})
            for (const SqlRow &row : db().rawQuery(QString::fromLatin1(sql)))
                rows.insert(row.values().first().toText());
        QSet<QString> files;
        for (ImportKind kind : {ImportKind::Antique, ImportKind::Coin, ImportKind::SportsCard, ImportKind::Document}) {
            const QDir folder(catalog_edits::ReceiverImports::folderFor(kind));
            for (const QString &name : folder.entryList(QDir::Files))
                files.insert(folder.filePath(name));
        }
        // One image per item makes 1,000 files, so a twin may not leave a second copy behind.
        QCOMPARE(files.size(), kItems);
        QCOMPARE(files, rows);
        service.stop();
    }
};

QTEST_GUILESS_MAIN(TestReceiverLoad)
#include "tst_receiver_load.moc"
