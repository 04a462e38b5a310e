/*
 * Shows a modal dialog in which a photo is turned, straightened, cropped and recoloured, and then
 * saved as a copy or over the original. The controls and the mouse drags on the preview both write
 * to one shared model; after a change the dialog's refresh() reads that model back into the
 * buttons, labels and preview. The preview only imitates the edits on a reduced picture, while
 * saving hands the file path and the model's settings to a background task. A saving flag blocks
 * closing and a second save until that task reports back.
 */
#include "screens/photo_detail/photo_editor_dialog.h"

#include "core/async.h"
#include "core/paths.h"
#include "screens/common/page_icons.h"
#include "screens/photo_detail/freeform_crop_painter.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace photo_detail {

namespace {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

// Upper bound, in pixels, for both sides of the picture that the preview decodes. The save works
// from the file path instead, so this limit bears on the cost and sharpness of the preview only.
constexpr int kPreviewSourceLimit = 1600;

enum class EditorIcon { Tune, RotateLeft, RotateRight, Crop, FreeCrop, Save };

// Line icons of the editor on a 24-unit grid.
QIcon editorIcon(EditorIcon icon, const QColor &color)
{
    // Twice the 24-unit grid: the scale below maps one grid unit to two pixels, so the icon still
    // has detail to spare when shown at 18 or 26 pixels.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (icon) {
    case EditorIcon::Tune:
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + i * 6;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(color);
            // The knobs sit at x = 8, 15 and 8 on the three lines. The brush is set for the knob
            // alone and cleared again after it.
            p.drawEllipse(QPointF(i == 1 ? 15 : 8, y), 2.2, 2.2);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case EditorIcon::RotateLeft:
    case EditorIcon::RotateRight: {
        // Mirrors the grid, x becoming 24 - x, so both directions share the drawing below: the
        // arrow corner at 5.5 lands at 18.5 for the right turn.
        if (icon == EditorIcon::RotateRight) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise: from
        // 150 degrees over 280, leaving a gap of 80.
        p.drawArc(QRectF(5, 5, 14, 14), 150 * 16, -280 * 16);
        p.drawLine(QPointF(5.5, 8.5), QPointF(5.5, 3.5));
        p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
        break;
    }
    case EditorIcon::Crop:
        p.drawLine(QPointF(7, 2), QPointF(7, 17));
        p.drawLine(QPointF(7, 17), QPointF(22, 17));
        p.drawLine(QPointF(2, 7), QPointF(17, 7));
        p.drawLine(QPointF(17, 7), QPointF(17, 22));
        break;
    case EditorIcon::FreeCrop:
        p.setPen(QPen(color, 2, Qt::DashLine, Qt::RoundCap));
        p.drawRect(QRectF(4, 4, 16, 16));
        break;
    case EditorIcon::Save:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawRect(QRectF(8, 4, 8, 5));
        p.drawRect(QRectF(7, 13, 10, 7));
        break;
    }
    return QIcon(pixmap);
}

// The colours go in through one arg() call per sheet, so their order must match the numbered
// places. In the second sheet the first colour serves twice, as the text and as the border of a
// checked button.
QString buttonSheet(bool primary)
{
    if (primary)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                              " padding: 9px 18px; font-weight: 700; }"
                              "QPushButton:disabled { background: %3; color: %4; }")
            .arg(css(gold()), css(role(quenmoor::kOnGold)), css(gold(0.3)), css(role(quenmoor::kSecondaryText)));
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
                          " padding: 8px 14px; }"
                          "QPushButton:disabled { color: %3; border-color: %4; }"
                          "QPushButton:checked { background: %5; border-color: %1; }")
        .arg(css(gold()), css(gold(0.45)), css(role(quenmoor::kSecondaryText)), css(gold(0.15)),
             css(role(quenmoor::kButtonFill)));
}

QPushButton *button(const QString &text, const QIcon &icon, bool primary, QWidget *parent)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setStyleSheet(buttonSheet(primary));
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    return b;
}

QLabel *headingLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    return label;
}

