#pragma once

#include <QString>
#include <QStringList>

// How the Videos page names and compares paths.
namespace video_paths {

// The key a video is known by in the scan, its embedded dates, the selection and the
// cache: the path cleaned ("." and ".." resolved, separators unified), lower-cased where
// the file system ignores case (Windows, macOS) and exact elsewhere.
QString pathKey(const QString &path);
// Whether two paths name the same file by the platform's rules; false when either is blank.
bool samePath(const QString &a, const QString &b);
// Whether a file name has one of the video extensions (".mp4", ".mov", ...).
bool isVideoFileName(const QString &name);
const QStringList &videoExtensions();

// The display name and source type of a new media source chosen at path: OneDrive,
// Google Drive and iCloud folders by their names in the path, else the folder's own name.
QString displayNameForPath(const QString &path);
QString sourceTypeForPath(const QString &path);

// Whether inside lies in folder or is folder itself (by the platform's rules).
bool isInsideOrSame(const QString &inside, const QString &folder);
// The root of a path's drive, lower-cased ("c:/", "//server/share", "/" on Unix), used to
// tell a move across drives.
QString driveRoot(const QString &path);

} // namespace video_paths
