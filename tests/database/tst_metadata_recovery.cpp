/*
 * Checks how catalog metadata finds its way back to photos that were moved or copied. Three paths
 * are covered: copying a verified source's record to a new file, restoring people lists for moved
 * photos in one sweep, and ranking the old records that might belong to a file. Most cases are
 * data rows of SQL statements with path placeholders, which are filled in once the home exists,
 * run against the database and judged by the rows left afterwards. Candidate lists are computed
 * twice, by query and by in-memory index, and the two must agree.
 */
#include "catalog_rows.h"
#include "database/database_helper.h"
#include "database/metadata_recovery_store.h"
#include "database/photo_relocation_store.h"
#include "support/test_home.h"

#include <QFile>
#include <QTest>

using catalog_rows::rowsText;
using catalog_rows::snapshot;
using catalog_rows::sqlText;

// The source and destination paths are the state that the placeholders stand for. They are set
// afresh before each test and each data row.
class TestMetadataRecovery : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QString m_source;      // a cataloged photo (its file is not needed)
    QString m_destination; // an existing new file
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    MetadataRecoveryStore recovery() { return db().metadataRecovery(); }

    // %src and %dst become SQL literals, %SRC% and %DST% the paths inside JSON texts.
    QString fill(QString text, bool sql = true) const
    {
        // The JSON texts sit inside single-quoted SQL literals, so a quote in the path is doubled
        // there: o'b becomes o''b. Expected values are compared with what was stored, after SQL
        // has undone the doubling, and so need the path as it is.
        const auto content = [sql](QString path) {
            return sql ? path.replace(QLatin1Char('\''), QLatin1String("''")) : path;
        };
        text.replace(QLatin1String("%SRC%"), content(m_source));
        text.replace(QLatin1String("%DST%"), content(m_destination));
        // The search is case sensitive, so %src does not touch %SRC% and the order of the four
        // replacements does not matter.
        text.replace(QLatin1String("%src"), sqlText(m_source));
        text.replace(QLatin1String("%dst"), sqlText(m_destination));
        return text;
    }
    // The candidates of the per-photo query, checked against those of the index a scan reads
    // once (with the stored identities' sizes).
    QStringList candidates(const QString &path, qint64 size)
    {
        // Both ways of finding candidates get the same path and size, and the queried list is what
        // the caller goes on to check.
        const QStringList queried = recovery().getMetadataRecoveryCandidates(path, size);
        QHash<QString, qint64> sizes;
        for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT file_path, file_size FROM "
                                                              "photo_relocation_identity")))
            sizes.insert(row.text(u"file_path"), row.integer(u"file_size"));
        const MetadataRecoveryIndex index = recovery().buildMetadataRecoveryIndex();
        // The index asks for sizes through this callback. A path without a stored identity answers
        // with no size, not with 0.
        const QStringList indexed = index.candidates(path, size, [&](const QString &other) -> std::optional<qint64> {
            const auto found = sizes.constFind(other);
            return found == sizes.constEnd() ? std::nullopt : std::optional<qint64>(*found);
        });
        // QCOMPARE returns without a value when it fails, which this function's return type does
        // not allow, so it sits in a lambda called on the spot. A mismatch marks the test as
        // failed but does not stop it.
        [&] { QCOMPARE(indexed, queried); }();
        return queried;
    }
    // Statements run in the order given and are filled as SQL, with quotes doubled.
    void run(const QStringList &statements)
    {
        for (const QString &statement : statements)
            db().execute(fill(statement));
    }

