#include "platform/file_selection.h"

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
