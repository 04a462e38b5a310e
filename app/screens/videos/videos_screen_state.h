#pragma once

#include "catalog_edits/video_move_edits.h"
#include "core/job.h"
#include "core/sql/sql_value.h"
#include "models/video_records.h"
#include "services/photo_metadata/exiftool.h"
#include "trash/video_trash.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Changes of the batch details editor: a field with a value replaces that field of every
// video (an empty value clears it); nullopt leaves it.
struct VideoBatchMetadataChanges {
    std::optional<QStringList> people;
    std::optional<QStringList> tags;
    std::optional<QString> approximateDate;
    std::optional<QString> location;
    std::optional<QString> description;
    std::optional<QString> notes;

    bool isEmpty() const { return !people && !tags && !approximateDate && !location && !description && !notes; }
};

// The Videos page's state: the catalogued videos of the media sources, their details and
// dates, the browsing fields and the last move. Loads the cached list first, then scans
// every source on a worker thread. Catalog and file work runs off the UI thread; results
// come back to this object only while it is open (dispose() closes it).
class VideosScreenState : public QObject {
    Q_OBJECT
public:
    explicit VideosScreenState(QObject *parent = nullptr);
    ~VideosScreenState() override;

    // ---- the catalog (loaded data)
    SqlRows mediaSources;
    QList<VideoFile> videos;
    QHash<QString, VideoMetadata> metadataByPath; // by stored path
    QHash<QString, QDateTime> embeddedDateByPath; // by path key
    bool loading = true;
    bool scanning = false;
    std::optional<QString> error;
    job::Progress scanProgress;

    // ---- browsing
    QString searchQuery;
    QString videoSort = QStringLiteral("date_newest");
    QString videoFilter = QStringLiteral("all");
    std::optional<QString> selectedSourceRoot;
    QString currentFolder;
    bool showVideoGrid = false;
    bool rootFolderOnly = false;
    QSet<QString> selectedVideoKeys;
    std::optional<QString> selectionAnchorKey;

    // ---- the last rename or move
    std::optional<QString> lastMoveFrom;
    std::optional<QString> lastMoveTo;

    // ---- duplicates
    std::shared_ptr<job::CancelFlag> duplicateScanCancel = std::make_shared<job::CancelFlag>();

    bool isOpen() const { return m_open; }
    // The path key of a path, remembered: the visible list asks for thousands per keystroke.
    const QString &pathKeyOf(const QString &path) const;
    // The page has gone: later results are dropped (a running scan still rewrites the cache).
    void dispose();

    // Creates the tables, loads the details, the sources and the cached list, then starts
    // a scan. A failure sets error and starts no scan.
    void load();
    // Rescans every source (dropped while one runs); done runs when it has ended.
    void scanSources(std::function<void()> done = {});
    void cancelScan();
    // Registers the chosen folder unless it is a source already, then rescans.
    void addMediaSource(const QString &chosenFolder, std::function<void()> done = {});

    // ---- catalog details
    void loadVideoMetadata(std::function<void()> done = {});
    // Saves and reads back; done(error text or nullopt).
    void saveVideoMetadata(const VideoMetadata &metadata, std::function<void(std::optional<QString>)> done);
    // The record the single editor starts from: the stored row, else the one in memory,
    // else an empty one.
    void metadataForEditing(const VideoFile &video, std::function<void(VideoMetadata)> done);
    // Applies the changes to the selected videos of visible, one save after another; done
    // with the number saved and the failure that stopped it, if any. Clears the selection
    // when all were saved.
    void applyBatchMetadata(const QList<VideoFile> &visible, const VideoBatchMetadataChanges &changes,
                            std::function<void(int saved, std::optional<QString> failure)> done);

    // ---- rename, move and open
    enum class MoveKind { Rename, Move, MoveBack };
    // Moves the video to destination (chosen by the page's dialogs) and carries its
    // details along; every outcome ends in a message. done runs at the end.
    void renameOrMoveVideo(const VideoFile &video, const QString &destination, MoveKind kind,
                           std::function<void()> done = {});
    // Moves the last moved video back, only while from and to are still the last move.
    void undoLastVideoMove(const QString &from, const QString &to, std::function<void()> done = {});
    // Opens the file with the application associated with its type.
    void openVideo(const VideoFile &video);

    // ---- the Video Trash
    // Moves the videos to the trash, then rescans when any moved; done with the count.
    void moveVideosToTrash(const QList<VideoFile> &videos, std::function<void(int moved)> done);
    // The selected videos of visible to the trash (the page has asked first); shows the count.
    void moveSelectedVideosToTrash(const QList<VideoFile> &visible, std::function<void()> done = {});
    // The trash entries whose files are still there (the manifest is tidied).
    void videoTrashEntries(std::function<void(std::vector<video_trash::Entry>)> done);
    void restoreVideoTrashEntry(const video_trash::Entry &entry, std::function<void(bool)> done);
    void deleteVideoTrashEntryPermanently(const video_trash::Entry &entry, std::function<void(bool)> done);

    // ---- exact duplicates
    // Searches the catalogued videos; done with the sets, or cancelled (sets dropped).
    void findExactVideoDuplicates(std::function<void(QList<QList<VideoFile>> sets, bool cancelled)> done);

    // The selected videos of a list, in its order.
    QList<VideoFile> selectedOf(const QList<VideoFile> &list) const;

    // For tests: how the scan reads dates (empty: ExifTool) and where the catalog is.
    std::function<ExifToolRun(const QStringList &, int)> exifToolForTesting;
    video_moves::MoveHooks moveHooksForTesting;
    // Opens a file; empty: the URL launching plugin. Answers an error text, or nullopt.
    std::function<std::optional<QString>(const QString &path)> openFileForTesting;

signals:
    void changed();
    // A short message for the bottom of the window.
    void message(const QString &text, int milliseconds);
    void scanFinished();
    // A lasting message with an action ("UNDO") that moves the video back.
    void undoMessage(const QString &text, const QString &from, const QString &to);

private:
    bool m_open = true;
    mutable QHash<QString, QString> m_pathKeys;
    int m_scanGeneration = 0;
    std::shared_ptr<job::CancelFlag> m_scanCancel;
};

// The names or tags of a list text: split at commas, trimmed, empties and later repeats
// (letter case counts) dropped, in order of first appearance.
QStringList splitVideoList(const QString &text);
