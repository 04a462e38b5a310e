/*
 * Shows the family tree of one person on a canvas that can be dragged and zoomed, with a toolbar
 * above it and a details panel beside it. Clicks on the canvas go as signals to the
 * VisualTreeState, whose changed() signal makes the screen update its controls, pass a new layout
 * to the canvas once per load and refill the panel. The canvas holds pan and zoom, where widget
 * point = canvas point * zoom + pan; it reports its own zooming through zoomChanged and takes a
 * view from the state through setView. The toolbar and panel must exist before the first
 * rebuild().
 */
#include "screens/genealogy/visual_tree_screen.h"

#include "core/async.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/family_tree/family_tree_frequent.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <vector>

using namespace family_tree_look;
namespace layout = visual_tree_layout;

namespace {

// In canvas units, so on screen the margin follows the zoom: 600 pixels at zoom 0.5.
constexpr double kBoundaryMargin = 1200;
const QColor kSpouseLine(0xC9, 0xA6, 0x5A);
const QColor kLine(0x6F, 0x82, 0x93);
const QColor kFocusBorder(0xC9, 0xA6, 0x5A);
const QColor kSelectedBorder(0x7F, 0x9C, 0xB5);
const QColor kCardFill(0x10, 0x2B, 0x46);

QToolButton *toolButton(const QString &iconName, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(iconPixmap(iconName, 20, gold())));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

QPushButton *chip(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("treeChip"));
    b->setStyleSheet(
        QStringLiteral("QPushButton#treeChip { border: 1px solid %1; border-radius: 13px; padding: 4px 12px; color: %2;"
                       " background: transparent; font-weight: 600; }"
                       "QPushButton#treeChip:checked { background: %3; color: %4; }")
            .arg(page_style::css(gold(0.5)), page_style::css(cream(0.85)), page_style::css(gold(0.85)),
                 page_style::css(navy())));
    return b;
}

// Serves both the measuring in setLayoutData and the drawing in paintCard; the line breaks fit
// only while both use the same font.
QFont nameFont(const QFont &base, bool focus)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(focus ? QFont::Black : QFont::Bold);
    return font;
}

// The text in at most two lines of the width: words while they fit, the rest on the
// second line cut with an ellipsis.
QStringList twoLines(const QString &text, const QFontMetricsF &metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    qsizetype used = 0;
    // If "one two" fits and "one two three" does not, used stops at 2 and the words from index 2
    // on make up the second line.
    for (; used < words.size(); ++used) {
        const QString candidate = first.isEmpty() ? words.at(used) : first + QLatin1Char(' ') + words.at(used);
        if (metrics.horizontalAdvance(candidate) > width)
            break;
        first = candidate;
    }
    if (first.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    const QString rest = words.mid(used).join(QLatin1Char(' '));
    // Reached when the text was too wide only through extra spaces, which the split dropped.
    if (rest.isEmpty())
        return {first};
    return {first, metrics.elidedText(rest, Qt::ElideRight, width)};
}

} // namespace

// ---------------------------------------------------------------- canvas

VisualTreeCanvas::VisualTreeCanvas(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("visualTreeCanvas"));
    // Takes focus by click or Tab, without which keyPressEvent would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void VisualTreeCanvas::setLayoutData(layout::Layout data, std::optional<qint64> focusId,
                                     std::optional<qint64> selectedId)
{
    m_layout = std::move(data);
    // m_nameLines runs parallel to m_layout.nodes, index by index, so both are replaced together.
    // Breaking the names here spares the measuring on each repaint. Pan and zoom stay as they
    // were; the screen asks for centring afterwards.
    m_nameLines.clear();
    m_nameLines.reserve(m_layout.nodes.size());
    const QFontMetricsF plain(nameFont(font(), false));
    const QFontMetricsF heavy(nameFont(font(), true));
    for (const layout::Node &node : m_layout.nodes)
        m_nameLines.append(twoLines(node.person.displayName(), node.isFocus ? heavy : plain, layout::kCardWidth - 20));
    m_focusId = focusId;
    m_selectedId = selectedId;
    update();
}

