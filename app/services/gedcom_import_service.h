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

// One INDI record of a file: the fields the tree stores, as read.
struct GedcomIndividual {
    QString name;
    QString givenName;
    QString surname;
    QString sex;
    QString birthDate;
    QString birthPlace;
    QString deathDate;
    QString deathPlace;

    // A new tree person (without id) from these fields: GIVN and SURN win over NAME, a NAME
    // is split into first, middle and last word with its slashes dropped, SEX "M" and "F"
    // become "Male" and "Female" (anything else empty); both times are now.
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
struct GedcomParsed {
    std::vector<QString> xrefs;
    std::vector<GedcomIndividual> individuals; // parallel to xrefs
    QHash<QString, qsizetype> indexOfXref;
    std::vector<GedcomFamily> families;
};

// The counts a file yields before anything is written.
struct GedcomPreview {
    qint64 individuals = 0;
    qint64 families = 0;
    qint64 parentChildLinks = 0;
    qint64 spouseLinks = 0;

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

    bool operator==(const GedcomImportResult &) const = default;
};

// Reads GEDCOM files and imports them into the family tree. Only individuals (name, sex,
// birth and death date and place) and families (husband, wife, children) are read; every
// other record and tag is passed over.
//
// Each file version (base name, size and modification time: the import key) keeps which
// xref became which tree person, so importing the same file again reuses those links and
// only matches the individuals that are still unlinked. Stored links whose person has been
// deleted since are dropped first, and their individuals matched again.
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
    static QString importKey(const QString &path, qint64 sizeBytes, qint64 modifiedMilliseconds);
    // The file's text, decoded strictly; StateError naming the file when it cannot be read,
    // FormatError naming it when it is not valid UTF-8.
    static QString readText(const QString &path);

private:
    SqlExecutor &m_db;
};

Q_DECLARE_METATYPE(GedcomImportMode)
Q_DECLARE_METATYPE(GedcomImportResult)
