/*
 * Builds the page of one collection around a CollectionPageState, which holds the items, the
 * search text and the loading flag; the widgets keep no copy of them. The constructor lays out the
 * loading, empty and grid views once, and render() then picks between them and rebuilds the cards
 * each time the state emits changed(). User actions go the other way: cards, menus and dialogs
 * call edit, move or remove here, and these end in a call on the state. Since editors, dialogs and
 * lookups can answer after the page is gone, their callbacks hold a QPointer and check it first.
 */
#include "screens/collections/custom_collection_screen.h"

#include "core/async.h"
#include "screens/collections/collection_item_edit_screen.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace page_style;

namespace {

// Both constants feed the column count; the grid also takes its spacing from kGap and the cards
// their maximum width from kMaxTile. Changing a number in only one of those places would let tiles
// leave gaps or exceed the limit.
constexpr int kMaxTile = 300;
constexpr int kGap = 14;

// The picture of an item card: the first photo fitted inside, decoded at most 600 wide
// off the UI thread, or the storage box on a neutral surface.
class ItemPicture : public QWidget {
public:
    explicit ItemPicture(const QString &path)
    {
        // With no path or a missing file nothing is decoded, so m_image stays null and
        // paintEvent() draws the placeholder icon.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
        QPointer<ItemPicture> self(this);
        // The worker lambda captures only the path by value and touches no widget; the image is
        // stored and the repaint requested in the second lambda. A failed decode is swallowed,
        // which leaves the placeholder in place.
        async::run(
            this, [path] { return refused_photo::decode(path, vision::widthBound(600)); },
            [this](QImage image) {
                m_image = std::move(image);
                update();
            },
            [](const std::exception_ptr &) {});
    }
    // False while the decode is still running and after it failed, not just when the item has no
    // photo.
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_image.isNull()) {
            // Fits the whole image and centres it, leaving bars instead of cropping. A 600x400
            // image in a 284x200 widget becomes 284x189, drawn 5 pixels from the top. Images
            // smaller than the widget are scaled up as well.
            const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                              m_image);
            return;
        }
        painter.fillRect(rect(), gold(0.06));
        const int side = std::min(width(), height()) / 3;
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           pageIconPixmap(PageIcon::Inventory, side, role(quenmoor::kSecondaryText)));
    }

private:
    QImage m_image;
};

// Frame of one item whose height follows from its width, and which runs onClick on a left click.
// The grid decides the width, so the ratio has to be restored after every resize.
class ItemCard : public QFrame {
public:
    std::function<void()> onClick;
    ItemCard()
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A starting height for the hinted width of 240, int(240 / 0.88) = 272, until the first
        // resize brings the real width.
        setFixedHeight(heightForWidth(240));
    }
    bool hasHeightForWidth() const override { return true; }
    // Width to height 0.88.
    int heightForWidth(int width) const override { return int(width / 0.88); }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {120, 0}; }

protected:
    // Setting the fixed height causes another resize event. The width is unchanged by then, so the
    // comparison holds on the second pass and the recursion ends.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // The grid gives the width; the card keeps its ratio.
        if (height() != heightForWidth(width()))
            setFixedHeight(heightForWidth(width()));
    }

public:
protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the card cancels the click, and a card without a handler ignores it.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick)
            onClick();
    }
};

} // namespace

// n tiles of 300 with n - 1 gaps of 14 span n * 314 - 14, so the fewest that fill the width is
// (width + 14) / 314 rounded up. Width 614 gives exactly 2, 615 gives 3, and 1000 gives 4 tiles of
// about 239. The lower bound of 1 covers widths so negative that the quotient would round to 0 or
// less.
int CustomCollectionScreen::columnsFor(int width)
{
    return std::max(1, int(std::ceil(double(width + kGap) / double(kMaxTile + kGap))));
}

