/*
 * Builds the page on which a book is put together and keeps its widgets in step with a
 * BookWorkspaceState. The screen's constructor creates the widgets once, and refresh() then copies
 * texts, check marks and enabled states from the state each time it signals a change. Clicks take
 * the other direction: an orientation choice goes straight to the state, while the buttons call
 * the functions held in BookWorkspaceActions. The quick step cards and the header counts are plain
 * displays that hold what refresh() last gave them. The page list area shows a progress indicator
 * until a panel is put in its place.
 */
#include "screens/books/book_workspace_screen.h"

#include "screens/books/book_workspace_parts.h"

#include "page_designs/template_gallery_entries.h"

#include "screens/common/elided_text.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace books {

// The number is read from the gallery at the time of the call, so 40 entries give "Browse 40 Page
// Designs". The toolbar button takes the text once when the screen is built, and refresh() does
// not renew it.
QString browseDesignsLabel()
{
    return QStringLiteral("Browse %1 Page Designs").arg(page_designs::galleryTemplates().size());
}

namespace {

// Plain text format makes the label show characters such as < and & as they are, where QLabel
// would otherwise guess whether the text is rich text.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(quenmoor::textColorSheet(color));
    return label;
}

QPushButton *textButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled rule is needed because the plain colour would otherwise apply in every state,
    // and Preview Book and Read Book would look clickable after refresh() has disabled them.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 10px; }"
                                         "QPushButton:hover { background: %2; }"
                                         "QPushButton:disabled { color: %3; }")
                              .arg(quenmoor::css(quenmoor::role(quenmoor::kCream)), quenmoor::css(quenmoor::gold(0.12)),
                                   quenmoor::css(quenmoor::gold(0.3))));
    return button;
}

} // namespace

// ---------------------------------------------------------------- BookQuickStepCard

BookQuickStepCard::BookQuickStepCard(const QString &number, const QString &title, const QIcon &icon, QWidget *parent)
    : QWidget(parent)
{
    // The fixed height keeps the three cards level whatever the length of their descriptions. The
    // description and the button start without text, so the owner has to fill them in: the screen
    // sets the fixed Materials label while building and the rest in refresh().
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    setFixedHeight(kHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QuenmoorCard(this);
    card->setFillColor(QColor::fromRgba(quenmoor::kCardFill));
    card->setBorder(1, quenmoor::gold(0.22));
    card->setCornerRadius(10);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto *iconLabel = new QLabel(card);
    iconLabel->setPixmap(icon.pixmap(20, 20));
    iconLabel->setFixedSize(20, 20);
    headingRow->addWidget(iconLabel);
    // Number and title are joined here, so "1" and "People" show as "1. People". The label takes
    // all the width beside the icon and is limited to one line.
    auto *heading = new ElidedLabel(number + QStringLiteral(". ") + title, 16, QFont::Bold,
                                    quenmoor::role(quenmoor::kTitleText), 1, card);
    heading->setObjectName(QStringLiteral("quickStepHeading"));
    headingRow->addWidget(heading, 1);
    layout->addLayout(headingRow);
    m_description = new ElidedLabel(QString(), 13, QFont::Normal, quenmoor::role(quenmoor::kSecondaryText), 3, card);
    m_description->setObjectName(QStringLiteral("quickStepDescription"));
    // The stretch gives the description all spare height, which pushes the button to the bottom
    // edge of the card even when the text is a single line.
    layout->addWidget(m_description, 1, Qt::AlignTop);
    m_button = page_kit::outlinedButton(QIcon(), QString());
    m_button->setObjectName(QStringLiteral("quickStepButton"));
    m_button->setParent(card);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_button);
    Q_UNUSED(theme);
}

void BookQuickStepCard::setDescription(const QString &text)
{
    m_description->setText(text);
}

void BookQuickStepCard::setButtonLabel(const QString &text)
{
    m_button->setText(text);
}

QString BookQuickStepCard::description() const
{
    return m_description->text();
}

// ---------------------------------------------------------------- BookHeaderCounts

