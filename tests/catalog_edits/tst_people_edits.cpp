/*
 * Checks the edits that concern people in photos: renaming and merging names, moving, confirming
 * and rejecting faces, linking names to the family tree, and the home profile. Two photos with
 * faces, people lists and a tree link are written before each test, and a listener collects the
 * change notices. The main test runs an edit twice on the same rows, first with a trigger refusing
 * one of its writes, then without it. The first run must leave the database dump equal and
 * announce nothing; the second must store the result and announce it once, with the expected keys.
 */
#include "catalog_edits/face_edits.h"
#include "catalog_edits/home_profile_edits.h"
#include "catalog_edits/people_edits.h"
#include "catalog_edits/photo_edits.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "edit_checks.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>

namespace {

// The rows the people edits start from: two photos, "Ann" confirmed on each, an unconfirmed
// face on each, and "Ann" linked to a tree person.
struct Fixture {
    QString photoA;          // people "Ann", "Bob"
    QString photoB;          // people "Ann"
    qint64 annOnA = 0;       // confirmed "Ann"
    qint64 annOnB = 0;       // confirmed "Ann"
    qint64 unconfirmedA = 0; // rejected for "Ann"
    qint64 unconfirmedB = 0; // rejected for "Ann"
    qint64 person = 0;       // the tree person "Ann" links to
    qint64 otherPerson = 0;
};

using Edit = std::function<void(SqlExecutor &, const Fixture &)>;

// An entity the notice must name, with a key it must carry ("A" and "B" stand for the
// photos' paths).
struct Touched {
    CatalogEntity entity;
    QString key; // empty: only the entity
};
using TouchedList = QList<Touched>;

} // namespace

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(TouchedList)

