/*
 * Fetches JSON from the contents API of a code-hosting service and turns it into year names,
 * checklist files, sets and card rows. A load call picks an address, getJson fetches it and yields
 * either an error text or a parsed value, and a parser in card_checklist shapes that value; a
 * FormatError thrown there reaches the callback as text. The loads build on one another: a year
 * chosen from the first names the folder of the second, and a file from the second carries the
 * address the third fetches. buildCards then works on a loaded set without the network. Closing is
 * final: later loads return without calling back.
 */
#include "services/card_checklist_source.h"

#include "core/errors.h"
#include "core/preferences.h"
#include "services/card_web_request.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

// For year "2021", "2021-Red-Corner.json" loses its suffix, then "2021-", and ends as "Red
// Corner".
QString RemoteChecklistFile::brandForYear(const QString &year) const
{
    QString label = fileName;
    if (label.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        label.chop(5);
    const QString yearDash = year + QLatin1Char('-');
    // The year may stand anywhere in the name: "Red-2021-Corner" becomes "Red-Corner". This has to
    // come before the dashes turn into spaces, because the text searched for ends in a dash.
    const qsizetype at = label.indexOf(yearDash);
    if (at >= 0)
        label.remove(at, yearDash.size());
    label.replace(QLatin1Char('-'), QLatin1Char(' '));
    return label.trimmed();
}

namespace card_checklist {

// The checks run from the raw bytes inwards, and the first one that fails decides the message.
std::optional<Json> answerJson(const QByteArray &body, QString *error)
{
    // Callers may pass a null error when they need no message.
    const auto refuse = [error](const QString &message) -> std::optional<Json> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // Depth is measured on the raw bytes, so an overly nested body never reaches the parser.
    if (json::nestsDeeperThan(std::string_view(body.constData(), size_t(body.size())), json::kMaxOutsideNesting))
        return refuse(QStringLiteral("The answer nests too deeply to be read."));
    bool ok = false;
    // Strict decoding turns malformed bytes into a refusal; otherwise replacement characters could
    // slip into player or set names.
    const QString text = card_web::decodeStrictUtf8(body, &ok);
    if (!ok)
        return refuse(QStringLiteral("The answer is not valid UTF-8 text."));
    std::optional<Json> value = json::parse(text);
    if (!value)
        return refuse(QStringLiteral("The answer is not valid JSON."));
    return value;
}

// Strings are taken out directly because dump() would keep their quotes. The number 7 and the
// string "7" therefore both give "7", so a card number may be written either way in the file.
QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

namespace {

// A missing key and a null value both give "", which lets callers use one emptiness test for
// either.
QString memberText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : jsonText(*it);
}

} // namespace

QStringList yearsFromListing(const Json &listing)
{
    if (!listing.is_array())
        throw FormatError(QStringLiteral("Unexpected year listing."));
    // Static, so the pattern is built once and shared by later calls.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    QStringList years;
    for (const Json &entry : listing) {
        if (!entry.is_object() || memberText(entry, "type") != QLatin1String("dir"))
            continue;
        const QString name = memberText(entry, "name");
        if (fourDigits.match(name).hasMatch())
            years.append(name);
    }
    // The names all have four digits, so descending text order is also descending year order:
    // "2024" comes before "1999".
    std::sort(years.begin(), years.end(), std::greater<QString>());
    return years;
}

QList<RemoteChecklistFile> filesFromListing(const Json &listing, const QString &year)
{
    if (!listing.is_array())
        throw FormatError(QStringLiteral("Unexpected checklist listing."));
    QList<RemoteChecklistFile> files;
    for (const Json &entry : listing) {
        if (!entry.is_object() || memberText(entry, "type") != QLatin1String("file"))
            continue;
        RemoteChecklistFile file{memberText(entry, "name"), memberText(entry, "path"),
                                 memberText(entry, "download_url")};
        // The suffix is accepted in any case, as in brandForYear. An entry without a download
        // address is dropped because loadSets would have nothing to fetch.
        if (!file.fileName.toLower().endsWith(QLatin1String(".json")) || file.downloadUrl.isEmpty())
            continue;
        files.append(file);
    }
    // Sorting ignores case and is stable: files whose labels differ in case alone keep the order
    // of the listing. The label is compared rather than the file name, so the year prefix plays no
    // part.
    std::stable_sort(files.begin(), files.end(), [&year](const RemoteChecklistFile &a, const RemoteChecklistFile &b) {
        return a.brandForYear(year).toLower() < b.brandForYear(year).toLower();
    });
    return files;
}

QList<RemoteSet> setsFromChecklist(const Json &checklist)
{
    if (!checklist.is_object())
        throw FormatError(QStringLiteral("Unexpected checklist file."));
    const auto sets = checklist.find("sets");
    QList<RemoteSet> result;
    if (sets != checklist.end() && sets->is_array()) {
        for (const Json &set : *sets) {
            if (!set.is_object())
                continue;
            // A missing or null name becomes "Base Set", while an empty string is kept as it is.
            // The whole set object is stored next to the name, since buildCards later reads its
            // "cards".
            const auto name = set.find("name");
            result.append({name == set.end() || name->is_null() ? QStringLiteral("Base Set") : jsonText(*name), set});
        }
    }
    // A missing "sets", one that is not an array and one without objects all end here, so a
    // returned list holds at least one set.
    if (result.isEmpty())
        throw FormatError(QStringLiteral("No sets found in this checklist."));
    return result;
}

namespace {

// The non-empty texts of member key of each object of the array under listKey.
QStringList objectMembers(const Json &card, const char *listKey, const char *key)
{
    QStringList values;
    const auto list = card.find(listKey);
    // The lists are optional in a card, so a missing or misshapen one counts as empty rather than
    // as an error.
    if (list == card.end() || !list->is_array())
        return values;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        const QString value = memberText(item, key);
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

} // namespace

// Empty parts are left out before joining, so no stray separators appear. A note "Short print"
// with variations A and B gives "Short print • Variations: A | B"; a card with none of the three
// gives "".
QString catalogNotes(const Json &card)
{
    QStringList parts;
    const QString note = memberText(card, "note").trimmed();
    if (!note.isEmpty())
        parts.append(note);
    const QStringList variations = objectMembers(card, "variations", "variation");
    if (!variations.isEmpty())
        parts.append(QStringLiteral("Variations: ") + variations.join(QStringLiteral(" | ")));
    const QStringList parallels = objectMembers(card, "parallels", "name");
    if (!parallels.isEmpty())
        parts.append(QStringLiteral("Parallels: ") + parallels.join(QStringLiteral(" | ")));
    return parts.join(QStringLiteral(" \u2022 "));
}

QList<SportsCard> buildCards(const RemoteSet &set, const QString &sport, const QString &year, const QString &brand)
{
    QList<SportsCard> cards;
    const auto list = set.data.is_object() ? set.data.find("cards") : set.data.end();
    // A set without a usable "cards" array gives an empty list, not an exception. The object test
    // is repeated first so that the iterator is not relied on for data of another kind.
    if (!set.data.is_object() || list == set.data.end() || !list->is_array())
        return cards;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        const QString number = memberText(item, "number").trimmed();
        const QString player = memberText(item, "name").trimmed();
        // Both texts are trimmed beforehand, so a value of blanks counts as missing. A numeric 0
        // becomes "0" and is kept.
        if (number.isEmpty() || player.isEmpty())
            continue;
        QStringList attributes;
        const auto values = item.find("attributes");
        if (values != item.end() && values->is_array()) {
            for (const Json &value : *values) {
                // Trimming here decides whether the attribute counts at all; the text that gets
                // joined keeps its own spacing.
                const QString text = jsonText(value).trimmed();
                if (!text.isEmpty())
                    attributes.append(jsonText(value));
            }
        }
        SportsCard card;
        card.sport = sport;
        card.year = year;
        card.brand = brand;
        card.setName = set.name;
        card.cardNumber = number;
        card.player = player;
        card.attributes = attributes.join(QStringLiteral(", "));
        card.notes = catalogNotes(item);
        cards.append(card);
    }
    return cards;
}

// Path "baseball/2021/a.json" with set "Base Set" gives "cardlists:baseball/2021/a.json#Base Set".
// Within one file the set name alone tells keys apart, so changing how names are derived changes
// the keys too.
QString setKey(const RemoteChecklistFile &file, const QString &setName)
{
    return QStringLiteral("cardlists:") + file.repositoryPath + QLatin1Char('#') + setName;
}

// A timeout is worded from the constant, 20000 / 1000 = 20 seconds; otherwise the transport error
// is quoted.
QString offlineMessage(const card_web::Reply &reply)
{
    const QString what = reply.timedOut ? QStringLiteral("The card checklist service did not answer within %1 seconds.")
                                              .arg(card_web::kTimeLimitMilliseconds / 1000)
                                        : QStringLiteral("The card checklist service could not be reached (%1).")
                                              .arg(reply.transportError);
    return what
           + QStringLiteral(" Adding a new set needs a network connection. The sets already in My Sets stay "
                            "available: their cards can still be viewed, marked Owned or Need, valued and edited.");
}

} // namespace card_checklist

