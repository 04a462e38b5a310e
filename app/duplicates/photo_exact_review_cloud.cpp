// The comparison of the exact duplicate review with Google Drive: "Rescan Cloud", the
// match pages, their keeper choice, Review Cleanup and opening the Drive file.

#include "duplicates/photo_exact_review_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "services/google_drive_client.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Lower case and one kind of separator let cloud_copy::kind test each folder name in a single
// spelling: "G:/Photos/A.jpg" becomes "g:\photos\a.jpg".
QString folded(const QString &path)
{
    QString text = path.toLower();
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text;
}

// A copy downloaded by one of the program's imports.
bool isImportCopy(const QString &path)
{
    const QString source = duplicate_source_location::sourceClass(path);
    return source == QLatin1String("GOOGLE DRIVE IMPORT") || source == QLatin1String("GOOGLE PHOTOS IMPORT");
}

// A field of blanks alone counts as empty, so it earns no points in reviewKeeperScore.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Runs on the UI thread while the state lives.
void onUiThread(QPointer<ExactDuplicatesDialogState> state, std::function<void(ExactDuplicatesDialogState &)> step)
{
    // The step is always queued, even from the UI thread, so it never runs inside the caller.
    // Without an application object it is dropped.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [state, step = std::move(step)] {
                // Tested on delivery, not on posting, because the state may be destroyed while the
                // step waits in the queue.
                if (state)
                    step(*state);
            },
            Qt::QueuedConnection);
}

// Carries the index and the matches computed from it back as one value, so the dialog replaces
// both together and they describe the same load.
struct CloudScanOutcome {
    QList<CofraPhoto> indexed;
    DriveDuplicateScanResult result;
};

} // namespace

namespace exact_keeper {

// Weighs the catalog information attached to a path. Two people, one tag and a description give 10
// + 2 + 5 = 17, or 9 for an import copy. A path without a record scores 0, or -8 for an import
// copy, so a score can be negative.
int reviewKeeperScore(const PhotoCatalogByPath &catalog, const QString &path)
{
    const auto found = catalog.constFind(path);
    if (found == catalog.constEnd())
        return isImportCopy(path) ? -8 : 0;
    const PhotoCatalogMetadata &record = found.value();
    int score = 5 * int(record.people.size()) + 2 * int(record.tags.size()) + (filled(record.approximateDate) ? 4 : 0)
                + (filled(record.location) ? 4 : 0) + (filled(record.description) ? 5 : 0)
                + (filled(record.notes) ? 3 : 0) + (filled(record.backWriting) ? 3 : 0);
    if (isImportCopy(path))
        score -= 8;
    return score;
}

// An import copy is never suggested itself, but its score still counts towards the highest. If it
// scores 12 and a local copy 10, no path in the group is suggested.
QString reviewRecommendation(const PhotoCatalogByPath &catalog, const QString &path, const QStringList &paths)
{
    if (isImportCopy(path))
        return QStringLiteral("Import copy • consider removing after review");
    int highest = 0;
    int holders = 0;
    for (int i = 0; i < paths.size(); ++i) {
        const int score = reviewKeeperScore(catalog, paths.at(i));
        // The first score is taken as it is, because all scores may be below zero: for -8 and -3
        // the highest must become -3, not stay at the initial 0.
        if (i == 0 || score > highest) {
            highest = score;
            holders = 1;
        } else if (score == highest) {
            ++holders;
        }
    }
    // A suggestion needs a positive score held by one path alone. Scores 9, 9, 4 give two holders
    // and so no suggestion, and neither does a group without catalog information.
    // cloudDuplicateResults recognises this text by its opening words, so the two must change
    // together.
    if (reviewKeeperScore(catalog, path) == highest && highest > 0 && holders == 1)
        return QStringLiteral("Suggested keeper • most catalog information");
    return QStringLiteral("Review • identical image; compare source and metadata");
}

} // namespace exact_keeper

