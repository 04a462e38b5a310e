/*
 * Supplies the colours, buttons, icons and person rows that the family tree panels and dialogs are
 * built from. Icons go through one lookup that tries the painted page icons before the theme's
 * bundled ones, and the avatar fallback and the person row both draw through it. Round pictures
 * are painted at twice their logical size and then marked with a pixel ratio of 2, which keeps
 * them sharp on dense screens. Finished avatars are kept in Qt's shared pixmap cache.
 */
#include "screens/family_tree/family_tree_look.h"

#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>

namespace family_tree_look {

QColor navy()
{
    // The value is ARGB, so the leading FF makes the colour opaque.
    return QColor::fromRgba(0xFF081E33);
}

QColor gold(double opacity)
{
    return quenmoor::gold(opacity);
}

QColor cream(double opacity)
{
    return quenmoor::withOpacity(quenmoor::kCream, opacity);
}

QPushButton *button(const QString &text, ButtonKind kind, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    // Outlined sets no property, so such a button keeps the theme's default look.
    if (kind == ButtonKind::Filled)
        result->setProperty("buttonStyle", QStringLiteral("filled"));
    else if (kind == ButtonKind::Text)
        result->setProperty("buttonStyle", QStringLiteral("text"));
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

QPixmap iconPixmap(const QString &name, int size, const QColor &color)
{
    static const QHash<QString, PageIcon> painted{
        {QStringLiteral("search"), PageIcon::Search},        {QStringLiteral("clear"), PageIcon::Clear},
        {QStringLiteral("tree"), PageIcon::AccountTree},     {QStringLiteral("filter"), PageIcon::Filter},
        {QStringLiteral("chevron"), PageIcon::ChevronRight}, {QStringLiteral("check"), PageIcon::Check},
        {QStringLiteral("document"), PageIcon::Document},    {QStringLiteral("people"), PageIcon::Groups},
        {QStringLiteral("person"), PageIcon::Person},        {QStringLiteral("collection"), PageIcon::Diamond},
    };
    // Names in the table win over a bundled icon of the same name.
    if (const auto it = painted.constFind(name); it != painted.cend())
        return pageIconPixmap(*it, size, color, 2.0);
    return quenmoorIcons::pixmap(name, color, size, 2.0);
}

QLabel *icon(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(iconPixmap(name, size, color));
    label->setFixedSize(size, size);
    label->setScaledContents(true);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QPixmap avatar(const QString &imagePath, int size)
{
    // The path goes in last because arg() fills the lowest marker left in the text; a path holding
    // "%1" would otherwise swallow the size.
    const QString key = QStringLiteral("family-avatar:%1:%2").arg(size).arg(imagePath);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap result(size * 2, size * 2);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    // Inset by one pixel so the two-pixel outline, centred on this path, stays inside the pixmap:
    // for size 36 the circle spans 1 to 71 of 72.
    circle.addEllipse(QRectF(1, 1, size * 2 - 2, size * 2 - 2));
    QImage image;
    if (!imagePath.isEmpty() && QFileInfo::exists(imagePath)) {
        image = refused_photo::decode(imagePath, QSize(size * 2, size * 2), Qt::KeepAspectRatioByExpanding);
    }
    // The image is also null when the path is empty or the file is missing, and then the person
    // icon is drawn.
    if (!image.isNull()) {
        painter.setClipPath(circle);
        drawImageCover(painter, QRectF(0, 0, size * 2, size * 2), image);
        // Without this the clip would cut off the outer half of the outline drawn below.
        painter.setClipping(false);
    } else {
        painter.fillPath(circle, gold(0.14));
        // The icon takes half the pixmap's width and is centred: for size 36 it covers pixels 18
        // to 54 of 72.
        const int inner = size;
        painter.drawPixmap(QRect(size - inner / 2, size - inner / 2, inner, inner),
                           iconPixmap(QStringLiteral("person"), inner, gold()));
    }
    painter.setPen(QPen(gold(0.55), 2));
    painter.drawPath(circle);
    painter.end();
    // Set only after painting, because a painter opened on a pixmap with ratio 2 would double the
    // coordinates used above.
    result.setDevicePixelRatio(2.0);
    QPixmapCache::insert(key, result);
    return result;
}

QWidget *personRow(const QString &avatarPath, const QString &iconName, const QString &title, const QString &subtitle,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    auto *picture = new QLabel(row);
    // An icon name takes precedence, and the avatar path is then ignored.
    if (iconName.isEmpty()) {
        picture->setPixmap(avatar(avatarPath, 36));
    } else {
        QPixmap circle(72, 72);
        circle.fill(Qt::transparent);
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(gold(0.14));
        painter.setPen(QPen(gold(0.55), 2));
        painter.drawEllipse(QRectF(1, 1, 70, 70));
        painter.drawPixmap(QRect(18, 18, 36, 36), iconPixmap(iconName, 36, gold()));
        painter.end();
        circle.setDevicePixelRatio(2.0);
        picture->setPixmap(circle);
    }
    picture->setFixedSize(36, 36);
    layout->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(page_style::label(title, 15, 700, cream(), false, row));
    if (!subtitle.isEmpty())
        texts->addWidget(page_style::label(subtitle, 12, 400, QColor(quenmoor::kGreyBlue), false, row));
    // The stretch gives the texts all width left beside the picture.
    layout->addLayout(texts, 1);
    return row;
}

} // namespace family_tree_look
