#pragma once

#include "models/cofra_photo.h"

// An indexed photo record for a path (nothing on disk): its file name, the folder given and
// a ".jpg" extension.
inline CofraPhoto photoAt(const QString &path, const QString &folder = QString())
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = path.section(u'/', -1);
    photo.relativeFolder = folder;
    photo.extension = QStringLiteral(".jpg");
    return photo;
}
