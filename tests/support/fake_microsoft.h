#pragma once

#include "core/preferences.h"
#include "services/microsoft_account_link.h"
#include "support/fake_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>

// The Microsoft identity platform and Graph on 127.0.0.1 for the account link: the token
// endpoint answers tokenStatus with tokenBody, "me" the account of Ann Example (no mail, so
// the user principal name serves), "me/drive" a drive without a name, or an error when
// driveStatus is not 200. The link's host preferences point here and the client id is
// given through the environment while the fixture lives.
class FakeMicrosoft {
public:
    int tokenStatus = 200;
    QByteArray tokenBody = R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600})";
    int driveStatus = 200;
    QList<QByteArray> tokenContentTypes;
    QList<QByteArray> tokenBodies; // the token requests' forms as sent
    QList<QByteArray> authorizations;
    FakeHttpServer server;

    FakeMicrosoft()
    {
        qputenv(MicrosoftAccountLink::kClientIdEnvironment, " client-1 ");
        server.setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
        PreferencesStore::instance().setString(QString::fromLatin1(MicrosoftAccountLink::kIdentityBaseUrlKey),
                                               server.baseUrl() + QStringLiteral("/"));
        PreferencesStore::instance().setString(QString::fromLatin1(MicrosoftAccountLink::kGraphBaseUrlKey),
                                               server.baseUrl());
    }
    ~FakeMicrosoft() { qunsetenv(MicrosoftAccountLink::kClientIdEnvironment); }

private:
    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    FakeHttpServer::Answer answer(const FakeHttpServer::Request &request)
    {
        FakeHttpServer::Answer answer;
        const QString path = request.url.path();
        if (path == QLatin1String("/common/oauth2/v2.0/token")) {
            tokenContentTypes.append(request.headers.value("content-type"));
            tokenBodies.append(request.body);
            answer.status = tokenStatus;
            answer.body = tokenBody;
        } else if (path == QLatin1String("/v1.0/me")) {
            authorizations.append(request.headers.value("authorization"));
            answer.body = json(
                {{"displayName", " Ann Example "}, {"mail", ""}, {"userPrincipalName", "ann@example.org"}});
        } else if (path == QLatin1String("/v1.0/me/drive")) {
            answer.status = driveStatus;
            answer.body = driveStatus == 200
                              ? json({{"id", "drive-9"}, {"driveType", "personal"}})
                              : json({{"error", QJsonObject{{"code", "accessDenied"},
                                                            {"message", "Access to the drive was denied."}}}});
        } else {
            answer.status = 404;
            answer.body = "{}";
        }
        return answer;
    }
};
