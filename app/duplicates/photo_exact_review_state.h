#pragma once

#include "duplicates/photo_duplicate_tools.h"
#include "services/google_drive_browser_service.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

// Where a photo's file lies: a downloaded import copy, a synced OneDrive or iCloud folder,
// the mapped Google Drive, or a local or external folder.
namespace duplicate_source_location {
bool exists(const QString &path);
QString kind(const QString &path);
QString name(const QString &path);
// The folder holding the file, in the path's own letter case.
QString parent(const QString &path);
// "GOOGLE DRIVE IMPORT", "GOOGLE PHOTOS IMPORT", "SYNCED / MAPPED CLOUD" or "LOCAL / EXTERNAL".
QString sourceClass(const QString &path);
// In a locally synced cloud folder (the import folders are plain downloads, not synced).
bool isSyncedPath(const QString &path);
} // namespace duplicate_source_location

// The subtitles of the Duplicates workspace.
namespace duplicates_workspace {
QString possibleSubtitle(std::optional<qint64> savedCount);
QString trashSubtitle(qint64 trashCount);
} // namespace duplicates_workspace

// The keeper rules of exact duplicates.
namespace exact_keeper {
// A "yyyy-m-d" or "yyyy/m/d" prefix of a real calendar day from 1800 to this year.
std::optional<QDate> parseKeeperDate(const QString &text);
// 3 confirmed date, 2 date taken, 1 approximate date, 0 none.
int dateEvidenceRank(const PhotoCatalogByPath &catalog, const QString &path);
std::optional<QDate> credibleDate(const PhotoCatalogByPath &catalog, const QString &path);
int keeperMetadataScore(const PhotoCatalogByPath &catalog, const QString &path);
// The photo to keep among those whose files exist now; none when no file exists.
std::optional<CofraPhoto> bulkKeeper(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos);

// The simpler catalog-richness rule of the group card.
int cardScore(const PhotoCatalogByPath &catalog, const QString &path);
std::optional<CofraPhoto> recommendedKeeper(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos);
QString recommendation(const PhotoCatalogByPath &catalog, const QList<CofraPhoto> &photos, const CofraPhoto &photo);

// The scores and texts of the Google Drive match view.
int reviewKeeperScore(const PhotoCatalogByPath &catalog, const QString &path);
QString reviewRecommendation(const PhotoCatalogByPath &catalog, const QString &path, const QStringList &paths);
} // namespace exact_keeper

// The copy kind of a local copy of a Google Drive match: "GOOGLE DRIVE IMPORT",
// "GOOGLE PHOTOS IMPORT", "SYNCED / MAPPED CLOUD" (also a "Google Drive" folder) or
// "LOCAL / EXTERNAL".
namespace cloud_copy {
QString kind(const QString &path);
} // namespace cloud_copy

// The questions of the exact duplicate review; the widget shows real dialogs.
class ExactReviewPrompts {
public:
    virtual ~ExactReviewPrompts() = default;
    // answer(true) only from the button named confirmLabel.
    virtual void confirm(const QString &title, const QString &text, const QString &confirmLabel,
                         std::function<void(bool)> answer)
    {
        Q_UNUSED(title)
        Q_UNUSED(text)
        Q_UNUSED(confirmLabel)
        answer(false);
    }
    virtual void showResults(const QString &title, const QString &text)
    {
        Q_UNUSED(title)
        Q_UNUSED(text)
    }
};

// The state of the exact duplicates review: the working copy of the groups (which only
// shrinks), the shown position, the bulk selection, the keeper each group's card was
// told to keep, and the card cleanup and the bulk run. The widget draws it and redraws
// on changed(); its lifetime is the dialog's, so a step that comes back after the dialog
// closed does nothing.
class ExactDuplicatesDialogState final : public QObject {
    Q_OBJECT
public:
    struct Group {
        int id = 0; // stable while the group shrinks; keys the card's keeper choice
        QList<CofraPhoto> photos;
    };
    // Compares the current bytes of two files; answers on the UI thread.
    using SameBytes = std::function<void(const QString &keeper, const QString &copy, std::function<void(bool)> done)>;