// Places the preview beside the controls on wide dialogs and above them on narrow ones.
class EditorBody : public QWidget {
public:
    // Takes both widgets as children, since they are created without a parent; from here on they
    // live and die with this body. There is no layout, so resizeEvent() alone decides where they
    // go.
    EditorBody(QWidget *preview, QWidget *controls, QWidget *parent)
        : QWidget(parent), m_preview(preview), m_controls(controls)
    {
        preview->setParent(this);
        controls->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int gap = 18;
        // At exactly 760 the controls take 330 and the gap 18, which leaves 412 for the preview.
        // On a narrower body 700 high, the controls fill the lowest 300 and the preview gets 382
        // above them. The std::max keeps the preview's height from going negative on a very low
        // body.
        if (width() >= 760) {
            const int controls = 330;
            m_preview->setGeometry(0, 0, width() - controls - gap, height());
            m_controls->setGeometry(width() - controls, 0, controls, height());
        } else {
            const int controls = 300;
            m_preview->setGeometry(0, 0, width(), std::max(height() - controls - gap, 0));
            m_controls->setGeometry(0, height() - controls, width(), controls);
        }
    }

private:
    QWidget *m_preview;
    QWidget *m_controls;
};

} // namespace

// Decodes the picture once; later edits are worked out from this copy in memory. A decode that
// reports a refusal leaves the source null but keeps the reason, which paintEvent() uses to tell a
// refused photo from one that could not be read.
PhotoEditorPreview::PhotoEditorPreview(PhotoEditorModel &model, const QString &photoPath, QWidget *parent)
    : QWidget(parent), m_model(model), m_overlay(new FreeformCropOverlay(this))
{
    m_source = refused_photo::decode(photoPath, QSize(kPreviewSourceLimit, kPreviewSourceLimit), Qt::KeepAspectRatio,
                                     &m_refusal);
    if (!m_refusal.isEmpty())
        m_source = QImage(); // nothing to edit: the placeholder is drawn instead
    // coloured() reads the rows as 32-bit values with alpha in the top byte, so other pixel
    // layouts have to be converted first. ARGB32 is not premultiplied, which lets the colour
    // channels change without regard to alpha.
    if (!m_source.isNull())
        m_source = m_source.convertToFormat(m_source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The overlay lies on top of the content area and would otherwise take the presses and moves
    // that the handlers below turn into a crop.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumSize(200, 160);
    refresh();
}

// The one area that painting, the overlay and the mouse mapping all use. They must keep using the
// same one, or the crop frame would drift away from the pointer.
QRect PhotoEditorPreview::contentRect() const
{
    return rect().adjusted(kInset, kInset, -kInset, -kInset);
}

void PhotoEditorPreview::refresh()
{
    m_overlay->setGeometry(contentRect());
    FreeformCropPainter painter;
    if (const auto &crop = m_model.freeformCrop())
        painter.rect = QRectF(QPointF(crop->left, crop->top), QPointF(crop->right, crop->bottom));
    painter.color = gold();
    m_overlay->setPainter(painter);
    // A rectangle without width or height stays hidden, and so does a crop that is still in the
    // model while the freeform mode is off.
    m_overlay->setVisible(m_model.freeformCropActive() && painter.rect && painter.rect->width() > 0
                          && painter.rect->height() > 0);
    update();
}

QImage PhotoEditorPreview::coloured() const
{
    // The last result is kept with the two values it was made for, so turning, cropping and
    // dragging repaint without running over the pixels again. Only a new brightness or contrast
    // rebuilds it.
    const std::pair<double, double> key{m_model.brightness(), m_model.contrast()};
    if (!m_coloured.isNull() && key == m_colouredFor)
        return m_coloured;
    // The preview's colour matrix: c x value + o on the 0 to 255 scale.
    const double c = m_model.contrast() / 100 + 1;
    // Contrast pivots on mid grey and one brightness step adds two levels. With brightness 10 and
    // contrast 20, c is 1.2 and o is -25.6 + 20 = -5.6, so 128 becomes 148 and 100 becomes 114
    // (114.4 cut to a whole number).
    const double o = (1 - c) * 128 + 2 * m_model.brightness();
    // The three channels share one formula, so 256 results serve the whole picture. The clamp also
    // keeps a value within its eight bits; a larger one would spill into the neighbouring channel
    // when shifted.
    quint32 table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = quint32(std::clamp(c * v + o, 0.0, 255.0));
    // Works on a separate copy, so that each new setting starts from the decoded pixels and not
    // from an already coloured picture.
    QImage out = m_source;
    out.detach();
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const quint32 p = row[x];
            // Keeps the alpha byte and looks up red, green and blue in turn.
            row[x] = (p & 0xff000000u) | table[(p >> 16) & 0xff] << 16 | table[(p >> 8) & 0xff] << 8 | table[p & 0xff];
        }
    }
    m_coloured = out;
    m_colouredFor = key;
    return m_coloured;
}

void PhotoEditorPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255)));
    const QRectF area = contentRect();
    // The refusal is tested first because its source is null as well; the plain null test below
    // would show the broken-image icon and lose the reason.
    if (m_source.isNull() && !m_refusal.isEmpty()) {
        const QSize side = area.size().toSize();
        p.drawImage(area.topLeft(), refused_photo::placeholder(side, m_refusal));
        return;
    }
    if (m_source.isNull()) {
        const QPixmap broken = pageIconPixmap(PageIcon::BrokenImage, 72, role(quenmoor::kSecondaryText));
        p.drawPixmap(area.center() - QPointF(36, 36), broken);
        return;
    }
    // Comparing with zero also covers negative turn counts, where the remainder in C++ is -1 and
    // not 1.
    const bool odd = m_model.quarterTurns() % 2 != 0;
    const QSizeF turned = odd ? QSizeF(m_source.height(), m_source.width()) : QSizeF(m_source.size());
    const std::optional<double> ratio = PhotoEditorModel::presetRatio(m_model.cropPreset());

    QRectF box;
    QSizeF drawn;
    // Without a preset ratio the whole picture fits into the area. With one, the box is the
    // largest of that shape that fits, and the picture is enlarged to cover it. In an area of 800
    // by 600, a ratio of 1 gives a box of 600 by 600; a 4:3 picture is then drawn 800 by 600 and
    // loses 100 at either side.
    if (!ratio) {
        drawn = turned.scaled(area.size(), Qt::KeepAspectRatio);
        box = QRectF(QPointF(), drawn);
    } else {
        box = QRectF(QPointF(), QSizeF(*ratio, 1).scaled(area.size(), Qt::KeepAspectRatio));
        drawn = turned.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    }
    box.moveCenter(area.center());
    p.save();
    if (ratio) {
        // The clip is set before the painter is moved and rotated, so the crop box stays upright
        // while the picture turns beneath it.
        QPainterPath clip;
        clip.addRect(box);
        p.setClipPath(clip);
    }
    p.translate(box.center());
    p.rotate(m_model.quarterTurns() * 90.0 + m_model.straightenDegrees());
    // The painter is already rotated, so the picture is drawn at its size before the turn. A 1600
    // by 1200 source turned once in an area of 800 by 600 should appear 450 by 600; it is drawn
    // 600 by 450, and the rotation swaps the sides.
    const QSizeF unturned = odd ? drawn.transposed() : drawn;
    p.drawImage(QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned), coloured());
    p.restore();
}

void PhotoEditorPreview::resizeEvent(QResizeEvent *)
{
    // The overlay is in no layout, so it has to follow a new size here.
    m_overlay->setGeometry(contentRect());
}

// Makes the position relative to the content area's corner before the model converts it, as the
// widget's own origin lies outside that area by the inset.
QPointF PhotoEditorPreview::normalized(QPointF position) const
{
    const QRect area = contentRect();
    return PhotoEditorModel::normalizedPoint(position - area.topLeft(), area.size());
}

void PhotoEditorPreview::mousePressEvent(QMouseEvent *event)
{
    if (!m_model.freeformCropActive() || event->button() != Qt::LeftButton)
        return;
    m_model.startDrag(normalized(event->position()));
    emit edited();
}

void PhotoEditorPreview::mouseMoveEvent(QMouseEvent *event)
{
    // A move counts only between startDrag() and endDrag(), so a press that was ignored cannot
    // begin to shape a crop halfway.
    if (!m_model.freeformCropActive() || !m_model.freeformDragStart())
        return;
    m_model.updateDrag(normalized(event->position()));
    emit edited();
}

void PhotoEditorPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // Asks for an open drag and not for the freeform mode, so a drag that was begun gets closed.
    // The release point is taken in first, as the last move may have been reported short of it.
    if (!m_model.freeformDragStart())
        return;
    m_model.updateDrag(normalized(event->position()));
    m_model.endDrag();
    emit edited();
}

