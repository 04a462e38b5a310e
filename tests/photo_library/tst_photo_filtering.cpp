#include "database/photo_person_name_store.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_startup_enrichment.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QTest>

#include <deque>

namespace {

QStringList namesOf(const QList<CofraPhoto> &photos)
{
    QStringList names;
    for (const CofraPhoto &photo : photos)
        names.append(photo.fileName);
    return names;
}

// Runs work only when the test says so, so that answers can arrive late.
class DeferredRunner final : public WorkRunner {
public:
    void run(QObject *receiver, std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        m_jobs.push_back({QPointer<QObject>(receiver), std::move(work), std::move(done)});
    }
    qsizetype pending() const { return qsizetype(m_jobs.size()); }
    // Runs the oldest waiting job, work and answer.
    void runNext()
    {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        std::exception_ptr error;
        try {
            job.work();
        } catch (...) {
            error = std::current_exception();
        }
        if (job.receiver)
            job.done(error);
    }
    void runLast()
    {
        std::swap(m_jobs.front(), m_jobs.back());
        runNext();
    }

private:
    struct Job {
        QPointer<QObject> receiver;
        std::function<void()> work;
        std::function<void(std::exception_ptr)> done;
    };
    std::deque<Job> m_jobs;
};

// Answers each query with the paths the test gave it, or fails like a missing model.
class FakeVisualSearch final : public PhotoVisualSearch {
public:
    QHash<QString, QStringList> answers;
    QStringList asked;
    QStringList searchPhotos(const QString &query, double minScore) override
    {
        Q_UNUSED(minScore)
        asked.append(query);
        if (!answers.contains(query))
            throw std::runtime_error("The visual search model is not installed.");
        return answers.value(query);
    }
};

struct Fixture {
    TestHome home;
    std::shared_ptr<FakePhotoScheduler> clock = std::make_shared<FakePhotoScheduler>();
    std::shared_ptr<DeferredRunner> runner = std::make_shared<DeferredRunner>();
    std::shared_ptr<FakeVisualSearch> visual = std::make_shared<FakeVisualSearch>();
    std::unique_ptr<PhotosScreenState> state;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = runner;
        services.visualSearch = visual;
        state = std::make_unique<PhotosScreenState>(services);
        state->view.photoSort = QStringLiteral("name_a_z");
    }
    PhotoFiltering &filtering() { return state->filtering(); }
    void add(const CofraPhoto &photo) { state->library.indexedPhotos.append(photo); }
    PhotoCatalogMetadata &record(const QString &path)
    {
        auto it = state->catalog.catalogByPath.find(path);
        if (it == state->catalog.catalogByPath.end())
            it = state->catalog.catalogByPath.insert(path, PhotoCatalogMetadata(path));
        return *it;
    }
    QStringList shown()
    {
        state->clearFilteredPhotos();
        return namesOf(filtering().filteredPhotosInCurrentFolder(true));
    }
};

// The catalog states a photo can be in for the filter matrix.
enum class Catalog { None, Complete, UnconfirmedDate, Empty };

} // namespace

