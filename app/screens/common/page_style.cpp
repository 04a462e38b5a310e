/*
 * Makes the styled widgets that pages and dialogs are put together from, and keeps no state
 * between calls. The larger builders use the smaller ones: heading adjusts a label,
 * askConfirmation joins labels, buttonText and dialogButtons, and centredScrollColumn wraps its
 * content with scrollArea. Labels and scroll areas are given transparent backgrounds so that the
 * page behind them shows through. A widget made without a parent belongs to the caller until it is
 * placed in a layout.
 */
#include "screens/common/page_style.h"

#include <QTextDocument>

#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace page_style {

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // The enclosing paragraph makes Qt read the tip as rich text, so the escapes turn back into
    // the characters of the original, and pre-wrap keeps its spaces and line breaks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Apply this once, right where the text is set: a second pass would turn "&&" into "&&&&", which
// shows as two signs.
QString buttonText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel *label(const QString &text, int pixelSize, int weight, const QColor &color, bool wrap, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    result->setFont(font);
    result->setWordWrap(wrap);
    // Without this Qt guesses the format, and a name that looks like markup would be rendered
    // instead of shown.
    result->setTextFormat(Qt::PlainText);
    result->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return result;
}

QHBoxLayout *dialogButtons(QPushButton *cancel, QPushButton *primary, QWidget *leading)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (leading)
        row->addWidget(leading);
    row->addStretch(1);
    if (cancel)
        row->addWidget(cancel);
    if (primary) {
        primary->setDefault(true);
        row->addWidget(primary);
    }
    return row;
}

// Returns at once; the answer comes later through done, which must be callable. With no parent,
// done(false) runs before this returns. The dialog copies what it needs from confirmation, so that
// may be a temporary.
void askConfirmation(QWidget *parent, const Confirmation &confirmation, std::function<void(bool)> done)
{
    if (!parent) {
        done(false);
        return;
    }
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(confirmation.dialogName);
    dialog->setWindowTitle(confirmation.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(label(confirmation.title, 18, QFont::Bold, QColor::fromRgba(kIvory), false, dialog));
    QLabel *text = label(confirmation.text, 14, QFont::Normal, QColor::fromRgba(kGreyBlue), true, dialog);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(confirmation.textWidth);
    layout->addWidget(text);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // The action reads as given: an "&" in it is text, not a mnemonic.
    auto *action = new QPushButton(buttonText(confirmation.actionText), dialog);
    action->setObjectName(confirmation.actionName);
    if (!confirmation.actionIcon.isNull())
        action->setIcon(confirmation.actionIcon);
    action->setProperty("filled", true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(action, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, action));
    // finished follows accept, reject, Escape and the window's close button alike, so this one
    // connection covers every answer.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    dialog->open();
}

// The text is not converted to capitals here; the caller passes it as it should appear.
QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *result = label(text, 12, 800, QColor(kGold), false, parent);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    result->setFont(font);
    return result;
}

QLabel *iconLabel(PageIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setPixmap(pageIconPixmap(icon, size, color, result->devicePixelRatioF()));
    result->setFixedSize(size, size);
    result->setStyleSheet(QStringLiteral("background: transparent;"));
    return result;
}

QFrame *card(QWidget *parent, double radius, const QColor &fill, const QColor &border, double borderWidth)
{
    auto *frame = new QuenmoorCard(parent);
    frame->setObjectName(QStringLiteral("pageCard"));
    frame->setFillColor(fill);
    frame->setBorder(borderWidth, border);
    frame->setCornerRadius(radius);
    return frame;
}

// Call it after the label's font and text are final, since neither is watched. Ink is measured
// from the baseline with y growing downwards: with an ascent of 14 and ink up to -16.2, 2.2 pixels
// stick out and the top margin becomes 3. When nothing sticks out the margins stay as they were.
void keepInkInside(QLabel *label)
{
    const QFontMetricsF metrics(label->font());
    const QRectF ink = metrics.tightBoundingRect(label->text());
    const int above = int(std::ceil(std::max(0.0, -ink.top() - metrics.ascent())));
    const int below = int(std::ceil(std::max(0.0, ink.bottom() - metrics.descent())));
    if (above > 0 || below > 0)
        label->setContentsMargins(0, above, 0, below);
}

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Content that cannot shrink to a narrow window scrolls sideways rather than being cut.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The style sheet below finds the content by this name, so it replaces any name the content
    // had and must not be changed later.
    content->setObjectName(QStringLiteral("pageContent"));
    area->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; } "
                       "QWidget#qt_scrollarea_viewport, QWidget#pageContent { background: transparent; }"));
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    return area;
}

QVBoxLayout *centredScrollColumn(QVBoxLayout *outer, int maxWidth, int spacing)
{
    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 20, 20, 28);
    auto *holder = new QWidget;
    holder->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    centre->addStretch(1);
    // The large factor gives the holder nearly all the width until it reaches maxWidth; the two
    // stretches then share the rest. With 1160 pixels inside the margins and a maxWidth of 800,
    // 180 remain on each side.
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    outer->addWidget(scrollArea(content), 1);
    return column;
}

} // namespace page_style