namespace cloud_copy {

// The order of the tests decides: an import folder inside a synced one, such as "\onedrive\google
// drive imports\", is reported as an import. The synced folder names need a separator on both
// sides, so they match whole folder names only, while the import names match anywhere in the path.
// cloudCleanupText compares the returned text literally.
QString kind(const QString &path)
{
    const QString text = folded(path);
    if (text.contains(QLatin1String("google drive imports")))
        return QStringLiteral("GOOGLE DRIVE IMPORT");
    if (text.contains(QLatin1String("google photos imports")))
        return QStringLiteral("GOOGLE PHOTOS IMPORT");
    if (text.contains(QLatin1String("\\onedrive\\")) || text.contains(QLatin1String("\\iclouddrive\\"))
        || text.contains(QLatin1String("\\google drive\\")) || text.startsWith(QLatin1String("g:\\")))
        return QStringLiteral("SYNCED / MAPPED CLOUD");
    return QStringLiteral("LOCAL / EXTERNAL");
}

} // namespace cloud_copy

ExactDuplicatesDialogState::~ExactDuplicatesDialogState()
{
    // m_runningDrive stays set after a scan has ended, so the flag tells whether there is anything
    // to cancel. The worker holds its own reference to the service, which therefore outlives this
    // object if the work is still going on.
    if (m_cloudScanRunning && m_runningDrive)
        m_runningDrive->cancel();
}

void ExactDuplicatesDialogState::scanDirectGoogleDrive()
{
    if (m_cloudScanRunning)
        return;
    // Set before the work starts, so a second request returns at the check above. The previous
    // result is not cleared here: it stays until a new scan succeeds.
    m_cloudScanRunning = true;
    m_cloudError.reset();
    m_googleSignInText.reset();
    m_cloudScanStatus = QStringLiteral("Connecting to Google Drive…");
    emit repaint();

    std::shared_ptr<GoogleDriveBrowserService> drive = m_drive ? m_drive : std::make_shared<GoogleDriveClient>();
    m_runningDrive = drive;
    // The loader is copied into a local so that the worker can call it without reaching into the
    // state, which may be gone by then.
    IndexedPhotosLoader load = m_loadIndexedPhotos ? m_loadIndexedPhotos : [] {
        return DatabaseHelper::instance().photoIndex().getIndexedPhotos();
    };
    QPointer<ExactDuplicatesDialogState> self(this);
    const auto status = [self](const QString &text) {
        onUiThread(self, [text](ExactDuplicatesDialogState &state) {
            state.m_cloudScanStatus = text;
            emit state.repaint();
        });
    };
    // The worker captures no raw pointer to the state. Its progress and sign-in texts go through
    // onUiThread, and both closing steps test the guarded pointer first.
    async::run(
        this,
        [drive, load, self, status] {
            const GoogleDriveBrowseResult listing = drive->browse(
                [self](const QString &text) {
                    onUiThread(self, [text](ExactDuplicatesDialogState &state) {
                        state.m_googleSignInText = text;
                        emit state.repaint();
                    });
                },
                status);
            CloudScanOutcome outcome;
            // Loaded after the listing has returned, so photos indexed while the user signed in or
            // the listing ran are compared too.
            outcome.indexed = load();
            status(QStringLiteral("Comparing Google Drive checksums to indexed photos…"));
            QList<DriveLocalPhotoCandidate> candidates;
            candidates.reserve(outcome.indexed.size());
            for (const CofraPhoto &photo : outcome.indexed)
                candidates.append({photo.filePath, photo.fileSize});
            // The whole listed Drive: its root and every listed folder.
            QSet<QString> folders{listing.rootFolderId};
            for (const GoogleDriveItem &item : listing.items) {
                if (item.mimeType == QLatin1String(GoogleDriveBrowserService::kFolderMimeType))
                    folders.insert(item.id);
            }
            outcome.result = drive->scanCloudDuplicates(folders, listing.items, candidates, status);
            return outcome;
        },
        [self](CloudScanOutcome outcome) {
            if (!self)
                return;
            // localCopies looks up the paths of the matches in this map, so it is rebuilt from the
            // same load that the scan compared.
            self->m_indexedPhotosByPath.clear();
            for (const CofraPhoto &photo : outcome.indexed)
                self->m_indexedPhotosByPath.insert(photo.filePath, photo);
            self->m_cloudScanResult = std::move(outcome.result);
            self->m_cloudScanStatus = QStringLiteral("Scan complete");
            self->m_cloudScanRunning = false;
            // The new result may hold fewer matches than the old one, so the shown position is
            // brought back into range before the repaint.
            self->clampIndex();
            emit self->repaint();
        },
        [self](const std::exception_ptr &error) {
            if (!self)
                return;
            // The map and the result of an earlier scan are left alone, so its matches can still
            // be reviewed after a failed rescan.
            self->m_cloudError = errorText(error);
            self->m_cloudScanRunning = false;
            emit self->repaint();
        });
}

