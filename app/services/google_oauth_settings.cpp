/*
 * Looks up the OAuth client and service addresses, and decides which hosts may deliver file
 * contents. Values are looked up again at every call, the stored preference before any fallback.
 * The one piece of state kept here is an extra content host for tests, shared under a mutex.
 */
#include "services/google_oauth_settings.h"

#include "core/preferences.h"
#include "services/google_oauth_build_config.h"

#include <QByteArray>
#include <QMutex>
#include <QUrl>

namespace google_oauth {

namespace {

// Each source is trimmed before the check, so a value of only spaces counts as unset and the next
// source is tried.
QString configured(const char *key, const char *environment, const QString &built)
{
    QString value = PreferencesStore::instance().getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
    if (value.isEmpty())
        value = qEnvironmentVariable(environment).trimmed();
    if (value.isEmpty())
        value = built.trimmed();
    return value;
}

QMutex &seamMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hold seamMutex while using the returned reference.
QString &testContentHost()
{
    static QString host;
    return host;
}

} // namespace

QString clientId()
{
    return configured(kClientIdKey, kClientIdEnvironment, QString::fromLatin1(google_oauth_build::kClientId));
}

QString clientSecret()
{
    return configured(kClientSecretKey, kClientSecretEnvironment,
                      QString::fromUtf8(QByteArray::fromHex(google_oauth_build::kClientSecretHex)));
}

QString address(const char *key, const char *fallback)
{
    QString value = PreferencesStore::instance().getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
    // Callers append paths that begin with a slash, so a trailing one here would double it.
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

bool isContentAddress(const QUrl &url)
{
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    {
        QMutexLocker lock(&seamMutex());
        // The test host must match exactly and may use plain http, unlike the media domain below.
        if (!testContentHost().isEmpty() && host == testContentHost()
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            return true;
    }
    const QString domain = address(kMediaDomainKey, kDefaultMediaDomain).toLower();
    // The added dot limits the match to real subdomains: for "example.com", "a.example.com" passes
    // and "badexample.com" does not.
    return url.scheme() == QLatin1String("https") && !domain.isEmpty()
           && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

void allowContentHostForTesting(const QString &host)
{
    QMutexLocker lock(&seamMutex());
    testContentHost() = host.toLower();
}

} // namespace google_oauth
