#pragma once

#include "core/job.h"
#include "models/family_person.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SqlExecutor;

// How an import treats the individuals of a file that match no tree person.
enum class GedcomImportMode {
    fullImport,          // creates a tree person for each of them
    repairRelationships, // creates nobody; they stay unresolved
};

// The death date a GEDCOM person gets who is known to have died when or where is not known
// (a "DEAT Y"): a person without a death date is taken for living. The export writes it
// back as "1 DEAT Y".
inline constexpr char kGedcomDeathWithoutDate[] = "Deceased";

// One INDI record of a file: the fields the tree stores, as read.
struct GedcomIndividual {
    QString name;
    QString givenName;
    QString surname;
    QString nameSuffix; // NSFX under the NAME
    QString sex;
    QString birthDate;
    QString birthPlace;
    QString deathDate;
    QString deathPlace;
    bool died = false; // the record has a DEAT structure, with or without details

    // A new tree person (without id) from these fields: GIVN and SURN win over NAME. A NAME
    // with a pair of slashes gives its surname between them and its given names before them
    // (first word, then the others as the middle name); a NAME without a pair is split into
    // first, middle and last word. The surnames of a SURN are separated by commas and are
    // kept joined by spaces. The name's suffix (NSFX, else what follows the NAME's slashes)
    // is kept behind the last name after a comma ("Hardy, Jr."), which is where the export
    // finds it again. A death without date or place keeps the fact that the person died as
    // the death date kGedcomDeathWithoutDate. SEX "M" and "F" become "Male" and
    // "Female" (anything else empty); both times are now.
    FamilyPerson toPerson() const;
};

// One FAM record: husband and wife absent until a HUSB or WIFE line is read (a line with
// no value sets the empty text); children in file order, repeats kept.
struct GedcomFamily {
    std::optional<QString> husband;
    std::optional<QString> wife;
    QStringList children;
};

// What a file holds: the individuals in the order in which each xref was first seen (a
// later record of the same xref replaces the data and keeps the place), and the families
// in file order. Xrefs are the texts as written, at signs included, compared exactly.
// Within one individual the first NAME, BIRT and DEAT structures count; later ones (an
// alias, a second recorded birth) are passed over.
struct GedcomParsed {
    std::vector<QString> xrefs;
    std::vector<GedcomIndividual> individuals; // parallel to xrefs
    QHash<QString, qsizetype> indexOfXref;
    std::vector<GedcomFamily> families;
    // The file has records but its last one is not the trailer "0 TRLR": it was cut off.
    bool endsBeforeLastRecord = false;
    // The lower-case hexadecimal SHA-256 of the file's bytes; empty when read from text.
    QString digest;
};

// The counts a file yields before anything is written.
struct GedcomPreview {
    qint64 individuals = 0;
    qint64 families = 0;
    qint64 parentChildLinks = 0;
    qint64 spouseLinks = 0;
    // HUSB, WIFE and CHIL lines naming an xref that no INDI record of the file defines.
    qint64 missingPersonReferences = 0;
    bool endsBeforeLastRecord = false;

    bool operator==(const GedcomPreview &) const = default;
};

struct GedcomImportOptions {
    GedcomImportMode mode = GedcomImportMode::fullImport;
};

// What an import did.
struct GedcomImportResult {
    qint64 peopleCreated = 0;
    qint64 peopleMatched = 0;
    qint64 peopleLinked = 0;
    qint64 parentChildLinksWritten = 0;
    qint64 spouseLinksWritten = 0;
    qint64 unresolvedPeople = 0;
    // Relations passed over because they would tie a person to themself (a family whose
    // husband or wife is also its child, or whose husband and wife are one person).
    qint64 selfRelationsSkipped = 0;
    qint64 missingPersonReferences = 0; // as in the preview
    bool endsBeforeLastRecord = false;  // as in the preview

    bool operator==(const GedcomImportResult &) const = default;
};

// Reads GEDCOM files and imports them into the family tree. Only individuals (name, sex,
// birth and death date and place) and families (husband, wife, children) are read; every
// other record and tag is passed over.
//
// Each file version (base name, size, modification time and the SHA-256 of its bytes: the
// import key) keeps which xref became which tree person, so importing the same file again
// reuses those links and only matches the individuals that are still unlinked. Stored links
// whose person has been deleted since are dropped first, and their individuals matched
// again. A tree person stands for at most one individual of a file: a person linked to one
// xref is matched to no other. The links of each group of new persons are saved in the
// group's own transaction, so an import cut off anywhere (a crash, a kill) and run again
// ends with exactly the persons and relations of an import that was never cut off.
//
// Both operations block (file and catalog work): run them off the UI thread. The service
// keeps nothing between calls; one object may serve several threads.
class GedcomImportService {
public:
    // Persons created per transaction in a full import.
    static constexpr int kPeoplePerTransaction = 1000;
    static constexpr int kPeopleProgressStep = 250;
    static constexpr int kFamiliesProgressStep = 500;

    // Over the shared catalog.
    GedcomImportService();
    explicit GedcomImportService(SqlExecutor &db);
    virtual ~GedcomImportService() = default;

    // Virtual so that a page can be shown over a scripted service (tests).

    // The counts of the file. Writes nothing. StateError when the file cannot be read,
    // FormatError when it is not valid UTF-8.
    virtual GedcomPreview preview(const QString &path) const;

    // Imports the file. Progress goes to observer.progress() with the stage as phase and
    // the progress message as currentItem: "People" every 250 individuals resolved,
    // "Relationships" every 500 families, then "Writing" (0 of 1) before the relations are
    // written. The import record is written last, so it exists only for a completed
    // import. A catalog failure propagates; persons created and links stored before it stay.
    virtual GedcomImportResult import(const QString &path, const GedcomImportOptions &options,
                                      job::Observer &observer = job::silentObserver()) const;

    // The parts of the work, for tests and benchmarks.
    static GedcomParsed parse(const QString &path);
    static GedcomParsed parseText(QStringView text);
    static GedcomPreview previewOf(const GedcomParsed &parsed);
    // "<base name>|<size>|<modified ms>|<sha-256 hex>"; without a digest the older key of
    // the first three alone.
    static QString importKey(const QString &path, qint64 sizeBytes, qint64 modifiedMilliseconds,
                             const QString &digest = {});
    // The file's text, decoded strictly; StateError naming the file when it cannot be read,
    // FormatError naming it when it is not valid UTF-8. digest, when given, receives the
    // SHA-256 of the bytes read.
    static QString readText(const QString &path, QString *digest = nullptr);

private:
    SqlExecutor &m_db;
};

Q_DECLARE_METATYPE(GedcomImportMode)
Q_DECLARE_METATYPE(GedcomImportResult)
