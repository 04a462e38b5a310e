/*
 * Drives the state behind the known-people, match-queue and person-gallery screens against a real
 * store, with no widgets. Tests seed faces, metadata and tree links through the store classes,
 * build the state with loaded(), act on it, and call settleAll() before checking both what the
 * state reports and what was written back. Steps that wait on a timer or a clock are replaced by
 * test hooks, so a test decides when a delay fires. The seeding helpers share the /lib path
 * prefix, which is what ties a face, a metadata record and an indexed photo to one another.
 */
#include "catalog_edits/face_edits.h"
#include "core/clock.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "people_fixtures.h"
#include "screens/people/known_people_state.h"
#include "screens/people/person_gallery_state.h"
#include "screens/people/person_match_queue_state.h"
#include "support/test_home.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using namespace people_fixtures;

// Qt Test pairs each slot with a slot of the same name plus _data and runs it once for each row.
// Column names are looked up as text by QFETCH, so renaming a column means changing both slots.
class TestKnownPeopleState : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that a fresh home can replace the last one between tests; nothing seeded
    // by one test or data row should reach the next.
    std::unique_ptr<TestHome> m_home;

    // Builds the path as /lib/ plus the name, so photo("1.jpg") matches faces and records written
    // for /lib/1.jpg. No file is created; only the fields are filled in.
    static CofraPhoto photo(const QString &name, const QString &folder = {})
    {
        CofraPhoto p;
        p.filePath = QStringLiteral("/lib/") + name;
        p.fileName = name;
        p.extension = QStringLiteral(".jpg");
        p.relativeFolder = folder;
        return p;
    }

    // The source is added first because the replace call needs its id. The whole list goes in at
    // once, so a test should pass all the photos it needs in a single call.
    static void index(const QList<CofraPhoto> &photos)
    {
        PhotoIndexStore store(db());
        store.replaceIndexedPhotosForSource(photos, store.addPhotoSource(QStringLiteral("Lib"), QStringLiteral("/lib"),
                                                                         QStringLiteral("folder")));
    }

    // Writes straight to the store, without going through the state under test. The back writing
    // is filled in for each record so that a later edit of another field can be checked for having
    // kept it.
    static void record(const QString &path, const QStringList &people, const QString &date = {},
                       const QString &location = {}, const QStringList &tags = {})
    {
        PhotoCatalogMetadata r(path);
        r.people = people;
        r.approximateDate = date;
        r.location = location;
        r.tags = tags;
        r.backWriting = QStringLiteral("Grandma's writing");
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(r);
    }

    // Returns the id of the inserted person, which tests need for links, aliases and identity
    // choices.
    static qint64 treePerson(const QString &first, const QString &last)
    {
        FamilyPerson person;
        person.firstName = first;
        person.lastName = last;
        return FamilyTreeStore(db()).insertFamilyPerson(person);
    }

    // Seed the stores before calling this, so that the first load sees the rows. The load finishes
    // asynchronously, and settleAll() lets it complete before the state is handed back.
    static std::unique_ptr<KnownPeopleState> loaded()
    {
        auto state = std::make_unique<KnownPeopleState>();
        state->load();
        settleAll();
        return state;
    }

    // Keeps the order of the input, so comparing the result checks the sorting as well as the
    // membership.
    static QStringList names(const QList<PersonEntry> &people)
    {
        QStringList list;
        for (const PersonEntry &entry : people)
            list.append(entry.name);
        return list;
    }

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, not once
    // for the whole class.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Names are kept apart by exact spelling: Anna and anna are two people with one face each,
    // although they sort side by side and one search finds both.
    void peopleAreExactConfirmedNamesSortedAndFiltered()
    {
        // Ann: five faces on three photos; Ben: four faces on four photos; anna apart.
        for (int i = 0; i < 5; ++i)
            confirmed(face(QStringLiteral("/lib/a%1.jpg").arg(i % 3), i), QStringLiteral("Ann"));
        // Ben has fewer faces than Ann (4 against 5) but more photos (4 against 3, as i % 3 puts
        // Ann on a0, a1 and a2). The two sort orders therefore give different leaders.
        for (int i = 0; i < 4; ++i)
            confirmed(face(QStringLiteral("/lib/b%1.jpg").arg(i), 0), QStringLiteral("Ben"));
        confirmed(face(QStringLiteral("/lib/c.jpg"), 0), QStringLiteral("Anna"));
        confirmed(face(QStringLiteral("/lib/c.jpg"), 1), QStringLiteral("anna"));
        // Stored without a name, so it adds to the unconfirmed count and to no person.
        storeOne(face(QStringLiteral("/lib/c.jpg"), 2));
        auto state = loaded();
        QVERIFY(!state->loading());
        QCOMPARE(names(state->people()), (QStringList{"Ann", "Anna", "anna", "Ben"}));
        const PersonEntry ann = state->people().first();
        QCOMPARE(KnownPeopleState::photoAndFaceLine(ann), QStringLiteral("3 photos • 5 confirmed faces"));
        QCOMPARE(KnownPeopleState::photoAndFaceLine(state->people()[1]), QStringLiteral("1 photo • 1 confirmed face"));
        // 5 for Ann, 4 for Ben and 1 each for Anna and anna make 11; the unnamed face is counted
        // separately.
        QCOMPARE(state->identifiedFaceCount(), 11);
        QCOMPARE(state->unconfirmedFaceCount(), 1);

        // Before a sort mode is chosen the list goes by face count, 5, 4, 1, 1, and the tie
        // between the last two falls back to name order. people() above stays in name order.
        QCOMPARE(names(state->visiblePeople()), (QStringList{"Ann", "Ben", "Anna", "anna"}));
        state->setSortMode(QStringLiteral("Most Photos"));
        QCOMPARE(names(state->visiblePeople()).mid(0, 2), (QStringList{"Ben", "Ann"}));
        state->setSortMode(QStringLiteral("Name"));
        QCOMPARE(names(state->visiblePeople()).first(), QStringLiteral("Ann"));
        // "Identified Faces" orders by faces whatever the drop-down says.
        state->setFilter(KnownPeopleState::Filter::Faces);
        // The sort mode is still Name here, which would put Anna second. Ben in second place shows
        // that the filter's own order wins.
        QCOMPARE(names(state->visiblePeople()).mid(0, 2), (QStringList{"Ann", "Ben"}));
        // The search text is trimmed and matched without regard to case, as a part of the name, so
        // " ANN " also finds Anna and anna.
        state->setSearchText(QStringLiteral(" ANN "));
        QCOMPARE(names(state->visiblePeople()), (QStringList{"Ann", "Anna", "anna"}));
        state->setSearchText(QStringLiteral("nobody"));
        QVERIFY(state->visiblePeople().isEmpty());
        // Search and filter narrow visiblePeople() alone; people() still holds all four names.
        QCOMPARE(state->people().size(), 4);
    }

    void emptyLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        // A count of zero selects a different sentence, while other counts are placed at the front
        // of the waiting line. Qt Test stores a plain literal as a QString, which is what the line
        // column expects.
        QTest::newRow("none") << 0 << "Identify faces to start building your People collection.";
        QTest::newRow("one") << 1 << "1 detected face are waiting to be identified.";
        QTest::newRow("four") << 4 << "4 detected faces are waiting to be identified.";
    }
    void emptyLine()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(KnownPeopleState::emptyPeopleLine(count), line);
    }

    // A tree link gives a face name a second identity: the tree person's name and aliases become
    // searchable, while the list goes on showing the name stored on the faces.
    void treeLinksFeedSearchAliasesAndFilter()
    {
        const qint64 joseph = treePerson(QStringLiteral("Joseph"), QStringLiteral("Miller"));
        // Has no link to any photo name, so it must not raise the linked count.
        treePerson(QStringLiteral("Gone"), QStringLiteral("Away"));
        confirmed(face(QStringLiteral("/lib/j.jpg"), 0), QStringLiteral("Grandpa"));
        confirmed(face(QStringLiteral("/lib/k.jpg"), 0), QStringLiteral("Kit"));
        PhotoPersonNameStore links(db());
        links.setFamilyTreeLinkForPhotoPerson(joseph, QStringLiteral("Grandpa"));
        links.setPhotoPersonAlias(QStringLiteral("Pop"), joseph);
        // Matches the tree person's own name once trimmed and compared without case. It is
        // therefore left out of aliasesForPerson(), which returns just Pop, yet its link still
        // counts toward the three.
        links.setPhotoPersonAlias(QStringLiteral(" joseph miller "), joseph);
        links.setFamilyTreeLinkForPhotoPerson(9999, QStringLiteral("Kit")); // a missing person
        auto state = loaded();
        // Every linked name whose person exists: Grandpa and the two aliases' own links.
        QCOMPARE(state->linkedToFamilyTreeCount(), 3);
        QVERIFY(state->linkedPerson(QStringLiteral("Grandpa")));
        // A link whose person id is not in the tree counts as no link, so Kit is neither linked
        // nor kept by the Family Tree filter.
        QVERIFY(!state->linkedPerson(QStringLiteral("Kit")));
        QCOMPARE(state->displayNameForPerson(QStringLiteral("Grandpa")), QStringLiteral("Joseph Miller"));
        QCOMPARE(state->aliasesForPerson(QStringLiteral("Grandpa")), QStringList{"Pop"});
        // Neither query occurs in "Grandpa": "mill" is found through the display name Joseph
        // Miller and "POP" through the alias, again without regard to case.
        for (const QString &query : {QStringLiteral("mill"), QStringLiteral("POP")}) {
            state->setSearchText(query);
            QCOMPARE(names(state->visiblePeople()), QStringList{"Grandpa"});
        }
        // The search is cleared first so that the next result comes from the filter alone.
        state->setSearchText({});
        state->setFilter(KnownPeopleState::Filter::FamilyTree);
        QCOMPARE(names(state->visiblePeople()), QStringList{"Grandpa"});
    }

    // The rows differ in whether the chosen name is really a new one. A different name relabels
    // the faces and leaves both names as aliases; a change of letter case alone keeps the spelling
    // on the faces and stores just the chosen spelling as an alias.
    void linkingToTheTreeStoresAliasesRenamesAndLinksPhotos_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("faceName");
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QString>("message");
        QTest::newRow("alias") << "Joseph Miller"
                               << "Joseph Miller" << QStringList{"Grandpa Joe", "Joseph Miller"}
                               << "Grandpa Joe is now an alias for Joseph Miller.";
        QTest::newRow("letter case only")
            << "grandpa joe"
            << "Grandpa Joe" << QStringList{"grandpa joe"} << "grandpa joe is linked to the Family Tree.";
    }
    void linkingToTheTreeStoresAliasesRenamesAndLinksPhotos()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, faceName);
        QFETCH(QStringList, aliases);
        QFETCH(QString, message);
        const qint64 joseph = treePerson(QStringLiteral("Joseph"), QStringLiteral("Miller"));
        index({photo("1.jpg"), photo("2.jpg"), photo("3.jpg")});
        confirmed(face(QStringLiteral("/lib/1.jpg"), 0), QStringLiteral("Grandpa Joe"));
        confirmed(face(QStringLiteral("/lib/2.jpg"), 0), QStringLiteral("Grandpa Joe"));
        // This photo has no face, just the name in its people list. It checks that the rename and
        // the tree link also reach photos that mention the person without a detected face.
        record(QStringLiteral("/lib/3.jpg"), {QStringLiteral("Grandpa Joe"), QStringLiteral("Ann")});
        auto state = loaded();
        // Created after the load, so the count below covers only messages sent by the link action.
        QSignalSpy messages(state.get(), &KnownPeopleState::message);
        state->linkPersonToFamilyTree(QStringLiteral("Grandpa Joe"),
                                      PersonIdentityChoice{chosen, joseph, QStringLiteral("Joseph Miller")});
        settleAll();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), message);
        QStringList stored;
        for (const auto &alias : PhotoPersonNameStore(db()).getPhotoPersonAliases())
            stored.append(alias.name);
        // Sorted here so that the comparison does not depend on the order in which the store
        // returns aliases.
        stored.sort(Qt::CaseInsensitive);
        QCOMPARE(stored, aliases);
        QCOMPARE(names(state->people()), QStringList{faceName});
        // The renamed entry keeps its place in the list, and Ann beside it is untouched.
        QCOMPARE(PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/lib/3.jpg")).people,
                 (QStringList{faceName, "Ann"}));
        // 1.jpg and 2.jpg are linked through their faces and 3.jpg through its people list.
        QStringList linked = PersonLinkStore(db()).getItemKeysForFamilyPeople(QStringLiteral("photo"), {joseph});
        QCOMPARE(linked, (QStringList{"/lib/1.jpg", "/lib/2.jpg", "/lib/3.jpg"}));
    }

    // Ann A and Ann B belong to two different tree records, while Annie has no link. That gives
    // one pair that must be refused and one that may go ahead.
    void mergeIsRefusedAcrossDifferentTreePersons()
    {
        const qint64 a = treePerson(QStringLiteral("Ann"), QStringLiteral("One"));
        const qint64 b = treePerson(QStringLiteral("Ann"), QStringLiteral("Two"));
        confirmed(face(QStringLiteral("/lib/1.jpg"), 0), QStringLiteral("Ann A"));
        confirmed(face(QStringLiteral("/lib/2.jpg"), 0), QStringLiteral("Ann B"));
        confirmed(face(QStringLiteral("/lib/3.jpg"), 0), QStringLiteral("Annie"));
        PhotoPersonNameStore(db()).setFamilyTreeLinkForPhotoPerson(a, QStringLiteral("Ann A"));
        PhotoPersonNameStore(db()).setFamilyTreeLinkForPhotoPerson(b, QStringLiteral("Ann B"));
        auto state = loaded();
        QSignalSpy messages(state.get(), &KnownPeopleState::message);
        QVERIFY(state->mergeLinksConflict(QStringLiteral("Ann A"), QStringLiteral("Ann B")));
        state->mergePerson(QStringLiteral("Ann A"), QStringLiteral("Ann B"));
        settleAll();
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral(
                     "These people link to different Family Tree records. Resolve those links before merging."));
        // All three names are still there after the refusal, so the message was not followed by a
        // partial merge.
        QCOMPARE(state->people().size(), 3);
        // A link on one side only does not stop it; the old name keeps its stored link.
        QCOMPARE(state->mergeCandidates(QStringLiteral("Ann A")), (QStringList{"Ann B", "Annie"}));
        state->mergePerson(QStringLiteral("Ann A"), QStringLiteral("Annie"));
        settleAll();
        // The spy still holds the earlier refusal, so the newest message is the last one rather
        // than the first.
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Merged confirmed faces into Annie."));
        QCOMPARE(names(state->people()), (QStringList{"Ann B", "Annie"}));
        // Annie's own face plus the one taken over from Ann A.
        QCOMPARE(state->facesFor(QStringLiteral("Annie")).size(), 2);
        QVERIFY(PhotoPersonNameStore(db()).resolveFamilyPersonIdForPhotoName(QStringLiteral("Ann A")));
    }

    void renameRelabelsFacesAndPeopleLists()
    {
        index({photo("1.jpg")});
        confirmed(face(QStringLiteral("/lib/1.jpg"), 0), QStringLiteral("Ann"));
        // Holds the old and the new name together, so a plain replacement would give Anne twice.
        // The rename has to fold them into one entry: Ann, Anne, Bo becomes Anne, Bo.
        record(QStringLiteral("/lib/1.jpg"), {QStringLiteral("Ann"), QStringLiteral("Anne"), QStringLiteral("Bo")});
        auto state = loaded();
        QSignalSpy loads(state.get(), &KnownPeopleState::loaded);
        // Renaming to the same name does nothing; the spy would record a loaded signal if it
        // caused a reload.
        state->renamePerson(QStringLiteral("Ann"), QStringLiteral("Ann"));
        settleAll();
        QCOMPARE(loads.size(), 0);
        state->renamePerson(QStringLiteral("Ann"), QStringLiteral("Anne"));
        settleAll();
        QCOMPARE(names(state->people()), QStringList{"Anne"});
        QCOMPARE(state->catalogRecord(QStringLiteral("/lib/1.jpg"))->people, (QStringList{"Anne", "Bo"}));
    }

    // A face named elsewhere (as the single-photo screen names it) shows on the open screen.
    void followsAFaceConfirmedElsewhere()
    {
        index({photo("1.jpg")});
        const DetectedFaceRecord unnamed = storeOne(face(QStringLiteral("/lib/1.jpg"), 0));
        auto state = loaded();
        QVERIFY(state->people().isEmpty());
        // The edit goes through catalog_edits instead of the state, and the test does not call
        // load() again. The new name can appear only if the state notices the change by itself.
        catalog_edits::confirmFaces(db(), {{*unnamed.id, unnamed.photoFilePath}}, QStringLiteral("Ann"));
        settleAll();
        QCOMPARE(names(state->people()), QStringList{"Ann"});
        // Confirming a face also puts the name in the photo's people list, here on a photo for
        // which the test wrote no record.
        QCOMPARE(state->catalogRecord(QStringLiteral("/lib/1.jpg"))->people, QStringList{"Ann"});
    }

    // Both dates are trimmed before use. A missing birth becomes a question mark, a missing death
    // becomes "present", and when both are blank the text is empty rather than "?" and "present"
    // joined. The separator is an en dash, not a hyphen.
    void lifeText_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("death");
        QTest::addColumn<QString>("text");
        QTest::newRow("living") << "1901-03-04"
                                << "" << QStringLiteral("1901-03-04\u2013present");
        QTest::newRow("death only") << ""
                                    << " 1980 " << QStringLiteral("?\u20131980");
        QTest::newRow("neither") << " "
                                 << "" << QString();
    }
    void lifeText()
    {
        QFETCH(QString, birth);
        QFETCH(QString, death);
        QFETCH(QString, text);
        FamilyPerson person;
        person.birthDate = birth;
        person.deathDate = death;
        QCOMPARE(KnownPeopleState::familyPersonLifeText(person), text);
    }

    // The query is trimmed and compared without case against one joined text for each person, not
    // word by word. The two people carry the same words in opposite order, which makes the
    // difference visible.
    void pickerMatchesTheJoinedTextInOrder()
    {
        FamilyPerson ada;
        ada.firstName = QStringLiteral("Ada");
        ada.lastName = QStringLiteral("Smith");
        ada.birthPlace = QStringLiteral("York");
        FamilyPerson bea;
        bea.firstName = QStringLiteral("Smith");
        bea.lastName = QStringLiteral("Ada");
        QCOMPARE(KnownPeopleState::pickerMatches({ada, bea}, QStringLiteral(" ADA SMITH ")).size(), 1);
        // Two words match only together and in order.
        const QList<FamilyPerson> smithAda = KnownPeopleState::pickerMatches({ada, bea}, QStringLiteral("smith ada"));
        QCOMPARE(smithAda.size(), 1);
        QCOMPARE(smithAda.first().firstName, QStringLiteral("Smith"));
        // The birthplace is part of the searched text; York occurs in no name here.
        QCOMPARE(KnownPeopleState::pickerMatches({ada, bea}, QStringLiteral("york")).size(), 1);
        // An empty query keeps the full list, so the picker starts with everybody.
        QCOMPARE(KnownPeopleState::pickerMatches({ada, bea}, QString()).size(), 2);
        QCOMPARE(KnownPeopleState::familyPersonDisplayName(FamilyPerson{}), QStringLiteral("Unnamed person"));
    }

    // A single-field save must leave the other fields of the record alone. Location saves also
    // keep a setting, a JSON array of photo paths, in step: a filled location adds the path and an
    // empty one removes it.
    void fieldSavesKeepTheRestAndFollowConfirmedLocations()
    {
        record(QStringLiteral("/lib/1.jpg"), {QStringLiteral("Ann")}, QStringLiteral("c. 1950"),
               QStringLiteral("Leeds"), {QStringLiteral("beach")});
        record(QStringLiteral("/lib/2.jpg"), {});
        db().setSetting(QString::fromLatin1(KnownPeopleState::kConfirmedLocationsKey),
                        QStringLiteral("[\"/lib/2.jpg\"]"));
        auto state = loaded();
        // The hook's value is 1000 times the stored one: 1'700'000'000'000'000 here becomes
        // 1'700'000'000'000 in dateConfirmedAtMilliseconds, so the clock's unit is microseconds.
        Clock::setForTesting([] { return qint64(1'700'000'000'000'000); });
        const CofraPhoto p = photo("1.jpg");
        int saved = 0;
        // The flag picks the field: true saves the text as the date, false as the location. A date
        // save also records that the date is confirmed and which edit it came from.
        state->savePersonPhotoField(p, *state->catalogRecord(p.filePath), true, QStringLiteral("1956"),
                                    [&saved] { ++saved; });
        settleAll();
        PhotoCatalogMetadata stored = PhotoMetadataStore(db()).getPhotoCatalogMetadata(p.filePath);
        QCOMPARE(stored.approximateDate, QStringLiteral("1956"));
        QCOMPARE(stored.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(stored.dateSource, QStringLiteral("people_thumbnail_edit"));
        QCOMPARE(stored.dateConfirmedAtMilliseconds, qint64(1'700'000'000'000));
        QCOMPARE(stored.location, QStringLiteral("Leeds"));
        QCOMPARE(stored.backWriting, QStringLiteral("Grandma's writing"));
        QCOMPARE(stored.tags, QStringList{"beach"});
        // Passes the record just read back, which already has the new date, and the check further
        // down confirms that 1956 survives this location save.
        state->savePersonPhotoField(p, stored, false, QStringLiteral("York"), [&saved] { ++saved; });
        settleAll();
        // The new path is appended after the one already stored, so the order of the array is part
        // of what is compared.
        QCOMPARE(*db().getSetting(QString::fromLatin1(KnownPeopleState::kConfirmedLocationsKey)),
                 QStringLiteral("[\"/lib/2.jpg\",\"/lib/1.jpg\"]"));
        // An empty location withdraws the confirmation: the array goes from 2.jpg, 1.jpg to 1.jpg
        // alone.
        state->savePersonPhotoField(photo("2.jpg"), *state->catalogRecord(QStringLiteral("/lib/2.jpg")), false,
                                    QString(), [&saved] { ++saved; });
        settleAll();
        QCOMPARE(*db().getSetting(QString::fromLatin1(KnownPeopleState::kConfirmedLocationsKey)),
                 QStringLiteral("[\"/lib/1.jpg\"]"));
        QCOMPARE(state->confirmedLocationPaths(), QStringList{"/lib/1.jpg"});
        QCOMPARE(state->catalogRecord(p.filePath)->location, QStringLiteral("York"));
        QCOMPARE(PhotoMetadataStore(db()).getPhotoCatalogMetadata(p.filePath).approximateDate, QStringLiteral("1956"));
        // Three saves, and the callback of each ran exactly once.
        QCOMPARE(saved, 3);
        // The hook was installed through a static call and does not belong to this test's objects,
        // so it is taken out again here.
        Clock::setForTesting({});
    }

    // Taking the name off a face may also remove it from the photo's people list, but not while
    // another face on that photo still has it.
    void unidentifyingKeepsTheNameWhileAnotherFaceCarriesIt()
    {
        const DetectedFaceRecord first = confirmed(face(QStringLiteral("/lib/1.jpg"), 0), QStringLiteral("Ann"));
        const DetectedFaceRecord second = confirmed(face(QStringLiteral("/lib/1.jpg"), 1), QStringLiteral("Ann"));
        record(QStringLiteral("/lib/1.jpg"), {QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Ann")},
               QStringLiteral("1950"));
        auto state = loaded();
        // The second face is still Ann's, so the list stays exactly as it was, including the
        // repeated Ann.
        state->markFaceUnidentified(first, {first, second}, {});
        settleAll();
        QCOMPARE(state->catalogRecord(QStringLiteral("/lib/1.jpg"))->people.size(), 3);
        QCOMPARE(state->facesFor(QStringLiteral("Ann")).size(), 1);
        state->markFaceUnidentified(second, {second}, {});
        settleAll();
        const PhotoCatalogMetadata stored = PhotoMetadataStore(db()).getPhotoCatalogMetadata(
            QStringLiteral("/lib/1.jpg"));
        // With no Ann face left on the photo, both copies of the name go and Bo stays. The date
        // checked next shows that the rest of the record is kept.
        QCOMPARE(stored.people, QStringList{"Bo"});
        QCOMPARE(stored.approximateDate, QStringLiteral("1950"));
        QVERIFY(!state->hasPerson(QStringLiteral("Ann")));
        // Unidentified faces are not deleted; both return to the unconfirmed count.
        QCOMPARE(state->unconfirmedFaceCount(), 2);
    }

    // The lower bound of each band is inclusive: 0.78 is already Likely and 0.64 already Possible,
    // with values just under each bound falling to the next band. A similarity of -1 falls in None
    // like other low values.
    void matchBands_data()
    {
        QTest::addColumn<double>("similarity");
        QTest::addColumn<int>("band");
        QTest::newRow("0.78 likely") << 0.78 << int(KnownPeopleState::MatchBand::Likely);
        QTest::newRow("0.7799 possible") << 0.7799 << int(KnownPeopleState::MatchBand::Possible);
        QTest::newRow("0.64 possible") << 0.64 << int(KnownPeopleState::MatchBand::Possible);
        QTest::newRow("0.6399 none") << 0.6399 << int(KnownPeopleState::MatchBand::None);
        QTest::newRow("no comparison") << -1.0 << int(KnownPeopleState::MatchBand::None);
    }
    void matchBands()
    {
        QFETCH(double, similarity);
        QFETCH(int, band);
        QCOMPARE(int(KnownPeopleState::matchBand(similarity)), band);
    }

    // The counts and the review list treat rejections differently. Of the faces at 0.9, 0.7, 0.5
    // and 0.95, with the last rejected, the counts give one likely (0.9) and one possible (0.7),
    // while the review list also includes the 0.95 face.
    void countsLeaveRejectedFacesOutButReviewMatchesListsThem()
    {
        confirmed(face(QStringLiteral("/lib/known.jpg"), 0, 1.0), QStringLiteral("Ann"));
        const QList<DetectedFaceRecord> pending = store(
            {face(QStringLiteral("/lib/p.jpg"), 0, 0.9), face(QStringLiteral("/lib/p.jpg"), 1, 0.7),
             face(QStringLiteral("/lib/p.jpg"), 2, 0.5), face(QStringLiteral("/lib/p.jpg"), 3, 0.95)});
        // The spaces around the name do not matter: the rejection still applies to Ann in the
        // counts below.
        FaceStore(db()).rejectFaceMatch(*pending[3].id, QStringLiteral(" Ann "));
        // Enough further faces that the count pauses once.
        QList<DetectedFaceRecord> more;
        // At 0.1 these lie far below the 0.64 bound, so they lengthen the work without changing
        // either count.
        for (int i = 0; i < 60; ++i)
            more.append(face(QStringLiteral("/lib/q.jpg"), i, 0.1));
        store(more);
        auto state = loaded();
        ManualDelays delays;
        // The state's delays are now collected instead of timed, so the count stays paused until
        // runAll() and the halfway state can be checked.
        state->setDelayForTesting(delays.delay());
        state->loadMatchCountsForPerson(QStringLiteral("Ann"));
        settleAll();
        QVERIFY(state->countingMatches(QStringLiteral("Ann")));
        // One pause, requested as 8. settleAll() alone did not finish the count, because the rest
        // waits behind this delay.
        QCOMPARE(delays.waits(), QList<int>{8});
        delays.runAll();
        QCOMPARE(state->likelyMatchCount(QStringLiteral("Ann")), std::optional<int>(1));
        QCOMPARE(state->possibleMatchCount(QStringLiteral("Ann")), std::optional<int>(1));
        QVERIFY(!state->countingMatches(QStringLiteral("Ann")));

        QList<PersonMatchCandidate> found;
        state->findPossibleMatches(state->facesFor(QStringLiteral("Ann")),
                                   [&found](QList<PersonMatchCandidate> c) { found = c; });
        settleAll();
        QCOMPARE(found.size(), 3);
        // The best match comes first, and here that is the rejected face at 0.95. The 0.5 face is
        // below the bound and is missing.
        QCOMPARE(found.first().face.id, pending[3].id);
        QCOMPARE(KnownPeopleState::possibleMatchesSubtitle(3),
                 QStringLiteral("3 unidentified faces at 64%+ similarity"));
        // A reload empties the counts.
        state->load();
        settleAll();
        QVERIFY(!state->likelyMatchCount(QStringLiteral("Ann")));
    }

    // Covers a photo that has a record and one for which none was written. In the first the new
    // name is added after the existing ones and the repeated Bo shrinks to one, while location and
    // tags stay; in the second the list starts with Ann.
    void confirmingAMatchAddsTheNameOnceAndKeepsTheRecord()
    {
        confirmed(face(QStringLiteral("/lib/known.jpg"), 0, 1.0), QStringLiteral("Ann"));
        const DetectedFaceRecord candidate = storeOne(face(QStringLiteral("/lib/p.jpg"), 0, 0.9));
        record(QStringLiteral("/lib/p.jpg"), {QStringLiteral("Bo"), QStringLiteral("Bo")}, QStringLiteral("1950"),
               QStringLiteral("Leeds"), {QStringLiteral("beach")});
        const DetectedFaceRecord lone = storeOne(face(QStringLiteral("/lib/none.jpg"), 0, 0.9));
        auto state = loaded();
        state->confirmPossibleMatch({candidate, 0.9}, QStringLiteral("Ann"), {});
        // Started before the first confirmation has settled, so two edits for the same person are
        // under way and both must be kept.
        state->confirmPossibleMatch({lone, 0.9}, QStringLiteral("Ann"), {});
        settleAll();
        const PhotoCatalogMetadata stored = PhotoMetadataStore(db()).getPhotoCatalogMetadata(
            QStringLiteral("/lib/p.jpg"));
        QCOMPARE(stored.people, (QStringList{"Bo", "Ann"}));
        QCOMPARE(stored.location, QStringLiteral("Leeds"));
        QCOMPARE(stored.tags, QStringList{"beach"});
        QCOMPARE(PhotoMetadataStore(db()).getPhotoCatalogMetadata(QStringLiteral("/lib/none.jpg")).people,
                 QStringList{"Ann"});
        // The known face and the two just confirmed.
        QCOMPARE(state->facesFor(QStringLiteral("Ann")).size(), 3);
    }

    // Follows one queue through confirming and rejecting, then opens a second one when nothing
    // remains. After each action the candidates are worked out again from the person's current
    // faces, so the list can gain entries as well as lose them.
    void queueRefreshesAfterEveryActionAndClearsRejections()
    {
        confirmed(face(QStringLiteral("/lib/known.jpg"), 0, 1.0), QStringLiteral("Ann"));
        const QList<DetectedFaceRecord> pending = store({face(QStringLiteral("/lib/p.jpg"), 0, 0.95),
                                                         face(QStringLiteral("/lib/p.jpg"), 1, 0.85),
                                                         face(QStringLiteral("/lib/p.jpg"), 2, 0.7)});
        FaceStore(db()).rejectFaceMatch(*pending[1].id, QStringLiteral("Ann"));
        auto state = loaded();
        // With true the queue takes likely matches: 0.95 qualifies, 0.85 is left out as rejected
        // and 0.7 is too low. The queue further down passes false and reports on possible matches.
        PersonMatchQueueState queue(state.get(), true, QStringLiteral("Ann"), state->facesFor(QStringLiteral("Ann")));
        QSignalSpy empty(&queue, &PersonMatchQueueState::emptyAtStart);
        queue.start();
        settleAll();
        QCOMPARE(queue.candidates().size(), 1);
        QCOMPARE(queue.subtitle(), QStringLiteral("1 face to review • updates automatically as matches are confirmed"));
        // Rejected for Ann after the queue was read: confirming it in the queue forgets that.
        FaceStore(db()).rejectFaceMatch(*pending[0].id, QStringLiteral("Ann"));
        queue.selectAll();
        queue.confirmSelected();
        settleAll();
        // The confirmed face joined the consensus: the 0.7 face is now likely too, and the
        // rejected one stays out.
        QCOMPARE(queue.candidates().size(), 1);
        QCOMPARE(queue.candidates().first().face.id, pending[2].id);
        QVERIFY(queue.selection().isEmpty());
        QVERIFY(queue.hasChanged());
        // The known face and the one confirmed from the queue; the face that has just become a
        // candidate is not counted until confirmed.
        QCOMPARE(state->facesFor(QStringLiteral("Ann")).size(), 2);
        QVERIFY(!FaceStore(db()).getRejectedFaceIdsForPerson(QStringLiteral("Ann")).contains(*pending[0].id));
        // Rejecting removes the card and also stores the rejection for Ann, which keeps the face
        // out of later queues.
        queue.rejectOne(queue.candidates().first());
        settleAll();
        QVERIFY(queue.candidates().isEmpty());
        QVERIFY(FaceStore(db()).getRejectedFaceIdsForPerson(QStringLiteral("Ann")).contains(*pending[2].id));

        // By now the remaining unnamed faces are both rejected for Ann, so this queue has nothing
        // to offer and says so when it starts.
        PersonMatchQueueState nothing(state.get(), false, QStringLiteral("Ann"),
                                      state->facesFor(QStringLiteral("Ann")));
        QSignalSpy ended(&nothing, &PersonMatchQueueState::emptyAtStart);
        nothing.start();
        settleAll();
        QCOMPARE(ended.first().first().toString(), QStringLiteral("No possible matches remain for Ann."));
        // The first queue did run empty, but through the user's actions. The signal is reserved
        // for a queue with no candidates at the start, so it must not have fired.
        QCOMPARE(empty.size(), 0);
    }

    // "Confirm Match" on one card confirms the face and forgets a rejection of it for the
    // person (one that came after the queue was read) in the same edit.
    void queueConfirmsOneMatchAndForgetsItsRejection()
    {
        confirmed(face(QStringLiteral("/lib/known.jpg"), 0, 1.0), QStringLiteral("Ann"));
        const DetectedFaceRecord pending = storeOne(face(QStringLiteral("/lib/p.jpg"), 0, 0.95));
        auto state = loaded();
        PersonMatchQueueState queue(state.get(), true, QStringLiteral("Ann"), state->facesFor(QStringLiteral("Ann")));
        queue.start();
        settleAll();
        QCOMPARE(queue.candidates().size(), 1);
        // Stored after the queue was read, so the card is still there to be confirmed.
        FaceStore(db()).rejectFaceMatch(*pending.id, QStringLiteral("Ann"));
        // Selects the card first, to show that confirming it singly also takes it out of the
        // selection.
        queue.toggle(pending);
        QCOMPARE(queue.selection().size(), 1);
        queue.confirmOne(queue.candidates().first());
        settleAll();
        QVERIFY(FaceStore(db()).getRejectedFaceIdsForPerson(QStringLiteral("Ann")).isEmpty());
        QCOMPARE(FaceStore(db()).faceNameAndPhoto(*pending.id)->first, QStringLiteral("Ann"));
        QVERIFY(queue.selection().isEmpty());
        QVERIFY(queue.hasChanged());
        QVERIFY(queue.candidates().isEmpty());
        QCOMPARE(state->facesFor(QStringLiteral("Ann")).size(), 2);
    }

    // Dates are free text. Several dates in the same decade give one entry, and the result is
    // sorted from the earliest. A written decade such as 1960s takes precedence over a plain year
    // in the same text; 1799, an empty date and text without a year give nothing.
    void decades_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("decades");
        QTest::newRow("one decade") << QStringList{"1950", "1950s", "1953-04-01"} << QStringList{"1950s"};
        QTest::newRow("decade text wins") << QStringList{"about 1953 or 1960s"} << QStringList{"1960s"};
        QTest::newRow("none") << QStringList{"1799", "", "Summer"} << QStringList{};
        QTest::newRow("sorted") << QStringList{"2001", "c. 1890"} << QStringList{"1890s", "2000s"};
    }
    void decades()
    {
        QFETCH(QStringList, dates);
        QFETCH(QStringList, decades);
        QCOMPARE(PersonGalleryState::decadesFor(dates), decades);
    }

    // Three photos belong to Ann: a.jpg through a face and its people list, b.jpg and c.jpg
    // through the list alone. d.jpg is indexed but never names her, so it must stay out.
    void galleryFiltersAndSearch()
    {
        index({photo("a.jpg", QStringLiteral("Trips/2019")), photo("b.jpg"), photo("c.jpg"), photo("d.jpg")});
        confirmed(face(QStringLiteral("/lib/a.jpg"), 0), QStringLiteral("Ann"));
        record(QStringLiteral("/lib/a.jpg"), {QStringLiteral("Ann")}, QStringLiteral("1953-04-01"),
               QStringLiteral("Leeds"), {QStringLiteral("beach")});
        record(QStringLiteral("/lib/b.jpg"), {QStringLiteral("Ann")}, QStringLiteral("about 1953 or 1960s"));
        record(QStringLiteral("/lib/c.jpg"), {QStringLiteral("Ann")}, QStringLiteral("1799"),
               QStringLiteral(" Leeds "));
        auto state = loaded();
        PersonGalleryState gallery(state.get(), QStringLiteral("Ann"), state->facesFor(QStringLiteral("Ann")));
        ManualDelays delays;
        gallery.setDelayForTesting(delays.delay());
        auto release = std::make_shared<QSemaphore>();
        // acquire() blocks until the test releases a permit, which holds a search in progress for
        // as long as needed. This works only because the search runs off the test's thread, which
        // could otherwise never reach release(). The shared pointer keeps the semaphore alive as
        // long as the stub.
        gallery.setVisualSearchForTesting([release](const QString &query) {
            release->acquire();
            return query == QLatin1String("sunset") ? QStringList{"/lib/c.jpg", "/lib/elsewhere.jpg"} : QStringList{};
        });
        QCOMPARE(gallery.photos().size(), 3);
        QCOMPARE(gallery.photoCountText(), QStringLiteral("3 photos"));
        QCOMPARE(gallery.faceCountText(), QStringLiteral("1 confirmed face"));
        // Counts photos with any date text, so 1799 is included here although it offers no decade
        // below.
        QCOMPARE(gallery.datedText(), QStringLiteral("3 dated"));
        // "Leeds" and " Leeds " are the same place once trimmed. The location filter further down
        // also finds both photos.
        QCOMPARE(gallery.locationsText(), QStringLiteral("1 locations"));
        // Photos directly in the source root have an empty folder, which is not offered as a
        // choice.
        QCOMPARE(gallery.folderOptions(), QStringList{"Trips/2019"});
        QCOMPARE(gallery.decadeOptions(), (QStringList{"1950s", "1960s"}));
        gallery.setDecade(QStringLiteral("1950s"));
        QCOMPARE(gallery.shownPhotos().size(), 2); // the 1960s text still dates 1953
        gallery.setDecade(QStringLiteral("1960s"));
        QCOMPARE(gallery.shownPhotos().size(), 0);
        gallery.setDecade(PersonGalleryState::kAll);
        gallery.setLocation(QStringLiteral("Leeds"));
        QCOMPARE(gallery.shownPhotos().size(), 2);
        gallery.setLocation(PersonGalleryState::kAll);
        gallery.setFolder(QStringLiteral("Trips/2019"));
        QCOMPARE(gallery.shownPhotos().size(), 1);
        gallery.setFolder(PersonGalleryState::kAll);

        // Text matches at once; the visual ones only for the latest text.
        gallery.setQuery(QStringLiteral("BEACH"));
        QCOMPARE(gallery.shownPhotos().size(), 1);
        QVERIFY(gallery.searchRunning());
        gallery.setQuery(QStringLiteral("sunset"));
        // Each change of text asks for its own delay of 450; the earlier one is not withdrawn but
        // does nothing when it fires.
        QCOMPARE(delays.waits(), (QList<int>{450, 450}));
        delays.runPendingOnly();                     // the first timer finds itself replaced; the second searches
        gallery.setQuery(QStringLiteral("sunset ")); // changes while the search runs
        release->release();
        // The first search has now finished, but its text is no longer the current one, so its
        // result is dropped. The search still counts as running because the delay for the newest
        // text is waiting.
        settleAll();
        QVERIFY(gallery.visualMatches().isEmpty());
        QVERIFY(gallery.searchRunning());
        // The permit is handed out before the delay runs, so the next search finds it and does not
        // block. The stub answers to "sunset" exactly, so the matches below also show that the
        // trailing space was trimmed.
        release->release();
        delays.runPending();
        QCOMPARE(gallery.visualMatches().size(), 2);
        // The visual search returned two paths, but elsewhere.jpg is not one of this person's
        // photos, so one photo is shown.
        QCOMPARE(gallery.shownPhotos().size(), 1);
        QVERIFY(!gallery.searchRunning());
        // Clearing the text drops the matches and ends the search at once, without asking for a
        // new delay.
        gallery.setQuery(QString());
        QVERIFY(!gallery.searchRunning());
        QVERIFY(gallery.visualMatches().isEmpty());
        QVERIFY(delays.empty());
    }

    void gallerySelectionAndTrash()
    {
        index({photo("a.jpg"), photo("b.jpg"), photo("c.jpg"), photo("d.jpg")});
        // Only d.jpg has a date, so the decade filter can hide all the others, and d.jpg itself
        // when another decade is chosen.
        for (const QString name : {"a", "b", "c", "d"})
            record(QStringLiteral("/lib/%1.jpg").arg(name), {QStringLiteral("Ann")},
                   name == QLatin1String("d") ? QStringLiteral("1990") : QString());
        confirmed(face(QStringLiteral("/lib/a.jpg"), 0), QStringLiteral("Ann"));
        auto state = loaded();
        PersonGalleryState gallery(state.get(), QStringLiteral("Ann"), state->facesFor(QStringLiteral("Ann")));
        gallery.clickCard(2, true, false); // Shift without an anchor: a plain click
        QCOMPARE(gallery.selection(), QSet<QString>{"/lib/c.jpg"});
        gallery.clickCard(2, false, false); // the only selected card: deselects
        QVERIFY(gallery.selection().isEmpty());
        QVERIFY(!gallery.anchor());
        gallery.clickCard(3, false, false);
        // Shift selects the range between the anchor at 3 and the clicked card at 1, both
        // included, which makes three.
        gallery.clickCard(1, true, false);
        QCOMPARE(gallery.selection().size(), 3);
        // Ctrl removes card 2 from the three but still makes it the anchor, so an anchor need not
        // be a selected card.
        gallery.clickCard(2, false, true);
        QCOMPARE(gallery.selection().size(), 2);
        QCOMPARE(gallery.anchor(), std::optional<int>(2));
        QCOMPARE(gallery.keyAction(Qt::Key_Escape, {}), PersonGalleryState::KeyAction::ClearSelection);
        gallery.clearSelection();
        // Delete asks for the trash only when something is selected.
        QCOMPARE(gallery.keyAction(Qt::Key_Delete, {}), PersonGalleryState::KeyAction::None);
        gallery.clickCard(3, false, false); // d.jpg
        // No photo dates from the 1950s, so the gallery shows nothing while d.jpg remains
        // selected.
        gallery.setDecade(QStringLiteral("1950s"));
        QCOMPARE(gallery.keyAction(Qt::Key_A, Qt::ControlModifier), PersonGalleryState::KeyAction::SelectAll);
        gallery.selectAllShown(); // nothing shown: d stays the only one
        QCOMPARE(gallery.keyAction(Qt::Key_Backspace, {}), PersonGalleryState::KeyAction::Trash);
        // The trash keys count only without a modifier.
        QCOMPARE(gallery.keyAction(Qt::Key_Delete, Qt::ControlModifier), PersonGalleryState::KeyAction::None);

        QList<CofraPhoto> asked;
        // Stands in for the real move to the trash and reports through done how many photos were
        // moved. Zero means nothing happened, so the gallery must keep all four photos.
        const auto decline = [&asked](const QList<CofraPhoto> &photos, std::function<void(int)> done) {
            asked = photos;
            done(0);
        };
        gallery.moveSelectedPhotosToTrash(decline);
        settleAll();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().filePath, QStringLiteral("/lib/d.jpg")); // hidden by the filter, still moved
        QCOMPARE(gallery.photos().size(), 4);
        // Acts as a move that succeeds: it takes the photo out of the index and reports one. The
        // remaining photos are read before the source is removed, then stored again under a newly
        // added source with the same name and path.
        gallery.moveSelectedPhotosToTrash([](const QList<CofraPhoto> &photos, std::function<void(int)> done) {
            QList<CofraPhoto> rest = PhotoIndexStore(db()).getIndexedPhotos();
            rest.removeIf([&](const CofraPhoto &p) { return p.filePath == photos.first().filePath; });
            PhotoIndexStore store(db());
            store.removePhotoSource(
                store.addPhotoSource(QStringLiteral("Lib"), QStringLiteral("/lib"), QStringLiteral("folder")));
            store.replaceIndexedPhotosForSource(rest,
                                                store.addPhotoSource(QStringLiteral("Lib"), QStringLiteral("/lib"),
                                                                     QStringLiteral("folder")));
            done(1);
        });
        settleAll();
        // The gallery has picked up the smaller index after the move and dropped the selection,
        // which pointed to a photo that is gone.
        QCOMPARE(gallery.photos().size(), 3);
        QVERIFY(gallery.selection().isEmpty());
        // d.jpg was the one dated photo, so a fresh calculation would offer no decade at all.
        QCOMPARE(gallery.decadeOptions(), QStringList{"1990s"}); // the options stay
    }
};

// Runs on a QCoreApplication, which provides an event loop without needing a display. The moc
// output is included below because the Q_OBJECT class is declared in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(TestKnownPeopleState)
#include "tst_known_people_state.moc"
