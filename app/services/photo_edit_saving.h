#pragma once

#include "services/photo_edit_rendering.h"

#include <QByteArray>
#include <QString>

#include <exception>

// Where an edited photo goes: a new copy beside the original ("Garden - Edited.jpg",
// "Garden - Edited 2.jpg", ...) or the original itself, replaced by renaming a temporary
// file over it while a backup name holds the original's bytes, so that the photo's name
// holds, at every moment, either the untouched original or the complete replacement.
//
// Blocks (file reads and writes, decoding, encoding): run it off the UI thread.

// The file operations of a save; tests replace them to make a step fail. Each failing
// operation throws StateError with the file system's reason.
class EditedPhotoFiles {
public:
    virtual ~EditedPhotoFiles() = default;
    virtual QByteArray read(const QString &path);
    // Writes completely and flushes, or leaves nothing behind.
    virtual void write(const QString &path, const QByteArray &bytes);
    virtual void rename(const QString &from, const QString &to);
    // Renames from over an existing to in one step: to is, at every moment, the old file
    // or the new one.
    virtual void replace(const QString &from, const QString &to);
    // A second name for the file's bytes (a hard link), or a complete copy where the file
    // system has no links.
    virtual void keepCopy(const QString &from, const QString &to);
    virtual void remove(const QString &path);
    virtual bool exists(const QString &path);
    // Whether the file's permission bits let it be written.
    virtual bool writable(const QString &path);
    // Gives the file the other file's permission bits.
    virtual void copyPermissions(const QString &from, const QString &to);
};

// What a save wrote: the new copy's path or the original's, and a warning when the save
// succeeded with something left to tidy (a backup that could not be removed).
struct EditedPhotoSaveResult {
    QString path;
    QString warning;
};

namespace photo_edit {

// ".keldmark_veyra_backup" after the photo's whole file name.
QString backupPath(const QString &photoPath);
// ".keldmark_veyra_edit_<microseconds><extension>" in the photo's folder.
QString temporaryPath(const QString &photoPath, const QString &outputExtension);
// The first edited-copy name that does not exist yet, for the output extension.
QString uniqueEditedPath(const QString &photoPath, const QString &outputExtension, EditedPhotoFiles &files);

// Renders the photo with the settings and places the result. Rendering errors are passed
// on; placement errors say whether the original was left as it was or restored.
EditedPhotoSaveResult saveEditedPhoto(const QString &photoPath, const PhotoEditSettings &settings, bool replaceOriginal,
                                      EditedPhotoFiles &files);
EditedPhotoSaveResult saveEditedPhoto(const QString &photoPath, const PhotoEditSettings &settings,
                                      bool replaceOriginal);

// The text a failed save shows after its prefix: "Bad state: " before the two refusals of
// the editor itself (a format it cannot edit, an earlier backup in the way).
QString failureText(const std::exception_ptr &error);

} // namespace photo_edit
