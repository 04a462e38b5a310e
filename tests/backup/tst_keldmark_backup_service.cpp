/*
 * Runs the backup service against throwaway home folders and checks the files, preferences and
 * outcomes it leaves. The usual path is to fill a live state, create a backup, store its path as a
 * pending restore, and call the startup restore, comparing dumps or raw bytes taken before and
 * after. The pending path in the preferences links scheduling to restoring, and the catalog has to
 * be closed in between, so the tests reset the shared DatabaseHelper before they restore. The same
 * executable also serves as a child process: started with "--writer" it commits rows until it is
 * killed, which gives the crash test a real write-ahead log.
 */
#include "backup/keldmark_backup_service.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "support/kill_seed.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <QLockFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using Service = KeldmarkBackupService;
using Outcome = KeldmarkRestoreOutcome;

namespace {

// The service's constants are plain char strings, while preferences and path building work on
// QString.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// An unreadable or absent file gives the marker "<missing>" and not an empty array, so a file that
// vanished does not compare equal to one that is merely empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Creates the parent folders first and replaces earlier content. A failing QVERIFY here records
// the failure but returns from this helper alone; the calling test goes on to its next line.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An absent file reaches the parser as the text "<missing>", which is not JSON, so it ends in a
// parse error and not in an empty document.
OrderedJson readJson(const QString &path)
{
    return OrderedJson::parse(fileBytes(path).toStdString());
}

// The helpers that use this close the handle themselves, so it must not be an instance shared with
// the application code under test. That is why singleInstance is switched off.
std::shared_ptr<SqlDatabase> openOwn(const QString &path)
{
    SqlOpenOptions options;
    options.singleInstance = false;
    return SqlDatabaseFactory::installed()->openDatabase(path, options);
}

// Every table's rows (sorted) and the schema version, for comparing two databases.
QStringList dumpDatabase(const QString &path)
{
    std::shared_ptr<SqlDatabase> db = openOwn(path);
    // The schema version goes first, so two databases with equal rows but different versions still
    // compare as different.
    QStringList lines{QStringLiteral("user_version=%1").arg(db->userVersion())};
    // Tables alone are listed; indexes, views and triggers take no part in the comparison.
    // Ordering by name makes the two lists line up.
    const SqlRows tables = db->rawQuery(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const SqlRow &table : tables) {
        const QString name = table.text(u"name");
        // The CREATE statement is part of the dump, so a changed column definition shows even when
        // the table is empty.
        lines.append(table.text(u"sql"));
        QStringList rows;
        // A table name cannot be bound as a parameter, so it is put into the statement as a quoted
        // identifier.
        for (const SqlRow &row : db->rawQuery(QStringLiteral("SELECT * FROM ") + sqlIdentifier(name))) {
            QStringList cells;
            // Each cell carries its type number before its text, which keeps an integer 1 apart
            // from a text "1". In table t, a row with the single text "only in the log" becomes
            // "t|3:only in the log", the line the journal test looks for.
            for (const SqlValue &value : row.values())
                cells.append(QStringLiteral("%1:%2").arg(int(value.type())).arg(value.toText()));
            rows.append(name + QLatin1Char('|') + cells.join(QLatin1Char('|')));
        }
        // SELECT without ORDER BY promises no order, so the rows are sorted before they are
        // compared. Sorting is done per table, which keeps each table's rows under its own CREATE
        // line.
        rows.sort();
        lines.append(rows);
    }
    db->close();
    return lines;
}

QString catalogPath()
{
    return DatabaseHelper::defaultDatabasePath();
}

// The safety copy lies beside the live file, under the same name with a suffix. This serves the
// catalog and the book database alike.
QString safetyPath(const QString &live)
{
    return live + key(Service::kSafetyCopySuffix);
}

// A small book database of the given title (created when missing).
void writeBookDatabase(const QString &title)
{
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    QDir().mkpath(QFileInfo(Service::bookDatabasePath()).absolutePath());
    std::shared_ptr<SqlDatabase> db = openOwn(Service::bookDatabasePath());
    db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS veyra_books (id INTEGER PRIMARY KEY, "
                               "title TEXT, cover BLOB, scale REAL)"));
    // Emptying the table makes repeated calls replace the content: after "backup" and then "live"
    // there is one row, titled "live".
    db->execute(QStringLiteral("DELETE FROM veyra_books"));
    // The cover holds a zero byte and a byte that is not valid UTF-8, and the scale is a fraction,
    // so a copy that cuts at zero, converts text or rounds numbers would show in the dump.
    db->execute(QStringLiteral("INSERT INTO veyra_books (title, cover, scale) VALUES (?, ?, ?)"),
                {title, QByteArray("\x00\x01\xff", 3), 1.5});
    // A version other than SQLite's default of 0 lets the dump show whether the restore carried
    // the version over.
    db->setUserVersion(11);
    db->close();
}

// Every file below folder (by the bytes of its name) with its content; sub-folders too.
QStringList treeBytes(const QString &folder)
{
    QStringList lines;
    std::error_code error;
    const std::filesystem::path root(QFile::encodeName(folder).toStdString());
    // A missing folder gives its own marker, whereas an empty folder gives an empty list, so the
    // two cannot be mistaken for each other.
    if (!std::filesystem::exists(root, error))
        return {QStringLiteral("<no folder>")};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root, error)) {
        // Paths are taken relative to the root, which makes dumps of the same tree comparable
        // wherever it lies.
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        // Sub-folders are listed too, so an empty folder left behind by a restore changes the
        // result.
        QByteArray content = "<folder>";
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            content = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        // Name and content are written in hex because either may hold bytes that are not text. A
        // file "a" containing "b" gives "61=62".
        lines.append(QString::fromLatin1(QByteArray::fromStdString(relative).toHex()) + QLatin1Char('=')
                     + QString::fromLatin1(content.toHex()));
    }
    // Directory iteration has no defined order, so sorting is what makes two listings comparable.
    lines.sort();
    return lines;
}

// A file whose name is given as bytes, which need not be valid UTF-8.
void writeByName(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    QDir().mkpath(folder);
    // Goes through std::filesystem because a QString path cannot carry bytes that are not valid
    // UTF-8 unchanged. Only the folder is converted from QString; the name is appended byte for
    // byte.
    std::ofstream out(std::filesystem::path(QFile::encodeName(folder).toStdString()) / name.toStdString(),
                      std::ios::binary);
    out.write(content.constData(), content.size());
}

// Counterpart of writeByName: it looks the file up by its exact bytes, so a name that was altered
// on the way through a backup reads as "<missing>".
QByteArray readByName(const QString &folder, const QByteArray &name)
{
    std::ifstream in(std::filesystem::path(QFile::encodeName(folder).toStdString()) / name.toStdString(),
                     std::ios::binary);
    if (!in)
        return "<missing>";
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Microseconds since the epoch, the unit the clock override takes. A time ending in .123 seconds
// with micro 456 ends in 123456. Keep micro within 0 to 999, or it spills over into the
// milliseconds.
qint64 localMicros(const QDateTime &local, int micro)
{
    return local.toMSecsSinceEpoch() * 1000 + micro;
}

// The rows a database file holds by itself, read with no journal or log beside it: a copy
// of the bare file in a folder of its own.
qint64 peopleInBareFile(const QString &path, const QString &firstName)
{
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("bare.db"));
    // A result of -1 means that no count could be read, because the copy, the open or the query
    // failed. A result of 0 means the table was read and holds no such person.
    if (!QFile::copy(path, copy))
        return -1;
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray name = firstName.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM family_people WHERE first_name = ?", -1, &statement, nullptr)
            == SQLITE_OK) {
            // SQLITE_TRANSIENT makes SQLite take its own copy of the name, so the binding does not
            // depend on how long the byte array lives.
            sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int64(statement, 0);
        }
        // The statement has to go before the connection, since sqlite3_close refuses to close
        // while statements are open. Finalizing a null statement, as after a failed prepare, does
        // nothing.
        sqlite3_finalize(statement);
    }
    // Also needed when the open failed, because SQLite normally hands out a handle even then. The
    // scratch folder is removed after this, when the function returns.
    sqlite3_close(db);
    return count;
}

