/*
 * Tests edits of a photo catalog from the outside: after an edit they look at the table rows, the
 * change notices and the sync journal, and in one test at the metadata of a real JPEG. Each data
 * row starts from a new home and the same small fixture. The atomicity test runs an edit twice,
 * first with its last statement refused and then freely. The tests of many photos take a
 * photo-by-photo run, made in a transaction that is rolled back, as the expected rows for the
 * batch edit. Notices arrive as posted events, so a test calls deliver() before it counts them.
 */
#include "catalog_edits/batch_photo_edits.h"
#include "catalog_edits/face_edits.h"
#include "catalog_edits/people_reconciliation.h"
#include "catalog_edits/person_link_edits.h"
#include "catalog_edits/person_review_edits.h"
#include "catalog_edits/photo_album_edits.h"
#include "catalog_edits/photo_edits.h"
#include "catalog_edits/portable_write_back.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/fingerprint_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "database/sync_store.h"
#include "edit_checks.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/sync_service.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <stdexcept>

namespace {

// The rows of the catalog the edits start from.
struct Fixture {
    // Path of a JPEG that exists under the test home, so the write-back test can write into it;
    // the same string is the photo's key in the tables, the notices and the journal.
    QString photo;
    qint64 face = 0;      // confirmed as "Ann" on the photo
    qint64 otherFace = 0; // unconfirmed, on the photo
    qint64 person = 0;    // a tree person, linked to the photo
    // A second tree person who starts without a link to the photo, so an edit that links them has
    // a row to insert.
    qint64 otherPerson = 0;
};

using Edit = std::function<void(SqlExecutor &, const Fixture &)>;

// An entity the notice must name, with the key (or id) it must carry.
struct Touched {
    // Compared together with the id: a change of another entity that happens to carry the same id
    // does not count.
    CatalogEntity entity;
    // The word "photo" stands for the fixture's path, which is not known yet when the data rows
    // are built.
    QString key;   // empty: only the entity
    // Negative values stand for ids the fixture hands out later: -1 is otherFace, -2 is face and
    // -3 is otherPerson.
    qint64 id = 0; // 0: none
};
using TouchedList = QList<Touched>;

// Thrown to roll back a transaction whose rows have been read.
struct RolledBack {};

// The catalog as an edit run inside a transaction leaves it, the transaction then rolled
// back: two ways of making one edit can be compared from the same start.
QStringList dumpAfter(SqlExecutor &db, const std::function<void(SqlExecutor &)> &run)
{
    // Declared outside the lambda so that the text outlives the rollback; it is filled while the
    // transaction still sees the edit's rows.
    QStringList rows;
    // Only RolledBack is caught. A real failure inside run passes through to the calling test
    // instead of turning into an empty or partial list of expected rows.
    try {
        db.transaction([&](SqlExecutor &txn) {
            run(txn);
            rows = dump(txn);
            throw RolledBack{};
        });
    } catch (const RolledBack &) {
    }
    return rows;
}

// A journal with something of every kind an edit of many photos meets: a pending edit of
// "/p/a.jpg", two of "/p/b.jpg" (the older one added last), a processed one of "/p/c.jpg",
// a pending entry of another operation ("/p/d.jpg"), of another entity type ("/p/a.jpg")
// and of a key differing only in case ("/p/E.jpg"), a record of "/p/a.jpg" and a synced one
// of "/p/c.jpg"; and a pending edit of every second generated photo. The record of
// `refused` cannot be written.
void seedJournal(SqlExecutor &db, const QStringList &generated, const QString &refused)
{
    // The callers take their first dump after this function, so whatever this call stores belongs
    // to the starting state and not to the edit under test.
    SyncService(db).initializeDevice();
    const auto entry = [&](const QString &uuid, const char *type, const QString &key, const char *operation,
                           qint64 changedAt, const char *fields, int processed) {
        // Written with plain SQL so that the uuid, the time and the processed flag can be chosen
        // freely. The fields argument is spliced between the brackets as it is, so it must already
        // be quoted JSON: "Album","Date" gives {"changed_fields":["Album","Date"]}, and an empty
        // argument gives an empty array.
        db.execute(QStringLiteral("INSERT INTO sync_change_log (change_uuid, device_id, entity_type, local_key, "
                                  "operation, changed_at_milliseconds, details_json, processed) "
                                  "VALUES (?, 'phone', ?, ?, ?, ?, ?, ?)"),
                   {uuid, QString::fromLatin1(type), key, QString::fromLatin1(operation), changedAt,
                    QStringLiteral(R"({"changed_fields":[%1]})").arg(QLatin1String(fields)), processed});
    };
    entry(QStringLiteral("a-1"), "photo", QStringLiteral("/p/a.jpg"), "update", 100, R"("Date")", 0);
    entry(QStringLiteral("b-1"), "photo", QStringLiteral("/p/b.jpg"), "update", 300, R"("Title")", 0);
    // Added after b-1 but with the earlier time, 200 against 300, so going by insertion order and
    // going by time pick different rows; an edit that merges into the wrong one differs from the
    // photo-by-photo run.
    entry(QStringLiteral("b-2"), "photo", QStringLiteral("/p/b.jpg"), "update", 200, R"("Album","Date")", 0);
    entry(QStringLiteral("c-1"), "photo", QStringLiteral("/p/c.jpg"), "update", 50, R"("Date")", 1);
    entry(QStringLiteral("d-1"), "photo", QStringLiteral("/p/d.jpg"), "create", 60, "", 0);
    entry(QStringLiteral("a-face"), "face", QStringLiteral("/p/a.jpg"), "update", 70, R"("Faces")", 0);
    // The cases edit "/p/e.jpg", so a lookup that ignores letter case would wrongly merge into
    // this entry.
    entry(QStringLiteral("e-1"), "photo", QStringLiteral("/p/E.jpg"), "update", 80, R"("Tags")", 0);
    // Steps by two, so generated photos with and without a pending entry alternate and a large
    // batch has to merge and insert side by side. With 1200 paths this adds 600 entries, for g0,
    // g2 and so on up to g1198.
    for (qsizetype i = 0; i < generated.size(); i += 2)
        entry(QStringLiteral("g-%1").arg(i), "photo", generated.at(i), "update", 90, R"("Tags")", 0);
    // One photo with a pending edit and one with only a processed edit already have a record, so
    // an edit meets existing records as well as photos that have none.
    SyncStore store(db);
    store.upsertSyncRecord({.recordUuid = QStringLiteral("rec-a"),
                            .entityType = QStringLiteral("photo"),
                            .localKey = QStringLiteral("/p/a.jpg"),
                            .localModifiedMilliseconds = 5});
    store.upsertSyncRecord({.recordUuid = QStringLiteral("rec-c"),
                            .entityType = QStringLiteral("photo"),
                            .localKey = QStringLiteral("/p/c.jpg"),
                            .localModifiedMilliseconds = 6,
                            .syncState = QStringLiteral("synced")});
    // Created outside any transaction, so the rollback of a failed edit does not remove it. The
    // path is put into the SQL text because SQLite allows no bound parameters in a trigger; it
    // must therefore contain no single quote.
    if (!refused.isEmpty())
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_record BEFORE INSERT ON sync_records "
                                  "WHEN NEW.local_key = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(refused));
}

// A count of 0 gives an empty list, so cases with only named paths run through the same code as
// the large ones.
QStringList generatedPaths(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/p/g%1.jpg").arg(i));
    return paths;
}

} // namespace

