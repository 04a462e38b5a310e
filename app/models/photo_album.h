#pragma once

#include <QString>
#include <QStringList>

// A virtual album (setting "photo_virtual_albums"): a name, a cover and the photo paths it
// holds, in order. Albums never touch a file.
struct PhotoAlbum {
    QString name;
    QString coverPath;
    QStringList photoPaths;
    bool operator==(const PhotoAlbum &) const = default;
};
