#pragma once

#include "models/family_person.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class FamilyConnectionsState;
class FlowLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The family connections card of a record editor: the heading, "Choose People" or
// "Manage", the explanation and one chip per connected person. A chip opens the person's
// page and reloads the links when it closes.
class FamilyConnectionsSection : public QWidget {
    Q_OBJECT
public:
    explicit FamilyConnectionsSection(FamilyConnectionsState *state, QWidget *parent = nullptr);

    // Builds the person page for a tree person; it is opened as a route. Until the person
    // page exists nothing is set and a chip says so in the message bar.
    using PersonPageFactory = std::function<QWidget *(const FamilyPerson &person)>;
    static void setPersonPageFactory(PersonPageFactory factory);
    static QString personPageMissingText() { return QStringLiteral("The person page is not built yet."); }

    // Runs the chooser (or says the tree is empty).
    void choosePeople();
    void openPerson(const FamilyPerson &person);

    // The chooser answers through this in tests in place of the modal dialog.
    using ChooserRunner = std::function<void(class FamilyPeopleChooser *dialog)>;
    static void setChooserRunnerForTesting(ChooserRunner runner);

private:
    void render();

    FamilyConnectionsState *m_state;
    QPushButton *m_choose;
    QWidget *m_chips;
    FlowLayout *m_chipLayout;
};

// The chooser dialog, 700 by 650: a search, the matching tree people as check rows, the
// count of chosen people, "Cancel" and "Use People".
class FamilyPeopleChooser : public QDialog {
    Q_OBJECT
public:
    FamilyPeopleChooser(const QList<FamilyPerson> &people, const QList<qint64> &selection, QWidget *parent = nullptr);

    const QList<qint64> &workingSelection() const { return m_working; }
    void setSearch(const QString &text);
    void setChecked(qint64 id, bool checked);
    QString countText() const;
    // The names of the listed rows.
    QStringList listedNames() const;

private:
    void renderList();

    QList<FamilyPerson> m_people;
    QList<qint64> m_working;
    QLineEdit *m_search;
    QVBoxLayout *m_list;
    QLabel *m_count;
};