void VisualTreeCanvas::setSelectedId(std::optional<qint64> id)
{
    // The screen also calls this on state changes that leave the selection alone, so an equal id
    // costs no repaint.
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    update();
}

void VisualTreeCanvas::setView(double zoom, QPointF pan)
{
    // Emits no zoomChanged, unlike zoomAbout: the view comes from the state here, and reporting it
    // back would echo it. The zoom must be set before clampPan, whose limits depend on it.
    m_zoom = std::clamp(zoom, VisualTreeState::kMinZoom, VisualTreeState::kMaxZoom);
    m_pan = pan;
    clampPan();
    update();
}

void VisualTreeCanvas::clampPan()
{
    // The canvas may move until 1,200 canvas pixels beyond any of its edges are in view.
    const double margin = kBoundaryMargin * m_zoom;
    // With a layout 1500 wide at zoom 1 in a widget 900 wide, pan x may run from 900 - 2700 =
    // -1800 to 1200.
    const double minX = width() - (m_layout.width * m_zoom + margin);
    const double minY = height() - (m_layout.height * m_zoom + margin);
    // std::clamp needs a lower bound that is not above the upper one, and minX passes margin once
    // the view is wider than the tree with both margins. At zoom 0.5, with a layout of 1500 and a
    // widget of 2000, minX is 2000 - (750 + 600) = 650 against a margin of 600, so std::min pins
    // the pan to 600.
    m_pan.setX(std::clamp(m_pan.x(), std::min(minX, margin), margin));
    m_pan.setY(std::clamp(m_pan.y(), std::min(minY, margin), margin));
}

// The returned pointer leads into m_layout and is stale after the next setLayoutData().
const layout::Node *VisualTreeCanvas::nodeAt(const QPointF &point) const
{
    // Undoes the painter's transform: with pan (100, 50) and zoom 2, widget point (300, 250) is
    // canvas point (100, 100).
    const QPointF canvasPoint = (point - m_pan) / m_zoom;
    // Later cards lie on top of earlier ones.
    for (qsizetype i = m_layout.nodes.size() - 1; i >= 0; --i) {
        const layout::Node &node = m_layout.nodes.at(i);
        if (QRectF(node.topLeft, QSizeF(layout::kCardWidth, layout::kCardHeight)).contains(canvasPoint))
            return &node;
    }
    return nullptr;
}

void VisualTreeCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Translate comes before scale, so that the pan counts in widget pixels and is not itself
    // scaled. nodeAt and the view rectangle below undo this same order.
    painter.translate(m_pan);
    painter.scale(m_zoom, m_zoom);
    // The widget's rectangle is brought into canvas units, to skip what cannot be seen. With
    // m_paintEverything set, a rectangle of 2e9 a side takes its place, so the view no longer
    // limits what is drawn.
    const QRectF visible = QRectF(rect()).translated(-m_pan);
    const QRectF inView = m_paintEverything ? QRectF(-1e9, -1e9, 2e9, 2e9)
                                            : QRectF(visible.topLeft() / m_zoom, visible.size() / m_zoom);

    // Lines under the cards. A parent's line to each of a thousand children runs along one
    // bar that crosses the whole row: each line is cut into its straight pieces, each piece
    // clipped to the view, and a piece already drawn (the shared stem and bar) is drawn once.
    const QRectF clip = inView.adjusted(-8, -8, 8, 8);
    // Pieces on one horizontal or vertical line merge into the stretches they cover, so a
    // shared stem or bar is one stroke, in view or not.
    struct Stretches {
        std::map<double, std::vector<std::pair<double, double>>> horizontal; // y -> x ranges
        std::map<double, std::vector<std::pair<double, double>>> vertical;   // x -> y ranges
        QVector<QLineF> other;
    };
    Stretches child, spouse;
    const auto add = [](Stretches &into, QPointF a, QPointF b) {
        if (a == b) // the bar of a child straight below its parent
            return;
        // Lines from one parent to the same row compute the same bar height, so their exact keys
        // meet in the map. std::minmax returns references to the temporaries, so the pair must be
        // copied within this same statement.
        if (a.y() == b.y())
            into.horizontal[a.y()].push_back(std::minmax(a.x(), b.x()));
        else if (a.x() == b.x())
            into.vertical[a.x()].push_back(std::minmax(a.y(), b.y()));
        else
            into.other.append(QLineF(a, b));
    };
    for (const layout::Edge &edge : m_layout.edges) {
        if (edge.isSpouseLink) {
            add(spouse, edge.from, edge.to);
            continue;
        }
        // Three children at -250, 0 and +250 below one parent at 0 give three stems, two bars and
        // three drops, the middle bar having no length. Merging leaves four lines: one bar, the
        // left and right drops, and the stem joined with the middle drop.
        const double bar = layout::barY(edge);
        add(child, edge.from, QPointF(edge.from.x(), bar));
        add(child, QPointF(edge.from.x(), bar), QPointF(edge.to.x(), bar));
        add(child, QPointF(edge.to.x(), bar), edge.to);
    }
    // The merged stretches that reach the view, cut to it.
    const auto lines = [&clip](Stretches &from) {
        QVector<QLineF> out;
        const auto merged = [](std::vector<std::pair<double, double>> &ranges) {
            // Once the ranges are sorted by start, a range that does not reach the last stretch
            // cannot reach an earlier one, so a single pass is enough.
            std::sort(ranges.begin(), ranges.end());
            std::vector<std::pair<double, double>> joined;
            for (const auto &range : ranges) {
                // Touching ends count as joined: (0, 250) and (250, 500) give (0, 500). The
                // maximum below keeps the longer end when a range lies wholly inside the stretch.
                if (!joined.empty() && range.first <= joined.back().second)
                    joined.back().second = std::max(joined.back().second, range.second);
                else
                    joined.push_back(range);
            }
            return joined;
        };
        for (auto &[y, ranges] : from.horizontal) {
            if (y < clip.top() || y > clip.bottom())
                continue;
            // Cut to the clip, which reaches 8 units past the view, so the square caps of the cut
            // ends stay out of sight.
            for (const auto &[x1, x2] : merged(ranges))
                if (x2 >= clip.left() && x1 <= clip.right())
                    out.append(QLineF(std::max(x1, clip.left()), y, std::min(x2, clip.right()), y));
        }
        for (auto &[x, ranges] : from.vertical) {
            if (x < clip.left() || x > clip.right())
                continue;
            for (const auto &[y1, y2] : merged(ranges))
                if (y2 >= clip.top() && y1 <= clip.bottom())
                    out.append(QLineF(x, std::max(y1, clip.top()), x, std::min(y2, clip.bottom())));
        }
        for (const QLineF &line : from.other)
            if (QRectF(line.p1(), line.p2()).normalized().intersects(clip))
                out.append(line);
        return out;
    };
    const QVector<QLineF> childLines = lines(child);
    const QVector<QLineF> spouseLines = lines(spouse);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kLine, 2.2, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(childLines);
    // Spouse links are drawn after the child lines and so cover them where they cross. They run
    // from card centre to card centre, and the cards painted next hide their ends.
    painter.setPen(QPen(kSpouseLine, 2.6, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(spouseLines);
    m_paintedPieces = int(childLines.size() + spouseLines.size());
    m_paintedCards = 0;
    for (qsizetype i = 0; i < m_layout.nodes.size(); ++i) {
        const layout::Node &node = m_layout.nodes.at(i);
        // The 10 units around the card take in its border and shadow, which reach past it: the
        // focus shadow goes 4 below and 2 to each side.
        if (QRectF(node.topLeft, QSizeF(layout::kCardWidth, layout::kCardHeight))
                .adjusted(-10, -10, 10, 10)
                .intersects(inView)) {
            paintCard(painter, node, m_nameLines.value(i));
            ++m_paintedCards;
        }
    }
}

void VisualTreeCanvas::paintCard(QPainter &painter, const layout::Node &node, const QStringList &nameLines) const
{
    const QRectF card(node.topLeft, QSizeF(layout::kCardWidth, layout::kCardHeight));
    // The first test gives the focus border precedence. The second is needed because two empty ids
    // compare equal, which would mark a person without an id whenever nothing is selected.
    const bool selected = !node.isFocus && m_selectedId && node.person.id == m_selectedId;
    const double elevation = node.isFocus ? 8 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, node.isFocus ? 90 : 60));
    painter.drawRoundedRect(card.translated(0, elevation / 2).adjusted(-elevation / 4, 0, elevation / 4, 0), 8, 8);
    painter.setBrush(kCardFill);
    if (node.isFocus)
        painter.setPen(QPen(kFocusBorder, 2.2));
    else if (selected)
        painter.setPen(QPen(kSelectedBorder, 1.6));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(card, 8, 8);

    const QString photo = node.person.profilePhotoPath.trimmed();
    const QPixmap picture = avatar(photo, 60);
    painter.drawPixmap(QRectF(card.center().x() - 30, card.top() + 10, 60, 60), picture, QRectF(picture.rect()));

    const QFont name = nameFont(font(), node.isFocus);
    const QFontMetricsF metrics(name);
    painter.setFont(name);
    painter.setPen(cream());
    // Below the picture: 10 above it, 60 for it and 4 of gap. From here y moves down with each
    // text drawn, so a one-line name pulls the life span up.
    double y = card.top() + 74;
    for (const QString &line : nameLines) {
        painter.drawText(QPointF(card.center().x() - metrics.horizontalAdvance(line) / 2, y + metrics.ascent()), line);
        y += metrics.height();
    }
    y += 2;
    const QString span = node.person.lifeSpan();
    if (!span.isEmpty()) {
        QFont small = font();
        small.setPixelSize(11);
        painter.setFont(small);
        painter.setPen(QColor(quenmoor::kGreyBlue));
        painter.drawText(QRectF(card.left() + 8, y, card.width() - 16, 14), Qt::AlignHCenter | Qt::AlignTop, span);
        y += 15;
    }
    if (node.isFocus) {
        QFont home = font();
        home.setPixelSize(9);
        home.setWeight(QFont::Black);
        home.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        painter.setFont(home);
        painter.setPen(gold());
        // Placed from the bottom edge and not from y, so the number of name lines does not move
        // it: in a card 145 high it runs from 128 to 140.
        painter.drawText(QRectF(card.left() + 8, card.bottom() - 17, card.width() - 16, 12), Qt::AlignCenter,
                         QStringLiteral("HOME OF THIS VIEW"));
    }
}

void VisualTreeCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    m_drag.press(event->position(), m_pan);
}

void VisualTreeCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<CanvasDrag::Move> moved = m_drag.move(event->position());
    if (!moved)
        return;
    m_pan = moved->pan;
    clampPan();
    update();
}

void VisualTreeCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_drag.pressed())
        return;
    // Selection waits for the release, because only then is it known whether the press was a click
    // or a drag. The card under the release point counts.
    if (m_drag.releaseIsClick())
        if (const layout::Node *node = nodeAt(event->position()))
            emit personClicked(node->person);
}

void VisualTreeCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a press and a release before the double click, so a personClicked for the same card
    // can go out first. This override also replaces the base handling, which would treat the event
    // as a further press.
    if (const layout::Node *node = nodeAt(event->position()))
        emit personDoubleClicked(node->person);
}

void VisualTreeCanvas::zoomAbout(double zoom, const QPointF &anchor)
{
    const double clamped = std::clamp(zoom, VisualTreeState::kMinZoom, VisualTreeState::kMaxZoom);
    // Taken with the old zoom, so it must come before m_zoom changes. Going from 1 to 2 with pan
    // (0, 0) and anchor (100, 50), the pan becomes (-100, -50), and canvas point (100, 50) still
    // lies under the anchor unless clampPan moves it.
    const QPointF canvasPoint = (anchor - m_pan) / m_zoom;
    m_zoom = clamped;
    m_pan = anchor - canvasPoint * m_zoom;
    clampPan();
    update();
    emit zoomChanged(m_zoom);
}

void VisualTreeCanvas::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units. Finer devices send less, and the power below makes parts add
    // up: two half steps of 1.1^0.5 equal one step of 1.1.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    zoomAbout(m_zoom * std::pow(1.1, steps), event->position());
    event->accept();
}