// Counts through an ordinary connection to the file in place, so persons that are still in the log
// beside it are included. peopleInBareFile leaves those out; the difference between the two is
// what the log holds.
qint64 peopleIn(const QString &path, const QString &firstName)
{
    std::shared_ptr<SqlDatabase> db = openOwn(path);
    const qint64 count =
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM family_people WHERE first_name = ?"), {firstName}).integer();
    db->close();
    return count;
}

// The child of the kill tests: opens the catalog of the home at root as the program does and
// commits one person after another, saying after each commit how many it has committed,
// until it is killed.
int runWriterChild(const QString &root, const QString &firstName)
{
    // Folders and factory must point at the parent's home before the helper is first asked for, so
    // that the child writes into the very catalog the parent inspects afterwards.
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(QDir(root).filePath(QStringLiteral("databases"))));
    DatabaseHelper &helper = DatabaseHelper::instance();
    for (int i = 1;; ++i) {
        helper.rawInsert(QStringLiteral(
                             "INSERT INTO family_people (first_name, last_name, biography) VALUES (?, ?, ?)"),
                         {firstName, QString::number(i), QStringLiteral("x").repeated(200)});
        // Printed after the insert has returned, so a number the parent reads stands for a
        // committed row. The reverse does not hold: a kill between the insert and this line leaves
        // one committed person unreported, which is why the tests compare with "at least".
        std::printf("%d\n", i);
        // Standard output to a pipe is buffered in blocks. Without the flush the counts would sit
        // in the child and be lost with the kill.
        std::fflush(stdout);
    }
}