CustomCollectionScreen::CustomCollectionScreen(CustomCollection collection, EditorOpener opener, QWidget *parent)
    : QWidget(parent), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("CustomCollectionScreen"));
    // The collection is moved into the state here, so everything below must read it through
    // m_state->collection(), not through the parameter.
    m_state = new CollectionPageState(std::move(collection), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = page_kit::appBar(this, m_state->collection().name);
    QPushButton *add = page_kit::outlinedButton(pageIcon(PageIcon::Add, role(quenmoor::kCream)),
                                                QStringLiteral("Add Item"));
    add->setObjectName(QStringLiteral("addItemButton"));
    connect(add, &QPushButton::clicked, this, &CustomCollectionScreen::addItem);
    m_bar->addAction(add);
    outer->addWidget(m_bar);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    outer->addWidget(body, 1);
    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *progress = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setFixedWidth(180);
    loadingColumn->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("collectionSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search this collection..."));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(page_kit::inputSheet());
    connect(m_search, &QLineEdit::textChanged, m_state, &CollectionPageState::setSearch);
    column->addWidget(m_search);

    m_empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(iconLabel(PageIcon::Inventory, 72, role(quenmoor::kGold)), 0, Qt::AlignCenter);
    m_emptyText = page_kit::text(QString(), 17, 700, role(quenmoor::kCream), false);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignCenter);
    QPushButton *first = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kOnGold)),
                                                QStringLiteral("Add First Item"));
    first->setObjectName(QStringLiteral("addFirstItemButton"));
    connect(first, &QPushButton::clicked, this, &CustomCollectionScreen::addItem);
    m_addFirst = first;
    emptyColumn->addWidget(first, 0, Qt::AlignCenter);
    // Twice the stretch below as above places the message above the middle of the page.
    emptyColumn->addStretch(2);
    column->addWidget(m_empty, 1);

    m_grid = new FlowGrid(kGap, [](int width) { return columnsFor(width); });
    m_grid->setObjectName(QStringLiteral("itemGrid"));
    auto *gridHolder = new QWidget;
    auto *gridColumn = new QVBoxLayout(gridHolder);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->addWidget(m_grid);
    // Takes up the spare height, so a few cards stay at the top of the scroll area.
    gridColumn->addStretch(1);
    QScrollArea *scroll = scrollArea(gridHolder);
    scroll->setObjectName(QStringLiteral("itemScroll"));
    column->addWidget(scroll, 1);
    m_stack->addWidget(m_content);

    // Connected before load(), so no change it signals is missed. The state starts out loading, so
    // this first render() shows the progress bar.
    connect(m_state, &CollectionPageState::changed, this, &CustomCollectionScreen::render);
    render();
    m_state->load();
}

