// Secure storage in the system's credential store: values kept outside the process, a
// Google sign-in that outlives the session, and the clear failure, the one diagnostic and
// the time limit when no secret service answers. Runs inside a private D-Bus session that
// with_secret_service.sh makes (with a real GNOME Keyring, or with nothing on the bus);
// started any other way, its tests skip rather than touch the user's own keyring.

#include "platform/plugin_registry.h"
#include "platform/qt/keychain_secure_storage.h"
#include "services/google_drive_client.h"
#include "support/diagnostic_lines.h"
#include "support/fake_google_drive.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The reader process gets this name on its command line, so both processes look under the same
// service.
const QString kService = QStringLiteral("Keldmark Veyra tests");
// The key under which the Drive client keeps its refresh token, so the tests can look up what a
// sign-in stored.
const QString kKey = QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey);

// Tells apart no private session at all, a session whose service could not start, and a session of
// the other kind, such as "none" where "keyring" is wanted. The second is matched by prefix, so
// the value can carry a reason.
QString skipReason(const QString &session, const char *wanted)
{
    if (session.isEmpty())
        return QStringLiteral("runs only in a private D-Bus session: start it through with_secret_service.sh %1")
            .arg(QLatin1String(wanted));
    if (session.startsWith(QLatin1String("unavailable")))
        return QStringLiteral("no secret service could be started here (%1)").arg(session);
    return QStringLiteral("this run's session is \"%1\", not \"%2\"").arg(session, QLatin1String(wanted));
}

// A macro and not a function, because QSKIP returns from the function it stands in; inside a
// helper it would leave only the helper. It has to come before a test touches any store.
#define REQUIRE_SESSION(wanted)                                                                                        \
    do {                                                                                                               \
        const QString session = qEnvironmentVariable("KV_SECRET_SERVICE");                                             \
        if (session != QLatin1String(wanted))                                                                          \
            QSKIP(qPrintable(skipReason(session, wanted)));                                                            \
    } while (false)

// What a second process of this program reads under the key.
std::optional<QString> readInAnotherProcess(const QString &key)
{
    // Starts this same executable, whose main answers "--read" instead of running tests. Nothing
    // cached in the test process can reach it.
    QProcess reader;
    reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), kService, key});
    // A failed reader gives a text and not nullopt, so it cannot pass for a value that was
    // properly removed.
    if (!reader.waitForFinished(test_waits::limitMs()) || reader.exitCode() != 0)
        return QStringLiteral("(the reader failed: %1)").arg(QString::fromUtf8(reader.readAllStandardError()));
    const QByteArray out = reader.readAllStandardOutput();
    // Parentheses do not occur in base64, so no stored value can look like this marker. An empty
    // value prints nothing and comes back as an empty string.
    if (out == "(none)")
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(out));
}

// A Drive listing on a worker thread, as the settings page runs it; the sign-in links it
// asked the browser for are added to signIns.
std::optional<QString> browse(QStringList *signIns)
{
    std::optional<QString> failure;
    // Set last by the worker. The failure text needs no lock, because it is read only after the
    // join.
    std::atomic_bool done = false;
    std::thread worker([&] {
        try {
            GoogleDriveClient().browse(
                [signIns](const QString &text) {
                    signIns->append(text);
                    answerSignInLikeABrowser(text, QStringLiteral("code-1"));
                },
                {});
        } catch (const std::exception &error) {
            // An exception that left the thread function would end the whole program, so it is
            // handed back as text.
            failure = errorText(error);
        }
        done = true;
    });
    // Keeps the event loop of this thread running while the worker is busy; a plain join here
    // would stop it.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, test_waits::limitMs());
    // The worker writes to locals of this function, so it has to end before they go. A listing
    // that ended only after the limit is still reported as "no end".
    worker.join();
    return finished ? failure : std::optional<QString>(QStringLiteral("no end"));
}

// Registers a keychain store as the one the Drive client will use; cleanup takes it out again
// after the test.
std::shared_ptr<KeychainSecureStorage> installStore(int timeLimitMilliseconds = 30000)
{
    auto store = std::make_shared<KeychainSecureStorage>(kService, timeLimitMilliseconds);
    NativePluginRegistry::instance().add(store);
    return store;
}

// A secret service that takes every call and never answers.
class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    // True tells QtDBus that the call was dealt with, so it sends no error reply and the caller is
    // left waiting. False would produce an immediate error.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

// Qt Test runs the functions in the order they are declared here, which keeps the silent service
// test at the end.
class KeychainSecureStorageTest : public QObject {
    Q_OBJECT

private slots:
    // The registry belongs to the whole process, so a store left in it would reach the next test.
    void cleanup() { NativePluginRegistry::instance().resetForTesting(); }

