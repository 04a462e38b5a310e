#pragma once

#include "core/job.h"
#include "core/sql/sql_executor.h"
#include "services/family_tree_graph.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <vector>

// The GEDCOM export: the whole family tree as one GEDCOM 5.5.1 file (lineage-linked,
// UTF-8 without byte-order mark, every line ended by CR LF), written into the exports
// folder under Documents. The tree is read once (three statements), the text assembled in
// memory and written through a temporary file that is renamed into place only when all of
// it is written, so a failed or cancelled export leaves no file behind. It changes
// nothing in the catalog. A job: runs on a worker thread, reports progress, can be
// cancelled between persons; a failure to read or write throws.
namespace gedcom_export {

// One family group: its parents in ascending id order, its children in the order met.
struct Family {
    QList<qint64> parentIds;
    QList<qint64> childIds;
};

// The file's values are cleaned and have every "@" doubled, as GEDCOM asks; each NAME has
// its GIVN and SURN lines, and the header names the submitter record "@U1@".
//
// The families of a tree: first one per distinct parent set (in the order its first child
// was met), then one per couple that is not a parent set already (in the order met).
// Families are numbered from 1 in this order. A child's parents share a family only when
// they are spouses in the catalog and not both its father or both its mother: a birth
// parent and an adoptive parent who never were a couple go in families of their own, so
// that no reader takes them for one.
struct Families {
    std::vector<Family> families;
    QHash<qint64, QList<int>> childOf;  // person id -> family numbers, ascending
    QHash<qint64, QList<int>> spouseIn; // person id -> family numbers, ascending
};

Families buildFamilies(const FamilyTreeGraph &graph);

// Line breaks become single spaces, then the value is trimmed.
QString clean(const QString &value);
// "@I<id>@" and "@F<number>@".
QString xref(qint64 personId);
QString familyXref(int familyNumber);
// "M" for m or male, "F" for f or female (trimmed, any case), "U" for any other value,
// nothing for an empty value.
QString sexCode(const QString &sex);

// The file's bytes. Checks the observer between persons; nullopt when it was cancelled.
std::optional<QByteArray> render(const FamilyTreeGraph &graph, const Families &families, job::Observer &observer);

// "Keldmark_Veyra_Family_Tree_<yyyyMMdd_HHmmss>.ged" for a local time.
QString fileName(const QDateTime &localTime);
// Documents/Keldmark Veyra/Exports
QString defaultFolder();

struct Options {
    QString folder;       // empty: defaultFolder()
    QDateTime exportTime; // invalid: now (local time)
};

struct Result {
    job::Report report;  // done = persons written; cancelled when stopped
    QString filePath;    // empty when cancelled
    int personCount = 0; // persons read
    int familyCount = 0;
};

// Reads the tree from db, writes the file. Throws on a failed read, folder or write.
Result run(SqlExecutor &db, const Options &options, job::Observer &observer);

} // namespace gedcom_export
