/*
 * Shows the fan chart page: a title row with the photo, style and generation controls above a
 * canvas that can be dragged, zoomed and clicked. The controls only set values on the shared
 * FanChartState; its changed signal brings rebuild(), which refreshes the labels, switches between
 * spinner and canvas and asks for a repaint. The canvas maps a chart point to the widget as pan +
 * zoom · point, and painting, hit tests and zooming all depend on that same mapping. The fan
 * itself comes from fan_chart_painter, mostly by way of a kept pixmap, while the cards are drawn
 * over it at every paint.
 */
#include "screens/genealogy/fan_chart_screen.h"

#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "screens/common/elided_text.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_look.h"
#include "screens/genealogy/fan_chart_painter.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using namespace family_tree_look;
namespace geometry = fan_chart_geometry;
namespace fp = fan_chart_painter;

namespace {

// A photo scaled down once for the cards (cached by path and size).
QImage portraitImage(const QString &path, int size)
{
    // The size belongs in the key because the same photo is asked for at different sizes, for the
    // centre disc and for the cards of each ring.
    const QString key = QStringLiteral("fan-portrait:%1:%2").arg(size).arg(path);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached.toImage();
    // Twice the card size is asked for, which leaves detail for zooming in and for dense screens.
    // A null image is not cached, so a photo that could not be decoded is tried again at the next
    // paint.
    const QImage image = refused_photo::decode(path, QSize(size * 2, size * 2), Qt::KeepAspectRatioByExpanding);
    if (!image.isNull())
        QPixmapCache::insert(key, QPixmap::fromImage(image));
    return image;
}

void drawPersonIcon(QPainter &painter, const QRectF &box, const QColor &color)
{
    // The icon is made in whole pixels, rounded up, and then drawn into the exact box: a box 27.84
    // wide gets a 28 pixel icon.
    const QPixmap icon = iconPixmap(QStringLiteral("person"), int(std::ceil(box.width())), color);
    painter.drawPixmap(box, icon, QRectF(icon.rect()));
}

} // namespace

// ---------------------------------------------------------------- canvas

FanChartCanvas::FanChartCanvas(FanChartState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("fanChartCanvas"));
    // Without a focus policy the canvas would not get the arrow and zoom keys.
    setFocusPolicy(Qt::StrongFocus);
}

double FanChartCanvas::side() const
{
    // The side follows the widget's current size, so a resize changes the chart's own coordinates
    // as well. At 900 by 700 the rule gives 924, which is raised to 1050.
    return geometry::canvasSide(width(), height());
}

void FanChartCanvas::fitOnce()
{
    // A canvas without a size yet returns before the flag is set, so a later call can still fit
    // it. Once fitted, further calls leave the user's zoom and pan alone.
    if (m_fitted || width() <= 0 || height() <= 0)
        return;
    m_fitted = true;
    const geometry::Fit fit = geometry::fit(width(), height(), side());
    m_zoom = fit.scale;
    m_pan = fit.pan;
    update();
}

void FanChartCanvas::clampPan()
{
    // The margin is a chart length, so it is scaled by the zoom like the chart itself. At zoom 1
    // with a width of 1000 and a side of 1050, the horizontal pan may run from -900 to 850.
    const double margin = geometry::kBoundaryMargin * m_zoom;
    const double extent = side() * m_zoom;
    // std::clamp needs its lower limit not to exceed the upper one, and the inner minimum sees to
    // that. At zoom 0.38 with a width of 2000 and a side of 1050 the first term is 1278 but the
    // margin only 323, so both limits become 323.
    m_pan.setX(std::clamp(m_pan.x(), std::min(width() - extent - margin, margin), margin));
    m_pan.setY(std::clamp(m_pan.y(), std::min(height() - extent - margin, margin), margin));
}

