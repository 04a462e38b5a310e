/*
 * Builds the dialog in which a collage page is put together: controls on the left, a live page
 * preview on the right. A control passes the user's action to m_state and then calls rebuild,
 * which copies the state back into the widgets and the preview, so the state object decides and
 * the widgets follow. Photo tiles and the position strip share one thumbnail cache and ask the
 * dialog for each photo's framing while painting. Confirmed faces arrive later and trigger a
 * repaint. Saving stores the result before the dialog is accepted.
 */
#include "screens/books/collage_editor_dialog.h"

#include "book_pages/focal_image.h"
#include "screens/books/collage_page_preview.h"
#include "screens/books/collage_preview_dialog.h"
#include "screens/books/editable_corkboard.h"
#include "screens/books/photo_crop_dialog.h"
#include "screens/common/page_kit.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using collage_editor::CollageEditorState;
using collage_layout::VeyraPhotoCrop;

namespace {

// Written as alpha, red, green, blue, the order QColor::fromRgba expects; the leading FF makes it
// opaque.
constexpr unsigned kAccent = 0xFFA2874E;
constexpr int kTileGap = 8;

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::TitleSmall));
    label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    return label;
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::BodySmall));
    label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kSecondaryText)));
    return label;
}

// Both ends of the range can be reached. The page step equals the single step, so a click beside
// the handle moves no further than an arrow key does.
QSlider *slider(const QString &name, int low, int high, int step, QWidget *parent)
{
    auto *out = new QSlider(Qt::Horizontal, parent);
    out->setObjectName(name);
    out->setRange(low, high);
    out->setSingleStep(step);
    out->setPageStep(step);
    return out;
}

// The label is what the user sees, and the key is kept as the item's data. The handlers read the
// key back with itemData and showKey finds the entry by it, so the order of the choices carries no
// meaning.
template <typename Choices>
QComboBox *dropdown(const QString &name, const Choices &choices, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto &choice : choices)
        box->addItem(choice.label, choice.key);
    return box;
}

// Shows the key's entry; a key outside the list (carried through from a stored page)
// shows no entry.
void showKey(QComboBox *box, const QString &key)
{
    // The blocker keeps this update from looking like a change to listeners. For an unknown key
    // findData gives -1, which clears the shown entry and leaves the state's key alone.
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(key));
}

// Signals must be blocked here: the sliders are wired to valueChanged, which also fires for
// changes made by code, and their handlers call rebuild, which calls this again. Without the
// blocker a rounded value would also be written back into the state.
void showValue(QSlider *slider, double value)
{
    const QSignalBlocker block(slider);
    slider->setValue(int(std::lround(value)));
}

// Keeps its children at the largest rectangle of the preview's shape, centred.
class PreviewArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Tries the full width first and falls back to the full height when that would be too tall.
    // With an aspect of 0.75, an area of 300 by 300 would need a height of 400, so it becomes 225
    // by 300 with 37.5 free on each side before rounding. The child widgets get the same rectangle
    // and lie on top of one another; visibility decides which one is seen.
    void resizeEvent(QResizeEvent *) override
    {
        const double aspect = CollageEditorDialog::kPreviewAspect;
        QSizeF size(width(), width() / aspect);
        if (size.height() > height())
            size = QSizeF(height() * aspect, height());
        const QRect box = QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size).toRect();
        for (QObject *child : children())
            if (auto *widget = qobject_cast<QWidget *>(child))
                widget->setGeometry(box);
    }
};

// The plain fill stays visible while the thumbnail is not there yet; the owner repaints once
// thumbnailReady arrives. A broken file gets its own picture instead. Without a framing function
// the default crop is used.
void paintThumbnail(QPainter &painter, const QRectF &box, PhotoThumbnailCache *thumbnails, const QString &path,
                    const CollageThumbnailFraming &framing)
{
    painter.fillRect(box, QColor::fromRgba(0xFFE9E0CB));
    if (thumbnails->state(path) == PhotoThumbnailCache::State::Broken) {
        collage_page::paintBrokenImage(painter, box);
        return;
    }
    const QImage image = thumbnails->thumbnail(path);
    // The thumbnail is the upright photo scaled down, so the crop's fractions hold for it.
    if (!image.isNull())
        focal_image::paint(painter, box, image, image.size(), framing ? framing(path) : VeyraPhotoCrop{});
}

} // namespace

