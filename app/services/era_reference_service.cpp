/*
 * Ranks dated reference photos by how closely they resemble a given photo. The manifest is read
 * and checked first, then the photo is encoded, then the usable entries in list order, and the
 * best few are returned. Each embedding is scaled to length 1 before use, so a plain sum of
 * products is the cosine similarity. The service keeps nothing between calls.
 */
#include "services/era_reference_service.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "services/clip_visual_search_service.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A missing or null title is empty; a value that is not a string is shown as its JSON text, so the
// number 1912 reads "1912".
QString titleText(const Json &element)
{
    const auto it = element.find("title");
    if (it == element.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

EraReferenceComparison EraReferenceService::compare(const QString &photoPath, ClipVisualSearchService &clip) const
{
    return compare(photoPath, [&clip](const QString &path) { return clip.encodeReferenceImage(path); });
}

EraReferenceComparison EraReferenceService::compare(const QString &photoPath, const ImageEncoder &encode) const
{
    QFile manifest(manifestFile());
    if (!manifest.exists())
        throw StateError(QStringLiteral(
            "No reference collection installed. Add era_reference_photos.json to the application support folder."));
    if (!manifest.open(QIODevice::ReadOnly))
        throw StateError(manifest.errorString());
    const auto decoded = json::parse(QString::fromUtf8(manifest.readAll()));
    if (!decoded)
        throw FormatError(QStringLiteral("Reference manifest is not valid JSON."));
    if (!decoded->is_array())
        throw FormatError(QStringLiteral("Reference manifest must be a JSON list."));

    const QList<double> photo = normalize(encode(photoPath));

    QList<EraReferenceMatch> matches;
    int attempted = 0;
    for (const Json &element : *decoded) {
        if (attempted >= kMaxAttempted)
            break;
        if (!element.is_object())
            continue;
        const auto year = element.find("year");
        if (year == element.end() || !year->is_number_integer())
            continue;
        const std::optional<qint64> yearValue = json::integer(*year);
        if (!yearValue || *yearValue < kFirstYear || *yearValue > kLastYear)
            continue;
        const auto file = element.find("file_path");
        if (file == element.end() || !file->is_string())
            continue;
        const QString referencePath = QString::fromStdString(file->get<std::string>());
        if (referencePath == photoPath || !QFileInfo(referencePath).isFile())
            continue;
        // Counted before encoding, so a failing reference still uses up one of the 150 attempts,
        // while entries rejected above use none.
        ++attempted;
        QList<double> reference;
        try {
            // normalize is inside the try as well, so a reference with an all-zero embedding is
            // skipped instead of ending the comparison.
            reference = normalize(encode(referencePath));
        } catch (const std::exception &) {
            continue;
        }
        // The sum below indexes both vectors by the photo's size, so they must be equally long.
        if (reference.size() != photo.size())
            continue;
        double similarity = 0;
        for (qsizetype i = 0; i < photo.size(); ++i)
            similarity += photo[i] * reference[i];
        matches.append({int(*yearValue), titleText(element), similarity});
    }

    // Stable, so references of equal similarity keep their manifest order.
    std::stable_sort(matches.begin(), matches.end(), [](const EraReferenceMatch &a, const EraReferenceMatch &b) {
        return a.similarity > b.similarity;
    });
    EraReferenceComparison comparison;
    // Taken before the cut: 40 references compared give a count of 40 with 5 matches.
    comparison.comparedCount = int(matches.size());
    comparison.matches = matches.mid(0, kMaxMatches);
    return comparison;
}

QList<double> EraReferenceService::normalize(const QList<double> &vector)
{
    double sum = 0;
    for (double v : vector)
        sum += v * v;
    const double length = std::sqrt(sum);
    // An empty vector has length 0 and is rejected too. Rejecting a length that is not finite
    // keeps NaN out of the similarities, which the sort could not order. For example, (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    if (length == 0 || !std::isfinite(length))
        throw StateError(QStringLiteral("Invalid image embedding"));
    QList<double> out;
    out.reserve(vector.size());
    for (double v : vector)
        out.append(v / length);
    return out;
}

QString EraReferenceService::manifestFile()
{
    const QString folder = StandardFolders::applicationSupport();
    diagnostics::print(QStringLiteral("ERA REFERENCE FOLDER"), folder);
    return paths::join(folder, QStringLiteral("era_reference_photos.json"));
}
