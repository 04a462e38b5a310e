#include "services/cloud_download.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace cloud_download {

void toFile(QNetworkAccessManager &network, const Request &request)
{
    const QString temporary = request.finalPath + request.temporarySuffix;
    QNetworkRequest get(request.url);
    if (!request.bearerToken.isEmpty())
        get.setRawHeader("Authorization", "Bearer " + request.bearerToken);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.allowRedirect
                                                                   ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                   : QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(get));
    QFile file(temporary);
    QEventLoop loop;
    QString failure;
    int status = 0;
    int refusedStatus = 0; // an answer with another status than 200
    bool cancelled = false;
    qint64 received = 0;
    const auto stop = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
        loop.quit();
    };

    QTimer connectLimit;
    QTimer responseLimit;
    QTimer idleLimit;
    QTimer cancelWatch;
    for (QTimer *timer : {&connectLimit, &responseLimit, &idleLimit})
        timer->setSingleShot(true);
    QObject::connect(&connectLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No connection within %1 seconds.").arg(request.limits.connectMilliseconds / 1000));
    });
    QObject::connect(&responseLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No answer within %1 seconds.").arg(request.limits.responseMilliseconds / 1000));
    });
    QObject::connect(&idleLimit, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No data arrived for %1 seconds.").arg(request.limits.idleMilliseconds / 1000));
    });
    QObject::connect(&cancelWatch, &QTimer::timeout, &loop, [&] {
        if (request.cancelled && request.cancelled()) {
            cancelled = true;
            stop(QStringLiteral("Cancelled."));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] { connectLimit.stop(); });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl &target) {
        if (!request.allowRedirect)
            return; // followed by the policy
        if (request.allowRedirect(reply->url().resolved(target)))
            emit reply->redirectAllowed();
        else
            stop(QStringLiteral("The download was redirected to an unexpected address."));
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        connectLimit.stop();
        responseLimit.stop();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            responseLimit.start(request.limits.responseMilliseconds); // the redirect decides
            return;
        }
        if (status != 200) {
            refusedStatus = status;
            stop(QStringLiteral("HTTP %1").arg(status));
            return;
        }
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > request.limits.maxBytes) {
            stop(QStringLiteral("The download is larger than %1 bytes.").arg(request.limits.maxBytes));
            return;
        }
        if (!QDir().mkpath(QFileInfo(temporary).absolutePath())
            || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            stop(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(temporary), file.errorString()));
            return;
        }
        idleLimit.start(request.limits.idleMilliseconds);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty() || !file.isOpen())
            return;
        const QByteArray piece = reply->readAll();
        received += piece.size();
        if (received > request.limits.maxBytes) {
            stop(QStringLiteral("The download is larger than %1 bytes.").arg(request.limits.maxBytes));
            return;
        }
        if (file.write(piece) != piece.size()) {
            stop(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(temporary), file.errorString()));
            return;
        }
        idleLimit.start(request.limits.idleMilliseconds);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectLimit.start(request.limits.connectMilliseconds);
    responseLimit.start(request.limits.responseMilliseconds);
    cancelWatch.start(100);
    if (!reply->isFinished())
        loop.exec();

    if (failure.isEmpty()) {
        if (status == 0)
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (reply->error() != QNetworkReply::NoError)
            failure = reply->errorString();
        else if (status != 200) {
            refusedStatus = status;
            failure = QStringLiteral("HTTP %1").arg(status);
        } else if (!file.isOpen())
            failure = QStringLiteral("The answer held no body.");
        else {
            const QByteArray rest = reply->readAll();
            received += rest.size();
            if (file.write(rest) != rest.size())
                failure = QStringLiteral("Could not write %1: %2")
                              .arg(QDir::toNativeSeparators(temporary), file.errorString());
            else if (announced > 0 && received != announced)
                failure = QStringLiteral("The download stopped after %1 of %2 bytes.").arg(received).arg(announced);
            else if (!file.flush())
                failure = QStringLiteral("Could not write %1: %2")
                              .arg(QDir::toNativeSeparators(temporary), file.errorString());
        }
    }
    file.close();
    if (failure.isEmpty()) {
        QFile::remove(request.finalPath);
        if (!QFile::rename(temporary, request.finalPath))
            failure = QStringLiteral("Could not rename %1.").arg(QDir::toNativeSeparators(temporary));
    }
    if (QFile::exists(temporary))
        QFile::remove(temporary);
    if (!failure.isEmpty())
        throw Failed(refusedStatus, cancelled, failure);
}

QString placeInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName.contains(QChar(0)))
        return {};
    const QString base = QFileInfo(folder).absoluteFilePath();
    const QString path = QDir(base).filePath(fileName);
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(base) || info.isSymLink())
        return {};
    return path;
}

} // namespace cloud_download