// The cache reports each finished thumbnail to every tile, so the path is compared and only the
// matching tile repaints. The cache is used through a plain pointer and must outlive the painting.
CollagePhotoChoice::CollagePhotoChoice(const QString &path, PhotoThumbnailCache *thumbnails,
                                       CollageThumbnailFraming framing, QWidget *parent)
    : QWidget(parent), m_path(path), m_thumbnails(thumbnails), m_framing(std::move(framing))
{
    setObjectName(QStringLiteral("collagePhoto-") + path);
    setCursor(Qt::PointingHandCursor);
    connect(thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &ready) {
        if (ready == m_path)
            update();
    });
}

// Emits nothing, so rebuild can set the tiles from the state without starting another toggle.
void CollagePhotoChoice::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    update();
}

void CollagePhotoChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The saved state limits the clip and the dimming to the photo. After restore the ring and the
    // checkbox are drawn unclipped and at full opacity again.
    painter.save();
    painter.setClipPath(rounded);
    if (!isEnabled())
        painter.setOpacity(0.4);
    paintThumbnail(painter, box, m_thumbnails, m_path, m_framing);
    painter.restore();
    if (m_checked) {
        // The pen is 3 wide and centred on its path, so an inset of 1.5 puts the ring's outer edge
        // on the widget's edge.
        painter.setPen(QPen(QColor::fromRgba(kAccent), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    // The round checkbox at the top right.
    const QRectF check(box.right() - 30, box.top() + 6, 24, 24);
    // The restore above undid the dimming, so it is applied once more for the checkbox of a
    // disabled tile.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(m_checked ? QColor::fromRgba(kAccent) : QColor(0, 0, 0, 90));
    painter.drawEllipse(check);
    if (m_checked) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is three points measured from the circle's centre, so it moves along if the
        // circle is placed elsewhere.
        const QPointF c = check.center();
        painter.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 4), c + QPointF(5.5, -4)});
    }
}

// Only asks for the opposite state and leaves m_checked alone; the tile changes when rebuild calls
// setChecked with what the state accepted. Letting go outside the tile cancels the click.
void CollagePhotoChoice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit toggled(m_path, !m_checked);
}

CollagePositionStrip::CollagePositionStrip(PhotoThumbnailCache *thumbnails, CollageThumbnailFraming framing,
                                           QWidget *parent)
    : QWidget(parent), m_thumbnails(thumbnails), m_framing(std::move(framing))
{
    setObjectName(QStringLiteral("collagePositionStrip"));
    // The strip shows many photos in one widget, so a thumbnail for any of them repaints the whole
    // strip.
    connect(thumbnails, &PhotoThumbnailCache::thumbnailReady, this, [this](const QString &ready) {
        if (m_paths.contains(ready))
            update();
    });
}

// Any drag in progress is dropped, because m_pressed is an index into the old list. The size is
// fixed anew since the strip's width depends on the number of photos, and the surrounding scroll
// area scrolls by that width.
void CollagePositionStrip::setPaths(const QStringList &paths)
{
    m_paths = paths;
    m_pressed = -1;
    m_dragging = false;
    setFixedSize(sizeHint());
    update();
}

// There is one gap fewer than there are items: three items take three widths and two gaps. With no
// photos the width is kept at 1 and not 0.
QSize CollagePositionStrip::sizeHint() const
{
    const int n = int(m_paths.size());
    return {std::max(1, n * kItemWidth + std::max(0, n - 1) * kItemGap), 92};
}

int CollagePositionStrip::insertionIndex(double x) const
{
    const int index = int(std::floor((x + kItemGap / 2.0 + kItemWidth / 2.0) / (kItemWidth + kItemGap)));
    return std::clamp(index, 0, int(m_paths.size()));
}

void CollagePositionStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont label = QuenmoorTheme::dark().font(QuenmoorTextRole::LabelSmall);
    for (int i = 0; i < m_paths.size(); ++i) {
        const QRectF item(i * (kItemWidth + kItemGap), 0, kItemWidth, height());
        const QRectF picture(item.left(), item.top(), kItemWidth, 68);
        painter.save();
        // The dragged photo stays in its old place, faded, until the drop; the list itself does
        // not change during the drag.
        if (m_dragging && i == m_pressed)
            painter.setOpacity(0.35);
        QPainterPath rounded;
        rounded.addRoundedRect(picture, 5, 5);
        painter.setClipPath(rounded);
        paintThumbnail(painter, picture, m_thumbnails, m_paths[i], m_framing);
        painter.restore();
        painter.setFont(label);
        painter.setPen(quenmoor::role(quenmoor::kSecondaryText));
        painter.drawText(QRectF(item.left(), picture.bottom() + 4, kItemWidth, 18), Qt::AlignCenter,
                         QStringLiteral("Position %1").arg(i + 1));
    }
    if (m_dragging && m_pressed >= 0) {
        // The marker asks insertionIndex just as the release does, so the line shows the gap the
        // photo will go to.
        const int at = insertionIndex(m_dragX);
        const double x = at * (kItemWidth + kItemGap) - kItemGap / 2.0;
        painter.setPen(QPen(QColor::fromRgba(kAccent), 3));
        painter.drawLine(QPointF(x, 2), QPointF(x, 66));
    }
}