PhotoEditorDialog::PhotoEditorDialog(const QString &photoPath, std::function<void(const QString &)> showMessage,
                                     QWidget *parent)
    : QDialog(parent), m_photoPath(photoPath), m_showMessage(std::move(showMessage))
{
    setObjectName(QStringLiteral("photoEditorDialog"));
    setWindowTitle(QStringLiteral("Photo Editor"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#photoEditorDialog { background: %1; }").arg(css(role(quenmoor::kCanvas))));

    // At most 1180 by 820, 24 pixels from the window's edges.
    QSize limit(1180, 820);
    // A parent window of 1000 by 700 gives 952 by 652. Without a parent the screen's available
    // area is the limit. The minimum of 420 by 420 is applied last and wins over a smaller window.
    if (QWidget *window = parent ? parent->window() : nullptr)
        limit = limit.boundedTo(window->size() - QSize(48, 48));
    else if (const QScreen *screen = this->screen())
        limit = limit.boundedTo(screen->availableSize() - QSize(48, 48));
    resize(limit.expandedTo(QSize(420, 420)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(14);
    layout->addWidget(buildHeader());
    m_preview = new PhotoEditorPreview(m_model, photoPath);
    connect(m_preview, &PhotoEditorPreview::edited, this, &PhotoEditorDialog::refresh);
    m_controls = buildControls();
    layout->addWidget(new EditorBody(m_preview, m_controls, this), 1);
    layout->addWidget(buildFooter());
    // Must come after the header, controls and footer are built, because refresh() touches widgets
    // from all three. Building them does not call it: the sliders get their start value before
    // their signal is connected.
    refresh();
}

QWidget *PhotoEditorDialog::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel(header);
    icon->setPixmap(editorIcon(EditorIcon::Tune, gold()).pixmap(26, 26));
    row->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Photo Editor"), header);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 800;").arg(css(role(quenmoor::kTitleText))));
    titles->addWidget(title);
    auto *name = new QLabel(header);
    name->setObjectName(QStringLiteral("photoEditorFileName"));
    // A file name may hold characters that look like markup; as plain text they are shown as they
    // are.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(role(quenmoor::kSecondaryText))));
    name->setText(QFontMetrics(name->font()).elidedText(paths::fileName(m_photoPath), Qt::ElideRight, 520));
    titles->addWidget(name);
    row->addLayout(titles, 1);
    m_reset = button(QStringLiteral("Reset"), pageIcon(PageIcon::Reset, gold()), false, header);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_model.reset();
        // The model is reset first, then the sliders are put back without signals, and a single
        // refresh() follows. With signals on, the sliders would write to the model and refresh one
        // after another.
        for (const auto &resetSlider : m_sliderResets)
            resetSlider();
        refresh();
    });
    row->addWidget(m_reset);
    m_close = new QPushButton(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)), QString(), header);
    m_close->setObjectName(QStringLiteral("photoEditorClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 6px; }"));
    connect(m_close, &QPushButton::clicked, this, &PhotoEditorDialog::reject);
    row->addWidget(m_close);
    return header;
}

// QSlider knows whole numbers only, so the value range is cut into divisions, which must be above
// zero. Straighten, from -10 to 10 in 40 parts, moves in steps of 0.5: value 0 sits at position
// 20, and position 23 means 1.5. onChange runs when the position changes, not for the start value.
QWidget *PhotoEditorDialog::slider(const QString &label, double value, double minimum, double maximum, int divisions,
                                   std::function<void(double)> onChange, std::function<QString(double)> valueLabel)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->addWidget(headingLabel(label, box));
    row->addStretch(1);
    auto *shown = new QLabel(box);
    shown->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(gold())));
    row->addWidget(shown);
    layout->addLayout(row);
    auto *input = new QSlider(Qt::Horizontal, box);
    input->setObjectName(label);
    input->setRange(0, divisions);
    const double step = (maximum - minimum) / divisions;
    const auto toValue = [=](int position) { return minimum + position * step; };
    const auto text = [valueLabel](double v) {
        // Without a label function the value is shown as a whole number.
        return valueLabel ? valueLabel(v) : QString::number(std::round(v), 'f', 0);
    };
    input->setValue(int(std::round((value - minimum) / step)));
    shown->setText(text(value));
    connect(input, &QSlider::valueChanged, this, [=](int position) {
        const double v = toValue(position);
        shown->setText(text(v));
        onChange(v);
    });
    // Kept for the Reset button, which returns the slider to the value it was created with. As the
    // blocked signal would also have updated the text, the text is set by hand.
    m_sliderResets.append([=] {
        const QSignalBlocker block(input);
        input->setValue(int(std::round((value - minimum) / step)));
        shown->setText(text(value));
    });
    layout->addWidget(input);
    return box;
}

