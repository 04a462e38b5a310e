/*
 * Drives DriveFolderBrowserState through its public calls against one small fixed Drive listing
 * and compares the texts, rows and flags it reports. The listing is built so that a folder has two
 * parents and some trees hang outside the root, which is where navigation and photo counting can
 * go wrong. Each test makes a TestHome first and then the state object, so preferences and the
 * database belong to that test and outlive the state. Selection loading and imports finish later
 * through the event loop, so those tests wait before they check results.
 */
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "screens/cloud_imports/drive_folder_browser_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

namespace {

GoogleDriveItem item(const QString &id, const QString &name, const QStringList &parents, const QString &mime)
{
    GoogleDriveItem result;
    result.id = id;
    result.name = name;
    result.parents = parents;
    result.mimeType = mime;
    return result;
}

const QString kFolder = QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);

// My Drive with a folder that two folders share, and two trees outside it.
GoogleDriveBrowseResult listing()
{
    GoogleDriveBrowseResult result;
    result.rootFolderId = QStringLiteral("root");
    result.items = {item("trips", "Trips", {"root"}, kFolder),
                    item("family", "family", {"root"}, kFolder),
                    item("shared", "Shared", {"trips", "family"}, kFolder),
                    item("s1", "beach.jpg", {"shared"}, "image/jpeg"),
                    item("s2", "IMG_002.HEIC", {"shared"}, ""),
                    item("t1", "img_001.jpg", {"trips"}, "image/jpeg"),
                    item("t2", "notes.txt", {"trips"}, "text/plain"),
                    item("r1", "Zeta.png", {"root"}, "image/png"),
                    item("laptop", "My Laptop", {}, kFolder),
                    item("lap1", "a.jpg", {"laptop"}, "image/jpeg"),
                    item("lapsub", "Pictures", {"laptop"}, kFolder),
                    item("orphan", "Old PC", {"gone-parent"}, kFolder)};
    return result;
}

// Reads the rows in the order the state gives them, so comparisons with this list check sorting as
// well as filtering.
QStringList names(const DriveFolderBrowserState &state)
{
    QStringList result;
    for (const GoogleDriveItem *row : state.visibleRows())
        result << row->name;
    return result;
}

} // namespace

class TestCloudImportsState : public QObject {
    Q_OBJECT

private slots:
    void rowsAndLocation();
    void computersView_data();
    void computersView();
    void photoCountsOncePerListing();
    void selectionSavedSorted();
    void importRegistersOneSource();
};

void TestCloudImportsState::rowsAndLocation()
{
    TestHome home;
    DriveFolderBrowserState state(listing());
    // Folders come before files and letter case is ignored: "family" precedes "Trips", although a
    // plain character comparison would put the capital T first.
    QCOMPARE(names(state), (QStringList{"family", "Trips", "Zeta.png"}));
    QCOMPARE(state.locationText(), QStringLiteral("My Drive"));
    QCOMPARE(state.cloudItemsText(), QStringLiteral("12 cloud items"));
    state.openFolder("trips");
    QCOMPARE(names(state), (QStringList{"Shared", "img_001.jpg", "notes.txt"}));
    QCOMPARE(state.locationText(), QStringLiteral("My Drive / Trips"));
    // The filter ignores case and looks only at the open folder: "IMG" finds img_001.jpg in Trips,
    // but not IMG_002.HEIC one level down in Shared.
    state.setFilter("IMG");
    QCOMPARE(names(state), QStringList{"img_001.jpg"});
    QCOMPARE(state.visibleItemsText(), QStringLiteral("1 items"));
    state.openFolder("shared");
    QCOMPARE(state.filter(), QString());
    QCOMPARE(state.locationText(), QStringLiteral("My Drive / Trips / Shared"));
    state.setFilter("zzz");
    QVERIFY(state.visibleRows().isEmpty());
    state.back();
    QCOMPARE(state.filter(), QString());
    // The path holds folder ids without the root, so one step back from Trips / Shared leaves just
    // "trips".
    QCOMPARE(state.path(), QStringList{"trips"});
    QCOMPARE(DriveFolderBrowserState::rowSubtitle(state, *state.visibleRows().at(2)), QStringLiteral("text/plain"));
}

void TestCloudImportsState::computersView_data()
{
    QTest::addColumn<bool>("outsideTrees");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("trees outside My Drive") << true << QStringList{"My Laptop", "Old PC"};
    QTest::newRow("everything under My Drive") << false << QStringList{};
}

void TestCloudImportsState::computersView()
{
    QFETCH(bool, outsideTrees);
    QFETCH(QStringList, expected);
    TestHome home;
    GoogleDriveBrowseResult drive = listing();
    // The first eight items all hang below "root"; cutting there drops the laptop tree and the
    // orphan.
    if (!outsideTrees)
        drive.items = drive.items.mid(0, 8);
    DriveFolderBrowserState state(drive);
    state.openFolder("trips");
    // Switching views while Trips is open must also drop the path, or the new view would start
    // inside a folder that is not part of it. "Old PC" belongs here because its parent id is not
    // in the listing, while "Pictures" stays hidden below "My Laptop".
    state.setComputersView(true);
    QVERIFY(state.path().isEmpty());
    QCOMPARE(state.locationText(), QStringLiteral("Computers / Backups"));
    QCOMPARE(names(state), expected);
    if (outsideTrees) {
        state.openFolder("laptop");
        QCOMPARE(state.locationText(), QStringLiteral("Computers / My Laptop"));
    }
}

