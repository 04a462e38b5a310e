/*
 * Paints a book as a closed cover that rises under the pointer, and sets it above text lines and
 * buttons to form a card. Entering or leaving the cover starts an animation whose values go into
 * m_lift, and each value asks for a repaint that moves a cached picture of the cover and redraws
 * only the shadow. A click on the cover and the card's open button end in the same openRequested
 * signal, which carries the card's own copy of the book.
 */
#include "screens/books/book_card_widget.h"

#include "screens/books/book_page_theme.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace books {

// People leaves the switch and shares the final return with any value outside the three cases.
PageIcon bookScopeIcon(VeyraBookScope scope)
{
    switch (scope) {
    case VeyraBookScope::Branch:
        return PageIcon::AccountTree;
    case VeyraBookScope::Generations:
        return PageIcon::Layers;
    case VeyraBookScope::People:
        break;
    }
    return PageIcon::Groups;
}

namespace {

// At rest the widest shadow layer ends at 6 + 310 + 4 + 9.6 = 329.6, just inside the widget's
// height of 330.
constexpr int kShadowRoom = 14; // below the cover, for its shadow
const QColor kGilt = QColor::fromRgba(0xFFD9B96A);

// Lays text out centred in lines of width, at most maxLines, the last cut with an ellipsis;
// draws it from top when painter is given. Returns the height used.
qreal drawCentred(QPainter *painter, const QString &text, const QFont &font, qreal left, qreal top, qreal width,
                  int maxLines)
{
    // The layout only finds where lines break; the strings are drawn one by one below, spaced by
    // the font's line spacing. The wrap mode also splits a single word wider than the line, so it
    // cannot run past the frame.
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qreal lineHeight = QFontMetricsF(font).lineSpacing();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so the ellipsis
        // appears only when something is really cut. With maxLines 4, a text that fits in two
        // lines never gets here.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (painter) {
        painter->setFont(font);
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter->drawText(QRectF(left, top + i * lineHeight, width, lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                              lines.at(i));
    }
    return lines.size() * lineHeight;
}

QLabel *line(const QString &text, const QFont &font, const QColor &color)
{
    // Plain text shows a book title holding markup characters as typed. The label has no parent
    // yet; adding it to the card's layout gives it one.
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(quenmoor::textColorSheet(color));
    return label;
}

} // namespace

// ---------------------------------------------------------------- BookCoverWidget

BookCoverWidget::BookCoverWidget(const VeyraBookProject &book, QWidget *parent)
    : QWidget(parent), m_book(book), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("bookCover"));
    // The room for the lift is part of the fixed size, so the cover rises inside the widget and
    // the card's layout does not move.
    setFixedSize(kWidth, kCoverHeight + kLift + kShadowRoom);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Open ") + book.title);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(kHoverMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_lift = value.toReal();
        update();
    });
}

std::pair<QColor, QColor> BookCoverWidget::colouring(int index)
{
    // Any index outside 1 to 3 falls to the blue pair, so no range check is needed before the
    // call.
    switch (index) {
    case 1: // brown
        return {QColor::fromRgba(0xFF7A4E2D), QColor::fromRgba(0xFF4A2E19)};
    case 2: // dark green
        return {QColor::fromRgba(0xFF2F5E46), QColor::fromRgba(0xFF173527)};
    case 3: // plum
        return {QColor::fromRgba(0xFF6B3658), QColor::fromRgba(0xFF3C1C31)};
    default: // dark blue
        return {QColor::fromRgba(0xFF24466E), QColor::fromRgba(0xFF11243D)};
    }
}

void BookCoverWidget::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    // Starts from the present lift, so a pointer that leaves halfway does not make the cover jump:
    // at 0.4 it sinks from 0.4 to 0, still over the full duration.
    m_animation->setStartValue(m_lift);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

