/*
 * Builds the sidebar once in the constructor and afterwards only updates it through setState. A
 * tap changes nothing here by itself: it goes out through one of the callbacks, and the display
 * follows when the owner calls setState with the new page and expansion flags. Items for pages are
 * found through m_items, while m_order also holds the Coins header and the add-collection entry,
 * which have no page. The two collapsible groups are nested, with the coins group inside the
 * content of the collections group.
 */
#include "features/shell/cofra_sidebar.h"

#include "features/shell/collapsible_group.h"
#include "features/shell/custom_collections_sidebar.h"
#include "features/shell/sidebar_item.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/theme_resources.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One path shared by all sidebars in the process, created on first use.
QString &logoOverride()
{
    static QString path;
    return path;
}

} // namespace

// An empty override selects the built-in resource, so setting an empty path restores the default.
QString CofraSidebar::logoAsset()
{
    return logoOverride().isEmpty() ? QStringLiteral(":/branding/keldmark_veyra_logo.png") : logoOverride();
}

// Affects only sidebars built afterwards, because the constructor reads the path once and an
// existing sidebar keeps its pixmap.
void CofraSidebar::setLogoAssetForTesting(const QString &path)
{
    logoOverride() = path;
}

CofraSidebar::CofraSidebar(QWidget *parent) : QWidget(parent)
{
    themeResources::ensureLoaded();
    setObjectName(QStringLiteral("CofraSidebar"));
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. The logo in a box of (250 - 2 x 16) x 108, 10 above and 8 below; a museum icon in
    // gold when the image cannot be loaded.
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(kWidth - 32, 108);
    const QImage image(logoAsset());
    if (!image.isNull()) {
        // Scales to physical pixels and then marks the pixmap with the same ratio, so it stays
        // sharp on dense screens without growing. At ratio 2 the 218 x 108 box becomes 436 x 216
        // pixels; a 1000 x 500 image is fitted to 432 x 216 and shown at 216 x 108.
        const qreal ratio = devicePixelRatioF();
        QImage scaled = image.scaled(QSize(int((kWidth - 32) * ratio), int(108 * ratio)), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        QPixmap pixmap = QPixmap::fromImage(scaled);
        pixmap.setDevicePixelRatio(ratio);
        logo->setPixmap(pixmap);
        m_logoIsImage = true;
    } else {
        logo->setPixmap(quenmoorIcons::pixmap(QStringLiteral("museum"), quenmoor::gold(), 64));
    }
    auto *logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(16, 10, 16, 8);
    logoRow->addWidget(logo);
    column->addLayout(logoRow);

    // 2. A divider in gold at 22 %.
    auto *topDivider = new QuenmoorDivider(Qt::Horizontal, this);
    topDivider->setColor(quenmoor::gold(0.22));
    topDivider->setThickness(1.0);
    column->addWidget(topDivider);

    // 3. The scrolling list.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listWidget = new QWidget(scroll);
    auto *list = new QVBoxLayout(listWidget);
    list->setContentsMargins(10, 12, 10, 12);
    list->setSpacing(2);

    // The order of the addPage calls sets both the position on screen and the order that entries()
    // reports, so moving a call changes both.
    addPage(list, CofraPage::home, QStringLiteral("house"), QString(), false);
    list->addSpacing(4);
    addPage(list, CofraPage::searchAll, QStringLiteral("search_list"), QStringLiteral("search_list_filled"), false);
    list->addSpacing(4);
    addPage(list, CofraPage::photos, QStringLiteral("photo_library"), QString(), false);
    addPage(list, CofraPage::videos, QStringLiteral("video_library"), QString(), false);
    addPage(list, CofraPage::familyTree, QStringLiteral("family_tree"), QString(), false);
    list->addSpacing(4);
    addPage(list, CofraPage::veyraBook, QStringLiteral("book_pages"), QString(), false);
    list->addSpacing(4);
    SidebarItem *allCollections = addPage(list, CofraPage::allCollections, QStringLiteral("inventory_box"), QString(),
                                          false);
    m_collectionsToggle = new QToolButton;
    m_collectionsToggle->setObjectName(QStringLiteral("collectionsToggle"));
    m_collectionsToggle->setMinimumSize(28, 28);
    m_collectionsToggle->setIconSize(QSize(18, 18));
    m_collectionsToggle->setAutoRaise(true);
    // Only asks for the opposite state. m_collectionsExpanded keeps its value until setState is
    // called, so without a callback a click has no effect. The check is needed because calling an
    // empty std::function throws.
    connect(m_collectionsToggle, &QToolButton::clicked, this, [this] {
        if (onCollectionsExpandedChanged)
            onCollectionsExpandedChanged(!m_collectionsExpanded);
    });
    allCollections->setTrailing(m_collectionsToggle);
    // The arrow's colour depends on whether the entry is selected, so it is redrawn when the
    // selection changes.
    connect(allCollections, &SidebarItem::selectionChanged, this, [this] { refreshToggle(); });

    // The collections group, indented 18, with the coins subgroup indented 14 more.
    auto *groupContent = new QWidget;
    auto *group = new QVBoxLayout(groupContent);
    group->setContentsMargins(18, 2, 0, 2);
    group->setSpacing(2);
    m_coinsHeader = new SidebarItem(QStringLiteral("coin_currency"), QString(), QStringLiteral("Coins"), true,
                                    groupContent);
    m_coinsHeader->setObjectName(QStringLiteral("coinsHeader"));
    m_coinsHeader->setOnTap([this] {
        if (onCoinsExpandedChanged)
            onCoinsExpandedChanged(!m_coinsExpanded);
    });
    group->addWidget(m_coinsHeader);
    // The header is not a page, so it goes into m_order but not m_items, and setState has to
    // select it separately.
    m_order.append(m_coinsHeader);
    auto *coinsContent = new QWidget;
    auto *coins = new QVBoxLayout(coinsContent);
    coins->setContentsMargins(14, 0, 0, 0);
    coins->setSpacing(2);
    addPage(coins, CofraPage::coinSeries, QStringLiteral("grid"), QString(), true);
    addPage(coins, CofraPage::collection, QStringLiteral("folder"), QString(), true);
    addPage(coins, CofraPage::coinImport, QStringLiteral("file_upload"), QString(), true);
    addPage(coins, CofraPage::needList, QStringLiteral("checklist"), QString(), true);
    m_coinsGroup = new CollapsibleGroup(coinsContent, groupContent);
    group->addWidget(m_coinsGroup);
    addPage(group, CofraPage::postcards, QStringLiteral("mailbox"), QString(), true);
    addPage(group, CofraPage::valuables, QStringLiteral("diamond"), QString(), true);
    addPage(group, CofraPage::antiques, QStringLiteral("inventory_box"), QString(), true);
    addPage(group, CofraPage::sportsCards, QStringLiteral("baseball"), QString(), true);
    addPage(group, CofraPage::sportsCardSets, QStringLiteral("gear_sparkle"), QString(), true);
    m_customCollections = new CustomCollectionsSidebar(groupContent);
    group->addWidget(m_customCollections);
    m_collectionsGroup = new CollapsibleGroup(groupContent, listWidget);
    list->addWidget(m_collectionsGroup);

    addPage(list, CofraPage::documents, QStringLiteral("document"), QString(), false);
    addPage(list, CofraPage::stories, QStringLiteral("open_book"), QString(), false);
    list->addStretch(1);
    // The list is filled before it is handed over, since QScrollArea needs the widget's layout to
    // be in place by then.
    scroll->setWidget(listWidget);
    // Must follow setWidget, which turns this property on; otherwise the list would paint its own
    // palette background.
    listWidget->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // 4. A divider in #FFA68B4F.
    auto *bottomDivider = new QuenmoorDivider(Qt::Horizontal, this);
    bottomDivider->setColor(QColor::fromRgba(0xFFA68B4F));
    bottomDivider->setThickness(1.0);
    column->addWidget(bottomDivider);

    // 5. The five entries that stay visible.
    auto *fixed = new QVBoxLayout;
    fixed->setContentsMargins(10, 8, 10, 10);
    fixed->setSpacing(2);
    // This layout has no widget yet, so the items added here get the sidebar as parent only when
    // the layout joins the column below.
    addPage(fixed, CofraPage::quickCapture, QStringLiteral("camera_plus"), QString(), true);
    m_addCollection = new AddCollectionSidebarButton(this);
    fixed->addWidget(m_addCollection);
    m_order.append(m_addCollection->item());
    addPage(fixed, CofraPage::syncStorage, QStringLiteral("sync_arrows"), QString(), true);
    addPage(fixed, CofraPage::help, QStringLiteral("help_circle"), QString(), true);
    addPage(fixed, CofraPage::settings, QStringLiteral("gear"), QString(), true);
    column->addLayout(fixed);

    // Comes last because setState uses the header, both groups and the toggle, which must all
    // exist. It also gives the toggle its first icon, and starts on home with the collections
    // closed and the coins open, without animation.
    setState(CofraPage::home, false, true, false);
}

// The item is created without a parent and gets one through the layout. Each page should be added
// once, since a second insert would replace the first item in m_items while both stayed in
// m_order.
SidebarItem *CofraSidebar::addPage(QBoxLayout *layout, CofraPage page, const QString &icon, const QString &selectedIcon,
                                   bool compact)
{
    auto *item = new SidebarItem(icon, selectedIcon, cofraPageLabel(page), compact);
    item->setProperty("cofraPage", cofraPageName(page));
    item->setOnTap([this, page] {
        if (onSelect)
            onSelect(page);
    });
    layout->addWidget(item);
    m_items.insert(int(page), item);
    m_order.append(item);
    return item;
}

// Calls none of the callbacks, so the owner can call it from inside one without starting a loop.
void CofraSidebar::setState(CofraPage page, bool collectionsExpanded, bool coinsExpanded, bool animate)
{
    // Stored before the selection loop, because selecting an item can trigger refreshToggle, which
    // reads m_collectionsExpanded.
    m_collectionsExpanded = collectionsExpanded;
    m_coinsExpanded = coinsExpanded;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const auto itemPage = CofraPage(it.key());
        // The parent entry lights up along with its member. For coinSeries, that entry, the Coins
        // header and Coin Series are all selected; for postcards, All Collections and Postcards;
        // for photos, Photos alone.
        const bool highlighted = itemPage == CofraPage::allCollections ? isBuiltInCollectionPage(page)
                                                                       : itemPage == page;
        it.value()->setSelected(highlighted);
    }
    m_coinsHeader->setSelected(isCoinPage(page));
    m_coinsHeader->setTrailingIcon(coinsExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    m_collectionsGroup->setExpanded(collectionsExpanded, animate);
    m_coinsGroup->setExpanded(coinsExpanded, animate);
    // Covers a change of expansion that leaves the selection as it was.
    refreshToggle();
}

void CofraSidebar::refreshToggle()
{
    // Relies on the allCollections item being registered, as item() returns null for a page that
    // was never added.
    const bool selected = item(CofraPage::allCollections)->isSelected();
    m_collectionsToggle->setIcon(
        quenmoorIcons::icon(m_collectionsExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                            SidebarItem::iconColor(selected), 18));
    m_collectionsToggle->setToolTip(m_collectionsExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

// Entries inside a closed group are included, since m_order does not depend on expansion.
QList<QPair<QString, bool>> CofraSidebar::entries() const
{
    QList<QPair<QString, bool>> result;
    for (const SidebarItem *entry : m_order)
        result.append({entry->label(), entry->isSelected()});
    return result;
}

void CofraSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(quenmoor::kSidebar));
}
