/*
 * Lets the user arrange a corkboard collage by hand: moving, resizing, turning and restacking its
 * prints under an optional heading. EditableCorkboard owns the editing model and lends it to the
 * canvas, which draws the placements and turns mouse drags into calls on the model, while the
 * buttons call the same model directly. Placements are kept as fractions of the board, so the
 * canvas converts them to pixels for the current size. Default placements are requested before
 * painting and before hit testing, and missing photos and ratios are loaded in the background,
 * followed by a repaint.
 */
#include "screens/books/editable_corkboard.h"

#include "book_pages/book_page_theme.h"
#include "book_pages/collage_page_renderer.h"
#include "book_pages/collage_photos.h"
#include "book_pages/focal_image.h"
#include "book_pages/image_header_ratio.h"
#include "core/async.h"
#include "screens/books/collage_page_preview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using collage_layout::ManualCollageTransform;

namespace {

constexpr unsigned kMountBorder = 0xFFC9B98F;
constexpr unsigned kSelectedBorder = 0xFFA2874E;
constexpr unsigned kGround = 0xFFFFFCF5;
constexpr unsigned kBrokenGround = 0xFFE9E0CB;
constexpr unsigned kRotateHandle = 0xFF6A5138;
constexpr double kHandle = 26;
constexpr double kOverhang = 12;

QRectF resizeHandle(const QRectF &print)
{
    // The handle sticks out 12 pixels past the corner, so its centre lies just inside it. For a
    // print whose right edge is at 300, the box spans 286 to 312 with its centre at 299.
    return {print.right() + kOverhang - kHandle, print.bottom() + kOverhang - kHandle, kHandle, kHandle};
}

QRectF rotateHandle(const QRectF &print)
{
    return {print.right() + kOverhang - kHandle, print.top() - kOverhang, kHandle, kHandle};
}

// Builds a turn that leaves the print's centre in place. Qt applies the last call first: a point
// is moved so that the centre is the origin, turned, then moved back. For a print from (0, 0) to
// (100, 60), a quarter turn takes (100, 30) to (50, 80). Painting uses this transform and hit
// testing its inverse, so the two must stay in step.
QTransform turnAbout(const QRectF &print, double rotation)
{
    QTransform turn;
    turn.translate(print.center().x(), print.center().y());
    turn.rotateRadians(rotation);
    turn.translate(-print.center().x(), -print.center().y());
    return turn;
}

QFont headingFont(const VeyraBookTheme::TextStyle &style, int pixelSize = 0, bool italic = false)
{
    QFont font = style.font;
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    if (italic)
        font.setItalic(true);
    return font;
}

double wrappedHeight(const QFont &font, double width, const QString &text)
{
    // The height of a million leaves the wrapped text room to grow downwards, and the width is
    // kept at 1 or more for a canvas without width.
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text)
        .height();
}

} // namespace

CorkboardCanvas::CorkboardCanvas(corkboard_editing::CorkboardEditing *editing, QWidget *parent)
    : QWidget(parent), m_editing(editing)
{
    setObjectName(QStringLiteral("corkboardCanvas"));
    setMouseTracking(false);
    setMinimumSize(200, 160);
}

void CorkboardCanvas::setHeading(const QString &title, const QString &subtitle)
{
    m_title = title.trimmed();
    m_subtitle = subtitle.trimmed();
    update();
}

QRectF CorkboardCanvas::boardRect() const
{
    // These steps repeat the heading layout in paintEvent with the same fonts and gaps; a change
    // to one must be made in the other, or the board will overlap the heading or drift from it.
    // With a title 40 high and a subtitle 18 high, the board starts at 40 + 5 + 18 + 10 + 20 = 93
    // plus the divider's height.
    const double width = this->width();
    double top = 0;
    if (!m_title.isEmpty())
        top += wrappedHeight(headingFont(VeyraBookTheme::displayTitle()), width, m_title);
    if (!m_subtitle.isEmpty())
        top += 5 + wrappedHeight(headingFont(VeyraBookTheme::subtitle(), 13, true), width, m_subtitle);
    if (!m_title.isEmpty() || !m_subtitle.isEmpty())
        top += 10 + VeyraBookTheme::kDividerHeight + 20;
    return QRectF(0, top, width, std::max(0.0, height() - top));
}

