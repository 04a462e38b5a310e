/*
 * Builds the home page, a hero banner above two panels, and runs the dialogs that edit the
 * profile. The widgets are created once in the constructor; after that HomeState decides what they
 * show, as its changed signal runs refresh, which copies names, lines and the photo path into
 * them. Clicks that lead to other pages go out through the HomeCallbacks given at construction.
 * The profile dialogs do not block: each step continues in a finished handler, and an optional
 * continuation is passed along so that the edit dialog returns after a photo choice that began
 * there. Resizing switches the panels between side by side and stacked.
 */
#include "screens/home/home_screen.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/home/home_assets.h"
#include "screens/home/home_profile_dialogs.h"
#include "screens/home/profile_avatar.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The accents tie entries together across the panels: blue marks both the Photos row and the My
// Archive card, green both Family Tree and My Family. Changing one recolours both places.
constexpr QRgb kBlue = 0xFF4EA3E3;
constexpr QRgb kGreen = 0xFF63B58B;
constexpr QRgb kRed = 0xFFC96565;
constexpr QRgb kBookCream = 0xFFF4F1E8;
constexpr QRgb kPurple = 0xFFB86BE3;

// Only widens the letter spacing; the text is not converted, so callers pass it in capitals. The
// font is copied, changed and set again because a widget's font cannot be altered in place.
QLabel *smallCaps(const QString &text)
{
    QLabel *result = label(text, 12, 800, gold(), false);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    result->setFont(font);
    return result;
}

// An image that covers its area under a dark left-to-right gradient, inside rounded corners
// with a thin gold border (the hero and the profile header). A missing image leaves only
// the gradient.
class CoverImage : public QWidget {
public:
    // The image is loaded once, here. home_assets::path() registers the bundled resource before it
    // returns the path, so the load can find it. A failed load gives a null image rather than an
    // error.
    CoverImage(const QString &asset, double radius, bool border, QWidget *parent = nullptr)
        : QWidget(parent), m_image(home_assets::path(asset)), m_radius(radius), m_border(border)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(area, m_radius, m_radius);
        // The saved state lets the clip be dropped again before the border is drawn. The border
        // line is centred on the clip's edge, so with the clip still active its outer half would
        // be cut away.
        p.save();
        p.setClipPath(clip);
        if (!m_image.isNull())
            drawImageCover(p, area, m_image);
        // The opacity falls from 240 of 255 at the left through 160 at 55 percent of the width to
        // 32 at the right, so the texts on the left stand on a dark ground while the picture shows
        // on the right.
        QLinearGradient shade(area.topLeft(), area.topRight());
        shade.setStops({{0.0, QColor::fromRgba(0xF0061421)},
                        {0.55, QColor::fromRgba(0xA0061421)},
                        {1.0, QColor::fromRgba(0x20061421)}});
        p.fillRect(area, shade);
        p.restore();
        if (m_border) {
            p.setPen(QPen(gold(0.55), 1));
            p.drawRoundedRect(area, m_radius, m_radius);
        }
    }

private:
    QImage m_image;
    double m_radius;
    bool m_border;
};

// The art of an explore row: contained in its box; a faint icon when it cannot be loaded.
class ArtBox : public QWidget {
public:
    explicit ArtBox(const QString &asset, QWidget *parent = nullptr)
        : QWidget(parent), m_image(home_assets::path(asset))
    {
        setFixedSize(185, 86);
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_image.isNull()) {
            p.drawPixmap(QPointF(width() / 2.0 - 14, height() / 2.0 - 14),
                         pageIconPixmap(PageIcon::ImageNotSupported, 28, QColor(255, 255, 255, 60),
                                        devicePixelRatioF()));
            return;
        }
        // Scales to the largest size that fits and centres the rest. An image of 800 x 400 in the
        // 185 x 86 box becomes 172 x 86, drawn 6.5 from the left and 0 from the top.
        QSizeF size = m_image.size();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_image);
    }

private:
    QImage m_image;
};

// The common look of both panels: a dark translucent fill, rounded corners, a thin gold
// border and a soft shadow.
QFrame *panel()
{
    // The frame has no parent until a layout takes it in, so the caller must place it. A widget
    // holds one graphics effect at a time: setting another on this frame would replace and delete
    // the shadow.
    QFrame *frame = card(nullptr, 6, QColor::fromRgba(0xE6081C2E), gold(0.3));
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setColor(QColor(0, 0, 0, 110));
    shadow->setBlurRadius(22);
    shadow->setOffset(0, 6);
    frame->setGraphicsEffect(shadow);
    return frame;
}