// Keeps the order of the match's paths and drops those the index does not hold. m_removedPaths is
// asked first because a moved photo keeps its entry in m_indexedPhotosByPath.
QList<CofraPhoto> ExactDuplicatesDialogState::localCopies(const DriveCloudDuplicate &match, bool presentOnly) const
{
    QList<CofraPhoto> copies;
    for (const QString &path : match.localPaths) {
        if (m_removedPaths.contains(path))
            continue;
        const auto found = m_indexedPhotosByPath.constFind(path);
        if (found != m_indexedPhotosByPath.constEnd() && (!presentOnly || duplicate_source_location::exists(path)))
            copies.append(found.value());
    }
    return copies;
}

// A match stays while at least one of its local files remains, so after a cleanup it is still
// shown with its keeper. The files are looked up on every call, so the list can shrink without a
// new scan.
QList<DriveCloudDuplicate> ExactDuplicatesDialogState::visibleCloudMatches() const
{
    QList<DriveCloudDuplicate> visible;
    if (!m_cloudScanResult)
        return visible;
    for (const DriveCloudDuplicate &match : m_cloudScanResult->duplicates) {
        if (std::any_of(match.localPaths.cbegin(), match.localPaths.cend(), [&](const QString &path) {
                return !m_removedPaths.contains(path) && duplicate_source_location::exists(path);
            }))
            visible.append(match);
    }
    return visible;
}

// Takes in every matched path, including those already moved away or missing on disk. The set
// holds photoKey values, so a lookup must convert its path in the same way.
QSet<QString> ExactDuplicatesDialogState::cloudCoveredIndexedPaths() const
{
    QSet<QString> covered;
    if (!m_cloudScanResult)
        return covered;
    for (const DriveCloudDuplicate &match : m_cloudScanResult->duplicates) {
        for (const QString &path : match.localPaths)
            covered.insert(photo_duplicate_keys::photoKey(path));
    }
    return covered;
}

// Identifies a match by its content instead of its position, so a keeper choice in
// m_cloudKeeperByMatch still finds its match when the list shrinks or is scanned again.
QString ExactDuplicatesDialogState::cloudMatchKey(const DriveCloudDuplicate &match)
{
    return match.cloudName + QLatin1Char('|') + QString::number(match.size) + QLatin1Char('|') + match.webUrl;
}

std::optional<ExactDuplicatesDialogState::CloudMatchView> ExactDuplicatesDialogState::cloudDuplicateResults() const
{
    const QList<DriveCloudDuplicate> visible = visibleCloudMatches();
    if (visible.isEmpty() || shownIndex() >= visible.size())
        return std::nullopt;
    // std::clamp needs an upper bound not below the lower one; the check for an empty list above
    // guarantees it.
    const int shown = std::clamp(m_groupIndex, 0, int(visible.size()) - 1);
    CloudMatchView view;
    view.match = visible.at(shown);
    view.key = cloudMatchKey(view.match);
    view.copies = localCopies(view.match, true);
    QStringList paths;
    for (const CofraPhoto &photo : view.copies)
        paths << photo.filePath;
    // A stored choice counts only while that copy is still present. Once the file is moved or
    // missing, the view has no keeper and cleanup is disabled until another is chosen.
    const QString chosen = m_cloudKeeperByMatch.value(view.key);
    if (!chosen.isEmpty() && paths.contains(chosen))
        view.keeper = chosen;
    QStringList suggested;
    for (const QString &path : paths) {
        const QString text = exact_keeper::reviewRecommendation(catalog(), path, paths);
        view.recommendations << text;
        if (text.startsWith(QLatin1String("Suggested keeper")))
            suggested << path;
    }
    // The added one is the Drive original: three local copies are shown as "4 copies".
    view.header = QStringLiteral("%1 copies • Exact match").arg(view.copies.size() + 1);
    if (view.keeper)
        view.bottomText = QStringLiteral("Selected keeper: %1").arg(QFileInfo(*view.keeper).fileName());
    else if (suggested.size() == 1)
        view.bottomText = QStringLiteral("Recommendation: %1 • review before choosing")
                              .arg(QFileInfo(suggested.first()).fileName());
    else
        view.bottomText = QStringLiteral("Choose the copy to keep. No automatic selection.");
    // With a single local copy there would be nothing to move besides the keeper.
    view.cleanupEnabled = !m_cloudCleanupRunning && view.keeper && view.copies.size() >= 2;
    return view;
}