    // One page of a Google Drive match: the Drive photo and its local copies as listed.
    struct CloudMatchView {
        DriveCloudDuplicate match;
        QString key;
        QList<CofraPhoto> copies;      // not moved, indexed, files present
        std::optional<QString> keeper; // the user's choice, when it is one of the copies
        QString header;                // "<n> copies • Exact match", the Drive file counted
        QString bottomText;            // the keeper line
        bool cleanupEnabled = false;
        QStringList recommendations; // per copy
    };
    using IndexedPhotosLoader = std::function<QList<CofraPhoto>()>;

    ExactDuplicatesDialogState(const ExactDuplicateReview &review, ExactReviewPrompts &prompts);
    // A comparison still waiting for the Google sign-in is told to stop.
    ~ExactDuplicatesDialogState() override;

    const QList<Group> &groups() const { return m_groups; }
    bool changed() const { return m_changed; }
    bool moving() const { return m_moving; }
    bool includeSyncedFolders() const { return m_includeSyncedFolders; }
    const QSet<QString> &selectedPaths() const { return m_selectedPaths; }
    const PhotoCatalogByPath &catalog() const;
    void setSameBytes(SameBytes sameBytes) { m_sameBytes = std::move(sameBytes); }

    // While the returned scope lives, whether a file is on disk is asked once per path and
    // the groups with their existing files are worked out once: the many reads of one
    // repaint cost one pass over the files. Outside a scope every read looks at the disk.
    class PresenceScope {
    public:
        explicit PresenceScope(const ExactDuplicatesDialogState &state);
        ~PresenceScope();
        PresenceScope(const PresenceScope &) = delete;
        PresenceScope &operator=(const PresenceScope &) = delete;
        // The repaint this scope's change asks for reads what the scope read (a click costs
        // one look at the files, not one for the click and one for its repaint).
        void handOverToRepaint() { m_handOver = true; }

    private:
        const ExactDuplicatesDialogState &m_state;
        bool m_outermost;
        bool m_handOver = false;
    };

    // The groups with at least two existing files, none of them a local copy of a Google
    // Drive match, each with only those files, as their cards show them.
    QList<Group> standaloneIndexedGroups() const;
    // Drive matches first, then the standalone groups.
    int pageCount() const;
    // The shown position, clamped; -1 when there is nothing to show.
    int shownIndex() const;
    // The group at the shown position; none when a Drive match (or nothing) is shown.
    std::optional<Group> shownGroup() const;
    QString positionText() const;
    QString selectedText() const;
    QString deleteLabel() const;
    bool canGoPrevious() const { return shownIndex() >= 1; }
    bool canGoNext() const;
    void previous();
    void next();
    void clampIndex();

    void setIncludeSyncedFolders(bool include);
    void clearSelection();

    // Moves one copy of the group into the Duplicate Trash; done(error).
    void remove(int groupId, const CofraPhoto &photo, DuplicateDone done);

    // The card of a group: the chosen keeper (per group), the keeper path and its texts.
    std::optional<QString> chosenKeeper(int groupId) const { return m_chosenKeepers.value(groupId); }
    void chooseKeeper(int groupId, const QString &path);
    std::optional<QString> keeperPath(const Group &shown) const;
    bool cardBusy(int groupId) const { return m_busyCards.contains(groupId); }
    // "Keeping 1 copy • <n> duplicates to review" or "No keeper available".
    QString cardFooter(const Group &shown) const;
    // The confirmation text of a card cleanup (empty when there are no extras).
    QString cardConfirmationText(const CofraPhoto &keeper, const QList<CofraPhoto> &extras) const;
    static bool cardWarns(const QList<CofraPhoto> &extras);
    void cleanupCard(const Group &shown);

    void selectAllRecommendedExact();
    QMap<QString, int> exactCleanupBreakdown() const;
    void moveAllSelectedExact();
    void reviewRecommendedCleanup();

    // Closes with the result.
    void finish();

    // ---- The comparison with Google Drive (photo_exact_review_cloud.cpp) ----
    void setDriveService(std::shared_ptr<GoogleDriveBrowserService> drive) { m_drive = std::move(drive); }
    void setIndexedPhotosLoader(IndexedPhotosLoader loader) { m_loadIndexedPhotos = std::move(loader); }
    bool cloudScanRunning() const { return m_cloudScanRunning; }
    const QString &cloudScanStatus() const { return m_cloudScanStatus; }
    const std::optional<QString> &cloudError() const { return m_cloudError; }
    const std::optional<QString> &googleSignInText() const { return m_googleSignInText; }
    bool cloudCleanupRunning() const { return m_cloudCleanupRunning; }
    const QSet<QString> &removedPaths() const { return m_removedPaths; }
    const std::optional<DriveDuplicateScanResult> &cloudScanResult() const { return m_cloudScanResult; }

