#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_metadata_write_back.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_handoffs.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <QSignalSpy>
#include <QTest>

namespace {

// Gives an empty array when the file cannot be opened, the same result as for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what the page pushes and keeps the closed callbacks for the test to call.
struct RecordingRoutes final : PhotoScreenRoutes {
    // Names of the opened screens in call order, so an empty list shows that nothing was opened.
    QStringList pushed;
    // Both screens store their list here, so it holds the photos of the latest push only.
    QList<CofraPhoto> photos;
    // Stays at -1 until a detail screen is pushed; the batch editor leaves it alone.
    int startIndex = -1;
    // Calling one of these plays the part of the screen closing. They are empty until the matching
    // screen has been opened, and calling an empty std::function throws.
    std::function<void()> detailClosed;
    std::function<void(bool)> batchClosed;
    QStringList questions;
    // Read at the moment of the question, so a test sets it before it opens the batch editor.
    bool answer = false;

    // The trash callback is left unnamed and dropped, as none of these tests deletes a photo from
    // the detail screen.
    void openPhotoDetail(const QList<CofraPhoto> &list, int start, TrashCallback, std::function<void()> closed) override
    {
        pushed.append(QStringLiteral("detail"));
        photos = list;
        startIndex = start;
        detailClosed = std::move(closed);
    }
    void openBatchEditor(const QList<CofraPhoto> &list, std::function<void(bool)> closed) override
    {
        pushed.append(QStringLiteral("batch"));
        photos = list;
        batchClosed = std::move(closed);
    }
    // Replies before it returns, so the outcome of a question can be checked right after
    // openBatchEditor().
    void confirmLargeBatch(const QString &text, std::function<void(bool)> reply) override
    {
        questions.append(text);
        reply(answer);
    }
};

// Loads no counts; it only tallies how often the page asks for them.
struct CountingOrganizer final : PhotoOrganizerCounts {
    int loads = 0;
    void loadOrganizerCounts() override { ++loads; }
};

// Member order matters here. The gallery is built on a reference to the state, and since members
// are destroyed in reverse order, the gallery goes first and the state outlives it.
struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingRoutes> routes = std::make_shared<RecordingRoutes>();
    std::shared_ptr<CountingOrganizer> counts = std::make_shared<CountingOrganizer>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    // One entry for each write-back call, holding the paths of the photos handed over in that
    // call.
    QList<QStringList> writtenBack;
    // recordWriteBack false keeps the page's own automatic metadata write.
    explicit Fixture(int photos = 4, bool recordWriteBack = true)
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        // The tests check results straight after a callback without running an event loop, so
        // background work has to be finished by then.
        services.runner = std::make_shared<InlineWorkRunner>();
        services.organizerCounts = counts;
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        // Goes through the gallery, so it can only come after the gallery has been created.
        handoffs().setRoutes(routes);
        if (recordWriteBack)
            handoffs().setPortableWriteBack([this](const QList<CofraPhoto> &edited, std::function<void()> done) {
                // Notes the paths instead of touching files. The lambda keeps a pointer to the
                // fixture, so the fixture must stay where it was built.
                QStringList paths;
                for (const CofraPhoto &photo : edited)
                    paths.append(photo.filePath);
                writtenBack.append(paths);
                // Reports completion at once, so whatever the page does after the write has
                // happened when batchClosed returns.
                done();
            });
        // Numbers are padded to three digits, so index 7 becomes /p/007.jpg and path order equals
        // index order. No files are created for these paths.
        for (int i = 0; i < photos; ++i)
            state->library.indexedPhotos.append(photoAt(QStringLiteral("/p/%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    }
    PhotoHandoffs &handoffs() { return gallery->handoffs(); }
    // Adds to the current selection without clearing it. The library must hold at least n photos,
    // as the index is not checked here.
    void selectFirst(int n)
    {
        state->view.selectionMode = true;
        for (int i = 0; i < n; ++i)
            state->selection.selectedPhotoPaths.insert(state->library.indexedPhotos[i].filePath);
    }
    // Writes to the database only and leaves the page's catalog map alone, so a test can tell
    // whether the page read the record again.
    void saveRecord(const QString &path, const QString &description)
    {
        PhotoCatalogMetadata record(path);
        record.description = description;
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
    }
};

} // namespace

// Qt Test runs each private slot, and one with a matching _data slot runs once for every row.
// Fixtures are local to the slot, so each row starts with a new page state.
class TestPhotoHandoffs : public QObject {
    Q_OBJECT

private slots:
    void openPhotoStartsAtThePhoto_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("start");
        // The fixture's four photos run from 000 to 003, so 002 sits at index 2. A photo that is
        // not in the list falls back to index 0.
        QTest::newRow("in the list") << "/p/002.jpg" << 2;
        QTest::newRow("not in the list") << "/p/elsewhere.jpg" << 0;
    }
    void openPhotoStartsAtThePhoto()
    {
        QFETCH(QString, photo);
        Fixture f;
        f.handoffs().openPhoto(photoAt(photo), {});
        QVERIFY(f.routes->pushed.isEmpty()); // an empty list opens nothing

        f.handoffs().openPhoto(photoAt(photo), f.state->library.indexedPhotos);
        QCOMPARE(f.routes->pushed, QStringList{"detail"});
        QTEST(f.routes->startIndex, "start");

        // When the screen closes, the page reads the whole catalog map again.
        f.saveRecord(QStringLiteral("/p/001.jpg"), QStringLiteral("Pier"));
        // Taken just before closing, so the check for identity + 1 proves that closing replaces
        // the map exactly once.
        const int identity = f.state->catalog.catalogByPathIdentity;
        f.routes->detailClosed();
        QCOMPARE(f.state->catalog.catalogByPath.constFind(QStringLiteral("/p/001.jpg"))->description,
                 QStringLiteral("Pier"));
        QCOMPARE(f.state->catalog.catalogByPathIdentity, identity + 1);
        // The key of the filtered list has to be unset too, not just the catalog replaced.
        QVERIFY(!f.state->selection.filteredPhotosKey);
    }

    // An edit made on the screen the gallery handed off to is what the gallery shows once
    // it comes back: the sort, the search and the filters all see the new values, also
    // where the start-up had worked out the photo's search text and sort date already.
    void galleryShowsTheEditAfterTheHandOff_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("single-photo screen") << QStringLiteral("detail");
        QTest::newRow("batch editor") << QStringLiteral("batch");
    }
    void galleryShowsTheEditAfterTheHandOff()
    {
        QFETCH(QString, screen);
        Fixture f(2);
        const QString edited = QStringLiteral("/p/000.jpg"), other = QStringLiteral("/p/001.jpg");
        // Saves a whole record, including the date and location that Fixture::saveRecord leaves
        // out.
        const auto save = [](const QString &path, const QString &date, const QString &description,
                             const QString &location) {
            PhotoCatalogMetadata record(path);
            record.approximateDate = date;
            record.description = description;
            record.location = location;
            DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        };
        // The values are chosen so that the edit changes every result: 1950 sorts before 1960 but
        // the later 1970 sorts after it, the search words are replaced, and the empty location
        // gets filled.
        save(edited, QStringLiteral("1950"), QStringLiteral("old words"), {});
        save(other, QStringLiteral("1960"), QStringLiteral("garden"), QStringLiteral("Leeds"));
        // What the start-up enrichment puts in place before anything is edited.
        PhotoLibraryModel &model = f.state->model();
        // The catalog has to be set first, because the derived maps on the next statement are
        // built from model.catalog().
        model.setCatalog(
            photo_enrichment::catalogByPath(DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadata()));
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(f.state->library.indexedPhotos, model.catalog()),
                             model.revision());
        PhotoFiltering &filtering = f.state->filtering();
        f.state->view.photoSort = QStringLiteral("date_oldest");
        // Sets both the search and the thumbnail filter on each call, so nothing carries over from
        // the call before. The paths come back in display order, which lets one comparison cover
        // sorting and filtering.
        const auto shown = [&](const QString &query, const QString &thumbnailFilter) {
            filtering.submitPhotoSearch(query);
            f.state->view.thumbnailFilter = thumbnailFilter;
            QStringList paths;
            for (const CofraPhoto &photo : filtering.filteredPhotosInCurrentFolder(true))
                paths.append(photo.filePath);
            return paths;
        };
        // These three run the filtering on the old values before the hand-off, so any result kept
        // from them would make the checks after it fail.
        QCOMPARE(shown({}, QStringLiteral("all")), (QStringList{edited, other}));
        QCOMPARE(shown(QStringLiteral("old words"), QStringLiteral("all")), QStringList{edited});
        QCOMPARE(shown({}, QStringLiteral("no_location")), QStringList{edited});

