/*
 * Looks up place labels for coordinates and coordinates for place texts by asking a geocoding
 * service over HTTP. A search blocks its calling thread, with a network access and an event loop
 * of its own. A reverse lookup is asynchronous: it is answered from the cache, joined to an equal
 * request, or queued, and then runs through schedule(), sendDue(), send() and finish(), which
 * schedules the next one, so at most one is in flight. The queue, the cache and the waiters have
 * no lock, so reverse lookups belong on the client's own thread. The end of the rate-limit pause
 * is an atomic shared by both ways, so a 429 answer to either holds back both.
 */
#include "services/geocoding_client.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/preferences.h"
#include "services/capped_reply_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// A GET of the service with the client's headers.
QNetworkReply *get(QNetworkAccessManager &network, const QUrl &url, const char *userAgent)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(userAgent));
    request.setRawHeader("Accept", "application/json");
    return network.get(request);
}

// The time limit covers connecting only: the reply is aborted (onTimeout called first)
// unless stopOn comes within the time; after that a slow answer is waited for.
void limitConnectTime(QNetworkReply *reply, void (QNetworkReply::*stopOn)(), int milliseconds,
                      std::function<void()> onTimeout = {})
{
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    // abort() itself emits finished, so whatever onTimeout records has to be in place before it.
    // The reply is parent of the timer and context of the connection, so the captured pointer
    // can't outlive it.
    QObject::connect(connectTimer, &QTimer::timeout, reply, [reply, onTimeout = std::move(onTimeout)] {
        if (onTimeout)
            onTimeout();
        reply->abort();
    });
    QObject::connect(reply, stopOn, connectTimer, &QTimer::stop);
    connectTimer->start(milliseconds);
}

std::atomic_int g_exchangeLimitMilliseconds{0};
// The end of the rate-limit pause; 0: none was set. Shared by the UI thread's reverse
// requests and the worker threads' searches.
std::atomic<qint64> g_pausedUntilMilliseconds{0};

void pauseAfterRateLimit()
{
    // Counted from now, so a further 429 during a pause moves the end later.
    g_pausedUntilMilliseconds = Clock::milliseconds() + GeocodingClient::kRateLimitPauseMilliseconds;
}

int exchangeLimitMilliseconds()
{
    // Zero or a negative value means that no limit was set for a test, and the constant applies.
    const int limit = g_exchangeLimitMilliseconds.load();
    return limit > 0 ? limit : GeocodingClient::kExchangeLimitMilliseconds;
}

// The dynamic property of a reply that carries the reason from the exchange timer to
// refusedReason().
constexpr const char *kRefusedProperty = "kvAnswerRefused";

// Ends the exchange when the answer grows past the size an answer can have, or when the
// whole exchange outlasts its limit; refusedReason() then says which. The answer may be
// complete already when its size is seen: it is refused all the same. The body is read
// from the returned reader.
CappedReplyReader *limitAnswer(QNetworkReply *reply)
{
    CappedReplyReader *reader = CappedReplyReader::attach(reply, GeocodingClient::kMaximumAnswerBytes);
    auto *exchangeTimer = new QTimer(reply);
    exchangeTimer->setSingleShot(true);
    const int limit = exchangeLimitMilliseconds();
    // The reason is stored before abort(), because the handlers of finished run during abort() and
    // read it. A limit of 2500 ms gives "within 2.5 seconds".
    QObject::connect(exchangeTimer, &QTimer::timeout, reply, [reply, limit] {
        if (!reply->property(kRefusedProperty).isValid())
            reply->setProperty(kRefusedProperty,
                               QStringLiteral("no complete answer within %1 seconds").arg(limit / 1000.0));
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, exchangeTimer, &QTimer::stop);
    exchangeTimer->start(limit);
    return reader;
}

QString refusedReason(const QNetworkReply *reply, const CappedReplyReader *reader)
{
    // A property that was not set reads as empty text. A stored timeout reason goes before the
    // size, and empty text as the result means that the answer was not refused.
    const QString reason = reply->property(kRefusedProperty).toString();
    if (reason.isEmpty() && reader->tooLarge())
        return CappedReplyReader::tooLargeMessage();
    return reason;
}

void reportSearchUnavailable(const QString &error)
{
    std::fprintf(stderr, "Batch location geocoding unavailable: %s\n", qPrintable(error));
}

// A coordinate of a search answer: a number, or a text that reads as one.
std::optional<double> coordinate(const QJsonValue &value)
{
    // Both forms end in the same text conversion; 17 significant digits bring a double back
    // unchanged. " 48.85 " gives 48.85, while "12abc", an empty text, true and null give nothing.
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 17);
    else
        return std::nullopt;
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

} // namespace