// QTest keeps column values in QVariant, which needs these types registered. The macro has to
// stand at global scope, and the aliases keep the commas of the template arguments out of a macro
// argument.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(TouchedList)
Q_DECLARE_METATYPE(PhotoCatalogMetadata)

class TestCatalogEdits : public QObject {
    Q_OBJECT

private:
    // Made in init() and dropped in cleanup(), so one row's files do not carry over into the next.
    std::unique_ptr<TestHome> m_home;
    // Filled by the connection made in init(), one element for each delivered notice, in order of
    // arrival.
    QList<CatalogChanges> m_notices;
    // Kept because a connection to a lambda is undone through its handle. The test object lives
    // through all rows, so connections left in place could add up and record one notice several
    // times.
    QMetaObject::Connection m_connection;
    // The ids and the path for the current row; data functions run before init(), so they cannot
    // use it.
    Fixture m_fixture;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Handles the posted events at once, without entering an event loop. Checking that no notice
    // came also needs this call first, since an undelivered notice looks the same as none.
    void deliver() { QCoreApplication::sendPostedEvents(); }

    // Builds the state that edits are measured against. The photo lists Ann and Bob but only Ann
    // has a named face, so an edit that takes Ann away can be seen to leave Bob alone.
    Fixture makeFixture()
    {
        Fixture f;
        f.photo = m_home->path(QStringLiteral("harbour.jpg"));
        // A real, decodable image rather than an empty file, because the write-back test has
        // ExifTool change its metadata. The content does not matter, so it is kept small.
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(f.photo, "JPEG");
        // The date and description are there to be replaced by one edit and kept by another: the
        // people cleanup, for example, must still return "old words" after it renames a person.
        PhotoCatalogMetadata record(f.photo);
        record.people = {QStringLiteral("Ann"), QStringLiteral("Bob")};
        record.approximateDate = QStringLiteral("1950");
        record.description = QStringLiteral("old words");
        db().photoMetadata().savePhotoCatalogMetadata(record);
        // Inserted directly so that the starting state does not depend on the face edits under
        // test.
        f.face = db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, "
                                               "confirmed, review_status) VALUES (?, 0, 'Ann', 1, 'identified')"),
                                {f.photo});
        // Takes index 1 because the named face holds index 0; the other columns are left to the
        // table's defaults.
        f.otherFace = db().rawInsert(QStringLiteral(
                                         "INSERT INTO photo_faces (photo_file_path, face_index) VALUES (?, 1)"),
                                     {f.photo});
        // The same values are inserted twice, so the two people share a first name and differ by
        // id: a mix-up of the ids cannot be hidden by the name.
        FamilyPerson person;
        person.firstName = QStringLiteral("Edith");
        f.person = db().familyTree().insertFamilyPerson(person);
        f.otherPerson = db().familyTree().insertFamilyPerson(person);
        // Only this person is linked, which gives the unlink edit a row to delete and leaves the
        // other person free for the link edits.
        db().personLinks().linkFamilyPersonToPhoto(f.person, f.photo);
        return f;
    }

    // The labels journalled for the key, sorted; empty without a pending change.
    QStringList journalled(const QString &key)
    {
        // The first pending row with the key decides the result. Entity type and operation are not
        // looked at, so this suits tests where the photo has a single pending entry;
        // pendingPhotoUpdate() is the narrower query for a seeded journal.
        for (const SqlRow &row : SyncService(db()).pendingChanges()) {
            if (row.text(u"local_key") != key)
                continue;
            // The array is turned back into text for json::stringList: {"changed_fields":["Date"]}
            // becomes ["Date"] and then a list with the one label. Details that do not parse count
            // as no labels.
            const std::optional<Json> details = json::parse(row.text(u"details_json"));
            return details ? json::stringList(QString::fromStdString((*details)["changed_fields"].dump()))
                           : QStringList();
        }
        return {};
    }