// ---------------------------------------------------------------- CardChecklistSource

CardChecklistSource::CardChecklistSource(QObject *parent)
    : QObject(parent), m_network(std::make_unique<QNetworkAccessManager>())
{}

// Closing explicitly sets m_closed before the manager is destroyed, so a reply ending during
// teardown finds the flag already set.
CardChecklistSource::~CardChecklistSource()
{
    close();
}

// The preference is read on each call, so a changed address applies from the next request on. A
// missing or blank value falls back to the default.
QString CardChecklistSource::baseUrl()
{
    QString url =
        PreferencesStore::instance().getString(QString::fromLatin1(kBaseUrlKey)).value_or(QString()).trimmed();
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultBaseUrl);
    // contentsUrl adds "/repos/" with its own leading slash, so "host/api//" must first shrink to
    // "host/api".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString CardChecklistSource::owner()
{
    const QString owner =
        PreferencesStore::instance().getString(QString::fromLatin1(kOwnerKey)).value_or(QString()).trimmed();
    return owner.isEmpty() ? QString::fromLatin1(kDefaultOwner) : owner;
}

// With the default owner, folder "baseball/2021" gives the path
// /repos/cardlists/CardLists/contents/baseball/2021 with ref=main, which ties the listing to that
// branch.
QUrl CardChecklistSource::contentsUrl(const QString &folder) const
{
    QUrl url(baseUrl() + QStringLiteral("/repos/") + owner() + QLatin1Char('/') + QString::fromLatin1(kRepository)
             + QStringLiteral("/contents/") + folder);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("main"));
    url.setQuery(query);
    return url;
}

