#pragma once

#include "photo_library/photo_collaborators.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class DatabaseHelper;
class PhotoLibraryState;

// The identity check of every source scan: between reading the file details and merging
// the index, it fingerprints each scanned photo, relinks the catalog data of an indexed
// photo whose file vanished to the one new path that is a verified copy of it, offers (a
// few times per scan) to copy the curated metadata of a likely earlier copy onto a new
// photo without a match, and stores the fingerprints for the following scans.
//
// Fingerprints (table photo_relocation_identity):
//   - byte identity: the size and "full-sha256:<hex>" of all bytes, read as a stream;
//   - pixel identity: "<width>x<height>:<hex>", the SHA-256 of the decoded pixels as
//     three bytes (red, green, blue) per pixel, row by row from the top, without the
//     decoder's line padding; the decoder recognises the format from the bytes and does
//     not apply the embedded orientation. A file that does not decode is stored with an
//     empty pixel identity, so that its unchanged bytes are not decoded again.
//
// The bytes of the photos that must be hashed are read and hashed ahead, a window of 256
// photos at a time on the parallel blocks; the photos are then checked one by one.
//
// One photo, in scan order (cancel is honoured before each photo):
//   unchanged (same size and modified time as indexed) with a complete stored identity,
//     and every other path of its byte identity still a file --> skipped: no file read
//   otherwise: the byte identity (reused when unchanged, else computed); candidates are
//     the other paths of that identity whose files are missing; with none, while the
//     scan's 100 decodes last and the file is at most 25,000,000 bytes, the missing paths
//     of the same pixel identity;
//   exactly one candidate --> relink (the catalog checks again and may refuse);
//     two or more --> "ambiguous", nothing relinked;
//   a new path without candidates and without complete metadata --> the recovery prompt
//     (at most three per scan), copying only what the user confirms;
//   a photo without a pixel identity gets one while the budget lasts; the identity is
//     saved whenever something of it was computed.
//
// The identities and relinks of one scan are written in batches (relinks every 500, identities
// once as many are owed as were saved before, at least 500; before a prompt is shown, on
// cancel and at the end), so that a first scan commits a few transactions, not one per photo,
// and the path-holding settings are decoded once per batch; each relink
// keeps its own check-then-write and a refused one changes nothing. The recovery candidates
// come from an index of the catalog records read once per check (by file name, with the
// sizes of the identities the check holds); pending relinks are written before it is asked,
// and the records a relink or a copy changed are read into it again.
//
// The stored identities may be read ahead (prepare(), on any thread, while the scan lists
// its folder). Runs on the scan's worker thread and never touches the page state there: the prompt and
// the page's refresh after a recovered copy are posted to the UI thread, which checks that
// the page is still open; while the prompt is shown the worker waits for the answer.
struct PhotoIdentityLimits {
    int maxPixelDecodes = 100;
    qint64 maxPixelBytes = 25000000;
    int maxPrompts = 3;
    qint64 slowMilliseconds = 250;
    int relinkBatch = 500;
};

struct PhotoIdentityCounters {
    int processed = 0;
    int reconnected = 0;
    int baselineSaved = 0;
    int unchangedSkipped = 0;
    int pixelDecodes = 0;
    int slowPhotos = 0;
    int promptsShown = 0;
};

namespace photo_identity {

// relocationHashKey: "<size>|<hash>".
QString relocationHashKey(qint64 size, const QString &hash);
// A setting that holds a JSON list of paths ("photo_confirmed_location_paths"): its set,
// or nothing when the text is not a JSON list made only of texts.
std::optional<QSet<QString>> pathListSetting(const QString &text);
// The pixel identity of the file, or nothing when it does not decode. Raises a
// StateError when the file cannot be read.
std::optional<QString> pixelHash(const QString &path);

} // namespace photo_identity

class RelocationIdentityCheck final : public PhotoIdentityCheck {
public:
    RelocationIdentityCheck(DatabaseHelper &db, PhotoLibraryState *state, std::shared_ptr<PhotoRecoveryPrompt> prompt);

    std::optional<int> run(const QList<CofraPhoto> &scannedPhotos, const QList<CofraPhoto> &previousIndex,
                           qint64 sourceId, job::Observer &observer) override;
    // Makes sure the identity table exists and reads its rows.
    std::shared_ptr<PhotoIdentityPreparation> prepare() override;
    void notePreviousIndex(const std::shared_ptr<PhotoIdentityPreparation> &prepared,
                           const QList<CofraPhoto> &previousIndex) override;
    std::optional<int> runPrepared(const std::shared_ptr<PhotoIdentityPreparation> &prepared,
                                   const QList<CofraPhoto> &scannedPhotos, const QList<CofraPhoto> &previousIndex,
                                   qint64 sourceId, job::Observer &observer) override;

    // What the last check counted (for tests and diagnostics).
    PhotoIdentityCounters lastCounters() const;
    void setLimits(const PhotoIdentityLimits &limits) { m_limits = limits; }

private:
    struct Run;
    std::optional<QString> askRecovery(const QString &newPath, const QStringList &candidates, bool *shown);
    void publishRecoveredMetadata(const QString &path, bool copied);

    DatabaseHelper &m_db;
    QPointer<PhotoLibraryState> m_state;
    std::shared_ptr<PhotoRecoveryPrompt> m_prompt;
    PhotoIdentityLimits m_limits;
    mutable std::mutex m_mutex;
    PhotoIdentityCounters m_last;
};
