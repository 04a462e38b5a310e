#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

// One tile of the search page's photo grid: the photo cropped to fill the upper part, the
// title below it in at most two lines. The image arrives later (decoded off the UI thread);
// a photo that cannot be read or decoded shows a broken-image icon.
class PhotoTile : public QWidget {
    Q_OBJECT

public:
    PhotoTile(const QString &title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    // Sets the decoded image; a null image means the file could not be read.
    void setImage(const QImage &image);
    bool isBroken() const { return m_image && m_image->isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    std::optional<QImage> m_image;
};

// Tiles in floor(width / 165) columns (2 to 7), 10 pixels apart, each 0.85 as wide as
// high; as tall as its rows, so the page's column scrolls it.
class PhotoGrid : public QWidget {
    Q_OBJECT

public:
    explicit PhotoGrid(QWidget *parent = nullptr);

    void addTile(PhotoTile *tile);
    int columnCount() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<PhotoTile *> m_tiles;
};

// Reads an image file decoded at a width (keeping its aspect ratio); a null image when
// the file cannot be read or decoded. Blocks: call it off the UI thread.
QImage decodeImageAtWidth(const QString &path, int width);
