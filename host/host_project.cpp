/*
 * Builds the project's paths: the folder /opt/host gives /opt/host/data/app.so, and the entry
 * point arguments stay empty.
 */
#include "host_project.h"

#include <QDir>

HostProject HostProject::forDataFolder(const QString &programFolder)
{
    HostProject project;
    project.dataFolder = QDir(programFolder).filePath(QStringLiteral("data"));
    project.appLibraryPath = QDir(project.dataFolder).filePath(QStringLiteral("app.so"));
    return project;
}
