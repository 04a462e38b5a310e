#include "core/errors.h"
#include "services/google_drive_browser_service.h"
#include "services/google_drive_client.h"
#include "support/bounded_child.h"
#include "support/fake_google_drive.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>
#include <QTextStream>
#include <QUrlQuery>

#include <atomic>
#include <thread>

namespace {

// The comparison alone: the service's own scan over a listing.
class ScanOnly final : public GoogleDriveBrowserService {
public:
    // Only there so the class can be created; the tests hand their listing straight to
    // scanCloudDuplicates().
    GoogleDriveBrowseResult browse(TextCallback, TextCallback) override { return {}; }
};

// Builds one listing entry. The size is text, as in the item type itself, and only one parent is
// set; a test that needs a second one adds it afterwards.
GoogleDriveItem item(const QString &id, const QString &name, const QString &parent, const QString &mime,
                     const QString &size = {}, const QString &md5 = {}, const QString &link = {})
{
    GoogleDriveItem result;
    result.id = id;
    result.name = name;
    result.parents = {parent};
    result.mimeType = mime;
    result.size = size;
    result.md5Checksum = md5;
    result.webViewLink = link;
    return result;
}

QString md5Of(const QByteArray &bytes)
{
    // Gives lower-case hex digits. One item below uses the upper-case form on purpose.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// What the listing of a child process may take beyond what it maps at its start: the
// listing's own bound of items with room for the network layer's threads.
constexpr qint64 kListingBudget = 1024ll * 1024 * 1024;

// The child's part of the endless listing: a browse with the product's bounds against the
// test's stand-in at the given address, in a bounded address space. Prints the outcome
// and the peak resident memory.
int listInBoundedChild(const QStringList &arguments)
{
    // The exit code tells the parent how far the child got: 2 when it couldn't be set up, 3 when
    // memory ran out, and 0 when the browse ended, be it with a listing or with an error.
    if (arguments.size() != 1)
        return 2;
    TestHome home;
    auto &preferences = PreferencesStore::instance();
    preferences.setString(QString::fromLatin1(GoogleDriveClient::kApiBaseUrlKey), arguments.at(0));
    preferences.setString(QString::fromLatin1(GoogleDriveClient::kTokenUrlKey), arguments.at(0) + "/token");
    preferences.setString(QString::fromLatin1(GoogleDriveClient::kClientIdKey), QStringLiteral("test-client"));
    auto secrets = std::make_shared<FakeSecureStorage>();
    // With a refresh token already stored, the browse signs in without asking for a browser, which
    // the child couldn't answer.
    secrets->write(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey),
                   QString::fromLatin1(FakeGoogleDrive::kRefreshToken));
    NativePluginRegistry::instance().add(secrets);
    // Set last, right before the browse, so that the budget is spent on the listing and not on the
    // preparation.
    if (!bounded_child::limitAddressSpace(kListingBudget))
        return 2;
    QTextStream out(stdout);
    try {
        const GoogleDriveBrowseResult result = GoogleDriveClient().browse({}, {});
        out << "listed " << result.items.size() << "\n";
    } catch (const std::bad_alloc &) {
        // This handler has to come before the general one. std::bad_alloc is a std::exception too,
        // and would otherwise be printed as an ordinary error with exit code 0.
        out << "out of memory\n";
        return 3;
    } catch (const std::exception &error) {
        // An error is the outcome the parent waits for, so the exit code stays 0 and the parent
        // compares this line of text instead.
        out << "error: " << QString::fromUtf8(error.what()) << "\n";
    }
    // Always the second line, after the outcome; the parent picks its lines by position.
    out << "peak " << bounded_child::peakResidentBytes() << "\n";
    return 0;
}

// Runs a browse on a thread of its own while this thread serves the stand-in; the failure
// text, or none.
std::optional<QString> browseOff(GoogleDriveClient &client, GoogleDriveClient::TextCallback status = {},
                                 const std::function<void()> &whileWaiting = {})
{
    // Written by the worker only, and read here after join(), so it needs no lock. The done flag
    // is read while the worker still runs and must be atomic.
    std::optional<QString> failure;
    std::atomic_bool done = false;
    std::thread worker([&] {
        try {
            client.browse({}, status);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        done = true;
    });
    // Runs on this thread once the worker has started, so a test can step in during the browse,
    // for instance to cancel it.
    if (whileWaiting)
        whileWaiting();
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, test_waits::limitMs(30000));
    // Without the cancel, join() could wait for a browse that never ends by itself.
    if (!finished)
        client.cancel();
    worker.join();
    // The text "no end" keeps a timeout apart from success, which is no value, and from a failure
    // message of the client.
    return finished ? failure : std::optional<QString>(QStringLiteral("no end"));
}

} // namespace

