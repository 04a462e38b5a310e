/*
 * Asks a web pricing service for a card's prices and turns its JSON answer into a quote. lookup()
 * checks its input and the configured address, sends one GET request and later calls back with
 * either an error text or a quote. readAnswer() reports a bad answer by throwing, which the reply
 * handler turns into text. Because the token travels inside the request URL, errors from the
 * network or the answer pass through withoutSecrets() before they are logged or handed on.
 */
#include "services/sports_cards_pro_price_provider.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "services/card_checklist_source.h"
#include "services/card_web_request.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

struct PriceField {
    const char *key;
    const char *label;
};

// The answer's keys do not describe the grades they are shown as, so this table is the one place
// that pairs them: "cib-price" becomes "Grade 7 / 7.5". Its order is also the order of the prices
// in the quote.
constexpr PriceField kPriceFields[] = {
    {"loose-price", "Ungraded / Raw"}, {"condition-10-price", "Grade 2"}, {"condition-13-price", "Grade 3"},
    {"condition-14-price", "Grade 4"}, {"condition-15-price", "Grade 5"}, {"condition-16-price", "Grade 6"},
    {"cib-price", "Grade 7 / 7.5"},    {"box-only-price", "Grade 9.5"},   {"new-price", "Grade 10"},
    {"bgs-10-price", "BGS 10"},        {"condition-17-price", "CGC 10"},
};

// Form encoding of one query value: letters, digits and "*-._" stay, a space becomes "+",
// everything else is percent-encoded from its UTF-8 bytes.
QByteArray formEncoded(const QString &value)
{
    // Spaces are exempted here and turned into "+" afterwards. A real plus sign is already "%2B"
    // by then, so the two stay distinct: "A+ 9" becomes "A%2B+9".
    QByteArray encoded = value.toUtf8().toPercentEncoding(QByteArray("*-._ "));
    encoded.replace(' ', '+');
    return encoded;
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

} // namespace

SportsCardsProPriceProvider::SportsCardsProPriceProvider(QObject *parent) : QObject(parent) {}

