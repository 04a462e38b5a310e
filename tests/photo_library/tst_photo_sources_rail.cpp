/*
 * Exercises how photo sources are grouped, labelled, filtered, added, refreshed and removed. The
 * table test calls the photo_sources functions directly; the other tests build a Fixture, whose
 * rail and test code work on one PhotosScreenState. The rail's questions go to scripted dialogs
 * that answer before their call returns, and background work goes to an InlineWorkRunner, so the
 * asserts follow an action directly without waiting. Outcomes are read from the state's view and
 * library, from the DatabaseHelper singleton, and from the image files on disk.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/sync_store.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_sources_rail.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QImage>
#include <QTest>

namespace {

// Rows share id 1 unless a test passes another. The source filter stores the id, so a test that
// puts several rows in one library has to number them itself, as railGroupsAndFilter does with 1,
// 2 and 3.
SqlRow sourceRow(const QString &name, const QString &root, const QString &type, qint64 id = 1)
{
    return SqlRow{{QStringLiteral("id"), id},
                  {QStringLiteral("display_name"), name},
                  {QStringLiteral("root_path"), root},
                  {QStringLiteral("source_type"), type}};
}

// Answers the rail's questions as the test says, and remembers them.
class ScriptedDialogs final : public PhotoSourceDialogs {
public:
    // No value means the user cancelled the picker. That is the starting state, so a test must set
    // a folder before an add can succeed.
    std::optional<QString> folder;
    bool removeAnswer = true;
    // A folder question appends one entry, a removal question two: the title, then the text. After
    // a single removal question, index 0 is therefore the title and index 1 the text.
    QStringList asked;
    void chooseFolder(const QString &title, std::function<void(std::optional<QString>)> answer) override
    {
        asked.append(title);
        // The answer is given before this method returns, so whatever the rail does in its
        // callback has begun by the time the test's call comes back.
        answer(folder);
    }
    void confirmRemoval(const QString &title, const QString &text, std::function<void(bool)> answer) override
    {
        asked.append(title);
        asked.append(text);
        answer(removeAnswer);
    }
};

// The rail works on *state and the state on files and a catalog below home. Members are destroyed
// in reverse order, so home has to stay declared before state, and state before rail.
struct Fixture {
    TestHome home;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoSourcesRail> rail;
    QStringList messages;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        // The scans here need no folder watchers and no relocation check (the interfaces'
        // defaults do nothing).
        services.folderWatching = std::make_shared<PhotoFolderWatching>();
        services.identityCheck = std::make_shared<PhotoIdentityCheck>();
        state = std::make_unique<PhotosScreenState>(services);
        rail = std::make_unique<PhotoSourcesRail>(*state, dialogs);
        // The lambda keeps the address of this Fixture, so a Fixture must stay where it was built.
        // The tests hold it as a local variable and do not move it.
        QObject::connect(state.get(), &PhotosScreenState::message,
                         [this](const QString &text) { messages.append(text); });
    }
    // Writes a real 8 by 8 JPEG at a path relative to the test home.
    void writeImage(const QString &relative)
    {
        const QString path = home.path(relative);
        // QImage::save does not create folders, so nested paths such as Outer/Inner/shared.jpg
        // need their parents made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // On a failed save QVERIFY records the failure but returns from this helper alone; the
        // calling test carries on with its next line.
        QVERIFY(image.save(path, "JPG"));
    }
};

// Sorted, so a comparison checks which photos are present and not the order in which the catalog
// or the state lists them.
QStringList pathsOf(const QList<CofraPhoto> &photos)
{
    QStringList paths;
    for (const CofraPhoto &photo : photos)
        paths.append(photo.filePath);
    paths.sort();
    return paths;
}

} // namespace

class TestPhotoSourcesRail : public QObject {
    Q_OBJECT

private slots:
    void groups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("label");
        // The path outweighs the type: local_folder below a OneDrive folder counts as cloud. The
        // generic name "Local Folder" gives way to the last path part, "Pictures".
        QTest::newRow("a OneDrive subfolder") << "Local Folder"
                                              << "C:\\Users\\ann\\OneDrive\\Pictures"
                                              << "local_folder"
                                              << "windows_cloud"
                                              << "Pictures";
        // Counterpart of the row above: with nothing after "OneDrive" in the path, the source
        // stays local.
        QTest::newRow("the OneDrive folder itself") << "Local Folder"
                                                    << "C:\\Users\\ann\\OneDrive"
                                                    << "local_folder"
                                                    << "local"
                                                    << "OneDrive";
        // A lowercase drive letter and forward slashes must be recognised just like the "G:\"
        // spelling.
        QTest::newRow("mapped drive G") << "Photos"
                                        << "g:/Shared/Photos"
                                        << "folder"
                                        << "windows_cloud"
                                        << "Photos";
        QTest::newRow("an import source") << "Google Photos • Selected Imports"
                                          << "/home/ann/Keldmark Veyra/x"
                                          << "folder"
                                          << "imports"
                                          << "Google Photos • Selected Imports";
        // Imports win although the type is google_drive; here the root carries the import folder's
        // name and the display name does not.
        QTest::newRow("import by its path") << "Google Drive"
                                            << "D:\\Google Drive Imports\\2024"
                                            << "google_drive"
                                            << "imports"
                                            << "Google Drive";
        // The root gives no hint of a cloud, so the group has to come from the type or the name.
        QTest::newRow("a brand type") << "iCloud"
                                      << "/mnt/photos"
                                      << "icloud"
                                      << "windows_cloud"
                                      << "iCloud";
        // An empty name gets the fixed label "Photo Source" and not the folder name, unlike "Local
        // Folder". Also unlike OneDrive, the iCloudDrive folder itself already counts as cloud.
        QTest::newRow("iCloud Drive by path") << ""
                                              << "C:\\Users\\ann\\iCloudDrive"
                                              << "folder"
                                              << "windows_cloud"
                                              << "Photo Source";
        // The trailing slash must not produce an empty label.
        QTest::newRow("a plain folder") << "Local Folder"
                                        << "/home/ann/Pictures/"
                                        << "local_folder"
                                        << "local"
                                        << "Pictures";
    }
    void groups()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, type);
        QFETCH(QString, group);
        QFETCH(QString, label);
        const SqlRow row = sourceRow(name, root, type);
        QCOMPARE(photo_sources::groupForSource(row), group);
        QCOMPARE(photo_sources::rowLabel(row), label);
    }

    // Groups keep the catalog's order, hide when empty, and collapse on a tap; a row tap
    // toggles the source filter.
    void railGroupsAndFilter()
    {
        Fixture f;
        // The rows go straight into the state; this test stores nothing in the catalog. The cloud
        // source sits between the two local ones, so grouping has to gather rows that are not
        // neighbours.
        f.state->library.photoSources = {
            sourceRow(QStringLiteral("A"), QStringLiteral("/a"), QStringLiteral("local_folder"), 1),
            sourceRow(QStringLiteral("OneDrive"), QStringLiteral("/o"), QStringLiteral("onedrive"), 2),
            sourceRow(QStringLiteral("B"), QStringLiteral("/b"), QStringLiteral("local_folder"), 3)};
        QList<PhotoSourcesRail::RailGroup> groups = f.rail->railGroups();
        // Two groups and not three: no row is an import, so that group is left out.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].group.header, QStringLiteral("SYNCED / MAPPED CLOUD"));
        QCOMPARE(groups[1].group.header, QStringLiteral("LOCAL STORAGE"));
        QCOMPARE(groups[1].sources.size(), 2);
        QCOMPARE(groups[1].sources[1].text(u"display_name"), QStringLiteral("B"));
        // Groups are toggled by their key, "local", not by the header shown to the user.
        f.rail->toggleGroup(QStringLiteral("local"));
        // The list taken earlier is a snapshot, so railGroups() has to be called again to see the
        // collapse.
        QVERIFY(f.rail->railGroups()[1].collapsed);
        QCOMPARE(f.rail->railGroups()[1].sources.size(), 2); // the count stays

        PhotoViewFields &view = f.state->view;
        // An open folder and a running selection are set up here because choosing a source must
        // clear both.
        view.currentFolder = QStringLiteral("x");
        view.selectionMode = true;
        f.state->selection.selectedPhotoPaths = {QStringLiteral("/a/1.jpg")};
        // The generation counts effective toggles: choosing B gives +1, choosing it again to clear
        // the filter gives +2, and the row without an id must leave it at +2.
        const int generation = view.sourceFilterGeneration;
        f.rail->toggleSourceFilter(f.state->library.photoSources[2]);
        QCOMPARE(view.selectedSourceId, std::optional<qint64>(3));
        QVERIFY(view.showAllPhotosGrid);
        QVERIFY(view.currentFolder.isEmpty());
        QVERIFY(!view.selectionMode);
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QCOMPARE(view.sourceFilterGeneration, generation + 1);
        QVERIFY(f.rail->isActiveFilter(f.state->library.photoSources[2]));
        f.rail->toggleSourceFilter(f.state->library.photoSources[2]);
        QVERIFY(!view.selectedSourceId);
        QVERIFY(!view.showAllPhotosGrid);
        // A row without an id does nothing.
        SqlRow idless = sourceRow(QStringLiteral("C"), QStringLiteral("/c"), QStringLiteral("folder"));
        idless.remove(QStringLiteral("id"));
        f.rail->toggleSourceFilter(idless);
        QCOMPARE(view.sourceFilterGeneration, generation + 2);
    }

    // Adding: the picker's folder is stored, registered and scanned; a cancelled picker adds
    // nothing; the same folder again adds no second source.
    void addFolderSource()
    {
        Fixture f;
        f.writeImage(QStringLiteral("Shared/one.jpg"));
        // The scripted folder is still unset, so this is the cancelled picker: the question is
        // asked, and nothing is stored.
        f.rail->addFolderPhotoSource(QStringLiteral("Choose a local photo folder"), QStringLiteral("Local Folder"),
                                     QStringLiteral("local_folder"));
        QCOMPARE(f.dialogs->asked, QStringList{QStringLiteral("Choose a local photo folder")});
        DatabaseHelper &db = DatabaseHelper::instance();
        QVERIFY(db.photoIndex().getPhotoSources().isEmpty());

        f.dialogs->folder = f.home.path(QStringLiteral("Shared"));
        f.rail->addFolderPhotoSource(QStringLiteral("Choose a OneDrive photo folder"), QStringLiteral("OneDrive"),
                                     QStringLiteral("onedrive"));
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
        // The new source is scanned as part of the add: Shared/one.jpg is in the state without a
        // separate refresh.
        QCOMPARE(f.state->library.indexedPhotos.size(), 1);
        // The Fixture sets no syncRegistration service of its own, so the add is expected to reach
        // the sync store itself.
        QCOMPARE(db.sync().getConnectedSources().size(), 1);
        // The scripted folder is unchanged, so this offers the same root again and the count has
        // to stay at 1.
        f.rail->addFolderPhotoSource(QStringLiteral("Choose a OneDrive photo folder"), QStringLiteral("OneDrive"),
                                     QStringLiteral("onedrive"));
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
    }

    // Removing a source keeps the photos another source still holds (they move to it) and
    // every catalog row; a "no" removes nothing.
    void removeSource()
    {
        Fixture f;
        DatabaseHelper &db = DatabaseHelper::instance();
        // Inner is a source inside Outer, so shared.jpg lies under both roots while only.jpg lies
        // under Outer alone. The two photos must fare differently when Outer goes.
        f.writeImage(QStringLiteral("Outer/Inner/shared.jpg"));
        f.writeImage(QStringLiteral("Outer/only.jpg"));
        const QString outerRoot = f.home.path(QStringLiteral("Outer"));
        const qint64 outer = db.photoIndex().addPhotoSource(QStringLiteral("Outer"), outerRoot,
                                                            QStringLiteral("local_folder"));
        const qint64 inner = db.photoIndex().addPhotoSource(QStringLiteral("Inner"),
                                                            outerRoot + QStringLiteral("/Inner"),
                                                            QStringLiteral("local_folder"));
        // The sources were added through the catalog, so the state has to load them before the
        // scan and before photoSources is read below.
        f.state->load();
        f.state->scanning().scanLibrary(false); // the outer source links both photos first
        // Two and not three: shared.jpg is reached through both sources but is listed once.
        QCOMPARE(f.state->library.indexedPhotos.size(), 2);
        const QString shared = f.home.path(QStringLiteral("Outer/Inner/shared.jpg"));
        const QString only = f.home.path(QStringLiteral("Outer/only.jpg"));
        // A description is saved for the photo that is about to leave the index, so the test can
        // show that it outlives the index row.
        PhotoCatalogMetadata note(only);
        note.description = QStringLiteral("Kept");
        db.photoMetadata().savePhotoCatalogMetadata(note);
        // Gives the sync store an entry for Outer, so the later check for an empty list proves a
        // removal.
        PhotoSourceSyncFoundation().registerPhotoSource(QStringLiteral("Outer"), outerRoot, outer,
                                                        QStringLiteral("local_folder"));
        // A copy, because the removal changes the list this row comes from and the row is used for
        // two calls.
        const SqlRow outerRow = f.state->library.photoSources[0];
        // Outer is also the active filter, so removing it has to clear the filter as well.
        f.state->view.selectedSourceId = outer;

        f.dialogs->removeAnswer = false;
        f.rail->removePhotoSource(outerRow);
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 2);
        QCOMPARE(f.dialogs->asked[0], QStringLiteral("Remove Outer as a photo source?"));
        // The text must end with the root on a line of its own; the wording before it is left
        // open.
        QVERIFY(f.dialogs->asked[1].endsWith(QStringLiteral("Location:\n") + outerRoot));

        f.dialogs->removeAnswer = true;
        f.rail->removePhotoSource(outerRow);
        const SqlRows left = db.photoIndex().getPhotoSources();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().integer(u"id"), inner);
        // Outer's scan had linked shared.jpg first. A count of 1 here shows that the photo was
        // handed over to Inner and not dropped with Outer.
        QCOMPARE(left.first().integer(u"photo_count"), qint64(1));
        QCOMPARE(pathsOf(db.photoIndex().getIndexedPhotos()), QStringList{shared});
        // The state must match the catalog at once, without another load().
        QCOMPARE(pathsOf(f.state->library.indexedPhotos), QStringList{shared});
        QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(only).description, QStringLiteral("Kept"));
        QVERIFY(QFileInfo::exists(only));
        QVERIFY(db.sync().getConnectedSources().isEmpty());
        QVERIFY(!f.state->view.selectedSourceId);
        QVERIFY(!f.state->view.showAllPhotosGrid);
        QCOMPARE(f.messages.last(),
                 QStringLiteral("Outer removed from Keldmark Veyra. Original files were not deleted."));

        // Removing the last source of a photo drops it from the index only.
        f.rail->removePhotoSource(f.state->library.photoSources.first());
        QVERIFY(db.photoIndex().getIndexedPhotos().isEmpty());
        QVERIFY(QFileInfo::exists(shared));
    }

    // A refresh asked for during a scan adds no photo. The test asks again once the flag is clear
    // and does not expect the first request to run late.
    void refreshWaitsForNoScan()
    {
        Fixture f;
        f.writeImage(QStringLiteral("P/a.jpg"));
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 id = db.photoIndex().addPhotoSource(QStringLiteral("P"), f.home.path(QStringLiteral("P")),
                                                         QStringLiteral("local_folder"));
        f.state->library.photoSources = db.photoIndex().getPhotoSources();
        // The flag is set by hand and no scan is running, so nothing else will clear it; the test
        // has to do so itself.
        f.state->scan.scanning = true;
        f.rail->refreshPhotoSource(f.state->library.photoSources.first());
        QVERIFY(f.state->library.indexedPhotos.isEmpty());
        f.state->scan.scanning = false;
        f.rail->refreshPhotoSource(f.state->library.photoSources.first());
        QCOMPARE(f.state->library.indexedPhotos.size(), 1);
        Q_UNUSED(id)
    }

    // A source is not removed while a scan runs, whether the scan started before the
    // question or while it was open.
    void removalWaitsForNoScan()
    {
        Fixture f;
        f.writeImage(QStringLiteral("P/a.jpg"));
        DatabaseHelper &db = DatabaseHelper::instance();
        db.photoIndex().addPhotoSource(QStringLiteral("P"), f.home.path(QStringLiteral("P")),
                                       QStringLiteral("local_folder"));
        f.state->load();
        f.state->scanning().scanLibrary(false);
        QCOMPARE(f.state->library.indexedPhotos.size(), 1);
        const SqlRow row = f.state->library.photoSources.first();

        f.state->scan.scanning = true;
        f.rail->removePhotoSource(row);
        // The refusal comes before the question, so the user is not asked to confirm something
        // that cannot happen yet.
        QVERIFY(f.dialogs->asked.isEmpty());
        QCOMPARE(f.messages.last(), QStringLiteral("Wait for the scan to finish before removing a photo source."));
        f.state->scan.scanning = false;

        auto *state = f.state.get();
        // Starts a "scan" between the question and the yes. The check made before asking has
        // passed by then, so the rail has to look at the flag again when the answer arrives.
        struct StartsAScan final : PhotoSourceDialogs {
            PhotosScreenState *state = nullptr;
            void chooseFolder(const QString &, std::function<void(std::optional<QString>)> answer) override
            {
                answer(std::nullopt);
            }
            void confirmRemoval(const QString &, const QString &, std::function<void(bool)> answer) override
            {
                state->scan.scanning = true;
                answer(true);
            }
        };
        auto dialogs = std::make_shared<StartsAScan>();
        dialogs->state = state;
        // A second rail on the same state and catalog; just the dialogs differ from the Fixture's.
        PhotoSourcesRail rail(*state, dialogs);
        rail.removePhotoSource(row);
        // The yes came too late: both the source and its photo must still be there.
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
        QCOMPARE(db.photoIndex().getIndexedPhotos().size(), 1);
        state->scan.scanning = false;
    }
};

// A QCoreApplication is enough here: QImage can be filled and saved without a display.
QTEST_GUILESS_MAIN(TestPhotoSourcesRail)
#include "tst_photo_sources_rail.moc"
