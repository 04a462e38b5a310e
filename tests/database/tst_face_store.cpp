/*
 * Tests the face store against a real SQLite catalog, from parsing a single row to naming, paging
 * and rejecting faces. Rows are inserted straight into photo_faces through addFaces, the store is
 * called, and the outcome is read back through its lists or through raw SQL, so that a wrong write
 * cannot hide behind a read with the same mistake. Reassigning or renaming a person also rewrites
 * the people lists in the photo metadata, so those tests watch both places. All tests share the
 * DatabaseHelper singleton and start from an empty catalog because init and cleanup replace the
 * home around each one.
 */
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Builds a record that has no id yet and leaves the remaining fields at their defaults. The
// embedding values 0.25, -1 and 3 are exact in binary, so a record that went through JSON text can
// still be compared for equality.
DetectedFaceRecord face(const QString &path, int index, const QString &name = {}, bool confirmed = false)
{
    DetectedFaceRecord f;
    f.photoFilePath = path;
    f.faceIndex = index;
    f.boxLeft = 1.5;
    f.boxWidth = 20;
    f.detectionScore = 0.9;
    f.embedding = {0.25, -1, 3};
    f.thumbnailPath = QStringLiteral("/thumbs/%1.png").arg(index);
    f.personName = name;
    f.confirmed = confirmed;
    return f;
}