    // With a running secret service.
    void keepsValuesOutsideTheProcess_data();
    void keepsValuesOutsideTheProcess();
    void keysAndServicesAreSeparate();
    void googleSignInOutlivesTheSession();

    // With nothing answering on the bus.
    void withoutASecretServiceEveryCallFailsAndItIsSaidOnce();
    void withoutASecretServiceTheSignInLastsTheSession();
    void aSilentSecretServiceMeetsTheTimeLimit();
};

void KeychainSecureStorageTest::keepsValuesOutsideTheProcess_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("refresh token") << QStringLiteral("1//0gAbC-dEf_123xyz");
    QTest::newRow("beyond ASCII") << QStringLiteral("Grüße — 東京 ✓");
    // These characters have a meaning in form encoding or end a line; they must come back exactly
    // as written, with "%20" not turned into a space.
    QTest::newRow("form characters and lines") << QStringLiteral("a=b&c=d+e%20f\nsecond line\t");
    // 4096 characters plus "end" make 4099; a value cut off at 4096 would lose the ending.
    QTest::newRow("long") << QString(4096, QLatin1Char('k')) + QStringLiteral("end");
}

void KeychainSecureStorageTest::keepsValuesOutsideTheProcess()
{
    REQUIRE_SESSION("keyring");
    QFETCH(QString, value);
    DiagnosticLines lines;
    KeychainSecureStorage store(kService);
    store.write(kKey, value);
    // A second store object does the reading, so the value cannot come from something the first
    // one remembers. The other process then rules out the memory of this one.
    QCOMPARE(KeychainSecureStorage(kService).read(kKey), value);
    QCOMPARE(readInAnotherProcess(kKey), value);

    // Writing to a key already in use must replace its value.
    store.write(kKey, value + QStringLiteral("2"));
    QCOMPARE(readInAnotherProcess(kKey), value + QStringLiteral("2"));

    store.remove(kKey);
    QCOMPARE(store.read(kKey), std::nullopt);
    store.remove(kKey); // nothing to remove is no failure
    QCOMPARE(readInAnotherProcess(kKey), std::nullopt);
    // The diagnostic belongs to a store that cannot be used; normal work and the removal of an
    // absent key must not cause it.
    QCOMPARE(lines.count(QStringLiteral("SECURE STORAGE")), 0);
}

void KeychainSecureStorageTest::keysAndServicesAreSeparate()
{
    REQUIRE_SESSION("keyring");
    KeychainSecureStorage ours(kService);
    // Both stores use the key "first", so only the service name keeps "one" and "two" apart.
    KeychainSecureStorage other(kService + QStringLiteral(" (other)"));
    ours.write(QStringLiteral("first"), QStringLiteral("one"));
    other.write(QStringLiteral("first"), QStringLiteral("two"));
    ours.write(QStringLiteral("second"), QStringLiteral("three"));
    ours.remove(QStringLiteral("first"));
    QCOMPARE(ours.read(QStringLiteral("first")), std::nullopt);
    QCOMPARE(other.read(QStringLiteral("first")), QStringLiteral("two"));
    QCOMPARE(ours.read(QStringLiteral("second")), QStringLiteral("three"));
    // An empty key is refused as a wrong argument, not reported as a failure of the credential
    // store.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, ours.write(QString(), QStringLiteral("x")));
    // Removes what is left, so that the keyring holds no entries from this test.
    ours.remove(QStringLiteral("second"));
    other.remove(QStringLiteral("first"));
}

void KeychainSecureStorageTest::googleSignInOutlivesTheSession()
{
    REQUIRE_SESSION("keyring");
    TestHome home;
    FakeGoogleDrive drive;
    // Without a stored token and with the session forgotten, the first listing has to go through
    // the browser.
    drive.secureStorage->remove(kKey);
    installStore();
    GoogleDriveClient::forgetSessionForTesting();

    QStringList signIns;
    QCOMPARE(browse(&signIns), std::nullopt);
    QCOMPARE(signIns.size(), 1);
    QCOMPARE(readInAnotherProcess(kKey), QString::fromLatin1(FakeGoogleDrive::kRefreshToken));

    // The next start: a new session and a new store, and no browser step.
    GoogleDriveClient::forgetSessionForTesting();
    // The session is forgotten and the store object is new, so only the keyring can supply the
    // token now.
    installStore();
    QCOMPARE(browse(&signIns), std::nullopt);
    // Still the one link from the first listing: the second asked for no sign-in.
    QCOMPARE(signIns.size(), 1);
    // A token left behind would stay in the keyring after the test.
    KeychainSecureStorage(kService).remove(kKey);
}

