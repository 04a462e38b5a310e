#pragma once

#include "models/cofra_photo.h"

#include <QList>

class PhotoLibraryState;

// Runs the start-up enrichment on the page state, in three rebuilds:
//   1. the catalog records by path and the five counted health counts (then the counts
//      are persisted, not awaited);
//   2. the search text, sort name, normalised path and sort date maps, replaced in place;
//      then the chunked place-label cache;
//   3. after a 250 ms pause: identity names (appended to the search text), recently added
//      paths, folder covers, favourites, confirmed locations, map placements, albums and
//      the older place-label cache, cleaned against the index.
// Each rebuild happens only while the page is open. A failure ends the enrichment with a
// debug line; what earlier rebuilds set stays.
class PhotoStartupEnrichment {
public:
    static constexpr qint64 kDetailsPause = 250;

    explicit PhotoStartupEnrichment(PhotoLibraryState &state) : m_state(state) {}

    void start(const QList<CofraPhoto> &photos);
    // Rebuilds done by the running or last enrichment (1 to 3).
    int stagesDone() const { return m_stagesDone; }

private:
    void fail(const QString &error);

    PhotoLibraryState &m_state;
    QList<CofraPhoto> m_photos;
    int m_stagesDone = 0;
};
