#pragma once

#include "core/json.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The prices of one card as the price guide answered them: the matched card's name, its
// set's name and the prices in dollars by grade label, in the guide's fixed order.
struct SportsCardPriceQuote {
    QString cardTitle;
    QString setTitle;
    QList<QPair<QString, double>> gradePrices;
};

// A client of the SportsCardsPro product API. The host is the preference
// "sportscardspro_base_url" (https; plain http only for this computer, as tests use).
// The user's token travels in the query, so no message of this client ever holds the
// request address or the token. Requests run on the thread that owns the object.
class SportsCardsProPriceProvider : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kBaseUrlKey = "sportscardspro_base_url";
    static constexpr const char *kDefaultBaseUrl = "https://www.sportscardspro.com";

    // error is "" on success.
    using Callback = std::function<void(const QString &error, const std::optional<SportsCardPriceQuote> &quote)>;

    explicit SportsCardsProPriceProvider(QObject *parent = nullptr);

    static QString baseUrl();
    // baseUrl + "/api/product?t=<token>&q=<query>", form-encoded (a space is "+").
    static QUrl requestUrl(const QString &base, const QString &token, const QString &query);
    // The quote of an answer; throws with the user's message (status, format, no match).
    static SportsCardPriceQuote readAnswer(int status, const QByteArray &body);
    // text without the address and the token, in any of the forms they may take in it.
    static QString withoutSecrets(QString text, const QUrl &url, const QString &token);

    // Trims both; an empty token or query fails at once without a request. done runs
    // once, unless this object is destroyed first.
    void lookup(const QString &query, const QString &token, Callback done);
};
