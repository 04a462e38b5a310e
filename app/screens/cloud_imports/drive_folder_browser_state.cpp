/*
 * Keeps what the folder browser shows and does, without any widgets: the listing, the place in it,
 * the filter, the ticked folders and a running import. The constructor indexes the listing by id
 * and by parent, and navigation derives the visible rows from these indexes. Each change ends in
 * the changed signal, on which the dialog reads everything anew. Ticks are independent of the
 * place shown; they are loaded from and saved to the preferences, and they decide what an import
 * fetches. The import works on copies and reports back through queued calls, so it never touches
 * this object directly.
 */
#include "screens/cloud_imports/drive_folder_browser_state.h"

#include "catalog_edits/cloud_import_edits.h"
#include "core/async.h"
#include "core/preferences.h"
#include "database/database_helper.h"

#include <QPointer>

#include <algorithm>

namespace {

bool isFolder(const GoogleDriveItem &item)
{
    return item.mimeType == QLatin1String(GoogleDriveBrowserService::kFolderMimeType);
}

// Reports the import's progress texts to the state while it is alive.
class StatusObserver final : public job::Observer {
public:
    StatusObserver(QPointer<DriveFolderBrowserState> state, std::shared_ptr<job::CancelFlag> cancel,
                   std::function<void(const QString &)> show)
        : m_state(std::move(state)), m_cancel(std::move(cancel)), m_show(std::move(show))
    {}
    void progress(const job::Progress &progress) override
    {
        // An empty text is skipped, so the last status stays on show.
        if (!progress.currentItem.isEmpty())
            m_show(progress.currentItem);
    }
    // The importer has to ask for this; nothing interrupts it from outside. The flag is shared, so
    // it stays valid even if the state is gone before the import ends.
    bool cancelled() const override { return m_cancel->isSet(); }

private:
    QPointer<DriveFolderBrowserState> m_state;
    std::shared_ptr<job::CancelFlag> m_cancel;
    std::function<void(const QString &)> m_show;
};

} // namespace

DriveFolderBrowserState::DriveFolderBrowserState(GoogleDriveBrowseResult listing, QObject *parent)
    : QObject(parent), m_listing(std::move(listing))
{
    // Both indexes, and later the rows, hold pointers into the listing's items. The items must
    // therefore not be added to, removed or replaced after this loop, or those pointers would
    // dangle.
    for (const GoogleDriveItem &item : m_listing.items) {
        if (!item.id.isEmpty())
            m_byId.insert(item.id, &item);
        // An item with several parents is listed under each of them. One without an id still shows
        // up under its parents but cannot be looked up.
        for (const QString &parent : item.parents)
            m_children[parent].append(&item);
    }
    m_importer = [](const DriveImportOptions &options, job::Observer &observer) {
        return google_drive_import::run(options, observer);
    };
    rebuildRows();
}

DriveFolderBrowserState::~DriveFolderBrowserState() = default;

void DriveFolderBrowserState::loadSelection()
{
    async::run(
        this,
        [] {
            return PreferencesStore::instance()
                .getStringList(QString::fromLatin1(kSelectionKey))
                .value_or(QStringList());
        },
        [this](QStringList saved) {
            // Saved ids are added to what is already ticked, and one that is present is passed
            // over, so the order list gets no duplicates. They are not checked against the
            // listing.
            for (const QString &id : saved) {
                if (!m_selected.contains(id)) {
                    m_selected.insert(id);
                    m_selectionOrder.append(id);
                }
            }
            m_loading = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            // A failed read ends the loading state too; otherwise the dialog would show its busy
            // bar forever.
            m_loading = false;
            emit changed();
        });
}

// There is deliberate work even when the view stays the same: it returns to the top level, and the
// changed signal restores the chip that a click on the active view has just unchecked.
void DriveFolderBrowserState::setComputersView(bool computers)
{
    m_computersView = computers;
    m_path.clear();
    m_pathNames.clear();
    m_filter.clear();
    rebuildRows();
}

void DriveFolderBrowserState::openFolder(const QString &folderId)
{
    const GoogleDriveItem *item = m_byId.value(folderId);
    // The id path and the name path grow and shrink together, as back() takes one entry off each.
    // An unknown or nameless folder still adds a name, so the two stay equally long.
    m_path.append(folderId);
    m_pathNames.append(item && !item->name.isEmpty() ? item->name : QStringLiteral("Folder"));
    m_filter.clear();
    rebuildRows();
}

