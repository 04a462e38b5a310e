/*
 * Shows the overview of all collections: a painted banner, a row of action buttons and a grid of
 * clickable tiles. The screen builds its frame once, and its state object supplies the loading
 * flag and the user's collections. Each change signal leads to render(), which shows either the
 * busy bar or a freshly filled grid. Built-in tiles call the actions handed in by the owner, while
 * user tiles go through openCollection(), which loads the state again once the opened page has
 * closed.
 */
#include "screens/collections/all_collections_screen.h"

#include "screens/collections/collection_rules.h"
#include "screens/collections/custom_collection_screen.h"
#include "screens/common/elided_text.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// Shared by the enabled action button and the last tile of the grid; both just point to the
// sidebar and create nothing themselves.
const QString kUseSidebar = QStringLiteral("Use Add Collection in the sidebar.");

// A frame that acts like a button through a plain callback, so it needs no signal of its own.
class Tile : public QFrame {
public:
    std::function<void()> onClick;

protected:
    // Acts on release, and only with the pointer still inside, so a user can press, drag off the
    // tile and let go without opening anything.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick)
            onClick();
    }
};

QIcon icon(const QString &name)
{
    return page_kit::svgIcon(name, role(quenmoor::kGold));
}

} // namespace

// ---------------------------------------------------------------- banner

