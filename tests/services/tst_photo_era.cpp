/*
 * Checks how decade scores are ranked and put into words, and how a photo is compared with a JSON
 * manifest of dated reference photos. Scores and embeddings come from lambdas, so the files
 * written here need no real image content and the expected numbers can be worked out by hand. The
 * comparison tests create a TestHome first, then write the manifest, call compare and check its
 * result or the text of what it throws. They share the process-wide diagnostics sink, which they
 * replace before the call and reset before checking.
 */
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/standard_folders.h"
#include "services/era_reference_service.h"
#include "services/photo_era_estimate.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A failed QVERIFY here marks the running test as failed but returns only from this helper, so the
// caller carries on. The file is closed when it goes out of scope, so the text is on disk once the
// helper returns.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Makes the folder as well, because opening a file for writing does not create missing parent
// folders.
QString manifestPath()
{
    QDir().mkpath(StandardFolders::applicationSupport());
    return StandardFolders::applicationSupport() + QStringLiteral("/era_reference_photos.json");
}

// An empty title leaves the key out instead of storing an empty string.
OrderedJson reference(int year, const QString &path, const QString &title = {})
{
    OrderedJson item = OrderedJson::object();
    item["year"] = year;
    item["file_path"] = path;
    if (!title.isEmpty())
        item["title"] = title;
    return item;
}

} // namespace

class TestPhotoEra : public QObject {
    Q_OBJECT

private slots:
    void aClearLeaderNeedsALeadAboveTheMargin_data()
    {
        QTest::addColumn<QList<double>>("scores");
        QTest::addColumn<bool>("leader");
        QTest::addColumn<QString>("headline");
        const QString ambiguous = QStringLiteral("Ambiguous visual matches — no reliable decade suggestion");
        // This row and the next bracket the margin: a lead of 0.010 is still ambiguous, one of
        // 0.015 names the decade.
        QTest::newRow("lead 0.010") << QList<double>{0.300, 0.290} << false << ambiguous;
        QTest::newRow("lead 0.015") << QList<double>{0.300, 0.285} << true
                                    << QStringLiteral("Leading visual match: 1880s");
        // With no runner-up there is no lead to measure, so a single score is ambiguous too. An
        // empty ranking gives an empty headline instead.
        QTest::newRow("one score") << QList<double>{0.300} << false << ambiguous;
        QTest::newRow("none") << QList<double>{} << false << QString();
    }
    void aClearLeaderNeedsALeadAboveTheMargin()
    {
        QFETCH(QList<double>, scores);
        QFETCH(bool, leader);
        QFETCH(QString, headline);
        QList<photo_era::DecadeScore> ranked;
        // Labels are taken in prompt order, so the top score gets the first one, 1880s, which the
        // headline row expects.
        for (int i = 0; i < scores.size(); ++i)
            ranked.append({photo_era::decadePrompts()[i].label, scores[i]});
        QCOMPARE(photo_era::hasClearLeader(ranked), leader);
        QCOMPARE(photo_era::headline(ranked), headline);
    }

    void decadesAreScoredInOrderAndRankedBestFirst()
    {
        QStringList asked;
        const auto scores = photo_era::scoreDecades([&](const QString &prompt) -> std::optional<double> {
            // Appending comes before the score is worked out, so the size counts from 1: the first
            // prompt scores 0.201 and the twelfth, 1990s, 0.212. That makes 1990s the runner-up to
            // the 0.31 of 1950s, although it was asked last.
            asked.append(prompt);
            return prompt.contains(QLatin1String("1950s")) ? 0.31 : 0.2 + asked.size() * 0.001;
        });
        QVERIFY(scores);
        QCOMPARE(scores->size(), 12);
        QCOMPARE(scores->first().label, QStringLiteral("1950s"));
        QCOMPARE(scores->at(1).label, QStringLiteral("1990s"));
        QVERIFY(asked.first().startsWith(QLatin1String("A historical studio portrait from the 1880s")));
        QVERIFY(asked.last().startsWith(QLatin1String("A 1990s photograph")));

        // A photo without a current embedding stops at the first prompt.
        int calls = 0;
        QVERIFY(!photo_era::scoreDecades([&](const QString &) -> std::optional<double> {
            ++calls;
            return std::nullopt;
        }));
        QCOMPARE(calls, 1);
    }

