#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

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