GeocodingClient::GeocodingClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_pacing.setSingleShot(true);
    connect(&m_pacing, &QTimer::timeout, this, &GeocodingClient::sendDue);
}

GeocodingClient::~GeocodingClient() = default;

GeocodingClient &GeocodingClient::instance()
{
    // The application object is the parent and deletes the client with itself. The static pointer
    // is not renewed after that, so no call may follow.
    static GeocodingClient *client = new GeocodingClient(QCoreApplication::instance());
    return *client;
}

QString GeocodingClient::baseUrl()
{
    QString base =
        PreferencesStore::instance().getString(QString::fromLatin1(kBaseUrlKey)).value_or(QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultBaseUrl);
    // The callers append "/reverse" or "/search", so "host/api//" has to become "host/api" to give
    // a single slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString GeocodingClient::coordinateText(double value)
{
    // The shortest digits that read back as the same double, without an exponent. 48.5 stays
    // "48.5", and 48 becomes "48.0" through the step below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QUrl GeocodingClient::reverseUrl(const QString &base, double latitude, double longitude)
{
    QUrl url(base + QStringLiteral("/reverse"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("lat"), coordinateText(latitude));
    query.addQueryItem(QStringLiteral("lon"), coordinateText(longitude));
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("10"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

// The key of the cache, the queue and the requests in flight. Positions that agree after rounding
// to four decimals share one answer: 48.85661 and 48.85664 both become "48.8566". The request
// itself carries the unrounded position of the caller who queued it first.
QString GeocodingClient::positionKey(double latitude, double longitude)
{
    // Rounded first, so that -0.00001 and 0.00001 share the key "0.0000".
    const auto rounded = [](double value) {
        const double r = std::round(value * 10000.0) / 10000.0;
        // Negative zero equals 0 too and is replaced here; it would otherwise print as "-0.0000"
        // and make a second key for the same place.
        return QString::number(r == 0 ? 0.0 : r, 'f', 4);
    };
    return rounded(latitude) + QLatin1Char(',') + rounded(longitude);
}

// Nothing means that the body could not be read, and finish() does not cache that. An empty text
// means a readable answer without a place name, which is cached like any other label.
std::optional<QString> GeocodingClient::placeLabel(const QByteArray &body)
{
    // A label is read from an address a few levels down; far deeper text is no answer of
    // the service, and its copies and dump would recurse once per level.
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is stored in a QString, so hasError() has an answer only
    // after this line.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    const std::optional<Json> answer = json::parse(text);
    if (!answer)
        return std::nullopt;
    if (!answer->is_object())
        return QString();
    const auto address = answer->find("address");
    if (address == answer->end() || !address->is_object())
        return QString();
    // A member's value as text: strings as they are, numbers in their JSON form.
    const auto member = [&](const char *key) -> QString {
        const auto found = address->find(key);
        if (found == address->end() || found->is_null())
            return {};
        if (found->is_string())
            return QString::fromStdString(found->get<std::string>()).trimmed();
        return QString::fromStdString(found->dump()).trimmed();
    };
    QString place;
    // The first key with a non-empty value wins, so a county is used only if the address names no
    // smaller place.
    for (const char *key : {"city", "town", "village", "municipality", "hamlet", "county"}) {
        place = member(key);
        if (!place.isEmpty())
            break;
    }
    const QString region = member("state");
    // A region equal to the place is not repeated: city "Berlin" in state "Berlin" gives "Berlin",
    // city "Munich" in state "Bavaria" gives "Munich, Bavaria". With neither, the empty place is
    // returned.
    if (region.isEmpty() || region.compare(place, Qt::CaseInsensitive) == 0)
        return place;
    if (place.isEmpty())
        return region;
    return place + QStringLiteral(", ") + region;
}

QUrl GeocodingClient::searchUrl(const QString &base, const QString &place)
{
    // The encoding keeps a "&" of the place inside its own parameter: "A & B" becomes
    // "A%20%26%20B". A second arg() after this one would take "%20" for a place marker.
    const QString query = QStringLiteral("format=jsonv2&q=%1&limit=1")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(place)));
    QUrl url(base + QStringLiteral("/search"));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<MapCoordinates> GeocodingClient::searchAnswer(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        return std::nullopt;
    // A body that is no JSON gives a null document, which fails the isArray() test below. An empty
    // array is the answer without a match.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty() || !document.array().first().isObject())
        return std::nullopt;
    const QJsonObject first = document.array().first().toObject();
    const std::optional<double> latitude = coordinate(first.value(QLatin1String("lat")));
    const std::optional<double> longitude = coordinate(first.value(QLatin1String("lon")));
    // The bounds themselves are valid: latitude 90 and longitude -180 pass, latitude 90.5 gives
    // nothing.
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180)
        return std::nullopt;
    return MapCoordinates{*latitude, *longitude};
}

std::optional<qint64> GeocodingClient::pausedUntilMilliseconds()
{
    // The end is returned even when it has already passed; paused() tells whether the pause still
    // runs.
    const qint64 until = g_pausedUntilMilliseconds.load();
    return until > 0 ? std::optional<qint64>(until) : std::nullopt;
}

void GeocodingClient::clearPauseForTesting()
{
    g_pausedUntilMilliseconds = 0;
}

bool GeocodingClient::paused()
{
    return g_pausedUntilMilliseconds.load() > Clock::milliseconds();
}

std::optional<MapCoordinates> GeocodingClient::search(const QString &place)
{
    return searchWithDetails(place, nullptr);
}

// Returns nothing for each kind of failure as well as for no match; only the failures of the
// exchange are reported on stderr. A userAgent does two things: it replaces the default one and
// asks for the address details.
std::optional<MapCoordinates> GeocodingClient::searchWithDetails(const QString &place, const char *userAgent)
{
    // A search during the pause gives up at once and sends nothing, whereas a reverse lookup stays
    // queued until the pause is over.
    if (paused())
        return std::nullopt;
    const QString base = baseUrl();
    QUrl url = searchUrl(base, place);
    if (userAgent) {
        // The query is taken fully encoded because strict mode refuses bare spaces, which a
        // decoded query would contain.
        url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&addressdetails=1"), QUrl::StrictMode);
    }
    if (!url.isValid()) {
        reportSearchUnavailable(QStringLiteral("invalid service address ") + base);
        return std::nullopt;
    }

    // A network access of its own on this thread for the one request, gone on every way
    // out. The time limit ends when the answer starts.
    bool timedOut = false;
    QNetworkAccessManager network;
    // Declared after the network access and so destroyed before it. In the opposite order the
    // manager would delete the reply as its child and the pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(get(network, url, userAgent ? userAgent : kSearchUserAgent));
    QEventLoop loop;
    limitConnectTime(reply.get(), &QNetworkReply::metaDataChanged, kSearchConnectTimeoutMilliseconds,
                     [&timedOut] { timedOut = true; });
    CappedReplyReader *reader = limitAnswer(reply.get());
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit() that comes before exec() is lost, so entering the loop with a finished reply would
    // wait for a signal that does not come again.
    if (!reply->isFinished())
        loop.exec();

    // Tested first, because an aborted reply also carries an error and would be reported as a mere
    // cancellation further down.
    if (timedOut) {
        // The seconds are fixed text: change them together with kSearchConnectTimeoutMilliseconds.
        reportSearchUnavailable(QStringLiteral("no connection within 8 seconds"));
        return std::nullopt;
    }
    if (const QString refused = refusedReason(reply.get(), reader); !refused.isEmpty()) {
        reportSearchUnavailable(refused);
        return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status reads as 0, which means that no HTTP answer came. An answer such as 404
    // also sets an error but has a status; it goes on to searchAnswer(), which returns nothing for
    // it.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        reportSearchUnavailable(reply->errorString());
        return std::nullopt;
    }
    if (status == 429)
        pauseAfterRateLimit();
    const QByteArray body = reader->takeBody();
    if (reader->tooLarge()) {
        reportSearchUnavailable(CappedReplyReader::tooLargeMessage());
        return std::nullopt;
    }
    return searchAnswer(status, body);
}

// For a cached position done runs before this call returns; otherwise it runs later from finish(),
// with an empty optional if the lookup failed. stillWanted is asked only just before sending, so a
// waiter whose request is out gets its answer without being asked again.
void GeocodingClient::reverse(double latitude, double longitude, QObject *receiver, std::function<bool()> stillWanted,
                              ReverseDone done, const char *userAgent)
{
    const QString key = positionKey(latitude, longitude);
    Waiter waiter{receiver, std::move(stillWanted), std::move(done)};
    if (const auto answer = m_answers.constFind(key); answer != m_answers.constEnd()) {
        if (waiter.receiver)
            waiter.done(*answer);
        return;
    }
    // An equal request is already out, so this caller only waits with the others; its own
    // userAgent is not used.
    if (const auto flying = m_inFlight.find(key); flying != m_inFlight.end()) {
        flying->append(std::move(waiter));
        return;
    }
    for (Pending &pending : m_queue)
        if (pending.key == key) {
            pending.waiters.append(std::move(waiter));
            return;
        }
    m_queue.append(Pending{key, latitude, longitude, userAgent ? userAgent : kUserAgent, {std::move(waiter)}});
    schedule();
}

void GeocodingClient::schedule()
{
    if (m_queue.isEmpty() || !m_inFlight.isEmpty())
        return; // the answer of the request in flight schedules the next one
    const qint64 wait = waitBeforeNext();
    if (wait <= 0) {
        m_pacing.stop();
        sendDue();
        return;
    }
    // The wait is capped, which also keeps it within an int for the timer. Waking too early does
    // no harm: sendDue() asks waitBeforeNext() again and comes back here if time is left.
    m_pacing.start(int(std::min<qint64>(wait, kRateLimitPauseMilliseconds + kResumeAfterPauseMilliseconds)));
}

void GeocodingClient::sendDue()
{
    // Goes round again only when a request had no waiter left. After a send m_inFlight holds its
    // key, which ends the loop.
    while (!m_queue.isEmpty() && m_inFlight.isEmpty()) {
        if (waitBeforeNext() > 0) {
            schedule();
            return;
        }
        const qint64 now = Clock::milliseconds();
        Pending pending = m_queue.takeFirst();
        // Whoever went away or moved on meanwhile costs the service nothing.
        pending.waiters.removeIf(
            [](const Waiter &waiter) { return !waiter.receiver || (waiter.stillWanted && !waiter.stillWanted()); });
        if (pending.waiters.isEmpty())
            continue;
        // Set only for requests that really go out, so a dropped one does not delay the next by an
        // interval.
        m_lastSentMilliseconds = now;
        send(std::move(pending));
    }
}

qint64 GeocodingClient::waitBeforeNext() const
{
    const qint64 now = Clock::milliseconds();
    // With an interval of 1000 ms, a request sent 300 ms ago leaves 700. Before the first request
    // there is nothing to wait for; a result of zero or less means due now.
    qint64 wait = m_lastSentMilliseconds ? *m_lastSentMilliseconds + kMinimumIntervalMilliseconds - now : 0;
    // A pause counts until kResumeAfterPauseMilliseconds after its end, and the longer of the two
    // waits holds.
    if (const qint64 until = g_pausedUntilMilliseconds.load(); until > 0 && until > now - kResumeAfterPauseMilliseconds)
        wait = std::max(wait, until + kResumeAfterPauseMilliseconds - now);
    return wait;
}

void GeocodingClient::send(Pending pending)
{
    const QString key = pending.key;
    // Registered before the request starts, so that equal lookups join it and schedule() holds
    // back the others.
    m_inFlight.insert(key, std::move(pending.waiters));
    ++m_sentCount;
    QNetworkReply *reply = get(*m_network, reverseUrl(baseUrl(), pending.latitude, pending.longitude),
                               pending.userAgent);
    // Once the request is out, a slow answer is waited for.
    limitConnectTime(reply, &QNetworkReply::requestSent, kConnectTimeoutMilliseconds);
    CappedReplyReader *reader = limitAnswer(reply);

    connect(reply, &QNetworkReply::finished, this, [this, reply, reader, key] {
        // The reply is still emitting its signal here, so it may only be deleted later, from the
        // event loop.
        reply->deleteLater();
        std::optional<QString> label;
        // Exceptions must not travel through Qt's signal delivery, so both steps catch their own.
        try {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 429)
                pauseAfterRateLimit();
            if (reply->error() == QNetworkReply::NoError && status == 200 && refusedReason(reply, reader).isEmpty()) {
                const QByteArray body = reader->takeBody();
                if (!reader->tooLarge())
                    label = placeLabel(body);
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "GEOCODING: an answer could not be read: %s\n", error.what());
            label.reset();
        }
        // Runs after a failed reading too: a key left in m_inFlight would keep schedule() from
        // ever sending the next request.
        try {
            finish(key, label);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "GEOCODING: an answer could not be handled: %s\n", error.what());
        }
    });
}

void GeocodingClient::finish(const QString &key, const std::optional<QString> &label)
{
    // Failures are not stored, so the next lookup of the position asks the service again.
    if (label)
        m_answers.insert(key, *label);
    // Taken out before the callbacks run: a done that calls reverse() for the same position then
    // finds the cached answer or queues a new request, and does not append to the list being
    // walked.
    const QList<Waiter> waiters = m_inFlight.take(key);
    for (const Waiter &waiter : waiters)
        if (waiter.receiver)
            waiter.done(label);
    schedule();
}

void GeocodingClient::setExchangeLimitForTesting(int milliseconds)
{
    // Read when an exchange starts, so one already under way keeps its limit.
    g_exchangeLimitMilliseconds = milliseconds;
}

void GeocodingClient::resetForTesting()
{
    // Dropped waiters are not called. A reply under way is not aborted, and the exchange limit
    // stays as it was set.
    m_queue.clear();
    m_inFlight.clear();
    m_answers.clear();
    m_pacing.stop();
    m_lastSentMilliseconds.reset();
    m_sentCount = 0;
    g_pausedUntilMilliseconds = 0;
}
