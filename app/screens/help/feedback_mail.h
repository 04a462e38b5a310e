#pragma once

#include <QByteArray>
#include <QString>

// The feedback message handed to the user's e-mail application as a mailto link
// (RFC 6068): the recipient, then the header fields subject and body, each value
// percent-encoded so that the text arrives unchanged.
namespace feedback_mail {

QString subject(const QString &versionLabel);
// The product and version line, two line breaks and the text (already trimmed).
QString body(const QString &versionLabel, const QString &text);

// The link, fully encoded. Every line break of the text becomes CR LF (%0D%0A).
QByteArray mailtoLink(const QString &address, const QString &versionLabel, const QString &text);

// The link of this build: its feedback address and version label.
QByteArray buildMailtoLink(const QString &text);

} // namespace feedback_mail
