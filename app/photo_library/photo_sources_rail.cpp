/*
 * Sorts the registered photo sources into the rail's groups and carries out the user's actions on
 * them: filter, add, refresh and remove. The free functions derive a source's group and label from
 * its stored row alone, while the rail class reads and changes the shared library state and then
 * asks it to rebuild. Adding and removing run as a chain: a dialog answers, a task edits the
 * catalog through the state's runner, and a callback updates the state or starts a scan. Since the
 * page can close between those steps, each one checks again that it is still open.
 */
#include "photo_library/photo_sources_rail.h"

#include "catalog_edits/source_edits.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_library_state.h"

#include <QDir>

namespace photo_sources {

// The list order is the order of the groups in the rail, and the first text of each entry is the
// key that groupForSource() returns. A key returned there but absent here would make its sources
// vanish from the rail.
const QList<Group> &groups()
{
    static const QList<Group> list = {
        {QStringLiteral("imports"), QStringLiteral("DIRECT CLOUD IMPORTS"),
         QStringLiteral("API-selected photos • downloaded locally")},
        {QStringLiteral("windows_cloud"), QStringLiteral("SYNCED / MAPPED CLOUD"),
         QStringLiteral("Windows folders and mapped drives")},
        {QStringLiteral("local"), QStringLiteral("LOCAL STORAGE"),
         QStringLiteral("Computer, external and network folders")},
    };
    return list;
}

// The tests run from specific to general and the first match wins: a google_drive source named
// "Google Drive Import" lands in imports, although its type alone would give windows_cloud. A row
// that matches nothing, even one with empty fields, is local.
QString groupForSource(const SqlRow &source)
{
    const QString name = source.text(u"display_name").toLower();
    // Lower case and one kind of separator let the path tests below use a single spelling:
    // "G:/Pictures" becomes "g:\pictures" and passes the drive test.
    const QString path = source.text(u"root_path").toLower().replace(u'/', u'\\');
    const QString type = source.text(u"source_type").toLower();
    if ((name.contains(u"google photos") || name.contains(u"google drive"))
        && (name.contains(u"import") || path.contains(u"google photos imports")
            || path.contains(u"google drive imports")))
        return QStringLiteral("imports");
    if (type == QLatin1String("onedrive") || type == QLatin1String("google_drive") || type == QLatin1String("icloud"))
        return QStringLiteral("windows_cloud");
    if (path.startsWith(u"g:\\"))
        return QStringLiteral("windows_cloud");
    // Catches cloud folders registered under another type: a local_folder at
    // C:\Users\me\OneDrive\Pictures is grouped with the cloud sources.
    if (path.contains(u"\\onedrive\\") || path.contains(u"\\iclouddrive"))
        return QStringLiteral("windows_cloud");
    return QStringLiteral("local");
}

QString displayNameOf(const SqlRow &source)
{
    const QString name = source.text(u"display_name");
    return name.trimmed().isEmpty() ? QStringLiteral("Photo Source") : name;
}

// A local folder is labelled by the last part of its path, so that several sources sharing one
// display name can be told apart: "D:\Photos\Trips\" gives "Trips". Other types, and paths with no
// last part, use the display name.
QString rowLabel(const SqlRow &source)
{
    const QString root = source.text(u"root_path").trimmed();
    if (source.text(u"source_type") == QLatin1String("local_folder") && !root.isEmpty()) {
        // Both separators count: a stored Windows path names its folder the same way here.
        QString normalized = QDir::cleanPath(QString(root).replace(u'\\', u'/'));
        // cleanPath() keeps the slash of a root, which would leave an empty last section. "D:/"
        // becomes "D:" and is shown so; "/" becomes empty and falls through to the display name.
        while (normalized.endsWith(u'/'))
            normalized.chop(1);
        const QString last = normalized.section(u'/', -1);
        if (!last.isEmpty())
            return last;
    }
    return displayNameOf(source);
}

// The last text of each entry is the source type. The three cloud types decide the group in
// groupForSource() directly, whereas local_folder leaves it to the path and makes rowLabel() show
// the folder's name.
const QList<AddChoice> &addChoices()
{
    static const QList<AddChoice> choices = {
        {QStringLiteral("Google Drive"), QStringLiteral("Choose a Google Drive folder available in Windows."),
         QStringLiteral("Choose a Google Drive photo folder"), QStringLiteral("Google Drive"),
         QStringLiteral("google_drive")},
        {QStringLiteral("OneDrive"), QStringLiteral("Choose a OneDrive folder available in Windows."),
         QStringLiteral("Choose a OneDrive photo folder"), QStringLiteral("OneDrive"), QStringLiteral("onedrive")},
        {QStringLiteral("Local Folder / This Computer"),
         QStringLiteral("Choose any photo folder on this computer, an external drive, or a network drive."),
         QStringLiteral("Choose a local photo folder"), QStringLiteral("Local Folder"), QStringLiteral("local_folder")},
        {QStringLiteral("iCloud"),
         QStringLiteral("Choose an iCloud Photos or iCloud Drive folder available in Windows."),
         QStringLiteral("Choose an iCloud photo folder"), QStringLiteral("iCloud"), QStringLiteral("icloud")},
    };
    return choices;
}

} // namespace photo_sources

