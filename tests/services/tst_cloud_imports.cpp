/*
 * Tests the Google Drive import, the Google Photos picker import and the OAuth loopback sign-in
 * against servers on this machine, and compares files on disk, the index file, counts and
 * messages. The client calls block while the fake servers need this thread's event loop, so runOff
 * moves each call that reaches a server to a worker thread and waits here. A test makes its
 * TestHome first and then FakeGoogleDrive, whose fields set the answers and whose recorded
 * requests are checked afterwards. The program has a second role: started as a child, it imports
 * one very large file and prints its peak memory for the parent test to judge.
 */
#include "core/errors.h"
#include "services/google_drive_client.h"
#include "services/google_drive_import.h"
#include "services/google_photos_picker_client.h"
#include "services/oauth_loopback_sign_in.h"
#include "support/bounded_child.h"
#include "support/fake_google_drive.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs blocking client work on a thread of its own while this thread serves the fake.
void runOff(const std::function<void()> &work)
{
    // Set by the worker and polled by this thread, hence atomic.
    std::atomic_bool done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    // qWaitFor keeps handling events while it waits, and that is what lets the fake servers answer
    // the worker.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
    // Joined before the check, because QVERIFY may return and destroying a thread that is still
    // joinable ends the program. An exception leaving the work would end it as well, so callers
    // that expect one catch it inside their lambda.
    worker.join();
    // On a timeout this records the failure but returns from runOff alone; the calling test goes
    // on.
    QVERIFY(finished);
}

// The browser's part of a sign-in, done at once: hands back a fixed code.
class InstantSignIn final : public OAuthSignIn {
public:
    // Hands the link to the callback as a real sign-in would, but waits for nobody and opens no
    // listener.
    OAuthCode requestCode(const OAuthCodeRequest &request, const LinkCallback &onLink,
                          const std::atomic_bool &) override
    {
        lastRequest = request;
        if (onLink)
            onLink(QUrl(request.authorizeUrl));
        return {QStringLiteral("code-1"), QStringLiteral("http://localhost:1"), QStringLiteral("verifier")};
    }
    // Written on the worker thread and read by the test after runOff has joined it.
    OAuthCodeRequest lastRequest;
};

// A job observer that records and can cancel when a condition holds.
class Recorder final : public job::Observer {
public:
    void progress(const job::Progress &progress) override
    {
        texts.append(progress.currentItem);
        // Once the condition has held, the flag stays set for the rest of the run. Without a
        // condition the job is never cancelled from here.
        if (cancelWhen && cancelWhen(progress))
            flag = true;
    }
    bool cancelled() const override { return flag.load(); }
    QStringList texts;
    std::function<bool(const job::Progress &)> cancelWhen;
    mutable std::atomic_bool flag = false;
};

QString folderType()
{
    return QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);
}

GoogleDriveItem driveItem(const QString &id, const QString &name, const QStringList &parents, const QString &mime)
{
    GoogleDriveItem item;
    item.id = id;
    item.name = name;
    item.parents = parents;
    item.mimeType = mime;
    return item;
}

// Hidden files are included because the index file starts with a dot. Comparing the whole list
// also shows any partial download left behind.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A missing file and content that is not an object both give an empty object, so callers need no
// separate error path.
QJsonObject indexOf(const QString &folder, const char *name)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The size of the download whose memory is measured, and what the program may hold of it.
constexpr qint64 kLargeDownloadBytes = qint64(2) << 30;
// 300 MiB against a download of 2 GiB, so holding even a sixth of the file in memory would pass
// the limit.
constexpr qint64 kLargeDownloadResidentBytes = 300ll * 1024 * 1024;

// The child's part of the large download: one Drive photo of the stand-in at the given
// address imported into a folder of its own; prints the counts, the file's size and the
// peak resident memory, and removes the file.
int importInChild(const QStringList &arguments)
{
    // The parent accepts nothing but exit code 0, so a wrong call shows up as a failed test.
    if (arguments.size() != 1)
        return 2;
    TestHome home;
    // The child is a separate process with a home of its own, so it has to be told the address of
    // the parent's fake server.
    PreferencesStore::instance().setString(QString::fromLatin1(GoogleDriveClient::kApiBaseUrlKey), arguments.at(0));
    DriveImportOptions options;
    options.folderIds = {QStringLiteral("f")};
    options.items = {driveItem(QStringLiteral("big"), QStringLiteral("big.jpg"), {QStringLiteral("f")},
                               QStringLiteral("image/jpeg"))};
    options.importFolder = home.path(QStringLiteral("imports"));
    // The token is handed over directly, so the child needs no stored sign-in.
    options.accessToken = [] { return QString::fromLatin1(FakeGoogleDrive::kAccessToken); };
    const DriveImportResult result = google_drive_import::run(options, job::silentObserver());
    // The local name is the id, an underscore and the Drive name, here "big" and "big.jpg".
    const QString file = QDir(result.folder).filePath(QStringLiteral("big_big.jpg"));
    // largeDriveDownloadIsStreamed splits this line at the spaces and reads four values by
    // position, so the order must stay the same in both places. The temporary stream writes its
    // buffer out when the statement ends.
    QTextStream(stdout) << result.imported << " " << result.failed << " " << QFileInfo(file).size() << " "
                        << bounded_child::peakResidentBytes() << "\n";
    QFile::remove(file);
    return 0;
}

} // namespace

class TestCloudImports : public QObject {
    Q_OBJECT

private slots:
    // The Drive client keeps its session beyond a single test, so it is dropped to keep one test's
    // token out of the next.
    void init() { GoogleDriveClient::forgetSessionForTesting(); }
    // Takes back the extra content host even when a test ended early with a failure.
    void cleanup() { google_oauth::allowContentHostForTesting({}); }

    void driveFileNames_data();
    void driveFileNames();
    void refusedPlaces_data();
    void refusedPlaces();
    void clientSecretSources_data();
    void clientSecretSources();
    void driveImportDownloadsEachPhotoOnce();
    void driveImportFailuresLeaveNothing_data();
    void driveImportFailuresLeaveNothing();
    void driveImportAgainAndCorruptIndex();
    void driveImportCancelMidDownload();
    void driveImportWithoutToken();
    void driveImportRedirects_data();
    void driveImportRedirects();
    void largeDriveDownloadIsStreamed();
    void tokenRefusals_data();
    void tokenRefusals();
    void tokenWithoutExpiry();

