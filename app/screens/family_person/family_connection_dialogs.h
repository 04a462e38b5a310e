#pragma once

#include "screens/family_person/family_person_state.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace person_choice_list {
class Model;
class View;
} // namespace person_choice_list

// The dialogs behind the "Their Keldmark Veyra" card: all photos, a story, a sports card,
// a person group, the document and keepsake link dialogs, the Known Person chooser and the
// photo identity summary.
namespace family_connection_dialogs {

// "<name> — Photos": every photo of the person; a tap calls openPhoto with its position.
QDialog *allPhotos(const FamilyPersonState &state, std::function<void(int)> openPhoto, QWidget *parent);
QDialog *story(const QuenmoorStory &story, QWidget *parent);
// openSportsCards runs after the dialog closed through "Open Sports Cards".
QDialog *sportsCard(const SportsCard &card, bool imageExists, std::function<void()> openSportsCards, QWidget *parent);
QDialog *personGroup(const QString &name, const QStringList &people, const QStringList &photos, QWidget *parent);
// "Photo Identity": the photo names; manageLink runs after the dialog closed through "Manage Link".
QDialog *photoIdentity(const FamilyPersonState &state, std::function<void()> manageLink, QWidget *parent);

} // namespace family_connection_dialogs

// "<name> — Documents": the linked documents with their menus, "Add Files" and the empty
// state; its list follows the stored links after each change.
class LinkedDocumentsDialog : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> addFiles; // then refresh()
        std::function<void(const QString &path)> open;
        std::function<void(const QString &path)> remove; // then refresh()
    };
    LinkedDocumentsDialog(const FamilyPersonState &state, Actions actions, QWidget *parent = nullptr);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Takes the page's loaded documents again.
    void refresh();
    const QStringList &paths() const { return m_paths; }

private:
    const FamilyPersonState &m_state;
    Actions m_actions;
    QStringList m_paths;
    QVBoxLayout *m_list = nullptr;
};

// "Connect Keldmarks & Collection Items": every collection item with a box, a search that
// hides without clearing, "<n> selected", "Cancel" and "Save Connections".
class KeepsakeLinksDialog : public QDialog {
    Q_OBJECT
public:
    KeepsakeLinksDialog(QList<PersonCollectionLink> links, QSet<qint64> selected, QWidget *parent = nullptr);
    const QSet<qint64> &selected() const { return m_selected; }
    void setSearchText(const QString &text);
    void setChecked(qint64 id, bool checked);
    QStringList shownTitles() const;
    QString selectedText() const;
    QLineEdit *searchField() const { return m_search; }

private:
    void rebuild();

    QList<PersonCollectionLink> m_links;
    QSet<qint64> m_selected;
    QString m_searchText;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_list = nullptr;
    class QLabel *m_count = nullptr;
};

// "Link Known Person": the names of confirmed faces with their link; a name tied to
// another tree person is a locked row that cannot be chosen. The names are a list view
// over a model (rows painted only in view), filtered on their lower-cased forms made once.
class KnownPersonDialog : public QDialog {
    Q_OBJECT
public:
    explicit KnownPersonDialog(QList<family_person_connections::KnownPersonRow> rows, QWidget *parent = nullptr);
    const std::optional<QString> &chosen() const { return m_chosen; }
    void setSearchText(const QString &text);
    // Chooses the name when its row is enabled; false for a locked or unknown name.
    bool choose(const QString &name);
    QList<family_person_connections::KnownPersonRow> shownRows() const;
    QLineEdit *searchField() const { return m_search; }
    person_choice_list::View *listView() const { return m_view; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void rebuild();

    QList<family_person_connections::KnownPersonRow> m_rows;
    // Each name lower-cased as UTF-8, made once.
    std::vector<std::string> m_keys;
    // The positions in m_rows that match the search text.
    QList<int> m_shown;
    QString m_searchText;
    std::optional<QString> m_chosen;
    QLineEdit *m_search = nullptr;
    class QStackedLayout *m_body = nullptr;
    QLabel *m_empty = nullptr;
    person_choice_list::Model *m_model = nullptr;
    person_choice_list::View *m_view = nullptr;
};
