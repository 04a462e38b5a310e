#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/gedcom_export_service.h"
#include "services/gedcom_import_service.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

qint64 person(const QString &first, const QString &last, const QString &sex, const QString &middle = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.middleName = middle;
    p.lastName = last;
    p.sex = sex;
    return db().familyTree().insertFamilyPerson(p);
}

FamilyPerson stored(qint64 id, const QString &sex)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = QStringLiteral("P%1").arg(id);
    p.sex = sex;
    return p;
}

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
    void progress(const job::Progress &p) override { last = p; }
    job::Progress last;
};

} // namespace

class TestGedcomExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        async::waitForIdle();
        m_home.reset();
    }

    // A nameless person with SEX U, one with an empty sex, a child with three parents, a
    // single-parent family, a childless couple, a couple with a child (one family) and
    // persons in two families: the file matches the golden file byte for byte.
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
        john.deathPlace = QStringLiteral("   ");
        john.biography = QStringLiteral("Farmer\r\nand\nteacher\rretired");
        john.notes = QStringLiteral("  Kept bees  ");
        const qint64 j = tree.insertFamilyPerson(john);
        FamilyPerson mary;
        mary.firstName = QStringLiteral("Mary");
        mary.lastName = QStringLiteral("Smith");
        mary.sex = QStringLiteral("f");
        mary.birthPlace = QStringLiteral("Salem");
        const qint64 m = tree.insertFamilyPerson(mary);
        const qint64 nameless = person({}, {}, QStringLiteral("Unknown"));
        const qint64 carl = person(QStringLiteral("Carl"), QStringLiteral("Adams"), {});
        const qint64 olga = person(QStringLiteral("Olga"), QStringLiteral("Bérg"), QStringLiteral("female"));
        const qint64 peter = person(QStringLiteral("Peter"), QStringLiteral("Nash"), QStringLiteral("M"));
        const qint64 rita = person(QStringLiteral("Rita"), QStringLiteral("Nash"), QStringLiteral("F"));
        const qint64 dora = person(QStringLiteral("Dora"), QStringLiteral("Nash"), QStringLiteral("Female"));
        tree.addFamilyParentChild(nameless, m, QStringLiteral("Mother"));
        tree.addFamilyParentChild(carl, j, QStringLiteral("Father"));
        tree.addFamilyParentChild(carl, m, QStringLiteral("Mother"));
        tree.addFamilyParentChild(carl, olga, QStringLiteral("Parent"));
        tree.addFamilyParentChild(dora, peter, QStringLiteral("Father"));
        tree.addFamilyParentChild(dora, rita, QStringLiteral("Mother"));
        tree.addFamilySpouse(peter, rita);
        tree.addFamilySpouse(j, olga);

        gedcom_export::Options options;
        options.exportTime = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2));
        RecordingObserver observer;
        const gedcom_export::Result result = gedcom_export::run(db(), options, observer);

        const QString expectedPath = QDir(m_home->documents())
                                         .filePath(QStringLiteral("Keldmark Veyra/Exports/"
                                                                  "Keldmark_Veyra_Family_Tree_20260307_090502.ged"));
        QCOMPARE(result.filePath, expectedPath);
        QCOMPARE(result.personCount, 8);
        QCOMPARE(result.familyCount, 4);
        QVERIFY(!result.report.cancelled);
        QCOMPARE(observer.last.done, observer.last.total);
        const QByteArray golden = readAll(QStringLiteral(KV_TEST_DATA_DIR "/gedcom/family_tree_export.ged"));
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
        QList<qint64> parents;
        for (int c = 0; c < 10; ++c) {
            FamilyPerson husband;
            husband.firstName = QStringLiteral("Hugo%1").arg(c);
            husband.lastName = c == 3 ? QStringLiteral("van Berg") : QStringLiteral("Lind%1").arg(c);
            husband.sex = QStringLiteral("Male");
            husband.birthDate = QStringLiteral("%1").arg(1850 + c);
            husband.birthPlace = QStringLiteral("Bergen");
            husband.deathDate = QStringLiteral("12 MAR %1").arg(1920 + c);
            FamilyPerson wife;
            wife.firstName = QStringLiteral("Wilma%1").arg(c);
            wife.middleName = QStringLiteral("Ann");
            wife.lastName = QStringLiteral("Holm%1").arg(c);
            wife.sex = QStringLiteral("Female");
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
        tree.addFamilySpouse(parents.at(0), parents.at(4));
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
                for (const FamilyPerson &spouse : store.getFamilySpouses(*p.id))
                    relations.append(QStringLiteral("%1 married to %2").arg(p.displayName(), spouse.displayName()));
            }
            people.sort();
            relations.sort();
            return std::make_pair(people, relations);
        };
        auto [peopleBefore, relationsBefore] = snapshot();
        QCOMPARE(peopleBefore.size(), 50);
        const gedcom_export::Result exported = gedcom_export::run(db(), {}, job::silentObserver());
        QCOMPARE(exported.familyCount, 11);
        const QByteArray file = readAll(exported.filePath);

        async::waitForIdle();
        m_home.reset();
        m_home = std::make_unique<TestHome>(); // an empty catalog
        const QString copy = m_home->writeFile(QStringLiteral("tree.ged"), file);
        QCOMPARE(db().familyTree().getFamilyPeople().size(), 0);
        const GedcomImportResult imported = GedcomImportService(db()).import(copy, {});
        QCOMPARE(imported.peopleCreated, 50);
        auto [peopleAfter, relationsAfter] = snapshot();
        // The import reads NAME as first, middle and last word: "Hugo3 /van Berg/" comes
        // back with "van" as the middle name.
        const QString hugo = QStringLiteral("Hugo3||van Berg|Male|1853|Bergen|12 MAR 1923|");
        QVERIFY(peopleBefore.contains(hugo));
        peopleBefore.replace(peopleBefore.indexOf(hugo),
                             QStringLiteral("Hugo3|van|Berg|Male|1853|Bergen|12 MAR 1923|"));
        peopleBefore.sort();
        QCOMPARE(peopleAfter, peopleBefore);
        QCOMPARE(relationsAfter, relationsBefore);
    }

    void husbandAndWife_data()
    {
        QTest::addColumn<QString>("firstSex");
        QTest::addColumn<QString>("secondSex");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("neither, neither")
            << QString() << QStringLiteral("Unknown") << QStringList{"1 HUSB @I1@", "1 WIFE @I2@"};
        QTest::newRow("two women") << QStringLiteral("F") << QStringLiteral("female")
                                   << QStringList{"1 HUSB @I2@", "1 WIFE @I1@"};
        QTest::newRow("two men") << QStringLiteral(" MALE ") << QStringLiteral("m")
                                 << QStringList{"1 HUSB @I1@", "1 WIFE @I2@"};
        QTest::newRow("woman, man") << QStringLiteral("Female") << QStringLiteral("Male")
                                    << QStringList{"1 HUSB @I2@", "1 WIFE @I1@"};
        QTest::newRow("single parent of neither sex")
            << QStringLiteral("x") << QStringLiteral("-") << QStringList{"1 HUSB @I1@"};
        QTest::newRow("single mother") << QStringLiteral("f") << QStringLiteral("-") << QStringList{"1 WIFE @I1@"};
    }

    // The HUSB and WIFE lines of the family of person 3, whose parents are 1 and (unless
    // its sex is "-") 2.
    void husbandAndWife()
    {
        QFETCH(QString, firstSex);
        QFETCH(QString, secondSex);
        QFETCH(QStringList, lines);
        QList<FamilyParentLink> links{{3, 1, QStringLiteral("Parent")}};
        if (secondSex != QLatin1String("-"))
            links.append({3, 2, QStringLiteral("Parent")});
        const FamilyTreeGraph graph = FamilyTreeGraph::build({stored(1, firstSex), stored(2, secondSex), stored(3, {})},
                                                             links, {});
        const auto families = gedcom_export::buildFamilies(graph);
        QCOMPARE(families.families.size(), size_t(1));
        const QString text = QString::fromUtf8(*gedcom_export::render(graph, families, job::silentObserver()));
        QStringList found;
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            if (line.startsWith(QLatin1String("1 HUSB")) || line.startsWith(QLatin1String("1 WIFE")))
                found.append(line);
        QCOMPARE(found, lines);
    }

    void cancelledExportLeavesNoFile()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"), QStringLiteral("F"));
        CancellingObserver observer;
        const gedcom_export::Result result = gedcom_export::run(db(), {}, observer);
        QVERIFY(result.report.cancelled);
        QVERIFY(result.filePath.isEmpty());
        QVERIFY(!QDir(gedcom_export::defaultFolder()).exists()
                || QDir(gedcom_export::defaultFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void unwritableFolderFailsWithoutAFile()
    {
        person(QStringLiteral("Ada"), QStringLiteral("Quell"), QStringLiteral("F"));
        // A file where the folder should be.
        const QString blocker = m_home->writeFile(QStringLiteral("blocked"), "x");
        gedcom_export::Options options;
        options.folder = blocker + QStringLiteral("/Exports");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, gedcom_export::run(db(), options, job::silentObserver()));
        QCOMPARE(readAll(blocker), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestGedcomExport)
#include "tst_gedcom_export.moc"
