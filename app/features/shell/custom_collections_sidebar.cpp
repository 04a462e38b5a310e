/*
 * Reads the collections on a worker and turns them into sidebar rows on the UI thread.
 * Construction, catalog changes and the end of a collection's route all lead into reload(), which
 * numbers the request and starts loadCollections(); the answer or the error ends in show(), which
 * replaces the rows and emits loaded(). An answer whose number is no longer the latest is dropped.
 * The add button pushes the builder and then the new collection's screen, and leaves the list
 * alone.
 */
#include "features/shell/custom_collections_sidebar.h"

#include "screens/collections/collection_rules.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "features/shell/shell_pages.h"
#include "features/shell/sidebar_item.h"
#include "theme/quenmoor_theme.h"
#include "theme/route_stack.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

CustomCollectionsSidebar::CustomCollectionsSidebar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomCollectionsSidebar"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_progress = new QProgressBar(this);
    // An equal minimum and maximum makes QProgressBar show a busy animation instead of a
    // percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { max-height: 2px; min-height: 2px; }"));
    m_empty = new QLabel(QStringLiteral("No custom collections yet"), this);
    m_empty->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kSecondaryText))
                           + QStringLiteral(" font-size: 12px; padding: 6px 12px;"));
    m_empty->hide();
    m_layout->addWidget(m_progress);
    m_layout->addWidget(m_empty);
    // Any committed change of the collections, wherever it was made, reloads the list.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                if (touches(changes, CatalogEntity::Collection))
                    reload();
            });
    // Comes last because reload() shows the progress bar at once and needs the widgets. With the
    // change notice already connected, a commit during this first load starts another load.
    reload();
}

// Reads the labels back from the rows, so while a reload runs this still gives the previous list.
QStringList CustomCollectionsSidebar::names() const
{
    QStringList result;
    for (const SidebarItem *item : m_items)
        result.append(item->label());
    return result;
}

// Uses no member of the widget, so the worker can run it without touching UI state.
std::vector<CustomCollectionEntry> CustomCollectionsSidebar::loadCollections()
{
    std::vector<CustomCollectionEntry> entries;
    for (const CustomCollection &collection : DatabaseHelper::instance().collections().getCustomCollections()) {
        CustomCollectionEntry entry;
        entry.id = collection.id.value_or(0);
        entry.name = collection.name;
        entry.iconKey = collection.iconKey;
        entries.push_back(std::move(entry));
    }
    // The store orders by ASCII case; the sidebar by the user's letters, any case.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    return entries;
}

QString CustomCollectionsSidebar::iconForKey(const QString &iconKey)
{
    return collection_rules::iconName(iconKey);
}

void CustomCollectionsSidebar::reload()
{
    // Overlapping loads are told apart by number: if load 1 is still running when load 2 starts,
    // m_generation is 2, and the answer of load 1 is dropped whether it arrives before or after
    // the other. The progress bar then stays until load 2 answers.
    const int generation = ++m_generation;
    m_loading = true;
    m_progress->show();
    async::run(
        this, [] { return loadCollections(); },
        [this, generation](std::vector<CustomCollectionEntry> entries) {
            if (generation != m_generation)
                return;
            show(entries);
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            diagnostics::print(QStringLiteral("CUSTOM COLLECTIONS"),
                               QStringLiteral("could not load: %1").arg(errorText(error)));
            // A failed load also goes through show(), so the old rows go, the loading state ends
            // and loaded() is still emitted.
            show({});
        });
}

void CustomCollectionsSidebar::show(const std::vector<CustomCollectionEntry> &entries)
{
    // deleteLater() leaves the rows alive until control returns to the event loop, so a row's
    // handler that is still running can finish first.
    for (SidebarItem *item : m_items)
        item->deleteLater();
    m_items.clear();
    m_loading = false;
    m_progress->hide();
    m_empty->setVisible(entries.empty());
    for (const CustomCollectionEntry &entry : entries) {
        auto *item = new SidebarItem(iconForKey(entry.iconKey), QString(), entry.name, true, this);
        // The entry is captured by value, because the vector it comes from is gone by the time of
        // a tap.
        item->setOnTap([this, entry] { open(entry); });
        m_layout->addWidget(item);
        m_items.push_back(item);
    }
    emit loaded();
}

void CustomCollectionsSidebar::open(const CustomCollectionEntry &entry)
{
    RouteStack *routes = RouteStack::of(this);
    if (!routes)
        return;
    // The route's callback may come after the sidebar is destroyed; the guarded pointer is null
    // then.
    QPointer<CustomCollectionsSidebar> self(this);
    routes->push(ShellPages::customCollectionScreen(entry.id, entry.name), [self](const QVariant &) {
        if (self)
            self->reload();
    });
}

AddCollectionSidebarButton::AddCollectionSidebarButton(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_item = new SidebarItem(QStringLiteral("add_box"), QString(), QStringLiteral("Add Collection"), true, this);
    m_item->setOnTap([this] { openBuilder(); });
    layout->addWidget(m_item);
}

void AddCollectionSidebarButton::openBuilder()
{
    RouteStack *routes = RouteStack::of(this);
    if (!routes)
        return;
    QPointer<RouteStack> stack(routes);
    routes->push(ShellPages::collectionBuilderScreen(), [stack](const QVariant &result) {
        // The builder closes with the new collection as {id, name}, or with nothing.
        const QVariantMap created = result.toMap();
        // A builder closed without a result gives an empty map, so no second route opens.
        if (!stack || created.isEmpty())
            return;
        // The new collection reaches the sidebar list through the catalog's change notice.
        stack->push(ShellPages::customCollectionScreen(created.value(QStringLiteral("id")).toLongLong(),
                                                       created.value(QStringLiteral("name")).toString()));
    });
}