std::optional<QRectF> CorkboardCanvas::printRect(const QString &path) const
{
    if (!m_editing->placements().contains(path))
        return std::nullopt;
    const QRectF board = boardRect();
    // The centre and size are fractions of the board, and the result is the print before turning.
    // On a board 800 by 500 starting at y = 100, a centre of (0.5, 0.4) and a size of 0.25 by 0.3
    // give a print of 200 by 150 at (300, 225).
    const ManualCollageTransform p = m_editing->placements().value(path);
    const double W = board.width();
    const double H = board.height();
    return QRectF(board.left() + p.centerX * W - p.width * W / 2, board.top() + p.centerY * H - p.height * H / 2,
                  p.width * W, p.height * H);
}

bool CorkboardCanvas::addDefaults()
{
    const QRectF board = boardRect();
    // A temporary page with an empty layout record makes the renderer work out its own corkboard
    // arrangement for these photos, seed and board size, which the model then takes as defaults.
    collage_page::CollagePageData page;
    page.photoPaths = m_editing->photoPaths();
    page.layoutKey = QStringLiteral("corkboard");
    page.layoutSeed = m_editing->seed();
    page.title = m_title;
    page.subtitle = m_subtitle;
    page.layoutJson = QStringLiteral("{}");
    const collage_page::CollagePageRenderer renderer(page, CollagePagePreview::bookLook());
    const std::optional<QList<corkboard::CorkboardPhotoSpec>> specs = renderer.corkboardSpecs(board.size());
    if (!specs) {
        // Without specs there is nothing to place yet. The load started here ends in update(), and
        // the paint that follows calls addDefaults again.
        loadMissing();
        return false;
    }
    m_editing->addDefaults(*specs, board.size());
    return true;
}

void CorkboardCanvas::loadMissing()
{
    // One load runs at a time. If the photo list changes meanwhile, the repaint after the load
    // finds what is still missing and starts another. A failed load clears the flag without
    // repainting, so the next paint or press tries again.
    if (m_loading)
        return;
    const QStringList paths = m_editing->photoPaths();
    const QStringList ratios = image_header_ratio::Cache::shared().missing(paths);
    const QStringList photos = CollagePhotos::shared().missing(paths);
    if (ratios.isEmpty() && photos.isEmpty())
        return;
    m_loading = true;
    async::run(
        this,
        [ratios, photos] {
            image_header_ratio::Cache::shared().readAll(ratios);
            CollagePhotos::shared().decode(photos);
        },
        [this] {
            m_loading = false;
            update();
        },
        [this](std::exception_ptr) { m_loading = false; });
}