// Used for the page's side margins and again in arrangePanels, which subtracts it twice to find
// the room for the panels.
constexpr int kPageMargin = 22;
constexpr int kPanelGap = 14;
// Applies only while the panels stand side by side; arrangePanels lifts it when they are stacked.
constexpr int kPanelRowHeight = 612;

// The row and card builders take icons as plain int, and this casts back without a check, so
// callers must pass a value converted from a PageIcon.
PageIcon iconAt(int icon)
{
    return PageIcon(icon);
}

} // namespace

HomeScreen::HomeScreen(HomeCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)),
      m_pickImage(systemImagePicker(QStringLiteral("Choose Profile Photo")))
{
    setObjectName(QStringLiteral("homeScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#homeScreen { background: %1; }")
                      .arg(css(quenmoor::withOpacity(quenmoor::kNavyDeep, 90 / 255.0))));
    m_state = new HomeState(this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPageMargin, 20, kPageMargin, 24);
    column->setSpacing(14);
    column->addWidget(buildHero());

    // Created without a parent; setLayout below gives it to m_panelRow, and the two panels become
    // children of that widget then.
    m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
    m_panels->setSpacing(kPanelGap);
    m_exploring = buildContinueExploring();
    m_personal = buildMyVeyraPanel();
    // Shares the width 11 to 10. arrangePanels clears these factors for the stacked form and sets
    // the same numbers again for the wide one, so they must be changed in both places.
    m_panels->addWidget(m_exploring, 11);
    m_panels->addWidget(m_personal, 10);
    m_panelRow = new QWidget(content);
    m_panelRow->setLayout(m_panels);
    // Starts in the side by side form, matching the layout direction above. arrangePanels acts
    // only when the direction has to change, so the two must agree from the beginning.
    m_panelRow->setFixedHeight(kPanelRowHeight);
    column->addWidget(m_panelRow);
    column->addStretch(1);
    page->addWidget(scrollArea(content, this));

    // Connected before load() so that a change signalled during loading is not missed. The direct
    // refresh() fills the labels, created empty, with the state's initial values until then.
    connect(m_state, &HomeState::changed, this, &HomeScreen::refresh);
    refresh();
    m_state->load();
}

QWidget *HomeScreen::buildHero()
{
    auto *hero = new CoverImage(QStringLiteral("assets/branding/keldmark_veyra_banner.png"), 8, true);
    hero->setObjectName(QStringLiteral("homeHero"));
    hero->setFixedHeight(184);
    // The layout sits on the image widget itself, so the labels are painted over the picture and
    // its gradient.
    auto *column = new QVBoxLayout(hero);
    column->setContentsMargins(28, 22, 28, 20);
    column->setSpacing(6);
    column->addWidget(smallCaps(QStringLiteral("HOME")));
    column->addWidget(label(QStringLiteral("Your family archive, in one place."), 30, 800, QColor(kCream), false));
    column->addWidget(label(QStringLiteral("Organize the things. Connect the people. Pass the story forward."), 15, 400,
                            QColor(kIvory), false));
    column->addStretch(1);
    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    auto *rule = new QFrame(hero);
    rule->setFixedSize(34, 2);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(gold())));
    brand->addWidget(rule, 0, Qt::AlignVCenter);
    brand->addWidget(smallCaps(QStringLiteral("KELDMARK VEYRA")));
    brand->addStretch(1);
    column->addLayout(brand);
    return hero;
}

