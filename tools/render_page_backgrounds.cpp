// Renders the page backgrounds of the starter designs from their SVG sources:
//   kv_render_page_backgrounds <folder of .svg sources> <output folder>
// Each source "<name>.svg" becomes "<name>.png" at the size its view box gives.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A headless tool: it needs no display unless the caller asks for one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_render_page_backgrounds <svg folder> <png folder>\n");
        return 2;
    }
    const QDir sources(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QFileInfoList files = sources.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "No .svg files in %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (const QFileInfo &file : files) {
        QSvgRenderer renderer(file.absoluteFilePath());
        if (!renderer.isValid()) {
            std::fprintf(stderr, "Not a valid SVG: %s\n", qPrintable(file.fileName()));
            ++failures;
            continue;
        }
        const QSize size = renderer.viewBox().size();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), size));
        }
        const QString target = output.filePath(file.completeBaseName() + QStringLiteral(".png"));
        // An opaque picture is stored without its alpha channel, which keeps the file small.
        const QImage stored = isOpaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
        if (!stored.save(target, "PNG", 9)) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(target));
            ++failures;
            continue;
        }
        std::printf("%s (%dx%d)\n", qPrintable(target), size.width(), size.height());
    }
    return failures == 0 ? 0 : 1;
}
