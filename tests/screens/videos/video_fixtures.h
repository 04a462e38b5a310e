#pragma once

#include <QString>

// Small videos for the tests, made with ffmpeg's test pattern: a few seconds, tiny frames.
namespace video_fixtures {

// Writes a clip of the test pattern (mp4 or mov by the path's extension); rotation, when
// not 0, is stored as the display rotation tag; creationTime ("2019-07-04T18:30:05Z")
// as the container's recording date. Returns false when ffmpeg failed.
bool makeClip(const QString &path, int seconds = 2, int rotation = 0, const QString &creationTime = {}, int width = 64,
              int height = 48);
// A file with a video extension whose contents no program can read.
bool makeDamaged(const QString &path);

} // namespace video_fixtures
