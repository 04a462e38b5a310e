// A tree of small real photos for the benchmarks that decode what they scan: JPEG and PNG
// files of about 20 KB, each drawn from its own seed (so that their fingerprints differ, as
// a real library's do), 20 to a folder, with one photo in fifty a re-encoded copy of the JPEG
// before it (the look-alikes a library holds). Written by four threads;
// a marker beside the tree names its size so that a later run can take it as it is.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace bench {

class PhotoTree {
public:
    static constexpr int kPhotosPerFolder = 20;
    static constexpr int kCopyEvery = 50;

    // The tree lies in <base>/Pictures, its marker in <base>/photo_tree.txt.
    PhotoTree(const QString &base, int photos) : m_base(base), m_photos(photos) {}

    QString root() const { return m_base + QStringLiteral("/Pictures"); }
    int photos() const { return m_photos; }

    // Writes the tree unless the marker says it is there already; false when a file could
    // not be written.
    bool ensure() const
    {
        QFile marker(markerPath());
        if (marker.open(QIODevice::ReadOnly) && marker.readAll().trimmed() == markerText())
            return true;
        QDir(root()).removeRecursively();
        std::atomic<int> next{0};
        std::atomic<bool> ok{true};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < m_photos && ok; i = next++)
                    if (!write(i))
                        ok = false;
            });
        for (std::thread &thread : threads)
            thread.join();
        if (!ok)
            return false;
        QFile done(markerPath());
        return done.open(QIODevice::WriteOnly) && done.write(markerText() + '\n') > 0;
    }

    QString pathOf(int index) const
    {
        const int folder = index / kPhotosPerFolder;
        return QStringLiteral("%1/%2/event_%3/IMG_%4.%5")
            .arg(root())
            .arg(1980 + folder / 200)
            .arg(folder % 200, 3, 10, QLatin1Char('0'))
            .arg(index, 6, 10, QLatin1Char('0'))
            .arg(isPng(index) ? QStringLiteral("png") : QStringLiteral("jpg"));
    }

private:
    QString markerPath() const { return m_base + QStringLiteral("/photo_tree.txt"); }
    QByteArray markerText() const { return "photos " + QByteArray::number(m_photos) + " v2"; }
    static bool isPng(int index) { return index % 5 == 4; }

    // A photo-like picture: a gradient, a few shapes and a fine grain, all from the seed.
    static QImage draw(int seed, QSize size)
    {
        std::mt19937 random(quint32(seed) * 2654435761u + 17u);
        const auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(QPointF(pick(0, size.width()), 0), QPointF(pick(0, size.width()), size.height()));
        gradient.setColorAt(0, QColor(pick(0, 255), pick(0, 255), pick(0, 255)));
        gradient.setColorAt(1, QColor(pick(0, 255), pick(0, 255), pick(0, 255)));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::NoPen);
        const int shapes = pick(5, 12);
        for (int s = 0; s < shapes; ++s) {
            painter.setBrush(QColor(pick(0, 255), pick(0, 255), pick(0, 255)));
            const QRect box(pick(-size.width() / 4, size.width()), pick(-size.height() / 4, size.height()),
                            pick(size.width() / 8, size.width() / 2), pick(size.height() / 8, size.height() / 2));
            if (s % 2)
                painter.drawEllipse(box);
            else
                painter.drawRect(box);
        }
        painter.end();
        for (int y = 0; y < size.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int grain = pick(-10, 10);
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                               std::clamp(qBlue(c) + grain, 0, 255));
            }
        }
        return image;
    }

    bool write(int index) const
    {
        const QString path = pathOf(index);
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        const bool copy = index % kCopyEvery == kCopyEvery - 2; // both it and the one before are JPEG
        const int seed = copy ? index - 1 : index;
        if (isPng(index))
            return draw(seed, QSize(128, 96)).save(path, "PNG");
        return draw(seed, QSize(320, 240)).save(path, "JPG", copy ? 78 : 88);
    }

    QString m_base;
    int m_photos;
};

} // namespace bench
