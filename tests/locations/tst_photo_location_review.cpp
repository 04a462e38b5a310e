/*
 * Checks the location review workspace of the photo gallery from grouping through to saved edits,
 * using a fake HTTP geocoder, scripted prompts and a scheduler that moves when told. Cases that
 * need state build a Fixture, add photos to the index and catalog, and then read the groups from a
 * freshly built workspace view. Edits start from a selection of paths, pass through the prompts,
 * and are checked in the in-memory catalog, the database and the messages sent. Slower map and
 * history work follows an edit, so those cases advance the scheduler between checks. The
 * selection, the confirmed paths and the map placements live in the shared screen state, which is
 * why tests set them there directly.
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_location_data.h"
#include "locations/photo_location_review.h"
#include "locations/photo_place_names.h"
#include "locations/photo_quick_edits.h"
#include "photo_library/photo_dashboard.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "services/geocoding_client.h"
#include "support/fake_http_server.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"
#include "trash/photo_trash_moves.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace plr = photo_location_review;

namespace {

// Answers the review's questions from preset fields and logs each question in order. `location`
// starts without a value, so a test that leaves it unset sees the question asked and no place
// given back.
struct ReviewPrompts final : PhotoLocationReviewPrompts {
    std::optional<QString> location;
    bool remove = true;
    QStringList asked;
    QString initialText;
    // The suggestion function is kept so a test can call it after the question has been answered,
    // as the group edit test does.
    Suggest suggest;
    std::optional<QString> askLocation(int count, const QString &initial, const Suggest &s) override
    {
        asked.append(QStringLiteral("location %1").arg(count));
        initialText = initial;
        suggest = s;
        return location;
    }
    bool confirmRemoval(const QString &fileName) override
    {
        asked.append(QStringLiteral("remove ") + fileName);
        return remove;
    }
};

// Stands in for the quick edit questions. Only the date and large batch questions are logged, so
// the location and removal answers leave no trace in `asked`. Large batches pass unless a test
// sets `largeBatch` to false.
struct QuickPrompts final : PhotoQuickEditPrompts {
    bool largeBatch = true;
    QStringList asked;
    std::optional<QString> askDate(const photo_quick_dates::KindAndValue &) override
    {
        asked.append(QStringLiteral("date"));
        return std::nullopt;
    }
    std::optional<QString> askLocation(const QString &, const QStringList &) override { return std::nullopt; }
    bool confirmRemoval(bool) override { return false; }
    bool confirmLargeBatch(int count, const QString &action) override
    {
        asked.append(QStringLiteral("large %1 %2").arg(count).arg(action));
        return largeBatch;
    }
};

// Gives its answer inside `confirm` itself, not later, so a test can look at files and selections
// as soon as the trash call returns. The default answer is no.
struct TrashAnswer final : PhotoTrashPrompts {
    bool yes = false;
    int asked = 0;
    void confirm(const Question &, std::function<void(bool)> answer) override
    {
        ++asked;
        answer(yes);
    }
};

// Holds one complete screen for a test. Members are built in this order and destroyed in reverse,
// so the home and the server exist before the state and gallery that work with them, and outlast
// them.
struct Fixture {
    TestHome home;
    FakeHttpServer server;
    std::shared_ptr<FakePhotoScheduler> scheduler = std::make_shared<FakePhotoScheduler>();
    std::shared_ptr<ReviewPrompts> prompts = std::make_shared<ReviewPrompts>();
    std::shared_ptr<QuickPrompts> quick = std::make_shared<QuickPrompts>();
    std::shared_ptr<TrashAnswer> trash = std::make_shared<TrashAnswer>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    QStringList messages;
    QStringList timedMessages;

    Fixture()
    {
        // Lookups go to the local fake server from here on, so the requests it records are the
        // ones the tests count.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), server.baseUrl());
        // The pause is cleared through a static call and so does not belong to this fixture.
        // Clearing it here and again in the destructor keeps one test's lookups from affecting the
        // next.
        GeocodingClient::clearPauseForTesting();
        // Place searches get one fixed position whatever text is sent, and any other path gets
        // Phoenix, Arizona. Tests can therefore expect 39.7817, -89.6501 for any name they enter.
        server.setHandler([](const FakeHttpServer::Request &request) {
            if (request.url.path() == u"/search")
                return FakeHttpServer::Answer{200, R"([{"lat":"39.7817","lon":"-89.6501"}])"};
            return FakeHttpServer::Answer{200, R"({"address":{"city":"Phoenix","state":"Arizona"}})"};
        });
        PhotosScreenServices services;
        services.scheduler = scheduler;
        // Tests read saved records and server requests straight after a call, with no event loop
        // running, so they depend on work being done in place.
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        review().setPrompts(prompts);
        state->quickEdits().setPrompts(quick);
        state->trash().setPrompts(trash);
        state->view.workspace = QStringLiteral("locations");
        // Plain and timed messages go to separate lists, because tests check which kind was sent
        // as well as its text. The time value of a timed message is dropped.
        QObject::connect(state.get(), &PhotosScreenState::message, state.get(),
                         [this](const QString &text) { messages.append(text); });
        QObject::connect(state.get(), &PhotosScreenState::timedMessage, state.get(),
                         [this](const QString &text, int) { timedMessages.append(text); });
    }
    ~Fixture()
    {
        // The gallery was built on a reference to the state, so it has to go first. Resetting the
        // state here, before the members are destroyed, also ends the message connections while
        // the two lists they append to still exist.
        gallery.reset();
        state.reset();
        GeocodingClient::clearPauseForTesting();
    }
    PhotoLocationReview &review() { return gallery->locationReview(); }
    // An indexed photo; a catalog record (stored too) when a location is given.
    CofraPhoto add(const QString &path, const std::optional<QString> &location = std::nullopt)
    {
        // Most tests use made-up paths that are only indexed. The trash test writes real files
        // first, because it checks whether they still exist.
        const CofraPhoto photo = photoAt(path);
        if (location) {
            PhotoCatalogMetadata record(path);
            record.location = *location;
            // Database and in-memory catalog start out equal. Edit tests compare both afterwards,
            // so a record put in only one of them would blur what the edit itself changed.
            DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
            state->catalog.catalogByPath.insert(path, record);
        }
        state->library.indexedPhotos.append(photo);
        return photo;
    }
    PhotoLocationReviewView build(const QString &category)
    {
        // The category must be set before building, since the view's groups are those of the
        // current category.
        review().setCategory(category);
        return review().buildWorkspace();
    }
    static QStringList keys(const PhotoLocationReviewView &view)
    {
        // Folds each group into text such as "Paris (2)", so a single comparison covers the names,
        // the sizes and the order of the groups.
        QStringList list;
        for (const auto &group : view.groups)
            list.append(QStringLiteral("%1 (%2)").arg(group.key).arg(group.photos.size()));
        return list;
    }
    int rows(const QString &table)
    {
        // A table that does not exist counts as zero rows instead of failing the query. This lets
        // a test ask about history before anything has been recorded.
        if (!DatabaseHelper::instance().tableExists(table))
            return 0;
        // One row comes back per stored row, so the result size is the count. A table name cannot
        // be bound as an SQL parameter, so it is joined to the text; callers pass fixed names.
        return int(DatabaseHelper::instance().rawQuery(QStringLiteral("SELECT 1 FROM ") + table, {}).size());
    }
    QString storedConfirmations()
    {
        // Returns the raw stored text, and tests look for a path inside it. A setting that was
        // never written reads as an empty string, while a saved empty set reads as "[]".
        return DatabaseHelper::instance()
            .getSetting(QString::fromLatin1(PhotoLocationData::kConfirmedKey))
            .value_or(QString());
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// slot of the same name. Tests share no fixture: those that need one create their own, so the
// order of slots does not matter.
class TestPhotoLocationReview : public QObject {
    Q_OBJECT

private slots:
    void sequenceKeysAndLabels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // The key joins the lower-cased folder and base name with a bar, so /Trips/Beach_001.jpg
        // gives "/trips|beach". The label keeps the original case.
        QTest::newRow("numbered") << "/Trips/Beach_001.jpg"
                                  << "/trips|beach"
                                  << "Beach";
        // A year after a space counts as a sequence number too, so Trip 2019 and Trip 2020 in one
        // folder share a key.
        QTest::newRow("year") << "/a/Trip 2019.jpg"
                              << "/a|trip"
                              << "Trip";
        // The separators before the number are dropped from key and label alike. Inside the name
        // the key keeps both underscores, while the label turns them into one space.
        QTest::newRow("joined words") << "/a/Summer__trip--03.png"
                                      << "/a|summer__trip"
                                      << "Summer trip";
        // Camera-style stems get no key, because unrelated shots share them. The label still loses
        // its number and becomes "IMG".
        QTest::newRow("camera stem") << "/a/IMG_0001.jpg" << QString() << "IMG";
        QTest::newRow("camera stem with separators") << "/a/Screen-shot_0001.jpg" << QString() << "Screen shot";
        QTest::newRow("short base") << "/a/ab_01.jpg" << QString() << "ab";
        // The length of the number matters: two, three and four digits are accepted in these rows,
        // one and seven are not. A rejected number stays in the label, with its separator shown as
        // a space.
        QTest::newRow("seven digits") << "/a/Beach_1234567.jpg" << QString() << "Beach 1234567";
        QTest::newRow("one digit") << "/a/Beach_1.jpg" << QString() << "Beach 1";
        QTest::newRow("no separator") << "/a/Beach001.jpg" << QString() << "Beach001";
        QTest::newRow("no name") << "/a/_.jpg" << QString() << "Related photo sequence";
    }
    void sequenceKeysAndLabels()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, label);
        const CofraPhoto photo = photoAt(path);
        // The table writes "no key" as an empty string, so a missing optional is turned into one
        // before the comparison.
        QCOMPARE(plr::needsFilenameGroupKey(photo).value_or(QString()), key);
        QCOMPARE(plr::needsFilenameGroupLabel(photo), label);
    }

    void rawGpsLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        // The two status texts the screen itself uses count as raw, so they are not mistaken for
        // the name of a place.
        QTest::newRow("placeholder") << "GPS location available" << true;
        QTest::newRow("resolving") << "Resolving GPS locations…" << true;
        QTest::newRow("decimal pair") << "+33.5 ; -112.1" << true;
        QTest::newRow("plus sign") << "+33.86, 151.21" << true;
        QTest::newRow("minus sign") << "-33.8688, 151.2093" << true;
        // Coordinates are range checked the same everywhere: this is no position.
        QTest::newRow("out of range") << "999, 999" << false;
        QTest::newRow("raw exif") << "[1] n e" << true;
        QTest::newRow("rational") << "[33/1, 52/1] N" << true;
        QTest::newRow("degrees") << "33° 52' N, 112° 4' W" << true;
        // Digits with a hemisphere letter are not enough. The rows that do count as raw also have
        // brackets or degree marks.
        QTest::newRow("digits and hemisphere, no mark") << "Route 66 N" << false;
        // Two numbers around a comma look like a coordinate pair, but the word in front makes this
        // a place name.
        QTest::newRow("place with numbers") << "Route 66, 12" << false;
        QTest::newRow("place name") << "Springfield, Illinois" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void rawGpsLabels()
    {
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QCOMPARE(plr::isRawGpsLabel(text), raw);
    }

    void sequencesGroupPerFolderInNeeds()
    {
        Fixture f;
        // None of these nine photos has a location. /one has two Beach and two Trip photos and
        // /two has two Beach photos, which makes three sequences. The single Beach photo in /three
        // and the two IMG photos form no sequence, so three are left ungrouped.
        for (const char *path : {"/one/Beach_001.jpg", "/one/Beach_002.jpg", "/two/Beach_001.jpg", "/two/Beach_002.jpg",
                                 "/three/Beach_003.jpg", "/one/IMG_0001.jpg", "/one/IMG_0002.jpg", "/one/Trip 2019.jpg",
                                 "/one/Trip 2020.jpg"})
            f.add(QString::fromLatin1(path));
        PhotoLocationReviewView view = f.build(plr::kNeeds);
        QCOMPARE(view.needsCount, 9);
        // By size, then by lower-cased key; the rest in "Ungrouped".
        QCOMPARE(Fixture::keys(view),
                 (QStringList{"Ungrouped · Needs a location (3)", "Suggested sequence · Beach · /one|beach (2)",
                              "Suggested sequence · Beach · /two|beach (2)",
                              "Suggested sequence · Trip · /one|trip (2)"}));
        QCOMPARE(plr::groupDisplayLabel(view.groups[1].key), QStringLiteral("Beach"));
        QCOMPARE(plr::groupDisplayLabel(view.groups[0].key), QStringLiteral("Ungrouped photos"));
        // With no group chosen the first one is open, here the ungrouped photos, so the three
        // visible photos are that group's.
        QCOMPARE(view.openIndex, 0);
        QCOMPARE(f.review().visiblePhotos().size(), 3);

        // The whole key is searched: the word "sequence" keeps every sequence, a folder
        // name keeps that folder's.
        f.review().setSearch(QStringLiteral(" SEQUENCE "));
        // The query is trimmed and its case ignored. The ungrouped key lacks the word, so only the
        // three sequences remain of four groups.
        QCOMPARE(f.review().buildWorkspace().groups.size(), 3);
        f.review().setSearch(QStringLiteral("two|"));
        QCOMPARE(Fixture::keys(f.review().buildWorkspace()),
                 QStringList{"Suggested sequence · Beach · /two|beach (2)"});
        // The alphabetical order puts "Suggested" before "Ungrouped", so the largest group no
        // longer comes first as it does when sorted by size.
        f.review().setSort(plr::kSortAz);
        f.review().setSearch(QString());
        QCOMPARE(f.review().buildWorkspace().groups.first().key,
                 QStringLiteral("Suggested sequence · Beach · /one|beach"));
    }

    void labelledCategoriesAndTheirGroups()
    {
        Fixture f;
        // The catalog says Paris but the map placement says Rome. The placement wins, so this
        // photo appears under Rome in the groups below.
        const CofraPhoto rome = f.add(QStringLiteral("/p/rome.jpg"), QStringLiteral("Paris"));
        f.state->locations.assignedMapLocations.insert(rome.filePath, {QStringLiteral("Rome"), 41.9, 12.5});
        f.add(QStringLiteral("/p/gps.jpg"), QStringLiteral("[33, 52, 10.5] N, [112, 4, 30] W"));
        // "City of Paris" and "Paris" fall into one group, which is how Paris reaches two photos.
        f.add(QStringLiteral("/p/p1.jpg"), QStringLiteral("City of Paris"));
        f.add(QStringLiteral("/p/p2.jpg"), QStringLiteral("Paris"));
        f.add(QStringLiteral("/p/z1.jpg"), QStringLiteral("Zurich"));
        // Hidden everywhere but counted: the name holds "form".
        f.add(QStringLiteral("/p/Uniform fitting.jpg"), QStringLiteral("Zurich"));
        const CofraPhoto bare = f.add(QStringLiteral("/p/bare.jpg"));
        f.state->locations.confirmedLocationPaths.insert(bare.filePath);

        PhotoLocationReviewView view = f.build(plr::kSuggested);
        // Six photos have a location and no confirmation, including the hidden one, which is why
        // Zurich shows one photo although two carry that name. The bare photo is confirmed, so it
        // does not count as needing a location.
        QCOMPARE(view.suggestedCount, 6);
        QCOMPARE(view.confirmedCount, 1);
        QCOMPARE(view.needsCount, 0);
        // The GPS group stays last in both orders, even though it ties with Rome and Zurich on
        // size and would come first by name.
        QCOMPARE(Fixture::keys(view),
                 (QStringList{"Paris (2)", "Rome (1)", "Zurich (1)", "GPS location available (1)"}));
        f.review().setSort(plr::kSortAz);
        QCOMPARE(Fixture::keys(f.review().buildWorkspace()),
                 (QStringList{"Paris (2)", "Rome (1)", "Zurich (1)", "GPS location available (1)"}));
        // The GPS photo was handed to the place-name lookup while the group was built.
        QCOMPARE(f.state->placeNames().queuedLookups(), QStringList{QStringLiteral("/p/gps.jpg")});

        // A confirmation without any location groups under "Needs a location".
        QCOMPARE(Fixture::keys(f.build(plr::kConfirmed)), QStringList{"Needs a location (1)"});

        // The open group is the chosen one when it is still there, else the first.
        f.review().setCategory(plr::kSuggested);
        // Zurich stays open while it is listed. The search for "par" then hides it, and the view
        // falls back to its first group, Paris.
        f.review().openGroup(QStringLiteral("Zurich"));
        view = f.review().buildWorkspace();
        QCOMPARE(view.openGroup()->key, QStringLiteral("Zurich"));
        QCOMPARE(f.review().visiblePhotos().size(), 1);
        f.review().setSearch(QStringLiteral("par"));
        QCOMPARE(f.review().buildWorkspace().openGroup()->key, QStringLiteral("Paris"));

        // Completion leaves the paper document out: 7 photos, 6 reviewable.
        QCOMPARE(PhotoDashboard(*f.state).locationReviewCompletion(), (std::pair<qint64, qint64>(1, 6)));
    }

    void suggestionsPreferWhatStartsWithTheQuery()
    {
        Fixture f;
        // Nine photos share one place in two spellings that differ in case and spacing. They are
        // counted together, and the spelling of the first photo added is the one offered.
        for (int i = 0; i < 9; ++i)
            f.add(QStringLiteral("/s/palm%1.jpg").arg(i), i == 0 ? QStringLiteral("palm  springs") : "Palm Springs");
        f.add(QStringLiteral("/s/a.jpg"), QStringLiteral("Springfield"));
        f.add(QStringLiteral("/s/b.jpg"), QStringLiteral(" Springfield "));
        // Neither of the next two may be suggested, as both are raw GPS text. The second even
        // contains "spring", so the query alone would have let it in.
        f.add(QStringLiteral("/s/gps.jpg"), QStringLiteral("33.5, -112.25"));
        f.add(QStringLiteral("/s/raw.jpg"), QStringLiteral("[1] n e spring"));
        // Brings the number of distinct places to twelve: Palm Springs, Springfield and these ten.
        // An empty query must then be cut to eight.
        for (int i = 0; i < 10; ++i)
            f.add(QStringLiteral("/s/o%1.jpg").arg(i), QStringLiteral("Place %1").arg(i));
        // Springfield comes first with only two photos because it starts with the query, while
        // Palm Springs has nine but only contains it. The count of two also shows that outer
        // spaces are trimmed before places are compared.
        QCOMPARE(f.review().catalogLocationSuggestions(QStringLiteral(" Spring")),
                 (QList<plr::LocationSuggestion>{{2, QStringLiteral("Springfield")},
                                                 {9, QStringLiteral("palm  springs")}}));
        QCOMPARE(f.review().catalogLocationSuggestions(QStringLiteral("springfield")).first().count, 2);
        // With an empty query no place is a better match than another, so the count decides and
        // the nine-photo place leads.
        const auto all = f.review().catalogLocationSuggestions(QString());
        QCOMPARE(all.size(), 8);
        QCOMPARE(all.first(), (plr::LocationSuggestion{9, QStringLiteral("palm  springs")}));
    }

    // A location that is only coordinates, whatever its sign, groups as GPS and is never
    // suggested as a place.
    void coordinatesGroupAsGps()
    {
        Fixture f;
        f.add(QStringLiteral("/c/plus.jpg"), QStringLiteral("+33.86, 151.21"));
        f.add(QStringLiteral("/c/minus.jpg"), QStringLiteral("-33.8688, 151.2093"));
        f.add(QStringLiteral("/c/route.jpg"), QStringLiteral("Route 66, 12"));
        // The GPS group comes last although it has two photos and the other group only one: its
        // position does not depend on size.
        QCOMPARE(Fixture::keys(f.build(plr::kSuggested)),
                 (QStringList{"Route 66, 12 (1)", "GPS location available (2)"}));
        QCOMPARE(f.review().catalogLocationSuggestions(QString()),
                 (QList<plr::LocationSuggestion>{{1, QStringLiteral("Route 66, 12")}}));
    }

    void tileSelectionAndKeys()
    {
        Fixture f;
        QList<CofraPhoto> photos;
        // Five photos make Mesa the largest group, so it is the one open by default. Tempe
        // supplies a photo outside the open group.
        for (int i = 0; i < 5; ++i)
            photos.append(f.add(QStringLiteral("/g/p%1.jpg").arg(i), QStringLiteral("Mesa")));
        const CofraPhoto other = f.add(QStringLiteral("/g/other.jpg"), QStringLiteral("Tempe"));
        f.build(plr::kSuggested);
        PhotoLocationFields &fields = f.state->locations;
        PhotoLocationReview &review = f.review();

        review.clickTile(photos[2], Qt::ShiftModifier); // no anchor: a plain click
        QCOMPARE(fields.locationReviewSelection, PhotoPathSet{photos[2].filePath});
        QCOMPARE(f.review().anchorIndex(), std::optional<int>(2));
        review.clickTile(photos[2], Qt::NoModifier); // the only selected photo: empties
        QVERIFY(fields.locationReviewSelection.isEmpty());
        QVERIFY(!f.review().anchorIndex());
        // The Ctrl click selects photo 3 and makes it the anchor. The Shift click on photo 1 then
        // selects 1 to 3, so a range may run backwards, and the anchor stays at 3.
        review.clickTile(photos[3], Qt::ControlModifier);
        review.clickTile(photos[1], Qt::ShiftModifier);
        QCOMPARE(fields.locationReviewSelection,
                 (PhotoPathSet{photos[1].filePath, photos[2].filePath, photos[3].filePath}));
        QCOMPARE(f.review().anchorIndex(), std::optional<int>(3));
        // Meta acts like Ctrl: it toggles one photo and leaves the rest selected, so taking out
        // photo 2 leaves 1 and 3.
        review.clickTile(photos[2], Qt::MetaModifier);
        QCOMPARE(fields.locationReviewSelection, (PhotoPathSet{photos[1].filePath, photos[3].filePath}));

        // Another group's photos count for the trash, not for the open group's edit.
        fields.locationReviewSelection = PhotoPathSet{other.filePath};
        const PhotoLocationReviewView view = review.buildWorkspace();
        QCOMPARE(view.openGroup()->key, QStringLiteral("Mesa"));
        QCOMPARE(review.selectedPathsOf(*view.openGroup()).size(), 0);
        // Ctrl+A adds the open group and keeps the rest; Escape empties everything. In a
        // text field both keys are the field's.
        QVERIFY(!f.gallery->handleKey(Qt::Key_A, Qt::ControlModifier, true));
        QCOMPARE(fields.locationReviewSelection.size(), 1);
        QVERIFY(f.gallery->handleKey(Qt::Key_A, Qt::ControlModifier, false));
        // The five photos of the open group join the Tempe photo that was already selected, which
        // makes six.
        QCOMPARE(fields.locationReviewSelection.size(), 6);
        QCOMPARE(review.selectedPathsOf(*view.openGroup()).size(), 5);
        QVERIFY(f.gallery->handleKey(Qt::Key_Escape, Qt::NoModifier, false));
        QVERIFY(fields.locationReviewSelection.isEmpty());
        // With nothing left to clear, Escape is not taken, so it remains available for other uses.
        QVERIFY(!f.gallery->handleKey(Qt::Key_Escape, Qt::NoModifier, false));
        // The group button selects the whole group, then clears it.
        review.toggleGroupSelection(*view.openGroup());
        QCOMPARE(fields.locationReviewSelection.size(), 5);
        review.toggleGroupSelection(*view.openGroup());
        QVERIFY(fields.locationReviewSelection.isEmpty());
    }

    void groupEditSavesAtOnceAndFollowsUpInTheBackground()
    {
        Fixture f;
        QStringList paths;
        // Forty-five photos give the follow-up two full rounds of twenty and a remainder of five,
        // so both pauses and the short last round are covered.
        for (int i = 0; i < 45; ++i)
            paths.append(
                f.add(QStringLiteral("/e/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Springfield"))
                    .filePath);
        // Shares the group but is not selected. It shows that an edit writes the selected paths
        // and not the whole group.
        f.add(QStringLiteral("/e/untouched.jpg"), QStringLiteral("Springfield"));
        const QString first = paths.first();
        // Gives the first photo an earlier placement at 1, 2, so its history row has old values to
        // record.
        f.state->locations.assignedMapLocations.insert(first, {QStringLiteral("Springfield"), 1, 2});
        const PhotoLocationReviewView view = f.build(plr::kSuggested);
        QCOMPARE(view.openGroup()->key, QStringLiteral("Springfield"));
        for (const QString &path : paths)
            f.state->locations.locationReviewSelection.insert(path);
        QCOMPARE(f.review().groupEditInitialText(view.openGroup()->key), QStringLiteral("Springfield"));

        // The spaces around the answer must not be stored; the message and the records below show
        // the trimmed name.
        f.prompts->location = QStringLiteral("  Springfield, Illinois ");
        f.review().editOpenGroupSelection();
        QCOMPARE(f.prompts->asked, QStringList{"location 45"});
        QCOMPARE(f.prompts->initialText, QStringLiteral("Springfield"));
        // By now 45 records say "Springfield, Illinois", yet the kept function still offers
        // "Springfield", and the full name brings just one suggestion.
        QCOMPARE(f.prompts->suggest(QStringLiteral("spring")).first().label, QStringLiteral("Springfield"));
        QVERIFY(f.prompts->suggest(QStringLiteral("Springfield")).size() == 1);

        // Saved and confirmed at once, each photo journalled with its change.
        QVERIFY(!f.state->locations.locationBatchBusy);
        QCOMPARE(f.messages.first(), QStringLiteral("45 photos updated to Springfield, Illinois. Map and history "
                                                    "processing continues in the background."));
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(first).location,
                 QStringLiteral("Springfield, Illinois"));
        QCOMPARE(f.state->catalog.catalogByPath.find(first)->location, QStringLiteral("Springfield, Illinois"));
        QVERIFY(f.storedConfirmations().contains(first));
        QVERIFY(!f.storedConfirmations().contains(QStringLiteral("/e/untouched.jpg")));
        QCOMPARE(f.rows(QStringLiteral("sync_change_log")), 45);
        QVERIFY(f.state->locations.locationReviewSelection.isEmpty());
        // They moved from "suggested" to "confirmed".
        QCOMPARE(Fixture::keys(f.build(plr::kConfirmed)), QStringList{"Springfield, Illinois (45)"});

        // The follow-up placed every photo with one lookup, and breathes after 20 and 40.
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests()[0].url.path(), QStringLiteral("/search"));
        QCOMPARE(f.state->locations.assignedMapLocations.value(first),
                 (PhotoMapPlacement{QStringLiteral("Springfield, Illinois"), 39.7817, -89.6501}));
        // History is written twenty rows at a time, with a scheduler step between rounds: 20 at
        // once, 40 after the first step, 45 after the second.
        QCOMPARE(f.rows(QStringLiteral("photo_location_history_v235")), 20);
        f.scheduler->advance(1);
        QCOMPARE(f.rows(QStringLiteral("photo_location_history_v235")), 40);
        f.scheduler->advance(1);
        QCOMPARE(f.rows(QStringLiteral("photo_location_history_v235")), 45);
        // More time adds neither rows nor requests, so the follow-up has ended and does not run
        // again.
        f.scheduler->advance(10);
        QCOMPARE(f.rows(QStringLiteral("photo_location_history_v235")), 45);
        QCOMPARE(f.server.requests().size(), 1);
        // The old placement has to be read before the new one replaces it. For the first photo the
        // row goes from latitude 1.0 to 39.7817.
        const SqlRows history = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT previous_label, previous_latitude, new_label, new_latitude "
                           "FROM photo_location_history_v235 WHERE file_path = ?"),
            {first});
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].text(QStringLiteral("previous_label")), QStringLiteral("Springfield"));
        QCOMPARE(history[0].real(u"previous_latitude"), std::optional<double>(1.0));
        QCOMPARE(history[0].real(u"new_latitude"), std::optional<double>(39.7817));
        QCOMPARE(f.messages.size(), 1); // no follow-up failures to report
    }

    void followUpFailuresAreCountedOnceAndKeepTheEdit()
    {
        Fixture f;
        // Replaces the fixture's handler, so every lookup in this test is answered with a server
        // error.
        f.server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{500, "{}"}; });
        const CofraPhoto a = f.add(QStringLiteral("/u/a.jpg"), QStringLiteral("Mesa"));
        const CofraPhoto b = f.add(QStringLiteral("/u/b.jpg"), QStringLiteral("Mesa"));
        // A history table of another shape: every history row of the follow-up fails.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TABLE photo_location_history_v235 (id INTEGER PRIMARY KEY, other TEXT)"));
        f.prompts->location = QStringLiteral("Tempe");
        f.review().editLocationReviewSelection({a.filePath, b.filePath}, QStringLiteral("Mesa"));
        // Two photos with one failed history row each make the count two. The lookup that found
        // nothing is not added to it, and the saved edit stands.
        QCOMPARE(f.messages, (QStringList{"2 photos updated to Tempe. Map and history processing continues in the "
                                          "background.",
                                          "Locations saved. 2 map/history/sync follow-up operation(s) need attention; "
                                          "see debug log."}));
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(a.filePath).location,
                 QStringLiteral("Tempe"));
        QVERIFY(f.storedConfirmations().contains(b.filePath));
        QVERIFY(!f.state->locations.assignedMapLocations.contains(a.filePath)); // the lookup found nothing
        // The second photo shares the name, and the failed search is not repeated for it.
        QCOMPARE(f.server.requests().size(), 1);
    }

    void aFailedGroupSaveGivesMemoryBack()
    {
        Fixture f;
        // The photos cover different starting points for a rollback: a record with no
        // confirmation, no record at all, and a record already confirmed. The bystander stays out
        // of the edit and is used for the later save.
        const CofraPhoto kept = f.add(QStringLiteral("/f/kept.jpg"), QStringLiteral("Mesa"));
        const CofraPhoto recordless = f.add(QStringLiteral("/f/new.jpg"));
        const CofraPhoto confirmed = f.add(QStringLiteral("/f/confirmed.jpg"), QStringLiteral("Mesa"));
        const CofraPhoto bystander = f.add(QStringLiteral("/f/bystander.jpg"), QStringLiteral("Tempe"));
        f.state->locations.confirmedLocationPaths.insert(confirmed.filePath);
        // One trigger covers inserts and the other updates, so the save fails whichever statement
        // it uses. Both react only to Gilbert, which lets other locations still be saved.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON photo_catalog_metadata "
                           "WHEN NEW.location = 'Gilbert' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON photo_catalog_metadata "
                           "WHEN NEW.location = 'Gilbert' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

        f.prompts->location = QStringLiteral("Gilbert");
        // One path is passed twice, and the prompt must count three photos, not four.
        f.review().editLocationReviewSelection({kept.filePath, recordless.filePath, confirmed.filePath, kept.filePath},
                                               QString());
        QCOMPARE(f.prompts->asked, QStringList{"location 3"});
        QCOMPARE(f.timedMessages, QStringList{"Location changes could not be saved."});
        QVERIFY(!f.state->locations.locationBatchBusy);
        QCOMPARE(f.state->catalog.catalogByPath.find(kept.filePath)->location, QStringLiteral("Mesa"));
        // This photo had no record before the edit, so undoing it means removing the record, not
        // leaving one with an empty location.
        QVERIFY(!f.state->catalog.catalogByPath.contains(recordless.filePath));
        // The set must return to exactly what it was. Simply taking out all edited paths would
        // also drop the photo confirmed beforehand.
        QCOMPARE(f.state->locations.confirmedLocationPaths, PhotoPathSet{confirmed.filePath});
        QCOMPARE(f.server.requests().size(), 0); // no follow-up
        // A failed save leaves no journal entries, so nothing is recorded for changes that did not
        // happen.
        QCOMPARE(f.rows(QStringLiteral("sync_change_log")), 0);

        // The next confirmation save writes the set as the catalog knows it.
        f.state->locationData().setLocationConfirmation(bystander.filePath, true);
        // Saving one confirmation stores the others held in memory as well, so a path left over
        // from the failed edit would show up here.
        QVERIFY(!f.storedConfirmations().contains(kept.filePath));
        QVERIFY(!f.storedConfirmations().contains(recordless.filePath));
        QVERIFY(f.storedConfirmations().contains(bystander.filePath));
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(kept.filePath).location,
                 QStringLiteral("Mesa"));
    }

    void largeEditsAskFirst_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("asks");
        // The two rows sit on either side of the limit: 100 photos go straight to the location
        // question, 101 need a confirmation first.
        QTest::newRow("100") << 100 << false;
        QTest::newRow("101") << 101 << true;
    }
    void largeEditsAskFirst()
    {
        QFETCH(int, count);
        QFETCH(bool, asks);
        Fixture f;
        QStringList paths;
        // These paths are neither indexed nor in the catalog; the number of paths alone decides
        // whether the question is asked.
        for (int i = 0; i < count; ++i)
            paths.append(QStringLiteral("/l/%1.jpg").arg(i));
        // Refusing the large batch must stop the edit before the location question, so with 101
        // photos that question is not asked at all.
        f.quick->largeBatch = false;
        f.review().editLocationReviewSelection(paths, QString());
        QCOMPARE(f.quick->asked.size(), asks ? 1 : 0);
        if (asks)
            QCOMPARE(f.quick->asked.first(), QStringLiteral("large 101 update locations"));
        QCOMPARE(f.prompts->asked.size(), asks ? 0 : 1);
    }

    void removingOnePhotosLocation()
    {
        Fixture f;
        const CofraPhoto photo = f.add(QStringLiteral("/r/a.jpg"), QStringLiteral("Mesa"));
        f.state->locations.confirmedLocationPaths.insert(photo.filePath);
        f.state->locations.assignedMapLocations.insert(photo.filePath, {QStringLiteral("Mesa"), 33.4, -111.8});
        f.state->locations.locationReviewSelection.insert(photo.filePath);
        f.prompts->remove = false;
        f.review().clearSingleLocationReviewPhoto(photo);
        // The question names the file, not its full path. After a refusal the confirmation must
        // still be there.
        QCOMPARE(f.prompts->asked, QStringList{"remove a.jpg"});
        QVERIFY(f.state->locations.confirmedLocationPaths.contains(photo.filePath));

        f.prompts->remove = true;
        f.review().clearSingleLocationReviewPhoto(photo);
        QCOMPARE(f.timedMessages, QStringList{"Assigned location removed from one photo."});
        QVERIFY(!f.state->locations.locationBatchBusy);
        QVERIFY(f.state->locations.locationReviewSelection.isEmpty());
        QVERIFY(!f.state->locations.confirmedLocationPaths.contains(photo.filePath));
        QVERIFY(!f.state->locations.assignedMapLocations.contains(photo.filePath));
        // The record itself stays in the catalog; only its location is emptied, in memory and in
        // the database.
        QCOMPARE(f.state->catalog.catalogByPath.find(photo.filePath)->location, QString());
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(photo.filePath).location,
                 QString());
        // Removing the last entry stores an empty list, and an empty object for the placements, so
        // the old values do not come back from the settings.
        QCOMPARE(f.storedConfirmations(), QStringLiteral("[]"));
        QCOMPARE(DatabaseHelper::instance().getSetting(QString::fromLatin1(PhotoLocationData::kPlacementsKey)),
                 std::optional<QString>(QStringLiteral("{}")));
        const SqlRows history = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT previous_label, previous_latitude, new_label, new_latitude "
                           "FROM photo_location_history_v235"),
            {});
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].text(QStringLiteral("previous_label")), QStringLiteral("Mesa"));
        QCOMPARE(history[0].text(QStringLiteral("new_label")), QString());
        // The new latitude is null and not zero, since zero would be a real position on the
        // equator.
        QVERIFY(!history[0].real(u"new_latitude"));
        QCOMPARE(f.rows(QStringLiteral("sync_change_log")), 1);
    }

    void trashingTheSelectionNeverLeavesItBehind_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("cancelled button") << false << false;
        QTest::newRow("cancelled Delete key") << false << true;
        QTest::newRow("confirmed") << true << false;
    }
    void trashingTheSelectionNeverLeavesItBehind()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, byKey);
        Fixture f;
        // Real files are needed here, because the result is judged by whether they still exist on
        // disk.
        const QString a = f.home.writeFile(QStringLiteral("lib/a.jpg"), "a");
        const QString b = f.home.writeFile(QStringLiteral("lib/b.jpg"), "b");
        const QString c = f.home.writeFile(QStringLiteral("lib/c.jpg"), "c");
        const CofraPhoto photoA = f.add(a, QStringLiteral("Mesa"));
        f.add(b, QStringLiteral("Tempe"));
        const CofraPhoto photoC = f.add(c, QStringLiteral("Mesa"));
        // This separate selection must neither be trashed with the review's photos nor be lost
        // when the question is cancelled.
        f.state->selection.selectedPhotoPaths.insert(c); // the gallery's own selection
        // The two photos belong to different groups, Mesa and Tempe, so the trash must act on the
        // whole selection and not only on the open group.
        f.state->locations.locationReviewSelection = PhotoPathSet{a, b};
        f.trash->yes = confirm;
        if (byKey)
            QVERIFY(f.gallery->handleKey(Qt::Key_Delete, Qt::NoModifier, false));
        else
            f.review().moveSelectionToTrash();
        QCOMPARE(f.trash->asked, 1);
        // The review's selection is emptied whether the answer was yes or no.
        QVERIFY(f.state->locations.locationReviewSelection.isEmpty());
        QCOMPARE(QFile::exists(a), !confirm);
        QCOMPARE(QFile::exists(b), !confirm);
        QVERIFY(QFile::exists(c));
        if (confirm) {
            QCOMPARE(f.state->library.indexedPhotos.size(), 1);
            return;
        }
        // Cancelled: the gallery's selection is what it was, so nothing acts on a and b.
        QCOMPARE(f.state->selection.selectedPhotoPaths, PhotoPathSet{c});
        // Clears c so that the quick edit starts from photo A alone. It then goes straight to the
        // date question, which the fake answers with no value.
        f.state->selection.selectedPhotoPaths.clear();
        f.state->quickEdits().editPhotoTileMetadata(photoA, true);
        QCOMPARE(f.quick->asked, QStringList{"date"});
        Q_UNUSED(photoC)
    }
};

// Runs without a graphical application, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoLocationReview)
#include "tst_photo_location_review.moc"
