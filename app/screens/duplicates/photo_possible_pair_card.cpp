/*
 * Draws a card that sets two possibly identical photos side by side and reports the user's
 * decisions through callbacks. The card works out source names and the recommended side, then
 * gives each panel its photo, its record and its share of the actions. Panels do not decide the
 * selection: a click is reported outward, and setSelection() on the card brings the outcome back
 * to both sides, each of which fades to its new look. Previews are asked for while painting and
 * come from one shared PossibleDuplicatePreviews, which decodes in the background and signals when
 * a path is ready.
 */
#include "screens/duplicates/photo_possible_pair_card.h"

#include "core/async.h"
#include "screens/common/elided_text.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "theme/quenmoor_icons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
constexpr int kPreviewHeight = 170;
// Counted in kilobytes to match the cost given to each picture: 96 * 1024 = 98304 KB, or 96 MB.
constexpr int kPreviewCacheKilobytes = 96 * 1024;

// Blends each channel, alpha included, in a straight line: t = 0 gives from, t = 1 gives to, and a
// channel going from 0.2 to 0.6 stands at 0.3 when t is 0.25.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor result;
    result.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
                   lerp(from.alphaF(), to.alphaF()));
    return result;
}

// The preview of one file: the picture scaled to fit without cropping, or an
// image-not-supported icon when the file cannot be shown.
class PreviewBox final : public QWidget {
public:
    // Keeps a reference to the previews, which must therefore outlive the box.
    PreviewBox(const QString &path, PossibleDuplicatePreviews &previews, QWidget *parent)
        : QWidget(parent), m_path(path), m_previews(previews)
    {
        setObjectName(QStringLiteral("possiblePreview"));
        // The height is the same with and without a picture, so the card does not jump when a
        // decode lands.
        setFixedHeight(kPreviewHeight);
        setMinimumWidth(120);
        // ready is sent for every path to every box, so each box repaints only for its own.
        connect(&previews, &PossibleDuplicatePreviews::ready, this, [this](const QString &ready) {
            if (ready == m_path)
                update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(clip, QColor(255, 255, 255, 13));
        QImage image;
        // Asking from the paint event means a file is decoded only once its box is really drawn.
        // It also recovers from eviction: if the cache has dropped the picture, the next paint
        // gets Pending, starts a new decode and is repainted by ready.
        switch (m_previews.image(m_path, image)) {
        case PossibleDuplicatePreviews::Status::Ready: {
            // The smaller scale factor wins. A 400 by 300 picture in a 340 by 170 box becomes 226
            // by 170 and starts (340 - 226) / 2 = 57 pixels from the left.
            const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            // Without the clip, a picture that reaches the edges would paint over the rounded
            // corners.
            painter.setClipPath(clip);
            painter.drawImage(target, image);
            break;
        }
        case PossibleDuplicatePreviews::Status::Broken: {
            // Rendered for the screen's pixel ratio, while the position is worked out with the
            // logical size of 40.
            const QPixmap icon = pageIconPixmap(PageIcon::ImageNotSupported, 40, kGrey, devicePixelRatioF());
            painter.drawPixmap(QPoint((width() - 40) / 2, (height() - 40) / 2), icon);
            break;
        }
        // Only the background is drawn; ready triggers the next paint.
        case PossibleDuplicatePreviews::Status::Pending:
            break;
        }
    }

private:
    QString m_path;
    PossibleDuplicatePreviews &m_previews;
};

QWidget *chip(const QPixmap &icon, const QString &text, const QColor &colour, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("possibleChip"));
    frame->setProperty("text", text);
    // The inner string is completed before it enters the outer one, so their markers do not mix.
    // For the colour (0xEF, 0x9A, 0x9A) the border is #ef9a9a and the background
    // rgba(239,154,154,0.16).
    frame->setStyleSheet(
        QStringLiteral("#possibleChip { border: 1px solid %1; border-radius: 10px; background: %2; }")
            .arg(colour.name(),
                 QStringLiteral("rgba(%1,%2,%3,0.16)").arg(colour.red()).arg(colour.green()).arg(colour.blue())));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(7, 2, 8, 2);
    layout->setSpacing(4);
    auto *iconLabel = new QLabel(frame);
    iconLabel->setObjectName(QStringLiteral("possibleChipIcon"));
    iconLabel->setPixmap(icon);
    iconLabel->setFixedSize(14, 14);
    iconLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(iconLabel);
    layout->addWidget(page_style::label(text, 11, QFont::Bold, colour, false, frame));
    return frame;
}

// Renders the icon in the chip's own colour and at the parent's pixel ratio, so the parent must
// not be null.
QWidget *chip(PageIcon icon, const QString &text, const QColor &colour, QWidget *parent)
{
    return chip(pageIconPixmap(icon, 14, colour, parent->devicePixelRatioF()), text, colour, parent);
}

QWidget *chip(const QString &svgName, const QString &text, const QColor &colour, QWidget *parent)
{
    return chip(quenmoorIcons::pixmap(svgName, colour, 14, parent->devicePixelRatioF()), text, colour, parent);
}

// Plain text matters here because the values include folder names, which could otherwise be read
// as markup.
QLabel *selectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---- Previews -------------------------------------------------------------------------

PossibleDuplicatePreviews::PossibleDuplicatePreviews(QObject *parent) : QObject(parent)
{
    m_images.setMaxCost(kPreviewCacheKilobytes);
}

// Answers at once and does not wait for a file. An unknown path starts a decode and gives Pending,
// leaving out untouched; ready(path) then tells the caller to ask again.
PossibleDuplicatePreviews::Status PossibleDuplicatePreviews::image(const QString &path, QImage &out)
{
    // A path that failed once stays broken for the life of this object, which keeps repaints from
    // decoding it over and over.
    if (m_broken.contains(path))
        return Status::Broken;
    if (const QImage *cached = m_images.object(path)) {
        // Copied out instead of returning the pointer, because the cache may delete its entry on a
        // later insert. QImage shares its pixels, so the copy is cheap.
        out = *cached;
        return Status::Ready;
    }
    // Several paints, or two boxes with the same path, can ask while the file is being decoded;
    // they share a single run.
    if (!m_decoding.contains(path)) {
        m_decoding.insert(path);
        async::run(
            this, [path] { return PhotoThumbnailCache::decode(path, kDecodeWidth); },
            [this, path](QImage decoded) {
                m_decoding.remove(path);
                if (decoded.isNull()) {
                    m_broken.insert(path);
                } else {
                    // Worked out before the image is moved away, as it would be empty afterwards.
                    // A 400 by 300 picture with 4 bytes a pixel has 480000 bytes and costs 468;
                    // the lower limit of 1 keeps tiny pictures from counting as free.
                    const int cost = std::max(1, int(decoded.sizeInBytes() / 1024));
                    // QCache takes ownership of the new image and deletes it on eviction.
                    m_images.insert(path, new QImage(std::move(decoded)), cost);
                }
                // Sent after the tables are updated, so a listener that calls image() straight
                // away sees the result.
                emit ready(path);
            },
            [this, path](const std::exception_ptr &) {
                // An exception ends the same way as a null picture, so the box shows the icon
                // instead of waiting for good.
                m_decoding.remove(path);
                m_broken.insert(path);
                emit ready(path);
            });
    }
    return Status::Pending;
}

// ---- One side -------------------------------------------------------------------------

PossibleDuplicatePhotoPanel::PossibleDuplicatePhotoPanel(const QString &side, const CofraPhoto &photo,
                                                         const QString &sourceName,
                                                         const PhotoCatalogMetadata *metadata, bool recommendedKeep,
                                                         bool recommendedRemove, PossibleDuplicatePreviews &previews,
                                                         Actions actions, QWidget *parent)
    : QFrame(parent), m_side(side), m_recommendedKeep(recommendedKeep), m_recommendedRemove(recommendedRemove)
{
    // Any side text other than "LEFT" gets the right panel's name.
    setObjectName(side == QLatin1String("LEFT") ? QStringLiteral("possibleLeftPanel")
                                                : QStringLiteral("possibleRightPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(page_style::label(side, 14, QFont::Black, kIvory, false, this));
    header->addStretch(1);
    // Left empty here; updateChips() fills it from the setSelection() call at the end.
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(6);
    header->addLayout(m_chips);
    column->addLayout(header);

    column->addWidget(new PreviewBox(photo.filePath, previews, this));

    auto *name = new ElidedLabel(photo.fileName, 14, QFont::Bold, kIvory, 2, this);
    name->setObjectName(QStringLiteral("possibleFileName"));
    name->setToolTip(page_style::plainToolTip(photo.filePath));
    column->addWidget(name);

    auto *details = new QGridLayout;
    details->setHorizontalSpacing(8);
    details->setVerticalSpacing(1);
    details->setColumnMinimumWidth(0, 78);
    details->setColumnStretch(1, 1);
    // metadata is null for a photo without a catalog record. The date then counts as empty, which
    // also keeps its row from being bold.
    const QString taken = metadata ? metadata->dateTakenEvidence.text() : QString();
    const struct {
        const char *label;
        QString value;
        bool emphasize;
    } rows[] = {
        {"Source", sourceName, true},
        {"Folder", possible_review::folderOf(photo.filePath), false},
        {"Size", possible_review::formatBytes(photo.fileSize), false},
        {"Type", possible_review::typeOf(photo), false},
        {"Modified", possible_review::formatModified(photo.modifiedMilliseconds), false},
        {"Date Taken", metadata ? possible_review::displayDateTaken(taken) : possible_review::displayDateTaken({}),
         !taken.trimmed().isEmpty()},
        {"Metadata", possible_review::metadataSummary(metadata), false},
    };
    int line = 0;
    for (const auto &row : rows) {
        QLabel *label = page_style::label(QString::fromLatin1(row.label), 12, QFont::Normal, kGrey, false, this);
        label->setFixedWidth(78);
        details->addWidget(label, line, 0, Qt::AlignTop);
        QLabel *value = selectable(page_style::label(row.value, 12, row.emphasize ? QFont::Bold : QFont::Normal,
                                                     row.emphasize ? kIvory : QColor(0xD6, 0xDE, 0xE4), true, this));
        // Spaces are dropped from the label, so "Date Taken" gives possibleDetailDateTaken.
        value->setObjectName(QStringLiteral("possibleDetail") + QString::fromLatin1(row.label).remove(u' '));
        details->addWidget(value, line, 1);
        ++line;
    }
    column->addLayout(details);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_check = new QCheckBox(QStringLiteral("Remove"), this);
    m_check->setObjectName(QStringLiteral("possibleRemoveCheck"));
    // clicked is not emitted by setChecked(), so setSelection() can update the box without
    // reporting a choice the user did not make. The callback is copied, since actions ends with
    // the constructor, and may be empty.
    connect(m_check, &QCheckBox::clicked, this, [select = actions.selectedChanged](bool checked) {
        if (select)
            select(checked);
    });
    buttons->addWidget(m_check);
    buttons->addStretch(1);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
    auto *merge = new QPushButton(pageIcon(PageIcon::Layers, kGold), QStringLiteral("Merge && Keep This"), this);
    merge->setObjectName(QStringLiteral("possibleMergeKeep"));
    merge->setStyleSheet(QStringLiteral("QPushButton { background: rgba(201,162,74,0.18); }"));
    connect(merge, &QPushButton::clicked, this, [run = actions.mergeKeep] {
        if (run)
            run();
    });
    buttons->addWidget(merge);
    auto *remove = new QPushButton(pageIcon(PageIcon::Delete, kIvory), QStringLiteral("Remove This Copy"), this);
    remove->setObjectName(QStringLiteral("possibleRemoveCopy"));
    connect(remove, &QPushButton::clicked, this, [run = actions.remove] {
        if (run)
            run();
    });
    buttons->addWidget(remove);
    column->addLayout(buttons);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(160);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The animation only moves m_progress from 0 to 1; paintEvent() mixes the old and new look
    // from it.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    // Has to stay last, because it uses the check box, the chip row and the animation created
    // above.
    setSelection(false, false);
}

// Needs the other side's choice as well as its own, because panelLook() builds the colours and
// chips from both.
void PossibleDuplicatePhotoPanel::setSelection(bool selected, bool otherSelected)
{
    // An unchanged selection neither restarts the fade nor rebuilds the chips.
    if (m_initialised && selected == m_selected && otherSelected == m_otherSelected)
        return;
    m_selected = selected;
    m_otherSelected = otherSelected;
    const possible_review::PanelLook next = possible_review::panelLook(selected, otherSelected, m_recommendedKeep,
                                                                       m_recommendedRemove,
                                                                       QuenmoorTheme::dark().colors().outlineVariant);
    m_check->setChecked(selected);
    if (m_initialised) {
        // Fade from what is drawn now.
        possible_review::PanelLook drawn = m_look;
        // A change may arrive in the middle of a fade. The colours on screen at that moment become
        // the new starting point: interrupted at 0.25 on the way from 0.2 to 0.6, a channel starts
        // the next fade at 0.3 and does not jump.
        drawn.fill = mix(m_from.fill, m_look.fill, m_progress);
        drawn.border = mix(m_from.border, m_look.border, m_progress);
        m_from = drawn;
        m_look = next;
        m_progress = 0.0;
        // start() does nothing on an animation that is already running, so it has to be stopped
        // first to begin again from 0.
        m_fade->stop();
        m_fade->start();
    } else {
        // The first look appears without a fade. With both ends equal, mixing gives the same
        // result at any progress.
        m_look = next;
        m_from = next;
        m_initialised = true;
    }
    // Reads m_look, so it must follow the assignments above. Chips change at once while the
    // colours fade.
    updateChips();
    update();
}

void PossibleDuplicatePhotoPanel::updateChips()
{
    // Taking an item out of the layout leaves its widget a child of the panel, so the widget has
    // to be deleted separately.
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QColor green = QColor::fromRgba(possible_review::kKeepGreen).lighter(150);
    const QColor error = QuenmoorTheme::dark().colors().error;
    // The icon follows the wording chosen by panelLook(): exactly "KEEP" gets the shield, any
    // other text the thumb, and an empty text no chip. Removal chips below work the same way, and
    // the comparison is exact, so rewording a chip there changes its icon here.
    if (m_look.keepChip == QLatin1String("KEEP"))
        m_chips->addWidget(chip(PageIcon::Shield, m_look.keepChip, green, this));
    else if (!m_look.keepChip.isEmpty())
        m_chips->addWidget(chip(QStringLiteral("thumb_up"), m_look.keepChip, green, this));
    if (m_look.removeChip == QLatin1String("SELECTED FOR REMOVAL"))
        m_chips->addWidget(chip(QStringLiteral("check_circle"), m_look.removeChip, error, this));
    else if (!m_look.removeChip.isEmpty())
        m_chips->addWidget(chip(PageIcon::Delete, m_look.removeChip, QColor(0xEF, 0x9A, 0x9A), this));
}

void PossibleDuplicatePhotoPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = mix(m_from.fill, m_look.fill, m_progress);
    const QColor border = mix(m_from.border, m_look.border, m_progress);
    const qreal width = m_from.borderWidth + (m_look.borderWidth - m_from.borderWidth) * m_progress;
    // A pen is centred on the outline, so the box is drawn in by half the width. Halfway from a 1
    // to a 2 pixel border the width is 1.5 and the inset 0.75, which keeps the line inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 12, 12);
    QFrame::paintEvent(event);
}

// ---- The card -------------------------------------------------------------------------

PossibleDuplicatePairCard::PossibleDuplicatePairCard(const PossibleDuplicatePair &pair,
                                                     const PhotoCatalogByPath &catalogByPath,
                                                     const SqlRows &photoSources, PossibleDuplicatePreviews &previews,
                                                     Actions actions, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("possiblePairCard"));
    // Selected by object name, so the two panels inside, which are frames as well, do not inherit
    // the border.
    setStyleSheet(QStringLiteral("#possiblePairCard { background: rgba(8,30,51,0.94); border: 1px solid "
                                 "rgba(201,162,74,0.28); border-radius: 10px; }"));
    photo_duplicate_keys::SourceLabels labels(photoSources);
    const QString leftSource = labels.labelFor(pair.first.filePath);
    const QString rightSource = labels.labelFor(pair.second.filePath);
    // Each panel compares this with both sides. A result that is neither First nor Second would
    // leave both without a recommendation.
    const possible_review::Side keep = possible_review::recommendedKeeperSide(catalogByPath, pair);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *title = new QHBoxLayout;
    QLabel *heading = page_style::label(possible_review::pairTitle(pair.similarity), 16, QFont::Bold, kIvory, false,
                                        this);
    heading->setObjectName(QStringLiteral("possiblePairTitle"));
    title->addWidget(heading, 1);
    auto *notMatch = new QPushButton(pageIcon(PageIcon::Clear, kIvory), QStringLiteral("Not a Match"), this);
    notMatch->setObjectName(QStringLiteral("possibleNotMatch"));
    connect(notMatch, &QPushButton::clicked, this, [run = actions.notMatch] {
        if (run)
            run();
    });
    title->addWidget(notMatch);
    column->addLayout(title);

    QLabel *banner = page_style::label(possible_review::recommendation(catalogByPath, pair, leftSource, rightSource),
                                       13, QFont::Bold, kIvory, true, this);
    banner->setObjectName(QStringLiteral("possibleBanner"));
    banner->setTextFormat(Qt::PlainText);
    // Appended to the style the label already has, because setStyleSheet() replaces the whole
    // text.
    banner->setStyleSheet(
        banner->styleSheet()
        + QStringLiteral("background: rgba(201,162,74,0.14); border-radius: 8px; padding: 8px 12px;"));
    column->addWidget(banner);

    // Gives null for a path without a record. The pointer refers into the caller's table, which is
    // fine because the panel reads it only during construction.
    const auto recordOf = [&catalogByPath](const QString &path) -> const PhotoCatalogMetadata * {
        const auto found = catalogByPath.constFind(path);
        return found == catalogByPath.constEnd() ? nullptr : &found.value();
    };
    auto *sides = new QHBoxLayout;
    sides->setSpacing(10);
    // The actions are filled in by position, so toggle, remove and merge must stay in the order in
    // which the panel's Actions declares its fields.
    m_left = new PossibleDuplicatePhotoPanel(QStringLiteral("LEFT"), pair.first, leftSource,
                                             recordOf(pair.first.filePath), keep == possible_review::Side::First,
                                             keep == possible_review::Side::Second, previews,
                                             {actions.toggleFirst, actions.removeFirst, actions.mergeKeepFirst}, this);
    m_right = new PossibleDuplicatePhotoPanel(QStringLiteral("RIGHT"), pair.second, rightSource,
                                              recordOf(pair.second.filePath), keep == possible_review::Side::Second,
                                              keep == possible_review::Side::First, previews,
                                              {actions.toggleSecond, actions.removeSecond, actions.mergeKeepSecond},
                                              this);
    sides->addWidget(m_left, 1, Qt::AlignTop);
    QLabel *arrows = page_style::label(QStringLiteral("⇄"), 22, QFont::Bold, kGold, false, this);
    arrows->setAlignment(Qt::AlignCenter);
    sides->addWidget(arrows, 0, Qt::AlignVCenter);
    sides->addWidget(m_right, 1, Qt::AlignTop);
    column->addLayout(sides);
}

// Each side gets its own flag first and the other's second. With only the first photo selected,
// the left panel receives (true, false) and the right one (false, true).
void PossibleDuplicatePairCard::setSelection(bool firstSelected, bool secondSelected)
{
    m_left->setSelection(firstSelected, secondSelected);
    m_right->setSelection(secondSelected, firstSelected);
}