    // "Rescan Cloud": signs in, lists the Drive and compares it with every indexed photo.
    void scanDirectGoogleDrive();
    QList<DriveCloudDuplicate> visibleCloudMatches() const;
    // The photo keys of every local path of every match of the last comparison.
    QSet<QString> cloudCoveredIndexedPaths() const;
    static QString cloudMatchKey(const DriveCloudDuplicate &match);
    // The page of the match at the shown position; none when a group is shown.
    std::optional<CloudMatchView> cloudDuplicateResults() const;
    // The "Remove" box of a copy in the match view.
    void setCloudCopySelected(const CloudMatchView &view, const QString &path, bool selected);
    bool cloudCopyBoxEnabled() const { return !m_cloudCleanupRunning && !m_moving; }
    // "Keep This Instead".
    void chooseCloudKeeper(const QString &matchKey, const QString &path);
    // "Review Cleanup": after a confirmation, moves every copy but the keeper to the
    // Duplicate Trash, stopping at the first failure; metadata is not merged.
    void confirmCloudCleanup(const QList<CofraPhoto> &copies, const QString &keeperPath);
    // The question of a Review Cleanup (the synced-folder warning last, when there is one).
    static QString cloudCleanupText(const QString &keeperPath, const QList<CofraPhoto> &toMove);
    // Opens the Drive file in the browser; only a Drive web link is handed over.
    void openCloudFile(const QString &link);
    // Opens the sign-in link of the running comparison's sign-in text in the browser.
    void openSignInLink(const QString &link);

    static constexpr int MessageMilliseconds = 4000;

signals:
    void repaint();
    void message(const QString &text, int milliseconds);
    void finished(bool changed);

private:
    // The same groups with all their photos, files missing or not.
    QList<Group> fullStandaloneGroups() const;
    bool present(const QString &path) const;
    QList<CofraPhoto> existing(const QList<CofraPhoto> &photos) const;
    struct Presence {
        QHash<QString, bool> files;
        std::optional<QList<Group>> shownGroups;
    };
    mutable std::optional<Presence> m_presence;
    mutable std::optional<Presence> m_presenceForRepaint;
    struct Run;
    void runNext(std::shared_ptr<Run> run);
    // Re-checks the bytes, then merges the copy into its keeper; moved updates the lists.
    using MovedStep = std::function<void(ExactDuplicatesDialogState &state, const CofraPhoto &moved)>;
    void mergeRunCopy(std::shared_ptr<Run> run, const CofraPhoto &kept, const CofraPhoto &photo, MovedStep moved);
    void endRun(std::shared_ptr<Run> run);
    void removeCardExtras(int groupId, QList<CofraPhoto> extras, int at);
    Group *groupById(int id);
    void dropPath(Group &group, const QString &path);

    ExactDuplicateReview m_review;
    ExactReviewPrompts &m_prompts;
    SameBytes m_sameBytes;
    QList<Group> m_groups;
    bool m_changed = false;
    int m_groupIndex = 0;
    QSet<QString> m_selectedPaths;
    bool m_includeSyncedFolders = true;
    bool m_moving = false;
    QHash<int, QString> m_chosenKeepers;
    QSet<int> m_busyCards;

    struct CloudRun;
    void moveNextCloudCopy(std::shared_ptr<CloudRun> run);
    // The match's local copies that are indexed and not moved (and, when asked, present).
    QList<CofraPhoto> localCopies(const DriveCloudDuplicate &match, bool presentOnly) const;

    std::shared_ptr<GoogleDriveBrowserService> m_drive;
    std::shared_ptr<GoogleDriveBrowserService> m_runningDrive;
    IndexedPhotosLoader m_loadIndexedPhotos;
    bool m_cloudScanRunning = false;
    QString m_cloudScanStatus;
    std::optional<QString> m_cloudError;
    std::optional<QString> m_googleSignInText;
    std::optional<DriveDuplicateScanResult> m_cloudScanResult;
    QHash<QString, CofraPhoto> m_indexedPhotosByPath;
    QHash<QString, QString> m_cloudKeeperByMatch;
    QSet<QString> m_removedPaths;
    bool m_cloudCleanupRunning = false;
};
