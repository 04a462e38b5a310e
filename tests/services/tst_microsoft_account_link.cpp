// The Microsoft account link, run for real against an identity platform and Graph on
// 127.0.0.1, with a browser stand-in behind the URL-launching plugin that follows the
// sign-in page's redirect back to the loopback listener.

#include "core/errors.h"
#include "core/preferences.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "services/microsoft_account_link.h"
#include "services/oauth_loopback_sign_in.h"
#include "support/fake_microsoft.h"
#include "support/following_browser.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <thread>

namespace {

// Runs work on its own thread while this one waits in qWaitFor, which keeps processing events, so
// sockets and timers living on the test thread are still served during a blocking sign-in. work
// must keep its exceptions to itself: one leaving a std::thread ends the process.
void runOff(const std::function<void()> &work)
{
    std::atomic_bool done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, test_waits::limitMs(60000));
    // Joined before the check, because QVERIFY returns on failure and destroying a thread that is
    // still joinable ends the process. A failing check leaves only this helper; the caller goes
    // on.
    worker.join();
    QVERIFY(finished);
}

} // namespace

// The first tests check single values without a sign-in: PKCE strings, the order of the link's
// parameters and error texts. signIn then runs the whole path for each row, from the opened link
// over the redirect and the token exchange to the drive. The last test expects a refusal before a
// link is opened.
class MicrosoftAccountLinkTest : public QObject {
    Q_OBJECT

private slots:
    void pkceValues();
    void authorizeParametersInOrder();
    void errorTexts_data();
    void errorTexts();
    void signIn_data();
    void signIn();
    void unconfiguredSignInOpensNothing();
};

