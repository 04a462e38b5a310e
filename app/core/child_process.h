#pragma once

#include <QtGlobal>

class QProcess;

// Helper programs the library starts (ExifTool, ffmpeg) end with the program: a child that
// outlives a killed or crashed program would keep reading a user's files, or polling its
// input, with nobody to answer.
namespace child_process {

// Before start(): on Linux the child is sent SIGTERM when the thread that starts it ends
// (the parent-death signal), and ends at once if the program is already gone. Elsewhere
// nothing changes. Start the child on a thread that lives as long as it is used.
void endWithParent(QProcess &process);

// As endWithParent, and the child leads a process group of its own, so that endGroup() also
// reaches whatever it starts (a launcher script and the program it runs).
void endWithParentInOwnGroup(QProcess &process);

// Ends (SIGKILL) every process of the group led by processId, the leader included; nothing
// for an id of 0 or below. Elsewhere than on Unix only the leader could be reached, so the
// caller ends the QProcess itself as well.
void endGroup(qint64 processId);

} // namespace child_process
