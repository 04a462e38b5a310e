#pragma once

#include "host_project.h"

// The program's steps once Qt's application object exists: open the main window (title
// "quenmoor_cofra", at (10, 10), 1280 by 720 logical pixels) for the project, and run the
// event loop until the window closes. Returns the exit code: 0 after the window closed, 1
// when the window or the application could not be created.
int RunHost(const HostProject &project);

inline constexpr const char *kHostWindowTitle = "quenmoor_cofra";
