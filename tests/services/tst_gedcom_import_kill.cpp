// Kill test of the GEDCOM import: a child process imports a file of 10,000 individuals and
// is killed with SIGKILL at a random point; the import run again must end with exactly the
// persons and relations of an import that was never cut off.

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/gedcom_import_service.h"
#include "support/kill_seed.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kIndividuals = 10000;
constexpr int kFamilies = 4000;
constexpr int kTreePersons = 300;
constexpr int kKills = 5;

// Individuals of a few names: every 40th shares name and birth date with the one 20 before
// it, every 7th has no birth date, so many keys are shared and a re-run that matched the
// file against its own earlier persons would merge or duplicate them.
QByteArray fileBytes()
{
    static const char *const firsts[] = {"Anna", "Johan", "Maria", "Erik", "Karin", "Nils", "Elin"};
    static const char *const lasts[] = {"Lee", "Berg", "Lind", "Holm", "Ek"};
    QByteArray out = "0 HEAD\r\n1 CHAR UTF-8\r\n";
    for (int i = 1; i <= kIndividuals; ++i) {
        const int n = i % 40 == 0 ? i - 20 : i;
        out += "0 @I" + QByteArray::number(i) + "@ INDI\r\n1 NAME " + firsts[n % 7] + " /" + lasts[n % 5]
               + QByteArray::number(n % 600) + "/\r\n1 SEX " + (i % 2 ? "M" : "F") + "\r\n";
        if (n % 7 != 0)
            out += "1 BIRT\r\n2 DATE " + QByteArray::number(1800 + n % 150) + "\r\n";
    }
    for (int f = 1; f <= kFamilies; ++f) {
        out += "0 @F" + QByteArray::number(f) + "@ FAM\r\n1 HUSB @I" + QByteArray::number(2 * f - 1) + "@\r\n1 WIFE @I"
               + QByteArray::number(2 * f) + "@\r\n";
        for (int c = 0; c < 2; ++c)
            out += "1 CHIL @I" + QByteArray::number((f * 7 + c * 13) % kIndividuals + 1) + "@\r\n";
    }
    return out + "0 TRLR\r\n";
}

// Tree persons before the import: some stand for one individual of the file, some share a
// key with several.
void addTreePersons()
{
    static const char *const firsts[] = {"Anna", "Johan", "Maria", "Erik", "Karin", "Nils", "Elin"};
    static const char *const lasts[] = {"Lee", "Berg", "Lind", "Holm", "Ek"};
    FamilyTreeStore tree(DatabaseHelper::instance());
    for (int k = 0; k < kTreePersons; ++k) {
        const int n = 3 + k * 31;
        FamilyPerson person;
        person.firstName = QString::fromLatin1(firsts[n % 7]);
        person.lastName = QString::fromLatin1(lasts[n % 5]) + QString::number(n % 600);
        if (n % 7 != 0)
            person.birthDate = QString::number(1800 + n % 150);
        tree.insertFamilyPerson(person);
    }
}

QString writeFile(const TestHome &home)
{
    const QString path = home.writeFile(QStringLiteral("family.ged"), fileBytes());
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(1700000000000), QFileDevice::FileModificationTime);
    return path;
}

// Every person and relation, each person named by the xref linked to it ("tree" and its
// fields for a person that no individual stands for), sorted.
QStringList snapshot()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    QHash<qint64, QString> xrefOf;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT gedcom_xref, person_id FROM gedcom_person_links")))
        xrefOf.insert(row.integer(u"person_id"), row.text(u"gedcom_xref"));
    QHash<qint64, QString> names;
    QStringList lines;
    for (const FamilyPerson &person : FamilyTreeStore(db).getFamilyPeople()) {
        const QString fields = QStringList{person.firstName, person.middleName, person.lastName, person.sex,
                                           person.birthDate}
                                   .join(QLatin1Char('|'));
        const QString name = xrefOf.value(*person.id, QStringLiteral("tree"));
        names.insert(*person.id, name == QLatin1String("tree") ? name + QLatin1Char(':') + fields : name);
        lines.append(QStringLiteral("person ") + name + QLatin1Char(' ') + fields);
    }
    for (const SqlRow &row :
         db.rawQuery(QStringLiteral("SELECT parent_id, child_id, parent_role FROM family_parent_child")))
        lines.append(row.text(u"parent_role") + QLatin1Char(' ') + names.value(row.integer(u"parent_id"), "?")
                     + QLatin1String(" > ") + names.value(row.integer(u"child_id"), "?"));
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT person1_id, person2_id FROM family_spouses")))
        lines.append(QStringLiteral("spouses ") + names.value(row.integer(u"person1_id"), "?") + QLatin1String(" + ")
                     + names.value(row.integer(u"person2_id"), "?"));
    lines.sort();
    return lines;
}

// The child: opens the catalog of the home at root and imports the file until it is killed.
int runChild(const QString &root, const QString &path)
{
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(QDir(root).filePath(QStringLiteral("databases"))));
    DatabaseHelper::instance().database();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    GedcomImportService().import(path, GedcomImportOptions{GedcomImportMode::fullImport});
    return 0;
}

// The home's catalog closed so that the child has it alone; reopened on the next use.
void letGoOfTheCatalog()
{
    DatabaseHelper::instance().resetForTesting();
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
}

// Starts the child, waits for it to have opened the catalog, kills it after delay (or lets
// it end when delay is negative). Answers how long it ran, or -1 when it did not start.
qint64 runAndKill(const TestHome &home, const QString &path, qint64 delayMicros)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), home.root(), path});
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (delayMicros < 0) {
        child.waitForFinished(240000);
        return child.exitCode() == 0 ? timer.nsecsElapsed() / 1000 : -1;
    }
    QThread::usleep(quint64(delayMicros));
    child.kill(); // SIGKILL
    child.waitForFinished(30000);
    return timer.nsecsElapsed() / 1000;
}

} // namespace

class TestGedcomImportKill : public QObject {
    Q_OBJECT

private slots:
    void aKilledImportRunAgainEndsAsACleanOne()
    {
        QStringList clean;
        GedcomImportResult cleanResult;
        {
            TestHome home;
            addTreePersons();
            cleanResult = GedcomImportService().import(writeFile(home), {GedcomImportMode::fullImport});
            clean = snapshot();
        }
        QVERIFY(cleanResult.peopleMatched > 0);
        QVERIFY(cleanResult.peopleCreated > 0);
        QCOMPARE(cleanResult.unresolvedPeople, 0);

        // One child run to its end times the import; then kills at random points within it.
        const quint32 seed = kill_seed::seed();
        QRandomGenerator points(seed);
        qint64 whole = 0;
        for (int run = 0; run <= kKills; ++run) {
            TestHome home;
            addTreePersons();
            const QString path = writeFile(home);
            letGoOfTheCatalog();
            const qint64 delay = run == 0 ? -1 : qint64(points.bounded(double(whole) * 1.1));
            const qint64 ran = runAndKill(home, path, delay);
            QVERIFY2(ran >= 0, "the child did not run");
            if (run == 0)
                whole = ran;
            const GedcomImportResult again = GedcomImportService().import(path, {GedcomImportMode::fullImport});
            QCOMPARE(again.peopleLinked, cleanResult.peopleLinked);
            QVERIFY2(snapshot() == clean,
                     qPrintable(
                         QStringLiteral("killed after %1 us of %2 (KV_KILL_SEED=%3)").arg(delay).arg(whole).arg(seed)));
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestGedcomImportKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gedcom_import_kill.moc"
