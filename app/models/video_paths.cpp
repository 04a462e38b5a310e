/*
 * Turns path text into the forms the Videos page compares and shows: keys, extension tests, source
 * labels and drive roots. The functions share no state but the constant extension list. Those that
 * take a path apart first change its separators to '/', so the later text tests look for that one
 * character. Key and equality rules are left to the helpers in core/paths.h, which keeps the
 * handling of case in one place. Labels and source types go by the text alone, while driveRoot
 * also asks the file system outside Windows.
 */
#include "models/video_paths.h"

#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace video_paths {

QString pathKey(const QString &path)
{
    // Folded only where the file system folds names: on Linux Case.mp4 and case.mp4 are
    // two files and keep two keys.
    return paths::pathKey(QDir::fromNativeSeparators(path));
}

bool samePath(const QString &a, const QString &b)
{
    const QString left = a.trimmed();
    const QString right = b.trimmed();
    // A blank path matches nothing, not even another blank one, so two unset paths are not taken
    // for one file.
    if (left.isEmpty() || right.isEmpty())
        return false;
    return paths::samePath(QDir::fromNativeSeparators(left), QDir::fromNativeSeparators(right));
}

const QStringList &videoExtensions()
{
    // Built once, on first use. isVideoFileName looks up a lower-cased ending with its dot, so a
    // new entry must have that form to be found.
    static const QStringList list = {QStringLiteral(".mp4"),  QStringLiteral(".mov"),  QStringLiteral(".m4v"),
                                     QStringLiteral(".avi"),  QStringLiteral(".wmv"),  QStringLiteral(".mkv"),
                                     QStringLiteral(".webm"), QStringLiteral(".mpeg"), QStringLiteral(".mpg"),
                                     QStringLiteral(".3gp")};
    return list;
}

bool isVideoFileName(const QString &name)
{
    // The last dot decides: "Trip.MP4" gives ".mp4" and passes, "clip.mp4.txt" gives ".txt" and
    // fails. A name without a dot gives -1 and is refused before mid runs.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && videoExtensions().contains(name.mid(dot).toLower());
}

QString displayNameForPath(const QString &path)
{
    // The whole path is searched, so a folder deep inside a OneDrive folder also gets the
    // service's name. sourceTypeForPath makes the same tests in the same order; change both
    // together or name and type drift apart.
    const QString lower = path.toLower();
    if (lower.contains(u"onedrive"))
        return QStringLiteral("OneDrive");
    if (lower.contains(u"google drive"))
        return QStringLiteral("Google Drive");
    if (lower.contains(u"icloud"))
        return QStringLiteral("iCloud");
    QString trimmed = QDir::fromNativeSeparators(path.trimmed());
    // "D:/Films/" must give "Films" and not an empty last part. One character is kept, so "/"
    // stays as it is, has an empty last part and ends as "Media Folder".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? QStringLiteral("Media Folder") : last;
}

QString sourceTypeForPath(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.contains(u"onedrive"))
        return QStringLiteral("onedrive");
    if (lower.contains(u"google drive"))
        return QStringLiteral("google_drive");
    if (lower.contains(u"icloud"))
        return QStringLiteral("icloud");
    return QStringLiteral("local_folder");
}

bool isInsideOrSame(const QString &inside, const QString &folder)
{
    const QString a = paths::pathKey(QDir::fromNativeSeparators(inside.trimmed()));
    QString b = paths::pathKey(QDir::fromNativeSeparators(folder.trimmed()));
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // The closing slash makes the prefix end at a folder boundary: "c:/films2/a.mp4" is not inside
    // "c:/films". A root such as "c:/" has its slash already and gets no second one.
    if (!b.endsWith(QLatin1Char('/')))
        b += QLatin1Char('/');
    return a.startsWith(b);
}

QString driveRoot(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.startsWith(QLatin1String("//"))) {
        // The server and the share together count as the drive. value() gives an empty string for
        // a missing part, so "//server" alone yields "//server/" without an index error.
        const QStringList parts = clean.mid(2).split(QLatin1Char('/'));
        return (QStringLiteral("//") + parts.value(0) + QLatin1Char('/') + parts.value(1)).toLower();
    }
    if (clean.size() >= 2 && clean.at(1) == QLatin1Char(':'))
        return clean.left(2).toLower() + QLatin1Char('/');
#ifdef Q_OS_WIN
    return QStringLiteral("/");
#else
    // On Unix every path starts at "/": the drive is the mounted file system that holds
    // the nearest existing folder.
    QFileInfo info(clean);
    // The target of a move may not exist yet, so the walk climbs to the nearest folder that does.
    // It ends at the root, whose parent is itself.
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return QStorageInfo(info.absoluteFilePath()).rootPath().toLower();
#endif
}

} // namespace video_paths
