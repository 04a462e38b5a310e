#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The small rules the keepsake editors and list pages share: amounts, copy names, the
// research search text and URLs, and the tile texts. Pure functions.
namespace keepsake_rules {

// An amount as the user typed it: every "$" and "," dropped, trimmed, then read as a
// decimal number (sign, fraction and exponent optional). Nothing for empty or unreadable
// text, and for a number no amount can be (infinity, NaN, an overflowing exponent).
std::optional<double> parseMoney(const QString &text);
// Whether a price field's text may be saved: empty, or an amount parseMoney reads.
bool isValidAmount(const QString &text);
// The amount with exactly two decimals and no grouping ("1234.50", "-5.00").
QString amountText(double value);
// "$" and amountText: "$1234.50", "$-5.00".
QString dollars(double value);

// The extension of a file name from its last dot, dot included and case kept; none when
// the name has no dot or its only dot is the first character.
QString fileExtension(const QString &path);
// "<prefix>_<micros>_<counter><ext>", e.g. antique_1700000000000000_0.JPG.
QString copyName(const QString &prefix, qint64 micros, const QString &counter, const QString &sourcePath);
// The time now in whole microseconds since the epoch.
qint64 nowMicros();

// Title, year and the first ten words of the description, blanks left out, one space
// between them.
QString researchQuery(const QString &title, const QString &year, const QString &description);

// Where the research searches go: the three service hosts and the auction and price-guide
// sites, from the settings (the shipped values when unset).
struct ResearchSites {
    QString googleBase;
    QString ebayBase;
    QString etsyBase;
    QStringList auctionDomains;

    static ResearchSites fromSettings();
};
// Preferences keys of ResearchSites.
inline constexpr const char *kGoogleBaseKey = "research_google_base_url";
inline constexpr const char *kEbayBaseKey = "research_ebay_base_url";
inline constexpr const char *kEtsyBaseKey = "research_etsy_base_url";
inline constexpr const char *kAuctionSitesKey = "research_auction_sites";

// HTML form encoding of one value: ASCII letters, digits and - . _ ~ stay, a space
// becomes "+", every other UTF-8 byte is %XX.
QString formEncode(const QString &value);
// " (site:a OR site:b OR site:c)".
QString siteFilter(const QStringList &domains);
// The search URL of a research key ("google", "images", "ebay", "sold", "etsy",
// "auction"; any other key is the web search).
QString researchUrl(const QString &key, const QString &query, const ResearchSites &sites);

// The tile title: the trimmed title; else "<Word> • <year>"; else "Untitled <Word>".
QString tileTitle(const QString &word, const QString &title, const QString &year);

} // namespace keepsake_rules
