// The page of one Google Drive match in the exact duplicate review: the local copies with
// their source, recommendation, removal box and keep button, the protected Drive file and
// Review Cleanup.

#include "screens/duplicates/photo_exact_review_dialog.h"

#include "screens/common/elided_text.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
const QColor kGreen(0x66, 0xBB, 0x6A);
const QColor kSky(0x64, 0xB5, 0xF6);
// The tile and the cropped picture share these sizes and the radius, so a picture covers its tile
// and their corners match.
constexpr int kPreviewWidth = 116;
constexpr int kPreviewHeight = 112;
constexpr int kPreviewRadius = 8;

enum class DriveIcon { Verified, Cloud, OpenInNew, CheckCircle, Circle };

// The few icons of this page, drawn on a 24 by 24 grid.
QPixmap driveIcon(DriveIcon icon, int size, const QColor &color)
{
    // Icons are drawn at twice their logical size to stay sharp on dense screens. Size 18 gives a
    // 36 by 36 pixel map that still lays out as 18 by 18.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the requested size, pen widths included: at size 36 the factor is
    // 1.5, so the 2.0 pen draws 3 units wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case DriveIcon::Verified: {
        QPainterPath badge;
        // Sixteen points, 22.5 degrees apart, alternate between radius 10.0 and 8.2, which gives a
        // badge with eight tips. Point 0 lies at (22, 12), and point 4 at (12, 22), below the
        // centre because y grows downwards.
        for (int i = 0; i < 16; ++i) {
            const qreal angle = i * M_PI / 8;
            const qreal radius = (i % 2) ? 8.2 : 10.0;
            const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
            if (i == 0)
                badge.moveTo(point);
            else
                badge.lineTo(point);
        }
        badge.closeSubpath();
        p.setBrush(color);
        p.drawPath(badge);
        // The tick is drawn in a dark colour so that it stands out on the filled badge. The brush
        // can stay set, since a polyline is never filled.
        p.setPen(QPen(QColor(0x06, 0x17, 0x25), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(8, 12.3), QPointF(10.8, 15), QPointF(16, 9.3)});
        break;
    }
    case DriveIcon::Cloud: {
        QPainterPath cloud;
        // Qt measures arc angles counter-clockwise from three o'clock, so the negative sweeps run
        // clockwise: from (6, 18) round the left lobe to (6, 10), over the top, then down the
        // right lobe to (18, 18). arcTo() joins the arcs with straight lines, and closing the path
        // draws the flat base.
        cloud.moveTo(7, 18);
        cloud.arcTo(QRectF(2, 10, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6, 5, 11, 11), 160, -150);
        cloud.arcTo(QRectF(14, 10, 8, 8), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        break;
    }
    case DriveIcon::OpenInNew:
        // The box outline stops short at its top right corner, leaving room for the arrow drawn
        // next.
        p.drawPolyline(QPolygonF{QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19), QPointF(19, 13)});
        p.drawLine(QPointF(12, 12), QPointF(19, 5));
        p.drawPolyline(QPolygonF{QPointF(14, 5), QPointF(19, 5), QPointF(19, 10)});
        break;
    case DriveIcon::CheckCircle:
        // Without a pen the disc keeps its exact radius of 9.5; the pen comes back only for the
        // tick.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setPen(QPen(QColor(0x06, 0x17, 0x25), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(7.5, 12.3), QPointF(10.6, 15.3), QPointF(16.5, 9)});
        break;
    case DriveIcon::Circle:
        // Radius 8.5 plus half of the 2.0 pen reaches 9.5, the same outer edge as the CheckCircle
        // disc, so the keep button's icon does not change size between its two states.
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        break;
    }
    return pixmap;
}

QLabel *driveIconLabel(DriveIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(driveIcon(icon, size, color));
    // The size is in logical units, which matches the pixmap because its pixel ratio is already
    // set.
    label->setFixedSize(size, size);
    return label;
}

// A rounded tile on the theme's highest surface colour.
QLabel *previewTile(QWidget *parent)
{
    // The fixed size keeps the row's layout steady whatever the tile ends up showing: a picture or
    // one of the smaller icons, which are centred.
    auto *tile = new QLabel(parent);
    tile->setObjectName(QStringLiteral("exactCloudPreview"));
    tile->setFixedSize(kPreviewWidth, kPreviewHeight);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("#exactCloudPreview { background: %1; border-radius: %2px; }")
                            .arg(QuenmoorTheme::dark().colors().surfaceContainerHighest.name())
                            .arg(kPreviewRadius));
    return tile;
}

// The tile's style sheet rounds only its background, not a pixmap set on the label, so the corners
// are cut here by painting the crop through a rounded clip path. The area outside the path stays
// transparent.
QPixmap roundedCrop(const QImage &image)
{
    const QPixmap fill = exact_review_view::cropped(image, kPreviewWidth, kPreviewHeight);
    QPixmap rounded(fill.size());
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), kPreviewRadius, kPreviewRadius);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, fill);
    return rounded;
}

} // namespace

