/*
 * Checks the GEDCOM import from its text to its rows: files written by the tests are parsed,
 * previewed and imported, and the outcome is read back with SQL from the catalog of the current
 * test home. Most tests run the same path: write a file, import it through a small helper, compare
 * the counts, then compare the relations or links now in the tables. The catalog is reached
 * through one shared instance, so a home is set up before and torn down after every test function
 * and data row. The program also plays a second part: started as a child, it skips the tests and
 * imports one file under a memory limit, reporting through its output and exit code.
 */
#include "core/errors.h"
#include "core/file_digest.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "services/gedcom_import_service.h"
#include "support/bounded_child.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// A progress observer that keeps every report.
class RecordingObserver : public job::Observer {
public:
    void progress(const job::Progress &progress) override
    {
        // The counts come before the item text, which for people repeats them: "People 250/501
        // Resolving people 250 / 501". The item goes in last, so a percent sign in it is not taken
        // for a placeholder.
        lines.append(QStringLiteral("%1 %2/%3 %4")
                         .arg(progress.phase)
                         .arg(progress.done)
                         .arg(progress.total)
                         .arg(progress.currentItem));
    }
    // Reports in the order they came. A test that reuses the observer for a second import has to
    // clear this first.
    QStringList lines;
};

// Ann and Bo Lee with their children Cy (listed twice) and Di; Ed Lee has a son Fay and no wife.
const QByteArray kFamilyFile = "0 HEAD\n"
                               "1 CHAR UTF-8\n"
                               "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F\n1 BIRT\n2 DATE 1 JAN 1900\n2 PLAC Ely\n"
                               "0 @I2@ INDI\n1 NAME Bo /Lee/\n1 SEX M\n1 DEAT\n2 DATE 1970\n2 PLAC York\n"
                               "0 @I3@ INDI\n1 NAME Cy /Lee/\n"
                               "0 @I4@ INDI\n1 NAME Di /Lee/\n"
                               "0 @I5@ INDI\n1 NAME Ed /Lee/\n"
                               "0 @I6@ INDI\n1 NAME Fay /Lee/\n"
                               "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I3@\n1 CHIL @I4@\n1 CHIL @I3@\n"
                               "0 @F2@ FAM\n1 HUSB @I5@\n1 CHIL @I6@\n1 CHIL @I99@\n"
                               "0 TRLR\n";

// A NOTE line of 50 MB, half of it blanks: many words, none of them read.
constexpr qint64 kLongNoteBytes = 50 * 1024 * 1024;
// What the child importing it may map beyond its start: the file's text and its decoded copy
// with room to spare, far below what splitting the note into its words would take.
constexpr qint64 kLongNoteBudget = 320 * 1024 * 1024;

// The child: imports the file into a home of its own with its address space bounded and
// prints the persons created.
int importInBoundedChild(const QStringList &arguments)
{
    // The limit is set before the home and the catalog are opened, so what those map counts
    // against the budget too. Exit code 2 tells the parent that the arguments were wrong or the
    // limit could not be set, as opposed to an import that gave a wrong count.
    if (arguments.size() != 1 || !bounded_child::limitAddressSpace(kLongNoteBudget))
        return 2;
    TestHome home;
    const GedcomImportResult result = GedcomImportService().import(arguments.first(),
                                                                   GedcomImportOptions{GedcomImportMode::fullImport});
    // The parent reads this number from the output and expects 1. The cast makes the argument fit
    // %lld whatever type qint64 stands for on the platform.
    std::printf("%lld\n", static_cast<long long>(result.peopleCreated));
    return 0;
}

} // namespace

// Qt runs the private slots as tests and feeds a slot the rows of the slot with the same name and
// "_data" at its end. The helpers above the slots are private but no slots, so they are not run as
// tests.
class TestGedcomImportService : public QObject {
    Q_OBJECT

private:
    // Held by pointer because a home has to be built and destroyed around every test, while this
    // object lives through all of them.
    std::unique_ptr<TestHome> m_home;
    // Asks for the instance at every call, so no test keeps a reference from one home to the next.
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    qint64 count(const QString &sql) { return db().scalar(sql).integer(); }
    // Sets just the three names and the birth date, which are what the matching tests vary, and
    // hands the text on as given, so that odd case and spacing can be tried. The returned id is
    // what the links are compared with later.
    qint64 addPerson(const QString &first, const QString &middle, const QString &last, const QString &birth = {})
    {
        FamilyPerson person;
        person.firstName = first;
        person.middleName = middle;
        person.lastName = last;
        person.birthDate = birth;
        return db().familyTree().insertFamilyPerson(person);
    }
    // Meant for a first name that one person has: with two of the same name nothing in the query
    // says whose id comes back.
    qint64 personId(const QString &first)
    {
        return db().scalar(QStringLiteral("SELECT id FROM family_people WHERE first_name = ?"), {first}).integer();
    }
    // Every relation as "Father:Bo>Cy" or "Spouse:Ann+Bo" (names of the rows' persons), sorted.
    QStringList relations()
    {
        // The LEFT JOINs keep a relation whose person has been deleted. An inner join would drop
        // such a row and hide it from the comparison.
        QStringList lines;
        for (const SqlRow &row :
             db().rawQuery(QStringLiteral("SELECT r.parent_role, p.first_name AS parent, c.first_name AS child "
                                          "FROM family_parent_child r "
                                          "LEFT JOIN family_people p ON p.id = r.parent_id "
                                          "LEFT JOIN family_people c ON c.id = r.child_id")))
            lines.append(row.text(u"parent_role") + QLatin1Char(':') + row.text(u"parent") + QLatin1Char('>')
                         + row.text(u"child"));
        // The names come in the order of the stored columns, not husband first: Bo is the husband
        // in the family file and still appears second in "Spouse:Ann+Bo".
        for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT a.first_name AS one, b.first_name AS two "
                                                              "FROM family_spouses s "
                                                              "LEFT JOIN family_people a ON a.id = s.person1_id "
                                                              "LEFT JOIN family_people b ON b.id = s.person2_id")))
            lines.append(QStringLiteral("Spouse:") + row.text(u"one") + QLatin1Char('+') + row.text(u"two"));
        // Neither query asks for an order, so the sort is what makes the list comparable. Expected
        // lists must be written in the same order: Father, then Mother, then Spouse, and by name
        // within them.
        lines.sort();
        return lines;
    }
    // The counts of what was written; what the file lacks (a trailer, individuals it names)
    // is checked on its own, since most files here are written without a trailer.
    static GedcomImportResult written(GedcomImportResult result)
    {
        // Works on a copy and sets both fields to the values that result() leaves in place. The
        // number of skipped self relations is kept, so an unexpected one still shows.
        result.missingPersonReferences = 0;
        result.endsBeforeLastRecord = false;
        return result;
    }
    // Runs without an observer and with two fields blanked. Tests that look at progress, at a
    // missing trailer or at missing individuals have to call the service themselves.
    GedcomImportResult import(const QString &path, GedcomImportMode mode)
    {
        return written(GedcomImportService().import(path, GedcomImportOptions{mode}));
    }
    // The arguments are in the order of the struct's fields, which are filled by position. As all
    // of them are plain numbers, changing that order in the struct would shift the expected counts
    // without a compile error. Fields after the sixth keep their defaults.
    static GedcomImportResult result(qint64 created, qint64 matched, qint64 linked, qint64 parentChild, qint64 spouses,
                                     qint64 unresolved)
    {
        return {created, matched, linked, parentChild, spouses, unresolved};
    }