// Finds the person whose card or centre disc lies under a widget point, or null; the rest of a
// segment, its text included, does not count. The pointer refers to an entry of the state's
// ancestors, so it must be used before they change.
const FamilyPerson *FanChartCanvas::personAt(const QPointF &point) const
{
    const double s = side();
    // Undoing pan and zoom here lets the tests below use the same chart coordinates as
    // paintCards().
    const QPointF p = (point - m_pan) / m_zoom;
    const QPointF c(s / 2, s / 2);
    const double d = geometry::ringWidth(s, m_state.generations());
    for (const auto &[key, person] : m_state.ancestors()) {
        if (key.isEmpty()) {
            if (QLineF(p, c).length() <= geometry::centreDiscDiameter(d) / 2)
                return &person;
            continue;
        }
        // The key's length is its ring number. The 14 extra units widen the target by 7 all round:
        // a ring 1 card of size 58 is hit within 36 of its centre.
        const double box = geometry::cardSize(int(key.size())) + 14;
        if (QLineF(p, geometry::cardCentre(key, c, d)).length() <= box / 2)
            return &person;
    }
    return nullptr;
}

void FanChartCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fp::kBackground);
    if (m_state.isLoading())
        return;
    const double s = side();
    // The painter looks ancestors up by segment key, so they are handed over as a hash.
    QHash<QString, FamilyPerson> byKey;
    for (const auto &[key, person] : m_state.ancestors())
        byKey.insert(key, person);
    const double ratio = devicePixelRatioF();
    // The edge of the zoomed fan in device pixels. A side of 1050 at zoom 1 and ratio 2 needs 2100
    // and is kept as a pixmap; at zoom 3 it would need 6300, and the fan is painted directly to
    // avoid so large an image.
    const double pixels = std::ceil(s * m_zoom * ratio);
    if (!m_paintDirect && pixels <= 4096) {
        // The key must name everything the fan's picture depends on, with the load count standing
        // for the ancestors' data. Pan is left out so that a drag only moves the finished picture,
        // and the portrait switch because it affects only the cards. A new input to fp::paint()
        // needs a place here too, or the old picture stays on screen.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(s)
                                .arg(m_zoom * ratio)
                                .arg(m_state.generations())
                                .arg(int(m_state.style()))
                                .arg(m_state.loadCount());
        if (key != m_fanKey) {
            const int edge = int(pixels);
            QPixmap fan(edge, edge);
            // A new pixmap has undefined content, and rounding the edge up can leave a last strip
            // the scaled fan does not fully cover.
            fan.fill(fp::kBackground);
            QPainter fanPainter(&fan);
            // The pixmap still counts in device pixels here, so the scale carries both zoom and
            // ratio. The ratio is set on it only after painting; doing so earlier would apply it
            // twice.
            fanPainter.scale(m_zoom * ratio, m_zoom * ratio);
            fp::paint(fanPainter, QSizeF(s, s), m_state.generations(), byKey, m_state.style());
            fanPainter.end();
            fan.setDevicePixelRatio(ratio);
            m_fan = fan;
            m_fanKey = key;
        }
        // The picture already includes the zoom, so it is drawn with the pan alone; the transform
        // that follows is for the cards.
        painter.drawPixmap(m_pan, m_fan);
        painter.translate(m_pan);
        painter.scale(m_zoom, m_zoom);
    } else {
        painter.translate(m_pan);
        painter.scale(m_zoom, m_zoom);
        fp::paint(painter, QSizeF(s, s), m_state.generations(), byKey, m_state.style());
    }
    paintCards(painter, s);
}

