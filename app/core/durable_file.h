#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file writes that either land completely or leave the old file as it was.
//
// The bytes go to a temporary file in the target's folder, every write's byte count is
// checked, the file is flushed to the disk (fsync), its size is read back from the file
// system, and only then is it renamed over the target; the folder is flushed after the
// rename. Any failure removes the temporary file and raises StateError naming the file and
// the cause ("No space left on device", "Permission denied", ...), and the old content
// stays. QSaveFile is not used for these files: on a full disk it can report success after
// a failed write and leave an empty file behind.
namespace durable_file {

// Writes bytes as the whole content of path (see above).
void write(const QString &path, const QByteArray &bytes);

// Flushes a folder's entry list to the disk after a rename or a removal in it (a no-op
// where the platform has no such call). Failures are ignored: the rename itself stands.
void syncFolder(const QString &folder);

// Flushes an open file's data to the disk (fsync); true without doing so when flushing is off.
bool flushHandle(int handle);
// The text of the system's last error (errno, or GetLastError on Windows).
QString lastSystemError();

// Whether writes and copies are flushed to the disk (fsync); on unless a test turns it off.
// A flush guards against a power cut, not a killed process (whose writes the system keeps),
// so kill tests that run thousands of moves switch it off to stay quick.
void setFlushToDisk(bool flush);
bool flushToDisk();

// Where a write can be made to fail in tests.
enum class Stage { Open, Write, Flush, Rename };

// Test hook, run at each stage of every write of this module and of the verified copies of
// file_moves: a non-empty answer makes the stage fail with that text as its cause (offset is
// the number of bytes written so far, for Write). Empty hook: nothing is injected.
using FaultHook = std::function<QString(Stage stage, const QString &path, qint64 offset)>;
void setFaultHook(FaultHook hook);
// The text the hook gives for this stage, or "" (used by file_moves).
QString injectedFault(Stage stage, const QString &path, qint64 offset);

} // namespace durable_file