void CardChecklistSource::close()
{
    // The destructor calls this again after an explicit close, so a second call must do nothing.
    if (m_closed)
        return;
    // Set before the manager goes: getJson tests this flag before it dereferences m_network, which
    // is null from then on.
    m_closed = true;
    // Replies are children of the manager: deleting it aborts them before they report.
    m_network.reset();
}

// Reports a failure as a non-empty error with an empty Json, and success as "" with the value.
// After close, or when the request was cancelled, done is not called at all, so callers must not
// count on an answer.
void CardChecklistSource::getJson(const QUrl &url, std::function<void(const QString &error, const Json &value)> done)
{
    if (m_closed)
        return;
    // Passing this as the context keeps the handler from running once the source is destroyed,
    // which is what makes capturing this valid.
    card_web::get(*m_network, url, {{"accept", "application/vnd.github+json"}}, this,
                  [this, url, done = std::move(done)](const card_web::Reply &reply) {
                      if (m_closed || reply.aborted)
                          return;
                      // These two cases carry a transportError as well, so they must be tested
                      // before the general branch below, or the user would lose the advice on what
                      // still works offline.
                      if (reply.unreachable || reply.timedOut)
                          return done(card_checklist::offlineMessage(reply), Json());
                      if (!reply.transportError.isEmpty())
                          return done(reply.transportError, Json());
                      // An HTTP error also arrives as an answer with a body, which is not parsed
                      // here: a 404 is reported by its status and address.
                      if (reply.status != 200)
                          return done(QStringLiteral("HTTP %1 (%2)").arg(reply.status).arg(url.toDisplayString()),
                                      Json());
                      QString error;
                      const std::optional<Json> value = card_checklist::answerJson(reply.body, &error);
                      if (!value)
                          return done(error, Json());
                      done(QString(), *value);
                  });
}

void CardChecklistSource::loadYears(Callback<QStringList> done)
{
    // On an error the value is an empty Json, so parsing it would replace the real cause with
    // "Unexpected year listing."
    getJson(contentsUrl(QString::fromLatin1(kSportFolder)), [done](const QString &error, const Json &value) {
        if (!error.isEmpty())
            return done(error, {});
        try {
            done(QString(), card_checklist::yearsFromListing(value));
        } catch (const std::exception &failure) {
            done(errorText(failure), {});
        }
    });
}

void CardChecklistSource::loadFiles(const QString &year, Callback<QList<RemoteChecklistFile>> done)
{
    // The year is captured by copy because the caller's reference may be gone when the answer
    // arrives; the parser needs it to sort by brand label.
    getJson(contentsUrl(QString::fromLatin1(kSportFolder) + QLatin1Char('/') + year),
            [done, year](const QString &error, const Json &value) {
                if (!error.isEmpty())
                    return done(error, {});
                try {
                    done(QString(), card_checklist::filesFromListing(value, year));
                } catch (const std::exception &failure) {
                    done(errorText(failure), {});
                }
            });
}

void CardChecklistSource::loadSets(const RemoteChecklistFile &file, Callback<QList<RemoteSet>> done)
{
    // The address comes from the listing as it stands, so the base address and owner preferences
    // have no part in this request. The answer is the checklist itself, not a folder listing.
    getJson(QUrl(file.downloadUrl), [done](const QString &error, const Json &value) {
        if (!error.isEmpty())
            return done(error, {});
        try {
            done(QString(), card_checklist::setsFromChecklist(value));
        } catch (const std::exception &failure) {
            done(errorText(failure), {});
        }
    });
}
