/*
 * Looks up the coordinates of a place text with one blocking web request. search() builds the
 * address, sends the request and waits in a local event loop until the reply finishes or the
 * connection timer aborts it. It then hands the HTTP status and body to parseAnswer(), which
 * touches no network and can be called alone. Nothing is kept between calls, and each way of
 * failing ends in an empty result.
 */
#include "screens/batch_editor/batch_location_geocoder.h"

#include "services/geocoding_client.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace batch_location_geocoder {

namespace {

// The timeout message in search() spells out 8 seconds, so change both together.
constexpr int kConnectTimeoutMilliseconds = 8000;

void reportUnavailable(const QString &error)
{
    std::fprintf(stderr, "Batch location geocoding unavailable: %s\n", qPrintable(error));
}

// Reads a coordinate sent as a JSON string or a JSON number: " 48.85 " and 48.85 give the same
// value, while "48.85N", a bool or null gives none. The 17 digits carry a double through text
// unchanged.
std::optional<double> number(const QJsonValue &value)
{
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

std::optional<MapCoordinates> parseAnswer(int status, const QByteArray &body)
{
    if (status != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty() || !document.array().first().isObject())
        return std::nullopt;
    const QJsonObject first = document.array().first().toObject();
    const std::optional<double> latitude = number(first.value(QLatin1String("lat")));
    const std::optional<double> longitude = number(first.value(QLatin1String("lon")));
    // The limits themselves pass: latitude 90 is accepted, 90.5 is not.
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 || *longitude > 180)
        return std::nullopt;
    return MapCoordinates{*latitude, *longitude};
}

std::optional<MapCoordinates> search(const QString &place)
{
    const QString base = GeocodingClient::baseUrl();
    // Every value percent-encoded, so that the user's text cannot add or change parameters.
    const QString query = QStringLiteral("format=jsonv2&q=%1&limit=1")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(place)));
    QUrl url(base + QStringLiteral("/search"));
    // Strict mode takes the query as already encoded, so "A&B", sent as "A%26B", stays one value.
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid()) {
        reportUnavailable(QStringLiteral("invalid service address ") + base);
        return std::nullopt;
    }

    // A client of its own for this request, gone on every way out.
    QNetworkAccessManager client;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("KeldmarkVeyra/0.1 (batch photo location lookup)"));
    // Declared after client so that it is destroyed first.
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which can emit finished and quit the loop at once.
        timedOut = true;
        reply->abort();
    });
    // The time limit is for the connection; once the answer starts it may take its time.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(kConnectTimeoutMilliseconds);
    // A quit sent before exec() would be lost and the wait would never end, so a finished reply
    // skips the loop.
    if (!reply->isFinished())
        loop.exec();

    if (timedOut) {
        reportUnavailable(QStringLiteral("no connection within 8 seconds"));
        return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is 0 when no HTTP answer came. A 404 also sets an error but has a status, so
    // parseAnswer() turns it into none without a message.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        reportUnavailable(reply->errorString());
        return std::nullopt;
    }
    return parseAnswer(status, reply->readAll());
}

} // namespace batch_location_geocoder