void VisualTreeCanvas::keyPressEvent(QKeyEvent *event)
{
    const double step = 60;
    switch (event->key()) {
    case Qt::Key_Left:
        // Arrow keys move the view, so the canvas goes the other way: Left pushes it 60 widget
        // pixels to the right.
        m_pan += QPointF(step, 0);
        break;
    case Qt::Key_Right:
        m_pan -= QPointF(step, 0);
        break;
    case Qt::Key_Up:
        m_pan += QPointF(0, step);
        break;
    case Qt::Key_Down:
        m_pan -= QPointF(0, step);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(m_zoom + VisualTreeState::kZoomStep, QPointF(width() / 2.0, height() / 2.0));
        return;
    case Qt::Key_Minus:
        zoomAbout(m_zoom - VisualTreeState::kZoomStep, QPointF(width() / 2.0, height() / 2.0));
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    clampPan();
    update();
}

// ---------------------------------------------------------------- screen

VisualTreeScreen::VisualTreeScreen(const FamilyPerson &person, OpenPerson openPerson, QWidget *parent)
    : QWidget(parent), m_state(new VisualTreeState(person, this)), m_openPerson(std::move(openPerson))
{
    setObjectName(QStringLiteral("VisualTreeScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 8, 20, 16);
    outer->setSpacing(10);
    outer->addWidget(buildTitleRow());

    auto *body = new QWidget(this);
    m_bodyStack = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator(loading), 0, Qt::AlignCenter);
    // This is page 0 and the tree is page 1; rebuild() picks them by index, so the order of the
    // two addWidget calls matters.
    m_bodyStack->addWidget(loading);
    auto *shown = new QWidget(body);
    auto *shownColumn = new QVBoxLayout(shown);
    shownColumn->setContentsMargins(0, 0, 0, 0);
    shownColumn->setSpacing(10);
    shownColumn->addWidget(buildToolbar());
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_canvas = new VisualTreeCanvas(shown);
    row->addWidget(m_canvas, 1);
    m_inspector = new QFrame(shown);
    m_inspector->setObjectName(QStringLiteral("personInspector"));
    m_inspector->setFixedWidth(310);
    m_inspector->setStyleSheet(QStringLiteral("QFrame#personInspector { background: %1; border: 1px solid %2;"
                                              " border-radius: 12px; }")
                                   .arg(page_style::css(navy()), page_style::css(gold(0.4))));
    m_inspectorColumn = new QVBoxLayout(m_inspector);
    m_inspectorColumn->setContentsMargins(18, 14, 18, 16);
    m_inspectorColumn->setSpacing(8);
    row->addWidget(m_inspector);
    shownColumn->addLayout(row, 1);
    m_bodyStack->addWidget(shown);
    outer->addWidget(body, 1);

    connect(m_canvas, &VisualTreeCanvas::personClicked, m_state,
            [this](const FamilyPerson &p) { m_state->selectPerson(p); });
    connect(m_canvas, &VisualTreeCanvas::personDoubleClicked, m_state,
            [this](const FamilyPerson &p) { m_state->recenter(p); });
    connect(m_canvas, &VisualTreeCanvas::zoomChanged, m_state, &VisualTreeState::noteViewZoom);
    connect(m_state, &VisualTreeState::viewReset, m_canvas, &VisualTreeCanvas::setView);
    connect(m_state, &VisualTreeState::changed, this, &VisualTreeScreen::rebuild);
    // With this as the context, the connection ends with the screen and no change reaches a
    // destroyed page. Changes that do not touch persons cause no reload.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                if (touches(changes, CatalogEntity::Person))
                    m_state->load();
            });
    // The connections stand before load(), so no signal from it is missed; this first rebuild()
    // fills the controls from the state as constructed.
    rebuild();
    m_state->load();
}

