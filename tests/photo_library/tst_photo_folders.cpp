/*
 * Checks how photos are grouped into folders and how the photo page shows them: as a tree, as
 * breadcrumbs, and as a landing page of folder cards with covers. Most tests put made-up photos
 * straight into the page state through a fixture, act on the folder navigation or the covers, and
 * read the shared state back; one scans real files from two sources. The navigation and the covers
 * both work on the filtered photos of that state, so a search, a filter or a hidden path changes
 * what they show. The plain photo_folders functions serve as the reference for the navigation's
 * cached counts, and the cover tests compare the state with the stored setting.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_folders.h"
#include "photo_library/photo_library_scanning.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a photo without a file behind it: folder "Family/1970s" and name "f" give
// /library/Family/1970s/f.jpg, and an empty folder gives /library/f.jpg without a double slash.
// The folder text is kept as passed, spaces included, which the segment tests use.
CofraPhoto photoIn(const QString &folder, const QString &name)
{
    CofraPhoto photo;
    photo.fileName = name + QStringLiteral(".jpg");
    photo.filePath = QStringLiteral("/library/") + (folder.isEmpty() ? QString() : folder + QLatin1Char('/'))
                     + photo.fileName;
    photo.relativeFolder = folder;
    photo.extension = QStringLiteral(".jpg");
    return photo;
}

// Writes each folder as path=count, for example "Family/1970s=3", so that order, paths and counts
// are compared in one go.
QStringList describe(const QList<PhotoFolder> &folders)
{
    QStringList texts;
    for (const PhotoFolder &folder : folders)
        texts.append(QStringLiteral("%1=%2").arg(folder.path).arg(folder.count));
    return texts;
}

QStringList names(const QList<CofraPhoto> &photos)
{
    QStringList texts;
    for (const CofraPhoto &photo : photos)
        texts.append(photo.fileName);
    return texts;
}

// A page state with its gallery on a home of its own. The member order matters: members are
// destroyed in reverse, so the gallery, which was built on the state, goes first and the home
// last.
struct Fixture {
    TestHome home;
    std::shared_ptr<FakePhotoScheduler> clock = std::make_shared<FakePhotoScheduler>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        // A fixed sort makes the expected lists stable, and with the grid off the page starts on
        // its folders.
        state->view.photoSort = QStringLiteral("name_a_z");
        state->view.showAllPhotosGrid = false;
    }
    // Replaces the photos in place of a scan. The raised identity marks the list as a new one and
    // the filtered list is dropped, so that counts made from the former photos are not served
    // again.
    void setPhotos(const QList<CofraPhoto> &photos)
    {
        state->library.indexedPhotos = photos;
        ++state->catalog.indexedPhotosIdentity;
        state->clearFilteredPhotos();
    }
    PhotoFolderNavigation &nav() { return gallery->folders(); }
    PhotoFolderCovers &landing() { return gallery->covers(); }
    std::optional<QString> stored(const QString &key) { return DatabaseHelper::instance().getSetting(key); }
};

} // namespace

// Each test makes its own Fixture, so nothing set by one test is seen by the next.
class TestPhotoFolders : public QObject {
    Q_OBJECT

private slots:
    void segments_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("segments");
        // A text of blanks has no segments, and so no top-level folder either.
        QTest::newRow("blank") << "  " << QStringList();
        QTest::newRow("one") << "Family" << QStringList{"Family"};
        QTest::newRow("nested, trimmed") << " Family/1970s/Beach " << QStringList{"Family", "1970s", "Beach"};
        // Letter case is kept, so "family" and "FAMILY" are two different names.
        QTest::newRow("case kept") << "family/FAMILY" << QStringList{"family", "FAMILY"};
    }
    void segments()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, segments);
        QCOMPARE(photo_folders::folderSegments(folder), segments);
        // The top-level folder is the first segment, so " Family/1970s/Beach " gives "Family";
        // without segments there is none.
        QCOMPARE(photo_folders::topLevelFolderForPhoto(photoIn(folder, QStringLiteral("x"))),
                 segments.isEmpty() ? std::nullopt : std::optional<QString>(segments.first()));
    }

    // Two real sources scanned into the index: same-named folders merge, a sibling whose
    // name only begins with another stays apart, and counts include every level below.
    void sourcesMergeByRelativePathOnARealTree()
    {
        Fixture f;
        // The files hold just the word "image", so the eight photos expected below show that
        // indexing them does not depend on a picture that can be decoded.
        auto write = [&](const QString &relative) { f.home.writeFile(relative, "image"); };
        write(QStringLiteral("A/Family/1970s/x.jpg"));
        write(QStringLiteral("A/Family/1970s/Beach/y.jpg"));
        write(QStringLiteral("A/Family/loose.jpg"));
        write(QStringLiteral("A/root.jpg"));
        write(QStringLiteral("B/Family/1970s/z.jpg"));
        write(QStringLiteral("B/Family-Old/w.jpg"));
        write(QStringLiteral("B/2019/a.jpg"));
        write(QStringLiteral("B/2019-extra/b.jpg"));
        PhotoIndexStore index = DatabaseHelper::instance().photoIndex();
        index.addPhotoSource(QStringLiteral("A"), f.home.path(QStringLiteral("A")), QStringLiteral("local_folder"));
        index.addPhotoSource(QStringLiteral("B"), f.home.path(QStringLiteral("B")), QStringLiteral("local_folder"));
        // Both sources are stored before load(), so the scan of the library covers the two of
        // them.
        f.state->load();
        f.state->scanning().scanLibrary();
        QCOMPARE(f.state->library.indexedPhotos.size(), 8);

        // Family has x, y and loose from A and z from B, which makes 4. The top level adds up to
        // 7, because root.jpg lies in no folder. "2019-extra" and "Family-Old" would be counted
        // wrongly if folders were matched by the start of the text instead of by whole segments.
        QCOMPARE(describe(f.nav().nestedFolders(QString())),
                 (QStringList{"2019=1", "2019-extra=1", "Family=4", "Family-Old=1"}));
        QCOMPARE(describe(f.nav().nestedFolders(QStringLiteral("Family"))), QStringList{"Family/1970s=3"});
        QCOMPARE(describe(f.nav().nestedFolders(QStringLiteral("Family/1970s"))), QStringList{"Family/1970s/Beach=1"});
        QCOMPARE(f.nav().nestedFolders(QStringLiteral("Family/1970s/Beach")), QList<PhotoFolder>());
        QCOMPARE(f.nav().recursiveCount(QStringLiteral("Family")), 4);
        // Counts x, y and z: two levels and both sources go into one folder.
        QCOMPARE(f.nav().recursiveCount(QStringLiteral("Family/1970s")), 3);
        QCOMPARE(f.nav().recursiveCount(QStringLiteral("2019")), 1);
        // The empty path stands for the whole library, so root.jpg is counted here and the sum is
        // 8.
        QCOMPARE(f.nav().recursiveCount(QString()), 8);
        // A folder is expandable when it has a folder below it, which leaves out Beach and the
        // three other top-level folders.
        QCOMPARE(f.nav().allExpandableFolderPaths(), (QSet<QString>{"Family", "Family/1970s"}));
        QCOMPARE(f.nav().nestedFolders(QStringLiteral("Family")).first().name, QStringLiteral("1970s"));

        // The tree is shown only at the top level without a search or dashboard filter.
        QCOMPARE(f.nav().dedicatedChildFolders().size(), 4);
        f.state->selection.searchQuery = QStringLiteral("x");
        QVERIFY(f.nav().dedicatedChildFolders().isEmpty());
        f.state->selection.searchQuery.clear();
        f.state->view.dashboardFilters = {QStringLiteral("No Date")};
        QVERIFY(f.nav().dedicatedChildFolders().isEmpty());
        f.state->view.dashboardFilters.clear();
        // Inside a folder the tree is gone, while childFolders() still lists what lies directly
        // below the current folder.
        f.state->view.currentFolder = QStringLiteral("Family");
        QVERIFY(f.nav().dedicatedChildFolders().isEmpty());
        QCOMPARE(describe(f.nav().childFolders()), QStringList{"Family/1970s=3"});
    }

    void treeNodesOpenCloseAndNavigate()
    {
        Fixture f;
        f.setPhotos({photoIn(QStringLiteral("Family/1970s/Beach"), QStringLiteral("a")),
                     photoIn(QStringLiteral("Family/1970s"), QStringLiteral("b")),
                     photoIn(QStringLiteral("Trips"), QStringLiteral("c"))});
        const QList<PhotoFolder> roots = f.nav().dedicatedChildFolders();
        // Draws the tree as text: one dash per level, the name, [+] or [-] for a closed or open
        // node that has children, then the count of photos at every level below. "-1970s[+] 2" is
        // a closed folder one level down with 2 photos.
        auto shape = [&] {
            QStringList texts;
            for (const auto &node : f.nav().treeNodes(roots))
                texts.append(QStringLiteral("%1%2%3 %4")
                                 .arg(QString(node.depth, u'-'), node.folder.name,
                                      node.hasChildren ? (node.expanded ? QStringLiteral("[-]") : QStringLiteral("[+]"))
                                                       : QString())
                                 .arg(node.recursiveCount));
            return texts;
        };
        // While Family is closed its row still counts both photos below it, though neither lies in
        // Family itself.
        QCOMPARE(shape(), (QStringList{"Family[+] 2", "Trips 1"}));
        // Counts the state's change signals: opening one node, opening all and closing all give
        // one each, hence 3 further down.
        QSignalSpy rebuilds(f.state.get(), &PhotosScreenState::changed);
        // The second argument says that the node has children; such a tap opens the node instead
        // of entering the folder.
        f.nav().tapNode(roots.first(), true);
        QCOMPARE(shape(), (QStringList{"Family[-] 2", "-1970s[+] 2", "Trips 1"}));
        QVERIFY(f.state->view.currentFolder.isEmpty()); // opening a node navigates nowhere
        f.nav().expandAll();
        QCOMPARE(shape(), (QStringList{"Family[-] 2", "-1970s[-] 2", "--Beach 1", "Trips 1"}));
        f.nav().collapseAll();
        QCOMPARE(shape(), (QStringList{"Family[+] 2", "Trips 1"}));
        QCOMPARE(rebuilds.size(), 3);

        // Selection mode refuses every navigation.
        f.state->view.selectionMode = true;
        // Three ways to navigate are tried, and the signal count must stay at 3 as well: a refused
        // step does not even announce a change.
        f.nav().tapNode(roots.last(), false);
        f.nav().navigateTo(QStringLiteral("Family"));
        f.nav().pressBreadcrumb(-1);
        QVERIFY(f.state->view.currentFolder.isEmpty());
        QCOMPARE(rebuilds.size(), 3);
        f.state->view.selectionMode = false;

        // A leaf node navigates, to the top of the gallery, and keeps the grid fields.
        const int scrolls = f.state->view.galleryScrollToTopRequests;
        // Set to something other than "all", so it can be seen that entering a folder through the
        // tree leaves the filter alone. A breadcrumb resets it.
        f.state->view.folderFilter = QStringLiteral("no_date");
        f.nav().tapNode(roots.last(), false);
        QCOMPARE(f.state->view.currentFolder, QStringLiteral("Trips"));
        QCOMPARE(f.state->view.galleryScrollToTopRequests, scrolls + 1);
        QCOMPARE(f.state->view.folderFilter, QStringLiteral("no_date"));
    }

    // An expanded tree of many folders walks the filtered photos once per change of the
    // list, not once per node, and tells the same counts and children as the plain walks.
    void expandedTreeWalksThePhotosOncePerList()
    {
        Fixture f;
        QList<CofraPhoto> photos;
        // The remainders spread the photos over at most 7 * 2 * 11 = 154 innermost folders. Photo
        // 1 goes to Y1/b/e1 and photo 3 to Y3/B/e3, so siblings that differ in case alone occur;
        // every 13th photo, beginning with photo 0, lies in the root.
        for (int i = 0; i < 400; ++i) {
            const QString folder = QStringLiteral("Y%1/%2/e%3")
                                       .arg(i % 7)
                                       .arg(i % 3 ? QStringLiteral("b") : QStringLiteral("B"))
                                       .arg(i % 11);
            photos.append(photoIn(i % 13 ? folder : QString(), QStringLiteral("p%1").arg(i)));
        }
        // A top-level y0 beside Y0, with a single photo, which must remain a node of its own. As
        // the last photo of the list it can be taken away again below.
        photos.append(photoIn(QStringLiteral("y0"), QStringLiteral("lower")));
        f.setPhotos(photos);
        f.nav().expandAll();
        // Read after expandAll(), which needs the folder map already. From here on the number must
        // not rise until the list changes.
        const int passes = f.nav().folderMapPasses();
        const QList<PhotoFolder> roots = f.nav().dedicatedChildFolders();
        const QList<PhotoFolderNavigation::TreeNode> nodes = f.nav().treeNodes(roots);
        QVERIFY(nodes.size() > 100);
        for (int refresh = 0; refresh < 3; ++refresh)
            QCOMPARE(f.nav().treeNodes(f.nav().dedicatedChildFolders()), nodes);
        QCOMPARE(f.nav().folderMapPasses(), passes);

        const QList<CofraPhoto> filtered = f.state->filtering().filteredPhotos();
        // The functions that walk the photos anew on each call give the expected values, compared
        // for every node of the tree.
        QCOMPARE(f.nav().allExpandableFolderPaths(), photo_folders::allExpandableFolderPaths(filtered));
        for (const PhotoFolderNavigation::TreeNode &node : nodes) {
            QCOMPARE(node.recursiveCount, photo_folders::recursiveCount(filtered, node.folder.path));
            QCOMPARE(f.nav().nestedFolders(node.folder.path), photo_folders::nestedFolders(filtered, node.folder.path));
        }
        QCOMPARE(f.nav().nestedFolders(QString()), photo_folders::nestedFolders(filtered, QString()));
        // The comparisons above asked for the children of each node, and that must not have caused
        // another walk either.
        QCOMPARE(f.nav().folderMapPasses(), passes);

        // Another list of photos: one more walk, and the tree follows it.
        photos.removeLast();
        f.setPhotos(photos);
        // The copy held by the state changes with setPhotos(), not with removeLast(). The folder
        // y0 then counts 0, its one node is gone from the tree, and a single new walk is enough
        // for all of it.
        QCOMPARE(f.nav().recursiveCount(QStringLiteral("y0")), 0);
        QCOMPARE(f.nav().treeNodes(f.nav().dedicatedChildFolders()).size(), nodes.size() - 1);
        QCOMPARE(f.nav().folderMapPasses(), passes + 1);
    }

    // The tree counts the gallery's list by the folder numbers of the index: after a search
    // it agrees with the counts of the list's own texts, siblings named alike in the order
    // the searched list first shows them, folders without a match gone.
    void searchedTreeCountsAsTheListsTexts()
    {
        Fixture f;
        QList<CofraPhoto> photos;
        // Y/b stands twice, so it gets two of every seven photos, and the empty text puts photos
        // in the root. Z/only is named apart below, so that the search can empty it.
        const QStringList folders{"Y/b", "Y/B", "Y/b", "Z", "", "Y/b/deep", "Z/only"};
        for (int i = 0; i < 60; ++i)
            photos.append(photoIn(folders[i % folders.size()],
                                  QStringLiteral("%1%2").arg(i == 0 || i % folders.size() == 6 ? "x" : "keep").arg(i)));
        f.setPhotos(photos);
        f.nav().expandAll();
        // The tree is built once for the whole list before the search, so the counts checked
        // afterwards must not be left over from it.
        f.gallery->folders().treeNodes(f.nav().dedicatedChildFolders());
        f.state->filtering().submitPhotoSearch(QStringLiteral("keep"));
        const QList<CofraPhoto> filtered = f.state->filtering().filteredPhotos();
        QVERIFY(f.state->filtering().folderMapOf(filtered)); // counted by numbers
        // Of 60 photos, Y/B gets 9. Y/b gets 9 + 9 from its two places, less photo 0, plus 8 from
        // Y/b/deep, which makes 25. Y/B comes first because the searched list begins with keep1,
        // which lies there, while the index begins with x0 in Y/b.
        QCOMPARE(describe(f.nav().nestedFolders(QStringLiteral("Y"))), (QStringList{"Y/B=9", "Y/b=25"}));
        QCOMPARE(f.nav().recursiveCount(QStringLiteral("Z/only")), 0);
        for (const QString &folder : {QString(), QStringLiteral("Y"), QStringLiteral("Y/b"), QStringLiteral("Z")}) {
            QCOMPARE(f.nav().nestedFolders(folder), photo_folders::nestedFolders(filtered, folder));
            QCOMPARE(f.nav().recursiveCount(folder), photo_folders::recursiveCount(filtered, folder));
        }
        QCOMPARE(f.nav().allExpandableFolderPaths(), photo_folders::allExpandableFolderPaths(filtered));
        // A copy with equal photos but storage of its own has no folder map: the map belongs to
        // the very list that filteredPhotos() returned, not to its contents.
        QVERIFY(!f.state->filtering().folderMapOf(QList<CofraPhoto>(filtered.cbegin(), filtered.cend())));
    }

    void breadcrumbsLeadBackToPictures()
    {
        Fixture f;
        f.state->view.currentFolder = QStringLiteral("Family/1970s/Beach");
        f.state->view.showAllPhotosGrid = true;
        f.state->view.folderFilter = QStringLiteral("no_people");
        QCOMPARE(f.nav().breadcrumbSegments(), (QStringList{"Family", "1970s", "Beach"}));
        // The index counts segments from 0, so 1 keeps "Family" and "1970s" and drops "Beach".
        // Pressing also leaves the grid and sets the folder filter back to "all".
        f.nav().pressBreadcrumb(1);
        QCOMPARE(f.state->view.currentFolder, QStringLiteral("Family/1970s"));
        QVERIFY(!f.state->view.showAllPhotosGrid);
        QCOMPARE(f.state->view.folderFilter, QStringLiteral("all"));
        f.state->view.folderFilter = QStringLiteral("no_people");
        f.nav().pressBreadcrumb(1); // the last crumb keeps the folder, resets the rest
        QCOMPARE(f.state->view.currentFolder, QStringLiteral("Family/1970s"));
        QCOMPARE(f.state->view.folderFilter, QStringLiteral("all"));
        // Index -1 is the crumb in front of the first segment and leads back to the top, where no
        // segments are left.
        f.nav().pressBreadcrumb(-1);
        QVERIFY(f.state->view.currentFolder.isEmpty());
        QVERIFY(f.nav().breadcrumbSegments().isEmpty());
    }

    void landingModes_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("sourceFilter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("line");
        // Four photos, but one card: three of them share the top-level folder Family and the
        // fourth lies in the root.
        QTest::newRow("folders") << "" << false << "" << false << "FOLDERS"
                                 << "1 folders"
                                 << "";
        QTest::newRow("all photos") << "" << true << "" << false << "ALL PHOTOS"
                                    << "4 photos"
                                    << "";
        // The title is the last segment in capitals, and the count takes in the photo in Beach
        // below.
        QTest::newRow("one folder") << "" << true << "Family/1970s" << false << "1970S"
                                    << "2 photos"
                                    << "";
        QTest::newRow("search") << " beach " << false << "" << false << "SEARCH RESULTS"
                                << "4 photos"
                                << "Showing matches for “beach”";
        // The source filter leaves the folder view although the grid is off, since a filtered page
        // shows photos.
        QTest::newRow("source, none of its photos") << "" << false << "" << true << "ALL PHOTOS"
                                                    << "0 photos"
                                                    << "Filtered by photo source";
    }
    void landingModes()
    {
        QFETCH(QString, search);
        QFETCH(bool, grid);
        QFETCH(QString, folder);
        QFETCH(bool, sourceFilter);
        Fixture f;
        f.setPhotos({photoIn(QStringLiteral("Family/1970s"), QStringLiteral("a")),
                     photoIn(QStringLiteral("Family/1970s/Beach"), QStringLiteral("b")),
                     photoIn(QStringLiteral("Family"), QStringLiteral("c")), photoIn(QString(), QStringLiteral("d"))});
        // Sets the typed text but not the submitted query. This is enough for the title and the
        // line, which shows the text trimmed, while the list is not narrowed and still counts 4.
        f.state->selection.searchText = search;
        f.state->view.showAllPhotosGrid = grid;
        f.state->view.currentFolder = folder;
        if (sourceFilter)
            f.state->view.selectedSourceId = 7;
        QTEST(f.landing().title(), "title");
        QTEST(f.landing().countText(), "count");
        QTEST(f.landing().informationLine(), "line");
        // The folder filter belongs to photos shown inside a folder; of these rows that is "one
        // folder".
        QCOMPARE(f.landing().showsFolderFilter(), f.landing().photoMode() && !folder.isEmpty());
    }

    void folderFilterPassesMissingRecords_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // The photo in Trips/1999 is listed too, so the page of a folder includes the levels below
        // it, while the photo in Other stays out.
        QTest::newRow("all") << "all"
                             << "bare.jpg,full.jpg,none.jpg";
        QTest::newRow("no people") << "no_people"
                                   << "bare.jpg,none.jpg";
        QTest::newRow("no date") << "no_date"
                                 << "bare.jpg,none.jpg";
        QTest::newRow("no location") << "no_location"
                                     << "bare.jpg,none.jpg";
        QTest::newRow("no description") << "no_description"
                                        << "bare.jpg,none.jpg";
    }
    void folderFilterPassesMissingRecords()
    {
        QFETCH(QString, filter);
        Fixture f;
        // Three cases for each filter: full has every field set, bare has a record with nothing in
        // it, and none has no record at all. The last two must both count as missing the field.
        const CofraPhoto full = photoIn(QStringLiteral("Trips/1999"), QStringLiteral("full"));
        const CofraPhoto bare = photoIn(QStringLiteral("Trips"), QStringLiteral("bare"));
        f.setPhotos({full, bare, photoIn(QStringLiteral("Trips"), QStringLiteral("none")),
                     photoIn(QStringLiteral("Other"), QStringLiteral("elsewhere"))});
        PhotoCatalogMetadata record(full.filePath);
        record.people = {QStringLiteral("Ann")};
        record.approximateDate = QStringLiteral("1999");
        record.location = QStringLiteral("Leeds");
        record.description = QStringLiteral("Pier");
        f.state->catalog.catalogByPath.insert(full.filePath, record);
        PhotoCatalogMetadata blank(bare.filePath);
        // A date of blanks is still no date, so bare passes the "no_date" filter.
        blank.approximateDate = QStringLiteral("  ");
        f.state->catalog.catalogByPath.insert(bare.filePath, blank);
        f.state->view.showAllPhotosGrid = true;
        f.state->view.currentFolder = QStringLiteral("Trips");
        f.state->view.folderFilter = filter;
        QTEST(names(f.landing().landingPhotos()).join(u','), "expected");
    }

    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("searching");
        QTest::addColumn<int>("folders");
        QTest::newRow("wide") << 700 << 5 << 3 << 5;
        // 520 and 519 lie on the two sides of a limit: at 520 there are still 4 columns, one less
        // gives 2. While searching, the wide widths go down to 3 and the narrow one stays at 2.
        QTest::newRow("middle") << 520 << 4 << 3 << 4;
        QTest::newRow("narrow") << 519 << 2 << 2 << 2;
    }
    void columnsByWidth()
    {
        QFETCH(int, width);
        QTEST(PhotoFolderCovers::photoColumns(width, false), "photos");
        QTEST(PhotoFolderCovers::photoColumns(width, true), "searching");
        QTEST(PhotoFolderCovers::folderColumns(width), "folders");
    }

    void folderCardsShowTheCoverOrTheFirstPhoto()
    {
        Fixture f;
        const CofraPhoto first = photoIn(QStringLiteral("Trips"), QStringLiteral("b"));
        const CofraPhoto deep = photoIn(QStringLiteral("Trips/1999"), QStringLiteral("a"));
        f.setPhotos({first, deep, photoIn(QStringLiteral("Family"), QStringLiteral("c")),
                     photoIn(QString(), QStringLiteral("root"))});
        PhotoFolderCovers::Folders folders = f.landing().folders();
        QCOMPARE(describe(folders.folders), (QStringList{"Family=1", "Trips=2"})); // the root photo is in none
        // b.jpg stands first in the index and lies in Trips itself; it represents the folder
        // although a.jpg, one level down, comes first by name.
        QCOMPARE(folders.representative.value(QStringLiteral("Trips")).filePath, first.filePath);

        // The cover is found among the filtered photos; a deleted cover falls back.
        f.state->albums.folderCovers = {{QStringLiteral("Trips"), deep.filePath}};
        QCOMPARE(f.landing().folders().representative.value(QStringLiteral("Trips")).filePath, deep.filePath);
        // Hiding the photo takes it out of the filtered list, so the card falls back to the
        // automatic choice. The stored entry is kept all the same, as the last check shows.
        f.state->library.hiddenMissingPaths.insert(deep.filePath);
        QCOMPARE(f.landing().folders().representative.value(QStringLiteral("Trips")).filePath, first.filePath);
        QCOMPARE(f.landing().storedCover(QStringLiteral("Trips")), std::optional<QString>(deep.filePath));
    }

    // The setting keeps its members in order: a changed one stays in place, a new one is
    // appended, a reset one is removed; each write is made over what is stored.
    void coversKeepMemberOrder()
    {
        Fixture f;
        const CofraPhoto family = photoIn(QStringLiteral("Family/1970s"), QStringLiteral("f"));
        const CofraPhoto zoo = photoIn(QStringLiteral("Zoo"), QStringLiteral("z"));
        const CofraPhoto root = photoIn(QString(), QStringLiteral("r"));
        f.setPhotos({family, zoo, root});
        // The setting and the list in memory start out alike, as they would be after the page had
        // read it. The order, Trips before Family, is not alphabetical, so sorting on write would
        // be noticed.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_folder_covers"),
                                              QStringLiteral(R"({"Trips":"/t.jpg","Family":"/old.jpg"})"));
        f.state->albums.folderCovers = {{QStringLiteral("Trips"), QStringLiteral("/t.jpg")},
                                        {QStringLiteral("Family"), QStringLiteral("/old.jpg")}};
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);

        // The photo lies in Family/1970s but changes the entry "Family", which keeps its second
        // place.
        f.landing().setFolderCover(family); // stored under its top-level folder
        QCOMPARE(f.stored(QStringLiteral("photo_folder_covers")),
                 QStringLiteral(R"({"Trips":"/t.jpg","Family":"/library/Family/1970s/f.jpg"})"));
        // Taking the message out of the spy leaves the later checks to look at newer ones.
        QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("\"f.jpg\" is now the cover for Family."));
        f.landing().setFolderCover(zoo);
        f.landing().setFolderCover(root); // a photo in a source root is no cover
        // Zoo is appended at the end and the root photo adds nothing, as it has no top-level
        // folder to be the cover of.
        QCOMPARE(f.state->albums.folderCovers.keys(), (QStringList{"Trips", "Family", "Zoo"}));

        f.landing().resetFolderCover({QStringLiteral("Trips"), QStringLiteral("Trips"), 0});
        QCOMPARE(f.stored(QStringLiteral("photo_folder_covers")),
                 QStringLiteral(R"({"Family":"/library/Family/1970s/f.jpg","Zoo":"/library/Zoo/z.jpg"})"));
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Trips cover reset to automatic."));
        // Resetting a folder without an entry must give no message, so the count is taken just
        // before the second reset.
        const int before = int(messages.size());
        f.landing().resetFolderCover({QStringLiteral("Trips"), QStringLiteral("Trips"), 0}); // no entry: nothing
        QCOMPARE(messages.size(), before);

        // A relink rewrote a stored cover since the page read it: the next write keeps it.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_folder_covers"),
                                              QStringLiteral(
                                                  R"({"Family":"/moved/f.jpg","Zoo":"/library/Zoo/z.jpg"})"));
        f.landing().setFolderCover(zoo);
        QCOMPARE(f.stored(QStringLiteral("photo_folder_covers")),
                 QStringLiteral(R"({"Family":"/moved/f.jpg","Zoo":"/library/Zoo/z.jpg"})"));
        // The write also takes over what it found stored, so the state knows the moved path from
        // now on.
        QCOMPARE(f.state->albums.folderCovers.value(QStringLiteral("Family")), QStringLiteral("/moved/f.jpg"));
    }

    void failedCoverWriteKeepsTheCovers()
    {
        Fixture f;
        const CofraPhoto zoo = photoIn(QStringLiteral("Zoo"), QStringLiteral("z"));
        f.setPhotos({zoo});
        // The trigger makes an insert of this one key fail, while other settings can still be
        // written. This gives a failed write without touching the disk.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse_covers BEFORE INSERT ON app_settings "
                           "WHEN NEW.setting_key = 'photo_folder_covers' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.landing().setFolderCover(zoo);
        // The cover must not be set in memory, announced or stored when the write fails, so that
        // the page does not show a cover that would be gone after the next load.
        QVERIFY(f.state->albums.folderCovers.isEmpty());
        QVERIFY(messages.isEmpty());
        QVERIFY(!f.stored(QStringLiteral("photo_folder_covers")));
    }

    void coverCandidatesIncludeHiddenPhotosBelowTheFolder()
    {
        Fixture f;
        const CofraPhoto hidden = photoIn(QStringLiteral("Trips/1999"), QStringLiteral("b"));
        // Trips-Old only begins with the same text. If it were matched, its a.jpg would stand
        // first in the result.
        f.setPhotos({photoIn(QStringLiteral("Trips"), QStringLiteral("c")), hidden,
                     photoIn(QStringLiteral("Trips-Old"), QStringLiteral("a"))});
        // A photo hidden as missing can still be picked as a cover, unlike in the folder cards,
        // where it is passed over. The result is in name order, b before c, not in the order of
        // the index.
        f.state->library.hiddenMissingPaths.insert(hidden.filePath);
        QCOMPARE(names(f.landing().coverCandidates({QStringLiteral("Trips"), QStringLiteral("Trips"), 2})),
                 (QStringList{"b.jpg", "c.jpg"}));
    }

    void showFoldersLeavesEveryFilter()
    {
        Fixture f;
        f.setPhotos({photoIn(QStringLiteral("Trips"), QStringLiteral("c"))});
        // From the folder view the button switches to the grid of all photos. Pressed again while
        // photos are shown, it leads back to the folders.
        f.landing().pressModeButton();
        QVERIFY(f.state->view.showAllPhotosGrid);
        QCOMPARE(f.landing().title(), QStringLiteral("ALL PHOTOS"));

        // Each of these alone can keep the page from showing its folders, so the one press has to
        // clear them all: text, query, dashboard filter, source and current folder.
        f.state->selection.searchText = QStringLiteral("pier");
        f.state->selection.searchQuery = QStringLiteral("pier");
        f.state->view.dashboardFilters = {QStringLiteral("No Date")};
        f.state->view.selectedSourceId = 3;
        f.state->view.currentFolder = QStringLiteral("Trips");
        f.landing().pressModeButton();
        QVERIFY(!f.landing().photoMode());
        QVERIFY(f.state->selection.searchText.isEmpty());
        QVERIFY(f.state->selection.searchQuery.isEmpty());
        QVERIFY(f.state->view.dashboardFilters.isEmpty());
        QVERIFY(!f.state->view.selectedSourceId);
        QVERIFY(f.state->view.currentFolder.isEmpty());

        // A folder card opens the folder's photos; "Clear Selected" keeps selection mode.
        f.landing().openFolder({QStringLiteral("Trips"), QStringLiteral("Trips"), 1});
        QCOMPARE(f.landing().title(), QStringLiteral("TRIPS"));
        f.landing().selectAll();
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 1);
        f.landing().clearSelected();
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        // The test does not turn selection mode on itself, so it came with the steps above;
        // clearing the selection empties the paths but leaves the mode on.
        QVERIFY(f.state->view.selectionMode);
    }
};

// No windows are needed here, so the main without a GUI is enough: it creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestPhotoFolders)
#include "tst_photo_folders.moc"
