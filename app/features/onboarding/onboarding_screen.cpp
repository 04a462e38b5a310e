/*
 * Runs the first-run wizard: it builds the pages once, collects the choices in m_answers and
 * stores them at the end. A click on a card changes m_answers and then calls refresh(), which
 * redraws the cards, the texts and the summary from it, so the answers have one source. The
 * buttons go through next() and back() to goTo(), which animates m_offset, and placePages() turns
 * that offset into page positions. On the last page next() calls finish(), which saves a copy of
 * the answers and reports success through m_onFinished.
 */
#include "features/onboarding/onboarding_screen.h"

#include "core/async.h"
#include "core/errors.h"
#include "features/onboarding/onboarding_cards.h"
#include "features/shell/shell_pages.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Built on first use and kept until the program ends, so the returned reference stays valid for
// the helpers that share it.
const QuenmoorTheme &theme()
{
    static const QuenmoorTheme dark = QuenmoorTheme::dark();
    return dark;
}

QLabel *textLabel(const QString &text, QuenmoorTextRole role, QWidget *parent, int weight = -1)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing that a string is rich text and reading parts of it as
    // markup.
    label->setTextFormat(Qt::PlainText);
    const QuenmoorTextStyle style = theme().textStyle(role);
    QFont font = style.font;
    // The default of -1 keeps the weight that the text role brings along.
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(quenmoor::textColorSheet(style.color));
    return label;
}

// The ease-out curve of the page moves.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment has to end at (1, 1) for the move to reach its target. The second control point
    // makes it start fast and slow down: half of the distance is covered after about 34% of the
    // time.
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The bottom bar, with its top border in the outline-variant colour.
class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), theme().colors().outlineVariant);
    }
};

// One choice of a single-answer page: its icon, title, stored value and description.
struct RadioChoice {
    const char *icon;
    QString title;
    const char *value;
    QString description;
};

// Adds a radio card per choice to column; choosing one hands its value to onChosen.
template <size_t N>
QList<OnboardingRadioCard *> addRadioCards(QWidget *content, QVBoxLayout *column, const RadioChoice (&choices)[N],
                                           const std::function<void(const QString &)> &onChosen)
{
    QList<OnboardingRadioCard *> cards;
    for (const RadioChoice &choice : choices) {
        auto *card = new OnboardingRadioCard(QString::fromLatin1(choice.icon), choice.title, choice.description,
                                             content);
        const QString value = QString::fromLatin1(choice.value);
        // The card carries its stored value as a property, so refresh() can compare it with the
        // answer without a second list to keep in step.
        card->setProperty("value", value);
        // Both captures are copies. The card lives on after this function returns, when the
        // caller's function object and the local value are gone.
        card->onChosen = [onChosen, value] { onChosen(value); };
        column->addWidget(card);
        cards.append(card);
    }
    return cards;
}

} // namespace