void ExactDuplicatesDialogState::setCloudCopySelected(const CloudMatchView &view, const QString &path, bool selected)
{
    if (!cloudCopyBoxEnabled())
        return;
    if (!selected) {
        m_selectedPaths.remove(path);
        emit repaint();
        return;
    }
    m_selectedPaths.insert(path);
    // The path is inserted first and taken out again if that would leave no copy unselected. With
    // copies A and B and B already selected, selecting A is undone and the message shown.
    if (std::all_of(view.copies.cbegin(), view.copies.cend(),
                    [&](const CofraPhoto &photo) { return m_selectedPaths.contains(photo.filePath); })) {
        m_selectedPaths.remove(path);
        emit message(QStringLiteral("Keep at least one indexed photo in this group."), MessageMilliseconds);
    }
    emit repaint();
}

// A keeper must not stay marked for removal, so choosing it clears its selection. The choice is
// refused during a cleanup, whose list of files was fixed when it was confirmed.
void ExactDuplicatesDialogState::chooseCloudKeeper(const QString &matchKey, const QString &path)
{
    if (m_cloudCleanupRunning)
        return;
    m_cloudKeeperByMatch.insert(matchKey, path);
    m_selectedPaths.remove(path);
    emit repaint();
}

QString ExactDuplicatesDialogState::cloudCleanupText(const QString &keeperPath, const QList<CofraPhoto> &toMove)
{
    QStringList lines;
    lines << QStringLiteral("Keep this indexed photo:") << keeperPath
          << QStringLiteral("Move %1 other indexed %2 to Duplicate Trash:")
                 .arg(toMove.size())
                 .arg(toMove.size() == 1 ? QStringLiteral("copy") : QStringLiteral("copies"));
    // Collected over all copies, so the warning appears once at the end however many of them lie
    // in synced folders.
    bool synced = false;
    for (const CofraPhoto &photo : toMove) {
        const QString kind = cloud_copy::kind(photo.filePath);
        synced = synced || kind == QLatin1String("SYNCED / MAPPED CLOUD");
        lines << QStringLiteral("• %1: %2").arg(kind, photo.filePath);
    }
    lines << QStringLiteral("The direct Google Drive original will not be touched. Catalog metadata is not "
                            "automatically merged.");
    if (synced)
        lines << QStringLiteral("WARNING: One or more copies are in synced/mapped cloud folders. Moving them may "
                                "propagate removal to the cloud provider and other devices.");
    return lines.join(QLatin1Char('\n'));
}

// The progress of one cleanup, shared by the prompt and the move callbacks. "at" is the next file
// to take and "moved" counts successes, so "at" is one ahead while a move is pending.
struct ExactDuplicatesDialogState::CloudRun {
    QList<CofraPhoto> toMove;
    int at = 0;
    int moved = 0;
};

// Moves every copy except the keeper; the selection in m_selectedPaths plays no part. The list is
// fixed before the prompt, so the confirmed text and the files moved agree.
void ExactDuplicatesDialogState::confirmCloudCleanup(const QList<CofraPhoto> &copies, const QString &keeperPath)
{
    if (m_cloudCleanupRunning)
        return;
    auto run = std::make_shared<CloudRun>();
    for (const CofraPhoto &photo : copies) {
        if (photo.filePath != keeperPath)
            run->toMove.append(photo);
    }
    if (run->toMove.isEmpty())
        return;
    QPointer<ExactDuplicatesDialogState> self(this);
    m_prompts.confirm(QStringLiteral("Confirm duplicate cleanup"), cloudCleanupText(keeperPath, run->toMove),
                      QStringLiteral("Confirm cleanup"), [self, run](bool confirmed) {
                          // The prompt may be answered late, so both the state's existence and the
                          // running flag are tested again.
                          if (!confirmed || !self || self->m_cloudCleanupRunning)
                              return;
                          self->m_cloudCleanupRunning = true;
                          self->m_cloudError.reset();
                          emit self->repaint();
                          self->moveNextCloudCopy(run);
                      });
}