void KeychainSecureStorageTest::withoutASecretServiceEveryCallFailsAndItIsSaidOnce()
{
    REQUIRE_SESSION("none");
    DiagnosticLines lines;
    KeychainSecureStorage store(kService);
    const QString secret = QStringLiteral("s3cret-never-shown");
    QStringList messages;
    // A call that unexpectedly succeeds leaves "(no failure)", which then fails the prefix check
    // below. Only StateError is caught, so an error of another type fails the test.
    const auto attempt = [&](const std::function<void()> &call) {
        try {
            call();
            messages << QStringLiteral("(no failure)");
        } catch (const StateError &error) {
            messages << errorText(error);
        }
    };
    attempt([&] { store.write(kKey, secret); });
    attempt([&] { store.read(kKey); });
    attempt([&] { store.remove(kKey); });
    for (const QString &message : messages) {
        QVERIFY2(message.startsWith(QLatin1String("The system's credential store could not be used: ")),
                 qPrintable(message));
        // The message may end up on screen or in a log, so it must not carry the value that was
        // being written.
        QVERIFY(!message.contains(secret));
    }
    const QStringList said = lines.matching(QStringLiteral("SECURE STORAGE: "));
    // Three failed calls, but one line: the diagnostic is given once and not for each call.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().endsWith(QLatin1String("Credentials are kept in memory until the program closes.")),
             qPrintable(said.first()));
    QVERIFY(!said.first().contains(secret));
}

void KeychainSecureStorageTest::withoutASecretServiceTheSignInLastsTheSession()
{
    REQUIRE_SESSION("none");
    TestHome home;
    DiagnosticLines lines;
    FakeGoogleDrive drive;
    drive.secureStorage->remove(kKey);
    installStore();
    GoogleDriveClient::forgetSessionForTesting();

    QStringList signIns;
    QCOMPARE(browse(&signIns), std::nullopt);
    QCOMPARE(browse(&signIns), std::nullopt);
    // The second listing works without a new sign-in although the keychain could keep nothing, so
    // the token comes from the memory of the session.
    QCOMPARE(signIns.size(), 1);
    QVERIFY(lines.count(QStringLiteral("SECURE STORAGE: ")) == 1);
    // The diagnostics must not contain the token itself.
    QVERIFY(lines.matching(QString::fromLatin1(FakeGoogleDrive::kRefreshToken)).isEmpty());
}

// Last of the run: the job it leaves behind holds the process's keychain queue.
void KeychainSecureStorageTest::aSilentSecretServiceMeetsTheTimeLimit()
{
    REQUIRE_SESSION("none");
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentObject silent;
    // SubPath makes the object take calls for every path below this one too. It is registered
    // before the service name, so no call can find the name without the object.
    QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &silent, QDBusConnection::SubPath));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    DiagnosticLines lines;
    // The limit of 2000 ms is what the expected message gives as "2 seconds".
    KeychainSecureStorage store(kService, 2000);
    QStringList messages;
    // The first read runs into the time limit. Its request is still pending, so the second is
    // turned away with the other message.
    for (int call = 0; call < 2; ++call) {
        try {
            store.read(kKey);
            messages << QStringLiteral("(an answer)");
        } catch (const StateError &error) {
            messages << errorText(error);
        }
    }
    // Undone before the comparisons, because a failed QCOMPARE returns at once and the name would
    // stay taken. The object is a local and must be off the bus before it goes.
    bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
    QCOMPARE(messages,
             QStringList({QStringLiteral("The system's credential store did not answer within 2 seconds."),
                          QStringLiteral("The system's credential store is still busy with an earlier request "
                                         "that did not finish in time.")}));
    // Two different failures still give one diagnostic line.
    QCOMPARE(lines.count(QStringLiteral("SECURE STORAGE: ")), 1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The second process of the tests: "--read <service> <key>" prints the value in base64,
    // or "(none)".
    if (argc == 4 && qstrcmp(argv[1], "--read") == 0) {
        try {
            const auto value = KeychainSecureStorage(QString::fromUtf8(argv[2])).read(QString::fromUtf8(argv[3]));
            // Written without a line end, since the parent compares the whole output with
            // "(none)". Base64 keeps line breaks and characters beyond ASCII intact on the way.
            std::fputs(value ? value->toUtf8().toBase64().constData() : "(none)", stdout);
            return 0;
        } catch (const std::exception &error) {
            // The parent takes the exit code as the sign of failure and quotes this text in its
            // result.
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    KeychainSecureStorageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain_secure_storage.moc"
