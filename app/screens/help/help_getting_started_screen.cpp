/*
 * Builds the help page as one scrolling column: introduction, search field, start steps and tips,
 * FAQ sections, feedback card and closing note. The constructor makes the fixed parts once; the
 * FAQ sections are thrown away and built anew whenever the search text changes. The page keeps the
 * typed text as shared state, which decides both the sections listed and the items inside them, so
 * it has to be stored before a rebuild. Feedback takes its own path: the card opens a dialog, the
 * dialog's text becomes a mailto link, and the link goes to a stored callable. A failure comes
 * back as a message on the page.
 */
#include "screens/help/help_getting_started_screen.h"

#include "core/build_config.h"
#include "core/errors.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/expandable_tile.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/help/feedback_mail.h"
#include "screens/help/help_content.h"
#include "theme/quenmoor_widgets.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>

using namespace page_style;

namespace {

// Keeps the page's glyphs out of the help content, which knows only roles. Each role has its own
// case, so a new one must be added here as well.
PageIcon iconOf(help::Icon icon)
{
    switch (icon) {
    case help::Icon::Flag:
        return PageIcon::Flag;
    case help::Icon::PhotoLibrary:
        return PageIcon::PhotoLibrary;
    case help::Icon::FamilyTree:
        return PageIcon::AccountTree;
    case help::Icon::Collections:
        return PageIcon::Inventory;
    case help::Icon::Book:
        return PageIcon::OpenBook;
    case help::Icon::Privacy:
        return PageIcon::Lock;
    case help::Icon::Heart:
        return PageIcon::Heart;
    case help::Icon::Layers:
        return PageIcon::Layers;
    case help::Icon::SweepDelete:
        return PageIcon::SweepDelete;
    case help::Icon::EditNote:
        return PageIcon::EditNote;
    case help::Icon::PriceTag:
        return PageIcon::PriceTag;
    }
    // Reached only by a value that has no case above; the flag then serves as the fallback.
    return PageIcon::Flag;
}

// The line is the background of a frame one pixel high. The border is switched off because it
// would take up that single pixel.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(gold(0.2))));
    return line;
}

} // namespace