private slots:
    // Runs before each data row. The home comes first because makeFixture() asks it for the
    // photo's path. The fixture's own notices are delivered before the connection is made, so a
    // test that expects exactly one notice does not count them; the clear drops what an earlier
    // row left.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fixture = makeFixture();
        deliver();
        m_notices.clear();
        m_connection = connect(&db().changes(), &CatalogChangeNotifier::changed, this,
                               [this](const CatalogChanges &changes) { m_notices.append(changes); });
    }
    // Runs after each row, also after a failed one. It disconnects before the last delivery, so
    // late notices are handled without being recorded, and the home goes last, when no event of
    // the row is pending any more.
    void cleanup()
    {
        // Some tests fix the clock, and a failed check returns from them early, so the fixed clock
        // is taken off here and not at their end.
        Clock::setForTesting({});
        disconnect(m_connection);
        deliver();
        m_home.reset();
    }

    // Each edit is one transaction (a failure of its last statement leaves every table as it
    // was), announces what it changed with its keys, and journals the declared labels.
    void editIsOneTransactionWithItsNoticeAndJournal_data()
    {
        using E = CatalogEntity;
        // The edits are lambdas that take the executor and the fixture as arguments because this
        // function runs before init(). Each runs twice in a row, so it must not keep state of its
        // own between calls.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("failingWrite"); // "<INSERT|UPDATE|DELETE> <table>" of the last statement
        QTest::addColumn<TouchedList>("touched");
        QTest::addColumn<QStringList>("journal");

        // The order of labels differs by place: the edit reports Location before Description,
        // while the journal is expected to hold them sorted, Description before Location. The
        // journal entity is listed without a key, so only its presence in the notice is checked.
        QTest::newRow("save the record") << Edit([](SqlExecutor &db, const Fixture &f) {
            PhotoCatalogMetadata record = *catalog_edits::storedPhotoRecord(db, f.photo);
            record.description = QStringLiteral("harbour");
            record.location = QStringLiteral("Kiel");
            const catalog_edits::PhotoRecordEdit edit = catalog_edits::savePhotoRecord(db, record);
            QCOMPARE(edit.changedFields, (QStringList{"Location", "Description"}));
            QVERIFY(edit.portableChanged);
            QCOMPARE(edit.stored.location, QStringLiteral("Kiel"));
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}, {E::SyncJournal, {}}}
                                         << QStringList{"Description", "Location"};
        // The people are compared too: setting one field must start from the stored record and not
        // from an empty one, or Ann and Bob would be lost.
        QTest::newRow("set the date") << Edit([](SqlExecutor &db, const Fixture &f) {
            const auto edit = catalog_edits::setPhotoDate(db, f.photo, QStringLiteral("1970"));
            QCOMPARE(edit.stored.approximateDate, QStringLiteral("1970"));
            QCOMPARE(edit.stored.people, (QStringList{"Ann", "Bob"}));
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                      << QStringList{"Date"};
        // A changed place alone does not ask for a write to the file, although the catalog row and
        // the journal change; the row "location alone" of the write-back test states the same
        // rule.
        QTest::newRow("set the location") << Edit([](SqlExecutor &db, const Fixture &f) {
            QVERIFY(!catalog_edits::setPhotoLocation(db, f.photo, QStringLiteral("Kiel")).portableChanged);
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                          << QStringList{"Location"};
        QTest::newRow("set the description") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setPhotoDescription(db, f.photo, QStringLiteral("harbour"));
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                             << QStringList{"Description"};
        QTest::newRow("set the tags") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setPhotoTags(db, f.photo, {QStringLiteral("boats")});
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                      << QStringList{"Tags"};
        QTest::newRow("set the people") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setPhotoPeople(db, f.photo, {QStringLiteral("Cy")});
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                        << QStringList{"People"};
        // The list of confirmed paths is stored after the journal entry, so the refused write is
        // the one to app_settings. Its failure has to take back both the record and the journal
        // entry.
        QTest::newRow("confirm a location")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   PhotoCatalogMetadata record = *catalog_edits::storedPhotoRecord(db, f.photo);
                   record.location = QStringLiteral("Kiel");
                   const auto edit = catalog_edits::confirmPhotoLocation(db, record);
                   QCOMPARE(edit.confirmedPaths, QStringList{f.photo});
               })
            << "INSERT app_settings"
            << TouchedList{{E::PhotoMetadata, "photo"}, {E::Setting, "photo_confirmed_location_paths"}}
            << QStringList{"Location"};
        // The journal labels are given by the caller here. The row also expects a link change for
        // the photo, because a tree person is passed along with the name.
        QTest::newRow("confirm a face for a tree person, journalled") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::ConfirmFaceOptions options;
            options.familyPersonId = f.otherPerson;
            options.enteredLabel = QStringLiteral("Nan");
            options.journalFields = {QStringLiteral("People"), QStringLiteral("Faces")};
            const auto edit = catalog_edits::confirmFaces(db, {{f.otherFace, f.photo}}, QStringLiteral("Cy"), options);
            QCOMPARE(edit.peopleChanged, QStringList{f.photo});
        }) << "INSERT sync_change_log"
                                                                      << TouchedList{{E::Face, "photo", -1},
                                                                                     {E::PhotoMetadata, "photo"},
                                                                                     {E::PersonLink, "photo"}}
                                                                      << QStringList{"Faces", "People"};
        // The fixture has no aliases, so the count of 2 is exactly the confirmed name "Cy" and the
        // entered label "Nan". No journal labels are passed, and the expected journal is therefore
        // empty.
        QTest::newRow("confirm a face: the label and the name become aliases")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::ConfirmFaceOptions options;
                   options.familyPersonId = f.otherPerson;
                   options.enteredLabel = QStringLiteral("Nan");
                   options.nameBecomesAlias = true;
                   catalog_edits::confirmFaces(db, {{f.otherFace, f.photo}}, QStringLiteral("Cy"), options);
                   QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM photo_person_aliases")).integer(), 2);
               })
            << "INSERT photo_person_family_links" << TouchedList{{E::PersonName, "Cy"}, {E::PersonName, "Nan"}}
            << QStringList{};
        // The face is named Ann and the record lists Ann and Bob, so with this option only Bob
        // remains and the record's change is journalled as People.
        QTest::newRow("mark a face unidentified: its name leaves the people")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::ClearFaceOptions options;
                   options.removeNameFromPeople = true;
                   const auto edit = catalog_edits::markFaceUnidentified(db, {f.face, f.photo}, options);
                   QCOMPARE(edit.peopleChanged, QStringList{f.photo});
                   QCOMPARE(catalog_edits::storedPhotoRecord(db, f.photo)->people, QStringList{"Bob"});
               })
            << "INSERT sync_change_log" << TouchedList{{E::Face, "photo", -2}, {E::PhotoMetadata, "photo"}}
            << QStringList{"People"};
        // Without the option to remove the name, the record is left alone and nothing is
        // journalled; the update of the face row is the last statement.
        QTest::newRow("mark a face never identifiable") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::markFaceNeverIdentifiable(db, {f.face, f.photo});
            QCOMPARE(db.scalar(QStringLiteral("SELECT review_status FROM photo_faces WHERE id = ?"), {f.face}).toText(),
                     QStringLiteral("unknown"));
        }) << "UPDATE photo_faces" << TouchedList{{E::Face, "photo", -2}}
                                                        << QStringList{};
        // Links to tree people are not journalled under the photo, so the journal is expected to
        // stay empty; the notice has to carry the photo's key and the person's id.
        QTest::newRow("link a photo to a person") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::linkToPerson(db, f.otherPerson, catalog_edits::LinkedItem::photo(f.photo));
        }) << "INSERT family_person_links" << TouchedList{{E::PersonLink, "photo", -3}}
                                                  << QStringList{};
        // The link belongs to a face and not to a path, so the row asks the notice only for the
        // person's id and leaves the key unchecked.
        QTest::newRow("link a face to a person") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::linkToPerson(db, f.otherPerson, catalog_edits::LinkedItem::face(f.face));
        }) << "INSERT family_person_links" << TouchedList{{E::PersonLink, {}, -3}}
                                                 << QStringList{};
        // Needs the link made by the fixture. The refused statement is a DELETE, since a trigger
        // on INSERT would not meet this edit.
        QTest::newRow("unlink a photo") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::unlinkFromPerson(db, f.person, catalog_edits::LinkedItem::photo(f.photo));
        }) << "DELETE family_person_links"
                                        << TouchedList{{E::PersonLink, "photo"}} << QStringList{};
        // The photo starts linked to person, and the new list names only otherPerson. The insert
        // of the new link is the last statement, so its failure must leave the old link where it
        // was.
        QTest::newRow("set the photo's tree people") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setLinkedPeople(db, catalog_edits::LinkedItem::photo(f.photo), {f.otherPerson});
        }) << "INSERT family_person_links" << TouchedList{{E::PersonLink, "photo", -3}}
                                                     << QStringList{};
        QTest::newRow("set an alias") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setPersonAlias(db, QStringLiteral("Nan"), f.person);
        }) << "INSERT photo_person_family_links"
                                      << TouchedList{{E::PersonName, "Nan"}} << QStringList{};
        // The rename is given as "bob" while the record holds "Bob": names are matched without
        // regard to letter case. Ann is not in the map and keeps her place, so the result is Ann,
        // Robert.
        QTest::newRow("people cleanup: the photo's people from its stored record")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   const auto stored = catalog_edits::reconcilePhotoPeople(db, f.photo,
                                                                           {{QStringLiteral("bob"),
                                                                             QStringLiteral("Robert")}});
                   QVERIFY(stored);
                   QCOMPARE(stored->people, (QStringList{"Ann", "Robert"}));
                   QCOMPARE(stored->description, QStringLiteral("old words"));
               })
            << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}} << QStringList{"People"};
        // The notice must carry both the name and the person's id, so a listener can find the
        // change by either.
        QTest::newRow("people cleanup: a tree person's established name")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::establishPersonName(db, f.otherPerson, QStringLiteral("Nan"));
               })
            << "INSERT photo_person_family_links" << TouchedList{{E::PersonName, "Nan", -3}} << QStringList{};
        // The tag is given as " ann ", so the match must ignore outer spaces and letter case to
        // find "Ann". The face row is read afterwards because removing a tag must not clear the
        // name of a confirmed face.
        QTest::newRow("review: remove a people tag, the face keeps its name") << Edit([](SqlExecutor &db,
                                                                                         const Fixture &f) {
            const PhotoCatalogMetadata stored = catalog_edits::removePersonTag(db, f.photo, QStringLiteral(" ann "));
            QCOMPARE(stored.people, QStringList{"Bob"});
            QCOMPARE(FaceStore(db).faceNameAndPhoto(f.face)->first, QStringLiteral("Ann"));
        }) << "INSERT sync_change_log" << TouchedList{{E::PhotoMetadata, "photo"}}
                                                                              << QStringList{"People"};
        // The name " cy " loses its outer spaces but keeps its letter case and goes to the end of
        // the people. The name must also lead to the chosen tree person afterwards, which is why
        // the notice has to include the person name.
        QTest::newRow("review: identify a face for a tree person")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   const PhotoCatalogMetadata stored = catalog_edits::identifyReviewFace(db, {f.otherFace, f.photo},
                                                                                         QStringLiteral(" cy "),
                                                                                         f.otherPerson);
                   QCOMPARE(stored.people, (QStringList{"Ann", "Bob", "cy"}));
                   QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("cy")),
                            std::optional<qint64>(f.otherPerson));
               })
            << "INSERT sync_change_log"
            << TouchedList{{E::Face, "photo", -1}, {E::PhotoMetadata, "photo"}, {E::PersonName, "cy"}}
            << QStringList{"People"};
        // The edit returns the whole list of finished photos, which holds just this one because
        // the fixture has none.
        QTest::newRow("review: a photo marked done") << Edit([](SqlExecutor &db, const Fixture &f) {
            QCOMPARE(catalog_edits::markPhotoReviewDone(db, f.photo), QStringList{f.photo});
        }) << "INSERT app_settings" << TouchedList{{E::Setting, "photo_people_face_review_done_paths"}}
                                                     << QStringList{};
        // The album passed as unstored must be merged into the stored ones before the callback
        // runs: the callback looks up album_1 and writes through the result without a check. In
        // the end album_1 carries the new name and album_2 is there too, both in the returned map
        // and when read again.
        QTest::newRow("albums: an unstored album joins, the edit is made to the stored ones")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::PhotoAlbumMap unstored;
                   unstored.insert(QStringLiteral("album_1"), PhotoAlbum{QStringLiteral("Sea"), f.photo, {f.photo}});
                   const auto albums = catalog_edits::editAlbums(
                       db,
                       [&](catalog_edits::PhotoAlbumMap &stored) {
                           stored.insert(QStringLiteral("album_2"), PhotoAlbum{QStringLiteral("Land"), {}, {}});
                           stored.find(QStringLiteral("album_1"))->name = QStringLiteral("Harbour");
                       },
                       unstored);
                   QCOMPARE(albums.keys(), (QStringList{"album_1", "album_2"}));
                   QCOMPARE(catalog_edits::storedAlbums(db), albums);
                   QCOMPARE(catalog_edits::storedAlbums(db).value(QStringLiteral("album_1")).name,
                            QStringLiteral("Harbour"));
               })
            << "INSERT app_settings" << TouchedList{{E::Setting, "photo_virtual_albums"}} << QStringList{};
        // The setting is read and decoded separately, so the returned map is compared with what
        // was really stored and not only with itself.
        QTest::newRow("folder covers: the change is stored and returned") << Edit([](SqlExecutor &db,
                                                                                     const Fixture &f) {
            const auto covers = catalog_edits::editFolderCovers(db, [&](catalog_edits::FolderCoverMap &stored) {
                stored.insert(QStringLiteral("Holidays"), f.photo);
            });
            QCOMPARE(covers.value(QStringLiteral("Holidays")), f.photo);
            QCOMPARE(catalog_edits::decodeFolderCovers(
                         DatabaseHelper::getSetting(db, QString::fromLatin1(catalog_edits::kFolderCoversSettingKey))),
                     covers);
        }) << "INSERT app_settings" << TouchedList{{E::Setting, "photo_folder_covers"}}
                                                                          << QStringList{};
        // Read back through another store, and the stored key must be the photo's path.
        QTest::newRow("favourite: a photo starred") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setPhotoFavorite(db, f.photo, true);
            QCOMPARE(FingerprintStore(db).getVeyraBookFavoriteKeys(QStringLiteral("photo")), QStringList{f.photo});
        }) << "INSERT veyra_book_favorites" << TouchedList{{E::Favorite, "photo"}}
                                                    << QStringList{};
    }
    void editIsOneTransactionWithItsNoticeAndJournal()
    {
        // Each row runs with a fixture made for it by init(), so the rows do not depend on their
        // order.
        QFETCH(Edit, edit);
        QFETCH(QString, failingWrite);
        QFETCH(TouchedList, touched);
        QFETCH(QStringList, journal);
        const Fixture f = m_fixture;
        const QStringList before = dump(db());

        // The last statement fails: nothing of the edit stays, nothing is announced.
        const QString op = failingWrite.section(u' ', 0, 0);
        // Splits at the single space: "DELETE family_person_links" gives the operation DELETE and
        // the table family_person_links.
        const QString table = failingWrite.section(u' ', 1, 1);
        // The empty condition refuses all such writes to the table. The edit throws before the
        // checks inside its lambda are reached, so those count only in the second run.
        const bool failed = failsWhileRefused(db(), op, table, QString(), [&] { edit(db(), f); });
        // An edit that never reaches the declared statement would simply succeed. This catches a
        // row whose failing write no longer fits the edit, which would otherwise prove nothing
        // about the rollback.
        QVERIFY2(failed, "the trigger did not meet the edit's statement");
        QCOMPARE(dump(db()), before);
        deliver();
        QVERIFY(m_notices.isEmpty());

        // Works on the untouched starting state, which the comparison with the first dump has just
        // shown; the trigger has been dropped by now.
        edit(db(), f);
        // A failed QCOMPARE inside the edit returns only from the lambda. Without this check the
        // test would go on and report follow-up errors that hide the first one.
        if (QTest::currentTestFailed())
            return;
        deliver();
        // Exactly one, however many tables the edit wrote: the changes of a transaction are
        // gathered in a single notice.
        QCOMPARE(m_notices.size(), 1);
        const CatalogChanges notice = m_notices.first();
        // The listed entities are a minimum. A notice may name others as well, and those are not
        // reported as a failure.
        for (const Touched &t : touched) {
            const QString key = t.key == QLatin1String("photo") ? f.photo : t.key;
            QVERIFY2(touches(notice, t.entity), qPrintable(QStringLiteral("entity %1").arg(int(t.entity))));
            if (!key.isEmpty())
                QVERIFY2(touchedKeys(notice, t.entity).contains(key), qPrintable(key));
            // Turns the placeholder into the fixture's id; for example, -3 becomes otherPerson. A
            // value of 0 stays 0 and skips the id check below.
            const qint64 id = t.id == -1 ? f.otherFace : t.id == -2 ? f.face : t.id == -3 ? f.otherPerson : t.id;
            if (id > 0) {
                // Entity and id have to be in the same change; finding them spread over two
                // changes of the notice is not enough.
                const bool named = std::any_of(notice.begin(), notice.end(), [&](const CatalogChange &c) {
                    return c.entity == t.entity && c.ids.contains(id);
                });
                QVERIFY2(named, qPrintable(QStringLiteral("id %1").arg(id)));
            }
        }
        // Compares the whole list, so an extra label fails as well as a missing one, and an empty
        // list means that the photo must have no pending labels.
        QCOMPARE(journalled(f.photo), journal);
    }

    // The portable fields of a saved record go into the file through the one writer, which
    // reads the file again and finds what was written (the real ExifTool).
    void portableFieldsAreWrittenAndVerified()
    {
        // Uses the fixture's JPEG on disk, so a failure here can come from the ExifTool setup as
        // well as from the catalog code.
        const Fixture f = m_fixture;
        PhotoCatalogMetadata record = *catalog_edits::storedPhotoRecord(db(), f.photo);
        record.description = QStringLiteral("harbour");
        record.tags = {QStringLiteral("boats")};
        const catalog_edits::PhotoRecordEdit edit = catalog_edits::savePhotoRecord(db(), record);
        QVERIFY(edit.portableChanged);
        // Takes the record as the save returned it, so the file gets what the catalog now holds.
        const catalog_edits::WriteBackOutcome outcome = catalog_edits::writeBackPortable({edit.stored});
        QCOMPARE(outcome.attempted, 1);
        QCOMPARE(outcome.problems, 0);
        QCOMPARE(outcome.verified, 1);
        const auto written = outcome.byPath.value(f.photo);
        QVERIFY(written.readBack);
        // The description is checked twice, in what the writer read back and through a separate
        // read, so a faulty check inside the writer would not go unseen.
        QCOMPARE(written.readBack->description, QStringLiteral("harbour"));
        QCOMPARE(PhotoMetadataReader::read(f.photo).description, QStringLiteral("harbour"));

        // An exact date as the screens store it reaches the file and is verified there;
        // coordinates held as the location stay in the catalog and are not written.
        PhotoCatalogMetadata dated = edit.stored;
        // The dotted form has to arrive in the EXIF form: "1987.06.21" becomes "1987:06:21
        // 00:00:00", with midnight because no time is known. The 19 characters compared below are
        // exactly that date and time, so anything after the seconds is ignored.
        dated.approximateDate = QStringLiteral("1987.06.21");
        dated.location = QStringLiteral("[54, 5938/100, 0] N, [1, 3016/100, 0] W");
        const auto datedOutcome = catalog_edits::writeBackPortable({dated});
        QCOMPARE(datedOutcome.verified, 1);
        const PhotoMetadata reread = PhotoMetadataReader::read(f.photo);
        QCOMPARE(reread.dateTaken.left(19), QStringLiteral("1987:06:21 00:00:00"));
        // A tag that is not in the file gives an empty value here, so the comparison shows that
        // the coordinates were left out.
        QCOMPARE(reread.rawTags.value(QStringLiteral("XMP Location")), QString());

        // A file that cannot be written is a problem of the outcome, not an exception.
        PhotoCatalogMetadata missing(m_home->path(QStringLiteral("gone.jpg")));
        missing.description = QStringLiteral("x");
        // The path was never created under the test home. The failure has to show both in the
        // outcome's count and in its report, so a caller can rely on either.
        const auto failed = catalog_edits::writeBackPortable({missing});
        QCOMPARE(failed.problems, 1);
        QCOMPARE(failed.report.failed(), 1);
    }

    // Whether a save must write the file: only when what the writer puts into it differs.
    void portableWriteDiffersOnlyInTheWrittenForm_data()
    {
        QTest::addColumn<PhotoCatalogMetadata>("stored");
        QTest::addColumn<PhotoCatalogMetadata>("record");
        QTest::addColumn<bool>("differs");
        // The shared starting record. It has an exact date and a place name, so the rows below can
        // change each of them into a form that is not written.
        PhotoCatalogMetadata base(QStringLiteral("/photos/a.jpg"));
        base.tags = {QStringLiteral("picnic")};
        base.people = {QStringLiteral("Ann")};
        base.description = QStringLiteral("At the lake");
        base.approximateDate = QStringLiteral("1956-07-04");
        base.location = QStringLiteral("Evanston");
        // Applies a change to a copy of base, so a row differs only in the field it names and the
        // expected answer can be traced to that field.
        const auto with = [&](auto change) {
            PhotoCatalogMetadata record = base;
            change(record);
            return record;
        };
        QTest::newRow("same") << base << base << false;
        // With outer spaces and letter case ignored, both entries are the one tag "picnic" that is
        // already stored, so the file would receive the same list.
        QTest::newRow("spaces and letter case of a repeated tag") << base << with([](auto &r) {
            r.tags = {QStringLiteral(" picnic "), QStringLiteral("Picnic")};
        }) << false;
        // "1956.07.04" and "1956-07-04" are the same day and give the same text in the file.
        QTest::newRow("dotted form of the same date")
            << base << with([](auto &r) { r.approximateDate = QStringLiteral("1956.07.04"); }) << false;
        // Neither "c. 1956" nor "1957" is an exact day, so neither side has a date to write and
        // the change stays in the catalog.
        QTest::newRow("a year for an approximate date")
            << with([](auto &r) { r.approximateDate = QStringLiteral("c. 1956"); })
            << with([](auto &r) { r.approximateDate = QStringLiteral("1957"); }) << false;
        // Coordinates held as a location are not written, so they count the same as an empty
        // location.
        QTest::newRow("raw coordinates for no location")
            << with([](auto &r) { r.location.clear(); })
            << with([](auto &r) { r.location = QStringLiteral("[41, 52, 2103/100] N, [87, 37, 4021/100] W"); })
            << false;
        // Notes are kept in the catalog only and are no reason to touch the file.
        QTest::newRow("notes only") << base << with([](auto &r) { r.notes = QStringLiteral("x"); }) << false;
        QTest::newRow("another exact date")
            << base << with([](auto &r) { r.approximateDate = QStringLiteral("1956.07.05"); }) << true;
        QTest::newRow("a person") << base << with([](auto &r) { r.people.append(QStringLiteral("Bob")); }) << true;
        QTest::newRow("description") << base << with([](auto &r) { r.description = QStringLiteral("At sea"); }) << true;
        // A place name goes into the file together with other changes but does not cause a write
        // by itself, so this is false although the text differs.
        QTest::newRow("location alone") << base << with([](auto &r) { r.location = QStringLiteral("Chicago"); })
                                        << false;
    }
    void portableWriteDiffersOnlyInTheWrittenForm()
    {
        QFETCH(PhotoCatalogMetadata, stored);
        QFETCH(PhotoCatalogMetadata, record);
        QFETCH(bool, differs);
        QCOMPARE(catalog_edits::portableWriteDiffers(stored, record), differs);
    }

    // A location that is only coordinates stays in the catalog: the write-back leaves it out
    // of the file, whatever its form; a place name goes along.
    void writtenLocationLeavesCoordinatesOut_data()
    {
        // An empty expected value means that the location is left out of the file.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("written");
        QTest::newRow("plus sign") << "+33.86, 151.21" << QString();
        QTest::newRow("minus sign") << "-33.8688, 151.2093" << QString();
        // Degrees, minutes and seconds as fractions: 2103/100 is 21.03 seconds, so the latitude is
        // 41 + 52/60 + 21.03/3600, about 41.8725 degrees north.
        QTest::newRow("exif") << "[41, 52, 2103/100] N, [87, 37, 4021/100] W" << QString();
        QTest::newRow("degree marks") << "33° 52' S, 151° 12' E" << QString();
        // Holds digits and a comma but is not made up of coordinates alone, so it must be kept as
        // a place.
        QTest::newRow("place with numbers") << "Route 66, 12"
                                            << "Route 66, 12";
        // Two plain numbers, but 181 is beyond the largest longitude of 180, so they are no
        // coordinates and the text is kept.
        QTest::newRow("out of range") << "12, 181"
                                      << "12, 181";
        QTest::newRow("place") << "Evanston"
                               << "Evanston";
    }
    void writtenLocationLeavesCoordinatesOut()
    {
        QFETCH(QString, location);
        QFETCH(QString, written);
        // Only the record prepared for the writer is looked at, so no image is needed at this
        // path.
        PhotoCatalogMetadata record(QStringLiteral("/photos/a.jpg"));
        record.location = location;
        QCOMPARE(catalog_edits::writableRecord(record).location.text(), written);
    }