void CustomCollectionScreen::render()
{
    // Set on each render because the page may have been opened with only an id and a name, and the
    // load can bring a different name.
    m_bar->setTitle(m_state->collection().name);
    if (m_state->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    const QList<CustomCollectionItem> shown = m_state->shownItems();
    // Looks at all items, not the filtered ones: it separates an empty collection from a search
    // without matches, which get different texts, and only the former offers the add button.
    const bool none = m_state->items().isEmpty();
    m_empty->setVisible(shown.isEmpty());
    // Climbs from the grid to gridHolder, the scroll area's viewport and the scroll area itself.
    // Wrapping the grid in another widget would make this hide the wrong level.
    m_grid->parentWidget()->parentWidget()->parentWidget()->setVisible(!shown.isEmpty());
    m_emptyText->setText(none ? QStringLiteral("No items yet.") : QStringLiteral("No items match your search."));
    m_addFirst->setVisible(none);
    m_grid->clear();
    for (const CustomCollectionItem &item : shown)
        m_grid->addWidget(card(item));
}

// Builds the card for one item. The handlers capture the item by value, because the list that
// render() iterates over is gone by the time the user clicks.
QWidget *CustomCollectionScreen::card(const CustomCollectionItem &item)
{
    auto *frame = new ItemCard;
    frame->setObjectName(QStringLiteral("itemCard"));
    frame->setCursor(Qt::PointingHandCursor);
    frame->setStyleSheet(
        QStringLiteral("QFrame#itemCard { background: %1; border: 0.8px solid %2; border-radius: 6px; }")
            .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
    frame->setMaximumWidth(kMaxTile);
    frame->onClick = [this, item] { editItem(item); };
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 10);
    column->setSpacing(6);
    // value(0) yields an empty string when there are no photos, which ItemPicture takes as no
    // picture. The stretch gives the picture all height the text row leaves.
    column->addWidget(new ItemPicture(item.photoPaths.value(0)), 1);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto line = [texts](const QString &text, int size, int weight, const QColor &color, const QString &name) {
        QLabel *label = page_kit::text(text, size, weight, color, false);
        label->setObjectName(name);
        // Item text is typed by the user, so markup in it is shown literally instead of being
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        // Lets a label shrink below the width of its text, so a long title cannot force the card
        // wider than its column.
        label->setMinimumWidth(1);
        texts->addWidget(label);
    };
    line(item.title(), 15, 700, role(quenmoor::kCream), QStringLiteral("itemTitle"));
    // A value of blanks only counts as absent and gets no line; otherwise the text is shown
    // untrimmed.
    if (!item.values.value(QStringLiteral("date")).trimmed().isEmpty())
        line(item.values.value(QStringLiteral("date")), 12, 400, role(quenmoor::kSecondaryText),
             QStringLiteral("itemDate"));
    if (!item.values.value(QStringLiteral("value")).trimmed().isEmpty())
        line(QStringLiteral("Value: ") + item.values.value(QStringLiteral("value")), 12, 400,
             role(quenmoor::kSecondaryText), QStringLiteral("itemValue"));
    row->addLayout(texts, 1);
    QToolButton *menuButton = page_kit::iconButton(page_kit::svgIcon(QStringLiteral("more_vert"),
                                                                     role(quenmoor::kCream)),
                                                   QStringLiteral("Item actions"));
    menuButton->setObjectName(QStringLiteral("itemActions"));
    auto *menu = new QMenu(menuButton);
    menu->addAction(pageIcon(PageIcon::Pencil, role(quenmoor::kCream)), QStringLiteral("Edit"), this,
                    [this, item] { editItem(item); });
    menu->addAction(pageIcon(PageIcon::FolderOpen, role(quenmoor::kCream)), QStringLiteral("Move to Collection"), this,
                    [this, item] { moveItem(item); });
    menu->addSeparator();
    menu->addAction(pageIcon(PageIcon::Delete, role(quenmoor::kCream)), QStringLiteral("Remove Item"), this,
                    [this, item] { removeItem(item); });
    menuButton->setMenu(menu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // Appended, since setStyleSheet() replaces the whole sheet and would drop the styling
    // iconButton() gave the button.
    menuButton->setStyleSheet(menuButton->styleSheet()
                              + QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    row->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(row);
    return frame;
}

// Opens the editor without an item, which means add. An injected m_opener takes the place of the
// built-in route; both report through the same closed callback, and only a saved result reloads
// the list.
void CustomCollectionScreen::addItem()
{
    QPointer<CollectionPageState> state(m_state);
    const auto closed = [state](bool saved) {
        if (state && saved)
            state->load();
    };
    if (m_opener) {
        m_opener(this, m_state->collection(), std::nullopt, closed);
        return;
    }
    // A route closed without a result gives an invalid QVariant, whose toBool() is false, so it
    // counts as not saved.
    page_kit::openRoute(this, new CustomCollectionItemEditScreen(m_state->collection(), std::nullopt),
                        [closed](const QVariant &result) { closed(result.toBool()); });
}

// Same path as addItem(), but passing the item makes the editor open it for editing.
void CustomCollectionScreen::editItem(const CustomCollectionItem &item)
{
    QPointer<CollectionPageState> state(m_state);
    const auto closed = [state](bool saved) {
        if (state && saved)
            state->load();
    };
    if (m_opener) {
        m_opener(this, m_state->collection(), item, closed);
        return;
    }
    page_kit::openRoute(this, new CustomCollectionItemEditScreen(m_state->collection(), item),
                        [closed](const QVariant &result) { closed(result.toBool()); });
}

// Asks the state for destinations first and builds the dialog only once they arrive; without any,
// a message is shown instead.
void CustomCollectionScreen::moveItem(const CustomCollectionItem &item)
{
    QPointer<CustomCollectionScreen> self(this);
    m_state->destinations(item, [self, item](const QList<CustomCollection> &destinations) {
        if (!self)
            return;
        if (destinations.isEmpty()) {
            page_messages::show(self, CollectionPageState::noDestinationText());
            return;
        }
        auto *dialog = new QDialog(self);
        dialog->setObjectName(QStringLiteral("moveDialog"));
        dialog->setWindowTitle(QStringLiteral("Move to Collection"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *column = new QVBoxLayout(dialog);
        column->setContentsMargins(24, 20, 24, 16);
        column->addWidget(page_kit::text(QStringLiteral("Move to Collection"), 19, 700, role(quenmoor::kCream)));
        column->addWidget(page_kit::text(QStringLiteral("Destination"), 12, 500, role(quenmoor::kSecondaryText)));
        auto *choice = new QComboBox;
        choice->setObjectName(QStringLiteral("destinationField"));
        choice->setStyleSheet(page_kit::inputSheet());
        // One entry per destination in list order, so the chosen index also indexes destinations.
        // Two collections with the same name therefore stay distinct.
        for (const CustomCollection &c : destinations)
            choice->addItem(c.name);
        column->addWidget(choice);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        auto *move = page_kit::filledButton(QIcon(), QStringLiteral("Move Item"));
        move->setObjectName(QStringLiteral("moveConfirm"));
        column->addLayout(dialogButtons(cancel, move));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(move, &QPushButton::clicked, dialog, [self, dialog, choice, destinations, item] {
            // Read before accept(), because closing the dialog also schedules its deletion, and
            // the combo box goes with it. The index is -1 when nothing is selected.
            const int index = choice->currentIndex();
            dialog->accept();
            if (!self || index < 0)
                return;
            self->m_state->move(item, destinations[index], [self](const QString &text) {
                if (self)
                    page_messages::show(self, text);
            });
        });
        dialog->setWindowModality(Qt::WindowModal);
        // open() returns at once, so the handlers above run later and must own copies of the item
        // and the destinations.
        dialog->open();
    });
}

void CustomCollectionScreen::removeItem(const CustomCollectionItem &item)
{
    QPointer<CustomCollectionScreen> self(this);
    askConfirmation(this,
                    {QStringLiteral("removeDialog"), QStringLiteral("Remove item?"),
                     QStringLiteral(
                         "Remove \"%1\" from Keldmark Veyra? Linked photos and documents will not be deleted "
                         "from your computer.")
                         .arg(item.title()),
                     QStringLiteral("Remove Item"), QStringLiteral("removeConfirm")},
                    [self, item](bool confirmed) {
                        // The item is removed only after an explicit yes, and only if the page
                        // still exists when the answer comes.
                        if (self && confirmed)
                            self->m_state->remove(item);
                    });
}
