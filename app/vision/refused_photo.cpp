/*
 * Loads a photo for display and paints a substitute picture when the decode plan turns the photo
 * down. The decode function opens the file, asks vision::planDecode for a verdict, and then
 * returns a null image, the placeholder or the result of vision::decodePhoto. The placeholder
 * takes its size from the caller's bound and its wording from the plan's reason. No state is kept
 * between calls.
 */
#include "vision/refused_photo.h"

#include "vision/image_decoding.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace refused_photo {

namespace {

constexpr QSize kDefaultSize(480, 360);
// The application's panel, title, secondary text and gold colours: the placeholder sits
// among the screens' own picture placeholders.
constexpr QRgb kPanel = 0xFF0B2742;
constexpr QRgb kTitleText = 0xFFF3E9D1;
constexpr QRgb kSecondaryText = 0xFFB7C2C9;
constexpr QRgb kGold = 0xFFC9A65A;
// A width bound leaves the height open (vision::widthBound); anything this tall is one.
constexpr int kOpenHeight = 1 << 20;

// A bound of 400 by 1 << 20 gives 400 by 300, one of 400 by 200 stays as it is, and a default
// QSize gives 480 by 360.
QSize placeholderSize(const QSize &bound)
{
    if (!bound.isValid() || bound.isEmpty())
        return kDefaultSize;
    // Passed on unchanged, an open height would ask for an image a million rows tall. The lower
    // limit matters at width 1, where 1 * 3 / 4 is 0.
    if (bound.height() >= kOpenHeight)
        return QSize(bound.width(), std::max(1, bound.width() * 3 / 4));
    return bound;
}

} // namespace

QString title()
{
    return QStringLiteral("Photo not shown");
}

QString message(const QString &reason)
{
    const QString why = reason.trimmed();
    if (why.isEmpty())
        return QStringLiteral("This photo is not shown: the program does not decode it safely.");
    return QStringLiteral("This photo is not shown: %1").arg(why);
}

QImage placeholder(const QSize &requested, const QString &reason)
{
    // An empty size would make a null image, which QPainter cannot draw on.
    const QSize size = requested.isValid() && !requested.isEmpty() ? requested : kDefaultSize;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kPanel));

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(size.width(), size.height());
    const QColor line = QColor::fromRgba(kSecondaryText);

    // A picture frame with a slash through it, centred in the upper part.
    const qreal frame = std::max<qreal>(8.0, side * 0.28);
    // Below 120 by 90 there is no text, so the frame moves from 40% of the height to the middle.
    const bool withText = size.width() >= 120 && size.height() >= 90;
    const qreal cy = withText ? size.height() * 0.40 : size.height() / 2.0;
    const QRectF box(size.width() / 2.0 - frame / 2.0, cy - frame * 0.38, frame, frame * 0.76);
    QPen pen(line, std::max<qreal>(1.0, side / 60.0));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, frame * 0.08, frame * 0.08);
    QPainterPath hills;
    hills.moveTo(box.left() + box.width() * 0.12, box.bottom() - box.height() * 0.18);
    hills.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.45);
    hills.lineTo(box.left() + box.width() * 0.60, box.bottom() - box.height() * 0.32);
    hills.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.58);
    hills.lineTo(box.right() - box.width() * 0.10, box.bottom() - box.height() * 0.18);
    p.drawPath(hills);
    QPen slash(QColor::fromRgba(kGold), pen.widthF() * 1.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(slash);
    p.drawLine(QPointF(box.left() - frame * 0.08, box.bottom() + frame * 0.08),
               QPointF(box.right() + frame * 0.08, box.top() - frame * 0.08));

    if (withText) {
        QFont font;
        // A 480 pixel width gives 34, held to 22; a 120 pixel width gives 8, raised to 10.
        font.setPixelSize(std::clamp(size.width() / 14, 10, 22));
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor::fromRgba(kTitleText));
        const qreal top = box.bottom() + frame * 0.22;
        const QRectF titleRect(8, top, size.width() - 16, font.pixelSize() * 1.5);
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, title());
        const QString why = reason.trimmed();
        if (!why.isEmpty() && size.width() >= 220) {
            QFont small;
            small.setPixelSize(std::clamp(size.width() / 26, 10, 15));
            p.setFont(small);
            p.setPen(line);
            // Starts 2 pixels under the title and ends 6 above the lower edge; long reasons wrap
            // within it.
            const QRectF reasonRect(12, titleRect.bottom() + 2, size.width() - 24,
                                    size.height() - titleRect.bottom() - 8);
            p.drawText(reasonRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, why);
        }
    }
    // The painter must let go of the image before it is returned, since its destructor would run
    // only afterwards.
    p.end();
    return image;
}

QImage decode(const QString &path, const QSize &bound, Qt::AspectRatioMode mode, QString *refusal)
{
    // Cleared before the first return, so a reason left from an earlier call cannot pass for a
    // refusal of this file.
    if (refusal)
        refusal->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const vision::DecodePlan plan = vision::planDecode(file, bound, mode);
    if (plan.refusal) {
        if (refusal)
            *refusal = *plan.refusal;
        return placeholder(placeholderSize(bound), *plan.refusal);
    }
    return vision::decodePhoto(file, bound, nullptr, mode);
}

} // namespace refused_photo