OnboardingScreen::OnboardingScreen(std::function<void()> onFinished, QWidget *parent)
    : QWidget(parent), m_onFinished(std::move(onFinished))
{
    setObjectName(QStringLiteral("OnboardingScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. The header line and 2. the progress bar.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(28, 20, 28, 12);
    auto *brand = textLabel(QStringLiteral("KELDMARK VEYRA"), QuenmoorTextRole::TitleMedium, this, 900);
    QFont brandFont = brand->font();
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    brand->setFont(brandFont);
    // textLabel() turns wrapping on; the header texts have to stay on one line beside the stretch
    // between them.
    brand->setWordWrap(false);
    m_progressText = textLabel(QString(), QuenmoorTextRole::BodyMedium, this);
    m_progressText->setObjectName(QStringLiteral("onboardingProgress"));
    m_progressText->setWordWrap(false);
    header->addWidget(brand);
    header->addStretch(1);
    header->addWidget(m_progressText);
    column->addLayout(header);
    m_progress = new QProgressBar(this);
    // Thousandths give a smoother scale than whole pages; refresh() computes the value.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);

    // 3. The pages, side by side, moved only by the buttons.
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("onboardingPages"));
    // The viewport has no layout because the pages are placed by hand, so its resize events must
    // be watched to keep the pages at its size.
    m_viewport->installEventFilter(this);
    column->addWidget(m_viewport, 1);
    // The position in this list is the page index. refresh() shows the Skip button at index 5,
    // which is optionalGuide(), and next() finishes on the last index, so moving, adding or
    // removing a page means adjusting that number and kPageCount too.
    m_pages = {welcome(),       helpChoice(), interestsChoice(), photoSourcesChoice(), changePolicyChoice(),
               optionalGuide(), ready()};
    // The builders return pages without a parent. From here on the viewport owns them, and
    // placePages() decides which of them are shown.
    for (QWidget *page : m_pages)
        page->setParent(m_viewport);
    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(easeOut());
    // m_offset is a page index with a fraction: 1.5 means that pages 1 and 2 each fill half of the
    // viewport.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        placePages();
    });

    // 4. The bottom bar.
    auto *bar = new BottomBar(this);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(28, 14, 28, 16);
    buttons->setSpacing(12);
    m_back = new QPushButton(QStringLiteral("Back"), bar);
    m_back->setObjectName(QStringLiteral("onboardingBack"));
    m_back->setIcon(quenmoorIcons::icon(QStringLiteral("arrow_back"), quenmoor::gold(), 18));
    m_skip = new QPushButton(QStringLiteral("Skip for now"), bar);
    m_skip->setObjectName(QStringLiteral("onboardingSkip"));
    m_skip->setProperty("buttonStyle", QStringLiteral("text"));
    m_next = new QPushButton(QStringLiteral("Continue"), bar);
    m_next->setObjectName(QStringLiteral("onboardingNext"));
    m_next->setProperty("buttonStyle", QStringLiteral("filled"));
    connect(m_back, &QPushButton::clicked, this, &OnboardingScreen::back);
    // Skipping is the same step as continuing: it moves on one page and leaves the answers alone.
    connect(m_skip, &QPushButton::clicked, this, &OnboardingScreen::next);
    connect(m_next, &QPushButton::clicked, this, &OnboardingScreen::next);
    buttons->addWidget(m_back);
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    column->addWidget(bar);

    // Has to come last: it writes to the buttons, the cards, the photo-source labels and the
    // summary layout, which must all have been created by then.
    refresh();
}

// ---------------------------------------------------------------- pages

QWidget *OnboardingScreen::pageFrame(QWidget *content, const QString &subtitle, const QString &title,
                                     QLabel **titleLabel, QLabel **subtitleLabel)
{
    // Centred, at most 900 wide, scrolling vertically: the title, the subtitle, the content.
    auto *scroll = new QScrollArea;
    // Lets the page follow the width of the scroll area, so long texts wrap instead of running out
    // to the side, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QWidget;
    auto *centring = new QHBoxLayout(outer);
    centring->setContentsMargins(28, 32, 28, 32);
    auto *inner = new QWidget(outer);
    // With this limit the inner column takes the width first and the side stretches share what is
    // left. In a scroll area 1200 wide, the margins leave 1144, the column gets 900 and each side
    // 122.
    inner->setMaximumWidth(900);
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    QLabel *heading = textLabel(title, QuenmoorTextRole::HeadlineMedium, inner, 900);
    // pageTitle() finds the heading by this object name.
    heading->setObjectName(QStringLiteral("pageTitle"));
    QLabel *sub = textLabel(subtitle, QuenmoorTextRole::TitleMedium, inner);
    sub->setObjectName(QStringLiteral("pageSubtitle"));
    stack->addWidget(heading);
    stack->addWidget(sub);
    stack->addSpacing(14);
    content->setParent(inner);
    stack->addWidget(content);
    stack->addStretch(1);
    centring->addStretch(0);
    centring->addWidget(inner, 1);
    centring->addStretch(0);
    scroll->setWidget(outer);
    // Must stay after setWidget(), which switches the background fill on.
    outer->setAutoFillBackground(false); // the backdrop shows through
    // The two output pointers are optional. They are for a page whose heading changes later, as
    // the photo-source page's does; the other builders leave them out.
    if (titleLabel)
        *titleLabel = heading;
    if (subtitleLabel)
        *subtitleLabel = sub;
    return scroll;
}