QWidget *HomeScreen::buildContinueExploring()
{
    QFrame *box = panel();
    box->setObjectName(QStringLiteral("pageCard"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(2);
    column->addWidget(smallCaps(QStringLiteral("CONTINUE EXPLORING")));
    column->addWidget(label(QStringLiteral("The main places where your family history comes together."), 14, 400,
                            QColor(kGreyBlue), false));
    column->addSpacing(8);
    // Turns a callback into a click handler that does nothing when the callback is unset; calling
    // an empty std::function would throw. The callback is copied, so the handler keeps the one
    // present when the row was built.
    const auto call = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    column->addWidget(exploreRow(QColor(kBlue), QStringLiteral("assets/home/home_photos_art.png"),
                                 QStringLiteral("Photos"),
                                 QStringLiteral("Browse, identify, organize, and preserve your photo archive."),
                                 int(PageIcon::PhotoLibrary), call(m_callbacks.onOpenPhotos), false));
    column->addWidget(exploreRow(QColor(kGreen), QStringLiteral("assets/home/home_family_tree_art.png"),
                                 QStringLiteral("Family Tree"),
                                 QStringLiteral("Explore people, generations, and family relationships."),
                                 int(PageIcon::AccountTree), call(m_callbacks.onOpenFamilyTree), false));
    column->addWidget(exploreRow(QColor(kRed), QStringLiteral("assets/home/home_collections_art.png"),
                                 QStringLiteral("All Collections"),
                                 QStringLiteral("Coins, antiques, postcards, valuables, cards, and more."),
                                 int(PageIcon::Inventory), call(m_callbacks.onOpenCollections), false));
    // The final true marks the last row, which has no separator line under it.
    column->addWidget(exploreRow(QColor(kBookCream), QStringLiteral("assets/home/home_veyra_book_art.png"),
                                 QStringLiteral("Veyra Book"),
                                 QStringLiteral("Build the keepsake that brings the archive together."),
                                 int(PageIcon::OpenBook), call(m_callbacks.onOpenBook), true));
    column->addStretch(1);
    return box;
}

// onTap is connected as it stands, so it must hold a callable function even when there is nothing
// to open; buildContinueExploring ensures this with its wrapper.
QWidget *HomeScreen::exploreRow(const QColor &accent, const QString &art, const QString &title, const QString &text,
                                int icon, const std::function<void()> &onTap, bool last)
{
    auto *row = new ClickableFrame;
    row->setObjectName(QStringLiteral("exploreRow"));
    row->setProperty("rowTitle", title);
    row->setMinimumHeight(108);
    // The inner arg() runs first and puts the colour into the border rule; only then does the
    // outer call insert the finished rule and the hover colour. The outer one replaces both
    // markers in a single pass, so the inserted text is not searched for markers again.
    row->setStyleSheet(QStringLiteral("QFrame#exploreRow { background: transparent; border: none; %1 }"
                                      "QFrame#exploreRow:hover { background: %2; }")
                           .arg(last ? QString() : QStringLiteral("border-bottom: 1px solid %1;").arg(css(gold(0.2))),
                                css(gold(0.05))));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 10, 4, 10);
    layout->setSpacing(16);
    auto *tile = new QLabel(row);
    tile->setFixedSize(54, 54);
    tile->setAlignment(Qt::AlignCenter);
    // The tile is tinted from the accent itself, 16 percent for the fill and 55 percent for the
    // edge, while its icon keeps the full colour.
    QColor fill = accent;
    fill.setAlphaF(0.16f);
    QColor edge = accent;
    edge.setAlphaF(0.55f);
    tile->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;").arg(css(fill), css(edge)));
    tile->setPixmap(pageIconPixmap(iconAt(icon), 28, accent, devicePixelRatioF()));
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    texts->addWidget(label(title, 20, 700, QColor(kCream), false));
    texts->addWidget(new ElidedLabel(text, 14, 400, QColor(kIvory), 2));
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addWidget(new ArtBox(art, row), 0, Qt::AlignVCenter);
    layout->addWidget(iconLabel(PageIcon::ChevronRight, 22, gold()), 0, Qt::AlignVCenter);
    // Passing the page as context ends the connection when the page is destroyed.
    connect(row, &ClickableFrame::clicked, this, onTap);
    return row;
}

QWidget *HomeScreen::buildMyVeyraPanel()
{
    QFrame *box = panel();
    box->setObjectName(QStringLiteral("pageCard"));
    auto *column = new QVBoxLayout(box);
    // No margin at the top and sides, so the header picture reaches the panel's edges; the body
    // below brings its own margins of 18.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    auto *header = new CoverImage(QStringLiteral("assets/home/home_profile_mountains.png"), 6, false, box);
    header->setFixedHeight(196);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 16, 20, 18);
    auto *top = new QHBoxLayout;
    top->addWidget(smallCaps(QStringLiteral("MY VEYRA")));
    top->addStretch(1);
    auto *edit = new QPushButton(pageIcon(PageIcon::Pencil, gold()), QStringLiteral("Edit Profile"), header);
    edit->setObjectName(QStringLiteral("editProfile"));
    edit->setProperty("buttonStyle", QStringLiteral("outlined"));
    connect(edit, &QPushButton::clicked, this, &HomeScreen::editHomeProfile);
    top->addWidget(edit);
    headerColumn->addLayout(top);
    headerColumn->addStretch(1);
    auto *profile = new QHBoxLayout;
    profile->setSpacing(16);
    m_avatar = new ProfileAvatar(82, true, header);
    m_avatar->setObjectName(QStringLiteral("homeAvatar"));
    // Started from the avatar, the photo choice carries no continuation, so no dialog opens after
    // it. From the edit dialog the same method is given one.
    connect(m_avatar, &ProfileAvatar::clicked, this, [this] { chooseProfilePhotoSource(); });
    profile->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addStretch(1);
    // Name and tagline are created empty here and get their text in refresh().
    m_name = new ElidedLabel(QString(), 28, 700, QColor(kCream), 1);
    m_name->setObjectName(QStringLiteral("profileName"));
    names->addWidget(m_name);
    m_tagline = new ElidedLabel(QString(), 14, 400, QColor(kIvory), 2);
    m_tagline->setObjectName(QStringLiteral("profileTagline"));
    names->addWidget(m_tagline);
    names->addStretch(1);
    profile->addLayout(names, 1);
    headerColumn->addLayout(profile);
    column->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 18, 18, 0);
    body->setSpacing(14);
    m_statRow = new QWidget(box);
    auto *cards = new QHBoxLayout(m_statRow);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(9);
    // As in the other panel, an unset callback gives a card whose click does nothing.
    const auto call = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    // The last two arguments say where the card stores its line labels and how many it makes: 2, 3
    // and 2 for the three cards. refresh() fills them by position.
    cards->addWidget(personalStatCard(QColor(kGreen), int(PageIcon::Groups), QStringLiteral("My Family"),
                                      call(m_callbacks.onOpenFamilyTree), m_familyLines, 2),
                     1);
    cards->addWidget(personalStatCard(QColor(kBlue), int(PageIcon::PhotoLibrary), QStringLiteral("My Archive"),
                                      call(m_callbacks.onOpenPhotos), m_archiveLines, 3),
                     1);
    cards->addWidget(personalStatCard(QColor(kPurple), int(PageIcon::OpenBook), QStringLiteral("My Story"),
                                      call(m_callbacks.onOpenFamilyTree), m_storyLines, 2),
                     1);
    body->addWidget(m_statRow);

    QFrame *note = card(box, 4, QColor::fromRgba(0x66061421), gold(0.25));
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 12, 14, 12);
    noteRow->setSpacing(14);
    auto *compass = new QLabel(note);
    compass->setFixedSize(42, 42);
    compass->setAlignment(Qt::AlignCenter);
    // A radius of 21 on a box of 42 makes the border a full circle.
    compass->setStyleSheet(
        QStringLiteral("border: 1px solid %1; border-radius: 21px; background: transparent;").arg(css(gold())));
    compass->setPixmap(pageIconPixmap(PageIcon::Compass, 24, gold(), devicePixelRatioF()));
    noteRow->addWidget(compass, 0, Qt::AlignVCenter);
    auto *noteText = new QVBoxLayout;
    noteText->setSpacing(2);
    noteText->addWidget(label(QStringLiteral("Collection management first."), 14, 700, QColor(kCream)));
    noteText->addWidget(label(QStringLiteral("Family connections when they matter. A legacy to pass forward."), 13, 400,
                              QColor(kIvory)));
    noteRow->addLayout(noteText, 1);
    body->addWidget(note);
    body->addStretch(1);
    column->addLayout(body, 1);
    return box;
}