class TestGoogleDrive : public QObject {
    Q_OBJECT

private slots:
    void scanMatchesBySizeAndMd5();
    void scanProgress();
    void webLinks_data();
    void webLinks();
    void missingClientId();
    void browseListsEveryPage();
    void signInInTheBrowser();
    void refusedRefreshToken();
    void listingBounds_data();
    void listingBounds();
    void listingCancel_data();
    void listingCancel();
    void endlessListingStaysBounded();
    void tokenLifetimes_data();
    void tokenLifetimes();
};

void TestGoogleDrive::scanMatchesBySizeAndMd5()
{
    TestHome home;
    // Both contents are 12 bytes long, so the sizes can't tell the two photos apart and only the
    // checksums can.
    const QByteArray sunset("sunset bytes");
    const QByteArray beach("beach bytes!");
    const QString first = home.writeFile(QStringLiteral("a/sunset.jpg"), sunset);
    const QString second = home.writeFile(QStringLiteral("b/sunset copy.jpg"), sunset);
    const QString other = home.writeFile(QStringLiteral("b/beach.jpg"), beach);
    // Now 16 bytes long, yet listed below as a candidate of 12, like an index entry that is out of
    // date.
    const QString grown = home.writeFile(QStringLiteral("b/grown.jpg"), beach + "more");
    const QString folder = QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);
    const QString size = QString::number(sunset.size());
    // The folders are nested: root holds f1 and f1 holds f2, so p1 is found only if the walk goes
    // down two levels. p1 also has no MIME type and must be taken for a photo by its ".JPG"
    // ending.
    const QList<GoogleDriveItem> items{
        item(QStringLiteral("f1"), QStringLiteral("Trips"), QStringLiteral("root"), folder),
        item(QStringLiteral("f2"), QStringLiteral("2019"), QStringLiteral("f1"), folder),
        // Found through two folders of the walk, kept once; its link names another scheme.
        item(QStringLiteral("p1"), QStringLiteral("Sunset.JPG"), QStringLiteral("f2"), QString(), size, md5Of(sunset),
             QStringLiteral("javascript:alert(1)")),
        // No checksum: never matches.
        item(QStringLiteral("p2"), QStringLiteral("beach.jpg"), QStringLiteral("root"), QStringLiteral("image/jpeg"),
             QString::number(beach.size())),
        // Outside the folders searched.
        item(QStringLiteral("p3"), QStringLiteral("elsewhere.png"), QStringLiteral("unlisted"),
             QStringLiteral("image/png"), QString::number(beach.size()), md5Of(beach)),
        // Not a photo.
        item(QStringLiteral("p4"), QStringLiteral("notes.txt"), QStringLiteral("root"), QStringLiteral("text/plain"),
             size, md5Of(sunset)),
        // Same bytes, upper-case checksum, no name.
        item(QStringLiteral("p5"), QString(), QStringLiteral("root"), QStringLiteral("image/png"),
             QString::number(beach.size()), md5Of(beach).toUpper()),
    };
    QList<GoogleDriveItem> twice = items;
    // Index 2 is p1. It now lies in f1 as well as in f2, so the walk meets it twice.
    twice[2].parents << QStringLiteral("f1");
    // Besides the true matches the list has a grown file, a path that doesn't exist, and a
    // repeated path of size 0. None of these may fail the scan or add a path to a match.
    const QList<DriveLocalPhotoCandidate> candidates{
        {second, sunset.size()},
        {first, sunset.size()},
        {other, beach.size()},
        // Indexed at the Drive photo's size, but the file grew since: not hashed as a match.
        {grown, beach.size()},
        {home.path(QStringLiteral("gone.jpg")), sunset.size()},
        {first, 0}};
    ScanOnly service;
    const DriveDuplicateScanResult result = service.scanCloudDuplicates({QStringLiteral("root")}, twice, candidates,
                                                                        {});
    QCOMPARE(result.duplicates.size(), 2);
    // p5 comes out first although it is last in the listing, so the result has an order of its
    // own.
    const DriveCloudDuplicate &unnamed = result.duplicates.at(0);
    QCOMPARE(unnamed.cloudName, QStringLiteral("Photo"));
    // Matched although the Drive's checksum was given in upper case.
    QCOMPARE(unnamed.localPaths, QStringList{other});
    QCOMPARE(unnamed.size, qint64(beach.size()));
    QCOMPARE(unnamed.webUrl, QStringLiteral("https://drive.google.com/file/d/p5/view"));
    const DriveCloudDuplicate &sunsets = result.duplicates.at(1);
    QCOMPARE(sunsets.cloudName, QStringLiteral("Sunset.JPG"));
    // The paths keep the order of the candidates, where the copy was named before the first file.
    QCOMPARE(sunsets.localPaths, (QStringList{second, first}));
    // Built from the id, because the item's own link isn't a web address on the Drive host.
    QCOMPARE(sunsets.webUrl, QStringLiteral("https://drive.google.com/file/d/p1/view"));
}

