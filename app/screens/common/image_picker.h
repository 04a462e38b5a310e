#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The single-image open-file dialog of the pages (the file-selection plugin), filtered to
// images: "Images" with bmp, gif, jpeg, jpg, png and webp. Gives the chosen path, or nothing
// when cancelled or blank. The pages take it as a function so that tests can answer in its
// place.
using ImagePicker = std::function<std::optional<QString>(QWidget *parent)>;

ImagePicker systemImagePicker(const QString &title);

// The several-files open dialog of the pages, filtered to the same images when imagesOnly;
// nothing when cancelled or when this run has no file dialog.
QStringList systemFilePicks(QWidget *parent, const QString &title, bool imagesOnly);
