// Kill tests of the two photo trashes: a child process moves photos into a trash and is
// killed with SIGKILL at a random point; the test then opens the trash again as the next
// start would and checks that no file lost the place it came from.

#include "core/durable_file.h"
#include "core/file_moves.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "duplicates/photo_duplicate_merge.h"
#include "support/kill_seed.h"
#include "support/test_home.h"
#include "trash/photo_trash_moves.h"
#include "trash/photo_trash_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The parent and the child are the same program, so both count the same photos, and an index from
// 0 to 199 names the same file in each.
constexpr int kPhotos = 200;
// Kills per volume layout: 20 in all for each kill test.
constexpr int kRuns = 10;

// A file that cannot be opened reads as empty bytes. Since photoBytes() never returns an empty
// array, a missing file fails the comparisons below like a damaged one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Content that depends only on i, so it can be made again for a check without keeping it. Every
// photo has its own length: for i = 3 the body is 16387 bytes and the prefix "3:" adds 2, 16389 in
// all. A photo swapped for another therefore shows up as well as a shortened one.
QByteArray photoBytes(int i)
{
    QByteArray bytes(16 * 1024 + i, Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k)
        bytes[k] = char((k * 31 + i * 7) & 0xff);
    bytes.prepend(QByteArray::number(i) + ':');
    return bytes;
}

// The size is read from disk, so the file has to be written and closed before this is called if
// fileSize matters. The path takes native separators because it is later compared as a string with
// index rows and trash entries.
CofraPhoto photoAt(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = QDir::toNativeSeparators(path);
    photo.fileName = QFileInfo(path).fileName();
    photo.extension = QStringLiteral(".jpg");
    photo.fileSize = QFileInfo(path).size();
    return photo;
}