QWidget *PhotoEditorDialog::buildControls()
{
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 0, 10, 0);
    column->setSpacing(12);

    column->addWidget(headingLabel(QStringLiteral("Rotate"), content));
    auto *turns = new QHBoxLayout;
    auto *left = button(QStringLiteral("Left"), editorIcon(EditorIcon::RotateLeft, gold()), false, content);
    auto *right = button(QStringLiteral("Right"), editorIcon(EditorIcon::RotateRight, gold()), false, content);
    connect(left, &QPushButton::clicked, this, [this] {
        m_model.rotateLeft();
        refresh();
    });
    connect(right, &QPushButton::clicked, this, [this] {
        m_model.rotateRight();
        refresh();
    });
    turns->addWidget(left);
    turns->addWidget(right);
    column->addLayout(turns);

    column->addWidget(slider(
        QStringLiteral("Straighten"), 0, -10, 10, 40,
        [this](double v) {
            m_model.setStraightenDegrees(v);
            refresh();
        },
        [](double v) { return QString::number(v, 'f', 1) + QStringLiteral("°"); }));

    column->addWidget(headingLabel(QStringLiteral("Crop"), content));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (auto preset : {PhotoEditorModel::CropPreset::original, PhotoEditorModel::CropPreset::square,
                        PhotoEditorModel::CropPreset::fourThree, PhotoEditorModel::CropPreset::sixteenNine}) {
        auto *chip = button(PhotoEditorModel::presetLabel(preset), QIcon(), false, content);
        // A click toggles a checkable button by itself. refresh() then sets the chips from the
        // model, so clicking the chosen chip again cannot leave it looking unchosen.
        chip->setCheckable(true);
        // refresh() compares this number with the model's preset to find the chip to check.
        chip->setProperty("preset", int(preset));
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            m_model.choosePreset(preset);
            refresh();
        });
        m_presetChips.append(chip);
        chips->addWidget(chip);
    }
    column->addLayout(chips);
    m_freeform = button(QStringLiteral("Freeform Crop"), editorIcon(EditorIcon::Crop, gold()), false, content);
    connect(m_freeform, &QPushButton::clicked, this, [this] {
        m_model.toggleFreeformCrop();
        refresh();
    });
    column->addWidget(m_freeform);
    m_clearFreeform = button(QStringLiteral("Clear Freeform Crop"), pageIcon(PageIcon::Clear, gold()), false, content);
    connect(m_clearFreeform, &QPushButton::clicked, this, [this] {
        m_model.clearFreeformCrop();
        refresh();
    });
    column->addWidget(m_clearFreeform);

    column->addWidget(slider(QStringLiteral("Brightness"), 0, -40, 40, 80, [this](double v) {
        m_model.setBrightness(v);
        refresh();
    }));
    column->addWidget(slider(QStringLiteral("Contrast"), 0, -40, 40, 80, [this](double v) {
        m_model.setContrast(v);
        refresh();
    }));

    auto *info = new QFrame(content);
    info->setObjectName(QStringLiteral("editorInfo"));
    info->setStyleSheet(
        QStringLiteral("QFrame#editorInfo { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(css(role(quenmoor::kPanel)), css(gold(0.25))));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    auto *shield = new QLabel(info);
    shield->setPixmap(pageIconPixmap(PageIcon::Shield, 20, gold()));
    infoRow->addWidget(shield, 0, Qt::AlignTop);
    auto *infoText = new QLabel(QStringLiteral("Choose Save New Copy to preserve the original, or Replace Original to "
                                               "update a JPEG/PNG photo. Replacing cannot be undone."),
                                info);
    infoText->setWordWrap(true);
    infoText->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; border: none;").arg(css(role(quenmoor::kSecondaryText))));
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    // The scroll area takes ownership of the content, and the resizable setting makes the content
    // follow its width, so the column only needs to scroll vertically.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return scroll;
}

QWidget *PhotoEditorDialog::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_hint = new QLabel(footer);
    m_hint->setObjectName(QStringLiteral("photoEditorHint"));
    m_hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(role(quenmoor::kSecondaryText))));
    row->addWidget(m_hint, 1);
    m_cancel = button(QStringLiteral("Cancel"), QIcon(), false, footer);
    connect(m_cancel, &QPushButton::clicked, this, &PhotoEditorDialog::reject);
    row->addWidget(m_cancel);
    m_spinner = new CircularProgressIndicator(footer);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_saveButton = button(QStringLiteral("Save…"), editorIcon(EditorIcon::Save, role(quenmoor::kOnGold)), true, footer);
    m_saveButton->setObjectName(QStringLiteral("photoEditorSave"));
    connect(m_saveButton, &QPushButton::clicked, this, &PhotoEditorDialog::save);
    row->addWidget(m_saveButton);
    return footer;
}

