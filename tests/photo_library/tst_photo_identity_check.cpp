/*
 * Runs whole photo scans over a folder of small generated files and checks how photo identities
 * carry catalog data from a missing, copied or edited photo to the right path. Each test writes
 * files, scans once so their hashes are stored, saves people against a path, changes the disk,
 * scans again and then reads the counters, the database and the recorded prompts. That order
 * matters: a photo can be recognised at a new path only if an earlier scan stored its identity.
 * The helpers share one screen state, one photo folder and the database singleton, which init sets
 * up afresh for each test function and data row.
 */
#include "core/errors.h"
#include "core/file_digest.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_relocation_store.h"
#include "photo_library/photo_identity_check.h"
#include "photo_library/photo_library_scanning.h"
#include "screens/photos/photos_screen_state.h"
#include "support/diagnostic_lines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"
#include "vision/image_decoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// Answers every recovery prompt with the candidate at answerIndex (-1: keep separate).
struct RecordingPrompt final : PhotoRecoveryPrompt {
    // One entry per prompt, in the order asked: the new photo's path, then the candidates offered
    // for it. The tests read both the number of prompts and their contents.
    QList<std::pair<QString, QStringList>> asked;
    int answerIndex = -1;
    std::function<void()> onAsked; // runs before the answer
    // Answers before returning, so a scan that asks gets its reply inside the same call and no
    // event loop is needed.
    void askRecovery(const QString &newPath, const QStringList &candidates,
                     std::function<void(std::optional<QString>)> answered) override
    {
        asked.append({newPath, candidates});
        if (onAsked)
            onAsked();
        // An index outside the list counts as keeping the photos separate, so answerIndex 0 with
        // no candidates gives nullopt instead of reading past the end.
        answered(answerIndex >= 0 && answerIndex < candidates.size() ? std::optional<QString>(candidates[answerIndex])
                                                                     : std::nullopt);
    }
};

// A small picture whose pixels depend on seed.
QImage picture(int seed, int width = 24, int height = 16)
{
    QImage image(width, height, QImage::Format_RGB32);
    // With seed 1 the pixel at x 2, y 3 is red 14 + 13 = 27, green 33 + 3 = 36 and blue 29.
    // Everything is taken modulo 256, so seeds 256 apart give the same picture at the same size,
    // while closer seeds differ.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed * 13) % 256, (y * 11 + seed * 3) % 256, (seed * 29) % 256));
    return image;
}

} // namespace

class TestPhotoIdentityCheck : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<FakePhotoScheduler> m_scheduler;
    std::shared_ptr<RecordingPrompt> m_prompt;
    std::unique_ptr<PhotosScreenState> m_state;
    QString m_root;
    qint64 m_sourceId = 0;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // The cast is unchecked. init leaves identityCheck unset in the services it passes, so this
    // holds only while the state itself supplies a RelocationIdentityCheck there.
    RelocationIdentityCheck &check()
    {
        return static_cast<RelocationIdentityCheck &>(*m_state->services().identityCheck);
    }

    QString path(const QString &relative) const { return m_root + u'/' + relative; }

    // Takes a path relative to the photo folder and returns the absolute one. An existing file is
    // overwritten, which is how a test edits a photo in place.
    QString writePng(const QString &relative, const QImage &image, const QString &text = {})
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QImage copy = image;
        if (!text.isEmpty())
            copy.setText(QStringLiteral("Description"), text); // other bytes, same pixels
        // QVERIFY leaves its function with a plain return, which a method returning QString can't
        // have, hence the lambda. A failed save marks the test as failed, but the helper still
        // returns the path.
        [&] { QVERIFY(copy.save(file, "PNG")); }();
        return file;
    }

    // The source is an absolute path, as writePng returns it, while the target is relative to the
    // photo folder. QFile::copy refuses to replace an existing target, so each target must be new.
    QString copy(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(path(to)).path());
        [&] { QVERIFY(QFile::copy(from, path(to))); }();
        return path(to);
    }

    // Both paths are relative here, unlike in copy. A failing check leaves only this helper; the
    // calling test runs on, already marked as failed.
    void move(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(path(to)).path());
        QVERIFY(QFile::rename(path(from), path(to)));
    }

    // Scans the whole source and expects the callback before scanPhotoSource returns, since
    // finished is a local captured by reference. The callback's argument is ignored, so this shows
    // that the scan ended, not how; a cancelled scan passes too.
    void scan()
    {
        bool finished = false;
        m_state->scanning().scanPhotoSource(QStringLiteral("Pictures"), m_root, m_sourceId, {},
                                            [&](const std::optional<QString> &) { finished = true; });
        QVERIFY(finished);
    }

    // Writes straight to the database store, not through the screen state. The record is built new
    // from the path, so only people and location are set and the rest keeps its defaults.
    void catalog(const QString &file, const QStringList &people, const QString &location = {})
    {
        PhotoCatalogMetadata record(file);
        record.people = people;
        record.location = location;
        db().photoMetadata().savePhotoCatalogMetadata(record);
    }

    QStringList peopleOf(const QString &file) { return db().photoMetadata().getPhotoCatalogMetadata(file).people; }