// lines is an output: the new labels are appended to it and it is never cleared, so the panel is
// to be built once. After a second build refresh() would fill the labels of the first. onTap must
// not be empty, as it is connected directly.
QWidget *HomeScreen::personalStatCard(const QColor &accent, int icon, const QString &title,
                                      const std::function<void()> &onTap, QList<ElidedLabel *> &lines, int lineCount)
{
    // The local name hides the card() helper within this function.
    auto *card = new ClickableFrame;
    card->setObjectName(QStringLiteral("statCard"));
    card->setProperty("cardTitle", title);
    card->setFixedHeight(150);
    QColor fill = accent;
    fill.setAlphaF(0.08f);
    QColor edge = accent;
    edge.setAlphaF(0.5f);
    card->setStyleSheet(QStringLiteral("QFrame#statCard { background: %1; border: 1px solid %2; border-radius: 4px; }")
                            .arg(css(fill), css(edge)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(iconLabel(iconAt(icon), 25, accent));
    column->addSpacing(2);
    column->addWidget(label(title, 15, 700, QColor(kCream), false));
    // The labels go into the list from top to bottom, which is the order in which refresh()
    // assigns the texts.
    for (int i = 0; i < lineCount; ++i) {
        auto *line = new ElidedLabel(QString(), 13, 400, QColor(kIvory), 1);
        line->setObjectName(QStringLiteral("statLine"));
        lines.append(line);
        column->addWidget(line);
    }
    column->addStretch(1);
    connect(card, &ClickableFrame::clicked, this, onTap);
    return card;
}

// Every size change asks for the arrangement again; arrangePanels returns early while the present
// one still fits.
void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangePanels();
}

void HomeScreen::arrangePanels()
{
    // The room the page column leaves, less a vertical scroll bar that may come and go.
    const int room = width() - 2 * kPageMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The panels stay side by side as long as both get their minimum width plus the gap. For
    // example, a page 1100 wide with a scroll bar of 16 has room for 1100 - 44 - 16 = 1040;
    // minimum widths of 560 and 480 need 1054, so the panels are stacked.
    const int sideBySide = m_exploring->minimumSizeHint().width() + kPanelGap + m_personal->minimumSizeHint().width();
    const bool wide = room >= sideBySide;
    // The layout's direction doubles as the record of the current form, so no separate flag has to
    // be kept in step. Nothing is touched when it already matches.
    if (wide == (m_panels->direction() == QBoxLayout::LeftToRight))
        return;
    m_panels->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // Pins the minimum and the maximum height again, undoing both limits set in the stacked
        // branch.
        m_panelRow->setFixedHeight(kPanelRowHeight);
        m_panels->setStretch(0, 11);
        m_panels->setStretch(1, 10);
    } else {
        // One above the other, each as tall as it needs; the page scrolls.
        m_panels->setStretch(0, 0);
        m_panels->setStretch(1, 0);
        // Discards the cached size hints, so that the height read below belongs to the new
        // direction.
        m_panels->invalidate();
        // The fixed height had also set the maximum to 612, and the stacked row could not grow
        // beyond that unless it is lifted.
        m_panelRow->setMaximumHeight(QWIDGETSIZE_MAX);
        // A minimum keeps the scroll area from squeezing the stacked panels; when they do not fit,
        // the page scrolls instead.
        m_panelRow->setMinimumHeight(m_panels->sizeHint().height());
    }
}

