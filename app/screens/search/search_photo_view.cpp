/*
 * Shows one photo on a dark page under a bar with its file name. The constructor builds the bar
 * and starts decoding in the background; the result lands in m_image and m_loaded, and
 * paintEvent() draws from these two. The back button and Escape both emit closed(), and removing
 * the view is left to whoever listens.
 */
#include "screens/search/search_photo_view.h"

#include "core/async.h"
#include "screens/common/page_style.h"
#include "screens/search/photo_grid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace page_style;

namespace {

constexpr int kBarHeight = 56;
constexpr int kDecodeWidth = 2400;

} // namespace

SearchPhotoView::SearchPhotoView(const QList<CofraPhoto> &photos, int index, QWidget *parent)
    : QWidget(parent), m_photo(photos.value(std::clamp(index, 0, int(photos.size()) - 1)))
{
    setObjectName(QStringLiteral("searchPhotoView"));
    // Without a focus policy the view could not take keyboard focus, and Escape would not reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("photoViewBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QFrame#photoViewBar { background: %1; border: none; }")
                           .arg(css(quenmoor::withOpacity(quenmoor::kInputFill, 242 / 255.0))));
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 16, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("photoViewBack"));
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setIconSize(QSize(20, 20));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, &SearchPhotoView::closed);
    row->addWidget(back);
    row->addWidget(label(m_photo.fileName, 18, 700, QColor(kCream), false, bar), 1);
    column->addWidget(bar);
    // Keeps the bar at the top; the photo is no child widget but is painted in the space this
    // stretch leaves.
    column->addStretch(1);

    // The background work captures this copy, so it does not touch the view.
    const QString path = m_photo.filePath;
    async::run(
        this, [path] { return decodeImageAtWidth(path, kDecodeWidth); },
        [this](QImage image) {
            m_image = std::move(image);
            m_loaded = true;
            update();
        },
        [this](const std::exception_ptr &) {
            // m_image stays null, so a failed decode ends as the broken icon.
            m_loaded = true;
            update();
        });
}

void SearchPhotoView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closed();
        return;
    }
    // Other keys go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

void SearchPhotoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xF2050E17));
    const QRectF area = QRectF(rect()).adjusted(24, kBarHeight + 24, -24, -24);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = m_image.size();
        size.scale(area.size(), Qt::KeepAspectRatio);
        // A 600 x 400 image in a 1200 x 800 area first scales to 1200 x 800, then falls back to
        // 600 x 400. Comparing widths is enough because the aspect ratio is kept.
        if (size.width() > m_image.width())
            size = m_image.size(); // never enlarged
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.drawImage(target, m_image);
    } else if (m_loaded) {
        const QPixmap broken = pageIconPixmap(PageIcon::BrokenImage, 48, gold(), devicePixelRatioF());
        p.drawPixmap(QPointF(area.center().x() - 24, area.center().y() - 24), broken);
    }
}