// Remembers the item under the pointer but does not start a drag yet. Until one starts, m_dragX
// holds the point of the press, from which mouseMoveEvent measures the distance.
void CollagePositionStrip::mousePressEvent(QMouseEvent *event)
{
    m_pressed = -1;
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    // Dividing by item plus gap counts the gap to the right of an item as part of that item. A
    // press beyond the last item selects nothing.
    const int index = int(event->position().x() / (kItemWidth + kItemGap));
    if (index >= 0 && index < m_paths.size())
        m_pressed = index;
    m_dragX = event->position().x();
}

void CollagePositionStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // Small movements are ignored until the platform's drag distance is reached, so a shaky click
    // does not reorder photos. Only sideways movement counts, and once the drag has begun the
    // distance is no longer checked.
    if (!m_dragging && std::abs(event->position().x() - m_dragX) < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dragX = event->position().x();
    update();
}

// The drag is copied and cleared before the signal goes out, because the dialog's handler leads
// back to setPaths while emit is still running. The target is a gap in the list with the dragged
// photo still in it: dropping photo 0 between photos 1 and 2 reports 0 and 2.
void CollagePositionStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    const bool dragged = m_dragging;
    m_pressed = -1;
    m_dragging = false;
    update();
    if (event->button() == Qt::LeftButton && dragged && pressed >= 0)
        emit reordered(pressed, insertionIndex(event->position().x()));
}

CollageEditorDialog::CollageEditorDialog(collage_editor::CollageEditorInputs inputs, QWidget *parent,
                                         CollageEditorState::Clock clock)
    : QDialog(parent), m_state(std::move(inputs), std::move(clock))
{
    page_kit::installWheelRule();
    setObjectName(QStringLiteral("collageEditorDialog"));
    setWindowTitle(m_state.inputs().isEditing ? QStringLiteral("Edit Collage Page")
                                              : QStringLiteral("Add Collage Page"));
    setModal(true);
    // The framing question and the crop dialog are held as functions, so they can be replaced
    // without touching editPhotoCrop. That method treats an empty function as no answer.
    m_chooseFraming = askFraming;
    m_runCrop = [](QWidget *parent, const QString &path, const VeyraPhotoCrop &crop,
                   double aspect) -> std::optional<VeyraPhotoCrop> {
        PhotoCropDialog dialog(path, crop, aspect, parent);
        dialog.exec();
        return dialog.result();
    };
    // One cache serves both the grid and the strip, so a photo shown in both places shares its
    // thumbnail. The dialog owns it as a child.
    m_thumbnails = new PhotoThumbnailCache(48ll * 1024 * 1024, this);
    m_thumbnails->setDecodeWidth(280);
    // The page's fills centre on the photos' confirmed faces once they are read.
    m_faces = new BookFaceFocus(this);
    m_faces->read(m_state.inputs().bookPhotoPaths);
    // Tiles and strip ask for the framing while painting, so a repaint is enough for them. The
    // page preview received its focus points as data in previewPage and has to be given a new
    // page.
    connect(m_faces, &BookFaceFocus::ready, this, [this] {
        for (CollagePhotoChoice *choice : std::as_const(m_choices))
            choice->update();
        m_strip->update();
        rebuildPreview();
    });

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("collageEditorContent"));
    content->setFixedSize(kContentWidth, kContentHeight);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("collageControls"));
    scroll->setFixedWidth(kColumnWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *controls = new QWidget(scroll);
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 12, 12);
    column->setSpacing(8);
    // The column must be built before the final rebuild of this constructor, which writes to the
    // widgets created there.
    buildColumn(column, controls);
    scroll->setWidget(controls);
    row->addWidget(scroll);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::VLine);
    divider->setObjectName(QStringLiteral("collageDivider"));
    row->addWidget(divider);

    m_previewArea = new PreviewArea(content);
    m_previewArea->setObjectName(QStringLiteral("collagePreviewArea"));
    row->addWidget(m_previewArea, 1);
    // This label, the page preview and the corkboard are children of the same area and share its
    // rectangle. rebuildPreview shows one of them at a time.
    m_previewEmpty = new QLabel(QStringLiteral("Choose photos to preview the page."), m_previewArea);
    m_previewEmpty->setObjectName(QStringLiteral("collagePreviewEmpty"));
    m_previewEmpty->setAlignment(Qt::AlignCenter);
    m_pagePreview = new CollagePagePreview(m_previewArea);
    // These callbacks are plain functions and not signal connections with a receiver, so Qt does
    // not disconnect them when the dialog goes. The guarded pointer turns null instead, and the
    // callback then does nothing.
    QPointer<CollageEditorDialog> guard(this);
    m_pagePreview->setOnSwapPhotos([guard](const QString &dragged, const QString &target) {
        if (!guard)
            return;
        guard->m_state.swapPreviewPhotos(dragged, target);
        guard->rebuild();
    });
    m_pagePreview->setOnEditCrop([guard](const QString &path, double aspect) {
        if (guard)
            guard->editPhotoCrop(path, aspect);
    });

    m_fullPreview = new QPushButton(QStringLiteral("Full-page preview"), this);
    m_fullPreview->setObjectName(QStringLiteral("collageFullPreview"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("collageCancel"));
    m_save = new QPushButton(m_state.inputs().isEditing ? QStringLiteral("Save Changes")
                                                        : QStringLiteral("Add Collage"),
                             this);
    m_save->setObjectName(QStringLiteral("collageSave"));
    m_save->setDefault(true);
    connect(m_fullPreview, &QPushButton::clicked, this, [this] {
        // The page is put together at the moment of the click, so the full-page view shows the
        // current edits, saved or not.
        SavedCollagePreviewDialog preview(previewPage(), this);
        preview.exec();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Checked again at the click, besides the button's enabled state. The result is taken
        // before accept, so it is ready when the caller's wait on the dialog ends.
        if (!m_state.selectionValid())
            return;
        m_result = m_state.result();
        accept();
    });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_fullPreview);
    actions->addWidget(cancel);
    actions->addWidget(m_save);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(content);
    outer->addLayout(actions);
    // Labels and selections were left blank while building; this first rebuild fills them from the
    // state and shows the right preview.
    rebuild();
}

