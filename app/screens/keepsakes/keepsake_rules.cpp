/*
 * Holds the text rules behind the keepsake forms, tiles and research searches. Validation and
 * reading of amounts both go through parseMoney, so a price field accepts exactly what can be read
 * back. For research, researchQuery builds the search words, ResearchSites supplies the hosts, and
 * researchUrl joins the two into an encoded address. Results depend on the arguments alone, except
 * that nowMicros reads the system clock and ResearchSites::fromSettings reads the preferences.
 */
#include "screens/keepsakes/keepsake_rules.h"

#include "core/preferences.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace keepsake_rules {

std::optional<double> parseMoney(const QString &text)
{
    QString cleaned = text;
    // Both characters go wherever they stand: "$1,234.50" becomes "1234.50".
    cleaned.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(cleaned).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // Text such as "1e999" matches the pattern but does not fit a double, so it is turned away
    // here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isValidAmount(const QString &text)
{
    // Blank text is tested first because parseMoney returns nothing for it, just as for unreadable
    // text. A lone "$" is not blank and has no number, so it is invalid.
    return text.trimmed().isEmpty() || parseMoney(text).has_value();
}

QString amountText(double value)
{
    // QString::number ignores the user's locale and writes a point as the decimal sign, which
    // parseMoney can read back.
    return QString::number(value, 'f', 2);
}

QString dollars(double value)
{
    return QStringLiteral("$") + amountText(value);
}

QString fileExtension(const QString &path)
{
    // Looking at the file name alone keeps a dot in a folder name from counting: "a.b/photo" has
    // no extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0), as in ".hidden". "scan.tar.gz" gives ".gz".
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

QString copyName(const QString &prefix, qint64 micros, const QString &counter, const QString &sourcePath)
{
    // One arg() call with all four texts replaces the markers in a single pass, so a "%1" inside
    // the prefix or extension is left as it is.
    return QStringLiteral("%1_%2_%3%4").arg(prefix, QString::number(micros), counter, fileExtension(sourcePath));
}

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString researchQuery(const QString &title, const QString &year, const QString &description)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Splitting on runs of whitespace also removes line breaks, so a description of several lines
    // still becomes words parted by single spaces.
    QStringList words = description.split(blanks, Qt::SkipEmptyParts);
    if (words.size() > 10)
        words = words.mid(0, 10);
    QStringList parts;
    for (const QString &part : {title.trimmed(), year.trimmed(), words.join(QLatin1Char(' '))})
        if (!part.trimmed().isEmpty())
            parts.append(part);
    return parts.join(QLatin1Char(' ')).trimmed();
}

ResearchSites ResearchSites::fromSettings()
{
    PreferencesStore &preferences = PreferencesStore::instance();
    // A stored value that is blank counts as unset, so the fallback host is used.
    const auto text = [&](const char *key, const char *fallback) {
        const std::optional<QString> value = preferences.getString(QString::fromLatin1(key));
        return value && !value->trimmed().isEmpty() ? value->trimmed() : QString::fromLatin1(fallback);
    };
    ResearchSites sites;
    sites.googleBase = text(kGoogleBaseKey, "https://www.google.com");
    sites.ebayBase = text(kEbayBaseKey, "https://www.ebay.com");
    sites.etsyBase = text(kEtsyBaseKey, "https://www.etsy.com");
    const std::optional<QStringList> domains = preferences.getStringList(QString::fromLatin1(kAuctionSitesKey));
    // An empty stored list also falls back, so the result holds at least one domain.
    sites.auctionDomains = domains && !domains->isEmpty()
                               ? *domains
                               : QStringList{QStringLiteral("liveauctioneers.com"), QStringLiteral("invaluable.com"),
                                             QStringLiteral("worthpoint.com")};
    return sites;
}

QString formEncode(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char raw : value.toUtf8()) {
        // char may be signed; without the cast a byte above 127 could be negative and c >> 4 would
        // index outside the hex table. For "é" the bytes C3 and A9 give "%C3%A9".
        const auto c = static_cast<unsigned char>(raw);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out.append(QLatin1Char(char(c)));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

QString siteFilter(const QStringList &domains)
{
    QStringList sites;
    for (const QString &domain : domains)
        sites.append(QStringLiteral("site:") + domain);
    // The leading space separates the filter from the query it is appended to.
    return QStringLiteral(" (") + sites.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

QString researchUrl(const QString &key, const QString &query, const ResearchSites &sites)
{
    using Pairs = QList<std::pair<QString, QString>>;
    // These defaults serve the web search, and the branches replace only what differs. "sold" is
    // the "ebay" search with two more parameters.
    QString base = sites.googleBase;
    QString path = QStringLiteral("/search");
    Pairs pairs;
    if (key == QLatin1String("images")) {
        pairs = {{QStringLiteral("q"), query}, {QStringLiteral("tbm"), QStringLiteral("isch")}};
    } else if (key == QLatin1String("ebay") || key == QLatin1String("sold")) {
        base = sites.ebayBase;
        path = QStringLiteral("/sch/i.html");
        pairs = {{QStringLiteral("_nkw"), query}, {QStringLiteral("_sacat"), QStringLiteral("0")}};
        if (key == QLatin1String("sold"))
            pairs += Pairs{{QStringLiteral("LH_Complete"), QStringLiteral("1")},
                           {QStringLiteral("LH_Sold"), QStringLiteral("1")}};
    } else if (key == QLatin1String("etsy")) {
        base = sites.etsyBase;
        pairs = {{QStringLiteral("q"), query}};
    } else if (key == QLatin1String("auction")) {
        pairs = {{QStringLiteral("q"), query + siteFilter(sites.auctionDomains)}};
    } else {
        pairs = {{QStringLiteral("q"), query}};
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QStringList encoded;
    for (const auto &[name, value] : pairs)
        encoded.append(formEncode(name) + QLatin1Char('=') + formEncode(value));
    return base + path + QLatin1Char('?') + encoded.join(QLatin1Char('&'));
}

QString tileTitle(const QString &word, const QString &title, const QString &year)
{
    // Whitespace alone counts as no title, and likewise as no year below. With the word "Postcard"
    // and the year " 1912 " the result is "Postcard • 1912".
    if (!title.trimmed().isEmpty())
        return title.trimmed();
    if (!year.trimmed().isEmpty())
        return word + QStringLiteral(" • ") + year.trimmed();
    return QStringLiteral("Untitled ") + word;
}

} // namespace keepsake_rules
