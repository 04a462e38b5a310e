#pragma once

#include "trash/video_trash.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The Video Trash: one row per file in the trash with Restore and Delete Permanently.
// Works on its own copy of the entries; the callbacks answer true on success.
class VideoTrashDialog : public QDialog {
    Q_OBJECT
public:
    using Operation = std::function<void(const video_trash::Entry &entry, std::function<void(bool)> done)>;
    VideoTrashDialog(std::vector<video_trash::Entry> entries, Operation onRestore, Operation onDelete,
                     QWidget *parent = nullptr);

    int entryCount() const { return int(m_entries.size()); }
    bool isBusy() const { return m_busy; }
    QString countText() const;
    // Acts on the entry at index (the buttons call these; tests too).
    void restore(int index);
    void deletePermanently(int index, bool confirmed);

signals:
    void message(const QString &text);

private:
    void rebuild();
    void setBusy(bool busy);

    std::vector<video_trash::Entry> m_entries;
    Operation m_onRestore;
    Operation m_onDelete;
    bool m_busy = false;
    QLabel *m_count;
    QVBoxLayout *m_list;
    QPushButton *m_close;
};