CollageEditorDialog::~CollageEditorDialog() = default;

// Creates the controls from top to bottom and wires each to the same pattern: write to m_state,
// then rebuild. Text fields and dropdowns use textEdited and activated, which fire for user input
// only; sliders fire for any change and rely on showValue to stay quiet.
void CollageEditorDialog::buildColumn(QVBoxLayout *column, QWidget *content)
{
    column->addWidget(heading(QStringLiteral("Page title"), content));
    m_title = new QLineEdit(m_state.title(), content);
    m_title->setObjectName(QStringLiteral("collageTitle"));
    m_title->setPlaceholderText(QStringLiteral("Family Memories"));
    m_title->setStyleSheet(page_kit::inputSheet());
    column->addWidget(m_title);
    // The title is read from the state once, when the field is made, and rebuild never writes it
    // back. The cursor therefore stays where the user is typing.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.setTitle(text);
        rebuild();
    });

    column->addWidget(heading(QStringLiteral("Subtitle"), content));
    m_subtitle = new QLineEdit(m_state.subtitle(), content);
    m_subtitle->setObjectName(QStringLiteral("collageSubtitle"));
    m_subtitle->setPlaceholderText(QStringLiteral("Optional"));
    m_subtitle->setStyleSheet(page_kit::inputSheet());
    column->addWidget(m_subtitle);
    connect(m_subtitle, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.setSubtitle(text);
        rebuild();
    });

    column->addWidget(heading(QStringLiteral("Layout"), content));
    m_layout = dropdown(QStringLiteral("collageLayout"), collage_editor::layoutChoices(), content);
    column->addWidget(m_layout);
    connect(m_layout, &QComboBox::activated, this, [this](int index) {
        m_state.setLayoutKey(m_layout->itemData(index).toString());
        rebuild();
    });

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("Book typography"), content));
    column->addWidget(note(QStringLiteral("Font style"), content));
    m_font = dropdown(QStringLiteral("collageFont"), collage_editor::fontChoices(), content);
    column->addWidget(m_font);
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        m_state.setFontKey(m_font->itemData(index).toString());
        rebuild();
    });
    m_captionSizeLabel = note(QString(), content);
    column->addWidget(m_captionSizeLabel);
    m_captionSize = slider(QStringLiteral("collageCaptionSize"), 9, 20, 1, content);
    column->addWidget(m_captionSize);
    connect(m_captionSize, &QSlider::valueChanged, this, [this](int value) {
        m_state.setCaptionFontSize(value);
        rebuild();
    });
    column->addWidget(note(QStringLiteral("Page theme"), content));
    m_theme = dropdown(QStringLiteral("collageTheme"), collage_editor::themeChoices(), content);
    column->addWidget(m_theme);
    connect(m_theme, &QComboBox::activated, this, [this](int index) {
        m_state.setThemeKey(m_theme->itemData(index).toString());
        rebuild();
    });

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("Page design"), content));
    column->addWidget(note(QStringLiteral("Background"), content));
    m_background = dropdown(QStringLiteral("collageBackground"), collage_editor::backgroundChoices(), content);
    column->addWidget(m_background);
    connect(m_background, &QComboBox::activated, this, [this](int index) {
        m_state.setBackgroundKey(m_background->itemData(index).toString());
        rebuild();
    });
    m_gapLabel = note(QString(), content);
    column->addWidget(m_gapLabel);
    m_gap = slider(QStringLiteral("collageGap"), 0, 24, 1, content);
    column->addWidget(m_gap);
    connect(m_gap, &QSlider::valueChanged, this, [this](int value) {
        m_state.setPhotoGap(value);
        rebuild();
    });
    m_marginLabel = note(QString(), content);
    column->addWidget(m_marginLabel);
    // 8 to 56 in steps of 2: the slider counts the steps.
    m_margin = slider(QStringLiteral("collageMargin"), 0, 24, 1, content);
    column->addWidget(m_margin);
    connect(m_margin, &QSlider::valueChanged, this, [this](int value) {
        // Position 0 means 8, 10 means 28 and 24 means 56. rebuild turns the margin back into a
        // position with the reverse sum, so the two must be changed together.
        m_state.setPageMargin(8 + 2 * value);
        rebuild();
    });

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("Choose photos"), content));
    m_selectedCount = note(QString(), content);
    m_selectedCount->setObjectName(QStringLiteral("collageSelectedCount"));
    column->addWidget(m_selectedCount);
    auto *gridScroll = new QScrollArea(content);
    gridScroll->setObjectName(QStringLiteral("collagePhotoGrid"));
    gridScroll->setFixedHeight(310);
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setWidgetResizable(true);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *gridHolder = new QWidget(gridScroll);
    auto *grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kTileGap);
    // Two tiles share a row. From the column width come off the 12 of right margin set in the
    // constructor, the gap between the tiles and 14 more, and the rest is halved. Horizontal
    // scrolling is switched off, so a wider tile would be cut off.
    const int side = (kColumnWidth - 12 - kTileGap - 14) / 2;
    const QStringList &book = m_state.inputs().bookPhotoPaths;
    for (int i = 0; i < book.size(); ++i) {
        auto *choice = new CollagePhotoChoice(
            book[i], m_thumbnails, [this](const QString &path) { return thumbnailFraming(path); }, gridHolder);
        choice->setFixedSize(side, side);
        // Photos fill the grid row by row: index 5 lands in row 2, column 1.
        grid->addWidget(choice, i / 2, i % 2);
        // The state is asked first and the rebuild then refreshes every tile, since one choice can
        // change which others may still be selected.
        connect(choice, &CollagePhotoChoice::toggled, this, [this](const QString &path, bool checked) {
            m_state.togglePhoto(path, checked);
            rebuild();
        });
        m_choices.append(choice);
    }
    // The row after the last tile takes the spare height, which keeps a few photos at the top.
    // Five photos use rows 0 to 2 and the stretch goes to row 3; four photos use rows 0 and 1 and
    // it goes to row 2.
    grid->setRowStretch(int(book.size() + 1) / 2, 1);
    gridScroll->setWidget(gridHolder);
    column->addWidget(gridScroll);

    column->addWidget(note(QStringLiteral("Double-click a photo in the page preview to adjust its crop."), content));

    auto *positions = new QHBoxLayout;
    auto *positionsTitle = heading(QStringLiteral("Photo positions (drag to reorder)"), content);
    positionsTitle->setWordWrap(true);
    positions->addWidget(positionsTitle, 1);
    m_shuffle = new QPushButton(QStringLiteral("Shuffle"), content);
    m_shuffle->setObjectName(QStringLiteral("collageShuffle"));
    positions->addWidget(m_shuffle);
    column->addLayout(positions);
    connect(m_shuffle, &QPushButton::clicked, this, [this] {
        m_state.shufflePhotos();
        rebuild();
    });

    auto *stripScroll = new QScrollArea(content);
    m_stripScroll = stripScroll;
    stripScroll->setObjectName(QStringLiteral("collageStripScroll"));
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(112);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip = new CollagePositionStrip(
        m_thumbnails, [this](const QString &path) { return thumbnailFraming(path); }, stripScroll);
    // This scroll area does not resize its content, so the strip keeps the fixed size set in
    // setPaths and scrolls sideways when it is wider than the column.
    stripScroll->setWidget(m_strip);
    column->addWidget(stripScroll);
    connect(m_strip, &CollagePositionStrip::reordered, this, [this](int from, int to) {
        m_state.reorderPhotos(from, to);
        rebuild();
    });
    m_stripEmpty = note(QStringLiteral("Select photos above"), content);
    m_stripEmpty->setObjectName(QStringLiteral("collageStripEmpty"));
    column->addWidget(m_stripEmpty);

    column->addSpacing(6);
    column->addWidget(heading(QStringLiteral("Photo captions"), content));
    column->addWidget(note(QStringLiteral("Optional caption shown beneath each photo"), content));
    // Starts empty; rebuildCaptions adds, moves and removes the rows as the selection changes.
    m_captionFields = new QVBoxLayout;
    m_captionFields->setSpacing(6);
    column->addLayout(m_captionFields);

    m_exactCount = new QLabel(content);
    m_exactCount->setObjectName(QStringLiteral("collageExactCount"));
    m_exactCount->setWordWrap(true);
    m_exactCount->setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::BodySmall));
    m_exactCount->setStyleSheet(quenmoor::textColorSheet(QuenmoorTheme::dark().colors().error));
    column->addWidget(m_exactCount);

    // Holds the button and its note together, so rebuild can show or hide both at once when the
    // layout changes to or from the corkboard.
    m_corkboardShuffle = new QWidget(content);
    auto *cork = new QVBoxLayout(m_corkboardShuffle);
    cork->setContentsMargins(0, 4, 0, 0);
    auto *shuffleLayout = new QPushButton(QStringLiteral("Shuffle Layout"), m_corkboardShuffle);
    shuffleLayout->setObjectName(QStringLiteral("collageShuffleLayout"));
    cork->addWidget(shuffleLayout);
    cork->addWidget(note(QStringLiteral("Shuffle until you find an arrangement you like. The saved page will keep "
                                        "that arrangement."),
                         m_corkboardShuffle));
    column->addWidget(m_corkboardShuffle);
    connect(shuffleLayout, &QPushButton::clicked, this, [this] {
        m_state.shuffleCorkboard();
        rebuild();
    });
    column->addStretch(1);
}

