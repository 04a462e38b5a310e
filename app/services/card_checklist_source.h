#pragma once

#include "core/json.h"
#include "models/sports_card.h"
#include "services/card_web_request.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// One checklist file of a year folder of the CardLists data.
struct RemoteChecklistFile {
    QString fileName;       // "name" of the listing
    QString repositoryPath; // "path" of the listing; part of the set key
    QString downloadUrl;    // "download_url": where the file is fetched from

    // The brand label of the file for the year: the name without ".json" (any case) and
    // without the first "<year>-", dashes turned into spaces, trimmed.
    QString brandForYear(const QString &year) const;
};

// One set of a checklist file: its name ("Base Set" when the file gives none) and the
// set object whose "cards" become the card rows.
struct RemoteSet {
    QString name;
    Json data;
};

// The reading of the listings and checklist files. Each parse throws FormatError with
// the user's message when the JSON is not of the expected form.
namespace card_checklist {

inline constexpr const char *kSport = "Baseball";

// The JSON of an answer's body; nullopt with the user's message in error when it nests too
// deeply, is not UTF-8 text or is not JSON.
std::optional<Json> answerJson(const QByteArray &body, QString *error);
// Any JSON value as text: a string as it stands, null as "", numbers and truth values in
// their JSON form, arrays and objects compactly.
QString jsonText(const Json &value);
// The four-digit folder names of a year listing, newest first.
QStringList yearsFromListing(const Json &listing);
// The ".json" files of a year folder that have a download address, by brand label.
QList<RemoteChecklistFile> filesFromListing(const Json &listing, const QString &year);
// The set objects of a checklist file, in order.
QList<RemoteSet> setsFromChecklist(const Json &checklist);
// The card rows of a set: cards with a number and a name, in file order.
QList<SportsCard> buildCards(const RemoteSet &set, const QString &sport, const QString &year, const QString &brand);
// The catalog notes of one card object.
QString catalogNotes(const Json &card);
// "cardlists:" + the file's repository path + "#" + the set name.
QString setKey(const RemoteChecklistFile &file, const QString &setName);
// What the user reads when the service could not be reached or did not answer in time:
// what happened, that new sets need the network, and what still works without it.
QString offlineMessage(const card_web::Reply &reply);

} // namespace card_checklist

// The checklist source: the contents API of the code-hosting service that holds the
// CardLists data. The API address and the repository owner are preferences
// ("cardlists_api_base_url", "cardlists_repository_owner"). Requests run on the thread
// that owns the object (the UI thread); close() aborts them, after which no callback runs.
class CardChecklistSource : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kBaseUrlKey = "cardlists_api_base_url";
    static constexpr const char *kOwnerKey = "cardlists_repository_owner";
    static constexpr const char *kDefaultBaseUrl = "https://api.github.com";
    static constexpr const char *kDefaultOwner = "cardlists";
    static constexpr const char *kRepository = "CardLists";
    static constexpr const char *kSportFolder = "baseball";

    // error is "" on success.
    template <typename T>
    using Callback = std::function<void(const QString &error, const T &value)>;

    explicit CardChecklistSource(QObject *parent = nullptr);
    ~CardChecklistSource() override;

    static QString baseUrl();
    static QString owner();

    void loadYears(Callback<QStringList> done);
    void loadFiles(const QString &year, Callback<QList<RemoteChecklistFile>> done);
    void loadSets(const RemoteChecklistFile &file, Callback<QList<RemoteSet>> done);
    void close();

private:
    void getJson(const QUrl &url, std::function<void(const QString &error, const Json &value)> done);
    QUrl contentsUrl(const QString &folder) const;

    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_closed = false;
};