CollectionMuseumBanner::CollectionMuseumBanner(QString title, QString subtitle, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_image(QStringLiteral(":/collections_decor/all_collections_banner.png"))
{
    // The image was loaded in the initializer list; if that failed it is null, and paintEvent()
    // draws the arches instead.
    setObjectName(QStringLiteral("collectionBanner"));
    setFixedHeight(210);
}

// Paints from back to front: the background clipped to the rounded box, then the border, then the
// two lines of text, so that neither picture nor glow covers the words.
void CollectionMuseumBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the 1 pixel border on pixel centres, so it stays
    // crisp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        // Scales the image until it covers the banner and centres it, letting the clip cut the
        // excess. A 1600 by 400 image in a 1000 by 210 banner becomes 1000 by 250 and is drawn
        // from y = -20, losing 20 pixels at the top and at the bottom.
        const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRect(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                          m_image);
    } else {
        // Our own art: a night gallery of arches over a warm floor light.
        QLinearGradient sky(box.topLeft(), box.bottomLeft());
        sky.setColorAt(0, QColor(0x0B, 0x1C, 0x2E));
        sky.setColorAt(1, QColor(0x15, 0x2A, 0x3F));
        painter.fillRect(box, sky);
        // One arch for each full 150 pixels, but at least four: a width of 1000 gives 6, and a
        // width of 300 would give 2 and is raised to 4.
        const int arches = std::max(4, width() / 150);
        const double span = box.width() / arches;
        for (int i = 0; i < arches; ++i) {
            // The arch fills 64% of its span with 18% free on either side. It starts 36 pixels
            // down yet keeps the full box height, so its foot lies below the banner and is clipped
            // away.
            const QRectF arch(box.left() + i * span + span * 0.18, box.top() + 36, span * 0.64, box.height());
            QPainterPath path;
            path.moveTo(arch.bottomLeft());
            path.lineTo(arch.left(), arch.top() + arch.width() / 2);
            // Starts at the left end of the half circle, where the line before it stopped, and the
            // negative sweep runs clockwise over the top to the right side.
            path.arcTo(QRectF(arch.left(), arch.top(), arch.width(), arch.width()), 180, -180);
            path.lineTo(arch.bottomRight());
            painter.fillPath(path, QColor(0xC9, 0xA2, 0x5B, 22));
            painter.strokePath(path, QPen(QColor(0xC9, 0xA2, 0x5B, 70), 1.2));
        }
        // Centred on the bottom edge with a radius of 60% of the width, so the light reaches past
        // both lower corners. The outer stop keeps the same colour with zero alpha, which makes it
        // fade out without a change of hue.
        QRadialGradient glow(box.center().x(), box.bottom(), box.width() * 0.6);
        glow.setColorAt(0, QColor(0xC9, 0xA2, 0x5B, 70));
        glow.setColorAt(1, QColor(0xC9, 0xA2, 0x5B, 0));
        painter.fillRect(box, glow);
    }
    // The border is centred on the clip's own outline; with clipping still on, its outer half
    // would be cut off.
    painter.setClipping(false);
    painter.setPen(QPen(gold(0.45), 1));
    painter.drawRoundedRect(box, 12, 12);
    painter.setPen(role(quenmoor::kCream));
    QFont font = this->font();
    font.setPixelSize(30);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    // Both lines are placed from the bottom edge. At the fixed height of 210 the title box spans
    // 118 to 158 and the subtitle box 158 to 184, with 28 pixels free at either side.
    painter.drawText(QRectF(28, height() - 92, width() - 56, 40), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(role(quenmoor::kSecondaryText));
    painter.drawText(QRectF(28, height() - 52, width() - 56, 26), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
}

// ---------------------------------------------------------------- page

AllCollectionsScreen::AllCollectionsScreen(AllCollectionsActions actions, CollectionOpener opener, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("AllCollectionsScreen"));
    m_state = new AllCollectionsState(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 20, 24, 0);
    m_column->addWidget(
        new CollectionMuseumBanner(QStringLiteral("All Collections"),
                                   QStringLiteral("Your stories, memories, and keepsakes — all in one place.")));

    // Kept as a member because applySpacing() changes the margins of its layout later.
    m_actionBar = new QWidget;
    m_actionBar->setObjectName(QStringLiteral("collectionActionBar"));
    auto *flow = new FlowLayout(m_actionBar, 10, 10);
    const struct {
        const char *label;
        const char *icon;
        bool enabled;
    } buttons[] = {{"New Collection", "add_box", true},
                   {"Manage Categories", "category", false},
                   {"Reorder Collections", "sort", false},
                   {"Search Collections", "search_list", false}};
    for (const auto &b : buttons) {
        QPushButton *button = page_kit::outlinedButton(icon(QString::fromLatin1(b.icon)), QString::fromLatin1(b.label));
        button->setObjectName(QStringLiteral("action_") + QString::fromLatin1(b.label).remove(QLatin1Char(' ')));
        button->setEnabled(b.enabled);
        // Just the enabled button gets a handler; enabling another one in the table would give it
        // this same sidebar message.
        if (b.enabled)
            connect(button, &QPushButton::clicked, this, [this] { page_messages::show(this, kUseSidebar, 4000); });
        flow->addWidget(button);
    }
    m_column->addWidget(m_actionBar);

    auto *headingRow = new QHBoxLayout;
    headingRow->addWidget(page_kit::text(QStringLiteral("YOUR COLLECTIONS"), 14, 800, role(quenmoor::kCream), false));
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(gold(0.35))));
    headingRow->addWidget(rule, 1);
    m_column->addLayout(headingRow);

    m_progress = new QProgressBar;
    // An empty range makes QProgressBar show a busy animation instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(160);
    m_column->addWidget(m_progress, 1, Qt::AlignCenter);
    // The column count is left to a callback on the width, so the breakpoints stay in
    // collection_rules.
    m_grid = new FlowGrid(12, [](int width) { return collection_rules::overviewColumns(width); });
    m_grid->setObjectName(QStringLiteral("collectionGrid"));
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 20);
    holderColumn->addWidget(m_grid);
    holderColumn->addStretch(1);
    m_scroll = scrollArea(holder);
    // The busy bar and the scroll area both carry stretch 1 and take turns in the same space;
    // render() hides one of them.
    m_column->addWidget(m_scroll, 1);

    // Connected before load() is called, so a change signalled during loading already reaches
    // render().
    connect(m_state, &AllCollectionsState::changed, this, &AllCollectionsScreen::render);
    render();
    m_state->load();
}

int AllCollectionsScreen::columnCount() const
{
    return m_grid->columnCount();
}

// Finds the titles by object name, so that name must match the one set in tile(). The title of the
// create tile is included, and during a reload the tiles of the last full render are still found.
QStringList AllCollectionsScreen::tileTitles() const
{
    QStringList titles;
    for (ElidedLabel *label : m_grid->findChildren<ElidedLabel *>(QStringLiteral("tileTitle")))
        titles.append(label->text());
    return titles;
}

void AllCollectionsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySpacing();
}

void AllCollectionsScreen::applySpacing()
{
    // Judged by height, not width: at 759 pixels the gaps shrink to 10, from 760 on they are 18.
    m_compact = height() < 760;
    m_column->setSpacing(m_compact ? 10 : 18);
    if (auto *flow = m_actionBar->layout())
        flow->setContentsMargins(m_compact ? QMargins(0, 2, 0, 2) : QMargins(0, 8, 0, 8));
}

