/*
 * Checks how duplicate photos are found and merged, from byte samples and image fingerprints up to
 * whole scans and the move to the Duplicate Trash. Exact copies are narrowed by size, then by a
 * sampled signature, then by comparing bytes; possible copies are paired by a 256-bit hash and an
 * average colour. Fixture builds a real screen state whose work runs inline, so a scan has
 * finished when its call returns. RecordingReviews keeps what would have been shown, and
 * FakeFingerprints replaces image decoding where a test needs chosen hashes. Signatures,
 * fingerprints and settings live in the database and carry over between the scans of one test.
 */
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/sync_store.h"
#include "duplicates/photo_duplicate_comparison.h"
#include "duplicates/photo_duplicate_merge.h"
#include "duplicates/photo_duplicate_tools.h"
#include "duplicates/photo_exact_duplicates.h"
#include "duplicates/photo_exact_review_state.h"
#include "duplicates/photo_fingerprint.h"
#include "photo_library/photo_filtering.h"
#include "screens/photos/photos_screen_state.h"
#include "services/sync_service.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"
#include "trash/photo_trash_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using photo_duplicate_comparison::Pair;
using photo_duplicate_comparison::Record;

namespace {

// Makes the parent folders too, and returns the path so that the call can be nested in photoOf()
// or a signature call.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Stops the whole program, as a test without its input file would mean nothing.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The file is closed when the function ends, so the caller reads the complete contents.
    file.write(bytes);
    return path;
}

// The bytes repeat every 256 positions, and another seed shifts each of them by the same amount.
// Use noise() where blocks at different offsets must differ.
QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);
    return bytes;
}

// Bytes without a pattern, the same for the same seed.
QByteArray noise(int size, quint32 seed)
{
    // One draw is made for each byte, so with the same seed a shorter result is the beginning of a
    // longer one.
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(random.generate() & 0xff);
    return bytes;
}

// Describes a photo as the index would. The extension is fixed, and the default time lets two
// photos differ in nothing but path and size.
CofraPhoto photoOf(const QString &path, qint64 modified = 1000)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = QFileInfo(path).fileName();
    photo.extension = QStringLiteral(".jpg");
    // The size is read from disk at this moment, so write the file first; a missing file gives 0.
    photo.fileSize = QFileInfo(path).size();
    photo.modifiedMilliseconds = modified;
    return photo;
}

// A picture with structure, so that its hash is not zero.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Each channel follows its own formula and wraps at 256, so brightness both rises and falls
    // between neighbouring pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x / 5 + y) % 256, (y * 11 + x / 3) % 256));
    return image;
}

// Builds a record from chosen values without looking at the file. fileSize keeps its default, so a
// test that relies on it must set it.
Record record(const QString &path, const Hash256 &hash, int r, int g, int b, const QString &label = {})
{
    Record rec;
    rec.filePath = path;
    rec.hashHex = hash.toHex();
    rec.averageR = r;
    rec.averageG = g;
    rec.averageB = b;
    rec.sourceLabel = label;
    return rec;
}

// A hash with a varied bit pattern in every band.
Hash256 baseHash()
{
    return Hash256::fromWords(0x0123456789abcdefull, 0xfedcba9876543210ull, 0x0f1e2d3c4b5a6978ull,
                              0x8796a5b4c3d2e1f0ull);
}

// Bit b lies in word b / 64 at position b % 64: bit 100 is position 36 of the second word.
// Different bits give a distance equal to their number, while a bit listed twice would be
// restored.
Hash256 flipped(Hash256 hash, const QList<int> &bits)
{
    std::array<quint64, 4> words = hash.words();
    for (int bit : bits)
        words[size_t(bit / 64)] ^= quint64(1) << (bit % 64);
    return Hash256::fromWords(words[0], words[1], words[2], words[3]);
}

// Takes the place of the review dialogs. It copies each review, so a test can still call its
// callbacks after the scan, and it reports the dialog as closed at once.
struct RecordingReviews final : PhotoDuplicateReviews {
    QList<ExactDuplicateReview> exact;
    QList<PossibleDuplicateReview> possible;
    void showExactDuplicates(const ExactDuplicateReview &review, std::function<void(bool)> closed) override
    {
        exact.append(review);
        closed(false);
    }
    void showPossibleDuplicates(const PossibleDuplicateReview &review, std::function<void(bool)> closed) override
    {
        possible.append(review);
        closed(false);
    }
};

// The order of the members matters: home is built first and destroyed last, so the screen state
// lives entirely within it.
struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingReviews> reviews = std::make_shared<RecordingReviews>();
    std::unique_ptr<PhotosScreenState> state;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        // Runs the work inside the call that submits it, so tests can look at the results without
        // waiting.
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        // The reviews must be in place before the first scan, because exactGroups() and the tests
        // read what was shown from them.
        state->duplicates().setReviews(reviews);
    }
    // The hook is static and would outlive the test that set it, so a failing rename could reach
    // the next test.
    ~Fixture() { PhotoTrashStore::setRenameHook({}); }
    PhotoDuplicateTools &tools() { return state->duplicates(); }
    // Needs at least one finished exact scan, because it reads the last recorded review. Names
    // stay in the order of the review.
    QList<QStringList> exactGroups() const
    {
        QList<QStringList> groups;
        for (const QList<CofraPhoto> &group : reviews->exact.last().groups) {
            QStringList names;
            for (const CofraPhoto &photo : group)
                names.append(photo.fileName);
            groups.append(names);
        }
        return groups;
    }
    // Runs a scan and returns what its callback reported: a count, or nothing when the scan was
    // refused or cancelled.
    std::optional<int> findPossible(PhotoDuplicateTools::PossibleOptions options = {})
    {
        // -1 is neither a count nor the empty answer, so a callback that never ran stands out. The
        // callback writes to this local variable and must therefore run before the function
        // returns.
        std::optional<int> result = -1;
        tools().findPossibleDuplicates(options, [&](std::optional<int> count) { result = count; });
        return result;
    }
};

// A fake fingerprinter: hashes by file name from a table, counting its calls.
struct FakeFingerprints {
    QHash<QString, PhotoFingerprint> byName;
    int calls = 0;
    QList<int> batchSizes;
    // Called while a batch is in progress, with the number of the call counted from 1, so a test
    // can act in the middle of a scan.
    std::function<void(int call)> during;
    QList<photo_fingerprints::BatchResult> operator()(const QList<photo_fingerprints::BatchItem> &items)
    {
        ++calls;
        batchSizes.append(int(items.size()));
        if (during)
            during(calls);
        QList<photo_fingerprints::BatchResult> results;
        for (const auto &item : items) {
            photo_fingerprints::BatchResult result;
            result.filePath = item.filePath;
            // A name missing from the table gets a default fingerprint and no error, so the scan
            // takes it for a success.
            result.fingerprint = byName.value(QFileInfo(item.filePath).fileName());
            results.append(result);
        }
        return results;
    }
};

} // namespace