HelpGettingStartedScreen::HelpGettingStartedScreen(QWidget *parent) : QWidget(parent)
{
    // The platform service is looked up at the time of each call, not when the page is built.
    // sendFeedback knows only this callable, so the way links are opened can be changed in one
    // place.
    m_openUrl = [](const QUrl &url) { return nativePlugins::urlLaunching()->launchUrl(url); };
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Title bar.
    auto *bar = new QuenmoorAppBar(QStringLiteral("Help & Getting Started"), this);
    bar->setObjectName(QStringLiteral("helpBar"));
    auto *back = new QToolButton(bar);
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setIconSize(QSize(20, 20));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    // Hidden until setBackButtonVisible(true). A click only passes backRequested on; the page does
    // not navigate by itself.
    back->setVisible(false);
    connect(back, &QToolButton::clicked, this, &HelpGettingStartedScreen::backRequested);
    m_backButton = back;
    bar->setLeading(back);
    page->addWidget(bar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);

    // Introduction.
    QFrame *intro = card(content);
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(20, 18, 20, 18);
    introRow->setSpacing(18);
    introRow->addWidget(iconLabel(PageIcon::Compass, 46, gold()), 0, Qt::AlignTop);
    auto *introText = new QVBoxLayout;
    introText->setSpacing(6);
    introText->addWidget(label(QStringLiteral("NEW TO KELDMARK VEYRA?"), 20, 800, QColor(kCream)));
    introText->addWidget(label(QStringLiteral("Start small. Organize what matters first, connect the people when it "
                                              "adds meaning, and build your family archive over time."),
                               14, 400, QColor(kIvory)));
    introText->addWidget(label(QStringLiteral("Your collection is yours. Not ours."), 14, 700, gold()));
    introRow->addLayout(introText, 1);
    column->addWidget(intro);

    // Search.
    m_search = new QLineEdit(content);
    m_search->setPlaceholderText(QStringLiteral("Search help, tips, and FAQs..."));
    m_search->addAction(pageIcon(PageIcon::Search, gold()), QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(pageIcon(PageIcon::Clear, gold()), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear search"));
    // The field starts empty and textChanged has not fired yet, so the initial state of the button
    // has to be set by hand.
    clear->setVisible(false);
    // Clearing the field is enough. It fires textChanged with an empty text, which hides this
    // button, brings back the steps and tips and lists all sections again.
    connect(clear, &QAction::triggered, this, [this] { m_search->clear(); });
    // setQuery uses m_gettingStarted and m_sections, which are created further down. Nothing may
    // put text into the field before both exist.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        setQuery(text);
    });
    m_search->setMinimumHeight(40);
    column->addWidget(m_search);

    // Start steps and tips, only while the search is empty.
    m_gettingStarted = new QWidget(content);
    // Steps and tips share one container, so setQuery can show or hide them with a single call.
    auto *started = new QVBoxLayout(m_gettingStarted);
    started->setContentsMargins(0, 0, 0, 0);
    started->setSpacing(10);
    started->addWidget(heading(QStringLiteral("START HERE")));
    started->addWidget(startHereCard());
    started->addSpacing(4);
    started->addWidget(heading(QStringLiteral("HANDY TIPS")));
    started->addWidget(tipGrid());
    column->addWidget(m_gettingStarted);

    column->addWidget(heading(QStringLiteral("HELP & FAQ")));
    auto *sections = new QWidget(content);
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(10);
    column->addWidget(sections);
    // The first fill, with no search text yet, lists every section. It needs m_sections, so it
    // cannot move above the lines that create that layout.
    rebuildSections();

    column->addWidget(feedbackCard());

    QFrame *closing = card(content);
    auto *closingRow = new QHBoxLayout(closing);
    closingRow->setContentsMargins(18, 16, 18, 16);
    closingRow->setSpacing(14);
    closingRow->addWidget(iconLabel(PageIcon::Lock, 24, gold()), 0, Qt::AlignTop);
    closingRow->addWidget(label(QStringLiteral("Keldmark Veyra is built around a simple principle: your collection is "
                                               "yours. Not ours. Keep your originals, keep your options, and avoid "
                                               "lock-in."),
                                14, 400, QColor(kIvory)),
                          1);
    column->addWidget(closing);
    // The stretch takes up spare height in a tall window, so the cards stay together at the top.
    column->addStretch(1);

    page->addWidget(scrollArea(content, this), 1);
}

void HelpGettingStartedScreen::setBackButtonVisible(bool visible)
{
    m_backButton->setVisible(visible);
}

void HelpGettingStartedScreen::setQuery(const QString &query)
{
    // Stored first, because rebuildSections and sectionCard read the member and would otherwise
    // show the results of the previous text.
    m_query = query;
    m_gettingStarted->setVisible(m_query.isEmpty());
    rebuildSections();
}

void HelpGettingStartedScreen::rebuildSections()
{
    // takeAt returns null once the layout is empty, which ends the loop. It releases only the
    // layout item, while the widget stays a child of its parent, so both are deleted, and the
    // widget is fetched before its item goes. The search field that triggers this lies outside the
    // layout and survives.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool any = false;
    // The index runs over the full list, not over the hits. For "gedcom" the sections at 0 and 2
    // match, and sectionCard gets exactly those numbers.
    for (int i = 0; i < help::sections().size(); ++i) {
        if (!help::matchesSection(help::sections()[i], m_query))
            continue;
        m_sections->addWidget(sectionCard(i));
        any = true;
    }
    if (!any) {
        // fromRgba keeps the alpha byte 0xF0, 240 of 255, so the box is slightly translucent. The
        // plain QColor constructor would ignore that byte.
        QFrame *box = card(nullptr, 3, QColor::fromRgba(0xF0081E33), gold(0.45));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(18, 16, 18, 16);
        row->addWidget(label(help::noMatchText(m_query), 14, 400, QColor(kIvory)));
        m_sections->addWidget(box);
    }
}