// Gathers the state into the form the page painter takes, for both the live preview and the
// full-page view. Photos without a known focus point get no entry in faceFocus.
collage_page::CollagePageData CollageEditorDialog::previewPage() const
{
    collage_page::CollagePageData page;
    page.photoPaths = m_state.orderedSelectedPaths();
    page.layoutKey = m_state.layoutKey();
    page.layoutSeed = m_state.layoutSeed();
    page.title = m_state.title();
    page.subtitle = m_state.subtitle();
    page.layoutJson = m_state.encodePhotoLayout();
    page.bookOrientation = m_state.inputs().bookOrientation;
    for (const QString &path : page.photoPaths)
        if (const std::optional<QPointF> focus = m_faces->focus(path))
            page.faceFocus.insert(path, *focus);
    return page;
}

VeyraPhotoCrop CollageEditorDialog::thumbnailFraming(const QString &path) const
{
    // As the page fills a frame: the user's crop unless the photo is fitted whole (a
    // thumbnail always fills its tile), else the confirmed faces.
    const bool fit = m_state.photoFitModes().value(path) == QLatin1String(collage_layout::kFit);
    // A stored crop is passed over while the photo is set to fit: it then counts as not cropped,
    // and the tile is framed by the faces as if no crop existed. The crop itself stays in the
    // state.
    const bool cropped = m_state.photoCrops().contains(path) && !fit;
    return focal_image::fillCrop(cropped ? std::optional<VeyraPhotoCrop>(m_state.cropOf(path)) : std::nullopt,
                                 m_faces->focus(path));
}

