/*
 * Collects recording dates by handing batches of paths to an ExifTool runner and turning its JSON
 * into one local date per file. readEmbeddedVideoDates drives the runs, datesFromExifToolJson
 * picks the first usable date member of each file, and parseEmbeddedVideoDate decides what is
 * usable. Results are stored under video_paths::pathKey, so callers must look them up by that key
 * and not by the raw path.
 */
#include "screens/videos/video_embedded_dates.h"

#include "core/json.h"
#include "models/video_paths.h"

#include <QRegularExpression>

namespace video_dates {

std::optional<QDateTime> parseEmbeddedVideoDate(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value.startsWith(QLatin1String("0000:00:00")))
        return std::nullopt;
    // The pattern has no end anchor, so in "2019:07:04 18:30:05+02:00" the offset is dropped and
    // 18:30:05 is taken as local time.
    static const QRegularExpression stamp(
        QStringLiteral(R"(^(\d{4})[:\-](\d{2})[:\-](\d{2})[ T](\d{2}):(\d{2}):(\d{2}))"));
    const QRegularExpressionMatch match = stamp.match(value);
    if (match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        // A text of the right shape with impossible numbers, such as month 13, ends here and is
        // not tried as ISO 8601.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return QDateTime(date, time, Qt::LocalTime);
    }
    // Reached by texts the pattern does not cover, such as "2019-07-04T18:30" without seconds or a
    // plain date, which becomes local midnight.
    QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(value, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = QDateTime(date, QTime(0, 0), Qt::LocalTime);
    }
    // Keeps the instant: a text without seconds that carries a zone is converted to local hours
    // here, unlike one matched by the pattern.
    return parsed.toLocalTime();
}

QHash<QString, QDateTime> datesFromExifToolJson(const QByteArray &output)
{
    QHash<QString, QDateTime> dates;
    // With exceptions turned off, malformed output gives a discarded value, which is not an array
    // and so yields no dates.
    const Json parsed = Json::parse(output.constData(), output.constData() + output.size(), nullptr, false);
    if (!parsed.is_array())
        return dates;
    // In order of preference: when DateTimeOriginal is "0000:00:00 00:00:00", the loop goes on to
    // MediaCreateDate, and the first member that parses wins.
    static const char *const kMembers[] = {"DateTimeOriginal", "MediaCreateDate", "CreateDate", "TrackCreateDate"};
    for (const Json &element : parsed) {
        if (!element.is_object())
            continue;
        const auto source = element.find("SourceFile");
        if (source == element.end())
            continue;
        // A value that is not a JSON string is taken by its JSON text, so the number 2019 becomes
        // the path "2019".
        const QString path = (source->is_string() ? QString::fromStdString(source->get<std::string>())
                                                  : QString::fromStdString(source->dump()))
                                 .trimmed();
        if (path.isEmpty())
            continue;
        for (const char *member : kMembers) {
            const auto found = element.find(member);
            if (found == element.end())
                continue;
            const QString text = found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                    : QString::fromStdString(found->dump());
            if (const std::optional<QDateTime> date = parseEmbeddedVideoDate(text)) {
                dates.insert(video_paths::pathKey(path), *date);
                break;
            }
        }
    }
    return dates;
}

namespace {

// "Error: File format error - /videos/broken.mp4": the files ExifTool could not read.
QList<job::ItemFailure> unreadableFiles(const QByteArray &standardError, const QStringList &batch)
{
    QList<job::ItemFailure> failures;
    const QStringList lines = QString::fromUtf8(standardError).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("Error:")))
            continue;
        for (const QString &path : batch) {
            // The path is matched at the end of the line, so a message that itself contains " - "
            // is still split at the right place.
            if (line.endsWith(QLatin1String(" - ") + path)) {
                // Cuts off "Error:" (6 characters), " - " (3) and the path. In the 45-character
                // example above, with its 18-character path, 18 characters remain, trimmed to
                // "File format error".
                failures.push_back({path, line.mid(6, line.size() - 6 - 3 - path.size()).trimmed()});
                break;
            }
        }
    }
    return failures;
}

} // namespace

QHash<QString, QDateTime> readEmbeddedVideoDates(const QStringList &paths, const ExifToolRunner &runner,
                                                 job::Observer &observer)
{
    QHash<QString, QDateTime> dates;
    // 89 paths make runs of 40, 40 and 9.
    for (qsizetype start = 0; start < paths.size(); start += kBatchSize) {
        if (observer.cancelled())
            break;
        const QStringList batch = paths.mid(start, kBatchSize);
        observer.progress({start, paths.size(), QStringLiteral("Reading video dates"), batch.first()});
        QStringList arguments = {QStringLiteral("-j"),
                                 QStringLiteral("-SourceFile"),
                                 QStringLiteral("-DateTimeOriginal"),
                                 QStringLiteral("-MediaCreateDate"),
                                 QStringLiteral("-CreateDate"),
                                 QStringLiteral("-TrackCreateDate")};
        arguments += batch;
        const ExifToolRun run = runner(arguments, kBatchTimeoutMilliseconds);
        // The files of an unfinished run get no dates and are not reported as failed.
        if (!run.finished)
            continue;
        // ExifTool ends with status 1 when any file of the run could not be read, yet
        // still lists every file: the readable ones keep their dates.
        const QHash<QString, QDateTime> found = datesFromExifToolJson(run.standardOutput);
        if (run.exitCode != 0) {
            const QList<job::ItemFailure> failures = unreadableFiles(run.standardError, batch);
            // A failing status without a line that names a file of the batch puts the whole run in
            // doubt, so its dates are dropped.
            if (failures.isEmpty())
                continue;
            for (const job::ItemFailure &failure : failures)
                observer.itemFailed(failure);
        }
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            dates.insert(it.key(), it.value());
    }
    // Also sent after a cancel, so full progress does not prove that every file was read.
    observer.progress({paths.size(), paths.size(), QStringLiteral("Reading video dates"), QString()});
    return dates;
}

} // namespace video_dates
