#pragma once

#include <QString>

// Shows a file in the desktop's file manager with the file selected: Explorer's /select on
// Windows; on Linux the file manager's D-Bus service (org.freedesktop.FileManager1,
// ShowItems). Where that is not available the file's folder is opened through the URL
// launching plugin instead. False when neither worked. UI thread only.
namespace file_reveal {

bool showInFolder(const QString &filePath);

} // namespace file_reveal
