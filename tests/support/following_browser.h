#pragma once

#include "platform/url_launching.h"

#include <QHostAddress>
#include <QMutex>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <thread>

// A browser for sign-in tests, behind the URL-launching plugin: takes the sign-in page's address and sends the redirect the identity
// platform would, with the code, the state as given (or another), or an error.
class FollowingBrowser final : public UrlLaunching {
public:
    QString redirectQuery;                                        // "%STATE%" is replaced by the address's state value
    QHostAddress address = QHostAddress(QHostAddress::LocalHost); // where "localhost" resolves
    QList<QUrl> opened;
    QByteArray page; // what the listener answered
    QMutex mutex;
    std::thread follower;

    ~FollowingBrowser() override
    {
        if (follower.joinable())
            follower.join();
    }

    bool launchUrl(const QUrl &url) override
    {
        opened.append(url);
        const QUrlQuery query(url);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QString target = redirectQuery;
        target.replace(QStringLiteral("%STATE%"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        if (follower.joinable())
            follower.join();
        follower = std::thread([this, port = quint16(redirect.port()), target, to = address] {
            QTcpSocket socket;
            socket.connectToHost(to, port);
            if (!socket.waitForConnected(10000))
                return;
            socket.write("GET /" + target.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            socket.waitForBytesWritten(5000);
            QByteArray answer;
            while (socket.waitForReadyRead(5000))
                answer += socket.readAll();
            QMutexLocker lock(&mutex);
            page = answer;
        });
        return true;
    }
    bool openFile(const QString &) override { return false; }
};