QWidget *OnboardingScreen::welcome()
{
    auto *card = new QuenmoorCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    auto *icon = new QLabel(card);
    icon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("inventory_box"), quenmoor::gold(), 64));
    column->addWidget(icon);
    column->addWidget(
        textLabel(QStringLiteral("Your collection is yours. Not ours."), QuenmoorTextRole::TitleLarge, card, 900));
    column->addWidget(textLabel(QStringLiteral("Keldmark Veyra helps organize what you already have. "
                                               "Your originals remain yours, and your family history "
                                               "should never be locked into one app."),
                                QuenmoorTextRole::BodyLarge, card));
    return pageFrame(card,
                     QStringLiteral("Bring your family photos, collections, documents, stories, and "
                                    "family tree together."),
                     QStringLiteral("Welcome to Keldmark Veyra"));
}

QWidget *OnboardingScreen::helpChoice()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The third field is what gets stored. summaryRows() compares against "simple" and "advanced",
    // so a changed value must be changed there too. The default answer "guided" marks the second
    // card at the first refresh().
    const RadioChoice choices[] = {
        {"spa", QStringLiteral("Simple"), "simple",
         QStringLiteral("Just help me organize. Keep advanced tools mostly out of the way.")},
        {"assistant", QStringLiteral("Guided \u2014 Recommended"), "guided",
         QStringLiteral("Suggest people, duplicates, missing information, and useful cleanup tasks "
                        "while I stay in control.")},
        {"tune", QStringLiteral("Advanced"), "advanced",
         QStringLiteral("Show detailed organization, metadata, batch tools, recognition controls, and "
                        "advanced options.")},
    };
    // refresh() is what clears the previously chosen card, since the radio buttons do not exclude
    // each other.
    m_helpCards = addRadioCards(content, column, choices, [this](const QString &value) {
        m_answers.helpLevel = value;
        refresh();
    });
    return pageFrame(content, QStringLiteral("You can change this later."),
                     QStringLiteral("How much help would you like?"));
}

// In each pair the first text is the label and the second the key. The set must be a list that
// lives as long as the cards, since their handlers keep the pointer; the callers pass members of
// m_answers.
QWidget *OnboardingScreen::checkCardRow(const QList<QPair<QString, QString>> &keys, QStringList *set,
                                        QList<OnboardingCheckCard *> &cards, const QStringList &icons)
{
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 12, 12);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i].second;
        // Icons are matched by position. value() gives an empty name when the list is too short,
        // where an index would read past its end.
        auto *card = new OnboardingCheckCard(icons.value(i), keys[i].first, row);
        card->setProperty("key", key);
        card->onToggled = [this, set, key] {
            OnboardingAnswers::toggle(*set, key);
            refresh();
        };
        flow->addWidget(card);
        cards.append(card);
    }
    return row;
}

QWidget *OnboardingScreen::interestsChoice()
{
    QList<QPair<QString, QString>> keys;
    // The labels come from interestName(), so the cards and the summary use the same words. The
    // icons below follow the same order: "tree", second here, gets "family_tree".
    for (const char *key : {"photos", "tree", "collections", "stories"})
        keys.append({OnboardingAnswers::interestName(QString::fromLatin1(key)), QString::fromLatin1(key)});
    QWidget *row = checkCardRow(keys, &m_answers.interests, m_interestCards,
                                {QStringLiteral("photo_library"), QStringLiteral("family_tree"),
                                 QStringLiteral("inventory_box"), QStringLiteral("auto_stories")});
    return pageFrame(row, QStringLiteral("Choose as many as you like. You can add anything later."),
                     QStringLiteral("What do you want to organize?"));
}

