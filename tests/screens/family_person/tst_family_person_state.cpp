/*
 * Drives the person hub state and the helpers around it (connection texts, the person form, the
 * relationship picker, the timeline and the event photo ranking) against a fresh test home for
 * each test. Database tests first write rows through the fixture helpers, then build a state and
 * start work that ends later, so settleAll() has to run before a result is read. Most checks then
 * compare the state's snapshot, its callback values and its message signals, and some also read
 * the store to see what was really written. The pure helpers are called directly with hand-built
 * values, often through data tables.
 */
#include "database/collection_store.h"
#include "database/person_hub_store.h"
#include "family_person_fixture.h"
#include "screens/family_person/event_photo_suggestions.h"
#include "screens/family_person/family_person_connections.h"
#include "screens/family_person/family_person_edit_state.h"
#include "screens/family_person/family_person_state.h"
#include "screens/family_person/family_person_timeline.h"
#include "screens/family_person/family_relationship_picker_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

using namespace family_person_fixture;
using family_person_timeline::TimelineItem;

namespace {

// A hub state with its first load done; pictures exist when their path starts with "/exists".
std::unique_ptr<FamilyPersonState> loadedState(qint64 id)
{
    // The file check has to be replaced before loadAll(), because the load itself picks the face
    // thumbnail with it. The paths in these tests are invented, so a check against the real disk
    // would reject them. The state comes back settled, so a test can read data() at once.
    auto state = std::make_unique<FamilyPersonState>(byId(id));
    state->setFileExistsForTesting([](const QString &path) { return path.startsWith(QLatin1String("/exists")); });
    state->loadAll();
    settleAll();
    return state;
}

// The titles keep the order of the items, so one comparison with an expected list checks the
// content, the sort order and the absence of extra items together.
QStringList titlesOf(const QList<TimelineItem> &items)
{
    QStringList titles;
    for (const TimelineItem &item : items)
        titles.append(item.title);
    return titles;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot with the same name then runs once for each row, reading the columns with QFETCH by their
// exact names. A renamed column therefore has to change in both slots.
class TestFamilyPersonState : public QObject {
    Q_OBJECT

private:
    // Owned for the length of one test or data row: init() makes it and cleanup() drops it. Tests
    // that need a real file on disk write it through this object.
    std::unique_ptr<TestHome> m_home;

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows written
    // by one case are not there for the next.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Work still under way has to end before the home is dropped, or it would run on against a
        // home that is already gone. Swapping these two lines would also let one test's late
        // callbacks reach into the next.
        settleAll();
        m_home.reset();
    }

    // ---- the load

    void loadGathersThePersonsItems()
    {
        // The fifth argument is the birth name. Ada's first and last name appear in no face, list
        // or video below, so whatever is found by name comes from the alias or from "Byron".
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("King"), {}, {}, QStringLiteral("Byron"));
        const qint64 other = person(QStringLiteral("Other"), QStringLiteral("Person"));
        // An alias with blanks around it, matched by a face name in lower case.
        db().photoPersonNames().setPhotoPersonAlias(QStringLiteral("  Grandma Ada "), ada);
        // This face comes first but its thumbnail fails the replaced file check, so the portrait
        // has to fall through to the next face, whose thumbnail path starts with "/exists". The
        // photo itself still counts.
        confirmedFace(QStringLiteral("grandma ada"), QStringLiteral("/p/a.jpg"), QStringLiteral("/gone/thumb.jpg"));
        confirmedFace(QStringLiteral("Grandma Ada"), QStringLiteral("/p/b.jpg"), QStringLiteral("/exists/thumb.jpg"));
        // A confirmed face of somebody else: /p/x.jpg must not turn up among Ada's photos.
        confirmedFace(QStringLiteral("Someone Else"), QStringLiteral("/p/x.jpg"));
        // The same photo reached by a face, a catalog people list and a direct link.
        catalogPeople(QStringLiteral("/p/a.jpg"), {QStringLiteral(" GRANDMA ADA ")});
        // The capital C shows how photos are sorted. The expected list has /p/C.jpg before
        // /p/a.jpg, which is the order with case taken into account; ignoring case would put it
        // between b and d.
        catalogPeople(QStringLiteral("/p/C.jpg"), {QStringLiteral("Grandma Ada")});
        // A name written with a JSON escape still counts.
        db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?)"),
                     {QStringLiteral("/p/escaped.jpg"), QStringLiteral("[\"Grandma \\u0041da\"]")});
        // Third way to the same file, after the face and the people list above. The expected list
        // holds /p/a.jpg once, so the sources are merged without duplicates.
        link(ada, QStringLiteral("photo"), QStringLiteral("/p/a.jpg"));
        // Reached by the direct link alone, while the next line links a photo to another person
        // and must have no effect on Ada's list.
        link(ada, QStringLiteral("photo"), QStringLiteral("/p/d.jpg"));
        link(other, QStringLiteral("photo"), QStringLiteral("/p/other.jpg"));
        // Videos: the birth name on one, a broken list on another, a direct link.
        videoTable({{QStringLiteral("/v/birth.mp4"), QStringLiteral("[\" byron \"]")},
                    {QStringLiteral("/v/broken.mp4"), QStringLiteral("[not json")},
                    {QStringLiteral("/v/object.mp4"), QStringLiteral("{\"name\":\"Byron\"}")},
                    {QStringLiteral("/v/alias.mp4"), QStringLiteral("[\"Grandma Ada\", 3]")},
                    {QStringLiteral("/v/nobody.mp4"), QStringLiteral("[\"Someone Else\"]")}});
        // With the table above this gives three videos. birth.mp4 matches " byron " once blanks
        // and case are ignored, and alias.mp4 matches although its list also holds a number.
        // broken.mp4 is not valid JSON and object.mp4 is an object instead of a list, so both are
        // passed over without failing the load.
        link(ada, QStringLiteral("video"), QStringLiteral("/v/linked.mp4"));
        // Documents ordered without case; other link types listed generically.
        link(ada, QStringLiteral("document"), QStringLiteral("/d/b.pdf"));
        link(ada, QStringLiteral("document"), QStringLiteral("/d/A.pdf"));
        link(ada, QStringLiteral("valuable"), QStringLiteral("7"));
        link(ada, QStringLiteral("family-bible"), QStringLiteral("x"));
        // A story link is not one of the generic connections: four links of other kinds than
        // photo, video and document would be expected to give more, yet otherConnections holds
        // just the bible and the valuable. The link also yields no story while there is no table
        // to read it from.
        link(ada, QStringLiteral("story"), QStringLiteral("12"));

        const auto state = loadedState(ada);
        const PersonHubSnapshot &data = state->data();
        QVERIFY(!state->isLoading());
        // The alias was stored with blanks around it and comes back trimmed. The birth name, which
        // did find a video, is not one of the photo names.
        QCOMPARE(data.photoNames, QStringList{QStringLiteral("Grandma Ada")});
        QCOMPARE(data.primaryPhotoName, std::optional<QString>(QStringLiteral("Grandma Ada")));
        // The expected list is wrapped in its own parentheses because the preprocessor splits
        // macro arguments at commas inside braces. Without them QCOMPARE would see too many
        // arguments.
        QCOMPARE(data.photoPaths,
                 (QStringList{QStringLiteral("/p/C.jpg"), QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"),
                              QStringLiteral("/p/d.jpg"), QStringLiteral("/p/escaped.jpg")}));
        // The snapshot field and portraitPath() agree here: with no other picture set for the
        // person, the hub shows the first face thumbnail that exists.
        QCOMPARE(data.faceThumbnailPath, std::optional<QString>(QStringLiteral("/exists/thumb.jpg")));
        QCOMPARE(state->portraitPath(), QStringLiteral("/exists/thumb.jpg"));
        QCOMPARE(data.videoPaths, (QStringList{QStringLiteral("/v/alias.mp4"), QStringLiteral("/v/birth.mp4"),
                                               QStringLiteral("/v/linked.mp4")}));
        QCOMPARE(data.documentPaths, (QStringList{QStringLiteral("/d/A.pdf"), QStringLiteral("/d/b.pdf")}));
        QCOMPARE(data.otherConnections.size(), 2);
        QCOMPARE(data.otherConnections[0].displayType(), QStringLiteral("Family Bible"));
        QCOMPARE(data.otherConnections[1].displayType(), QStringLiteral("Valuable"));
        QVERIFY(data.stories.isEmpty()); // no story table yet
    }

    // A name that is both the person's tree link and alias: removing the link leaves the
    // alias, which still names the person's photos.
    void anAliasWhoseTreeLinkWentStillNamesThePhotos()
    {
        const qint64 ada = person(QStringLiteral("Ada"), QStringLiteral("King"));
        // The tree link is written before the alias for the same name, so both are in place when
        // the link is removed. That makes the removal the one step that could wrongly take the
        // alias with it.
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(ada, QStringLiteral("Grandma Ada"));
        db().photoPersonNames().setPhotoPersonAlias(QStringLiteral("Grandma Ada"), ada);
        db().photoPersonNames().removeFamilyTreeLinkForPhotoPerson(QStringLiteral("Grandma Ada"));
        // One photo comes from a face and one from a catalog people list, so both ways of looking
        // up a name have to honour the alias that is left.
        confirmedFace(QStringLiteral("Grandma Ada"), QStringLiteral("/p/a.jpg"));
        catalogPeople(QStringLiteral("/p/b.jpg"), {QStringLiteral("Grandma Ada")});
        const auto state = loadedState(ada);
        QCOMPARE(state->data().photoNames, QStringList{QStringLiteral("Grandma Ada")});
        QCOMPARE(state->data().photoPaths, (QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")}));
    }

    void loadWithoutPhotoNamesOrVideoTable()
    {
        // A person without any linked photo name or alias. The face below carries exactly the
        // person's full name, yet its photo is not listed: the tree name alone does not claim
        // faces, so the one photo is the directly linked one.
        const qint64 id = person(QStringLiteral("Bo"), QStringLiteral("Lee"));
        confirmedFace(QStringLiteral("Bo Lee"), QStringLiteral("/p/face.jpg"));
        link(id, QStringLiteral("photo"), QStringLiteral("/p/direct.jpg"));
        // The blanks around the path are removed by the load, which is why the expected list has
        // "/v/direct.mp4" without them. The lookup by name has no video table to read here, and
        // the direct link must still come through.
        link(id, QStringLiteral("video"), QStringLiteral(" /v/direct.mp4 "));
        const auto state = loadedState(id);
        QVERIFY(!state->data().primaryPhotoName);
        QCOMPARE(state->data().photoPaths, QStringList{QStringLiteral("/p/direct.jpg")});
        QCOMPARE(state->data().videoPaths, QStringList{QStringLiteral("/v/direct.mp4")});
        QVERIFY(!state->data().faceThumbnailPath);
        // With no thumbnail the portrait path is an empty string, so a caller has to treat empty
        // as "no picture".
        QCOMPARE(state->portraitPath(), QString());
    }

    void displayType_data()
    {
        // Dashes and underscores both separate words, and runs of them at the ends or in the
        // middle leave no empty words. Just the first letter of a word is raised and the rest is
        // kept, so "old_iPhone" gives "Old IPhone". When nothing but separators is left, as in
        // "_-_", a fixed text is used instead of an empty label.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one word") << "valuable"
                                  << "Valuable";
        QTest::newRow("dash") << "family-bible"
                              << "Family Bible";
        QTest::newRow("underscores and blanks") << "__war_medal_"
                                                << "War Medal";
        QTest::newRow("one letter") << "a_b"
                                    << "A B";
        QTest::newRow("rest kept") << "old_iPhone"
                                   << "Old IPhone";
        QTest::newRow("nothing left") << "_-_"
                                      << "Collection Item";
    }
    void displayType()
    {
        QFETCH(QString, type);
        QFETCH(QString, shown);
        // The inner parentheses keep the comma between the braces from being read as a separator
        // of QCOMPARE's arguments.
        QCOMPARE((GenericFamilyConnection{type, QStringLiteral("k")}.displayType()), shown);
    }

    void newestLoadWins()
    {
        const qint64 id = person(QStringLiteral("Old"), QStringLiteral("Name"));
        // Built directly and not with loadedState(), which would settle a first load and leave
        // nothing for the second one to overtake.
        FamilyPersonState state(byId(id));
        QList<bool> outcomes;
        state.loadAll([&](bool ok) { outcomes.append(ok); });
        FamilyPerson renamed = byId(id);
        // The rename is stored between the two loads, so the first load may have read "Old" while
        // the second one must see "New". No settleAll() may come in between, or the loads would
        // not overlap.
        renamed.firstName = QStringLiteral("New");
        db().familyTree().updateFamilyPerson(renamed);
        state.loadAll([&](bool ok) { outcomes.append(ok); });
        settleAll();
        // Both callbacks have to fire, also the one of the overtaken load, so a caller waiting on
        // it is not left hanging. Exactly one reports true and loadCount() rises by one, which
        // means the overtaken result was dropped and not shown for a moment.
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes.count(true), 1);
        QCOMPARE(state.loadCount(), 1);
        QCOMPARE(state.person().firstName, QStringLiteral("New"));
    }

    void catalogNoticeReloadsForShownPeople()
    {
        const qint64 id = person(QStringLiteral("Cy"), QStringLiteral("Ng"));
        const auto state = loadedState(id);
        // The id is deliberately one that the hub does not show. A notice about unrelated people
        // must not start the reload timer, or each edit anywhere in the tree would reload an open
        // hub.
        state->catalogChanged({{CatalogEntity::Person, CatalogChange::Kind::Changed, {id + 100}}});
        QVERIFY(!state->changeReload().isActive());
        state->catalogChanged({{CatalogEntity::Person, CatalogChange::Kind::Changed, {id}}});
        QVERIFY(state->changeReload().isActive());
        // The timer is stopped by hand so that the next check proves the face notice started it,
        // and not the person notice before. That face notice carries no ids and still leads to a
        // reload, since it cannot be ruled out that it concerns the shown person.
        state->changeReload().stop();
        state->catalogChanged({{CatalogEntity::Face, CatalogChange::Kind::Changed, {}}});
        QVERIFY(state->changeReload().isActive());
    }

    void newspaperQuery()
    {
        // The ends are trimmed but blanks inside are kept one by one, so the two before "Smith"
        // become "++". The "&" has to become %26, because a bare one would end the query value and
        // start another parameter.
        QCOMPARE(FamilyPersonState::encodeQueryComponent(QStringLiteral(" A & B  Smith ")),
                 QStringLiteral("A+%26+B++Smith"));
        // The base address ends in a slash and the result still has a single one before "results".
        // Letters outside ASCII are encoded as their UTF-8 bytes, so "É" becomes %C3%89 and "ë"
        // becomes %C3%AB. FullyEncoded stops QUrl from showing them decoded again.
        QCOMPARE(FamilyPersonState::newspaperSearchUrl(QStringLiteral("https://archive.test/"),
                                                       QStringLiteral("Émile & Zoë"))
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://archive.test/results/?query=%C3%89mile+%26+Zo%C3%AB"));
        // A name of blanks gives an empty QUrl, which a caller can test for before opening
        // anything.
        QVERIFY(
            FamilyPersonState::newspaperSearchUrl(QStringLiteral("https://a.test"), QStringLiteral("  ")).isEmpty());
    }

    // ---- relationships

    void addAndRemoveRelationships()
    {
        // The hub is recorded as female on purpose. Adding a child from the hub's side still
        // stores the neutral role "Parent", which the first role check below pins, so the role is
        // not derived from the sex.
        const qint64 hub = person(QStringLiteral("Hub"), QStringLiteral("Person"), QStringLiteral("female"));
        const qint64 kid = person(QStringLiteral("Kid"), QStringLiteral("Person"));
        const qint64 mum = person(QStringLiteral("Mum"), QStringLiteral("Person"));
        const qint64 wife = person(QStringLiteral("Wife"), QStringLiteral("Person"));
        const auto state = loadedState(hub);
        QCOMPARE(state->relationshipTotalText(), QStringLiteral("No relationships recorded"));

        QList<bool> done;
        // One callback shared by the calls below appends its outcome, so the list records both the
        // results and how many calls have reported back so far.
        const auto record = [&](bool ok) { done.append(ok); };
        state->addRelationship(QStringLiteral("Child"), byId(kid), record);
        settleAll();
        // The child is the first argument and the parent the second. Swapping them would ask for
        // the opposite relation.
        QCOMPARE(db().familyTree().getFamilyParentRole(kid, hub), QStringLiteral("Parent"));
        state->addRelationship(QStringLiteral("Father"), byId(mum), record);
        settleAll();
        state->addRelationship(QStringLiteral("Mother"), byId(mum), record); // replaces the role
        settleAll();
        state->addRelationship(QStringLiteral("Spouse"), byId(wife), record);
        settleAll();
        state->addRelationship(QStringLiteral("Spouse"), byId(wife), record); // already a spouse
        settleAll();
        QCOMPARE(done, (QList<bool>{true, true, true, true, true}));
        // Mum was added as Father and then as Mother, and there is one parent with the second
        // label: adding an existing parent again rewrites the role. The repeated spouse likewise
        // reports success without a second row. The total is therefore 1 parent + 1 child + 1
        // spouse = 3.
        QCOMPARE(state->data().parents.size(), 1);
        QCOMPARE(state->parentLabel(state->data().parents.first()), QStringLiteral("Mother"));
        QCOMPARE(state->data().spouses.size(), 1);
        QCOMPARE(state->relationshipTotalText(), QStringLiteral("3 direct connections"));

        // One's own parent, or a spouse as child, is refused with the catalog's reason in the
        // message bar: nothing is stored and nothing reloads.
        QSignalSpy messages(state.get(), &FamilyPersonState::message);
        // Taken after the five successful changes, so that any reload caused by the two refused
        // ones would show as a higher count.
        const int loads = state->loadCount();
        state->addRelationship(QStringLiteral("Father"), byId(hub), record);
        settleAll();
        state->addRelationship(QStringLiteral("Child"), byId(wife), record);
        settleAll();
        // The first five entries belong to the successful calls above, so mid(5) leaves the
        // outcomes of the two refused ones. A refusal is reported through the callback as false as
        // well as through the message signal.
        QCOMPARE(done.mid(5), (QList<bool>{false, false}));
        QCOMPARE(state->loadCount(), loads);
        QCOMPARE(db().familyTree().getFamilyChildIds(hub), QSet<qint64>{kid});
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).first().toString(),
                 QStringLiteral("Could not add the relationship: A person cannot be their own parent."));
        QCOMPARE(messages.at(1).first().toString(),
                 QStringLiteral("Could not add the relationship: A person's spouse cannot also be their parent or "
                                "child."));

        // Removing needs no confirmation, deletes only the relation and reloads.
        state->removeParent(state->data().parents.first(), record);
        settleAll();
        QVERIFY(state->data().parents.isEmpty());
        // The person taken off as a parent must still be in the tree; just the relation between
        // the two is gone.
        QVERIFY(db().familyTree().getFamilyPerson(mum));
        // These two removals are started without settling in between. Both arguments are read from
        // the snapshot that is loaded at that moment, and both changes have to arrive although
        // their reloads may overlap.
        state->removeChild(state->data().children.first(), record);
        state->removeSpouse(state->data().spouses.first(), record);
        settleAll();
        QCOMPARE(state->relationshipTotalText(), QStringLiteral("No relationships recorded"));
    }

    // ---- connections

    void connectionCounts()
    {
        namespace c = family_person_connections;
        PersonHubSnapshot data;
        // One group counts as one connection: the 3 beside its name does not enter the total,
        // which stays at 1. The single category also checks the singular form of the text.
        data.personGroups = {{QStringLiteral("Cousins"), 3}};
        QCOMPARE(c::total(data), 1);
        QCOMPARE(c::categoriesText(c::categories(data)), QStringLiteral("1 category"));
        // Nine photos are one more than the limit of 8 checked below, so the cut is seen at the
        // first count where it matters. Groups have no such limit at 30.
        for (int i = 0; i < 9; ++i)
            data.photoPaths.append(QStringLiteral("/p/%1.jpg").arg(i));
        QCOMPARE(c::count(data, c::Kind::Photos), 9);
        QCOMPARE(c::shownLimit(c::Kind::Photos, 9), 8);
        QCOMPARE(c::shownLimit(c::Kind::Groups, 30), 30);
        QCOMPARE(c::categoriesText(c::categories(data)), QStringLiteral("2 categories"));
        // Just the relative order of these two kinds is pinned, so other pills can be added or
        // moved without touching this line.
        QCOMPARE(c::pillOrder().indexOf(c::Kind::Documents) < c::pillOrder().indexOf(c::Kind::Keldmarks), true);
    }

    void connectionTexts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        // The doubled backslashes are C++ escapes for single ones. The label is what follows the
        // last separator, and a backslash counts as one even where the platform itself uses
        // slashes. When nothing follows the separator, as in "/v/holiday/", the fallback given by
        // the caller is used.
        QTest::newRow("windows path") << "C:\\Videos\\Summer.mp4"
                                      << "Summer.mp4";
        QTest::newRow("ends in a separator") << "/v/holiday/"
                                             << "Video";
        QTest::newRow("plain") << "/v/a.mov"
                               << "a.mov";
    }
    void connectionTexts()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(family_person_connections::fileLabel(path, QStringLiteral("Video")), label);
        // From here on the checks do not depend on the data row and simply repeat for each one. A
        // card with just a year shows no bullet, so the subtitle joins the parts that are filled
        // in; the card number gets a "#" in front.
        SportsCard card;
        card.year = QStringLiteral("1989");
        QCOMPARE(family_person_connections::sportsCardSubtitle(card), QStringLiteral("1989"));
        card.cardNumber = QStringLiteral("12a");
        QCOMPARE(family_person_connections::sportsCardSubtitle(card), QStringLiteral("1989 • #12a"));
        QCOMPARE(family_person_connections::genericIconName(QStringLiteral("valuable")), QStringLiteral("diamond"));
    }

    void linkingDocuments()
    {
        const qint64 id = person(QStringLiteral("Doc"), QStringLiteral("Keeper"));
        // A real file is needed here, because the last check has to find it on disk after its link
        // is gone.
        const QString kept = m_home->writeFile(QStringLiteral("docs/kept.pdf"), "pdf");
        link(id, QStringLiteral("document"), kept);
        const auto state = loadedState(id);
        QSignalSpy messages(state.get(), &FamilyPersonState::message);
        std::optional<int> linked;
        // Four entries lead to two new links: the first is linked already, the last is empty, and
        // the padded one is trimmed and kept. The count given to the callback is the number of new
        // links, not the number of paths passed in.
        state->linkDocuments({kept, QStringLiteral(" /d/new1.pdf "), QStringLiteral("/d/new2.docx"), QString()},
                             [&](int n) { linked = n; });
        settleAll();
        QCOMPARE(linked, std::optional<int>(2));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("2 documents connected to Doc Keeper."));
        QCOMPARE(state->data().documentPaths.size(), 3);
        // Only already linked files: nothing linked, no message, still reloaded.
        const int loads = state->loadCount();
        // Here the count is 0 and the message spy stays at the one earlier message, so a run
        // without effect is silent. The load count still rises by exactly one.
        state->linkDocuments({kept}, [&](int n) { linked = n; });
        settleAll();
        QCOMPARE(linked, std::optional<int>(0));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(state->loadCount(), loads + 1);
        // Removing the link leaves the file where it is.
        state->unlinkDocument(kept);
        settleAll();
        QVERIFY(!state->data().documentPaths.contains(kept));
        QVERIFY(QFileInfo::exists(kept));
    }

    void keepsakeLinksChangeAsADifference()
    {
        const qint64 id = person(QStringLiteral("Kay"), QStringLiteral("Sake"));
        CustomCollection collection;
        collection.name = QStringLiteral("Quilts");
        // The items need a collection that is already stored, since each one carries its
        // collection's id.
        const qint64 collectionId = db().collections().insertCustomCollection(collection);
        QList<qint64> items;
        for (const char *title : {"Star quilt", "Wedding ring quilt", "Log cabin"}) {
            CustomCollectionItem item;
            item.collectionId = collectionId;
            item.values.insert(QStringLiteral("title"), QString::fromLatin1(title));
            items.append(db().collections().insertCustomCollectionItem(item));
        }
        // The item id is stored as text in the link, which is why the log below can be compared
        // with strings like "unlink 1" built from the numbers.
        link(id, QStringLiteral("custom_collection_item"), QString::number(items[0]));
        link(id, QStringLiteral("custom_collection_item"), QString::number(items[1]));
        const auto state = loadedState(id);
        QCOMPARE(state->linkedKeepsakeIds(), (QSet<qint64>{items[0], items[1]}));

        // Every write is logged, so the order and number of writes show.
        db().execute(QStringLiteral("CREATE TABLE link_log (what TEXT)"));
        // The triggers are created after the two starting links were written, so the log holds the
        // writes of saveKeepsakes() and nothing of the setup. Creating them earlier would add two
        // "link" lines to the log.
        db().execute(QStringLiteral("CREATE TRIGGER log_unlink AFTER DELETE ON family_person_links "
                                    "BEGIN INSERT INTO link_log VALUES ('unlink ' || OLD.item_key); END"));
        db().execute(QStringLiteral("CREATE TRIGGER log_link AFTER INSERT ON family_person_links "
                                    "BEGIN INSERT INTO link_log VALUES ('link ' || NEW.item_key); END"));
        // The links go from items 0 and 1 to items 1 and 2. The difference is one removal and one
        // insertion, and item 1 must not appear in the log: deleting all links and writing them
        // anew would give the same final set but four log lines.
        state->saveKeepsakes({items[1], items[2]});
        settleAll();
        QStringList log;
        // rowid grows with each insert into the log, so sorting by it gives the order of the
        // writes. The expected order is removal first, then insertion.
        for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT what FROM link_log ORDER BY rowid")))
            log.append(row.text(u"what"));
        QCOMPARE(log,
                 (QStringList{QStringLiteral("unlink %1").arg(items[0]), QStringLiteral("link %1").arg(items[2])}));
        QCOMPARE(state->linkedKeepsakeIds(), (QSet<qint64>{items[1], items[2]}));

        // A write refused half-way stores nothing of the change and says so.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_link BEFORE INSERT ON family_person_links "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy messages(state.get(), &FamilyPersonState::message);
        // Starts as true so that the check below fails if the callback is never called. The
        // failure has to be reported through it, not just by a message.
        bool ok = true;
        state->saveKeepsakes({items[0]}, [&](bool done) { ok = done; });
        settleAll();
        QVERIFY(!ok);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().first().toString().startsWith(QStringLiteral("Could not save the connections: ")));
        QCOMPARE(state->linkedKeepsakeIds(), (QSet<qint64>{items[1], items[2]}));
    }

    void keepsakeSearch()
    {
        PersonCollectionLink link;
        link.collection.name = QStringLiteral("Quilts");
        link.item.id = 1;
        link.item.values.insert(QStringLiteral("title"), QStringLiteral("Star"));
        link.item.values.insert(QStringLiteral("maker"), QStringLiteral("Aunt Rosa"));
        // A blank search matches everything. The next ones show that case is ignored, that a value
        // other than the title is searched too ("Aunt Rosa"), and that the name of the collection
        // counts ("quil" in "Quilts").
        QVERIFY(family_person_connections::keepsakeMatches(link, QStringLiteral("  ")));
        QVERIFY(family_person_connections::keepsakeMatches(link, QStringLiteral("ROSA")));
        QVERIFY(family_person_connections::keepsakeMatches(link, QStringLiteral("quil")));
        QVERIFY(!family_person_connections::keepsakeMatches(link, QStringLiteral("vase")));
    }

    void knownPeopleRows()
    {
        const auto face = [](const QString &name) {
            DetectedFaceRecord f;
            f.personName = name;
            return f;
        };
        // Each link pairs a photo name with the tree person it belongs to. The list is built for
        // person 5, so "Grandma" is this person's own link and "Uncle Bo" belongs to person 9.
        const QList<PhotoPersonNameLink> links{{QStringLiteral("Grandma"), 5}, {QStringLiteral("Uncle Bo"), 9}};
        // Five faces give four rows: the blanks around "Uncle Bo" are trimmed and the face without
        // a name is dropped. "grandma" and "Grandma" stay separate rows, because a photo name is
        // told apart by its case here.
        const auto rows = family_person_connections::knownPeople({face(QStringLiteral(" Uncle Bo ")),
                                                                  face(QStringLiteral("grandma")),
                                                                  face(QStringLiteral("Grandma")),
                                                                  face(QStringLiteral("Ann")), face(QString())},
                                                                 links, 5);
        QStringList names;
        for (const auto &row : rows)
            names.append(row.name);
        QCOMPARE(names, (QStringList{QStringLiteral("Ann"), QStringLiteral("grandma"), QStringLiteral("Grandma"),
                                     QStringLiteral("Uncle Bo")}));
        // Just the exact spelling "Grandma" counts as linked; the lower-case row at index 1 is
        // still free to link. A name that belongs to another person stays in the list but
        // disabled, so the user can see why it cannot be taken.
        QCOMPARE(rows[2].subtitle(), QStringLiteral("Currently linked to this person"));
        QVERIFY(!rows[3].enabled());
        QCOMPARE(rows[3].subtitle(), QStringLiteral("Already linked to another Family Tree person"));
        QCOMPARE(rows[1].subtitle(), QStringLiteral("Available to link"));
        QCOMPARE(
            family_person_connections::knownPeople({face(QStringLiteral("Ann"))}, {}, 5, QStringLiteral("   ")).size(),
            1);
    }

    // ---- the person form

    void personFormSaves()
    {
        // Without a person the form adds one, and with a person it edits that one. The same save()
        // callback then carries a different number: the new id when adding, the count of changed
        // rows when editing.
        FamilyPersonEditState adding(std::nullopt);
        QCOMPARE(adding.title(), QStringLiteral("Add Person"));
        adding.setField(FamilyPersonEditState::FirstName, QStringLiteral("   "));
        adding.setField(FamilyPersonEditState::LastName, QStringLiteral(" Moss "));
        QCOMPARE(adding.fieldError(FamilyPersonEditState::FirstName), QStringLiteral("Required"));
        // A name of blanks counts as empty, so save() refuses at once. It returns false and never
        // enters the saving state, which means a caller must not wait for the callback after a
        // false.
        QVERIFY(!adding.save({}));
        QVERIFY(!adding.isSaving());
        adding.setField(FamilyPersonEditState::FirstName, QStringLiteral(" Iris "));
        adding.setSex(QStringLiteral("Female"));
        std::optional<qint64> newId;
        QVERIFY(adding.save([&](qint64 id) { newId = id; }));
        // Checked before settleAll(), while the write is still pending: true from save() means the
        // save has started, not that it has succeeded.
        QVERIFY(adding.isSaving());
        settleAll();
        QVERIFY(newId);
        const FamilyPerson stored = byId(*newId);
        QCOMPARE(stored.firstName, QStringLiteral("Iris"));
        QCOMPARE(stored.lastName, QStringLiteral("Moss"));
        QCOMPARE(stored.sex, QStringLiteral("Female"));
        QVERIFY(stored.createdAtMilliseconds > 0);

        // Editing a person whose created time is 0; the row deleted meanwhile gives 0.
        FamilyPerson old = stored;
        // A created time of 0 is treated as not set, so buildPerson() fills in the time it is
        // given, here 555. The edit below then goes to a row that exists and reports 1 changed
        // row.
        old.createdAtMilliseconds = 0;
        FamilyPersonEditState editing(old);
        QCOMPARE(editing.buildPerson(555).createdAtMilliseconds, 555);
        std::optional<qint64> changed;
        editing.save([&](qint64 rows) { changed = rows; });
        settleAll();
        QCOMPARE(changed, std::optional<qint64>(1));
        FamilyPerson gone = stored;
        // An id that no row has, standing for a person deleted while the form was open. The save
        // does not fail but reports 0 rows. The variable still holds 1 from the edit before, so
        // the 0 also proves that this callback ran.
        gone.id = *newId + 50;
        FamilyPersonEditState editingGone(gone);
        editingGone.save([&](qint64 rows) { changed = rows; });
        settleAll();
        QCOMPARE(changed, std::optional<qint64>(0));
    }

    void failedSaveResetsAndReports()
    {
        const qint64 id = person(QStringLiteral("Fay"), QStringLiteral("Oak"));
        // The trigger makes the database refuse the update itself, after the form's own checks
        // have passed. This reaches the failure path that invalid fields cannot reach, since those
        // are stopped before anything is written.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_people BEFORE UPDATE ON family_people "
                                    "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        FamilyPersonEditState state(byId(id));
        QSignalSpy messages(&state, &FamilyPersonEditState::message);
        bool saved = false;
        // Returns true because the save starts normally. The failure shows up later: the callback
        // is not called, the saving flag is cleared and one message is sent. A caller that waits
        // for the callback alone would never learn of it.
        QVERIFY(state.save([&](qint64) { saved = true; }));
        settleAll();
        QVERIFY(!saved);
        QVERIFY(!state.isSaving());
        QCOMPARE(messages.size(), 1);
        const QString text = messages.first().first().toString();
        QVERIFY2(text.startsWith(QStringLiteral("Could not save person: ")) && text.contains(QStringLiteral("refused")),
                 qPrintable(text));
        // The form stays usable: the next save runs again.
        db().execute(QStringLiteral("DROP TRIGGER refuse_people"));
        // Works because the failed save cleared the saving flag. Had the flag stayed set, the form
        // could not be submitted again without being reopened.
        QVERIFY(state.save([&](qint64) { saved = true; }));
        settleAll();
        QVERIFY(saved);
    }

    // ---- the relationship picker

    void pickerSearches()
    {
        // The hub is a person in the same tree and has to be left out of the list. The other three
        // are sorted by last name and then by first name, so Anna Cole comes after both Bergs.
        const qint64 hub = person(QStringLiteral("Hub"), QStringLiteral("Zed"));
        person(QStringLiteral("Anna"), QStringLiteral("Berg"));
        person(QStringLiteral("Carl"), QStringLiteral("Berg"));
        person(QStringLiteral("Anna"), QStringLiteral("Cole"));
        FamilyRelationshipPickerState picker(byId(hub), QStringLiteral("Father"));
        QCOMPARE(picker.title(), QStringLiteral("Choose Father"));
        picker.load();
        settleAll();
        QStringList names;
        for (const FamilyPerson &p : picker.people())
            names.append(p.displayName());
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Carl Berg"), QStringLiteral("Anna Cole")}));
        // The second text follows without settling, and the result has to be that of the last one.
        // "ANNA  berg" is split into two words with the double blank ignored, so Carl Berg and
        // Anna Cole each fail on one word.
        picker.setSearchText(QStringLiteral("berg"));
        picker.setSearchText(QStringLiteral("ANNA  berg"));
        settleAll();
        QCOMPARE(picker.people().size(), 1);
        QCOMPARE(picker.people().first().displayName(), QStringLiteral("Anna Berg"));
    }

    // The filter over prepared keys: every word in one of the six searched fields, ASCII
    // case ignored, never across two fields or two persons, the hub left out, in order.
    void pickerFilterFindsEveryWord_data()
    {
        // The skipped column is the position of the hub among the prepared candidates, with -1 for
        // none. Expected names are in lower case because the test lowers the first names it
        // collects.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("blank") << "  " << -1 << QStringList{"anna", "bo", "carl", "dag", "eva", "finn"};
        QTest::newRow("blank, hub left out") << "" << 2 << QStringList{"anna", "bo", "dag", "eva", "finn"};
        QTest::newRow("first name") << "ANN" << -1 << QStringList{"anna"};
        QTest::newRow("middle name") << "mar" << -1 << QStringList{"bo"};
        QTest::newRow("birth name") << "holm" << -1 << QStringList{"carl", "finn"};
        QTest::newRow("birth place") << "oslo" << -1 << QStringList{"dag"};
        QTest::newRow("death place") << "bergen" << -1 << QStringList{"eva"};
        QTest::newRow("last field of the last person") << "tromso" << -1 << QStringList{"finn"};
        // Anna matches in her first name, Bo through the middle name "Mari" and Carl, Dag and Eva
        // in theirs; Finn has no "a" in any of his fields. A person matching in several fields is
        // still listed once.
        QTest::newRow("one letter in many fields") << "a" << -1 << QStringList{"anna", "bo", "carl", "dag", "eva"};
        QTest::newRow("hub left out") << "holm" << 5 << QStringList{"carl"};
        // The words may come from different fields, but each has to be found. Dag has "Lund" and
        // "Oslo", while Anna Lund fails on "oslo".
        QTest::newRow("two words, two fields") << "lund oslo" << -1 << QStringList{"dag"};
        QTest::newRow("a longer word first or last") << "holmberg c" << -1 << QStringList{"carl"};
        // "Anna" and "Lund" are two fields of the same person. The searched text must not be a
        // plain run of the fields glued together, or this word would match where one field meets
        // the next.
        QTest::newRow("not across two fields") << "annalund" << -1 << QStringList{};
        QTest::newRow("not across two persons") << "tromsoanna" << -1 << QStringList{};
        QTest::newRow("several times in one person") << "lund" << -1 << QStringList{"anna", "dag"};
        // The stored last name is "Ås" with a capital. The capital form finds it and the
        // lower-case form in the next row does not, because case is folded for ASCII letters and
        // no others.
        QTest::newRow("non-ASCII kept as is") << "\u00C5s" << -1 << QStringList{"bo"};
        QTest::newRow("non-ASCII case not folded") << "\u00E5s" << -1 << QStringList{};
        QTest::newRow("no match") << "zz" << -1 << QStringList{};
    }
    void pickerFilterFindsEveryWord()
    {
        QFETCH(QString, text);
        QFETCH(int, skipped);
        QFETCH(QStringList, listed);
        const auto made = [](qint64 id, const char *first, const char *middle, const char *last, const char *birthName,
                             const char *birthPlace, const char *deathPlace) {
            FamilyPerson p;
            p.id = id;
            // Decoding as UTF-8 matters for Bo, whose last name contains a letter outside ASCII.
            // Reading it as Latin-1 would turn that letter into two characters and the "non-ASCII"
            // row would find nothing.
            p.firstName = QString::fromUtf8(first);
            p.middleName = QString::fromUtf8(middle);
            p.lastName = QString::fromUtf8(last);
            p.birthName = QString::fromUtf8(birthName);
            p.birthPlace = QString::fromUtf8(birthPlace);
            p.deathPlace = QString::fromUtf8(deathPlace);
            return p;
        };
        QList<FamilyPerson> people{made(1, "Anna", "", "Lund", "", "Lund", ""),
                                   made(2, "Bo", "Mari", "\u00C5s", "", "", ""),
                                   made(3, "Carl", "", "Berg", "Holmberg", "", ""),
                                   made(4, "Dag", "", "Lund", "", "Oslo", "Oslo"),
                                   made(5, "Eva", "", "Strand", "", "", "Bergen"),
                                   made(6, "Finn", "", "Ek", "Holm", "", "Tromso")};
        // Its first name is "Holm", so the rows that search for "holm" would list it if it were
        // kept. It stands in the middle of the list to shift the people after it: Finn is at
        // position 6 in people but at 5 among the candidates, and 5 is the position the "hub left
        // out" row skips.
        FamilyPerson unsaved = made(0, "Holm", "", "", "", "", "");
        unsaved.id.reset();
        people.insert(3, unsaved); // a row without an id is never a candidate
        const auto candidates = FamilyRelationshipPickerState::prepare(people);
        QStringList names;
        // filter() gives positions and not persons, and they refer to the prepared candidates.
        // Using them on the people list would be off by one after the removed row.
        for (const int i : FamilyRelationshipPickerState::filter(*candidates, text, skipped))
            names.append(candidates->people.at(i).firstName.toLower());
        QCOMPARE(names, listed);
    }

    // Typing on filters only the current matches and Backspace takes the matches it had
    // before; whatever the texts before (typed, deleted, pasted), the matches are those a
    // fresh picker finds for the text.
    void pickerTypingMatchesAFreshSearch_data()
    {
        // Each row is a series of texts set one after another on the same picker. The matches
        // after each step may depend on the last text alone, never on the way that led to it.
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("typing on") << QStringList{"a", "an", "ann", "anna", "anna ", "anna b", "anna be"};
        QTest::newRow("deleting back") << QStringList{"anna berg", "anna ber", "anna", "an", ""};
        QTest::newRow("words swapped") << QStringList{"berg", "berg anna", "anna berg", "anna"};
        // "ole berg" and "cole berg" both end in the earlier text but do not start with it. A new
        // word or letter in front has to narrow the matches as correctly as one typed at the end.
        QTest::newRow("a word put in front") << QStringList{"berg", "ole berg", "cole berg"};
        QTest::newRow("case and spaces") << QStringList{"B", "BE", "  be  ", "bErG", "Carl  BERG"};
        // The first two texts match nobody, and "b" then has to find people again. Narrowing the
        // empty result further would wrongly keep the list empty.
        QTest::newRow("nothing, then something") << QStringList{"zzz", "zzzb", "b"};
        QTest::newRow("back to an earlier text, then another way")
            << QStringList{"anna b", "anna be", "anna b", "anna", "anna c", "anna co", "an", "a", ""};
        QTest::newRow("back past the first text") << QStringList{"be", "ber", "berg", "b", "", "c"};
        QTest::newRow("pasted over") << QStringList{"carl", "anna berg", "cole", "annaberg bea"};
        QTest::newRow("the same words again") << QStringList{"anna berg", "ANNA  BERG", " anna berg ", "anna"};
        QTest::newRow("a word dropped") << QStringList{"anna berg", "berg", "anna berg", "anna"};
        QStringList repeated;
        // Builds 40 texts, from one "a" to forty of them, so each adds a word to the one before.
        // The second loop jumps back in steps of three from 39 to 0 words and adds "b", which
        // gives 14 texts that branch off earlier ones; the last of them is just " b". An empty
        // text then asks for the full list.
        for (int n = 1; n <= 40; ++n)
            repeated.append(QStringList(n, QStringLiteral("a")).join(QLatin1Char(' ')));
        for (int n = 39; n >= 0; n -= 3)
            repeated.append(QStringList(n, QStringLiteral("a")).join(QLatin1Char(' ')) + QStringLiteral(" b"));
        repeated.append(QString());
        QTest::newRow("more texts on the way than are kept") << repeated;
    }
    void pickerTypingMatchesAFreshSearch()
    {
        QFETCH(QStringList, typed);
        const qint64 hub = person(QStringLiteral("Hub"), QStringLiteral("Berg"));
        person(QStringLiteral("Anna"), QStringLiteral("Berg"));
        person(QStringLiteral("Carl"), QStringLiteral("Berg"));
        person(QStringLiteral("Anna"), QStringLiteral("Cole"));
        // The last name holds both "anna" and "berg", so "anna berg" finds this person as well as
        // Anna Berg, and "annaberg bea" finds this person alone.
        person(QStringLiteral("Bea"), QStringLiteral("Annaberg"));
        const auto names = [](const FamilyRelationshipPickerState &picker) {
            QStringList out;
            for (const FamilyPerson &p : picker.people())
                out.append(p.displayName());
            return out;
        };
        FamilyRelationshipPickerState picker(byId(hub), QStringLiteral("Father"));
        picker.load();
        settleAll();
        for (const QString &text : typed) {
            // The long-lived picker is already loaded and gets one text after another, which is
            // what lets it reuse earlier matches. The fresh one gets its text before load() and
            // has no earlier matches to reuse, so its answer serves as the reference.
            picker.setSearchText(text);
            FamilyRelationshipPickerState fresh(byId(hub), QStringLiteral("Father"));
            fresh.setSearchText(text);
            fresh.load();
            settleAll();
            QCOMPARE(names(picker), names(fresh));
        }
    }

    // A second picker over the same tree takes the persons the first one prepared, at once;
    // a change to the persons in between makes it read them again.
    void pickerKeepsThePreparedTree_data()
    {
        // The between column names the change made after the first picker closed, and atOnce says
        // whether the second picker may be filled without reading again. A written setting touches
        // no person, so it must not throw the prepared persons away.
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("nothing changed") << "" << true << QStringList{"Anna Berg", "Carl Berg"};
        QTest::newRow("another hub") << "other hub" << true << QStringList{"Hub Zed", "Carl Berg"};
        QTest::newRow("a person added") << "add" << false << QStringList{"Anna Berg", "Carl Berg", "Dag Dahl"};
        QTest::newRow("a person renamed") << "rename" << false << QStringList{"Anna Berg", "Carl Bergen"};
        QTest::newRow("a setting written") << "setting" << true << QStringList{"Anna Berg", "Carl Berg"};
    }
    void pickerKeepsThePreparedTree()
    {
        QFETCH(QString, between);
        QFETCH(bool, atOnce);
        QFETCH(QStringList, listed);
        const qint64 hub = person(QStringLiteral("Hub"), QStringLiteral("Zed"));
        const qint64 anna = person(QStringLiteral("Anna"), QStringLiteral("Berg"));
        const qint64 carl = person(QStringLiteral("Carl"), QStringLiteral("Berg"));
        settleAll();
        {
            // The inner block ends the first picker's life before the second is made, so what the
            // second one takes over has to be kept outside the pickers. The check on 2 matches
            // makes sure that the first load was complete.
            FamilyRelationshipPickerState first(byId(hub), QStringLiteral("Father"));
            first.load();
            settleAll();
            QCOMPARE(first.matchCount(), 2);
        }
        if (between == QStringLiteral("add")) {
            person(QStringLiteral("Dag"), QStringLiteral("Dahl"));
        } else if (between == QStringLiteral("rename")) {
            // Changed with plain SQL and not through the tree store, so the kept persons have to
            // be dropped on the change to the table itself and not on a call to one particular
            // method.
            db().execute(QStringLiteral("UPDATE family_people SET last_name = 'Bergen' WHERE id = ?"), {carl});
        } else if (between == QStringLiteral("setting")) {
            DatabaseHelper::setSetting(db(), QStringLiteral("picker_test_setting"), QStringLiteral("1"));
        }
        settleAll();
        // The relation differs from the first picker's, and in one row the hub does too. The
        // prepared persons must therefore not depend on either; both are applied when the picker
        // makes its own list.
        FamilyRelationshipPickerState second(byId(between == QStringLiteral("other hub") ? anna : hub),
                                             QStringLiteral("Spouse"));
        second.load();
        // Read straight after load() and before settleAll(), since afterwards both cases would
        // look finished. Moving the check down would make it useless.
        QCOMPARE(!second.isLoading(), atOnce);
        settleAll();
        QStringList names;
        for (const FamilyPerson &p : second.people())
            names.append(p.displayName());
        // The catalog's order: last name, then first name.
        QStringList expected = listed;
        // The rows list names in an order that is easy to read, so they are sorted here as the
        // tree sorts them. The key puts the last name first: "Hub Zed" becomes "Zed Hub" and "Carl
        // Berg" becomes "Berg Carl", so Carl comes first.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const auto key = [](const QString &name) {
                return name.section(u' ', 1) + u' ' + name.section(u' ', 0, 0);
            };
            return key(a).compare(key(b), Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(names, expected);
    }

    // The picker offers only the persons the relation can name: no descendant as a parent,
    // no ancestor as a child, no parent or child as a spouse, no spouse as either, and none
    // of the children or spouses already linked. Also when a kept tree lists them at once.
    void pickerLeavesOutWhoCannotBeChosen_data()
    {
        // The tree is a line from Grandpa over Dad, Hub and Kid to Grandson, with Wife as the
        // hub's spouse. For Father, Dad stays in the list although he is a parent already, as
        // choosing him can change his role. For Child, Kid is left out as already linked; for
        // Spouse, Grandpa and Grandson remain, because just direct parents and children are ruled
        // out.
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("Father") << "Father" << QStringList{"Dad", "Grandpa", "Stranger"};
        QTest::newRow("Mother") << "Mother" << QStringList{"Dad", "Grandpa", "Stranger"};
        QTest::newRow("Child") << "Child" << QStringList{"Grandson", "Stranger"};
        QTest::newRow("Spouse") << "Spouse" << QStringList{"Grandpa", "Grandson", "Stranger"};
    }
    void pickerLeavesOutWhoCannotBeChosen()
    {
        QFETCH(QString, relation);
        QFETCH(QStringList, listed);
        QHash<QString, qint64> ids;
        // They share one last name, so the order in the expected lists is decided by the first
        // name alone.
        for (const char *name : {"Grandpa", "Dad", "Hub", "Wife", "Kid", "Grandson", "Stranger"})
            ids.insert(QString::fromLatin1(name), person(QString::fromLatin1(name), QStringLiteral("Vale")));
        FamilyTreeStore tree = db().familyTree();
        // The first argument is the child and the second the parent. Each line adds one
        // generation, which makes the hub's ancestors and descendants two levels deep, so a check
        // of direct relatives alone would not be enough.
        tree.addFamilyParentChild(ids["Dad"], ids["Grandpa"], QStringLiteral("Father"));
        tree.addFamilyParentChild(ids["Hub"], ids["Dad"], QStringLiteral("Father"));
        tree.addFamilyParentChild(ids["Kid"], ids["Hub"], QStringLiteral("Father"));
        tree.addFamilyParentChild(ids["Grandson"], ids["Kid"], QStringLiteral("Father"));
        tree.addFamilySpouse(ids["Hub"], ids["Wife"]);
        settleAll();
        const auto names = [](const FamilyRelationshipPickerState &picker) {
            QStringList out;
            for (const FamilyPerson &p : picker.people())
                out.append(p.firstName);
            return out;
        };
        // The first round reads the tree and the second one can take the kept persons. Both have
        // to leave out the same people, since the exclusions belong to the hub and relation and
        // not to the kept list.
        for (int opening = 0; opening < 2; ++opening) {
            FamilyRelationshipPickerState picker(byId(ids["Hub"]), relation);
            picker.load();
            settleAll();
            QCOMPARE(names(picker), listed);
            // Searching must not bring back people who were left out. With the relation Child,
            // "GR" would match Grandpa as well as Grandson, but just Grandson may appear.
            picker.setSearchText(QStringLiteral("GR"));
            QStringList searched;
            for (const QString &name : listed)
                if (name.startsWith(QLatin1String("Gr")))
                    searched.append(name);
            QCOMPARE(names(picker), searched);
        }
    }

    // The first opening shows the first page of the tree's order at once, then the whole tree.
    void pickerShowsTheFirstPageFirst()
    {
        QList<FamilyPerson> people;
        for (int i = 0; i < 100; ++i) {
            FamilyPerson p;
            // Padding to three digits makes the text order the same as the number order. First
            // names count up while last names count down, so the tree's order is the reverse of
            // the order of insertion and a page taken in row order would be noticed.
            p.firstName = QStringLiteral("First%1").arg(i, 3, 10, QLatin1Char('0'));
            p.lastName = QStringLiteral("Last%1").arg(99 - i, 3, 10, QLatin1Char('0'));
            people.append(p);
        }
        QList<qint64> ids;
        // The ids come back in the order of the people, so ids[99] belongs to the last one
        // inserted, "First099 Last000".
        db().transaction([&](SqlExecutor &txn) { FamilyTreeStore(txn).insertFamilyPeople(people, ids); });
        settleAll();
        // Without this, persons kept from an earlier picker could fill the list at once and the
        // step with the first page would not be seen.
        FamilyRelationshipPickerState::forgetPreparedTree();
        FamilyRelationshipPickerState picker(byId(ids[99]), QStringLiteral("Child")); // sorts first
        QList<std::pair<int, bool>> steps;
        QStringList firstPage;
        // Connected before load() so that no change is missed. The names are copied at the first
        // signal that has any, because the list is replaced by the whole tree afterwards.
        connect(&picker, &FamilyRelationshipPickerState::changed, this, [&] {
            steps.append({picker.matchCount(), picker.isComplete()});
            if (firstPage.isEmpty())
                for (const FamilyPerson &p : picker.people())
                    firstPage.append(p.displayName());
        });
        picker.load();
        settleAll();
        QCOMPARE(steps.size(), 2);
        // The hub sorts first and so takes one place of the first page before it is left out,
        // which explains the minus one. The full list is 100 people less the hub, 99.
        QCOMPARE(steps.first(), std::make_pair(FamilyRelationshipPickerState::kFirstPage - 1, false));
        QCOMPARE(steps.last(), std::make_pair(99, true));
        QStringList all;
        for (const FamilyPerson &p : picker.people())
            all.append(p.displayName());
        // The first page has to be the start of the full list, so that rows already on screen do
        // not move when the rest arrives. The first name is that of person 98, whose last name is
        // numbered 99 - 98 = 1.
        QCOMPARE(firstPage, all.mid(0, firstPage.size()));
        QCOMPARE(all.first(), QStringLiteral("First098 Last001"));
    }

    // ---- the timeline

    void timelineYear_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        // A year is four digits standing alone within a range that takes 1899 and 2105 but not
        // 1480 or 2200. A letter, digit or underscore next to it rules it out, so "1920s" and
        // "19681" give kNoYear. Just ASCII letters count for this, which is why "é1968" still
        // gives 1968.
        QTest::newRow("about") << "ABT 1899" << 1899;
        QTest::newRow("decade") << "1920s" << family_person_timeline::kNoYear;
        QTest::newRow("too early") << "1480" << family_person_timeline::kNoYear;
        QTest::newRow("first of two") << "1950 or 1951" << 1950;
        QTest::newRow("day") << "12 Jan 2105" << 2105;
        QTest::newRow("too late") << "2200" << family_person_timeline::kNoYear;
        QTest::newRow("inside a word") << "x1968 _1970 19681" << family_person_timeline::kNoYear;
        QTest::newRow("after a non-ASCII letter") << "é1968" << 1968;
        QTest::newRow("between punctuation") << "(c.1905)" << 1905;
    }
    void timelineYear()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(family_person_timeline::timelineYear(text), year);
    }

    void timelineOrdersItems()
    {
        // The birth year 1899 is read out of "ABT 1899" and is the base of the ages below. Nils
        // has no birth date and therefore adds no item.
        FamilyPerson p;
        p.birthDate = QStringLiteral("ABT 1899");
        p.birthPlace = QStringLiteral("Oslo");
        p.deathDate = QStringLiteral("1975");
        FamilyPerson child;
        child.firstName = QStringLiteral("Liv");
        child.birthDate = QStringLiteral("3 Feb 1950");
        FamilyPerson undated;
        undated.firstName = QStringLiteral("Nils");
        const auto event = [](const QString &title, const QString &date, const QString &importance, bool shown = true) {
            FamilyLifeEvent e;
            e.eventType = QStringLiteral("Military Service");
            e.title = title;
            e.eventDate = date;
            e.importance = importance;
            e.showOnTimeline = shown;
            return e;
        };
        // The entries cover one case each: a plain year, a year shared with the child's birth, two
        // dates without a usable year, an event too unimportant for the highlights, a hidden one,
        // and one without a title, which shows its event type instead.
        const QList<FamilyLifeEvent> events{event(QStringLiteral("Enlisted"), QStringLiteral("1921"), "major"),
                                            event(QStringLiteral("Same year"), QStringLiteral("12 jan 1950"), "major"),
                                            event(QStringLiteral("Twenties"), QStringLiteral("1920s"), "major"),
                                            event(QStringLiteral("Old"), QStringLiteral("1480"), "major"),
                                            event(QStringLiteral("Minor"), QStringLiteral("1930"), "normal"),
                                            event(QStringLiteral("Hidden"), QStringLiteral("1931"), "major", false),
                                            event(QString(), QStringLiteral("1940"), "major")};
        const QList<TimelineItem> highlights = family_person_timeline::buildTimelineEvents(p, {child, undated}, events,
                                                                                           true);
        QCOMPARE(titlesOf(highlights),
                 (QStringList{QStringLiteral("Birth"), QStringLiteral("Enlisted"), QStringLiteral("Military Service"),
                              QStringLiteral("Same year"), QStringLiteral("Birth of Liv"), QStringLiteral("Death"),
                              QStringLiteral("Old"), QStringLiteral("Twenties")})); // undated last, by text
        // The age is the difference of the years: 1921 - 1899 = 22 here, and 1950 - 1899 = 51 at
        // the birth of the child. Items without a usable year have no age, so their detail is
        // empty.
        QCOMPARE(highlights[1].detail, QStringLiteral("Age 22"));
        QCOMPARE(highlights[4].detail, QStringLiteral("Child • Age 51"));
        QCOMPARE(highlights[6].detail, QString());
        QCOMPARE(highlights[7].detail, QString());
        QVERIFY(highlights[1].lifeEvent);
        // With the highlights switch off, "Minor" is listed too, but the hidden event still is
        // not. That leaves 6 of the 7 events, plus birth and death, which makes 8; no children are
        // passed in.
        QCOMPARE(family_person_timeline::buildTimelineEvents(p, {}, events, false).size(), 8);
        QCOMPARE(family_person_timeline::eventCountText(1), QStringLiteral("1 event"));
        QCOMPARE(family_person_timeline::eventCountText(0), QStringLiteral("0 events"));
    }

    // ---- life events

    void lifeEventFromMap_data()
    {
        // The flag may be stored as a number or as text. Any number other than 0 shows the event,
        // as the 2 proves, and text counts by its number, so "1" shows it while "yes" and a null
        // value do not.
        QTest::addColumn<SqlValue>("flag");
        QTest::addColumn<bool>("shown");
        QTest::newRow("two") << SqlValue(2) << true;
        QTest::newRow("zero") << SqlValue(0) << false;
        QTest::newRow("number text") << SqlValue(QStringLiteral("1")) << true;
        QTest::newRow("other text") << SqlValue(QStringLiteral("yes")) << false;
        QTest::newRow("missing") << SqlValue() << false;
    }
    void lifeEventFromMap()
    {
        QFETCH(SqlValue, flag);
        QFETCH(bool, shown);
        // The map is incomplete and untidy on purpose. The id is text and still becomes 9, and the
        // absent type and importance fall back to "Custom" and "normal". In the photo list the
        // path is trimmed, the empty entry dropped and the number 5 turned into text, while broken
        // JSON gives an empty list.
        const FamilyLifeEvent event = FamilyLifeEvent::fromMap(
            SqlRow{{QStringLiteral("id"), QStringLiteral("9")},
                   {QStringLiteral("show_on_timeline"), flag},
                   {QStringLiteral("linked_photo_paths_json"), QStringLiteral("[\" /a.jpg \", \"\", 5]")},
                   {QStringLiteral("linked_document_paths_json"), QStringLiteral("{bad")}});
        QCOMPARE(event.showOnTimeline, shown);
        QCOMPARE(event.id, 9);
        QCOMPARE(event.eventType, QStringLiteral("Custom"));
        QCOMPARE(event.importance, QStringLiteral("normal"));
        QCOMPARE(event.linkedPhotoPaths, (QStringList{QStringLiteral("/a.jpg"), QStringLiteral("5")}));
        QVERIFY(event.linkedDocumentPaths.isEmpty());
    }

    void lifeEventEditsReload()
    {
        const qint64 id = person(QStringLiteral("Eve"), QStringLiteral("Ash"), {}, QStringLiteral("1900"));
        const auto state = loadedState(id);
        FamilyLifeEventValues values;
        values.eventType = QStringLiteral("College Graduation");
        values.title = QStringLiteral(" Graduated ");
        values.eventDate = QStringLiteral("1922");
        values.importance = QStringLiteral("major");
        // No id means a new event. The view starts with highlights alone, so "Graduated" is listed
        // because of its importance "major", after the birth in 1900.
        state->saveLifeEvent(std::nullopt, values);
        settleAll();
        QCOMPARE(state->data().lifeEvents.size(), 1);
        QCOMPARE(state->data().lifeEvents.first().title, QStringLiteral("Graduated"));
        QCOMPARE(titlesOf(state->timelineItems()), (QStringList{QStringLiteral("Birth"), QStringLiteral("Graduated")}));
        values.importance = QStringLiteral("detail");
        // Passing the id changes the stored event. Its importance is now "detail", so it leaves
        // the highlights although it is still in the data, as the next check with the switch off
        // shows.
        state->saveLifeEvent(state->data().lifeEvents.first().id, values);
        settleAll();
        QCOMPARE(titlesOf(state->timelineItems()), QStringList{QStringLiteral("Birth")});
        // Takes effect at once without a reload: the items are worked out from the loaded
        // snapshot, so no settleAll() is needed before the count.
        state->setTimelineHighlightsOnly(false);
        QCOMPARE(state->timelineItems().size(), 2);
        state->deleteLifeEvent(state->data().lifeEvents.first().id);
        settleAll();
        QVERIFY(state->data().lifeEvents.isEmpty());
        QVERIFY(!state->timelineHighlightsOnly()); // the view survives reloads
    }

    // ---- event photo suggestions

    void ranking_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("approximateDate");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<int>("score");
        QTest::addColumn<QStringList>("reasons");
        // A null text for the rows without a catalog entry. The test does not read the date column
        // for them, so it just fills the place.
        const QString noRow;
        // A photo of the person starts at 40. The year 1968 in the path equals the event's year
        // and adds 30, giving 70; the word "uniform" in the next case adds 18 more, giving 88.
        QTest::newRow("year in the path")
            << "Military Service"
            << ""
            << "1968"
            << "/p/1968/a.jpg" << false << noRow << "" << 70 << QStringList{"Person", "1968"};
        QTest::newRow("year and uniform")
            << "Military Service"
            << ""
            << "1968"
            << "/p/1968 uniform/a.jpg" << false << noRow << "" << 88 << QStringList{"Person", "1968", "uniform"};
        // The catalog row exists but has an empty date, and the year in the path is then not used,
        // so the score stays at 40. The path counts as a source for the year just when there is no
        // row.
        QTest::newRow("empty row date hides the path year") << "Military Service"
                                                            << ""
                                                            << "1968"
                                                            << "/p/1968/a.jpg" << true << ""
                                                            << "" << 40 << QStringList{"Person"};
        // One year away adds 16 to the base of 40, and three years away adds 6 in the next case.
        // At 18 years away nothing is added and no reason is given.
        QTest::newRow("one year off") << "Custom"
                                      << ""
                                      << "1968"
                                      << "/p/a.jpg" << true << "1969"
                                      << "" << 56 << QStringList{"Person", "Within 1 year"};
        QTest::newRow("three years off") << "Custom"
                                         << ""
                                         << "1968"
                                         << "/p/a.jpg" << true << "1965"
                                         << "" << 46 << QStringList{"Person", "Nearby year"};
        QTest::newRow("far off") << "Custom"
                                 << ""
                                 << "1968"
                                 << "/p/a.jpg" << true << "1950"
                                 << "" << 40 << QStringList{"Person"};
        // The type "Custom" has no clue words of its own, so the title "Our wedding" decides which
        // words are looked for, and "bride" in the file name is one of them.
        QTest::newRow("title gives the kind")
            << "Custom"
            << "Our wedding"
            << ""
            << "/p/bride.jpg" << false << noRow << "" << 58 << QStringList{"Person", "bride"};
        // The clue is found inside a longer word: "cap" matches in "capital city". Clues are plain
        // parts of the text and not whole words, and the tags are searched as well as the path.
        QTest::newRow("inside a word") << "College Graduation"
                                       << ""
                                       << ""
                                       << "/p/a.jpg" << true << ""
                                       << "[\"capital city\"]" << 58 << QStringList{"Person", "cap"};
        // The path holds four clue words but the reasons stop at three, so "diploma" is not named.
        // The base of 40 and the matching year's 30 make 70, and the clues bring it to 98.
        QTest::newRow("capped at three clues") << "College Graduation"
                                               << ""
                                               << "2005"
                                               << "/p/2005/graduation cap gown diploma.jpg" << false << noRow << ""
                                               << 98 << QStringList{"Person", "2005", "graduation", "cap", "gown"};
    }
    void ranking()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, date);
        QFETCH(QString, path);
        QFETCH(bool, hasRow);
        QFETCH(QString, approximateDate);
        QFETCH(QString, tags);
        QFETCH(int, score);
        QFETCH(QStringList, reasons);
        QList<PhotoEventCatalogRow> rows;
        // Without a row the list stays empty, which is a different case from a row with an empty
        // date, so the flag cannot be replaced by looking at the date text.
        if (hasRow) {
            PhotoEventCatalogRow row;
            row.filePath = path;
            row.approximateDate = approximateDate;
            row.tagsJson = tags;
            rows.append(row);
        }
        // The order of the arguments differs from the columns: date, then title, then type. Title
        // and type are both texts, so swapping them would compile and quietly change the clues.
        const auto ranked = event_photo_suggestions::rank({path}, rows, date, title, type);
        QCOMPARE(ranked.size(), 1);
        QCOMPARE(ranked.first().score, score);
        QCOMPARE(ranked.first().reasons, reasons);
    }

    void rankingOrderAndCatalogRows()
    {
        // The year 2001 in its folder puts c.jpg first although it is passed in last. The other
        // two have equal scores and are ordered by path, so A.jpg comes before b.jpg despite being
        // given after it.
        const auto ranked = event_photo_suggestions::rank({QStringLiteral("/p/b.jpg"), QStringLiteral("/p/A.jpg"),
                                                           QStringLiteral("/p/2001/c.jpg")},
                                                          {}, QStringLiteral("2001"), {}, QStringLiteral("Custom"));
        QCOMPARE(ranked[0].path, QStringLiteral("/p/2001/c.jpg"));
        QCOMPARE(ranked[1].path, QStringLiteral("/p/A.jpg"));
        QCOMPARE(ranked[2].path, QStringLiteral("/p/b.jpg"));
        QCOMPARE(event_photo_suggestions::reasonText(ranked[1]), QStringLiteral("Possible match"));

        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.location = QStringLiteral("Base camp");
        db().photoMetadata().savePhotoCatalogMetadata(record);
        // A second stored photo that is not asked for. The query below names one stored and one
        // unknown path, so exactly one row may come back: other photos are left out and an unknown
        // path adds no empty row.
        db().photoMetadata().savePhotoCatalogMetadata(PhotoCatalogMetadata(QStringLiteral("/p/other.jpg")));
        const QList<PhotoEventCatalogRow> rows = PersonHubStore(db()).getPhotoEventRows(
            {QStringLiteral("/p/a.jpg"), QStringLiteral("/p/none.jpg")});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().location, QStringLiteral("Base camp"));
        // A stored photo without a date gives a present but empty text, not a missing value. That
        // difference matters to rank(), where an empty date from a row keeps the year in the path
        // from being used.
        QCOMPARE(rows.first().approximateDate, std::optional<QString>(QString()));
    }
};

// Starts the tests with a QCoreApplication, so they need no display. The moc file has to be
// included after it because the class with Q_OBJECT is defined in a .cpp file, and its generated
// code must see that definition.
QTEST_GUILESS_MAIN(TestFamilyPersonState)
#include "tst_family_person_state.moc"
