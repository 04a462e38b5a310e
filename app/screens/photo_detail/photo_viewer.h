#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class PhotoDetailState;

// The zoom-and-pan view of the shown photo: the image scaled to fit inside the area, then
// the state's zoom (1 to 8, about the view's origin) and pan. The mouse wheel zooms about
// the pointer; dragging pans while zoomed. The decoded image is kept per identity (path
// and revision), so rebuilding the details pane never decodes it again; the neighbours'
// images are decoded ahead. Decoding runs on worker threads. "Original file not found." stands in for a
// missing file.
class PhotoViewer : public QWidget {
    Q_OBJECT

public:
    explicit PhotoViewer(PhotoDetailState *state, QWidget *parent = nullptr);

    // Shows the file (decoding it unless it is the one shown or decoded ahead).
    void showPhoto(const QString &path, int revision);
    // Decodes these files ahead, keeping at most the shown photo and its two neighbours.
    void prefetch(const QStringList &paths);
    // Forgets every decoded image of the file, so that the next display reads it again.
    static void evictCachedImage(const QString &path);
    bool fileMissing() const { return m_missing; }
    bool decoding() const { return m_decoding; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF fittedRect() const;

    QPointer<PhotoDetailState> m_state;
    QString m_identity;
    QImage m_image;
    bool m_missing = false;
    bool m_decoding = false;
    std::optional<QPointF> m_dragStart;
    QPointF m_offsetAtDragStart;
};
