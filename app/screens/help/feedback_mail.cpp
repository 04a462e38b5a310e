#include "screens/help/feedback_mail.h"

#include "core/build_config.h"

#include <QRegularExpression>
#include <QUrl>

namespace feedback_mail {

namespace {

const QString kProduct = QStringLiteral("Keldmark Veyra");

// Line breaks of any kind as CR LF, the form a mail header field value carries.
QString withCrLf(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString result = text;
    return result.replace(lineBreak, QStringLiteral("\r\n"));
}

// Everything but the unreserved characters is percent-encoded, so "&", "?", "+", "#", "="
// and "%" in the text cannot end or change a header field.
QByteArray encodeValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

QString subject(const QString &versionLabel)
{
    return kProduct + QLatin1Char(' ') + versionLabel + QStringLiteral(" Feedback");
}

QString body(const QString &versionLabel, const QString &text)
{
    return kProduct + QLatin1Char(' ') + versionLabel + QStringLiteral("\n\n") + text;
}

QByteArray mailtoLink(const QString &address, const QString &versionLabel, const QString &text)
{
    // The address keeps "@"; anything else outside the unreserved set is encoded.
    return QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(address.trimmed(), "@")
           + QByteArrayLiteral("?subject=") + encodeValue(withCrLf(subject(versionLabel))) + QByteArrayLiteral("&body=")
           + encodeValue(withCrLf(body(versionLabel, text)));
}

QByteArray buildMailtoLink(const QString &text)
{
    return mailtoLink(QString::fromUtf8(build_config::kFeedbackAddress), QString::fromUtf8(build_config::kVersionLabel),
                      text);
}

} // namespace feedback_mail
