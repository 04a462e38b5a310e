#pragma once

#include <QByteArray>
#include <QString>

// Folders for files made from the user's own content (previews, conversions, the profiles
// of helper programs): only the user can enter them (folders 0700, files 0600), and nothing
// is written through a link someone placed there.
namespace private_folder {

// Makes path a private folder and returns it. Missing parents are made as usual, the folder
// itself with mode 0700. An existing folder is taken when it is a real folder (no link)
// owned by this user that nobody else can write to; one that others could only read is
// closed to them. Anything else (another owner, a link, a folder others can write to, a
// file) raises StateError naming the folder and the reason, and nothing in it is touched.
QString ensure(const QString &path);

// ensure() of the folder name below the user's cache folder (StandardFolders::cache()).
QString inCache(const QString &name);

// Writes bytes as the whole content of path with mode 0600. The bytes go to a new file in
// the same folder that is renamed over the name, so a link standing at the name is
// replaced, never followed. Raises StateError naming the file and the cause.
void writeFile(const QString &path, const QByteArray &bytes);

// Removes a folder this user left in a shared place (an older version's fixed folder in the
// temporary folder), with all it holds, when it is a real folder owned by this user that
// nobody else can write to; anything else stays as it is. Links inside are removed, never
// followed. True when the folder is gone.
bool removeOwnFolder(const QString &path);

// Closes an existing file to everybody but its owner (0600); false when that fails.
bool restrictFile(const QString &path);

} // namespace private_folder
