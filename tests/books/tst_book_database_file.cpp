/*
 * Checks that the book database stays at one fixed place whatever folder the program is started
 * from, that a file left below the working directory is moved there when the database is opened,
 * and that a backup carries the books. The tests work on state shared by the whole process: the
 * working directory, the installed SQL factory and the test home, which init() and cleanup() set
 * up and take down. startProgram() has to come before the first use of a database, because it
 * installs the factory that opens it.
 */
#include "backup/keldmark_backup_service.h"
#include "book_test_rows.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/book_database_file.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace book_test_rows;

namespace {

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reading the books opens the database, which also brings an old file along, so tests call this
// before they look at what became of the files.
QStringList titles(VeyraBookRepository &repository)
{
    QStringList list;
    for (const VeyraBookProject &book : repository.getBooks())
        list.append(book.title);
    return list;
}

// A start of the program: the SQL layer as start-up installs it, with nothing open.
void startProgram()
{
    // What an earlier start left open is closed before the factory is replaced, or its connections
    // would stay behind with the old one.
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>());
}

// A book database with one book, written where earlier builds kept it.
void writeBookFile(const QString &path, const QString &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The repository's own options, so that the new file has the table the insert below needs.
    SqlOpenOptions options = VeyraBookRepository::openOptions();
    // Asks for a separate connection, so that closing it does not touch one the repository shares.
    options.singleInstance = false;
    const std::shared_ptr<SqlDatabase> db = SqlDatabaseFactory::installed()->openDatabase(path, options);
    db->insert(QStringLiteral("veyra_books"), [&] {
        SqlRow row = book(title).toMap();
        row.remove(u"id");
        return row;
    }());
    // Closed so that the file is complete on disk before a test compares or moves it.
    db->close();
}

} // namespace

class TestBookDatabaseFile : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_places;
    QString m_startFolder;

    // A working directory the program is started from.
    QString startFolder(const QString &name)
    {
        const QString folder = QDir(m_places->path()).filePath(name);
        QDir().mkpath(folder);
        // The working directory belongs to the whole process. If it cannot be entered the run
        // stops, as relative paths would then point somewhere else.
        if (!QDir::setCurrent(folder))
            qFatal("cannot enter %s", qPrintable(folder));
        return folder;
    }

