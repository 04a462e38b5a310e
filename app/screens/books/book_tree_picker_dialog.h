#pragma once

#include "books/book_family_walks.h"
#include "screens/books/book_face_focus.h"
#include "screens/common/person_rows.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

// The rows of the tree pickers and the direct picker, drawn as the shared person rows: a
// circular avatar (the profile photo when its file exists, else a person outline), the
// display name in bold and the life span and birth place under it; the chosen row is drawn
// selected with a check mark, or, for the direct picker, every row carries a checkbox.
class BookPersonListModel : public person_rows::Model {
    Q_OBJECT
public:
    enum Role { PersonIdRole = Qt::UserRole + 1, SubtitleRole, PhotoPathRole, MarkedRole };

    explicit BookPersonListModel(QObject *parent = nullptr);
    // The rows shown: persons, each only once drawn (a view over the list).
    void setPeople(QList<FamilyPerson> people);
    const QList<FamilyPerson> &people() const { return m_people; }
    // Which rows carry the mark: the starting person, or the ticked persons.
    void setMarked(QSet<qint64> ids);
    bool isMarked(qint64 id) const { return m_marked.contains(id); }
    // The confirmed faces the avatars' crops keep, each person's own first; the rows redraw
    // whenever they are read.
    void setFaces(const BookFaceFocus *faces);

private:
    QVariant roleData(int row, int role) const;

    QList<FamilyPerson> m_people;
    QSet<qint64> m_marked;
    const BookFaceFocus *m_faces = nullptr;
};

class BookPersonRowDelegate : public person_rows::Delegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    // checkboxes: the direct picker's rows end with a checkbox; otherwise the marked row
    // is drawn selected with a check mark.
    explicit BookPersonRowDelegate(bool checkboxes, QObject *parent = nullptr);
};

// The two pickers that choose a book's people from one starting person: by generations
// (ancestors or descendants, 1 to 5 generations, the starting person being the first) and
// by family branch (ancestors, descendants or both, a depth of 1 to 5 beyond the starting
// person). Both open on their defaults (no starting person, ancestors, 3) and give their
// choice when the filled button is pressed; any other way of closing gives nothing.
class BookTreePickerDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Generations, Branch };
    struct Choice {
        qint64 personId = 0;
        int direction = 0; // a BookGenerationDirection or a BookBranchDirection
        int generations = 3;
    };

    BookTreePickerDialog(Kind kind, QList<FamilyPerson> people, QWidget *parent = nullptr);

    std::optional<Choice> choice() const { return m_choice; }

    // For tests and the screen's own use.
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QPushButton *useButton() const { return m_use; }
    QSlider *slider() const { return m_slider; }
    void choosePerson(qint64 personId);
    void chooseDirection(int direction);
    QString explanation() const;
    QString emptyText() const;
    bool showsEmptyText() const;

private:
    void refilter();
    void refreshSettings();

    Kind m_kind;
    BookTreePickerIndex m_index;
    BookFaceFocus *m_faces = nullptr;
    BookPersonListModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_startStack = nullptr;
    QLabel *m_startName = nullptr;
    QList<QWidget *> m_directionRows;
    QList<QLabel *> m_directionMarks;
    QLabel *m_count = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_explanation = nullptr;
    QPushButton *m_use = nullptr;

    std::optional<qint64> m_selectedPersonId;
    int m_direction = 0;
    int m_generations = 3;
    std::optional<Choice> m_choice;
};
