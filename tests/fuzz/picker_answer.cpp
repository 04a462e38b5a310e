// The Google Photos Picker's answers as the import reads them: the body's object (a success
// and a failure status), the session's poll interval and the chosen items' local names and
// download addresses.

#include "fuzz_support.h"
#include "services/cloud_download.h"
#include "services/google_photos_picker_client.h"
#include "support/test_home.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Reads one body as a failed and then as a successful answer, and checks two promises of the
// client's code: a poll wait stays within 1000 to 30000 milliseconds, and an item's file lands
// directly in the import folder. A broken promise aborts the process, which the exception handlers
// cannot swallow, while a std::exception is an accepted refusal.
std::optional<QString> intervalText(const QJsonObject &object)
{
    const QJsonValue value = object.value(QStringLiteral("pollInterval"));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::application<QCoreApplication>();
    // The media domain is a preference: read from a home of its own.
    static const TestHome home;
    // The bytes are not copied, so the body is valid only while the caller's buffer is, which
    // covers this call.
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // This has its own try block, so a throw for the 404 does not skip the 200 reading below.
    try {
        GooglePhotosPickerClient::readAnswer(404, body);
    } catch (const std::exception &) {
    }
    try {
        const QJsonObject answer = GooglePhotosPickerClient::readAnswer(200, body);
        // The interval is looked for at the top level and in "pollingConfig". If that member is
        // absent, toObject gives an empty object and intervalText gives nullopt.
        for (const QJsonObject &object : {answer, answer.value(QStringLiteral("pollingConfig")).toObject()}) {
            const qint64 wait = GooglePhotosPickerClient::pollWaitMilliseconds(
                GooglePhotosPickerClient::seconds(intervalText(object), 3));
            if (wait < 1000 || wait > 30000) {
                std::fprintf(stderr, "poll wait out of range: %lld\n", static_cast<long long>(wait));
                std::abort();
            }
        }
        for (const QJsonValue &value : answer.value(QStringLiteral("mediaItems")).toArray()) {
            const QJsonObject item = value.toObject();
            const QJsonObject file = item.value(QStringLiteral("mediaFile")).toObject();
            const QJsonValue filename = file.value(QStringLiteral("filename"));
            const QString local = GooglePhotosPickerClient::localFileName(item.value(QStringLiteral("id")).toString(),
                                                                          filename.isString() ? filename.toString()
                                                                                              : QString());
            const QString placed = cloud_download::placeInFolder(QStringLiteral("/imports"), local);
            // An empty result is accepted. "/imports/a.jpg" has the path "/imports" and passes,
            // while "/imports/x/a.jpg" has "/imports/x" and aborts.
            if (!placed.isEmpty() && QFileInfo(placed).path() != QLatin1String("/imports")) {
                std::fprintf(stderr, "an item's file leaves the import folder: %s\n", qPrintable(placed));
                std::abort();
            }
            GooglePhotosPickerClient::isMediaAddress(
                QUrl(file.value(QStringLiteral("baseUrl")).toString() + QStringLiteral("=d")));
        }
    } catch (const std::exception &) {
    }
    return 0;
}
