#pragma once

#include "features/shell/cofra_page.h"

#include <QHash>
#include <QWidget>

#include <functional>

class CollapsibleGroup;
class CustomCollectionsSidebar;
class AddCollectionSidebarButton;
class QToolButton;
class SidebarItem;

// The sidebar of the main shell, 250 wide: the logo, the scrolling list of pages with the
// collections group (and the coins subgroup inside it), and below it the five entries that
// stay visible. It only shows the shell's state and reports taps; the shell owns the state
// and calls setState after every rebuild.
class CofraSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;

    explicit CofraSidebar(QWidget *parent = nullptr);

    std::function<void(CofraPage)> onSelect;
    std::function<void(bool)> onCollectionsExpandedChanged;
    std::function<void(bool)> onCoinsExpandedChanged;

    void setState(CofraPage page, bool collectionsExpanded, bool coinsExpanded, bool animate = true);

    // The logo asset; tests point it elsewhere before building a sidebar.
    static QString logoAsset();
    static void setLogoAssetForTesting(const QString &path);

    // Read access for tests and screens.
    SidebarItem *item(CofraPage page) const { return m_items.value(int(page)); }
    SidebarItem *coinsHeader() const { return m_coinsHeader; }
    QToolButton *collectionsToggle() const { return m_collectionsToggle; }
    CollapsibleGroup *collectionsGroup() const { return m_collectionsGroup; }
    CollapsibleGroup *coinsGroup() const { return m_coinsGroup; }
    CustomCollectionsSidebar *customCollections() const { return m_customCollections; }
    bool showsLogoImage() const { return m_logoIsImage; }
    // Every entry label in sidebar order, with whether it is highlighted.
    QList<QPair<QString, bool>> entries() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SidebarItem *addPage(class QBoxLayout *layout, CofraPage page, const QString &icon, const QString &selectedIcon,
                         bool compact);
    void refreshToggle();

    QHash<int, SidebarItem *> m_items;
    QList<SidebarItem *> m_order;
    SidebarItem *m_coinsHeader = nullptr;
    QToolButton *m_collectionsToggle = nullptr;
    CollapsibleGroup *m_collectionsGroup = nullptr;
    CollapsibleGroup *m_coinsGroup = nullptr;
    CustomCollectionsSidebar *m_customCollections = nullptr;
    AddCollectionSidebarButton *m_addCollection = nullptr;
    bool m_collectionsExpanded = false;
    bool m_coinsExpanded = true;
    bool m_logoIsImage = false;
};
