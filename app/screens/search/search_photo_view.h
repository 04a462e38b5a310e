#pragma once

#include "models/cofra_photo.h"

#include <QImage>
#include <QWidget>

// The photo of a search hit shown alone, as a route over the shell, until the single-photo
// screen takes its place. Shows the photo fitted to the route with its file name and a
// back button that closes the route.
class SearchPhotoView : public QWidget {
    Q_OBJECT

public:
    SearchPhotoView(const QList<CofraPhoto> &photos, int index, QWidget *parent = nullptr);

    const CofraPhoto &photo() const { return m_photo; }
    bool isBroken() const { return m_loaded && m_image.isNull(); }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CofraPhoto m_photo;
    QImage m_image;
    bool m_loaded = false;
};