// Expects a painter already moved and scaled to chart coordinates, with s as the chart's side. It
// draws the centre person as a disc with name and life span, and the others as a portrait or icon
// alone, since the fan carries their text.
void FanChartCanvas::paintCards(QPainter &painter, double s) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c(s / 2, s / 2);
    const double d = geometry::ringWidth(s, m_state.generations());
    const bool portraits = m_state.showPortraits();
    for (const auto &[key, person] : m_state.ancestors()) {
        const QString photo = portraits ? m_state.portraitFor(person) : QString();
        if (key.isEmpty()) {
            const double diameter = geometry::centreDiscDiameter(d);
            const QRectF disc(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter);
            painter.setPen(Qt::NoPen);
            // A soft shadow: the disc moved down by 3 and grown by 2 on each side.
            painter.setBrush(QColor(0, 0, 0, 70));
            painter.drawEllipse(disc.translated(0, 3).adjusted(-2, -2, 2, 2));
            QPainterPath clip;
            clip.addEllipse(disc);
            // The clip keeps photo, shade and text inside the disc. It is lifted before the gold
            // ring is drawn, as half of that ring's width lies outside the disc and would be cut
            // off.
            painter.save();
            painter.setClipPath(clip);
            const QImage image = photo.isEmpty() ? QImage() : portraitImage(photo, int(diameter));
            if (!image.isNull())
                drawImageCover(painter, disc, image);
            else
                painter.fillRect(disc, fp::kPanel);
            // The shade starts just above the middle and darkens downwards, so the light name and
            // life span stay readable on a bright photo.
            QLinearGradient shade(disc.topLeft(), disc.bottomLeft());
            shade.setColorAt(0.45, QColor(0, 0, 0, 0));
            shade.setColorAt(1.0, QColor(0, 0, 0, 170));
            painter.fillRect(disc, shade);
            if (image.isNull()) {
                const double iconSize = 0.2 * diameter;
                drawPersonIcon(painter, QRectF(c.x() - iconSize / 2, disc.top() + diameter * 0.22, iconSize, iconSize),
                               fp::kGold);
            }
            QFont nameFont = font();
            nameFont.setPixelSize(13);
            nameFont.setWeight(QFont::ExtraBold);
            painter.setPen(fp::kText);
            // The text begins at half the disc's height and leaves 14 % free on each side: a
            // diameter of 150 gives a box 108 wide, 21 in from the left.
            const QRectF nameBox(disc.left() + diameter * 0.14, disc.top() + diameter * 0.5, diameter * 0.72, 34);
            // The height really used, for one line or two, is measured first so that the life span
            // can sit directly below the name.
            const int used = elidedTextHeight(person.displayName(), nameFont, int(nameBox.width()), 2);
            drawElidedText(painter, QRectF(nameBox.left(), nameBox.top(), nameBox.width(), used), person.displayName(),
                           nameFont, 2);
            if (!person.lifeSpan().isEmpty()) {
                QFont small = font();
                small.setPixelSize(10);
                painter.setFont(small);
                painter.setPen(QColor(0xF3, 0xE9, 0xD1, 190));
                painter.drawText(QRectF(disc.left(), nameBox.top() + used + 1, diameter, 14), Qt::AlignHCenter,
                                 person.lifeSpan());
            }
            painter.restore();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(fp::kGold, 3));
            painter.drawEllipse(disc);
            continue;
        }
        const int ring = int(key.size());
        const double g = geometry::cardSize(ring);
        const QPointF centre = geometry::cardCentre(key, c, d);
        // With portraits off a bare icon stands in for the whole card, a little larger than the
        // one in a framed card.
        if (!portraits) {
            const double iconSize = 0.65 * g;
            drawPersonIcon(painter, QRectF(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize),
                           fp::kGold);
            continue;
        }
        // The corner radius is half the width, which rounds top and bottom into half circles. A
        // size of 50 gives a shape 44 wide and 50 high with a radius of 22.
        const QRectF oval(centre.x() - 0.44 * g, centre.y() - g / 2, 0.88 * g, g);
        QPainterPath shape;
        shape.addRoundedRect(oval, 0.44 * g, 0.44 * g);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fp::kPanel);
        painter.drawPath(shape);
        // Having no photo and having one that cannot be decoded both give a null image, and both
        // lead to the icon with the fainter border.
        const QImage image = photo.isEmpty() ? QImage() : portraitImage(photo, int(g));
        if (!image.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            drawImageCover(painter, oval, image);
            painter.restore();
            painter.setBrush(Qt::NoBrush);
            QColor border = fp::kGold;
            border.setAlphaF(0.82);
            painter.setPen(QPen(border, 1.6));
            painter.drawPath(shape);
        } else {
            const double iconSize = 0.48 * g;
            drawPersonIcon(painter, QRectF(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize),
                           fp::kGold);
            painter.setBrush(Qt::NoBrush);
            QColor border = fp::kGold;
            border.setAlphaF(0.3);
            painter.setPen(QPen(border, 1.0));
            painter.drawPath(shape);
        }
    }
}

void FanChartCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    m_drag.press(event->position(), m_pan);
}

void FanChartCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<CanvasDrag::Move> moved = m_drag.move(event->position());
    if (!moved)
        return;
    // The new pan can lie beyond the limits, so it is clamped before the repaint.
    m_pan = moved->pan;
    clampPan();
    update();
}

void FanChartCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that belongs to no press of this canvas is ignored.
    if (event->button() != Qt::LeftButton || !m_drag.pressed())
        return;
    // This must run after a drag too, because it also ends the press; otherwise later moves would
    // go on dragging.
    if (m_drag.releaseIsClick())
        if (const FamilyPerson *person = personAt(event->position()))
            emit personClicked(*person);
}

void FanChartCanvas::zoomAbout(double zoom, const QPointF &anchor)
{
    // Remembers the chart point under the anchor and then solves the pan that keeps it there. With
    // the anchor at 400, pan 100 and zoom 1 the point is 300; zoom 1.1 then needs a pan of 70.
    const QPointF point = (anchor - m_pan) / m_zoom;
    // The zoom is limited before the pan is worked out, so the anchor also holds at either end of
    // the range. Only clampPan() may still shift it.
    m_zoom = std::clamp(zoom, geometry::kMinZoom, geometry::kMaxZoom);
    m_pan = anchor - point * m_zoom;
    clampPan();
    update();
}

void FanChartCanvas::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, and finer devices give fractions. The power makes steps
    // multiply: two notches zoom by 1.21, and two back undo them exactly.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAbout(m_zoom * std::pow(1.1, steps), event->position());
    event->accept();
}

void FanChartCanvas::keyPressEvent(QKeyEvent *event)
{
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrows move the view, so the chart goes the opposite way: Left pushes it to the
        // right. The step is 60 widget pixels at any zoom.
        m_pan += QPointF(60, 0);
        break;
    case Qt::Key_Right:
        m_pan -= QPointF(60, 0);
        break;
    case Qt::Key_Up:
        m_pan += QPointF(0, 60);
        break;
    case Qt::Key_Down:
        m_pan -= QPointF(0, 60);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so the unshifted key zooms in as well.
    case Qt::Key_Equal:
        // zoomAbout() clamps and repaints by itself, so the zoom keys return without reaching the
        // end of the method.
        zoomAbout(m_zoom * 1.15, middle);
        return;
    case Qt::Key_Minus:
        zoomAbout(m_zoom / 1.15, middle);
        return;
    default:
        // Keys not used here go to the base class, which lets a parent widget handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    clampPan();
    update();
}

// ---------------------------------------------------------------- screen