// Returns the tile at once, in one of three ways: an empty path shows the cloud icon, a usable
// image shows its rounded crop, and a null image shows the unsupported icon with a tooltip. The
// tile stays blank for as long as decoded() has given no result.
QWidget *ExactDuplicatesDialog::cloudPreview(const QString &path, QWidget *parent)
{
    QLabel *tile = previewTile(parent);
    if (path.isEmpty()) {
        tile->setPixmap(driveIcon(DriveIcon::Cloud, 36, kSky));
        return tile;
    }
    // Holds the bare tile pointer, so it must not run after the tile is destroyed; the tile is
    // passed to decoded() together with it.
    const auto show = [tile](const QImage &image) {
        if (!image.isNull()) {
            tile->setPixmap(roundedCrop(image));
            return;
        }
        tile->setPixmap(pageIconPixmap(PageIcon::ImageNotSupported, 32, kGrey, 2.0));
        tile->setToolTip(
            page_style::plainToolTip(QStringLiteral("Preview unavailable. The indexed file is not changed.")));
    };
    // A returned pointer means the result is here already and is shown directly. The image it
    // points to can still be null, which show turns into the unavailable icon.
    if (const QImage *image = decoded(path, tile, show))
        show(*image);
    return tile;
}

// Builds the row for one local copy. The index must be valid for view.copies, because at() does
// not tolerate a bad one, while a recommendation absent for that index simply comes out as an
// empty text. Widgets take their state once, while being built, and user actions go to m_state.
QWidget *ExactDuplicatesDialog::cloudCopyRow(const ExactDuplicatesDialogState::CloudMatchView &view, int index,
                                             QWidget *parent)
{
    const CofraPhoto &photo = view.copies.at(index);
    const QString path = photo.filePath;
    // With no keeper chosen this is false for every copy, so each row offers "Keep This Instead".
    const bool keeper = view.keeper && *view.keeper == path;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("exactCloudCopy"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(cloudPreview(path, row), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(page_style::label(duplicate_source_location::name(path), 14, QFont::Bold, kIvory, false, row));
    texts->addWidget(new ElidedLabel(duplicate_source_location::kind(path) + QStringLiteral(" • ")
                                         + duplicate_source_location::parent(path),
                                     12, QFont::Normal, kGrey, 2, row));
    // The colour depends on the wording: a text that begins with "Suggested keeper" is green and
    // any other is gold. Rewording that prefix where the recommendations are made would turn the
    // line gold without an error.
    const QString recommendation = view.recommendations.value(index);
    auto *advice = new ElidedLabel(recommendation, 12, QFont::Normal,
                                   recommendation.startsWith(QLatin1String("Suggested keeper")) ? kGreen : kGold, 2,
                                   row);
    advice->setObjectName(QStringLiteral("exactCloudRecommendation"));
    texts->addWidget(advice);
    // Without a stored name the last part of the path is used, so "/photos/a.jpg" shows "a.jpg".
    // The tooltip carries the full path, since the label may be cut short.
    auto *name = new ElidedLabel(photo.fileName.isEmpty() ? QFileInfo(path).fileName() : photo.fileName, 12,
                                 QFont::Normal, kGrey, 1, row);
    name->setToolTip(page_style::plainToolTip(path));
    texts->addWidget(name);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    auto *controls = new QVBoxLayout;
    controls->setSpacing(8);
    auto *remove = new QCheckBox(QStringLiteral("Remove"), row);
    remove->setObjectName(QStringLiteral("exactCloudRemove"));
    // Set before the connection is made, and clicked fires only on a user's action, so restoring a
    // saved selection does not report it back to m_state.
    remove->setChecked(m_state->selectedPaths().contains(path));
    remove->setEnabled(m_state->cloudCopyBoxEnabled());
    // Captures copies of the view and the path, because the references this method received need
    // not live as long as the check box.
    connect(remove, &QCheckBox::clicked, this,
            [this, view, path](bool checked) { m_state->setCloudCopySelected(view, path, checked); });
    controls->addWidget(remove, 0, Qt::AlignRight);
    // The keeper's button stays clickable; pressing it just sends the same key and path again.
    auto *keep = new QPushButton(keeper ? QStringLiteral("KEEP • Your choice") : QStringLiteral("Keep This Instead"),
                                 row);
    keep->setObjectName(QStringLiteral("exactCloudKeep"));
    keep->setIcon(QIcon(driveIcon(keeper ? DriveIcon::CheckCircle : DriveIcon::Circle, 18, keeper ? kGreen : kIvory)));
    // The one argument fills both %1 markers, for the text and the border. Other rows keep the
    // style they inherit.
    if (keeper)
        keep->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; }").arg(kGreen.name()));
    // While a cloud cleanup runs, the keeper cannot be switched from this row.
    keep->setEnabled(!m_state->cloudCleanupRunning());
    connect(keep, &QPushButton::clicked, this, [this, key = view.key, path] { m_state->chooseCloudKeeper(key, path); });
    controls->addWidget(keep, 0, Qt::AlignRight);
    controls->addStretch(1);
    layout->addLayout(controls);
    return row;
}

// Builds the page from top to bottom out of one view value: the header, the box with the local
// copies and the Drive file, then the advice line with the cleanup button. Nothing built here
// follows later changes of the state, so a new choice shows only when the page is built again from
// a fresh view.
QWidget *ExactDuplicatesDialog::cloudMatchView(const ExactDuplicatesDialogState::CloudMatchView &view, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("exactCloudMatch"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(driveIconLabel(DriveIcon::Verified, 26, kGreen, page));
    QLabel *title = page_style::label(view.match.cloudName, 17, QFont::Bold, kIvory, false, page);
    title->setObjectName(QStringLiteral("exactCloudName"));
    // The name comes from Drive and could contain characters that look like markup; plain text
    // makes the label show them literally.
    title->setTextFormat(Qt::PlainText);
    header->addWidget(title, 1);
    QLabel *count = page_style::label(view.header, 14, QFont::DemiBold, kGreen, false, page);
    count->setObjectName(QStringLiteral("exactCloudHeader"));
    header->addWidget(count);
    column->addLayout(header);

    QFrame *box = page_style::card(page, 9);
    box->setObjectName(QStringLiteral("exactCloudBox"));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 12, 14, 12);
    rows->setSpacing(10);
    // Passes the index rather than the copy, so that the row can also look up the matching
    // recommendation. With no copies the loop adds nothing, and the divider and the Drive part
    // still appear.
    for (int i = 0; i < view.copies.size(); ++i)
        rows->addWidget(cloudCopyRow(view, i, box));
    auto *divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(201,162,74,0.25);"));
    rows->addWidget(divider);

    auto *drive = new QHBoxLayout;
    drive->setSpacing(14);
    // The Drive file is pictured by the first local copy, so no download is needed for it. The
    // emptiness check comes first because first() needs at least one element; without copies, the
    // empty path selects the cloud icon.
    drive->addWidget(cloudPreview(view.copies.isEmpty() ? QString() : view.copies.first().filePath, box), 0,
                     Qt::AlignTop);
    auto *driveTexts = new QVBoxLayout;
    driveTexts->setSpacing(4);
    driveTexts->addWidget(
        page_style::label(QStringLiteral("DIRECT CLOUD • Google Drive"), 14, QFont::Bold, kSky, false, box));
    driveTexts->addWidget(page_style::label(QStringLiteral("Protected original • not eligible for local cleanup"), 12,
                                            QFont::Normal, kGrey, true, box));
    driveTexts->addStretch(1);
    drive->addLayout(driveTexts, 1);
    auto *open = new QPushButton(QStringLiteral("Open"), box);
    open->setObjectName(QStringLiteral("exactCloudOpen"));
    open->setProperty("buttonStyle", QStringLiteral("text"));
    open->setIcon(QIcon(driveIcon(DriveIcon::OpenInNew, 18, kGold)));
    open->setToolTip(page_style::plainToolTip(view.match.webUrl));
    // Copies just the link, the only part of the view this button needs after the method returns.
    connect(open, &QPushButton::clicked, this, [this, link = view.match.webUrl] { m_state->openCloudFile(link); });
    drive->addWidget(open, 0, Qt::AlignTop);
    rows->addLayout(drive);
    column->addWidget(box);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto *advice = new ElidedLabel(view.bottomText, 13, QFont::DemiBold, view.keeper ? kGreen : kIvory, 2, page);
    advice->setObjectName(QStringLiteral("exactCloudKeeperLine"));
    bottom->addWidget(advice, 1, Qt::AlignVCenter);
    auto *cleanup = new QPushButton(QStringLiteral("Review Cleanup"), page);
    cleanup->setObjectName(QStringLiteral("exactCloudCleanup"));
    cleanup->setProperty("buttonStyle", QStringLiteral("filled"));
    cleanup->setEnabled(view.cleanupEnabled);
    // The icon's colour is fixed here from the same flag as the button, so enabling the button
    // later without a rebuild would leave it grey.
    cleanup->setIcon(pageIcon(PageIcon::Delete, view.cleanupEnabled ? QColor::fromRgba(quenmoor::kCream) : kGrey));
    // Works on its own copy of the view, so the cleanup is asked for with exactly the copies and
    // keeper this page shows. The enabled flag and the keeper are separate fields, so the keeper
    // is checked before it is dereferenced; without one the click does nothing.
    connect(cleanup, &QPushButton::clicked, this, [this, view] {
        if (view.keeper)
            m_state->confirmCloudCleanup(view.copies, *view.keeper);
    });
    bottom->addWidget(cleanup);
    column->addLayout(bottom);
    return page;
}
