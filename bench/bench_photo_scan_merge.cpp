// The scan merge of one source: 100,000 scanned photos into an index of 100,000, all
// unchanged and with 1% changed. The baseline does the same work on a copy of the catalog
// with raw sqlite3: one read of the compared columns and the links, the comparison, the
// changed rows and the source's count written in one transaction. Both catalogs must end
// with the same index; the merge rows report their time over the baseline's as "ratio".
// The plain insert of all rows is kept as a reference point.

#include "bench_report.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

// Number of rows in scanResult. The stored index, the plain insert and both merges are built from
// that list, so they grow together when this changes; the 100k in the benchmark names is plain
// text and does not follow.
constexpr int kPhotos = 100000;
// A step between changed photos, not a count: indexes 0, 100, 200 up to 99,900 give 1,000 of the
// 100,000 rows.
constexpr int kChangedEvery = 100; // 1%

// The directory is created on the first call and removed when the static is destroyed at exit, so
// the databases placed under it live for one run.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The list is built once and handed out by reference, and every benchmark compares against it.
// Callers must not change it in place: the stored index was filled from these rows, so an edit
// here would turn unchanged photos into changed ones.
QList<CofraPhoto> &scanResult()
{
    static QList<CofraPhoto> photos = [] {
        QList<CofraPhoto> list;
        list.reserve(kPhotos);
        for (int i = 0; i < kPhotos; ++i) {
            CofraPhoto p;
            // 25 divides 400, so the album number settles the year and there are 400 distinct
            // folders of 250 photos each. Photo 425, for example, lands in 2000/album_25.
            p.relativeFolder = QStringLiteral("%1/album_%2").arg(2000 + i % 25).arg(i % 400);
            p.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            p.filePath = QStringLiteral("/home/family/Pictures/") + p.relativeFolder + QLatin1Char('/') + p.fileName;
            p.extension = QStringLiteral(".jpg");
            // Size and time differ from photo to photo, and both columns are summed in
            // indexDigest, so a changed time shows up in the total.
            p.fileSize = 2000000 + i;
            p.modifiedMilliseconds = 1600000000000 + i;
            list.append(p);
        }
        return list;
    }();
    return photos;
}

qint64 g_sourceId = 0;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows written into an empty indexed_photos by one prepared statement.
double plainInsertSeconds()
{
    const QByteArray path = workDir().filePath(QStringLiteral("plain.db")).toUtf8();
    // Each pass needs an empty table. With the previous file still there, CREATE TABLE would fail
    // and every insert would hit the UNIQUE constraint on file_path.
    QFile::remove(QString::fromUtf8(path));
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE indexed_photos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "file_path TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL DEFAULT '', "
                 "extension TEXT NOT NULL DEFAULT '', file_size INTEGER NOT NULL DEFAULT 0, "
                 "modified_milliseconds INTEGER NOT NULL DEFAULT 0, "
                 "relative_folder TEXT NOT NULL DEFAULT '')",
                 nullptr, nullptr, nullptr);
    // Opening the file and creating the table stay outside the measurement; the transaction,
    // including its COMMIT, is inside it.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO indexed_photos (file_path, file_name, extension, file_size, "
                       "modified_milliseconds, relative_folder) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const CofraPhoto &p : std::as_const(scanResult())) {
        const QByteArray filePath = p.filePath.toUtf8();
        const QByteArray fileName = p.fileName.toUtf8();
        const QByteArray folder = p.relativeFolder.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The byte arrays die at the
        // end of each loop pass, while the statement holds its bindings until they are bound
        // again.
        sqlite3_bind_text(stmt, 1, filePath.constData(), int(filePath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, fileName.constData(), int(fileName.size()), SQLITE_TRANSIENT);
        // The literal outlives the statement, so it can be bound without a copy; -1 means up to
        // the terminating zero.
        sqlite3_bind_text(stmt, 3, ".jpg", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 4, p.fileSize);
        sqlite3_bind_int64(stmt, 5, p.modifiedMilliseconds);
        sqlite3_bind_text(stmt, 6, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A stepped statement has to be reset before it can be bound and run for the next photo.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return elapsed;
}

// Path of the catalog copy that rawMergeSeconds writes to. main fills it before any benchmark
// runs, and the copy is kept across passes so that it goes through the same series of scans as the
// merge's catalog.
QString g_rawCopy;

// What an index holds, summed up.
QString indexDigest(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Three totals over the index, the number of links and the source's count, compared as one
    // string. The last scan time is left out because rawMergeSeconds takes it from the current
    // clock. photo_count is read without a filter, which relies on the catalog holding a single
    // source.
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT COUNT(*) FROM indexed_photos), (SELECT SUM(modified_milliseconds) "
                       "FROM indexed_photos), (SELECT SUM(file_size) FROM indexed_photos), "
                       "(SELECT COUNT(*) FROM photo_source_files), (SELECT photo_count FROM photo_sources)",
                       -1, &stmt, nullptr);
    QString digest;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c)
            digest += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)))
                      + QLatin1Char('|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return digest;
}