// Reduces faces to "path#index" strings, so one comparison checks which faces came back, how often
// and in what order.
QStringList paths(const QList<DetectedFaceRecord> &faces)
{
    QStringList out;
    for (const DetectedFaceRecord &f : faces)
        out.append(QStringLiteral("%1#%2").arg(f.photoFilePath).arg(f.faceIndex));
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which wrap each test, and the
// slots ending in _data, which supply rows to the slot of the same name. Helpers therefore belong
// in the plain private section.
class TestFaceStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    FaceStore store() { return db().faces(); }

    // Stores faces and returns their ids in the given order.
    QList<qint64> addFaces(const QList<DetectedFaceRecord> &faces)
    {
        // Writes to the table directly, in one transaction, so that tests of reading do not depend
        // on the store's own writes.
        QList<qint64> ids;
        db().transaction([&](SqlExecutor &txn) {
            for (const DetectedFaceRecord &f : faces) {
                SqlRow row = f.toMap();
                // The id is left out so that the table assigns it; insert returns the assigned
                // value.
                row.remove(u"id");
                // A confirmed face also needs the status "identified", the value confirmFaceGroup
                // writes, or the fixture would not look like a row the store confirmed.
                if (f.confirmed)
                    row.insert(QStringLiteral("review_status"), QStringLiteral("identified"));
                ids.append(txn.insert(QStringLiteral("photo_faces"), row));
            }
        });
        return ids;
    }
    // The id must exist, because the first row is taken without a check for an empty result.
    SqlRow faceRow(qint64 id) { return db().rawQuery("SELECT * FROM photo_faces WHERE id = ?", {id}).first(); }
    void savePeople(const QString &path, const QStringList &people)
    {
        PhotoCatalogMetadata r(path);
        r.people = people;
        db().photoMetadata().savePhotoCatalogMetadata(r);
    }
    QStringList people(const QString &path) { return db().photoMetadata().getPhotoCatalogMetadata(path).people; }
    void refuseCatalogSaves()
    {
        // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the surrounding
        // transaction open. Face rows changed earlier in that transaction come back only if the
        // store rolls it back, which is what namingIsAtomic needs to see.
        db().execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON photo_catalog_metadata "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void fromMapIsLenient_data()
    {
        QTest::addColumn<SqlValue>("embedding");
        QTest::addColumn<SqlValue>("confirmed");
        QTest::addColumn<QList<double>>("expectedEmbedding");
        QTest::addColumn<bool>("expectedConfirmed");
        QTest::newRow("numbers") << SqlValue("[1, 2.5, -3]") << SqlValue(qint64(1)) << QList<double>({1, 2.5, -3})
                                 << true;
        // One element that is not a number empties the whole embedding instead of being skipped,
        // since a shortened vector would no longer line up with others. The flag as text "1" still
        // counts as true.
        QTest::newRow("a text element") << SqlValue("[1, \"2\"]") << SqlValue("1") << QList<double>() << true;
        // For the flag only the value one means true: 2 here and "yes" in the next row both read
        // as false.
        QTest::newRow("not an array") << SqlValue("{\"a\": 1}") << SqlValue(qint64(2)) << QList<double>() << false;
        QTest::newRow("malformed") << SqlValue("[1,") << SqlValue("yes") << QList<double>() << false;
        QTest::newRow("null") << SqlValue() << SqlValue() << QList<double>() << false;
    }
    void fromMapIsLenient()
    {
        QFETCH(SqlValue, embedding);
        QFETCH(SqlValue, confirmed);
        QFETCH(QList<double>, expectedEmbedding);
        QFETCH(bool, expectedConfirmed);
        // The remaining columns are the same for each data row: " 4 " parses despite its spaces,
        // "left" falls back to 0, a null name becomes an empty string, and the absent id stays
        // unset.
        const DetectedFaceRecord f = DetectedFaceRecord::fromMap({{QStringLiteral("embedding_json"), embedding},
                                                                  {QStringLiteral("confirmed"), confirmed},
                                                                  {QStringLiteral("face_index"), SqlValue(" 4 ")},
                                                                  {QStringLiteral("box_top"), SqlValue("2.5")},
                                                                  {QStringLiteral("box_left"), SqlValue("left")},
                                                                  {QStringLiteral("person_name"), SqlValue()}});
        QCOMPARE(f.embedding, expectedEmbedding);
        QCOMPARE(f.confirmed, expectedConfirmed);
        QCOMPARE(f.faceIndex, 4);
        QCOMPARE(f.boxTop, 2.5);
        QCOMPARE(f.boxLeft, 0.0);
        QCOMPARE(f.personName, QString());
        QVERIFY(!f.id);
    }

    void recordRoundTripsThroughTheTable()
    {
        const DetectedFaceRecord f = face("/p/a.jpg", 2, "Ada", true);
        QVERIFY(f.toMap().value(u"id").isNull());
        // Whole numbers keep a decimal part in the stored text, so -1 is written as -1.0, and the
        // list has no spaces.
        QCOMPARE(f.toMap().text(u"embedding_json"), QStringLiteral("[0.25,-1.0,3.0]"));
        const qint64 id = addFaces({f}).first();
        DetectedFaceRecord expected = f;
        expected.id = id;
        QCOMPARE(store().getFacesForPhotoPaths({"/p/a.jpg"}), QList<DetectedFaceRecord>({expected}));
    }

    void emptyListsDoNotOpenTheCatalog()
    {
        QVERIFY(store().getFacesForPhotoPaths({}).isEmpty());
        store().confirmFaceGroup({}, "Ada");
        // The path has no value until the catalog is opened, so this shows that both calls
        // returned before they reached the database.
        QVERIFY(!db().databasePath());
    }

    void facesForPathsKeepPathAndIndexOrder()
    {
        addFaces(
            {face("/p/b.jpg", 1), face("/p/a.jpg", 2), face("/p/b.jpg", 0), face("/p/a.jpg", 0), face("/p/c.jpg", 0)});
        // The request is unsorted, names b.jpg twice and asks for a path without faces. The result
        // follows path and index, not the request or the insertion order, gives each face once and
        // leaves out c.jpg, which was not asked for.
        QCOMPARE(paths(store().getFacesForPhotoPaths({"/p/b.jpg", "/p/a.jpg", "/p/b.jpg", "/p/none.jpg"})),
                 QStringList({"/p/a.jpg#0", "/p/a.jpg#2", "/p/b.jpg#0", "/p/b.jpg#1"}));
    }

    // Lists past SQLite's parameter limit go in several statements with the same result.
    void longListsAreChunked()
    {
        QList<DetectedFaceRecord> faces;
        QStringList wanted;
        for (int i = 0; i < 1500; ++i) {
            // 7919 shares no factor with 1500, so the products modulo 1500 visit each number from
            // 0 to 1499 once in a scattered order: i = 0 gives 0000, i = 1 gives 0419. Index 1 is
            // also added before index 0, so neither insertion order nor request order can pass for
            // the sorted result.
            const QString path = QStringLiteral("/p/%1.jpg").arg((i * 7919) % 1500, 4, 10, QLatin1Char('0'));
            faces.append(face(path, 1));
            faces.append(face(path, 0));
            wanted.append(path);
        }
        // Paths whose UTF-16 and UTF-8 orders differ, in groups larger than one statement.
        for (const QString &prefix : {QStringLiteral("/p/\uFB01/"), QStringLiteral("/p/\U0001F600/")}) {
            // U+FB01 is one UTF-16 unit, while U+1F600 starts with the surrogate D83D, which is
            // smaller, so QString ordering puts the second prefix first. In UTF-8 the lead bytes
            // are EF and F0, so the database puts it last. Sorting chunks by QString order would
            // fail here.
            faces.append(face(prefix + QStringLiteral("face.jpg"), 0));
            for (int i = 0; i < 600; ++i)
                wanted.append(prefix + QStringLiteral("%1.jpg").arg(i));
            wanted.append(prefix + QStringLiteral("face.jpg"));
        }
        const QList<qint64> ids = addFaces(faces);
        // Paths without faces add nothing to the result but push the list beyond SQLite's default
        // limit of 32766 parameters.
        for (int i = 0; i < 40000; ++i)
            wanted.append(QStringLiteral("/p/missing/%1.jpg").arg(i));

        const QList<DetectedFaceRecord> found = store().getFacesForPhotoPaths(wanted);
        QCOMPARE(found.size(), faces.size());
        // The order of one ORDER BY over the whole table.
        QStringList expected;
        for (const SqlRow &row : db().rawQuery("SELECT photo_file_path, face_index FROM photo_faces "
                                               "ORDER BY photo_file_path, face_index"))
            expected.append(QStringLiteral("%1#%2").arg(row.text(u"photo_file_path")).arg(row.integer(u"face_index")));
        QCOMPARE(paths(found), expected);

        // The id 999999 matches no row, as only 3002 faces were stored. Its 40000 repeats lengthen
        // the list, and the count afterwards shows that the real ids were all confirmed.
        store().confirmFaceGroup(ids + QList<qint64>(40000, 999999), "Ada");
        QCOMPARE(store().getConfirmedFaces().size(), faces.size());
    }

    void stateListsAndCount()
    {
        const QList<qint64> ids = addFaces(
            {face("/p/b.jpg", 0), face("/p/a.jpg", 0), face("/p/a.jpg", 1), face("/p/c.jpg", 0)});
        // After these two calls only ids[1] is still waiting: ids[0] and ids[3] are confirmed and
        // ids[2] is set aside as unknown, which takes it out of the waiting list too.
        store().confirmFaceGroup({ids[0], ids[3]}, " bert ");
        store().markFaceUnknown(ids[2]);
        QCOMPARE(faceRow(ids[0]).text(u"review_status"), QStringLiteral("identified"));
        QCOMPARE(faceRow(ids[0]).text(u"person_name"), QStringLiteral(" bert ")); // as given
        QCOMPARE(faceRow(ids[2]).text(u"review_status"), QStringLiteral("unknown"));
        QCOMPARE(paths(store().getUnconfirmedFaces()), QStringList({"/p/a.jpg#0"}));
        QCOMPARE(paths(store().getUnknownFaces()), QStringList({"/p/a.jpg#1"}));
        QCOMPARE(store().getUnconfirmedFaceCount(), 1);

        // Undoing an identification clears the flag and the name and sets the status back to
        // pending, so the face waits again and the count goes from 1 to 2.
        store().markFaceUnidentified(ids[0]);
        const SqlRow row = faceRow(ids[0]);
        QCOMPARE(row.integer(u"confirmed"), 0);
        QCOMPARE(row.text(u"person_name"), QString());
        QCOMPARE(row.text(u"review_status"), QStringLiteral("pending"));
        QCOMPARE(store().getUnconfirmedFaceCount(), 2);
    }

    void confirmedFacesSortNamesWithoutCase()
    {
        addFaces({face("/p/1.jpg", 0, "bert", true), face("/p/2.jpg", 0, "Ada", true),
                  face("/p/3.jpg", 0, "Bert", true), face("/p/4.jpg", 0, "", true), face("/p/0.jpg", 0, "ada", true),
                  face("/p/5.jpg", 0, "Cy", false)});
        QStringList names;
        for (const DetectedFaceRecord &f : store().getConfirmedFaces())
            names.append(f.personName + QLatin1Char('@') + f.photoFilePath);
        // The unconfirmed Cy and the confirmed face with an empty name are left out. Names that
        // differ only in case count as equal and the path decides between them: "ada" comes first
        // through /p/0.jpg although it was inserted last and sorts after "Ada" byte by byte.
        QCOMPARE(names, QStringList({"ada@/p/0.jpg", "Ada@/p/2.jpg", "bert@/p/1.jpg", "Bert@/p/3.jpg"}));
    }

    void pagesCoverEveryWaitingFaceOnce()
    {
        QList<DetectedFaceRecord> faces;
        for (int i = 0; i < 620; ++i)
            faces.append(face(QStringLiteral("/p/%1.jpg").arg(i), 0));
        const QList<qint64> ids = addFaces(faces);
        store().markFaceUnknown(ids[10]);
        store().confirmFaceGroup({ids[300], ids[301]}, "Ada");

        QList<qint64> seen;
        QList<int> sizes;
        // Pages continue after the last id seen, not at an offset, so the id of the final face on
        // a page is the key to the next one. Zero stands for the start here and selects the call
        // without an argument.
        qint64 afterId = 0;
        for (;;) {
            const QList<DetectedFaceRecord> page = afterId == 0 ? store().getUnconfirmedFacesPage()
                                                                : store().getUnconfirmedFacesPage(afterId);
            if (page.isEmpty())
                break;
            sizes.append(int(page.size()));
            for (const DetectedFaceRecord &f : page)
                seen.append(*f.id);
            afterId = *page.last().id;
        }
        // Three of the 620 faces are not waiting, which leaves 617. The first page runs to
        // ids[250] because ids[10] is skipped, the second to ids[502] because ids[300] and
        // ids[301] are skipped, and the last holds the remaining 117.
        QCOMPARE(sizes, QList<int>({250, 250, 117}));
        QList<qint64> expected = ids;
        expected.removeOne(ids[10]);
        expected.removeOne(ids[300]);
        expected.removeOne(ids[301]);
        QCOMPARE(seen, expected);
    }

    void reassignNeverChangesOnBlankNameOrUnknownId()
    {
        const qint64 id = addFaces({face("/p/a.jpg", 0, "Ada", true)}).first();
        savePeople("/p/a.jpg", {"Ada"});
        // Unlike confirmFaceGroup, which throws on a blank name, reassigning to a blank name or an
        // id without a row does nothing, and the people list stays as it was.
        store().reassignConfirmedFace(id, "   ");
        store().reassignConfirmedFace(id + 100, "Bert");
        QCOMPARE(faceRow(id).text(u"person_name"), QStringLiteral("Ada"));
        QCOMPARE(people("/p/a.jpg"), QStringList({"Ada"}));
    }

    void blankNamesAreRefusedWhereTheyWouldLoseAFace()
    {
        // A face confirmed under a blank name would be missing from the waiting list and, as
        // confirmedFacesSortNamesWithoutCase shows, from the confirmed list as well, so the store
        // throws before changing a row.
        const QList<qint64> ids = addFaces({face("/p/a.jpg", 0, "", false), face("/p/a.jpg", 1, "Ada", true)});
        QVERIFY_THROWS_EXCEPTION(ArgumentError, store().confirmFaceGroup({ids[0]}, "  "));
        // The new name comes first and the old one second.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, store().renameConfirmedPerson(" ", "Ada"));
        QCOMPARE(faceRow(ids[0]).integer(u"confirmed"), 0);
        QCOMPARE(faceRow(ids[1]).text(u"person_name"), QStringLiteral("Ada"));
    }

    void reassignUpdatesThePeopleList_data()
    {
        QTest::addColumn<bool>("secondFaceCarriesOldName");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("old name still on another face") << true << QStringList({"Ada", "Cy", "Bert"});
        QTest::newRow("old name on no other face") << false << QStringList({"Cy", "Bert"});
    }
    void reassignUpdatesThePeopleList()
    {
        QFETCH(bool, secondFaceCarriesOldName);
        QFETCH(QStringList, expected);
        // The old name stays in the list only while another confirmed face of the same photo
        // carries it. The second face is named Ada in both cases but counts only when confirmed,
        // and the face in /p/b.jpg never counts.
        const QList<qint64> ids = addFaces({face("/p/a.jpg", 0, "Ada", true),
                                            face("/p/a.jpg", 1, "Ada", secondFaceCarriesOldName),
                                            face("/p/b.jpg", 0, "Ada", true)});
        PhotoCatalogMetadata stored(QStringLiteral("/p/a.jpg"));
        // The repeated Ada checks that the result holds a name once, or not at all when the name
        // goes. The new name is added at the end.
        stored.people = {"Ada", "Cy", "Ada"};
        stored.tags = {"beach"};
        stored.approximateDate = "1970";
        stored.dateStatus = "confirmed";
        stored.dateSource = "user";
        stored.dateTakenEvidence = "1970:01:01";
        stored.inferredDateStart = "1968";
        stored.inferredDateConfidence = 40;
        stored.backWriting = "Ada and Cy";
        stored.location = "Vey";
        db().photoMetadata().savePhotoCatalogMetadata(stored);

        store().reassignConfirmedFace(ids[0], "  Bert ");
        const SqlRow row = faceRow(ids[0]);
        QCOMPARE(row.text(u"person_name"), QStringLiteral("Bert"));
        QCOMPARE(row.integer(u"confirmed"), 1);
        QCOMPARE(row.text(u"review_status"), QStringLiteral("identified"));

        // Comparing the whole record shows that only the people changed; a rewrite that dropped
        // the tags, date evidence or location would fail here.
        PhotoCatalogMetadata expectedRecord = stored;
        expectedRecord.people = expected;
        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata("/p/a.jpg"), expectedRecord);
        // The location and the date stayed: no history row.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM photo_evidence_history").integer(), 0);
    }

    void reassignConfirmsAWaitingFace()
    {
        // The face was never confirmed and its photo has no metadata record, so reassigning must
        // confirm it and create the record.
        const qint64 id = addFaces({face("/p/a.jpg", 0)}).first();
        store().reassignConfirmedFace(id, "Ada");
        QCOMPARE(faceRow(id).integer(u"confirmed"), 1);
        QCOMPARE(people("/p/a.jpg"), QStringList({"Ada"}));
    }

    void renameReplacesExactNamesOnly()
    {
        // Only ids[0] qualifies: the others differ in case, in a trailing space, or by not being
        // confirmed.
        const QList<qint64> ids = addFaces({face("/p/a.jpg", 0, "Ada", true), face("/p/a.jpg", 1, "ada", true),
                                            face("/p/b.jpg", 0, "Ada ", true), face("/p/c.jpg", 0, "Ada", false)});
        // People lists are updated for all photos, even where no face row was renamed. Ada is
        // replaced in its place and a name that then repeats is dropped: {"Ada", "Adelaide", "Cy"}
        // becomes {"Adelaide", "Cy"}.
        savePeople("/p/a.jpg", {"Ada", "Adelaide", "Cy"});
        savePeople("/p/b.jpg", {"Cy", "Ada", "Ada"});
        savePeople("/p/c.jpg", {"ada", "Ada "});

        store().renameConfirmedPerson("  Adelaide ", "Ada");
        QCOMPARE(faceRow(ids[0]).text(u"person_name"), QStringLiteral("Adelaide"));
        QCOMPARE(faceRow(ids[1]).text(u"person_name"), QStringLiteral("ada"));
        QCOMPARE(faceRow(ids[2]).text(u"person_name"), QStringLiteral("Ada "));
        QCOMPARE(faceRow(ids[3]).text(u"person_name"), QStringLiteral("Ada"));
        QCOMPARE(people("/p/a.jpg"), QStringList({"Adelaide", "Cy"}));
        QCOMPARE(people("/p/b.jpg"), QStringList({"Cy", "Adelaide"}));
        // Stored lists are read trimmed, so "Ada " is "Ada" there.
        QCOMPARE(people("/p/c.jpg"), QStringList({"ada", "Adelaide"}));
    }

    // Face rows and people lists change together or not at all.
    void namingIsAtomic()
    {
        const QList<qint64> ids = addFaces({face("/p/a.jpg", 0, "Ada", true)});
        savePeople("/p/a.jpg", {"Ada"});
        // The trigger must come after savePeople, whose own insert it would refuse.
        refuseCatalogSaves();
        QVERIFY_THROWS_EXCEPTION(SqlError, store().reassignConfirmedFace(ids[0], "Bert"));
        QCOMPARE(faceRow(ids[0]).text(u"person_name"), QStringLiteral("Ada"));
        QVERIFY_THROWS_EXCEPTION(SqlError, store().renameConfirmedPerson("Bert", "Ada"));
        QCOMPARE(faceRow(ids[0]).text(u"person_name"), QStringLiteral("Ada"));
        QCOMPARE(people("/p/a.jpg"), QStringList({"Ada"}));
    }

    void rejectionsUseTheTrimmedName()
    {
        // Names are trimmed before storing, so the first two calls make one row. With ids 9, 0 and
        // -4 that gives four rows for Ada, but reading returns just 7 and 9, as ids that are not
        // positive are left out.
        store().rejectFaceMatch(7, "  Ada ");
        store().rejectFaceMatch(7, "Ada");
        store().rejectFaceMatch(9, "Ada");
        store().rejectFaceMatch(0, "Ada");
        store().rejectFaceMatch(-4, "Ada");
        store().rejectFaceMatch(8, "Bert");
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM person_match_rejections WHERE person_name = 'Ada'").integer(), 4);
        QCOMPARE(store().getRejectedFaceIdsForPerson(" Ada"), QSet<qint64>({7, 9}));
        store().clearFaceMatchRejection(7, "Ada  ");
        QCOMPARE(store().getRejectedFaceIdsForPerson("Ada"), QSet<qint64>({9}));
        // Trimming is the only leniency: a name in another case is another person.
        QCOMPARE(store().getRejectedFaceIdsForPerson("ada"), QSet<qint64>());
    }
};

// Runs the tests with a core application, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFaceStore)
#include "tst_face_store.moc"