// Copies the whole state into the widgets on each change, whichever part of it changed. It creates
// nothing, so it can run any number of times, but all the labels must exist before the first call.
void HomeScreen::refresh()
{
    const HomeState &state = *m_state;
    const auto fill = [](const QList<ElidedLabel *> &labels, const QStringList &texts) {
        // Pairs labels and texts by position and stops at the shorter list. Surplus texts are
        // dropped and surplus labels keep what they showed, so the state has to supply 2, 3 and 2
        // lines to renew every label.
        for (int i = 0; i < labels.size() && i < texts.size(); ++i) {
            labels[i]->setText(texts[i]);
            // The tooltip holds the full text for a line that is shortened on its card.
            labels[i]->setToolTip(texts[i]);
        }
    };
    fill(m_familyLines, state.familyLines());
    fill(m_archiveLines, state.archiveLines());
    fill(m_storyLines, state.storyLines());
    m_name->setText(state.profileName());
    m_tagline->setText(state.profileTagline());
    m_avatar->setPhotoPath(state.profilePhotoPath());
    m_avatar->setToolTip(state.avatarTooltip());
}

// ---------------------------------------------------------------- profile flows

void HomeScreen::editHomeProfile()
{
    auto *dialog = new HomeProfileDialog(*m_state, this);
    // Closing deletes the dialog only later, from the event loop, so the finished handler can
    // still read it. The pointer must not be kept beyond that handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        QPointer<HomeScreen> guard(this);
        // Handed on as the continuation of a photo change, so it may run well after this handler
        // has returned; the guard covers a page destroyed in the meantime. It builds a new dialog
        // from the state, so the avatar is current but unsaved texts do not come back.
        const auto reopen = [guard] {
            if (guard)
                guard->editHomeProfile();
        };
        // The dialog's result code would not do here, since it reports both photo outcomes as
        // rejected. Only those two bring the dialog back; Cancelled and Saved end the flow.
        switch (dialog->outcome()) {
        case HomeProfileDialog::Outcome::Cancelled:
            return;
        case HomeProfileDialog::Outcome::Saved:
            m_state->saveProfile(dialog->name(), dialog->tagline());
            return;
        case HomeProfileDialog::Outcome::ChangePhoto:
            chooseProfilePhotoSource(reopen);
            return;
        case HomeProfileDialog::Outcome::RemovePhoto:
            m_state->removeProfilePhoto(reopen);
            return;
        }
    });
    // open() returns at once, so everything that depends on the answer belongs in the finished
    // handler above.
    dialog->open();
}

