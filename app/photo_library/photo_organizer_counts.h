#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "photo_library/photo_collaborators.h"

#include <QList>
#include <QString>

#include <optional>

class PhotoLibraryState;

// The organizer review counts of the gallery: the saved possible-duplicate count, the
// Duplicate Trash entries, the people identified on faces and how many library photos have
// faces and have all of them resolved. One load reads the setting, the three face lists
// and the trash on a worker, counts in one pass over them (photos and faces matched on
// their normalised paths) and, if the page is still open, sets the five fields in one
// rebuild. A failed read changes nothing. Loads are not numbered: the last to finish wins.
namespace photo_organizer {

struct Counts {
    std::optional<qint64> possibleDuplicates; // none: never counted, or not an integer
    qint64 photoTrashEntries = 0;
    qint64 duplicateTrashEntries = 0;
    qint64 identifiedPeople = 0;
    qint64 photosWithFaces = 0;
    qint64 photosWithResolvedFaces = 0;
    bool operator==(const Counts &) const = default;
};

// The counting over values already read.
Counts count(const QList<CofraPhoto> &library, const QList<DetectedFaceRecord> &confirmed,
             const QList<DetectedFaceRecord> &unknown, const QList<DetectedFaceRecord> &unconfirmed,
             const std::optional<QString> &possibleDuplicateSetting, qint64 duplicateTrashEntries);

} // namespace photo_organizer

class PhotoOrganizerCountsLoader final : public PhotoOrganizerCounts {
public:
    explicit PhotoOrganizerCountsLoader(PhotoLibraryState &state) : m_state(state) {}
    void loadOrganizerCounts() override;

private:
    PhotoLibraryState &m_state;
};
