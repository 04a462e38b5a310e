#pragma once

#include "models/video_records.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class VideosScreenState;

// How the Videos page finds videos: the visible list (source, folder, quick filter,
// search, sort), the dates it sorts and shows, the folder cards of the landing, the
// selection, the organisation gauges and the views' transitions. Plain functions over
// the page's state; the page calls them on every redraw.
namespace video_browsing {

// The selection key: the path key of the video.
QString selectionKey(const VideoFile &video);
bool isSelected(const VideosScreenState &state, const VideoFile &video);

QList<VideoFile> visibleVideos(const VideosScreenState &state);
// The approximate date read as a date (a leading year-month-day, else a whole-word year
// from 1500 to 2199), else the embedded recording date.
std::optional<QDateTime> videoDateForSort(const VideosScreenState &state, const VideoFile &video);
// The approximate date as written, else the embedded date as M/D/YYYY, else "Unknown date".
QString videoDisplayDate(const VideosScreenState &state, const VideoFile &video);
// The sort date of an approximate date text alone.
std::optional<QDate> approximateSortDate(const QString &approximateDate);

struct FolderGroup {
    QString folderName;
    QString sourceRoot;
    QString relativeFolder;
    QString folderPath;
    QList<VideoFile> videos;
};
// The top-level folders of the visible list, sorted by name, then path.
QList<FolderGroup> folderGroups(const QList<VideoFile> &visible);

// Whether the library panel shows the grid (else the folder landing).
bool showsGrid(const VideosScreenState &state);
// The grid's title ("VIDEOS", "VIDEOS — Trips", "VIDEOS — Unfiled Videos").
QString gridTitle(const VideosScreenState &state);
// The crumbs after "Videos"; empty when no breadcrumbs are shown.
QStringList breadcrumbs(const VideosScreenState &state);
bool showsBreadcrumbs(const VideosScreenState &state);

int gridColumns(double width);
int folderColumns(double width);

// Selection.
void handleSelectionClick(VideosScreenState &state, const VideoFile &video, const QList<VideoFile> &list, bool toggle,
                          bool range);
void toggleSelection(VideosScreenState &state, const VideoFile &video);
void selectAllVisible(VideosScreenState &state, const QList<VideoFile> &list);
void clearSelection(VideosScreenState &state);

// Views.
void chooseSource(VideosScreenState &state, const std::optional<QString> &root);
void tapSourceRow(VideosScreenState &state, const QString &root);
void openFolderGroup(VideosScreenState &state, const FolderGroup &group);
void viewAllVideos(VideosScreenState &state);
void breadcrumbHome(VideosScreenState &state);
void breadcrumbAt(VideosScreenState &state, int index);

// The collection health.
struct Health {
    int videos = 0;
    int people = 0;
    int dates = 0;
    int locations = 0;
    int descriptions = 0;
    int peoplePercent = 0;
    int datesPercent = 0;
    int locationsPercent = 0;
    int descriptionsPercent = 0;
    int overallPercent = 0;
};
Health health(const VideosScreenState &state);
QColor gaugeColor(int percent);
// Videos per source root (every registered root, 0 when it has none).
QHash<QString, int> sourceCounts(const VideosScreenState &state);

// Labels of the menus.
QString filterButtonText(const QString &filter);
QString sortButtonText(const QString &sort);

} // namespace video_browsing