    void referencesAreComparedUpToTheAttemptLimit()
    {
        TestHome home;
        QStringList lines;
        // The sink keeps a reference to the local list, so it must be replaced before this test
        // returns.
        diagnostics::setSinkForTesting([&](const QString &line) { lines.append(line); });
        const QString folder = home.path(QStringLiteral("refs"));
        QVERIFY(QDir().mkpath(folder));
        const QString photo = folder + QStringLiteral("/photo.jpg");
        writeText(photo, QStringLiteral("photo"));

        // Skipped without counting: out-of-range years, a missing file, the photo itself,
        // non-objects and a text year. Then 400 valid references.
        OrderedJson list = OrderedJson::array();
        list.push_back(reference(1839, photo + ".missing"));
        list.push_back(reference(2027, photo));
        list.push_back(reference(1900, folder + QStringLiteral("/missing.jpg")));
        list.push_back(reference(1900, photo));
        list.push_back(42);
        OrderedJson textYear = reference(1950, photo);
        textYear["year"] = "1950";
        list.push_back(textYear);
        QStringList encodedRefs;
        for (int i = 0; i < 400; ++i) {
            const QString path = folder + QStringLiteral("/ref%1.jpg").arg(i);
            writeText(path, QString::number(i));
            // References 0 and 1 carry the years 1840 and 2026, which must both be accepted. Were
            // either skipped, the 150 attempts would reach past reference 149 and the best match
            // below would differ.
            const int year = i == 0 ? 1840 : i == 1 ? 2026 : 1900 + i % 100;
            list.push_back(reference(year, path, QStringLiteral("Ref %1").arg(i)));
        }
        writeText(manifestPath(), json::indented(list));

        // The photo points along x; reference i leans more to x the larger i is; reference 3
        // cannot be read and reference 4 has another length.
        const EraReferenceComparison comparison = EraReferenceService().compare(
            photo, [&](const QString &path) -> QList<double> {
                if (path == photo)
                    return {2.0, 0.0};
                // The last section matters because the folder name also contains the separator:
                // "/refs/ref149.jpg" ends in the section "149.jpg", which gives 149.
                const int i = path.section(QLatin1String("/ref"), -1).section(QLatin1Char('.'), 0, 0).toInt();
                encodedRefs.append(path);
                if (i == 3)
                    throw StateError(QStringLiteral("unreadable"));
                if (i == 4)
                    return {1.0, 0.0, 0.0};
                // The cosine with the x axis is (i + 1) / sqrt((i + 1)² + 100²), which grows with
                // i. The photo's own length of 2 cancels out.
                return {double(i + 1), 100.0};
            });
        // Reset ahead of the checks, since a failing QCOMPARE returns at once and would leave the
        // sink pointing at a dead list.
        diagnostics::setSinkForTesting({});

        // Of the 400 valid references 150 are tried. References 3 and 4 use up an attempt each but
        // yield no similarity, hence 148 compared.
        QCOMPARE(encodedRefs.size(), 150);
        QCOMPARE(comparison.comparedCount, 148);
        QCOMPARE(comparison.matches.size(), 5);
        // Reference 149 is the last one tried and leans most to x. Its year is 1900 + 149 % 100 =
        // 1949, and its similarity is 150 / sqrt(32500), about 0.832.
        QCOMPARE(comparison.matches.first().title, QStringLiteral("Ref 149"));
        QCOMPARE(comparison.matches.first().year, 1949);
        QVERIFY(comparison.matches[0].similarity > comparison.matches[4].similarity);
        QVERIFY(qAbs(comparison.matches.first().similarity - 150.0 / std::sqrt(150.0 * 150.0 + 10000.0)) < 1e-12);
        // The folder line is the sole output: the unreadable reference adds none.
        QCOMPARE(lines, QStringList{QStringLiteral("ERA REFERENCE FOLDER: ") + StandardFolders::applicationSupport()});
    }

    void theComparisonFailsOnAnUnusableManifestOrPhoto_data()
    {
        QTest::addColumn<QString>("manifest"); // "-" for none
        QTest::addColumn<QList<double>>("photoEmbedding");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "-" << QList<double>{1.0}
                                 << "No reference collection installed. Add era_reference_photos.json to the "
                                    "application support folder.";
        QTest::newRow("object") << "{\"year\": 1900}" << QList<double>{1.0}
                                << "Reference manifest must be a JSON list.";
        QTest::newRow("not json") << "[{" << QList<double>{1.0} << "Reference manifest is not valid JSON.";
        // An empty list is a valid manifest, so this failure comes from the photo: a vector of
        // length zero has no direction to compare.
        QTest::newRow("zero photo") << "[]" << QList<double>{0.0, 0.0} << "Invalid image embedding";
    }
    void theComparisonFailsOnAnUnusableManifestOrPhoto()
    {
        QFETCH(QString, manifest);
        QFETCH(QList<double>, photoEmbedding);
        QFETCH(QString, message);
        TestHome home;
        diagnostics::setSinkForTesting([](const QString &) {});
        if (manifest != QLatin1String("-"))
            writeText(manifestPath(), manifest);
        // Stays empty if nothing is thrown, which then fails the comparison with the expected
        // message.
        QString error;
        try {
            EraReferenceService().compare(home.path(QStringLiteral("photo.jpg")),
                                          [&](const QString &) { return photoEmbedding; });
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        diagnostics::setSinkForTesting({});
        QCOMPARE(error, message);
    }
};

QTEST_GUILESS_MAIN(TestPhotoEra)
#include "tst_photo_era.moc"