// The merge's work written plainly on raw sqlite3 over the copy.
double rawMergeSeconds(const QList<CofraPhoto> &photos, qint64 sourceId)
{
    sqlite3 *db = nullptr;
    sqlite3_open(g_rawCopy.toUtf8().constData(), &db);
    const auto start = std::chrono::steady_clock::now();
    // The write lock is taken before the first read, so the comparison and the writes based on it
    // see one state of the catalog.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    struct Stored {
        QString name, extension, folder;
        qint64 size, modified;
    };
    QHash<QString, Stored> stored;
    // The index holds about as many rows as the scan, so reserving that many avoids rehashing
    // while it is read.
    stored.reserve(photos.size());
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT file_path, file_name, extension, file_size, modified_milliseconds, "
                       "relative_folder FROM indexed_photos",
                       -1, &read, nullptr);
    const auto text = [](sqlite3_stmt *st, int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    };
    // The initializer follows the member order of Stored, not the column order: folder is column 5
    // but comes before size and time, columns 3 and 4.
    while (sqlite3_step(read) == SQLITE_ROW)
        stored.insert(text(read, 0), {text(read, 1), text(read, 2), text(read, 5), sqlite3_column_int64(read, 3),
                                      sqlite3_column_int64(read, 4)});
    sqlite3_finalize(read);
    QSet<QString> linked;
    sqlite3_prepare_v2(db, "SELECT file_path FROM photo_source_files WHERE source_id = ?", -1, &read, nullptr);
    sqlite3_bind_int64(read, 1, sourceId);
    while (sqlite3_step(read) == SQLITE_ROW)
        linked.insert(text(read, 0));
    sqlite3_finalize(read);

    sqlite3_stmt *write = nullptr;
    // A row that already has the path is replaced instead of making the insert fail, so new and
    // changed photos go through the same statement.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO indexed_photos (file_path, file_name, extension, file_size, "
                       "modified_milliseconds, relative_folder) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &write, nullptr);
    sqlite3_stmt *link = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO photo_source_files (file_path, source_id) VALUES (?, ?)", -1, &link,
                       nullptr);
    QSet<QString> scanned;
    for (const CofraPhoto &p : photos) {
        // A set, so a path that occurs twice in the scan is counted once in photo_count.
        scanned.insert(p.filePath);
        const auto it = stored.constFind(p.filePath);
        // The end test has to come first, since the iterator may only be dereferenced for a stored
        // path. The two numbers are compared before the strings because they are cheaper and
        // settle the case of a changed time at once.
        const bool same = it != stored.constEnd() && it->size == p.fileSize && it->modified == p.modifiedMilliseconds
                          && it->name == p.fileName && it->extension == p.extension && it->folder == p.relativeFolder;
        // Encoded outside the branch because the link below may need it even when the photo's own
        // row is unchanged.
        const QByteArray filePath = p.filePath.toUtf8();
        if (!same) {
            const QByteArray fileName = p.fileName.toUtf8();
            const QByteArray extension = p.extension.toUtf8();
            const QByteArray folder = p.relativeFolder.toUtf8();
            sqlite3_bind_text(write, 1, filePath.constData(), int(filePath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(write, 2, fileName.constData(), int(fileName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(write, 3, extension.constData(), int(extension.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, 4, p.fileSize);
            sqlite3_bind_int64(write, 5, p.modifiedMilliseconds);
            sqlite3_bind_text(write, 6, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
            sqlite3_step(write);
            sqlite3_reset(write);
        }
        // Links are checked apart from the rows: a photo can be in the index unchanged and still
        // lack a link to this source.
        if (!linked.contains(p.filePath)) {
            sqlite3_bind_text(link, 1, filePath.constData(), int(filePath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(link, 2, sourceId);
            sqlite3_step(link);
            sqlite3_reset(link);
        }
    }
    sqlite3_finalize(write);
    sqlite3_finalize(link);
    // The count is the union of the scanned paths and those linked before, so a linked photo
    // missing from the scan still counts. With 100,000 scanned and the same 100,000 linked, the
    // loop adds nothing and the count stays 100,000.
    qint64 count = scanned.size();
    for (const QString &path : std::as_const(linked))
        count += scanned.contains(path) ? 0 : 1;
    sqlite3_stmt *source = nullptr;
    sqlite3_prepare_v2(db, "UPDATE photo_sources SET photo_count = ?, last_scan_milliseconds = ? WHERE id = ?", -1,
                       &source, nullptr);
    sqlite3_bind_int64(source, 1, count);
    sqlite3_bind_int64(source, 2, QDateTime::currentMSecsSinceEpoch());
    sqlite3_bind_int64(source, 3, sourceId);
    sqlite3_step(source);
    sqlite3_finalize(source);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the cost of writing the changes to disk belongs to the result.
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return elapsed;
}

// Runs the merge and the raw baseline on the same scan; both catalogs must agree.
void mergePair(benchmark::State &state, const QList<CofraPhoto> &photos, double &merge, double &raw)
{
    const auto start = std::chrono::steady_clock::now();
    DatabaseHelper::instance().photoIndex().replaceIndexedPhotosForSource(photos, g_sourceId);
    const double s = seconds(start);
    merge += s;
    // Only the merge's time is reported for the pass. The raw baseline and the digests run
    // afterwards and reach the output through the ratio or not at all.
    state.SetIterationTime(s);
    raw += rawMergeSeconds(photos, g_sourceId);
    if (indexDigest(DatabaseHelper::instance().database().path()) != indexDigest(g_rawCopy))
        state.SkipWithError("the merge and the raw baseline left different indexes");
}

void BM_PlainInsert100k(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(plainInsertSeconds());
}

// Expects the index to hold scanResult exactly, as main leaves it. The baseline then writes no
// photo rows and no links, just the source's row.
void BM_MergeUnchanged100k(benchmark::State &state)
{
    double merge = 0, raw = 0;
    for (auto _ : state)
        mergePair(state, scanResult(), merge, raw);
    state.counters["ratio"] = merge / raw;
    bench::printBaseline("BM_MergeUnchanged100k", "the same statements on raw sqlite3");
    bench::printRatio("BM_MergeUnchanged100k", merge / raw, 0);
}

void BM_MergeOnePercentChanged100k(benchmark::State &state)
{
    double merge = 0, raw = 0;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The copy shares its data with scanResult until the first write through photos[i]
        // detaches it, so the shared list keeps its original times.
        QList<CofraPhoto> photos = scanResult();
        // The offset grows with each pass because the previous one has been stored. Photo 100 has
        // time 1600000000100; pass 1 stores ...101 and pass 2 brings ...102, so it differs again.
        // A fixed offset would leave nothing changed from the second pass on.
        ++round;
        for (int i = 0; i < kPhotos; i += kChangedEvery)
            photos[i].modifiedMilliseconds += round;
        state.ResumeTiming();
        mergePair(state, photos, merge, raw);
    }
    // Total over total for all passes, so a value above 1 means the merge took longer than the raw
    // statements.
    state.counters["ratio"] = merge / raw;
    bench::printBaseline("BM_MergeOnePercentChanged100k", "the same statements on raw sqlite3");
    bench::printRatio("BM_MergeOnePercentChanged100k", merge / raw, 0);
}

} // namespace

BENCHMARK(BM_PlainInsert100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered before the changed scan, which leaves 1,000 rows with shifted times in both catalogs.
// In the other order, the first unchanged pass would have to write those rows back.
BENCHMARK(BM_MergeUnchanged100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergeOnePercentChanged100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root and the factory are set before DatabaseHelper is first used below.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
    // The id is valid in both catalogs, since the raw copy is made after the source has been
    // added.
    g_sourceId = store.addPhotoSource(QStringLiteral("Pictures"), QStringLiteral("/home/family/Pictures"),
                                      QStringLiteral("folder"));
    store.replaceIndexedPhotosForSource(scanResult(), g_sourceId); // the stored index
    // The baseline's catalog: a copy of the same file.
    const QString catalog = DatabaseHelper::instance().database().path();
    // The catalog's path is read before the helper is reset, and the copy is made after the reset.
    // Both catalogs therefore start from the same stored index.
    g_rawCopy = workDir().filePath(QStringLiteral("raw_copy.db"));
    DatabaseHelper::instance().resetForTesting();
    QFile::copy(catalog, g_rawCopy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
