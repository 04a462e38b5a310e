#include "services/geocoding_client.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

#include <cmath>

GeocodingClient::GeocodingClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_pacing.setSingleShot(true);
    connect(&m_pacing, &QTimer::timeout, this, &GeocodingClient::sendDue);
}

GeocodingClient::~GeocodingClient() = default;

GeocodingClient &GeocodingClient::instance()
{
    static GeocodingClient *client = new GeocodingClient(QCoreApplication::instance());
    return *client;
}

QString GeocodingClient::baseUrl()
{
    QString base =
        PreferencesStore::instance().getString(QString::fromLatin1(kBaseUrlKey)).value_or(QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultBaseUrl);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString GeocodingClient::coordinateText(double value)
{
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

QString GeocodingClient::positionKey(double latitude, double longitude)
{
    // Rounded first, so that -0.00001 and 0.00001 share the key "0.0000".
    const auto rounded = [](double value) {
        const double r = std::round(value * 10000.0) / 10000.0;
        return QString::number(r == 0 ? 0.0 : r, 'f', 4);
    };
    return rounded(latitude) + QLatin1Char(',') + rounded(longitude);
}

std::optional<QString> GeocodingClient::placeLabel(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    for (const char *key : {"city", "town", "village", "municipality", "hamlet", "county"}) {
        place = member(key);
        if (!place.isEmpty())
            break;
    }
    const QString region = member("state");
    if (region.isEmpty() || region.compare(place, Qt::CaseInsensitive) == 0)
        return place;
    if (place.isEmpty())
        return region;
    return place + QStringLiteral(", ") + region;
}

void GeocodingClient::reverse(double latitude, double longitude, QObject *receiver, std::function<bool()> stillWanted,
                              ReverseDone done)
{
    const QString key = positionKey(latitude, longitude);
    Waiter waiter{receiver, std::move(stillWanted), std::move(done)};
    if (const auto answer = m_answers.constFind(key); answer != m_answers.constEnd()) {
        if (waiter.receiver)
            waiter.done(*answer);
        return;
    }
    if (const auto flying = m_inFlight.find(key); flying != m_inFlight.end()) {
        flying->append(std::move(waiter));
        return;
    }
    for (Pending &pending : m_queue)
        if (pending.key == key) {
            pending.waiters.append(std::move(waiter));
            return;
        }
    m_queue.append(Pending{key, latitude, longitude, {std::move(waiter)}});
    schedule();
}

void GeocodingClient::schedule()
{
    if (m_queue.isEmpty())
        return;
    const qint64 now = Clock::milliseconds();
    const qint64 wait = m_lastSentMilliseconds ? *m_lastSentMilliseconds + kMinimumIntervalMilliseconds - now : 0;
    if (wait <= 0) {
        m_pacing.stop();
        sendDue();
        return;
    }
    m_pacing.start(int(std::min<qint64>(wait, kMinimumIntervalMilliseconds)));
}

void GeocodingClient::sendDue()
{
    while (!m_queue.isEmpty()) {
        const qint64 now = Clock::milliseconds();
        if (m_lastSentMilliseconds && now - *m_lastSentMilliseconds < kMinimumIntervalMilliseconds) {
            schedule();
            return;
        }
        Pending pending = m_queue.takeFirst();
        // Whoever went away or moved on meanwhile costs the service nothing.
        pending.waiters.removeIf(
            [](const Waiter &waiter) { return !waiter.receiver || (waiter.stillWanted && !waiter.stillWanted()); });
        if (pending.waiters.isEmpty())
            continue;
        m_lastSentMilliseconds = now;
        send(std::move(pending));
    }
}

void GeocodingClient::send(Pending pending)
{
    QNetworkRequest request(reverseUrl(baseUrl(), pending.latitude, pending.longitude));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    request.setRawHeader("Accept", "application/json");
    const QString key = pending.key;
    m_inFlight.insert(key, std::move(pending.waiters));
    ++m_sentCount;
    QNetworkReply *reply = m_network->get(request);

    // The time limit covers connecting only: once the request is out, a slow answer is
    // waited for.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connectTimer->start(kConnectTimeoutMilliseconds);

    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        std::optional<QString> label;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200)
            label = placeLabel(reply->readAll());
        finish(key, label);
    });
}

void GeocodingClient::finish(const QString &key, const std::optional<QString> &label)
{
    if (label)
        m_answers.insert(key, *label);
    const QList<Waiter> waiters = m_inFlight.take(key);
    for (const Waiter &waiter : waiters)
        if (waiter.receiver)
            waiter.done(label);
}

void GeocodingClient::resetForTesting()
{
    m_queue.clear();
    m_inFlight.clear();
    m_answers.clear();
    m_pacing.stop();
    m_lastSentMilliseconds.reset();
    m_sentCount = 0;
}
