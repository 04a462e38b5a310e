#pragma once

#include "models/photo_catalog_metadata.h"

#include <QHash>
#include <QStringList>

#include <optional>

// The batch editor's form as the apply reads it, and the plain rules of the apply: the
// stored date of a date type, the comma lists, the record each selected photo gets, the
// changed fields given to the journal and the confirmed-location set.
namespace batch_edit {

// The date types in the order the "Date type" dropdown lists them.
const QStringList &dateTypes();

// The checked cards, their "Remove current" boxes and the five input texts.
struct Form {
    bool applyPeople = false;
    bool applyTags = false;
    bool applyDate = false;
    bool applyLocation = false;
    bool applyDescription = false;
    bool removePeople = false;
    bool removeTags = false;
    bool removeDate = false;
    bool removeLocation = false;
    bool removeDescription = false;
    QString peopleText;
    QString tagsText;
    QString dateText;
    QString dateCertainty = QStringLiteral("Approximate");
    QString locationText;
    QString descriptionText;

    bool anyChecked() const { return applyPeople || applyTags || applyDate || applyLocation || applyDescription; }
};

// What one apply computes once, before the first record.
struct Plan {
    QStringList names;  // the People text as a comma list
    QStringList tags;   // the Tags text as a comma list
    QString storedDate; // the date to store, "" when removed or not checked
    QString location;   // the trimmed location, "" when removed or not checked
    bool dateConfirmed = false;
    qint64 now = 0;
    QStringList changedFields; // the journal's field names
};

// The date text to store for the date type: "Unknown"; "c. <date>" for "Approximate";
// "<date>s" for "Decade" unless it ends with "s"; the text as typed otherwise. An empty
// date stays empty (except for "Unknown").
QString storedDate(const QString &dateType, const QString &dateText);

// Splits at commas, trims, drops empty parts and exact repeats, keeps the order.
QStringList commaList(const QString &text);

// The People text with every item equal to name (ignoring case) dropped, joined by ", ".
QString peopleTextWithout(const QString &peopleText, const QString &name);

Plan plan(const Form &form, qint64 now);

// The record a selected photo gets: built from its stored record (or a blank one) with
// the checked fields applied; the inferred date left empty so the save keeps the stored one.
PhotoCatalogMetadata batchRecord(const Form &form, const Plan &plan, const QString &path,
                                 const PhotoCatalogMetadata *stored);

// The setting "photo_confirmed_location_paths" after the apply: its text items (an
// unreadable value counts as none) with the paths appended (present) or removed.
QString confirmedLocationPaths(const std::optional<QString> &setting, const QStringList &paths, bool present);

// The catalog's location labels for suggestions: trimmed, no "gps:" text and no location that
// is only coordinates (gps_text::isCoordinatesOnly), the first spelling of each lower-cased
// form, sorted by character code.
QStringList knownLocations(const QList<PhotoCatalogMetadata> &records);

// At most 8 known locations, in order, that contain the typed text (trimmed, lower-cased).
QStringList locationSuggestions(const QStringList &knownLocations, const QString &typed);

} // namespace batch_edit