private slots:
    void init()
    {
        m_startFolder = QDir::currentPath();
        m_places = std::make_unique<QTemporaryDir>();
        m_home = std::make_unique<TestHome>();
    }
    void cleanup()
    {
        // Leaves the temporary folder before it is deleted, since not every platform can remove
        // the current directory.
        QDir::setCurrent(m_startFolder);
        m_home.reset();
        m_places.reset();
    }

    void theDatabasesFolderIsFixed()
    {
        startFolder(QStringLiteral("first"));
        startProgram();
        QCOMPARE(SqlDatabaseFactory::installed()->databasesPath(), StandardFolders::databases());
        QCOMPARE(book_database_file::path(),
                 paths::join(StandardFolders::databases(), QStringLiteral("veyra_books.db")));
        QVERIFY(!book_database_file::path().startsWith(m_places->path()));
    }

    void twoWorkingDirectoriesShowTheSameBooks()
    {
        startFolder(QStringLiteral("from the desktop"));
        startProgram();
        {
            VeyraBookRepository repository;
            repository.createBook(book(QStringLiteral("The Harlows")));
        }
        const QString second = startFolder(QStringLiteral("from a terminal"));
        startProgram();
        VeyraBookRepository repository;
        QCOMPARE(titles(repository), QStringList({"The Harlows"}));
        // Not even an empty databases folder may appear below the second start folder.
        QVERIFY(!QFileInfo::exists(QDir(second).filePath(QStringLiteral("databases"))));
    }

    void aFileBelowTheWorkingDirectoryMovesOnce()
    {
        const QString folder = startFolder(QStringLiteral("old start"));
        startProgram();
        const QString legacy = QDir(folder).filePath(QStringLiteral("databases/veyra_books.db"));
        writeBookFile(legacy, QStringLiteral("Left behind"));
        // Read before the repository opens anything, to show afterwards that the move left the
        // bytes unchanged.
        const QByteArray bytes = fileBytes(legacy);

        VeyraBookRepository repository;
        QCOMPARE(titles(repository), QStringList({"Left behind"}));
        QVERIFY(!QFileInfo::exists(legacy));
        QCOMPARE(fileBytes(book_database_file::path()), bytes);
    }

    void aFileAtTheFixedPlaceIsNeverWrittenOver()
    {
        const QString folder = startFolder(QStringLiteral("old start"));
        startProgram();
        writeBookFile(book_database_file::path(), QStringLiteral("Current"));
        const QString legacy = QDir(folder).filePath(QStringLiteral("databases/veyra_books.db"));
        writeBookFile(legacy, QStringLiteral("Old"));
        const QByteArray oldBytes = fileBytes(legacy);

        // With both files present the call declines with false, and the old file stays where it
        // is.
        QVERIFY(!book_database_file::adoptLegacyFile());
        VeyraBookRepository repository;
        QCOMPARE(titles(repository), QStringList({"Current"}));
        QCOMPARE(fileBytes(legacy), oldBytes);
    }

    void aFailedMoveKeepsTheOldFile()
    {
        const QString folder = startFolder(QStringLiteral("old start"));
        startProgram();
        const QString legacy = QDir(folder).filePath(QStringLiteral("databases/veyra_books.db"));
        writeBookFile(legacy, QStringLiteral("Old"));
        const QByteArray oldBytes = fileBytes(legacy);
        // A file where the databases folder should be: the folder cannot be made.
        m_home->writeFile(QStringLiteral("databases"), "in the way");

        QVERIFY(!book_database_file::adoptLegacyFile());
        QCOMPARE(fileBytes(legacy), oldBytes);
        VeyraBookRepository repository;
        // Opening has to throw here; going on with a new, empty database would hide the books in
        // the old file.
        QVERIFY_THROWS_EXCEPTION(StateError, repository.database());
        QCOMPARE(fileBytes(legacy), oldBytes);

        // Once the way is clear the next open brings the file along.
        QVERIFY(QFile::remove(m_home->path(QStringLiteral("databases"))));
        // The same repository object is used again, so a failed open must not be remembered.
        QCOMPARE(titles(repository), QStringList({"Old"}));
        QVERIFY(!QFileInfo::exists(legacy));
    }

    void backupAndRestoreCarryTheBooks()
    {
        QTemporaryDir backups;
        startProgram();
        DatabaseHelper::instance().database();
        {
            VeyraBookRepository repository;
            const qint64 id = *repository.createBook(book(QStringLiteral("Backed up"))).id;
            repository.insertBookPages({page(id, 0), page(id, 1)});
        }
        const KeldmarkBackupResult result = KeldmarkBackupService::createBackup(backups.path());
        QVERIFY(result.bookDatabaseIncluded);

        // Another computer, started from elsewhere.
        m_home.reset();
        // The old home has to be gone first: assigning alone would create the new one before
        // destroying the old, whose clean-up would then come last.
        m_home = std::make_unique<TestHome>();
        startFolder(QStringLiteral("elsewhere"));
        startProgram();
        // Restoring takes two steps: it is scheduled, then carried out at start-up, before the
        // repository opens the book file.
        KeldmarkBackupService::scheduleRestore(result.backupPath);
        QCOMPARE(KeldmarkBackupService::applyPendingRestoreAtStartup().kind, KeldmarkRestoreOutcome::Kind::Restored);
        VeyraBookRepository repository;
        QCOMPARE(titles(repository), QStringList({"Backed up"}));
        QCOMPARE(repository.getBookPages(*repository.getBooks().at(0).id).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBookDatabaseFile)
#include "tst_book_database_file.moc"
