#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class SidebarItem;

// One user-defined collection as the sidebar lists it.
struct CustomCollectionEntry {
    qint64 id = 0;
    QString name;
    QString iconKey;
};

// The list of user-defined collections inside the sidebar's collections group: loads the
// collections from the catalog (by name, ignoring case), shows a thin progress bar while
// loading and "No custom collections yet" when there are none, one entry per collection
// with its icon and name. A tap opens the collection's screen as a route and reloads the
// list when that route ends or when a committed catalog change touches the collections.
// UI thread; the catalog is read on a worker.
class CustomCollectionsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit CustomCollectionsSidebar(QWidget *parent = nullptr);

    void reload();
    bool isLoading() const { return m_loading; }
    QStringList names() const;

    // Reads the collections, sorted by name without case (blocks: call off the UI thread).
    static std::vector<CustomCollectionEntry> loadCollections();
    // The icon of a collection's icon key.
    static QString iconForKey(const QString &iconKey);

signals:
    void loaded();

private:
    void show(const std::vector<CustomCollectionEntry> &entries);
    void open(const CustomCollectionEntry &entry);

    QVBoxLayout *m_layout;
    QProgressBar *m_progress;
    QLabel *m_empty;
    std::vector<SidebarItem *> m_items;
    bool m_loading = false;
    int m_generation = 0;
};

// The "Add Collection" entry of the sidebar: opens the collection builder as a route and,
// when it returns a new collection, opens that collection's screen as a route (the list
// follows the catalog's change notices).
class AddCollectionSidebarButton : public QWidget {
    Q_OBJECT
public:
    explicit AddCollectionSidebarButton(QWidget *parent = nullptr);
    SidebarItem *item() const { return m_item; }

private:
    void openBuilder();

    SidebarItem *m_item;
};
