/*
 * Builds the small widgets the face pages have in common: an app bar with a back button, two
 * styled action buttons and a loading view. Each widget is returned without a parent, so the
 * caller has to put it in a layout or give it an owner. The back button first tries to close the
 * page through its RouteStack and falls back to the callback it was given.
 */
#include "screens/faces/face_page_parts.h"

#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace face_pages {

QuenmoorAppBar *appBar(QWidget *page, const QString &title, const std::function<void()> &onBackWithoutRoute)
{
    auto *bar = new QuenmoorAppBar(title);
    auto *back = new QPushButton;
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    // The page is the connection's context, so the handler goes when the page is destroyed. The
    // callback is captured by copy because the reference may not outlive this call, and it may be
    // empty.
    QObject::connect(back, &QPushButton::clicked, page, [page, onBackWithoutRoute] {
        if (auto *stack = RouteStack::of(page); !stack || !stack->close(page))
            if (onBackWithoutRoute)
                onBackWithoutRoute();
    });
    bar->setLeading(back);
    return bar;
}

namespace {

QPushButton *actionButton(const QString &text, const QString &styleSheet)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(styleSheet);
    return button;
}

} // namespace

QPushButton *primaryButton(const QString &text)
{
    // The three-value arg fills all placeholders in one pass, so an inserted colour is not
    // searched for placeholders itself.
    return actionButton(text,
                        QStringLiteral("QPushButton { background: %1; color: #061421; border: none; border-radius: 3px;"
                                       " padding: 8px 18px; font-weight: 700; }"
                                       "QPushButton:disabled { background: %2; color: %3; }")
                            .arg(page_style::css(page_style::gold()), page_style::css(page_style::gold(0.25)),
                                 page_style::css(QColor(0x99F3E9D1))));
}

QPushButton *secondaryButton(const QString &text)
{
    // %3 stands twice, and arg fills both places with the same colour.
    return actionButton(text, QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                             " border-radius: 3px; padding: 8px 18px; font-weight: 700; }"
                                             "QPushButton:disabled { color: %3; border-color: %3; }")
                                  .arg(page_style::css(QColor(page_style::kCream)),
                                       page_style::css(page_style::gold(0.7)), page_style::css(page_style::gold(0.3))));
}

QWidget *loadingView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    layout->addStretch();
    return view;
}

} // namespace face_pages
