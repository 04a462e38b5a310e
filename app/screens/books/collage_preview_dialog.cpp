/*
 * Shows a saved collage page in a modal dialog, scaled to the book's page shape and centred in a
 * fixed area. The page size is worked out first, then the preview is placed by hand and given the
 * page, which starts its loading.
 */
#include "screens/books/collage_preview_dialog.h"

#include "screens/books/collage_page_preview.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double kAreaWidth = 820;
constexpr double kAreaHeight = 680;

} // namespace

QSizeF SavedCollagePreviewDialog::pageSize(const QString &bookOrientation)
{
    // The area's ratio is 820 / 680, about 1.21. A portrait page (0.77) is narrower, so height
    // limits it: about 525 by 680. A landscape page (1.29) is wider, so width limits it: 820 by
    // about 634.
    const double ratio = bookOrientation == QLatin1String("portrait") ? 8.5 / 11 : 11 / 8.5;
    if (kAreaWidth / kAreaHeight > ratio)
        return {kAreaHeight * ratio, kAreaHeight};
    return {kAreaWidth, kAreaWidth / ratio};
}

SavedCollagePreviewDialog::SavedCollagePreviewDialog(const collage_page::CollagePageData &page, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("savedCollagePreviewDialog"));
    setWindowTitle(QStringLiteral("Collage Preview"));
    setModal(true);

    auto *area = new QWidget(this);
    area->setFixedSize(int(kAreaWidth), int(kAreaHeight));
    m_preview = new CollagePagePreview(area);
    const QSizeF size = pageSize(page.bookOrientation);
    m_preview->setGeometry(
        QRectF(QPointF((kAreaWidth - size.width()) / 2, (kAreaHeight - size.height()) / 2), size).toRect());
    m_preview->setPage(page);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("collagePreviewClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(area);
    layout->addLayout(actions);
}
