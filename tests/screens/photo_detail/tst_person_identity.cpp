/*
 * Checks how a typed or suggested name becomes a person, how that choice is written to the
 * catalog, and how the people on a photo are listed. The candidate tests run in memory on a small
 * made-up family in which aliases and display names clash on purpose. The write test uses a real
 * database in a temporary home and applies several choices to the same face in turn, so each of
 * its checks builds on the rows left by the one before. The last two tests feed plain inputs to
 * the functions that merge names into entries and pick a face picture for each.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "screens/photo_detail/people_identity_entries.h"
#include "screens/photo_detail/person_identity.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// The id is set by hand, so these people exist only in memory and can be matched with alias ids
// without a database.
FamilyPerson treePerson(qint64 id, const QString &first, const QString &last, const QString &born = {},
                        const QString &birthName = {})
{
    FamilyPerson person;
    person.id = id;
    person.firstName = first;
    person.lastName = last;
    person.birthDate = born;
    person.birthName = birthName;
    return person;
}

// Aliases map a label to a person id. Two of them are traps: "Ann Smith" points to Walter (1)
// although person 3 has that very name, and "Ghost" points to 99, which nobody has.
PersonIdentityCandidates::Loaded world()
{
    PersonIdentityCandidates::Loaded loaded;
    loaded.aliases = {{QStringLiteral("dad"), 1},
                      {QStringLiteral("Grandma"), 2},
                      {QStringLiteral("Ann Smith"), 1},
                      {QStringLiteral("Ghost"), 99}};
    // The people are not in id order, so code that took an id for a list position would find the
    // wrong person.
    loaded.people = {treePerson(2, QStringLiteral("Rose"), QStringLiteral("Lind"), QStringLiteral("1931-02-01")),
                     treePerson(3, QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("1931-05-05")),
                     treePerson(1, QStringLiteral("Walter"), QStringLiteral("Smith"), QStringLiteral("1929"),
                                QStringLiteral("Walther Schmidt"))};
    return loaded;
}

} // namespace

class TestPersonIdentity : public QObject {
    Q_OBJECT

private slots:
    // The lookup tries aliases first and display names after them, ignoring case and outer blanks.
    void aliasWinsAndDecides()
    {
        const PersonIdentityCandidates candidates(world(), {}, {});
        // The blanks are trimmed and the case ignored, so this meets the alias "dad", which
        // belongs to person 1.
        QCOMPARE(candidates.familyForName(QStringLiteral("  DAD "))->id, std::optional<qint64>(1));
        // "Ann Smith" is an alias of Walter and the display name of Ann: the alias wins.
        QCOMPARE(candidates.familyForName(QStringLiteral("ann smith"))->id, std::optional<qint64>(1));
        // An alias whose person is unknown ends the search.
        QVERIFY(!candidates.familyForName(QStringLiteral("ghost")));
        // No alias has this name, so the display name decides.
        QCOMPARE(candidates.familyForName(QStringLiteral("Rose Lind"))->id, std::optional<qint64>(2));
        QVERIFY(!candidates.familyForName(QStringLiteral("  ")));
    }

    // A selection holds the name to show, the family person's id if there is one, and the label to
    // keep for the name.
    void enterReturnsTheStoredAliasOrTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("treeOnly");
        QTest::addColumn<std::optional<PersonIdentitySelection>>("selection");
        // The label comes back as the alias is stored, "dad", and not as typed, while the shown
        // name is Walter's own.
        QTest::newRow("alias with blanks")
            << " Dad " << false << std::optional(PersonIdentitySelection{"Walter Smith", 1, "dad"});
        QTest::newRow("alias over a display name")
            << "ann smith" << false << std::optional(PersonIdentitySelection{"Walter Smith", 1, "Ann Smith"});
        // With no alias, both the name and the label take the spelling of the family tree.
        QTest::newRow("display name") << "ROSE LIND" << false
                                      << std::optional(PersonIdentitySelection{"Rose Lind", 2, "Rose Lind"});
        // A name nobody has is accepted as a new person: trimmed, without an id, and with the text
        // as its own label.
        QTest::newRow("new person") << "  Bunty " << false
                                    << std::optional(PersonIdentitySelection{"Bunty", {}, "Bunty"});
        // The same text gives nothing here, since linking to the tree needs a person who is in it.
        QTest::newRow("tree only, no exact match") << "Bunty" << true << std::optional<PersonIdentitySelection>();
        QTest::newRow("blank") << "   " << false << std::optional<PersonIdentitySelection>();
    }
    // The typed text goes in through setFieldText() first; submitFreeText() then works on that
    // text and takes no argument.
    void enterReturnsTheStoredAliasOrTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, treeOnly);
        QFETCH(std::optional<PersonIdentitySelection>, selection);
        PersonIdentityOptions options;
        options.familyTreeOnly = treeOnly;
        PersonIdentityCandidates candidates(world(), {}, options);
        candidates.setFieldText(typed);
        QCOMPARE(candidates.submitFreeText(), selection);
    }

    // The three lists follow the same query but match it differently: the tree list word by word,
    // the alias list as one piece of text, and the photo names as what is left after known people
    // are taken out.
    void candidateLists()
    {
        PersonIdentityCandidates candidates(world(),
                                            {QStringLiteral(" Smithy "), QStringLiteral("dad"),
                                             QStringLiteral("Smithy"), QStringLiteral("Bo")},
                                            {});
        // Only Ann has both words: Walter Smith was born in 1929, and Rose was born in 1931 but is
        // a Lind.
        candidates.setFieldText(QStringLiteral("smith 1931"));
        // Tree people by words in any order over name, birth name and life span.
        QCOMPARE(candidates.treeCandidates().size(), 1);
        QCOMPARE(candidates.treeCandidates().first().displayName(), QStringLiteral("Ann Smith"));
        QVERIFY(candidates.aliasCandidates().isEmpty()); // aliases match the whole query
        candidates.setFieldText(QStringLiteral("smith"));
        // "Ann Smith" is the one alias containing the query, while the tree list finds both Ann
        // and Walter.
        QCOMPARE(candidates.aliasCandidates().size(), 1);
        QCOMPARE(candidates.treeCandidates().size(), 2);
        // Photo names: trimmed, once, and never one that names a tree person.
        QCOMPARE(candidates.photoNameCandidates(), QStringList{QStringLiteral("Smithy")});
        // "Schmidt" occurs only in Walter's birth name, so this shows that birth names are
        // searched while the current name is displayed.
        candidates.setFieldText(QStringLiteral("schmidt"));
        QCOMPARE(candidates.treeCandidates().first().displayName(), QStringLiteral("Walter Smith"));
        // A blank query lists nobody, rather than everybody.
        candidates.setFieldText(QStringLiteral("  "));
        QVERIFY(candidates.queryIsEmpty() && candidates.treeCandidates().isEmpty());

        // "Smithy" matches the query, so the empty list can only come from the tree-only option.
        PersonIdentityOptions treeOnly;
        treeOnly.familyTreeOnly = true;
        PersonIdentityCandidates linking(world(), {QStringLiteral("Smithy")}, treeOnly);
        linking.setFieldText(QStringLiteral("smith"));
        QVERIFY(linking.photoNameCandidates().isEmpty());
    }

    // A recognised name goes through the same alias lookup as typed text, so the card can show a
    // different name from the one recognised.
    void suggestionCard()
    {
        PersonIdentityOptions options;
        options.recognitionSuggestion = QStringLiteral(" Grandma ");
        const PersonIdentityCandidates aliased(world(), {}, options);
        QVERIFY(aliased.hasSuggestion());
        QCOMPARE(aliased.suggestionShownName(), QStringLiteral("Rose Lind"));
        // The shown name is the tree person's, while the label keeps the trimmed alias that led
        // there.
        QCOMPARE(aliased.suggestionSelection(), (PersonIdentitySelection{"Rose Lind", 2, "Grandma"}));
        // A name unknown to aliases and tree is still offered, as a plain name without an id.
        options.recognitionSuggestion = QStringLiteral("Pip");
        const PersonIdentityCandidates plain(world(), {}, options);
        QCOMPARE(plain.suggestionSelection(), (PersonIdentitySelection{"Pip", {}, "Pip"}));
        // A blank suggestion counts as none, so no card would appear.
        options.recognitionSuggestion = QStringLiteral(" ");
        QVERIFY(!PersonIdentityCandidates(world(), {}, options).hasSuggestion());
    }

    // Applying an identity confirms the face and updates the people of its photo; with a family
    // person it also stores an alias and links the person to the photo. The other fields of the
    // record must survive.
    void applyToFaceWritesThePeopleListAlone()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString path = home.path(QStringLiteral("p.jpg"));
        PhotoCatalogMetadata record(path);
        // The blank and the repeated "Ann" are there to be dropped when the list is rewritten.
        record.people = {QStringLiteral("Ann"), QStringLiteral(" "), QStringLiteral("Ann"), QStringLiteral("Bob")};
        record.notes = QStringLiteral("keep me");
        db.photoMetadata().savePhotoCatalogMetadata(record);
        DetectedFaceRecord face;
        face.photoFilePath = path;
        FaceScanStore(db).replaceFacesForPhotos({path}, {face});
        // The face is read back because applyToFace() needs the id that storing gave it.
        face = db.faces().getFacesForPhotoPaths({path}).first();

        person_identity::applyToFace(db, face, {QStringLiteral("ann"), std::nullopt, QStringLiteral("ann")});
        PhotoCatalogMetadata stored = db.photoMetadata().getPhotoCatalogMetadata(path);
        // This list tells names apart by case, so "ann" is added beside "Ann".
        QCOMPARE(stored.people, (QStringList{"Ann", "Bob", "ann"}));
        QCOMPARE(stored.notes, QStringLiteral("keep me"));
        QCOMPARE(db.faces().getConfirmedFaces().first().personName, QStringLiteral("ann"));

        // A tree person links the photo; a label differing only in case is one alias.
        FamilyPerson cy;
        cy.firstName = QStringLiteral("Cy");
        const qint64 id = db.familyTree().insertFamilyPerson(cy);
        // The name "Cy" and the label "cy" would be two aliases if case counted; only "Cy" is
        // kept.
        person_identity::applyToFace(db, face, {QStringLiteral("Cy"), id, QStringLiteral("cy")});
        QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(path).people, (QStringList{"Ann", "Bob", "ann", "Cy"}));
        QCOMPARE(db.photoPersonNames().getPhotoPersonAliasesForFamilyPerson(id), QStringList{QStringLiteral("Cy")});
        QCOMPARE(db.personLinks().getFamilyPeopleForPhoto(path).size(), 1);
        // A label that really differs becomes a second alias of the same person, and the first one
        // stays.
        person_identity::applyToFace(db, face, {QStringLiteral("Cy"), id, QStringLiteral("Pops")});
        QCOMPARE(db.photoPersonNames().getPhotoPersonAliasesForFamilyPerson(id), (QStringList{"Cy", "Pops"}));

        // A photo without a record gets one with just its path and people.
        const QString bare = home.path(QStringLiteral("bare.jpg"));
        DetectedFaceRecord other;
        other.photoFilePath = bare;
        FaceScanStore(db).replaceFacesForPhotos({bare}, {other});
        other = db.faces().getFacesForPhotoPaths({bare}).first();
        person_identity::applyToFace(db, other, {QStringLiteral("Dee"), std::nullopt, QStringLiteral("Dee")});
        const PhotoCatalogMetadata created = db.photoMetadata().getPhotoCatalogMetadata(bare);
        QCOMPARE(created.people, QStringList{QStringLiteral("Dee")});
        // The date stays empty: a new record must not come with a guessed one.
        QCOMPARE(created.approximateDate, QString());

        // No id, or a blank name: nothing.
        DetectedFaceRecord unsaved;
        // This face was never stored, so it has no id and there is no row to confirm.
        unsaved.photoFilePath = bare;
        person_identity::applyToFace(db, unsaved, {QStringLiteral("Eve"), std::nullopt, QStringLiteral("Eve")});
        // Here the face does have an id, so it is the blank name alone that stops the write.
        person_identity::applyToFace(db, other, {QStringLiteral("  "), std::nullopt, QString()});
        QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(bare).people, QStringList{QStringLiteral("Dee")});
    }

    // Names on the photo and family people linked to it are merged, so that one person does not
    // appear twice under two names.
    void identityCardEntries()
    {
        PeopleIdentityInputs inputs;
        const FamilyPerson helen = treePerson(7, QStringLiteral("Helen"), QStringLiteral("Park"));
        inputs.familyPeople = {helen};
        // Person 8 is missing from familyPeople on purpose, so the alias "Gramps" leads to nobody
        // on this photo.
        inputs.personAliases = {{QStringLiteral("Mom"), 7}, {QStringLiteral("Gramps"), 8}};
        inputs.people = {QStringLiteral("Mom"), QStringLiteral("grandma"), QStringLiteral("Grandma"),
                         QStringLiteral("Gramps")};
        // Helen and the four names make five labels, of which three remain: "Mom" joins Helen, and
        // "Grandma" joins "grandma", the spelling that came first.
        const QList<PersonIdentityLabel> entries = people_identity::entries(inputs);
        // "Mom" is Helen's entry; grandma/Grandma make one; Gramps' person is not on the photo.
        QCOMPARE(entries.size(), 3);
        // The order ignores case: Gramps, grandma, Helen Park. A case-sensitive sort would put
        // grandma last.
        QCOMPARE(entries[0], (PersonIdentityLabel{"Gramps", false, std::nullopt}));
        QCOMPARE(entries[1], (PersonIdentityLabel{"grandma", false, std::nullopt}));
        QCOMPARE(entries[2], (PersonIdentityLabel{"Helen Park", true, 7}));
        QCOMPARE(people_identity::countLine(int(entries.size())), QStringLiteral("3 people identified"));
        QCOMPARE(people_identity::countLine(1), QStringLiteral("1 person identified"));
        QCOMPARE(people_identity::countLine(0), QStringLiteral("No people identified yet"));
    }

    // Faces named on this photo come first, and confirmed faces from the rest of the catalog are
    // the fallback.
    void entryPictures()
    {
        TestHome home;
        // The content is not a real picture; it is enough here that the file exists.
        const QString thumbnail = home.writeFile(QStringLiteral("t.png"), QByteArray("png"));
        PeopleIdentityInputs inputs;
        inputs.familyPeople = {treePerson(7, QStringLiteral("Helen"), QStringLiteral("Park"))};
        inputs.personAliases = {{QStringLiteral("Mom"), 7}};
        DetectedFaceRecord here;
        here.id = 1;
        here.personName = QStringLiteral("Mom");
        here.confirmed = true;
        inputs.namedFaces = {here};
        // The tree person's picture is the face named by its alias, with face options.
        people_identity::EntryFace found = people_identity::faceForEntry({"Helen Park", true, 7}, inputs);
        QCOMPARE(found.face->id, std::optional<qint64>(1));
        QVERIFY(found.offersFaceOptions);
        // Elsewhere in the catalog: only with an existing thumbnail, never with options.
        DetectedFaceRecord missing, elsewhere;
        missing.id = 5;
        missing.personName = QStringLiteral("Sue");
        // This file is never written, so the path is set but leads to nothing.
        missing.thumbnailPath = home.path(QStringLiteral("gone.png"));
        elsewhere.id = 6;
        elsewhere.personName = QStringLiteral(" sue ");
        elsewhere.thumbnailPath = thumbnail;
        // The face without a file stands first, so getting id 6 proves that it was passed over.
        // The match of " sue " with "Sue" also shows that case and outer blanks are ignored.
        inputs.allConfirmedFaces = {missing, elsewhere};
        found = people_identity::faceForEntry({"Sue", false, std::nullopt}, inputs);
        QCOMPARE(found.face->id, std::optional<qint64>(6));
        QVERIFY(!found.offersFaceOptions);
        // With no face of that name anywhere, the result has no face, and the caller must test for
        // that.
        QVERIFY(!people_identity::faceForEntry({"Zed", false, std::nullopt}, inputs).face);

        DetectedFaceRecord open;
        open.confirmed = false;
        DetectedFaceRecord blank;
        blank.confirmed = true;
        blank.personName = QStringLiteral(" ");
        // Two of the three are left to identify: one is unconfirmed and one is confirmed under a
        // blank name. The confirmed "Mom" is left out.
        QCOMPARE(people_identity::facesToIdentify({here, open, blank}).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPersonIdentity)
#include "tst_person_identity.moc"