// Takes one file per call and continues from the callback of its move, so moves never overlap. The
// first failure ends the run and nothing is moved back: if the second of three fails, the text
// reads "Moved 1 of 3 copies. Stopped: …".
void ExactDuplicatesDialogState::moveNextCloudCopy(std::shared_ptr<CloudRun> run)
{
    const auto stop = [this, run](const std::optional<QString> &failure) {
        if (failure)
            m_cloudError = QStringLiteral("Moved %1 of %2 copies. Stopped: %3")
                               .arg(run->moved)
                               .arg(run->toMove.size())
                               .arg(*failure);
        m_cloudCleanupRunning = false;
        clampIndex();
        emit repaint();
    };
    if (run->at >= run->toMove.size()) {
        stop(std::nullopt);
        return;
    }
    const QString path = run->toMove.at(run->at++).filePath;
    const auto indexed = m_indexedPhotosByPath.constFind(path);
    // Tested just before each move, since a file can disappear after the confirmation or during
    // earlier moves.
    if (indexed == m_indexedPhotosByPath.constEnd() || !duplicate_source_location::exists(path)) {
        stop(QStringLiteral("File missing: %1").arg(path));
        return;
    }
    if (!m_review.moveToTrash) {
        stop(QStringLiteral("Move failed: %1").arg(path));
        return;
    }
    QPointer<ExactDuplicatesDialogState> self(this);
    // The callback repeats the steps of stop instead of calling it, because stop holds a plain
    // "this" and the answer may come after the state is destroyed.
    m_review.moveToTrash(indexed.value(), [self, run, path](std::optional<QString> error) {
        if (!self)
            return;
        // Any value means failure, even an empty text, which is then replaced by a message naming
        // the path.
        if (error) {
            self->m_cloudError = QStringLiteral("Moved %1 of %2 copies. Stopped: %3")
                                     .arg(run->moved)
                                     .arg(run->toMove.size())
                                     .arg(error->isEmpty() ? QStringLiteral("Move failed: %1").arg(path) : *error);
            self->m_cloudCleanupRunning = false;
            self->clampIndex();
            emit self->repaint();
            return;
        }
        ++run->moved;
        // Recorded file by file, so the moves already done stay accounted for if a later one stops
        // the run.
        self->m_removedPaths.insert(path);
        self->m_selectedPaths.remove(path);
        self->m_changed = true;
        emit self->repaint();
        self->moveNextCloudCopy(run);
    });
}

namespace {

// Hands the link to the system's browser; the failure's text, or none.
std::optional<QString> launch(const QString &link)
{
    // A missing launcher, a refused link and an exception all become text, so callers have one
    // kind of failure to show.
    try {
        const std::shared_ptr<UrlLaunching> launcher = nativePlugins::urlLaunching();
        if (!launcher || !launcher->launchUrl(QUrl(link.trimmed(), QUrl::StrictMode)))
            return QStringLiteral("no application opened %1").arg(link);
    } catch (const std::exception &error) {
        return errorText(error);
    }
    return std::nullopt;
}

} // namespace

void ExactDuplicatesDialogState::openSignInLink(const QString &link)
{
    // Only the link this sign-in gave, and only a web link.
    const QUrl url(link, QUrl::StrictMode);
    // The running flag is needed because the end of a scan leaves the sign-in text set. The empty
    // link is excluded by itself, as every text contains it. A refused link is ignored without a
    // message.
    if (!m_cloudScanRunning || !m_googleSignInText || link.isEmpty() || !m_googleSignInText->contains(link)
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    if (const auto failure = launch(link)) {
        m_cloudError = QStringLiteral("Could not open browser: %1").arg(*failure);
        emit repaint();
    }
}

void ExactDuplicatesDialogState::openCloudFile(const QString &link)
{
    // The link came from the Drive's answer: only the Drive web site is opened.
    if (!GoogleDriveBrowserService::isDriveWebLink(link)) {
        m_cloudError = QStringLiteral("Could not open browser: not a Google Drive link.");
        emit repaint();
        return;
    }
    if (const auto failure = launch(link)) {
        m_cloudError = QStringLiteral("Could not open browser: %1").arg(*failure);
        emit repaint();
    }
}
