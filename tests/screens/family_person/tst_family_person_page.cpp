/*
 * Drives the person hub and the pages and dialogs it opens, on a real RouteStack and a catalog
 * written for each test. A test typically writes people and links with the fixture helpers, lets
 * HubOnRoutes show and load the page, clicks or calls the hub, and runs settleAll before it checks
 * widgets, state or database. Reads and writes run in the background, so a check made without
 * settling can see the old state. Notices are collected in m_messages, where tests look at the
 * newest one. Screenshots are saved along the way.
 */
#include "database/collection_store.h"
#include "database/photo_index_store.h"
#include "family_person_fixture.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/family_person/event_photo_picker_dialog.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_person/family_connection_dialogs.h"
#include "screens/family_person/family_person_edit_screen.h"
#include "screens/family_person/family_person_routes.h"
#include "screens/family_person/family_person_screen.h"
#include "screens/family_person/family_relationship_picker_screen.h"
#include "screens/family_person/life_event_editor_dialog.h"
#include "screens/family_person/person_choice_list.h"
#include "screens/family_person/relative_list.h"
#include "screens/family_person/timeline_list.h"
#include "screens/family_tree/family_tree_state.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace family_person_fixture;

namespace {

// The texts shown on the page: its labels, and the rows its lists paint (each row's title
// and second line).
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    // Painted rows have no QLabel, so their texts come from the model. Rows scrolled out of view
    // count too, and a view without a model is skipped.
    for (const QAbstractItemView *list : root->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *model = list->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleDescriptionRole)})
                if (const QString text = model->index(row, 0).data(role).toString(); !text.isEmpty())
                    texts.append(text);
    }
    return texts;
}

QString writeImage(const TestHome &home, const QString &name, const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(colour.lighter(160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(160, 110), 70, 80);
    p.end();
    const QString path = home.path(name);
    // QImage::save does not create missing folders, so this is what lets names such as
    // photos/1968/camp.png work.
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return path;
}

// Creates the story table if it is not there yet, inserts a story with empty text and links it to
// the person. Link keys are text, so the new row id is passed as a string.
void storyTable(const QString &title, qint64 personId)
{
    db().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS quenmoor_stories (id INTEGER PRIMARY KEY, title TEXT, "
                                "story_text TEXT, updated_at_milliseconds INTEGER)"));
    const qint64 id = db().rawInsert(
        QStringLiteral("INSERT INTO quenmoor_stories (title, story_text, updated_at_milliseconds) VALUES (?, '', 1)"),
        {title});
    link(personId, QStringLiteral("story"), QString::number(id));
}

// A hub on a navigator, shown and loaded.
struct HubOnRoutes {
    RouteStack routes;
    FamilyPersonScreen *hub;
    // The notices of the fixture's own writes are delivered first, so the page's first
    // load is the only one.
    explicit HubOnRoutes(qint64 id) : hub((QCoreApplication::sendPostedEvents(), new FamilyPersonScreen(byId(id))))
    {
        routes.setHome(hub);
        routes.resize(1200, 1000);
        routes.show();
        // The first load is finished when the constructor returns, so tests can read the hub's
        // state and widgets straight away.
        settleAll();
    }
};

// A URL launcher that records what it was given and answers as told.
class RecordingLauncher final : public UrlLaunching {
public:
    // Read at the time of each call, so a test can change it between two launches.
    bool answer = true;
    QList<QUrl> urls;
    bool launchUrl(const QUrl &url) override
    {
        urls.append(url);
        return answer;
    }
    bool openFile(const QString &) override { return answer; }
};

} // namespace

class TestFamilyPersonPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Notice texts in the order they were raised, newest last. Emptied before each test, so last()
    // cannot match a notice from an earlier one.
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        // Installed once for the whole class; the handler writes to a member of this object, which
        // init() clears for each test.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Must come before the reset: work still running would otherwise go on using a home that
        // is gone.
        settleAll();
        m_home.reset();
    }

    // Fills in nearly everything the hub can show for one person and checks the texts that are
    // worked out from it: counts, year ranges and ages.
    void fullPerson()
    {
        FamilyPerson p;
        p.firstName = QStringLiteral("Margaret");
        p.middleName = QStringLiteral("Ellen");
        p.lastName = QStringLiteral("Hale");
        p.birthName = QStringLiteral("Margaret Ellen Dunn");
        p.sex = QStringLiteral("Female");
        // An approximate date whose year still counts: the ages checked below are reckoned from
        // 1899.
        p.birthDate = QStringLiteral("ABT 1899");
        p.birthPlace = QStringLiteral("Dayton, Ohio");
        p.deathDate = QStringLiteral("12 Mar 1975");
        p.deathPlace = QStringLiteral("Columbus, Ohio");
        p.biography = QStringLiteral("Margaret taught school for thirty years and kept the family's letters.");
        p.notes = QStringLiteral("Check the 1920 census for the Dunn household.");
        p.profilePhotoPath = writeImage(*m_home, QStringLiteral("photos/margaret.png"), QColor(0x8C6E4B));
        const qint64 id = db().familyTree().insertFamilyPerson(p);
        const qint64 father = person(QStringLiteral("Walter"), QStringLiteral("Dunn"), QStringLiteral("Male"),
                                     QStringLiteral("1870"));
        const qint64 mother = person(QStringLiteral("Ida"), QStringLiteral("Dunn"), QStringLiteral("Female"));
        const qint64 husband = person(QStringLiteral("Thomas"), QStringLiteral("Hale"), QStringLiteral("Male"),
                                      QStringLiteral("1897"));
        const qint64 son = person(QStringLiteral("Robert"), QStringLiteral("Hale"), {}, QStringLiteral("1924"));
        const qint64 daughter = person(QStringLiteral("June"), QStringLiteral("Hale"), {},
                                       QStringLiteral("3 Feb 1927"));
        // The child comes first, then the parent, then the parent's role. For the son and the
        // daughter further down, Margaret is therefore the second argument.
        db().familyTree().addFamilyParentChild(id, father, QStringLiteral("Father"));
        db().familyTree().addFamilyParentChild(id, mother, QStringLiteral("Mother"));
        db().familyTree().addFamilySpouse(id, husband);
        db().familyTree().addFamilyParentChild(son, id, QStringLiteral("Mother"));
        db().familyTree().addFamilyParentChild(daughter, id, QStringLiteral("Mother"));
        for (int i = 0; i < 3; ++i)
            link(id, QStringLiteral("photo"),
                 writeImage(*m_home, QStringLiteral("photos/hale_%1.png").arg(i),
                            QColor(0x4B6E8C).lighter(100 + 20 * i)));
        storyTable(QStringLiteral("The Winter of 1936"), id);
        FamilyLifeEventValues wedding;
        wedding.eventType = QStringLiteral("Marriage");
        wedding.title = QStringLiteral("Married Thomas Hale");
        wedding.eventDate = QStringLiteral("June 1921");
        wedding.place = QStringLiteral("Dayton, Ohio");
        wedding.importance = QStringLiteral("major");
        db().familyTree().insertFamilyLifeEvent(id, wedding);

        HubOnRoutes page(id);
        FamilyPersonScreen &hub = *page.hub;
        // One load, although many rows were just written: HubOnRoutes delivers the notices of
        // those writes before it builds the hub.
        QCOMPARE(hub.state().loadCount(), 1);
        const QStringList texts = labelTexts(&hub);
        // Two parents, a husband and two children make 5.
        QVERIFY(texts.contains(QStringLiteral("5 direct connections")));
        // Walter has a birth year and no death date, so the range stays open after the dash. Ida
        // has no dates at all, and her line is the role alone.
        QVERIFY(texts.contains(QStringLiteral("Father • 1870 – ")));
        QVERIFY(texts.contains(QStringLiteral("Mother")));
        QVERIFY(texts.contains(QStringLiteral("Birth name: Margaret Ellen Dunn")));
        // Ages come from the years: 1921 less 1899 gives 22 at the wedding, and 1924 less 1899
        // gives 25 at Robert's birth in the next line.
        QVERIFY(texts.contains(QStringLiteral("Dayton, Ohio • Age 22")));
        QVERIFY(texts.contains(QStringLiteral("Child • Age 25")));
        // The stored marriage is one of them; Margaret's birth and death and the births of her two
        // children are taken from the people's own dates, which makes 5.
        QVERIFY(texts.contains(QStringLiteral("5 events")));
        QVERIFY(texts.contains(QStringLiteral("Biography")));
        QVERIFY(texts.contains(QStringLiteral("Research Notes")));
        QVERIFY(hub.findChild<QPushButton *>(QStringLiteral("newspaperButton")));
        QStringList buttons;
        for (const QPushButton *b : hub.findChildren<QPushButton *>())
            buttons.append(b->text());
        QVERIFY(buttons.contains(QStringLiteral("3 photos available")));
        QVERIFY(buttons.contains(QStringLiteral("1 stories available")));
        saveScreenshot(&page.routes, QStringLiteral("person_hub_full"), 1200, 2000);

        hub.state().setTimelineHighlightsOnly(false);
        saveScreenshot(&page.routes, QStringLiteral("person_hub_timeline_all"), 1200, 2000);
    }

    // A person with a name and nothing else: the cards must show their empty texts, and the
    // timeline must say how to begin it.
    void emptyPerson()
    {
        const qint64 id = person(QStringLiteral("Nobody"), QStringLiteral("Known"));
        HubOnRoutes page(id);
        const QStringList texts = labelTexts(page.hub);
        QVERIFY(texts.contains(QStringLiteral("No relationships recorded")));
        QCOMPARE(texts.count(QStringLiteral("None recorded")), 3);
        QCOMPARE(texts.count(QStringLiteral("Not recorded")), 2);
        QVERIFY(texts.contains(QStringLiteral("0 events")));
        QVERIFY(texts.contains(QStringLiteral("Add a Life Event, or add birth/death dates, to begin this timeline.")));
        saveScreenshot(&page.routes, QStringLiteral("person_hub_empty"), 1200, 1300);
    }

    // Checks how linked items of several types are counted and shown, and what happens when a
    // linked file or an index entry is missing.
    void connectionsCard()
    {
        const qint64 id = person(QStringLiteral("Nina"), QStringLiteral("Vale"));
        // Nine photos are one more than the section's eight tiles, so the badge and the View all
        // dialog have to show a number the tiles do not.
        for (int i = 0; i < 9; ++i)
            link(id, QStringLiteral("photo"),
                 writeImage(*m_home, QStringLiteral("photos/vale_%1.png").arg(i),
                            QColor(0x6C8EAD).darker(100 + 8 * i)));
        link(id, QStringLiteral("video"), QStringLiteral("/gone/Summer 1970.mp4"));
        link(id, QStringLiteral("document"), m_home->writeFile(QStringLiteral("docs/Deed.pdf"), "pdf"));
        link(id, QStringLiteral("valuable"), QStringLiteral("4"));
        HubOnRoutes page(id);
        QWidget *photos = page.hub->findChild<QWidget *>(QStringLiteral("photosSection"));
        QVERIFY(photos);
        QCOMPARE(photos->findChildren<EventPhotoTile *>().size(), 8);
        QCOMPARE(photos->findChild<QLabel *>(QStringLiteral("sectionBadge"))->text(), QStringLiteral("9"));
        // 9 photos, 1 video, 1 document and 1 valuable give 12 items in 4 categories. The video
        // counts although its file does not exist.
        QCOMPARE(page.hub->findChild<QLabel *>(QStringLiteral("connectedTotal"))->text(),
                 QStringLiteral("12 connected"));
        QCOMPARE(page.hub->findChild<QLabel *>(QStringLiteral("connectedCategories"))->text(),
                 QStringLiteral("4 categories"));
        QStringList chips;
        // Starts as true, so the check below also fails when no chip for the video is found.
        bool videoEnabled = true;
        for (const QPushButton *b : page.hub->findChildren<QPushButton *>(QStringLiteral("connectionChip"))) {
            chips.append(b->toolTip());
            if (b->toolTip() == QLatin1String("Summer 1970.mp4"))
                videoEnabled = b->isEnabled();
        }
        // The test writes no valuable with key 4, and the chip then carries the plain type name
        // instead of a title.
        QVERIFY(chips.contains(QStringLiteral("Valuable")));
        QVERIFY(!videoEnabled); // the file is missing
        page.hub->findChild<QPushButton *>(QStringLiteral("viewAllPhotosButton"))->click();
        QDialog *all = page.hub->lastDialog();
        QVERIFY(all);
        // The dialog shows the ninth photo too; the limit of eight applies to the section on the
        // page.
        QCOMPARE(all->findChildren<EventPhotoTile *>().size(), 9);
        all->close();
        // The video's chip is disabled, so the method is called directly to reach its own check
        // for the file.
        page.hub->openLinkedVideo(QStringLiteral("/gone/Summer 1970.mp4"));
        QCOMPARE(m_messages.last(), QStringLiteral("That video file can no longer be found."));
        // None of the photos is in the photo index.
        page.hub->openPhotoDetails(3);
        settleAll();
        QCOMPARE(m_messages.last(), QStringLiteral("These linked photos are not currently indexed."));
        // The depth counts pages above the home page, so 0 means that no photo page was pushed
        // over the hub.
        QCOMPARE(page.routes.depth(), 0);
        saveScreenshot(&page.routes, QStringLiteral("person_hub_connections"), 1200, 1100);
    }

    // With nothing linked the card explains itself and still offers to link a known person, while
    // both choosers answer with a notice because they have nothing to list.
    void emptyConnectionsCard()
    {
        const qint64 id = person(QStringLiteral("Lone"), QStringLiteral("Star"));
        HubOnRoutes page(id);
        QWidget *card = page.hub->findChild<QWidget *>(QStringLiteral("connectionsCard"));
        const QStringList texts = labelTexts(card);
        QVERIFY(texts.contains(QStringLiteral("No connected collection items yet")));
        QVERIFY(texts.contains(QStringLiteral("No collection items are connected yet. Connections added from Photos or "
                                              "collection records will appear here automatically.")));
        // The total is left out altogether when there is nothing to count, rather than shown as 0.
        QVERIFY(!page.hub->findChild<QLabel *>(QStringLiteral("connectedTotal")));
        QVERIFY(page.hub->findChild<QPushButton *>(QStringLiteral("linkKnownPersonButton")));
        saveScreenshot(card, QStringLiteral("person_hub_connections_empty"), 1140, 260);

        // No confirmed faces yet: the chooser does not open.
        page.hub->linkKnownPerson();
        settleAll();
        QCOMPARE(m_messages.last(), QStringLiteral("No Known People from Photos are available yet."));
        page.hub->manageLinkedKeldmarks();
        // The notice is looked for after settling, since the items to choose from may still be
        // being read when the call returns.
        settleAll();
        QCOMPARE(m_messages.last(), QStringLiteral("There are no custom collection items to connect yet."));
    }

    // A photo name that is linked to one family person is shown to another but cannot be taken
    // over.
    void linkKnownPersonLocksOtherPeoplesNames()
    {
        const qint64 id = person(QStringLiteral("Ada"), QStringLiteral("Lund"));
        const qint64 other = person(QStringLiteral("Eva"), QStringLiteral("Lund"));
        confirmedFace(QStringLiteral("Grandma Eva"), QStringLiteral("/p/1.jpg"));
        confirmedFace(QStringLiteral("Aunt Ada"), QStringLiteral("/p/2.jpg"));
        // Eva owns this name before Ada's hub is opened, which is what locks its row in the
        // chooser.
        db().photoPersonNames().setFamilyTreeLinkForPhotoPerson(other, QStringLiteral("Grandma Eva"));
        HubOnRoutes page(id);
        page.hub->linkKnownPerson();
        settleAll();
        auto *chooser = qobject_cast<KnownPersonDialog *>(page.hub->lastDialog());
        QVERIFY(chooser);
        // One locked row, the other name's, and it cannot be chosen from the list.
        const QAbstractItemModel *rows = chooser->listView()->model();
        QCOMPARE(rows->rowCount(), 2);
        // Counts the disabled rows; together with the name check inside the loop, a count of 1
        // proves that Aunt Ada's row can be chosen.
        int locked = 0;
        for (int row = 0; row < rows->rowCount(); ++row)
            if (!(rows->index(row, 0).flags() & Qt::ItemIsEnabled)) {
                ++locked;
                QCOMPARE(rows->index(row, 0).data().toString(), QStringLiteral("Grandma Eva"));
            }
        QCOMPARE(locked, 1);
        saveScreenshot(chooser, QStringLiteral("link_known_person"), 700, 680);
        // The refusal is in choose() itself and not just in the disabled row. It returns false and
        // leaves the dialog usable, so the free name can be chosen next.
        QVERIFY(!chooser->choose(QStringLiteral("Grandma Eva")));
        QVERIFY(chooser->choose(QStringLiteral("Aunt Ada")));
        settleAll();
        QCOMPARE(page.hub->state().data().primaryPhotoName, std::optional<QString>(QStringLiteral("Aunt Ada")));
        // No photo was linked by hand: the hub finds this one through the confirmed face named
        // Aunt Ada. The other photo carries Eva's name and stays out.
        QCOMPARE(page.hub->state().data().photoPaths, QStringList{QStringLiteral("/p/2.jpg")});
        QVERIFY(page.hub->findChild<QPushButton *>(QStringLiteral("photoIdentityButton")));
    }

    void newspaperSearch()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        // The registry is shared by the whole process, so it is emptied first; the launcher added
        // next is then the one the page finds.
        NativePluginRegistry::instance().resetForTesting();
        NativePluginRegistry::instance().add(launcher);
        const qint64 id = person(QStringLiteral("Ann & Bo"), QStringLiteral("Lee"));
        db().setSetting(QStringLiteral("newspaper_archive_base_url"), QStringLiteral("http://127.0.0.1:9/archive"));
        db().setSetting(QStringLiteral("newspaper_archive_name"), QStringLiteral("Test Archive"));
        // Both settings are stored before the page is built, because the button takes its text
        // from the archive's name and its link from the base address.
        HubOnRoutes page(id);
        auto *newspaper = page.hub->findChild<QPushButton *>(QStringLiteral("newspaperButton"));
        QCOMPARE(newspaper->text(), QStringLiteral("Test Archive"));
        newspaper->click();
        QCOMPARE(launcher->urls.size(), 1);
        // Spaces become plus signs, and the ampersand in the first name becomes %26. Left bare, it
        // would end the query value after Ann.
        QCOMPARE(launcher->urls.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:9/archive/results/?query=Ann+%26+Bo+Lee"));
        // From here the launcher reports failure, which must turn into a notice that names the
        // archive.
        launcher->answer = false;
        page.hub->findChild<QPushButton *>(QStringLiteral("newspaperButton"))->click();
        QVERIFY(m_messages.last().startsWith(QStringLiteral("Could not open Test Archive: ")));
        // Takes the recording launcher out again, so that later tests do not find it in the shared
        // registry.
        NativePluginRegistry::instance().resetForTesting();
    }

    // Photo details can show just the photos that are in the photo index, so the hub has to map a
    // position in its own list to that smaller set.
    void photoDetailsOpenOnTheIndexedPhotos()
    {
        const qint64 id = person(QStringLiteral("Ivy"), QStringLiteral("Index"));
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths.append(writeImage(*m_home, QStringLiteral("photos/ivy_%1.png").arg(i), QColor(0x8C6E4B)));
        for (const QString &path : paths)
            link(id, QStringLiteral("photo"), path);
        const qint64 source = db().photoIndex().addPhotoSource(QStringLiteral("Photos"),
                                                               m_home->path(QStringLiteral("photos")),
                                                               QStringLiteral("local"));
        QList<CofraPhoto> indexed;
        // The first and the third photo are indexed; ivy_1 is linked to the person but left out.
        for (int i : {0, 2}) {
            CofraPhoto photo;
            photo.filePath = paths[i];
            photo.fileName = QFileInfo(paths[i]).fileName();
            photo.extension = QStringLiteral(".png");
            indexed.append(photo);
        }
        db().photoIndex().replaceIndexedPhotosForSource(indexed, source);
        HubOnRoutes page(id);
        // The middle photo is not indexed: the screen opens on the first kept photo.
        page.hub->openPhotoDetails(1);
        settleAll();
        auto *detail = qobject_cast<PhotoDetailScreen *>(page.routes.top());
        QVERIFY(detail);
        QCOMPARE(detail->state()->photo().filePath, paths[0]);
        page.routes.pop();
        settleAll();
        // The number is a position in the hub's own photo list: 2 means ivy_2, although it is the
        // second of the two indexed photos.
        page.hub->openPhotoDetails(2);
        settleAll();
        detail = qobject_cast<PhotoDetailScreen *>(page.routes.top());
        QVERIFY(detail);
        QCOMPARE(detail->state()->photo().filePath, paths[2]);
        page.routes.pop();
        settleAll();
    }

    // The family tree gets callbacks instead of opening pages itself. Each opener pushes a page on
    // the RouteStack that holds the given widget and reports back once that page is left.
    void familyTreeOpenersUseTheRoutes()
    {
        const qint64 id = person(QStringLiteral("Tree"), QStringLiteral("Opened"));
        RouteStack routes;
        auto *home = new QWidget;
        routes.setHome(home);
        routes.resize(1000, 800);
        routes.show();
        const FamilyTreeOpeners openers = family_person_routes::familyTreeOpeners(home);
        bool hubClosed = false;
        openers.personHub(byId(id), [&] { hubClosed = true; });
        QVERIFY(qobject_cast<FamilyPersonScreen *>(routes.top()));
        // The callback belongs to leaving the hub, so it is checked after the pop.
        routes.pop();
        QVERIFY(hubClosed);

        // The outer optional tells whether the callback ran, the inner one whether a person was
        // added. Leaving the form unsaved must give a set outer value and an empty inner one.
        std::optional<std::optional<qint64>> added;
        openers.addPerson([&](std::optional<qint64> newId) { added = newId; });
        auto *form = qobject_cast<FamilyPersonEditScreen *>(routes.top());
        QVERIFY(form);
        QCOMPARE(form->state().title(), QStringLiteral("Add Person"));
        routes.pop(); // left without saving
        QVERIFY(added && !*added);
    }

    // Covers the two dialogs that edit links: the document list writes each removal at once, while
    // the keepsake list stores its ticks when it is accepted.
    void documentAndKeepsakeDialogs()
    {
        const qint64 id = person(QStringLiteral("Dee"), QStringLiteral("Links"));
        const QString deed = m_home->writeFile(QStringLiteral("docs/Deed.pdf"), "pdf");
        link(id, QStringLiteral("document"), deed);
        CustomCollection quilts;
        quilts.name = QStringLiteral("Quilts");
        const qint64 collectionId = db().collections().insertCustomCollection(quilts);
        QList<qint64> items;
        for (const char *title : {"Star quilt", "Log cabin"}) {
            CustomCollectionItem item;
            item.collectionId = collectionId;
            item.values.insert(QStringLiteral("title"), QString::fromLatin1(title));
            items.append(db().collections().insertCustomCollectionItem(item));
        }
        // Star quilt is linked beforehand, so the keepsake dialog opens with it ticked and counts
        // 1 selected.
        link(id, QStringLiteral("custom_collection_item"), QString::number(items[0]));
        HubOnRoutes page(id);

        // Removing the last document keeps the dialog open with its empty state.
        page.hub->manageLinkedDocuments();
        auto *documents = qobject_cast<LinkedDocumentsDialog *>(page.hub->lastDialog());
        QVERIFY(documents);
        QCOMPARE(documents->paths(), QStringList{deed});
        auto *more = documents->findChild<QToolButton *>(QStringLiteral("documentMenuButton"));
        more->menu()->actions().last()->trigger(); // "Remove Connection"
        settleAll();
        QVERIFY(documents->isVisible());
        QVERIFY(documents->paths().isEmpty());
        QVERIFY(labelTexts(documents).contains(QStringLiteral("No documents connected yet.")));
        // Removing the connection must leave the file itself on disk.
        QVERIFY(QFileInfo::exists(deed));
        documents->close();
        settleAll();
        // With its last document gone, the hub drops the whole section instead of leaving it
        // empty.
        QVERIFY(!page.hub->findChild<QWidget *>(QStringLiteral("documentsSection")));

        // A search that hides a ticked item keeps it selected and counted.
        page.hub->manageLinkedKeldmarks();
        settleAll();
        auto *keepsakes = qobject_cast<KeepsakeLinksDialog *>(page.hub->lastDialog());
        QVERIFY(keepsakes);
        QCOMPARE(keepsakes->selectedText(), QStringLiteral("1 selected"));
        keepsakes->searchField()->setText(QStringLiteral("cabin"));
        QCOMPARE(keepsakes->shownTitles(), QStringList{QStringLiteral("Log cabin")});
        keepsakes->setChecked(items[1], true);
        QCOMPARE(keepsakes->selectedText(), QStringLiteral("2 selected"));
        saveScreenshot(keepsakes, QStringLiteral("keepsake_links"), 820, 700);
        // Accepting stores the whole selection, not just the rows the search leaves visible;
        // otherwise Star quilt's link would be lost here.
        keepsakes->accept();
        settleAll();
        QCOMPARE(page.hub->state().linkedKeepsakeIds(), (QSet<qint64>{items[0], items[1]}));
    }

    void removeParentFromItsMenu()
    {
        const qint64 id = person(QStringLiteral("Kid"), QStringLiteral("Ray"));
        const qint64 dad = person(QStringLiteral("Dad"), QStringLiteral("Ray"));
        db().familyTree().addFamilyParentChild(id, dad, QStringLiteral("Father"));
        HubOnRoutes page(id);
        // The row's menu button opens its menu; its one entry removes at once.
        auto *parents = page.hub->findChild<relative_list::View *>(QStringLiteral("relativeList"));
        QVERIFY(parents);
        QCOMPARE(parents->model()->rowCount(), 1);
        // The menu button is painted by the delegate and is no widget, so its rectangle is worked
        // out from the row's rectangle. Both are in viewport coordinates, which is why the click
        // goes to the viewport.
        const QRect menuButton = relative_list::Delegate::menuRect(parents->visualRect(parents->model()->index(0, 0)));
        QTest::mouseClick(parents->viewport(), Qt::LeftButton, {}, menuButton.center());
        // The click returns with the menu still open, so the menu must be shown without blocking;
        // a menu run with its own event loop would hold the test up here.
        auto *menu = parents->findChild<QMenu *>(QStringLiteral("relativeMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Remove Relationship"));
        menu->actions().first()->trigger();
        settleAll();
        QVERIFY(page.hub->state().data().parents.isEmpty());
        QVERIFY(labelTexts(page.hub).contains(QStringLiteral("No relationships recorded")));
        QCOMPARE(page.routes.depth(), 0); // no confirmation was asked
        // Just the relationship goes; the father's own record stays in the catalog.
        QVERIFY(db().familyTree().getFamilyPerson(dad));
    }

    // The painted rows of the relationships card and the timeline act as their buttons did.
    void rowActions_data()
    {
        // An action ending in child is played on the children's list, any other on the timeline.
        // The expected value is hub, nothing, or the title of the dialog that must open.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("click on a child") << "click child"
                                          << "hub";
        QTest::newRow("Return on the current child") << "return child"
                                                     << "hub";
        QTest::newRow("click on an event's pencil") << "click edit"
                                                    << "Edit Life Event";
        QTest::newRow("Return on the current event") << "return event"
                                                     << "Edit Life Event";
        QTest::newRow("click on an event's photos chip") << "click photos"
                                                         << "Event Photos";
        QTest::newRow("click on an event's title") << "click title"
                                                   << "nothing";
    }
    void rowActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        const qint64 id = person(QStringLiteral("Eve"), QStringLiteral("Ash"), {}, QStringLiteral("1950"));
        const qint64 child = person(QStringLiteral("Pia"), QStringLiteral("Ash"), {}, QStringLiteral("1975"));
        db().familyTree().addFamilyParentChild(child, id, QStringLiteral("Mother"));
        FamilyLifeEventValues move;
        move.eventType = QStringLiteral("Residence");
        move.title = QStringLiteral("Moved to Bergen");
        move.eventDate = QStringLiteral("1980");
        move.importance = QStringLiteral("major");
        // The linked photo is there for the photos chip, which one of the data rows clicks.
        move.linkedPhotoPaths = {writeImage(*m_home, QStringLiteral("photos/bergen.png"), QColor(0x4B6E8C))};
        db().familyTree().insertFamilyLifeEvent(id, move);
        HubOnRoutes page(id);

        if (action.endsWith(QStringLiteral("child"))) {
            relative_list::View *children = nullptr;
            // The relative lists are all of one class, so the children's list is recognised by its
            // content: a single row with the title Pia Ash.
            for (auto *list : page.hub->findChildren<relative_list::View *>())
                if (list->model()->rowCount() == 1
                    && list->model()->index(0, 0).data().toString() == QStringLiteral("Pia Ash"))
                    children = list;
            QVERIFY(children);
            const QModelIndex row = children->model()->index(0, 0);
            if (action == QStringLiteral("click child")) {
                QTest::mouseClick(children->viewport(), Qt::LeftButton, {}, children->visualRect(row).center());
            } else {
                // Return acts on the current row, so the row has to be made current before the key
                // is sent.
                children->setCurrentIndex(row);
                QTest::keyClick(children, Qt::Key_Return);
            }
        } else {
            auto *timeline = page.hub->findChild<timeline_list::View *>(QStringLiteral("timelineItems"));
            QVERIFY(timeline);
            // The timeline also holds items made from birth dates, which carry no life event; the
            // stored Residence event is the one looked for. The row stays -1 if it is not found.
            int eventRow = -1;
            for (int r = 0; r < timeline->model()->rowCount(); ++r)
                if (timeline->items()->item(r).lifeEvent)
                    eventRow = r;
            QVERIFY(eventRow >= 0);
            const QModelIndex row = timeline->model()->index(eventRow, 0);
            // Works out where the delegate paints the parts of this row. Width, font and the
            // last-row flag are the view's own, since with other values the click could miss its
            // target.
            const timeline_list::ItemLayout parts = timeline_list::Delegate::layout(
                timeline->items()->item(eventRow), eventRow == timeline->model()->rowCount() - 1,
                timeline->viewport()->width(), timeline->font());
            // The layout's rectangles start at the row's own top left corner, so this offset is
            // added to turn them into viewport positions.
            const QPoint origin = timeline->visualRect(row).topLeft();
            if (action == QStringLiteral("return event")) {
                timeline->setCurrentIndex(row);
                QTest::keyClick(timeline, Qt::Key_Return);
            } else {
                const QRect target = action == QStringLiteral("click edit")     ? parts.edit
                                     : action == QStringLiteral("click photos") ? parts.photos
                                                                                : parts.title;
                // An empty rectangle would mean that the part is not painted for this event, and
                // the click would then test nothing.
                QVERIFY(!target.isEmpty());
                QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, origin + target.center());
            }
        }
        QCoreApplication::processEvents();
        if (expected == QStringLiteral("hub")) {
            QCOMPARE(page.routes.depth(), 1);
            auto *opened = qobject_cast<FamilyPersonScreen *>(page.routes.top());
            QVERIFY(opened);
            // The opened hub must be the child's own, not a second copy of the parent's page.
            QCOMPARE(opened->state().person().id, std::optional<qint64>(child));
        } else if (expected == QStringLiteral("nothing")) {
            QCOMPARE(page.routes.depth(), 0);
            // A click on the title does nothing: no page is pushed and no dialog has been opened.
            QVERIFY(!page.hub->lastDialog());
        } else {
            QCOMPARE(page.routes.depth(), 0);
            QVERIFY(page.hub->lastDialog());
            QCOMPARE(page.hub->lastDialog()->windowTitle(), expected);
        }
    }

    // "Choose Child" on a husband offers neither his wife nor the child he has, nor his
    // father; a stranger is offered and becomes his child.
    void chooseChildOffersOnlyWhoCanBeChosen()
    {
        const qint64 hub = person(QStringLiteral("Hugo"), QStringLiteral("Moor"), QStringLiteral("Male"),
                                  QStringLiteral("1931"));
        const qint64 wife = person(QStringLiteral("Wilma"), QStringLiteral("Moor"), QStringLiteral("Female"),
                                   QStringLiteral("1934"));
        const qint64 son = person(QStringLiteral("Sten"), QStringLiteral("Moor"), QStringLiteral("Male"));
        const qint64 father = person(QStringLiteral("Frans"), QStringLiteral("Moor"), QStringLiteral("Male"));
        // Stina is tied to nobody, and her id is not kept, since the picker is expected to find
        // her by itself.
        person(QStringLiteral("Stina"), QStringLiteral("Berg"), QStringLiteral("Female"), QStringLiteral("1960"));
        FamilyTreeStore tree = db().familyTree();
        tree.addFamilySpouse(hub, wife);
        tree.addFamilyParentChild(son, hub, QStringLiteral("Father"));
        tree.addFamilyParentChild(hub, father, QStringLiteral("Father"));
        HubOnRoutes page(hub);
        page.hub->addRelationship(QStringLiteral("Child"));
        auto *picker = qobject_cast<FamilyRelationshipPickerScreen *>(page.routes.top());
        QVERIFY(picker);
        // The picker is on the stack as soon as addRelationship returns, but its rows may still be
        // loading.
        settleAll();
        const QAbstractItemModel *rows = picker->listView()->model();
        // Of the five people, Hugo himself, Wilma, Sten and Frans are left out, which leaves
        // Stina.
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(picker->state().match(0).displayName(), QStringLiteral("Stina Berg"));
        saveScreenshot(&page.routes, QStringLiteral("relationship_picker_choose_child"), 900, 600);
        picker->choose(picker->state().match(0));
        settleAll();
        QCOMPARE(page.routes.depth(), 0);
        // Sten and now Stina; Wilma must still be the one spouse after the new child is added.
        QCOMPARE(page.hub->state().data().children.size(), 2);
        QCOMPARE(page.hub->state().data().spouses.size(), 1);
    }

    // Follows the longer way from the hub through the picker to the person form; one save must
    // both create the person and make the new person a child of the hub's.
    void createNewPersonFromThePicker()
    {
        const qint64 id = person(QStringLiteral("Hub"), QStringLiteral("Moor"), QStringLiteral("Male"));
        HubOnRoutes page(id);
        page.hub->addRelationship(QStringLiteral("Child"));
        auto *picker = qobject_cast<FamilyRelationshipPickerScreen *>(page.routes.top());
        QVERIFY(picker);
        settleAll();
        // The hub's person is the sole one in the catalog and cannot be his own child, so the
        // picker has nobody to offer.
        QVERIFY(labelTexts(picker).contains(QStringLiteral("No matching people found.")));
        picker->createNew();
        auto *form = qobject_cast<FamilyPersonEditScreen *>(page.routes.top());
        QVERIFY(form);
        qobject_cast<QLineEdit *>(form->fieldEditor(FamilyPersonEditState::FirstName))->setText(QStringLiteral("Pip"));
        qobject_cast<QLineEdit *>(form->fieldEditor(FamilyPersonEditState::LastName))->setText(QStringLiteral("Moor"));
        form->saveButton()->click();
        // The text changes within the click itself, before the save has finished, so it is checked
        // before settling.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving..."));
        // Settled twice because saving the person is followed by further steps, storing the
        // relationship and reloading the hub, which may outlast one run of rounds.
        settleAll();
        settleAll();
        // The form and the picker under it have both closed, so the hub is on top again.
        QCOMPARE(page.routes.depth(), 0);
        QCOMPARE(page.hub->state().data().children.size(), 1);
        const FamilyPerson child = page.hub->state().data().children.first();
        QCOMPARE(child.displayName(), QStringLiteral("Pip Moor"));
        // The test names no role: Father follows from the sex Male of the hub's person.
        QCOMPARE(db().familyTree().getFamilyParentRole(*child.id, id), QStringLiteral("Father"));
    }

    // Takes the form through two kinds of failure: a required field the form rejects itself, and a
    // write the database refuses.
    void personFormChecksAndFailures()
    {
        const qint64 id = person(QStringLiteral("Fay"), QStringLiteral("Oak"));
        RouteStack routes;
        auto *form = new FamilyPersonEditScreen(byId(id));
        // A plain page lies under the form, so a depth of 1 later on means that the form is still
        // open.
        routes.setHome(new QWidget);
        routes.push(form);
        routes.resize(900, 1000);
        routes.show();
        QCOMPARE(form->photoButton()->text(), QStringLiteral("Choose Profile Photo"));
        auto *last = qobject_cast<QLineEdit *>(form->fieldEditor(FamilyPersonEditState::LastName));
        // Three spaces count as missing: the field must show its error, and no save may start.
        last->setText(QStringLiteral("   "));
        form->save();
        QCOMPARE(form->fieldErrorLabel(FamilyPersonEditState::LastName)->text(), QStringLiteral("Required"));
        QVERIFY(!form->state().isSaving());
        last->setText(QStringLiteral("Oak"));

        // Fay already exists, so saving her is an UPDATE, and the trigger refuses it after the
        // form's own checks have passed.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_people BEFORE UPDATE ON family_people "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        form->save();
        settleAll();
        QCOMPARE(routes.depth(), 1);
        // The button goes back from its saving text and can be pressed again, so a refused save
        // leaves the form ready for another try.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Save Person"));
        QVERIFY(form->saveButton()->isEnabled());
        QVERIFY(!m_messages.isEmpty() && m_messages.last().startsWith(QStringLiteral("Could not save person: ")));
        saveScreenshot(&routes, QStringLiteral("person_form"), 900, 1000);
    }

    // Takes a life event through its whole life in the editor: defaults, a rejected save, a good
    // one, an edit and a deletion.
    void lifeEventEditor()
    {
        const qint64 id = person(QStringLiteral("Eve"), QStringLiteral("Ash"), {}, QStringLiteral("1950"));
        HubOnRoutes page(id);
        // Passing no event opens the editor for a new one; further down, an existing event opens
        // the same dialog for editing.
        page.hub->showLifeEventEditor(std::nullopt);
        auto *editor = qobject_cast<LifeEventEditorDialog *>(page.hub->lastDialog());
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Add Life Event"));
        QCOMPARE(editor->typeBox()->currentText(), QStringLiteral("College Graduation"));
        QVERIFY(!editor->linkPhotosButton()->isEnabled());
        QVERIFY(!editor->findChild<QLabel *>(QStringLiteral("suggestedPhotosNote")));
        const FamilyLifeEventValues defaults = editor->values();
        QCOMPARE(defaults.importance, QStringLiteral("major"));
        QVERIFY(defaults.showOnTimeline && defaults.includeInVeyraBook);

        // The date is filled in, so the blank title alone must stop the save. The dialog stays
        // open, and the date does not have to be typed again.
        editor->titleField()->setText(QStringLiteral("   "));
        editor->dateField()->setText(QStringLiteral("1972"));
        editor->save();
        settleAll();
        QCOMPARE(m_messages.last(), QStringLiteral("Enter an event title and date."));
        QVERIFY(editor->isVisible());
        editor->titleField()->setText(QStringLiteral("Graduated from Ohio State"));
        editor->save();
        settleAll();
        QCOMPARE(page.hub->state().data().lifeEvents.size(), 1);
        QVERIFY(labelTexts(page.hub).contains(QStringLiteral("Graduated from Ohio State")));

        // An event of a type outside the list shows "Custom" and keeps its type.
        db().execute(QStringLiteral("UPDATE family_life_events SET event_type = 'Reunion'"));
        // The SQL statement goes past the family tree store, so the hub is reloaded explicitly
        // before its event is handed to the editor.
        page.hub->state().loadAll();
        settleAll();
        page.hub->showLifeEventEditor(page.hub->state().data().lifeEvents.first());
        auto *existing = qobject_cast<LifeEventEditorDialog *>(page.hub->lastDialog());
        QCOMPARE(existing->windowTitle(), QStringLiteral("Edit Life Event"));
        QCOMPARE(existing->typeBox()->currentText(), QStringLiteral("Custom"));
        // The box shows Custom, but values() must still give the stored type; otherwise saving
        // some other change would overwrite Reunion.
        QCOMPARE(existing->values().eventType, QStringLiteral("Reunion"));
        saveScreenshot(existing, QStringLiteral("life_event_editor"), 680, 760);
        existing->deleteEvent();
        settleAll();
        // The event is gone from the hub's state without another call to load it here, so deleting
        // must also refresh the page.
        QVERIFY(page.hub->state().data().lifeEvents.isEmpty());
    }

    // Checks how the picker ranks photos for an event dated 1968, and that selected photos stay
    // selected when its list does not show them.
    void suggestedPhotoPicker()
    {
        const qint64 id = person(QStringLiteral("Sam"), QStringLiteral("Reed"), {}, QStringLiteral("1946"));
        QStringList photos;
        // The folder names carry the clues: the first has the event's year and army words, the
        // second the year alone, the third the year after, and the fourth no year at all.
        photos << writeImage(*m_home, QStringLiteral("photos/1968 army base/uniform.png"), QColor(0x556B2F))
               << writeImage(*m_home, QStringLiteral("photos/1968/camp.png"), QColor(0x6B8E23))
               << writeImage(*m_home, QStringLiteral("photos/1969/leave.png"), QColor(0x8FBC8F))
               << writeImage(*m_home, QStringLiteral("photos/beach/picnic.png"), QColor(0x4682B4));
        for (const QString &path : photos)
            link(id, QStringLiteral("photo"), path);
        HubOnRoutes page(id);
        // The starting selection mixes a photo that fits the event, one that does not, and a path
        // that is not among this person's photos.
        EventPhotoPickerDialog picker(page.hub->state().data().photoPaths, QStringLiteral("1968"),
                                      QStringLiteral("Drafted"), QStringLiteral("Military Service"),
                                      {photos[0], photos[3], QStringLiteral("/gone/old.png")});
        picker.show();
        QVERIFY(!picker.isRanked()); // the catalog read and the scoring run on a worker
        // All three starting paths count as selected, even before the ranking is done and although
        // one of them is not in the list.
        QCOMPARE(picker.linkButton()->text(), QStringLiteral("Link 3 Selected"));
        settleAll();
        QVERIFY(picker.isRanked());
        // Best match first: year and army words, then the year alone, then 1969, which is one year
        // off. The beach photo is left out although it is selected.
        QCOMPARE(picker.shownPaths(), (QStringList{photos[0], photos[1], photos[2]}));
        QCOMPARE(picker.summaryText(),
                 QStringLiteral("Ranked using person, date, and event clues. 3 possible matches."));
        saveScreenshot(&picker, QStringLiteral("event_photo_picker_suggested"), 864, 730);
        picker.toggle(photos[1]);
        // Toggling a photo that was not selected adds it to the three, which gives 4.
        QCOMPARE(picker.linkButton()->text(), QStringLiteral("Link 4 Selected"));
        picker.setSuggestedMode(false);
        // Outside suggested mode all four of the person's photos are listed. The missing path is
        // still not shown, as it is not one of them.
        QCOMPARE(picker.shownPaths().size(), 4);
        QCOMPARE(picker.summaryText(), QStringLiteral("4 photos associated with this person."));
        picker.linkButton()->click();
        // The uniform, camp and picnic photos and the missing path make 4, so accepting keeps
        // selected paths that the list does not show.
        QCOMPARE(picker.result()->size(), 4);
        // The paths come back in sorted order, not in the order in which they were selected.
        QVERIFY(std::is_sorted(picker.result()->begin(), picker.result()->end()));
    }
};

// The pages are widgets and paint themselves, so a full application object is needed.
QTEST_MAIN(TestFamilyPersonPage)
#include "tst_family_person_page.moc"
