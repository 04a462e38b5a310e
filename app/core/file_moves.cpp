/*
 * Moves, copies and compares files without replacing an existing target. moveFile tries a rename
 * first and, where that is refused and copying is allowed, goes through moveByCopy to
 * copyVerified, which fills a partial file, compares it with the source byte by byte and renames
 * it into place. The source is removed only after that. freePath and the name rules find unused
 * names for callers. Three test hooks share one mutex and can disturb the rename, the finished
 * copy or the opening of compared files.
 */
#include "core/file_moves.h"

#include "core/durable_file.h"
#include "core/errors.h"
#include "core/job.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace file_moves {

namespace {

// Lower bound for options.chunkBytes. It also covers zero and negative values, with which the
// comparison loop would not advance.
constexpr qint64 kMinimumCompareChunk = 65536;

// One lock guards the three hooks below. Users copy a hook out under the lock and call it after
// the release, so a hook may itself move files or set hooks.
QMutex &hookLock()
{
    static QMutex lock;
    return lock;
}

std::function<bool(const QString &, const QString &)> &renameHook()
{
    static std::function<bool(const QString &, const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &copyHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<QString(const QString &)> &compareOpenHook()
{
    static std::function<QString(const QString &)> hook;
    return hook;
}

// Opens a file of a comparison; false with the reason when it (or the test hook) refuses.
bool openForComparison(QFile &file, QString &reason)
{
    std::function<QString(const QString &)> hook;
    {
        QMutexLocker locker(&hookLock());
        hook = compareOpenHook();
    }
    if (hook) {
        // The hook is asked before the real open; an empty answer lets the open go ahead, any
        // other text becomes the reason.
        reason = hook(file.fileName());
        if (!reason.isEmpty())
            return false;
    }
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;
    reason = file.errorString();
    return false;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Refused and TargetTaken are kept apart because moveFile may fall back to a copy after the first
// but must stop at the second.
enum class Renamed { Yes, Refused, TargetTaken };

// A rename that never replaces an existing target.
Renamed renameNoReplace(const QString &from, const QString &to, QString *cause)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the call fails when the target exists, which gives the
    // no-replace rule on Windows.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(native(from).utf16()),
                    reinterpret_cast<const wchar_t *>(native(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return Renamed::Yes;
    const DWORD error = GetLastError();
    *cause = qt_error_string(int(error));
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Renamed::TargetTaken : Renamed::Refused;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Renamed::Yes;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: look first (the window is small and ours).
        if (occupied(to)) {
            *cause = QString::fromLocal8Bit(std::strerror(EEXIST));
            return Renamed::TargetTaken;
        }
        if (::rename(source.constData(), target.constData()) == 0)
            return Renamed::Yes;
    }
    *cause = durable_file::lastSystemError();
    return errno == EEXIST ? Renamed::TargetTaken : Renamed::Refused;
#endif
}

// Copies from into the temporary file for to, flushed and checked; throws with the cause.
void verifiedCopy(const QString &from, const QString &to, const QString &temporary,
                  const std::function<void(const QString &)> &afterCopy)
{
    // Removes the temporary file while building the error, and returns the error so that each
    // caller writes the throw itself. Steps that fail after the copy was opened close it first.
    const auto failed = [&](const QString &cause) -> StateError {
        QFile::remove(temporary);
        return StateError(QStringLiteral("Could not copy %1 to %2: %3").arg(native(from), native(to), cause));
    };
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw failed(source.errorString());
    QFile copy(temporary);
    if (const QString fault = durable_file::injectedFault(durable_file::Stage::Open, to, 0); !fault.isEmpty())
        throw failed(fault);
    // NewOnly refuses a file that already exists, which is why copyVerified clears a leftover
    // before calling this.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw failed(copy.errorString());
    constexpr qint64 piece = 1 << 20;
    qint64 written = 0;
    QByteArray buffer;
    while (true) {
        buffer = source.read(piece);
        // Checked before the empty test, because read() returns an empty array both at the end of
        // the file and on an error; the other order would take a failed read for a complete copy.
        if (source.error() != QFileDevice::NoError) {
            copy.close();
            throw failed(source.errorString());
        }
        if (buffer.isEmpty())
            break;
        if (const QString fault = durable_file::injectedFault(durable_file::Stage::Write, to, written);
            !fault.isEmpty()) {
            copy.close();
            throw failed(fault);
        }
        const qint64 done = copy.write(buffer);
        if (done != buffer.size()) {
            const QString cause = done < 0 ? copy.errorString()
                                           : QStringLiteral("only %1 bytes were written").arg(written + done);
            copy.close();
            throw failed(cause);
        }
        written += done;
    }
    if (const QString fault = durable_file::injectedFault(durable_file::Stage::Flush, to, written); !fault.isEmpty()) {
        copy.close();
        throw failed(fault);
    }
    if (!copy.flush() || !durable_file::flushHandle(copy.handle())) {
        const QString cause = copy.error() != QFileDevice::NoError ? copy.errorString()
                                                                   : durable_file::lastSystemError();
        copy.close();
        throw failed(cause);
    }
    // The copy keeps the original's modification time, as a rename would.
    const QDateTime modified = QFileInfo(from).lastModified();
    // Set after the last write, since a later write would change the time again.
    if (modified.isValid())
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    copy.close();
    source.close();

    std::function<void(const QString &)> hook;
    {
        QMutexLocker locker(&hookLock());
        hook = copyHook();
    }
    // The hook and afterCopy both run before the comparison, so a change they make to the
    // temporary file's bytes is caught by it.
    if (hook)
        hook(temporary);
    if (afterCopy)
        afterCopy(temporary);
    // The sizes are compared first because that needs no reading. A mismatch has its own exception
    // type, which lets moveByCopy add that the original was kept.
    if (QFileInfo(temporary).size() != QFileInfo(from).size() || !sameBytes(from, temporary)) {
        QFile::remove(temporary);
        throw CopyMismatch(QStringLiteral("Could not copy %1 to %2: the copy did not match the original")
                               .arg(native(from), native(to))
                               .toStdString());
    }
}

// The two read buffers of a comparison (each bytes long, one after the other), kept by the
// thread between comparisons and grown when a larger chunk is asked for.
char *compareBuffers(qint64 each)
{
    // The pointer handed out stays valid until the same thread asks for a larger size, which
    // replaces the block; old contents are not carried over.
    thread_local std::unique_ptr<char[]> buffers;
    thread_local qint64 capacity = 0;
    if (capacity < each) {
        buffers.reset(new char[size_t(2 * each)]);
        capacity = each;
    }
    return buffers.get();
}

} // namespace

// Opens both files, compares sizes, then reads them in step. Result::Same is returned only after
// the last chunk matched; a difference gives the default Comparison, and failures name the file
// concerned.
Comparison compareBytes(const QString &first, const QString &second, const CompareOptions &options)
{
    using Result = Comparison::Result;
    QFile a(first);
    QFile b(second);
    QString reason;
    if (!openForComparison(a, reason))
        return {Result::CannotOpen, first, reason};
    if (!openForComparison(b, reason))
        return {Result::CannotOpen, second, reason};
    const qint64 size = a.size();
    if (size != b.size())
        return {};
    const qint64 chunk = std::max<qint64>(options.chunkBytes, kMinimumCompareChunk);
    // One byte more than the last chunk: the last read asks for it, so that a file that grew
    // since its size was taken is seen.
    const qint64 each = std::min(size, chunk) + 1;
    char *const left = compareBuffers(each);
    // Must use the same offset as the allocation in compareBuffers, which holds two areas of this
    // length.
    char *const right = left + each;
    qint64 remaining = size;
    do {
        // Tested before each chunk, so a cancelled comparison stops after at most one more pair of
        // reads.
        if (options.cancel && options.cancel->isSet())
            return {Result::Cancelled, {}, {}};
        // With size 100,000 and chunk 65,536, the first pass wants and expects 65,536 bytes. That
        // leaves 34,464, so the last pass wants 34,465 and still expects 34,464; a file that grew
        // delivers the extra byte and fails the check. An empty file goes through once too,
        // wanting 1 and expecting 0.
        const qint64 want = remaining > chunk ? chunk : remaining + 1;
        const qint64 expected = std::min(want, remaining);
        const qint64 gotA = a.read(left, want);
        if (gotA < 0)
            return {Result::CannotRead, first, a.errorString()};
        const qint64 gotB = b.read(right, want);
        if (gotB < 0)
            return {Result::CannotRead, second, b.errorString()};
        // A short read, as from a file that shrank, counts as a difference. The count tests come
        // first so that memcmp sees only bytes that were read.
        if (gotA != expected || gotB != expected || std::memcmp(left, right, size_t(expected)) != 0)
            return {};
        remaining -= expected;
    } while (remaining > 0);
    return {Result::Same, {}, {}};
}

bool sameBytes(const QString &first, const QString &second)
{
    return compareBytes(first, second).same();
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone, yet such a link still
    // holds the name.
    return info.exists() || info.isSymLink();
}

NameRule trashNames(bool leadingDotIsExtension)
{
    // In the patterns %1 is the base name, %2 the number and %3 the extension with its dot:
    // photo.jpg becomes "photo (2).jpg".
    return {QStringLiteral("%1 (%2)%3"), leadingDotIsExtension};
}

NameRule restoredNames()
{
    return {QStringLiteral("%1 restored (%2)%3"), true};
}

NameRule restoredCapitalNames()
{
    return {QStringLiteral("%1 (Restored %2)%3"), false};
}

std::pair<QString, QString> splitName(const QString &fileName, bool leadingDotIsExtension)
{
    // Only the last dot splits: archive.tar.gz gives archive.tar and .gz. For .hidden the flag
    // decides: set, the base is empty and the extension is .hidden; clear, the whole name is the
    // base.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || (dot == 0 && !leadingDotIsExtension))
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

QString freePath(const QString &folder, const QString &fileName, const NameRule &rule, const QSet<QString> &reserved)
{
    const QDir dir(folder);
    // Reserved paths are matched as exact strings against candidates with native separators, so
    // the caller must store them in that form.
    const auto taken = [&reserved](const QString &path) { return reserved.contains(path) || occupied(path); };
    QString candidate = QDir::toNativeSeparators(dir.filePath(fileName));
    if (!taken(candidate))
        return candidate;
    const auto [base, extension] = splitName(fileName, rule.leadingDotIsExtension);
    // Numbering starts at 2, the plain name counting as the first. With trashNames, if a.jpg and
    // "a (2).jpg" are taken, the result is "a (3).jpg". The name is only found, not created, so it
    // can be taken before it is used.
    for (int number = 2;; ++number) {
        candidate = QDir::toNativeSeparators(dir.filePath(rule.numbered.arg(base).arg(number).arg(extension)));
        if (!taken(candidate))
            return candidate;
    }
}

QString freePathAt(const QString &wanted, const NameRule &rule)
{
    // A free path comes back exactly as given; a numbered one is absolute and has native
    // separators.
    if (!occupied(wanted))
        return wanted;
    const QFileInfo info(wanted);
    return freePath(info.absolutePath(), info.fileName(), rule);
}

QString partialPath(const QString &target)
{
    const QFileInfo info(target);
    // /photos/a.jpg gives /photos/.a.jpg.kv-partial. Staying in the target's folder keeps the
    // final rename on one volume, and a fixed name without a counter lets the next copy to that
    // target find a leftover.
    return QDir::toNativeSeparators(
        QDir(info.absolutePath()).filePath(QStringLiteral(".%1.kv-partial").arg(info.fileName())));
}

bool isPartialName(const QString &fileName)
{
    // Must match the pattern built by partialPath; change both together.
    return fileName.startsWith(u'.') && fileName.endsWith(QStringLiteral(".kv-partial"));
}

void copyVerified(const QString &from, const QString &to, const std::function<void(const QString &)> &afterCopy)
{
    if (!QFileInfo(from).isFile())
        throw StateError(QStringLiteral("%1 does not exist.").arg(native(from)));
    // An early answer before the work of copying; the no-replace rename at the end is what guards
    // against a target that appears meanwhile.
    if (occupied(to))
        throw StateError(QStringLiteral("%1 already exists.").arg(native(to)));
    const QString temporary = partialPath(to);
    QFile::remove(temporary); // a leftover of an interrupted copy
    verifiedCopy(from, to, temporary, afterCopy);
    if (const QString fault = durable_file::injectedFault(durable_file::Stage::Rename, to, 0); !fault.isEmpty()) {
        QFile::remove(temporary);
        throw StateError(QStringLiteral("Could not copy %1 to %2: %3").arg(native(from), native(to), fault));
    }
    QString cause;
    // On failure only the partial file is removed; whatever now stands at the target is left
    // alone.
    if (renameNoReplace(temporary, to, &cause) != Renamed::Yes) {
        QFile::remove(temporary);
        throw StateError(QStringLiteral("Could not copy %1 to %2: %3").arg(native(from), native(to), cause));
    }
    durable_file::syncFolder(QFileInfo(to).absolutePath());
}

void moveFile(const QString &from, const QString &to, Copying copying)
{
    if (!QFileInfo(from).isFile())
        throw StateError(QStringLiteral("%1 does not exist.").arg(native(from)));
    if (occupied(to))
        throw StateError(QStringLiteral("%1 already exists.").arg(native(to)));
    std::function<bool(const QString &, const QString &)> hook;
    {
        QMutexLocker locker(&hookLock());
        hook = renameHook();
    }
    QString cause;
    // A hook that returns true lets the real rename run; false stands for a refusal and leads to
    // the same fallback.
    if (!hook || hook(from, to)) {
        switch (renameNoReplace(from, to, &cause)) {
        case Renamed::Yes:
            return;
        case Renamed::TargetTaken:
            // No copy is tried here, because it would meet the same occupied target.
            throw StateError(QStringLiteral("%1 already exists.").arg(native(to)));
        case Renamed::Refused:
            break;
        }
    } else {
        cause = QStringLiteral("the file system refused the rename");
    }
    if (copying == Copying::RenameOnly)
        throw StateError(QStringLiteral("Could not move %1 to %2: %3").arg(native(from), native(to), cause));

    // Refused (another volume, for one): a verified copy, then the source goes.
    moveByCopy(from, to);
}

void renameInPlace(const QString &from, const QString &to)
{
    std::function<bool(const QString &, const QString &)> hook;
    {
        QMutexLocker locker(&hookLock());
        hook = renameHook();
    }
    QString cause = QStringLiteral("the file system refused the rename");
    // The preset cause remains only when the hook refuses; renameNoReplace overwrites it when it
    // fails. There is no fallback to a copy, and an occupied target is reported through this same
    // error.
    if ((!hook || hook(from, to)) && renameNoReplace(from, to, &cause) == Renamed::Yes)
        return;
    throw StateError(QStringLiteral("Could not rename %1 to %2: %3").arg(native(from), native(to), cause));
}

void moveByCopy(const QString &from, const QString &to)
{
    try {
        copyVerified(from, to);
    } catch (const CopyMismatch &mismatch) {
        // Only a mismatch is reworded; other errors of copyVerified pass through unchanged, and
        // the source has not been touched at this point either.
        throw StateError(QString::fromUtf8(mismatch.what()) + QStringLiteral("; the original was kept."));
    }
    QFile source(from);
    if (!source.remove()) {
        const QString reason = source.errorString();
        // The source is still there, so the new copy is taken back rather than leaving the file in
        // two places.
        QFile::remove(to);
        throw StateError(QStringLiteral("Could not remove %1 after copying it: %2").arg(native(from), reason));
    }
    // copyVerified has already flushed the target's folder; this flushes the removal in the
    // source's folder.
    durable_file::syncFolder(QFileInfo(from).absolutePath());
}

void setRenameHook(std::function<bool(const QString &, const QString &)> hook)
{
    QMutexLocker locker(&hookLock());
    renameHook() = std::move(hook);
}

void setCopyHook(std::function<void(const QString &)> hook)
{
    QMutexLocker locker(&hookLock());
    // The hook receives the path of the temporary file, not the final target.
    copyHook() = std::move(hook);
}

void setCompareOpenHook(std::function<QString(const QString &path)> hook)
{
    QMutexLocker locker(&hookLock());
    compareOpenHook() = std::move(hook);
}

} // namespace file_moves
