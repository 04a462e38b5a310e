/*
 * Works out how many people are named and how many library photos have faces, and puts the results
 * into the page's count fields. loadOrganizerCounts() takes what it needs from the page state,
 * reads the setting, trash and faces in the work step and passes them to count(), which works only
 * on its arguments. The completion step then writes the fields and rebuilds the page, but only if
 * the page is still open and a count has changed.
 */
#include "photo_library/photo_organizer_counts.h"

#include "database/database_helper.h"
#include "database/face_store.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"

#include <QSet>

namespace photo_organizer {

Counts count(const QList<CofraPhoto> &library, const QList<DetectedFaceRecord> &confirmed,
             const QList<DetectedFaceRecord> &unknown, const QList<DetectedFaceRecord> &unconfirmed,
             const std::optional<QString> &possibleDuplicateSetting, qint64 duplicateTrashEntries)
{
    Counts counts;
    if (possibleDuplicateSetting) {
        bool ok = false;
        // Blanks around the number are allowed, so " 12 " gives 12. Text such as "abc" leaves the
        // count unset, which stays distinct from a saved 0.
        const qint64 value = possibleDuplicateSetting->trimmed().toLongLong(&ok);
        if (ok)
            counts.possibleDuplicates = value;
    }
    counts.duplicateTrashEntries = duplicateTrashEntries;

    // Names compare exactly after trimming: "Ann" and "ann" are two people.
    QSet<QString> names;
    // A confirmed face with a blank name adds no person, though its photo still counts below as
    // one with faces.
    for (const DetectedFaceRecord &face : confirmed)
        if (const QString name = face.personName.trimmed(); !name.isEmpty())
            names.insert(name);
    counts.identifiedPeople = names.size();

    QSet<QString> libraryPaths;
    libraryPaths.reserve(library.size());
    for (const CofraPhoto &photo : library)
        libraryPaths.insert(photo_enrichment::normalizedPhotoPath(photo.filePath));
    QSet<QString> withFaces;
    QSet<QString> open;
    // Faces on photos outside the library are left out, and a photo with several faces enters a
    // set once. Both sides go through the same normalisation, without which differently written
    // paths to one photo would not match.
    const auto addTo = [&libraryPaths](QSet<QString> &set, const QList<DetectedFaceRecord> &faces) {
        for (const DetectedFaceRecord &face : faces)
            if (QString path = photo_enrichment::normalizedPhotoPath(face.photoFilePath); libraryPaths.contains(path))
                set.insert(std::move(path));
    };
    addTo(withFaces, confirmed);
    addTo(withFaces, unknown);
    addTo(withFaces, unconfirmed);
    // Only unconfirmed faces hold a photo open; unknown ones count as resolved.
    addTo(open, unconfirmed);
    counts.photosWithFaces = withFaces.size();
    // Take photo A with a confirmed face, B with an unknown one and C with a confirmed and an
    // unconfirmed one: three photos have faces, only C is open, so two are resolved.
    for (const QString &path : std::as_const(withFaces))
        counts.photosWithResolvedFaces += open.contains(path) ? 0 : 1;
    return counts;
}

} // namespace photo_organizer

void PhotoOrganizerCountsLoader::loadOrganizerCounts()
{
    if (!m_state.isOpen())
        return;
    DatabaseHelper *db = &m_state.db();
    // A copy of the list, so the work step counts the library as it was at this moment, whatever
    // the page does to its own list meanwhile.
    const QList<CofraPhoto> library = m_state.library.indexedPhotos;
    const PhotoTrashEntryCounter trashCounter = m_state.services().trashEntryCounts;
    m_state.runner().call<photo_organizer::Counts>(
        &m_state,
        [db, library, trashCounter] {
            // Without a counter the trash numbers are those of a default PhotoTrashEntryCounts.
            const PhotoTrashEntryCounts trash = trashCounter ? trashCounter() : PhotoTrashEntryCounts{};
            const qint64 photoTrashEntries = trash.photoTrash;
            const qint64 trashEntries = trash.duplicateTrash;
            const std::optional<QString> setting = db->getSetting(QStringLiteral("photo_possible_duplicate_count"));
            const QList<DetectedFaceRecord> unconfirmed = db->faces().getUnconfirmedFaces();
            const QList<DetectedFaceRecord> confirmed = db->faces().getConfirmedFaces();
            const QList<DetectedFaceRecord> unknown = db->faces().getUnknownFaces();
            photo_organizer::Counts counts = photo_organizer::count(library, confirmed, unknown, unconfirmed, setting,
                                                                    trashEntries);
            // count() is not given this number, so it has to be added to the result here.
            counts.photoTrashEntries = photoTrashEntries;
            return counts;
        },
        [this](photo_organizer::Counts counts) {
            // Asked again because the page may have closed while the worker was reading.
            if (!m_state.isOpen())
                return;
            PhotoCountFields &fields = m_state.counts;
            // Counts read again without a change leave the page as it is.
            if (fields.possibleDuplicateCount == counts.possibleDuplicates
                && fields.photoTrashCount == counts.photoTrashEntries
                && fields.duplicateTrashCount == counts.duplicateTrashEntries
                && fields.identifiedPeopleCount == counts.identifiedPeople
                && fields.photosWithFacesCount == counts.photosWithFaces
                && fields.photosWithResolvedFacesCount == counts.photosWithResolvedFaces)
                return;
            // The fields are all set before the single rebuild, so the page does not show a mix of
            // old and new counts.
            fields.possibleDuplicateCount = counts.possibleDuplicates;
            fields.photoTrashCount = counts.photoTrashEntries;
            fields.duplicateTrashCount = counts.duplicateTrashEntries;
            fields.identifiedPeopleCount = counts.identifiedPeople;
            fields.photosWithFacesCount = counts.photosWithFaces;
            fields.photosWithResolvedFacesCount = counts.photosWithResolvedFaces;
            m_state.rebuild();
        },
        [](const QString &error) {
            // A failure is only logged; the fields keep their earlier counts and no rebuild
            // follows.
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                         QStringLiteral("organizer counts failed: %1").arg(error));
        });
}
