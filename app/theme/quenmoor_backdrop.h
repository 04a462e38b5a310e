#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// The background behind every route: from the bottom, a solid navy fill, a diagonal
// gradient, the atmosphere image of the branding assets (covering the area, anchored at
// the top right, at opacity 0.34), a horizontal shade that darkens the left side, and the
// content on top, filling the area.
//
// When the image cannot be loaded nothing is drawn in its place and no error is shown.
// UI thread only; owns its content widget.
class QuenmoorBackdrop : public QWidget {
    Q_OBJECT
public:
    // The atmosphere image in the application's asset bundle.
    static QString defaultAtmosphereImage();

    explicit QuenmoorBackdrop(QWidget *content = nullptr, QWidget *parent = nullptr);

    // Replaces the content; the old content is deleted. nullptr leaves an empty area.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Loads another atmosphere image (tests, or a missing asset); an empty or unreadable
    // path draws no image.
    void setAtmosphereImagePath(const QString &path);
    bool hasAtmosphereImage() const { return m_hasImage; }

    // The image as loaded is kept only while sizes change (a window being resized): once
    // the size has held this long only its scaled copy stays, and a later size loads it
    // again.
    static constexpr int kKeepSourceMs = 3000;

    // Draws the four background layers into painter over rect; shared with offscreen
    // renderers that need the same look.
    void paintLayers(QPainter &painter, const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> m_content;
    QString m_path;
    bool m_hasImage = false;
    QImage m_image;  // as loaded; null once dropped
    QImage m_scaled; // the image scaled to cover the current size, cached
    QSize m_scaledFor;
    QTimer m_dropSource;
    // The four layers drawn once for the current size: a repaint of a small part under a
    // changing child (a progress row, a button's press ripple) copies its pixels.
    QImage m_composed;
};
