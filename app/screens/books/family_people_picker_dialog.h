#pragma once

#include "models/family_person.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>

class BookFaceFocus;
class BookPersonListModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// "Choose People": any persons of the family tree, ticked one by one. Every change of the
// search text reads the tree again (every word must occur in a name or place), off the UI
// thread; the newest search wins, so a slow earlier read never replaces a later one. Ticks
// outlive searches. The button gives the ticked ids (an empty set too); closing the dialog
// any other way gives nothing.
class FamilyPeoplePickerDialog : public QDialog {
    Q_OBJECT
public:
    // The read behind the search; by default the catalog's family tree.
    using Search = std::function<QList<FamilyPerson>(const QString &searchText)>;

    explicit FamilyPeoplePickerDialog(QList<qint64> initialSelectedIds, QWidget *parent = nullptr, Search search = {});

    // The ticked ids in the order they were ticked; set when the button closed the dialog.
    std::optional<QList<qint64>> result() const { return m_result; }

    const QList<qint64> &selectedIds() const { return m_selectedIds; }
    bool isLoading() const { return m_loading; }
    void toggle(const FamilyPerson &person, bool selected);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *countLine() const { return m_count; }
    bool showsEmptyText() const;

private:
    void load();
    void showPeople(QList<FamilyPerson> people);
    void refreshSelection();

    Search m_searchPeople;
    QList<qint64> m_selectedIds;
    QSet<qint64> m_selectedSet;
    bool m_loading = true;
    int m_generation = 0;
    std::optional<QList<qint64>> m_result;

    BookFaceFocus *m_faces = nullptr;
    BookPersonListModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_save = nullptr;
};
