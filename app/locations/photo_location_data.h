#pragma once

#include "catalog_edits/photo_location_edits.h"
#include "core/gps_text.h"
#include "photo_library/photo_library_types.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;
class SqlExecutor;

// The page's own location stores: the confirmed locations ("photo_confirmed_location_paths")
// and the map placements ("photo_assigned_map_locations"), with the provenance tables of
// the first GPS position and the location history.
//
// Confirmation saves form one chain: each write takes a snapshot of the confirmed set when
// it is asked for and the writes reach the catalog one after another in that order; a
// failed write fails its own caller only. A write may carry a catalog edit with it (see
// enqueueConfirmationWrite), so that the record, its journal entry and the set commit in
// one transaction. Placement saves are not chained: each writes the whole map as it is.
class PhotoLocationData {
public:
    using Done = std::function<void(const std::optional<QString> &error)>;

    explicit PhotoLocationData(PhotoLibraryState &state);
    ~PhotoLocationData();

    static constexpr const char *kConfirmedKey = "photo_confirmed_location_paths";
    static constexpr const char *kPlacementsKey = catalog_edits::kMapPlacementsSettingKey;

    // Adds or removes the path, resets the two cache keys, then saves the set.
    void setLocationConfirmation(const QString &path, bool confirmed, Done done = {});
    // Queues a save of the set as it is now.
    void persistLocationConfirmations(Done done = {});
    // Queues a transaction that runs edit and then writes the set as it is now.
    void enqueueConfirmationWrite(std::function<void(SqlExecutor &txn)> edit, Done done);
    // Writes the placement map whole (worker).
    void persistAssignedMapLocations(Done done = {});
    // Drops the photo's placement; saves the map when one was dropped. Always true.
    bool updateAssignedMapLocationForPhoto(const QString &path, const QString &previousLocation);
    // Stores the photo's first usable GPS position (file first, then the catalog text).
    void captureOriginalGpsOnce(const QString &path, Done done = {});
    void recordLocationHistory(const QString &path, const QString &previousLabel,
                               const std::optional<PhotoMapPlacement> &previous, const QString &newLabel,
                               const std::optional<PhotoMapPlacement> &next, Done done = {});
    // Replaces the placements from the setting after the batch editor wrote it.
    void reloadBatchAssignedMapLocations(Done done = {});

    // The placement map as stored (label, latitude, longitude per path).
    static QString encodePlacements(const QHash<QString, PhotoMapPlacement> &placements);
    // The placements of the stored text; nullopt when it does not decode or a coordinate
    // is neither a number nor absent (error set).
    static std::optional<QHash<QString, PhotoMapPlacement>> decodeBatchPlacements(const std::optional<QString> &text,
                                                                                  QString *error);
    // The first usable position: file position when both are there, else the catalog text.
    struct Capture {
        std::optional<gps_text::Coordinates> position;
        QString source;
    };
    static Capture chooseOriginalGps(std::optional<double> fileLatitude, std::optional<double> fileLongitude,
                                     const QString &catalogLocation);

    bool confirmationSavePending() const { return m_writing || !m_writes.empty(); }

private:
    struct Write {
        QStringList snapshot; // the confirmed set when the write was asked for
        std::function<void(SqlExecutor &)> edit;
        Done done;
    };
    void writeNext();

    PhotoLibraryState &m_state;
    std::deque<Write> m_writes;
    bool m_writing = false;
};