private slots:
    // The source is only a path, which makes the original look vanished, while the destination is
    // really written. The tests insert identities by hand, so that table has to exist before they
    // start.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_source = m_home->path(QStringLiteral("old/Album/IMG_0001.jpg"));
        m_destination = m_home->writeFile(QStringLiteral("new/Trip/IMG_0001.jpg"), "bytes");
        db().relocation().ensurePhotoRelocationIdentityTable();
    }
    void cleanup() { m_home.reset(); }

    // Each row holds the statements to run, a query on the result and the expected columns joined
    // by "|". Qt Test builds the table before init runs, when the paths are not known yet, hence
    // the placeholders.
    void copies_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        const QString metaOf = QStringLiteral("SELECT %1 FROM photo_catalog_metadata WHERE file_path = %dst");
        const QString recordOf = QStringLiteral("SELECT %1 FROM photo_date_records WHERE file_path = %dst");
        // Both parts go in with one arg call. The path placeholders survive it, because arg only
        // replaces a % followed by a number.
        const QString insert = QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, %1) VALUES %2");

        // An empty list counts as lacking, just like empty text: "[]" gives way to Ann, while the
        // destination's own tag and its note "mine" stay.
        QTest::newRow("fills only what the destination lacks")
            << QStringList{insert.arg(QStringLiteral(
                                          "people_json, tags_json, location, description, back_writing, notes"),
                                      QStringLiteral("(%src, '[\"Ann\"]', '[\"trip\"]', 'Oslo', 'd', 'b', 'n'), "
                                                     "(%dst, '[]', '[\"own\"]', '', '', '', 'mine')"))}
            << metaOf.arg(QStringLiteral("people_json, tags_json, location, description, back_writing, notes"))
            << "[\"Ann\"]|[\"own\"]|Oslo|d|b|mine";
        // The last two columns were not given for the source and come out as an empty list and an
        // empty status.
        QTest::newRow("destination without a record gets one")
            << QStringList{insert.arg(QStringLiteral("people_json, notes"), QStringLiteral("(%src, '[\"Ann\"]', 'n')"))}
            << metaOf.arg(QStringLiteral("people_json, notes, tags_json, date_status")) << "[\"Ann\"]|n|[]|";
        // Equal lists are no conflict, so the copy goes ahead and still fills the missing note.
        QTest::newRow("same people lists")
            << QStringList{insert.arg(QStringLiteral("people_json, notes"),
                                      QStringLiteral("(%src, '[\"Ann\"]', 'n'), (%dst, '[\"Ann\"]', '')"))}
            << metaOf.arg(QStringLiteral("people_json, notes")) << "[\"Ann\"]|n";
        // The date columns move as one set. The destination's inferred start of 1960 belongs to
        // the date being replaced, so it is cleared with it, although the source has nothing to
        // put there.
        QTest::newRow("confirmed source date replaces an unconfirmed one")
            << QStringList{insert.arg(QStringLiteral("approximate_date, date_status, date_source, "
                                                     "date_confirmed_at_milliseconds, inferred_date_start"),
                                      QStringLiteral("(%src, '1950', 'confirmed', 'manual', 111, ''), "
                                                     "(%dst, '1962', '', 'exif', 0, '1960')"))}
            << metaOf.arg(QStringLiteral("approximate_date, date_status, date_source, date_confirmed_at_milliseconds, "
                                         "inferred_date_start"))
            << "1950|confirmed|manual|111|";
        // Neither photo has a date record here. One is created for the destination from the
        // source's catalog row, and the comparison yields 1 when its time stamp was set.
        QTest::newRow("date record from the source row's date source")
            << QStringList{insert.arg(QStringLiteral("approximate_date, date_status, date_source"),
                                      QStringLiteral("(%src, '1950', 'confirmed', 'manual')"))}
            << recordOf.arg(
                   QStringLiteral("assigned_date, assigned_status, assigned_source, updated_at_milliseconds > 0"))
            << "1950|confirmed|manual|1";
        // The source's catalog row holds no date at all; 1944 comes from its date record alone. It
        // must reach both tables of the destination, together with a confirmation time.
        QTest::newRow("date confirmed only by the source's date record")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%src, 'n'), (%dst, '')")),
                           QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_date, assigned_status, "
                                          "assigned_source) VALUES (%src, '1944', 'confirmed', 'review'), "
                                          "(%dst, '', '', '')")}
            << QStringLiteral("SELECT m.approximate_date, m.date_status, m.date_confirmed_at_milliseconds > 0, "
                              "r.assigned_date, r.assigned_source FROM photo_catalog_metadata m "
                              "JOIN photo_date_records r ON r.file_path = m.file_path WHERE m.file_path = %dst")
            << "1944|confirmed|1|1944|review";
        // The destination's own confirmation time of 9 survives, since an equal confirmed date
        // leaves nothing to take over from the source.
        QTest::newRow("same confirmed dates")
            << QStringList{insert.arg(QStringLiteral("approximate_date, date_status, date_confirmed_at_milliseconds"),
                                      QStringLiteral("(%src, '1950', 'confirmed', 5), (%dst, '1950', 'confirmed', 9)"))}
            << metaOf.arg(QStringLiteral("approximate_date, date_confirmed_at_milliseconds")) << "1950|9";
        // The setting is a JSON list of paths, and the new path is appended behind the source. The
        // query names no key, so it counts on this being the sole setting.
        QTest::newRow("destination joins the confirmed locations")
            << QStringList{insert.arg(QStringLiteral("location"), QStringLiteral("(%src, ' Oslo '), (%dst, '')")),
                           QStringLiteral("INSERT INTO app_settings VALUES ('photo_confirmed_location_paths', "
                                          "'[\"%SRC%\"]')")}
            << "SELECT setting_value FROM app_settings"
            << "[\"%SRC%\",\"%DST%\"]";
        // 'Oslo' and 'Oslo ' count as the same place, as surrounding blanks are ignored. Having a
        // location of its own does not keep the destination out of the list.
        QTest::newRow("destination with the same location joins too")
            << QStringList{insert.arg(QStringLiteral("location"), QStringLiteral("(%src, 'Oslo'), (%dst, 'Oslo ')")),
                           QStringLiteral("INSERT INTO app_settings VALUES ('photo_confirmed_location_paths', "
                                          "'[\"%SRC%\"]')")}
            << "SELECT setting_value FROM app_settings"
            << "[\"%SRC%\",\"%DST%\"]";
        // The copy itself still succeeds here; it is just the list of confirmed paths that must
        // stay as it was.
        QTest::newRow("unconfirmed source location joins nothing")
            << QStringList{insert.arg(QStringLiteral("location"), QStringLiteral("(%src, 'Oslo'), (%dst, '')")),
                           QStringLiteral("INSERT INTO app_settings VALUES ('photo_confirmed_location_paths', "
                                          "'[\"/else.jpg\"]')")}
            << "SELECT setting_value FROM app_settings"
            << "[\"/else.jpg\"]";
    }

    void copies()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        run(setup);
        // The destination comes first and the source second. Swapped arguments would still
        // compile, as both are plain strings.
        QVERIFY(recovery().copyVerifiedPhotoCatalogMetadata(m_destination, m_source));
        // The query is filled as SQL, but the expected text is not, because it is compared with
        // the stored value.
        QCOMPARE(rowsText(db(), fill(query)), fill(expected, false));
    }

    // Here the copy must be refused as a whole. Most rows give the source a valid record, so the
    // named conflict is the one thing in the way.
    void copyRefusals_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("destinationExists");
        const QString insert = QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, %1) VALUES %2");
        const QString confirmed = QStringLiteral(
            "INSERT INTO app_settings VALUES ('photo_confirmed_location_paths', '%1')");

        QTest::newRow("source without a record")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%dst, '')"))} << true;
        QTest::newRow("destination file missing")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%src, 'n')"))} << false;
        // People are not merged: two different lists that are both filled stop the copy, so that
        // neither is lost.
        QTest::newRow("different people")
            << QStringList{insert.arg(QStringLiteral("people_json"),
                                      QStringLiteral("(%src, '[\"Ann\"]'), (%dst, '[\"Bo\"]')"))}
            << true;
        QTest::newRow("different confirmed dates")
            << QStringList{insert.arg(QStringLiteral("approximate_date, date_status"),
                                      QStringLiteral("(%src, '1950', 'confirmed'), (%dst, '1951', 'confirmed')"))}
            << true;
        // The destination's catalog row alone looks unconfirmed and could be replaced by 1950. The
        // status in its date record is enough to protect it.
        QTest::newRow("destination confirmed by its date record")
            << QStringList{insert.arg(QStringLiteral("approximate_date, date_status"),
                                      QStringLiteral("(%src, '1950', 'confirmed'), (%dst, '1960', '')")),
                           QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_status) "
                                          "VALUES (%dst, 'confirmed')")}
            << true;
        // The same clash of places would matter less without the setting: it is the confirmed
        // source that turns Bergen into a conflict.
        QTest::newRow("confirmed source location, other destination location")
            << QStringList{insert.arg(QStringLiteral("location"), QStringLiteral("(%src, 'Oslo'), (%dst, 'Bergen')")),
                           confirmed.arg(QStringLiteral("[\"%SRC%\"]"))}
            << true;
        // One entry that is not text spoils the whole list. Rewriting the setting from the
        // readable entries would drop the rest, so nothing is copied.
        QTest::newRow("a number among the confirmed paths")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%src, 'n')")),
                           confirmed.arg(QStringLiteral("[1, \"%SRC%\"]"))}
            << true;
        QTest::newRow("confirmed paths not a list")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%src, 'n')")),
                           confirmed.arg(QStringLiteral("{\"a\": 1}"))}
            << true;
        // The closing bracket is missing, so the text cannot be parsed, although the source path
        // can be seen in it.
        QTest::newRow("confirmed paths not JSON")
            << QStringList{insert.arg(QStringLiteral("notes"), QStringLiteral("(%src, 'n')")),
                           confirmed.arg(QStringLiteral("[\"%SRC%\""))}
            << true;
    }

    void copyRefusals()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, destinationExists);
        run(setup);
        if (!destinationExists)
            QVERIFY(QFile::remove(m_destination));
        // Taken after the setup, so that any write made by a refused call shows up as a
        // difference, in whichever table the snapshot covers.
        const QStringList before = snapshot(db());
        QVERIFY(!recovery().copyVerifiedPhotoCatalogMetadata(m_destination, m_source));
        // A photo is no source for itself, and this is tried with the setup of each row.
        QVERIFY(!recovery().copyVerifiedPhotoCatalogMetadata(m_source, m_source));
        QCOMPARE(snapshot(db()), before);
    }

    // The sweep is given no paths; it has to find the pair through the stored identities. Each row
    // changes one condition of the working case and expects 0 recovered when that condition is
    // needed.
    void movedPhotoPeople_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("recovered");
        QTest::addColumn<QString>("people"); // of the destination afterwards

        // Source and destination share the size and the full hash, which is what makes one the
        // moved form of the other.
        const QString identities = QStringLiteral(
            "INSERT INTO photo_relocation_identity (file_path, file_size, sha256_hex) VALUES "
            "(%src, 5, 'full-sha256:aa'), (%dst, 5, 'full-sha256:aa')");
        const QString indexed = QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (%dst)");
        const QString sourcePeople = QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                                    "VALUES (%src, '[\"Ann\",\"Bo\"]')");
        const QString moved = QStringLiteral("[\"Ann\",\"Bo\"]");

        QTest::newRow("moved photo without a record") << QStringList{identities, indexed, sourcePeople} << 1 << moved;
        // The destination's row exists but names nobody, and so it is completed rather than
        // skipped.
        QTest::newRow("moved photo with an empty list")
            << QStringList{identities, indexed, sourcePeople,
                           QStringLiteral(
                               "INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (%dst, 'kept')")}
            << 1 << moved;
        // Two missing files fit the same identity with different people. Neither can be preferred,
        // so nothing is recovered and no row is made for the destination.
        QTest::newRow("two vanished originals")
            << QStringList{identities, indexed, sourcePeople,
                           QStringLiteral("INSERT INTO photo_relocation_identity VALUES ('/gone/2.jpg', 5, "
                                          "'full-sha256:aa', NULL)"),
                           QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES ('/gone/2.jpg', '[\"Cy\"]')")}
            << 0 << QString();
        QTest::newRow("destination names people already")
            << QStringList{identities, indexed, sourcePeople,
                           QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES (%dst, '[\"Di\"]')")}
            << 0 << "[\"Di\"]";
        // The identity alone is not enough, as the new path must also be among the indexed photos.
        // The empty text means that the query found no row.
        QTest::newRow("destination not indexed") << QStringList{identities, sourcePeople} << 0 << QString();
        // The hashes are equal but lack the "full-sha256:" prefix, so they do not count as proof
        // of equal content.
        QTest::newRow("identity in another form")
            << QStringList{QStringLiteral("INSERT INTO photo_relocation_identity (file_path, file_size, sha256_hex) "
                                          "VALUES (%src, 5, 'aa'), (%dst, 5, 'aa')"),
                           indexed, sourcePeople}
            << 0 << QString();
        QTest::newRow("different sizes") << QStringList{
            QStringLiteral("INSERT INTO photo_relocation_identity (file_path, file_size, sha256_hex) "
                           "VALUES (%src, 5, 'full-sha256:aa'), (%dst, 6, 'full-sha256:aa')"),
            indexed, sourcePeople} << 0 << QString();
        // Valid JSON, but the entry is a number. Such a list is left alone rather than copied or
        // turned into text.
        QTest::newRow("people that are no list of texts")
            << QStringList{identities, indexed,
                           QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES (%src, '[1]')")}
            << 0 << QString();
        QTest::newRow("people that are no JSON")
            << QStringList{identities, indexed,
                           QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES (%src, '[\"Ann\"')")}
            << 0 << QString();
    }

    void movedPhotoPeople()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, recovered);
        QFETCH(QString, people);
        run(setup);
        // The return value counts the photos that received people, so it is 1 for a recovered
        // destination and 0 otherwise.
        QCOMPARE(recovery().recoverVerifiedMovedPhotoPeople(), recovered);
        QCOMPARE(rowsText(db(), fill(QStringLiteral("SELECT people_json FROM photo_catalog_metadata "
                                                    "WHERE file_path = %dst"))),
                 people);
        // A second run finds nothing more to do.
        QCOMPARE(recovery().recoverVerifiedMovedPhotoPeople(), 0);
    }

    void copiedPhotoKeepsItsOriginalsPeople()
    {
        // The original still exists: the new file is a copy, not a move.
        m_home->writeFile(QStringLiteral("old/Album/IMG_0001.jpg"), "bytes");
        run({QStringLiteral("INSERT INTO photo_relocation_identity (file_path, file_size, sha256_hex) VALUES "
                            "(%src, 5, 'full-sha256:aa'), (%dst, 5, 'full-sha256:aa')"),
             QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (%dst)"),
             QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (%src, '[\"Ann\"]')")});
        QCOMPARE(recovery().recoverVerifiedMovedPhotoPeople(), 0);
        // The one row is the original's own, which shows that no record was created for the copy,
        // not even an empty one.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM photo_catalog_metadata")).integer(), 1);
    }

    // The sums noted beside the identities give 350, 235, 230, 205 and 50, which is the order
    // expected below. People weigh 200, a confirmed date 150 and back writing 20; another folder
    // name adds 30 and an existing file 5.
    void candidatesAreRankedByWhatTheyCarry()
    {
        const qint64 size = 100000;
        const QString existing = m_home->writeFile(QStringLiteral("other/Pictures/img_0001.JPG"), "x");
        const QString existingHere = m_home->writeFile(QStringLiteral("other/trip/IMG_0001.jpg"), "x");
        const QString sameFolder = m_home->path(QStringLiteral("older/Trip/IMG_0001.jpg"));
        const QString farAway = m_home->path(QStringLiteral("older/Album/IMG_0001.jpg"));
        const QString writing = m_home->path(QStringLiteral("older/Letters/IMG_0001.jpg"));
        // The metadata text is the tail of an INSERT: it ends the column list and opens the
        // values, and the template supplies the last bracket. An empty text stores an identity
        // without any catalog record.
        const auto identity = [&](const QString &path, qint64 fileSize, const QString &metadata) {
            db().execute(QStringLiteral("INSERT INTO photo_relocation_identity (file_path, file_size, sha256_hex) "
                                        "VALUES (?, ?, 'full-sha256:00')"),
                         {path, fileSize});
            if (!metadata.isEmpty())
                db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, %1)").arg(metadata),
                             {path});
        };
        const QString people = QStringLiteral("people_json) VALUES (?, '[\"Ann\"]'");
        identity(sameFolder, size,
                 QStringLiteral("people_json, approximate_date, date_status) "
                                "VALUES (?, '[\"Ann\"]', '1950', 'confirmed'")); // 200 + 150
        identity(existing, size - 10, people);                                   // 200 + 30 + 5
        // A size may differ by up to 65536 bytes either way. This one lies exactly on the upper
        // limit and the writing below on the lower one, so both must still be found.
        identity(farAway, size + 65536, people);                                 // 200 + 30
        identity(existingHere, size, people);                                    // 200 + 5: same folder name
        identity(writing, size - 65536,
                 QStringLiteral("back_writing) VALUES (?, 'To Mum'")); // 20 + 30
        // One byte past the limit, so it must be missing from the result in spite of its people.
        // The next one fails by its name instead.
        identity(m_home->path(QStringLiteral("older/Big/IMG_0001.jpg")), size + 65537, people);
        identity(m_home->path(QStringLiteral("older/Trip/IMG_0002.jpg")), size, people);
        identity(m_home->path(QStringLiteral("older/Bare/IMG_0001.jpg")), size, QString());
        // An unconfirmed date and a tag are not enough to make a record a candidate.
        identity(m_home->path(QStringLiteral("older/Plain/IMG_0001.jpg")), size,
                 QStringLiteral("approximate_date, tags_json) VALUES (?, '1950', '[\"t\"]'"));
        // A confirmed status without a date carries nothing that could be recovered.
        identity(m_home->path(QStringLiteral("older/Undated/IMG_0001.jpg")), size,
                 QStringLiteral("date_status) VALUES (?, 'confirmed'"));
        identity(m_destination, size, people); // the file itself

        QCOMPARE(candidates(m_destination, size), (QStringList{sameFolder, existing, farAway, existingHere, writing}));
        // A difference between query and index is reported inside the helper and does not end this
        // test, so it is caught here before the index is examined further.
        if (QTest::currentTestFailed())
            return;

        // The index follows a record written after it was read: one gains what it carries,
        // one loses its record.
        MetadataRecoveryIndex index = recovery().buildMetadataRecoveryIndex();
        // Gives the same size for any path, so the checks below depend on the records alone and
        // not on sizes.
        const auto sizeOf = [&](const QString &) -> std::optional<qint64> { return size; };
        const QString bare = m_home->path(QStringLiteral("older/Bare/IMG_0001.jpg"));
        QVERIFY(!index.hasRecord(bare));
        db().execute(QStringLiteral(
                         "INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, '[\"Bo\"]')"),
                     {bare});
        db().execute(QStringLiteral("DELETE FROM photo_catalog_metadata WHERE file_path = ?"), {sameFolder});
        // The index is a copy held in memory and does not see the two statements above by itself.
        // Each changed path needs its own refresh, and the same call handles a new record and a
        // deleted one.
        recovery().refreshMetadataRecoveryIndex(index, bare);
        recovery().refreshMetadataRecoveryIndex(index, sameFolder);
        QVERIFY(index.hasRecord(bare));
        QVERIFY(!index.hasRecord(sameFolder));
        const QStringList now = index.candidates(m_destination, size, sizeOf);
        QVERIFY(now.contains(bare));
        QVERIFY(!now.contains(sameFolder));
    }

    // Names are matched whole and ignoring case, also where they hold the query's own
    // wildcard characters or letters outside ASCII.
    void candidateNamesMatchWholeAndIgnoringCase_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("other case") << "img_0001.jpg"
                                    << "IMG_0001.JPG" << true;
        // In an SQL LIKE pattern "_" stands for any single character, so an unescaped name would
        // match the X here.
        QTest::newRow("underscore is no wildcard") << "img_0001.jpg"
                                                   << "imgX0001.jpg" << false;
        // Likewise "%" stands for any run of characters, which would let " percent" through.
        QTest::newRow("percent is no wildcard") << "100%.jpg"
                                                << "100 percent.jpg" << false;
        QTest::newRow("percent itself") << "100%.jpg"
                                        << "100%.JPG" << true;
        // Guards against comparing only the end of the path: banana.jpg ends in a.jpg, but the
        // name has to begin right after a folder separator.
        QTest::newRow("longer name ending alike") << "a.jpg"
                                                  << "banana.jpg" << false;
        // SQLite's own LIKE folds case for ASCII letters only, so Ø and ø need further handling to
        // be seen as equal.
        QTest::newRow("letters outside ascii") << "Øresund.jpg"
                                               << "øRESUND.JPG" << true;
        // The counterpart: letters outside ASCII must not simply be treated as matching one
        // another.
        QTest::newRow("outside ascii, other name") << "Øresund.jpg"
                                                   << "Öresund.jpg" << false;
    }
    void candidateNamesMatchWholeAndIgnoringCase()
    {
        QFETCH(QString, newName);
        QFETCH(QString, storedName);
        QFETCH(bool, candidate);
        const QString stored = m_home->path(QStringLiteral("older/") + storedName);
        db().execute(QStringLiteral("INSERT INTO photo_relocation_identity VALUES (?, 100, 'full-sha256:0', NULL)"),
                     {stored});
        // A note is enough to make the record worth offering, so the name alone decides whether it
        // is found.
        db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (?, 'n')"), {stored});
        const QString fresh = m_home->path(QStringLiteral("new/") + newName);
        // The helper also compares the index with the query, so both ways have to follow the same
        // rules for names.
        QCOMPARE(candidates(fresh, 100), candidate ? QStringList{stored} : QStringList{});
    }

    void atMostEightCandidates()
    {
        // Eleven records that differ only in their folder, all of them valid candidates, so the
        // limit is what cuts the list.
        for (int i = 0; i < 11; ++i) {
            const QString path = m_home->path(QStringLiteral("older/%1/IMG_0001.jpg").arg(i));
            db().execute(QStringLiteral("INSERT INTO photo_relocation_identity VALUES (?, 100, 'full-sha256:0', NULL)"),
                         {path});
            db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, notes) VALUES (?, 'n')"),
                         {path});
        }
        // As the helper compares both lists in full, query and index must also keep the same eight
        // in the same order, even though the records carry the same note.
        QCOMPARE(candidates(m_destination, 100).size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestMetadataRecovery)
#include "tst_metadata_recovery.moc"
