#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

// The still picture of a video, covering its box (cropped, never letterboxed), or the
// placeholder: a dark panel with a film mark. Asks the process-wide queue when created
// and whenever it is given another video; an answer for a video it no longer shows is
// dropped, and the previous picture stays up while the next one loads.
class VideoThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit VideoThumbnailView(const QString &videoPath, QWidget *parent = nullptr);

    void setVideoPath(const QString &videoPath);
    QString videoPath() const { return m_videoPath; }
    std::optional<QString> thumbnailPath() const { return m_thumbnailPath; }
    bool showsPicture() const { return !m_image.isNull(); }

    // Paints the placeholder of a video picture into rect.
    static void paintPlaceholder(QPainter &painter, const QRectF &rect);

signals:
    void pictureArrived();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void request();

    QString m_videoPath;
    std::optional<QString> m_thumbnailPath;
    QImage m_image;
};