// Only files whose size occurs in the listing are checked and counted. The 45 files of 4 bytes
// qualify and the one of 5 bytes doesn't, so the texts say "of 45" and not "of 46".
void TestGoogleDrive::scanProgress()
{
    TestHome home;
    QList<DriveLocalPhotoCandidate> candidates;
    for (int i = 0; i < 45; ++i) {
        const QString path = home.writeFile(QStringLiteral("p/%1.jpg").arg(i), QByteArray("1234"));
        candidates.append({path, 4});
    }
    candidates.append({home.writeFile(QStringLiteral("p/other.jpg"), QByteArray("12345")), 5});
    QStringList texts;
    ScanOnly service;
    const auto result = service.scanCloudDuplicates({QStringLiteral("root")},
                                                    {item(QStringLiteral("x"), QStringLiteral("x.jpg"),
                                                          QStringLiteral("root"), QStringLiteral("image/jpeg"),
                                                          QStringLiteral("4"), md5Of("1234"))},
                                                    candidates, [&](const QString &text) { texts << text; });
    // Progress is reported for the first file, for every twentieth and for the last, which keeps a
    // long scan from flooding its caller with texts.
    QCOMPARE(texts, (QStringList{QStringLiteral("Checking local photo 1 of 45…"),
                                 QStringLiteral("Checking local photo 20 of 45…"),
                                 QStringLiteral("Checking local photo 40 of 45…"),
                                 QStringLiteral("Checking local photo 45 of 45…")}));
    // value(0) gives an empty entry when nothing was found, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(result.duplicates.value(0).localPaths.size(), 45);
}

// An item's own link is kept only if it uses https, names exactly the Drive host and has no user
// part. In the other rows a link is built from the item's id.
void TestGoogleDrive::webLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // The query part belongs to the link and has to survive unchanged.
    const QString kept = QStringLiteral("https://drive.google.com/file/d/abc/view?usp=drivesdk");
    QTest::newRow("drive link") << kept << "abc" << kept;
    QTest::newRow("empty") << ""
                           << "abc"
                           << "https://drive.google.com/file/d/abc/view";
    QTest::newRow("plain http") << "http://drive.google.com/file/d/abc/view"
                                << "abc"
                                << "https://drive.google.com/file/d/abc/view";
    QTest::newRow("file scheme") << "file:///etc/passwd"
                                 << "abc"
                                 << "https://drive.google.com/file/d/abc/view";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "abc"
                            << "https://drive.google.com/file/d/abc/view";
    // Begins like the right address but belongs to another host, so comparing the start of the
    // text wouldn't be enough.
    QTest::newRow("look-alike host") << "https://drive.google.com.example.net/x"
                                     << "abc"
                                     << "https://drive.google.com/file/d/abc/view";
    QTest::newRow("user part") << "https://me@drive.google.com/x"
                               << "abc"
                               << "https://drive.google.com/file/d/abc/view";
    // "/" becomes %2F, "?" becomes %3F and the blank becomes %20. The id thus stays a single path
    // segment and can't change the rest of the address.
    QTest::newRow("id encoded") << ""
                                << "a/b?c d"
                                << "https://drive.google.com/file/d/a%2Fb%3Fc%20d/view";
}

