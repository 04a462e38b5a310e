/*
 * Builds the two inputs shared by file dialogs, the filter text and the starting folder, from the
 * caller's options and the folders present on disk.
 */
#include "platform/file_selection.h"

#include "core/standard_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString FileSelection::filterText(const std::vector<FileTypeGroup> &groups)
{
    QStringList filters;
    for (const FileTypeGroup &group : groups) {
        QStringList patterns;
        for (const QString &extension : group.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        filters.append(QStringLiteral("%1 (%2)").arg(group.label, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

QString FileSelection::startFolder(const QString &initialFolder)
{
    if (!initialFolder.isEmpty()) {
        const QFileInfo asked(initialFolder);
        // The file itself need not exist: /x/new.png is accepted when /x is a folder. Relative
        // paths are refused because they would resolve against the working folder.
        if (asked.isAbsolute() && (asked.isDir() || asked.absoluteDir().exists()))
            return initialFolder;
    }
    try {
        const QString pictures = StandardFolders::pictures();
        if (QFileInfo(pictures).isDir())
            return pictures;
    } catch (const std::exception &) {
        // No Pictures folder can be named: the home folder below.
    }
    return QDir::toNativeSeparators(QDir::homePath());
}
