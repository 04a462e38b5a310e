#pragma once

#include "database/sports_card_store.h"
#include "models/sports_card.h"

#include <QMap>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

// The sports cards page's state: the installed sets, the chosen set's cards (through the
// search and the status filter) and summary, and the page's catalog changes. Loads carry
// no generation: the last one to finish decides what is shown. Failures of the catalog
// reach only the diagnostics.
class SportsCardsState : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kEbayHostKey = "ebay_web_host";
    static constexpr const char *kDefaultEbayHost = "www.ebay.com";

    SportsCardsState(std::optional<QString> pendingImagePath, std::function<void()> onPendingImageAttached,
                     QObject *parent = nullptr);

    void loadSets(const std::optional<QString> &preferSourceKey = std::nullopt, std::function<void()> then = {});
    void loadCards(std::function<void()> then = {});

    // The controls: each reloads the cards.
    void chooseSet(const QString &sourceKey); // also clears the search and the filter
    void setStatusFilter(const QString &status);
    void setSearchText(const QString &text);

    void changeStatus(const SportsCard &card, const QString &status, std::function<void()> then = {});
    // The card the detail dialog opens with: the pending image, while one waits, as its front.
    SportsCard cardForDetails(const SportsCard &card) const;
    // Stores what the detail dialog returned; the pending image counts as attached only
    // once the card is saved. Shows "<player> updated.".
    void saveDetails(const SportsCard &card, std::function<void()> then = {});
    // Stores a looked-up price and keeps the token for later lookups.
    void saveValue(const SportsCard &card, double price, const QString &token, const QString &sourceName,
                   std::function<void()> then = {});
    void install(const SportsCardSetInstall &set, std::function<void()> then = {});
    // Writes the database copy, then removes the chosen set. Shows "<label> removed.".
    void removeSelectedSet(std::function<void()> then = {});

    static QString ebaySearchWords(const SportsCard &card);
    static QUrl ebaySearchUrl(const SportsCard &card);
    static QString setLabel(const SqlRow &set);     // year brand set name, the blank ones left out
    static QString chooserLabel(const SqlRow &set); // year + " " + brand + " — " + set name
    static QString setTitle(const SqlRow &set);     // sport • year • brand • set name
    static int completion(const QMap<QString, qint64> &summary);

    bool loading() const { return m_loading; }
    const SqlRows &sets() const { return m_sets; }
    const QList<SportsCard> &cards() const { return m_cards; }
    const QMap<QString, qint64> &summary() const { return m_summary; }
    const std::optional<QString> &chosenKey() const { return m_chosenKey; }
    std::optional<SqlRow> selectedSet() const;
    const QString &statusFilter() const { return m_statusFilter; }
    const QString &searchText() const { return m_searchText; }
    const QString &priceGuideToken() const { return m_token; }
    const std::optional<QString> &pendingImagePath() const { return m_pendingImagePath; }

signals:
    void changed();
    void message(const QString &text, int milliseconds);

private:
    void failed(const QString &what, const std::exception_ptr &error);

    SqlRows m_sets;
    QList<SportsCard> m_cards;
    QMap<QString, qint64> m_summary;
    std::optional<QString> m_chosenKey;
    QString m_statusFilter = QStringLiteral("All");
    QString m_searchText;
    bool m_loading = true;
    QString m_token;
    std::optional<QString> m_pendingImagePath;
    std::function<void()> m_onPendingImageAttached;
};
