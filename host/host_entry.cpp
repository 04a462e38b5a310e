/*
 * Opens the main window and runs the event loop until closing that window quits it.
 */
#include "host_entry.h"

#include "host_window.h"

#include <QApplication>

int RunHost(const HostProject &project)
{
    // The window's closeEvent quits instead, after releasing the application.
    QApplication::setQuitOnLastWindowClosed(false);
    HostWindow window(project);
    if (!window.Open(QString::fromLatin1(kHostWindowTitle), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window.SetQuitWhenClosed(true);
    QApplication::exec();
    return 0;
}
