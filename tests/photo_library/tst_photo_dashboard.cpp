/*
 * Checks the dashboard's rounding, its five completion meters, its filter and source actions, and
 * the people, face and duplicate counts shown by the organizer. The meter arithmetic and the
 * organizer counting are called directly with plain values. The other tests build a Fixture, write
 * into its page state and read back what PhotoDashboard or PhotoOrganizerCountsLoader makes of it;
 * both work on that same state, so a changed field shows at the next call. The last test also goes
 * through the catalog database, where faces have to be saved by a scan before they can be
 * confirmed or marked.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_dashboard.h"
#include "photo_library/photo_organizer_counts.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

// Lets a test data row carry the struct inside a QVariant, which is how addColumn and QFETCH pass
// values. The macro specialises a Qt template, so it has to stay outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(photo_dashboard::OverviewInputs)

namespace {

// The file name is the part after the last slash, so "/lib/a.jpg" gives "a.jpg". Fields not set
// here keep their defaults.
CofraPhoto photoAt(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = path.section(u'/', -1);
    return photo;
}

// Whether a face is confirmed follows from the name alone: without a name it is unconfirmed. A
// name of blanks is not empty, so it yields a confirmed face without a usable name, a case
// organizerCounting relies on.
DetectedFaceRecord face(const QString &path, const QString &name = QString())
{
    DetectedFaceRecord record;
    record.photoFilePath = path;
    record.personName = name;
    record.confirmed = !name.isEmpty();
    return record;
}

// The member order matters: the home is built before the page state and, as members are destroyed
// in reverse, outlives it. Swapping the two would leave the state running without its home at both
// ends.
struct Fixture {
    TestHome home;
    std::unique_ptr<PhotosScreenState> state;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        // With this runner the tests can compare results right after a call returns, with no event
        // loop to spin.
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
    }
};

// Reduces the meters to plain numbers, so that one comparison covers all of them together with
// their order.
QList<int> valuesOf(const QList<photo_dashboard::Meter> &meters)
{
    QList<int> values;
    for (const photo_dashboard::Meter &meter : meters)
        values.append(meter.value);
    return values;
}

} // namespace

class TestPhotoDashboard : public QObject {
    Q_OBJECT

private slots:
    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("half up") << 37.5 << 38;
        QTest::newRow("below half") << 37.49 << 37;
        // Tells rounding away from zero apart from adding a half and taking the floor, which would
        // turn -0.5 into 0 rather than -1.
        QTest::newRow("negative half") << -0.5 << -1;
        QTest::newRow("whole") << 100.0 << 100;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(photo_dashboard::roundHalfAwayFromZero(value), rounded);
    }

    // The five meters in order: OVERALL, People, Dates, Locations, Descriptions.
    void meters_data()
    {
        QTest::addColumn<photo_dashboard::OverviewInputs>("inputs");
        QTest::addColumn<QList<int>>("values");
        // 8 photos: 1 of 2 face photos resolved, 3 of 8 dated, 0 of 5 reviewable
        // located, all described: 50, 38, 0, 100 give 47 overall.
        QTest::newRow("the worked example")
            << photo_dashboard::OverviewInputs{8, 2, 1, 5, 0, 0, 5} << QList<int>{47, 50, 38, 0, 100};
        // With no photos each ratio would divide by zero; the meters have to give 0 here, not 100
        // and not a failure.
        QTest::newRow("empty library") << photo_dashboard::OverviewInputs{} << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("no faces: People is 0 and still averaged")
            << photo_dashboard::OverviewInputs{4, 0, 0, 0, 0, 4, 4} << QList<int>{75, 0, 100, 100, 100};
        // Zero of zero reviewable photos counts as 0, not as complete, and still takes part in the
        // average: 100, 0, 0 and 0 give 25.
        QTest::newRow("no reviewable photo")
            << photo_dashboard::OverviewInputs{3, 1, 1, 3, 3, 0, 0} << QList<int>{25, 100, 0, 0, 0};
        // Nine confirmed out of three reviewable would be 300%. The limit applies before
        // averaging: 0, 100, 100 and 100 give 75, whereas an unlimited 300 would push the overall
        // value to 125.
        QTest::newRow("locations limited to 100")
            << photo_dashboard::OverviewInputs{2, 0, 0, 0, 0, 9, 3} << QList<int>{75, 0, 100, 100, 100};
    }
    void meters()
    {
        QFETCH(photo_dashboard::OverviewInputs, inputs);
        QFETCH(QList<int>, values);
        const QList<photo_dashboard::Meter> meters = photo_dashboard::meters(inputs);
        QCOMPARE(valuesOf(meters), values);
        // The tooltip quotes the two inputs as they came, without the limit put on the percentage:
        // the last row expects "9 of 3" beside a value of 100.
        QCOMPARE(meters[3].tooltip, QStringLiteral("%1 of %2 reviewable photos have confirmed locations")
                                        .arg(inputs.confirmedReviewable)
                                        .arg(inputs.reviewable));
    }

    // Tests both sides of each band limit: 45 is the first Middle value and 75 the first High one,
    // so a comparison that is off by one fails here.
    void meterBandsAndTaps()
    {
        using photo_dashboard::Band;
        QCOMPARE(photo_dashboard::bandFor(44), Band::Low);
        QCOMPARE(photo_dashboard::bandFor(45), Band::Middle);
        QCOMPARE(photo_dashboard::bandFor(74), Band::Middle);
        QCOMPARE(photo_dashboard::bandFor(75), Band::High);
        QCOMPARE(photo_dashboard::bandColour(Band::Low), qRgb(0xE2, 0x8A, 0x7A));
        // Filters and tap targets belong to a meter's position, not to its value, so empty inputs
        // are enough to check them.
        const QList<photo_dashboard::Meter> meters = photo_dashboard::meters({});
        QCOMPARE(meters[0].filter, QStringLiteral("Needs Organization"));
        QVERIFY(meters[0].overall);
        QCOMPARE(meters[1].tap, photo_dashboard::MeterTap::OpenPeople);
        QCOMPARE(meters[2].filter, QStringLiteral("No Date"));
        QCOMPARE(meters[3].tap, photo_dashboard::MeterTap::LocationsWorkspace);
        QCOMPARE(meters[4].filter, QStringLiteral("No Description"));
    }

    // Paper documents and scans are left out of the location completion; the inputs come
    // from the page's fields.
    void overviewFromTheState()
    {
        Fixture f;
        for (const char *name : {"a.jpg", "b.jpg", "Uniform fitting.jpg", "scan_004.jpg", "e.jpg"})
            f.state->library.indexedPhotos.append(photoAt(QStringLiteral("/lib/") + QLatin1String(name)));
        PhotoCatalogMetadata letter(QStringLiteral("/lib/e.jpg"));
        // The file name e.jpg says nothing about paper, so it is the tag in the catalog that has
        // to keep this photo out of the location review.
        letter.tags = {QStringLiteral("Newspaper")};
        f.state->catalog.catalogByPath.insert(letter.filePath, letter);
        // One confirmed path is a scan. It must not raise the completion, otherwise photos outside
        // the review could count towards it.
        f.state->locations.confirmedLocationPaths = {QStringLiteral("/lib/a.jpg"), QStringLiteral("/lib/scan_004.jpg")};
        f.state->health.counts.missingDate = 2;
        f.state->health.counts.missingDescription = 4;
        f.state->counts.photosWithFacesCount = 3;
        f.state->counts.photosWithResolvedFacesCount = 1;
        PhotoDashboard dashboard(*f.state);
        // Three of the five photos are left out, so two remain to be reviewed, and of the two
        // confirmed paths one counts: 1 of 2.
        QCOMPARE(dashboard.locationReviewCompletion(), (std::pair<qint64, qint64>(1, 2)));
        QCOMPARE(dashboard.describedPhotoCount(), 1);
        // One of 3 face photos gives 33, 3 of 5 dated 60, 1 of 2 located 50 and 1 of 5 described
        // 20; their average of about 40.8 rounds to 41.
        QCOMPARE(valuesOf(photo_dashboard::meters(dashboard.overviewInputs())), (QList<int>{41, 33, 60, 50, 20}));
    }

    // The meters follow the index and the catalog as they are now: new undated photos
    // lower the Dates meter, and a smaller index after a removal never gives more than 100%
    // or less than 0%.
    void metersRecountAfterTheIndexChanges()
    {
        Fixture f;
        PhotoCatalogMetadata dated(QStringLiteral("/lib/dated.jpg"));
        dated.approximateDate = QStringLiteral("1950");
        dated.dateStatus = QStringLiteral("confirmed");
        dated.description = QStringLiteral("Wedding");
        // The test writes no health counts itself, so the meter has to follow from the catalog and
        // the photos handed to the model.
        f.state->model().setCatalog({{dated.filePath, dated}});
        f.state->model().setPhotos({photoAt(dated.filePath)});
        PhotoDashboard dashboard(*f.state);
        // Asks for fresh inputs at each call; keeping the meters from the first call would hide a
        // count that fails to follow the index.
        const auto datesMeter = [&] { return photo_dashboard::meters(dashboard.overviewInputs())[2].value; };
        QCOMPARE(datesMeter(), 100);

        QList<CofraPhoto> more{photoAt(dated.filePath)};
        for (int i = 0; i < 8; ++i)
            more.append(photoAt(QStringLiteral("/lib/new%1.jpg").arg(i)));
        f.state->model().setPhotos(more);
        // One dated photo out of nine is 11.1%, rounded to 11. A missing-date count left over from
        // the single photo would give 100 instead.
        QCOMPARE(datesMeter(), 11);
        QCOMPARE(dashboard.describedPhotoCount(), 1);

        // Shrinks the index from nine photos to one. Eight missing dates kept from before, set
        // against a total of one, would put the meter far below zero.
        f.state->model().setPhotos({photoAt(dated.filePath)});
        QCOMPARE(datesMeter(), 100);
    }

    // A filter from the menu or a meter replaces the one before, drops the source filter and
    // opens the full grid; clearing keeps the folder and thumbnail filters and the search.
    void dashboardFilters()
    {
        Fixture f;
        PhotoDashboard dashboard(*f.state);
        PhotoViewFields &view = f.state->view;
        view.workspace = QStringLiteral("dashboard");
        // Every field that the next call has to reset starts with another value, so none of the
        // checks can pass just because of a default.
        view.dashboardFilters = {QStringLiteral("No People")};
        view.selectedSourceId = 4;
        view.currentFolder = QStringLiteral("Family");
        view.folderFilter = QStringLiteral("no_date");
        view.showAllPhotosGrid = false;
        dashboard.setDashboardFilter(QStringLiteral("No Date"));
        QCOMPARE(view.dashboardFilters, QSet<QString>{QStringLiteral("No Date")});
        QVERIFY(!view.selectedSourceId);
        QVERIFY(view.currentFolder.isEmpty());
        QCOMPARE(view.folderFilter, QStringLiteral("all"));
        QCOMPARE(view.workspace, QStringLiteral("photos"));
        QVERIFY(view.showAllPhotosGrid);

        view.selectedSourceId = 2;
        view.currentFolder = QStringLiteral("Trips");
        view.thumbnailFilter = QStringLiteral("no_tags");
        f.state->selection.searchQuery = QStringLiteral("ann");
        // The open folder and the source are dropped along with the dashboard filters, while the
        // thumbnail filter and the search query set just above have to survive.
        dashboard.clearDashboardFilters();
        QVERIFY(view.dashboardFilters.isEmpty());
        QVERIFY(!view.selectedSourceId);
        QVERIFY(view.currentFolder.isEmpty());
        QCOMPARE(view.thumbnailFilter, QStringLiteral("no_tags"));
        QCOMPARE(f.state->selection.searchQuery, QStringLiteral("ann"));
        QCOMPARE(view.workspace, QStringLiteral("photos"));

        // The landing's source choice and search clear.
        dashboard.chooseSource(7);
        QCOMPARE(view.selectedSourceId, std::optional<qint64>(7));
        QVERIFY(view.showAllPhotosGrid);
        dashboard.chooseSource(std::nullopt);
        QVERIFY(!view.showAllPhotosGrid);
        // Opened by hand because choosing no source has just closed the grid; otherwise the last
        // check would hold without the search being cleared.
        view.showAllPhotosGrid = true;
        f.state->selection.searchText = QStringLiteral("Ann");
        dashboard.clearLandingSearch();
        QVERIFY(f.state->selection.searchText.isEmpty());
        QVERIFY(f.state->selection.searchQuery.isEmpty());
        QVERIFY(!view.showAllPhotosGrid);
    }

    void organizerCounting()
    {
        const QList<CofraPhoto> library = {photoAt(QStringLiteral("/lib/one.jpg")),
                                           photoAt(QStringLiteral("/lib/two.jpg")),
                                           photoAt(QStringLiteral("/lib/three.jpg")),
                                           photoAt(QStringLiteral("/lib/none.jpg"))};
        const QList<DetectedFaceRecord> confirmed = {
            face(QStringLiteral("/lib/one.jpg"), QStringLiteral("Ann")),
            face(QStringLiteral("/lib/./one.jpg"), QStringLiteral("ann")), // another spelling, another name
            face(QStringLiteral("/lib/two.jpg"), QStringLiteral("Ann ")),  // the same person
            face(QStringLiteral("/gone/old.jpg"), QStringLiteral("Bert")), // no longer indexed, still a person
            face(QStringLiteral("/lib/two.jpg"), QStringLiteral("  ")),    // blank names are no one
        };
        // Marked as unknown, a face counts as dealt with: three.jpg is resolved although nobody is
        // named on it.
        const QList<DetectedFaceRecord> unknown = {face(QStringLiteral("/lib/three.jpg"))};
        // A single open face is enough to keep two.jpg unresolved despite its confirmed one. The
        // face on the unindexed path must not add a photo to the counts.
        const QList<DetectedFaceRecord> unconfirmed = {face(QStringLiteral("/lib/two.jpg")),
                                                       face(QStringLiteral("/gone/old.jpg"))};
        // The duplicate count arrives as setting text: blanks around the number are accepted, and
        // a missing or unreadable text gives no value, which is different from a count of 0.
        const photo_organizer::Counts counts = photo_organizer::count(library, confirmed, unknown, unconfirmed,
                                                                      QStringLiteral(" 12 "), 3);
        QCOMPARE(counts.identifiedPeople, 3);        // Ann, ann, Bert
        QCOMPARE(counts.photosWithFaces, 3);         // one, two, three
        QCOMPARE(counts.photosWithResolvedFaces, 2); // one, and three (all unknown); two has an open face
        QCOMPARE(counts.possibleDuplicates, std::optional<qint64>(12));
        QCOMPARE(counts.duplicateTrashEntries, 3);
        QVERIFY(!photo_organizer::count(library, {}, {}, {}, std::nullopt, 0).possibleDuplicates);
        QVERIFY(!photo_organizer::count(library, {}, {}, {}, QStringLiteral("many"), 0).possibleDuplicates);
    }

    // The load reads the catalog's faces and the setting, and sets the fields together.
    void organizerCountsFromTheCatalog()
    {
        Fixture f;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString root = f.home.path(QStringLiteral("Pictures"));
        const QString path = f.home.writeFile(QStringLiteral("Pictures/a.jpg"), "x");
        const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                             QStringLiteral("local_folder"));
        CofraPhoto photo = photoAt(path);
        db.photoIndex().replaceIndexedPhotosForSource({photo}, source);
        DetectedFaceRecord first = face(path), second = face(path);
        // Both faces lie on the same photo, so they need different indexes to be told apart.
        second.faceIndex = 1;
        QVERIFY(db.faceScans().saveNewFaceScanIfSafe({first, second}, photo));
        // Read back from the store because the ids needed for confirming and marking are assigned
        // there; the local records have none.
        const QList<DetectedFaceRecord> waiting = db.faces().getUnconfirmedFaces();
        QCOMPARE(waiting.size(), 2);
        db.faces().confirmFaceGroup({*waiting[0].id}, QStringLiteral("Ann"));
        db.setSetting(QStringLiteral("photo_possible_duplicate_count"), QStringLiteral("5"));
        f.state->library.indexedPhotos = db.photoIndex().getIndexedPhotos();
        PhotoOrganizerCountsLoader loader(*f.state);
        loader.loadOrganizerCounts();
        QCOMPARE(f.state->counts.identifiedPeopleCount, 1);
        QCOMPARE(f.state->counts.photosWithFacesCount, 1);
        // One face is named and the other still open, so the photo has faces but is not resolved.
        // Marking the second as unknown further down closes it and raises the count to 1.
        QCOMPARE(f.state->counts.photosWithResolvedFacesCount, 0);
        QCOMPARE(f.state->counts.possibleDuplicateCount, std::optional<qint64>(5));
        db.faces().markFaceUnknown(*waiting[1].id);
        loader.loadOrganizerCounts();
        QCOMPARE(f.state->counts.photosWithResolvedFacesCount, 1);
        // After the page closed a load changes nothing.
        f.state->dispose();
        // Changes the catalog after the page is disposed, so that a load which still wrote its
        // result could show up as a different count.
        db.faces().markFaceUnidentified(*waiting[1].id);
        loader.loadOrganizerCounts();
        QCOMPARE(f.state->counts.photosWithResolvedFacesCount, 1);
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display. The moc file has to be
// included after the class because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestPhotoDashboard)
#include "tst_photo_dashboard.moc"
