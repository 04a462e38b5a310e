#pragma once

#include "book_pages/photo_crop_geometry.h"

#include <QDialog>

#include <optional>

class QLabel;
class QSlider;

// The preview frame of the crop dialog: the photo through its crop at the frame's aspect,
// with a "+" at the centre. The primary button drags the focal point; the wheel zooms and
// is kept from the scroll area around it.
class PhotoCropFrame : public QWidget {
    Q_OBJECT
public:
    PhotoCropFrame(const QString &imagePath, photo_crop::CropEditing *editing, QWidget *parent = nullptr);

signals:
    void cropChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void loadPhoto();

    QString m_path;
    photo_crop::CropEditing *m_editing;
    bool m_loading = false;
};

// "Adjust photo crop": zoom, focal point, quarter turns and mirror of one collage photo,
// shown live in a frame of the photo's frame aspect on the page. "Apply" hands back the
// crop; the photo file is never changed.
class PhotoCropDialog : public QDialog {
    Q_OBJECT
public:
    PhotoCropDialog(const QString &imagePath, const collage_layout::VeyraPhotoCrop &initialCrop, double frameAspect,
                    QWidget *parent = nullptr);

    // The applied crop; nothing after "Cancel" or a dismissal.
    const std::optional<collage_layout::VeyraPhotoCrop> &result() const { return m_result; }
    const collage_layout::VeyraPhotoCrop &crop() const { return m_editing.crop(); }
    PhotoCropFrame *frame() const { return m_frame; }

private:
    void setCrop(const collage_layout::VeyraPhotoCrop &crop);
    void showCrop();

    photo_crop::CropEditing m_editing;
    std::optional<collage_layout::VeyraPhotoCrop> m_result;
    PhotoCropFrame *m_frame = nullptr;
    QSlider *m_zoom = nullptr;
    QSlider *m_x = nullptr;
    QSlider *m_y = nullptr;
    QLabel *m_zoomValue = nullptr;
};