class TestPeopleEdits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Filled by the listener that init attaches; holds the notices of the running test.
    QList<CatalogChanges> m_notices;
    QMetaObject::Connection m_connection;
    Fixture m_fixture;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    void deliver() { QCoreApplication::sendPostedEvents(); }

    // Written with plain SQL, so adding a face does not touch the photo's people list. An empty
    // name makes an unconfirmed face that relies on the table's defaults; a name makes a confirmed
    // one. Returns the id of the new row.
    qint64 addFace(const QString &photo, int index, const QString &name)
    {
        if (name.isEmpty())
            return db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index) VALUES (?, ?)"),
                                  {photo, index});
        return db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, "
                                             "confirmed, review_status) VALUES (?, ?, ?, 1, 'identified')"),
                              {photo, index, name});
    }

    // Needs m_home to exist already, as the photo paths lie inside it.
    Fixture makeFixture()
    {
        Fixture f;
        f.photoA = m_home->path(QStringLiteral("a.jpg"));
        f.photoB = m_home->path(QStringLiteral("b.jpg"));
        PhotoCatalogMetadata a(f.photoA);
        // Bob is on the list of the first photo without a face. Merging Ann into Bob therefore
        // meets a list that holds both names.
        a.people = {QStringLiteral("Ann"), QStringLiteral("Bob")};
        // Kept to show that a rename rewrites the people and leaves the other metadata of the
        // photo alone.
        a.description = QStringLiteral("harbour");
        db().photoMetadata().savePhotoCatalogMetadata(a);
        PhotoCatalogMetadata b(f.photoB);
        b.people = {QStringLiteral("Ann")};
        db().photoMetadata().savePhotoCatalogMetadata(b);
        f.annOnA = addFace(f.photoA, 0, QStringLiteral("Ann"));
        f.unconfirmedA = addFace(f.photoA, 1, QString());
        f.annOnB = addFace(f.photoB, 0, QStringLiteral("Ann"));
        f.unconfirmedB = addFace(f.photoB, 1, QString());
        FaceStore faces(db());
        // These two rows are the count of 2 that the last test expects to find unchanged.
        faces.rejectFaceMatch(f.unconfirmedA, QStringLiteral("Ann"));
        faces.rejectFaceMatch(f.unconfirmedB, QStringLiteral("Ann"));
        FamilyPerson person;
        person.firstName = QStringLiteral("Ann");
        f.person = db().familyTree().insertFamilyPerson(person);
        person.firstName = QStringLiteral("Cy");
        f.otherPerson = db().familyTree().insertFamilyPerson(person);
        PhotoPersonNameStore(db()).setFamilyTreeLinkForPhotoPerson(f.person, QStringLiteral("Ann"));
        return f;
    }

    // The id has to belong to an existing face: the result is dereferenced without a check. The
    // same holds for the path given to people() below.
    QString faceName(qint64 id) { return FaceStore(db()).faceNameAndPhoto(id)->first; }
    QStringList people(const QString &path) { return catalog_edits::storedPhotoRecord(db(), path)->people; }
    qint64 rejections()
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM person_match_rejections")).integer();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fixture = makeFixture();
        // Delivers the notices of the fixture while nothing here listens, so that the single
        // notice expected later is the edit's own.
        deliver();
        m_notices.clear();
        m_connection = connect(&db().changes(), &CatalogChangeNotifier::changed, this,
                               [this](const CatalogChanges &changes) { m_notices.append(changes); });
    }
    void cleanup()
    {
        disconnect(m_connection);
        // Empties the event queue after the listener is detached and while the database is still
        // there.
        deliver();
        m_home.reset();
    }

    // Each edit is one transaction: a write failing part-way (after others of the edit have
    // been made) leaves every table as it was and announces nothing; made in full, it is
    // announced once with what it changed.
    void editIsOneTransaction_data()
    {
        using E = CatalogEntity;
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("failingWrite"); // "<INSERT|UPDATE|DELETE> <table>"
        QTest::addColumn<QString>("failWhen");     // the trigger's condition ("%A", "%B": the photos' paths)
        QTest::addColumn<TouchedList>("touched");

        // The new name is trimmed, and it takes the old one's place in the list: Ann, Bob becomes
        // Annie, Bob. The trigger refuses the people list of the second photo, so the renamed
        // faces have to go back too. Both photos have a metadata row already; the test relies on
        // the save being an INSERT statement even then.
        QTest::newRow("rename a photo person: faces first, then the people lists")
            << Edit([this](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::renamePhotoPerson(db, QStringLiteral("Ann"), QStringLiteral("  Annie "));
                   QCOMPARE(faceName(f.annOnA), QStringLiteral("Annie"));
                   QCOMPARE(faceName(f.annOnB), QStringLiteral("Annie"));
                   QCOMPARE(people(f.photoA), (QStringList{"Annie", "Bob"}));
                   QCOMPARE(people(f.photoB), QStringList{"Annie"});
                   QCOMPARE(catalog_edits::storedPhotoRecord(db, f.photoA)->description, QStringLiteral("harbour"));
                   // The old name's tree link stays.
                   QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("Ann")),
                            std::optional<qint64>(f.person));
               })
            << "INSERT photo_catalog_metadata"
            << "NEW.file_path = '%B'"
            << TouchedList{{E::Face, "A"}, {E::Face, "B"}, {E::PhotoMetadata, "A"}, {E::PhotoMetadata, "B"}};
        // The first list, Ann and Bob, would become Bob twice if the name were merely replaced; it
        // must end with one. The second list goes from Ann to Bob.
        QTest::newRow("merge a photo person into another: each name once per list")
            << Edit([this](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::mergePhotoPerson(db, QStringLiteral("Ann"), QStringLiteral("Bob"));
                   QCOMPARE(faceName(f.annOnA), QStringLiteral("Bob"));
                   QCOMPARE(faceName(f.annOnB), QStringLiteral("Bob"));
                   QCOMPARE(people(f.photoA), QStringList{"Bob"});
                   QCOMPARE(people(f.photoB), QStringList{"Bob"});
               })
            << "INSERT photo_catalog_metadata"
            << "NEW.file_path = '%A'" << TouchedList{{E::Face, "A"}, {E::PhotoMetadata, "A"}, {E::PhotoMetadata, "B"}};
        // Ann leaves the first photo's list because her face there was moved, and the trimmed "Cy"
        // joins at the end: Ann, Bob becomes Bob, Cy. Her face on the second photo keeps her on
        // that list.
        QTest::newRow("move a confirmed face to another person: the photo's people follow")
            << Edit([this](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::reassignConfirmedFace(db, f.annOnA, QStringLiteral(" Cy "));
                   QCOMPARE(faceName(f.annOnA), QStringLiteral("Cy"));
                   QCOMPARE(people(f.photoA), (QStringList{"Bob", "Cy"}));
                   QCOMPARE(people(f.photoB), QStringList{"Ann"});
               })
            << "INSERT photo_catalog_metadata"
            << "1" << TouchedList{{E::Face, "A"}, {E::PhotoMetadata, "A"}};
        // The link stored for "Ann" has to give way to the one for "ann"; the count ignores case
        // and would be 2 if both stayed. The notice carries the trimmed name in the case it was
        // given.
        QTest::newRow("link a photo person name to the tree, replacing its link in any case")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::linkPhotoNameToTree(db, QStringLiteral(" ann "), f.otherPerson);
                   QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM photo_person_family_links "
                                                     "WHERE person_name = 'ann' COLLATE NOCASE"))
                                .integer(),
                            1);
                   QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("Ann")),
                            std::optional<qint64>(f.otherPerson));
               })
            << "INSERT photo_person_family_links"
            << "1" << TouchedList{{E::PersonName, "ann"}};
        // "ANN " finds the stored "Ann" after trimming and ignoring case. Here the notice names
        // the stored spelling, not the one passed in.
        QTest::newRow("unlink a photo person name from the tree, in any case") << Edit([](SqlExecutor &db,
                                                                                          const Fixture &) {
            catalog_edits::unlinkPhotoNameFromTree(db, QStringLiteral("ANN "));
            QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("Ann")), std::nullopt);
        }) << "DELETE photo_person_family_links"
                                                                               << "1"
                                                                               << TouchedList{{E::PersonName, "Ann"}};
        // The first unconfirmed face has the lowest id, so the condition lets its rejection pass
        // and refuses the second. The row expects a Face entity in the notice without asking for a
        // key.
        QTest::newRow("not this person: every face rejected or none")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::rejectFaceMatches(db, {f.unconfirmedA, f.unconfirmedB}, QStringLiteral(" Cy "));
                   QCOMPARE(FaceStore(db).getRejectedFaceIdsForPerson(QStringLiteral("Cy")),
                            (QSet<qint64>{f.unconfirmedA, f.unconfirmedB}));
               })
            << "INSERT person_match_rejections"
            << "NEW.person_name = 'Cy' AND NEW.face_id <> (SELECT MIN(id) FROM "
               "photo_faces WHERE confirmed = 0)"
            << TouchedList{{E::Face, {}}};
        // Clearing is limited to the confirmed face: the rejection on the other photo stays. Ann
        // is already among the people of the second photo and must not be added again.
        QTest::newRow("confirm a match: the face is confirmed and its rejection goes")
            << Edit([this](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::ConfirmFaceOptions options;
                   options.clearRejections = true;
                   catalog_edits::confirmFaces(db, {{f.unconfirmedB, f.photoB}}, QStringLiteral("Ann"), options);
                   QCOMPARE(faceName(f.unconfirmedB), QStringLiteral("Ann"));
                   QCOMPARE(FaceStore(db).getRejectedFaceIdsForPerson(QStringLiteral("Ann")),
                            QSet<qint64>{f.unconfirmedA});
                   QCOMPARE(people(f.photoB), QStringList{"Ann"});
               })
            << "DELETE person_match_rejections"
            << "1" << TouchedList{{E::Face, "B"}};
        // The condition refuses the tagline alone, so a name written before it would have to be
        // undone.
        QTest::newRow("save the home profile: the name and the tagline together")
            << Edit([](SqlExecutor &db, const Fixture &) {
                   catalog_edits::saveHomeProfile(db, QStringLiteral("Ada Lind"), QStringLiteral("Keeper of things"));
                   QCOMPARE(DatabaseHelper::getSetting(db, QStringLiteral("home_profile_name")),
                            std::optional<QString>(QStringLiteral("Ada Lind")));
                   QCOMPARE(DatabaseHelper::getSetting(db, QStringLiteral("home_profile_tagline")),
                            std::optional<QString>(QStringLiteral("Keeper of things")));
               })
            << "INSERT app_settings"
            << "NEW.setting_key = 'home_profile_tagline'"
            << TouchedList{{E::Setting, "home_profile_name"}, {E::Setting, "home_profile_tagline"}};
        QTest::newRow("set the home profile photo") << Edit([](SqlExecutor &db, const Fixture &f) {
            catalog_edits::setHomeProfilePhoto(db, f.photoA);
            QCOMPARE(DatabaseHelper::getSetting(db, QStringLiteral("home_profile_photo_path")),
                     std::optional<QString>(f.photoA));
        }) << "INSERT app_settings"
                                                    << "1" << TouchedList{{E::Setting, "home_profile_photo_path"}};
    }
    void editIsOneTransaction()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, failingWrite);
        QFETCH(QString, failWhen);
        QFETCH(TouchedList, touched);
        const Fixture f = m_fixture;
        // The paths are not known when the table is built, since the _data function runs before
        // init makes the home. The rows hold %A and %B instead, replaced here with the paths of
        // the running test.
        const auto withPaths = [&](QString text) {
            return text.replace(QStringLiteral("%A"), f.photoA).replace(QStringLiteral("%B"), f.photoB);
        };
        const QStringList before = dump(db());

        const QString op = failingWrite.section(u' ', 0, 0);
        const QString table = failingWrite.section(u' ', 1, 1);
        // The rows give a bare condition, so WHEN is put in front; "1" is true for any row and
        // refuses the statement outright. "NEW.file_path = '%B'" ends up naming the path of b.jpg.
        const bool failed = failsWhileRefused(db(), op, table, QStringLiteral("WHEN ") + withPaths(failWhen),
                                              [&] { edit(db(), f); });
        QVERIFY2(failed, "the trigger did not meet the edit's statement");
        QCOMPARE(dump(db()), before);
        // Delivered first, so that an empty list means that nothing was announced and not that a
        // notice is still waiting.
        deliver();
        QVERIFY(m_notices.isEmpty());

        edit(db(), f);
        // The rows check their results inside the edit, and a failed comparison leaves just that
        // lambda. Without this test the function would go on to the notices.
        if (QTest::currentTestFailed())
            return;
        deliver();
        QCOMPARE(m_notices.size(), 1);
        const CatalogChanges notice = m_notices.first();
        for (const Touched &t : touched) {
            QVERIFY2(touches(notice, t.entity), qPrintable(QStringLiteral("entity %1").arg(int(t.entity))));
            if (!t.key.isEmpty()) {
                // "A" turns into %A and then into the path of a.jpg; a key such as "ann" passes
                // through unchanged.
                const QString key = withPaths(t.key == QLatin1String("A")   ? QStringLiteral("%A")
                                              : t.key == QLatin1String("B") ? QStringLiteral("%B")
                                                                            : t.key);
                QVERIFY2(touchedKeys(notice, t.entity).contains(key), qPrintable(key));
            }
        }
    }

    // A blank new name is refused before anything is written; a blank or unknown face move
    // changes nothing.
    void blankNamesChangeNothing()
    {
        const Fixture f = m_fixture;
        const QStringList before = dump(db());
        // Names of spaces alone count as blank, and both calls throw.
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 catalog_edits::renamePhotoPerson(db(), QStringLiteral("Ann"), QStringLiteral("  ")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 catalog_edits::linkPhotoNameToTree(db(), QStringLiteral(" "), f.person));
        // Moving a face behaves differently from renaming: a blank name or an id without a face is
        // passed over without an exception.
        catalog_edits::reassignConfirmedFace(db(), f.annOnA, QStringLiteral(" "));
        catalog_edits::reassignConfirmedFace(db(), 99999, QStringLiteral("Cy"));
        QCOMPARE(dump(db()), before);
        QCOMPARE(rejections(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPeopleEdits)
#include "tst_people_edits.moc"
