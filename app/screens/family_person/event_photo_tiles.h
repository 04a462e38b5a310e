#pragma once

#include <QLabel>

// A square-cornered photo tile whose image is decoded off the UI thread at a reduced
// width and drawn scaled to cover the tile with rounded corners; a broken-image icon when
// the file cannot be read.
class EventPhotoTile : public QLabel {
    Q_OBJECT
public:
    EventPhotoTile(const QString &path, int decodeWidth, QSize size, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    bool isDecoded() const { return m_decoded; }
    void setSelectedLook(bool selected, bool showMark);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_path;
    QImage m_image;
    bool m_decoded = false;
    bool m_selected = false;
    bool m_showMark = false;
};