// then may be empty. Whichever way the sheet closes, the continuation is either handed to the next
// step or run here, not both; a new branch has to keep to this, or the edit dialog would fail to
// return or would open twice.
void HomeScreen::chooseProfilePhotoSource(std::function<void()> then)
{
    // Removal is offered on the same condition as in the edit dialog: a stored path that is not
    // empty.
    auto *sheet = new ProfilePhotoSourceSheet(m_state->profileName(), !m_state->profilePhotoPath().isEmpty(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet, then] {
        // The strings are those set on the sheet's rows. A dismissed sheet gives an empty choice,
        // matches none of them and goes straight to the continuation.
        const QString choice = sheet->choice();
        if (choice == QStringLiteral("keldmark"))
            chooseFromKeldmarkPhotos(then);
        else if (choice == QStringLiteral("computer"))
            changeProfilePhoto(then);
        else if (choice == QStringLiteral("remove"))
            m_state->removeProfilePhoto(then);
        else if (then)
            then();
    });
    sheet->open();
}

void HomeScreen::chooseFromKeldmarkPhotos(std::function<void()> then)
{
    // The rest runs when the state delivers its result. The profile name is read at that point and
    // not before the search, so the dialogs show the name held then.
    m_state->findProfilePhotos([this, then](const QStringList &paths) {
        const QString name = m_state->profileName();
        if (paths.isEmpty()) {
            auto *dialog = new NoKeldmarkPhotosDialog(name, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The continuation is not passed to changeProfilePhoto but run after it, so it follows
            // both Close and Browse Computer. Passing it as well would open the edit dialog twice.
            connect(dialog, &QDialog::finished, this, [this, dialog, then] {
                if (dialog->browseRequested())
                    changeProfilePhoto();
                if (then)
                    then();
            });
            dialog->open();
            return;
        }
        auto *picker = new KeldmarkPhotoPicker(name, paths, this);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        connect(picker, &QDialog::finished, this, [this, picker, then] {
            // Checked first, because a picker closed through Browse Computer has an empty path and
            // would otherwise look like a cancel.
            if (picker->browseRequested()) {
                changeProfilePhoto();
                if (then)
                    then();
                return;
            }
            const QString path = picker->pickedPath();
            // A cancelled picker leaves the path empty. Trimming serves only this test; the path
            // is handed on unchanged, since spaces can be part of a file name.
            if (!path.trimmed().isEmpty())
                m_state->setProfilePhoto(path, then);
            else if (then)
                then();
        });
        picker->open();
    });
}

// Asks for an image file and stores it. When nothing was picked, the continuation runs directly,
// so the edit dialog returns after a cancel too.
void HomeScreen::changeProfilePhoto(std::function<void()> then)
{
    // Taken before the picker is called, since the page may be destroyed while the user is still
    // choosing.
    QPointer<HomeScreen> guard(this);
    // Without a picker the result is the same as a cancelled choice.
    const std::optional<QString> path = m_pickImage ? m_pickImage(this) : std::nullopt;
    // Once the page is gone no member may be touched, so this returns without storing the image or
    // running the continuation.
    if (!guard)
        return;
    if (path && !path->trimmed().isEmpty())
        m_state->setProfilePhoto(*path, then);
    else if (then)
        then();
}