private:
    // The details of the photo's pending update; empty without one.
    QString pendingPhotoUpdate(const QString &path)
    {
        // Narrowed to photo updates because the seeded journal also holds a pending face entry
        // under "/p/a.jpg", and a search by key alone could return that one.
        return db()
            .scalar(QStringLiteral("SELECT details_json FROM sync_change_log WHERE processed = 0 AND "
                                   "entity_type = 'photo' AND operation = 'update' AND local_key = ?"),
                    {path})
            .toText();
    }

    // The rows an edit of many photos journals, for cases where the journal already holds
    // entries of every kind; "refused": the record of that photo cannot be written.
    void manyPhotoJournalCases()
    {
        // Shared by two data functions. It is not a slot, so QTest does not run it as a test.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("generated");
        QTest::addColumn<QString>("refused");
        // Neither path is in the seeded journal, so both entries are new.
        QTest::newRow("new photos") << QStringList{"/p/n1.jpg", "/p/n2.jpg"} << 0 << QString();
        // One photo with a single pending edit and one with two, which also tests which of the two
        // is merged into.
        QTest::newRow("merged into pending edits") << QStringList{"/p/a.jpg", "/p/b.jpg"} << 0 << QString();
        // Here the key is found but the entry is processed (c), is a create (d), or the key
        // differs in letter case (e), so each photo needs an entry of its own.
        QTest::newRow("processed and other entries left alone")
            << QStringList{"/p/c.jpg", "/p/d.jpg", "/p/e.jpg"} << 0 << QString();
        // 3 named and 1200 generated paths make 1203 keys, 602 of them with a pending photo edit:
        // "/p/a.jpg", "/p/b.jpg" and 600 generated ones. Entries found in a later portion must be
        // merged just like those in the first.
        QTest::newRow("more photos than one read's keys")
            << QStringList{"/p/a.jpg", "/p/n1.jpg", "/p/b.jpg"} << 1200 << QString();
        // The refused photo is second in the list, with others before and after it, so work
        // already done for the first one has to be undone as well.
        QTest::newRow("a photo that cannot be journalled")
            << QStringList{"/p/a.jpg", "/p/n1.jpg", "/p/b.jpg"} << 600 << QStringLiteral("/p/n1.jpg");
    }