void AllCollectionsScreen::render()
{
    m_progress->setVisible(m_state->isLoading());
    m_scroll->setVisible(!m_state->isLoading());
    // Returns before the grid is cleared, so during a reload the old tiles are hidden but kept
    // until the new data can replace them.
    if (m_state->isLoading())
        return;
    m_grid->clear();
    // Wraps an action so that an unset one does nothing. The wrapper itself is never empty, so the
    // check in Tile would pass, and calling the empty function inside would throw.
    const auto act = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    m_grid->addWidget(tile("Coins", "Coins, sets, storage, and your need list.", icon("coin_currency"),
                           act(m_actions.onOpenCoins), false));
    m_grid->addWidget(tile("Sports Cards", "Cards, sets, players, teams, and images.", icon("baseball"),
                           act(m_actions.onOpenSportsCards), false));
    m_grid->addWidget(tile("Antiques", "Inherited objects, identification, history, and value.", icon("inventory_box"),
                           act(m_actions.onOpenAntiques), false));
    m_grid->addWidget(tile("Valuables", "Important items, provenance, condition, and value.", icon("diamond"),
                           act(m_actions.onOpenValuables), false));
    m_grid->addWidget(tile("Postcards", "Postcards, places, messages, dates, and people.", icon("mailbox"),
                           act(m_actions.onOpenPostcards), false));
    m_grid->addWidget(tile("Documents", "Letters, records, certificates, and family papers.", icon("document"),
                           act(m_actions.onOpenDocuments), false));
    m_grid->addWidget(tile("Stories", "Memories and stories behind the things you preserve.", icon("open_book"),
                           act(m_actions.onOpenStories), false));
    // User collections follow the built-in tiles in the order the state gives them. Each is
    // captured by value, because a later load may replace the list that the loop variable refers
    // to.
    for (const CustomCollection &collection : m_state->collections())
        m_grid->addWidget(tile(
            collection.name, "Custom Keldmark Veyra collection.", icon(collection_rules::iconName(collection.iconKey)),
            [this, collection] { openCollection(collection); }, false));
    m_grid->addWidget(tile(
        "Create New Collection", "Add a collection for anything you preserve.", icon("add_box"),
        [this] { page_messages::show(this, kUseSidebar, 4000); }, true));
}

// Builds one tile: icon square, two lines of text and a chevron. The create flag gives it a
// fainter fill and leaves out the chevron, as that tile opens no page.
QWidget *AllCollectionsScreen::tile(const QString &title, const QString &subtitle, const QIcon &symbol,
                                    std::function<void()> action, bool create)
{
    auto *frame = new Tile;
    frame->setObjectName(QStringLiteral("collectionTile"));
    frame->setFixedHeight(118);
    frame->setCursor(Qt::PointingHandCursor);
    // Limited to the object name so that the labels inside, which are frames too, don't get the
    // border.
    frame->setStyleSheet(QStringLiteral("QFrame#collectionTile { background: %1; border: 0.8px solid %2; "
                                        "border-radius: 8px; }")
                             .arg(css(create ? gold(0.04) : role(quenmoor::kCardFill)), css(gold(0.28))));
    frame->onClick = std::move(action);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    auto *square = new QLabel;
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(symbol.pixmap(24, 24));
    square->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 8px; background: %2;")
                              .arg(css(gold(0.4)), css(gold(0.08))));
    row->addWidget(square, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1);
    auto *name = new ElidedLabel(title, 15, 700, role(quenmoor::kCream), 1);
    name->setObjectName(QStringLiteral("tileTitle"));
    texts->addWidget(name);
    texts->addWidget(new ElidedLabel(subtitle, 12, 400, role(quenmoor::kSecondaryText), 2));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    if (!create) {
        auto *chevron = iconLabel(PageIcon::ChevronRight, 20, role(quenmoor::kSecondaryText));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    return frame;
}

void AllCollectionsScreen::openCollection(const CustomCollection &collection)
{
    // Guards the state rather than the page, since the closing callback touches nothing else; it
    // is null once the state is destroyed.
    QPointer<AllCollectionsState> state(m_state);
    const auto closed = [state] {
        if (state)
            state->load();
    };
    // A supplied opener replaces the default route entirely and has to call closed itself,
    // otherwise the grid keeps showing the old collections.
    if (m_opener) {
        m_opener(this, collection, closed);
        return;
    }
    // The result is dropped; the collections are loaded again after each visit, whatever was done
    // there.
    page_kit::openRoute(this, new CustomCollectionScreen(collection), [closed](const QVariant &) { closed(); });
}