QWidget *VisualTreeScreen::buildTitleRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_style::label(QStringLiteral("Family Tree"), 24, 800, cream(), false, row));
    layout->addStretch(1);
    auto *find = toolButton(QStringLiteral("search"), QStringLiteral("Find person"), row);
    auto *centre = toolButton(QStringLiteral("tree"), QStringLiteral("Center tree"), row);
    auto *profile = toolButton(QStringLiteral("person"), QStringLiteral("Open profile"), row);
    connect(find, &QToolButton::clicked, this, &VisualTreeScreen::findPerson);
    connect(centre, &QToolButton::clicked, this, &VisualTreeScreen::centerTree);
    // Reads the focus at the moment of the click, since it changes as the user moves through the
    // tree.
    connect(profile, &QToolButton::clicked, this, [this] { openProfile(m_state->focus()); });
    layout->addWidget(find);
    layout->addWidget(centre);
    layout->addWidget(profile);
    return row;
}

QWidget *VisualTreeScreen::buildToolbar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("treeToolbar"));
    bar->setStyleSheet(
        QStringLiteral("QFrame#treeToolbar { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(page_style::css(navy()), page_style::css(gold(0.35))));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(icon(QStringLiteral("tree"), 20, gold(), bar));
    m_back = toolButton(QStringLiteral("arrow_back"), QStringLiteral("Back to previous person"), bar);
    m_back->setObjectName(QStringLiteral("treeBack"));
    m_forward = toolButton(QStringLiteral("arrow_forward"), QStringLiteral("Forward"), bar);
    m_forward->setObjectName(QStringLiteral("treeForward"));
    connect(m_back, &QToolButton::clicked, m_state, &VisualTreeState::goBack);
    connect(m_forward, &QToolButton::clicked, m_state, &VisualTreeState::goForward);
    row->addWidget(m_back);
    row->addWidget(m_forward);
    m_focusName = page_style::label(QString(), 15, 700, cream(), false, bar);
    m_focusName->setObjectName(QStringLiteral("treeFocusName"));
    m_focusName->setMinimumWidth(80);
    m_focusName->setMaximumWidth(320);
    row->addWidget(m_focusName);
    m_grandparents = chip(QStringLiteral("Grandparents"), bar);
    m_grandchildren = chip(QStringLiteral("Grandchildren"), bar);
    connect(m_grandparents, &QPushButton::toggled, m_state, &VisualTreeState::setShowGrandparents);
    connect(m_grandchildren, &QPushButton::toggled, m_state, &VisualTreeState::setShowGrandchildren);
    row->addWidget(m_grandparents);
    row->addWidget(m_grandchildren);
    row->addStretch(1);
    auto *zoomOut = toolButton(QStringLiteral("expand_more"), QStringLiteral("Zoom out"), bar);
    zoomOut->setText(QStringLiteral("−"));
    zoomOut->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_zoomLabel = page_style::label(QString(), 13, 700, cream(), false, bar);
    m_zoomLabel->setObjectName(QStringLiteral("treeZoom"));
    m_zoomLabel->setMinimumWidth(44);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    auto *zoomIn = toolButton(QStringLiteral("expand_less"), QStringLiteral("Zoom in"), bar);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QToolButton *b : {zoomOut, zoomIn})
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; font-weight: 800; padding: 0 6px; }")
                             .arg(page_style::css(gold())));
    // These buttons ask the state to zoom, whereas keys and wheel change the canvas first and
    // report afterwards through zoomChanged.
    connect(zoomOut, &QToolButton::clicked, m_state, &VisualTreeState::zoomOut);
    connect(zoomIn, &QToolButton::clicked, m_state, &VisualTreeState::zoomIn);
    row->addWidget(zoomOut);
    row->addWidget(m_zoomLabel);
    row->addWidget(zoomIn);
    auto *centre = button(QStringLiteral("Center"), ButtonKind::Outlined, bar);
    auto *find = button(QStringLiteral("Find"), ButtonKind::Filled, bar);
    connect(centre, &QPushButton::clicked, this, &VisualTreeScreen::centerTree);
    connect(find, &QPushButton::clicked, this, &VisualTreeScreen::findPerson);
    row->addWidget(centre);
    row->addWidget(find);
    return bar;
}

