#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The single-image open-file dialog of the pages (the file-selection plugin), filtered to
// images: "Images" with bmp, gif, jpeg, jpg, png and webp. Gives the chosen path, or nothing
// when cancelled or blank. The pages take it as a function so that tests can answer in its
// place.
using ImagePicker = std::function<std::optional<QString>(QWidget *parent)>;

ImagePicker systemImagePicker(const QString &title);