void BookCoverWidget::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void BookCoverWidget::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void BookCoverWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the widget cancels the click. The base handler runs after the signal, so a
    // receiver must not delete this widget directly, only through deleteLater.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void BookCoverWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The cover's top is at 6 at rest and at 0 when fully raised.
    const qreal top = kLift * (1.0 - m_lift);
    const QRectF cover(0.5, top, width() - 1.0, kCoverHeight);

    // The shadow grows and softens as the book rises.
    for (int i = 6; i >= 1; --i) {
        // Six translucent layers run from widest to narrowest, so they overlap and darken towards
        // the cover. The outermost grows by 6 * 1.6 = 9.6 at rest and 6 * 2.6 = 15.6 when raised,
        // while the alpha of each goes from 10 to 18.
        const qreal grow = i * (1.6 + m_lift);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(10 + 8 * m_lift)));
        painter.drawRoundedRect(cover.translated(0, 4 + 4 * m_lift).adjusted(-grow / 2, 0, grow / 2, grow), 6 + grow,
                                6 + grow);
    }

    // The cover itself never changes: it is drawn once and lifted as a picture.
    const qreal ratio = devicePixelRatioF();
    // The picture is rebuilt when the pixel ratio changes, as on a move to another screen. It
    // stays valid otherwise because m_book is set only in the constructor; code that changes the
    // book later would also have to reset m_face.
    if (m_face.isNull() || !qFuzzyCompare(m_face.devicePixelRatio(), ratio)) {
        m_face = QPixmap((QSizeF(width(), kCoverHeight + 1) * ratio).toSize());
        m_face.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the area outside the rounded corners has to let
        // the shadow show through.
        m_face.fill(Qt::transparent);
        // This painter ends with the block, before the pixmap it paints on is drawn to the widget.
        QPainter face(&m_face);
        face.setRenderHint(QPainter::Antialiasing);
        face.setRenderHint(QPainter::TextAntialiasing);
        // The top is 0 here because the lift is applied when the picture is drawn.
        paintFace(face, QRectF(0.5, 0, width() - 1.0, kCoverHeight));
    }
    painter.drawPixmap(QPointF(0, top), m_face);
}

void BookCoverWidget::paintFace(QPainter &painter, const QRectF &cover) const
{
    const auto [light, dark] = colouring(library_text::coverColouring(m_book.id));
    QPainterPath shape;
    shape.addRoundedRect(cover, 5, 5);
    QLinearGradient fill(cover.topLeft(), cover.bottomRight());
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    painter.fillPath(shape, fill);

    // The spine at the left edge with its hinge line.
    painter.save();
    // The clip cuts the square spine to the cover's rounded corners; restore then removes it for
    // the frame and text.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(cover.left(), cover.top(), 20, cover.height()), dark.darker(140));
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    painter.drawLine(QPointF(cover.left() + 21, cover.top()), QPointF(cover.left() + 21, cover.bottom()));
    painter.restore();

    // The gilt double frame.
    const QRectF face = cover.adjusted(30, 12, -12, -12);
    painter.setBrush(Qt::NoBrush);
    QColor gilt = kGilt;
    gilt.setAlphaF(0.85f);
    painter.setPen(QPen(gilt, 1.2));
    painter.drawRoundedRect(face, 2, 2);
    gilt.setAlphaF(0.5f);
    painter.setPen(QPen(gilt, 0.8));
    painter.drawRoundedRect(face.adjusted(4, 4, -4, -4), 2, 2);

    // The emblem and the short rule.
    const int emblem = 22;
    // The icon is made for the pixel ratio of the device being painted, here the cached pixmap, so
    // it stays sharp on dense screens.
    painter.drawPixmap(QPointF(face.center().x() - emblem / 2.0, face.top() + 18),
                       pageIconPixmap(PageIcon::OpenBook, emblem, kGilt, painter.device()->devicePixelRatioF()));
    painter.setPen(QPen(kGilt, 1.2));
    // The frame starts at 12, so the rule lies at 12 + 18 + 22 + 10 = 62 and the title begins at
    // 80.
    const qreal ruleY = face.top() + 18 + emblem + 10;
    painter.drawLine(QPointF(face.center().x() - 28, ruleY), QPointF(face.center().x() + 28, ruleY));

    // Title and subtitle.
    const qreal textLeft = face.left() + 14;
    const qreal textWidth = face.width() - 28;
    QFont title;
    title.setFamilies(VeyraBookTheme::serifFamilies());
    title.setPixelSize(21);
    title.setBold(true);
    painter.setPen(QColor::fromRgba(0xFFF7F1E3));
    qreal y = ruleY + 18;
    // The returned height moves the subtitle down with the title's line count; a subtitle of
    // blanks only is skipped.
    y += drawCentred(&painter, m_book.title, title, textLeft, y, textWidth, 4);
    if (!m_book.subtitle.trimmed().isEmpty()) {
        QFont subtitle;
        subtitle.setFamilies(VeyraBookTheme::serifFamilies());
        subtitle.setPixelSize(13);
        subtitle.setItalic(true);
        painter.setPen(QColor(247, 241, 227, 200));
        drawCentred(&painter, m_book.subtitle, subtitle, textLeft, y + 8, textWidth, 3);
    }

    // The scope at the bottom.
    QFont scope = QuenmoorTheme::dark().font(QuenmoorTextRole::LabelSmall);
    scope.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    scope.setBold(true);
    const QString label = veyra_book_scope::label(m_book.scope).toUpper();
    // Measured after the spacing and bold are set, since both change the width. Icon, gap and
    // label are then centred as one: a label 100 wide makes a row of 120 that starts 60 left of
    // the centre.
    const qreal labelWidth = QFontMetricsF(scope).horizontalAdvance(label);
    const int icon = 14;
    const qreal rowWidth = icon + 6 + labelWidth;
    const qreal rowX = face.center().x() - rowWidth / 2;
    const qreal rowY = face.bottom() - 30;
    painter.drawPixmap(QPointF(rowX, rowY),
                       pageIconPixmap(bookScopeIcon(m_book.scope), icon, kGilt, painter.device()->devicePixelRatioF()));
    painter.setFont(scope);
    painter.setPen(kGilt);
    // The box reaches 2 above and below the icon, so both share the same middle line.
    painter.drawText(QRectF(rowX + icon + 6, rowY - 2, labelWidth + 2, icon + 4), Qt::AlignLeft | Qt::AlignVCenter,
                     label);
}