void VisualTreeScreen::rebuild()
{
    m_bodyStack->setCurrentIndex(m_state->isLoading() ? 0 : 1);
    m_back->setEnabled(m_state->canGoBack());
    m_forward->setEnabled(m_state->canGoForward());
    // Cut at 300 pixels, below the label's maximum of 320, so the label does not clip the
    // ellipsis.
    m_focusName->setText(m_focusName->fontMetrics().elidedText(m_state->focus().displayName(), Qt::ElideRight, 300));
    {
        // Without the blockers, setChecked could emit toggled and send the state's own value back
        // to it as if the user had clicked.
        const QSignalBlocker a(m_grandparents), b(m_grandchildren);
        m_grandparents->setChecked(m_state->showGrandparents());
        m_grandchildren->setChecked(m_state->showGrandchildren());
    }
    m_zoomLabel->setText(m_state->zoomText());
    const auto selectedId = m_state->selected() ? m_state->selected()->id : std::nullopt;
    // loadCount tells new data from other changes. A selection alone must not pass here: the
    // layout would be handed over again and the view recentred, losing the place the user had
    // moved to.
    if (!m_state->isLoading() && m_state->loadCount() != m_shownLoad) {
        m_shownLoad = m_state->loadCount();
        m_canvas->setLayoutData(m_state->layout(), m_state->focus().id, selectedId);
        // Once the canvas has its size in the shown page.
        QTimer::singleShot(0, this, &VisualTreeScreen::centerTree);
    } else {
        m_canvas->setSelectedId(selectedId);
    }
    rebuildInspector();
}