private slots:
    // Confirming faces across many photos journals each photo as confirming them and then
    // journalling the photos one by one would, inside the confirmation's transaction; a
    // photo that cannot be journalled rolls back the whole confirmation.
    void confirmingFacesJournalsAsPhotoByPhoto_data() { manyPhotoJournalCases(); }
    void confirmingFacesJournalsAsPhotoByPhoto()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, generated);
        QFETCH(QString, refused);
        // The reference run and the real run happen one after the other, and the dumps include the
        // stored times. A running clock would make them differ although both edits are right.
        Clock::setForTesting([] { return qint64(1'700'000'000'123'456); });
        const QStringList extra = generatedPaths(generated);
        paths += extra;
        QList<catalog_edits::FaceRef> faces;
        // Adds one unnamed face for each photo. This happens before the first dump, so only the
        // confirmation itself shows up as a difference.
        for (const QString &path : std::as_const(paths))
            faces.append({db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index) "
                                                        "VALUES (?, 0)"),
                                         {path}),
                          path});
        // Comes before the dump below, since seeding writes to the journal itself.
        seedJournal(db(), extra, refused);
        catalog_edits::ConfirmFaceOptions options;
        options.journalFields = {QStringLiteral("People"), QStringLiteral("Faces")};
        const QStringList before = dump(db());

        // A refused case ends here, as there is no successful run to compare with. The dump must
        // match in all tables: neither the names of the faces nor the journal entries of the other
        // photos may stay.
        if (!refused.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::exception,
                                     catalog_edits::confirmFaces(db(), faces, QStringLiteral("Cy"), options));
            QCOMPARE(dump(db()), before);
            return;
        }
        // The expected rows: the same confirmation without labels, which leaves the journal alone,
        // followed by one queued change for each photo. Both use txn, so the rollback removes them
        // together and the real run starts from the same rows.
        const QStringList expected = dumpAfter(db(), [&](SqlExecutor &txn) {
            catalog_edits::ConfirmFaceOptions unjournalled = options;
            unjournalled.journalFields.clear();
            const catalog_edits::FaceEdit edit = catalog_edits::confirmFaces(txn, faces, QStringLiteral("Cy"),
                                                                             unjournalled);
            // Follows the order of paths that the edit reports; the order in which entries are
            // added can show in the dump, which is sorted by rowid.
            for (const QString &path : edit.photoPaths)
                SyncService(txn).queueLocalChange(options.journalFields, path);
        });
        // Makes sure that the reference run left nothing behind. Otherwise the real edit would
        // start from another state and the comparison would mean nothing.
        QCOMPARE(dump(db()), before);
        catalog_edits::confirmFaces(db(), faces, QStringLiteral("Cy"), options);
        QCOMPARE(dump(db()), expected);
        // Two runs that both did nothing would also be equal, so the edit must have changed
        // something.
        QVERIFY(dump(db()) != before);
        // Searched with its quotes, so the label must stand in the JSON as a complete string and
        // not as part of a longer word.
        QVERIFY(pendingPhotoUpdate(paths.first()).contains(QStringLiteral("\"People\"")));
    }

    // The same for a location given to a group of photos (a photo may come twice).
    void locationSaveJournalsAsPhotoByPhoto_data()
    {
        manyPhotoJournalCases();
        // The photo comes first and last with another one between, so the batch must end up with
        // the same rows as queueing the label for it twice.
        QTest::newRow("a photo twice") << QStringList{"/p/n1.jpg", "/p/a.jpg", "/p/n1.jpg"} << 0 << QString();
    }
    void locationSaveJournalsAsPhotoByPhoto()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, generated);
        QFETCH(QString, refused);
        // Fixed for both runs, because the dumps compared below contain the stored times.
        Clock::setForTesting([] { return qint64(1'700'000'000'123'456); });
        const QStringList extra = generatedPaths(generated);
        paths += extra;
        QList<PhotoCatalogMetadata> records;
        // A repeated path gives a repeated record: duplicates are passed on to the edit and not
        // filtered out here.
        for (const QString &path : std::as_const(paths)) {
            PhotoCatalogMetadata record(path);
            record.location = QStringLiteral("Kiel");
            records.append(record);
        }
        seedJournal(db(), extra, refused);
        const QStringList before = dump(db());

        // When one photo cannot be journalled, the locations of the whole group must go back with
        // the journal entries.
        if (!refused.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::savePhotoLocations(db(), records));
            QCOMPARE(dump(db()), before);
            return;
        }
        // Saves the records in one batch and then queues the label record by record. A photo
        // listed twice is therefore queued twice, which sets the result the edit has to match.
        const QStringList expected = dumpAfter(db(), [&](SqlExecutor &txn) {
            PhotoMetadataStore(txn).savePhotoCatalogMetadataBatch(records);
            for (const PhotoCatalogMetadata &record : std::as_const(records))
                SyncService(txn).queueLocalChange({QStringLiteral("Location")}, record.filePath);
        });
        QCOMPARE(dump(db()), before);
        catalog_edits::savePhotoLocations(db(), records);
        QCOMPARE(dump(db()), expected);
        QVERIFY(dump(db()) != before);
        // The pending update must exist for the first path also where only a processed edit or an
        // entry of another kind was there before.
        QVERIFY(pendingPhotoUpdate(paths.first()).contains(QStringLiteral("\"Location\"")));
    }

    // A batch journals every photo with the declared labels once its records and placement
    // are saved; a photo whose entry fails is skipped, the others are journalled; a label
    // no column declares is refused before anything is written.
    void batchEditJournalsEveryPhotoAfterItsSave()
    {
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths.append(QStringLiteral("/batch/p%1.jpg").arg(i));
        // Gets null for a photo without a stored record and then starts a new one. Where a record
        // exists it is copied, so fields the batch does not set are kept.
        const auto build = [](const QString &path, const PhotoCatalogMetadata *stored) {
            PhotoCatalogMetadata record = stored ? *stored : PhotoCatalogMetadata(path);
            record.tags = {QStringLiteral("Family")};
            record.location = QStringLiteral("Cocoa Beach");
            return record;
        };
        // The labels name the two fields that build sets, Location and Tags.
        catalog_edits::BatchPhotoEditOptions options;
        options.journalFields = {QStringLiteral("Location"), QStringLiteral("Tags")};
        // The lambda called on the spot adds "Faces" to a copy, so options itself stays valid for
        // the real run below.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::saveBatchPhotoEdits(db(), paths, build, [&] {
                                     auto wrong = options;
                                     wrong.journalFields.append(QStringLiteral("Faces"));
                                     return wrong;
                                 }()));
        // The labels have to be checked before the first save: a later check would leave a record
        // for this photo.
        QVERIFY(!db().photoMetadata().findPhotoCatalogMetadata(paths.first()));

        // Refuses the journal entry of the middle photo only, so a batch that stopped at the
        // failure would miss the third photo. This differs from confirming faces, where one
        // refused photo undoes everything.
        db().execute(QStringLiteral("CREATE TRIGGER fail_journal BEFORE INSERT ON sync_change_log "
                                    "WHEN NEW.local_key = '%1' BEGIN SELECT RAISE(ABORT, 'no room'); END")
                         .arg(paths.at(1)));
        // The lookup returns the same coordinates for any name, so the result does not depend on a
        // real place search.
        options.placement = catalog_edits::BatchPlacement{QStringLiteral("Cocoa Beach"),
                                                          [](const QString &) {
                                                              return MapCoordinates{28.32, -80.6076};
                                                          },
                                                          1};
        QList<int> progress;
        // Collects the reported counts. The captured list must outlive the batch call, as it does
        // here.
        options.onProgress = [&progress](int saved) { progress.append(saved); };
        const QList<PhotoCatalogMetadata> records = catalog_edits::saveBatchPhotoEdits(db(), paths, build, options);
        // All three records come back, including that of the photo whose journal entry is refused.
        QCOMPARE(records.size(), 3);
        // The number is the count of photos saved so far, and the three photos are reported in one
        // call.
        QCOMPARE(progress, QList<int>{3});
        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata(paths.last()).tags,
                 QStringList{QStringLiteral("Family")});
        QCOMPARE(journalled(paths.first()), (QStringList{QStringLiteral("Location"), QStringLiteral("Tags")}));
        // The record of this photo was saved all the same; only its journal entry is missing.
        QVERIFY(journalled(paths.at(1)).isEmpty());
        QCOMPARE(journalled(paths.last()), (QStringList{QStringLiteral("Location"), QStringLiteral("Tags")}));
        // All three paths are confirmed, in the order given, the one without a journal entry too:
        // the confirmation does not depend on the journal.
        QCOMPARE(json::stringList(*db().getSetting(QStringLiteral("photo_confirmed_location_paths"))), paths);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for posted events and QImage. The moc
// file has to be included after the class, because a Q_OBJECT class defined in a .cpp file has its
// generated code compiled there.
QTEST_GUILESS_MAIN(TestCatalogEdits)
#include "tst_catalog_edits.moc"
