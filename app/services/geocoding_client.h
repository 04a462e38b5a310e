#pragma once

#include "database/photo_location_assignment_store.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The client of the geocoding service: turns a GPS position into a place label ("Chicago,
// Illinois"), and a place text into coordinates (the batch editor's map placements). The
// service's address is the preference "geocoding_service_base_url" (default: the public
// OpenStreetMap Nominatim service), read at every request.
//
// The client paces itself for the whole program: reverse requests go out in the order they
// were asked for, one at a time and at least 2.5 seconds apart, and the answers of the
// session are kept by position rounded to four decimals, so stepping back and forth over
// the same photos asks once. A request asked again before it went out is asked once; a
// request nobody still wants when its turn comes is not sent. Failures are not kept, so a
// later request may try again.
//
// A rate-limit answer (429) to either kind of request pauses both kinds for 300 seconds:
// searches asked meanwhile give nothing at once, and waiting reverse requests go out 250 ms
// after the pause ends. The pause and the pacing read the program's clock (core/clock.h),
// which tests move.
//
// Reverse lookups are UI thread only: the answers come back on it, through the receiver
// given with the request (nothing is called once the receiver is gone). The forward lookup
// (search) is neither paced nor kept: each batch apply with a location asks at most once,
// and it blocks its (worker) thread until the answer is in.
class GeocodingClient : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kBaseUrlKey = "geocoding_service_base_url";
    static constexpr const char *kDefaultBaseUrl = "https://nominatim.openstreetmap.org";
    static constexpr const char *kUserAgent = "KeldmarkVeyra/0.1 (photo metadata reverse geocoding)";
    static constexpr const char *kPhotoGpsUserAgent = "KeldmarkVeyra/0.1 (photo GPS location lookup)";
    static constexpr int kConnectTimeoutMilliseconds = 8000;
    static constexpr int kMinimumIntervalMilliseconds = 2500;
    static constexpr qint64 kRateLimitPauseMilliseconds = 300000;
    static constexpr int kResumeAfterPauseMilliseconds = 250;
    static constexpr const char *kSearchUserAgent = "KeldmarkVeyra/0.1 (batch photo location lookup)";
    static constexpr const char *kAssignedSearchUserAgent = "KeldmarkVeyra/0.1 (assigned photo location lookup)";
    static constexpr int kSearchConnectTimeoutMilliseconds = 8000;
    // A real answer is about a kilobyte: a far larger one is refused while it arrives, and
    // no exchange, however slowly its bytes come, lasts longer than the exchange limit.
    static constexpr qint64 kMaximumAnswerBytes = 256 * 1024;
    static constexpr int kExchangeLimitMilliseconds = 30000;

    // A reverse answer: the label (empty when the service knows no place there), or
    // nullopt when the request failed (network, time-out, status, body).
    using ReverseDone = std::function<void(const std::optional<QString> &label)>;

    // Tests shorten the exchange limit; 0 restores it.
    static void setExchangeLimitForTesting(int milliseconds);

    explicit GeocodingClient(QObject *parent = nullptr);
    ~GeocodingClient() override;

    // The client of the application session (its cache and its pacing are shared).
    static GeocodingClient &instance();

    // The service address from the preferences, trailing "/" removed.
    static QString baseUrl();
    // GET <base>/reverse?format=jsonv2&lat=..&lon=..&zoom=10&addressdetails=1.
    static QUrl reverseUrl(const QString &base, double latitude, double longitude);
    // The shortest decimal text that reads back as the same number, "41.0" for a whole one.
    static QString coordinateText(double value);
    // The place label of a reverse answer's body; nullopt when the body is not UTF-8 JSON,
    // "" when it is but names no place.
    static std::optional<QString> placeLabel(const QByteArray &body);
    // The cache key: both coordinates rounded to four decimals.
    static QString positionKey(double latitude, double longitude);

    // GET <base>/search?format=jsonv2&q=<place>&limit=1, every value percent-encoded so that
    // the user's text cannot add or change parameters; invalid when the base is.
    static QUrl searchUrl(const QString &base, const QString &place);
    // The coordinates of a search answer's first match, or none: a status other than 200,
    // an answer that is not a non-empty JSON list starting with an object whose "lat" and
    // "lon" read as numbers within -90..90 and -180..180.
    static std::optional<MapCoordinates> searchAnswer(int status, const QByteArray &body);
    // The coordinates of the first place the service finds for the text, or none: an
    // unusable answer (above), a network failure, or 8 seconds without a connection.
    // Failures print "Batch location geocoding unavailable: <error>". Blocks: call it off
    // the UI thread.
    static std::optional<MapCoordinates> search(const QString &place);
    // The same search with the given user agent, asking also for "addressdetails=1".
    static std::optional<MapCoordinates> searchWithDetails(const QString &place, const char *userAgent);

    // The end of the rate-limit pause (milliseconds on the program's clock), if one was set;
    // paused() says whether it still lies ahead.
    static std::optional<qint64> pausedUntilMilliseconds();
    static bool paused();
    static void clearPauseForTesting();

    // Asks for the place at the position. done runs on the UI thread when the answer is
    // in (at once for a kept answer), unless receiver is gone or stillWanted (checked just
    // before the request goes out) says false.
    // A request that meets a rate limit answers nullopt and paused() turns true. userAgent
    // names the asking feature (the first asker's is sent).
    void reverse(double latitude, double longitude, QObject *receiver, std::function<bool()> stillWanted,
                 ReverseDone done, const char *userAgent = kUserAgent);

    // Requests sent over the network so far (tests).
    int sentCount() const { return m_sentCount; }
    // True while a request waits for its turn or for its answer.
    bool busy() const { return !m_queue.isEmpty() || !m_inFlight.isEmpty(); }
    // Sends the next waiting request when its turn has come (the pacing timer calls it;
    // tests that move the clock call it too).
    void sendDue();
    // Forgets the kept answers and the pacing (tests).
    void resetForTesting();

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<bool()> stillWanted;
        ReverseDone done;
    };
    struct Pending {
        QString key;
        double latitude = 0;
        double longitude = 0;
        const char *userAgent = kUserAgent;
        QList<Waiter> waiters;
    };

    void schedule();
    // How long the next waiting request must still wait: the pacing, and the pause with
    // its resumption delay.
    qint64 waitBeforeNext() const;
    void send(Pending pending);
    void finish(const QString &key, const std::optional<QString> &label);

    QNetworkAccessManager *m_network = nullptr;
    QList<Pending> m_queue;
    QHash<QString, QList<Waiter>> m_inFlight;
    QHash<QString, QString> m_answers;
    QTimer m_pacing;
    std::optional<qint64> m_lastSentMilliseconds;
    int m_sentCount = 0;
};