QWidget *HelpGettingStartedScreen::startHereCard()
{
    // Created without a parent here; adding the card to the page's layout later gives it one, and
    // with it an owner.
    QFrame *box = card();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 8, 18, 8);
    column->setSpacing(0);
    const auto &steps = help::startSteps();
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(14);
        QLabel *number = label(steps[i].number, 13, 800, gold(), false);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(30, 30);
        // The radius of 15 is half of the fixed 30 by 30 size, which turns the square label into a
        // disc. Change the two together.
        number->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 15px;").arg(css(gold()), css(gold(0.14))));
        row->addWidget(number, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(steps[i].title, 14, 700, QColor(kCream)));
        texts->addWidget(label(steps[i].text, 13, 400, QColor(kIvory)));
        row->addLayout(texts, 1);
        column->addLayout(row);
        // Lines go only between steps. With five steps the last index is 4, and 4 + 1 < 5 is
        // false, so four lines are drawn and none follows the last step.
        if (i + 1 < steps.size())
            column->addWidget(divider(box));
    }
    return box;
}

QWidget *HelpGettingStartedScreen::tipGrid()
{
    // The column count comes from the help content's own rule, asked with the width the grid
    // passes in. The 12 is the same gap that tipWidth reckons with.
    auto *grid = new FlowGrid(12, [](int width) { return help::tipColumns(width); });
    for (const help::Tip &tip : help::tips()) {
        QFrame *box = card();
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(iconLabel(iconOf(tip.icon), 24, gold()), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(tip.title, 14, 700, QColor(kCream)));
        texts->addWidget(label(tip.body, 13, 400, QColor(kIvory)));
        row->addLayout(texts, 1);
        grid->addWidget(box);
    }
    return grid;
}

// index must be a valid position in help::sections(); it is not checked. The reference taken from
// it stays good because that list is a static that is not modified.
QWidget *HelpGettingStartedScreen::sectionCard(int index)
{
    const help::Section &section = help::sections()[index];
    QFrame *box = card();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *tile = new ExpandableTile(section.title, section.description, iconOf(section.icon), !m_query.isEmpty(), box);
    tile->setObjectName(QStringLiteral("helpSection"));
    tile->bodyLayout()->addWidget(divider(tile));
    // Applies the same tests as matchesSection, so a section that passed there has at least one
    // item to show here.
    for (const help::Item &item : help::visibleItems(section, m_query)) {
        auto *itemTile = new ExpandableTile(item.title, QString(), std::nullopt, false, tile);
        itemTile->setObjectName(QStringLiteral("helpItem"));
        QLabel *body = label(item.body, 14, 400, QColor(kIvory));
        body->setTextFormat(Qt::RichText);
        // Rich text is needed for the line height, so the answer has to be escaped: names such as
        // "Files & Backup" contain characters with a meaning in HTML. The % after 145 is followed
        // by a quote, not a digit, so arg leaves it alone and fills only %1.
        body->setText(QStringLiteral("<div style='line-height:145%'>%1</div>").arg(item.body.toHtmlEscaped()));
        body->setContentsMargins(16, 0, 16, 12);
        itemTile->bodyLayout()->addWidget(body);
        tile->bodyLayout()->addWidget(itemTile);
    }
    column->addWidget(tile);
    return box;
}

QWidget *HelpGettingStartedScreen::feedbackCard()
{
    QFrame *box = card();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    row->addWidget(iconLabel(PageIcon::Feedback, 26, gold()), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(QStringLiteral("Tell us how Keldmark Veyra is working for you"), 15, 700, QColor(kCream)));
    texts->addWidget(label(QStringLiteral("Problems and ideas can be sent from this build; the application's version "
                                          "is included automatically."),
                           13, 400, QColor(kIvory)));
    row->addLayout(texts, 1);
    auto *send = new QPushButton(pageIcon(PageIcon::Review, gold()), QStringLiteral("SEND FEEDBACK"), box);
    send->setObjectName(QStringLiteral("sendFeedback"));
    send->setProperty("buttonStyle", QStringLiteral("outlined"));
    connect(send, &QPushButton::clicked, this, &HelpGettingStartedScreen::showFeedbackDialog);
    row->addWidget(send, 0, Qt::AlignVCenter);
    return box;
}

