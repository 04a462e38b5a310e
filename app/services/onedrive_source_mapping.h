#pragma once

#include "core/sql/sql_value.h"
#include "database/sync_store.h"

#include <QList>
#include <QStringList>

class SqlExecutor;

// What a run of the OneDrive mapping found.
struct OneDriveMappingResult {
    bool oneDriveDetected = false; // at least one OneDrive root was given
    int mappedSourceCount = 0;     // connected sources inside a root at this run
    QStringList oneDriveRoots;     // distinct, in comparison form, sorted ascending

    bool operator==(const OneDriveMappingResult &) const = default;
};

// What the remote matcher reports; in this system it only counts the oldest pending photo
// change as not found.
struct OneDriveRemoteMatchResult {
    int matched = 0;
    int alreadyLinked = 0;
    int notFound = 0;
    int errors = 0;
    QString message;

    bool operator==(const OneDriveRemoteMatchResult &) const = default;
};

// The OneDrive mapping: the connected sources that lie inside a OneDrive folder of this
// computer are relabelled provider "onedrive", status "mapped_local", so the outbound plan
// tells which pending photo changes belong to OneDrive. No file is touched.
//
// The OneDrive roots are given by the caller: on Windows the folders the OneDrive client
// publishes (environmentRoots()); elsewhere the OneDrive folders the settings page detects.
// A source lies inside a root when its root path is the root or below it by whole segments,
// by the rules of sync_plan::RootIndex (Windows paths by the Windows rules, letters without
// case; this platform's own paths by paths::pathKey): a sibling "OneDrive2" is not inside
// "OneDrive".
namespace onedrive_mapping {

// The trimmed, non-blank values of OneDrive, OneDriveConsumer and OneDriveCommercial, in
// this order.
QStringList environmentRoots();

// The mapping of sources against roots, and the rows to write for it.
struct Mapping {
    OneDriveMappingResult result;
    QList<ConnectedSourceFields> relabelled; // in the order of the sources
};
// Sources are connected_sources rows; blank roots are ignored, and a source without a source
// id or a root path is never mapped. The folders need not exist.
Mapping map(const QStringList &roots, const SqlRows &connectedSources);

// Reads the oldest pending change and reports it as not found when it is a photo's: no
// request is made and nothing is written.
OneDriveRemoteMatchResult matchPendingPhotoItems(SqlExecutor &db);

} // namespace onedrive_mapping