void CorkboardCanvas::paintPrint(QPainter &painter, const QString &path, const QRectF &print, double rotation,
                                 bool selected) const
{
    painter.save();
    // Everything up to restore() is drawn in the print's unturned coordinates, the handles
    // included, which is why hitAt turns the mouse point back before comparing.
    painter.setTransform(turnAbout(print, rotation), true);
    corkboard::paintPrintMount(painter, print);
    painter.setBrush(Qt::NoBrush);
    if (selected) {
        painter.setPen(QPen(QColor::fromRgba(kSelectedBorder), 2.4));
        // The inset is half the pen width, which keeps the whole stroke inside the print's edge;
        // the thinner border below follows the same rule.
        painter.drawRect(print.adjusted(1.2, 1.2, -1.2, -1.2));
    } else {
        painter.setPen(QPen(QColor::fromRgba(kMountBorder), 1));
        painter.drawRect(print.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QRectF inner = corkboard::printInnerRect(print);
    const CollagePhoto photo = CollagePhotos::shared().photo(path);
    if (photo.state == CollagePhoto::State::Broken) {
        painter.fillRect(inner, QColor::fromRgba(kBrokenGround));
        collage_page::paintBrokenImage(painter, inner);
    } else {
        // The ground is painted before the photo is ready, so a print still loading shows as an
        // empty mount. Once ready, the whole image is drawn into the fitted box without cutting.
        painter.fillRect(inner, QColor::fromRgba(kGround));
        const QRectF space = inner.adjusted(3, 3, -3, -3);
        if (photo.state == CollagePhoto::State::Ready) {
            if (const std::optional<QRectF> box = focal_image::fitBox(space.size(), photo.pixelSize)) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(box->translated(space.topLeft()), photo.image);
            }
        }
    }
    // The pin, 14 pixels above the mount.
    const QRectF pin = corkboard::pinRect(print).translated(0, -14);
    painter.setPen(QPen(QColor::fromRgba(corkboard::kPinBorderColor), 1));
    painter.setBrush(QColor::fromRgba(corkboard::kPinColor));
    painter.drawEllipse(pin.adjusted(0.5, 0.5, -0.5, -0.5));

    if (selected) {
        painter.setPen(Qt::NoPen);
        const QRectF resize = resizeHandle(print);
        painter.setBrush(QColor::fromRgba(kSelectedBorder));
        painter.drawEllipse(resize);
        const QRectF rotate = rotateHandle(print);
        painter.setBrush(QColor::fromRgba(kRotateHandle));
        painter.drawEllipse(rotate);
        QPen white(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(white);
        painter.setBrush(Qt::NoBrush);
        // Open in full: two corner arrows.
        const QPointF c = resize.center();
        painter.drawLine(c + QPointF(-6, 6), c + QPointF(6, -6));
        painter.drawPolyline(QPolygonF{c + QPointF(1, -6), c + QPointF(6, -6), c + QPointF(6, -1)});
        painter.drawPolyline(QPolygonF{c + QPointF(-6, 1), c + QPointF(-6, 6), c + QPointF(-1, 6)});
        // Rotate right: an open arc with its arrow head.
        const QPointF r = rotate.center();
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc starts at 100 degrees, just left of the top, and runs 270 degrees clockwise, leaving
        // the upper left quarter open.
        painter.drawArc(QRectF(r - QPointF(6, 6), QSizeF(12, 12)), 100 * 16, -270 * 16);
        painter.drawPolyline(QPolygonF{r + QPointF(-1, -9), r + QPointF(2, -6), r + QPointF(-1, -3)});
    }
    painter.restore();
}

void CorkboardCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    double top = 0;
    if (!m_title.isEmpty()) {
        const VeyraBookTheme::TextStyle style = VeyraBookTheme::displayTitle();
        // Measured with the same font and width as in boardRect, so the text fills the height that
        // was set aside for it.
        const double h = wrappedHeight(style.font, width, m_title);
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(QRectF(0, top, width, h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_title);
        top += h;
    }
    if (!m_subtitle.isEmpty()) {
        const VeyraBookTheme::TextStyle style = VeyraBookTheme::subtitle();
        const QFont font = headingFont(style, 13, true);
        top += 5;
        const double h = wrappedHeight(font, width, m_subtitle);
        painter.setFont(font);
        painter.setPen(style.color);
        painter.drawText(QRectF(0, top, width, h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
        top += h;
    }
    if (!m_title.isEmpty() || !m_subtitle.isEmpty()) {
        top += 10;
        VeyraBookTheme::paintDivider(painter,
                                     QRectF(80, top, std::max(0.0, width - 160), VeyraBookTheme::kDividerHeight));
    }

    const QRectF board = boardRect();
    corkboard::paintBoard(painter, board, m_editing->seed());
    // Has to come before the drawing loop, because printRect gives nothing for a photo without a
    // placement and the loop then skips it.
    addDefaults();
    const QStringList &paths = m_editing->photoPaths();
    for (const int i : corkboard_editing::drawingOrder(paths, m_editing->placements())) {
        const std::optional<QRectF> print = printRect(paths[i]);
        if (print)
            paintPrint(painter, paths[i], *print, m_editing->placements().value(paths[i]).rotation,
                       m_editing->selected() == paths[i]);
    }
    // The specs may be available while photos still wait to be decoded, so this asks separately.
    // If addDefaults has already started a load, the call returns at once.
    if (!CollagePhotos::shared().missing(paths).isEmpty())
        loadMissing();
}

CorkboardCanvas::Hit CorkboardCanvas::hitAt(const QPointF &point) const
{
    const QStringList &paths = m_editing->photoPaths();
    // The selected print's handles are tried before any print, since they reach past its edge and
    // could otherwise be lost to a neighbour lying there.
    if (const std::optional<QString> &selected = m_editing->selected()) {
        if (const std::optional<QRectF> print = printRect(*selected)) {
            const QPointF local =
                turnAbout(*print, m_editing->placements().value(*selected).rotation).inverted().map(point);
            const auto inCircle = [&local](const QRectF &box) {
                const QPointF d = local - box.center();
                // Compares squared distances, with the radius being half the box, 13. A point 12
                // across and 5 down from the centre gives 144 + 25 = 169 = 13 * 13 and still
                // counts as a hit.
                return d.x() * d.x() + d.y() * d.y() <= box.width() * box.width() / 4;
            };
            if (inCircle(resizeHandle(*print)))
                return {Grip::Resize, *selected};
            if (inCircle(rotateHandle(*print)))
                return {Grip::Rotate, *selected};
        }
    }
    const QList<int> order = corkboard_editing::drawingOrder(paths, m_editing->placements());
    // Runs backwards through the drawing order, so where prints overlap the one painted last, on
    // top, gets the press.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const std::optional<QRectF> print = printRect(paths[*it]);
        if (!print)
            continue;
        const QPointF local =
            turnAbout(*print, m_editing->placements().value(paths[*it]).rotation).inverted().map(point);
        if (print->contains(local))
            return {Grip::Print, paths[*it]};
    }
    return {};
}

void CorkboardCanvas::mousePressEvent(QMouseEvent *event)
{
    m_pressed = {};
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    // The hit test needs placements, and a press may come before a paint has been able to add
    // them.
    addDefaults();
    m_pressed = hitAt(event->position());
    m_pressAt = event->position();
    m_last = event->position();
    // A handle drags from the first movement. A print waits for the drag distance instead, so that
    // a slightly unsteady click still counts as a tap on release.
    if (m_pressed.grip == Grip::Resize || m_pressed.grip == Grip::Rotate)
        m_dragging = true;
}

void CorkboardCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed.grip == Grip::None || !(event->buttons() & Qt::LeftButton))
        return;
    if (!m_dragging) {
        if ((event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // moveSelected takes no path and works on the selection, so the model is first told which
        // print was pressed; that print need not be the selected one.
        m_editing->beginDrag(m_pressed.path);
    }
    // m_last stays at the press point while the drag distance is not reached, so the first step
    // covers the whole way. Pressed at x = 100 and passing the distance at 111, the print moves by
    // 11 and does not lag behind the cursor.
    const QPointF delta = event->position() - m_last;
    m_last = event->position();
    // Mouse steps are in pixels while placements are fractions, so moving and resizing need the
    // board's current size. Turning works from the step alone.
    const QSizeF board = boardRect().size();
    switch (m_pressed.grip) {
    case Grip::Print:
        m_editing->moveSelected(delta, board);
        break;
    case Grip::Resize:
        m_editing->resizeSelected(delta, board);
        break;
    case Grip::Rotate:
        m_editing->rotateSelectedByDrag(delta);
        break;
    case Grip::None:
        break;
    }
    update();
    emit edited();
}

void CorkboardCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A print that was pressed but not dragged is a tap. Handle presses set m_dragging at once and
    // so never end up here.
    if (m_pressed.grip == Grip::Print && !m_dragging) {
        m_editing->tap(m_pressed.path);
        update();
        emit edited();
    }
    m_pressed = {};
    m_dragging = false;
}

EditableCorkboard::EditableCorkboard(const QStringList &photoPaths, qint64 seed, const QString &title,
                                     const QString &subtitle, const corkboard_editing::Placements &initialTransforms,
                                     TransformsChanged onTransformsChanged, QWidget *parent)
    : QWidget(parent),
      m_editing(std::make_unique<corkboard_editing::CorkboardEditing>(photoPaths, seed, initialTransforms))
{
    setObjectName(QStringLiteral("editableCorkboard"));
    // The callback is attached after the model has been built, so taking in the initial transforms
    // does not call it.
    m_editing->setPublish(std::move(onTransformsChanged));
    m_canvas = new CorkboardCanvas(m_editing.get(), this);
    m_canvas->setHeading(title, subtitle);
    connect(m_canvas, &CorkboardCanvas::edited, this, &EditableCorkboard::refresh);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    // Makes a button that runs its action on the model, then repaints the canvas and refreshes the
    // controls itself, as the canvas emits edited for mouse work alone. Buttons that need a
    // selection are collected so that refresh can switch them on and off.
    const auto button = [this, buttons](const QString &text, const QString &name, bool needsSelection, auto action) {
        auto *out = new QPushButton(text, this);
        out->setObjectName(name);
        connect(out, &QPushButton::clicked, this, [this, action] {
            action(*m_editing);
            m_canvas->update();
            refresh();
        });
        buttons->addWidget(out);
        if (needsSelection)
            m_selectionButtons.append(out);
    };
    using corkboard_editing::CorkboardEditing;
    button(QStringLiteral("Bring Forward"), QStringLiteral("corkboardBringForward"), true,
           [](CorkboardEditing &e) { e.bringForward(); });
    button(QStringLiteral("Send Back"), QStringLiteral("corkboardSendBack"), true,
           [](CorkboardEditing &e) { e.sendBackward(); });
    button(QStringLiteral("Rotate Left"), QStringLiteral("corkboardRotateLeft"), true,
           [](CorkboardEditing &e) { e.rotateSelected(-corkboard_editing::kButtonDegrees); });
    button(QStringLiteral("Rotate Right"), QStringLiteral("corkboardRotateRight"), true,
           [](CorkboardEditing &e) { e.rotateSelected(corkboard_editing::kButtonDegrees); });
    button(QStringLiteral("Reset Photo"), QStringLiteral("corkboardResetPhoto"), true,
           [](CorkboardEditing &e) { e.resetSelected(); });
    // Works on the whole board, so it stays enabled when no print is selected.
    button(QStringLiteral("Reset All"), QStringLiteral("corkboardResetAll"), false,
           [](CorkboardEditing &e) { e.resetAll(); });
    buttons->addStretch(1);

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("corkboardHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    // Ink of the book's page, not the application's text colour: the hint sits on paper.
    QFont hintFont = VeyraBookTheme::body().font;
    hintFont.setPixelSize(12);
    m_hint->setFont(hintFont);
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(0xFF6A5138).name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 28);
    column->setSpacing(0);
    column->addWidget(m_canvas, 1);
    column->addSpacing(8);
    column->addLayout(buttons);
    column->addSpacing(4);
    column->addWidget(m_hint);
    // Comes last because it uses the hint label and the collected buttons, which must exist by
    // now.
    refresh();
}

EditableCorkboard::~EditableCorkboard() = default;

void EditableCorkboard::setInputs(const QStringList &photoPaths, qint64 seed, const QString &title,
                                  const QString &subtitle)
{
    // The model is updated first; setHeading then schedules the canvas repaint even when the
    // heading is unchanged, so new photos or a new seed show up without a separate update call.
    m_editing->update(photoPaths, seed);
    m_canvas->setHeading(title, subtitle);
    refresh();
}

void EditableCorkboard::refresh()
{
    // The selection can change through taps, drags, buttons or new inputs, so each of those paths
    // ends by calling this to keep the buttons and the hint in step.
    const bool selected = m_editing->selected().has_value();
    for (QPushButton *button : m_selectionButtons)
        button->setEnabled(selected);
    m_hint->setText(QString::fromUtf8(selected ? kSelectedHint : kIdleHint));
}

void EditableCorkboard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page is inset by 1 pixel at the left, top and right and by 8 at the bottom: in a widget
    // of 600 by 400 it covers 598 by 391. The layout's margins of 26 and 28 keep the contents
    // inside it.
    VeyraBookTheme::pageDecoration().paint(painter, QRectF(rect()).adjusted(1, 1, -1, -8));
}