BookHeaderCounts::BookHeaderCounts(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    // The font is stored on the widget itself, so measuring in lines(), the size hints and the
    // painting all read the same font(). If they differed, lines could be broken at the wrong
    // place.
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BookHeaderCounts::setText(const QString &text)
{
    // The screen sets the text on every state change, so an unchanged text returns early and costs
    // no new layout or repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The parts are cut at the same separator that lines() puts back between them. A caller must
    // therefore join its counts with kSeparator, or the whole text counts as one part and can't
    // wrap.
    m_parts = text.split(QString::fromUtf8(kSeparator), Qt::SkipEmptyParts);
    // A new text can change the wanted width and the number of lines, so the layout has to ask for
    // the sizes again before the repaint is of use.
    updateGeometry();
    update();
}

// Fills lines greedily from left to right. With parts A, B and C and room for two of them, the
// result is "A  •  B" and "C"; the separator at a break is dropped. An empty text gives no lines.
// Both heightForWidth() and paintEvent() rely on this result, so the height reserved matches what
// is drawn.
QStringList BookHeaderCounts::lines(int width) const
{
    const QFontMetricsF metrics(font());
    const auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; };
    if (m_text.isEmpty() || fits(m_text))
        return m_text.isEmpty() ? QStringList() : QStringList{m_text};
    QStringList lines;
    QString line;
    for (const QString &part : m_parts) {
        const QString joined = line.isEmpty() ? part : line + QString::fromUtf8(kSeparator) + part;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        // The part that did not fit starts the next line. One too wide even alone is shortened
        // here, and the lower bound of 0 keeps a negative width from reaching the shortening.
        line = fits(part) ? part : metrics.elidedText(part, Qt::ElideRight, std::max(0, width));
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// At least one line is counted, so the header keeps its height while the text is empty. With a
// line spacing of 18, two wrapped lines need 36 pixels.
int BookHeaderCounts::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    return metrics.lineSpacing() * std::max<int>(1, int(lines(width).size()));
}

QSize BookHeaderCounts::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The two extra pixels are slack for rounding: widths are whole pixels here, while lines()
    // compares fractional ones, and a hint that is a fraction too small would wrap a text that was
    // given its full width.
    return QSize(metrics.horizontalAdvance(m_text) + 2, metrics.lineSpacing());
}

QSize BookHeaderCounts::minimumSizeHint() const
{
    // Narrow enough to wrap between the parts, wide enough for the widest of them.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &part : m_parts)
        widest = std::max(widest, metrics.horizontalAdvance(part) + 2);
    return QSize(widest, metrics.lineSpacing());
}

void BookHeaderCounts::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    const QStringList shown = lines(width());
    const QFontMetrics metrics(font());
    const int height = metrics.lineSpacing() * int(shown.size());
    // Centres the block of lines: two lines of 16 in a height of 40 start at 4. When the block is
    // taller than the widget it starts at 0, so the first line stays visible and the last ones are
    // cut off.
    int y = std::max(0, (this->height() - height) / 2);
    for (const QString &line : shown) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignRight | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

// ---------------------------------------------------------------- BookWorkspaceScreen

