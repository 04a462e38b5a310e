/*
 * Checks how the people tags of photos are brought in line with the names in the tree and on
 * confirmed faces, and which photos are left for someone to look at. Short text specs pass through
 * the helpers into one Inputs value, preview() turns that into a Preview, and the checks compare
 * its proposals, counters, ambiguous links and review list. Name ordering, decoding of the done
 * paths and the wording of the final report are called directly. Every case builds its own input
 * in memory, so no case depends on another having run.
 */
#include "catalog_edits/people_reconciliation.h"

#include <QTest>

namespace {

using people_reconciliation::Inputs;
using people_reconciliation::Preview;

// "Name@7" is a tree name of person 7; "path:Name" a confirmed face of the photo; "path?" an
// unconfirmed face; "path?unknown" likewise (the review status does not matter here).
QList<PhotoPersonNameLink> names(const QStringList &specs)
{
    // The name ends at the first "@" and the rest is read as the person's number, so " @4" gives
    // person 4 a name of one space. A spec without "@" would give person 0, because toLongLong()
    // returns 0 for text that is not a number.
    QList<PhotoPersonNameLink> out;
    for (const QString &spec : specs)
        out.append({spec.section(u'@', 0, 0), spec.section(u'@', 1).toLongLong()});
    return out;
}

QList<DetectedFaceRecord> faces(const QStringList &specs, bool confirmed)
{
    QList<DetectedFaceRecord> out;
    // Confirmed faces are numbered from 1 and unconfirmed ones from 1000, so the two lists can be
    // joined in recordFaces without two faces sharing an id, as long as a case has fewer than 1000
    // confirmed faces.
    qint64 id = confirmed ? 1 : 1000;
    for (const QString &spec : specs) {
        DetectedFaceRecord face;
        face.id = id++;
        // The path ends at the first separator, so a path in a spec must not contain ":"
        // (confirmed) or "?" (unconfirmed). "/p/x.jpg:Robert" gives the path "/p/x.jpg" and the
        // name "Robert".
        face.photoFilePath = spec.section(confirmed ? u':' : u'?', 0, 0);
        // An unconfirmed face gets no name, and whatever follows its "?" is dropped, so
        // "path?unknown" and "path?" build the same record apart from the id.
        face.personName = confirmed ? spec.section(u':', 1) : QString();
        face.confirmed = confirmed;
        out.append(face);
    }
    return out;
}

PhotoCatalogMetadata record(const QString &path, const QStringList &people)
{
    PhotoCatalogMetadata r(path);
    r.people = people;
    return r;
}

Inputs inputs(const QStringList &links, const QStringList &aliases, const QStringList &confirmed,
              const QList<PhotoCatalogMetadata> &records, const QStringList &unconfirmed = {},
              const QStringList &done = {})
{
    Inputs in;
    in.links = names(links);
    in.aliases = names(aliases);
    in.confirmedFaces = faces(confirmed, true);
    in.records = records;
    // The confirmed faces go into both lists: confirmedFaces supplies names, while recordFaces
    // stands for all faces on the photos. A photo with only confirmed faces therefore still
    // appears in recordFaces, which the review case relies on.
    in.recordFaces = in.confirmedFaces + faces(unconfirmed, false);
    in.donePaths = QSet<QString>(done.begin(), done.end());
    return in;
}

} // namespace

// QTest keeps the values of a data column as QVariant, which needs the type declared to Qt's
// meta-type system. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Inputs)

