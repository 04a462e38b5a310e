/*
 * Holds the list and the selection behind a trash dialog and carries out its restore and delete
 * actions, for either the Photo Trash or the Duplicate Trash. The selection is a set of trash
 * paths rather than entries, so it survives a reload of the list; refresh reloads the entries and
 * drops selected paths that are no longer listed. Deleting waits for a confirmation whose answer
 * arrives in a callback. The two kinds differ in how the library is brought up to date and in what
 * happens when a file fails.
 */
#include "trash/photo_trash_dialog_state.h"

#include "core/paths.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_library_state.h"
#include "trash/photo_trash_moves.h"

#include <QPointer>

namespace {

QString photos(qsizetype count)
{
    return count == 1 ? QStringLiteral("photo") : QStringLiteral("photos");
}

QString failureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

PhotoTrashDialogState::PhotoTrashDialogState(PhotoTrashMoves &moves, PhotoTrashStore::Kind kind)
    : m_moves(moves), m_kind(kind)
{}

bool PhotoTrashDialogState::allSelected() const
{
    int listed = 0;
    for (const PhotoTrashEntry &entry : m_entries) {
        // Entries without a trash path cannot be selected, so they do not count against "all".
        // With three entries, one of them without a path, selecting the other two gives true. A
        // list with nothing selectable gives false, which keeps the label at "Select All".
        if (entry.trashPath.isEmpty())
            continue;
        ++listed;
        if (!m_selection.contains(entry.trashPath))
            return false;
    }
    return listed > 0;
}

QString PhotoTrashDialogState::title() const
{
    return isPhotoTrash() ? QStringLiteral("Photo Trash") : QStringLiteral("Duplicate Trash");
}

QString PhotoTrashDialogState::subtitle() const
{
    if (!m_selection.isEmpty())
        return QStringLiteral("%1 selected").arg(m_selection.size());
    // This counts every entry, including those without a trash path that toggleAll passes over.
    return QStringLiteral("%1 recoverable %2").arg(m_entries.size()).arg(photos(m_entries.size()));
}

QString PhotoTrashDialogState::selectAllLabel() const
{
    return allSelected() ? QStringLiteral("Clear All") : QStringLiteral("Select All");
}

QString PhotoTrashDialogState::restoreLabel() const
{
    return m_selection.isEmpty() ? QStringLiteral("Restore Selected")
                                 : QStringLiteral("Restore (%1)").arg(m_selection.size());
}

QString PhotoTrashDialogState::deleteLabel() const
{
    return m_selection.isEmpty() ? QStringLiteral("Delete Selected")
                                 : QStringLiteral("Delete (%1)").arg(m_selection.size());
}

QString PhotoTrashDialogState::emptyText() const
{
    return isPhotoTrash() ? QStringLiteral("Photo Trash is empty.") : QStringLiteral("Duplicate Trash is empty.");
}

QString PhotoTrashDialogState::originalText(const PhotoTrashEntry &entry)
{
    return entry.originalPath.isEmpty() ? QStringLiteral("Original location unavailable") : entry.originalPath;
}

void PhotoTrashDialogState::toggle(const QString &trashPath)
{
    if (m_selection.contains(trashPath))
        m_selection.remove(trashPath);
    else if (!trashPath.isEmpty())
        m_selection.insert(trashPath);
    emit changed();
}

void PhotoTrashDialogState::toggleAll()
{
    // A partial selection is completed first; only a full one is cleared. This is the same test
    // that selectAllLabel uses, so the label matches what the click does.
    if (allSelected()) {
        m_selection.clear();
    } else {
        m_selection.clear();
        for (const PhotoTrashEntry &entry : std::as_const(m_entries))
            if (!entry.trashPath.isEmpty())
                m_selection.insert(entry.trashPath);
    }
    emit changed();
}

void PhotoTrashDialogState::refresh()
{
    PhotoTrashEntries entries;
    try {
        entries = store().entries();
    } catch (const std::exception &error) {
        emit message(QStringLiteral("Could not read %1: %2").arg(title(), failureText(error)));
        return;
    }
    // The check follows the read, so a read error is still reported while m_open is false, but the
    // list and the selection stay as they were.
    if (!m_open)
        return;
    m_entries = std::move(entries);
    QSet<QString> listed;
    for (const PhotoTrashEntry &entry : std::as_const(m_entries))
        listed.insert(entry.trashPath);
    // Paths restored or deleted since the last read leave the selection here, so the counts in the
    // labels cover listed photos only.
    m_selection.removeIf([&listed](const QString &path) { return !listed.contains(path); });
    emit changed();
}

PhotoTrashEntries PhotoTrashDialogState::selectedEntries() const
{
    // The entries are copied, so the result stays valid when refresh later replaces m_entries.
    PhotoTrashEntries selected;
    for (const PhotoTrashEntry &entry : m_entries)
        if (m_selection.contains(entry.trashPath))
            selected.append(entry);
    return selected;
}

QString PhotoTrashDialogState::libraryRoot() const
{
    const std::optional<QString> &root = m_moves.state().library.libraryRootPath;
    return root ? *root : QString();
}

void PhotoTrashDialogState::rescanLibrary()
{
    PhotoLibraryState &state = m_moves.state();
    if (state.isOpen())
        state.scanning().scanLibrary(false);
}

void PhotoTrashDialogState::afterDuplicateRestore()
{
    // Restored duplicates need only the indexed photos reloaded, whereas the Photo Trash starts a
    // library scan.
    if (m_moves.state().isOpen())
        m_moves.reloadIndexedPhotos();
}

void PhotoTrashDialogState::restoreOne(const PhotoTrashEntry &entry)
{
    QString restored;
    try {
        restored = store().restore(entry, libraryRoot());
    } catch (const std::exception &error) {
        // The entry may be a reference into m_entries, which refresh replaces, so everything that
        // reads it comes before that call, here and further down.
        emit message(
            QStringLiteral("Could not restore %1: %2").arg(paths::fileName(entry.trashPath), failureText(error)));
        refresh();
        return;
    }
    if (isPhotoTrash()) {
        // An empty path means that nothing was restored. The library is then left alone for both
        // kinds, but only the Duplicate Trash still reloads its list.
        if (!restored.isEmpty()) {
            rescanLibrary();
            refresh();
        }
        return;
    }
    if (!restored.isEmpty()) {
        m_selection.remove(entry.trashPath);
        afterDuplicateRestore();
    }
    refresh();
}

void PhotoTrashDialogState::deleteOne(const PhotoTrashEntry &entry)
{
    if (entry.trashPath.isEmpty())
        return;
    const QString text = QStringLiteral("This permanently deletes \"%1\" from %2. This cannot be undone.")
                             .arg(paths::fileName(entry.trashPath), title());
    // This object may be gone by the time the user answers, so the callback holds a QPointer and
    // tests it first. The entry is captured by value for the same reason: the list may have
    // changed.
    QPointer<PhotoTrashDialogState> self(this);
    m_moves.prompts().confirm({QStringLiteral("Permanently delete photo?"), text, QStringLiteral("Delete Permanently")},
                              [self, entry](bool yes) {
                                  if (!self || !yes)
                                      return;
                                  try {
                                      self->store().deletePermanently(entry);
                                  } catch (const std::exception &error) {
                                      emit self->message(
                                          QStringLiteral("Could not delete %1: %2")
                                              .arg(paths::fileName(entry.trashPath), failureText(error)));
                                      return;
                                  }
                                  self->m_selection.remove(entry.trashPath);
                                  self->refresh();
                              });
}

void PhotoTrashDialogState::restoreSelected()
{
    const PhotoTrashEntries selected = selectedEntries();
    if (selected.isEmpty())
        return;
    const PhotoTrashStore trash = store();
    const QString fallback = libraryRoot();
    int restored = 0;
    QString failure;
    for (const PhotoTrashEntry &entry : selected) {
        try {
            restored += trash.restore(entry, fallback).isEmpty() ? 0 : 1;
        } catch (const std::exception &error) {
            // The first failure ends the loop, but what was restored before it still counts. If
            // the third of five throws, two are restored, the library is updated for them and the
            // failure is reported.
            failure = QStringLiteral("Could not restore %1: %2")
                          .arg(paths::fileName(entry.trashPath), failureText(error));
            break;
        }
    }
    // The library is brought up to date once for the whole batch instead of after each photo.
    if (restored > 0)
        isPhotoTrash() ? rescanLibrary() : afterDuplicateRestore();
    if (!failure.isEmpty()) {
        // The selection is not cleared on this path. refresh drops only the paths that are no
        // longer listed, so the remaining photos stay selected for another try.
        refresh();
        emit message(failure);
        return;
    }
    m_selection.clear();
    refresh();
    if (m_open)
        emit message(QStringLiteral("%1 %2 restored.").arg(restored).arg(photos(restored)));
}

void PhotoTrashDialogState::deleteSelected()
{
    const qsizetype count = m_selection.size();
    if (count == 0)
        return;
    PhotoTrashPrompts::Question question;
    if (isPhotoTrash()) {
        question = {QStringLiteral("Permanently delete %1 %2?").arg(count).arg(photos(count)),
                    QStringLiteral("The selected photos will be permanently deleted from Photo Trash. This cannot be "
                                   "undone."),
                    QStringLiteral("Delete %1 Permanently").arg(count)};
    } else {
        question = {count == 1 ? QStringLiteral("Delete selected photo permanently?")
                               : QStringLiteral("Delete %1 selected photos permanently?").arg(count),
                    QStringLiteral("This cannot be undone. The selected files will be permanently deleted from "
                                   "Duplicate Trash."),
                    QStringLiteral("Delete Permanently")};
    }
    QPointer<PhotoTrashDialogState> self(this);
    m_moves.prompts().confirm(question, [self](bool yes) {
        if (!self || !yes)
            return;
        // The entries are collected when the answer arrives, not when the question is asked, so a
        // list refreshed in between is respected.
        const PhotoTrashEntries selected = self->selectedEntries();
        const PhotoTrashStore trash = self->store();
        int deleted = 0;
        if (self->isPhotoTrash()) {
            for (const PhotoTrashEntry &entry : selected) {
                try {
                    deleted += trash.deletePermanently(entry) ? 1 : 0;
                } catch (const std::exception &error) {
                    // The Photo Trash stops at the first failure and keeps the selection, apart
                    // from the paths that refresh finds gone.
                    self->refresh();
                    emit self->message(QStringLiteral("Could not delete %1: %2")
                                           .arg(paths::fileName(entry.trashPath), failureText(error)));
                    return;
                }
            }
        } else {
            // The Duplicate Trash goes on past a file that cannot be deleted.
            QStringList counted;
            QString lastFailure;
            for (const PhotoTrashEntry &entry : selected) {
                if (entry.trashPath.isEmpty())
                    continue;
                try {
                    trash.deleteTrashFile(entry.trashPath);
                    // Only files that were really deleted are collected, so a file that was
                    // refused keeps its entry and shows up again after the refresh.
                    counted.append(entry.trashPath);
                } catch (const std::exception &error) {
                    lastFailure = failureText(error);
                }
            }
            if (!counted.isEmpty()) {
                try {
                    trash.removeEntries(counted);
                } catch (const std::exception &error) {
                    lastFailure = failureText(error);
                }
            }
            // The count follows the deleted files even if removing their entries failed. With four
            // selected and one refused, the message says "3 photos permanently deleted." and the
            // refusal goes only to the debug log.
            deleted = int(counted.size());
            if (!lastFailure.isEmpty())
                PhotoLibraryState::debugLine(QStringLiteral("PHOTO TRASH"),
                                             QStringLiteral("a Duplicate Trash file was kept: %1").arg(lastFailure));
        }
        self->m_selection.clear();
        self->refresh();
        if (self->m_open)
            emit self->message(QStringLiteral("%1 %2 permanently deleted.").arg(deleted).arg(photos(deleted)));
    });
}