// ---------------------------------------------------------------- BookCardWidget

BookCardWidget::BookCardWidget(const VeyraBookProject &book, const BookSummary &summary, QWidget *parent)
    : QWidget(parent), m_book(book), m_cover(new BookCoverWidget(book, this))
{
    setObjectName(QStringLiteral("bookCard"));
    setFixedWidth(BookCoverWidget::kWidth);
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_cover);
    connect(m_cover, &BookCoverWidget::clicked, this, [this] { emit openRequested(m_book); });

    auto *title = line(QString(), theme.font(QuenmoorTextRole::TitleMedium, QFont::Bold),
                       quenmoor::role(quenmoor::kTitleText));
    title->setObjectName(QStringLiteral("bookCardTitle"));
    // The text is set after the label has its font, because the cut is measured with it. Cutting
    // to one line also keeps cards equally high, which the grid relies on when it measures a
    // single probe card; the tooltip keeps the full title.
    title->setText(QFontMetrics(title->font()).elidedText(book.title, Qt::ElideRight, BookCoverWidget::kWidth));
    title->setToolTip(book.title);
    auto *counts = line(library_text::countsLine(summary), theme.font(QuenmoorTextRole::BodySmall),
                        quenmoor::role(quenmoor::kSecondaryText));
    counts->setObjectName(QStringLiteral("bookCardCounts"));
    auto *status = line(library_text::statusLine(book), theme.font(QuenmoorTextRole::BodySmall),
                        quenmoor::role(quenmoor::kSecondaryText));
    status->setObjectName(QStringLiteral("bookCardStatus"));
    layout->addWidget(title);
    layout->addWidget(counts);
    layout->addWidget(status);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *open = page_kit::outlinedButton(pageIcon(PageIcon::OpenBook, quenmoor::gold()),
                                                 library_text::openButtonLabel(summary));
    open->setObjectName(QStringLiteral("bookCardOpen"));
    connect(open, &QPushButton::clicked, this, [this] { emit openRequested(m_book); });
    QToolButton *remove = page_kit::iconButton(pageIcon(PageIcon::Delete, quenmoor::role(quenmoor::kSecondaryText)),
                                               QStringLiteral("Delete book"));
    remove->setObjectName(QStringLiteral("bookCardDelete"));
    connect(remove, &QToolButton::clicked, this, [this] { emit deleteRequested(m_book); });
    // The stretch gives the open button all the width the delete button leaves.
    buttons->addWidget(open, 1);
    buttons->addWidget(remove);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

} // namespace books
