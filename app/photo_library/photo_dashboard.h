#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "photo_library/photo_library_types.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <optional>
#include <utility>

class PhotoLibraryState;

// The dashboard landing's numbers and actions, headless: the five organisation meters of
// the collection overview, the landing search's source choice and clear button, and the
// dashboard filters the meters and the "Filters" menu set. The landing widget draws what
// this answers and calls back into it.
namespace photo_dashboard {

// Whole-number percentages round half away from zero (37.5 gives 38, -0.5 gives -1).
int roundHalfAwayFromZero(double value);
// part / whole x 100, rounded; 0 when whole is not positive.
int percentOf(qint64 part, qint64 whole);

// The colour band of a meter value: below 45 red, 45 to 74 amber, 75 and up green.
enum class Band { Low, Middle, High };
Band bandFor(int value);
QRgb bandColour(Band band);

// What a tap on a meter does.
enum class MeterTap { DashboardFilter, OpenPeople, LocationsWorkspace };

struct Meter {
    QString label; // "OVERALL", "People", "Dates", "Locations", "Descriptions"
    int value = 0; // shown as value followed by "%"
    QString tooltip;
    MeterTap tap = MeterTap::DashboardFilter;
    QString filter; // the dashboard filter of a DashboardFilter tap
    bool overall = false;
};

// The inputs of the overview, as plain values so the formulas can be checked on their own.
struct OverviewInputs {
    qint64 photos = 0; // every indexed photo, hidden ones included
    qint64 photosWithFaces = 0;
    qint64 photosWithResolvedFaces = 0;
    qint64 missingDate = 0;        // photos without a confirmed date
    qint64 missingDescription = 0; // photos without a description
    qint64 confirmedReviewable = 0;
    qint64 reviewable = 0;
};

// The five meters in order: OVERALL, People, Dates, Locations, Descriptions.
QList<Meter> meters(const OverviewInputs &inputs);

// The word tests of the location review: a photo whose file name, description, notes,
// back writing or tags hold one of the words of paper documents or of scanned photos.
bool looksLikePaperDocument(const CofraPhoto &photo, const PhotoCatalogMetadata *record);
bool looksLikeScannedPhoto(const CofraPhoto &photo, const PhotoCatalogMetadata *record);

} // namespace photo_dashboard

class PhotoDashboard {
public:
    explicit PhotoDashboard(PhotoLibraryState &state) : m_state(state) {}

    // N minus the photos without a description.
    qint64 describedPhotoCount() const;
    // (confirmed, reviewable): the indexed photos that look neither like paper documents
    // nor like scanned photos, and those of them whose location is confirmed.
    std::pair<qint64, qint64> locationReviewCompletion() const;
    photo_dashboard::OverviewInputs overviewInputs() const;

    // The full photo grid through exactly this dashboard filter, over the whole library.
    void setDashboardFilter(const QString &name);
    // No dashboard filter and no source filter, back at the top level.
    void clearDashboardFilters();
    // The landing's "Source" drop-down: a source id, or none for "All Sources".
    void chooseSource(std::optional<qint64> sourceId);
    // The landing search's clear button.
    void clearLandingSearch();

private:
    // The health counts of the index and catalog as they are now: counted again whenever
    // either changed since the last count (a scan, a removed source, a reloaded catalog),
    // once the catalog is loaded; until then the counts cached from the last run.
    const PhotoHealthCounts &currentCounts() const;

    PhotoLibraryState &m_state;
};