    void pkceAndState();
    void loopbackAnswersOnBothAddresses_data();
    void loopbackAnswersOnBothAddresses();

    void pickerFileNames_data();
    void pickerFileNames();
    void pollIntervals_data();
    void pollIntervals();
    void mediaAddresses_data();
    void mediaAddresses();
    void pickerRefusesPlainHttpSession();
    void pickerImportsChosenItems();
    void pickerPollsUntilChosenOrExpired();
    void pickerErrorBodyIsCut();
    void pickerStalledDownloadFailsThatItem();
    void pickerWithoutCredentials();
};

void TestCloudImports::driveFileNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // In the id the dot is replaced too, so "x.y" becomes "x_y". In the name the dot stays while
    // "/", ":" and "?" each become "_", which gives "a_b_c_.jpg".
    QTest::newRow("unsafe id and name") << "x.y"
                                        << "a/b:c?.jpg"
                                        << "x_y_a_b_c_.jpg";
    // Nine refused characters give nine underscores, and the one that joins id and name makes ten.
    QTest::newRow("every refused character") << "id-1_A"
                                             << "<>:\"/\\|?*.png"
                                             << "id-1_A__________.png";
    QTest::newRow("no name") << "p1"
                             << ""
                             << "p1_photo";
    // The id turns into "__" and is joined with "_", so the name's own dots can no longer stand
    // alone as the parent folder.
    QTest::newRow("dots stay inside") << ".."
                                      << ".."
                                      << "___..";
    QTest::newRow("control characters") << "p2" << QStringLiteral("a\nb\x01.jpg") << "p2_a_b_.jpg";
}

void TestCloudImports::driveFileNames()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(google_drive_import::localFileName(id, name), expected);
    // Whatever the cloud names, the file lies directly in the import folder.
    TestHome home;
    // Checks the rule behind the names as well: the place found for the file has the import folder
    // itself as its parent.
    const QString placed = cloud_download::placeInFolder(home.root(), google_drive_import::localFileName(id, name));
    QCOMPARE(QFileInfo(placed).absolutePath(), QFileInfo(home.root()).absoluteFilePath());
}

void TestCloudImports::refusedPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "x_photo.jpg" << false;
    QTest::newRow("parent folder") << ".." << true;
    QTest::newRow("this folder") << "." << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "a/../../b.jpg" << true;
    QTest::newRow("backslash") << "a\\b.jpg" << true;
    QTest::newRow("a link already there") << "link.jpg" << true;
}

void TestCloudImports::refusedPlaces()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    TestHome home;
    const QString folder = home.path("imports");
    QVERIFY(QDir().mkpath(folder));
    // The link exists in each row but matters only in the last, where writing to "link.jpg" would
    // reach a file outside the import folder.
    QVERIFY(QFile::link(home.writeFile("outside.jpg", "x"), QDir(folder).filePath("link.jpg")));
    const QString placed = cloud_download::placeInFolder(folder, name);
    // placeInFolder reports a refusal by returning an empty string.
    QCOMPARE(placed.isEmpty(), refused);
    if (!refused)
        QCOMPARE(placed, QDir(folder).filePath(name));
}

void TestCloudImports::clientSecretSources_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the preference first") << "from-setting"
                                          << "from-environment"
                                          << "from-setting";
    // An empty preference counts as not set, so the environment is asked next.
    QTest::newRow("then the environment") << ""
                                          << "from-environment"
                                          << "from-environment";
    QTest::newRow("trimmed") << "  spaced  "
                             << ""
                             << "spaced";
}

void TestCloudImports::clientSecretSources()
{
    QFETCH(QString, preference);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    TestHome home;
    PreferencesStore::instance().setString(QString::fromLatin1(google_oauth::kClientSecretKey), preference);
    // The environment belongs to the whole process, so the variable is removed again at the end
    // for the tests that follow.
    qputenv(google_oauth::kClientSecretEnvironment, environment.toUtf8());
    QCOMPARE(google_oauth::clientSecret(), expected);
    qunsetenv(google_oauth::kClientSecretEnvironment);
}