private slots:
    // Qt calls this before every test function and again before every data row, so rows do not see
    // each other's persons or imports.
    void init() { m_home = std::make_unique<TestHome>(); }
    // Destroys the home before the next one is built. Left to the assignment in init(), the new
    // home would be constructed while the old one still existed.
    void cleanup() { m_home.reset(); }

    // ---------------------------------------------------------------- reading

    void readsOneIndividual_data()
    {
        QTest::addColumn<QByteArray>("file");
        // first, middle, last, sex, birth date, birth place and, where given, death date and place
        QTest::addColumn<QStringList>("person");

        // The literal is split after the mark because a hex escape takes in all hex digits that
        // follow: the 0 of the first line would otherwise become part of \xBF.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "0 @I1@ INDI\r\n1 NAME John /Smith/\r\n")
                                         << QStringList{"John", "", "Smith", "", "", ""};
        QTest::newRow("mark inside a line")
            << QByteArray("0 @I1@ INDI\n1 \xEF\xBB\xBFNAME Al /Roe/\n") << QStringList{"Al", "", "Roe", "", "", ""};
        QTest::newRow("CR only") << QByteArray("0 @I1@ INDI\r1 NAME Ann /Lee/\r1 SEX F\r1 BIRT\r2 DATE 1900\r")
                                 << QStringList{"Ann", "", "Lee", "Female", "1900", ""};
        // Blanks before the level, between the parts and at the end are dropped, and a run inside
        // a value, tabs included, becomes one space. The place standing before the date makes no
        // difference.
        QTest::newRow("runs of white space") << QByteArray("0 @I1@ INDI\n  1   NAME  Mary \t Ann  /Lee/  \n"
                                                           "1 BIRT\n2 PLAC New   York\n2 DATE 2  MAR  1901 \n")
                                             << QStringList{"Mary", "Ann", "Lee", "", "2 MAR 1901", "New York"};
        // Once a GIVN or a SURN is there, the names are taken from these two alone. The surname
        // Smith from the NAME line is not used to fill the gap, so the last name stays empty.
        QTest::newRow("GIVN alone wins over NAME") << QByteArray("0 @I1@ INDI\n1 NAME John /Smith/\n2 GIVN Jo  Ray\n")
                                                   << QStringList{"Jo", "Ray", "", "", "", ""};
        QTest::newRow("SURN alone wins over NAME") << QByteArray("0 @I1@ INDI\n1 NAME John /Smith/\n2 SURN Smythe\n")
                                                   << QStringList{"", "", "Smythe", "", "", ""};
        // The slashes say where the surname is: between them; the given names before them, a
        // suffix after them kept behind the surname after a comma (where the export finds it).
        QTest::newRow("surname in slashes alone")
            << QByteArray("0 @I1@ INDI\n1 NAME /Potter/\n") << QStringList{"", "", "Potter", "", "", ""};
        // With slashes the surname may have several words. The word rule for names without slashes
        // would take the last word alone, Dyke.
        QTest::newRow("four words, two-word surname") << QByteArray("0 @I1@ INDI\n1 NAME John Paul /van Dyke/\n")
                                                      << QStringList{"John", "Paul", "van Dyke", "", "", ""};
        // An empty pair still says that there is no surname, so Duncan is not taken for one: the
        // first word is the first name and all the rest the middle name.
        QTest::newRow("no surname between the slashes") << QByteArray("0 @I1@ INDI\n1 NAME Leopold George Duncan//\n")
                                                        << QStringList{"Leopold", "George Duncan", "", "", "", ""};
        QTest::newRow("suffix after the slashes")
            << QByteArray("0 @I1@ INDI\n1 NAME Harvey \"Jack\" Jackson /Hardy/, Jr.\n")
            << QStringList{"Harvey", "\"Jack\" Jackson", "Hardy, Jr.", "", "", ""};
        // The comma is put in by the reader. Together with the row before, where the file has its
        // own comma, this fixes one form, so "/Hardy/, Jr." does not end with two commas.
        QTest::newRow("suffix word after the slashes") << QByteArray("0 @I1@ INDI\n1 NAME John /Smith/  III\n")
                                                       << QStringList{"John", "", "Smith, III", "", "", ""};
        // The suffix stands in the file twice, after the slashes and as NSFX, but must appear once
        // in the name.
        QTest::newRow("NSFX beside GIVN and SURN")
            << QByteArray("0 @I1@ INDI\n1 NAME Gustaf /Smith/ Sr.\n2 GIVN Gustaf\n2 SURN Smith\n2 NSFX Sr.\n")
            << QStringList{"Gustaf", "", "Smith, Sr.", "", "", ""};
        // The text after the slashes is the one part of the NAME line still used beside GIVN and
        // SURN.
        QTest::newRow("suffix after the slashes beside GIVN and SURN")
            << QByteArray("0 @I1@ INDI\n1 NAME Gustaf /Smith/ Sr.\n2 GIVN Gustaf\n2 SURN Smith\n")
            << QStringList{"Gustaf", "", "Smith, Sr.", "", "", ""};
        QTest::newRow("NSFX wins over the text after the slashes")
            << QByteArray("0 @I1@ INDI\n1 NAME Al /Roe/ Jr\n2 NSFX Jr., MD\n")
            << QStringList{"Al", "", "Roe, Jr., MD", "", "", ""};
        // The word rule runs first and finds Al and Roe; the suffix is then added to the surname
        // it found.
        QTest::newRow("NSFX of a name without slashes")
            << QByteArray("0 @I1@ INDI\n1 NAME Al Roe\n2 NSFX Jr.\n") << QStringList{"Al", "", "Roe, Jr.", "", "", ""};
        // The comma between surnames becomes a space, which leaves a comma in a last name to mark
        // a suffix.
        QTest::newRow("surnames of a SURN separated by commas")
            << QByteArray("0 @I1@ INDI\n1 NAME Juan /Garcia Lopez/\n2 GIVN Juan\n2 SURN Garcia, Lopez\n")
            << QStringList{"Juan", "", "Garcia Lopez", "", "", ""};
        // There is no NAME line here at all: the two detail lines are enough to give a name.
        QTest::newRow("given names of a GIVN separated by commas")
            << QByteArray("0 @I1@ INDI\n2 GIVN Ann,Mary\n2 SURN Lee\n")
            << QStringList{"Ann", "Mary", "Lee", "", "", ""};
        QTest::newRow("one given name") << QByteArray("0 @I1@ INDI\n1 NAME Cher //\n")
                                        << QStringList{"Cher", "", "", "", "", ""};
        QTest::newRow("without slashes the word rule")
            << QByteArray("0 @I1@ INDI\n1 NAME John Paul Smith\n") << QStringList{"John", "Paul", "Smith", "", "", ""};
        // The lone slash is dropped and the words are split as if it were not there.
        QTest::newRow("a single slash is no pair")
            << QByteArray("0 @I1@ INDI\n1 NAME John /Smith\n") << QStringList{"John", "", "Smith", "", "", ""};
        QTest::newRow("GIVN and SURN win over slashes")
            << QByteArray("0 @I1@ INDI\n1 NAME Leopold //\n2 GIVN Leo  Pold\n2 SURN Saxe\n")
            << QStringList{"Leo", "Pold", "Saxe", "", "", ""};
        // Every two signs give one, so the four in the surname leave two. The rule holds for
        // places as well as for names.
        QTest::newRow("doubled at signs read as one")
            << QByteArray("0 @I1@ INDI\n1 NAME Ann@@Home /Lee@@@@/\n1 BIRT\n2 PLAC Inn @@ York\n")
            << QStringList{"Ann@Home", "", "Lee@@", "", "", "Inn @ York"};
        // The first NAME, BIRT and DEAT count: a later one is an alias or a second record.
        QTest::newRow("first NAME kept") << QByteArray("0 @I1@ INDI\n1 NAME Ann /Lee/\n2 GIVN Ann\n2 SURN Lee\n"
                                                       "1 NAME Annie /Married/\n2 GIVN Annie\n2 SURN Married\n")
                                         << QStringList{"Ann", "", "Lee", "", "", ""};
        // If the second SURN were read, it would win over the first NAME line and give Roe without
        // any given name.
        QTest::newRow("later NAME's SURN passed over")
            << QByteArray("0 @I1@ INDI\n1 NAME Ann /Lee/\n1 NAME Ann /Roe/\n2 SURN Roe\n")
            << QStringList{"Ann", "", "Lee", "", "", ""};
        // The first DEAT has no place, and the Hull of the second one must not fill it: the two
        // records are not mixed.
        QTest::newRow("first BIRT and DEAT kept")
            << QByteArray("0 @I1@ INDI\n1 BIRT\n2 DATE 1900\n2 PLAC Ely\n1 DEAT\n2 DATE 1970\n"
                          "1 BIRT\n2 DATE 1901\n2 PLAC York\n1 DEAT\n2 DATE 1971\n2 PLAC Hull\n")
            << QStringList{"", "", "", "", "1900", "Ely", "1970", ""};
        // A death without date or place still says the person died.
        QTest::newRow("DEAT Y") << QByteArray("0 @I1@ INDI\n1 DEAT Y\n")
                                << QStringList{"", "", "", "", "", "", "Deceased", ""};
        QTest::newRow("DEAT with other details only")
            << QByteArray("0 @I1@ INDI\n1 DEAT\n2 CAUS Fever\n") << QStringList{"", "", "", "", "", "", "Deceased", ""};
        // The word Deceased stands in the death date when there is neither date nor place. Here
        // the place already says that the person died, so the date stays empty.
        QTest::newRow("DEAT with a place only")
            << QByteArray("0 @I1@ INDI\n1 DEAT Y\n2 PLAC Hull\n") << QStringList{"", "", "", "", "", "", "", "Hull"};
        QTest::newRow("SEX M") << QByteArray("0 @I1@ INDI\n1 SEX M\n") << QStringList{"", "", "", "Male", "", ""};
        QTest::newRow("SEX U") << QByteArray("0 @I1@ INDI\n1 SEX U\n") << QStringList{"", "", "", "", "", ""};
        // The letter is compared with its case, so a small m gives no sex.
        QTest::newRow("SEX m") << QByteArray("0 @I1@ INDI\n1 SEX m\n") << QStringList{"", "", "", "", "", ""};
        QTest::newRow("dates only under BIRT and DEAT")
            << QByteArray("0 @I1@ INDI\n1 BIRT\n2 DATE 1900\n1 RESI\n2 DATE 1950\n2 PLAC Hull\n")
            << QStringList{"", "", "", "", "1900", ""};
        // The later record replaces the earlier one as a whole. It has no SEX line, so the M of
        // the first is gone and not carried over.
        QTest::newRow("later record of the same xref")
            << QByteArray("0 @I1@ INDI\n1 NAME Old /One/\n1 SEX M\n0 @I1@ INDI\n1 NAME New /One/\n")
            << QStringList{"New", "", "One", "", "", ""};
        // Skipped are a line without a level, one whose level is no number, a level without a tag
        // and an empty line. GIVN counts at level 2, so the one at level 3 does not replace Good.
        QTest::newRow("junk lines skipped") << QByteArray("0 @I1@ INDI\nNAME Bad /Line/\nx NAME Bad\n1\n\n"
                                                          "1 NAME Good /Line/\n3 GIVN Deep\n")
                                            << QStringList{"Good", "", "Line", "", "", ""};
    }

    void readsOneIndividual()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, person);
        // Comparing the whole list of xrefs also proves that the file gave a single individual, as
        // in the row where the xref appears twice.
        const GedcomParsed parsed = GedcomImportService::parse(m_home->writeFile(QStringLiteral("one.ged"), file));
        QCOMPARE(parsed.xrefs, std::vector<QString>{QStringLiteral("@I1@")});
        const FamilyPerson read = parsed.individuals.at(0).toPerson();
        const QStringList fields{read.firstName, read.middleName, read.lastName,  read.sex,
                                 read.birthDate, read.birthPlace, read.deathDate, read.deathPlace};
        // Rows with six values leave the death fields unchecked; those about a death give all
        // eight.
        QCOMPARE(fields.mid(0, person.size()), person);
        // The file has no such time, so the test can ask no more than that it was set.
        QVERIFY(read.createdAtMilliseconds > 0);
    }

    void keepsTheOrderOfFirstSightAndReadsFamilies()
    {
        // @B@ is seen first and described again later: it keeps place 0 but takes the content of
        // the later record. In the first family HUSB has no value, a child is listed twice and a
        // HUSB stands at level 2; the second family has two wives.
        const GedcomParsed parsed = GedcomImportService::parseText(
            u"0 @B@ INDI\n0 @A@ INDI\n1 NAME A\n0 @B@ INDI\n1 NAME B2\n"
            u"0 @F@ FAM\n1 HUSB\n1 CHIL @A@\n1 CHIL @A@\n2 HUSB @A@\n0 @G@ FAM\n1 WIFE @B@\n1 WIFE @A@\n");
        QCOMPARE(parsed.xrefs, (std::vector<QString>{QStringLiteral("@B@"), QStringLiteral("@A@")}));
        QCOMPARE(parsed.individuals.at(0).name, QStringLiteral("B2"));
        QCOMPARE(parsed.families.size(), size_t(2));
        // A HUSB line without a value gives an empty string, not a missing one. The preview
        // depends on the difference, since it counts such a line as a parent. The HUSB at level 2
        // was not read, or @A@ would stand here.
        QCOMPARE(parsed.families[0].husband, std::optional<QString>(QString()));
        QCOMPARE(parsed.families[0].wife, std::nullopt);
        QCOMPARE(parsed.families[0].children, (QStringList{"@A@", "@A@"}));
        // The last WIFE line wins, unlike the NAME lines of an individual, where the first one is
        // kept.
        QCOMPARE(parsed.families[1].wife, std::optional<QString>(QStringLiteral("@A@")));
    }

    void aLongNoteLineImportsInBoundedMemory()
    {
        if (!bounded_child::kAvailable)
            QSKIP("the address space cannot be bounded under AddressSanitizer");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long-note.ged"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 NOTE ");
            // One block is 2 x 524,288 bytes, 1 MiB, so the loop writes it 50 times and reaches
            // the size exactly. The test itself never holds the whole note in memory.
            const QByteArray words = QByteArray("a ").repeated(512 * 1024);
            for (qint64 written = 0; written < kLongNoteBytes; written += words.size())
                QCOMPARE(file.write(words), words.size());
            // The SEX line and the trailer after the note make the reader go on past the long line
            // and not stop at it.
            file.write("\n1 SEX F\n0 TRLR\n");
        }
        const bounded_child::Outcome outcome = bounded_child::run({path});
        // The three checks tell the failures apart: a child that did not end, one that ended with
        // an error, and one that imported the wrong number of persons.
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.output.trimmed(), QByteArray("1"));
    }

    void previewCountsTheFile()
    {
        // The preview multiplies the lines as they stand, so its 8 parent-child links include the
        // one to I99. The import of the same file writes 7, because that individual does not
        // exist.
        const QString path = m_home->writeFile(QStringLiteral("family.ged"), kFamilyFile);
        // F1: two parents x three children, one couple; F2: one parent x two children.
        // I99 is no individual of the file.
        QCOMPARE(GedcomImportService().preview(path), (GedcomPreview{6, 2, 8, 1, 1}));
        // HUSB and WIFE have no value but still count: two parents by one child make 2 links, and
        // they make one couple. Just @X@ counts as a missing person; the empty values do not.
        QCOMPARE(GedcomImportService::previewOf(GedcomImportService::parseText(u"0 @F1@ FAM\n1 HUSB\n1 WIFE\n"
                                                                               u"1 CHIL @X@\n")),
                 (GedcomPreview{0, 1, 2, 1, 1, true})); // @X@ is nobody; no trailer
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_people")), 0);
    }

    void previewSaysWhatTheFileLacks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("endsBeforeLastRecord");
        QTest::addColumn<qint64>("missing");
        // Taking out the CHIL line of I99 leaves a file in which every reference leads to an
        // individual.
        QTest::newRow("whole file") << QByteArray(kFamilyFile).replace("1 CHIL @I99@\n", "") << false << qint64(0);
        QTest::newRow("one reference to nobody") << kFamilyFile << false << qint64(1);
        QTest::newRow("cut off in a family")
            << QByteArray("0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n0 @F1@ FAM\n1 WIFE @I1@\n1 HUSB @I7@\n1 CHIL @I8@\n")
            << true << qint64(2);
        // A file without any record is not reported as cut off, although it has no trailer either.
        QTest::newRow("no records at all") << QByteArray() << false << qint64(0);
    }

    // A file cut off before its trailer, or naming individuals it does not hold, still
    // imports what it has; the preview and the result say so.
    void previewSaysWhatTheFileLacks()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, endsBeforeLastRecord);
        QFETCH(qint64, missing);
        const QString path = m_home->writeFile(QStringLiteral("cut.ged"), file);
        const GedcomPreview preview = GedcomImportService().preview(path);
        QCOMPARE(preview.endsBeforeLastRecord, endsBeforeLastRecord);
        QCOMPARE(preview.missingPersonReferences, missing);
        // Calls the service directly, because the import() helper sets the two fields checked here
        // to their defaults.
        const GedcomImportResult done = GedcomImportService().import(path, {GedcomImportMode::fullImport});
        QCOMPARE(done.endsBeforeLastRecord, endsBeforeLastRecord);
        QCOMPARE(done.missingPersonReferences, missing);
        // The tree is empty, so no individual can be matched and each one previewed must be
        // created.
        QCOMPARE(done.peopleCreated, preview.individuals);
    }

    void importKeyIsNameSizeTimeAndDigest()
    {
        // Just the file name goes into the key, not its folder, so a file moved elsewhere keeps
        // its key and with it its links.
        QCOMPARE(GedcomImportService::importKey(QStringLiteral("/a/b/tree.ged"), 1234, 1700000000123, "ab12"),
                 QStringLiteral("tree.ged|1234|1700000000123|ab12"));
        // Without a digest the older key of name, size and time alone.
        QCOMPARE(GedcomImportService::importKey(QStringLiteral("/a/b/tree.ged"), 1234, 1700000000123),
                 QStringLiteral("tree.ged|1234|1700000000123"));
    }

    // Two files of one name, size and modification time (a copy with kept times, an unpacked
    // archive) but other bytes: the second does not reuse the links of the first.
    void twoFilesOfTheSameNameSizeAndTime()
    {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000);
        // The time is set after the bytes are written, since writing would change it again, and
        // through an open file, which setFileTime needs.
        const auto write = [&](const QString &folder, const QByteArray &bytes) {
            const QString path = m_home->writeFile(folder + QStringLiteral("/family.ged"), bytes);
            QFile file(path);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(time, QFileDevice::FileModificationTime);
            return path;
        };
        const QString first = write(QStringLiteral("a"),
                                    "0 @I1@ INDI\n1 NAME Ann /Lee/\n0 @I2@ INDI\n1 NAME Cyd /Lee/\n"
                                    "0 @F1@ FAM\n1 WIFE @I1@\n1 CHIL @I2@\n0 TRLR\n");
        const QString second = write(QStringLiteral("b"),
                                     "0 @I1@ INDI\n1 NAME Bea /Roe/\n0 @I2@ INDI\n1 NAME Dan /Roe/\n"
                                     "0 @F1@ FAM\n1 WIFE @I1@\n1 CHIL @I2@\n0 TRLR\n");
        // Guards the setup: the names in both files have three letters each so that the sizes
        // agree. If an edit broke this, the keys would differ by size and the test would pass
        // without trying the digest.
        QCOMPARE(QFileInfo(first).size(), QFileInfo(second).size());
        QCOMPARE(QFileInfo(first).lastModified(), QFileInfo(second).lastModified());
        QCOMPARE(import(first, GedcomImportMode::fullImport), result(2, 0, 2, 1, 0, 0));
        // With a shared key the links of the first file would answer for @I1@ and @I2@, and this
        // import would create nobody.
        QCOMPARE(import(second, GedcomImportMode::fullImport), result(2, 0, 2, 1, 0, 0));
        QCOMPARE(relations(), (QStringList{"Mother:Ann>Cyd", "Mother:Bea>Dan"}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM gedcom_imports")), 2);
    }

    // A family whose husband is also its child, or whose husband and wife are one person,
    // writes no relation of a person to themself; the result counts what was passed over.
    void relationsOfAPersonToThemselfAreSkipped()
    {
        const QString path = m_home->writeFile(QStringLiteral("loops.ged"),
                                               "0 @I1@ INDI\n1 NAME Al /Roe/\n0 @I2@ INDI\n1 NAME Bo /Roe/\n"
                                               "0 @I3@ INDI\n1 NAME Cy /Roe/\n"
                                               "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I1@\n1 CHIL @I2@\n"
                                               "0 @F2@ FAM\n1 HUSB @I3@\n1 WIFE @I3@\n1 CHIL @I2@\n0 TRLR\n");
        const GedcomImportResult done = import(path, GedcomImportMode::fullImport);
        // The two skipped are Al as his own child in F1 and Cy married to himself in F2.
        QCOMPARE(done.selfRelationsSkipped, 2);
        // One link from Al to Bo and two from Cy to Bo, as father and as mother. This counts what
        // was handed over to be written; the table ends with one row for Cy and Bo, with the role
        // Mother.
        QCOMPARE(done.parentChildLinksWritten, 3);
        QCOMPARE(done.spouseLinksWritten, 0);
        QCOMPARE(relations(), (QStringList{"Father:Al>Bo", "Mother:Cy>Bo"}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child WHERE parent_id = child_id")), 0);
    }

    // A tree person stands for one individual of a file: once matched, it is matched to no
    // other individual, so an import cut off and run again ends as an uncut one.
    void aMatchedPersonStandsForOneIndividual()
    {
        const qint64 ann = addPerson(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
        const QString path = m_home->writeFile(QStringLiteral("twice.ged"),
                                               "0 @I1@ INDI\n1 NAME Ann /Lee/\n0 @I2@ INDI\n1 NAME Ann Q /Lee/\n");
        // Ann Q would match the same tree person by the looser key, which leaves out the middle
        // name. As Ann already stands for @I1@, @I2@ stays unresolved.
        QCOMPARE(import(path, GedcomImportMode::repairRelationships), result(0, 1, 1, 0, 0, 1));
        const QMap<QString, qint64> links = db().familyMerge().getGedcomPersonLinks(
            db().scalar(QStringLiteral("SELECT import_key FROM gedcom_imports")).toText());
        QCOMPARE(links, (QMap<QString, qint64>{{QStringLiteral("@I1@"), ann}}));
    }

    void unreadableFilesFailBeforeAnyWrite_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("Could not read the GEDCOM file");
        QTest::newRow("Latin-1 bytes") << QByteArray("0 @I1@ INDI\n1 NAME J\xF6rg /M\xFCller/\n")
                                       << QStringLiteral("is not valid UTF-8 text.");
        // The two bytes begin a character of three, and the line end comes where the third should
        // be.
        QTest::newRow("truncated sequence")
            << QByteArray("0 @I1@ INDI\n1 NAME Ann \xE2\x82\n") << QStringLiteral("is not valid UTF-8 text.");
    }

    void unreadableFilesFailBeforeAnyWrite()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // A row without bytes gets a path at which nothing was written, so opening the file is
        // what fails.
        const QString path = bytes.isEmpty() ? m_home->path(QStringLiteral("broken.ged"))
                                             : m_home->writeFile(QStringLiteral("broken.ged"), bytes);
        for (const GedcomImportMode mode : {GedcomImportMode::fullImport, GedcomImportMode::repairRelationships}) {
            try {
                import(path, mode);
                QFAIL("the import went through");
            } catch (const std::exception &error) {
                // The reason and the file name are checked apart, so the wording around them may
                // change.
                QVERIFY2(errorText(error).contains(message), error.what());
                QVERIFY2(errorText(error).contains(QStringLiteral("broken.ged")), error.what());
            }
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, GedcomImportService().preview(path));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_people")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM gedcom_imports")), 0);
    }

    // ---------------------------------------------------------------- importing

    void emptyFileSavesItsRecordAndReturnsZeros()
    {
        const QString path = m_home->writeFile(QStringLiteral("empty.ged"), "0 HEAD\n0 TRLR\n");
        QCOMPARE(GedcomImportService().preview(path), GedcomPreview{});
        RecordingObserver observer;
        // Compared without written(): the file has its trailer and names nobody, so all the fields
        // must have their defaults.
        QCOMPARE(GedcomImportService().import(path, {GedcomImportMode::fullImport}, observer), GedcomImportResult{});
        // Without individuals and families the first two phases report nothing, but the writing
        // step still runs and saves the record.
        QCOMPARE(observer.lines, QStringList{"Writing 0/1 Writing relationships in batches..."});
        const SqlRows records = db().rawQuery(QStringLiteral("SELECT * FROM gedcom_imports"));
        QCOMPARE(records.size(), 1);
        const QFileInfo info(path);
        // The expected key is put together from the file on disk and the digest of its bytes, so
        // the test also shows that the import takes its key from these values.
        QCOMPARE(records[0].text(u"import_key"), QStringLiteral("empty.ged|%1|%2|%3")
                                                     .arg(info.size())
                                                     .arg(info.lastModified().toMSecsSinceEpoch())
                                                     .arg(digest::sha256Hex("0 HEAD\n0 TRLR\n")));
        QCOMPARE(records[0].integer(u"individual_count"), 0);
        QVERIFY(records[0].integer(u"imported_at_milliseconds") > 0);
    }

    void fullImportThenTheSameFileAgain()
    {
        const QString path = m_home->writeFile(QStringLiteral("family.ged"), kFamilyFile);
        // Must exist before the import, since a spy does not see signals sent earlier.
        QSignalSpy notices(&db().changes(), &CatalogChangeNotifier::changed);
        // Cy twice in F1 gives two equal rows of each parent; I99 is nobody.
        QCOMPARE(import(path, GedcomImportMode::fullImport), result(6, 0, 6, 7, 1, 0));
        // Seven links are written but five parent rows remain: the second mention of Cy repeats
        // his two rows, and the table keeps a pair once.
        const QStringList expected{"Father:Bo>Cy",  "Father:Bo>Di",  "Father:Ed>Fay",
                                   "Mother:Ann>Cy", "Mother:Ann>Di", "Spouse:Ann+Bo"};
        QCOMPARE(relations(), expected);
        const FamilyPerson ann = *db().familyTree().getFamilyPerson(personId(QStringLiteral("Ann")));
        QCOMPARE((QStringList{ann.lastName, ann.sex, ann.birthDate, ann.birthPlace}),
                 (QStringList{"Lee", "Female", "1 JAN 1900", "Ely"}));
        const FamilyPerson bo = *db().familyTree().getFamilyPerson(personId(QStringLiteral("Bo")));
        QCOMPARE((QStringList{bo.sex, bo.deathDate, bo.deathPlace}), (QStringList{"Male", "1970", "York"}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM gedcom_person_links")), 6);
        // Lets notices still waiting in the event queue arrive before the spy is read.
        QCoreApplication::processEvents();
        QVERIFY(!notices.isEmpty());
        // The import may send several notices; it is enough that one of them touches a person.
        bool personTouched = false;
        for (const QList<QVariant> &notice : notices)
            personTouched = personTouched || touches(notice.at(0).value<CatalogChanges>(), CatalogEntity::Person);
        QVERIFY(personTouched);

        // The stored links carry the second run: nobody is matched or created.
        RecordingObserver observer;
        QCOMPARE(written(GedcomImportService().import(path, {GedcomImportMode::fullImport}, observer)),
                 result(0, 0, 6, 7, 1, 0));
        // No line of the People phase means that the stored links settled every individual before
        // any matching began.
        QVERIFY(!observer.lines.join(QLatin1Char('\n')).contains(QStringLiteral("People")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_people")), 6);
        QCOMPARE(relations(), expected);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM gedcom_imports")), 1);
    }

    void repairLeavesUnresolvedAndALaterRunMatchesOnlyThose()
    {
        const QString path = m_home->writeFile(QStringLiteral("family.ged"), kFamilyFile);
        const qint64 ann = addPerson(QStringLiteral("Ann"), {}, QStringLiteral("Lee"), QStringLiteral("1 jan 1900"));
        const qint64 cy = addPerson(QStringLiteral("Cy"), {}, QStringLiteral("Lee"));
        // Ann and Cy are found; Bo, Di, Ed and Fay are the 4 unresolved. The 2 links are Ann to Cy
        // written twice, as F1 lists him twice, and there is no couple without Bo.
        QCOMPARE(import(path, GedcomImportMode::repairRelationships), result(0, 2, 2, 2, 0, 4));
        QCOMPARE(relations(), QStringList{"Mother:Ann>Cy"});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_people")), 2);

        // Bo is added now; a tree person named like Ann no longer changes Ann's link.
        addPerson(QStringLiteral("Bo"), {}, QStringLiteral("Lee"));
        // Two persons with Ann's key would make a new match ambiguous and leave her unresolved.
        // She stays linked because the stored link is used first.
        addPerson(QStringLiteral("Ann"), {}, QStringLiteral("Lee"), QStringLiteral("1 jan 1900"));
        // Bo is the one new match. Bo and Ann each get Cy twice, which makes 4 links, and the
        // couple is now complete; Di, Ed and Fay remain.
        QCOMPARE(import(path, GedcomImportMode::repairRelationships), result(0, 1, 3, 4, 1, 3));
        QCOMPARE(relations(), (QStringList{"Father:Bo>Cy", "Mother:Ann>Cy", "Spouse:Ann+Bo"}));
        const QMap<QString, qint64> links = db().familyMerge().getGedcomPersonLinks(
            db().scalar(QStringLiteral("SELECT import_key FROM gedcom_imports")).toText());
        QCOMPARE(links.value(QStringLiteral("@I1@")), ann);
        QCOMPARE(links.value(QStringLiteral("@I3@")), cy);
    }

    void matchesByExactThenLooseKey_data()
    {
        QTest::addColumn<QStringList>("tree"); // "first|middle|last|birth" per tree person
        QTest::addColumn<QByteArray>("individual");
        QTest::addColumn<int>("match"); // index into tree, or -1

        // The exact key takes in all the names and the birth date. The loose key leaves out the
        // middle name and decides when no exact one is found. Either must point to a single tree
        // person, or there is no match.
        const QByteArray johnPaul = "1 NAME John Paul /Smith/\n1 BIRT\n2 DATE 1 JAN 1900\n";
        QTest::newRow("exact") << QStringList{"John|Paul|Smith|1 JAN 1900"} << johnPaul << 0;
        QTest::newRow("middle name differs")
            << QStringList{"Ann|Q|Smith|", "John|Peter|Smith|1 JAN 1900"} << johnPaul << 1;
        QTest::newRow("case and spaces") << QStringList{" john |paul|SMITH|1 jan  1900"} << johnPaul << 0;
        // Dates are compared as text after evening out case and spaces. Two ways to write the same
        // day do not match.
        QTest::newRow("other date form") << QStringList{"John|Paul|Smith|1900-01-01"} << johnPaul << -1;
        QTest::newRow("empty date only matches empty") << QStringList{"John|Paul|Smith|"} << johnPaul << -1;
        QTest::newRow("two with the same exact key")
            << QStringList{"John|Paul|Smith|1 JAN 1900", "John|Paul|Smith|1 JAN 1900"} << johnPaul << -1;
        // The loose key fits both persons, but the exact one is tried first and fits just the
        // second.
        QTest::newRow("one exact beats two loose")
            << QStringList{"John|Peter|Smith|1 JAN 1900", "John|Paul|Smith|1 JAN 1900"} << johnPaul << 1;
        QTest::newRow("two loose, none exact")
            << QStringList{"John|Peter|Smith|1 JAN 1900", "John||Smith|1 JAN 1900"} << johnPaul << -1;
        // A suffix stored after a space (by earlier imports) or a comma is the same name.
        const QByteArray senior = "1 NAME Gustaf /Smith/ Sr.\n2 GIVN Gustaf\n2 SURN Smith\n2 NSFX Sr.\n";
        QTest::newRow("suffix after a space") << QStringList{"Gustaf||Smith Sr.|"} << senior << 0;
        QTest::newRow("suffix after a comma") << QStringList{"Gustaf||Smith,Sr.|"} << senior << 0;
        // Evening out the separator does not remove the suffix from the key, so Sr. and Jr. stay
        // two persons.
        QTest::newRow("another suffix") << QStringList{"Gustaf||Smith, Jr.|"} << senior << -1;
    }

    void matchesByExactThenLooseKey()
    {
        QFETCH(QStringList, tree);
        QFETCH(QByteArray, individual);
        QFETCH(int, match);
        QList<qint64> ids;
        for (const QString &line : tree) {
            // Empty parts are kept by the split, so "Gustaf||Smith Sr.|" gives four parts with an
            // empty middle name and date. A row with fewer than three bars would read past the
            // end.
            const QStringList parts = line.split(QLatin1Char('|'));
            ids.append(addPerson(parts[0], parts[1], parts[2], parts[3]));
        }
        const QString path = m_home->writeFile(QStringLiteral("one.ged"), "0 @I1@ INDI\n" + individual);
        // Serves for both imports. A match gives 1 matched and 0 unresolved in the repair; the
        // full import then finds the stored link and creates 0. Without a match the repair leaves
        // 1 unresolved and the full import creates 1. An ambiguous individual is created too.
        const qint64 matched = match >= 0 ? 1 : 0;
        QCOMPARE(import(path, GedcomImportMode::repairRelationships), result(0, matched, matched, 0, 0, 1 - matched));
        const QMap<QString, qint64> links = db().familyMerge().getGedcomPersonLinks(
            db().scalar(QStringLiteral("SELECT import_key FROM gedcom_imports")).toText());
        // Both sides fall back to -1 when no match is expected, so a link that should not exist
        // makes this fail.
        QCOMPARE(links.value(QStringLiteral("@I1@"), -1), match >= 0 ? ids[match] : -1);
        // A full import creates the unmatched individual instead.
        QCOMPARE(import(path, GedcomImportMode::fullImport), result(1 - matched, 0, 1, 0, 0, 0));
    }

    void identicalIndividualsOfOneFileBecomeTwoPersons()
    {
        const QString path = m_home->writeFile(QStringLiteral("twins.ged"),
                                               "0 @I1@ INDI\n1 NAME Al /Roe/\n0 @I2@ INDI\n1 NAME Al /Roe/\n");
        // A person created for @I1@ is not offered to @I2@ in the same run. If it were, the result
        // would be one created and one matched.
        QCOMPARE(import(path, GedcomImportMode::fullImport), result(2, 0, 2, 0, 0, 0));
    }

    void linksToDeletedPersonsAreMatchedAgain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<GedcomImportResult>("second");
        // Bo was deleted: a repair leaves him unresolved, a full import creates him again.
        QTest::newRow("repair") << int(GedcomImportMode::repairRelationships) << result(0, 0, 5, 4, 0, 1);
        QTest::newRow("full import") << int(GedcomImportMode::fullImport) << result(1, 0, 6, 7, 1, 0);
    }

    void linksToDeletedPersonsAreMatchedAgain()
    {
        QFETCH(int, mode);
        QFETCH(GedcomImportResult, second);
        const QString path = m_home->writeFile(QStringLiteral("family.ged"), kFamilyFile);
        import(path, GedcomImportMode::fullImport);
        // Read before the deletion, as the id is needed below to look for rows that still point to
        // it.
        const qint64 bo = personId(QStringLiteral("Bo"));
        db().execute(QStringLiteral("DELETE FROM family_people WHERE id = ?"), {bo});
        // The relations of the first import are cleared, so what the checks find was written by
        // the second one.
        db().execute(QStringLiteral("DELETE FROM family_parent_child"));
        db().execute(QStringLiteral("DELETE FROM family_spouses"));

        // Without Bo a repair writes 4 links: Ann to Cy twice, Ann to Di and Ed to Fay. The full
        // import creates him again and gets back to all 7 and the couple.
        QCOMPARE(import(path, GedcomImportMode(mode)), second);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child r WHERE NOT EXISTS "
                                      "(SELECT 1 FROM family_people p WHERE p.id = r.parent_id) OR NOT EXISTS "
                                      "(SELECT 1 FROM family_people p WHERE p.id = r.child_id)")),
                 0);
        // Bo's old id must be gone even after a full import, where he returns as a new person with
        // another id.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_spouses s WHERE s.person1_id = %1 "
                                      "OR s.person2_id = %1")
                           .arg(bo)),
                 0);
        QCOMPARE(relations().contains(QStringLiteral("Mother:Ann>Cy")), true);
    }

    void databaseFailureKeepsCreatedPersonsAndWritesNoRecord()
    {
        const QString path = m_home->writeFile(QStringLiteral("family.ged"), kFamilyFile);
        // The trigger refuses the third individual of the file, after Ann and Bo have gone in, so
        // the failure comes in the middle of creating people. Its message must reach the caller.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_cy BEFORE INSERT ON family_people "
                                    "WHEN NEW.first_name = 'Cy' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        try {
            import(path, GedcomImportMode::fullImport);
            QFAIL("the import went through");
        } catch (const std::exception &error) {
            QVERIFY2(errorText(error).contains(QStringLiteral("disk is full")), error.what());
        }
        // Ann and Bo stay: creating people is not undone by a later failure. The import record and
        // the relations are not written, since the run never got that far.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_people")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM gedcom_imports")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child")), 0);
    }

    void reportsProgressInSteps()
    {
        QByteArray file;
        for (int i = 1; i <= 501; ++i)
            file += "0 @I" + QByteArray::number(i) + "@ INDI\n1 NAME P" + QByteArray::number(i) + " /Roe/\n";
        // The child numbers run from 2 to 501: family 499 gives 501 and family 500 starts again at
        // 2. The husband I1 is never his own child, so no relation is skipped.
        for (int i = 1; i <= 1001; ++i)
            file += "0 @F" + QByteArray::number(i) + "@ FAM\n1 HUSB @I1@\n1 CHIL @I" + QByteArray::number(i % 500 + 2)
                    + "@\n";
        const QString path = m_home->writeFile(QStringLiteral("many.ged"), file);
        // One match among the 501, which shows that the progress counts matched and created
        // individuals alike.
        addPerson(QStringLiteral("P250"), {}, QStringLiteral("Roe"));
        RecordingObserver observer;
        const GedcomImportResult done = GedcomImportService().import(path, {GedcomImportMode::fullImport}, observer);
        QCOMPARE(done.peopleCreated, 500);
        QCOMPARE(done.peopleMatched, 1);
        // People are reported every 250 and relationships every 500, with one more report at the
        // end because neither 501 nor 1001 falls on a step.
        QCOMPARE(observer.lines,
                 (QStringList{"People 250/501 Resolving people 250 / 501", "People 500/501 Resolving people 500 / 501",
                              "People 501/501 Resolving people 501 / 501",
                              "Relationships 500/1001 Preparing relationships 500 / 1001",
                              "Relationships 1000/1001 Preparing relationships 1000 / 1001",
                              "Relationships 1001/1001 Preparing relationships 1001 / 1001",
                              "Writing 0/1 Writing relationships in batches..."}));
        // A second run with everything linked reports no people.
        observer.lines.clear();
        GedcomImportService().import(path, {GedcomImportMode::fullImport}, observer);
        // Three lines for the relationships and one for the writing; the three for people are
        // gone.
        QCOMPARE(observer.lines.size(), 4);
    }
};

// Written out in place of Qt's ready-made main because the same program has to serve as the
// bounded child as well.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before any test object exists: the child must not run the tests, and its output has
    // to be the one number that the parent reads.
    if (bounded_child::isChild(argc, argv))
        return importInBoundedChild(bounded_child::childArguments(argc, argv));
    TestGedcomImportService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gedcom_import_service.moc"
