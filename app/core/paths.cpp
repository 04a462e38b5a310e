/*
 * Joins, compares and takes apart path strings, and creates folders. Only ensureFolder touches the
 * disk; the rest work on the text alone, so their paths need not exist. The list form of join
 * folds its parts through the two-part one, and samePath compares the keys that pathKey builds.
 */
#include "core/paths.h"

#include "core/errors.h"

#include <QDir>
#include <QFileInfo>

namespace paths {

namespace {
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QDir::separator();
}
} // namespace

QString join(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    // Separators at the seam are dropped on both sides, so "/a//" and "/b" give "/a/b"; the size
    // check keeps a lone root "/".
    QString left = first;
    while (left.size() > 1 && isSeparator(left.back()))
        left.chop(1);
    qsizetype start = 0;
    while (start < second.size() && isSeparator(second.at(start)))
        ++start;
    if (isSeparator(left.back()))
        return left + second.mid(start);
    return left + QDir::separator() + second.mid(start);
}

QString join(const QStringList &parts)
{
    QString result;
    for (const QString &part : parts)
        result = join(result, part);
    return result;
}

QString pathKey(const QString &path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QDir::cleanPath(path).toLower();
#else
    return QDir::cleanPath(path);
#endif
}

bool samePath(const QString &a, const QString &b)
{
    return pathKey(a) == pathKey(b);
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString parentFolder(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).path());
}

QString extensionLower(const QString &path)
{
    // The last suffix alone counts: "a.tar.GZ" gives ".gz" here and "a.tar" in baseName.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

QString baseName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

void ensureFolder(const QString &folder)
{
    // isDir follows links, so a link to a folder is accepted.
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    if (info.exists())
        throw StateError(QStringLiteral("%1 exists but is not a folder.").arg(folder));
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("The folder %1 could not be created.").arg(folder));
}

} // namespace paths
