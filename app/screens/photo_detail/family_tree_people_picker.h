#pragma once

#include "models/family_person.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace photo_detail {

// "Link Family Tree People": every tree person with a box to tick, a search over the
// catalog's tree and the count of ticked people. Ticked people stay ticked while a search
// hides them. accept() means "Save Links"; selectedIds() is the answer.
class FamilyTreePeoplePickerDialog : public QDialog {
    Q_OBJECT

public:
    // search answers the people matching a text (every word in a name or place field);
    // it blocks and runs on a worker thread. The catalog's tree search by default.
    using Search = std::function<QList<FamilyPerson>(const QString &text)>;

    FamilyTreePeoplePickerDialog(const QList<FamilyPerson> &people, const QList<qint64> &initiallySelected,
                                 QWidget *parent = nullptr, Search search = {});

    const QList<qint64> &selectedIds() const { return m_selectedIds; }
    const QList<FamilyPerson> &visiblePeople() const { return m_visiblePeople; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QString countLine() const;

    void searchFamilyTree(const QString &text);
    void setTicked(qint64 id, bool ticked);

    // "1 person linked to this photo." / "<n> people linked to this photo." / "Family Tree
    // links cleared."
    static QString linkedMessage(int count);

private:
    void refresh();

    QList<FamilyPerson> m_people;
    QList<qint64> m_selectedIds;
    QList<FamilyPerson> m_visiblePeople;
    int m_searchCounter = 0;
    Search m_searchPeople;
    QLineEdit *m_search;
    QLabel *m_count;
    QLabel *m_empty;
    QListWidget *m_list;
};

} // namespace photo_detail
