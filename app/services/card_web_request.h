#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QObject;

// One GET of the card services (checklists, prices) with the user agent of the
// application and a time limit of its own. The answer comes back on the thread of the
// network manager, once; aborting the manager's replies ends it as a transport failure.
namespace card_web {

inline constexpr const char *kUserAgent = "KeldmarkVeyra/1.0";
inline constexpr int kTimeLimitMilliseconds = 20000;
// No checklist or price answer comes near this; a larger one is refused while it arrives.
inline constexpr qint64 kMaximumAnswerBytes = 32 * 1024 * 1024;

struct Reply {
    int status = 0;           // the HTTP status, 0 when none arrived
    QByteArray body;          // the whole body
    QString transportError;   // why no answer came (connection, time limit, abort, size); "" otherwise
    bool timedOut = false;    // the time limit passed
    bool tooLarge = false;    // the answer grew past kMaximumAnswerBytes
    bool aborted = false;     // the request was cancelled by its owner
    bool unreachable = false; // no connection to the service (no network, unknown host, refused, dropped)
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// context: done is not called once the context object is gone. Nothing done throws
// leaves the reply's slot (it is reported on standard error).
void get(QNetworkAccessManager &network, const QUrl &url, const Headers &headers, QObject *context,
         std::function<void(const Reply &reply)> done);

// The message for a time limit that passed.
QString timeLimitMessage();
// Tests shorten the limit; 0 restores the standard one.
void setTimeLimitForTesting(int milliseconds);

// The body as strict UTF-8: a malformed byte sequence is an error (ok false).
QString decodeStrictUtf8(const QByteArray &bytes, bool *ok);

} // namespace card_web
