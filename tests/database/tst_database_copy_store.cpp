/*
 * Checks how copies of the catalog database are named, written, verified, inspected and listed.
 * Stores come from the DatabaseHelper singleton, or are built on a RecordingExecutor around it
 * when a test has to step in at the VACUUM INTO statement. The singleton, the test home and the
 * process-wide clock are shared state, which init and cleanup renew around each test. Tests that
 * expect an exact file name stop the clock at kNow before they copy. Most results are proved by
 * opening the copy again through inspectDatabaseFile and counting its rows.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "recording_executor.h"
#include "support/test_home.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <thread>

namespace {

// 2024-03-07 09:15:02 local time.
const QDateTime kNow(QDate(2024, 3, 7), QTime(9, 15, 2));

// Hashes the whole content, so that comparing two digests shows whether an inspection changed even
// one byte of the file.
QByteArray digest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Setting a file time needs an open file, and ReadWrite opens it without truncating, so the copy
// keeps its content. A failed QVERIFY in here marks the test as failed but returns from this
// helper only; the caller goes on.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TestDatabaseCopyStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Fetched anew on each call, so it also fits after resetForTesting has moved the catalog
    // elsewhere.
    DatabaseCopyStore copies() { return db().copies(); }
    // Derives the folder from the catalog in use. The path is an optional that stays empty until
    // the catalog is first accessed, so something must have opened the catalog before this is
    // called.
    QString backups() const
    {
        return QFileInfo(*DatabaseHelper::instance().databasePath()).absolutePath() + QStringLiteral("/Backups");
    }
    void addPerson(const QString &first)
    {
        FamilyPerson p;
        p.firstName = first;
        db().familyTree().insertFamilyPerson(p);
    }
    // Gives the counts the tests expect: 2 people, 1 parent-child link and 1 GEDCOM person link.
    // The links name the people by the ids 1 and 2, so this works only on a catalog where no
    // person was inserted before.
    void addSmallTree()
    {
        addPerson(QStringLiteral("Anna"));
        addPerson(QStringLiteral("Bo"));
        db().familyTree().addFamilyParentChild(2, 1, QStringLiteral("Mother"));
        db().familyMerge().saveGedcomPersonLinks(QStringLiteral("t.ged|1|1"), {{QStringLiteral("@I1@"), 1}});
    }
    void stopTheClock()
    {
        // The clock counts in microseconds, hence the factor of 1000 on the milliseconds. kNow is
        // local time, which is why the file names show 091502 in whatever time zone the test runs.
        Clock::setForTesting([] { return kNow.toMSecsSinceEpoch() * 1000; });
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The clock override is static and would outlast this test, so it is dropped here, even
        // when the test failed.
        Clock::setForTesting({});
        m_home.reset();
    }

    void copyNamedAfterItsReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "before_antique_update"
                               << "quenmoor_cofra_20240307_091502_before_antique_update.db";
        // The blank, the slash and the backslash each turn into one underscore, so a reason cannot
        // add a folder level to the path.
        QTest::newRow("blanks and slashes") << "a b/c\\d"
                                            << "quenmoor_cofra_20240307_091502_a_b_c_d.db";
        // Two blanks give two underscores, while hyphens are kept as they are.
        QTest::newRow("runs are not collapsed") << "x  --y"
                                                << "quenmoor_cofra_20240307_091502_x__--y.db";
        // One underscore stands for each character, not for each UTF-16 unit: the emoji takes two
        // units in a QString, yet the accented letter and the emoji together give just two
        // underscores.
        QTest::newRow("letters outside ASCII")
            << QStringLiteral("caf\u00e9\U0001F600") << "quenmoor_cofra_20240307_091502_caf__.db";
        // An empty reason is accepted and leaves the underscore that precedes it at the end of the
        // name.
        QTest::newRow("empty") << ""
                               << "quenmoor_cofra_20240307_091502_.db";
    }
    void copyNamedAfterItsReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, fileName);
        addSmallTree();
        stopTheClock();
        const std::optional<QString> path = copies().createDatabaseBackup(reason);
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).fileName(), fileName);
        // Both sides are cleaned, so that only a different folder can fail the comparison, not
        // another spelling of the same one.
        QCOMPARE(QDir::cleanPath(QFileInfo(*path).absolutePath()), QDir::cleanPath(backups()));
        const DatabaseInspection copy = DatabaseCopyStore::inspectDatabaseFile(*path);
        QCOMPARE(copy.familyPeople, 2);
        QCOMPARE(copy.parentChildLinks, 1);
        QCOMPARE(copy.gedcomPersonLinks, 1);
    }

    // With the clock stopped, all names share one time stamp, so only the counter can keep them
    // apart. It starts at 2: the first copy has no suffix, the next ones end in _2 and _3.
    void secondCopyInTheSameSecondGetsACounter()
    {
        addSmallTree();
        stopTheClock();
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names.append(QFileInfo(*copies().createDatabaseBackup(QStringLiteral("manual"))).fileName());
        QCOMPARE(names,
                 (QStringList{"quenmoor_cofra_20240307_091502_manual.db", "quenmoor_cofra_20240307_091502_manual_2.db",
                              "quenmoor_cofra_20240307_091502_manual_3.db"}));
        QCOMPARE(DatabaseCopyStore::inspectDatabaseFile(backups() + QLatin1Char('/') + names.last()).familyPeople, 2);

        // Copies made at once from several threads each get a name of their own.
        std::vector<std::thread> threads;
        // Sized before the threads start, so each one assigns its own element and none changes the
        // list itself.
        QStringList paths(4);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&paths, i] {
                paths[i] = *DatabaseHelper::instance().copies().createDatabaseBackup(QStringLiteral("sync"));
            });
        for (std::thread &t : threads)
            t.join();
        // Two threads given the same name would leave fewer than 4 entries here.
        paths.removeDuplicates();
        QCOMPARE(paths.size(), 4);
        for (const QString &path : paths)
            QCOMPARE(DatabaseCopyStore::inspectDatabaseFile(path).familyPeople, 2);
    }

    void failedCopyLeavesNoFile()
    {
        addSmallTree();
        RecordingExecutor recorder(db());
        // The hook throws when the copy statement has already run, so a file may be on disk by
        // then. The store has to remove it and still pass the exception on to the caller.
        recorder.log().afterStatement = [](const QString &sql) {
            if (sql.startsWith(QLatin1String("VACUUM INTO")))
                throw std::runtime_error("disk full");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 DatabaseCopyStore(recorder).createDatabaseBackup(QStringLiteral("manual")));
        QVERIFY(QDir(backups()).entryList(QDir::Files).isEmpty());
    }

    void catalogPathWithAnApostrophe()
    {
        // An apostrophe ends a string literal in SQL, so a path put unescaped into a statement
        // would break it. The reset makes the next access open a catalog under the new folder.
        StandardFolders::setPath(StandardFolders::Kind::Documents, m_home->path(QStringLiteral("O'Brien's files")));
        db().resetForTesting();
        addSmallTree();
        QVERIFY(db().databasePath()->contains(QLatin1String("O'Brien's")));
        const std::optional<QString> path = copies().createDatabaseBackup(QStringLiteral("manual"));
        QVERIFY(path && QFileInfo::exists(*path));
        const VerifiedFamilyBackup verified = copies().createVerifiedFamilyBackup();
        QVERIFY(verified.verified);
        QCOMPARE(copies().inspectDatabaseBackups().size(), 2);
    }

    void verifiedFamilyCopy()
    {
        addSmallTree();
        db().familyMerge().saveGedcomImportRecord({QStringLiteral("t.ged|1|1"), QStringLiteral("t.ged"), 1, 1, 2, 1});
        RecordingExecutor recorder(db());
        const VerifiedFamilyBackup result = DatabaseCopyStore(recorder).createVerifiedFamilyBackup();
        QVERIFY(recorder.count(QStringLiteral("PRAGMA wal_checkpoint(FULL)")) == 1);
        // The clock runs freely in this test, so date and time are matched as digits only.
        QVERIFY(QRegularExpression(QStringLiteral("^quenmoor_cofra_\\d{8}_\\d{6}_after_gedcom_import\\.db$"))
                    .match(QFileInfo(result.path).fileName())
                    .hasMatch());
        QVERIFY(result.verified);
        QCOMPARE(result.backup.databasePath, result.path);
        QCOMPARE(result.backup.familyPeople, 2);
        QCOMPARE(result.backup.gedcomImports, 1);

        // A person added between the copy and the live count spoils the verification.
        recorder.log().afterStatement = [this](const QString &sql) {
            // Adds the person through db() and not through the recorder. The copy then holds 2
            // people and the live catalog 3, so the counts differ and verified is false, although
            // the copy's path and counts are still returned.
            if (sql.startsWith(QLatin1String("VACUUM INTO")))
                addPerson(QStringLiteral("Late"));
        };
        const VerifiedFamilyBackup spoiled = DatabaseCopyStore(recorder).createVerifiedFamilyBackup();
        QVERIFY(!spoiled.verified);
        QCOMPARE(spoiled.backup.familyPeople, 2);
        QVERIFY(spoiled.path != result.path);
    }

    void inspectionOfAFileWithoutGedcomTables()
    {
        const QString path = m_home->path(QStringLiteral("older.db"));
        {
            // Builds a database with a people table only. It is closed before the first digest, so
            // that nothing is left to be written when the bytes are compared.
            auto other = SqlDatabaseFactory::installed()->openDatabase(path, {.singleInstance = false});
            other->execute(QStringLiteral("CREATE TABLE family_people (id INTEGER PRIMARY KEY, first_name TEXT)"));
            other->execute(QStringLiteral("INSERT INTO family_people (first_name) VALUES ('a'), ('b'), ('c')"));
            other->close();
        }
        const QByteArray before = digest(path);
        const DatabaseInspection inspection = DatabaseCopyStore::inspectDatabaseFile(path);
        QCOMPARE(inspection.databasePath, path);
        QCOMPARE(inspection.familyPeople, 3);
        // A missing table counts as 0 rather than failing the inspection, whereas a missing file,
        // further down, throws.
        QCOMPARE(inspection.parentChildLinks, 0);
        QCOMPARE(inspection.gedcomImports, 0);
        QCOMPARE(inspection.gedcomPersonLinks, 0);
        QCOMPARE(digest(path), before);
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 DatabaseCopyStore::inspectDatabaseFile(m_home->path(QStringLiteral("absent.db"))));
    }

    void listingGoesOnPastACorruptCopy()
    {
        // Listing works before any copy was made and gives an empty list.
        QVERIFY(copies().inspectDatabaseBackups().isEmpty());
        addSmallTree();
        stopTheClock();
        const QString older = *copies().createDatabaseBackup(QStringLiteral("older"));
        addPerson(QStringLiteral("Cy"));
        const QString newer = *copies().createDatabaseBackup(QStringLiteral("newer"));
        // The upper-case suffix shows that the listing finds database files without regard to
        // case.
        const QString corrupt = backups() + QStringLiteral("/corrupt.DB");
        {
            QFile file(corrupt);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Makes 6000 bytes of text, well past the 100-byte SQLite header, so the file is
            // refused for its content and not for being empty.
            file.write(QByteArray("this is no database ").repeated(300));
        }
        // The files were created as older, newer, corrupt, but get times that put corrupt in the
        // middle. The expected order, newest first, can thus come only from the modification time,
        // and the entry after the corrupt one proves that the listing went on.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        setModified(older, base);
        setModified(corrupt, base.addSecs(60));
        setModified(newer, base.addSecs(120));

        const QList<DatabaseBackupEntry> entries = copies().inspectDatabaseBackups();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).path, newer);
        QCOMPARE(entries.at(0).people, 3);
        QCOMPARE(entries.at(0).error, QString());
        QCOMPARE(entries.at(1).name, QStringLiteral("corrupt.DB"));
        QCOMPARE(entries.at(1).people, 0);
        QVERIFY(!entries.at(1).error.isEmpty());
        QCOMPARE(entries.at(1).modified, base.addSecs(60).toMSecsSinceEpoch());
        QCOMPARE(entries.at(2).path, older);
        QCOMPARE(entries.at(2).people, 2);
        QCOMPARE(entries.at(2).parentChild, 1);
        QCOMPARE(entries.at(2).gedcomLinks, 1);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCopyStore)
#include "tst_database_copy_store.moc"