// Follows the path of a scan: signatures, fingerprints, comparison, the scan itself, then the
// merge. Each test makes its own home or Fixture, so there is no init() or cleanup().
class TestPhotoDuplicates : public QObject {
    Q_OBJECT

private slots:
    // ---- Exact duplicates -----------------------------------------------------------

    void signatureOracles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("signature");
        // The text starts with the length of the file, 0 and 3 here. Signatures are cached in the
        // database, so after a change of the algorithm the stored ones would no longer match new
        // ones.
        QTest::newRow("empty") << QByteArray() << "0:811c9dc5:9e3779b9";
        QTest::newRow("abc") << QByteArray("abc") << "3:1a47e90b:f12dfa83";
    }
    void signatureOracles()
    {
        QFETCH(QByteArray, contents);
        TestHome home;
        QTEST(photo_exact_duplicates::sampleSignature(writeBytes(home.path("f.bin"), contents)), "signature");
    }

    // A sample is the first 8192 bytes followed by the last 8192. For 10000 bytes the second part
    // starts at 1808, so bytes 1808 to 8191 are in the sample twice.
    void samplingReadsTheOverlapTwice()
    {
        TestHome home;
        const QByteArray bytes = pattern(10000, 7);
        const QByteArray sample = photo_exact_duplicates::sampleOf(bytes);
        QCOMPARE(sample, bytes.left(8192) + bytes.mid(1808));
        // Signing the file and signing its sample with the length 10000 must agree, which ties the
        // path that reads from disk to the one in memory.
        QCOMPARE(photo_exact_duplicates::sampleSignature(writeBytes(home.path("f.bin"), bytes)),
                 photo_exact_duplicates::signatureOfSample(10000, sample));
        // Up to 8192 bytes the sample is the whole contents, taken once.
        QCOMPARE(photo_exact_duplicates::sampleOf(bytes.left(8192)), bytes.left(8192));
    }

    // The signing of several files together gives each file's own signature, in the wide
    // variant (where the processor has it) and in the plain one.
    void signaturesAtOnceMatchOneByOne_data()
    {
        QTest::addColumn<photo_exact_duplicates::Wide>("wide");
        // Both rows expect the same signatures, so the faster variant may not change an answer,
        // nor make cached signatures depend on the processor.
        QTest::newRow("wide where available") << photo_exact_duplicates::Wide::WhereAvailable;
        QTest::newRow("plain") << photo_exact_duplicates::Wide::Never;
    }
    void signaturesAtOnceMatchOneByOne()
    {
        QFETCH(photo_exact_duplicates::Wide, wide);
        TestHome home;
        QStringList paths;
        // More files than are signed together, of every kind of sample length: empty, short
        // of a whole word, sampled once, the overlap sampled twice, two full blocks.
        for (const int size : {0,     3,     9000, 20000, 16384, 8193,  40000, 5, 8192, 8191,
                               16383, 16385, 1,    4,     7,     12000, 65536, 2, 8194, 30001})
            paths.append(writeBytes(home.path(QStringLiteral("f%1.bin").arg(size)), noise(size, quint32(size))));
        // The paths that cannot be signed stand among good ones, so a result that slipped to
        // another position would be noticed. Inserting at 9 afterwards leaves this one at 5.
        paths.insert(5, home.path("missing.bin"));
        QVERIFY(QDir().mkpath(home.path("folder.bin")));
        paths.insert(9, home.path("folder.bin")); // not a file: not signed either
        const QList<std::optional<QString>> signatures = photo_exact_duplicates::sampleSignatures(paths, wide);
        QCOMPARE(signatures.size(), paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // Each path keeps its place in the result; one that cannot be signed gives an empty
            // entry rather than a shorter list.
            if (i == 5 || i == 9)
                QCOMPARE(signatures[i], std::nullopt);
            else
                QCOMPARE(signatures[i], std::optional<QString>(photo_exact_duplicates::sampleSignature(paths[i])));
        }
    }

    // A, B and D identical; C has the same first and last 8 KiB but differs between:
    // one group (A, D, B). Two empty files form a group; a photo of a unique size is
    // never read.
    void exactScanGroups()
    {
        Fixture f;
        // The sample of 20000 bytes covers 0 to 8191 and 11808 to 19999. Byte 10000, changed
        // below, lies between them.
        const QByteArray same = pattern(20000, 1);
        QByteArray other = same;
        other[10000] = char(other[10000] ^ 0x55);
        const QString dir = f.home.path("Library/");
        QList<CofraPhoto> photos{photoOf(writeBytes(dir + "A.jpg", same)),  photoOf(writeBytes(dir + "B.jpg", same)),
                                 photoOf(writeBytes(dir + "C.jpg", other)), photoOf(writeBytes(dir + "D.jpg", same)),
                                 photoOf(writeBytes(dir + "e1.jpg", {})),   photoOf(writeBytes(dir + "e2.jpg", {}))};
        CofraPhoto unique = photoOf(dir + "gone.jpg");
        unique.fileSize = 77; // indexed, but its file is not there: never opened
        photos.append(unique);
        // A precondition of the test: A and C share a signature, so nothing but the byte compare
        // can keep C out of the group.
        QCOMPARE(photo_exact_duplicates::sampleSignature(photos[0].filePath),
                 photo_exact_duplicates::sampleSignature(photos[2].filePath));
        f.state->library.indexedPhotos = photos;
        f.tools().findExactDuplicates();
        // The order inside a group is pinned too: A, D, B, not the order of the input. C is left
        // alone and forms no group.
        QCOMPARE(f.exactGroups(), (QList<QStringList>{{"A.jpg", "D.jpg", "B.jpg"}, {"e1.jpg", "e2.jpg"}}));
        QVERIFY(!f.state->counts.exactDuplicateScanRunning);
        // Progress counts all seven photos, including the one that needed no reading.
        QCOMPARE(f.state->counts.duplicateScanDone, 7);
        // gone.jpg has a size of its own and needs no signature; the six others share theirs with
        // at least one photo.
        QCOMPARE(DatabaseHelper::instance().fingerprints().getExactDuplicateSignatures().size(), 6);
    }

    // A cached signature is trusted while the indexed size and time match; a file that
    // changed since still joins no group, because the byte compare reads it.
    void changedFileIsNoCopy()
    {
        Fixture f;
        const QString dir = f.home.path("Library/");
        // Both contents are ten bytes long, as is the later rewrite, so the size never gives the
        // change away.
        const QList<CofraPhoto> photos{photoOf(writeBytes(dir + "a.jpg", "same bytes")),
                                       photoOf(writeBytes(dir + "b.jpg", "same bytes"))};
        f.state->library.indexedPhotos = photos;
        f.tools().findExactDuplicates();
        QCOMPARE(f.exactGroups().size(), 1);
        // The list of photos is not rebuilt, so the indexed size and time still match the cached
        // signature, and the second scan starts from a stale one.
        writeBytes(dir + "b.jpg", "SAME bytes");
        f.tools().findExactDuplicates();
        QVERIFY(f.exactGroups().isEmpty());
        QCOMPARE(f.reviews->exact.size(), 2); // the review opens with no groups too
    }

    // The scan's narrowing (size, sampled signature, byte compare) and its cache never
    // change the answer: the groups are those of a compare of whole contents, on the first
    // scan and on the scan that trusts the cache. rewrites (null: none) change a file after
    // the first scan, keeping its size and indexed time, so that its cached signature is
    // stale; missing files are removed after indexing.
    void exactScanEqualsWholeContents_data()
    {
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<QList<QByteArray>>("rewrites");
        QTest::addColumn<QList<int>>("goneAfterFirst"); // removed after the first scan, still indexed
        QTest::addColumn<bool>("reindexed");            // the rewrites are indexed again, later

        // A sample of 40000 bytes covers 0 to 8191 and 31808 to 39999. The variants below change
        // one bit between the blocks, in the first block or in the last.
        const QByteArray big = noise(40000, 1);
        QByteArray middle = big;
        middle[20000] = char(middle[20000] ^ 1); // same first and last 8 KiB
        QByteArray head = big;
        head[0] = char(head[0] ^ 1);
        QByteArray tail = big;
        tail[39999] = char(tail[39999] ^ 1);
        // All four files share one signature, so the byte compare must split them into two groups,
        // f0 with f2 and f1 with f3.
        QTest::newRow("same size, same sampled blocks, other bytes between")
            << QList<QByteArray>{big, middle, big, middle} << QList<int>{} << QList<QByteArray>{} << QList<int>{}
            << false;
        // Here the signatures already differ: f0 pairs with f4 and f1 with f3, while the file with
        // the changed tail stays alone.
        QTest::newRow("same size, different first or last block")
            << QList<QByteArray>{big, head, tail, head, big} << QList<int>{} << QList<QByteArray>{} << QList<int>{}
            << false;
        // Sizes at the edges of the sampling: 8193 is one byte over a block, 16384 is two blocks
        // that just meet, and 5 does not fill whole words.
        const QByteArray overlap = noise(8193, 2), exact = noise(16384, 3), word = noise(5, 4);
        QTest::newRow("identical files, sampled whole, twice over and short of a word")
            << QList<QByteArray>{overlap, exact, word, overlap, exact, word, exact, QByteArray(), QByteArray()}
            << QList<int>{} << QList<QByteArray>{} << QList<int>{} << false;
        // f1 and f4 are removed before the first scan. f0 and f2 still form a group, but f3 has
        // lost its only copy.
        QTest::newRow("a file gone among its copies")
            << QList<QByteArray>{big, big, big, middle, middle} << QList<int>{1, 4} << QList<QByteArray>{}
            << QList<int>{} << false;
        // Null entries leave a file as it is. f1 becomes a file with the same sampled blocks and
        // f4 another one of the same size, so only f0 and f2 remain copies.
        QTest::newRow("a copy changed since its cached signature")
            << QList<QByteArray>{big, big, big, exact, exact} << QList<int>{}
            << QList<QByteArray>{{}, middle, {}, {}, noise(16384, 9)} << QList<int>{} << false;
        // The signatures are cached, and the compare must open both files: a copy it cannot
        // open (the reference of its group among them) is no copy.
        QTest::newRow("copies gone after their signatures were cached")
            << QList<QByteArray>{big, big, big, middle, middle} << QList<int>{} << QList<QByteArray>{}
            << QList<int>{0, 4} << false;
        // Same size, another first block and a later indexed time: the cached signature is
        // not used again, so the file meets its new copy.
        QTest::newRow("a photo rewritten and indexed again") << QList<QByteArray>{big, big, head} << QList<int>{}
                                                             << QList<QByteArray>{{}, head, {}} << QList<int>{} << true;
        // More copies of one size than are signed together, with files of other sample sizes
        // among them, so that the signing lanes end at different places.
        QList<QByteArray> many;
        // i % 9 picks the contents and also fixes i % 3, which picks the size, so files nine apart
        // are identical. That gives nine groups of four or five copies.
        for (int i = 0; i < 40; ++i) {
            const int size = i % 3 == 0 ? 30000 : (i % 3 == 1 ? 8190 : 4093);
            many.append(noise(size, quint32(100 + i % 9))); // copies nine apart
        }
        QTest::newRow("more copies than lanes, mixed sizes")
            << many << QList<int>{} << QList<QByteArray>{} << QList<int>{} << false;
    }
    // Scans twice and compares each answer with a plain grouping by whole contents. To add a case,
    // add a data row; the expected groups are worked out from the files on disk.
    void exactScanEqualsWholeContents()
    {
        QFETCH(QList<QByteArray>, contents);
        QFETCH(QList<int>, missing);
        QFETCH(QList<QByteArray>, rewrites);
        QFETCH(QList<int>, goneAfterFirst);
        QFETCH(bool, reindexed);
        Fixture f;
        QList<CofraPhoto> photos;
        for (qsizetype i = 0; i < contents.size(); ++i)
            photos.append(photoOf(writeBytes(f.home.path(QStringLiteral("Library/f%1.jpg").arg(i)), contents[i])));
        // Removed after photoOf() has read the size, so the index still lists these files with
        // their true size and the scan has to try them.
        for (const int i : missing)
            QVERIFY(QFile::remove(photos[i].filePath));
        f.state->library.indexedPhotos = photos;

        // The answer: files that are there, grouped by their whole contents.
        const auto wholeContents = [&] {
            // Works from the current state of photos and of the disk, so the second call sees the
            // rewritten and removed files.
            QMap<QByteArray, QStringList> byContents;
            for (const CofraPhoto &photo : std::as_const(photos)) {
                QFile file(photo.filePath);
                // A file that cannot be opened takes part in no group, which is the rule the scan
                // has to follow as well.
                if (file.open(QIODevice::ReadOnly))
                    byContents[file.readAll()].append(photo.fileName);
            }
            QList<QStringList> groups;
            for (QStringList names : std::as_const(byContents))
                if (names.size() >= 2) {
                    names.sort();
                    groups.append(names);
                }
            std::sort(groups.begin(), groups.end());
            return groups;
        };
        // Sorts the names and the groups, as the expected answer does, so only membership is
        // compared here. exactScanGroups() covers the order.
        const auto found = [&] {
            QList<QStringList> groups = f.exactGroups();
            for (QStringList &names : groups)
                names.sort();
            std::sort(groups.begin(), groups.end());
            return groups;
        };

        f.tools().findExactDuplicates();
        QCOMPARE(found(), wholeContents());
        // Holds because in each data row every size occurs at least twice. A file with a size of
        // its own would get no signature, so a new row containing one would break this count.
        QCOMPARE(DatabaseHelper::instance().fingerprints().getExactDuplicateSignatures().size(),
                 contents.size() - missing.size());
        for (qsizetype i = 0; i < rewrites.size(); ++i) {
            if (rewrites[i].isNull())
                continue;
            writeBytes(photos[i].filePath, rewrites[i]);
            // A new time, 1000 later, no longer matches the cached signature. Without it the entry
            // keeps the old time and the cache is used again.
            if (reindexed)
                photos[i] = photoOf(photos[i].filePath, photos[i].modifiedMilliseconds + 1000);
        }
        // These files have cached signatures and stay in the index, so the scan finds out that
        // they are gone when it opens them.
        for (const int i : goneAfterFirst)
            QVERIFY(QFile::remove(photos[i].filePath));
        // The library holds its own copy of the list, so the later times have to be handed over
        // again.
        f.state->library.indexedPhotos = photos;
        f.tools().findExactDuplicates();
        QCOMPARE(found(), wholeContents());
    }

    // ---- Fingerprints ---------------------------------------------------------------

    void hashTextAndBitOrder_data()
    {
        // The text is hexadecimal without leading zeros: no bits give "0", bit 17 gives 20000, and
        // bit 255 gives an 8 followed by 63 zeros.
        QTest::addColumn<QList<int>>("bits");
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero") << QList<int>{} << "0";
        QTest::newRow("bit 0") << QList<int>{0} << "1";
        QTest::newRow("bit 17") << QList<int>{17} << "20000";
        QTest::newRow("bit 255") << QList<int>{255} << QString("8") + QString(63, u'0');
    }
    void hashTextAndBitOrder()
    {
        QFETCH(QList<int>, bits);
        QFETCH(QString, hex);
        // A 17 x 16 image where pixel (x, y) is brighter than its right neighbour for
        // exactly the given bits 16*y + x.
        QImage image(17, 16, QImage::Format_RGB888);
        // On a flat background no pixel is brighter than its neighbour, so the hash starts from
        // zero.
        image.fill(QColor(100, 100, 100));
        // Bit 17 brightens pixel (1, 1), which is then brighter than the pixel to its right. The
        // pixel to its left becomes the darker one of its pair, so its bit stays clear. The
        // seventeenth column serves only as a right neighbour.
        for (int bit : bits)
            image.setPixelColor(bit % 16, bit / 16, QColor(200, 200, 200));
        const PhotoFingerprint fingerprint = photo_fingerprints::fingerprintImage(image);
        QCOMPARE(fingerprint.hash.toHex(), hex);
        QCOMPARE(Hash256::fromHex(hex), std::optional<Hash256>(fingerprint.hash));
        // The distance to the empty hash is the number of set bits, so no additional bit can have
        // slipped in.
        QCOMPARE(fingerprint.hash.distance(Hash256()), bits.size());
    }

    // A bit needs a pixel that is strictly brighter than its neighbour. In an image of one colour
    // the hash is zero and only the average colour tells pictures apart.
    void flatImageHashesToZero()
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(12, 130, 250));
        const PhotoFingerprint fingerprint = photo_fingerprints::fingerprintImage(image);
        QCOMPARE(fingerprint.hash.toHex(), QStringLiteral("0"));
        QCOMPARE(std::tuple(fingerprint.averageR, fingerprint.averageG, fingerprint.averageB),
                 std::tuple(12, 130, 250));
        // Smaller than the reduction: rows and columns repeat.
        QCOMPARE(photo_fingerprints::fingerprintImage(image.copy(0, 0, 5, 3)), fingerprint);
    }

    // Each of the 17 x 16 pixels of the reduction is the truncated average of its region of
    // the image, summed pixel by pixel here: regions of a few pixels, of widths that leave
    // pixels over after groups of four, and wider than a thousand pixels.
    void reductionAveragesEachRegion_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the reduction's own size") << QSize(17, 16);
        QTest::newRow("odd sizes") << QSize(1021, 769);
        QTest::newRow("regions of a few pixels") << QSize(53, 40);
        // 17 * 1100 + 5 is 18705 pixels, so each region is about 1100 wide, which puts large sums
        // into a single row.
        QTest::newRow("regions wider than 1,024 pixels") << QSize(17 * 1100 + 5, 20);
    }
    void reductionAveragesEachRegion()
    {
        QFETCH(QSize, size);
        QImage image(size, QImage::Format_RGB32);
        // The seed comes from the size, so a failing row shows the same pixels on the next run.
        QRandomGenerator random(size.width() * 31 + size.height());
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Written straight into the scan line as 32-bit pixels, which the format RGB32 allows;
            // the upper byte is kept at 0xff.
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        // Bright rows and columns, so that sums near their lanes' limits are met too.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xffffffffu);
        // Gives the half-open range of region t. For 53 pixels in 17 regions, region 0 is 0 to 3
        // and region 1 is 3 to 6. The max() keeps a region at least one pixel wide when the image
        // is smaller than the reduction.
        const auto region = [](int t, int count, int length) {
            const int first = int(std::floor(double(t) * length / count));
            const int end = std::max(first + 1, int(std::floor(double(t + 1) * length / count)));
            return std::pair(first, end);
        };
        const photo_fingerprints::Reduction reduction = photo_fingerprints::reduce(image);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 17; ++x) {
                const auto [left, right] = region(x, 17, image.width());
                const auto [top, bottom] = region(y, 16, image.height());
                std::array<quint64, 3> sums{};
                for (int row = top; row < bottom; ++row)
                    for (int column = left; column < right; ++column) {
                        const QRgb c = image.pixel(column, row);
                        sums[0] += quint64(qRed(c));
                        sums[1] += quint64(qGreen(c));
                        sums[2] += quint64(qBlue(c));
                    }
                // The division of whole numbers cuts off the fraction, so a reduction that rounded
                // to the nearest value would differ by one in places.
                const quint64 area = quint64(right - left) * quint64(bottom - top);
                const std::array<int, 3> expected{int(sums[0] / area), int(sums[1] / area), int(sums[2] / area)};
                QCOMPARE(reduction.at(x, y), expected);
            }
    }

    // A turned photo must get the fingerprint of the picture as it is seen, not as its pixels are
    // stored.
    void orientationIsApplied()
    {
        TestHome home;
        const QString path = home.path("rotated.jpg");
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture(240, 160).save(&buffer, "jpeg", 95));
        // An Exif segment with orientation 6 right after the start of the image.
        const QByteArray exif = QByteArray::fromHex("ffe10022") + QByteArray("Exif\0\0", 6)
                                + QByteArray::fromHex("4d4d002a00000008000101120003000000010006000000000000");
        // The first two bytes of a JPEG are its start marker, so the segment goes in at offset 2.
        jpeg.insert(2, exif);
        writeBytes(path, jpeg);
        QImageReader raw(path);
        // With automatic turning off, the reader gives the pixels as stored, still 240 x 160.
        raw.setAutoTransform(false);
        const QImage stored = raw.read();
        QCOMPARE(stored.size(), QSize(240, 160));
        // Orientation 6 is shown by turning the stored picture 90 degrees clockwise. Both sides
        // start from the same decoded JPEG, so compression losses do not enter the comparison.
        const PhotoFingerprint upright = photo_fingerprints::fingerprintImage(
            stored.transformed(QTransform().rotate(90)));
        QCOMPARE(photo_fingerprints::fingerprintFile(path), upright);
        // Shows that turning does change the fingerprint; otherwise the equality above would prove
        // nothing.
        QVERIFY(photo_fingerprints::fingerprintImage(stored) != upright);
    }

    // A greyscale scan (8-bit or 16-bit) and the RGB copy of it pair.
    void greyscaleAndRgbCopiesPair_data()
    {
        QTest::addColumn<QImage::Format>("greyFormat");
        QTest::addColumn<QByteArray>("fileFormat");
        QTest::newRow("8-bit grey JPEG") << QImage::Format_Grayscale8 << QByteArray("jpeg");
        QTest::newRow("16-bit grey PNG") << QImage::Format_Grayscale16 << QByteArray("png");
        QTest::newRow("16-bit RGBA PNG") << QImage::Format_RGBA64 << QByteArray("png");
    }
    void greyscaleAndRgbCopiesPair()
    {
        QFETCH(QImage::Format, greyFormat);
        QFETCH(QByteArray, fileFormat);
        TestHome home;
        // Both files start from the same 8-bit grey values, so they differ only in pixel format
        // and file type.
        const QImage grey = picture(340, 256).convertToFormat(QImage::Format_Grayscale8);
        const QString greyPath = home.path(QStringLiteral("scan.") + fileFormat);
        QVERIFY(grey.convertToFormat(greyFormat).save(greyPath, fileFormat, 100));
        const QString rgbPath = home.path("scan-copy.png");
        QVERIFY(grey.convertToFormat(QImage::Format_RGB32).save(rgbPath, "png"));
        const PhotoFingerprint a = photo_fingerprints::fingerprintFile(greyPath);
        const PhotoFingerprint b = photo_fingerprints::fingerprintFile(rgbPath);
        QCOMPARE(a.averageR, a.averageG);
        // An average above 255 would mean that 16-bit values had not been scaled down.
        QVERIFY(a.averageR < 256);
        const QList<Pair> pairs = photo_duplicate_comparison::compareFingerprintRecords(
            {record(greyPath, a.hash, a.averageR, a.averageG, a.averageB),
             record(rgbPath, b.hash, b.averageR, b.averageG, b.averageB)});
        QCOMPARE(pairs.size(), 1);
        // A minimum is checked instead of an exact score, because the JPEG row loses a little in
        // compression.
        QVERIFY(pairs.first().similarity >= 90);
    }

    // Puts one good image next to three that fail in different ways, to see that a failure stays
    // with its own item.
    void batchReportsFailuresPerItem()
    {
        TestHome home;
        const QString good = home.path("good.png");
        QVERIFY(picture(40, 30).save(good));
        const QString junk = writeBytes(home.path("junk.jpg"), "not an image at all");
        // A small PNG with a text chunk after its header that claims 1.6 GB: refused from
        // its headers, before the PNG library allocates what the chunk claims.
        QByteArray bomb;
        {
            // The inner block ends the buffer's life before the bytes it writes to are changed
            // below.
            QBuffer buffer(&bomb);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture(8, 6).save(&buffer, "PNG"));
        }
        // A PNG starts with an 8-byte signature and a 25-byte header chunk, so the new chunk
        // begins at 33. The length 15 is given because the literal contains zero bytes, at which
        // it would otherwise end.
        bomb.insert(8 + 25, QByteArray("\x5f\x5e\x10\x00iTXtkey\0\0\0\0", 15));
        const QString claim = writeBytes(home.path("claim.png"), bomb);
        const auto results = photo_fingerprints::fingerprintPhotoBatch(
            {{good, 0, 0}, {junk, 0, 0}, {home.path("missing.jpg"), 0, 0}, {claim, 0, 0}});
        // Each item has one result at its own position, which is why the checks can go by index.
        QCOMPARE(results.size(), 4);
        QVERIFY(results[0].error.isEmpty());
        QCOMPARE(results[1].error, QStringLiteral("Unsupported image"));
        QVERIFY(!results[2].error.isEmpty());
        QVERIFY2(results[3].error.contains(QLatin1String("PNG file is damaged")), qPrintable(results[3].error));
    }

    // ---- Comparison -----------------------------------------------------------------

    void firstPass_data()
    {
        // The 256 bits are compared in 16 bands of 16. Eight flips inside one band leave 15 bands
        // shared, so that row fails by its score, while 13 flips spread over 13 bands leave too
        // few in common.
        QTest::addColumn<QList<int>>("flips");
        QTest::addColumn<int>("colourDistance");
        QTest::addColumn<int>("similarity"); // -1: no pair
        QTest::newRow("equal, C 23") << QList<int>{} << 23 << 99;
        QTest::newRow("equal, C 24") << QList<int>{} << 24 << 98;
        QTest::newRow("8 bits, C 95") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 95 << -1; // 29
        QTest::newRow("4 rows one bit, C 12") << QList<int>{0, 16, 32, 48} << 12 << 67;  // 12 bands shared
        QTest::newRow("13 rows one bit") << QList<int>{0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192} << 0
                                         << -1; // 3 bands shared
        // The hashes are equal here, so it is the colour distance of 96 that rules the pair out.
        QTest::newRow("C 96") << QList<int>{} << 96 << -1;
    }
    void firstPass()
    {
        QFETCH(QList<int>, flips);
        QFETCH(int, colourDistance);
        QFETCH(int, similarity);
        // Only red differs, so the column gives the whole colour distance. Starting at 100, it can
        // go up to 155 before red leaves its range.
        const QList<Pair> pairs = photo_duplicate_comparison::compareFingerprintRecords(
            {record("/a/1.jpg", baseHash(), 100, 100, 100),
             record("/b/2.jpg", flipped(baseHash(), flips), 100 + colourDistance, 100, 100)});
        if (similarity < 0)
            QVERIFY(pairs.isEmpty());
        else
            QCOMPARE(pairs, (QList<Pair>{{"/a/1.jpg", "/b/2.jpg", similarity}}));
    }

    // Equal fingerprints over different bytes give 99, as in scanCountsAndFilters(); identical
    // contents give 100. The names differ only in case but lie in different folders, so they are
    // two files.
    void byteIdenticalNamesDifferingInCase()
    {
        TestHome home;
        const QString a = writeBytes(home.path("x/IMG_1.JPG"), "same");
        const QString b = writeBytes(home.path("y/img_1.jpg"), "same");
        Record first = record(a, baseHash(), 0, 0, 0);
        Record second = record(b, baseHash(), 0, 0, 0);
        // record() leaves the size at its default. Both files hold the four bytes of "same".
        first.fileSize = second.fileSize = 4;
        QCOMPARE(photo_duplicate_comparison::compareFingerprintRecords({first, second}), (QList<Pair>{{a, b, 100}}));
    }

    void deepPass_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("colourDistance");
        QTest::addColumn<int>("similarity"); // -1: no pair
        // The rows are named after the score. 68 is still a pair and 67 is not, although the first
        // pass accepts a score of 67 in firstPass_data().
        QTest::newRow("77") << 20 << 48 << 77;
        QTest::newRow("68") << 31 << 0 << 68;
        QTest::newRow("67") << 32 << 0 << -1;
    }
    void deepPass()
    {
        QFETCH(int, distance);
        QFETCH(int, colourDistance);
        QFETCH(int, similarity);
        // Flips the lowest bits in a row, so up to 32 flips stay within the first two bands.
        QList<int> flips;
        for (int i = 0; i < distance; ++i)
            flips.append(i);
        // The third record equals the first in hash and colour and differs in its path and in how
        // its label is written, lower case without spaces. The expected list holds only the pair
        // of the first record, whose label has the capitals and surrounding spaces.
        const QList<Record> records{record("/local/a.jpg", baseHash(), 50, 50, 50, " Local Folder "),
                                    record("/cloud/a.jpg", flipped(baseHash(), flips), 50 + colourDistance, 50, 50,
                                           "OneDrive"),
                                    record("/other/a.jpg", baseHash(), 50, 50, 50, "local folder")};
        const QList<Pair> pairs = photo_duplicate_comparison::compareLocalFolderToOneDriveDeep(records);
        // The local photo comes first in the pair and the cloud photo second.
        if (similarity < 0)
            QVERIFY(pairs.isEmpty());
        else
            QCOMPARE(pairs, (QList<Pair>{{"/local/a.jpg", "/cloud/a.jpg", similarity}}));
    }

    void passesMergeByPairKey_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("deep");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("keptFirstPath");
        // On equal scores the pair of the first pass stays; a higher score from the deep pass
        // replaces it, paths included.
        QTest::newRow("75 and 75") << 75 << 75 << 75 << "/a/x.jpg";
        QTest::newRow("70 and 80") << 70 << 80 << 80 << "/B/Y.jpg";
    }
    void passesMergeByPairKey()
    {
        QFETCH(int, first);
        QFETCH(int, deep);
        // The deep pair names the same two photos in reverse order and in other case. pairKey()
        // gives both the same key, so one pair is left.
        const QList<Pair> merged = photo_duplicate_comparison::mergePasses({{"/a/x.jpg", "/b/y.jpg", first}},
                                                                           {{"/B/Y.jpg", "/A/X.jpg", deep}},
                                                                           &photo_duplicate_keys::pairKey);
        QCOMPARE(merged.size(), 1);
        QTEST(merged.first().similarity, "kept");
        QTEST(merged.first().firstPath, "keptFirstPath");
    }

    // The key has to be the same however a pair was met, because rejected pairs are remembered by
    // this text.
    void pairKeysIgnoreOrderAndCase()
    {
        QCOMPARE(photo_duplicate_keys::pairKey("/Photos/B.jpg", "/photos/./a.jpg"),
                 photo_duplicate_keys::pairKey("/photos/A.JPG", "/photos/b.jpg"));
        QCOMPARE(photo_duplicate_keys::pairKey("/p/b.jpg", "/p/a.jpg"), QStringLiteral("/p/a.jpg|/p/b.jpg"));
        // Outer spaces are trimmed, and the number and the empty text are passed over, so one odd
        // entry does not lose the others.
        QCOMPARE(photo_duplicate_keys::rejectedPairs(QStringLiteral(R"([" /a|/b ", 3, "", "/c|/d"])")),
                 (QSet<QString>{"/a|/b", "/c|/d"}));
        // Broken JSON in the setting counts as no rejected pairs instead of stopping the scan.
        QVERIFY(photo_duplicate_keys::rejectedPairs(QStringLiteral("{")).isEmpty());
    }

    // ---- The scan -------------------------------------------------------------------

    // A cancel while the fourth batch decodes keeps the batches saved by then (each one
    // transaction; the batch decoded meanwhile is dropped unsaved), and the next scan
    // fingerprints only the rest.
    void cancelDuringTheFourthBatchKeepsTheSavedBatches()
    {
        Fixture f;
        auto fake = std::make_shared<FakeFingerprints>();
        QList<CofraPhoto> photos;
        // The files are never written: the fake looks at names only, and the scan needs no more
        // than the indexed photos.
        for (int i = 0; i < 300; ++i) {
            photos.append(photoOf(f.home.path(QStringLiteral("Library/%1.jpg").arg(i))));
            fake->byName.insert(photos.last().fileName, {flipped(baseHash(), {i % 60}), i % 256, i % 256, i % 256});
        }
        f.state->library.indexedPhotos = photos;
        // Cancels from inside the fourth call, at which point the third batch has been decoded but
        // not yet saved.
        fake->during = [&f](int call) {
            if (call == 4)
                f.tools().cancelPossibleDuplicateScan();
        };
        // The lambda holds the shared pointer, so the scan and the test work on the same object
        // and the test can read its counters.
        f.tools().setFingerprinter([fake](const auto &items) { return (*fake)(items); });
        QCOMPARE(f.findPossible(), std::nullopt);
        // Two batches of 64 were saved, which makes 128. The third and fourth are lost and have to
        // be decoded again.
        QCOMPARE(DatabaseHelper::instance().fingerprints().getPhotoFingerprints().size(),
                 2 * PhotoDuplicateTools::kFingerprintBatchSize);
        QVERIFY(!f.state->counts.possibleDuplicateScanRunning);
        // A cancelled scan opens no review, not even with the pairs it could already tell.
        QVERIFY(f.reviews->possible.isEmpty());

        fake->during = {};
        fake->batchSizes.clear();
        QVERIFY(f.findPossible().has_value());
        // 300 photos less the 128 saved ones leave 172, which is 64 + 64 + 44.
        QCOMPARE(fake->batchSizes, (QList<int>{64, 64, 44}));
        QCOMPARE(f.reviews->possible.size(), 1);
        // The count is also kept as a setting, in text form, and must agree with the pairs shown.
        QCOMPARE(DatabaseHelper::instance().getSetting("photo_possible_duplicate_count"),
                 std::optional<QString>(QString::number(f.reviews->possible.first().pairs.size())));
    }

    // Count-only mode, Not a Match and the Duplicate Trash filter of a full scan.
    void scanCountsAndFilters()
    {
        Fixture f;
        auto fake = std::make_shared<FakeFingerprints>();
        const QString dir = f.home.path("Library/");
        QList<CofraPhoto> photos;
        for (const char *name : {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "c1.jpg", "c2.jpg"})
            photos.append(photoOf(writeBytes(dir + QLatin1String(name), QByteArray(name))));
        // Three couples with equal or nearly equal fingerprints. a1 and a2 should remain, b1 and
        // b2 will have been rejected by the user, and c2 will be in the Duplicate Trash.
        fake->byName = {{"a1.jpg", {baseHash(), 10, 10, 10}},
                        {"a2.jpg", {baseHash(), 10, 10, 10}},
                        {"b1.jpg", {flipped(baseHash(), {100, 101, 102, 103, 104, 105, 106}), 90, 90, 90}},
                        {"b2.jpg", {flipped(baseHash(), {100, 101, 102, 103, 104, 105, 106}), 90, 90, 91}},
                        {"c1.jpg", {flipped(baseHash(), {200}), 200, 10, 10}},
                        {"c2.jpg", {flipped(baseHash(), {200}), 200, 10, 10}}};
        f.tools().setFingerprinter([fake](const auto &items) { return (*fake)(items); });
        f.state->library.indexedPhotos = photos;
        f.state->library.photoSources = {SqlRow{{"root_path", dir}, {"display_name", "Local Folder"}}};

        // Only the record of a move is made; c2.jpg stays on disk. The path is in capitals, so the
        // filter has to ignore case.
        PhotoTrashStore(PhotoTrashStore::Kind::Duplicate)
            .recordMove(photos[5].filePath.toUpper(), f.home.path("elsewhere.jpg"));
        // The key is built from the pair in reverse order with one path in capitals, and must
        // still match b1 and b2.
        DatabaseHelper::instance().setSetting("photo_possible_duplicate_not_matches",
                                              QStringLiteral("[\"%1\"]")
                                                  .arg(photo_duplicate_keys::pairKey(photos[3].filePath.toUpper(),
                                                                                     photos[2].filePath)));
        PhotoTrashStore::setRenameHook({});

        PhotoDuplicateTools::PossibleOptions countOnly;
        countOnly.showResults = false;
        // An empty set does not limit the count: the one pair left is still counted.
        countOnly.countOnlyPaths = PhotoPathSet{};
        QCOMPARE(f.findPossible(countOnly), std::optional<int>(1)); // only a1 / a2 is left
        QVERIFY(f.reviews->possible.isEmpty());
        // c1 has no partner left, and the pair of a1 and a2 does not touch it, so the limited
        // count is 0.
        countOnly.countOnlyPaths = PhotoPathSet{photos[4].filePath};
        QCOMPARE(f.findPossible(countOnly), std::optional<int>(0));
        // The state keeps the count of the whole scan, not the limited number returned to the
        // caller.
        QCOMPARE(f.state->counts.possibleDuplicateCount, std::optional<qint64>(1));
        // Five, not six: the photo in the Duplicate Trash was not fingerprinted.
        QCOMPARE(DatabaseHelper::instance().fingerprints().getPhotoFingerprints().size(), 5);

        QVERIFY(f.findPossible().has_value());
        // A reference into the recorded list. The count-only scan below shows no review, so
        // nothing is added that could move the entry.
        const PossibleDuplicateReview &review = f.reviews->possible.last();
        QCOMPARE(review.stats.indexedCount, 5);
        QCOMPARE(review.stats.candidatesBySource, (QMap<QString, int>{{"Local Folder", 5}}));
        QCOMPARE(review.pairs.size(), 1);
        // The hashes and colours are equal but the files hold different bytes, hence 99 and not
        // 100.
        QCOMPARE(review.pairs.first().similarity, 99);

        // Not a Match is remembered, whatever the order of the photos.
        std::optional<bool> saved;
        PossibleDuplicatePair swapped{review.pairs.first().second, review.pairs.first().first, 99};
        review.notMatch(swapped, [&](bool ok) { saved = ok; });
        QCOMPARE(saved, std::optional<bool>(true));
        // Takes the limit to c1 away again, so the 0 below comes from the pair just rejected.
        countOnly.countOnlyPaths.reset();
        QCOMPARE(f.findPossible(countOnly), std::optional<int>(0));
    }

    void scanDoesNotStart_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("exactRunning");
        QTest::newRow("one photo") << 1 << false;
        QTest::newRow("exact scan running") << 3 << true;
    }
    void scanDoesNotStart()
    {
        QFETCH(int, photos);
        Fixture f;
        for (int i = 0; i < photos; ++i)
            f.state->library.indexedPhotos.append(photoOf(QStringLiteral("/p/%1.jpg").arg(i)));
        QFETCH(bool, exactRunning);
        f.state->counts.exactDuplicateScanRunning = exactRunning;
        // The callback still runs with the empty answer; if it had not, findPossible() would
        // return -1.
        QCOMPARE(f.findPossible(), std::nullopt);
        // A cancelled scan also gives no count, so the unchanged generation is what shows that
        // this one never began.
        QCOMPARE(f.state->counts.possibleDuplicateScanGeneration, 0);
    }

    // ---- Merge & Keep ---------------------------------------------------------------

    void mergedRecords()
    {
        // The kept record lacks a date and a location, and some of its texts have outer spaces.
        // The other record supplies the missing parts along with near repeats of what is already
        // there.
        PhotoCatalogMetadata kept(QStringLiteral("/k.jpg"));
        kept.people = {"Ann", "Bob"};
        kept.tags = {"beach"};
        kept.notes = QStringLiteral("Same note ");
        kept.description = QStringLiteral("  Pier  ");
        PhotoCatalogMetadata removed(QStringLiteral("/r.jpg"));
        removed.people = {" Bob ", "Cy", ""};
        removed.tags = {"Beach"};
        removed.approximateDate = QStringLiteral("1978-07");
        removed.dateStatus = QStringLiteral("confirmed");
        removed.dateConfirmedAtMilliseconds = 42;
        removed.dateSource = QStringLiteral("manual");
        removed.notes = QStringLiteral("Same note");
        removed.location = QStringLiteral("Brighton");
        removed.dateTakenEvidence = QStringLiteral("1978:07:01");

        const PhotoCatalogMetadata merged = photo_duplicate_merge::mergedDuplicateMetadata("/k.jpg", kept, removed);
        // Names are trimmed before they are compared, so " Bob " adds nothing, and the empty name
        // is dropped.
        QCOMPARE(merged.people, (QStringList{"Ann", "Bob", "Cy"}));
        // Tags that differ in case are different tags, so both stay.
        QCOMPARE(merged.tags, (QStringList{"beach", "Beach"}));
        // The kept photo has no date, so the date comes over with its status, confirmation time
        // and source as one unit.
        QCOMPARE(merged.approximateDate, QStringLiteral("1978-07"));
        QCOMPARE(merged.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(merged.dateConfirmedAtMilliseconds, 42);
        QCOMPARE(merged.dateSource, QStringLiteral("manual"));
        // The two notes are equal once trimmed, so the text is not repeated.
        QCOMPARE(merged.notes, QStringLiteral("Same note"));
        QCOMPARE(merged.description, QStringLiteral("Pier"));
        // The evidence of the removed photo's date is not carried over.
        QVERIFY(merged.dateTakenEvidence.isEmpty());
        // Description and Notes are listed although the other record added nothing to them:
        // trimming alone changed the kept text. The four date values count as one field.
        QCOMPARE(photo_duplicate_merge::changedFields(kept, merged),
                 (QStringList{"People", "Tags", "Date", "Location", "Description", "Notes"}));

        // Notes that really differ are joined, the kept one first, with an empty line between
        // them.
        removed.notes = QStringLiteral("Other note");
        QCOMPARE(photo_duplicate_merge::mergedDuplicateMetadata("/k.jpg", kept, removed).notes,
                 QStringLiteral("Same note\n\nOther note"));
        // The kept photo's date wins with its own companions.
        kept.approximateDate = QStringLiteral("1980");
        kept.dateStatus = QStringLiteral("unconfirmed");
        QCOMPARE(photo_duplicate_merge::mergedDuplicateMetadata("/k.jpg", kept, removed).dateStatus,
                 QStringLiteral("unconfirmed"));
    }

    // The review's bulk cleanup of a scanned group goes through Merge & Keep: the keeper
    // stays where it is, the copies land in the Duplicate Trash with their original paths.
    void exactReviewCleanupEndsInDuplicateTrash()
    {
        // Answers yes to each question at once and collects the result texts. It is declared
        // before the review, which holds on to it, and so outlives it.
        struct Yes final : ExactReviewPrompts {
            QStringList results;
            void confirm(const QString &, const QString &, const QString &, std::function<void(bool)> answer) override
            {
                answer(true);
            }
            void showResults(const QString &, const QString &text) override { results.append(text); }
        } prompts;
        Fixture f;
        const QByteArray same = pattern(20000, 3);
        const QString dir = f.home.path("Library/");
        const QList<CofraPhoto> photos{photoOf(writeBytes(dir + "a.jpg", same)),
                                       photoOf(writeBytes(dir + "b.jpg", same)),
                                       photoOf(writeBytes(dir + "c.jpg", same))};
        f.state->library.indexedPhotos = photos;
        f.tools().findExactDuplicates();
        QCOMPARE(f.reviews->exact.last().groups.size(), 1);

        ExactDuplicatesDialogState review(f.reviews->exact.last(), prompts);
        review.selectAllRecommendedExact();
        review.moveAllSelectedExact();
        // The moves may still be going on when the call returns, so the event loop runs until the
        // result text arrives, for ten seconds at most.
        QVERIFY(QTest::qWaitFor([&] { return !prompts.results.isEmpty(); }, 10000));
        QVERIFY(prompts.results.first().startsWith(u"Moved to Duplicate Trash: 2\n"));
        // The first photo is the recommended one to keep and must still be in its place.
        QVERIFY(QFileInfo::exists(photos[0].filePath));
        QStringList originals;
        for (const PhotoTrashEntry &entry : PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries()) {
            QVERIFY(QFileInfo::exists(entry.trashPath));
            originals.append(entry.originalPath);
        }
        // The order of the trash entries is not part of this check, so the paths are sorted before
        // comparing.
        originals.sort();
        QCOMPARE(originals, (QStringList{photos[1].filePath, photos[2].filePath}));
        QVERIFY(review.changed());
    }

    // Follows one merge through each place it touches: the disk, the trash record, the catalog in
    // memory, the change journal and the gallery's search.
    void mergeAndKeepSavesJournalsAndMoves()
    {
        Fixture f;
        const QString dir = f.home.path("Library/");
        const CofraPhoto keep = photoOf(writeBytes(dir + "keep.jpg", "k"));
        const CofraPhoto remove = photoOf(writeBytes(dir + "remove.jpg", "r"));
        PhotoCatalogMetadata removedRecord(remove.filePath);
        removedRecord.people = {"Ann"};
        // The copy's record exists only in the catalog in memory; nothing was saved to the
        // database before the merge.
        f.state->catalog.catalogByPath.insert(remove.filePath, removedRecord);
        f.state->model().setPhotos({keep});
        // The gallery has worked out the keeper's search text before the merge.
        f.state->filtering().submitPhotoSearch(QStringLiteral("ann"));
        // Before the merge the keeper has no people, so the search for "ann" finds nothing.
        QVERIFY(f.state->filtering().filteredPhotosInCurrentFolder(true).isEmpty());

        // Starts with a text because success is reported as no error; a callback that never ran
        // would otherwise look like success.
        std::optional<QString> error = QStringLiteral("not called");
        f.tools().mergeDuplicateAndKeep(keep, remove, [&](std::optional<QString> e) { error = e; });
        QCOMPARE(error, std::nullopt);
        // The keeper is found by what it took from the copy at once.
        const QList<CofraPhoto> found = f.state->filtering().filteredPhotosInCurrentFolder(true);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().filePath, keep.filePath);
        QVERIFY(!QFileInfo::exists(remove.filePath));
        QCOMPARE(PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries().first().originalPath, remove.filePath);
        QCOMPARE(f.state->catalog.catalogByPath.constFind(keep.filePath)->people, QStringList{"Ann"});
        // One journal entry for the whole merge, naming the changed field.
        const SqlRows pending = SyncService(DatabaseHelper::instance()).pendingChanges();
        QCOMPARE(pending.size(), 1);
        QVERIFY(pending.first().value(u"details_json").toText().contains(u"People"));
    }

    // With no catalog record on either side the merge changes no field. The copy is still moved,
    // and one catalog row is saved, but there is no journal entry.
    void mergeWithoutRecordsJournalsNothing()
    {
        Fixture f;
        const QString dir = f.home.path("Library/");
        const CofraPhoto keep = photoOf(writeBytes(dir + "keep.jpg", "k"));
        const CofraPhoto remove = photoOf(writeBytes(dir + "remove.jpg", "r"));
        // An empty callback is allowed.
        f.tools().mergeDuplicateAndKeep(keep, remove, {});
        QVERIFY(!QFileInfo::exists(remove.filePath));
        QVERIFY(SyncService(DatabaseHelper::instance()).pendingChanges().isEmpty());
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata().size(), 1);
    }

    void failedMoveKeepsTheCommittedMerge()
    {
        Fixture f;
        const QString dir = f.home.path("Library/");
        const CofraPhoto keep = photoOf(writeBytes(dir + "keep.jpg", "k"));
        const CofraPhoto remove = photoOf(writeBytes(dir + "remove.jpg", "r"));
        PhotoCatalogMetadata removedRecord(remove.filePath);
        removedRecord.location = QStringLiteral("Brighton");
        f.state->catalog.catalogByPath.insert(remove.filePath, removedRecord);
        // Makes the rename fail by throwing, after the merge has been prepared as usual. The
        // destructor of Fixture removes the hook again.
        PhotoTrashStore::setRenameHook(
            [](const QString &, const QString &) -> bool { throw StateError(QStringLiteral("Permission denied")); });
        // Starts empty, so the check below passes only if the callback reported the failure.
        std::optional<QString> error;
        f.tools().mergeDuplicateAndKeep(keep, remove, [&](std::optional<QString> e) { error = e; });
        QVERIFY(error && error->contains(u"Permission denied"));
        QVERIFY(QFileInfo::exists(remove.filePath));
        // The catalog in memory is left alone when the move fails, although the database already
        // holds the merged record.
        QVERIFY(!f.state->catalog.catalogByPath.contains(keep.filePath));
        // The merge was committed before the move was tried: the keeper holds the copy's
        // information and its journal entry, and the copy, still in place, is found again.
        const QList<PhotoCatalogMetadata> saved =
            DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().filePath, keep.filePath);
        QCOMPARE(saved.first().location, QStringLiteral("Brighton"));
        QCOMPARE(SyncService(DatabaseHelper::instance()).pendingChanges().size(), 1);
        // The failed move leaves no trash entry, so no record points to a file that never arrived.
        QVERIFY(PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries().isEmpty());
    }
};

// No GUI application is started; the images here are drawn and decoded without one. The moc file
// is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPhotoDuplicates)
#include "tst_photo_duplicates.moc"