void TestCloudImports::driveImportDownloadsEachPhotoOnce()
{
    TestHome home;
    FakeGoogleDrive drive;
    const QString root = QString::fromLatin1(FakeGoogleDrive::kRootId);
    // "n" lies inside "a", and "shared" lies in both "a" and "b". The last three files test what
    // counts as a photo: "heic" passes by its name, "txt" by its image type, and "doc" by neither.
    QList<GoogleDriveItem> items{driveItem("a", "A", {root}, folderType()),
                                 driveItem("b", "B", {root}, folderType()),
                                 driveItem("n", "Nested", {"a"}, folderType()),
                                 driveItem("shared", "both.jpg", {"a", "b"}, "image/jpeg"),
                                 driveItem("x.y", "a/b:c?.jpg", {"n"}, "application/octet-stream"),
                                 driveItem("heic", "IMG_1.HEIC", {"b"}, "application/octet-stream"),
                                 driveItem("txt", "notes.txt", {"b"}, "image/png"),
                                 driveItem("doc", "letter.pdf", {"b"}, "application/pdf")};
    drive.media = {{"shared", "S"}, {"x.y", "XY"}, {"heic", "H"}, {"txt", "T"}, {"doc", "D"}};
    DriveImportResult result;
    Recorder observer;
    // "n" is selected itself and also reached through "a". The empty members leave the import
    // folder and the token source at their defaults.
    runOff([&] { result = google_drive_import::run({{"a", "n", "b"}, items, {}, {}, {}}, observer); });
    const QString folder = google_drive_import::defaultImportFolder();
    QCOMPARE(result.folder, QFileInfo(folder).absoluteFilePath());
    // Progress counts 5 steps, because "shared" is met in "a" and again in "b", while "n" is
    // visited once. It is downloaded a single time, so 4 are imported, and the second meeting is
    // not counted as already imported.
    QCOMPARE(result.imported, 4);
    QCOMPARE(result.alreadyImported, 0);
    QCOMPARE(result.failed, 0);
    // The sorted list must match in full, so it also proves that "letter.pdf" was left out and
    // that no temporary file remains.
    QCOMPARE(filesIn(folder), (QStringList{".google_drive_imports.json", "heic_IMG_1.HEIC", "shared_both.jpg",
                                           "txt_notes.txt", "x_y_a_b_c_.jpg"}));
    QFile named(QDir(folder).filePath("x_y_a_b_c_.jpg"));
    QVERIFY(named.open(QIODevice::ReadOnly));
    QCOMPARE(named.readAll(), QByteArray("XY"));
    // Depth first in the selection's order: a, its nested folder, then b.
    QCOMPARE(observer.texts.first(), QStringLiteral("Downloading 1 of 5: a/b:c?.jpg"));
    QCOMPARE(observer.texts.at(1), QStringLiteral("Downloading 2 of 5: both.jpg"));
    int mediaRequests = 0;
    // The server has recorded other requests as well, such as the one for a token, so the loop
    // looks at file requests only.
    for (const FakeHttpServer::Request &request : drive.server.requests()) {
        if (request.url.path().startsWith(QLatin1String("/drive/v3/files/"))) {
            ++mediaRequests;
            QCOMPARE(QUrlQuery(request.url).queryItemValue("alt"), QStringLiteral("media"));
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer access-1"));
        }
    }
    QCOMPARE(mediaRequests, 4);
    const QJsonObject index = indexOf(folder, google_drive_import::kIndexFileName);
    QCOMPARE(index.size(), 4);
    // The index uses the original Drive id as its key, not the cleaned form used in the file name.
    QCOMPARE(index.value("x.y").toString(), QDir(folder).filePath("x_y_a_b_c_.jpg"));
}

void TestCloudImports::driveImportFailuresLeaveNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cutOff");
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << false;
    // The status says success but the body ends early, so the import has to notice the missing
    // bytes by itself.
    QTest::newRow("cut-off body") << 200 << true;
}

void TestCloudImports::driveImportFailuresLeaveNothing()
{
    QFETCH(int, status);
    QFETCH(bool, cutOff);
    TestHome home;
    FakeGoogleDrive drive;
    const QList<GoogleDriveItem> items{driveItem("gone", "gone.jpg", {"f"}, "image/jpeg"),
                                       driveItem("ok", "ok.jpg", {"f"}, "image/jpeg")};
    // The failing photo comes first, which shows that the import carries on to the next one.
    drive.media = {{"gone", QByteArray(4000, 'g')}, {"ok", "fine"}};
    drive.mediaStatus.insert("gone", status);
    if (cutOff)
        drive.cutOffMedia.insert("gone");
    DriveImportResult result;
    runOff([&] { result = google_drive_import::run({{"f"}, items, {}, {}, {}}, job::silentObserver()); });
    QCOMPARE(result.failed, 1);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.failures.at(0).path, QStringLiteral("gone.jpg"));
    // A body that breaks off has no HTTP status to report, so its message is not compared.
    if (!cutOff)
        QCOMPARE(result.failures.at(0).message, QStringLiteral("HTTP %1").arg(status));
    QCOMPARE(filesIn(result.folder), (QStringList{".google_drive_imports.json", "ok_ok.jpg"}));
    // An entry for the failed photo could make a later run take it for imported.
    QVERIFY(!indexOf(result.folder, google_drive_import::kIndexFileName).contains("gone"));
}

void TestCloudImports::driveImportAgainAndCorruptIndex()
{
    TestHome home;
    FakeGoogleDrive drive;
    const QList<GoogleDriveItem> items{driveItem("p1", "one.jpg", {"f"}, "image/jpeg"),
                                       driveItem("p2", "two.jpg", {"f"}, "image/jpeg")};
    drive.media = {{"p1", "1"}, {"p2", "2"}};
    const QString folder = google_drive_import::defaultImportFolder();
    QVERIFY(QDir().mkpath(folder));
    QFile corrupt(QDir(folder).filePath(".google_drive_imports.json"));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    // An unreadable index is treated as empty: both photos are downloaded and a good index is
    // written in its place.
    corrupt.write("[not an object");
    corrupt.close();
    DriveImportResult result;
    runOff([&] { result = google_drive_import::run({{"f"}, items, {}, {}, {}}, job::silentObserver()); });
    QCOMPARE(result.imported, 2);
    // The second run finds each photo both in the index and on disk, so it downloads neither.
    runOff([&] { result = google_drive_import::run({{"f"}, items, {}, {}, {}}, job::silentObserver()); });
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.alreadyImported, 2);
    // A deleted local copy is downloaded again.
    QVERIFY(QFile::remove(QDir(folder).filePath("p2_two.jpg")));
    runOff([&] { result = google_drive_import::run({{"f"}, items, {}, {}, {}}, job::silentObserver()); });
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.alreadyImported, 1);
    // Nothing selected: the folder is there, nothing counted.
    runOff([&] { result = google_drive_import::run({{}, items, {}, {}, {}}, job::silentObserver()); });
    QCOMPARE(result.imported + result.alreadyImported + result.failed, 0);
}

void TestCloudImports::driveImportCancelMidDownload()
{
    TestHome home;
    FakeGoogleDrive drive;
    const QList<GoogleDriveItem> items{driveItem("p1", "one.jpg", {"f"}, "image/jpeg"),
                                       driveItem("p2", "two.jpg", {"f"}, "image/jpeg"),
                                       driveItem("p3", "three.jpg", {"f"}, "image/jpeg")};
    drive.media = {{"p1", "1"}, {"p2", QByteArray(1000, '2')}, {"p3", "3"}};
    drive.stalledMedia.insert("p2"); // arrives in part, then nothing
    Recorder observer;
    // Fires at the first report made with one photo finished, so p1 is kept. The stalled p2 would
    // deliver nothing more, and the run has to end through the cancel flag.
    observer.cancelWhen = [](const job::Progress &progress) { return progress.done == 1; };
    DriveImportResult result;
    runOff([&] { result = google_drive_import::run({{"f"}, items, {}, {}, {}}, observer); });
    QVERIFY(result.cancelled);
    QCOMPARE(result.imported, 1);
    // No temporary file, and the index names exactly the files on disk.
    QCOMPARE(filesIn(result.folder), (QStringList{".google_drive_imports.json", "p1_one.jpg"}));
    // The entry for p1 was saved although the run was cancelled, so a later run need not fetch it
    // again.
    const QJsonObject index = indexOf(result.folder, google_drive_import::kIndexFileName);
    QCOMPARE(index.keys(), QStringList{"p1"});
}

