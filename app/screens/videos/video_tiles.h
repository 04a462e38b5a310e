#pragma once

#include "models/video_records.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QTimer>
#include <QWidget>

class VideoThumbnailView;

// The banner of the Videos page: the picture cropped to cover the box, with a thin gold
// border and rounded corners, or "Videos banner image not found".
class VideosBanner : public QWidget {
    Q_OBJECT
public:
    explicit VideosBanner(QWidget *parent = nullptr);
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// A ring gauge of the organisation panel: the percentage in a tinted disc, the label under it.
class VideoGauge : public QWidget {
    Q_OBJECT
public:
    VideoGauge(const QString &label, int percent, int size, bool overall, QWidget *parent = nullptr);
    int percent() const { return m_percent; }
    QString label() const { return m_label; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    int m_percent;
    int m_size;
    bool m_overall;
};

// The top of a video tile or folder card: the picture, and on tiles a play badge in the
// centre and the extension badge at the top right.
class VideoPreview : public QWidget {
    Q_OBJECT
public:
    VideoPreview(const VideoFile &video, bool badges, QWidget *parent = nullptr);
    VideoThumbnailView *thumbnail() const { return m_thumbnail; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    VideoThumbnailView *m_thumbnail;
    QString m_badge;
    bool m_badges;
    class Badges;
    QWidget *m_overlay;
};

// A frame that tells a click (with its keyboard modifiers), a double click and a long press.
class VideoPressFrame : public QFrame {
    Q_OBJECT
public:
    explicit VideoPressFrame(QWidget *parent = nullptr);

signals:
    void clicked(Qt::KeyboardModifiers modifiers);
    void doubleClicked();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QTimer m_longPress;
    bool m_longPressed = false;
    bool m_pressed = false;
};