void TestGoogleDrive::webLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    GoogleDriveItem drive;
    drive.id = id;
    drive.webViewLink = link;
    QCOMPARE(GoogleDriveBrowserService::webUrlOf(drive), expected);
}

void TestGoogleDrive::missingClientId()
{
    TestHome home;
    int calls = 0;
    GoogleDriveClient client;
    try {
        client.browse([&](const QString &) { ++calls; }, [&](const QString &) { ++calls; });
        QFAIL("browse without a client id went on");
    } catch (const StateError &error) {
        QVERIFY(QString::fromUtf8(error.what()).contains(QLatin1String("GOOGLE_PHOTOS_CLIENT_ID")));
        QVERIFY(QString::fromUtf8(error.what()).startsWith(QLatin1String("Google OAuth client ID missing. ")));
    }
    QCOMPARE(calls, 0);
}

// Five items, a folder and four photos, arrive at two a page: 2, 2 and 1, hence the three pages
// counted at the end.
void TestGoogleDrive::browseListsEveryPage()
{
    TestHome home;
    FakeGoogleDrive drive;
    drive.addFolder(QStringLiteral("f1"), QStringLiteral("Trips"), QString::fromLatin1(FakeGoogleDrive::kRootId));
    for (int i = 0; i < 4; ++i)
        drive.addPhoto(QStringLiteral("p%1").arg(i), QStringLiteral("%1.png").arg(i), QStringLiteral("f1"),
                       QStringLiteral("10"), QStringLiteral("abc"));
    GoogleDriveBrowseResult result;
    // Filled by callbacks during the browse on the worker and read only after join().
    QStringList signIns;
    QStringList statuses;
    std::atomic_bool done = false;
    std::thread worker([&] {
        GoogleDriveClient client;
        result = client.browse([&](const QString &text) { signIns << text; },
                               [&](const QString &text) { statuses << text; });
        done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    QCOMPARE(result.rootFolderId, QString::fromLatin1(FakeGoogleDrive::kRootId));
    QCOMPARE(result.items.size(), 5);
    // Index 0 is the folder, so the last photo is at 4: the order is kept from page to page.
    QCOMPARE(result.items.at(4).id, QStringLiteral("p3"));
    QCOMPARE(result.items.at(1).parents, QStringList{QStringLiteral("f1")});
    QCOMPARE(result.items.at(1).md5Checksum, QStringLiteral("abc"));
    QCOMPARE(result.items.at(1).size, QStringLiteral("10"));
    QVERIFY(signIns.isEmpty()); // the stored refresh token signed in
    QVERIFY(!statuses.isEmpty());
    // Status texts are meant for display, so the access token must not turn up in them.
    for (const QString &text : statuses)
        QVERIFY(!text.contains(QLatin1String(FakeGoogleDrive::kAccessToken)));
    // The Drive was asked for read-only metadata, page after page.
    int pages = 0;
    // The server also records the requests for signing in, so only the listing's path is counted.
    for (const FakeHttpServer::Request &request : drive.server.requests()) {
        if (request.url.path() == QLatin1String("/drive/v3/files")) {
            ++pages;
            QCOMPARE(QUrlQuery(request.url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                     QStringLiteral("trashed = false"));
        }
    }
    QCOMPARE(pages, 3);
}

// Goes through a first sign-in: with no stored token the client reports a text with an address,
// the test answers it like a browser, and the client trades the code for tokens.
void TestGoogleDrive::signInInTheBrowser()
{
    TestHome home;
    FakeGoogleDrive drive;
    drive.secureStorage->remove(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    // The session is static and could still hold a token from an earlier test. Without this the
    // browse might need no sign-in at all.
    GoogleDriveClient::forgetSessionForTesting();
    GoogleDriveBrowseResult result;
    QString signIn;
    std::atomic_bool done = false;
    std::thread worker([&] {
        GoogleDriveClient client;
        result = client.browse(
            [&](const QString &text) {
                signIn = text;
                // Called from inside the callback, on the worker's thread, while the client is
                // waiting for the browser's answer.
                answerSignInLikeABrowser(text, QStringLiteral("code-1"));
            },
            {});
        done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    QCOMPARE(result.rootFolderId, QString::fromLatin1(FakeGoogleDrive::kRootId));
    // The address is the second word of the text, so it is cut out between the first and the
    // second blank.
    const QUrlQuery query{QUrl(signIn.section(QLatin1Char(' '), 1, 1))};
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("test-client"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // Only the beginning is compared, because the port after it isn't fixed.
    QVERIFY(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                .startsWith(QLatin1String("http://localhost:")));
    // The refresh token went to the secure store, nowhere in the clear.
    QCOMPARE(drive.secureStorage->read(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey)),
             QString::fromLatin1(FakeGoogleDrive::kRefreshToken));
    // Looks through every file under the test's home, whatever its name, for the token in plain
    // bytes.
    QDirIterator files(home.root(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile text(files.next());
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(!text.readAll().contains(FakeGoogleDrive::kRefreshToken));
    }
}

// Separates a token endpoint that can't answer from one that refuses the token. The first leaves
// the stored token alone; the second discards it and starts a new sign-in.
void TestGoogleDrive::refusedRefreshToken()
{
    TestHome home;
    FakeGoogleDrive drive;
    GoogleDriveClient::forgetSessionForTesting();
    const QString key = QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey);
    // Like browseOff(), but with a sign-in callback and a new client for each call, so what
    // carries over between calls is the shared session and the secure store.
    const auto browse = [](GoogleDriveClient::TextCallback signIn) {
        std::optional<QString> failure;
        std::atomic_bool done = false;
        std::thread worker([&] {
            try {
                GoogleDriveClient().browse(signIn, {});
            } catch (const StateError &error) {
                failure = QString::fromUtf8(error.what());
            }
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
        worker.join();
        return finished ? failure : std::optional<QString>(QStringLiteral("no end"));
    };

    // No answer from the token endpoint: the stored token stays for the next try.
    drive.tokenStatuses = {503};
    // The answer names invalid_grant here too, yet the token stays: the status 503 decides, not
    // the error text.
    QCOMPARE(browse({}), QStringLiteral("Google sign-in failed: HTTP 503 (invalid_grant)."));
    QCOMPARE(drive.secureStorage->read(key), QString::fromLatin1(FakeGoogleDrive::kRefreshToken));

    // A refused token is forgotten and the user signs in again in the browser.
    drive.tokenStatuses = {400};
    QStringList signIns;
    QCOMPARE(browse([&](const QString &text) {
                 signIns << text;
                 answerSignInLikeABrowser(text, QStringLiteral("code-2"));
             }),
             std::nullopt);
    QCOMPARE(signIns.size(), 1);
    // One request met 503, one met 400, and the third exchanged the code from the browser.
    QCOMPARE(drive.tokenRequests, 3);
    // Present again because the second sign-in stored it anew.
    QCOMPARE(drive.secureStorage->read(key), QString::fromLatin1(FakeGoogleDrive::kRefreshToken));
}

// A lifetime that is missing or not a number becomes 3600 seconds, and the others are kept between
// 0 and 86400. The text "60" isn't a JSON number, so it gives 3600 and not 60.
void TestGoogleDrive::tokenLifetimes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("as given") << QByteArray(R"({"access_token":"a","expires_in":3599})") << qint64(3599);
    QTest::newRow("not given") << QByteArray(R"({"access_token":"a"})") << qint64(3600);
    QTest::newRow("a text") << QByteArray(R"({"access_token":"a","expires_in":"60"})") << qint64(3600);
    // 1e300 fits in a double but not in a qint64, and converting it directly would be undefined in
    // C++. The limits therefore have to be applied before the conversion.
    QTest::newRow("past a day") << QByteArray(R"({"access_token":"a","expires_in":1e300})") << qint64(86400);
    QTest::newRow("far below zero") << QByteArray(R"({"access_token":"a","expires_in":-1e300})") << qint64(0);
    QTest::newRow("not JSON") << QByteArray("<html>") << qint64(3600);
}

void TestGoogleDrive::tokenLifetimes()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, seconds);
    QCOMPARE(GoogleDriveClient::parseTokenAnswer(answer).expiresInSeconds, seconds);
}

// Each row puts one bound within reach and the other far away, so the message shows which one
// ended the listing.
void TestGoogleDrive::listingBounds_data()
{
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<int>("maxItems");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("pagesAsked");
    // Five pages bring ten items, far below 1000, so only the page bound can be met.
    QTest::newRow("pages") << 5 << 1000 << GoogleDriveClient::tooManyPagesMessage(5) << 5;
    // Two items a page: the fourth page has no room for its second item.
    QTest::newRow("items") << 1000 << 7 << GoogleDriveClient::tooManyItemsMessage(7) << 4;
}

void TestGoogleDrive::listingBounds()
{
    QFETCH(int, maxPages);
    QFETCH(int, maxItems);
    QFETCH(QString, failure);
    QFETCH(int, pagesAsked);
    TestHome home;
    FakeGoogleDrive drive;
    drive.endlessListing = true;
    GoogleDriveClient client;
    client.listingLimits = {maxPages, maxItems};
    QCOMPARE(browseOff(client), failure);
    // Shows that no further page was requested once the bound was known to be exceeded.
    QCOMPARE(drive.listingPages, pagesAsked);
}

void TestGoogleDrive::listingCancel_data()
{
    QTest::addColumn<bool>("pageUnderWay");
    QTest::addColumn<int>("pagesAsked");
    QTest::newRow("between pages") << false << 1;
    QTest::newRow("while a page is under way") << true << 3;
}

// Cancels at two different moments. Between pages the cancel comes from the status callback on the
// worker's own thread; during a page it comes from the test thread while the worker waits for the
// network.
void TestGoogleDrive::listingCancel()
{
    QFETCH(bool, pageUnderWay);
    QFETCH(int, pagesAsked);
    TestHome home;
    FakeGoogleDrive drive;
    drive.endlessListing = true;
    GoogleDriveClient client;
    std::optional<QString> failure;
    if (pageUnderWay) {
        // Pages count from 0 here, so 2 is the third page and three requests have been made by
        // then.
        drive.holdListingPage = 2;
        failure = browseOff(client, {}, [&] {
            // Closing the dialog while the third page is awaited.
            QVERIFY(QTest::qWaitFor([&] { return drive.server.heldCount() > 0; }, test_waits::limitMs()));
            client.cancel();
        });
    } else {
        failure = browseOff(client, [&](const QString &text) {
            // The text that reports the number of items follows the first page, so cancelling
            // there has to prevent a second request.
            if (text.endsWith(QLatin1String(" items")))
                client.cancel();
        });
    }
    // A cancelled browse ends by throwing with this message, not by returning the part of the
    // listing it has.
    QCOMPARE(failure, GoogleDriveClient::cancelledMessage());
    QCOMPARE(drive.listingPages, pagesAsked);
}

void TestGoogleDrive::endlessListingStaysBounded()
{
    if (!bounded_child::kAvailable)
        QSKIP("the address space cannot be bounded under AddressSanitizer");
    TestHome home;
    FakeGoogleDrive drive;
    drive.endlessListing = true;
    // Large pages reach the item bound with far fewer requests.
    drive.pageSize = 1000;
    const bounded_child::Outcome outcome = bounded_child::runServing({drive.server.baseUrl()},
                                                                     test_waits::limitMs(45000));
    QVERIFY2(outcome.finished && outcome.exitCode == 0, outcome.output.constData());
    const QList<QByteArray> lines = outcome.output.split('\n');
    // The first line must be the item bound's own message; "out of memory" or a page bound would
    // fail here. A new client supplies the normal limit, so the test follows when that limit
    // changes.
    QCOMPARE(QString::fromUtf8(lines.value(0)),
             QStringLiteral("error: ")
                 + GoogleDriveClient::tooManyItemsMessage(GoogleDriveClient().listingLimits.maxItems));
    // The peak is only logged for information; the check on memory is that the child finished
    // within its budget.
    qInfo("endless listing: %d pages asked, child's %s bytes", drive.listingPages, lines.value(1).constData());
}

// Written out because this program has two roles, which the usual test macro has no place for.
int main(int argc, char **argv)
{
    // Created before the roles part, as both the child's client and the tests use Qt's networking.
    QCoreApplication app(argc, argv);
    // Has to come before qExec(), which would try to read the child's arguments as test options.
    if (bounded_child::isChild(argc, argv))
        return listInBoundedChild(bounded_child::childArguments(argc, argv));
    TestGoogleDrive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_google_drive.moc"
