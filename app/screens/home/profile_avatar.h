#pragma once

#include <QImage>
#include <QWidget>

// The circular profile picture: the profile photo filling the circle, or a person outline
// when there is no readable photo. The clickable form carries a small camera badge at its
// lower right and emits clicked.
class ProfileAvatar : public QWidget {
    Q_OBJECT

public:
    ProfileAvatar(double size, bool clickable, QWidget *parent = nullptr);

    // The stored photo path; the file is tested and decoded (at four times the size) now.
    void setPhotoPath(const QString &path);
    bool showsPhoto() const { return !m_image.isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_size;
    bool m_clickable;
    QImage m_image;
};