// The number is padded to three digits: i = 7 gives Keep/photo-007.jpg.
QString keepPath(const QString &library, int i)
{
    return QDir(library).filePath(QStringLiteral("Keep/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
}

// Same file name as in keepPath(), only the folder differs; mergeRun() relies on this to get from
// a restored copy to its keeper.
QString copyPath(const QString &library, int i)
{
    return QDir(library).filePath(QStringLiteral("Copies/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
}

// The child: opens the catalog of the home at root and runs the moves until it is killed.
int runChild(const QString &mode, const QString &root, const QString &library)
{
    durable_file::setFlushToDisk(false); // a kill, not a power cut: the system keeps what was written
    // The root comes from the parent's TestHome and is set before anything opens the catalog, so
    // the child works on the photos the parent has indexed.
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(QDir(root).filePath(QStringLiteral("databases"))));
    DatabaseHelper &db = DatabaseHelper::instance();
    // Reading the index before the ready line keeps the opening of the catalog out of the time the
    // parent measures. This holds for the merge mode too, which builds its paths itself and does
    // not need the list.
    const QList<CofraPhoto> indexed = PhotoIndexStore(db).getIndexedPhotos();
    std::fputs("ready\n", stdout);
    // Standard output is a pipe here and so is buffered; without the flush the parent would not
    // see the line until the child ended, and the kill would come too late.
    std::fflush(stdout);
    if (mode == QStringLiteral("photo")) {
        QList<PhotoTrashRequest> requests;
        for (const CofraPhoto &photo : indexed)
            requests.append({photo.filePath, photo.fileName});
        // All photos go in with one call, so the kill lands somewhere inside a single batch.
        PhotoTrashStore(PhotoTrashStore::Kind::Photo, {}, &db).moveIntoTrash(requests);
        return 0;
    }
    // Merge & Keep of every group, one after another, as the bulk cleanup runs it.
    PhotoMetadataStore records(db);
    for (int i = 0; i < kPhotos; ++i) {
        const CofraPhoto keep = photoAt(keepPath(library, i));
        const CofraPhoto remove = photoAt(copyPath(library, i));
        const PhotoCatalogMetadata kept = records.getPhotoCatalogMetadata(keep.filePath);
        const PhotoCatalogMetadata removed = records.getPhotoCatalogMetadata(remove.filePath);
        const PhotoCatalogMetadata merged = photo_duplicate_merge::mergedDuplicateMetadata(keep.filePath, kept,
                                                                                           removed);
        // The merged record is saved before the copy moves. A kill between the two steps leaves
        // the copy in place with its tags already on the keeper, which loses nothing; the other
        // order could leave a trashed copy whose tags never reached the keeper.
        photo_duplicate_merge::saveMergedRecord(db, merged, photo_duplicate_merge::changedFields(kept, merged));
        PhotoTrashMoves::movePhotoFileToDuplicateTrash(remove);
    }
    return 0;
}

// A library folder on another file system than the trash where this machine has one (the
// moves then copy), else beside it.
std::unique_ptr<QTemporaryDir> libraryFolder(const TestHome &home, bool otherVolume)
{
    // The device is compared because /dev/shm may exist and still be on the same file system as
    // the home, in which case moves would not have to copy.
    if (otherVolume && QFileInfo(QStringLiteral("/dev/shm")).isDir()
        && QStorageInfo(QStringLiteral("/dev/shm")).device() != QStorageInfo(home.root()).device()) {
        auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/kv-trash-kill-XXXXXX"));
        if (folder->isValid())
            return folder;
    }
    return std::make_unique<QTemporaryDir>(home.path(QStringLiteral("Library-XXXXXX")));
}

// Starts the child, waits for it to have opened the catalog, kills it after delay.
// Answers how long it ran to its own end when delay is negative.
qint64 runAndKill(const QString &mode, const TestHome &home, const QString &library, qint64 delayMicros)
{
    QProcess child;
    // Warnings of the child show up in the test's own output, while its standard output stays
    // readable for the ready line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, home.root(), library});
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        return -1;
    // The clock starts after the ready line, so both the measured time and the delay count from
    // the start of the moves, not from the start of the process.
    QElapsedTimer timer;
    timer.start();
    if (delayMicros < 0) {
        child.waitForFinished(120000);
        return timer.nsecsElapsed() / 1000;
    }
    // The delay may be longer than the child needs. The kill then finds nothing left to stop, and
    // the checks run on a finished trash.
    QThread::usleep(quint64(delayMicros));
    child.kill(); // SIGKILL
    // The child must be gone before the caller opens the same catalog and trash.
    child.waitForFinished(30000);
    return timer.nsecsElapsed() / 1000;
}

// The home's catalog closed so that the child has it alone; reopened on the next use.
void letGoOfTheCatalog()
{
    // Both runs call this after their last write to the catalog and before the child starts.
    DatabaseHelper::instance().resetForTesting();
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
}

} // namespace

// Each run builds a fresh home and library, starts the child, then checks what it left. The runs
// return a value, so they cannot use QVERIFY, which returns nothing; they warn and answer -1
// instead, and killAtRandom() turns that into a test failure. No state passes from one run to the
// next.
class TestTrashKill : public QObject {
    Q_OBJECT

private:
    // One run of the Photo Trash: 200 indexed photos, killed after delay (or run to its end).
    qint64 photoTrashRun(qint64 delayMicros, bool otherVolume)
    {
        TestHome home;
        // Declared after home, so the library is removed before the home that may contain it.
        const auto folder = libraryFolder(home, otherVolume);
        const QString library = folder->path();
        QList<CofraPhoto> photos;
        QHash<QString, QByteArray> bytesByPath;
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = keepPath(library, i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return -1;
            file.write(photoBytes(i));
            // Closed before photoAt() looks at the file, so that buffered bytes are on disk and
            // counted in its size.
            file.close();
            photos.append(photoAt(path));
            // Keyed by the path as photoAt() writes it, the form the index rows and the trash
            // entries are compared in.
            bytesByPath.insert(photos.last().filePath, photoBytes(i));
        }
        PhotoIndexStore index(DatabaseHelper::instance());
        index.replaceIndexedPhotosForSource(photos, index.addPhotoSource(QStringLiteral("Local Folder"), library,
                                                                         QStringLiteral("local_folder")));
        letGoOfTheCatalog();
        const qint64 ran = runAndKill(QStringLiteral("photo"), home, library, delayMicros);
        if (ran < 0)
            return -1;

        // The next start: the trash settles what the child left and lists every moved photo
        // with the place it came from.
        DatabaseHelper &db = DatabaseHelper::instance();
        const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo, {}, &db);
        const PhotoTrashEntries entries = trash.entries();
        QHash<QString, PhotoTrashEntry> byOriginal;
        for (const PhotoTrashEntry &entry : entries) {
            if (entry.originalPath.isEmpty() || !bytesByPath.contains(entry.originalPath)) {
                qWarning() << "listed without its original path:" << entry.trashPath << entry.originalPath;
                return -1;
            }
            // Where a move is a copy to another volume, a kill can leave half a file; such a file
            // must not be listed as a trashed photo.
            if (readAll(entry.trashPath) != bytesByPath.value(entry.originalPath)) {
                qWarning() << "listed file is not whole:" << entry.trashPath;
                return -1;
            }
            byOriginal.insert(entry.originalPath, entry);
        }
        for (auto it = bytesByPath.cbegin(); it != bytesByPath.cend(); ++it) {
            const bool inPlace = QFileInfo(it.key()).isFile();
            // Equal values are the two bad cases: true and true means the photo is in both places,
            // false and false means it is in neither.
            if (inPlace == byOriginal.contains(it.key())) {
                qWarning() << "photo both or neither in place and in the trash:" << it.key();
                return -1;
            }
        }
        // No index row for a file that is not where the row says.
        for (const CofraPhoto &photo : PhotoIndexStore(db).getIndexedPhotos()) {
            if (!QFileInfo(photo.filePath).isFile()) {
                qWarning() << "index row of a moved photo:" << photo.filePath;
                return -1;
            }
        }
        for (const PhotoTrashEntry &entry : std::as_const(byOriginal)) {
            // restore() answers the path the file ended up at, so a photo brought back under
            // another name or folder fails here too.
            const QString restored = trash.restore(entry);
            if (restored != entry.originalPath || readAll(restored) != bytesByPath.value(entry.originalPath)) {
                qWarning() << "restore did not bring back" << entry.originalPath << "but" << restored;
                return -1;
            }
        }
        // byOriginal holds one entry for each original path. A second entry for the same photo was
        // not restored above and would still be listed here.
        if (!trash.entries().isEmpty())
            return -1;
        return ran;
    }

    // One run of Merge & Keep over 200 byte-copy groups.
    qint64 mergeRun(qint64 delayMicros, bool otherVolume)
    {
        TestHome home;
        const auto folder = libraryFolder(home, otherVolume);
        const QString library = folder->path();
        QList<CofraPhoto> photos;
        QList<PhotoCatalogMetadata> records;
        for (int i = 0; i < kPhotos; ++i) {
            // Both files get the same bytes, which makes each pair a group of duplicates.
            for (const QString &path : {keepPath(library, i), copyPath(library, i)}) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    return -1;
                file.write(photoBytes(i));
                file.close();
                photos.append(photoAt(path));
            }
            PhotoCatalogMetadata copy(photoAt(copyPath(library, i)).filePath);
            // Only the copies get a record, each with a tag of its own. If copy-7 is later found
            // on keeper 7, it can only have come through the merge.
            copy.tags = QStringList{QStringLiteral("copy-%1").arg(i)};
            records.append(copy);
        }
        DatabaseHelper &db = DatabaseHelper::instance();
        PhotoIndexStore index(db);
        index.replaceIndexedPhotosForSource(photos, index.addPhotoSource(QStringLiteral("Local Folder"), library,
                                                                         QStringLiteral("local_folder")));
        PhotoMetadataStore(db).savePhotoCatalogMetadataBatch(records);
        letGoOfTheCatalog();
        const qint64 ran = runAndKill(QStringLiteral("merge"), home, library, delayMicros);
        if (ran < 0)
            return -1;

        const PhotoTrashStore trash(PhotoTrashStore::Kind::Duplicate);
        const PhotoTrashEntries entries = trash.entries();
        QHash<QString, PhotoTrashEntry> byOriginal;
        for (const PhotoTrashEntry &entry : entries) {
            if (entry.originalPath.isEmpty()) {
                qWarning() << "listed without its original path:" << entry.trashPath;
                return -1;
            }
            byOriginal.insert(entry.originalPath, entry);
        }
        // Every file in the trash folder is listed.
        for (const QString &name : QDir(trash.directory()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            // The manifest is the trash's own file and not a photo. Hidden and system files are
            // looked at as well, so a leftover with such a name also counts as unlisted.
            if (name == QStringLiteral("duplicate_trash_manifest.json"))
                continue;
            const QString path = QDir::toNativeSeparators(QDir(trash.directory()).filePath(name));
            bool listed = false;
            for (const PhotoTrashEntry &entry : entries)
                listed = listed || entry.trashPath == path;
            if (!listed) {
                qWarning() << "file in the Duplicate Trash without an entry:" << path;
                return -1;
            }
        }
        // db is still the helper used before the child ran; it opens the catalog again on this use
        // and so reads what the child committed.
        PhotoMetadataStore stored(db);
        for (int i = 0; i < kPhotos; ++i) {
            const QString copy = photoAt(copyPath(library, i)).filePath;
            const bool inPlace = QFileInfo(copy).isFile();
            if (inPlace == byOriginal.contains(copy)) {
                qWarning() << "copy both or neither in place and in the trash:" << copy;
                return -1;
            }
            // A copy still in place may or may not have been merged already, as the kill can fall
            // on either side of the save; both are accepted.
            if (inPlace)
                continue;
            if (readAll(byOriginal.value(copy).trashPath) != photoBytes(i)) {
                qWarning() << "trashed copy is not whole:" << copy;
                return -1;
            }
            // The merge was committed before the copy moved.
            const PhotoCatalogMetadata keeper = stored.getPhotoCatalogMetadata(photoAt(keepPath(library, i)).filePath);
            if (!keeper.tags.contains(QStringLiteral("copy-%1").arg(i))) {
                qWarning() << "copy moved without its merge:" << copy;
                return -1;
            }
        }
        for (const PhotoTrashEntry &entry : std::as_const(byOriginal)) {
            const QString restored = trash.restore(entry);
            // Copies/photo-007.jpg becomes Keep/photo-007.jpg. The keeper never moves in this
            // test, so it serves as the reference for the restored bytes.
            const QString keeper = QString(restored).replace(QStringLiteral("Copies"), QStringLiteral("Keep"));
            if (restored != entry.originalPath || !file_moves::sameBytes(restored, keeper)) {
                qWarning() << "restore did not bring back" << entry.originalPath;
                return -1;
            }
        }
        return ran;
    }

    // One run to its end to time it, then kRuns runs killed at random points within that time.
    void killAtRandom(const std::function<qint64(qint64 delayMicros)> &run)
    {
        // A failure names the seed and the delay. The same seed draws the same fractions again,
        // but the delays scale with the time measured anew below.
        const quint32 seed = kill_seed::seed();
        QRandomGenerator points(seed);
        const qint64 whole = run(-1);
        QVERIFY(whole > 0);
        for (int i = 0; i < kRuns; ++i) {
            // The range goes a tenth past the measured time so that late moves and a finished
            // child are hit too: with whole = 400000 the delay lies between 0 and 440000
            // microseconds.
            const qint64 delay = qint64(points.bounded(double(whole) * 1.1));
            QVERIFY2(run(delay) >= 0,
                     qPrintable(QStringLiteral("killed after %1 us (KV_KILL_SEED=%2)").arg(delay).arg(seed)));
        }
    }

private slots:
    // Qt Test pairs this with the test of the same name and runs that once per row, so each row
    // costs one timing run and kRuns killed ones.
    void photoTrashMovesSurviveAKill_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("same volume") << false;
        QTest::newRow("another volume") << true;
    }
    void photoTrashMovesSurviveAKill()
    {
        QFETCH(bool, otherVolume);
        killAtRandom([this, otherVolume](qint64 delay) { return photoTrashRun(delay, otherVolume); });
    }

    void mergeAndKeepSurvivesAKill_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("same volume") << false;
        QTest::newRow("another volume") << true;
    }
    void mergeAndKeepSurvivesAKill()
    {
        QFETCH(bool, otherVolume);
        killAtRandom([this, otherVolume](qint64 delay) { return mergeRun(delay, otherVolume); });
    }
};

int main(int argc, char **argv)
{
    // Needed in both roles, and in the parent before applicationFilePath() is asked for the
    // program to start as the child.
    QCoreApplication app(argc, argv);
    // Five arguments: the program, --child, the mode, the root and the library, in the order
    // runAndKill() passes them. This is settled before qExec(), which would try to read them as
    // its own options.
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    // The child is a process of its own and sets this for itself in runChild().
    durable_file::setFlushToDisk(false);
    TestTrashKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trash_kill.moc"