void HelpGettingStartedScreen::showFeedbackDialog()
{
    // The dialog owns its text field; both go when it closes.
    auto *dialog = new QDialog(this);
    // Without this, each closed dialog would remain a hidden child of the page for as long as the
    // page exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("feedbackDialog"));
    dialog->setWindowTitle(QStringLiteral("Send Feedback"));
    dialog->setFixedWidth(620);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("Send Feedback"), 19, 700, QColor(kCream)));
    column->addWidget(label(QStringLiteral("Tell us what happened, what you expected, or what would make Keldmark "
                                           "Veyra better."),
                            14, 400, QColor(kIvory)));
    auto *text = new QPlainTextEdit(dialog);
    text->setPlaceholderText(QStringLiteral("Type your feedback here..."));
    // Sizes the field from its font, five to nine lines plus 16 pixels. With a line spacing of 20
    // that is 116 to 196 pixels.
    const int lineHeight = text->fontMetrics().lineSpacing();
    text->setMinimumHeight(lineHeight * 5 + 16);
    text->setMaximumHeight(lineHeight * 9 + 16);
    column->addWidget(text);
    column->addWidget(
        label(QStringLiteral("Version: ") + QString::fromUtf8(build_config::kVersionLabel), 13, 700, QColor(kCream)));
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    cancel->setProperty("buttonStyle", QStringLiteral("text"));
    auto *send = new QPushButton(pageIcon(PageIcon::Send, QColor(kCream)), QStringLiteral("SEND"));
    send->setObjectName(QStringLiteral("sendButton"));
    send->setProperty("buttonStyle", QStringLiteral("filled"));
    // The button box takes ownership of the button. ActionRole triggers neither accepted nor
    // rejected, so pressing SEND does not close the dialog by itself and sendFeedback can leave it
    // open.
    buttons->addButton(send, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog is the context object, so the connection ends with it and the lambda cannot run
    // with a dead text field. The text is read at the click, not now.
    connect(send, &QPushButton::clicked, dialog, [this, dialog, text] { sendFeedback(text->toPlainText(), dialog); });
    column->addWidget(buttons);
    text->setFocus();
    // open() returns at once, so everything the dialog needs later must be held by pointer or
    // copy, not by reference to a local.
    dialog->open();
}

void HelpGettingStartedScreen::sendFeedback(const QString &rawText, QDialog *dialog)
{
    // feedback_mail::body expects trimmed text. If nothing is left after trimming, the return
    // below keeps the dialog open and sends nothing.
    const QString text = rawText.trimmed();
    if (text.isEmpty())
        return;
    // The link is already percent-encoded: "50%" in the text is "50%25" by now. fromEncoded takes
    // it in that form, and StrictMode accepts only valid encoding instead of repairing it.
    const QUrl link = QUrl::fromEncoded(feedback_mail::buildMailtoLink(text), QUrl::StrictMode);
    QString failure;
    bool opened = false;
    try {
        // An unset callable counts as not opened, just like one that returns false. Neither gives
        // a reason, so a fixed text is used.
        opened = m_openUrl && m_openUrl(link);
        if (!opened)
            failure = QStringLiteral("No application is registered for mail links.");
    } catch (const std::exception &error) {
        // An exception from the callable leaves opened false, so it ends in the same message as a
        // refusal, but with its own text.
        failure = errorText(error);
    }
    QPointer<QDialog> guard(dialog);
    if (guard)
        guard->close();
    if (!opened) {
        // The message belongs to the page, not to the dialog that is closing. Both values go in
        // through one arg call, so a "%1" inside the failure text is not replaced.
        page_messages::show(this,
                            QStringLiteral(
                                "Could not open your e-mail application. Please send your feedback to %1. %2")
                                .arg(QString::fromUtf8(build_config::kFeedbackAddress), failure),
                            6000);
    }
}
