#pragma once

#include "trash/photo_trash_store.h"

#include <QObject>
#include <QSet>

class PhotoTrashMoves;

// The state of the Photo Trash and the Duplicate Trash dialogs: the entries as the trash
// lists them, the selection of trash paths, the texts of the header and the toolbar, and
// the restores and permanent deletions, one at a time or of the selection. Made anew at
// every opening; the widget draws it and redraws on changed().
//
// Photo Trash restores are followed by a rescan of the library (once for a selection);
// Duplicate Trash restores by a fresh read of the index, whose rows were kept. A failure
// while moving or deleting a file ends a selection at that entry: the entries before it
// keep their new state, the selection stays and the message names the failure.
class PhotoTrashDialogState final : public QObject {
    Q_OBJECT
public:
    PhotoTrashDialogState(PhotoTrashMoves &moves, PhotoTrashStore::Kind kind);

    PhotoTrashStore::Kind kind() const { return m_kind; }
    bool isPhotoTrash() const { return m_kind == PhotoTrashStore::Kind::Photo; }
    const PhotoTrashEntries &entries() const { return m_entries; }
    const QSet<QString> &selection() const { return m_selection; }
    bool isSelected(const QString &trashPath) const { return m_selection.contains(trashPath); }
    bool allSelected() const;

    QString title() const;
    QString subtitle() const;
    QString selectAllLabel() const;
    QString restoreLabel() const;
    QString deleteLabel() const;
    QString emptyText() const;
    static QString originalText(const PhotoTrashEntry &entry);

    void toggle(const QString &trashPath);
    // The header check box and the Select All / Clear All button.
    void toggleAll();

    void refresh();
    void restoreOne(const PhotoTrashEntry &entry);
    void deleteOne(const PhotoTrashEntry &entry);
    void restoreSelected();
    void deleteSelected();

    void close() { m_open = false; }
    bool isOpen() const { return m_open; }

signals:
    void changed();
    void message(const QString &text);

private:
    PhotoTrashEntries selectedEntries() const;
    PhotoTrashStore store() const { return PhotoTrashStore(m_kind); }
    QString libraryRoot() const;
    void afterDuplicateRestore();
    void rescanLibrary();

    PhotoTrashMoves &m_moves;
    PhotoTrashStore::Kind m_kind;
    PhotoTrashEntries m_entries;
    QSet<QString> m_selection;
    bool m_open = true;
};