void PhotoSourceSyncFoundation::registerPhotoSource(const QString &displayName, const QString &rootPath,
                                                    qint64 sourceId, const QString &sourceType)
{
    catalog_edits::registerPhotoSourceForSync(DatabaseHelper::instance(), displayName, rootPath, sourceId, sourceType);
}

PhotoSourcesRail::PhotoSourcesRail(PhotoLibraryState &state, std::shared_ptr<PhotoSourceDialogs> dialogs)
    : m_state(state), m_dialogs(std::move(dialogs))
{}

// Walks the groups in their fixed order and picks each one's sources in the order of the library's
// list. A group without sources is left out, so its heading does not appear.
QList<PhotoSourcesRail::RailGroup> PhotoSourcesRail::railGroups() const
{
    QList<RailGroup> result;
    for (const photo_sources::Group &group : photo_sources::groups()) {
        RailGroup entry{group, m_state.library.collapsedSourceGroups.contains(group.key), {}};
        for (const SqlRow &source : m_state.library.photoSources)
            if (photo_sources::groupForSource(source) == group.key)
                entry.sources.append(source);
        if (!entry.sources.isEmpty())
            result.append(entry);
    }
    return result;
}

// A row without an id never counts as active, and the optional is tested before it is read.
bool PhotoSourcesRail::isActiveFilter(const SqlRow &source) const
{
    return source.contains(u"id") && !source.value(u"id").isNull() && m_state.view.selectedSourceId
           && *m_state.view.selectedSourceId == source.integer(u"id");
}

void PhotoSourcesRail::toggleGroup(const QString &key)
{
    QSet<QString> &collapsed = m_state.library.collapsedSourceGroups;
    // remove() returns false when the key was not in the set, so this one test flips the group
    // either way.
    if (!collapsed.remove(key))
        collapsed.insert(key);
    m_state.rebuild();
}

// Selects a source, or clears the filter when that source is already selected: with 3 active,
// choosing 5 switches to 5, and choosing 5 again shows no source filter.
void PhotoSourcesRail::toggleSourceFilter(const SqlRow &source)
{
    if (!source.contains(u"id") || source.value(u"id").isNull())
        return;
    PhotoViewFields &view = m_state.view;
    if (isActiveFilter(source)) {
        view.selectedSourceId.reset();
        view.showAllPhotosGrid = false;
    } else {
        view.selectedSourceId = source.integer(u"id");
        view.showAllPhotosGrid = true;
    }
    ++view.sourceFilterGeneration;
    // The open folder and the selected photos belong to the previous filter, so they are dropped
    // before the rebuild.
    view.currentFolder.clear();
    view.selectionMode = false;
    m_state.selection.selectedPhotoPaths.clear();
    ++view.galleryScrollToTopRequests;
    m_state.clearFilteredPhotos();
    m_state.rebuild();
}

void PhotoSourcesRail::addFolderPhotoSource(const QString &pickerTitle, const QString &displayName,
                                            const QString &sourceType)
{
    if (!m_dialogs || !m_state.isOpen())
        return;
    QPointer<PhotoLibraryState> guard(&m_state); // the answers may come after the page closed
    // The callback captures the guard and copies of the texts, not the rail itself. A cancelled or
    // blank choice ends here with nothing written.
    m_dialogs->chooseFolder(pickerTitle, [guard, displayName, sourceType](std::optional<QString> folder) {
        if (!guard || !guard->isOpen() || !folder || folder->trimmed().isEmpty())
            return;
        PhotoLibraryState *state = guard.data();
        const QString path = *folder;
        DatabaseHelper *db = &state->db();
        // The catalog edit yields the new source's id, which the scan needs, so scanning starts
        // only from the success callback.
        state->runner().call<qint64>(
            state,
            [db, displayName, path, sourceType] {
                return catalog_edits::addPhotoSource(*db, displayName, path, sourceType);
            },
            [state, displayName, path](qint64 id) {
                if (state->isOpen())
                    state->scanning().scanPhotoSource(displayName, path, id);
            },
            [state](const QString &error) {
                if (state->isOpen())
                    emit state->message(QStringLiteral("Could not add photo source: ") + error);
            });
    });
}