void MicrosoftAccountLinkTest::pkceValues()
{
    const QString verifier = LoopbackOAuthSignIn::newCodeVerifier();
    QCOMPARE(verifier.size(), 86);
    QCOMPARE(LoopbackOAuthSignIn::newState().size(), 43);
    // A SHA-256 digest has 32 bytes, and 256 bits in groups of six make 43 characters of unpadded
    // base64url. The hash runs over the verifier's text, not over bytes decoded from it.
    const QString challenge = LoopbackOAuthSignIn::codeChallenge(verifier);
    QCOMPARE(challenge.size(), 43);
    QCOMPARE(challenge,
             QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    // The RFC 7636 example.
    QCOMPARE(LoopbackOAuthSignIn::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    for (const QString &value : {verifier, challenge})
        QVERIFY(!value.contains(QLatin1Char('=')) && !value.contains(QLatin1Char('+'))
                && !value.contains(QLatin1Char('/')));
}

void MicrosoftAccountLinkTest::authorizeParametersInOrder()
{
    OAuthCodeRequest request;
    request.authorizeUrl = QStringLiteral("https://login.example/common/oauth2/v2.0/authorize");
    // The callback receives redirect, state, challenge, while authorizeParameters takes the
    // challenge before the state. All are QString, so a mix-up compiles; the different values "st"
    // and "ch" make it show in the link.
    request.queryParameters = [](const QString &redirect, const QString &state, const QString &challenge) {
        return MicrosoftAccountLink::authorizeParameters(QStringLiteral("client-1"), redirect, challenge, state);
    };
    request.formEncodedQuery = true;
    const QUrl url = LoopbackOAuthSignIn::authorizationUrl(request, QStringLiteral("http://localhost:5123"),
                                                           QStringLiteral("st"), QStringLiteral("ch"));
    // Compared as encoded text, since a comparison by name would miss the order of the fields and
    // the plus signs for the spaces in scope.
    QCOMPARE(url.query(QUrl::FullyEncoded),
             QStringLiteral("client_id=client-1&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A5123"
                            "&response_mode=query&scope=openid+profile+email+offline_access+User.Read+Files.Read"
                            "&code_challenge=ch&code_challenge_method=S256&state=st&prompt=select_account"));
    // Form encoding differs from the usual percent-encoding of URLs: a space becomes +, a real +
    // becomes %2B, ~ is escaped and * is kept.
    QCOMPARE(htmlFormEncoded(QStringLiteral("a b+c~*-._/")), QStringLiteral("a+b%2Bc%7E*-._%2F"));
}

void MicrosoftAccountLinkTest::errorTexts_data()
{
    QTest::addColumn<bool>("graph");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");
    const QString oauthFallback = QStringLiteral("Microsoft request failed (400).");
    const QString graphFallback = QStringLiteral("Microsoft Graph request failed (403).");
    QTest::newRow("oauth description") << false << QByteArray(R"({"error":"x","error_description":" Why. "})")
                                       << "Why.";
    // With only an error code, the code is added to the fallback in brackets; the next row shows
    // that a blank one counts as missing.
    QTest::newRow("oauth error only") << false << QByteArray(R"({"error":"invalid_grant"})")
                                      << "Microsoft request failed (400). (invalid_grant)";
    QTest::newRow("oauth blank") << false << QByteArray(R"({"error":"  "})") << oauthFallback;
    QTest::newRow("graph message") << true << QByteArray(R"({"error":{"code":"a","message":" Denied "}})") << "Denied";
    QTest::newRow("graph error as text") << true << QByteArray(R"({"error":"Denied"})") << graphFallback;
    QTest::newRow("graph empty") << true << QByteArray("{}") << graphFallback;
}

void MicrosoftAccountLinkTest::errorTexts()
{
    QFETCH(bool, graph);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    // The answers in the table must be valid JSON objects: an array or broken text would turn into
    // an empty object here and look like the "{}" row.
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    QCOMPARE(graph ? MicrosoftAccountLink::graphErrorMessage(object,
                                                             QStringLiteral("Microsoft Graph request failed (403)."))
                   : MicrosoftAccountLink::oauthErrorMessage(object, QStringLiteral("Microsoft request failed (400).")),
             expected);
}

// Each row describes one redirect and the answers after it. %STATE% marks where the state of the
// opened link has to come back. Rows refused at the redirect expect no token request, the others
// exactly one.
void MicrosoftAccountLinkTest::signIn_data()
{
    QTest::addColumn<QString>("redirectQuery");
    QTest::addColumn<int>("tokenStatus");
    QTest::addColumn<QByteArray>("tokenBody");
    QTest::addColumn<int>("driveStatus");
    QTest::addColumn<QString>("failure");     // empty: the sign-in succeeds
    QTest::addColumn<QByteArray>("pageText"); // what the browser is told
    QTest::addColumn<int>("tokenRequests");
    QTest::addColumn<bool>("overIPv6"); // the browser resolves "localhost" to ::1
    const QByteArray token = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600})";
    // Also expected in rows where the token or the drive fails later: the page tells only how the
    // redirect went.
    const QByteArray completed = "Microsoft sign-in completed.";
    QTest::newRow("happy path") << "?code=c-1&state=%STATE%" << 200 << token << 200 << QString() << completed << 1
                                << false;
    QTest::newRow("happy path over ::1") << "?code=c-1&state=%STATE%" << 200 << token << 200 << QString() << completed
                                         << 1 << true;
    // The redirect has a code and the token endpoint would answer well, so the state check has to
    // stop this row, and before the code is sent on.
    QTest::newRow("state mismatch") << "?code=c-1&state=forged" << 200 << token << 200
                                    << "Microsoft sign-in state verification failed."
                                    << QByteArray("The sign-in response could not be verified.") << 0 << false;
    QTest::newRow("state missing, first request without query")
        << "" << 200 << token << 200 << "Microsoft sign-in state verification failed."
        << QByteArray("The sign-in response could not be verified.") << 0 << false;
    QTest::newRow("cancelled in the browser")
        << "?error=access_denied&error_description=The+user+cancelled.&state=%STATE%" << 200 << token << 200
        << "The user cancelled." << QByteArray("Microsoft sign-in was not completed.") << 0 << false;
    QTest::newRow("refused without a description")
        << "?error=access_denied&state=%STATE%" << 200 << token << 200 << "Microsoft sign-in failed (access_denied)."
        << QByteArray("Microsoft sign-in was not completed.") << 0 << false;
    QTest::newRow("no code") << "?state=%STATE%" << 200 << token << 200
                             << "Microsoft did not return an authorization code."
                             << QByteArray("Microsoft did not return an authorization code.") << 0 << false;
    QTest::newRow("token 400 invalid_grant")
        << "?code=c-1&state=%STATE%" << 400 << QByteArray(R"({"error":"invalid_grant"})") << 200
        << "Microsoft request failed (400). (invalid_grant)" << completed << 1 << false;
    // [1] is valid JSON with status 200, so the failure comes from its shape, not from parsing or
    // the status.
    QTest::newRow("token not an object") << "?code=c-1&state=%STATE%" << 200 << QByteArray("[1]") << 200
                                         << "Microsoft returned an unexpected response." << completed << 1 << false;
    QTest::newRow("no access token") << "?code=c-1&state=%STATE%" << 200 << QByteArray(R"({"error":"odd"})") << 200
                                     << "Microsoft did not return an access token. (odd)" << completed << 1 << false;
    QTest::newRow("drive refused") << "?code=c-1&state=%STATE%" << 200 << token << 403
                                   << "Access to the drive was denied." << completed << 1 << false;
}

