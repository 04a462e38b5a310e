/*
 * Builds small widgets and dialogs for the pages that show people and faces. The factory functions
 * return new widgets without a parent, so the caller takes them over, usually by adding them to a
 * layout. Clicks go to callbacks connected with the widget itself as context, so a connection ends
 * when its widget is destroyed. Modal dialogs pass through runDialog, which consults one
 * replaceable runner shared by the whole process.
 */
#include "screens/people/people_widgets.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace people_widgets {

namespace {

// Holds the runner in a function-local static, so it is built on first use. It starts as an empty
// function, which runDialog reads as "use exec()".
DialogRunner &runner()
{
    static DialogRunner current;
    return current;
}

// Works on a copy, so the caller's colour keeps its own alpha. The alpha is a fraction from 0 to
// 1.
QString rgba(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(alpha);
    return css(c);
}

} // namespace

int runDialog(QDialog &dialog)
{
    return runner() ? runner()(dialog) : dialog.exec();
}

void setDialogRunnerForTesting(DialogRunner replacement)
{
    runner() = std::move(replacement);
}

QToolButton *iconButton(PageIcon icon, const QString &tooltip, int size)
{
    auto *button = new QToolButton;
    button->setIcon(pageIcon(icon, QColor(kCream)));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *statPill(PageIcon icon, const QString &text, const QColor &color, const std::function<void()> &onTap)
{
    auto *pill = new ClickableFrame;
    pill->setObjectName(QStringLiteral("statPill"));
    pill->setStyleSheet(QStringLiteral("#statPill { background: %1; border-radius: 12px; }").arg(rgba(color, 0.16)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, 16, color));
    row->addWidget(label(text, 13, 700, color, false));
    // An empty std::function throws when it is called, so a pill without onTap is left unconnected
    // and keeps the normal cursor.
    if (onTap) {
        pill->setCursor(Qt::PointingHandCursor);
        QObject::connect(pill, &ClickableFrame::clicked, pill, onTap);
    }
    return pill;
}

// Both callbacks are connected without a test for empty, so callers must pass callable ones.
// Removing has its own button outside the pill, so a click on it does not also trigger onTap.
QWidget *metadataPill(PageIcon icon, const QString &text, bool stored, bool verified,
                      const std::function<void()> &onTap, const std::function<void()> &onRemove)
{
    auto *box = new QWidget;
    auto *outer = new QHBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto *pill = new ClickableFrame;
    pill->setObjectName(QStringLiteral("metadataPill"));
    pill->setCursor(Qt::PointingHandCursor);
    pill->setStyleSheet(QStringLiteral("#metadataPill { background: #CC0B1B2A; border-radius: 10px; }"));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(5);
    row->addWidget(iconLabel(icon, 14, QColor(kIvory)));
    QLabel *value = label(text, 12, 500, QColor(kCream), false);
    // The explicit minimum overrides the text width that QLabel would otherwise ask for, so a long
    // location is cut off instead of widening the pill.
    value->setMinimumWidth(10);
    row->addWidget(value, 1);
    if (verified) {
        QLabel *mark = iconLabel(PageIcon::Check, 14, QColor(0x66BB6A));
        mark->setObjectName(QStringLiteral("verifiedMark"));
        row->addWidget(mark);
    }
    QObject::connect(pill, &ClickableFrame::clicked, pill, onTap);
    outer->addWidget(pill, 1);
    QToolButton *remove = iconButton(PageIcon::Clear, QStringLiteral("Remove saved metadata (not the photo)"), 14);
    remove->setEnabled(stored);
    QObject::connect(remove, &QToolButton::clicked, remove, onRemove);
    outer->addWidget(remove);
    return box;
}

QLabel *faceImage(const QString &path, QSize size, bool round, PageIcon fallback)
{
    auto *image = new QLabel;
    image->setFixedSize(size);
    image->setAlignment(Qt::AlignCenter);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > 0) {
        // The larger of the two ratios makes the image cover the target in both directions. A
        // 400x200 file for a 68x68 label gives max(0.17, 0.34) = 0.34 and is decoded at 136x68;
        // the extra width is cropped when it is drawn. Scaling in the reader avoids holding the
        // full-size picture. When the format reports no size, the file is decoded unscaled.
        const double scale = std::max(double(size.width()) / original.width(),
                                      double(size.height()) / original.height());
        reader.setScaledSize(
            QSize(std::max(1, int(original.width() * scale + 0.5)), std::max(1, int(original.height() * scale + 0.5))));
    }
    // An empty path and a failed read both end in a null image and so take the fallback icon.
    const QImage decoded = path.isEmpty() ? QImage() : reader.read();
    if (decoded.isNull()) {
        image->setPixmap(pageIconPixmap(fallback, std::min(size.width(), size.height()) / 2, QColor(kIvory)));
        image->setStyleSheet(
            QStringLiteral("background: #22FFFFFF; border-radius: %1px;").arg(round ? size.width() / 2 : 6));
        image->setObjectName(QStringLiteral("fallbackImage"));
        return image;
    }
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (round)
        clip.addEllipse(QRectF(QPointF(0, 0), size));
    else
        clip.addRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    // The clip must be set before drawing, since it is what gives the picture its round or 6-pixel
    // corners; the canvas outside it stays transparent.
    painter.setClipPath(clip);
    drawImageCover(painter, QRectF(QPointF(0, 0), size), decoded);
    painter.end();
    image->setPixmap(canvas);
    return image;
}

QDialog *framedDialog(QWidget *parent, const QString &title, int width, int height)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    // Closing only hides the dialog, so its fields can still be read afterwards. It is freed by
    // its parent or by the caller.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (width > 0)
        dialog->setFixedWidth(width);
    if (height > 0)
        dialog->setFixedHeight(height);
    return dialog;
}

void clearLayout(QLayout *layout)
{
    // takeAt hands the item over to this loop, which therefore has to delete it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        if (QWidget *widget = item->widget()) {
            // deleteLater waits for the event loop, so without hide() the old widgets would stay
            // visible beside their replacements.
            widget->hide();
            widget->deleteLater();
        }
        // For a nested layout the item is the layout itself, emptied just above. For a widget it
        // is only the wrapper, and the widget goes through deleteLater.
        delete item;
    }
}

bool confirm(QWidget *parent, const QString &title, const QString &text, const QString &action)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(440);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(label(title, 20, 700, QColor(kCream)));
    QLabel *body = label(text, 14, 400, QColor(kIvory));
    body->setObjectName(QStringLiteral("confirmText"));
    layout->addWidget(body);
    QPushButton *cancel = face_pages::secondaryButton(QStringLiteral("Cancel"));
    QPushButton *accept = face_pages::primaryButton(action);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, accept));
    // Escape and the window's close button reject the dialog, so they count as Cancel. The dialog
    // lives on the stack and takes its child widgets with it on return.
    return runDialog(dialog) == QDialog::Accepted;
}

} // namespace people_widgets