class TestPhotoFiltering : public QObject {
    Q_OBJECT

private slots:
    // A record changed in place, or the first record of a photo that had none (an import
    // running over new photos), is patched into the lists the gallery keeps without sorting
    // them again: the result is the list worked out anew, in every sort and with the search
    // and filters in force.
    void perPathChangesPatchTheListInView_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("thumbnailFilter");
        QTest::addColumn<QString>("dashboardFilter");
        QTest::newRow("oldest first") << "date_oldest"
                                      << ""
                                      << "all"
                                      << "";
        QTest::newRow("newest first") << "date_newest"
                                      << ""
                                      << "all"
                                      << "";
        QTest::newRow("name") << "name_z_a"
                              << ""
                              << "all"
                              << "";
        QTest::newRow("location") << "location_a_z"
                                  << ""
                                  << "all"
                                  << "";
        QTest::newRow("search drops and takes in") << "date_oldest"
                                                   << "harbour"
                                                   << "all"
                                                   << "";
        QTest::newRow("thumbnail filter") << "date_oldest"
                                          << ""
                                          << "no_location"
                                          << "";
        QTest::newRow("dashboard filter") << "date_newest"
                                          << ""
                                          << "all"
                                          << "No Description";
    }
    void perPathChangesPatchTheListInView()
    {
        QFETCH(QString, sort);
        QFETCH(QString, query);
        QFETCH(QString, thumbnailFilter);
        QFETCH(QString, dashboardFilter);
        Fixture f;
        for (int i = 0; i < 12; ++i) {
            const QString path = QStringLiteral("/lib/%1.jpg").arg(QChar(u'a' + i));
            f.add(photoAt(path));
            PhotoCatalogMetadata &record = f.record(path);
            record.approximateDate = QString::number(1940 + (i * 7) % 30); // ties included
            if (i % 3)
                record.description = QStringLiteral("harbour");
            if (i % 4)
                record.location = QStringLiteral("Place %1").arg(i % 5);
        }
        f.add(photoAt(QStringLiteral("/lib/m.jpg"))); // no record yet
        f.state->view.photoSort = sort;
        f.state->view.thumbnailFilter = thumbnailFilter;
        if (!dashboardFilter.isEmpty())
            f.state->view.dashboardFilters = {dashboardFilter};
        f.filtering().submitPhotoSearch(query);
        PhotoFiltering &filtering = f.filtering();
        filtering.photosInView(true); // the lists the page keeps

        PhotoLibraryModel &model = f.state->model();
        const QList<QList<PhotoCatalogMetadata>> edits = [&] {
            PhotoCatalogMetadata moved = *model.record(QStringLiteral("/lib/b.jpg"));
            moved.approximateDate = QStringLiteral("1999");
            moved.description.clear();
            moved.location.clear();
            PhotoCatalogMetadata back = *model.record(QStringLiteral("/lib/a.jpg"));
            back.approximateDate = QStringLiteral("1900");
            back.description = QStringLiteral("harbour");
            back.location = QStringLiteral("Place 9");
            PhotoCatalogMetadata tie = *model.record(QStringLiteral("/lib/k.jpg"));
            tie.approximateDate = model.record(QStringLiteral("/lib/c.jpg"))->approximateDate;
            PhotoCatalogMetadata first(QStringLiteral("/lib/m.jpg"));
            first.approximateDate = QStringLiteral("1941");
            first.description = QStringLiteral("harbour");
            first.location = QStringLiteral("Place 2");
            return QList<QList<PhotoCatalogMetadata>>{{moved}, {back, tie}, {first}};
        }();
        for (const QList<PhotoCatalogMetadata> &edit : edits) {
            const quint64 sorts = filtering.sortsMade();
            model.updateRecords(edit);
            const QStringList patched = namesOf(filtering.photosInView(true));
            QCOMPARE(filtering.sortsMade(), sorts);
            QCOMPARE(patched, f.shown()); // worked out anew
            filtering.photosInView(true); // kept again for the next edit
        }
    }

    // The list in view reads the photos of the index through their places in it: a list
    // handed out before a photo was edited in place reads the edited photo; one handed out
    // before the index was replaced reads as empty (never another photo, never past the
    // end), and the next list handed out is the new index's.
    void aListInViewHandedOutEarlierNeverReadsAnotherIndex()
    {
        Fixture f;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")})
            f.add(photoAt(QStringLiteral("/lib/%1.jpg").arg(name)));
        PhotoFiltering &filtering = f.filtering();
        const PhotoList before = filtering.photosInView(true);
        QCOMPARE(namesOf(before), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));

        PhotoLibraryModel &model = f.state->model();
        CofraPhoto edited = photoAt(QStringLiteral("/lib/b.jpg"));
        edited.fileSize = 4242;
        QVERIFY(model.updatePhotos({edited}, {})); // in place
        QVERIFY(!before.isStale());
        QCOMPARE(before.at(1).fileSize, qint64(4242));

        model.setPhotos({photoAt(QStringLiteral("/lib/d.jpg"))});
        QVERIFY(before.isStale());
        QCOMPARE(before.size(), 0);
        QVERIFY(before.begin() == before.end());
        f.state->clearFilteredPhotos();
        const PhotoList after = filtering.photosInView(true);
        QCOMPARE(namesOf(after), QStringList{"d.jpg"});
        QVERIFY(!(after == before));
    }

    // A few photos added to or taken out of the index are patched into the lists the gallery
    // keeps: each list is the one a page that had never seen the old index works out, in
    // every sort, with a search, a filter or a folder in force.
    void addedAndRemovedPhotosPatchTheLists_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("thumbnailFilter");
        QTest::addColumn<QString>("dashboardFilter");
        QTest::addColumn<QString>("folder");
        const auto row = [](const char *name, const char *sort, const char *query = "", const char *thumbnail = "all",
                            const char *dashboard = "", const char *folder = "") {
            QTest::newRow(name) << sort << query << thumbnail << dashboard << folder;
        };
        row("oldest first", "date_oldest");
        row("newest first", "date_newest");
        row("name a-z", "name_a_z");
        row("name z-a", "name_z_a");
        row("location a-z", "location_a_z");
        row("location z-a", "location_z_a");
        row("a search", "date_oldest", "harbour");
        row("a thumbnail filter", "name_a_z", "", "no_location");
        row("a dashboard filter", "date_newest", "", "all", "No Description");
        row("in a folder", "name_z_a", "", "all", "", "Family/1950s");
    }
    void addedAndRemovedPhotosPatchTheLists()
    {
        QFETCH(QString, sort);
        QFETCH(QString, query);
        QFETCH(QString, thumbnailFilter);
        QFETCH(QString, dashboardFilter);
        QFETCH(QString, folder);
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        const auto photo = [](const QString &name, const QString &folder) {
            return photoAt(QStringLiteral("/lib/%1/%2").arg(folder, name), folder);
        };
        const auto recordOf = [](const CofraPhoto &photo, int i) {
            PhotoCatalogMetadata record(photo.filePath);
            record.approximateDate = QString::number(1940 + (i * 7) % 30); // ties included
            if (i % 3)
                record.description = QStringLiteral("harbour");
            if (i % 4)
                record.location = QStringLiteral("Place %1").arg(i % 5);
            return record;
        };
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        for (int i = 0; i < 12; ++i) {
            photos.append(photo(QStringLiteral("%1.jpg").arg(QChar(u'a' + i)),
                                i % 2 ? QStringLiteral("Family/1960s") : QStringLiteral("Family/1950s")));
            catalog.insert(photos.last().filePath, recordOf(photos.last(), i));
        }
        // The photos to come: a name between two names (no rank left between them), a name
        // the index holds in a folder it does not hold, a last name, and one more later; their
        // records are in the catalog before their index rows.
        const CofraPhoto between = photo(QStringLiteral("ab.jpg"), QStringLiteral("Family/1950s"));
        const CofraPhoto sameName = photo(QStringLiteral("c.jpg"), QStringLiteral("Trips"));
        const CofraPhoto last = photo(QStringLiteral("zz.jpg"), QStringLiteral("Family/1960s"));
        const CofraPhoto later = photo(QStringLiteral("m.jpg"), QStringLiteral("Family/1960s"));
        int n = 20;
        for (const CofraPhoto &added : {between, sameName, last, later})
            catalog.insert(added.filePath, recordOf(added, n++));
        model.setPhotos(photos);
        model.setCatalog(catalog);
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());

        const bool grid = folder.isEmpty();
        const auto setView = [&](PhotosScreenState &state) {
            state.view.photoSort = sort;
            state.view.thumbnailFilter = thumbnailFilter;
            state.view.currentFolder = folder;
            if (!dashboardFilter.isEmpty())
                state.view.dashboardFilters = {dashboardFilter};
            state.filtering().submitPhotoSearch(query);
        };
        setView(*f.state);
        PhotoFiltering &filtering = f.filtering();
        filtering.photosInView(grid); // the lists the page keeps
        const auto folderCounts = [](PhotoFiltering &filtering) {
            const std::optional<photo_folders::FolderMap> map = filtering.folderMapOf(filtering.filteredPhotos());
            QStringList counts;
            for (const QString &parent : {QString(), QStringLiteral("Family")})
                for (const PhotoFolder &child : map ? map->nestedFolders(parent) : QList<PhotoFolder>())
                    counts.append(QStringLiteral("%1 %2").arg(child.path).arg(child.count));
            return counts;
        };

        struct Step {
            QList<CofraPhoto> rows;
            QStringList removed;
        };
        const QList<Step> steps{
            {{between, sameName, last}, {}},
            {{later}, {photos[1].filePath, last.filePath, photos[6].filePath}},
        };
        for (const Step &step : steps) {
            filtering.prepareIndexSplice();
            QVERIFY(!model.updatePhotos(step.rows, step.removed));
            QVERIFY(model.lastIndexSplice());
            QVERIFY(filtering.patchIndexSplice(*model.lastIndexSplice()));
            const QStringList view = namesOf(filtering.photosInView(grid));
            const QStringList listed = namesOf(filtering.filteredPhotos());
            const QStringList folders = folderCounts(filtering);

            PhotosScreenServices services;
            services.scheduler = f.clock;
            services.runner = f.runner;
            PhotosScreenState fresh(services); // the same model, nothing prepared
            setView(fresh);
            QCOMPARE(view, namesOf(fresh.filtering().filteredPhotosInCurrentFolder(grid)));
            QCOMPARE(listed, namesOf(fresh.filtering().filteredPhotos()));
            QCOMPARE(folders, folderCounts(fresh.filtering()));
            QVERIFY(!folders.isEmpty());
            filtering.photosInView(grid); // kept again for the next step
        }
        // A second splice before the lists were asked for again is not patched blindly.
        filtering.forgetViewList();
        f.state->clearFilteredPhotos();
        filtering.prepareIndexSplice();
        QVERIFY(!model.updatePhotos({}, {between.filePath}));
        QVERIFY(!filtering.patchIndexSplice(*model.lastIndexSplice()));
    }

    // A photo added under a path spelled otherwise than its normalised path keeps that
    // normalised path through the splices: its clean spelling added later is the same file
    // (the lists are made anew and list it once); a new unclean path is patched in.
    void splicedPathsKeepTheirNormalisedPaths()
    {
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        model.setPhotos({photoAt(QStringLiteral("/lib/a.jpg")), photoAt(QStringLiteral("/lib/b.jpg"))});
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());
        PhotoFiltering &filtering = f.filtering();
        const auto splice = [&](const QList<CofraPhoto> &rows, const QStringList &removed) {
            filtering.photosInView(true);
            filtering.prepareIndexSplice();
            model.updatePhotos(rows, removed);
            return model.lastIndexSplice() && filtering.patchIndexSplice(*model.lastIndexSplice());
        };
        const auto listed = [&] {
            QStringList paths;
            for (const CofraPhoto &photo : filtering.photosInView(true))
                paths.append(photo.filePath);
            paths.sort();
            return paths;
        };
        QVERIFY(splice({photoAt(QStringLiteral("/lib/./c.jpg"))}, {}));
        QCOMPARE(listed(), (QStringList{"/lib/./c.jpg", "/lib/a.jpg", "/lib/b.jpg"}));
        QVERIFY(!splice({photoAt(QStringLiteral("/lib/c.jpg"))}, {}));
        QCOMPARE(listed().size(), 3);
        splice({}, {QStringLiteral("/lib/./c.jpg")}); // a list with a path twice is made anew
        QCOMPARE(listed(), (QStringList{"/lib/a.jpg", "/lib/b.jpg", "/lib/c.jpg"}));
        QVERIFY(splice({photoAt(QStringLiteral("/lib//d.jpg"))}, {QStringLiteral("/lib/a.jpg")}));
        QCOMPARE(listed(), (QStringList{"/lib//d.jpg", "/lib/b.jpg", "/lib/c.jpg"}));
        QVERIFY(!splice({photoAt(QStringLiteral("/lib/d.jpg"))}, {}));
        QCOMPARE(listed().size(), 3);
    }

    // Each dashboard filter against the catalog states; a photo without any catalog record
    // counts as having nothing.
    void dashboardFilterMatrix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("catalog");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<bool>("passes");
        const auto row = [](const char *name, const QString &filter, Catalog catalog, bool recent, bool passes) {
            QTest::newRow(name) << filter << int(catalog) << recent << passes;
        };
        using namespace photo_filtering;
        row("no record: needs organization", kNeedsOrganization, Catalog::None, false, true);
        row("no record: no people", kNoPeople, Catalog::None, false, true);
        row("no record: no date", kNoDate, Catalog::None, false, true);
        row("no record: no location", kNoLocation, Catalog::None, false, true);
        row("no record: no description", kNoDescription, Catalog::None, false, true);
        row("no record: recently added", kRecentlyAdded, Catalog::None, false, false);
        row("no record, recent", kRecentlyAdded, Catalog::None, true, true);
        row("complete: needs organization", kNeedsOrganization, Catalog::Complete, false, false);
        row("complete: no people", kNoPeople, Catalog::Complete, false, false);
        row("complete: no date", kNoDate, Catalog::Complete, false, false);
        row("complete: no location", kNoLocation, Catalog::Complete, false, false);
        row("complete: no description", kNoDescription, Catalog::Complete, false, false);
        row("unconfirmed date counts as none", kNoDate, Catalog::UnconfirmedDate, false, true);
        row("unconfirmed date needs organization", kNeedsOrganization, Catalog::UnconfirmedDate, false, true);
        row("empty record: no people", kNoPeople, Catalog::Empty, false, true);
        row("unknown filter name keeps nothing out", QStringLiteral("Blue"), Catalog::None, false, true);
    }
    void dashboardFilterMatrix()
    {
        QFETCH(QString, filter);
        QFETCH(int, catalog);
        QFETCH(bool, recent);
        QFETCH(bool, passes);
        Fixture f;
        const CofraPhoto photo = photoAt(QStringLiteral("/lib/a.jpg"));
        f.add(photo);
        if (Catalog(catalog) != Catalog::None) {
            PhotoCatalogMetadata &record = f.record(photo.filePath);
            if (Catalog(catalog) == Catalog::Complete || Catalog(catalog) == Catalog::UnconfirmedDate) {
                record.people = {QStringLiteral("Ann")};
                record.approximateDate = QStringLiteral("1956-07-04");
                record.dateStatus = Catalog(catalog) == Catalog::Complete ? QStringLiteral(" Confirmed ")
                                                                          : QStringLiteral("unconfirmed");
                record.location = QStringLiteral("Lakeside");
                record.description = QStringLiteral("Picnic");
            }
        }
        if (recent)
            f.state->catalog.recentlyAddedPaths.insert(photo.filePath);
        f.state->view.dashboardFilters = {filter};
        QCOMPARE(f.filtering().matchesSearch(photo), passes);
        QCOMPARE(f.shown().size(), passes ? 1 : 0);
    }

    // One photo per normalised path, the first in index order; hidden photos never show.
    void duplicatesAndHidden()
    {
        Fixture f;
        f.add(photoAt(QStringLiteral("/lib/b.jpg")));
        f.add(photoAt(QStringLiteral("/lib/./b.jpg"))); // the same file spelled twice
        f.add(photoAt(QStringLiteral("/lib//c.jpg")));
        f.add(photoAt(QStringLiteral("/lib/c.jpg")));
        f.add(photoAt(QStringLiteral("/lib/A.jpg")));
        f.add(photoAt(QStringLiteral("/lib/a.jpg")));
        f.add(photoAt(QStringLiteral("/lib/gone.jpg")));
        f.state->library.hiddenMissingPaths = {QStringLiteral("/lib/gone.jpg")};
        const QList<CofraPhoto> &listed = f.filtering().filteredPhotos();
        QStringList paths;
        for (const CofraPhoto &photo : listed)
            paths.append(photo.filePath);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        QCOMPARE(paths, (QStringList{"/lib/b.jpg", "/lib//c.jpg", "/lib/A.jpg"}));
#else
        // Letter case names two files here.
        QCOMPARE(paths, (QStringList{"/lib/b.jpg", "/lib//c.jpg", "/lib/A.jpg", "/lib/a.jpg"}));
#endif
        // Hidden stays hidden whatever the filters say.
        f.state->view.dashboardFilters = {photo_filtering::kNoDate};
        f.state->selection.searchQuery = QStringLiteral("gone");
        QVERIFY(f.shown().isEmpty());
    }

    // Sources: the longest root holding a photo is its source; a photo under two roots is
    // listed once and belongs to the inner source only.
    void sourceFilter()
    {
        Fixture f;
        f.state->library.photoSources = {
            SqlRow{{QStringLiteral("id"), qint64(1)}, {QStringLiteral("root_path"), QStringLiteral("/lib")}},
            SqlRow{{QStringLiteral("id"), qint64(2)}, {QStringLiteral("root_path"), QStringLiteral(" /lib/Family/ ")}},
            SqlRow{{QStringLiteral("id"), qint64(3)}, {QStringLiteral("root_path"), QStringLiteral("  ")}},
        };
        f.add(photoAt(QStringLiteral("/lib/top.jpg")));
        f.add(photoAt(QStringLiteral("/lib/Family/inner.jpg"), QStringLiteral("")));
        f.add(photoAt(QStringLiteral("/lib/Family/inner.jpg"), QStringLiteral("Family"))); // through the outer root
        f.add(photoAt(QStringLiteral("/lib/Family Old/near.jpg")));
        f.add(photoAt(QStringLiteral("/elsewhere/out.jpg")));
        QCOMPARE(f.shown(), (QStringList{"inner.jpg", "near.jpg", "out.jpg", "top.jpg"}));
        QCOMPARE(f.filtering().sourceForPhoto(f.state->library.indexedPhotos[1])->integer(u"id"), qint64(2));
        QCOMPARE(f.filtering().sourceForPhoto(f.state->library.indexedPhotos[3])->integer(u"id"), qint64(1));
        QVERIFY(!f.filtering().sourceForPhoto(f.state->library.indexedPhotos[4]));
        f.state->view.selectedSourceId = 1;
        QCOMPARE(f.shown(), (QStringList{"near.jpg", "top.jpg"}));
        f.state->view.selectedSourceId = 2;
        QCOMPARE(f.shown(), (QStringList{"inner.jpg"}));
        f.state->view.selectedSourceId = 3;
        QVERIFY(f.shown().isEmpty());
    }

    // The query is one substring of the search text or of the place labels.
    void textSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("file name") << QStringLiteral("beach") << QStringList{"beach.jpg"};
        QTest::newRow("people and tags") << QStringLiteral("ann wedding") << QStringList{"beach.jpg"};
        QTest::newRow("words apart do not match") << QStringLiteral("ann cake") << QStringList{};
        QTest::newRow("face names") << QStringLiteral("grandpa") << QStringList{"gps.jpg"};
        QTest::newRow("place of a GPS position") << QStringLiteral("lisbon") << QStringList{"gps.jpg"};
        QTest::newRow("assigned map label") << QStringLiteral("old mill") << QStringList{"map.jpg"};
        QTest::newRow("back writing") << QStringLiteral("to mother") << QStringList{"beach.jpg"};
        QTest::newRow("relative folder") << QStringLiteral("trips/19") << QStringList{"map.jpg"};
    }
    void textSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Fixture f;
        f.add(photoAt(QStringLiteral("/lib/beach.jpg")));
        f.add(photoAt(QStringLiteral("/lib/gps.jpg")));
        f.add(photoAt(QStringLiteral("/lib/Trips/1970/map.jpg"), QStringLiteral("Trips/1970")));
        PhotoCatalogMetadata &beach = f.record(QStringLiteral("/lib/beach.jpg"));
        beach.people = {QStringLiteral("Ann")};
        beach.tags = {QStringLiteral("Wedding"), QStringLiteral("Cake")};
        beach.backWriting = QStringLiteral("To Mother");
        f.record(QStringLiteral("/lib/gps.jpg")).location = QStringLiteral("[38, 42, 36] N, [9, 8, 24] W");
        f.state->catalog.faceNamesByPath.insert(QStringLiteral("/lib/gps.jpg"), QStringLiteral("Grandpa Joe"));
        f.state->locations.friendlyLocationByCoordinate.insert(QStringLiteral("38.710,-9.140"),
                                                               QStringLiteral("Lisbon, Portugal"));
        f.state->locations.assignedMapLocations.insert(QStringLiteral("/lib/Trips/1970/map.jpg"),
                                                       PhotoMapPlacement{QStringLiteral("Old Mill"), 1, 2});
        f.state->view.showAllPhotosGrid = false; // a search at the top level spans every folder
        f.filtering().onPhotoSearchChanged(QStringLiteral("  ") + query.toUpper() + QStringLiteral(" "));
        QCOMPARE(f.state->selection.searchQuery, query);
        QCOMPARE(namesOf(f.filtering().filteredPhotosInCurrentFolder(false)), found);
    }

    // A keystroke whose text holds the last one filters the last lists, and a text typed
    // before takes its lists back: after each key the list in view (as the page asks for it
    // in the redraw) is the one a fresh filter and sort of the same fields gives, through
    // folder scopes that change with the query and records edited between two keys.
    void keystrokesMatchAFreshFilter_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("thumbnailFilter");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("editAt"); // the step before which one record is edited, or -1
        QTest::newRow("narrowing, newest first")
            << "date_newest"
            << "all" << true << QStringList{"a", "an", "ann", "ann ", "ann w", "ann we"} << -1;
        QTest::newRow("typed and erased, name z-a")
            << "name_z_a"
            << "all" << true << QStringList{"a", "an", "ann", "an", "a", "", "a", "an"} << -1;
        QTest::newRow("the top level widens to every folder")
            << "location_a_z"
            << "all" << false << QStringList{"a", "an", "a", "", "a"} << -1;
        QTest::newRow("thumbnail filter")
            << "date_oldest"
            << "no_location" << true << QStringList{"w", "we", "wed", "we", "w", "", "w"} << -1;
        QTest::newRow("an edit before a backspace")
            << "date_newest"
            << "all" << true << QStringList{"a", "an", "ann", "an", "ann", "ann w"} << 3;
        QTest::newRow("an edit before a longer text") << "name_a_z"
                                                      << "all" << true << QStringList{"b", "be", "ber", "bert"} << 2;
        QTest::newRow("an edit before the empty text") << "location_z_a"
                                                       << "all" << true << QStringList{"a", "an", "a", ""} << 3;
        // A text typed over the last one: the list is taken from the order of every photo.
        QTest::newRow("typed over, newest first") << "date_newest"
                                                  << "all" << true << QStringList{"ann w", "e", "we", "a"} << -1;
        QTest::newRow("typed over, by place") << "location_a_z"
                                              << "all" << true << QStringList{"ann", "w", "e"} << -1;
        QTest::newRow("typed over after an edit") << "name_z_a"
                                                  << "all" << true << QStringList{"ann", "e"} << 1;
        // Single keys into the emptied field: digits, keys no photo holds, a slash (only the
        // photos in folders), a dot (every photo).
        QTest::newRow("single keys after emptying")
            << "name_a_z"
            << "all" << true
            << QStringList{"p", "p1", "p12", "p1", "", "9", "", "q", "qz", "", "/", "s/", "s/1", "", ".", ".j", "", "b"}
            << -1;
    }
    void keystrokesMatchAFreshFilter()
    {
        QFETCH(QString, sort);
        QFETCH(QString, thumbnailFilter);
        QFETCH(bool, grid);
        QFETCH(QStringList, texts);
        QFETCH(int, editAt);
        Fixture f;
        {
            Fixture *fixture = &f;
            for (int i = 0; i < 30; ++i) {
                const QString folder = i % 3 == 0 ? QString() : QStringLiteral("Trips/19%1").arg(50 + i % 4);
                const QString path = QStringLiteral("/lib/%1p%2.jpg")
                                         .arg(folder.isEmpty() ? QString() : folder + QLatin1Char('/'))
                                         .arg(i, 2, 10, QLatin1Char('0'));
                fixture->add(photoAt(path, folder));
                PhotoCatalogMetadata &record = fixture->record(path);
                record.people = {i % 2 ? QStringLiteral("Ann") : QStringLiteral("Anna Berg")};
                if (i % 5 == 0)
                    record.people.append(QStringLiteral("Bert"));
                if (i % 3)
                    record.tags = {QStringLiteral("wedding")};
                record.approximateDate = QString::number(1940 + (i * 7) % 30); // ties included
                if (i % 4)
                    record.location = QStringLiteral("Place %1").arg(i % 5);
            }
            fixture->state->view.photoSort = sort;
            fixture->state->view.thumbnailFilter = thumbnailFilter;
        }
        PhotoFiltering &filtering = f.filtering();
        // What the page must show, photo by photo through the filters and the comparison of
        // the sort (no list the filtering keeps).
        const auto expectedNow = [&] {
            QList<CofraPhoto> kept;
            const bool everyFolder = grid || !f.state->selection.searchQuery.isEmpty();
            for (const CofraPhoto &photo : std::as_const(f.state->library.indexedPhotos)) {
                if (filtering.matchesSearch(photo) && filtering.matchesThumbnailFilter(photo)
                    && (everyFolder || photo.relativeFolder.isEmpty()))
                    kept.append(photo);
            }
            return namesOf(filtering.sortedPhotos(kept));
        };
        QStringList inView;
        QObject::connect(f.state.get(), &PhotoLibraryState::regionsChanged, f.state.get(),
                         [&] { inView = namesOf(filtering.photosInView(grid)); });
        filtering.photosInView(grid); // the lists the page keeps
        QStringList typed{QString()};
        for (int step = 0; step < texts.size(); ++step) {
            const quint64 sorts = filtering.sortsMade();
            const QString &previous = typed.last();
            // Without an edit, neither a longer text nor one typed before sorts again (a
            // search at the top level of the folders reaches into every folder: that does).
            const bool kept = editAt < 0 && (texts[step].contains(previous) || typed.contains(texts[step]))
                              && (grid || previous.isEmpty() == texts[step].isEmpty());
            if (step == editAt) {
                // One photo that matched every text so far matches none of them now, and
                // one that matched none matches them all.
                PhotoLibraryModel &model = f.state->model();
                PhotoCatalogMetadata gone = *model.record(QStringLiteral("/lib/p00.jpg"));
                gone.people = {QStringLiteral("Zed")};
                gone.tags.clear();
                gone.location.clear();
                PhotoCatalogMetadata come = *model.record(QStringLiteral("/lib/Trips/1951/p01.jpg"));
                come.people = {QStringLiteral("Bert Annwedd")};
                come.description = QStringLiteral("ann wedding");
                model.updateRecords({gone, come});
            }
            filtering.onPhotoSearchChanged(texts[step]);
            if (kept)
                QCOMPARE(filtering.sortsMade(), sorts);
            const QStringList expected = expectedNow();
            QVERIFY2(inView == expected, qPrintable(QStringLiteral("after \"%1\": %2 against %3")
                                                        .arg(texts[step], inView.join(u','), expected.join(u','))));
            typed.append(texts[step]);
            QCOMPARE(namesOf(filtering.filteredPhotosInCurrentFolder(grid)), expected);
        }
    }

    // Visual matches join after the pause; a late answer to an older query, and any answer
    // after Enter or after clearing, is dropped.
    void visualSearch()
    {
        Fixture f;
        f.add(photoAt(QStringLiteral("/lib/dog.jpg")));
        f.add(photoAt(QStringLiteral("/lib/sea.jpg")));
        f.visual->answers.insert(QStringLiteral("ocean"), {QStringLiteral("/lib/sea.jpg")});
        f.visual->answers.insert(QStringLiteral("ocean waves"), {QStringLiteral("/lib/dog.jpg")});
        PhotoFiltering &filtering = f.filtering();

        filtering.onPhotoSearchChanged(QStringLiteral("ocean"));
        QVERIFY(filtering.filteredPhotos().isEmpty()); // no text match
        f.clock->advance(449);
        QCOMPARE(f.runner->pending(), 0);
        f.clock->advance(1);
        QCOMPARE(f.runner->pending(), 1);
        f.runner->runNext();
        QCOMPARE(namesOf(filtering.filteredPhotos()), QStringList{"sea.jpg"});

        // Two queries in flight: the older answer arrives last and is dropped.
        filtering.onPhotoSearchChanged(QStringLiteral("ocean w"));
        f.clock->advance(450);
        filtering.onPhotoSearchChanged(QStringLiteral("ocean waves"));
        f.clock->advance(450);
        QCOMPARE(f.runner->pending(), 2);
        f.runner->runLast();
        QCOMPARE(namesOf(filtering.filteredPhotos()), QStringList{"dog.jpg"});
        f.runner->runNext(); // "ocean w": fails like a missing model, and is old anyway
        QCOMPARE(namesOf(filtering.filteredPhotos()), QStringList{"dog.jpg"});

        // Enter within the pause: text matches only, no visual search.
        filtering.onPhotoSearchChanged(QStringLiteral("sea"));
        f.clock->advance(200);
        filtering.submitPhotoSearch(QStringLiteral("sea"));
        f.clock->advance(1000);
        QCOMPARE(f.runner->pending(), 0);
        QCOMPARE(namesOf(filtering.filteredPhotos()), QStringList{"sea.jpg"});

        // A search still running when the search is cleared publishes nothing.
        filtering.onPhotoSearchChanged(QStringLiteral("ocean"));
        f.clock->advance(450);
        filtering.clearPhotoSearch();
        f.runner->runNext();
        QVERIFY(f.state->selection.visualSearchPaths.isEmpty());
        QCOMPARE(filtering.filteredPhotos().size(), 2);

        // A failure of the current query leaves the text matches on screen.
        filtering.onPhotoSearchChanged(QStringLiteral("dog"));
        f.clock->advance(450);
        f.runner->runNext();
        QCOMPARE(namesOf(filtering.filteredPhotos()), QStringList{"dog.jpg"});
        QCOMPARE(f.visual->asked, (QStringList{"ocean", "ocean waves", "ocean w", "ocean", "dog"}));
    }

    // The six sorts: undated photos and photos without a place come last both ways, ties
    // fall back to the name A to Z.
    void sorts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("newest") << QStringLiteral("date_newest")
                                << QStringList{"e.jpg", "b.jpg", "c.jpg", "a.jpg", "d.jpg", "F.jpg"};
        QTest::newRow("oldest") << QStringLiteral("date_oldest")
                                << QStringList{"a.jpg", "b.jpg", "c.jpg", "e.jpg", "d.jpg", "F.jpg"};
        QTest::newRow("name a-z") << QStringLiteral("name_a_z")
                                  << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "F.jpg"};
        QTest::newRow("name z-a") << QStringLiteral("name_z_a")
                                  << QStringList{"F.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"};
        QTest::newRow("location a-z") << QStringLiteral("location_a_z")
                                      << QStringList{"b.jpg", "e.jpg", "c.jpg", "a.jpg", "d.jpg", "F.jpg"};
        QTest::newRow("location z-a") << QStringLiteral("location_z_a")
                                      << QStringList{"a.jpg", "c.jpg", "e.jpg", "b.jpg", "d.jpg", "F.jpg"};
        QTest::newRow("unknown key sorts by name")
            << QStringLiteral("size") << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "F.jpg"};
    }
    void sorts()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, order);
        Fixture f;
        for (const char *name : {"e", "d", "c", "F", "b", "a"})
            f.add(photoAt(QStringLiteral("/lib/%1.jpg").arg(QLatin1String(name))));
        f.record(QStringLiteral("/lib/a.jpg")).approximateDate = QStringLiteral("1950s");
        f.record(QStringLiteral("/lib/a.jpg")).location = QStringLiteral("Town of Zell, Austria");
        f.record(QStringLiteral("/lib/b.jpg")).approximateDate = QStringLiteral("1956-07-04");
        f.record(QStringLiteral("/lib/b.jpg")).location = QStringLiteral("[38, 42, 36] N, [9, 8, 24] W");
        f.record(QStringLiteral("/lib/c.jpg")).dateTakenEvidence = QStringLiteral("1956:07:04 10:00:00");
        f.record(QStringLiteral("/lib/c.jpg")).location = QStringLiteral("Zell");
        f.record(QStringLiteral("/lib/d.jpg")).approximateDate = QStringLiteral("the 1950s");
        f.state->catalog.sortDateByPath.insert(QStringLiteral("/lib/e.jpg"), QDate(1990, 1, 1));
        f.state->catalog.sortNameByPath.insert(QStringLiteral("/lib/F.jpg"), QStringLiteral("zz.jpg"));
        f.state->locations.assignedMapLocations.insert(QStringLiteral("/lib/e.jpg"), PhotoMapPlacement{});
        f.record(QStringLiteral("/lib/e.jpg")).location = QStringLiteral("GPS 12.5, 7.25");
        f.state->locations.friendlyLocationByPath.insert(QStringLiteral("/lib/b.jpg"), QStringLiteral("City of Braga"));
        f.state->view.photoSort = sort;
        QCOMPARE(f.shown(), order);
        // The comparison agrees with the order it produced.
        const QList<CofraPhoto> sorted = f.filtering().filteredPhotosInCurrentFolder(true);
        for (qsizetype i = 1; i < sorted.size(); ++i)
            QVERIFY(f.filtering().comparePhotosForCurrentSort(sorted[i - 1], sorted[i]) <= 0);
    }

    // Each sort's order is a plain stable sort of the photos in index order by their keys,
    // and stays so as records change in place, a place name comes in for coordinates and
    // photos join and leave: places equal but for letter case and white space, blank and
    // missing places and dates, equal names, coordinates with a place name of their own,
    // one their coordinates share, and none.
    void sortsMatchAPlainStableSort_data()
    {
        QTest::addColumn<QString>("sort");
        for (const photo_filtering::MenuEntry &entry : photo_filtering::sortEntries())
            QTest::newRow(qPrintable(entry.key)) << entry.key;
    }
    void sortsMatchAPlainStableSort()
    {
        QFETCH(QString, sort);
        // A photo as the test sees it: its keys are given, not worked out by the gallery.
        struct Shot {
            QString path;
            QString date;     // ISO date, or empty
            QString location; // the record's location
            QString place;    // the place it sorts by; empty: none
            bool record = true;
        };
        QList<Shot> shots{
            {"/lib/x/IMG_3.jpg", "1950-05-01", "Leeds", "leeds"},
            {"/lib/x/img_1.jpg", "", " leeds ", "leeds"},
            {"/lib/x/b.jpg", "1950-05-01", "LEEDS, West Yorkshire", "leeds, west yorkshire"},
            {"/lib/x/a.jpg", "1931-01-01", "", ""},
            {"/lib/x/c.jpg", "", "   ", ""},
            {"/lib/x/d.jpg", "1931-01-01", "City of York", "york"},
            {"/lib/x/e.jpg", "2001-12-24", "[38, 42, 36] N, [9, 8, 24] W", "lisbon, portugal"},
            {"/lib/x/f.jpg", "", "-33.8688, 151.2093", "gps location available"},
            {"/lib/x/g.jpg", "1950-05-01", "-33.8688, 151.2093", "bondi"},
            {"/lib/y/A.jpg", "1931-01-01", "york", "york"},
            {"/lib/y/h.jpg", "", "", "", false},
        };
        Fixture f;
        f.state->view.photoSort = sort;
        f.state->locations.friendlyLocationByCoordinate.insert(QStringLiteral("38.710,-9.140"),
                                                               QStringLiteral("Lisbon, Portugal"));
        f.state->locations.friendlyLocationByPath.insert(QStringLiteral("/lib/x/g.jpg"), QStringLiteral("Bondi"));
        const auto recordOf = [](const Shot &shot) {
            PhotoCatalogMetadata record(shot.path);
            record.approximateDate = shot.date;
            record.location = shot.location;
            return record;
        };
        PhotoLibraryModel &model = f.state->model();
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        for (const Shot &shot : shots) {
            photos.append(photoAt(shot.path));
            if (shot.record)
                catalog.insert(shot.path, recordOf(shot));
        }
        model.setPhotos(photos);
        model.setCatalog(catalog);
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());

        const auto expected = [&] {
            // The index order, as the model keeps it.
            QList<Shot> ordered;
            for (const CofraPhoto &photo : model.photos())
                for (const Shot &shot : std::as_const(shots))
                    if (shot.path == photo.filePath)
                        ordered.append(shot);
            const auto name = [](const Shot &shot) { return shot.path.section(u'/', -1).toLower(); };
            const auto compare = [&](const Shot &a, const Shot &b) {
                const int byName = QString::compare(name(a), name(b), Qt::CaseSensitive);
                if (sort == QLatin1String("name_z_a"))
                    return -byName;
                const bool byDate = sort.startsWith(QLatin1String("date_"));
                const bool byPlace = sort.startsWith(QLatin1String("location_"));
                if (!byDate && !byPlace)
                    return byName;
                const QString ka = byDate ? a.date : a.place, kb = byDate ? b.date : b.place;
                if (ka.isEmpty() || kb.isEmpty())
                    return ka.isEmpty() && kb.isEmpty() ? byName : (ka.isEmpty() ? 1 : -1);
                // ISO dates compare as their texts.
                const int byKey = QString::compare(ka, kb, Qt::CaseSensitive);
                if (byKey == 0)
                    return byName;
                return sort == QLatin1String("date_newest") || sort == QLatin1String("location_z_a") ? -byKey : byKey;
            };
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&](const Shot &a, const Shot &b) { return compare(a, b) < 0; });
            QStringList names;
            for (const Shot &shot : std::as_const(ordered))
                names.append(shot.path.section(u'/', -1));
            return names;
        };
        QCOMPARE(f.shown(), expected());

        // Records changed in place: a new place, a place emptied, a photo without a place
        // joining another's, coordinates without a place name, a date taken away.
        const QList<std::pair<int, Shot>> edits{
            {1, {"/lib/x/img_1.jpg", "", "Aberdeen", "aberdeen"}},
            {0, {"/lib/x/IMG_3.jpg", "1950-05-01", " ", ""}},
            {3, {"/lib/x/a.jpg", "1931-01-01", "YORK ", "york"}},
            {4, {"/lib/x/c.jpg", "1960-02-02", "+33.86, 151.21", "gps location available"}},
            {5, {"/lib/x/d.jpg", "", "City of York", "york"}},
        };
        QList<PhotoCatalogMetadata> records;
        for (const auto &[at, shot] : edits) {
            shots[at] = shot;
            records.append(recordOf(shot));
        }
        model.updateRecords(records);
        QCOMPARE(f.shown(), expected());

        // A place name found for coordinates afterwards is where they sort.
        f.state->locations.friendlyLocationByPath.insert(QStringLiteral("/lib/x/f.jpg"), QStringLiteral("Manly"));
        shots[7].place = QStringLiteral("manly");
        QCOMPARE(f.shown(), expected());

        // Photos join with places old and new, and others leave.
        const QList<Shot> joining{{"/lib/z/zz.jpg", "1931-01-01", "Aberdeen", "aberdeen"},
                                  {"/lib/z/ab.jpg", "", "Carlisle", "carlisle"}};
        QList<PhotoCatalogMetadata> joiningRecords;
        QList<CofraPhoto> rows;
        for (const Shot &shot : joining) {
            shots.append(shot);
            joiningRecords.append(recordOf(shot));
            rows.append(photoAt(shot.path));
        }
        model.updateRecords(joiningRecords);
        f.filtering().photosInView(true);
        f.filtering().prepareIndexSplice();
        QVERIFY(!model.updatePhotos(rows, {shots[2].path}));
        QVERIFY(f.filtering().patchIndexSplice(*model.lastIndexSplice()));
        shots.removeAt(2);
        QCOMPARE(namesOf(f.filtering().photosInView(true)), expected());
        QCOMPARE(f.shown(), expected());
    }

    // Equal sort names keep their index order in both directions, in every sort that falls
    // back to the name, and a sort name changed in place takes its new place.
    void equalAndChangedSortNames_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList ascending{"p2.jpg", "p1.jpg", "p3.jpg", "p4.jpg"};
        const QStringList renamed{"p4.jpg", "p2.jpg", "p1.jpg", "p3.jpg"};
        QTest::newRow("name a-z") << QStringLiteral("name_a_z") << ascending << renamed;
        QTest::newRow("name z-a") << QStringLiteral("name_z_a") << QStringList{"p4.jpg", "p1.jpg", "p3.jpg", "p2.jpg"}
                                  << QStringList{"p1.jpg", "p3.jpg", "p2.jpg", "p4.jpg"};
        QTest::newRow("undated") << QStringLiteral("date_newest") << ascending << renamed;
        QTest::newRow("no place") << QStringLiteral("location_z_a") << ascending << renamed;
    }
    void equalAndChangedSortNames()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        Fixture f;
        const QStringList names{"b", "a", "b", "c"};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QStringLiteral("/lib/p%1.jpg").arg(i + 1);
            f.add(photoAt(path));
            f.state->catalog.sortNameByPath.insert(path, names[i]);
        }
        f.state->view.photoSort = sort;
        QCOMPARE(f.shown(), before);
        f.state->catalog.sortNameByPath.insert(QStringLiteral("/lib/p4.jpg"), QStringLiteral("0"));
        f.state->model().noteWritten(QStringLiteral("/lib/p4.jpg"));
        QCOMPARE(f.shown(), after);
    }

    // A sort name changed in place takes the place its new name gives it in both name
    // orders, whether it stays between its neighbours, meets a neighbour's name or a name
    // further off, or leaves a run of equal names: the order is that of a plain stable sort.
    void sortNamesChangedInPlaceKeepTheNameOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("newName");
        QTest::newRow("to the front") << QStringList{"a", "b", "c", "d", "e"} << 3 << "0";
        QTest::newRow("between its neighbours") << QStringList{"a", "c", "e", "g"} << 1 << "d";
        QTest::newRow("meets its neighbour") << QStringList{"a", "b", "c", "d"} << 2 << "b";
        QTest::newRow("meets a name further off") << QStringList{"a", "b", "c", "d", "e"} << 4 << "b";
        QTest::newRow("leaves equal names") << QStringList{"b", "b", "b", "c"} << 1 << "a";
        QTest::newRow("joins equal names") << QStringList{"a", "c", "c", "e"} << 0 << "c";
        QTest::newRow("past its neighbour") << QStringList{"a", "c", "e", "g"} << 1 << "f";
    }
    void sortNamesChangedInPlaceKeepTheNameOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(int, changed);
        QFETCH(QString, newName);
        for (const QString &sort : {QStringLiteral("name_a_z"), QStringLiteral("name_z_a")}) {
            Fixture f;
            f.state->view.photoSort = sort;
            QStringList paths;
            for (int i = 0; i < names.size(); ++i) {
                paths.append(QStringLiteral("/lib/p%1.jpg").arg(i));
                f.add(photoAt(paths.last()));
                f.state->catalog.sortNameByPath.insert(paths.last(), names[i]);
            }
            const auto expected = [&] {
                QList<int> order;
                for (int i = 0; i < names.size(); ++i)
                    order.append(i);
                const bool descending = sort == QLatin1String("name_z_a");
                std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                    const int byName = QString::compare(names[a], names[b], Qt::CaseSensitive);
                    return descending ? byName > 0 : byName < 0;
                });
                QStringList shown;
                for (const int i : order)
                    shown.append(QStringLiteral("p%1.jpg").arg(i));
                return shown;
            };
            QCOMPARE(f.shown(), expected());
            names[changed] = newName;
            f.state->catalog.sortNameByPath.insert(paths[changed], newName);
            f.state->model().noteWritten(paths[changed]);
            QCOMPARE(f.shown(), expected());
        }
    }

    // Sort names in plain code-unit order, however long a prefix they share: names that
    // differ only after their twelfth character, a name that starts another, characters
    // outside ASCII and an empty name.
    void namesSortInCodeUnitOrder()
    {
        Fixture f;
        const QStringList names{QStringLiteral("family reunion 2019 002.jpg"),
                                QStringLiteral("family reunion 2019 001.jpg"),
                                QStringLiteral("family reunion 2019"),
                                QStringLiteral("family reunion 2019 001.jpeg"),
                                QStringLiteral("\u00e9t\u00e9.jpg"),
                                QStringLiteral("\uffe0.jpg"),
                                QString(),
                                QStringLiteral("family reunion 2019 001.jpg"),
                                QStringLiteral("Zebra.jpg")};
        QList<std::pair<QString, QString>> expected; // (sort name, file name) in index order
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QStringLiteral("/lib/n%1.jpg").arg(i);
            f.add(photoAt(path));
            f.state->catalog.sortNameByPath.insert(path, names[i]);
            expected.append({names[i], QStringLiteral("n%1.jpg").arg(i)});
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
        });
        QStringList order;
        for (const auto &entry : std::as_const(expected))
            order.append(entry.second);
        f.state->view.photoSort = QStringLiteral("name_a_z");
        QCOMPARE(f.shown(), order);
        std::reverse(order.begin(), order.end());
        // Z to A: equal names keep their index order.
        std::swap(order[order.indexOf(QStringLiteral("n1.jpg"))], order[order.indexOf(QStringLiteral("n7.jpg"))]);
        f.state->view.photoSort = QStringLiteral("name_z_a");
        QCOMPARE(f.shown(), order);
    }

    // The search texts and sort keys taken from the model's derived maps outlive a cleared
    // list; a path whose derived values the model drops (an edited record, new identity
    // names) and new derived maps are worked out again.
    // Values worked out on the UI thread (the derived maps miss every photo, as after a first
    // scan) are worked out once and again only for the paths the model names as changed.
    void workedOutValuesFollowTheModel()
    {
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        for (const QString &name :
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
            const QString path = QStringLiteral("/lib/%1.jpg").arg(name);
            photos.append(photoAt(path));
            PhotoCatalogMetadata record(path);
            record.description = name == u"b" || name == u"c" ? QStringLiteral("field") : QStringLiteral("harbour");
            record.approximateDate = name == u"a" ? QStringLiteral("1950") : QStringLiteral("1940");
            catalog.insert(path, record);
        }
        model.setPhotos(photos);
        model.setCatalog(catalog);
        f.state->view.photoSort = QStringLiteral("date_oldest");
        f.filtering().submitPhotoSearch(QStringLiteral("harbour"));
        QCOMPARE(f.shown(), (QStringList{"d.jpg", "a.jpg"}));
        QCOMPARE(f.shown(), (QStringList{"d.jpg", "a.jpg"}));

        PhotoCatalogMetadata edited = *model.record(QStringLiteral("/lib/b.jpg"));
        edited.description = QStringLiteral("harbour wall");
        edited.approximateDate = QStringLiteral("1930");
        model.updateRecords({edited});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "d.jpg", "a.jpg"}));
        model.setFaceNames({{QStringLiteral("/lib/c.jpg"), QStringLiteral("Harbour Master")}});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "c.jpg", "d.jpg", "a.jpg"}));
        model.updateRecords({}, {QStringLiteral("/lib/d.jpg")});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    }

    void preparedValuesFollowTheModel()
    {
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        const QList<std::pair<QString, QString>> values = {{QStringLiteral("harbour"), QStringLiteral("1950")},
                                                           {QStringLiteral("field"), QStringLiteral("1960")},
                                                           {QString(), QString()},
                                                           {QStringLiteral("harbour"), QStringLiteral("1940")}};
        for (int i = 0; i < values.size(); ++i) {
            const QString path = QStringLiteral("/lib/%1.jpg").arg(QChar(u'a' + i));
            photos.append(photoAt(path));
            if (values[i].first.isEmpty())
                continue;
            PhotoCatalogMetadata record(path);
            record.description = values[i].first;
            record.approximateDate = values[i].second;
            catalog.insert(path, record);
        }
        model.setPhotos(photos);
        model.setCatalog(catalog);
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());
        f.state->view.photoSort = QStringLiteral("date_oldest");
        f.filtering().submitPhotoSearch(QStringLiteral("harbour"));
        QCOMPARE(f.shown(), (QStringList{"d.jpg", "a.jpg"}));

        PhotoCatalogMetadata edited = *model.record(QStringLiteral("/lib/b.jpg"));
        edited.description = QStringLiteral("harbour wall");
        edited.approximateDate = QStringLiteral("1930");
        model.updateRecords({edited});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "d.jpg", "a.jpg"}));

        model.setFaceNames({{QStringLiteral("/lib/c.jpg"), QStringLiteral("Harbour Master")}});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "d.jpg", "a.jpg", "c.jpg"}));
        model.updateRecords({}, {QStringLiteral("/lib/d.jpg")});
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));

        PhotoDerivedMaps derived = photo_enrichment::buildDerivedMaps(model.photos(), model.catalog());
        derived.searchText.insert(QStringLiteral("/lib/a.jpg"), QStringLiteral("a.jpg elsewhere"));
        derived.sortDate.insert(QStringLiteral("/lib/c.jpg"), QDate(1900, 1, 1));
        model.setDerivedMaps(derived, model.revision());
        f.filtering().submitPhotoSearch(QString());
        QCOMPARE(f.shown(), (QStringList{"c.jpg", "b.jpg", "a.jpg", "d.jpg"}));
        f.filtering().submitPhotoSearch(QStringLiteral("harbour"));
        QCOMPARE(f.shown(), QStringList{"b.jpg"}); // the new maps' texts hold no identity names
    }

    // Texts outside ASCII, typed in either case, and emoji are found in the search texts the
    // start-up works out (file names, records and identity names), and nowhere else.
    void searchOutsideAscii_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("accented name in capitals") << QStringLiteral("CAF\u00c9") << QStringList{"Caf\u00e9.jpg"};
        QTest::newRow("an accent is not its letter") << QStringLiteral("cafe") << QStringList{};
        QTest::newRow("description") << QStringLiteral("gr\u00fc\u00dfe aus") << QStringList{"b.jpg"};
        QTest::newRow("identity name") << QStringLiteral("zo\u00eb") << QStringList{"c.jpg"};
        QTest::newRow("identity name in capitals") << QStringLiteral("\u00d8DEG\u00c5RD") << QStringList{"c.jpg"};
        QTest::newRow("emoji") << QStringLiteral("\U0001F382") << QStringList{"b.jpg"};
        QTest::newRow("emoji and a word") << QStringLiteral("\U0001F382 BIRTH") << QStringList{"b.jpg"};
        QTest::newRow("another emoji") << QStringLiteral("\U0001F381") << QStringList{};
        QTest::newRow("one accented letter") << QStringLiteral("\u00c9") << QStringList{"Caf\u00e9.jpg"};
        QTest::newRow("one letter of a description") << QStringLiteral("\u00f6") << QStringList{"b.jpg"};
        QTest::newRow("place in kanji") << QStringLiteral("\u6771\u4eac") << QStringList{"d.jpg"};
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130STANBUL") << QStringList{"d.jpg"};
        QTest::newRow("dotless is not dotted") << QStringLiteral("istanbul") << QStringList{};
        QTest::newRow("every photo") << QStringLiteral(".JPG")
                                     << QStringList{"b.jpg", "c.jpg", "Caf\u00e9.jpg", "d.jpg"};
    }
    void searchOutsideAscii()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        const QList<CofraPhoto> photos{photoAt(QStringLiteral("/lib/Caf\u00e9.jpg")),
                                       photoAt(QStringLiteral("/lib/b.jpg")), photoAt(QStringLiteral("/lib/c.jpg")),
                                       photoAt(QStringLiteral("/lib/d.jpg"))};
        PhotoCatalogByPath catalog;
        PhotoCatalogMetadata b(QStringLiteral("/lib/b.jpg"));
        b.description = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln");
        b.tags = {QStringLiteral("\U0001F382 Birthday")};
        catalog.insert(b.filePath, b);
        PhotoCatalogMetadata c(QStringLiteral("/lib/c.jpg"));
        c.people = {QStringLiteral("Zo\u00eb \u00d8deg\u00e5rd")};
        catalog.insert(c.filePath, c);
        PhotoCatalogMetadata d(QStringLiteral("/lib/d.jpg"));
        d.location = QStringLiteral("\u6771\u4eac, Japan");
        d.description = QStringLiteral("\u0130stanbul later");
        catalog.insert(d.filePath, d);
        model.setPhotos(photos);
        model.setCatalog(catalog);
        const quint64 builtAt = model.revision();
        const PhotoDerivedMaps derived = photo_enrichment::buildDerivedMaps(model.photos(), model.catalog());
        model.setDerivedMaps(derived, builtAt);
        photo_enrichment::EnrichmentDetails details = photo_enrichment::computeDetails(model.photos(), model.catalog(),
                                                                                       derived, {}, {}, {});
        model.setFaceNames(std::move(details.identityNames), std::move(details.searchText), builtAt);
        f.filtering().submitPhotoSearch(typed);
        QCOMPARE(f.shown(), found);
    }

    // a.jpg to d.jpg, dated 1950 to 1953, every second one described as "harbour", the rest
    // "field", with their derived maps. Answers the photos.
    static QList<CofraPhoto> fourDatedPhotos(PhotoLibraryModel &model)
    {
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        for (int i = 0; i < 4; ++i) {
            const QString path = QStringLiteral("/lib/%1.jpg").arg(QChar(u'a' + i));
            photos.append(photoAt(path));
            PhotoCatalogMetadata record(path);
            record.description = i % 2 ? QStringLiteral("harbour") : QStringLiteral("field");
            record.approximateDate = QString::number(1950 + i);
            catalog.insert(path, record);
        }
        model.setPhotos(photos);
        model.setCatalog(catalog);
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());
        return photos;
    }

    // A new index of the same photos keeps the prepared values of the photos that did not
    // change and reads again those the model names (an edited record, a moved file), wherever
    // the photo now stands in the index.
    void aNewIndexReadsAgainOnlyWhatChanged()
    {
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        QList<CofraPhoto> photos = fourDatedPhotos(model);
        f.state->view.photoSort = QStringLiteral("date_newest");
        f.filtering().submitPhotoSearch(QStringLiteral("harbour"));
        QCOMPARE(f.shown(), (QStringList{"d.jpg", "b.jpg"}));

        // Before the index is read again: a becomes a harbour photo of 1990, e is new.
        PhotoCatalogMetadata edited = *model.record(QStringLiteral("/lib/a.jpg"));
        edited.description = QStringLiteral("harbour");
        edited.approximateDate = QStringLiteral("1990");
        PhotoCatalogMetadata added(QStringLiteral("/lib/e.jpg"));
        added.description = QStringLiteral("harbour");
        added.approximateDate = QStringLiteral("1940");
        model.updateRecords({edited, added});
        // Read again in texts of its own: e first, every other photo a place further, c moved.
        QList<CofraPhoto> again{photoAt(QStringLiteral("/lib/e.jpg"))};
        for (const CofraPhoto &photo : std::as_const(photos)) {
            CofraPhoto copy = photoAt(QString(photo.filePath.constData(), photo.filePath.size()));
            if (copy.fileName == QLatin1String("c.jpg"))
                copy.relativeFolder = QStringLiteral("Old");
            again.append(copy);
        }
        model.setPhotos(again);
        QCOMPARE(f.shown(), (QStringList{"a.jpg", "d.jpg", "b.jpg", "e.jpg"}));
        f.filtering().submitPhotoSearch(QStringLiteral("old"));
        QCOMPARE(f.shown(), QStringList{"c.jpg"});
        f.state->view.photoSort = QStringLiteral("name_z_a");
        f.filtering().submitPhotoSearch(QString());
        QCOMPARE(f.shown(), (QStringList{"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    }

    // The folder map counted by the index's folder numbers is the folder map of the photos
    // listed, after the folder numbers were made and the photos read again, one moved to
    // another folder or none, whether the index is read anew, made on a worker or patched.
    void folderNumbersFollowThePhotos_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("read again, none moved") << "again";
        QTest::newRow("read again, one moved") << "moved";
        QTest::newRow("made on a worker, one moved") << "prepared";
        QTest::newRow("index row, one moved") << "row";
        QTest::newRow("edited in place, one moved") << "edited";
    }
    void folderNumbersFollowThePhotos()
    {
        QFETCH(QString, change);
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        const QStringList folders{"Family/1950s", "Family/1950s", "Family/1960s", "Trips"};
        QList<CofraPhoto> photos;
        PhotoCatalogByPath catalog;
        for (int i = 0; i < folders.size(); ++i) {
            photos.append(photoAt(QStringLiteral("/lib/%1.jpg").arg(QChar(u'a' + i)), folders[i]));
            catalog.insert(photos.last().filePath, PhotoCatalogMetadata(photos.last().filePath));
        }
        model.setPhotos(photos);
        model.setCatalog(catalog);
        model.setDerivedMaps(photo_enrichment::buildDerivedMaps(model.photos(), model.catalog()), model.revision());
        PhotoFiltering &filtering = f.filtering();
        const auto countsByNumbers = [&filtering] {
            const std::optional<photo_folders::FolderMap> map = filtering.folderMapOf(filtering.filteredPhotos());
            return map ? map->counts : QHash<QString, int>{{QStringLiteral("none"), -1}};
        };
        QCOMPARE(countsByNumbers(), photo_folders::folderMap(filtering.filteredPhotos()).counts);

        // The same photos in texts of their own, the second one in "Trips" unless none moves.
        QList<CofraPhoto> again;
        for (const CofraPhoto &photo : std::as_const(photos))
            again.append(photoAt(QString(photo.filePath.constData(), photo.filePath.size()),
                                 QString(photo.relativeFolder.constData(), photo.relativeFolder.size())));
        if (change != QLatin1String("again"))
            again[1].relativeFolder = QStringLiteral("Trips");
        if (change == QLatin1String("edited")) {
            f.state->library.indexedPhotos[1].relativeFolder = again[1].relativeFolder;
            f.state->clearFilteredPhotos();
        } else if (change == QLatin1String("row")) {
            filtering.prepareIndexSplice();
            QVERIFY(!model.updatePhotos({again[1]}, {}));
            QVERIFY(model.lastIndexSplice());
            if (!filtering.patchIndexSplice(*model.lastIndexSplice()))
                f.state->clearFilteredPhotos();
        } else if (change == QLatin1String("prepared")) {
            std::shared_ptr<PhotoFiltering::PhotoIndex> prepared = PhotoFiltering::prepareIndex(
                again, {}, filtering.indexInputs());
            QVERIFY(prepared);
            model.setPhotos(again);
            filtering.adoptPreparedIndex(std::move(prepared));
        } else {
            model.setPhotos(again);
        }
        QCOMPARE(countsByNumbers(), photo_folders::folderMap(filtering.filteredPhotos()).counts);
        QCOMPARE(countsByNumbers().value(QStringLiteral("Trips")), change == QLatin1String("again") ? 1 : 2);
    }

    // The per-photo index made on a worker from copies of the derived maps and handed over
    // with the index read there: whatever the model changed after the copies were made is
    // what the filter shows, not the copied values.
    void aPreparedIndexSeesTheChangesBeforeItsHandOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << "none"
                              << "harbour" << QStringList{"d.jpg", "b.jpg"};
        QTest::newRow("record edited") << "record"
                                       << "harbour" << QStringList{"a.jpg", "d.jpg", "b.jpg"};
        QTest::newRow("identity names") << "names"
                                        << "harbour" << QStringList{"d.jpg", "c.jpg", "b.jpg"};
        QTest::newRow("derived maps replaced") << "maps"
                                               << "elsewhere" << QStringList{"a.jpg"};
        QTest::newRow("moved in the new index") << "moved"
                                                << "old" << QStringList{"c.jpg"};
        QTest::newRow("hidden after the read") << "hidden"
                                               << "harbour" << QStringList{"b.jpg"};
    }

    void aPreparedIndexSeesTheChangesBeforeItsHandOver()
    {
        QFETCH(QString, change);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Fixture f;
        PhotoLibraryModel &model = f.state->model();
        QList<CofraPhoto> photos = fourDatedPhotos(model);
        f.state->view.photoSort = QStringLiteral("date_newest");
        f.filtering().submitPhotoSearch(query);
        f.shown();

        // The worker's read: the same photos in texts of their own, c moved when asked.
        const PhotoFiltering::IndexInputs inputs = f.filtering().indexInputs();
        QList<CofraPhoto> again;
        for (const CofraPhoto &photo : std::as_const(photos)) {
            CofraPhoto copy = photoAt(QString(photo.filePath.constData(), photo.filePath.size()));
            if (change == QLatin1String("moved") && copy.fileName == QLatin1String("c.jpg"))
                copy.relativeFolder = QStringLiteral("Old");
            again.append(copy);
        }
        std::shared_ptr<PhotoFiltering::PhotoIndex> prepared = PhotoFiltering::prepareIndex(again, {}, inputs);
        QVERIFY(prepared);

        if (change == QLatin1String("record")) {
            PhotoCatalogMetadata edited = *model.record(QStringLiteral("/lib/a.jpg"));
            edited.description = QStringLiteral("harbour");
            edited.approximateDate = QStringLiteral("1990");
            model.updateRecords({edited});
        } else if (change == QLatin1String("names")) {
            model.setFaceNames({{QStringLiteral("/lib/c.jpg"), QStringLiteral("Harbour Master")}});
        } else if (change == QLatin1String("maps")) {
            PhotoDerivedMaps derived = photo_enrichment::buildDerivedMaps(model.photos(), model.catalog());
            derived.searchText.insert(QStringLiteral("/lib/a.jpg"), QStringLiteral("a.jpg elsewhere"));
            model.setDerivedMaps(derived, model.revision());
        } else if (change == QLatin1String("hidden")) {
            f.state->library.hiddenMissingPaths = {QStringLiteral("/lib/d.jpg")};
            ++f.state->catalog.hiddenMissingIdentity;
        }
        model.setPhotos(again);
        f.filtering().adoptPreparedIndex(std::move(prepared));
        QCOMPARE(namesOf(f.filtering().filteredPhotosInCurrentFolder(true)), shown);
        QCOMPARE(f.shown(), shown);
    }

    // The thumbnail and folder filters, applied after the cached list.
    void thumbnailAndFolderFilters()
    {
        Fixture f;
        f.add(photoAt(QStringLiteral("/lib/none.jpg"), QStringLiteral("Family")));
        f.add(photoAt(QStringLiteral("/lib/clue.jpg"), QStringLiteral("Family/1970s")));
        f.add(photoAt(QStringLiteral("/lib/done.jpg"), QStringLiteral("Family")));
        f.add(photoAt(QStringLiteral("/lib/old.jpg"), QStringLiteral("Family-Old")));
        PhotoCatalogMetadata &clue = f.record(QStringLiteral("/lib/clue.jpg"));
        clue.approximateDate = QStringLiteral("1972");
        clue.location = QStringLiteral("Porto");
        PhotoCatalogMetadata &done = f.record(QStringLiteral("/lib/done.jpg"));
        done.approximateDate = QStringLiteral("1972");
        done.dateStatus = QStringLiteral("confirmed");
        done.tags = {QStringLiteral("x")};
        done.location = QStringLiteral("Porto");
        f.state->locations.confirmedLocationPaths.insert(QStringLiteral("/lib/done.jpg"));

        const auto shownWith = [&f](const QString &filter) {
            f.state->view.thumbnailFilter = filter;
            return f.shown();
        };
        QCOMPARE(shownWith(QStringLiteral("date_clues")), QStringList{"clue.jpg"});
        QCOMPARE(shownWith(QStringLiteral("unconfirmed_date")), QStringList{"clue.jpg"});
        QCOMPARE(shownWith(QStringLiteral("no_date")), (QStringList{"none.jpg", "old.jpg"}));
        QCOMPARE(shownWith(QStringLiteral("unconfirmed_location")), QStringList{"clue.jpg"});
        QCOMPARE(shownWith(QStringLiteral("no_location")), (QStringList{"none.jpg", "old.jpg"}));
        QCOMPARE(shownWith(QStringLiteral("no_tags")), (QStringList{"clue.jpg", "none.jpg", "old.jpg"}));
        QCOMPARE(shownWith(QStringLiteral("bogus")).size(), 4);
        // The dashboard's "No Date" keeps an unconfirmed date that the thumbnail filter drops.
        f.state->view.thumbnailFilter = QStringLiteral("all");
        f.state->view.dashboardFilters = {photo_filtering::kNoDate};
        QCOMPARE(f.shown(), (QStringList{"clue.jpg", "none.jpg", "old.jpg"}));
        f.state->view.dashboardFilters.clear();

        // A folder holds its subfolders, not a folder whose name only starts the same.
        f.state->view.currentFolder = QStringLiteral("Family/");
        QCOMPARE(f.shown(), (QStringList{"clue.jpg", "done.jpg", "none.jpg"}));
        f.state->view.folderFilter = QStringLiteral("no_date");
        QCOMPARE(f.shown(), QStringList{"none.jpg"});
        f.state->view.folderFilter = QStringLiteral("no_location");
        QCOMPARE(f.shown(), QStringList{"none.jpg"});
        // A search inside a folder stays in it.
        f.state->view.folderFilter = QStringLiteral("all");
        f.state->selection.searchQuery = QStringLiteral("on");
        QCOMPARE(f.shown(), (QStringList{"done.jpg", "none.jpg"}));
        // At the top level without the full grid only photos in a source root are in scope.
        f.state->view.currentFolder.clear();
        f.state->selection.searchQuery.clear();
        f.state->clearFilteredPhotos();
        QVERIFY(f.filtering().filteredPhotosInCurrentFolder(false).isEmpty());
    }

    // The cache answers until a key part changes or a writer clears it; the sort menu
    // keeps it (the list is in index order whatever the sort) and rebuilds for a new key.
    void cacheFollowsTheViewKey()
    {
        Fixture f;
        f.add(photoAt(QStringLiteral("/lib/a.jpg")));
        const QList<CofraPhoto> *first = &f.filtering().filteredPhotos();
        const QString key = *f.state->selection.filteredPhotosKey;
        QCOMPARE(&f.filtering().filteredPhotos(), first);
        f.state->library.indexedPhotos.append(photoAt(QStringLiteral("/lib/b.jpg"))); // the count changes
        QCOMPARE(f.filtering().filteredPhotos().size(), 2);
        QVERIFY(*f.state->selection.filteredPhotosKey != key);
        int rebuilds = 0;
        QObject::connect(f.state.get(), &PhotosScreenState::changed, [&rebuilds] { ++rebuilds; });
        f.filtering().choosePhotoSort(QStringLiteral("name_a_z"));
        QVERIFY(f.state->selection.filteredPhotosCache.has_value());
        QCOMPARE(rebuilds, 0);
        const quint64 stamp = f.filtering().filteredListStamp();
        f.filtering().choosePhotoSort(QStringLiteral("name_z_a"));
        QVERIFY(f.state->selection.filteredPhotosCache.has_value());
        QCOMPARE(f.filtering().filteredListStamp(), stamp);
        QCOMPARE(rebuilds, 1);
        QCOMPARE(f.shown(), (QStringList{"b.jpg", "a.jpg"}));
        f.filtering().chooseThumbnailFilter(QStringLiteral("no_tags"));
        QCOMPARE(f.filtering().thumbnailFilterLabel(), QStringLiteral("No Tags"));
        f.state->view.photoSort = QStringLiteral("nonsense");
        QCOMPARE(f.filtering().photoSortLabel(), QStringLiteral("Date: Newest First"));
    }

    // The gallery's location label and location sort read a location that is only
    // coordinates as GPS: its place name once known, else the placeholder.
    void coordinatesShowAsGps_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plus sign") << "+33.86, 151.21"
                                   << "GPS location available";
        QTest::newRow("minus sign") << "-33.8688, 151.2093"
                                    << "GPS location available";
        QTest::newRow("degree marks") << "33° 52' S, 151° 12' E"
                                      << "GPS location available";
        QTest::newRow("exif with a known place") << "[38, 42, 36] N, [9, 8, 24] W"
                                                 << "Lisbon, Portugal";
        QTest::newRow("out of range") << "12, 181"
                                      << "12, 181";
        QTest::newRow("place with numbers") << "Route 66, 12"
                                            << "Route 66, 12";
    }
    void coordinatesShowAsGps()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        Fixture f;
        f.state->locations.friendlyLocationByCoordinate.insert(QStringLiteral("38.710,-9.140"),
                                                               QStringLiteral("Lisbon, Portugal"));
        const CofraPhoto photo = photoAt(QStringLiteral("/lib/a.jpg"));
        QCOMPARE(f.filtering().displayLocationForPhoto(photo, location), shown);
        // The location sort puts it where its shown text sorts.
        f.add(photo);
        f.add(photoAt(QStringLiteral("/lib/b.jpg")));
        f.record(photo.filePath).location = location;
        f.record(QStringLiteral("/lib/b.jpg")).location = QStringLiteral("Hobart");
        f.state->view.photoSort = QStringLiteral("location_a_z");
        QCOMPARE(f.shown(), shown.toLower() < QStringLiteral("hobart") ? (QStringList{"a.jpg", "b.jpg"})
                                                                       : (QStringList{"b.jpg", "a.jpg"}));
    }
};

QTEST_GUILESS_MAIN(TestPhotoFiltering)
#include "tst_photo_filtering.moc"
