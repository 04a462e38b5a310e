#pragma once

#include "core/sql/sql_value.h"
#include "photo_library/photo_source_scan.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;

struct PhotoScanFlags {
    bool runAutomaticIntake = true;
    bool preserveNavigation = false; // keep the gallery's folder after the scan
};

// What the last scan of the page saw (for the diagnostic dialog and the page's counts).
struct PhotoScanSummary {
    QString rootPath;
    qint64 entriesSeen = 0;
    qint64 filesSeen = 0;
    qint64 supportedImagesSeen = 0;
    qint64 imagesIndexed = 0;
    QStringList errors;
    bool cancelled = false;
    bool complete = false; // every supported image read without an error
    QString report;        // the "Photo Scan Diagnostic" text
};

// Scanning of photo sources on the page state.
//
// A scan of one source:
//
//   Idle --scanPhotoSource--> [folder missing] libraryError "<name> folder could not be
//     |                        found."; nothing else changes
//     v
//   Scanning (scanning = true, status "Discovering image files…", indeterminate progress)
//     |  worker: read the whole index (the previous index) and the stored identities on a
//     |  thread of their own while the folder is listed without
//     |  following links ("Discovering: <n> images found"); read file details in batches
//     |  of 48 ("Reading file details: <done> / <total>"); the identity check ("Checking
//     |  photo identities: …"); merge into the index of the source; hidden missing paths
//     |  (only after a complete scan); moved-photo people recovery; read the index and
//     |  sources again; save the recently added paths; re-read the catalog when photos
//     |  were reconnected
//     |-- cancel (tested at each entry, before each batch, after the batches, before each
//     |   photo of the identity check) --> status "Scan cancelled": nothing merged
//     |-- failure --> libraryError = the error, scanning cleared
//     v
//   one rebuild: index, sources, hidden set, recently added, status "Scan complete: <n>
//     |  images", scanning cleared, back to the top folder unless preserveNavigation
//     v
//   after: the "Photo Scan Diagnostic" dialog when something was skipped; the automatic
//   intake (when asked, awaited); the face backlog unless it runs; queued source refreshes
//
// One scan at a time: a scan asked for while another runs starts when that one has ended.
// A scan never moves, changes or deletes a file and never removes an index row.
class PhotoLibraryScanning {
public:
    explicit PhotoLibraryScanning(PhotoLibraryState &state);
    ~PhotoLibraryScanning();

    // finished is called once the scan and what follows it have ended, with the failure
    // that ended it, if any (also when the page was left meanwhile).
    using Finished = std::function<void(const std::optional<QString> &error)>;
    void scanPhotoSource(const QString &displayName, const QString &rootPath, qint64 sourceId,
                         PhotoScanFlags flags = {}, Finished finished = {});
    // Scans every registered source in turn, one after another.
    void scanLibrary(bool runAutomaticIntake = true, std::function<void()> finished = {});
    // The user's cancel of the running scan.
    void requestCancel();

    const std::optional<PhotoScanSummary> &lastSummary() const { return m_lastSummary; }

private:
    struct Run;
    void startNext();
    void begin(std::shared_ptr<Run> run);
    void complete(std::shared_ptr<Run> run);
    void afterRebuild(std::shared_ptr<Run> run);
    void end(const std::shared_ptr<Run> &run, const std::optional<QString> &error);
    void scanLibraryFrom(std::shared_ptr<QList<SqlRow>> rows, qsizetype index, bool runAutomaticIntake,
                         std::shared_ptr<QStringList> problems, std::function<void()> finished);

    PhotoLibraryState &m_state;
    std::deque<std::shared_ptr<Run>> m_waiting;
    std::shared_ptr<Run> m_running;
    std::optional<PhotoScanSummary> m_lastSummary;
};