// Runs the writer child over the home until it has said it committed at least atLeast
// persons, then kills it (SIGKILL). Answers the last count it said, or -1.
int killWriterAfter(const TestHome &home, const QString &firstName, int atLeast)
{
    QProcess child;
    // The child's error output goes straight to the test's own, which leaves the standard output
    // channel to the counts alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable again. The three arguments and their order have to match the
    // check at the top of main.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), home.root(), firstName});
    if (!child.waitForStarted(30000))
        return -1;
    int said = 0;
    while (said < atLeast) {
        // Buffered lines are taken before waiting, because waitForReadyRead waits for new data and
        // could block while complete lines are already here. If nothing arrives for 60 seconds the
        // loop gives up and the child is still killed below.
        if (!child.canReadLine() && !child.waitForReadyRead(60000))
            break;
        while (child.canReadLine())
            said = std::max(said, child.readLine().trimmed().toInt());
    }
    child.kill();
    // The process must be gone before the caller looks at the database files; until then it may
    // hold locks or still be writing.
    child.waitForFinished(30000);
    // Lines that arrived before the kill still count: those persons were committed.
    while (child.canReadLine())
        said = std::max(said, child.readLine().trimmed().toInt());
    // With atLeast 20, a child that got to 23 gives 23, while one that stalled at 12 gives -1. The
    // callers' check for a result above zero therefore covers both a child that did not start and
    // one that stopped early.
    return said >= atLeast ? said : -1;
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every data row; a
// slot whose name ends in _data supplies the rows for the slot without that ending. Backups lie in
// a folder apart from the home, so a test can throw the home away and restore into a new one.
class TestKeldmarkBackupService : public QObject {
    Q_OBJECT

private:
    // Some tests replace it half-way to play a second computer on which nothing has been written
    // yet.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_backups; // outlives the homes, like a backup drive

    PreferencesStore &prefs() { return PreferencesStore::instance(); }

    // A catalog whose marker setting and one family person carry the given word.
    void writeCatalog(const QString &word)
    {
        DatabaseHelper &helper = DatabaseHelper::instance();
        helper.setSetting(QStringLiteral("marker"), word);
        // Leaves exactly one person in the table, so a later dump or count depends on the last
        // word written and not on earlier calls.
        helper.execute(QStringLiteral("DELETE FROM family_people"));
        // The apostrophe in the last name checks that values survive as bound parameters and
        // through the copies.
        helper.rawInsert(QStringLiteral("INSERT INTO family_people (first_name, last_name, biography) "
                                        "VALUES (?, ?, ?)"),
                         {word, QStringLiteral("O'Hara"), QStringLiteral("Born in Tralee; moved west.")});
        // Lets go of the catalog, since a restore refuses to work on one that is open ("already in
        // use"). The next use of the helper opens it again.
        helper.resetForTesting();
    }

    // Writes a backup of state "backup", then turns the live state into "live" (catalog,
    // book database, a preference, an old catalog safety copy) and schedules the backup.
    QString scheduleFixtureRestore()
    {
        writeCatalog(QStringLiteral("backup"));
        writeBookDatabase(QStringLiteral("backup"));
        prefs().setString(QStringLiteral("marker"), QStringLiteral("backup"));
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/face_1.jpg"), "backup face");
        // The backup is taken while catalog, books, preference and thumbnail all say "backup".
        // From here on the live state is changed under the same names, so either word in a result
        // tells which side it came from.
        const QString folder = Service::createBackup(m_backups->path()).backupPath;
        DatabaseHelper::instance().resetForTesting();

        writeCatalog(QStringLiteral("live"));
        writeBookDatabase(QStringLiteral("live"));
        prefs().setString(QStringLiteral("marker"), QStringLiteral("live"));
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/face_1.jpg"), "live face");
        // Exists on the live side alone, which lets a test check that a restore leaves thumbnails
        // the backup does not know.
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/live_only.jpg"), "live only");
        // A recognizable text and not a database, so a test can see at once whether the restore
        // has replaced the earlier safety copy.
        writeBytes(safetyPath(catalogPath()), "old safety copy");
        // Scheduled last, so the pending path belongs to the live preferences and is not part of
        // the ones saved in this backup.
        Service::scheduleRestore(folder);
        return folder;
    }

private slots:
    void init()
    {
        // A new pair of folders for each data row, so no row sees what another left.
        m_backups = std::make_unique<QTemporaryDir>();
        m_home = std::make_unique<TestHome>();
    }
    void cleanup()
    {
        // Fault hook and clock override are static and outlive a test. A test that stops early at
        // a failed check skips its own tidying, so both are cleared here before the next one
        // starts.
        Service::setFaultHookForTesting({});
        Clock::setForTesting({});
        m_home.reset();
        m_backups.reset();
    }

    // The full round trip: one home is filled with each kind of data and backed up, the backup is
    // checked piece by piece, then it is restored into an empty home and compared with what was
    // noted at the start.
    void backupThenRestoreIntoAFreshHome()
    {
        DatabaseHelper &helper = DatabaseHelper::instance();
        writeCatalog(QStringLiteral("Ada"));
        // writeCatalog has just closed the catalog, so this insert opens it again through the same
        // singleton. It gives the dump rows in a second table.
        helper.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size) "
                                        "VALUES (?, ?, ?)"),
                         {QStringLiteral("/photos/a.jpg"), QStringLiteral("a.jpg"), 1234});
        writeBookDatabase(QStringLiteral("Our family"));
        // One value of each type the store handles. The threshold is a whole number held as a
        // double on purpose: 2.0 must not turn into the integer 2 on its way through JSON.
        prefs().setMany(
            {{QStringLiteral("onboarding_completed"), true},
             {QStringLiteral("onboarding_help_level"), QStringLiteral("advanced")},
             {QStringLiteral("scan_batch_size"), qint64(25)},
             {QStringLiteral("face_threshold"), 2.0},
             {QStringLiteral("onboarding_interests"), QStringList{QStringLiteral("coins"), QStringLiteral("photos")}}});
        // Noted before createBackup, which records its own last-backup keys in the preferences.
        // Both the saved file and the restored store are compared with this earlier state.
        const auto preferencesBefore = prefs().entries();
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/face_1.jpg"), "face one");
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/face_2.png"), "face two");
        m_home->writeFile(QStringLiteral("Documents/Quenmoor Cofra/Faces/Thumbnails/old/face_3.jpg"), "nested");
        // A link inside the thumbnail folder to a file outside it. The backup has to take the
        // content, because the link's target will not exist on another computer.
        QVERIFY(QFile::link(m_home->writeFile(QStringLiteral("elsewhere/face_4.jpg"), "linked face"),
                            paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_link.jpg"))));
        const QStringList catalogRows = dumpDatabase(catalogPath());
        const QStringList bookRows = dumpDatabase(Service::bookDatabasePath());

        // A parent that does not exist yet, with a quote that an SQL literal would have to escape.
        const QString parent = paths::join(m_backups->path(), QStringLiteral("Family's backups/2025"));
        const KeldmarkBackupResult result = Service::createBackup(parent);
        QCOMPARE(QFileInfo(result.backupPath).absolutePath(), QFileInfo(parent).absoluteFilePath());
        QVERIFY(QRegularExpression(QStringLiteral("^KeldmarkVeyra_Backup_\\d{8}_\\d{6}$"))
                    .match(QFileInfo(result.backupPath).fileName())
                    .hasMatch());
        QVERIFY(result.bookDatabaseIncluded);
        // Three and not four: face_1.jpg, face_2.png and the linked file count, while the one in
        // the sub-folder "old" is left out.
        QCOMPARE(result.faceThumbnailCount, 3);

        const OrderedJson manifest = readJson(
            paths::join(result.backupPath, QStringLiteral("keldmark_veyra_backup.json")));
        QStringList manifestKeys;
        for (auto it = manifest.begin(); it != manifest.end(); ++it)
            manifestKeys.append(QString::fromStdString(it.key()));
        // The key order is compared too, which works because OrderedJson keeps the keys in the
        // order in which they stand in the file.
        QCOMPARE(manifestKeys,
                 QStringList({"format", "format_version", "created_at", "main_database", "veyra_book_database",
                              "preferences", "face_thumbnail_folder", "face_thumbnail_count", "original_media_included",
                              "duplicate_trash_included"}));
        QVERIFY(manifest["format"] == "keldmark_veyra_backup");
        QVERIFY(manifest["format_version"] == 1);
        QVERIFY(manifest["veyra_book_database"] == "veyra_books.db");
        QVERIFY(manifest["face_thumbnail_folder"] == "face_thumbnails");
        QVERIFY(manifest["face_thumbnail_count"] == 3);
        QVERIFY(manifest["original_media_included"] == false);
        QVERIFY(manifest["duplicate_trash_included"] == false);
        QVERIFY(manifest["main_database"] == "quenmoor_cofra.db");
        QVERIFY(manifest["preferences"] == "preferences.json");
        // A check on the raw bytes, since parsing would hide the two-space indentation and line
        // breaks that are part of the written form.
        QVERIFY(fileBytes(paths::join(result.backupPath, QStringLiteral("keldmark_veyra_backup.json")))
                    .startsWith("{\n  \"format\": \"keldmark_veyra_backup\",\n"));
        QCOMPARE(QDir(paths::join(result.backupPath, QStringLiteral("face_thumbnails")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"face_1.jpg", "face_2.png", "face_link.jpg"}));

        // The preferences keep their JSON types, in the store's key order, without this
        // backup's own keys.
        const OrderedJson saved = readJson(paths::join(result.backupPath, QStringLiteral("preferences.json")));
        QStringList savedKeys;
        for (auto it = saved.begin(); it != saved.end(); ++it)
            savedKeys.append(QString::fromStdString(it.key()));
        QStringList keysBefore;
        for (const auto &entry : preferencesBefore)
            keysBefore.append(entry.first);
        QCOMPARE(savedKeys, keysBefore);
        // The store's types have to survive as JSON types: the threshold 2.0 is written as a
        // floating-point number and the batch size 25 as an integer, or the restore would bring
        // them back as another type.
        QVERIFY(saved["face_threshold"].is_number_float());
        QVERIFY(saved["scan_batch_size"].is_number_integer());
        QVERIFY(saved["onboarding_completed"].is_boolean());

        const KeldmarkBackupStatus status = Service::getBackupStatus();
        // The preferred parent is remembered in the form it was passed in, whereas the last backup
        // path names the new folder inside it.
        QCOMPARE(status.preferredParent, std::optional<QString>(parent));
        QCOMPARE(status.lastBackupPath, std::optional<QString>(result.backupPath));
        QCOMPARE(status.lastBackupCreatedAt,
                 std::optional<QString>(QString::fromStdString(manifest["created_at"].get<std::string>())));
        QVERIFY(Service::inspectBackup(result.backupPath) == manifest);

        // Another computer: nothing there yet.
        m_home.reset();
        // The old home is destroyed before the new one is made. The dumps and the preference
        // snapshot are held in memory and the backup lies in m_backups, so they survive the
        // change.
        m_home = std::make_unique<TestHome>();
        Service::scheduleRestore(result.backupPath);
        QCOMPARE(prefs().getString(key(Service::kPendingRestorePathKey)), std::optional<QString>(result.backupPath));
        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        QCOMPARE(outcome.kind, Outcome::Kind::Restored);
        QVERIFY(outcome.message.isEmpty());

        QCOMPARE(dumpDatabase(catalogPath()), catalogRows);
        QCOMPARE(dumpDatabase(Service::bookDatabasePath()), bookRows);
        // The new home had no catalog to replace, so there was nothing to keep a safety copy of.
        QVERIFY(!QFileInfo::exists(safetyPath(catalogPath())));
        auto restored = prefs().entries();
        // erase answers 1 only if the key was there, so this both proves the completion mark and
        // takes it out. What remains must equal the snapshot exactly, which rules out a leftover
        // pending path or last-backup key.
        QCOMPARE(restored.erase(key(Service::kRestoreCompletedKey)), std::size_t(1));
        QVERIFY(restored == preferencesBefore);
        QCOMPARE(prefs().getBool(key(Service::kRestoreCompletedKey)), std::optional<bool>(true));
        QVERIFY(!prefs().contains(key(Service::kPendingRestorePathKey)));
        QCOMPARE(fileBytes(paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_2.png"))),
                 QByteArray("face two"));
        QCOMPARE(fileBytes(paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_link.jpg"))),
                 QByteArray("linked face"));
        // The link came back as an ordinary file with the target's content.
        QVERIFY(!QFileInfo(paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_link.jpg"))).isSymLink());
        QVERIFY(!QFileInfo::exists(paths::join(Service::faceThumbnailFolder(), QStringLiteral("old"))));
        // Opening through the helper shows that the application itself can work with the restored
        // file, beyond the row comparison above.
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("marker")),
                 std::optional<QString>(QStringLiteral("Ada")));

        DatabaseHelper::instance().resetForTesting();
        // The first run removed the pending path, so a second start finds nothing to do and
        // answers false.
        QCOMPARE(Service::applyPendingRestoreIfNeeded(), false);
    }

    void backupWithoutOptionalParts_data()
    {
        QTest::addColumn<bool>("thumbnailFolder");
        QTest::newRow("no thumbnail folder") << false;
        QTest::newRow("empty thumbnail folder") << true;
    }
    void backupWithoutOptionalParts()
    {
        QFETCH(bool, thumbnailFolder);
        if (thumbnailFolder)
            QVERIFY(QDir().mkpath(Service::faceThumbnailFolder()));
        // Nothing has been written in this home. inspectBackup below rejects a backup without a
        // catalog, so createBackup has to bring one into being itself.
        const KeldmarkBackupResult result = Service::createBackup(m_backups->path());
        QVERIFY(!result.bookDatabaseIncluded);
        QCOMPARE(result.faceThumbnailCount, 0);
        QVERIFY(!QFileInfo::exists(paths::join(result.backupPath, QStringLiteral("veyra_books.db"))));
        // An empty thumbnail folder still yields an empty folder in the backup, yet the manifest
        // names no folder and counts 0, just as when the folder is missing.
        QCOMPARE(QFileInfo(paths::join(result.backupPath, QStringLiteral("face_thumbnails"))).isDir(), thumbnailFolder);
        const OrderedJson manifest = Service::inspectBackup(result.backupPath);
        QVERIFY(manifest["veyra_book_database"].is_null());
        QVERIFY(manifest["face_thumbnail_folder"].is_null());
        QVERIFY(manifest["face_thumbnail_count"] == 0);
    }

    void backupStamp_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<int>("micro");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("createdAt");
        // The folder name stops at the second, while created_at keeps the fraction. With
        // microseconds present it has six digits, here 123 milliseconds and 456 microseconds as
        // ".123456".
        QTest::newRow("with microseconds")
            << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1, 123)) << 456 << "KeldmarkVeyra_Backup_20250307_090501"
            << "2025-03-07T09:05:01.123456";
        // With no microseconds the fraction shrinks to three digits, and they are written even
        // when they are zero: ".000".
        QTest::newRow("whole milliseconds")
            << QDateTime(QDate(2025, 11, 24), QTime(14, 5, 9, 0)) << 0 << "KeldmarkVeyra_Backup_20251124_140509"
            << "2025-11-24T14:05:09.000";
    }
    void backupStamp()
    {
        QFETCH(QDateTime, local);
        QFETCH(int, micro);
        QFETCH(QString, folderName);
        QFETCH(QString, createdAt);
        // The value is captured by copy, because the override stays installed after this
        // function's locals are gone, until cleanup clears it.
        Clock::setForTesting([us = localMicros(local, micro)] { return us; });
        const KeldmarkBackupResult result = Service::createBackup(m_backups->path());
        QCOMPARE(QFileInfo(result.backupPath).fileName(), folderName);
        QVERIFY(Service::inspectBackup(result.backupPath)["created_at"] == createdAt.toStdString());
        QCOMPARE(Service::getBackupStatus().lastBackupCreatedAt, std::optional<QString>(createdAt));
    }

    void laterBackups()
    {
        const QDateTime first(QDate(2025, 3, 7), QTime(14, 5, 9, 250));
        // A fixed clock puts the first two attempts in the same second, and so under the same
        // folder name.
        Clock::setForTesting([us = localMicros(first, 0)] { return us; });
        const QString firstPath = Service::createBackup(m_backups->path()).backupPath;
        const KeldmarkBackupStatus firstStatus = Service::getBackupStatus();

        // Same second: SQLite will not write into the existing copy; the keys stay as they were.
        QVERIFY_THROWS_EXCEPTION(SqlError, Service::createBackup(m_backups->path()));
        // A parent made of blanks is refused as a bad argument, and like the failed copy above it
        // leaves the remembered last backup alone.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, Service::createBackup(QStringLiteral("  ")));
        QCOMPARE(Service::getBackupStatus().lastBackupPath, firstStatus.lastBackupPath);

        // Puts a pending path into the preferences, so that the next backup has one to save.
        Service::scheduleRestore(firstPath);
        // One second later gives the folder a name of its own, ending in 140510 instead of 140509.
        Clock::setForTesting([us = localMicros(first.addSecs(1), 0)] { return us; });
        const QString secondPath = Service::createBackup(m_backups->path()).backupPath;
        const OrderedJson saved = readJson(paths::join(secondPath, QStringLiteral("preferences.json")));
        // The preferences are saved before the new backup records itself, so the second backup
        // names the first one as the last. The pending path is saved along with them;
        // restoredPreferenceTypes checks that a restore does not bring it back.
        QVERIFY(saved[Service::kLastBackupPathKey] == firstPath.toStdString());
        QVERIFY(saved[Service::kLastBackupCreatedAtKey] == "2025-03-07T14:05:09.250");
        QVERIFY(saved[Service::kPendingRestorePathKey] == firstPath.toStdString());
        QCOMPARE(Service::getBackupStatus().lastBackupPath, std::optional<QString>(secondPath));
    }

    void inspectBackup_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QByteArray>("manifest"); // empty: no manifest file
        QTest::addColumn<int>("catalogSize");     // -1: no catalog file
        QTest::addColumn<QString>("message");     // empty: accepted; "*": the JSON reader's own

        // The smallest manifest that passes. Rows that use it fail or succeed for another reason:
        // the folder or the catalog.
        const QByteArray good = R"({"format": "keldmark_veyra_backup", "format_version": 1})";
        QTest::newRow("folder missing") << false << good << 10 << "Backup folder was not found.";
        QTest::newRow("no manifest") << true << QByteArray() << -1 << "This folder is not a Keldmark Veyra backup.";
        QTest::newRow("manifest not JSON") << true << QByteArray("{\"format\": ") << -1 << "*";
        QTest::newRow("manifest is an array")
            << true << QByteArray("[\"keldmark_veyra_backup\"]") << -1 << "Backup manifest is invalid.";
        // The catalog is missing here as well, yet the message is about the format: the manifest
        // is judged before the catalog is looked for.
        QTest::newRow("other format") << true << QByteArray(R"({"format": "other"})") << -1
                                      << "Unsupported backup format.";
        QTest::newRow("format not text") << true << QByteArray(R"({"format": 1})") << 10
                                         << "Unsupported backup format.";
        QTest::newRow("no catalog") << true << good << -1
                                    << "The main Keldmark Veyra database is missing from this backup.";
        // A catalog of zero bytes is treated like a missing one.
        QTest::newRow("empty catalog") << true << good << 0
                                       << "The main Keldmark Veyra database is missing from this backup.";
        // Accepted although the version is not 1, and with ten letters "x" for a catalog:
        // inspection looks at the format name and the catalog's size, and does not open the
        // database. The restore finds out later whether it is usable.
        QTest::newRow("format version 2")
            << true << QByteArray(R"({"format": "keldmark_veyra_backup", "format_version": 2})") << 10 << "";
    }
    void inspectBackup()
    {
        QFETCH(bool, folderExists);
        QFETCH(QByteArray, manifest);
        QFETCH(int, catalogSize);
        QFETCH(QString, message);
        const QString folder = paths::join(m_backups->path(), QStringLiteral("candidate"));
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            if (!manifest.isEmpty())
                writeBytes(paths::join(folder, QStringLiteral("keldmark_veyra_backup.json")), manifest);
            // Zero still creates the file; only a negative size leaves it out.
            if (catalogSize >= 0)
                writeBytes(paths::join(folder, QStringLiteral("quenmoor_cofra.db")), QByteArray(catalogSize, 'x'));
        }

        if (message.isEmpty()) {
            QVERIFY(Service::inspectBackup(folder)["format_version"] == 2);
            Service::scheduleRestore(folder);
            QCOMPARE(prefs().getString(key(Service::kPendingRestorePathKey)), std::optional<QString>(folder));
            return;
        }
        // Caught by hand because the message matters as well as the type. A different exception
        // type leaves the test and fails it.
        try {
            Service::inspectBackup(folder);
            QFAIL("the folder was accepted");
        } catch (const FormatError &error) {
            // The JSON reader's wording is not fixed here, so for "*" a piece of the text is
            // enough; other rows compare the whole message.
            if (message == QLatin1String("*"))
                QVERIFY2(errorText(error).contains(QLatin1String("parse error")), error.what());
            else
                QCOMPARE(errorText(error), message);
        }
        // Scheduling applies the same check, and a rejected folder must not leave a pending path
        // that the next start would try.
        QVERIFY_THROWS_EXCEPTION(FormatError, Service::scheduleRestore(folder));
        QVERIFY(!prefs().contains(key(Service::kPendingRestorePathKey)));
    }

    void nothingPending_data()
    {
        QTest::addColumn<QString>("pending"); // null: no key
        // A null QString means that the key is not written at all, which isNull tells apart from a
        // text that is present but blank.
        QTest::newRow("no key") << QString();
        QTest::newRow("only spaces") << QStringLiteral("   ");
    }
    void nothingPending()
    {
        QFETCH(QString, pending);
        if (!pending.isNull())
            prefs().setString(key(Service::kPendingRestorePathKey), pending);
        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        QCOMPARE(outcome.kind, Outcome::Kind::NothingPending);
        QVERIFY(outcome.message.isEmpty());
        // A blank path counts as nothing pending, and the key is left in place and not tidied
        // away.
        QCOMPARE(prefs().contains(key(Service::kPendingRestorePathKey)), !pending.isNull());
        QVERIFY(!prefs().contains(key(Service::kRestoreCompletedKey)));
        // A start with nothing pending must not touch the disk: even the database folder has not
        // been created.
        QVERIFY(!QFileInfo::exists(DatabaseHelper::defaultDatabaseFolder()));
    }

    void restoredPreferenceTypes()
    {
        // A real backup whose preferences file is then replaced by hand, so the JSON can hold
        // values the store would not write itself.
        const QString folder = Service::createBackup(m_backups->path()).backupPath;
        writeBytes(paths::join(folder, QStringLiteral("preferences.json")), R"({
  "keldmark_veyra_pending_restore_path": "/elsewhere/KeldmarkVeyra_Backup_20240101_000000",
  "text": "plain",
  "flag": false,
  "count": 7,
  "ratio": 0.25,
  "large": 1e3,
  "list": ["a", 2, true, null],
  "nothing": null,
  "nested": {"a": 1}
})");
        // These two keys also stand in the backup, as a null and as an object. The store has no
        // type for either, so they are skipped and the existing values must stay.
        prefs().setString(QStringLiteral("nothing"), QStringLiteral("kept"));
        prefs().setString(QStringLiteral("nested"), QStringLiteral("kept too"));
        prefs().setString(QStringLiteral("untouched"), QStringLiteral("stays"));
        // Creating the backup used the catalog, so it is closed before the restore needs it.
        DatabaseHelper::instance().resetForTesting();
        Service::scheduleRestore(folder);

        QVERIFY(Service::applyPendingRestoreIfNeeded());
        QVERIFY(prefs().value(QStringLiteral("text"))
                == std::optional(PreferencesStore::Value(QStringLiteral("plain"))));
        QVERIFY(prefs().value(QStringLiteral("flag")) == std::optional(PreferencesStore::Value(false)));
        QVERIFY(prefs().value(QStringLiteral("count")) == std::optional(PreferencesStore::Value(qint64(7))));
        QVERIFY(prefs().value(QStringLiteral("ratio")) == std::optional(PreferencesStore::Value(0.25)));
        // Written as 1e3, which JSON readers take for a floating-point number, so it comes back as
        // the double 1000.0 and not as an integer.
        QVERIFY(prefs().value(QStringLiteral("large")) == std::optional(PreferencesStore::Value(1000.0)));
        // Lists hold strings only, so the other items are turned into text: 2 becomes "2" and null
        // becomes "null", and no item is dropped.
        QCOMPARE(prefs().getStringList(QStringLiteral("list")), std::optional(QStringList({"a", "2", "true", "null"})));
        QCOMPARE(prefs().getString(QStringLiteral("nothing")), std::optional<QString>(QStringLiteral("kept")));
        QCOMPARE(prefs().getString(QStringLiteral("nested")), std::optional<QString>(QStringLiteral("kept too")));
        // A key the backup does not mention keeps its value: the restore merges into the
        // preferences and does not replace them.
        QCOMPARE(prefs().getString(QStringLiteral("untouched")), std::optional<QString>(QStringLiteral("stays")));
        // The backup's own pending path is not written back, so the restore does not repeat.
        QVERIFY(!prefs().contains(key(Service::kPendingRestorePathKey)));
        QVERIFY(!Service::applyPendingRestoreIfNeeded());
    }

    void secondRestoreRefreshesSafetyCopyAndLeavesBooksWithoutCopy()
    {
        writeCatalog(QStringLiteral("backup"));
        const QString folder = Service::createBackup(m_backups->path()).backupPath; // no book database yet
        DatabaseHelper::instance().resetForTesting();
        writeCatalog(QStringLiteral("live"));
        writeBookDatabase(QStringLiteral("live books"));
        writeBytes(safetyPath(catalogPath()), "safety copy of an earlier restore");
        writeBytes(safetyPath(Service::bookDatabasePath()), "old book safety copy");
        // Taken after writeCatalog has closed the catalog, so these are the settled bytes that the
        // safety copy must match.
        const QByteArray liveCatalog = fileBytes(catalogPath());
        const QByteArray liveBooks = fileBytes(Service::bookDatabasePath());
        Service::scheduleRestore(folder);

        QVERIFY(Service::applyPendingRestoreIfNeeded());
        QCOMPARE(fileBytes(safetyPath(catalogPath())), liveCatalog);
        // Compared before the helper opens the catalog again further down, since opening may write
        // to the file.
        QCOMPARE(fileBytes(catalogPath()), fileBytes(paths::join(folder, QStringLiteral("quenmoor_cofra.db"))));
        // The backup holds no book database, so neither the live one nor its older safety copy may
        // change.
        QCOMPARE(fileBytes(Service::bookDatabasePath()), liveBooks);
        QCOMPARE(fileBytes(safetyPath(Service::bookDatabasePath())), QByteArray("old book safety copy"));
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("marker")),
                 std::optional<QString>(QStringLiteral("backup")));
    }

    // Every failure leaves the live catalog and book database exactly as they were, and the
    // application starts on them. A folder that is no usable backup is forgotten; a failure
    // of the file system leaves the restore scheduled, and the next start applies it.
    void failedRestoreKeepsTheLiveCatalog_data()
    {
        // The fault is a word that the test body turns into an action. "cleared" says whether the
        // schedule is dropped, "safetyRefreshed" whether the failure comes after the catalog's
        // safety copy was renewed, and "reason" is a text the message must contain.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("safetyRefreshed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("catalog copy fails half-way") << "copy catalog" << false << false << "disk full";
        QTest::newRow("safety copy fails half-way") << "copy safety" << false << false << "disk full";
        // From this row on the order of steps shows: thumbnails, the book swap and the preferences
        // come after the safety copy has been renewed, so it already equals the live catalog when
        // they fail.
        QTest::newRow("thumbnail copy fails") << "copy thumbnail" << false << true << "disk full";
        QTest::newRow("book swap fails") << "restore:swap-book" << false << true << "disk full";
        QTest::newRow("preferences cannot be written") << "restore:preferences" << false << true << "disk full";
        QTest::newRow("catalog already open") << "open catalog" << false << false << "already in use";
        // A missing folder counts as a passing condition and the schedule stays. Unusable content,
        // as in the rows that follow, would fail the same way each time, so there the schedule is
        // dropped.
        QTest::newRow("backup folder not there (drive not connected)") << "vanish" << false << false << "was not found";
        QTest::newRow("manifest malformed") << "manifest" << true << false << "parse error";
        QTest::newRow("catalog in backup is not a database")
            << "catalog garbage" << true << false
            << "The main Keldmark Veyra database in this backup is not a usable database";
        QTest::newRow("book database in backup is not a database")
            << "book garbage" << true << false << "The Veyra Book database in this backup is not a usable database";
        QTest::newRow("catalog in backup fails its check")
            << "catalog damaged" << true << false
            << "The main Keldmark Veyra database in this backup is damaged: NULL value in t.x";
        QTest::newRow("preferences in backup are not JSON")
            << "preferences garbage" << true << false << "The preferences of this backup are not valid JSON";
    }
    void failedRestoreKeepsTheLiveCatalog()
    {
        QFETCH(QString, fault);
        QFETCH(bool, cleared);
        QFETCH(bool, safetyRefreshed);
        QFETCH(QString, reason);
        const QString folder = scheduleFixtureRestore();
        const QByteArray liveCatalog = fileBytes(catalogPath());
        const QByteArray liveBooks = fileBytes(Service::bookDatabasePath());
        // Read after scheduling, so it includes the pending path that has to survive a failure
        // which may be retried.
        const QByteArray livePreferences = fileBytes(prefs().filePath());
        // The parent of the thumbnail folder, so that a working folder left beside it would be
        // noticed as well.
        const QString faces = QFileInfo(Service::faceThumbnailFolder()).absolutePath();
        const QStringList liveFaces = treeBytes(faces);

        // Names the one point at which the hook throws. Copy points are "copy:" followed by the
        // destination path; other steps have a name such as "restore:swap-book". It stays empty
        // when the fault lies in the files themselves.
        QString failAt;
        if (fault == QLatin1String("copy catalog"))
            failAt = QStringLiteral("copy:") + catalogPath() + QStringLiteral(".restoring");
        else if (fault == QLatin1String("copy safety"))
            failAt = QStringLiteral("copy:") + safetyPath(catalogPath());
        else if (fault == QLatin1String("copy thumbnail"))
            failAt = QStringLiteral("copy:")
                     + paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_1.jpg"));
        else if (fault.startsWith(QLatin1String("restore:")))
            failAt = fault;
        else if (fault == QLatin1String("open catalog"))
            DatabaseHelper::instance().database();
        else if (fault == QLatin1String("vanish"))
            QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        else if (fault == QLatin1String("manifest"))
            writeBytes(paths::join(folder, QStringLiteral("keldmark_veyra_backup.json")),
                       "{\"format\": \"keldmark_veyra_backup\"");
        else if (fault == QLatin1String("catalog garbage"))
            writeBytes(paths::join(folder, QStringLiteral("quenmoor_cofra.db")),
                       QByteArray("not a database ").repeated(400));
        else if (fault == QLatin1String("book garbage"))
            writeBytes(paths::join(folder, QStringLiteral("veyra_books.db")),
                       QByteArray("not a database ").repeated(400));
        else if (fault == QLatin1String("catalog damaged")) {
            // A database that opens but fails the quick check.
            const QString damaged = paths::join(folder, QStringLiteral("quenmoor_cofra.db"));
            // The real catalog has to go first, because sqlite3_open would otherwise open it
            // instead of starting an empty one.
            QVERIFY(QFile::remove(damaged));
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(damaged.toUtf8().constData(), &db), SQLITE_OK);
            // The NULL goes in while the column still allows it. Rewriting the stored schema to
            // NOT NULL afterwards leaves a file that opens normally but is reported by the check
            // as "NULL value in t.x".
            QCOMPARE(sqlite3_exec(db,
                                  "CREATE TABLE t(x); INSERT INTO t VALUES (NULL); PRAGMA writable_schema=ON; "
                                  "UPDATE sqlite_master SET sql = 'CREATE TABLE t(x NOT NULL)' WHERE name = 't';",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        } else if (fault == QLatin1String("preferences garbage"))
            writeBytes(paths::join(folder, QStringLiteral("preferences.json")), "{\"marker\": ");
        if (!failAt.isEmpty()) {
            // The point is captured by copy and compared exactly, so the other steps run
            // undisturbed up to the chosen one.
            Service::setFaultHookForTesting([failAt](const QString &point) {
                if (point == failAt)
                    throw StateError(QStringLiteral("disk full"));
            });
        }

        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        QCOMPARE(outcome.kind, Outcome::Kind::Failed);
        QVERIFY2(outcome.message.startsWith(QLatin1String("Restore failed: ")), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
        // The user has to learn which of the two happened: the schedule is gone, or the next start
        // will try again.
        QVERIFY2(outcome.message.contains(cleared ? QLatin1String("was cleared") : QLatin1String("tried again")),
                 qPrintable(outcome.message));
        QCOMPARE(outcome.stillPending, !cleared);

        QCOMPARE(fileBytes(catalogPath()), liveCatalog);
        QCOMPARE(fileBytes(Service::bookDatabasePath()), liveBooks);
        // Covers "thumbnail copy fails" and the later faults too: thumbnails already replaced must
        // be back, with nothing added beside them.
        QCOMPARE(treeBytes(faces), liveFaces);
        // Dropping the schedule rewrites the preferences, so the bytes can be compared only where
        // it stays.
        if (!cleared)
            QCOMPARE(fileBytes(prefs().filePath()), livePreferences);
        // Renewed, it must equal the live catalog; otherwise the earlier copy must be intact, even
        // when writing its successor failed.
        QCOMPARE(fileBytes(safetyPath(catalogPath())), safetyRefreshed ? liveCatalog : QByteArray("old safety copy"));
        // The ".restoring" files are the working copies made beside the live ones; a failed
        // attempt has to remove them.
        QVERIFY(!QFileInfo::exists(catalogPath() + QStringLiteral(".restoring")));
        QVERIFY(!QFileInfo::exists(Service::bookDatabasePath() + QStringLiteral(".restoring")));
        QCOMPARE(prefs().getString(QStringLiteral("marker")), std::optional<QString>(QStringLiteral("live")));
        QVERIFY(!prefs().contains(key(Service::kRestoreCompletedKey)));
        // The pending path is either gone or still names the same folder.
        QCOMPARE(prefs().getString(key(Service::kPendingRestorePathKey)),
                 cleared ? std::nullopt : std::optional<QString>(folder));
        // The application starts on the catalog it had.
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("marker")),
                 std::optional<QString>(QStringLiteral("live")));
        if (cleared)
            return;

        // The next start, with the fault gone, applies the restore and keeps a good safety copy.
        Service::setFaultHookForTesting({});
        if (fault == QLatin1String("vanish"))
            QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        // Reading the marker opened the catalog, and an open catalog would make this attempt fail
        // as well.
        DatabaseHelper::instance().resetForTesting();
        QCOMPARE(Service::applyPendingRestoreAtStartup().kind, Outcome::Kind::Restored);
        // The failed attempt must not have changed what counts as the previous state: the safety
        // copies hold the live content from before the first attempt.
        QCOMPARE(fileBytes(safetyPath(catalogPath())), liveCatalog);
        QCOMPARE(fileBytes(safetyPath(Service::bookDatabasePath())), liveBooks);
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("marker")),
                 std::optional<QString>(QStringLiteral("backup")));
        QCOMPARE(prefs().getString(QStringLiteral("marker")), std::optional<QString>(QStringLiteral("backup")));
        QCOMPARE(fileBytes(paths::join(Service::faceThumbnailFolder(), QStringLiteral("face_1.jpg"))),
                 QByteArray("backup face"));
        // Restoring thumbnails adds and replaces but does not delete: the file that only the live
        // side had is still there.
        QCOMPARE(fileBytes(paths::join(Service::faceThumbnailFolder(), QStringLiteral("live_only.jpg"))),
                 QByteArray("live only"));
        // Hidden entries are listed too, so a leftover working folder with a leading dot would be
        // seen.
        QCOMPARE(QDir(faces).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"Thumbnails"});
    }

    void failedRollbackSaysWhereThePreviousCatalogIs()
    {
        scheduleFixtureRestore();
        const QByteArray original = fileBytes(catalogPath());
        bool failed = false;
        // Two failures in a row: the first comes at the preferences, after the catalog was
        // swapped, which forces a rollback, and the second hits that rollback. The copy to
        // ".restoring" also happens on the way in, so the flag lets that first copy pass.
        Service::setFaultHookForTesting([&failed](const QString &point) {
            if (point == QLatin1String("restore:preferences")) {
                failed = true;
                throw StateError(QStringLiteral("disk full"));
            }
            // The rollback's own copy of the safety copy fails too.
            if (failed && point == QStringLiteral("copy:") + catalogPath() + QStringLiteral(".restoring"))
                throw StateError(QStringLiteral("disk gone"));
        });

        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        QCOMPARE(outcome.kind, Outcome::Kind::Failed);
        QVERIFY(outcome.stillPending);
        // When the catalog cannot be put back, the safety copy is the one place with the user's
        // data, so the message must name its path.
        QVERIFY2(outcome.message.contains(QStringLiteral("could not be put back; its previous content is in ")
                                          + safetyPath(catalogPath())),
                 qPrintable(outcome.message));
        // The usual assurance that the catalog was kept would be untrue here.
        QVERIFY(!outcome.message.contains(QLatin1String("was kept")));
        QCOMPARE(fileBytes(safetyPath(catalogPath())), original);
        QVERIFY(!QFileInfo::exists(catalogPath() + QStringLiteral(".restoring")));
    }

    void retryAfterAnInterruptedSwapKeepsTheSafetyCopy()
    {
        const QString folder = scheduleFixtureRestore();
        const QByteArray original = fileBytes(catalogPath());
        // An attempt that stopped right after its swap: the safety copy holds the original,
        // the live file the backup's copy, and the restore is still scheduled.
        writeBytes(safetyPath(catalogPath()), original);
        // The live file now equals the backup's catalog byte for byte.
        writeBytes(catalogPath(), fileBytes(paths::join(folder, QStringLiteral("quenmoor_cofra.db"))));

        QVERIFY(Service::applyPendingRestoreIfNeeded());
        // Renewing the safety copy from the live file, as a normal restore does, would overwrite
        // the original with the backup's own content. The retry has to recognize the state and
        // leave the copy alone.
        QCOMPARE(fileBytes(safetyPath(catalogPath())), original);
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("marker")),
                 std::optional<QString>(QStringLiteral("backup")));
    }

    // Thumbnail names of any length the folder allows, and names that are not valid UTF-8,
    // go into the backup and come back by their bytes.
    void thumbnailsWithOddNames()
    {
        // 251 letters and the four of ".jpg". Common file systems allow 255 bytes for a name, so a
        // working copy made by adding a suffix to this name could not be created.
        const QByteArray longName = QByteArray(251, 'f') + ".jpg"; // 255 bytes
        const QByteArray notUtf8 = QByteArray("face_\xff\xfe.jpg");
        writeByName(Service::faceThumbnailFolder(), longName, "long");
        writeByName(Service::faceThumbnailFolder(), notUtf8, "bytes");
        const KeldmarkBackupResult result = Service::createBackup(m_backups->path());
        QCOMPARE(result.faceThumbnailCount, 2);
        const QString copies = paths::join(result.backupPath, QStringLiteral("face_thumbnails"));
        QCOMPARE(readByName(copies, longName), QByteArray("long"));
        QCOMPARE(readByName(copies, notUtf8), QByteArray("bytes"));

        m_home.reset();
        m_home = std::make_unique<TestHome>();
        Service::scheduleRestore(result.backupPath);
        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        // Written as QVERIFY2 so that a failure prints the service's message and not just the two
        // kinds.
        QVERIFY2(outcome.kind == Outcome::Kind::Restored, qPrintable(outcome.message));
        QCOMPARE(readByName(Service::faceThumbnailFolder(), longName), QByteArray("long"));
        QCOMPARE(readByName(Service::faceThumbnailFolder(), notUtf8), QByteArray("bytes"));
        // Exactly the two files, so no renamed duplicate or working copy is left among them.
        QCOMPARE(treeBytes(Service::faceThumbnailFolder()).size(), 2);
    }

    // A second instance that starts while another applies the restore waits for it, then
    // reports what the first one left instead of working on the same files at once.
    void secondInstanceWaitsForTheRestore()
    {
        const QString folder = scheduleFixtureRestore();
        const QByteArray liveCatalog = fileBytes(catalogPath());
        const QString backupCatalog = paths::join(folder, QStringLiteral("quenmoor_cofra.db"));
        const QString preferencesPath = prefs().filePath();
        // The test holds the restore lock itself, in the role of the first instance, before the
        // service is called.
        QLockFile firstInstance(Service::restoreLockPath());
        QVERIFY(firstInstance.lock());
        bool untouchedWhileHeld = false;
        // Runs beside the call below. The pause gives that call time to reach the lock, so the
        // comparison after it shows whether the waiting side left the files alone.
        std::thread first([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            untouchedWhileHeld = fileBytes(catalogPath()) == liveCatalog
                                 && !QFileInfo::exists(catalogPath() + QStringLiteral(".restoring"));
            // The first instance finishes: the backup's catalog is live, the schedule done.
            QFile::remove(catalogPath());
            // QFile::copy does not overwrite, hence the removal just before it.
            QFile::copy(backupCatalog, catalogPath());
            // A separate store on the same file stands for the other process. The waiting side
            // holds preferences from before the change, so it has to look at the file again to
            // learn that the restore is done.
            PreferencesStore own(preferencesPath);
            own.apply({{{key(Service::kRestoreCompletedKey), true}}, {}}, {key(Service::kPendingRestorePathKey)});
            // Released last, once catalog and preferences are both in place; the waiting side goes
            // on from here and must find a finished restore.
            firstInstance.unlock();
        });
        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        // The thread writes to locals of this function, so it has to end before they are read or
        // go out of scope.
        first.join();
        QVERIFY(untouchedWhileHeld);
        QCOMPARE(outcome.kind, Outcome::Kind::Restored);
        // "Restored" without having copied anything itself: the outcome is taken from the
        // completion mark the first instance left.
        QVERIFY(outcome.message.isEmpty());
        QCOMPARE(fileBytes(catalogPath()), fileBytes(backupCatalog));
        QVERIFY(!prefs().contains(key(Service::kPendingRestorePathKey)));
    }

    // Preferences that cannot be read say so; they do not claim a restore failed.
    void unreadablePreferencesDoNotReportARestore()
    {
        // A folder of that name makes opening the file fail regardless of the user's permissions.
        QVERIFY(QDir().mkpath(prefs().filePath())); // a folder where the file should be
        const Outcome outcome = Service::applyPendingRestoreAtStartup();
        // Without readable preferences it is unknown whether a restore is pending, so the kind
        // stays NothingPending and the message alone carries the problem.
        QCOMPARE(outcome.kind, Outcome::Kind::NothingPending);
        QVERIFY2(outcome.message.contains(QLatin1String("preferences could not be read")), qPrintable(outcome.message));
        QVERIFY(!outcome.message.contains(QLatin1String("Restore failed")));
        QVERIFY(!outcome.message.contains(QLatin1String("tried again")));
    }

    // SQLite pairs a database with the journal or write-ahead log beside it by name; one
    // left by the old live file must not be applied to the restored one.
    void journalOfTheLiveCatalog_data()
    {
        QTest::addColumn<int>("live"); // 0: a database, 1: a damaged file, 2: no file
        QTest::addColumn<QString>("log");
        QTest::newRow("unsettled log of a live catalog") << 0 << "-wal";
        QTest::newRow("stale log beside a damaged catalog") << 1 << "-wal";
        QTest::newRow("foreign log beside a missing catalog") << 2 << "-wal";
        QTest::newRow("foreign journal beside a missing catalog") << 2 << "-journal";
    }
    void journalOfTheLiveCatalog()
    {
        QFETCH(int, live);
        QFETCH(QString, log);
        const bool liveIsDatabase = live == 0;
        const QString folder = scheduleFixtureRestore();
        // Dumped before the restore, as the state the live catalog must have afterwards with no
        // trace of the log.
        const QStringList backupRows = dumpDatabase(paths::join(folder, QStringLiteral("quenmoor_cofra.db")));

        // A crash image: the database file and its log with committed, uncheckpointed changes.
        const QString scratch = m_home->path(QStringLiteral("scratch.db"));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(scratch.toUtf8().constData(), &db), SQLITE_OK);
        if (log == QLatin1String("-wal")) {
            // With automatic checkpoints off, the table and its row stay in the log; the database
            // file alone does not contain them.
            QCOMPARE(sqlite3_exec(db,
                                  "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                  "CREATE TABLE t(x); INSERT INTO t VALUES ('only in the log');",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        } else {
            // A hot rollback journal: a transaction under way when its program ended.
            QCOMPARE(sqlite3_exec(db,
                                  "CREATE TABLE t(x); INSERT INTO t VALUES ('before'); "
                                  "PRAGMA cache_size=1; BEGIN; INSERT INTO t VALUES (randomblob(20000));",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        QVERIFY(QFile::remove(catalogPath()));
        if (live == 0)
            QVERIFY(QFile::copy(scratch, catalogPath()));
        else if (live == 1)
            writeBytes(catalogPath(), QByteArray(8192, 'x'));
        // Copied while the connection is still open. Closing it would settle the log into the
        // file, or roll the transaction back, and remove the very file this test needs.
        QVERIFY(QFile::copy(scratch + log, catalogPath() + log));
        sqlite3_close(db);

        QVERIFY(Service::applyPendingRestoreIfNeeded());
        QCOMPARE(dumpDatabase(catalogPath()), backupRows);
        // Had the old log stayed, the next open would pair it with the restored file by name.
        QVERIFY(!QFileInfo::exists(catalogPath() + log));
        // The row was in the log alone, so finding it in the safety copy shows that the log was
        // settled into the live catalog before that was copied.
        if (liveIsDatabase)
            QVERIFY(dumpDatabase(safetyPath(catalogPath())).contains(QStringLiteral("t|3:only in the log")));
        DatabaseHelper::instance().resetForTesting();
        // A second opening gives the same rows, so nothing left beside the file takes effect
        // later.
        QCOMPARE(dumpDatabase(catalogPath()), backupRows);
    }

    // The catalog keeps a write-ahead log: a program killed while writing leaves committed
    // persons that are only in the "-wal" file. The next start's backup has every one of
    // them, and a restore settles them into the safety copy before the file is replaced.
    void killedWriterKeepsEveryCommittedRowThroughBackupAndRestore()
    {
        writeCatalog(QStringLiteral("before"));
        // The parent must hold no connection while the child writes: a connection of its own could
        // keep locks or settle the log when it closes.
        if (auto factory = SqlDatabaseFactory::installed())
            factory->closeAll();
        // The kill points vary between 20 and 119 commits: bounded(100) gives 0 to 99, and 20 is
        // added.
        QRandomGenerator points(kill_seed::seed());
        // Few enough small commits that the log is not checkpointed into the file on its own.
        const int firstRun = killWriterAfter(*m_home, QStringLiteral("first"), 20 + int(points.bounded(100)));
        QVERIFY2(firstRun > 0, "the writer did not run");
        QVERIFY(QFileInfo(catalogPath() + QStringLiteral("-wal")).size() > 0);
        // The bare file must hold fewer persons than were reported as committed. Otherwise the log
        // would not matter and the checks below would prove nothing.
        QVERIFY2(peopleInBareFile(catalogPath(), QStringLiteral("first")) < firstRun,
                 "the committed persons should still be in the log only");

        const QString folder = Service::createBackup(m_backups->path()).backupPath;
        const QString backupCatalog = paths::join(folder, QStringLiteral("quenmoor_cofra.db"));
        // The backup has to be complete in a single file, since a sidecar could be lost when the
        // folder is moved.
        for (const QString &sidecar : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QVERIFY(!QFileInfo::exists(backupCatalog + sidecar));
        const qint64 inBackup = peopleInBareFile(backupCatalog, QStringLiteral("first"));
        // "At least", because the child may have committed one more person before it could print
        // the number.
        QVERIFY2(inBackup >= firstRun, qPrintable(QStringLiteral("%1 of %2").arg(inBackup).arg(firstRun)));
        QCOMPARE(peopleInBareFile(backupCatalog, QStringLiteral("before")), qint64(1));
        const QStringList backupRows = dumpDatabase(backupCatalog);

        // Killed again after the backup; the restore is applied at the start after that.
        Service::scheduleRestore(folder);
        DatabaseHelper::instance().resetForTesting();
        // Everything in the parent is closed again before the second child starts, as before the
        // first one.
        SqlDatabaseFactory::installed()->closeAll();
        const int secondRun = killWriterAfter(*m_home, QStringLiteral("second"), 20 + int(points.bounded(100)));
        QVERIFY2(secondRun > 0, "the writer did not run");
        QVERIFY(peopleInBareFile(catalogPath(), QStringLiteral("second")) < secondRun);

        QVERIFY(Service::applyPendingRestoreIfNeeded());
        for (const QString &sidecar : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            QVERIFY(!QFileInfo::exists(catalogPath() + sidecar));
            // The safety copy needs to stand alone too; a log beside it would mean that part of
            // the previous data is outside the file.
            QVERIFY(!QFileInfo::exists(safetyPath(catalogPath()) + sidecar));
        }
        // Counted in the bare safety copy, so the second run's persons are in that file itself and
        // not in a log.
        QVERIFY(peopleInBareFile(safetyPath(catalogPath()), QStringLiteral("second")) >= secondRun);
        QCOMPARE(dumpDatabase(catalogPath()), backupRows);
        // Read in place with whatever lies beside it: persons committed after the backup are no
        // longer in the live catalog.
        QCOMPARE(peopleIn(catalogPath(), QStringLiteral("second")), qint64(0));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, "--writer", the home's root and the first name, as
    // killWriterAfter passes them. This has to be decided before Qt Test sees the arguments, and
    // that branch ends only when the process is killed.
    if (argc == 4 && QByteArray(argv[1]) == "--writer")
        return runWriterChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestKeldmarkBackupService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keldmark_backup_service.moc"
