/*
 * Moves a video in an order that leaves a usable file at every step: guards, source registration,
 * file, catalog, and last the removal of an original that was copied. On one drive the file is
 * renamed, and renamed back if the catalog update fails. Across drives it is copied, and the copy
 * is deleted if that update fails. The name helpers build the destination for a rename; the move
 * takes any destination path.
 */
#include "catalog_edits/video_move_edits.h"

#include "core/errors.h"
#include "core/file_moves.h"
#include "core/sql/sql_executor.h"
#include "database/photo_index_store.h"
#include "database/video_catalog_store.h"
#include "models/video_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace video_moves {

namespace {

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so isSymLink() is needed to
    // see a dangling link as taken.
    return info.exists() || info.isSymLink();
}

// Copies source to destination through a temporary file beside it, verified byte for
// byte (file_moves::copyVerified); the source stays untouched. Throws with the message to show.
void copyVerified(const QString &source, const QString &destination, const MoveHooks &hooks)
{
    try {
        file_moves::copyVerified(source, destination, hooks.afterCopy);
    } catch (const file_moves::CopyMismatch &) {
        throw StateError(QStringLiteral("The copied video failed verification; original was kept."));
    } catch (const StateError &error) {
        // Looks again after the failure to tell a file that appeared since the first check from
        // other copy errors, such as a full disk.
        if (occupied(destination))
            throw StateError(QStringLiteral("Destination became occupied; original was kept."));
        throw StateError(QStringLiteral("The video could not be copied to the destination: %1").arg(errorText(error)));
    }
}

} // namespace

std::optional<QString> invalidNameMessage(const QString &name)
{
    const QString trimmed = name.trimmed();
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // "clip." and ".." are refused, "trip.v2" passes: dots are allowed anywhere but at the end.
    bool bad = trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
               || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char(' '));
    for (const QChar c : trimmed)
        bad = bad || forbidden.contains(c);
    if (bad)
        return QStringLiteral("Invalid Windows file name.");
    return std::nullopt;
}

QString nameWithoutExtension(const VideoFile &video)
{
    const QString name = QFileInfo(video.path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Splits at the last dot: "trip.2024.mp4" gives "trip.2024". A name whose only dot comes
    // first, such as ".clip", counts as having no extension; extensionAsInPath uses the same test,
    // so the two parts always join to the full name.
    return dot <= 0 ? name : name.left(dot);
}

QString extensionAsInPath(const VideoFile &video)
{
    const QString name = QFileInfo(video.path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot);
}

QString renameDestination(const VideoFile &video, const QString &name)
{
    // "Beach" for a video ending in ".MOV" gives "Beach.MOV" in the same folder; the extension
    // keeps its case.
    return QDir::toNativeSeparators(QFileInfo(video.path).dir().filePath(name.trimmed() + extensionAsInPath(video)));
}

MoveOutcome moveVideoFile(SqlExecutor &db, const VideoFile &video, const QString &destination, const SqlRows &sources,
                          const MoveHooks &hooks)
{
    MoveOutcome outcome;
    // The three guards only read, so a refusal here leaves disk and catalog unchanged.
    if (!QFileInfo(video.path).isFile())
        throw StateError(QStringLiteral("The original video is missing."));
    if (occupied(destination))
        throw StateError(
            QStringLiteral("A file or folder already exists at the destination. Nothing was overwritten."));
    VideoCatalogStore store(db);
    if (store.hasMetadataRow(destination))
        throw StateError(
            QStringLiteral("Destination already has a saved video record. Move cancelled to protect metadata."));

    const QString folder = QDir::toNativeSeparators(QFileInfo(destination).absolutePath());
    // The video's own root is tested first; the caller's source list matters only when the
    // destination leaves it.
    if (!video_paths::isInsideOrSame(destination, video.sourceRoot)) {
        bool covered = false;
        for (const SqlRow &source : sources) {
            const QString root = source.text(u"root_path").trimmed();
            // Blank roots are skipped so that they cannot count as covering the destination.
            covered = covered || (!root.isEmpty() && video_paths::isInsideOrSame(destination, root));
        }
        if (!covered) {
            // Written before the file moves and not undone by the steps below.
            PhotoIndexStore(db).addPhotoSource(video_paths::displayNameForPath(folder), folder,
                                               video_paths::sourceTypeForPath(folder));
            outcome.registeredSource = true;
        }
    }

    const bool otherDrive = hooks.treatAsOtherDrive
                            || video_paths::driveRoot(video.path) != video_paths::driveRoot(destination);
    if (otherDrive) {
        copyVerified(video.path, destination, hooks);
    } else {
        try {
            // RenameOnly rules out a silent copy; copying belongs to the verified branch above.
            file_moves::moveFile(video.path, destination, file_moves::Copying::RenameOnly);
        } catch (const StateError &error) {
            throw StateError(QStringLiteral("The video could not be moved: %1").arg(errorText(error)));
        }
    }

    try {
        // Runs once the file is in place, so the catalog never points to a path that was not
        // filled.
        store.rekeyMovedVideo(video.path, destination);
    } catch (...) {
        if (otherDrive) {
            // The original has not been touched yet, so dropping the copy restores the starting
            // state.
            QFile::remove(destination);
        } else {
            try {
                file_moves::moveFile(destination, video.path, file_moves::Copying::RenameOnly);
            } catch (const std::exception &) {
                // Left at the destination; the error below says the move failed.
            }
        }
        // The inner handler has ended by now, so this passes on the re-key error, not one from
        // moving the file back.
        throw;
    }

    // Comes last because it cannot be undone. If it fails, the catalog already names the
    // destination and both files exist, which the message tells the user.
    if (otherDrive) {
        QFile original(video.path);
        if (!original.remove())
            throw StateError(QStringLiteral("The video was copied and its metadata was moved, but Windows could not "
                                            "remove the original: %1. Both files were kept. Do not repeat this move "
                                            "until reviewed.")
                                 .arg(original.errorString()));
    }
    return outcome;
}

} // namespace video_moves