// Brings the widgets in line with the model and the saving flag. The handlers change the model and
// then call this, so a new control should do the same and not set other widgets itself.
void PhotoEditorDialog::refresh()
{
    const bool edits = m_model.hasEdits();
    m_reset->setEnabled(!m_saving && edits);
    m_close->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving && edits);
    m_saveButton->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Save…"));
    m_saveButton->setIcon(m_saving ? QIcon() : editorIcon(EditorIcon::Save, role(quenmoor::kOnGold)));
    m_spinner->setVisible(m_saving);
    m_hint->setText(m_model.footerHint());
    for (QPushButton *chip : m_presetChips)
        chip->setChecked(chip->property("preset").toInt() == int(m_model.cropPreset()));
    m_freeform->setText(m_model.freeformCropActive() ? QStringLiteral("Freeform Crop Active — Drag on Photo")
                                                     : QStringLiteral("Freeform Crop"));
    m_freeform->setIcon(editorIcon(m_model.freeformCropActive() ? EditorIcon::FreeCrop : EditorIcon::Crop, gold()));
    m_clearFreeform->setVisible(m_model.freeformCrop().has_value());
    m_preview->refresh();
}

// The answer has three values: false for a new copy, true for replacing the original, and nullopt
// when the user backs out. A choice function, when set, answers in place of the message box.
std::optional<bool> PhotoEditorDialog::askSaveChoice(bool replaceable)
{
    if (m_saveChoice)
        return m_saveChoice(replaceable);
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Save photo edits"));
    box.setText(QStringLiteral("Save photo edits"));
    box.setInformativeText(PhotoEditorModel::saveQuestion(replaceable));
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *copy = box.addButton(QStringLiteral("Save New Copy"), QMessageBox::AcceptRole);
    QPushButton *replace = replaceable ? box.addButton(QStringLiteral("Replace Original"), QMessageBox::DestructiveRole)
                                       : nullptr;
    // Escape or closing the box counts as Cancel and not as one of the saving answers.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == copy)
        return false;
    // replace is null when the original cannot be replaced. Testing it first keeps a null clicked
    // button from matching it and being read as consent to overwrite.
    if (replace && box.clickedButton() == replace)
        return true;
    return std::nullopt;
}

void PhotoEditorDialog::save()
{
    if (m_saving || !m_model.hasEdits())
        return;
    const std::optional<bool> replace = askSaveChoice(PhotoEditorModel::replaceable(m_photoPath));
    if (!replace)
        return;
    // Set before the work starts, so that refresh() disables the buttons and a repeated call
    // returns at the top.
    m_saving = true;
    refresh();
    // The task gets copies of the path, settings and choice and touches neither the dialog nor its
    // model, so moving a slider meanwhile does not alter the running save.
    const QString path = m_photoPath;
    const PhotoEditSettings settings = m_model.settings();
    const bool replaceOriginal = *replace;
    QPointer<PhotoEditorDialog> dialog(this);
    async::run(
        this,
        [path, settings, replaceOriginal] { return photo_edit::saveEditedPhoto(path, settings, replaceOriginal); },
        [dialog](EditedPhotoSaveResult result) {
            // The result is stored before accept() closes the dialog, so it is in place once the
            // dialog has finished.
            dialog->m_result = std::move(result);
            dialog->m_saving = false;
            dialog->accept();
        },
        [dialog](const std::exception_ptr &error) {
            // After a failure the dialog stays open with the edits intact, and refresh() enables
            // the buttons for another try.
            dialog->m_saving = false;
            dialog->refresh();
            if (dialog->m_showMessage)
                dialog->m_showMessage(QStringLiteral("Could not save edited photo: ") + photo_edit::failureText(error));
        });
}

void PhotoEditorDialog::reject()
{
    // Disabling the Close and Cancel buttons is not enough: Escape and the window's own close
    // button also arrive here, and the dialog has to stay until the save reports back.
    if (m_saving)
        return;
    QDialog::reject();
}

} // namespace photo_detail