void PhotoSourcesRail::refreshPhotoSource(const SqlRow &source)
{
    if (m_state.scan.scanning)
        return;
    const qint64 id = source.integer(u"id");
    const QString root = source.text(u"root_path").trimmed();
    if (id <= 0 || root.isEmpty())
        return;
    PhotoScanFlags flags;
    // Unlike the scan that follows adding a source, a refresh leaves the automatic intake out.
    flags.runAutomaticIntake = false;
    m_state.scanning().scanPhotoSource(photo_sources::displayNameOf(source), root, id, flags);
}

void PhotoSourcesRail::removePhotoSource(const SqlRow &source)
{
    // A missing or null id becomes 0 and is turned away by the same test as an invalid one.
    const qint64 id = source.contains(u"id") && !source.value(u"id").isNull() ? source.integer(u"id") : 0;
    if (id <= 0 || !m_dialogs || !m_state.isOpen())
        return;
    if (m_state.scan.scanning) {
        emit m_state.message(QStringLiteral("Wait for the scan to finish before removing a photo source."));
        return;
    }
    const QString name = photo_sources::rowLabel(source);
    const QString root = source.text(u"root_path");
    QString text = QStringLiteral("Keldmark Veyra will stop indexing this location and remove its photos from the "
                                  "Photos view.\n\nNo original photos or folders will be deleted from your computer, "
                                  "drive, or cloud storage.\n\n");
    if (!root.isEmpty())
        text += QStringLiteral("Location:\n") + root;
    QPointer<PhotoLibraryState> guard(&m_state); // the answers may come after the page closed
    m_dialogs->confirmRemoval(
        QStringLiteral("Remove %1 as a photo source?").arg(name), text, [guard, id, name](bool yes) {
            if (!yes || !guard || !guard->isOpen())
                return;
            PhotoLibraryState *state = guard.data();
            // A scan started while the question was open: its merge would find no source.
            if (state->scan.scanning) {
                emit state->message(QStringLiteral("Wait for the scan to finish before removing a photo source."));
                return;
            }
            DatabaseHelper *db = &state->db();
            using Reloaded = std::pair<QList<CofraPhoto>, SqlRows>;
            state->runner().call<Reloaded>(
                state,
                [db, id] {
                    catalog_edits::removePhotoSource(*db, id);
                    // Both lists are read after the removal and in the same task, so neither still
                    // holds the removed source.
                    return Reloaded(db->photoIndex().getIndexedPhotos(), db->photoIndex().getPhotoSources());
                },
                [state, id, name](Reloaded reloaded) {
                    if (!state->isOpen())
                        return;
                    state->model().setPhotos(std::move(reloaded.first));
                    state->library.photoSources = std::move(reloaded.second);
                    PhotoViewFields &view = state->view;
                    // An empty optional compares unequal to any id, so no separate test is needed;
                    // a filter on another source stays in place.
                    if (view.selectedSourceId == id) {
                        view.selectedSourceId.reset();
                        view.showAllPhotosGrid = false;
                    }
                    view.currentFolder.clear();
                    view.selectionMode = false;
                    state->selection.searchSelectionMode = false;
                    state->selection.selectedPhotoPaths.clear();
                    state->clearFilteredPhotos();
                    state->rebuild();
                    state->services().organizerCounts->loadOrganizerCounts();
                    // Asked again because the rebuild and the count loading have run since the
                    // first check.
                    if (state->isOpen())
                        emit state->message(
                            QStringLiteral("%1 removed from Keldmark Veyra. Original files were not deleted.")
                                .arg(name));
                },
                [state](const QString &error) {
                    if (state->isOpen())
                        emit state->message(QStringLiteral("Could not remove photo source: ") + error);
                });
        });
}