FanChartScreen::FanChartScreen(const FamilyPerson &person, OpenPerson openPerson, QWidget *parent)
    : QWidget(parent), m_state(new FanChartState(person, this)), m_openPerson(std::move(openPerson))
{
    setObjectName(QStringLiteral("FanChartScreen"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, fp::kBackground);
    setPalette(background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 8, 20, 16);
    outer->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    m_title = page_style::label(QString(), 22, 800, cream(), false, this);
    m_title->setObjectName(QStringLiteral("fanChartTitle"));
    titleRow->addWidget(m_title, 1);
    m_photos = button(QString(), ButtonKind::Outlined, this);
    m_photos->setObjectName(QStringLiteral("fanPhotos"));
    connect(m_photos, &QPushButton::clicked, m_state, [this] { m_state->setShowPortraits(!m_state->showPortraits()); });
    titleRow->addWidget(m_photos);
    // Builds a button that opens its menu at once when clicked. The menu starts empty and is a
    // child of the button, and rebuild() writes the current choice on the button as its text.
    const auto menuButton = [this](const QString &tip, const QString &name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 700; padding: 6px 10px;"
                                        " border: 1px solid %2; border-radius: 6px; }")
                             .arg(page_style::css(cream()), page_style::css(gold(0.5))));
        b->setMenu(new QMenu(b));
        return b;
    };
    m_styleMenu = menuButton(QStringLiteral("Fan style"), QStringLiteral("fanStyle"));
    m_styleMenu->setIcon(QIcon(iconPixmap(QStringLiteral("sparkle"), 18, gold())));
    m_styleMenu->menu()->addAction(QStringLiteral("Classic"), m_state,
                                   [this] { m_state->setStyle(geometry::Style::Classic); });
    m_styleMenu->menu()->addAction(QStringLiteral("Keldmark"), m_state,
                                   [this] { m_state->setStyle(geometry::Style::Keldmark); });
    titleRow->addWidget(m_styleMenu);
    m_generationsMenu = menuButton(QStringLiteral("Generations"), QStringLiteral("fanGenerations"));
    for (int n = geometry::kMinGenerations; n <= geometry::kMaxGenerations; ++n)
        m_generationsMenu->menu()->addAction(QStringLiteral("%1 generations").arg(n), m_state,
                                             [this, n] { m_state->setGenerations(n); });
    titleRow->addWidget(m_generationsMenu);
    outer->addLayout(titleRow);

    auto *body = new QWidget(this);
    // rebuild() picks the pages by index, so the order of adding matters: the spinner is 0 and the
    // canvas 1.
    m_body = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_canvas = new FanChartCanvas(*m_state, body);
    m_body->addWidget(m_canvas);
    outer->addWidget(body, 1);

    // The callback may be empty, and then a click on a person does nothing.
    connect(m_canvas, &FanChartCanvas::personClicked, this, [this](const FamilyPerson &p) {
        if (m_openPerson)
            m_openPerson(p);
    });
    connect(m_state, &FanChartState::changed, this, &FanChartScreen::rebuild);
    // Any changed person may be one of the ancestors shown, so the focus is passed on whoever it
    // was. The notifier is shared by the whole program; naming this screen as the context ends the
    // connection when the screen goes.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                if (touches(changes, CatalogEntity::Person))
                    m_state->personChanged(m_state->focus());
            });
    // The labels were created without text and are filled here before loading starts. The load
    // comes last, when the connections that react to its changes are in place.
    rebuild();
    m_state->load();
}

void FanChartScreen::rebuild()
{
    m_title->setText(QStringLiteral("Fan Chart — ") + m_state->focus().displayName());
    m_photos->setText(m_state->showPortraits() ? QStringLiteral("Photos On") : QStringLiteral("Photos Off"));
    m_photos->setIcon(QIcon(
        iconPixmap(m_state->showPortraits() ? QStringLiteral("photo_library") : QStringLiteral("photo"), 18, gold())));
    m_styleMenu->setText(m_state->style() == geometry::Style::Keldmark ? QStringLiteral("Keldmark")
                                                                       : QStringLiteral("Classic"));
    m_generationsMenu->setText(QStringLiteral("%1 generations").arg(m_state->generations()));
    m_body->setCurrentIndex(m_state->isLoading() ? 0 : 1);
    // The fit waits for the event loop, as a canvas that has only just become the current page may
    // not have its final size yet. It is asked for at every rebuild after loading, but only the
    // first successful one has an effect.
    if (!m_state->isLoading())
        QTimer::singleShot(0, m_canvas, &FanChartCanvas::fitOnce);
    m_canvas->update();
}