BookWorkspaceScreen::BookWorkspaceScreen(const VeyraBookProject &book, std::shared_ptr<VeyraBookRepository> repository,
                                         QWidget *parent)
    : QWidget(parent), m_state(book, std::move(repository))
{
    setObjectName(QStringLiteral("bookWorkspaceScreen"));
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The app bar: the title as the book was opened, then the four actions.
    QuenmoorAppBar *bar = page_kit::appBar(this, book.title);
    bar->setObjectName(QStringLiteral("bookWorkspaceAppBar"));
    m_orientation = new QToolButton(bar);
    m_orientation->setObjectName(QStringLiteral("bookOrientationButton"));
    m_orientation->setToolTip(QStringLiteral("Book orientation"));
    m_orientation->setPopupMode(QToolButton::InstantPopup);
    m_orientation->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_orientation->setCursor(Qt::PointingHandCursor);
    m_orientation->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; padding: 4px 10px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(quenmoor::css(quenmoor::role(quenmoor::kCream)), quenmoor::css(quenmoor::gold(0.12))));
    auto *menu = new QMenu(m_orientation);
    auto *entries = new QActionGroup(menu);
    // Exclusive checking makes the two entries act as one choice, so checking one clears the
    // other.
    entries->setExclusive(true);
    m_landscapeEntry = menu->addAction(QStringLiteral("Landscape book"));
    m_portraitEntry = menu->addAction(QStringLiteral("Portrait book"));
    for (QAction *entry : {m_landscapeEntry, m_portraitEntry}) {
        entry->setCheckable(true);
        entries->addAction(entry);
    }
    // The signal used is triggered, which setChecked() does not emit. refresh() can therefore set
    // the check marks without sending the orientation back to the state.
    connect(m_landscapeEntry, &QAction::triggered, this,
            [this] { m_state.changeBookOrientation(QString::fromLatin1(BookWorkspaceState::kLandscape)); });
    connect(m_portraitEntry, &QAction::triggered, this,
            [this] { m_state.changeBookOrientation(QString::fromLatin1(BookWorkspaceState::kPortrait)); });
    m_orientation->setMenu(menu);
    bar->addAction(m_orientation);
    QPushButton *studio = textButton(QStringLiteral("Template Studio"), bar);
    studio->setObjectName(QStringLiteral("bookTemplateStudio"));
    // The action is looked up at the moment of the click, not when connecting. That is why the
    // buttons can be wired here although the actions are filled in later.
    connect(studio, &QPushButton::clicked, this, [this] { run(m_actions.openTemplateStudio); });
    bar->addAction(studio);
    m_preview = textButton(QStringLiteral("Preview Book"), bar);
    m_preview->setObjectName(QStringLiteral("bookPreview"));
    // previewBook takes an argument and so can't go through run(); it has its own test for an
    // empty function. False asks for the preview, true for reading.
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (m_actions.previewBook)
            m_actions.previewBook(false);
    });
    bar->addAction(m_preview);
    m_read = textButton(QStringLiteral("Read Book"), bar);
    m_read->setObjectName(QStringLiteral("bookRead"));
    connect(m_read, &QPushButton::clicked, this, [this] {
        if (m_actions.previewBook)
            m_actions.previewBook(true);
    });
    bar->addAction(m_read);
    outer->addWidget(bar);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(16);
    outer->addWidget(body, 1);

    // 1. The header row.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("Build Your Book"), theme.font(QuenmoorTextRole::HeadlineSmall, 700),
                                 quenmoor::role(quenmoor::kTitleText), body));
    // The subtitle label exists only if the book had a subtitle on opening, and it is not updated
    // afterwards.
    if (!book.subtitle.isEmpty()) {
        auto *subtitle = new ElidedLabel(book.subtitle, 14, QFont::Normal, quenmoor::role(quenmoor::kSecondaryText), 1,
                                         body);
        subtitle->setObjectName(QStringLiteral("bookWorkspaceSubtitle"));
        titles->addWidget(subtitle);
    }
    header->addLayout(titles, 1);
    m_counts = new BookHeaderCounts(theme.font(QuenmoorTextRole::TitleSmall), quenmoor::gold(), body);
    m_counts->setObjectName(QStringLiteral("bookWorkspaceCounts"));
    header->addWidget(m_counts);
    layout->addLayout(header);

    // 2. The three quick steps.
    auto *steps = new QHBoxLayout;
    steps->setSpacing(12);
    m_peopleStep = new BookQuickStepCard(QStringLiteral("1"), QStringLiteral("People"),
                                         pageIcon(PageIcon::Groups, quenmoor::gold()), body);
    m_peopleStep->setObjectName(QStringLiteral("bookPeopleStep"));
    connect(m_peopleStep->button(), &QPushButton::clicked, this, &BookWorkspaceScreen::runPeopleStep);
    m_materialsStep = new BookQuickStepCard(QStringLiteral("2"), QStringLiteral("Materials"),
                                            pageIcon(PageIcon::PhotoLibrary, quenmoor::gold()), body);
    m_materialsStep->setObjectName(QStringLiteral("bookMaterialsStep"));
    m_materialsStep->setButtonLabel(QStringLiteral("Gather Materials"));
    connect(m_materialsStep->button(), &QPushButton::clicked, this, [this] { run(m_actions.openMaterialChooser); });
    m_designStep = new BookQuickStepCard(QStringLiteral("3"), QStringLiteral("Design"),
                                         pageIcon(PageIcon::EditNote, quenmoor::gold()), body);
    m_designStep->setObjectName(QStringLiteral("bookDesignStep"));
    // What the button does depends on the pages at the time of the click: a book without pages
    // opens the smart book builder, any other opens the preview.
    connect(m_designStep->button(), &QPushButton::clicked, this, [this] {
        if (m_state.pages().pages().isEmpty())
            run(m_actions.openSmartBookBuilder);
        else if (m_actions.previewBook)
            m_actions.previewBook(false);
    });
    steps->addWidget(m_peopleStep, 1);
    steps->addWidget(m_materialsStep, 1);
    steps->addWidget(m_designStep, 1);
    layout->addLayout(steps);

    // 3. The page toolbar.
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    toolbar->addWidget(plainLabel(QStringLiteral("Book Pages"), theme.font(QuenmoorTextRole::TitleLarge, 700),
                                  quenmoor::role(quenmoor::kTitleText), body));
    toolbar->addStretch(1);
    // The doubled ampersand shows as a single one; alone it would be taken as the mark of a
    // keyboard shortcut.
    QPushButton *structure = page_kit::outlinedButton(pageIcon(PageIcon::Layers, quenmoor::gold()),
                                                      QStringLiteral("Book && Chapters"));
    structure->setObjectName(QStringLiteral("bookStructure"));
    connect(structure, &QPushButton::clicked, this, [this] { run(m_actions.openBookStructureMenu); });
    QPushButton *designs = page_kit::outlinedButton(pageIcon(PageIcon::Image, quenmoor::gold()), browseDesignsLabel());
    designs->setObjectName(QStringLiteral("bookBrowseDesigns"));
    connect(designs, &QPushButton::clicked, this, [this] { run(m_actions.createDesignPage); });
    QPushButton *add = page_kit::filledButton(pageIcon(PageIcon::Add, quenmoor::role(quenmoor::kOnGold)),
                                              QStringLiteral("Add Page"));
    add->setObjectName(QStringLiteral("bookAddPage"));
    connect(add, &QPushButton::clicked, this, [this] { run(m_actions.addPage); });
    toolbar->addWidget(structure);
    toolbar->addWidget(designs);
    toolbar->addWidget(add);
    layout->addLayout(toolbar);

    // 4. The page list area: the page list panel goes here (setPageListPanel).
    auto *slot = new QWidget;
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(new CircularProgressIndicator(slot), 0, Qt::AlignHCenter | Qt::AlignTop);
    m_pageListArea = page_style::scrollArea(slot, body);
    m_pageListArea->setObjectName(QStringLiteral("bookPageListArea"));
    layout->addWidget(m_pageListArea, 1);

    connect(&m_state, &BookWorkspaceState::changed, this, &BookWorkspaceScreen::refresh);
    connect(&m_state, &BookWorkspaceState::message, this,
            [this](const QString &text) { page_messages::show(this, text); });
    // The order matters from here on. refresh() uses nearly every widget made above, so it can't
    // run earlier. The parts are installed on the finished screen, and the state is started last,
    // so that changes it signals find the connections and the parts in place.
    refresh();
    installBookWorkspaceParts(*this);
    m_state.start();
}