// Copies the state into the widgets and never the other way round. It runs after each keystroke
// and slider step, so it reuses the existing tiles and caption fields and must not set off the
// handlers that call it.
void CollageEditorDialog::rebuild()
{
    showKey(m_layout, m_state.layoutKey());
    showKey(m_font, m_state.fontKey());
    showKey(m_theme, m_state.themeKey());
    showKey(m_background, m_state.backgroundKey());
    showValue(m_captionSize, m_state.captionFontSize());
    showValue(m_gap, m_state.photoGap());
    // Reverses the slider's 8 + 2 * value: a margin of 28 shows as position 10.
    showValue(m_margin, (m_state.pageMargin() - 8) / 2);
    m_captionSizeLabel->setText(QStringLiteral("Caption font size: %1").arg(std::lround(m_state.captionFontSize())));
    m_gapLabel->setText(QStringLiteral("Photo spacing: %1 px").arg(std::lround(m_state.photoGap())));
    m_marginLabel->setText(QStringLiteral("Page margins: %1 px").arg(std::lround(m_state.pageMargin())));

    m_selectedCount->setText(m_state.selectedCountText());
    for (CollagePhotoChoice *choice : m_choices) {
        choice->setChecked(m_state.isSelected(choice->path()));
        // A tile the state cannot select is disabled, which dims it and makes it ignore clicks.
        choice->setEnabled(m_state.canSelect(choice->path()));
    }
    const QStringList ordered = m_state.orderedSelectedPaths();
    // Shuffling needs at least two photos to have any effect.
    m_shuffle->setEnabled(ordered.size() >= 2);
    m_strip->setPaths(ordered);
    m_stripScroll->setVisible(!ordered.isEmpty());
    m_stripEmpty->setVisible(ordered.isEmpty());
    rebuildCaptions();
    const QString exact = m_state.exactCountText();
    // An empty text means there is nothing to complain about, so the label is hidden and takes no
    // room in the column.
    m_exactCount->setText(exact);
    m_exactCount->setVisible(!exact.isEmpty());
    const bool corkboard = m_state.layoutKey() == QLatin1String("corkboard");
    m_corkboardShuffle->setVisible(corkboard);

    m_fullPreview->setEnabled(!ordered.isEmpty());
    m_save->setEnabled(m_state.selectionValid());
    rebuildPreview();
}

