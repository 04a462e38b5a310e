#pragma once

#include <QString>
#include <QStringList>

// Path helpers. Paths are joined with the platform's separator.
namespace paths {

// Joins parts with the platform separator, without doubling separators.
QString join(const QString &first, const QString &second);
QString join(const QStringList &parts);
template <typename... Rest>
QString join(const QString &first, const QString &second, const Rest &...rest)
{
    return join(join(first, second), rest...);
}

// The key under which paths compare: without case on Windows and macOS, exact elsewhere.
QString pathKey(const QString &path);
bool samePath(const QString &a, const QString &b);

// The file name, the folder, the extension with its dot in lower case (".jpg"), the stem.
QString fileName(const QString &path);
QString parentFolder(const QString &path);
QString extensionLower(const QString &path);
QString baseName(const QString &path);

// Creates the folder with its missing parents; throws StateError naming the folder.
void ensureFolder(const QString &folder);

} // namespace paths