// The scroll area takes ownership of the panel and deletes the widget it held before, which also
// applies to an earlier panel, so pointers to that one must not be kept. Once a panel is set,
// refresh() leaves the progress indicator alone.
void BookWorkspaceScreen::setPageListPanel(QWidget *panel)
{
    m_pageList = panel;
    m_pageListArea->setWidget(panel); // the area deletes the slot it held
}

// The match is exact, and any other text gives a null pointer that the caller has to check for.
QAction *BookWorkspaceScreen::orientationEntry(const QString &orientation) const
{
    if (orientation == QLatin1String(BookWorkspaceState::kPortrait))
        return m_portraitEntry;
    if (orientation == QLatin1String(BookWorkspaceState::kLandscape))
        return m_landscapeEntry;
    return nullptr;
}

// Calling an empty std::function throws, so this test is what turns an action nobody has filled in
// into a click without effect.
void BookWorkspaceScreen::run(const std::function<void()> &action)
{
    if (action)
        action();
}

void BookWorkspaceScreen::runPeopleStep()
{
    // The scope is read on each click, so the button follows the book as it is now. There is no
    // default case: a new scope needs its own branch, or its click does nothing.
    switch (m_state.book().scope) {
    case VeyraBookScope::Branch:
        run(m_actions.chooseFamilyBranch);
        break;
    case VeyraBookScope::Generations:
        run(m_actions.chooseGenerations);
        break;
    case VeyraBookScope::People:
        run(m_actions.choosePeople);
        break;
    }
}

void BookWorkspaceScreen::refresh()
{
    // Anything other than the portrait value is shown as landscape, so one of the two entries is
    // always the checked one after this method.
    const bool portrait = m_state.bookOrientation() == QLatin1String(BookWorkspaceState::kPortrait);
    m_orientation->setText(portrait ? QStringLiteral("Portrait") : QStringLiteral("Landscape"));
    m_orientation->setIcon(pageIcon(portrait ? PageIcon::Document : PageIcon::Image, quenmoor::role(quenmoor::kCream)));
    m_portraitEntry->setChecked(portrait);
    m_landscapeEntry->setChecked(!portrait);
    m_preview->setEnabled(m_state.canPreview());
    m_read->setEnabled(m_state.canPreview());
    m_counts->setText(m_state.headerCounts());
    const BookPeopleState &people = m_state.people();
    m_peopleStep->setDescription(BookPeopleState::stepDescription(people.loadingPeople(), people.selectedPeople()));
    m_peopleStep->setButtonLabel(BookPeopleState::stepButtonLabel(people.selectedPeople()));
    m_materialsStep->setDescription(m_state.materialsStepDescription());
    m_designStep->setDescription(m_state.designStepDescription());
    m_designStep->setButtonLabel(m_state.designStepButtonLabel());
    // Without a panel, the indicator has to stop once loading is over, or it would go on
    // suggesting work in progress. It is searched for rather than kept in a field because it is
    // deleted together with the slot when a panel arrives.
    if (!m_pageList && !m_state.pages().loadingPages()) {
        if (QWidget *slot = m_pageListArea->widget()) {
            if (auto *spinner = slot->findChild<CircularProgressIndicator *>())
                spinner->hide();
        }
    }
}

} // namespace books