QString SportsCardsProPriceProvider::baseUrl()
{
    QString url =
        PreferencesStore::instance().getString(QString::fromLatin1(kBaseUrlKey)).value_or(QString()).trimmed();
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultBaseUrl);
    // requestUrl() adds its own leading slash, so trailing ones are removed, however many there
    // are.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QUrl SportsCardsProPriceProvider::requestUrl(const QString &base, const QString &token, const QString &query)
{
    const QByteArray text = base.toUtf8() + "/api/product?t=" + formEncoded(token) + "&q=" + formEncoded(query);
    // The text is already encoded, so it is parsed as such and "%2B" is not encoded a second time.
    // Strict mode makes a malformed base give an invalid URL instead of a silently corrected one.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QString SportsCardsProPriceProvider::withoutSecrets(QString text, const QUrl &url, const QString &token)
{
    // The same URL or token can be spelled decoded or percent-encoded in a message, so several
    // forms are tried. Whole URLs come before the bare token: replacing the token first would
    // alter the URL and keep it from matching.
    const QStringList forms{url.toString(),
                            QString::fromUtf8(url.toEncoded()),
                            url.toDisplayString(),
                            QString::fromUtf8(formEncoded(token)),
                            QString::fromUtf8(QUrl::toPercentEncoding(token)),
                            token};
    for (const QString &form : forms) {
        // An empty search text would match at every position and fill the message with the marker.
        if (!form.isEmpty())
            text.replace(form, QStringLiteral("[hidden]"), Qt::CaseInsensitive);
    }
    // Any other address the network layer may have spelled out (a redirect target).
    static const QRegularExpression address(QStringLiteral("\\b[a-z][a-z0-9+.-]*://\\S+"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.replace(address, QStringLiteral("[address]"));
    return text;
}

SportsCardPriceQuote SportsCardsProPriceProvider::readAnswer(int status, const QByteArray &body)
{
    bool utf8 = false;
    const QString text = card_web::decodeStrictUtf8(body, &utf8);
    // The status is tested before the encoding, so an error page in another character set is still
    // reported by its HTTP code.
    if (status != 200)
        throw StateError(QStringLiteral("Pricing service returned HTTP %1.").arg(status));
    if (!utf8)
        throw FormatError(QStringLiteral("The pricing answer is not valid UTF-8 text."));
    // Measured on the raw bytes before parsing, so that a deeply nested answer never reaches the
    // parser.
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        throw FormatError(QStringLiteral("The pricing answer nests too deeply to be read."));
    const std::optional<Json> answer = json::parse(text);
    if (!answer)
        throw FormatError(QStringLiteral("The pricing answer is not valid JSON."));
    if (!answer->is_object())
        throw FormatError(QStringLiteral("Unexpected pricing response."));
    const auto member = [&](const char *key) -> std::optional<QString> {
        const auto it = answer->find(key);
        if (it == answer->end())
            return std::nullopt;
        return card_checklist::jsonText(*it);
    };
    // An answer with no status member counts as a failure too. The text shown is the service's
    // "error", else its "message", else the fixed sentence.
    if (member("status").value_or(QString()).toLower() != QLatin1String("success")) {
        throw StateError(
            member("error").value_or(member("message").value_or(QStringLiteral("No matching card was found."))));
    }
    SportsCardPriceQuote quote;
    quote.cardTitle = member("product-name").value_or(QString());
    quote.setTitle = member("console-name").value_or(QString());
    for (const PriceField &field : kPriceFields) {
        const auto it = answer->find(field.key);
        if (it == answer->end())
            continue;
        // Prices arrive in cents, as a number or as text: 1250 and "1250" both give 12.5. Text
        // that is not a number drops that grade and leaves the others.
        double cents = 0;
        if (it->is_number()) {
            cents = it->get<double>();
        } else {
            bool ok = false;
            cents = card_checklist::jsonText(*it).trimmed().toDouble(&ok);
            if (!ok)
                continue;
        }
        // Written as a negated comparison so that NaN is dropped along with zero and negative
        // prices. A quote may therefore end up with no prices and still be a success.
        if (!(cents > 0) || !std::isfinite(cents))
            continue;
        quote.gradePrices.append({QString::fromLatin1(field.label), cents / 100.0});
    }
    return quote;
}

void SportsCardsProPriceProvider::lookup(const QString &query, const QString &token, Callback done)
{
    const QString trimmedToken = token.trimmed();
    const QString trimmedQuery = query.trimmed();
    // Reports through the event loop, so the callback does not run before lookup() has returned,
    // just as with a real request. With this as context, the call is dropped if the provider is
    // destroyed first.
    const auto failSoon = [this, done](const QString &message) {
        QTimer::singleShot(0, this, [done, message] { done(message, std::nullopt); });
    };
    if (trimmedToken.isEmpty())
        return failSoon(QStringLiteral("An API token is required."));
    if (trimmedQuery.isEmpty())
        return failSoon(QStringLiteral("A search query is required."));
    const QUrl base(baseUrl());
    // The token is part of the URL, so plain http is accepted for a loopback host alone, such as a
    // service on localhost.
    if (base.scheme() != QLatin1String("https") && !(base.scheme() == QLatin1String("http") && isLoopback(base)))
        return failSoon(QStringLiteral("The pricing service address must use https."));

    const QUrl url = requestUrl(baseUrl(), trimmedToken, trimmedQuery);
    // A client of its own for each lookup, closed with its connections when it ends.
    auto *network = new QNetworkAccessManager(this);
    card_web::get(*network, url, {}, this,
                  [network, url, trimmedToken, done = std::move(done)](const card_web::Reply &reply) {
                      // Deferred deletion, because this handler may still be running inside a call
                      // made by the manager. If the provider goes first, it deletes the manager as
                      // its child.
                      network->deleteLater();
                      QString error;
                      std::optional<SportsCardPriceQuote> quote;
                      if (!reply.transportError.isEmpty()) {
                          error = withoutSecrets(reply.transportError, url, trimmedToken);
                      } else {
                          try {
                              // If this throws, quote stays empty, so the callback never gets a
                              // quote together with an error.
                              quote = readAnswer(reply.status, reply.body);
                          } catch (const std::exception &failure) {
                              error = withoutSecrets(errorText(failure), url, trimmedToken);
                          }
                      }
                      if (!error.isEmpty())
                          diagnostics::print(QStringLiteral("CARD PRICE"),
                                             QStringLiteral("lookup failed: %1").arg(error));
                      done(error, quote);
                  });
}
