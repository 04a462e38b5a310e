#pragma once

#include "screens/common/page_icons.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLayout;

// The head of the books' larger dialogs: the icon in gold, the dialog's window title, a
// line under it, and a close button ("Close") that rejects the dialog. The dialog's own
// style: the canvas colour behind it.
QLayout *bookDialogHead(QDialog *dialog, PageIcon icon, int iconSize, const QString &line,
                        const QString &closeObjectName);

// A simple dialog of entries, each a title with an optional line of explanation: choosing
// one closes the dialog with its index; closing it otherwise chooses nothing. "Book &
// chapter structure" and the photo-group questions of the workspace.
class BookChoiceDialog : public QDialog {
    Q_OBJECT

public:
    struct Entry {
        QString title;
        QString explanation; // empty: a title alone
        QString objectName;
    };
    BookChoiceDialog(const QString &title, const QList<Entry> &entries, QWidget *parent = nullptr);

    const std::optional<int> &chosen() const { return m_chosen; }
    void choose(int index);

    // "Book & chapter structure": chapter from a group, chapter cover, back cover.
    static QList<Entry> structureEntries();

private:
    std::optional<int> m_chosen;
};