void TestCloudImportsState::photoCountsOncePerListing()
{
    TestHome home;
    DriveFolderBrowserState state(listing());
    // The shared folder lies under both Trips and family, yet counts once in each.
    QCOMPARE(state.photoCount("trips"), 3);
    QCOMPARE(state.photoCount("family"), 2);
    // Root has img_001.jpg, Zeta.png and the two pictures in Shared, so 4. Adding the subtotals of
    // Trips (3) and family (2) to Zeta.png would give 6, so totals can't be summed from child
    // folders.
    QCOMPARE(state.photoCount("root"), 4); // the shared folder once, under both of its parents
    QCOMPARE(DriveFolderBrowserState::rowSubtitle(state, *state.visibleRows().at(1)),
             QStringLiteral("3 photos inside (including subfolders)"));
    // Taken after the first counts are done; the same number at the end proves that later
    // subtitles came from stored results.
    const int walks = state.photoCountWalksForTesting();
    // Redraws, filters and trips back and forth count nothing again.
    for (int redraw = 0; redraw < 5; ++redraw) {
        for (const GoogleDriveItem *row : state.visibleRows())
            DriveFolderBrowserState::rowSubtitle(state, *row);
        state.setFilter(redraw % 2 ? "a" : QString());
    }
    state.openFolder("trips");
    state.back();
    for (const GoogleDriveItem *row : state.visibleRows())
        DriveFolderBrowserState::rowSubtitle(state, *row);
    QCOMPARE(state.photoCountWalksForTesting(), walks);
}

void TestCloudImportsState::selectionSavedSorted()
{
    TestHome home;
    PreferencesStore::instance().setStringList(QString::fromLatin1(DriveFolderBrowserState::kSelectionKey),
                                               {"gone-folder"});
    DriveFolderBrowserState state(listing());
    QSignalSpy changed(&state, &DriveFolderBrowserState::changed);
    // A new state reports loading until loadSelection() has finished, and saving stays blocked
    // meanwhile so that an unread selection can't be overwritten.
    QVERIFY(state.loading());
    QVERIFY(!state.canSave());
    state.loadSelection();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 5000));
    QVERIFY(state.canSave());
    QVERIFY(state.canImport()); // an id from an earlier listing counts, too
    QCOMPARE(state.selectionText(), QStringLiteral("1 folders selected • Originals remain in Google Drive."));
    state.setSelected("gone-folder", false);
    QVERIFY(!state.canImport());
    state.setSelected("b", true);
    state.setSelected("a", true);
    // "b" was selected before "a", so this result shows that saving sorts the ids.
    QCOMPARE(state.saveSelection(), (QStringList{"a", "b"}));
    PreferencesStore::resetInstanceForTesting();
    QCOMPARE(PreferencesStore::instance().getStringList(QString::fromLatin1(DriveFolderBrowserState::kSelectionKey)),
             (QStringList{"a", "b"}));
}

void TestCloudImportsState::importRegistersOneSource()
{
    TestHome home;
    const QString folder = home.path("Documents/Keldmark Veyra/Google Drive Imports");
    DriveFolderBrowserState state(listing());
    state.loadSelection();
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }, 5000));
    state.setSelected("trips", true);
    state.setSelected("family", true);
    QStringList walked;
    int runs = 0;
    // The lambda stands in for the real import and writes to local variables by reference, so they
    // are read only after importFinished has arrived.
    state.setImporterForTesting([&](const DriveImportOptions &options, job::Observer &observer) {
        walked = options.folderIds;
        observer.progress({0, 1, QStringLiteral("Downloading"), QStringLiteral("Downloading 1 of 1: a.jpg")});
        DriveImportResult result;
        // The second run names the folder in other letter case: still the same source.
        result.folder = runs++ == 0 ? folder : folder.toUpper();
        result.imported = 1;
        return result;
    });
    QSignalSpy finished(&state, &DriveFolderBrowserState::importFinished);
    for (int run = 0; run < 2; ++run) {
        state.startImport();
        // No events are handled between startImport() and this check, so the flag has to be set by
        // the call itself.
        QVERIFY(state.importing());
        QVERIFY(!state.canImport());
        QVERIFY(finished.wait(10000));
        QVERIFY(!state.importing());
    }
    // The importer gets the folders in the order they were selected; sorted ids would put "family"
    // first.
    QCOMPARE(walked, (QStringList{"trips", "family"}));
    const SqlRows sources = DatabaseHelper::instance().photoIndex().getPhotoSources();
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.at(0).text(u"display_name"), QStringLiteral("Google Drive • Selected Imports"));
    QCOMPARE(sources.at(0).text(u"source_type"), QStringLiteral("folder"));
}

// The state needs an event loop for its waits but no widgets, so a main without a GUI application
// is enough.
QTEST_GUILESS_MAIN(TestCloudImportsState)
#include "tst_cloud_imports_state.moc"