void DriveFolderBrowserState::back()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    m_pathNames.removeLast();
    m_filter.clear();
    rebuildRows();
}

void DriveFolderBrowserState::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuildRows();
}

// Inside a folder these are its children, at the top of My Drive those of the root. The Computers
// view has no root of its own and must be worked out from the whole listing.
QList<const GoogleDriveItem *> DriveFolderBrowserState::currentItems() const
{
    if (!m_path.isEmpty())
        return m_children.value(m_path.last());
    if (!m_computersView)
        return m_children.value(m_listing.rootFolderId);
    // The top folders of trees outside My Drive: not reachable from the root, and no parent
    // of theirs is in the listing.
    QSet<QString> reachable{m_listing.rootFolderId};
    QList<QString> pending{m_listing.rootFolderId};
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        for (const GoogleDriveItem *child : m_children.value(id)) {
            // Marking a child when it is first met makes the walk end even if folders form a loop
            // or share children.
            if (!reachable.contains(child->id)) {
                reachable.insert(child->id);
                pending.append(child->id);
            }
        }
    }
    QList<const GoogleDriveItem *> tops;
    for (const GoogleDriveItem &item : m_listing.items) {
        if (!isFolder(item) || reachable.contains(item.id))
            continue;
        // Take root R with folder A, a folder P whose parent is not listed, and Q inside P. A is
        // reachable and drops out, P becomes a top folder, and Q does not, because its parent P is
        // listed.
        const bool parentListed = std::any_of(item.parents.cbegin(), item.parents.cend(),
                                              [&](const QString &parent) { return m_byId.contains(parent); });
        if (!parentListed)
            tops.append(&item);
    }
    return tops;
}

// All changes of place or filter pass through here, so the rows always match them when changed is
// sent. Folders come first, then names without regard to case: "b.jpg", folder "Zoo" and "A.jpg"
// become Zoo, A.jpg, b.jpg. The lowered names are kept beside the items so that the sort need not
// compute them again.
void DriveFolderBrowserState::rebuildRows()
{
    const QString needle = m_filter.toLower();
    struct Keyed {
        bool folder;
        QString name;
        const GoogleDriveItem *item;
    };
    QList<Keyed> keyed;
    for (const GoogleDriveItem *item : currentItems()) {
        const QString name = item->name.toLower();
        if (needle.isEmpty() || name.contains(needle))
            keyed.append({isFolder(*item), name, item});
    }
    // The stable sort leaves items of equal name in the order of the listing, so they do not swap
    // places between rebuilds.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.folder != b.folder)
            return a.folder;
        return a.name < b.name;
    });
    m_rows.clear();
    m_rows.reserve(keyed.size());
    for (const Keyed &entry : keyed)
        m_rows.append(entry.item);
    emit changed();
}

int DriveFolderBrowserState::photoCount(const QString &folderId) const
{
    // A count can be kept for good because the listing does not change. A folder with 2 photos, a
    // PDF and a subfolder of 3 photos gives 5.
    const auto known = m_photoCounts.constFind(folderId);
    if (known != m_photoCounts.constEnd())
        return known.value();
    // Every folder below, each once however many parents lead to it.
    ++m_photoCountWalks;
    int count = 0;
    QSet<QString> counted{folderId};
    QList<QString> pending{folderId};
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        for (const GoogleDriveItem *child : m_children.value(id)) {
            if (isFolder(*child)) {
                if (!counted.contains(child->id)) {
                    counted.insert(child->id);
                    pending.append(child->id);
                }
            } else if (GoogleDriveBrowserService::isPhoto(*child)) {
                ++count;
            }
        }
    }
    m_photoCounts.insert(folderId, count);
    return count;
}

void DriveFolderBrowserState::setSelected(const QString &folderId, bool selected)
{
    // Returning early avoids a needless refresh and keeps an id from entering the order list
    // twice. The set answers lookups, the list remembers the order of ticking, and both must hold
    // the same ids.
    if (selected == m_selected.contains(folderId))
        return;
    if (selected) {
        m_selected.insert(folderId);
        m_selectionOrder.append(folderId);
    } else {
        m_selected.remove(folderId);
        m_selectionOrder.removeAll(folderId);
    }
    emit changed();
}

