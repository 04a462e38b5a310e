#pragma once

class QProcess;

// Helper programs the library starts (ExifTool, ffmpeg) end with the program: a child that
// outlives a killed or crashed program would keep reading a user's files, or polling its
// input, with nobody to answer.
namespace child_process {

// Before start(): on Linux the child is sent SIGTERM when the thread that starts it ends
// (the parent-death signal), and ends at once if the program is already gone. Elsewhere
// nothing changes. Start the child on a thread that lives as long as it is used.
void endWithParent(QProcess &process);

} // namespace child_process