void TestCloudImports::driveImportWithoutToken()
{
    TestHome home;
    FakeGoogleDrive drive;
    // Removed after the fake has been set up, so that the server is there but the client has
    // nothing to sign in with.
    drive.secureStorage->remove(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    QString failure;
    runOff([&] {
        try {
            google_drive_import::run({{"f"}, {driveItem("p", "p.jpg", {"f"}, "image/jpeg")}, {}, {}, {}},
                                     job::silentObserver());
        } catch (const StateError &error) {
            // Caught on the worker thread and carried out as text, because an exception must not
            // leave a std::thread.
            failure = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(failure, QString::fromLatin1(google_drive_import::kExpiredMessage));
    // The missing sign-in is noticed before any request is sent.
    QCOMPARE(drive.server.requests().size(), 0);
}

void TestCloudImports::driveImportRedirects_data()
{
    QTest::addColumn<QString>("target");      // "%OTHER%" is the second listener, "%API%" the Drive
    QTest::addColumn<QString>("contentHost"); // a host the content rule takes, for this row
    QTest::addColumn<QByteArray>("saved");    // empty: nothing imported
    QTest::addColumn<int>("otherRequests");
    // The second listener is not an accepted host, so it must not even be contacted: zero
    // requests.
    QTest::newRow("to another host") << "%OTHER%/stolen"
                                     << "" << QByteArray() << 0;
    // The accepted domain is just the beginning of this host name, so the rule must look at how
    // the name ends.
    QTest::newRow("to a look-alike content host") << "https://googleusercontent.com.evil.example/x"
                                                  << "" << QByteArray() << 0;
    // The local address is allowed for this row, so the redirect is followed, but the request must
    // arrive without the authorization header.
    QTest::newRow("to a content host, without the token") << "%OTHER%/content"
                                                          << "127.0.0.1" << QByteArray("content bytes") << 1;
    QTest::newRow("within the Drive, with the token") << "%API%/drive/v3/files/moved?alt=media"
                                                      << "" << QByteArray("moved bytes") << 0;
}

void TestCloudImports::driveImportRedirects()
{
    QFETCH(QString, target);
    QFETCH(QString, contentHost);
    QFETCH(QByteArray, saved);
    QFETCH(int, otherRequests);
    TestHome home;
    FakeGoogleDrive drive;
    FakeHttpServer other;
    // Answers each path alike, so the number of requests alone tells whether the redirect was
    // followed.
    other.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Answer answer;
        answer.body = "content bytes";
        answer.contentType = "application/octet-stream";
        return answer;
    });
    google_oauth::allowContentHostForTesting(contentHost);
    // The ports are known only once both servers run, so the rows use placeholders that are filled
    // in here.
    target.replace(QStringLiteral("%OTHER%"), other.baseUrl()).replace(QStringLiteral("%API%"), drive.server.baseUrl());
    drive.mediaRedirects.insert("p", target);
    drive.media.insert("moved", "moved bytes");
    DriveImportResult result;
    runOff([&] {
        result = google_drive_import::run({{"f"}, {driveItem("p", "p.jpg", {"f"}, "image/jpeg")}, {}, {}, {}},
                                          job::silentObserver());
    });
    google_oauth::allowContentHostForTesting({});
    QCOMPARE(int(other.requests().size()), otherRequests);
    // The access token belongs to the Drive address and must not travel to another host.
    for (const FakeHttpServer::Request &request : other.requests())
        QVERIFY(!request.headers.contains("authorization"));
    QCOMPARE(result.imported, saved.isEmpty() ? 0 : 1);
    QCOMPARE(result.failed, saved.isEmpty() ? 1 : 0);
    const QJsonObject index = indexOf(result.folder, google_drive_import::kIndexFileName);
    if (saved.isEmpty()) {
        QCOMPARE(result.failures.at(0).message,
                 QStringLiteral("The download was redirected to an unexpected address."));
        // With nothing imported not even an index file is written, so the folder is empty.
        QCOMPARE(filesIn(result.folder), QStringList());
        QVERIFY(index.isEmpty());
    } else {
        QFile file(index.value("p").toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
    }
}

void TestCloudImports::largeDriveDownloadIsStreamed()
{
    TestHome home;
    FakeGoogleDrive drive;
    // The fake is given a number of bytes instead of the bytes, so the test does not have to build
    // a 2 GiB array.
    drive.generatedMedia.insert("big", kLargeDownloadBytes);
    // A process of its own is used because peak memory is the highest value of a process's whole
    // life, so other tests run here would count too.
    const bounded_child::Outcome outcome = bounded_child::runServing({drive.server.baseUrl()},
                                                                     test_waits::limitMs(40000));
    QVERIFY2(outcome.finished && outcome.exitCode == 0, outcome.output.constData());
    const QList<QByteArray> values = outcome.output.trimmed().split(' ');
    QCOMPARE(values.size(), 4);
    QCOMPARE(values.at(0).toInt(), 1);                        // imported
    QCOMPARE(values.at(1).toInt(), 0);                        // failed
    QCOMPARE(values.at(2).toLongLong(), kLargeDownloadBytes); // the whole file on disk
    const qint64 peak = values.at(3).toLongLong();
    // Shifting right by 20 bits turns bytes into MiB.
    qInfo("2 GiB download: the child's peak resident memory %lld MB", peak >> 20);
    // Under AddressSanitizer its shadow memory and quarantine add a cost of their own, which
    // twice the bound leaves room for (a download held whole takes gigabytes).
    const qint64 bound = bounded_child::kAvailable ? kLargeDownloadResidentBytes : 2 * kLargeDownloadResidentBytes;
    // The peak must be above zero as well, so a measurement that yielded nothing cannot pass as a
    // small one.
    QVERIFY2(peak > 0 && peak < bound, qPrintable(QString::number(peak)));
}

void TestCloudImports::tokenRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("kept");
    // A server in trouble says nothing about the stored refresh token, so the token is kept and
    // the step can be tried again later.
    QTest::newRow("outage") << 503 << "backendError" << true;
    QTest::newRow("rate limit") << 429 << "rate_limit" << true;
    // The status outweighs the error name: a 503 does not end the sign-in even if the body says
    // invalid_grant.
    QTest::newRow("outage that names invalid_grant") << 503 << "invalid_grant" << true;
    QTest::newRow("bad request of another kind") << 400 << "invalid_request" << true;
    // Only invalid_grant together with 400 or 401 drops the stored token; 400 with another error
    // keeps it.
    QTest::newRow("invalid_grant 400") << 400 << "invalid_grant" << false;
    QTest::newRow("invalid_grant 401") << 401 << "invalid_grant" << false;
}

void TestCloudImports::tokenRefusals()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(bool, kept);
    TestHome home;
    FakeGoogleDrive drive;
    drive.tokenStatuses = {status};
    drive.tokenErrors = {error};
    std::optional<QString> token;
    QString failure;
    runOff([&] {
        try {
            token = GoogleDriveClient::renewAccessToken();
        } catch (const StateError &e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    const auto stored = drive.secureStorage->read(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    // The fake's secure storage is read directly, so this checks what was really stored and not
    // what the client reports.
    QCOMPARE(stored.has_value(), kept);
    QVERIFY(!token);
    // A kept token fails the step with a message; a refused one just yields none.
    QCOMPARE(failure.isEmpty(), !kept);
    // The message may be shown to the user, so the refresh token must not appear in it.
    QVERIFY(!failure.contains(QLatin1String(FakeGoogleDrive::kRefreshToken)));
}

void TestCloudImports::tokenWithoutExpiry()
{
    TestHome home;
    FakeGoogleDrive drive;
    drive.tokenWithoutExpiry = true;
    std::optional<QString> token;
    runOff([&] { token = GoogleDriveClient::renewAccessToken(); });
    QCOMPARE(token, QString::fromLatin1(FakeGoogleDrive::kAccessToken));
    // An answer without an expiry is still accepted, and the client falls back on a lifetime of
    // its own.
    QCOMPARE(GoogleDriveClient::sessionTokenLifetimeSecondsForTesting(), 3510);
}

void TestCloudImports::pkceAndState()
{
    const QString verifier = LoopbackOAuthSignIn::newCodeVerifier();
    // 86 characters is the length of 64 bytes in base64url without padding, and 43 that of 32
    // bytes. PKCE allows a verifier 43 to 128 characters.
    QCOMPARE(verifier.size(), 86);
    QCOMPARE(LoopbackOAuthSignIn::newState().size(), 43);
    QVERIFY(LoopbackOAuthSignIn::newState() != LoopbackOAuthSignIn::newState());
    // The base64url SHA-256 of the verifier, as computed by another implementation.
    QCOMPARE(LoopbackOAuthSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mJ92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("ngF5GsXcbwljx6u133FFr3Xht9xooA_DuaX_3QwODtc"));
    QVERIFY(LoopbackOAuthSignIn::sameState("abc", "abc"));
    QVERIFY(!LoopbackOAuthSignIn::sameState("abc", "abd"));
    QVERIFY(!LoopbackOAuthSignIn::sameState("abc", "abcd"));
    // Two empty states must not match, or an answer without a state could pass when none was set.
    QVERIFY(!LoopbackOAuthSignIn::sameState("", ""));
}

void TestCloudImports::loopbackAnswersOnBothAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("rightState");
    // The redirect address says "localhost", which a browser may resolve to IPv4 or IPv6, so the
    // listener has to answer on both.
    QTest::newRow("IPv4") << "127.0.0.1" << true;
    QTest::newRow("IPv6") << "::1" << true;
    QTest::newRow("altered state") << "127.0.0.1" << false;
}

void TestCloudImports::loopbackAnswersOnBothAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, rightState);
    {
        // The probe has a block of its own, so it is closed again before the sign-in starts to
        // listen.
        QTcpServer probe;
        if (address == QLatin1String("::1") && !probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback on this machine");
    }
    QStringList opened;
    // The opener given here records the link in place of starting a browser.
    LoopbackOAuthSignIn signIn([&](const QUrl &link) { opened << link.toString(); });
    OAuthCodeRequest request;
    request.authorizeUrl = QStringLiteral("https://accounts.example/auth");
    request.clientId = QStringLiteral("client");
    request.scope = QStringLiteral("scope");
    request.waitMilliseconds = 20000;
    std::optional<OAuthCode> code;
    QString failure;
    QByteArray page;
    // The cancel flag stays false, so the wait ends with an answer or after the 20 seconds set
    // above.
    const std::atomic_bool never = false;
    runOff([&] {
        try {
            code = signIn.requestCode(
                request,
                [&](const QUrl &link) {
                    const QUrlQuery query(link);
                    // The redirect address is percent-encoded inside the query and has to be
                    // decoded in full before its port can be read.
                    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
                    // The wrong state goes in an otherwise correct answer, so the state check
                    // alone can refuse it.
                    const QString state = rightState ? query.queryItemValue("state", QUrl::FullyDecoded)
                                                     : QStringLiteral("forged");
                    QVERIFY(redirect.toString().startsWith(QLatin1String("http://localhost:")));
                    QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
                    // Plays the browser on another thread, so this callback can return and the
                    // sign-in can go on to wait for its answer. The strings are copied because the
                    // callback's locals end before the thread does.
                    std::thread([address, redirect, state, &page] {
                        QTcpSocket socket;
                        // Connects to the address of the row but takes the port from the redirect
                        // link, which is where the listener announces it.
                        socket.connectToHost(QHostAddress(address), quint16(redirect.port()));
                        if (!socket.waitForConnected(10000))
                            return;
                        socket.write("GET /?state=" + QUrl::toPercentEncoding(state) + "&code=c-9 HTTP/1.1\r\n\r\n");
                        socket.waitForBytesWritten(5000);
                        // Reads until the server closes the connection or nothing arrives for 5
                        // seconds, as the page may come in several pieces.
                        while (socket.waitForReadyRead(5000))
                            page += socket.readAll();
                    }).detach();
                },
                never);
        } catch (const StateError &error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(opened.size(), 1);
    if (rightState) {
        QVERIFY2(code.has_value(), qPrintable(failure));
        QCOMPARE(code->code, QStringLiteral("c-9"));
        QCOMPARE(code->codeVerifier.size(), 86);
    } else {
        QCOMPARE(failure, QStringLiteral("Google sign-in state verification failed."));
    }
    // requestCode may return before the page has been read by the other side, so the test waits
    // for its closing tag.
    QVERIFY(QTest::qWaitFor([&] { return page.contains("</html>"); }, 5000));
    // The person in the browser is told about a refusal as well, so a page is sent in both cases.
    QVERIFY(page.contains(rightState ? "sign-in completed" : "could not be verified"));
}

void TestCloudImports::pickerFileNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("plain") << "item-1"
                           << "IMG_1.jpg"
                           << "IMG_1.jpg";
    // The outer spaces are trimmed, then "/", the control character and ":" each become "_", which
    // gives "a_b__c.png".
    QTest::newRow("refused characters and controls") << "item-2" << QStringLiteral(" a/b\x1f:c.png ") << "a_b__c.png";
    QTest::newRow("absent") << "item-3" << QString() << "photo.jpg";
    // Nothing is left after trimming, so the name falls back to the same default as an absent one.
    QTest::newRow("nothing left") << "item-4"
                                  << "   "
                                  << "photo.jpg";
}

void TestCloudImports::pickerFileNames()
{
    QFETCH(QString, id);
    QFETCH(QString, fileName);
    QFETCH(QString, expectedName);
    // The prefix is the first 20 hex digits of the id's SHA-256, so two items with the same file
    // name but different ids get different files.
    const QString prefix = QString::fromLatin1(
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
    QCOMPARE(GooglePhotosPickerClient::localFileName(id, fileName), prefix + QLatin1Char('_') + expectedName);
}

void TestCloudImports::pollIntervals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("previous");
    QTest::addColumn<qint64>("waited");
    // Waits are held between 1 and 30 seconds: 0.5 s is raised to 1000 ms, and 45 s in the next
    // row is lowered to 30000 ms.
    QTest::newRow("half a second") << "0.5s" << 3.0 << qint64(1000);
    QTest::newRow("45 seconds") << "45s" << 3.0 << qint64(30000);
    QTest::newRow("unreadable keeps the previous") << "soon" << 7.0 << qint64(7000);
    // 2345.6 ms is rounded to 2346; cutting it off would give 2345.
    QTest::newRow("fraction in milliseconds") << "2.3456s" << 3.0 << qint64(2346);
}

void TestCloudImports::pollIntervals()
{
    QFETCH(QString, text);
    QFETCH(double, previous);
    QFETCH(qint64, waited);
    // seconds reads the text or falls back on the previous value, and pollWaitMilliseconds turns
    // the result into the wait, so each row tests both together.
    QCOMPARE(GooglePhotosPickerClient::pollWaitMilliseconds(GooglePhotosPickerClient::seconds(text, previous)), waited);
}

void TestCloudImports::mediaAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the domain") << "https://googleusercontent.com/x" << true;
    QTest::newRow("a subdomain") << "https://lh3.googleusercontent.com/x=d" << true;
    QTest::newRow("plain http") << "http://lh3.googleusercontent.com/x" << false;
    // The name ends in the right letters but has no dot before them, so a plain comparison of
    // endings would accept it.
    QTest::newRow("a look-alike") << "https://evilgoogleusercontent.com/x" << false;
    QTest::newRow("a suffix host") << "https://googleusercontent.com.evil.example/x" << false;
    // An address with a user name in it is refused even though its host is right.
    QTest::newRow("user info") << "https://me@lh3.googleusercontent.com/x" << false;
    // The local address is accepted only after allowMediaHostForTesting, as the import tests below
    // call it.
    QTest::newRow("the tests' host without the seam") << "http://127.0.0.1:9/x" << false;
}

void TestCloudImports::mediaAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    TestHome home;
    QCOMPARE(GooglePhotosPickerClient::isMediaAddress(QUrl(url)), accepted);
}

void TestCloudImports::pickerRefusesPlainHttpSession()
{
    TestHome home;
    FakeGoogleDrive google;
    // The host is right but the scheme is plain http, so the client must not show this page.
    google.pickerSession.insert("pickerUri", QStringLiteral("http://photos.google.com/picker/s1"));
    GooglePhotosPickerClient client;
    client.signIn = std::make_shared<InstantSignIn>();
    // A QFAIL in this lambda only leaves the lambda, but the recorded failure still fails the
    // test.
    client.openPage = [](const QUrl &) { QFAIL("the picker page was opened"); };
    QString failure;
    runOff([&] {
        try {
            client.selectAndImport({}, {});
        } catch (const StateError &error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(failure, QStringLiteral("Google did not return a valid photo picker session."));
    // The session is deleted at the server even though the selection never began.
    QCOMPARE(google.deletedSessions, 1);
}

void TestCloudImports::pickerImportsChosenItems()
{
    TestHome home;
    FakeGoogleDrive google;
    // Lets the client take downloads from the fake server, which would otherwise be refused as a
    // foreign address.
    GooglePhotosPickerClient::allowMediaHostForTesting(QStringLiteral("127.0.0.1"));
    google.addPicked("photo-1", "IMG_1.jpg", "PHOTO", "one", "2019-07-04T10:20:30Z");
    google.addPicked("video-1", "clip.mp4", "VIDEO", "video");
    // Has the same file name as "photo-1" with other content, so the later check finds both only
    // if neither overwrote the other.
    google.addPicked("same-name", "IMG_1.jpg", "PHOTO", "other");
    // The first of the four items that must fail: an unknown type, then one without a media file,
    // one at a foreign address and one without any address.
    google.addPicked("odd", "odd.gif", "SOMETHING", "x");
    google.pickedItems.append(QJsonObject{{"id", "no-file"}, {"type", "PHOTO"}});
    google.pickedItems.append(
        QJsonObject{{"id", "foreign"},
                    {"type", "PHOTO"},
                    {"mediaFile",
                     QJsonObject{{"baseUrl", QStringLiteral("https://media.example.org/f")}, {"filename", "f.jpg"}}}});
    google.pickedItems.append(
        QJsonObject{{"id", "no-url"}, {"type", "PHOTO"}, {"mediaFile", QJsonObject{{"filename", "n.jpg"}}}});
    // The token exchange and the session requests carry what Google needs.
    auto signIn = std::make_shared<InstantSignIn>();
    GooglePhotosPickerClient client;
    client.signIn = signIn;
    QList<QUrl> opened;
    client.openPage = [&](const QUrl &url) { opened << url; };
    QList<qint64> waits;
    // Records the polling waits without spending the time.
    client.timing.sleep = [&](qint64 ms) { waits << ms; };
    GooglePhotosImportResult result;
    QStringList statuses;
    QStringList links;
    runOff([&] {
        result = client.selectAndImport([&](const QString &link) { links << link; },
                                        [&](const QString &text) { statuses << text; });
    });
    QCOMPARE(result.imported, 3);
    QCOMPARE(result.alreadyImported, 0);
    QCOMPARE(result.failed, 4);
    QCOMPARE(signIn->lastRequest.scope, QString::fromLatin1(GooglePhotosPickerClient::kScope));
    QCOMPARE(links.size(), 1);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://photos.google.com/picker/s1")});
    // One wait was enough, so the client stopped polling as soon as the selection was complete.
    QCOMPARE(waits, QList<qint64>{5000});
    QCOMPARE(google.deletedSessions, 1);
    // The total of 7 includes the items that will fail.
    QVERIFY(statuses.contains(QStringLiteral("Importing selected photo 1 of 7…")));
    bool foreignFailed = false;
    // Looks for the item by its id, so the check does not depend on the order of the failures.
    for (const job::ItemFailure &failure : result.failures)
        foreignFailed |= failure.path == QLatin1String("foreign")
                         && failure.message == QLatin1String("Unexpected Google media download address.");
    QVERIFY(foreignFailed);
    const QString photo = QDir(result.folder).filePath(GooglePhotosPickerClient::localFileName("photo-1", "IMG_1.jpg"));
    const QString video = QDir(result.folder).filePath(GooglePhotosPickerClient::localFileName("video-1", "clip.mp4"));
    QVERIFY(QFileInfo::exists(photo));
    QVERIFY(QFileInfo::exists(
        QDir(result.folder).filePath(GooglePhotosPickerClient::localFileName("same-name", "IMG_1.jpg"))));
    QFile videoFile(video);
    QVERIFY(videoFile.open(QIODevice::ReadOnly));
    QCOMPARE(videoFile.readAll(), QByteArray("video")); // fetched with "=dv"
    // The saved photo takes its creation time from Google as its modified time, compared in UTC so
    // that the machine's time zone has no effect.
    QCOMPARE(QFileInfo(photo).lastModified().toUTC(), QDateTime(QDate(2019, 7, 4), QTime(10, 20, 30), Qt::UTC));
    for (const QString &name : filesIn(result.folder))
        QVERIFY(!name.endsWith(QLatin1String(".part")));
    const QJsonObject index = indexOf(result.folder, GooglePhotosPickerClient::kIndexFileName);
    QCOMPARE(index.size(), 3);
    QCOMPARE(index.value("photo-1").toObject().value("file").toString(), photo);
    QCOMPARE(index.value("photo-1").toObject().value("createTime").toString(), QStringLiteral("2019-07-04T10:20:30Z"));
    QCOMPARE(index.value("video-1").toObject().value("type").toString(), QStringLiteral("VIDEO"));
    QFile rawIndex(QDir(result.folder).filePath(GooglePhotosPickerClient::kIndexFileName));
    QVERIFY(rawIndex.open(QIODevice::ReadOnly));
    // Looks at the raw text because parsing would hide the order of keys and the spacing: an entry
    // begins with "file" and has no spaces there.
    QVERIFY(rawIndex.readAll().contains(R"({"file":)"));

    // Picked again: nothing downloaded.
    const int mediaBefore = int(google.server.requests().size());
    // The second run makes requests for its session again, so only those recorded after
    // mediaBefore are searched for downloads.
    runOff([&] { result = client.selectAndImport({}, {}); });
    QCOMPARE(result.alreadyImported, 3);
    QCOMPARE(result.imported, 0);
    int media = 0;
    for (qsizetype i = mediaBefore; i < google.server.requests().size(); ++i)
        media += google.server.requests().at(i).url.path().startsWith(QLatin1String("/media/")) ? 1 : 0;
    QCOMPARE(media, 0);
}

void TestCloudImports::pickerPollsUntilChosenOrExpired()
{
    TestHome home;
    FakeGoogleDrive google;
    // The three poll answers below then bring a longer interval, an unreadable one and none at
    // all.
    google.pickerSession.insert("pollingConfig", QJsonObject{{"pollInterval", "0.5s"}});
    google.pollAnswers = {QJsonObject{{"pollingConfig", QJsonObject{{"pollInterval", "45s"}}}},
                          QJsonObject{{"pollingConfig", QJsonObject{{"pollInterval", "later"}}}}, QJsonObject{}};
    GooglePhotosPickerClient client;
    client.signIn = std::make_shared<InstantSignIn>();
    client.openPage = [](const QUrl &) {};
    qint64 clock = 1'000'000;
    QList<qint64> waits;
    // The client's clock moves only when it sleeps, so a wait of 15 minutes passes without real
    // time.
    client.timing.now = [&] { return clock; };
    client.timing.sleep = [&](qint64 ms) {
        waits << ms;
        clock += ms;
    };
    QString failure;
    runOff([&] {
        try {
            client.selectAndImport({}, {});
        } catch (const StateError &error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(failure, QStringLiteral("Photo selection timed out. Please try again."));
    // 0.5 s is raised to 1000 ms and 45 s lowered to 30000 ms. "later" cannot be read, so the
    // third wait keeps the interval before it.
    QCOMPARE(waits.mid(0, 3), (QList<qint64>{1000, 30000, 30000}));
    qint64 waited = 0;
    for (qint64 wait : waits)
        waited += wait;
    // The limit is 900 seconds. The last wait may run past it by less than one interval of at most
    // 30 seconds, hence the upper bound.
    QVERIFY(waited >= 900000 && waited < 930000);
    QCOMPARE(google.deletedSessions, 1);

    // An expiry 10 seconds on ends the polling there (the interval is back to 1 second).
    waits.clear();
    // Counted from the fake clock, which the first run has already moved on, so the expiry lies
    // exactly 10 seconds ahead.
    google.pickerSession.insert("expireTime",
                                QDateTime::fromMSecsSinceEpoch(clock + 10000, Qt::UTC).toString(Qt::ISODateWithMs));
    runOff([&] {
        try {
            client.selectAndImport({}, {});
        } catch (const StateError &error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(failure, QStringLiteral("Photo selection timed out. Please try again."));
    // Ten waits of one second reach the expiry, well before the general limit.
    QCOMPARE(waits, QList<qint64>(10, 1000));
}

void TestCloudImports::pickerErrorBodyIsCut()
{
    TestHome home;
    FakeGoogleDrive google;
    // Replaces the fake's own answers, so the request gets a 403 with a body of 1000 characters.
    google.server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Answer answer;
        answer.status = 403;
        answer.body = QByteArray(1000, 'e');
        return answer;
    });
    GooglePhotosPickerClient client;
    QString failure;
    runOff([&] {
        try {
            // Called directly, which needs neither a sign-in nor a session.
            client.requestJson("GET", QUrl(google.server.baseUrl() + "/v1/sessions/x"), "t");
        } catch (const StateError &error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    // The message keeps just the first 350 characters of the body, so a long error page cannot
    // flood it.
    QCOMPARE(failure, QStringLiteral("Google returned HTTP 403: ") + QString(350, QLatin1Char('e')));
}

void TestCloudImports::pickerStalledDownloadFailsThatItem()
{
    TestHome home;
    FakeGoogleDrive google;
    GooglePhotosPickerClient::allowMediaHostForTesting(QStringLiteral("127.0.0.1"));
    // The picking order fixes the indexes in failures: "slow" is 0, "cut" 1, "missing" 2 and
    // "moved" 3, while "fast" succeeds in between.
    google.addPicked("slow", "slow.jpg", "PHOTO", "part of it");
    google.addPicked("cut", "cut.jpg", "PHOTO", "cut short");
    google.addPicked("fast", "fast.jpg", "PHOTO", "all of it");
    // The client adds "=d" to a photo's address, so the fake's settings need the same ending to
    // match.
    google.stalledMedia.insert("slow.jpg=d");
    google.cutOffMedia.insert("cut.jpg=d");
    google.mediaStatus.insert("missing.jpg=d", 404);
    google.addPicked("missing", "missing.jpg", "PHOTO", "");
    google.addPicked("moved", "moved.jpg", "PHOTO", "");
    google.mediaRedirects.insert("moved.jpg=d", QStringLiteral("http://localhost:9/elsewhere.jpg"));
    GooglePhotosPickerClient client;
    client.signIn = std::make_shared<InstantSignIn>();
    client.openPage = [](const QUrl &) {};
    client.timing.sleep = [](qint64) {};
    // Shortens the time without data from which a download is given up, so the test ends quickly.
    // The same value appears in the message as 2 seconds.
    client.timing.download.idleMilliseconds = 2000;
    GooglePhotosImportResult result;
    runOff([&] { result = client.selectAndImport({}, {}); });
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.failed, 4);
    QCOMPARE(result.failures.at(0).message, QStringLiteral("No data arrived for 2 seconds."));
    QCOMPARE(result.failures.at(2).message, QStringLiteral("Media download failed (HTTP 404)."));
    // A redirect out of the media domain is not followed.
    QCOMPARE(result.failures.at(3).message, QStringLiteral("The download was redirected to an unexpected address."));
    // None of the four failures leaves a file behind, not even the ones that had already received
    // some bytes.
    QCOMPARE(filesIn(result.folder),
             (QStringList{".google_photos_imports.json", GooglePhotosPickerClient::localFileName("fast", "fast.jpg")}));
}

void TestCloudImports::pickerWithoutCredentials()
{
    TestHome home;
    FakeGoogleDrive google;
    // Both sources of the client secret are emptied once the fake is set up, since either one
    // would be enough.
    PreferencesStore::instance().setString(QString::fromLatin1(google_oauth::kClientSecretKey), QString());
    qunsetenv(google_oauth::kClientSecretEnvironment);
    GooglePhotosPickerClient client;
    QString failure;
    try {
        // Runs on this thread without runOff, which works because the call fails before it sends a
        // request; the last check confirms that.
        client.selectAndImport({}, {});
    } catch (const StateError &error) {
        failure = QString::fromUtf8(error.what());
    }
    QVERIFY(failure.startsWith(QLatin1String("Google Photos OAuth credentials are missing. ")));
    QVERIFY(failure.contains(QLatin1String("GOOGLE_PHOTOS_CLIENT_SECRET")));
    QCOMPARE(google.server.requests().size(), 0);
}

// Written out instead of using a Qt Test macro because the same program also serves as the child
// process of the large download.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before the test object is made, so a child does its one import and never runs the
    // tests, which would start further children.
    if (bounded_child::isChild(argc, argv))
        return importInChild(bounded_child::childArguments(argc, argv));
    TestCloudImports test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cloud_imports.moc"
