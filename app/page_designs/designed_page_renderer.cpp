#include "page_designs/designed_page_renderer.h"

#include "page_designs/page_design_document.h"

#include <QPainter>

// A first form that draws the paper only; the full layer stack replaces it.
namespace page_designs {

void paintDesignedPage(QPainter &painter, const QRectF &box, const OrderedJson &design,
                       const DesignedPageOptions &options)
{
    painter.save();
    painter.setClipRect(box);
    if (options.isDesignPage)
        painter.fillRect(box, paperColor(textValue(design, "paper", defaults::kPaper)));
    if (options.underlying) {
        painter.translate(box.topLeft());
        options.underlying(painter, box.size());
    }
    painter.restore();
}

QImage renderDesignedPage(const OrderedJson &design, const QSize &size, const DesignedPageOptions &options)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintDesignedPage(painter, QRectF(QPointF(0, 0), QSizeF(size)), design, options);
    return image;
}

double designedPageAspect(const OrderedJson &design) { return formatAspect(design); }

std::optional<OrderedJson> adjustedObject(const OrderedJson &, const OrderedJson &object) { return object; }

double itemHeight(const OrderedJson &object, double, double pageHeight)
{
    return numberValue(object, "h", defaults::kH) * pageHeight;
}

QRectF objectBox(const OrderedJson &object, double pageWidth, double pageHeight)
{
    return QRectF(numberValue(object, "x", defaults::kX) * pageWidth, numberValue(object, "y", defaults::kY) * pageHeight,
                  numberValue(object, "w", defaults::kW) * pageWidth, itemHeight(object, pageWidth, pageHeight));
}

void paintDesignObject(QPainter &, const OrderedJson &, const QSizeF &, double, const DesignPhotoProvider &) {}

void paintArtworkLayer(QPainter &, const OrderedJson &, const QSizeF &) {}

int textAlignment(const OrderedJson &) { return 0; }
int verticalBoxAlignment(const OrderedJson &) { return 0; }

} // namespace page_designs
