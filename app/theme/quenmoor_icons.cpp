/*
 * Turns bundled SVG files into tinted pixmaps and icons. icon() builds its states from pixmap(),
 * which takes the file's bytes from source() and renders them once per name, colour, size and
 * pixel ratio. Both caches are function-local statics without a lock or a limit, so calls must
 * stay on one thread and entries live as long as the process.
 */
#include "theme/quenmoor_icons.h"

#include "theme/theme_resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace quenmoorIcons {

namespace {

QByteArray source(const QString &name)
{
    themeResources::ensureLoaded();
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it.value();
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // An unreadable file is cached as empty bytes too, so an unknown name costs one failed open;
    // exists() and pixmap() both take empty as absent.
    cache.insert(name, bytes);
    return bytes;
}

} // namespace

bool exists(const QString &name)
{
    return !source(name).isEmpty();
}

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    const QByteArray svg = source(name);
    if (svg.isEmpty() || size <= 0)
        return {};
    if (devicePixelRatio <= 0)
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("quenmoor-icon:%1:%2:%3:%4")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();

    // The icons are drawn in black; the asked colour replaces it (its alpha as opacity).
    QByteArray tinted = svg;
    // Only colours written exactly as #000000 are replaced. The alpha is left out here because
    // setOpacity() applies it below.
    tinted.replace("#000000", QColor(color.rgb()).name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(tinted);
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before fromImage() reads the image.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, result);
    return result;
}

QIcon icon(const QString &name, const QColor &color, int size, const QColor &selectedColor)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, size), QIcon::Normal, QIcon::Off);
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.38f);
    result.addPixmap(pixmap(name, disabled, size), QIcon::Disabled, QIcon::Off);
    if (selectedColor.isValid()) {
        result.addPixmap(pixmap(name, selectedColor, size), QIcon::Normal, QIcon::On);
        result.addPixmap(pixmap(name, selectedColor, size), QIcon::Selected, QIcon::Off);
    }
    return result;
}

} // namespace quenmoorIcons
