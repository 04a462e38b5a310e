/*
 * Saves an edited photo either as a new file beside the original or in its place. EditedPhotoFiles
 * does the single file operations and reports most failures as StateError; saveEditedPhoto() puts
 * them in an order that keeps a complete photo under the original name. The edited bytes are
 * finished in memory before anything is written. A replacement then goes through a temporary file
 * and a backup, and each failure up to the final rename clears away what was added.
 */
#include "services/photo_edit_saving.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "services/photo_metadata/exif_tag_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// failureText() recognises this failure by its text, so thrower and comparison share the one
// constant.
const QString kEarlierBackup = QStringLiteral(
    "An earlier backup already exists. Resolve it before replacing this photo.");

QString reason(const QFileDevice &file)
{
    return file.errorString();
}

// Runs one placement step; its failure is passed on with what became of the original.
template <typename Step>
void step(Step run, const QString &what, const QString &outcome)
{
    try {
        run();
    } catch (const std::exception &error) {
        throw StateError(what + errorText(error) + QStringLiteral(". ") + outcome);
    }
}

} // namespace

QByteArray EditedPhotoFiles::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(reason(file));
    return file.readAll();
}

void EditedPhotoFiles::write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile collects the bytes in a file of its own and gives it the target name only in
    // commit(). After a failed or short write, whatever stood at the path is still there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(reason(file));
}

void EditedPhotoFiles::rename(const QString &from, const QString &to)
{
    // Unlike replace(), this fails when the target name is taken, since QFile::rename() does not
    // overwrite.
    QFile file(from);
    if (!file.rename(to))
        throw StateError(reason(file));
}

void EditedPhotoFiles::replace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw StateError(QStringLiteral("The file could not be renamed (error %1)").arg(GetLastError()));
#else
    // rename() swaps the target in one step but works only within one file system, which is why
    // temporaryPath() stays in the photo's folder.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw StateError(QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

void EditedPhotoFiles::keepCopy(const QString &from, const QString &to)
{
#ifndef Q_OS_WIN
    // A hard link gives the same bytes a second name without copying them. Where it cannot be
    // made, the copy below takes over. The target name must be free: a failed copy removes the
    // file found there.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
#endif
    if (!QFile::copy(from, to)) {
        QFile::remove(to);
        throw StateError(QStringLiteral("The file could not be copied"));
    }
}