        if (screen == u"detail") {
            // The save sits between opening and closing, as an edit made on the other screen
            // would.
            f.handoffs().openPhoto(f.state->library.indexedPhotos.first(), f.state->library.indexedPhotos);
            save(edited, QStringLiteral("1970"), QStringLiteral("harbour"), QStringLiteral("Harbour Road"));
            f.routes->detailClosed();
        } else {
            // Selects /p/000.jpg, which is the edited photo.
            f.selectFirst(1);
            f.handoffs().openBatchEditor();
            save(edited, QStringLiteral("1970"), QStringLiteral("harbour"), QStringLiteral("Harbour Road"));
            f.routes->batchClosed(true);
        }
        // The order is reversed now, since 1960 comes before 1970.
        QCOMPARE(shown({}, QStringLiteral("all")), (QStringList{other, edited}));
        QCOMPARE(shown(QStringLiteral("harbour"), QStringLiteral("all")), QStringList{edited});
        QCOMPARE(shown(QStringLiteral("old words"), QStringLiteral("all")), QStringList{});
        // Neither photo matches any longer: one has Harbour Road and the other has had Leeds from
        // the start.
        QCOMPARE(shown({}, QStringLiteral("no_location")), QStringList{});
    }

    void batchEditorAsksAboveAHundredPhotos_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("opened");
        // The limit itself does not ask. This row keeps the answer at false and still expects the
        // editor to open, so a question asked at 100 would fail it.
        QTest::newRow("100") << 100 << false << false << true;
        QTest::newRow("101, cancelled") << 101 << false << true << false;
        QTest::newRow("101, continued") << 101 << true << true << true;
    }
    void batchEditorAsksAboveAHundredPhotos()
    {
        QFETCH(int, selected);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, opened);
        // With 120 photos, even the selection of 101 is only part of the library.
        Fixture f(120);
        f.selectFirst(selected);
        f.routes->answer = answer;
        f.handoffs().openBatchEditor();
        // The reply is immediate, so by now the editor has either been opened or been refused.
        QCOMPARE(!f.routes->questions.isEmpty(), asked);
        if (asked)
            QCOMPARE(f.routes->questions.first(),
                     QStringLiteral("You are about to open bulk metadata editing for 101 photos. This can affect a "
                                    "large part of your library. Continue?"));
        QCOMPARE(f.routes->pushed.contains(QStringLiteral("batch")), opened);
        if (opened)
            QCOMPARE(f.routes->photos.size(), selected);
        // Opening, or declining to open, must not change the selection; it is cleared only after
        // an applied edit.
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), selected); // untouched so far
    }

    void appliedBatchEditReloadsWritesBackAndClears_data()
    {
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<PhotoPathSet>("expected");
        // The number 3 is not a path and is skipped while the valid entry is kept. The other two
        // rows hold no usable list and must give an empty set.
        QTest::newRow("a list") << R"(["/p/001.jpg", 3])" << PhotoPathSet{"/p/001.jpg"};
        QTest::newRow("not a list") << R"({"/p/001.jpg": true})" << PhotoPathSet{};
        QTest::newRow("not JSON") << "[oops" << PhotoPathSet{};
    }
    void appliedBatchEditReloadsWritesBackAndClears()
    {
        QFETCH(QString, confirmed);
        QFETCH(PhotoPathSet, expected);
        Fixture f;
        // A path that none of the rows contains, so the expected sets can only match if the stored
        // setting replaces the old one instead of being merged into it.
        f.state->locations.confirmedLocationPaths = {QStringLiteral("/p/003.jpg")};
        f.selectFirst(3);
        // Leaves 001 and 002 selected, so the first photo handed over differs from the first one
        // in the library.
        f.state->selection.selectedPhotoPaths.remove(QStringLiteral("/p/000.jpg"));
        f.handoffs().openBatchEditor();
        // The editor gets the selected photos in index order.
        QCOMPARE(f.routes->photos.size(), 2);
        QCOMPARE(f.routes->photos.first().filePath, QStringLiteral("/p/001.jpg"));

        // Closed without applying: nothing is reloaded or written, the selection stays.
        f.routes->batchClosed(false);
        QVERIFY(f.writtenBack.isEmpty());
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 2);
        QCOMPARE(f.counts->loads, 0);

        f.saveRecord(QStringLiteral("/p/001.jpg"), QStringLiteral("Edited"));
        // Stored only after the cancelled close, so these values can reach the page through the
        // applied close alone.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_confirmed_location_paths"), confirmed);
        // The two raw string pieces join into one JSON object with a label, a latitude and a
        // longitude.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_assigned_map_locations"),
                                              QStringLiteral(R"({"/p/001.jpg":{"label":"Leeds","latitude":53.8,)"
                                                             R"("longitude":-1.5}})"));
        const int refresh = f.state->selection.gridRefresh;
        // The routes still hold the same callback, so it can be called again, this time as an
        // applied edit, without reopening the editor.
        f.routes->batchClosed(true);
        QCOMPARE(f.state->catalog.catalogByPath.constFind(QStringLiteral("/p/001.jpg"))->description,
                 QStringLiteral("Edited"));
        QCOMPARE(f.state->locations.confirmedLocationPaths, expected);
        QCOMPARE(f.state->locations.assignedMapLocations.value(QStringLiteral("/p/001.jpg")).label,
                 QStringLiteral("Leeds"));
        // One call carries both selected photos, although only 001 got a new record. The list
        // follows the selection, which must therefore be read before it is cleared.
        QCOMPARE(f.writtenBack, (QList<QStringList>{{"/p/001.jpg", "/p/002.jpg"}}));
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QVERIFY(!f.state->view.selectionMode);
        QCOMPARE(f.state->selection.gridRefresh, refresh + 1);
        // The cancelled close added nothing, so this single load belongs to the applied edit.
        QCOMPARE(f.counts->loads, 1);
    }

    // The page can be disposed while the editor is still open. The late callback must then do
    // nothing, even though it reports an applied edit: no write-back takes place and both photos
    // stay selected.
    void closedPageIsNotTouchedAfterTheEditor()
    {
        Fixture f;
        f.selectFirst(2);
        f.handoffs().openBatchEditor();
        f.state->dispose();
        f.routes->batchClosed(true);
        QVERIFY(f.writtenBack.isEmpty());
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 2);
    }

    void screensNotBuiltSaySoInTheMessageBar()
    {
        Fixture f;
        // Without routes there is no screen to push, so each request has to end in a message
        // instead.
        f.handoffs().setRoutes(nullptr);
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.handoffs().openPeople();
        f.selectFirst(1);
        f.handoffs().openBatchEditor();
        // One message for each request, in the order the requests were made.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].first().toString(), QStringLiteral("The People screen is not built yet."));
        QCOMPARE(messages[1].first().toString(), QStringLiteral("The batch editor is not built yet."));
    }

    // After an applied edit the page writes the catalog data into the edited files itself:
    // a photo with portable data is written and verified, one with only a date, one of a
    // kind the writer cannot carry and a missing file with data are handled as they must be.
    void appliedBatchEditWritesPortableMetadataIntoTheFiles()
    {
        // Starts with an empty library because this test needs real files, and keeps the page's
        // own writer instead of the recording one.
        Fixture f(0, false);
        const QString folder = f.home.path(QStringLiteral("Pictures"));
        QDir().mkpath(folder);
        // Adds a library entry in any case, but writes an image to disk only when create is true.
        // That is how an entry for a missing file is made.
        const auto addPhoto = [&](const QString &name, bool create) {
            CofraPhoto photo = photoAt(folder + QLatin1Char('/') + name);
            // The extension keeps its dot: "beach.jpg" gives ".jpg".
            photo.extension = QLatin1Char('.') + name.section(QLatin1Char('.'), -1);
            if (create) {
                QImage image(32, 24, QImage::Format_RGB32);
                image.fill(QColor(0x4A7B9D));
                // QImage picks the format from the file name's suffix.
                QVERIFY(image.save(photo.filePath));
            }
            f.state->library.indexedPhotos.append(photo);
        };
        addPhoto(QStringLiteral("beach.jpg"), true);
        addPhoto(QStringLiteral("dated.jpg"), true);
        addPhoto(QStringLiteral("drawing.gif"), false);
        addPhoto(QStringLiteral("gone.jpg"), false);
        // Qt has no GIF writer, so an empty file is created instead. It makes the photo exist on
        // disk, which keeps this case apart from the missing file.
        QFile(folder + QStringLiteral("/drawing.gif")).open(QIODevice::WriteOnly);
        // Every record gets a date; only a portable one also gets people, tags, a location and a
        // description.
        const auto save = [](const QString &path, bool portable) {
            PhotoCatalogMetadata record(path);
            record.approximateDate = QStringLiteral("1953-07-14");
            if (portable) {
                record.people = {QStringLiteral("Ann Hale")};
                record.tags = {QStringLiteral("Beach")};
                record.location = QStringLiteral("Brighton, England");
                record.description = QStringLiteral("Ann at the pier");
            }
            DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        };
        save(folder + QStringLiteral("/beach.jpg"), true);
        save(folder + QStringLiteral("/dated.jpg"), false);
        save(folder + QStringLiteral("/drawing.gif"), true);
        // Read before the edit is applied, to show later that a photo with only a date is left
        // byte for byte as it was.
        const QByteArray datedBytes = readAll(folder + QStringLiteral("/dated.jpg"));

        QSignalSpy messages(f.state.get(), &PhotosScreenState::timedMessage);
        // Takes beach.jpg, dated.jpg and drawing.gif; gone.jpg is kept for the second round.
        f.selectFirst(3);
        f.handoffs().openBatchEditor();
        f.routes->batchClosed(true);
        QCOMPARE(messages.size(), 1);
        // Three photos were handed over but only beach.jpg counts. The dated photo and the GIF are
        // neither writes nor problems, or the message would be the longer one.
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Portable metadata written and verified in 1 photo."));
        const PhotoMetadata written = PhotoMetadataReader::read(folder + QStringLiteral("/beach.jpg"));
        QCOMPARE(written.description, QStringLiteral("Ann at the pier"));
        // People travel as keywords with a "Person: " prefix, which keeps them apart from plain
        // tags.
        QVERIFY(written.keywords.contains(QStringLiteral("Person: Ann Hale")));
        QCOMPARE(readAll(folder + QStringLiteral("/dated.jpg")), datedBytes);
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(folder + "/beach.jpg").description,
                 QStringLiteral("Ann at the pier"));

        // A missing file with data is a problem; the message stays up longer and says so.
        save(folder + QStringLiteral("/gone.jpg"), true);
        // Assigns the whole set instead of using selectFirst, which could not pick the first and
        // fourth photos alone. One file can be written and one is missing, giving one verified
        // write and one problem.
        f.state->selection.selectedPhotoPaths = {folder + QStringLiteral("/beach.jpg"),
                                                 folder + QStringLiteral("/gone.jpg")};
        f.handoffs().openBatchEditor();
        f.routes->batchClosed(true);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1][0].toString(), QStringLiteral("1 metadata write verified. 1 photo needs review. "
                                                           "Veyra catalog changes were still saved."));
        // The second argument is the display time in milliseconds.
        QCOMPARE(messages[1][1].toInt(), 8000);
    }

    void verificationNamesWhatDidNotComeBack_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("failures");
        // What a complete read gives for the record in the test: tags as they are and the person
        // with the prefix.
        const QStringList all{"beach", "Person: Ann Hale", "picnic"};
        QTest::newRow("everything back") << "Ann at the pier" << all << "Brighton" << QStringList{};
        // Keywords are compared trimmed and without regard to case, so "BEACH" satisfies the tag
        // "Beach".
        QTest::newRow("keywords in any case")
            << "Ann at the pier" << QStringList{"BEACH", " person: ann hale ", "Picnic"} << "Brighton" << QStringList{};
        QTest::newRow("description case counts")
            << "ann at the pier" << all << "Brighton" << QStringList{"Description"};
        QTest::newRow("a tag missing") << "Ann at the pier" << QStringList{"beach", "Person: Ann Hale"} << "Brighton"
                                       << QStringList{"Tags / keywords"};
        // The bare name "Ann Hale" does not count as the person, because the prefix is missing.
        QTest::newRow("a person missing")
            << "Ann at the pier" << QStringList{"beach", "picnic", "Ann Hale"} << "Brighton" << QStringList{"People"};
        QTest::newRow("description and location") << "" << all << "Hove" << QStringList{"Description", "Location"};
        // Lists are compared in order, so this row also fixes the sequence in which the failures
        // are named.
        QTest::newRow("nothing came back")
            << "" << QStringList{} << "" << QStringList{"Description", "Tags / keywords", "People", "Location"};
    }
    void verificationNamesWhatDidNotComeBack()
    {
        QFETCH(QString, description);
        QFETCH(QStringList, keywords);
        QFETCH(QString, location);
        QFETCH(QStringList, failures);
        PhotoCatalogMetadata written(QStringLiteral("/p/a.jpg"));
        // The spaces around the text must not count, since the rows expect a match with the
        // unpadded description.
        written.description = QStringLiteral(" Ann at the pier ");
        // The blank tag here and the empty name below are never read back, so they must be skipped
        // and not reported as missing.
        written.tags = {QStringLiteral("Beach"), QStringLiteral(" "), QStringLiteral("picnic")};
        written.people = {QStringLiteral("Ann Hale"), QString()};
        written.location = QStringLiteral("Brighton");
        PhotoMetadata read;
        read.description = description;
        read.keywords = keywords;
        // An empty column leaves the tag out entirely, so the last row tests an absent location
        // and not a blank one.
        if (!location.isEmpty())
            read.rawTags.insert(QStringLiteral("XMP Location"), location);
        QCOMPARE(photo_write_back::verificationFailures(written, read), failures);
        // Empty lists and blank texts are never checked.
        QVERIFY(photo_write_back::verificationFailures(PhotoCatalogMetadata(QStringLiteral("/p/a.jpg")), {}).isEmpty());
    }

    void reportCountsWritesAndProblems_data()
    {
        QTest::addColumn<int>("verified");
        QTest::addColumn<int>("problems");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("milliseconds");
        // The rows cover singular and plural on both sides, including "0 metadata writes". A
        // single problem is enough to switch to the longer text and from 4000 to 8000
        // milliseconds.
        QTest::newRow("one") << 1 << 0 << "Portable metadata written and verified in 1 photo." << 4000;
        QTest::newRow("several") << 3 << 0 << "Portable metadata written and verified in 3 photos." << 4000;
        QTest::newRow("one problem")
            << 0 << 1 << "0 metadata writes verified. 1 photo needs review. Veyra catalog changes were still saved."
            << 8000;
        QTest::newRow("problems")
            << 1 << 2 << "1 metadata write verified. 2 photos need review. Veyra catalog changes were still saved."
            << 8000;
    }
    void reportCountsWritesAndProblems()
    {
        QFETCH(int, verified);
        QFETCH(int, problems);
        QFETCH(QString, text);
        QFETCH(int, milliseconds);
        // The first number is the sum of the other two, so the last row passes 3, 1 and 2.
        const auto report = photo_write_back::report({verified + problems, verified, problems});
        QVERIFY(report);
        QCOMPARE(report->text, text);
        QCOMPARE(report->milliseconds, milliseconds);
        // With all counts at zero there is nothing to tell, so no report is returned.
        QVERIFY(!photo_write_back::report({}));
    }
};

// Runs on a QCoreApplication without a display, which is enough because QImage does not need a GUI
// application. The moc file is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestPhotoHandoffs)
#include "tst_photo_handoffs.moc"