QWidget *OnboardingScreen::photoSourcesChoice()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QList<QPair<QString, QString>> keys;
    // Six keys go with six icons below, in the same order; "onedrive" and "icloud" both use the
    // cloud.
    for (const char *key : {"computer", "onedrive", "google_drive", "google_photos", "icloud", "external"})
        keys.append({OnboardingAnswers::sourceName(QString::fromLatin1(key)), QString::fromLatin1(key)});
    m_sourcesChoice = checkCardRow(keys, &m_answers.photoSources, m_sourceCards,
                                   {QStringLiteral("computer"), QStringLiteral("cloud"), QStringLiteral("drive"),
                                    QStringLiteral("image"), QStringLiteral("cloud"), QStringLiteral("usb")});
    m_sourcesChoice->setParent(content);
    // The note and the cards are alternatives. Both are built here, and refresh() shows one of
    // them depending on whether photos are wanted.
    m_sourcesSkip = textLabel(QStringLiteral("Photo sources can be added at any time from the Photos area."),
                              QuenmoorTextRole::BodyLarge, content);
    column->addWidget(m_sourcesChoice);
    column->addWidget(m_sourcesSkip);
    // The heading and subtitle start empty and are kept in members, because refresh() words them
    // according to the chosen interests.
    return pageFrame(content, QString(), QString(), &m_sourcesTitle, &m_sourcesSubtitle);
}

QWidget *OnboardingScreen::changePolicyChoice()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // summaryRows() recognises "ask" by its exact text, and it is also the default answer, so the
    // first card starts out chosen.
    const RadioChoice choices[] = {
        {"shield", QStringLiteral("Protect originals \u2014 Recommended"), "ask",
         QStringLiteral("Analyze and organize the catalog freely, but ask without moving or deleting them. "
                        "When you save supported portable photo metadata, those details can also be "
                        "written into the original photo file so they travel with it.")},
        {"auto_mode", QStringLiteral("Allow approved automatic organization"), "approved_automation",
         QStringLiteral("Use automation only for actions I have specifically approved.")},
    };
    m_policyCards = addRadioCards(content, column, choices, [this](const QString &value) {
        m_answers.changePolicy = value;
        refresh();
    });
    return pageFrame(content, QStringLiteral("Analyzing your collection is different from changing your files."),
                     QStringLiteral("How should Keldmark Veyra handle changes?"));
}

QWidget *OnboardingScreen::optionalGuide()
{
    auto *card = new QuenmoorCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    auto *icon = new QLabel(card);
    icon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("help_circle"), quenmoor::gold(), 48));
    column->addWidget(icon);
    column->addWidget(
        textLabel(QStringLiteral("Read the Getting Started guide"), QuenmoorTextRole::TitleLarge, card, 900));
    column->addWidget(
        textLabel(QStringLiteral("See a simple five-step starting path, photo source monitoring, metadata and "
                                 "duplicate guidance, Family Tree basics, collection help, Veyra Book information, "
                                 "Files & Backup, privacy, and FAQs."),
                  QuenmoorTextRole::BodyLarge, card));
    auto *read = new QPushButton(QStringLiteral("Read Getting Started"), card);
    read->setObjectName(QStringLiteral("readGettingStarted"));
    read->setProperty("buttonStyle", QStringLiteral("filled"));
    read->setIcon(quenmoorIcons::icon(QStringLiteral("menu_book"), QColor::fromRgba(quenmoor::kCream), 18));
    connect(read, &QPushButton::clicked, this, [this] {
        // When no route stack is found for this screen, the click does nothing.
        if (RouteStack *routes = RouteStack::of(this))
            routes->push(ShellPages::helpGettingStartedRoute());
    });
    column->addWidget(read, 0, Qt::AlignLeft);
    QLabel *later = textLabel(QStringLiteral("Not ready? Choose \u201CSkip for now\u201D below. Nothing is lost."),
                              QuenmoorTextRole::BodyMedium, card);
    QFont italic = later->font();
    italic.setItalic(true);
    later->setFont(italic);
    column->addWidget(later);
    return pageFrame(card, QStringLiteral("This is optional. You can always open Help & Getting Started later."),
                     QStringLiteral("Want a quick tour before you start?"));
}

