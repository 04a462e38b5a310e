#include "core/json.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_source_scan.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RecordingPresenter final : PhotoScanDiagnosticPresenter {
    QStringList reports;
    void showScanDiagnostic(const QString &report, std::function<void()> closed) override
    {
        reports.append(report);
        closed();
    }
};

struct RecordingIntake final : PhotoIntake {
    int intakes = 0;
    int faceBacklogs = 0;
    void runAutomaticPhotoIntake(const QList<CofraPhoto> &, const QList<CofraPhoto> &,
                                 std::function<void(std::exception_ptr)> done) override
    {
        ++intakes;
        done(nullptr);
    }
    void runAutomaticFaceBacklog() override { ++faceBacklogs; }
};

// Asks to cancel when the identity check starts, as a user pressing cancel then would.
struct CancellingIdentityCheck final : PhotoIdentityCheck {
    PhotosScreenState *state = nullptr;
    std::optional<int> run(const QList<CofraPhoto> &scanned, const QList<CofraPhoto> &previous, qint64 id,
                           job::Observer &observer) override
    {
        state->scanning().requestCancel();
        return PhotoIdentityCheck::run(scanned, previous, id, observer);
    }
};

QStringList paths(const QList<CofraPhoto> &photos)
{
    QStringList list;
    for (const CofraPhoto &photo : photos)
        list.append(photo.filePath);
    list.sort();
    return list;
}

} // namespace

