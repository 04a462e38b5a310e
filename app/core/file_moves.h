#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <stdexcept>
#include <utility>

namespace job {
class CancelFlag;
}

// Moving a user's file safely, and the free names the trashes and moves give files.
//
// A move renames the file when the file system allows it. When it refuses (another volume,
// for one) the file is copied to a temporary name beside the target, flushed, checked
// against the source by size and bytes, renamed into place, and only then is the source
// removed; any failure removes the temporary copy and leaves the source where it was. A move
// never replaces a file at the target. Failures raise StateError naming the file and the
// cause the system gave ("No space left on device", "Read-only file system", ...).
// QFile::rename is not used: across volumes it makes a copy of its own that can leave an
// empty file at the target when it fails.
namespace file_moves {

// The one byte-for-byte comparison of two files: opened in order, sizes first, then a chunk
// at a time from each into two buffers the thread keeps between comparisons (nothing is
// allocated per chunk). A file that grows or shrinks while it is read differs.
struct Comparison {
    enum class Result { Same, Different, CannotOpen, CannotRead, Cancelled };
    Result result = Result::Different;
    QString path;   // CannotOpen, CannotRead: the file
    QString reason; // and the cause the system gave ("No such file or directory", ...)
    bool same() const { return result == Result::Same; }
};
struct CompareOptions {
    qint64 chunkBytes = 65536;               // read from each file at a time (64 KiB at least)
    const job::CancelFlag *cancel = nullptr; // checked before each chunk
};
Comparison compareBytes(const QString &first, const QString &second, const CompareOptions &options = {});

// Whether the two files hold the same bytes. False when either cannot be read.
bool sameBytes(const QString &first, const QString &second);

// Whether a path is taken: a file, a folder or a link (a dangling one included).
bool occupied(const QString &path);

// How a free name is made when the wanted one is taken: numbered is the pattern of the
// candidates with %1 the base, %2 the number and %3 the extension ("%1 (%2)%3" gives
// "IMG_0001 (2).jpg"); numbers count up from 2. With leadingDotIsExtension off, a name
// whose only dot is its first character (".profile") has no extension.
struct NameRule {
    QString numbered = QStringLiteral("%1 (%2)%3");
    bool leadingDotIsExtension = true;
};
// The trash folders' rule and the two restore rules in use.
NameRule trashNames(bool leadingDotIsExtension = true);
NameRule restoredNames();        // "IMG_0001 restored (2).jpg"
NameRule restoredCapitalNames(); // "clip (Restored 2).mp4"

// Base and extension of a file name by the rule: ("IMG_0001", ".jpg"), ("scan", "").
std::pair<QString, QString> splitName(const QString &fileName, bool leadingDotIsExtension = true);

// The first free path for fileName in folder: the name itself, else the rule's numbered
// names. Paths in reserved (for example chosen earlier in the same batch) count as taken.
QString freePath(const QString &folder, const QString &fileName, const NameRule &rule = {},
                 const QSet<QString> &reserved = {});
// wanted itself when it is free, else the rule's numbered names beside it.
QString freePathAt(const QString &wanted, const NameRule &rule);

// A copy whose size or bytes differ from its original (the copy was removed).
class CopyMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies from to to through the temporary name beside it: written, flushed, checked against
// the original by size and bytes, renamed into place (never over a file). The original is
// not touched. afterCopy runs on the temporary copy before the check (tests). Throws
// StateError with the cause, CopyMismatch when the check fails; nothing is left at to.
void copyVerified(const QString &from, const QString &to,
                  const std::function<void(const QString &copy)> &afterCopy = {});

enum class Copying { Allowed, RenameOnly };
// Moves from to to (see above). With RenameOnly a refused rename fails instead of copying.
void moveFile(const QString &from, const QString &to, Copying copying = Copying::Allowed);

// The second half of moveFile, for a caller whose own rename was refused: the verified copy,
// then the source removed (the copy goes again when the source cannot be).
void moveByCopy(const QString &from, const QString &to);

// Renames a file or folder to to in the same file system, never over anything already at to
// (a folder that appeared there meanwhile included); the rename hook applies. Throws
// StateError with the cause ("File exists", ...); nothing is moved then.
void renameInPlace(const QString &from, const QString &to);

// The temporary name a copy for target is written under, and whether a file name is one of
// these (listings leave them out; an interrupted copy's leftover is removed by its owner).
QString partialPath(const QString &target);
bool isPartialName(const QString &fileName);

// Test hooks. The rename hook runs before each rename of a move; answering false makes the
// file system count as refusing it. The copy hook runs after a copy is written and before it
// is checked, and may change the copy. Failures of the copy's writes are injected through
// durable_file::setFaultHook (stages Open, Write, Flush, Rename), called with the target path.
void setRenameHook(std::function<bool(const QString &from, const QString &to)> hook);
void setCopyHook(std::function<void(const QString &copy)> hook);
// Runs before compareBytes opens each file; a non-empty answer makes the open fail with that
// text as its cause (a file the system would refuse to open).
void setCompareOpenHook(std::function<QString(const QString &path)> hook);

} // namespace file_moves