QWidget *OnboardingScreen::ready()
{
    auto *card = new QuenmoorCard;
    card->setObjectName(QStringLiteral("summaryCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    // The rows get a widget and a layout of their own, so refresh() can empty that layout without
    // touching the divider and the note below it.
    auto *rows = new QWidget(card);
    m_summaryRows = new QVBoxLayout(rows);
    m_summaryRows->setContentsMargins(0, 0, 0, 0);
    m_summaryRows->setSpacing(12);
    column->addWidget(rows);
    column->addWidget(new QuenmoorDivider(Qt::Horizontal, card));
    column->addWidget(textLabel(
        QStringLiteral("Keldmark Veyra can analyze your collection without moving or deleting your original files."),
        QuenmoorTextRole::BodyMedium, card));
    return pageFrame(card, QStringLiteral("Here is the setup we\u2019ll start with."),
                     QStringLiteral("You\u2019re ready to start building your Veyra."));
}

QString OnboardingScreen::pageTitle(int index) const
{
    // value() gives null for an index outside the list, negative ones included, and the result is
    // then an empty title.
    QWidget *page = m_pages.value(index);
    if (!page)
        return {};
    auto *title = page->findChild<QLabel *>(QStringLiteral("pageTitle"));
    return title ? title->text() : QString();
}

// ---------------------------------------------------------------- state

void OnboardingScreen::refresh()
{
    m_progressText->setText(QStringLiteral("%1 of %2").arg(m_pageIndex + 1).arg(kPageCount));
    // Multiplying before dividing matters in whole numbers: with 7 pages, index 2 gives 3 * 1000 /
    // 7 = 428, while 3 / 7 first would give 0.
    m_progress->setValue((m_pageIndex + 1) * 1000 / kPageCount);
    m_back->setEnabled(m_pageIndex > 0);
    // Index 5 is the place of optionalGuide() in m_pages.
    m_skip->setVisible(m_pageIndex == 5);
    const bool last = m_pageIndex == kPageCount - 1;
    m_next->setText(last ? QStringLiteral("Start Exploring") : QStringLiteral("Continue"));
    m_next->setIcon(quenmoorIcons::icon(last ? QStringLiteral("explore") : QStringLiteral("arrow_forward"),
                                        QColor::fromRgba(quenmoor::kCream), 18));
    // Off while a save is running; finish() calls refresh() again when it ends, in success or
    // failure.
    m_next->setEnabled(!m_saving);

    // Goes over all the cards, so the old choice is cleared in the same pass that marks the new
    // one. setChecked() does not emit clicked, so this cannot call back into refresh().
    for (OnboardingRadioCard *card : m_helpCards)
        card->setChosen(card->property("value").toString() == m_answers.helpLevel);
    for (OnboardingRadioCard *card : m_policyCards)
        card->setChosen(card->property("value").toString() == m_answers.changePolicy);
    for (OnboardingCheckCard *card : m_interestCards)
        card->setSelected(m_answers.interests.contains(card->property("key").toString()));
    for (OnboardingCheckCard *card : m_sourceCards)
        card->setSelected(m_answers.photoSources.contains(card->property("key").toString()));

    // Switching photos off only hides the source cards. The chosen sources stay in m_answers and
    // are marked again when photos are switched back on.
    const bool photos = m_answers.wantsPhotos();
    m_sourcesTitle->setText(photos ? QStringLiteral("Where are your photos and videos?")
                                   : QStringLiteral("Photo sources"));
    m_sourcesSubtitle->setText(photos ? QStringLiteral("Choose the places you may want to connect. Nothing is "
                                                       "connected yet, and you do not need to move everything "
                                                       "into one location.")
                                      : QStringLiteral("You did not select Photos & Videos, so you can skip this."));
    m_sourcesChoice->setVisible(photos);
    m_sourcesSkip->setVisible(!photos);

    // The summary is rebuilt from nothing on each refresh. takeAt() hands over the layout item,
    // which has to be deleted here, and deleting it leaves its widget alive, hence the separate
    // deleteLater(). It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_summaryRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const OnboardingSummaryRow &row : m_answers.summaryRows()) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("summaryRow"));
        line->setProperty("label", row.label);
        line->setProperty("value", row.value);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *icon = new QLabel(line);
        icon->setPixmap(quenmoorIcons::pixmap(row.icon, quenmoor::gold(), 20));
        QLabel *label = textLabel(row.label, QuenmoorTextRole::BodyLarge, line, 800);
        // A fixed label width makes the values line up in one column across the rows.
        label->setFixedWidth(110);
        label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
        QLabel *value = textLabel(row.value, QuenmoorTextRole::BodyLarge, line);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        layout->addWidget(value, 1, Qt::AlignVCenter);
        // The line was made without a parent; adding it to the layout gives it to the widget that
        // holds the rows.
        m_summaryRows->addWidget(line);
    }
}

void OnboardingScreen::next()
{
    // The last page has no successor, so its button saves instead, and pageChanged is not emitted
    // for that click.
    if (m_pageIndex == kPageCount - 1) {
        finish();
        return;
    }
    goTo(m_pageIndex + 1);
}

void OnboardingScreen::back()
{
    // Without this return, goTo() would clamp to page 0 and still emit pageChanged for a page that
    // did not change.
    if (m_pageIndex == 0)
        return;
    goTo(m_pageIndex - 1);
}

void OnboardingScreen::goTo(int index)
{
    m_pageIndex = std::clamp(index, 0, kPageCount - 1);
    m_slide.stop();
    // Starts from where the pages are now, not from the last whole page. If Continue is clicked
    // again when the offset is 0.6, the slide runs from 0.6 to 2 without a jump.
    m_slide.setStartValue(m_offset);
    m_slide.setEndValue(double(m_pageIndex));
    // A hidden screen has no slide to show, so the target position is set at once.
    if (isVisible()) {
        m_slide.start();
    } else {
        m_offset = m_pageIndex;
        placePages();
    }
    refresh();
    // Sent when the slide has only begun, but after refresh(), so a listener already finds the new
    // page number and button texts.
    emit pageChanged(m_pageIndex);
}

void OnboardingScreen::placePages()
{
    const int width = m_viewport->width();
    const int height = m_viewport->height();
    for (int i = 0; i < m_pages.size(); ++i) {
        // Example: at width 800 and offset 1.25, page 1 lies at -200 and page 2 at 600, and both
        // are shown. Page 0 is 1.25 pages away and hidden. At rest on offset 1, its neighbours are
        // exactly 1.0 away, which the strict comparison hides as well.
        const double position = (i - m_offset) * width;
        m_pages[i]->setGeometry(int(std::lround(position)), 0, width, height);
        // Only the pages on screen are shown.
        m_pages[i]->setVisible(std::abs(i - m_offset) < 1.0);
    }
}

bool OnboardingScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed. It is passed on below, so the viewport still handles its own
    // resize.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placePages();
    return QWidget::eventFilter(watched, event);
}

void OnboardingScreen::finish()
{
    // m_saving stops a second save while one is running, and m_finished stops another after
    // success, so m_onFinished runs at most once. After a failure neither is set, and the button
    // can be used to try again.
    if (m_saving || m_finished)
        return;
    m_saving = true;
    refresh();
    // The task gets its own copy, so a card clicked while the save is running does not change what
    // is written.
    const OnboardingAnswers answers = m_answers;
    async::run(
        this, [answers] { answers.save(PreferencesStore::instance()); },
        [this] {
            m_saving = false;
            m_finished = true;
            refresh();
            // Called last, when the flags and buttons are up to date, so nothing here uses the
            // screen after a handler that may remove it.
            if (m_onFinished)
                m_onFinished();
        },
        [this](std::exception_ptr error) {
            // The page and the answers stay as they were, and refresh() enables the button again
            // for another attempt.
            m_saving = false;
            refresh();
            QuenmoorMessageBar::show(this, QStringLiteral("Could not save your setup: ") + errorText(error));
        });
}