class TestPhotoLibraryScan : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<FakePhotoScheduler> m_scheduler;
    std::shared_ptr<RecordingPresenter> m_presenter;
    std::shared_ptr<RecordingIntake> m_intake;
    std::unique_ptr<PhotosScreenState> m_state;
    QString m_root;
    qint64 m_sourceId = 0;

    void makeState(std::shared_ptr<PhotoIdentityCheck> identityCheck = {})
    {
        PhotosScreenServices services;
        services.scheduler = m_scheduler;
        services.runner = std::make_shared<InlineWorkRunner>();
        services.diagnostics = m_presenter;
        services.intake = m_intake;
        services.identityCheck = std::move(identityCheck);
        m_state = std::make_unique<PhotosScreenState>(services);
        m_state->load();
    }

    QString file(const QString &relative, const QByteArray &bytes = "image")
    {
        return m_home->writeFile(QStringLiteral("Pictures/") + relative, bytes);
    }

    // Runs one scan of the test source to its end (the runner is inline).
    std::optional<QString> scan(PhotoScanFlags flags = {})
    {
        bool finished = false;
        std::optional<QString> failure;
        m_state->scanning().scanPhotoSource(QStringLiteral("Pictures"), m_root, m_sourceId, flags,
                                            [&](const std::optional<QString> &error) {
                                                finished = true;
                                                failure = error;
                                            });
        [&] { QVERIFY(finished); }();
        return failure;
    }

    QList<CofraPhoto> index() { return DatabaseHelper::instance().photoIndex().getIndexedPhotos(); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<FakePhotoScheduler>();
        m_presenter = std::make_shared<RecordingPresenter>();
        m_intake = std::make_shared<RecordingIntake>();
        m_root = m_home->path(QStringLiteral("Pictures"));
        QDir().mkpath(m_root);
        m_sourceId = DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), m_root,
                                                                            QStringLiteral("local_folder"));
    }
    void cleanup()
    {
        m_state.reset();
        m_home.reset();
    }

    void indexesImagesOfTheTree()
    {
        const QString top = file(QStringLiteral("IMG_0001.JPG"));
        const QString nested = file(QStringLiteral("2001/May/beach.png"), "12345");
        file(QStringLiteral("scan.gif"));
        file(QStringLiteral("2001/notes.txt"));
        file(QStringLiteral("2001/.keldmark_veyra_edit_1700000000000000.jpg")); // the image editor's own
        makeState();
        QVERIFY(!scan());

        const QList<CofraPhoto> photos = index();
        QCOMPARE(paths(photos), (QStringList{nested, top}));
        for (const CofraPhoto &photo : photos) {
            if (photo.filePath == top) {
                QCOMPARE(photo.extension, QStringLiteral(".jpg"));
                QCOMPARE(photo.fileName, QStringLiteral("IMG_0001.JPG"));
                QCOMPARE(photo.relativeFolder, QString());
            } else {
                QCOMPARE(photo.relativeFolder, QStringLiteral("2001/May"));
                QCOMPARE(photo.fileSize, 5);
                QCOMPARE(photo.modifiedMilliseconds, QFileInfo(nested).lastModified().toMSecsSinceEpoch());
            }
        }
        const PhotoScanSummary summary = *m_state->scanning().lastSummary();
        QCOMPARE(summary.entriesSeen, 7); // five files, two folders
        QCOMPARE(summary.filesSeen, 5);
        QCOMPARE(summary.supportedImagesSeen, 2);
        QCOMPARE(summary.imagesIndexed, 2);
        QVERIFY(summary.complete);
        QVERIFY(m_presenter->reports.isEmpty());

        QCOMPARE(m_state->scan.scanStatus, QStringLiteral("Scan complete: 2 images"));
        QVERIFY(!m_state->scan.scanning);
        QCOMPARE(m_state->library.indexedPhotos.size(), 2);
        QCOMPARE(m_state->library.libraryRootPath, std::optional<QString>(m_root));
        QCOMPARE(m_state->catalog.recentlyAddedPaths, (PhotoPathSet{top, nested}));
        QCOMPARE(m_state->library.photoSources.first().integer(u"photo_count"), 2);
        QVERIFY(m_state->library.photoSources.first().integer(u"last_scan_milliseconds") > 0);
        QCOMPARE(m_intake->intakes, 1);
        QCOMPARE(m_intake->faceBacklogs, 1);
    }

    void doesNotFollowLinks()
    {
        QTemporaryDir outside;
        const QString elsewhere = outside.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        QFile image(elsewhere + QStringLiteral("/far.jpg"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("x");
        image.close();
        const QString own = file(QStringLiteral("own.jpg"));
        QVERIFY(QFile::link(elsewhere, m_root + QStringLiteral("/linked")));
        QVERIFY(QFile::link(own, m_root + QStringLiteral("/alias.jpg")));
        makeState();
        QVERIFY(!scan());
        QCOMPARE(paths(index()), QStringList{own});
        QCOMPARE(m_state->scanning().lastSummary()->entriesSeen, 3);
    }

    void deletedPhotoStaysIndexedButHidden()
    {
        const QString kept = file(QStringLiteral("kept.jpg"));
        const QString gone = file(QStringLiteral("trip/gone.jpg"));
        makeState();
        QVERIFY(!scan());
        QVERIFY(QFile::remove(gone));
        QVERIFY(!scan());
        QCOMPARE(paths(index()), (QStringList{kept, gone})); // the row stays
        QCOMPARE(m_state->library.hiddenMissingPaths, PhotoPathSet{gone});
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_gallery_hidden_missing_paths_v1")),
                 std::optional<QString>(json::compactList({gone})));
        // Nothing new: the recently added paths of the first scan stay.
        QCOMPARE(m_state->catalog.recentlyAddedPaths, (PhotoPathSet{kept, gone}));

        file(QStringLiteral("trip/gone.jpg"));
        const QString added = file(QStringLiteral("new.jpg"));
        QVERIFY(!scan());
        QVERIFY(m_state->library.hiddenMissingPaths.isEmpty());
        QCOMPARE(m_state->catalog.recentlyAddedPaths, PhotoPathSet{added});
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_recently_added_paths")),
                 std::optional<QString>(json::compactList({added})));
    }

    // The recently added setting lists the paths each scan added, in the index's order (file
    // name, then path, ASCII case-insensitive), whatever order the folders were listed in.
    void recentlyAddedPathsFollowTheIndexOrder()
    {
        const QString zeta = file(QStringLiteral("zeta.jpg"));
        const QString alpha = file(QStringLiteral("trip/alpha.jpg"));
        const QString upperMid = file(QStringLiteral("Mid.jpg"));
        const QString lowerMid = file(QStringLiteral("trip/mid.jpg"));
        makeState();
        QVERIFY(!scan());
        const auto stored = [] {
            return DatabaseHelper::instance().getSetting(QStringLiteral("photo_recently_added_paths"));
        };
        QCOMPARE(stored(), std::optional<QString>(json::compactList({alpha, upperMid, lowerMid, zeta})));

        const QString beta = file(QStringLiteral("trip/beta.jpg"));
        const QString aardvark = file(QStringLiteral("later/aardvark.jpg"));
        QVERIFY(!scan());
        QCOMPARE(stored(), std::optional<QString>(json::compactList({aardvark, beta})));
        QCOMPARE(m_state->catalog.recentlyAddedPaths, (PhotoPathSet{aardvark, beta}));
    }

    void navigationAfterScan_data()
    {
        QTest::addColumn<bool>("preserve");
        QTest::addColumn<QString>("folder");
        QTest::newRow("back to the top") << false << QString();
        QTest::newRow("preserved") << true << QStringLiteral("2001");
    }
    void navigationAfterScan()
    {
        QFETCH(bool, preserve);
        QFETCH(QString, folder);
        makeState();
        m_state->view.currentFolder = QStringLiteral("2001");
        PhotoScanFlags flags;
        flags.preserveNavigation = preserve;
        flags.runAutomaticIntake = false;
        QVERIFY(!scan(flags));
        QCOMPARE(m_state->view.currentFolder, folder);
        QCOMPARE(m_intake->intakes, 0);
        QCOMPARE(m_intake->faceBacklogs, 1); // the face pass starts without the intake too
        QCOMPARE(m_state->scan.scanStatus, QStringLiteral("Scan complete: 0 images"));
    }

    // Progress redraws only the progress rows, at most every 250 ms; every update still
    // changes the fields and says so through changed().
    void progressRedrawsAFewTimesASecond()
    {
        makeState();
        QList<PhotoRegions> redraws;
        connect(m_state.get(), &PhotosScreenState::regionsChanged, this,
                [&redraws](PhotoRegions regions) { redraws.append(regions); });
        QSignalSpy changes(m_state.get(), &PhotosScreenState::changed);
        for (int i = 0; i < 3; ++i)
            m_state->rebuild(PhotoRegion::Progress);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(redraws, QList<PhotoRegions>{PhotoRegion::Progress});
        m_scheduler->advance(249);
        QCOMPARE(redraws.size(), 1);
        m_scheduler->advance(1); // the last of the burst, once the interval is over
        QCOMPARE(redraws, (QList<PhotoRegions>{PhotoRegion::Progress, PhotoRegion::Progress}));
        m_state->rebuild();
        QCOMPARE(redraws.last(), PhotoRegions(PhotoRegion::All));
    }

    void cancelledScanWritesNothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("reading details") << QStringLiteral("Reading file details");
        QTest::newRow("identity check") << QStringLiteral("identity");
    }
    void cancelledScanWritesNothing()
    {
        QFETCH(QString, when);
        for (int i = 0; i < 60; ++i)
            file(QStringLiteral("roll/%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        auto identity = std::make_shared<CancellingIdentityCheck>();
        makeState(when == u"identity" ? identity : nullptr);
        identity->state = m_state.get();
        m_state->catalog.recentlyAddedPaths = {QStringLiteral("/earlier.jpg")};
        m_state->library.hiddenMissingPaths = {QStringLiteral("/hidden.jpg")};
        connect(m_state.get(), &PhotosScreenState::changed, this, [this, when] {
            if (m_state->scan.scanStatus.startsWith(when))
                m_state->scanning().requestCancel();
        });
        QVERIFY(!scan());
        QCOMPARE(m_state->scan.scanStatus, QStringLiteral("Scan cancelled"));
        QVERIFY(!m_state->scan.scanning);
        QVERIFY(index().isEmpty());
        const SqlRow source = DatabaseHelper::instance().photoIndex().getPhotoSources().first();
        QCOMPARE(source.integer(u"last_scan_milliseconds"), 0);
        QCOMPARE(m_state->catalog.recentlyAddedPaths, PhotoPathSet{QStringLiteral("/earlier.jpg")});
        QCOMPARE(m_state->library.hiddenMissingPaths, PhotoPathSet{QStringLiteral("/hidden.jpg")});
        QVERIFY(!DatabaseHelper::instance().getSetting(QStringLiteral("photo_recently_added_paths")));
        QCOMPARE(m_intake->faceBacklogs, 0);
    }

    // A name that is not valid UTF-8 cannot be opened again by name: the scan reports it and
    // indexes the rest, and the scan still counts as whole, so a deleted photo is hidden.
    void invalidFileNameIsReportedNotLost()
    {
        const QString kept = file(QStringLiteral("kept.jpg"));
        const QString gone = file(QStringLiteral("gone.jpg"));
        makeState();
        QVERIFY(!scan());
        QVERIFY(QFile::remove(gone));
        const QByteArray badName = QFile::encodeName(m_root) + "/bad\xff\xfe.jpg";
        const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);

        QVERIFY(!scan());
        ::unlink(badName.constData());
        QCOMPARE(paths(index()), (QStringList{gone, kept}));
        QCOMPARE(m_state->library.hiddenMissingPaths, PhotoPathSet{gone});
        const PhotoScanSummary summary = *m_state->scanning().lastSummary();
        QVERIFY(summary.complete);
        QCOMPARE(summary.supportedImagesSeen, 2);
        QCOMPARE(summary.imagesIndexed, 1);
        QCOMPARE(summary.errors.size(), 1);
        QVERIFY(summary.errors.first().contains(u"not valid"));
        QCOMPARE(m_presenter->reports.size(), 1);
        const QStringList report = m_presenter->reports.first().split(u'\n');
        QCOMPARE(report.mid(0, 7),
                 (QStringList{QStringLiteral("Folder: ") + m_root, QStringLiteral("Entries seen: 2"),
                              QStringLiteral("Files seen: 2"), QStringLiteral("Supported images seen: 2"),
                              QStringLiteral("Images indexed: 1"), QString(),
                              QStringLiteral("Names that could not be read:")}));
        QCOMPARE(report.size(), 8);
    }

    // A source whose folder is gone is reported once the library scan is through; its
    // photos stay indexed and the other sources are scanned.
    void missingSourceFolderKeepsItsPhotos()
    {
        const QString old = m_home->writeFile(QStringLiteral("Old/a.jpg"), "x");
        const qint64 oldId = DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Old Drive"),
                                                                                    m_home->path(QStringLiteral("Old")),
                                                                                    QStringLiteral("local_folder"));
        const QString fresh = file(QStringLiteral("b.jpg"));
        makeState();
        bool done = false;
        m_state->scanning().scanLibrary(false, [&] { done = true; });
        QVERIFY(done);
        QCOMPARE(paths(index()), (QStringList{old, fresh}));
        QVERIFY(oldId > 0);

        QVERIFY(QDir(m_home->path(QStringLiteral("Old"))).removeRecursively());
        done = false;
        m_state->scanning().scanLibrary(false, [&] { done = true; });
        QVERIFY(done);
        QCOMPARE(paths(index()), (QStringList{old, fresh}));
        QCOMPARE(m_state->library.libraryError,
                 std::optional<QString>(QStringLiteral("Old Drive folder could not be found.")));
        QCOMPARE(m_state->scan.scanStatus, QStringLiteral("Scan complete: 1 images"));
    }

    // The overlapped reads of a slow drive give the same photos, in the same order.
    void concurrentDetailReadsAgree()
    {
        for (int i = 0; i < 150; ++i)
            file(QStringLiteral("%1/%2.jpg").arg(i % 7).arg(i), QByteArray(i, 'x'));
        PhotoSourceScanOptions options;
        options.rootPath = m_root;
        const PhotoSourceScanResult plain = photo_scan::scanPhotoSourceFiles(options, job::silentObserver());
        options.concurrentDetails = true;
        const PhotoSourceScanResult overlapped = photo_scan::scanPhotoSourceFiles(options, job::silentObserver());
        QCOMPARE(plain.photos.size(), 150);
        QCOMPARE(overlapped.photos, plain.photos);
    }

    // The scan gives its photos in the order of their full paths, the order of the catalog's
    // path index, whatever order the file system lists them in: a folder stands where its
    // name followed by the separator would (the photos of "b" after "b.jpg", before "b0.jpg").
    void photosComeInTheOrderOfTheirPaths()
    {
        for (const char *name : {"b.jpg", "b/x.jpg", "b/a/q.jpg", "b-c.jpg", "b0.jpg", "B.jpg", "a/z/y.jpg",
                                 "\xc3\xa9.jpg", "ab.jpg", "a.jpg"})
            file(QString::fromUtf8(name));
        PhotoSourceScanOptions options;
        options.rootPath = m_root;
        const PhotoSourceScanResult result = photo_scan::scanPhotoSourceFiles(options, job::silentObserver());
        QStringList listed;
        for (const CofraPhoto &photo : result.photos)
            listed.append(photo.filePath);
        QCOMPARE(listed.size(), 10);

        makeState();
        QVERIFY(!scan());
        QStringList indexed;
        for (const SqlRow &row : DatabaseHelper::instance().rawQuery(
                 QStringLiteral("SELECT file_path FROM indexed_photos ORDER BY file_path")))
            indexed.append(row.text(u"file_path"));
        QCOMPARE(listed, indexed);
    }

    // A source that holds the program's own image folders (the metadata backups, the face
    // thumbnails; here the whole Documents folder is the source) does not index them.
    void programImageFoldersAreSkipped()
    {
        const QString documents = StandardFolders::documents();
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QStringList own;
        for (const QString &folder : photo_scan::programImageFolders()) {
            QVERIFY(QDir().mkpath(folder));
            own.append(folder + QStringLiteral("/copy.jpg"));
            QVERIFY(image.save(own.last(), "JPG"));
            QVERIFY(folder.startsWith(documents + u'/'));
        }
        const QString photo = documents + QStringLiteral("/Keldmark Veyra/beach.jpg");
        QVERIFY(image.save(photo, "JPG"));
        PhotoSourceScanOptions options;
        options.rootPath = documents;
        const PhotoSourceScanResult result = photo_scan::scanPhotoSourceFiles(options, job::silentObserver());
        QCOMPARE(result.photos.size(), 1);
        QCOMPARE(result.photos.first().filePath, photo);
        QVERIFY(result.complete());
        for (const QString &path : own)
            QVERIFY(photo_scan::isInsideProgramImageFolder(path));
        QVERIFY(!photo_scan::isInsideProgramImageFolder(photo));
    }

    // The listing goes on past a folder it may not read, and says which one it skipped.
    void unreadableFolderIsReported()
    {
        QTemporaryDir tree;
        auto mode = [](const QString &path, mode_t bits) {
            return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
        };
        QVERIFY(mode(tree.path(), 0755));
        QDir(tree.path()).mkpath(QStringLiteral("locked"));
        QDir(tree.path()).mkpath(QStringLiteral("open"));
        for (const char *name : {"locked/a.jpg", "open/b.jpg"}) {
            QFile f(tree.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(mode(f.fileName(), 0644));
        }
        QVERIFY(mode(tree.filePath(QStringLiteral("open")), 0755));
        QVERIFY(mode(tree.filePath(QStringLiteral("locked")), 0));

        // Root reads every folder; the listing then runs as nobody.
        const bool dropped = ::geteuid() == 0;
        if (dropped)
            QVERIFY(::seteuid(65534) == 0);
        PhotoSourceScanOptions options;
        options.rootPath = tree.path();
        const PhotoSourceScanResult result = photo_scan::scanPhotoSourceFiles(options, job::silentObserver());
        if (dropped)
            QVERIFY(::seteuid(0) == 0);
        ::chmod(QFile::encodeName(tree.filePath(QStringLiteral("locked"))).constData(), 0755);

        QVERIFY2(result.photos.size() == 1, qPrintable(result.errors.join(u'\n')));
        QCOMPARE(result.photos.first().filePath, tree.filePath(QStringLiteral("open/b.jpg")));
        QCOMPARE(result.errors.size(), 1);
        QVERIFY(result.errors.first().startsWith(tree.filePath(QStringLiteral("locked")) + QStringLiteral(": ")));
        QCOMPARE(result.report.failed(), 1);
        QVERIFY(!result.complete());
    }
};

QTEST_GUILESS_MAIN(TestPhotoLibraryScan)
#include "tst_photo_library_scan.moc"