void VisualTreeScreen::rebuildInspector()
{
    while (QLayoutItem *item = m_inspectorColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The call may come from a click on a button in this very panel, so that button must
            // outlive its own signal. Hiding and unparenting take it off the panel at once, and
            // deleteLater destroys it once control is back in the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const std::optional<FamilyPerson> &shown = m_state->selected();
    m_inspector->setVisible(shown.has_value());
    if (!shown)
        return;
    // A copy, since the reference follows the state's selection; the button handlers below capture
    // it and so keep the person this panel was built for.
    const FamilyPerson person = *shown;
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(page_style::heading(QStringLiteral("PERSON"), header));
    headerRow->addStretch(1);
    auto *close = toolButton(QStringLiteral("close"), QStringLiteral("Close details"), header);
    connect(close, &QToolButton::clicked, m_state, [this] { m_state->selectPerson(std::nullopt); });
    headerRow->addWidget(close);
    m_inspectorColumn->addWidget(header);
    auto *picture = new QLabel;
    picture->setPixmap(avatar(person.profilePhotoPath.trimmed(), 90));
    picture->setFixedSize(90, 90);
    picture->setScaledContents(true);
    picture->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_inspectorColumn->addWidget(picture, 0, Qt::AlignHCenter);
    auto *name = page_style::label(person.displayName(), 18, 800, cream(), true);
    name->setObjectName(QStringLiteral("inspectorName"));
    name->setAlignment(Qt::AlignHCenter);
    m_inspectorColumn->addWidget(name);
    if (!person.lifeSpan().isEmpty()) {
        auto *span = page_style::label(person.lifeSpan(), 13, 400, QColor(quenmoor::kGreyBlue), false);
        span->setAlignment(Qt::AlignHCenter);
        m_inspectorColumn->addWidget(span);
    }
    const QString relation = m_state->relationshipToFocus(person);
    if (!relation.isEmpty()) {
        auto *pill = page_style::label(relation, 12, 700, navy(), false);
        pill->setObjectName(QStringLiteral("inspectorRelation"));
        // Appended to the style the label already has, because setStyleSheet replaces the whole
        // text and would lose it.
        pill->setStyleSheet(pill->styleSheet()
                            + QStringLiteral(" background: %1; border-radius: 10px; padding: 3px 10px;")
                                  .arg(page_style::css(gold(0.85))));
        m_inspectorColumn->addWidget(pill, 0, Qt::AlignHCenter);
    }
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(page_style::css(gold(0.25))));
    m_inspectorColumn->addWidget(line);
    const auto joined = [](const QString &a, const QString &b) {
        QStringList parts;
        // Blank parts drop out, so a date without a place shows no bullet, and two blanks give an
        // empty text, for which detail() adds no row.
        for (const QString &part : {a.trimmed(), b.trimmed()})
            if (!part.isEmpty())
                parts.append(part);
        return parts.join(QStringLiteral(" • "));
    };
    const auto detail = [this](const QString &iconName, const QString &label, const QString &text) {
        if (text.trimmed().isEmpty())
            return;
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        layout->addWidget(icon(iconName, 18, gold(0.85), row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(page_style::label(label.toUpper(), 10, 800, gold(), false, row));
        texts->addWidget(page_style::label(text.trimmed(), 13, 400, cream(0.9), true, row));
        layout->addLayout(texts, 1);
        m_inspectorColumn->addWidget(row);
    };
    detail(QStringLiteral("sparkle"), QStringLiteral("Birth"), joined(person.birthDate, person.birthPlace));
    detail(QStringLiteral("shield"), QStringLiteral("Death"), joined(person.deathDate, person.deathPlace));
    detail(QStringLiteral("person"), QStringLiteral("Birth name"), person.birthName);
    detail(QStringLiteral("auto_stories"), QStringLiteral("Biography"), person.biography);
    detail(QStringLiteral("document"), QStringLiteral("Notes"), person.notes);
    m_inspectorColumn->addStretch(1);
    auto *here = button(QStringLiteral("Center Tree Here"), ButtonKind::Outlined);
    auto *profile = button(QStringLiteral("Open Full Profile"), ButtonKind::Filled);
    connect(here, &QPushButton::clicked, m_state, [this, person] { m_state->recenter(person); });
    connect(profile, &QPushButton::clicked, this, [this, person] { openProfile(person); });
    m_inspectorColumn->addWidget(here);
    m_inspectorColumn->addWidget(profile);
}

void VisualTreeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void VisualTreeScreen::centerTree()
{
    // A new load may have begun by the time the timer from rebuild() calls this, and a canvas
    // without width gives nothing to centre in. A view that the state resets arrives at the canvas
    // through viewReset.
    if (m_state->isLoading() || m_canvas->width() <= 0)
        return;
    m_state->centre(QSizeF(m_canvas->size()));
}

void VisualTreeScreen::openProfile(const FamilyPerson &person)
{
    // An empty std::function would throw when called, so without a callback the request does
    // nothing.
    if (m_openPerson)
        m_openPerson(person);
}

void VisualTreeScreen::findPerson()
{
    // Reading the recent people is kept apart from building the dialog: the first function
    // captures nothing of the screen and returns its list by value, and the second creates the
    // dialog with the screen as parent.
    async::run(
        this,
        [] {
            QList<FamilyPerson> recent;
            try {
                DatabaseHelper &db = DatabaseHelper::instance();
                const std::optional<QString> setting = db.getSetting(QLatin1String(FamilyFrequentPeople::kSettingKey));
                if (setting)
                    recent = VisualTreeState::recentPeople(*setting, db.familyTree().getFamilyPeople());
            } catch (const std::exception &) {
                // A failed read ends as an empty list, so the dialog still opens and can be
                // searched, with the text for no recent people.
                recent.clear();
            }
            return recent;
        },
        [this](QList<FamilyPerson> recent) {
            FamilyPersonChooserDialog::Options options;
            options.title = QStringLiteral("Find Person");
            options.size = {560, 520};
            options.fieldLabel = QStringLiteral("Search by name or place");
            options.recentMode = true;
            options.recent = std::move(recent);
            options.noRecentText = QStringLiteral("Recently viewed people will appear here.");
            options.emptyText = QStringLiteral("No people match this search.");
            options.minimumCharacters = 1;
            options.limit = VisualTreeState::kFindLimit;
            auto *dialog = new FamilyPersonChooserDialog(options, this);
            dialog->setObjectName(QStringLiteral("findPersonDialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &FamilyPersonChooserDialog::chosen, m_state, [state = m_state](const FamilyPerson &p) {
                // Recentring waits for the event loop, so the dialog's own handling of the choice
                // returns first. The person is captured by value, because the reference from the
                // signal need not last that long.
                QTimer::singleShot(0, state, [state, p] { state->recenter(p); });
            });
            m_lastDialog = dialog;
            dialog->setModal(true);
            dialog->open();
        },
        [](std::exception_ptr) {});
}