private slots:
    // Qt Test calls this before every test function and every data row, so files, identities and
    // prompts are not carried over in the members from one test to the next.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<FakePhotoScheduler>();
        m_prompt = std::make_shared<RecordingPrompt>();
        m_root = m_home->path(QStringLiteral("Pictures"));
        QDir().mkpath(m_root);
        m_sourceId = db().photoIndex().addPhotoSource(QStringLiteral("Pictures"), m_root,
                                                      QStringLiteral("local_folder"));
        PhotosScreenServices services;
        services.scheduler = m_scheduler;
        // Work runs inline on the calling thread, which lets scan() check its result at once.
        services.runner = std::make_shared<InlineWorkRunner>();
        services.recoveryPrompt = m_prompt;
        m_state = std::make_unique<PhotosScreenState>(services);
        m_state->load();
    }

    // Undoes init in reverse: the state goes while the home it was built on still exists. Qt Test
    // also calls this after a failed test.
    void cleanup()
    {
        m_state.reset();
        m_home.reset();
    }

    // Pins the exact text of both identities, because stored values are compared as strings: a
    // changed prefix or byte layout would stop earlier rows from matching.
    void fingerprintsAreStreamedHashesAndRowPixels()
    {
        const QImage image = picture(3, 5, 3); // 5 * 3 bytes per row: the decoder pads to 16
        const QString file = writePng(QStringLiteral("f.png"), image);
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(digest::fullFileSha256(file),
                 QStringLiteral("full-sha256:")
                     + QString::fromLatin1(
                         QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex()));
        QByteArray rows;
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        // Takes 15 bytes from each of the 3 rows, 45 in all. QImage aligns rows to 4 bytes, so
        // hashing its buffer whole would take in 48 bytes, padding included.
        for (int y = 0; y < rgb.height(); ++y)
            rows.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        QCOMPARE(photo_identity::pixelHash(file),
                 QStringLiteral("5x3:")
                     + QString::fromLatin1(QCryptographicHash::hash(rows, QCryptographicHash::Sha256).toHex()));
        // The two hashes fail differently: content that can't be decoded gives no pixel hash,
        // while a missing file makes the file hash throw.
        QCOMPARE(photo_identity::pixelHash(m_home->writeFile(QStringLiteral("x.heic"), "not an image")), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(StateError, digest::fullFileSha256(path(QStringLiteral("missing.png"))));
    }

    // The pixel decode takes its share of the program's decode budget: while other decodes
    // hold all of it, the decode waits, and it runs once they let go.
    void pixelDecodeWaitsForTheDecodeBudget()
    {
        const QString file = writePng(QStringLiteral("budget.png"), picture(4, 40, 30));
        // Held in an optional so that the budget can be given back in the middle of the test with
        // reset().
        std::optional<vision::DecodeBudget::Hold> others;
        others.emplace(vision::DecodeBudget::shared(), qint64(1) << 30);
        std::atomic_bool decoded = false;
        std::thread decode([&] {
            photo_identity::pixelHash(file);
            decoded = true;
        });
        QTest::qWait(200);
        // Only noted here and checked after the join. A failing QVERIFY at this point would return
        // with the thread still joinable, and destroying such a std::thread ends the program.
        const bool waited = !decoded;
        others.reset();
        decode.join();
        QVERIFY(waited);
        QVERIFY(decoded);
    }

    void movedPhotoKeepsItsCatalogData()
    {
        const QString old = writePng(QStringLiteral("2001/a.png"), picture(1));
        scan();
        catalog(old, {QStringLiteral("Ann")}, QStringLiteral("Oslo"));
        db().execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, box_left, box_top, "
                                    "box_width, box_height, person_name, confirmed, review_status) "
                                    "VALUES (?, 0, .1, .1, .2, .2, 'Ann', 1, 'identified')"),
                     {old});
        db().fingerprints().setVeyraBookFavorite(true, old, QStringLiteral("photo"));

        // To the next scan this is one missing path and one new path with the same bytes.
        move(QStringLiteral("2001/a.png"), QStringLiteral("moved/a.png"));
        const QString moved = path(QStringLiteral("moved/a.png"));
        scan();

        QCOMPARE(check().lastCounters().reconnected, 1);
        QCOMPARE(peopleOf(moved), QStringList{QStringLiteral("Ann")});
        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata(moved).location, QStringLiteral("Oslo"));
        // No WHERE is needed, as the test inserted a single face row; it must now carry the new
        // path.
        QCOMPARE(db().scalar(QStringLiteral("SELECT photo_file_path FROM photo_faces")).toText(), moved);
        // Comparing the whole list also proves that the old path is no longer a favorite.
        QCOMPARE(db().fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo")), QStringList{moved});
        // The catalog held in memory must follow too, not just the database. If the path is
        // absent, the fallback record has no people and the comparison fails.
        QCOMPARE(m_state->catalog.catalogByPath.value(moved, PhotoCatalogMetadata(moved)).people,
                 QStringList{QStringLiteral("Ann")});
    }

    void relinkNeedsExactlyOneMissingOriginal_data()
    {
        QTest::addColumn<bool>("secondOriginal");
        QTest::addColumn<int>("reconnected");
        QTest::newRow("one original") << false << 1;
        QTest::newRow("two identical originals") << true << 0;
    }

    void relinkNeedsExactlyOneMissingOriginal()
    {
        QFETCH(bool, secondOriginal);
        QFETCH(int, reconnected);
        // Created before the scans so that their diagnostic lines are caught.
        DiagnosticLines sink;
        const QString first = writePng(QStringLiteral("a/x.png"), picture(2));
        if (secondOriginal)
            copy(first, QStringLiteral("b/x.png"));
        scan();
        catalog(first, {QStringLiteral("Ann")});
        if (secondOriginal)
            catalog(path(QStringLiteral("b/x.png")), {QStringLiteral("Bo")});
        // The copy has to be made before the originals are removed, since it reads from the first
        // one.
        copy(first, QStringLiteral("c.png"));
        QFile::remove(first);
        if (secondOriginal)
            QFile::remove(path(QStringLiteral("b/x.png")));
        scan();

        QCOMPARE(check().lastCounters().reconnected, reconnected);
        QCOMPARE(sink.matching(QStringLiteral("ambiguous match for ")).size(), secondOriginal ? 1 : 0);
        QCOMPARE(peopleOf(path(QStringLiteral("c.png"))),
                 secondOriginal ? QStringList() : QStringList{QStringLiteral("Ann")});
        // With two equally good originals gone, nothing is picked: the new photo gets no people,
        // the old record stays where it was, and the user isn't asked.
        if (secondOriginal) {
            QVERIFY(sink.matching(QStringLiteral("2 missing originals, no automatic relink")).size() == 1);
            QCOMPARE(peopleOf(first), QStringList{QStringLiteral("Ann")});
            QVERIFY(m_prompt->asked.isEmpty());
        }
    }

    // The added text changes the file's bytes and so its file hash, leaving the pixel hash as the
    // only link between the two. The first scan had to store that hash while the old file still
    // existed.
    void changedBytesWithSamePixelsRelinkThroughPixels()
    {
        const QString old = writePng(QStringLiteral("old/p.png"), picture(4));
        scan();
        catalog(old, {QStringLiteral("Cy")});
        QFile::remove(old);
        writePng(QStringLiteral("new/p.png"), picture(4), QStringLiteral("edited description"));
        scan();
        QCOMPARE(check().lastCounters().reconnected, 1);
        QCOMPARE(peopleOf(path(QStringLiteral("new/p.png"))), QStringList{QStringLiteral("Cy")});
    }

    void decodeBudgetAndBaselines()
    {
        // Seeds 10 to 159 give 150 different pictures, more than the 100 pixel decodes one scan
        // does here.
        for (int i = 0; i < 150; ++i)
            writePng(QStringLiteral("many/%1.png").arg(i, 3, 10, QLatin1Char('0')), picture(i + 10));
        scan();
        PhotoIdentityCounters first = check().lastCounters();
        QCOMPARE(first.processed, 150);
        QCOMPARE(first.pixelDecodes, 100);
        QCOMPARE(first.baselineSaved, 0);
        const SqlRows rows = db().relocation().getAllPhotoRelocationIdentities();
        QCOMPARE(rows.size(), 150);
        int withPixels = 0;
        for (const SqlRow &row : rows) {
            QVERIFY(row.text(u"sha256_hex").startsWith(u"full-sha256:"));
            // Counts the rows that have a pixel hash. All 150 have a file hash, but the 50 beyond
            // the decode limit are stored with a null here.
            withPixels += row.value(u"pixel_sha256").isNull() ? 0 : 1;
        }
        QCOMPARE(withPixels, 100);

        // The fifty left over get their pixel identity in the next scan; then nothing is owed.
        scan();
        // 50 decodes and 100 skipped make up the 150 photos. A photo counts as unchanged only once
        // its pixel identity is no longer owed.
        QCOMPARE(check().lastCounters().pixelDecodes, 50);
        QCOMPARE(check().lastCounters().baselineSaved, 50);
        QCOMPARE(check().lastCounters().unchangedSkipped, 100);
        scan();
        QCOMPARE(check().lastCounters().pixelDecodes, 0);
        QCOMPARE(check().lastCounters().unchangedSkipped, 150);
    }

    // A file rewritten in place keeps no pixel identity of its earlier bytes.
    void changedFileDropsItsOldPixelIdentity()
    {
        const QString file = writePng(QStringLiteral("edit/e.png"), picture(90));
        scan();
        const std::optional<QString> before = photo_identity::pixelHash(file);
        QCOMPARE(db().relocation().getPhotoRelocationIdentity(file)->text(u"pixel_sha256"), *before);
        writePng(QStringLiteral("edit/e.png"), picture(91, 30, 20));
        PhotoIdentityLimits noDecodes;
        // With no decodes allowed, the second scan can't work out a new pixel hash. The null below
        // therefore shows that the old one was dropped, not replaced.
        noDecodes.maxPixelDecodes = 0;
        check().setLimits(noDecodes);
        scan();
        const std::optional<SqlRow> after = db().relocation().getPhotoRelocationIdentity(file);
        QCOMPARE(after->text(u"sha256_hex"), digest::fullFileSha256(file));
        QVERIFY(after->value(u"pixel_sha256").isNull());
    }

    void unchangedRescanOpensNoPhotoFile()
    {
        for (int i = 0; i < 5; ++i)
            writePng(QStringLiteral("same/%1.png").arg(i), picture(i + 40));
        // The undecodable file uses up a decode in the first scan, making 6 with the five
        // pictures. It must then be skipped like the others, not tried again on every scan.
        m_home->writeFile(QStringLiteral("Pictures/same/broken.jpg"), "no jpeg at all");
        scan();
        QCOMPARE(check().lastCounters().pixelDecodes, 6);
#ifdef Q_OS_LINUX
        // Every open of a file in the folder shows up here (the tests may run as root,
        // where unreadable files would still be read).
        const int fd = inotify_init1(IN_NONBLOCK);
        // The watch starts after the first scan, whose opens are expected and must not be counted.
        QVERIFY(fd >= 0);
        QVERIFY(inotify_add_watch(fd, QFile::encodeName(path(QStringLiteral("same"))).constData(), IN_OPEN) >= 0);
#endif
        scan();
        QCOMPARE(check().lastCounters().unchangedSkipped, 6);
        QCOMPARE(check().lastCounters().pixelDecodes, 0);
#ifdef Q_OS_LINUX
        // The scan lists the folder (an open of the folder itself); no file in it is opened.
        alignas(struct inotify_event) char buffer[8192];
        QStringList opened;
        // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop
        // ends instead of hanging.
        for (ssize_t length; (length = ::read(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
                // Events vary in size: a fixed header, then len bytes of padded name. A 16-byte
                // header with a len of 16 moves the offset by 32.
                offset += ssize_t(sizeof(struct inotify_event)) + event->len;
                if (!(event->mask & IN_ISDIR) && event->len > 0)
                    opened.append(QString::fromUtf8(event->name));
            }
        }
        ::close(fd);
        // The descriptor is closed first because a failing QCOMPARE returns from the method.
        QCOMPARE(opened, QStringList());
#endif
    }

    void recoveryPromptsAtMostThreePerScan()
    {
        QStringList originals;
        for (int i = 0; i < 4; ++i)
            originals.append(writePng(QStringLiteral("originals/r%1.png").arg(i), picture(60 + i)));
        scan();
        for (const QString &original : std::as_const(originals))
            catalog(original, {QStringLiteral("Dee")});
        // The originals stay in place, so each copy leads to a question instead of an automatic
        // relink. Four copies against three prompts leave one unasked.
        for (int i = 0; i < 4; ++i)
            copy(originals[i], QStringLiteral("copies/r%1.png").arg(i));
        m_prompt->answerIndex = 0;
        QStringList messages;
        connect(m_state.get(), &PhotosScreenState::message, this, [&](const QString &text) { messages.append(text); });
        scan();

        QCOMPARE(check().lastCounters().promptsShown, 3);
        QCOMPARE(m_prompt->asked.size(), 3);
        for (const auto &[copyPath, candidates] : std::as_const(m_prompt->asked)) {
            QVERIFY(copyPath.contains(u"/copies/"));
            // Each original has its own seed, so the only candidate for a copy is the original
            // with the same file name.
            QCOMPARE(candidates, QStringList{path(QStringLiteral("originals/")) + QFileInfo(copyPath).fileName()});
        }
        QCOMPARE(messages.count(QStringLiteral("Metadata recovered; original unchanged.")), 3);
        const QString copy = m_prompt->asked.first().first;
        QCOMPARE(peopleOf(copy), QStringList{QStringLiteral("Dee")});
        QCOMPARE(m_state->catalog.catalogByPath.value(copy, PhotoCatalogMetadata(copy)).people,
                 QStringList{QStringLiteral("Dee")});
        QCOMPARE(peopleOf(m_prompt->asked.first().second.first()), QStringList{QStringLiteral("Dee")}); // unchanged
    }

    // The prompt step stays on for every new photo of a first scan, yet the identities are
    // written in batches, not one commit per photo, and a copy with a candidate still asks.
    void firstScanBatchesItsWritesAndStillPrompts()
    {
        const QString original = writePng(QStringLiteral("originals/keep.png"), picture(7));
        scan();
        catalog(original, {QStringLiteral("Gus")});
        const QString copied = copy(original, QStringLiteral("copies/keep.png"));
        // Seeds run from 200 to 799, so pictures repeat: n000 and n256 have the same pixels. Such
        // twins have no catalog data and must not raise prompts of their own.
        for (int i = 0; i < 600; ++i)
            writePng(QStringLiteral("new/%1/n%2.png").arg(i / 100).arg(i, 3, 10, QLatin1Char('0')),
                     picture(i + 200, 4, 4));
        m_prompt->answerIndex = 0;

        // Every committed write announces itself once (a statement outside a transaction
        // included), so the notices count the commits: each one is a journal synced.
        QCoreApplication::sendPostedEvents();
        int commits = 0;
        const QMetaObject::Connection counting = connect(&db().changes(), &CatalogChangeNotifier::changed, this,
                                                         [&] { ++commits; });
        scan();
        // Delivers notices still posted by the scan while the counter is connected. The same call
        // before counting clears those left by the earlier writes.
        QCoreApplication::sendPostedEvents();
        disconnect(counting);

        // 600 new pictures, the original and its copy.
        QCOMPARE(check().lastCounters().processed, 602);
        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().first, copied);
        QCOMPARE(m_prompt->asked.first().second, QStringList{original});
        QCOMPARE(peopleOf(copied), QStringList{QStringLiteral("Gus")});
        QCOMPARE(db().relocation().getAllPhotoRelocationIdentities().size(), 602);
        QVERIFY2(commits <= 10, qPrintable(QStringLiteral("%1 commits").arg(commits)));
    }

    // A first scan that adds many identities to few writes its batches without the index by
    // size and hash and builds it once at its end: there afterwards, as the schema makes it,
    // also when the scan is cancelled after some of the batches were written.
    void aLargeFirstScanBuildsTheContentIndexAtItsEnd_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("whole scan") << false;
        QTest::newRow("cancelled after its batches") << true;
    }
    void aLargeFirstScanBuildsTheContentIndexAtItsEnd()
    {
        QFETCH(bool, cancelled);
        // Returns the stored CREATE INDEX text, or an empty string when the index doesn't exist,
        // so one comparison catches both a missing index and one declared differently.
        const auto indexSql = [&] {
            return db()
                .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' "
                                       "AND name = 'photo_relocation_hash_idx'"))
                .text();
        };
        const QString original = writePng(QStringLiteral("originals/keep.png"), picture(7));
        scan();
        const QString schemaIndex = indexSql();
        QVERIFY(!schemaIndex.isEmpty());
        catalog(original, {QStringLiteral("Gus")});
        constexpr int kNew = 10500;
        for (int folder = 0; folder < kNew / 500; ++folder) {
            const QString dir = path(QStringLiteral("new/%1").arg(folder, 2, 10, QLatin1Char('0')));
            QDir().mkpath(dir);
            for (int i = 0; i < 500; ++i) {
                QFile file(QStringLiteral("%1/n%2.jpg").arg(dir).arg(i, 3, 10, QLatin1Char('0')));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The content is just a running number, such as 1507 for file 7 in folder 3, so no
                // two files share a hash. They aren't real images, which keeps 10,500 of them
                // quick to write.
                file.write(QByteArray::number(folder * 500 + i));
            }
        }
        // Listed after 7,500 of the new photos: its prompt comes once batches of them
        // were written.
        const QString copied = copy(original, QStringLiteral("new/15/keep.png"));
        // The cancel is requested inside the prompt, before its answer. answerIndex is still -1,
        // so the copy is kept separate in both rows.
        if (cancelled)
            m_prompt->onAsked = [&] { m_state->scanning().requestCancel(); };
        scan();

        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().first, copied);
        QCOMPARE(m_state->scanning().lastSummary()->cancelled, cancelled);
        // Each photo the check reached keeps its identity; a cancel comes before the original,
        // whose identity the first scan stored.
        const int processed = check().lastCounters().processed;
        QCOMPARE(processed < kNew + 2, cancelled);
        QCOMPARE(db().relocation().getAllPhotoRelocationIdentities().size(), cancelled ? processed + 1 : processed);
        QCOMPARE(indexSql(), schemaIndex);
        // SQLite answers with the single row "ok" only if it finds no damage, which includes index
        // entries that don't agree with the table.
        QCOMPARE(db().scalar(QStringLiteral("PRAGMA integrity_check")).text(), QStringLiteral("ok"));
        // Looks up by size and hash, as the index is built for. The copy sorts first because its
        // path under "new" comes before "originals".
        const SqlRows found = db().rawQuery(QStringLiteral("SELECT file_path FROM photo_relocation_identity "
                                                           "WHERE file_size = ? AND sha256_hex = ? ORDER BY file_path"),
                                            {QFileInfo(original).size(), digest::fullFileSha256(original)});
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.first().text(u"file_path"), copied);
        QCOMPARE(found.last().text(u"file_path"), original);
    }

    void refusedRelinkChangesNothing()
    {
        const QString old = writePng(QStringLiteral("a/q.png"), picture(80));
        scan();
        catalog(old, {QStringLiteral("Eve")});
        move(QStringLiteral("a/q.png"), QStringLiteral("b/q.png"));
        const QString moved = path(QStringLiteral("b/q.png"));
        // Saved before the second scan, so the relink finds a record already waiting at the new
        // path.
        catalog(moved, {QStringLiteral("Finn")}); // another people list: the catalog refuses
        DiagnosticLines sink;
        scan();
        QCOMPARE(check().lastCounters().reconnected, 0);
        QCOMPARE(sink.matching(QStringLiteral("relink result=false from=%1 to=%2").arg(old, moved)).size(), 1);
        QCOMPARE(peopleOf(old), QStringList{QStringLiteral("Eve")});
        QCOMPARE(peopleOf(moved), QStringList{QStringLiteral("Finn")});
        // A refused relink must not cost the user the photo: the new path has to stay in the
        // library list and out of the hidden paths.
        bool visible = false;
        for (const CofraPhoto &photo : std::as_const(m_state->library.indexedPhotos))
            visible = visible || photo.filePath == moved;
        QVERIFY(visible);
        QVERIFY(!m_state->library.hiddenMissingPaths.contains(moved));
    }
};

QTEST_MAIN(TestPhotoIdentityCheck)
#include "tst_photo_identity_check.moc"
