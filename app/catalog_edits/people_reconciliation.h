#pragma once

#include "core/sql/sql_executor.h"
#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "models/photo_catalog_metadata.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// People Cleanup: brings the people lists of the catalog records, the names of confirmed
// faces and the names tied to tree persons (links and aliases) into line. The preview is
// pure and decides only what is safe: a people entry is replaced by the established name of
// the tree person it stands for, and a name is added for a confirmed face of the same
// photo; no entry is removed (entries equal ignoring case merge into one), no face is
// changed. What it cannot decide (tagged photos with unidentified faces, tree persons whose
// several names have no confirmed face) is left for review.
namespace people_reconciliation {

// What the preview reads, all at once.
struct Inputs {
    QList<DetectedFaceRecord> confirmedFaces; // confirmed, with a name
    QList<PhotoCatalogMetadata> records;      // every catalog record, in the table's order
    QList<PhotoPersonNameLink> links;         // photo person name -> tree person
    QList<PhotoPersonNameLink> aliases;       // alias -> tree person
    QSet<QString> donePaths;                  // photos the review queue marked done
    QList<DetectedFaceRecord> recordFaces;    // every face of the records' photos
};

// The established name of every tree person that has names, and of every such name.
struct EstablishedNames {
    QList<std::pair<qint64, QString>> persons; // in the order the persons first appear
    QHash<QString, QString> byName;            // lower-cased name -> established name
};

struct Proposal {
    QString path;
    QStringList people;
    bool operator==(const Proposal &) const = default;
};

struct Preview {
    EstablishedNames established;
    // Persons with two or more names none of which has a confirmed face: id -> sorted names,
    // in person order.
    QList<std::pair<qint64, QStringList>> ambiguousLinks;
    QList<Proposal> proposals; // in the order of the records
    QList<PhotoCatalogMetadata> reviewPhotos;
    int missingTagsAdded = 0;
    int linkedNamesNormalized = 0;
    int alreadyConsistent = 0;

    int needsReview() const { return int(ambiguousLinks.size() + reviewPhotos.size()); }
    bool canApply() const { return !proposals.isEmpty() || !established.persons.isEmpty(); }
};

// The counters one proposal adds to.
struct ProposalCounts {
    int missingTagsAdded = 0;
    int linkedNamesNormalized = 0;
};

// A person's names, best first: more confirmed faces (faceCounts by lower-cased name), then
// fewer words, then shorter, then alphabetical ignoring case.
QStringList sortPersonNames(QStringList names, const QHash<QString, int> &faceCounts);

// The confirmed-face count of every lower-cased, trimmed, non-blank face name.
QHash<QString, int> faceNameCounts(const QList<DetectedFaceRecord> &confirmedFaces);

// The names the confirmed faces give each photo: a face's established name, or its own
// trimmed name when it stands for no tree person; each exact text once, in face order.
QHash<QString, QStringList> faceNamesByPhoto(const QList<DetectedFaceRecord> &confirmedFaces,
                                             const QHash<QString, QString> &establishedByName);

// The proposed people of one record, or nothing when it is already consistent. Counts its
// replaced and added names into counts (also when it turns out consistent).
std::optional<QStringList> proposePeople(const QStringList &people, const QStringList &faceNames,
                                         const QHash<QString, QString> &establishedByName, ProposalCounts &counts);

// The whole preview over the inputs.
Preview preview(const Inputs &inputs);

// The done-photo setting's paths: every text item; anything unreadable gives none.
QSet<QString> decodeDonePaths(const std::optional<QString> &text);

// Reads the inputs (the faces of the records' photos in statements of at most 500 paths).
Inputs loadInputs(SqlExecutor &db);

// The closing report: "Reconciliation complete: 4 photos updated and 2 Family Tree
// identities unified. 1 item still need review."
QString report(int photosUpdated, int identitiesUnified, int needsReview);

} // namespace people_reconciliation

namespace catalog_edits {

// The established name becomes the tree person's alias and photo-person link, in one
// transaction.
void establishPersonName(SqlExecutor &db, qint64 personId, const QString &name);

// Applies People Cleanup to one photo: the stored record and the photo's confirmed faces are
// read again and the proposal made anew over the established names, so edits made since the
// preview stay; the record is saved with the proposed people and "People" journalled, in
// one transaction. Answers the stored record, or nothing when the photo has no record or is
// consistent now.
std::optional<PhotoCatalogMetadata> reconcilePhotoPeople(SqlExecutor &db, const QString &path,
                                                         const QHash<QString, QString> &establishedByName);

} // namespace catalog_edits
