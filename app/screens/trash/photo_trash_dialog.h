#pragma once

#include "trash/photo_trash_moves.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class PhotoTrashDialogState;

// The Photo Trash and the Duplicate Trash dialog (860 x 680): a header with the count or
// the selection, a toolbar (select all, restore and delete the selection), the list of
// trashed photos with their thumbnails and original places, and, for the Duplicate Trash,
// a footer with "Done". Draws its state and redraws on every change.
class PhotoTrashDialog final : public QDialog {
    Q_OBJECT
public:
    PhotoTrashDialog(std::shared_ptr<PhotoTrashDialogState> state, QWidget *parent = nullptr);

    PhotoTrashDialogState &state() { return *m_state; }

private:
    void rebuild();
    QWidget *entryRow(const PhotoTrashEntry &entry, QWidget *parent);

    std::shared_ptr<PhotoTrashDialogState> m_state;
    QLabel *m_subtitle = nullptr;
    QCheckBox *m_all = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_delete = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QHash<QString, QPixmap> m_thumbnails;
};

// The page's questions and trash dialogs, shown over the page.
class PhotoTrashDialogPrompts final : public PhotoTrashPrompts {
public:
    explicit PhotoTrashDialogPrompts(QWidget *page) : m_page(page) {}
    void confirm(const Question &question, std::function<void(bool)> answer) override;
    void showTrashDialog(std::shared_ptr<PhotoTrashDialogState> dialog, std::function<void()> closed) override;

private:
    QPointer<QWidget> m_page;
};