void MicrosoftAccountLinkTest::signIn()
{
    QFETCH(QString, redirectQuery);
    QFETCH(int, tokenStatus);
    QFETCH(QByteArray, tokenBody);
    QFETCH(int, driveStatus);
    QFETCH(QString, failure);
    QFETCH(QByteArray, pageText);
    QFETCH(int, tokenRequests);
    QFETCH(bool, overIPv6);
    if (overIPv6) {
        // Port 0 lets the system pick a free one. The probe closes at the end of this block,
        // before the sign-in starts.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback on this machine");
    }

    TestHome home;
    FakeMicrosoft microsoft;
    microsoft.tokenStatus = tokenStatus;
    microsoft.tokenBody = tokenBody;
    microsoft.driveStatus = driveStatus;
    auto browser = std::make_shared<FollowingBrowser>();
    browser->redirectQuery = redirectQuery;
    if (overIPv6)
        browser->address = QHostAddress(QHostAddress::LocalHostIPv6);
    // The registry is shared by the whole process, so it is reset below, ahead of the checks that
    // could return early; otherwise this browser would reach the next row.
    NativePluginRegistry::instance().add(browser);

    std::optional<MicrosoftAccountSession> session;
    QString error;
    const std::atomic_bool never = false;
    runOff([&] {
        // session and error are written on the worker and read after runOff has joined it, so they
        // need no lock. Catching here also keeps a refused sign-in from ending the process.
        try {
            session = MicrosoftAccountLink().authorizeReadOnly(never);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    });
    // The follower has to end before its page is read below; the condition covers a run in which
    // it was not started.
    if (browser->follower.joinable())
        browser->follower.join();
    NativePluginRegistry::instance().resetForTesting();

    QCOMPARE(browser->opened.size(), 1);
    const QUrl link = browser->opened.first();
    QCOMPARE(link.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
    const QUrlQuery query(link);
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client-1"));
    QVERIFY(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                .startsWith(QLatin1String("http://localhost:")));
    QCOMPARE(query.queryItemValue(QStringLiteral("state")).size(), 43);
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    QVERIFY(browser->page.contains(pageText));
    QVERIFY(browser->page.startsWith("HTTP/1.1 200 OK"));
    // The loop over the content types would pass on an empty list, so the count is checked first.
    QCOMPARE(int(microsoft.tokenContentTypes.size()), tokenRequests);
    for (const QByteArray &type : microsoft.tokenContentTypes)
        QCOMPARE(type, QByteArray("application/x-www-form-urlencoded"));
    // The code goes back with the redirect address and the verifier whose challenge the
    // sign-in link carried, the fields in their order.
    for (const QByteArray &body : microsoft.tokenBodies) {
        // QUrlQuery does not read + as a space, so it is replaced first. A real plus sign arrives
        // as %2B and is not touched. replace changes its array, hence the copy of the const body.
        const QUrlQuery form(QString::fromLatin1(QByteArray(body).replace('+', "%20")));
        QStringList names;
        for (const auto &[name, value] : form.queryItems())
            names << name;
        // queryItems keeps the order of the body, so a missing, doubled, extra or moved field
        // fails here.
        QCOMPARE(names, (QStringList{"client_id", "grant_type", "code", "redirect_uri", "code_verifier", "scope"}));
        QCOMPARE(form.queryItemValue("client_id"), QStringLiteral("client-1"));
        QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(form.queryItemValue("code"), QStringLiteral("c-1"));
        QCOMPARE(form.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        const QString verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded);
        QCOMPARE(verifier.size(), 86);
        // Ties both ends of PKCE together: hashing the verifier sent with the code must give the
        // challenge from the link opened before.
        QCOMPARE(LoopbackOAuthSignIn::codeChallenge(verifier), query.queryItemValue(QStringLiteral("code_challenge")));
        QCOMPARE(form.queryItemValue("scope", QUrl::FullyDecoded),
                 QStringLiteral("openid profile email offline_access User.Read Files.Read"));
    }
    if (failure.isEmpty()) {
        QVERIFY2(session.has_value(), qPrintable(error));
        QCOMPARE(session->displayName, QStringLiteral("Ann Example"));
        QCOMPARE(session->email, QStringLiteral("ann@example.org"));
        QCOMPARE(session->driveId, QStringLiteral("drive-9"));
        QCOMPARE(session->driveName, QString());
        QCOMPARE(session->driveType, QStringLiteral("personal"));
        QCOMPARE(microsoft.authorizations, (QList<QByteArray>{"Bearer at-1"}));
    } else {
        QVERIFY(!session.has_value());
        QCOMPARE(error, failure);
        // A failed sign-in never shows the code, the token or the verifier.
        QVERIFY(!error.contains(QLatin1String("at-1")) && !error.contains(QLatin1String("c-1")));
    }
}

void MicrosoftAccountLinkTest::unconfiguredSignInOpensNothing()
{
    TestHome home;
    // Takes away the id from the environment; a build may still bring its own, and then the
    // refusal cannot be tested.
    qunsetenv(MicrosoftAccountLink::kClientIdEnvironment);
    if (MicrosoftAccountLink::isConfigured())
        QSKIP("this build carries a Microsoft client id");
    bool opened = false;
    const std::atomic_bool never = false;
    try {
        // The launcher is passed in, so a flag is enough to see whether a link is opened. The call
        // runs on the test thread, without runOff, as the refusal is expected before any waiting.
        MicrosoftAccountLink([&](const QUrl &) { opened = true; }).authorizeReadOnly(never);
        QFAIL("the sign-in went on without a client id");
    } catch (const StateError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Microsoft client ID is not configured. Set KELDMARK_VEYRA_MS_CLIENT_ID before "
                                "starting the app."));
    }
    QVERIFY(!opened);
}

QTEST_MAIN(MicrosoftAccountLinkTest)
#include "tst_microsoft_account_link.moc"
