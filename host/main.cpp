// The program the user starts, quenmoor_cofra: it prepares the process (on Windows its
// console and COM), opens the main window, starts the application library from the folder
// "data" beside the program with the command line, registers the native plugins and runs
// until the window closes.

#include "command_line.h"
#include "host_entry.h"
#include "win32_process.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    AttachConsoleForHost();
    ComApartment com;

#ifdef Q_OS_WIN
    std::vector<std::string> arguments = CommandLineArgumentsUtf8();
#else
    std::vector<std::string> arguments = CommandLineArgumentsUtf8(argc, argv);
#endif
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmoor_cofra"));

    HostProject project = HostProject::forDataFolder(QCoreApplication::applicationDirPath());
    project.entrypointArguments = std::move(arguments);
    return RunHost(project);
}