class TestPeopleReconciliation : public QObject {
    Q_OBJECT

private slots:
    void establishedNameOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("faceNames");
        QTest::addColumn<QStringList>("expected");
        // The three spellings of Robert count together as 3 faces against 1 for Bob. Face count is
        // weighed first: both names are one word and Bob is shorter, so a later rule would have
        // put Bob in front.
        QTest::newRow("more faces first, ignoring case")
            << QStringList{"Bob", "Robert"} << QStringList{"robert", "Robert", "ROBERT", "Bob"}
            << QStringList{"Robert", "Bob"};
        QTest::newRow("then fewer words")
            << QStringList{"Tom Arlo Pell", "Tom Pell"} << QStringList{} << QStringList{"Tom Pell", "Tom Arlo Pell"};
        // Both names are 16 characters long, so length cannot decide, and by alphabet "Ann " would
        // come before "Anne". The expected order follows only from counting 3 words against 2.
        QTest::newRow("words split at runs of white space")
            << QStringList{"Ann  Marie   Lee", "Annemarie Leeson"} << QStringList{}
            << QStringList{"Annemarie Leeson", "Ann  Marie   Lee"};
        // Neither name has a face and both are one word, so 4 letters against 7 decide. The
        // alphabet would have put Grandma first.
        QTest::newRow("then shorter") << QStringList{"Grandma", "Nana"} << QStringList{}
                                      << QStringList{"Nana", "Grandma"};
        // With no faces, one word each and three letters each, the earlier rules all tie and the
        // alphabet is left to decide.
        QTest::newRow("then alphabetical ignoring case")
            << QStringList{"bea", "Ada", "cal"} << QStringList{} << QStringList{"Ada", "bea", "cal"};
    }
    void establishedNameOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, faceNames);
        QFETCH(QStringList, expected);
        QList<DetectedFaceRecord> list;
        for (const QString &name : faceNames) {
            DetectedFaceRecord face;
            // The order needs only the name and the confirmed mark, so these faces carry no photo
            // path. faceNameCounts() turns them into the counts that sortPersonNames() weighs
            // first.
            face.personName = name;
            face.confirmed = true;
            list.append(face);
        }
        QCOMPARE(people_reconciliation::sortPersonNames(names, people_reconciliation::faceNameCounts(list)), expected);
    }

    // One photo "/p/a.jpg" against the tree names and faces: its proposal (empty: already
    // consistent) and the two counters.
    void proposals_data()
    {
        QTest::addColumn<Inputs>("in");
        QTest::addColumn<QStringList>("proposal");
        QTest::addColumn<int>("normalized");
        QTest::addColumn<int>("added");

        const QString a = QStringLiteral("/p/a.jpg");
        // Three faces make Robert outrank Bob, and they lie on other photos so that they add no
        // tag to the photo under test.
        const QStringList robertFaces{"/p/x.jpg:Robert", "/p/y.jpg:Robert", "/p/z.jpg:Robert"};
        QTest::newRow("a linked name becomes the established one")
            << inputs({"Bob@1"}, {"Robert@1"}, robertFaces, {record(a, {"Bob"})}) << QStringList{"Robert"} << 1 << 0;
        QTest::newRow("fewer words wins without faces")
            << inputs({"Tom Pell@2"}, {"Tom Arlo Pell@2"}, {}, {record(a, {"Tom Arlo Pell"})})
            << QStringList{"Tom Pell"} << 1 << 0;
        // The tag "robert" already equals the established "Robert" when case is ignored, so the
        // photo counts as consistent and the normalised counter stays at 0.
        QTest::newRow("a difference of letter case only is left and not counted")
            << inputs({"Bob@1"}, {"Robert@1"}, robertFaces, {record(a, {"robert"})}) << QStringList{} << 0 << 0;
        // Mary is already tagged, so only John counts as added. John also stands before Mary in
        // the proposal, although Mary was there first.
        QTest::newRow("a confirmed face adds its name")
            << inputs({}, {}, {a + ":Mary", a + ":John"}, {record(a, {"Mary"})}) << QStringList{"John", "Mary"} << 0
            << 1;
        // The face says Bob, but person 1 has 3 faces as Robert against 1 as Bob, so the tag added
        // is Robert. It counts as added and not as normalised, since the photo had no tag to
        // rename.
        QTest::newRow("a face adds its person's established name")
            << inputs({"Bob@1"}, {"Robert@1"}, robertFaces + QStringList{a + ":Bob"}, {record(a, {})})
            << QStringList{"Robert"} << 0 << 1;
        QTest::newRow("names equal ignoring case are consistent")
            << inputs({}, {}, {}, {record(a, {"mary", "Mary"})}) << QStringList{} << 0 << 0;
        QTest::newRow("with another change they merge, the later kept")
            << inputs({}, {}, {a + ":John"}, {record(a, {"mary", "Mary"})}) << QStringList{"John", "Mary"} << 0 << 1;
        // " Bob " is matched without its surrounding spaces and becomes Robert, which gives the
        // one normalised name. Cy belongs to nobody in the tree and is kept as it is.
        QTest::newRow("blank entries are skipped and nothing is removed")
            << inputs({"Bob@1"}, {"Robert@1"}, robertFaces, {record(a, {" ", "Cy", " Bob "})})
            << QStringList{"Cy", "Robert"} << 1 << 0;
        // Person 1 has Sam and S without faces, so the shorter S is established; person 2 has one
        // face as Samuel, so Samuel is. Both claim the name Sam, and the proposal shows that
        // person 2's answer is the one used.
        QTest::newRow("the later of two persons sharing a name wins")
            << inputs({"Sam@1", "Sam@2"}, {"Samuel@2", "S@1"}, {"/p/x.jpg:Samuel"}, {record(a, {"Sam"})})
            << QStringList{"Samuel"} << 1 << 0;
    }
    void proposals()
    {
        QFETCH(Inputs, in);
        QFETCH(QStringList, proposal);
        QFETCH(int, normalized);
        QFETCH(int, added);
        const Preview preview = people_reconciliation::preview(in);
        // An empty expected list means that no proposal may exist at all, not that one with no
        // names does. The single photo must then be counted as consistent, so it lands in exactly
        // one of the two groups.
        if (proposal.isEmpty()) {
            QVERIFY(preview.proposals.isEmpty());
            QCOMPARE(preview.alreadyConsistent, 1);
        } else {
            // The extra parentheses keep the commas inside the braces from being read as
            // separators of the macro's arguments.
            QCOMPARE(preview.proposals,
                     (QList<people_reconciliation::Proposal>{{in.records.first().filePath, proposal}}));
            QCOMPARE(preview.alreadyConsistent, 0);
        }
        QCOMPARE(preview.linkedNamesNormalized, normalized);
        QCOMPARE(preview.missingTagsAdded, added);
    }

    void establishedNamesAndAmbiguousLinks()
    {
        // Person 1 is settled by 2 faces for Robert, person 2 by fewer words, and person 3 has a
        // single name. The blank name of person 4 must not create a person.
        const Preview preview = people_reconciliation::preview(
            inputs({"Bob@1", "Tom Pell@2", "Ada@3"}, {"Robert@1", "Tom Arlo Pell@2", " @4"},
                   {"/p/x.jpg:Robert", "/p/y.jpg:Robert"}, {record("/p/b.jpg", {"Tom Arlo Pell"})}));
        QCOMPARE(preview.established.persons,
                 (QList<std::pair<qint64, QString>>{{1, "Robert"}, {2, "Tom Pell"}, {3, "Ada"}}));
        QCOMPARE(preview.established.byName.value("bob"), QStringLiteral("Robert"));
        // Person 1 has two names as well but is not listed: its names have 2 faces against 0,
        // while those of person 2 have none on either side. The list holds the names in their
        // established order.
        QCOMPARE(preview.ambiguousLinks,
                 (QList<std::pair<qint64, QStringList>>{{2, QStringList{"Tom Pell", "Tom Arlo Pell"}}}));
        // The one open item is the ambiguous link, as no photo here has an unconfirmed face. The
        // plan can be applied because the tag "Tom Arlo Pell" would become "Tom Pell"; the second
        // preview changes nothing and so cannot be applied.
        QCOMPARE(preview.needsReview(), 1);
        QVERIFY(preview.canApply());
        QVERIFY(!people_reconciliation::preview(inputs({}, {}, {}, {record("/p/b.jpg", {"Ann"})})).canApply());
    }

    void confirmedFacesWithoutARecordProposeNothing()
    {
        // The consistent counter counts photo records, so a face on a photo without a record
        // raises neither it nor the proposals.
        const Preview preview = people_reconciliation::preview(inputs({}, {}, {"/p/none.jpg:Ann"}, {}));
        QVERIFY(preview.proposals.isEmpty());
        QCOMPARE(preview.alreadyConsistent, 0);
    }

    void reviewPhotos()
    {
        const QList<PhotoCatalogMetadata> records{
            record("/p/2/Cabin.jpg", {"Ann"}),      // tagged, an unconfirmed face: review
            record("/p/1/beach.jpg", {"Ann"}),      // tagged, an unconfirmed face: review, sorts first
            record("/p/untagged.jpg", {}),          // no tags: never
            record("/p/blank.jpg", {"  "}),         // only a blank tag: never
            record("/p/confirmed.jpg", {"Ann"}),    // only confirmed faces: not
            record("/p/done.jpg", {"Ann"}),         // marked done: never again
            record("/p/3/attic.jpg", {"Cy", "Bo"}), // an unconfirmed face set "unknown" elsewhere: review
        };
        const Preview preview = people_reconciliation::preview(
            inputs({}, {}, {"/p/confirmed.jpg:Ann"}, records,
                   {"/p/2/Cabin.jpg?", "/p/1/beach.jpg?", "/p/untagged.jpg?", "/p/blank.jpg?", "/p/done.jpg?",
                    "/p/3/attic.jpg?unknown"},
                   {"/p/done.jpg"}));
        QStringList paths;
        for (const PhotoCatalogMetadata &r : preview.reviewPhotos)
            paths.append(r.filePath);
        // The order goes by file name and ignores case: attic, beach, Cabin. Sorting by whole path
        // would put "/p/1/beach.jpg" first, and a sort that heeds case would put Cabin first.
        QCOMPARE(paths, (QStringList{"/p/3/attic.jpg", "/p/1/beach.jpg", "/p/2/Cabin.jpg"}));
        QCOMPARE(preview.needsReview(), 3);
    }

    void donePathsDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("missing") << QString() << QStringList{};
        QTest::newRow("blank") << "  " << QStringList{};
        QTest::newRow("not JSON") << "[/p/a.jpg" << QStringList{};
        QTest::newRow("not a list") << R"({"a": 1})" << QStringList{};
        // The number 7 is kept as the text "7", while the empty text is dropped. A single odd item
        // therefore does not discard the list, unlike text that is not JSON or not a list.
        QTest::newRow("items as text, empty ones dropped")
            << R"(["/p/a.jpg", "", 7, "/p/b.jpg"])" << QStringList{"/p/a.jpg", "/p/b.jpg", "7"};
    }
    void donePathsDecode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        // A null QString stands for a setting that was never stored and is passed as no value; the
        // "blank" row passes a stored value holding only spaces.
        const std::optional<QString> value = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QStringList decoded = people_reconciliation::decodeDonePaths(value).values();
        // The decoded paths come from a set, whose order is not defined, so both sides are sorted
        // before they are compared.
        decoded.sort();
        paths.sort();
        QCOMPARE(decoded, paths);
    }

    void reportWordForms_data()
    {
        QTest::addColumn<int>("needsReview");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1
                             << "Reconciliation complete: 4 photos updated and 2 Family Tree identities unified. "
                                "1 item still need review.";
        QTest::newRow("none") << 0
                              << "Reconciliation complete: 4 photos updated and 2 Family Tree identities unified. "
                                 "0 items still need review.";
    }
    void reportWordForms()
    {
        QFETCH(int, needsReview);
        QFETCH(QString, text);
        // The first two counts stay at 4 and 2, so the rows differ only in the number left over
        // and in "item" or "items".
        QCOMPARE(people_reconciliation::report(4, 2, needsReview), text);
    }
};

QTEST_GUILESS_MAIN(TestPeopleReconciliation)
#include "tst_people_reconciliation.moc"