// Keeps one caption row per selected photo, found by path, in the order of the page. Reusing rows
// matters because typing in a field itself leads here: replacing the field would lose the focus
// and the cursor.
void CollageEditorDialog::rebuildCaptions()
{
    const QStringList ordered = m_state.orderedSelectedPaths();
    // Rows of photos that left the page go; the others keep their fields (and the text
    // being typed) and move to their new places.
    for (auto it = m_captionRows.begin(); it != m_captionRows.end();) {
        if (!ordered.contains(it.key())) {
            // Deletion waits for the event loop, so the row is hidden at once. The caption is not
            // lost with the field if the state still holds it, since a new row takes its text from
            // there. The iterator must be taken from erase, as the old one is no longer valid.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_captionRows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < ordered.size(); ++i) {
        const QString &path = ordered[i];
        QWidget *row = m_captionRows.value(path);
        if (!row) {
            row = new QWidget;
            auto *layout = new QVBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(2);
            auto *label = note(QString(), row);
            label->setObjectName(QStringLiteral("captionLabel"));
            layout->addWidget(label);
            auto *field = new QLineEdit(m_state.caption(path), row);
            field->setObjectName(QStringLiteral("caption-") + path);
            field->setStyleSheet(page_kit::inputSheet());
            layout->addWidget(field);
            // The path is captured by value, because the reference points into a list that ends
            // with this call. The state is the only place the typed text goes.
            connect(field, &QLineEdit::textEdited, this, [this, path](const QString &text) {
                m_state.setCaption(path, text);
                rebuild();
            });
            m_captionRows.insert(path, row);
        }
        row->findChild<QLabel *>(QStringLiteral("captionLabel"))->setText(QStringLiteral("Photo %1").arg(i + 1));
        // Rows before i are already in place, so only a misplaced one moves. Turning A, B, C into
        // C, A, B moves C to the front, and A and B then match. A new row has index -1 and is
        // simply inserted. A row waiting for deletion may still sit in the layout and is pushed
        // behind the live ones.
        if (m_captionFields->indexOf(row) != i) {
            m_captionFields->removeWidget(row);
            m_captionFields->insertWidget(i, row);
        }
        // Shown only after it has been inserted, since a new row has no parent until then and
        // would open as a window of its own.
        row->show();
    }
}

// Chooses between the hint, the drawn page and the editable corkboard. With no photos only the
// hint is left.
void CollageEditorDialog::rebuildPreview()
{
    const QStringList ordered = m_state.orderedSelectedPaths();
    const bool corkboard = m_state.layoutKey() == QLatin1String("corkboard");
    m_previewEmpty->setVisible(ordered.isEmpty());
    m_pagePreview->setVisible(!ordered.isEmpty() && !corkboard);
    if (ordered.isEmpty() || !corkboard) {
        // The board is made anew each time the corkboard shows again.
        if (m_corkboard) {
            // The old board may still have events under way, so it is hidden now and deleted
            // later. Clearing the pointer makes the next corkboard a new one, which gets the
            // placements kept in m_state.
            m_corkboard->hide();
            m_corkboard->deleteLater();
            m_corkboard = nullptr;
        }
    }
    if (ordered.isEmpty())
        return;
    if (!corkboard) {
        m_pagePreview->setPage(previewPage());
        return;
    }
    if (!m_corkboard) {
        QPointer<CollageEditorDialog> guard(this);
        m_corkboard = new EditableCorkboard(
            ordered, m_state.layoutSeed(), m_state.title(), m_state.subtitle(), m_state.manualTransforms(),
            [guard](const corkboard_editing::Placements &placements) {
                if (guard)
                    guard->m_state.updateManualTransforms(placements);
            },
            m_previewArea);
        // The new board was added after the area's last resize and has no proper size yet. Sending
        // a resize event with unchanged sizes makes PreviewArea place it before it is shown.
        QResizeEvent resize(m_previewArea->size(), m_previewArea->size());
        QCoreApplication::sendEvent(m_previewArea, &resize);
        m_corkboard->show();
    } else {
        // The existing board stays while titles, photos or seed change. The manual placements are
        // handed over only when a board is created.
        m_corkboard->setInputs(ordered, m_state.layoutSeed(), m_state.title(), m_state.subtitle());
    }
}

// Asks how the photo should fill its frame and applies the answer. Both questions may run their
// own event loop, during which this dialog can be closed or destroyed, so the guard is tested
// first after each one, before any member is used. A missing answer leaves the framing as it was.
void CollageEditorDialog::editPhotoCrop(const QString &path, double frameAspect)
{
    QPointer<CollageEditorDialog> guard(this);
    const std::optional<QString> answer = m_chooseFraming ? m_chooseFraming(this) : std::nullopt;
    if (!guard || !answer || !isVisible())
        return;
    if (*answer == QLatin1String("fill")) {
        m_state.fillFrame(path);
    } else if (*answer == QLatin1String("fit")) {
        m_state.fitEntirePhoto(path);
    } else if (*answer == QLatin1String("crop")) {
        // It starts from the framing the page shows: the photo's own crop, else its fill kept
        // on the confirmed faces (a default crop there would jump back to the centre).
        const VeyraPhotoCrop initial = m_state.photoCrops().contains(path)
                                           ? m_state.cropOf(path)
                                           : focal_image::fillCrop(std::nullopt, m_faces->focus(path));
        // The frame's aspect goes along so that the crop is made for the shape the photo has on
        // the page. Without a crop function or a result nothing is applied.
        const std::optional<VeyraPhotoCrop> crop = m_runCrop ? m_runCrop(this, path, initial, frameAspect)
                                                             : std::nullopt;
        if (!guard || !crop || !isVisible())
            return;
        m_state.applyCrop(path, *crop);
    } else {
        // An unknown answer changes nothing, so the redraw below is skipped too.
        return;
    }
    // The grid's tile of the photo follows its new framing; the strip redraws in rebuild.
    for (CollagePhotoChoice *choice : std::as_const(m_choices))
        if (choice->path() == path)
            choice->update();
    rebuild();
}

// Waits for the user and gives the chosen key, or no value when the window is closed without
// choosing.
std::optional<QString> CollageEditorDialog::askFraming(QWidget *parent)
{
    QDialog chooser(parent);
    chooser.setObjectName(QStringLiteral("photoFramingDialog"));
    chooser.setWindowTitle(QStringLiteral("Photo framing"));
    chooser.setModal(true);
    auto *layout = new QVBoxLayout(&chooser);
    layout->addWidget(heading(QStringLiteral("Photo framing"), &chooser));
    std::optional<QString> answer;
    // The third text is the key that editPhotoCrop compares with, so a change here must be made
    // there too. It also forms the button's object name.
    const struct {
        const char *title;
        const char *explanation;
        const char *answer;
    } options[] = {
        {"Fill frame", "Fill the space; edges may be cropped", "fill"},
        {"Fit entire photo", "Show everything; may leave empty space", "fit"},
        {"Adjust crop / rotate", "Zoom and reposition this photo manually", "crop"},
    };
    for (const auto &option : options) {
        auto *button = new QPushButton(QStringLiteral("%1\n%2").arg(QString::fromUtf8(option.title),
                                                                    QString::fromUtf8(option.explanation)),
                                       &chooser);
        button->setObjectName(QStringLiteral("framing-") + QString::fromLatin1(option.answer));
        button->setMinimumHeight(48);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 12px;"));
        layout->addWidget(button);
        // The answer and the chooser are captured by reference, which holds because exec below
        // returns before either goes out of scope. The option is copied, as the loop variable ends
        // with its turn.
        QObject::connect(button, &QPushButton::clicked, &chooser, [&chooser, &answer, option] {
            answer = QString::fromLatin1(option.answer);
            chooser.accept();
        });
    }
    chooser.exec();
    return answer;
}
