#pragma once

#include "core/job.h"
#include "models/cofra_photo.h"

#include <QList>
#include <QString>
#include <QStringList>

// The file part of a source scan: lists a source folder recursively (never following
// links; each folder's entries by name), keeps the files with an image extension and reads their size and modification
// time in batches of 48, whose reads run concurrently once a batch shows the drive to be
// slow (a network or cloud folder); on a local disk they run one after another. It writes nothing; the caller merges the photos
// into the index. Runs on a worker thread in the job shape of core/job.h.
//
// Progress phases: "Discovering" (done = images found, total 0) and "Reading file details"
// (done of total image files). Cancel is honoured at each listed entry and before each
// batch; a cancelled scan returns with report.cancelled set and no photos.
//
// A folder that cannot be listed or a file whose details cannot be read does not end the
// scan: its error text ("<path>: <reason>") is counted, reported through itemFailed and
// kept in errors, and the scan goes on. A file name that is not valid in the file system's
// encoding cannot be named again, so it is reported the same way and skipped.

struct PhotoSourceScanOptions {
    QString rootPath;
    int detailBatchSize = 48;
    int discoveryProgressEvery = 500; // entries between discovery progress reports
    bool concurrentDetails = false;   // overlap the reads of every batch from the start
};

struct PhotoSourceScanResult {
    QList<CofraPhoto> photos; // in the order of their paths' UTF-8 units (the catalog's path order)
    qint64 entriesSeen = 0;
    qint64 filesSeen = 0;
    qint64 supportedImagesSeen = 0;
    QStringList errors;
    // Names the file system's encoding cannot decode ("<path>: <reason>"): reported, never
    // indexed, and no reason to count the rest of the scan as incomplete.
    QStringList undecodableNames;
    qint64 undecodableImages = 0; // supported images among them
    job::Report report;

    qint64 imagesIndexed() const { return photos.size(); }
    // Every supported image with a usable name was read and nothing failed: the scan saw
    // the whole source.
    bool complete() const { return errors.isEmpty() && photos.size() + undecodableImages == supportedImagesSeen; }
};

namespace photo_scan {

// The nine image extensions, lower case with the dot.
const QStringList &imageExtensions();
bool isImageExtension(const QString &lowerExtensionWithDot);

// The folders of images this program makes itself (the metadata backups, the face
// thumbnails): never photos of a source, so scans and watchers skip them.
QStringList programImageFolders();
// Whether path is one of those folders or lies inside one.
bool isInsideProgramImageFolder(const QString &path);

PhotoSourceScanResult scanPhotoSourceFiles(const PhotoSourceScanOptions &options, job::Observer &observer);

// The plain-text report of the "Photo Scan Diagnostic" dialog.
QString diagnosticReport(const QString &rootPath, const PhotoSourceScanResult &result);

} // namespace photo_scan
