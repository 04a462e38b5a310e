#pragma once

#include "models/cofra_photo.h"

#include <QDialog>

#include <optional>

class PhotoThumbnailCache;

// "Choose Cover Photo": a 980 × 720 dialog over every photo of a folder, five tiles a
// row, each with its picture (or a broken-image icon when the file is missing or cannot
// be read) and its file name; the current cover carries a check mark and a strong
// border. A tap on a tile closes the dialog with that photo; Close, or any other way of
// closing it, gives none.
class PhotoCoverChooser : public QDialog {
    Q_OBJECT
public:
    PhotoCoverChooser(const QString &folderName, const QList<CofraPhoto> &candidates,
                      const std::optional<QString> &currentCover, PhotoThumbnailCache &thumbnails,
                      QWidget *parent = nullptr);

    const std::optional<CofraPhoto> &chosen() const { return m_chosen; }
    // Closes the dialog with the photo at index (tests and the tiles).
    void choose(int index);

private:
    QList<CofraPhoto> m_candidates;
    std::optional<CofraPhoto> m_chosen;
};
