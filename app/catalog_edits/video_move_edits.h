#pragma once

#include "core/sql/sql_value.h"
#include "models/video_records.h"

#include <QString>

#include <functional>
#include <optional>

class SqlExecutor;

// Renaming and moving a catalogued video: the real file moves, and its catalog details
// follow it in one transaction. Before the catalog is re-keyed the source file is never
// touched (a move across drives copies, verifies and only then removes it); a re-key that
// fails puts the file back.
namespace video_moves {

// "Invalid Windows file name." for a name that Windows (or a shared drive) refuses, else
// nullopt. The name is taken trimmed.
std::optional<QString> invalidNameMessage(const QString &name);
// The video's folder joined with the trimmed name and the video's own extension.
QString renameDestination(const VideoFile &video, const QString &name);
// The file name without its extension, and the extension with its dot as in the path.
QString nameWithoutExtension(const VideoFile &video);
QString extensionAsInPath(const VideoFile &video);

// Seams for the tests: a move treated as crossing drives, and a hook that runs on the
// temporary copy before it is verified.
struct MoveHooks {
    bool treatAsOtherDrive = false;
    std::function<void(const QString &temporaryCopy)> afterCopy;
};

struct MoveOutcome {
    bool registeredSource = false; // the destination's folder became a media source
};

// Runs the guards (missing original, occupied destination, a details row at the
// destination), registers the destination's folder as a source when it lies outside
// every source, moves the file and re-keys the catalog. Throws StateError with the
// message to show; a failure after the source was registered keeps it registered.
MoveOutcome moveVideoFile(SqlExecutor &db, const VideoFile &video, const QString &destination, const SqlRows &sources,
                          const MoveHooks &hooks = {});

} // namespace video_moves