bool EditedPhotoFiles::writable(const QString &path)
{
    // One write bit for owner, group or others is enough. This detects a file marked read-only,
    // not whether the current user may write to it.
    const QFile::Permissions permissions = QFile(path).permissions();
    return permissions & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

void EditedPhotoFiles::copyPermissions(const QString &from, const QString &to)
{
    QFile::setPermissions(to, QFile(from).permissions());
}

void EditedPhotoFiles::remove(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        throw StateError(reason(file));
}

bool EditedPhotoFiles::exists(const QString &path)
{
    return QFileInfo::exists(path);
}

namespace photo_edit {

QString backupPath(const QString &photoPath)
{
    // The name is fixed, so a backup left by an earlier save can be found by the next one.
    return photoPath + QStringLiteral(".keldmark_veyra_backup");
}

QString temporaryPath(const QString &photoPath, const QString &outputExtension)
{
    return paths::join(paths::parentFolder(photoPath), QStringLiteral(".keldmark_veyra_edit_")
                                                           + QString::number(Clock::microseconds()) + outputExtension);
}

QString uniqueEditedPath(const QString &photoPath, const QString &outputExtension, EditedPhotoFiles &files)
{
    const QString folder = paths::parentFolder(photoPath);
    const QString stem = paths::baseName(photoPath);
    QString candidate = paths::join(folder, stem + QStringLiteral(" - Edited") + outputExtension);
    // Numbering starts at 2: for the stem "Beach" and ".jpg" the names tried are "Beach -
    // Edited.jpg", "Beach - Edited 2.jpg", "Beach - Edited 3.jpg" and so on until one is free.
    for (int n = 2; files.exists(candidate); ++n)
        candidate = paths::join(folder, stem + QStringLiteral(" - Edited ") + QString::number(n) + outputExtension);
    return candidate;
}

EditedPhotoSaveResult saveEditedPhoto(const QString &photoPath, const PhotoEditSettings &settings, bool replaceOriginal,
                                      EditedPhotoFiles &files)
{
    const QString extension = outputExtension(photoPath);
    const QByteArray original = files.read(photoPath);
    // Re-encoding keeps only the pixels and the EXIF block: the XMP, IPTC and colour
    // profile of the original are carried over, so the people, tags and description
    // written into the file stay with it.
    QByteArray bytes = render(original, settings, extension);
    try {
        // Both the original and the rendered bytes are needed here. No file has been written yet,
        // so a failure leaves nothing to clear away.
        bytes = exif::carryOverMetadata(original, bytes);
    } catch (const std::runtime_error &error) {
        throw StateError(QStringLiteral("Could not keep the photo's embedded metadata: ") + errorText(error));
    }

    if (!replaceOriginal) {
        const QString copy = uniqueEditedPath(photoPath, extension, files);
        files.write(copy, bytes);
        return {copy, {}};
    }

    const QString unchanged = QStringLiteral("The original photo is unchanged.");
    // A photo the user marked read-only is not replaced, as the metadata writer does not
    // change it either.
    if (!files.writable(photoPath))
        throw StateError(QStringLiteral("The photo file is read-only. ") + unchanged);
    const QString temporary = temporaryPath(photoPath, extension);
    const QString backup = backupPath(photoPath);
    // Swallows its own failure, so that the caller hears about the error that stopped the save and
    // not about the clean-up.
    const auto dropTemporary = [&] {
        try {
            files.remove(temporary);
        } catch (const std::exception &) {
        }
    };

    step([&] { files.write(temporary, bytes); }, QStringLiteral("Could not write the edited photo: "), unchanged);
    // Must come before the replacement, because the temporary file itself becomes the photo and
    // brings its permissions along.
    files.copyPermissions(photoPath, temporary);

    // A backup beside a photo that is still in place is left over from an earlier
    // replacement whose clean-up failed; it is moved aside, never overwritten.
    if (files.exists(backup)) {
        try {
            // The time in microseconds makes a separate name for the old backup and frees the
            // fixed one that keepCopy() needs.
            files.rename(backup, backup + QLatin1Char('.') + QString::number(Clock::microseconds()));
        } catch (const std::exception &) {
            dropTemporary();
            throw StateError(kEarlierBackup);
        }
    }

    // The backup is a second name for the original's bytes; the photo's own name is never
    // empty: the edited file is renamed over it in one step.
    try {
        files.keepCopy(photoPath, backup);
    } catch (const std::exception &error) {
        dropTemporary();
        throw StateError(QStringLiteral("Could not keep a backup of the original photo: ") + errorText(error)
                         + QStringLiteral(". ") + unchanged);
    }

    try {
        // If this fails, the original still has its own name, so both the temporary file and the
        // new backup can go.
        files.replace(temporary, photoPath);
    } catch (const std::exception &error) {
        dropTemporary();
        try {
            files.remove(backup);
        } catch (const std::exception &) {
        }
        throw StateError(QStringLiteral("Could not put the edited photo in place: ") + errorText(error)
                         + QStringLiteral(". ") + unchanged);
    }

    try {
        files.remove(backup);
    } catch (const std::exception &error) {
        // The edited photo is already in place, so a backup that stays behind is returned as a
        // message and not thrown as a failed save.
        return {photoPath, QStringLiteral("The backup ") + paths::fileName(backup)
                               + QStringLiteral(" could not be removed: ") + errorText(error) + QStringLiteral(".")};
    }
    return {photoPath, {}};
}

EditedPhotoSaveResult saveEditedPhoto(const QString &photoPath, const PhotoEditSettings &settings, bool replaceOriginal)
{
    EditedPhotoFiles files;
    return saveEditedPhoto(photoPath, settings, replaceOriginal, files);
}

QString failureText(const std::exception_ptr &error)
{
    const QString text = errorText(error);
    // The second text must match the one decodeUpright() throws for a refused format, letter for
    // letter. These two messages get the prefix; others pass through unchanged.
    if (text == kEarlierBackup || text == QLatin1String("This image format could not be edited."))
        return QStringLiteral("Bad state: ") + text;
    return text;
}

} // namespace photo_edit