QStringList DriveFolderBrowserState::saveSelection()
{
    QStringList ids(m_selected.cbegin(), m_selected.cend());
    // A set has no fixed order, so sorting gives the same stored list for the same ticks. The
    // order of ticking is not saved.
    std::sort(ids.begin(), ids.end());
    PreferencesStore::instance().setStringList(QString::fromLatin1(kSelectionKey), ids);
    return ids;
}

void DriveFolderBrowserState::startImport()
{
    if (!canImport())
        return;
    m_importing = true;
    m_importStatus = QStringLiteral("Starting Google Drive photo import…");
    // A stop from an earlier import would still be set in the shared flag and end this one at
    // once.
    m_cancel->reset();
    emit changed();
    DriveImportOptions options;
    options.folderIds = m_selectionOrder;
    options.items = m_listing.items;
    QPointer<DriveFolderBrowserState> guard(this);
    const auto show = [guard](const QString &text) {
        // Progress may be reported from another thread, so the text is posted to the application's
        // thread, and the guard and the members are read only there. A text that arrives after the
        // import has ended is dropped.
        QMetaObject::invokeMethod(
            qApp,
            [guard, text] {
                if (guard && guard->m_importing) {
                    guard->m_importStatus = text;
                    emit guard->changed();
                }
            },
            Qt::QueuedConnection);
    };
    auto observer = std::make_shared<StatusObserver>(guard, m_cancel, show);
    async::run(
        this,
        [importer = m_importer, options, observer] {
            // Only captured copies are used here, not this object, which may be destroyed
            // meanwhile. The source is recorded once the importer returns; if it throws, that step
            // is left out, and if recording throws, the whole import is reported as failed.
            DriveImportResult result = importer(options, *observer);
            catalog_edits::addGoogleDriveImportSource(DatabaseHelper::instance(), result.folder);
            return result;
        },
        [this](DriveImportResult result) {
            // The flag falls before the signals go out, so the dialog has hidden its progress row
            // and updated its buttons by the time the result box opens.
            m_importing = false;
            emit changed();
            emit importFinished(result);
        },
        [this](std::exception_ptr error) {
            QString message;
            try {
                // Rethrowing is the way to get at the type inside an exception_ptr: standard
                // exceptions give their own text, others a fixed one.
                std::rethrow_exception(error);
            } catch (const std::exception &failure) {
                message = QString::fromUtf8(failure.what());
            } catch (...) {
                message = QStringLiteral("The import failed.");
            }
            m_importing = false;
            emit changed();
            emit importFailed(message);
        });
}

// Only raises the flag. The import counts as running until the importer notices it and returns.
void DriveFolderBrowserState::cancelImport()
{
    m_cancel->cancel();
}

QString DriveFolderBrowserState::locationText() const
{
    // The top level shows the full view name; deeper places read like "My Drive / Trips / Rome",
    // with "Computers" as the short first part in the other view.
    if (m_path.isEmpty())
        return m_computersView ? QStringLiteral("Computers / Backups") : QStringLiteral("My Drive");
    return (m_computersView ? QStringLiteral("Computers") : QStringLiteral("My Drive")) + QStringLiteral(" / ")
           + m_pathNames.join(QStringLiteral(" / "));
}

QString DriveFolderBrowserState::cloudItemsText() const
{
    return QStringLiteral("%1 cloud items").arg(m_listing.items.size());
}

QString DriveFolderBrowserState::visibleItemsText() const
{
    return QStringLiteral("%1 items").arg(m_rows.size());
}

QString DriveFolderBrowserState::selectionText() const
{
    return QStringLiteral("%1 folders selected • Originals remain in Google Drive.").arg(m_selected.size());
}

QString DriveFolderBrowserState::rowSubtitle(const DriveFolderBrowserState &state, const GoogleDriveItem &item)
{
    if (isFolder(item))
        return QStringLiteral("%1 photos inside (including subfolders)").arg(state.photoCount(item.id));
    return item.mimeType.isEmpty() ? QStringLiteral("File") : item.mimeType;
}
