#pragma once

#include <QString>

#include <string>
#include <vector>

// What the engine is created from: the folder "data" beside the program, the application
// library inside it ("app.so"; the bundled assets are compiled into it) and the arguments
// of the application's entry point.
struct HostProject {
    QString dataFolder;
    QString appLibraryPath;
    std::vector<std::string> entrypointArguments;

    // The project for the folder "data" beside the running program.
    static HostProject forDataFolder(const QString &programFolder);
};
