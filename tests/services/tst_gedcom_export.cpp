/*
 * Tests the GEDCOM export from the family tree in the catalog to the written file, and back
 * through the import. Most tests insert persons and links, run the export, and then either look
 * for lines in the file or import it into a fresh catalog and compare a text snapshot from before
 * with one from after. Two tests skip the database and give a hand-built graph to buildFamilies()
 * and render(). The catalog is reached through a shared instance tied to the current TestHome, so
 * changing catalogs means waiting for background work, dropping the old home and only then
 * creating the new one.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/gedcom_export_service.h"
#include "services/gedcom_import_service.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Asked for again at each use and not kept in a variable, because several tests replace the home,
// and with it the catalog, halfway through.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Inserts into the current catalog and returns the new id, which the link calls need. An argument
// given as {} leaves that text null.
qint64 person(const QString &first, const QString &last, const QString &sex, const QString &middle = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.middleName = middle;
    p.lastName = last;
    p.sex = sex;
    return db().familyTree().insertFamilyPerson(p);
}

// A person with a chosen id that exists only in memory, for the tests that build a FamilyTreeGraph
// without a catalog.
FamilyPerson stored(qint64 id, const QString &sex)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = QStringLiteral("P%1").arg(id);
    p.sex = sex;
    return p;
}

// A file that cannot be opened reads as empty, so a caller that compares two files has to check
// first that the expected one is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the job at its first cancel check.
class CancellingObserver : public job::Observer {
public:
    bool cancelled() const override { return true; }
};

class RecordingObserver : public job::Observer {
public:
    // Only the latest report is kept, which is enough to check that the job ended with done equal
    // to total.
    void progress(const job::Progress &p) override { last = p; }
    job::Progress last;
};

// Runs Gramps with the arguments, its home (and so its family trees) in home; the output, or
// an empty text with a failed check when it did not end well.
QString runGramps(const QString &gramps, const QStringList &arguments, const QString &home)
{
    // The copy of the system environment keeps PATH and the rest; HOME alone is replaced, so the
    // user's own family trees are not touched.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    QProcess process;
    process.setProcessEnvironment(environment);
    // With both channels merged, the single readAll() below also gets what Gramps writes to
    // standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gramps, arguments);
    // Three minutes at most. After the kill the second wait lets the process really end before its
    // QProcess is destroyed.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
    }
    const QString output = QString::fromUtf8(process.readAll());
    // QVERIFY2 fails by a plain return, which would not compile in a function that returns a
    // QString, so the checks sit in a void lambda. A failure therefore leaves only the lambda, and
    // callers must ask QTest::currentTestFailed().
    [&] {
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
        // Checked apart from the exit code: the message means that a record refers to another one
        // which the file does not hold.
        QVERIFY2(!output.contains(QStringLiteral("not in input GEDCOM")), qPrintable(output));
    }();
    return output;
}

} // namespace

class TestGedcomExport : public QObject {
    Q_OBJECT

private:
    // The home of the running test. Tests that import their own export reset it midway to get an
    // empty catalog.
    std::unique_ptr<TestHome> m_home;

private slots:
    // Runs before each test function and before each data row, so rows do not see one another's
    // persons.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Background work has to finish while the home still exists; the tests that change homes
        // keep the same order.
        async::waitForIdle();
        m_home.reset();
    }

    // A nameless person with SEX U, one with an empty sex, a child with three parents (two
    // of them a couple, the third in a family of her own), a single-parent family, a couple
    // with a child (one family) and persons in two families: the file matches the golden
    // file byte for byte.
    void writesTheGoldenFile()
    {
        FamilyTreeStore tree = db().familyTree();
        FamilyPerson john;
        john.firstName = QStringLiteral("John");
        john.middleName = QStringLiteral("Quincy");
        john.lastName = QStringLiteral("Adams");
        john.sex = QStringLiteral("Male");
        john.birthName = QStringLiteral("Johnny");
        john.birthDate = QStringLiteral("12 MAR 1901");
        john.birthPlace = QStringLiteral("Boston");
        john.deathDate = QStringLiteral("1975");
        // A place of blanks only, a biography with all three kinds of line end and notes with
        // outer blanks: the golden file fixes how each of them is written.
        john.deathPlace = QStringLiteral("   ");
        john.biography = QStringLiteral("Farmer\r\nand\nteacher\rretired");
        john.notes = QStringLiteral("  Kept bees  ");
        const qint64 j = tree.insertFamilyPerson(john);
        FamilyPerson mary;
        mary.firstName = QStringLiteral("Mary");
        mary.lastName = QStringLiteral("Smith");
        // The sexes of this tree are spelled in several ways on purpose: "Male", "f", "Unknown",
        // none, "female", "M", "F" and "Female".
        mary.sex = QStringLiteral("f");
        mary.birthPlace = QStringLiteral("Salem");
        const qint64 m = tree.insertFamilyPerson(mary);
        const qint64 nameless = person({}, {}, QStringLiteral("Unknown"));
        const qint64 carl = person(QStringLiteral("Carl"), QStringLiteral("Adams"), {});
        const qint64 olga = person(QStringLiteral("Olga"), QStringLiteral("Bérg"), QStringLiteral("female"));
        const qint64 peter = person(QStringLiteral("Peter"), QStringLiteral("Nash"), QStringLiteral("M"));
        const qint64 rita = person(QStringLiteral("Rita"), QStringLiteral("Nash"), QStringLiteral("F"));
        const qint64 dora = person(QStringLiteral("Dora"), QStringLiteral("Nash"), QStringLiteral("Female"));
        // Mary is a parent here and of Carl below, but is married to nobody, so one family with
        // her as the only parent holds both children.
        tree.addFamilyParentChild(nameless, m, QStringLiteral("Mother"));
        tree.addFamilyParentChild(carl, j, QStringLiteral("Father"));
        tree.addFamilyParentChild(carl, m, QStringLiteral("Mother"));
        // Olga's role is the neutral "Parent"; her spouse link to John, added below, is what puts
        // the two into one family for Carl.
        tree.addFamilyParentChild(carl, olga, QStringLiteral("Parent"));
        tree.addFamilyParentChild(dora, peter, QStringLiteral("Father"));
        tree.addFamilyParentChild(dora, rita, QStringLiteral("Mother"));
        tree.addFamilySpouse(peter, rita);
        tree.addFamilySpouse(j, olga);

        gedcom_export::Options options;
        // A fixed time makes the file name predictable; month, day, hour, minute and second are
        // padded to two digits, as in 20260307_090502.
        options.exportTime = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2));
        RecordingObserver observer;
        const gedcom_export::Result result = gedcom_export::run(db(), options, observer);

        const QString expectedPath = QDir(m_home->documents())
                                         .filePath(QStringLiteral("Keldmark Veyra/Exports/"
                                                                  "Keldmark_Veyra_Family_Tree_20260307_090502.ged"));
        QCOMPARE(result.filePath, expectedPath);
        QCOMPARE(result.personCount, 8);
        // Mary alone, John with Olga, and Peter with Rita. Carl is a child in the first two.
        QCOMPARE(result.familyCount, 3);
        QVERIFY(!result.report.cancelled);
        QCOMPARE(observer.last.done, observer.last.total);
        const QByteArray golden = readAll(QStringLiteral(KV_TEST_DATA_DIR "/gedcom/family_tree_export.ged"));
        // Without this check a golden file that was not found would read as empty and could match
        // an export that was not written.
        QVERIFY(!golden.isEmpty());
        QCOMPARE(readAll(result.filePath), golden);
        // Only the file itself is left in the folder (no temporary file).
        QCOMPARE(QDir(QFileInfo(expectedPath).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(expectedPath).fileName()});
    }

    // Fifty persons in ten couples with three children each, one couple among the
    // children, and a surname of two words: the file, imported into an empty catalog,
    // gives back the same persons (names as the import splits NAME) and the same parent
    // and spouse relations.
    void roundTripThroughTheImport()
    {
        FamilyTreeStore tree = db().familyTree();
        // Collects the ids of the thirty children in order of insertion: child k of couple c is at
        // index 3 * c + k.
        QList<qint64> parents;
        for (int c = 0; c < 10; ++c) {
            FamilyPerson husband;
            husband.firstName = QStringLiteral("Hugo%1").arg(c);
            // Couple 3 has the surname of two words, which must not be split when it is read back.
            // Its children are still called "Lind3".
            husband.lastName = c == 3 ? QStringLiteral("van Berg") : QStringLiteral("Lind%1").arg(c);
            husband.sex = QStringLiteral("Male");
            // The years differ by couple, so a mix-up between persons would show: couple 3 gets
            // 1853 here and 1923 for the death.
            husband.birthDate = QStringLiteral("%1").arg(1850 + c);
            husband.birthPlace = QStringLiteral("Bergen");
            husband.deathDate = QStringLiteral("12 MAR %1").arg(1920 + c);
            FamilyPerson wife;
            wife.firstName = QStringLiteral("Wilma%1").arg(c);
            wife.middleName = QStringLiteral("Ann");
            wife.lastName = QStringLiteral("Holm%1").arg(c);
            wife.sex = QStringLiteral("Female");
            // A death with a place but no date, so the export has to write the event for the place
            // alone.
            wife.deathPlace = QStringLiteral("Oslo");
            const qint64 h = tree.insertFamilyPerson(husband);
            const qint64 w = tree.insertFamilyPerson(wife);
            tree.addFamilySpouse(h, w);
            for (int k = 0; k < 3; ++k) {
                FamilyPerson child;
                child.firstName = QStringLiteral("Kid%1x%2").arg(c).arg(k);
                child.lastName = QStringLiteral("Lind%1").arg(c);
                child.sex = k % 2 ? QStringLiteral("Female") : QStringLiteral("Male");
                const qint64 id = tree.insertFamilyPerson(child);
                tree.addFamilyParentChild(id, h, QStringLiteral("Father"));
                tree.addFamilyParentChild(id, w, QStringLiteral("Mother"));
                parents.append(id);
            }
        }
        // Index 0 is the first son of couple 0 and index 4 the daughter of couple 1. They have no
        // children, so their family exists through the spouse link alone.
        tree.addFamilySpouse(parents.at(0), parents.at(4));
        // Describes the catalog as text without ids, since an import may number the persons
        // differently. The store is fetched inside, so each call reads the catalog that is current
        // then.
        const auto snapshot = [] {
            QStringList people, relations;
            FamilyTreeStore store = db().familyTree();
            for (const FamilyPerson &p : store.getFamilyPeople()) {
                people.append(QStringList{p.firstName, p.middleName, p.lastName, p.sex, p.birthDate, p.birthPlace,
                                          p.deathDate, p.deathPlace}
                                  .join(QLatin1Char('|')));
                for (const FamilyPerson &parent : store.getFamilyParents(*p.id))
                    relations.append(
                        QStringLiteral("%1 %2 of %3")
                            .arg(parent.displayName(), store.getFamilyParentRole(*p.id, *parent.id), p.displayName()));
                // A couple is met once from each side and gives two lines, so a link that could be
                // read from one side only would show as a difference.
                for (const FamilyPerson &spouse : store.getFamilySpouses(*p.id))
                    relations.append(QStringLiteral("%1 married to %2").arg(p.displayName(), spouse.displayName()));
            }
            // Sorted, so the order in which the import inserts persons and links does not matter.
            people.sort();
            relations.sort();
            return std::make_pair(people, relations);
        };
        auto [peopleBefore, relationsBefore] = snapshot();
        QCOMPARE(peopleBefore.size(), 50);
        const gedcom_export::Result exported = gedcom_export::run(db(), {}, job::silentObserver());
        // Ten couples with children and the childless couple made above.
        QCOMPARE(exported.familyCount, 11);
        // Read into memory now, because the exported file lies in the home that is about to be
        // dropped.
        const QByteArray file = readAll(exported.filePath);

        async::waitForIdle();
        // The reset is a step of its own: assigning the new home directly would construct it while
        // the old one still existed.
        m_home.reset();
        m_home = std::make_unique<TestHome>(); // an empty catalog
        const QString copy = m_home->writeFile(QStringLiteral("tree.ged"), file);
        // Makes sure that what is compared afterwards comes from the import and is not left over
        // from the first catalog.
        QCOMPARE(db().familyTree().getFamilyPeople().size(), 0);
        const GedcomImportResult imported = GedcomImportService(db()).import(copy, {});
        QCOMPARE(imported.peopleCreated, 50);
        auto [peopleAfter, relationsAfter] = snapshot();
        // "Hugo3 /van Berg/" comes back whole: the GIVN and SURN lines carry the parts.
        QVERIFY(peopleBefore.contains(QStringLiteral("Hugo3||van Berg|Male|1853|Bergen|12 MAR 1923|")));
        // Names, sex, dates and places have to agree as well as the number of persons; the
        // relations follow in a list of their own.
        QCOMPARE(peopleAfter, peopleBefore);
        QCOMPARE(relationsAfter, relationsBefore);
    }

    // The expected lines name the parents by xref: @I1@ is the person with id 1 and @I2@ the one
    // with id 2.
    void husbandAndWife_data()
    {
        QTest::addColumn<QString>("firstSex");
        QTest::addColumn<QString>("secondSex");
        QTest::addColumn<QStringList>("lines");
        // When neither sex says anything, the parents' order decides: the first is HUSB, the
        // second WIFE.
        QTest::newRow("neither, neither")
            << QString() << QStringLiteral("Unknown") << QStringList{"1 HUSB @I1@", "1 WIFE @I2@"};
        // Both would be WIFE; the first woman keeps that line and the second takes the free HUSB
        // line.
        QTest::newRow("two women") << QStringLiteral("F") << QStringLiteral("female")
                                   << QStringList{"1 HUSB @I2@", "1 WIFE @I1@"};
        // The mirrored case: the first man is HUSB. The spelling " MALE " also shows that case and
        // outer blanks do not matter.
        QTest::newRow("two men") << QStringLiteral(" MALE ") << QStringLiteral("m")
                                 << QStringList{"1 HUSB @I1@", "1 WIFE @I2@"};
        QTest::newRow("woman, man") << QStringLiteral("Female") << QStringLiteral("Male")
                                    << QStringList{"1 HUSB @I2@", "1 WIFE @I1@"};
        // The second sex "-" is a mark for the test itself and means that person 2 is not linked
        // as a parent. A single parent of no known sex is written as HUSB.
        QTest::newRow("single parent of neither sex")
            << QStringLiteral("x") << QStringLiteral("-") << QStringList{"1 HUSB @I1@"};
        QTest::newRow("single mother") << QStringLiteral("f") << QStringLiteral("-") << QStringList{"1 WIFE @I1@"};
    }

    // The HUSB and WIFE lines of the family of person 3, whose parents are 1 and (unless
    // its sex is "-") 2, a couple.
    void husbandAndWife()
    {
        QFETCH(QString, firstSex);
        QFETCH(QString, secondSex);
        QFETCH(QStringList, lines);
        // A link is child, parent, role. The role "Parent" favours neither line, so the choice
        // rests on the sexes under test.
        QList<FamilyParentLink> links{{3, 1, QStringLiteral("Parent")}};
        QList<std::pair<qint64, qint64>> couples;
        if (secondSex != QLatin1String("-")) {
            links.append({3, 2, QStringLiteral("Parent")});
            couples.append({1, 2});
        }
        // Person 2 is in the graph in every row, even when unlinked; in the single-parent rows it
        // must not bring in a family of its own.
        const FamilyTreeGraph graph = FamilyTreeGraph::build({stored(1, firstSex), stored(2, secondSex), stored(3, {})},
                                                             links, couples);
        const auto families = gedcom_export::buildFamilies(graph);
        // With exactly one family, the HUSB and WIFE lines picked from the whole text below can
        // belong to no other.
        QCOMPARE(families.families.size(), size_t(1));
        const QString text = QString::fromUtf8(*gedcom_export::render(graph, families, job::silentObserver()));
        QStringList found;
        // The file uses CR LF line ends, so splitting at a lone LF would leave a CR on each line
        // and no comparison would hold.
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            if (line.startsWith(QLatin1String("1 HUSB")) || line.startsWith(QLatin1String("1 WIFE")))
                found.append(line);
        QCOMPARE(found, lines);
    }

    // Parents of one child by role and spouse links: which families the export writes
    // (parent ids, then "|" and the HUSB and WIFE lines of each).
    void parentsShareAFamilyOnlyAsACouple_data()
    {
        QTest::addColumn<QString>("firstRole");
        QTest::addColumn<QString>("secondRole");
        QTest::addColumn<bool>("couple");
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<int>("childOf"); // how many of them hold the child
        QTest::newRow("father and mother, a couple")
            << "Father"
            << "Mother" << true << QStringList{"1:2|1 HUSB @I1@,1 WIFE @I2@"} << 1;
        // The same roles without the spouse link give two families of one parent each, and the
        // child belongs to both; a shared family would claim a marriage that the catalog does not
        // have.
        QTest::newRow("father and mother, never a couple")
            << "Father"
            << "Mother" << false << QStringList{"1|1 HUSB @I1@", "2|1 WIFE @I2@"} << 2;
        // Two mothers (a birth mother and her wife who adopted): as the child's parents
        // neither is written as HUSB; as a couple they have a family of their own.
        QTest::newRow("two mothers, a couple")
            << "Mother"
            << "Mother" << true << QStringList{"1|1 WIFE @I1@", "2|1 WIFE @I2@", "1:2|1 HUSB @I1@,1 WIFE @I2@"} << 2;
        // Neither role nor sex helps here, so the order of the parents decides who is written as
        // HUSB, as in the first row of husbandAndWife_data().
        QTest::newRow("two parents of no role, a couple")
            << "Parent"
            << "Parent" << true << QStringList{"1:2|1 HUSB @I1@,1 WIFE @I2@"} << 1;
    }

    void parentsShareAFamilyOnlyAsACouple()
    {
        QFETCH(QString, firstRole);
        QFETCH(QString, secondRole);
        QFETCH(bool, couple);
        QFETCH(QStringList, families);
        QFETCH(int, childOf);
        // Sex empty: the roles alone say who is HUSB and who WIFE.
        const FamilyTreeGraph graph = FamilyTreeGraph::build({stored(1, {}), stored(2, {}), stored(3, {})},
                                                             {{3, 1, firstRole}, {3, 2, secondRole}},
                                                             couple ? QList<std::pair<qint64, qint64>>{{1, 2}}
                                                                    : QList<std::pair<qint64, qint64>>{});
        const auto built = gedcom_export::buildFamilies(graph);
        const QString text = QString::fromUtf8(*gedcom_export::render(graph, built, job::silentObserver()));
        QStringList found;
        // Xrefs count from 1 while the list counts from 0, hence i + 1 below.
        for (size_t i = 0; i < built.families.size(); ++i) {
            QStringList ids;
            for (qint64 id : built.families[i].parentIds)
                ids.append(QString::number(id));
            // Cuts one family's record out of the text: first everything after its opening line,
            // then only up to the next line that starts with level 0. Without the second cut the
            // parents of later families would be counted too.
            const QString block = text.section(gedcom_export::familyXref(int(i) + 1) + QStringLiteral(" FAM\r\n"), 1)
                                      .section(QStringLiteral("\r\n0 "), 0, 0);
            QStringList parents;
            for (const QString &line : block.split(QStringLiteral("\r\n")))
                if (line.startsWith(QLatin1String("1 HUSB")) || line.startsWith(QLatin1String("1 WIFE")))
                    parents.append(line);
            // Gives a text such as "1:2|1 HUSB @I1@,1 WIFE @I2@", the form used in the data rows.
            found.append(ids.join(QLatin1Char(':')) + QLatin1Char('|') + parents.join(QLatin1Char(',')));
        }
        // Compared as lists, so the order of the families counts too: in the row of two mothers
        // the couple's own family comes after the two that hold the child.
        QCOMPARE(found, families);
        QCOMPARE(built.childOf.value(3).size(), childOf);
    }

    // A child with its birth mother in one family and its adoptive father in another, each
    // parent married to someone else: exported and imported again, the catalog has the same
    // four couples and the same parents with their roles, and no invented fifth couple.
    void birthAndAdoptiveFamiliesRoundTrip()
    {
        FamilyTreeStore tree = db().familyTree();
        const qint64 birthMother = person(QStringLiteral("Bella"), QStringLiteral("Birk"), QStringLiteral("Female"));
        const qint64 husband = person(QStringLiteral("Hal"), QStringLiteral("Birk"), QStringLiteral("Male"));
        // No sex is stored for him, nor for Sue below, so his role of Father is what has to put
        // him on the HUSB line and bring the role back on import.
        const qint64 adoptiveFather = person(QStringLiteral("Abe"), QStringLiteral("Ash"), {});
        const qint64 wife = person(QStringLiteral("Wyn"), QStringLiteral("Ash"), QStringLiteral("Female"));
        const qint64 child = person(QStringLiteral("Kit"), QStringLiteral("Ash"), QStringLiteral("Male"));
        const qint64 other1 = person(QStringLiteral("Ola"), QStringLiteral("Dunn"), QStringLiteral("Female"));
        const qint64 other2 = person(QStringLiteral("Ode"), QStringLiteral("Dunn"), QStringLiteral("Male"));
        const qint64 stepMother = person(QStringLiteral("Sue"), QStringLiteral("Ash"), {});
        // Kit has three parents. Abe and Sue are a couple and can share a family; Bella is married
        // to neither and needs one of her own.
        tree.addFamilyParentChild(child, birthMother, QStringLiteral("Mother"));
        tree.addFamilyParentChild(child, adoptiveFather, QStringLiteral("Father"));
        tree.addFamilyParentChild(child, stepMother, QStringLiteral("Mother"));
        // Hal is Bella's husband but not a parent of Kit. If the export put Kit into their family,
        // the import would add him as a parent and the snapshots would differ.
        tree.addFamilySpouse(birthMother, husband);
        tree.addFamilySpouse(adoptiveFather, wife);
        tree.addFamilySpouse(other1, other2);
        tree.addFamilySpouse(adoptiveFather, stepMother);
        const auto snapshot = [] {
            QStringList lines;
            FamilyTreeStore store = db().familyTree();
            for (const FamilyPerson &p : store.getFamilyPeople()) {
                for (const FamilyPerson &parent : store.getFamilyParents(*p.id))
                    lines.append(
                        QStringLiteral("%1 %2 of %3")
                            .arg(parent.displayName(), store.getFamilyParentRole(*p.id, *parent.id), p.displayName()));
                // Each couple turns up from both sides, and the name comparison keeps one line of
                // the two. It relies on spouses having different display names, as they do here.
                for (const FamilyPerson &spouse : store.getFamilySpouses(*p.id))
                    if (p.displayName() < spouse.displayName())
                        lines.append(QStringLiteral("%1 married to %2").arg(p.displayName(), spouse.displayName()));
            }
            lines.sort();
            return lines;
        };
        const QStringList before = snapshot();
        // Bella and Hal, Abe and Wyn, Ola and Ode, Abe and Sue. A marriage invented between Bella
        // and Abe would make five.
        QCOMPARE(before.filter(QStringLiteral("married")).size(), 4);
        const QByteArray file = readAll(gedcom_export::run(db(), {}, job::silentObserver()).filePath);

        async::waitForIdle();
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        GedcomImportService(db()).import(m_home->writeFile(QStringLiteral("tree.ged"), file), {});
        QCOMPARE(snapshot(), before);
    }

    void namesAndTextsRoundTrip_data()
    {
        QTest::addColumn<QStringList>("name"); // first, middle, last
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("lines"); // lines the file must hold
        // In NAME the slashes enclose the surname, so one inside it is written as a blank; the
        // SURN line keeps the real spelling, and the import has to take it from there.
        QTest::newRow("slash in the surname") << QStringList{"Slash", "", "A/B"} << QString()
                                              << QStringList{"1 NAME Slash /A B/", "2 GIVN Slash", "2 SURN A/B"};
        // GIVN carries the first and middle names together, with the slash that NAME cannot hold.
        QTest::newRow("slash in the given names")
            << QStringList{"Jo/Ann", "Lee", "Roe"} << QString()
            << QStringList{"1 NAME Jo Ann Lee /Roe/", "2 GIVN Jo/Ann Lee", "2 SURN Roe"};
        // A single "@" marks a pointer in GEDCOM, so one inside a text is doubled.
        QTest::newRow("at signs in names") << QStringList{"Al@n", "", "@Home"} << QString()
                                           << QStringList{"1 NAME Al@@n /@@Home/", "2 GIVN Al@@n", "2 SURN @@Home"};
        // The note goes into a record of its own and the person only points to it, so the text
        // "@I1@" cannot be taken for a pointer to person 1.
        QTest::newRow("a note that is an xref") << QStringList{"Nora", "", "Note"} << QStringLiteral("@I1@")
                                                << QStringList{"1 NOTE @N1@", "0 @N1@ NOTE @@I1@@"};
        // The escape "@#DJULIAN@" keeps its single signs, while the "@" in "a@b" of the same text
        // is doubled.
        QTest::newRow("a calendar escape stays single")
            << QStringList{"Cal", "", "Endar"} << QStringLiteral("@#DJULIAN@ 1700 and a@b")
            << QStringList{"1 NOTE @#DJULIAN@ 1700 and a@@b"};
        // NAME has two blanks: one after the tag and one between the empty given names and the
        // slash.
        QTest::newRow("surname only") << QStringList{"", "", "Potter"} << QString()
                                      << QStringList{"1 NAME  /Potter/", "2 SURN Potter"};
        QTest::newRow("a two-word surname") << QStringList{"Hugo", "", "van Berg"} << QString()
                                            << QStringList{"1 NAME Hugo /van Berg/", "2 GIVN Hugo", "2 SURN van Berg"};
    }

    // Exported, the file has the lines; imported again, the person has the same names.
    void namesAndTextsRoundTrip()
    {
        QFETCH(QStringList, name);
        QFETCH(QString, notes);
        QFETCH(QStringList, lines);
        FamilyPerson p;
        p.firstName = name[0];
        p.middleName = name[1];
        p.lastName = name[2];
        // Set in every row, so the doubling of "@" is also checked for a place and not only for
        // names and notes.
        p.birthPlace = QStringLiteral("Inn @ the Bridge");
        p.notes = notes;
        db().familyTree().insertFamilyPerson(p);
        const QByteArray file = readAll(gedcom_export::run(db(), {}, job::silentObserver()).filePath);
        const QStringList written = QString::fromUtf8(file).split(QStringLiteral("\r\n"));
        // The list holds whole lines, so "2 SURN Roe" would not be satisfied by a longer line that
        // starts the same way.
        for (const QString &line : lines)
            QVERIFY2(written.contains(line), qPrintable(line));
        QVERIFY(written.contains(QStringLiteral("2 PLAC Inn @@ the Bridge")));

        async::waitForIdle();
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        GedcomImportService(db()).import(m_home->writeFile(QStringLiteral("tree.ged"), file), {});
        const QList<FamilyPerson> people = db().familyTree().getFamilyPeople();
        QCOMPARE(people.size(), 1);
        // GIVN splits into a first word and the others as the middle name.
        const QStringList given = (name[0] + QLatin1Char(' ') + name[1]).simplified().split(QLatin1Char(' '));
        // For "Jo/Ann" and "Lee" the import must give back "Jo/Ann" as first and "Lee" as middle
        // name. In the row with the surname alone both stay empty.
        QCOMPARE(people[0].firstName, name[0].isEmpty() ? QString() : given.first());
        QCOMPARE(people[0].middleName, name[0].isEmpty() ? QString() : given.mid(1).join(QLatin1Char(' ')));
        QCOMPARE(people[0].lastName, name[2]);
        QCOMPARE(people[0].birthPlace, QStringLiteral("Inn @ the Bridge"));
    }

    // GEDCOM 5.5.1 asks for a submitter: the header names one and the file holds its record.
    void headerNamesItsSubmitter()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"), QStringLiteral("F"));
        const QStringList lines = QString::fromUtf8(
                                      readAll(gedcom_export::run(db(), {}, job::silentObserver()).filePath))
                                      .split(QStringLiteral("\r\n"));
        // The position splits the file: the header must lie before it and the individuals after
        // it.
        const qsizetype end = lines.indexOf(QStringLiteral("0 @U1@ SUBM"));
        // indexOf() gives -1 for a missing line and 0 would be the very first line, so either
        // value fails.
        QVERIFY(end > 0);
        QVERIFY(lines.mid(0, end).contains(QStringLiteral("1 SUBM @U1@")));
        // value() gives an empty text when the index is past the end, so a file cut short fails
        // the comparison and does not crash the test.
        QCOMPARE(lines.value(end + 1), QStringLiteral("1 NAME Keldmark Veyra"));
        QVERIFY(lines.indexOf(QStringLiteral("0 @I1@ INDI")) > end);
    }

    // Gramps, where it is installed, imports the export with no error and, exported by it
    // again, gives the same persons, names, dates, places and links.
    void grampsImportsTheExport()
    {
        // Empty when no such program is in the search path; the test is then skipped, not failed.
        const QString gramps = QStandardPaths::findExecutable(QStringLiteral("gramps"));
        if (gramps.isEmpty())
            QSKIP("gramps is not installed");
        FamilyTreeStore tree = db().familyTree();
        FamilyPerson father;
        father.firstName = QStringLiteral("Hugo");
        father.lastName = QStringLiteral("van Berg");
        father.sex = QStringLiteral("Male");
        father.birthDate = QStringLiteral("12 MAR 1901");
        father.birthPlace = QStringLiteral("Bergen");
        const qint64 h = tree.insertFamilyPerson(father);
        // A slash in the surname and a middle name, the two things that a NAME line alone cannot
        // bring back.
        const qint64 w = person(QStringLiteral("Wilma"), QStringLiteral("Sl/ash"), QStringLiteral("Female"),
                                QStringLiteral("Ann"));
        const qint64 k = person(QStringLiteral("Kid"), QStringLiteral("van Berg"), QStringLiteral("Male"));
        const qint64 a = person(QStringLiteral("Ada"), QStringLiteral("Ash"), QStringLiteral("Female"));
        // Notes that look like pointers: Gramps would report the persons and families they
        // name as missing.
        db().execute(QStringLiteral("UPDATE family_people SET biography = '@F1@', notes = '@I1@' WHERE id = ?"), {a});
        // Hugo and Wilma are a couple and Ada is not linked to either, so Kid is a child in two
        // families and the file has to hold both links.
        tree.addFamilySpouse(h, w);
        tree.addFamilyParentChild(k, h, QStringLiteral("Father"));
        tree.addFamilyParentChild(k, w, QStringLiteral("Mother"));
        tree.addFamilyParentChild(k, a, QStringLiteral("Mother"));
        const auto snapshot = [] {
            QStringList lines;
            FamilyTreeStore store = db().familyTree();
            for (const FamilyPerson &p : store.getFamilyPeople()) {
                lines.append(QStringList{p.firstName, p.middleName, p.lastName, p.sex, p.birthDate, p.birthPlace}.join(
                    QLatin1Char('|')));
                for (const FamilyPerson &parent : store.getFamilyParents(*p.id))
                    lines.append(
                        QStringLiteral("%1 %2 of %3")
                            .arg(parent.displayName(), store.getFamilyParentRole(*p.id, *parent.id), p.displayName()));
                for (const FamilyPerson &spouse : store.getFamilySpouses(*p.id))
                    lines.append(QStringLiteral("%1 married to %2").arg(p.displayName(), spouse.displayName()));
            }
            lines.sort();
            return lines;
        };
        const QStringList before = snapshot();
        const QString exported = gedcom_export::run(db(), {}, job::silentObserver()).filePath;

        // Gramps gets a home of its own, removed at the end. It is separate from m_home, so the
        // change of catalog below does not affect it.
        QTemporaryDir grampsHome;
        const QString back = QDir(grampsHome.path()).filePath(QStringLiteral("back.ged"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), grampsHome.path());
        // Two runs in a fixed order: the first creates the family tree "check" and imports our
        // file, the second opens that tree and exports it. "-y" answers the questions Gramps would
        // otherwise wait on.
        for (const QStringList &arguments :
             {QStringList{"-y", "-C", "check", "-i", exported}, QStringList{"-y", "-O", "check", "-e", back}}) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(gramps, arguments);
            QVERIFY(process.waitForFinished(120000));
            const QString output = QString::fromUtf8(process.readAll());
            QVERIFY2(process.exitCode() == 0, qPrintable(output));
            QVERIFY2(!output.contains(QStringLiteral("not in input GEDCOM")), qPrintable(output));
        }
        // Not const, because the surname is put right below before the import.
        QByteArray file = readAll(back);
        QVERIFY(!file.isEmpty());
        // Gramps keeps a "/" of a surname as it was read (its own table export shows "Sl/ash")
        // but writes it as "?" in the GEDCOM it exports, since "/" closes a surname there.
        const QString table = QDir(grampsHome.path()).filePath(QStringLiteral("back.csv"));
        {
            // A third run exports the same tree as a table, in which the surname is not bound by
            // the rules of a NAME line.
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(gramps, {"-y", "-O", "check", "-e", table});
            QVERIFY(process.waitForFinished(120000));
            QVERIFY2(process.exitCode() == 0, qPrintable(QString::fromUtf8(process.readAll())));
        }
        // Proves that Gramps itself read the surname with its slash. Only after that may the "?"
        // be turned back below without hiding a loss in our export.
        QVERIFY(readAll(table).contains(",Sl/ash,Wilma Ann,"));
        file.replace("Sl?ash", "Sl/ash");
        async::waitForIdle();
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        GedcomImportService(db()).import(m_home->writeFile(QStringLiteral("back.ged"), file), {});
        // After our export, Gramps and our import, the persons and relations must still match the
        // catalog from before.
        QCOMPARE(snapshot(), before);
    }

    // An individual imported, exported by us and read by Gramps: its name's suffix stays a
    // suffix all the way (NSFX, never inside the surname), and so does a death without date.
    // Gramps's own export of it, imported again, gives the same person. Without Gramps the
    // rows check our import and export alone.
    void namesThroughGramps_data()
    {
        QTest::addColumn<QByteArray>("individual"); // the lines under "0 @I1@ INDI"
        QTest::addColumn<QStringList>("person");    // last name and death date as stored
        QTest::addColumn<QStringList>("ours");      // lines our export holds
        QTest::addColumn<QStringList>("theirs");    // lines Gramps's export holds
        // The catalog has no field for a suffix in this comparison: it is stored behind a comma in
        // the last name, and the export splits "Smith, Sr." into SURN and NSFX again.
        QTest::newRow("NSFX beside GIVN and SURN")
            << QByteArray("1 NAME Gustaf /Smith/ Sr.\n2 GIVN Gustaf\n2 SURN Smith\n2 NSFX Sr.\n")
            << QStringList{"Smith, Sr.", ""}
            << QStringList{"1 NAME Gustaf /Smith/ Sr.", "2 GIVN Gustaf", "2 SURN Smith", "2 NSFX Sr."}
            << QStringList{"1 NAME Gustaf /Smith/ Sr.", "2 SURN Smith", "2 NSFX Sr."};
        // The suffix stands only behind the closing slash here; the import has to find it there
        // although GIVN and SURN are given, and the export adds the NSFX line.
        QTest::newRow("suffix after the slashes beside GIVN and SURN")
            << QByteArray("1 NAME John /Smith/ III\n2 GIVN John\n2 SURN Smith\n") << QStringList{"Smith, III", ""}
            << QStringList{"1 NAME John /Smith/ III", "2 SURN Smith", "2 NSFX III"}
            << QStringList{"1 NAME John /Smith/ III", "2 SURN Smith", "2 NSFX III"};
        // The comma after the slash is dropped from NAME on export; the quoted nickname stays
        // among the given names.
        QTest::newRow("suffix after a comma")
            << QByteArray("1 NAME Harvey \"Jack\" Jackson /Hardy/, Jr.\n") << QStringList{"Hardy, Jr.", ""}
            << QStringList{"1 NAME Harvey \"Jack\" Jackson /Hardy/ Jr.", "2 SURN Hardy", "2 NSFX Jr."}
            << QStringList{"2 SURN Hardy", "2 NSFX Jr."};
        // Only the first comma of "Roe, Jr., MD" parts surname and suffix; the second belongs to
        // the suffix.
        QTest::newRow("suffix of two parts")
            << QByteArray("1 NAME Al /Roe/\n2 NSFX Jr., MD\n") << QStringList{"Roe, Jr., MD", ""}
            << QStringList{"1 NAME Al /Roe/ Jr., MD", "2 SURN Roe", "2 NSFX Jr., MD"}
            << QStringList{"2 SURN Roe", "2 NSFX Jr., MD"};
        // A comma in SURN separates surnames and starts no suffix, so the stored name is "Garcia
        // Lopez" and no comma is left to be misread on export.
        QTest::newRow("two surnames") << QByteArray("1 NAME Juan /Garcia Lopez/\n2 GIVN Juan\n2 SURN Garcia, Lopez\n")
                                      << QStringList{"Garcia Lopez", ""}
                                      << QStringList{"1 NAME Juan /Garcia Lopez/", "2 SURN Garcia Lopez"}
                                      << QStringList{"1 NAME Juan /Garcia Lopez/", "2 SURN Garcia Lopez"};
        // "DEAT Y" says that the person died and no more. It is stored as the text "Deceased" in
        // the death date and must come out as Y again, not as a date.
        QTest::newRow("death without date or place")
            << QByteArray("1 NAME Ada /Quell/\n1 DEAT Y\n") << QStringList{"Quell", "Deceased"}
            << QStringList{"1 DEAT Y"} << QStringList{"1 DEAT Y"};
        // The place already shows that there was a death, so the line is a bare "1 DEAT" and the
        // stored date stays empty.
        QTest::newRow("death with a place only")
            << QByteArray("1 NAME Ada /Quell/\n1 DEAT\n2 PLAC Hull\n") << QStringList{"Quell", ""}
            << QStringList{"1 DEAT", "2 PLAC Hull"} << QStringList{"2 PLAC Hull"};
        QTest::newRow("plain name") << QByteArray("1 NAME Ann Mary /Lee/\n") << QStringList{"Lee", ""}
                                    << QStringList{"1 NAME Ann Mary /Lee/", "2 GIVN Ann Mary", "2 SURN Lee"}
                                    << QStringList{"1 NAME Ann Mary /Lee/"};
    }
    void namesThroughGramps()
    {
        QFETCH(QByteArray, individual);
        // Declares a local list named person, which hides the helper function person() in this
        // test.
        QFETCH(QStringList, person);
        QFETCH(QStringList, ours);
        QFETCH(QStringList, theirs);
        // Gives the last name and death date of the imported person, or an empty list unless there
        // is exactly one, so a lost or doubled person fails the comparison.
        const auto importOne = [this](const QByteArray &file) {
            GedcomImportService(db()).import(m_home->writeFile(QStringLiteral("in.ged"), file), {});
            const QList<FamilyPerson> people = db().familyTree().getFamilyPeople();
            return people.size() == 1 ? QStringList{people.first().lastName, people.first().deathDate} : QStringList{};
        };
        QCOMPARE(importOne("0 HEAD\n0 @I1@ INDI\n" + individual + "0 TRLR\n"), person);
        const QByteArray file = readAll(gedcom_export::run(db(), {}, job::silentObserver()).filePath);
        const QStringList written = QString::fromUtf8(file).split(QStringLiteral("\r\n"));
        // On failure the message shows the missing line and then the whole file, since a row's
        // cause is seldom clear from the line alone.
        for (const QString &line : ours)
            QVERIFY2(written.contains(line), qPrintable(line + QStringLiteral("\n\n") + written.join(u'\n')));
        // Our own export read back by our import.
        async::waitForIdle();
        // Without a new home the second import would meet the person from the first, and
        // importOne() expects exactly one.
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        QCOMPARE(importOne(file), person);

        const QString gramps = QStandardPaths::findExecutable(QStringLiteral("gramps"));
        // This comes after our own round trip, so that half has been checked even where the row
        // ends as skipped.
        if (gramps.isEmpty())
            QSKIP("gramps is not installed: the Gramps half of the rows is not checked");
        QTemporaryDir grampsHome;
        const QString exported = QDir(grampsHome.path()).filePath(QStringLiteral("ours.ged"));
        {
            // The inner block closes the file, and so flushes it, before Gramps opens it. Without
            // text mode the CR LF line ends are written as they are.
            QFile out(exported);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        }
        const QString back = QDir(grampsHome.path()).filePath(QStringLiteral("back.ged"));
        runGramps(gramps, {"-y", "-C", "names", "-i", exported}, grampsHome.path());
        // A failed check inside runGramps() does not end this function, so the test has to stop
        // here itself and not go on with a tree that was not created.
        if (QTest::currentTestFailed())
            return;
        runGramps(gramps, {"-y", "-O", "names", "-e", back}, grampsHome.path());
        if (QTest::currentTestFailed())
            return;
        const QByteArray theirFile = readAll(back);
        // Accepts both kinds of line end, since this file is written by Gramps and not by us.
        const QStringList theirLines = QString::fromUtf8(theirFile).split(QRegularExpression(QStringLiteral("\r?\n")));
        for (const QString &line : theirs)
            QVERIFY2(theirLines.contains(line), qPrintable(line + QStringLiteral("\n\n") + theirLines.join(u'\n')));
        async::waitForIdle();
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        // The last leg: the same name and death date after our import, our export, Gramps and our
        // import again.
        QCOMPARE(importOne(theirFile), person);
    }

    void cancelledExportLeavesNoFile()
    {
        // One person, so that there is something to export and the missing file is due to the
        // cancelling.
        person(QStringLiteral("Ada"), QStringLiteral("Quell"), QStringLiteral("F"));
        CancellingObserver observer;
        const gedcom_export::Result result = gedcom_export::run(db(), {}, observer);
        // Cancelling is reported in the result and not thrown, and the empty path tells the caller
        // that there is no file.
        QVERIFY(result.report.cancelled);
        QVERIFY(result.filePath.isEmpty());
        // The folder may be missing or empty. Hidden files are listed too, so a temporary file
        // left behind would be noticed.
        QVERIFY(!QDir(gedcom_export::defaultFolder()).exists()
                || QDir(gedcom_export::defaultFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void unwritableFolderFailsWithoutAFile()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"), QStringLiteral("F"));
        // A file where the folder should be.
        const QString blocker = m_home->writeFile(QStringLiteral("blocked"), "x");
        gedcom_export::Options options;
        // A folder cannot be created below an ordinary file, so the export has to fail whatever
        // rights the user running the test has.
        options.folder = blocker + QStringLiteral("/Exports");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, gedcom_export::run(db(), options, job::silentObserver()));
        // The file that stood in the way must be left as it was, neither replaced nor emptied.
        QCOMPARE(readAll(blocker), QByteArray("x"));
    }
};

// Creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestGedcomExport)
#include "tst_gedcom_export.moc"
