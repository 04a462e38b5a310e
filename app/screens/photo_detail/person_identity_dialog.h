#pragma once

#include "models/detected_face_record.h"
#include "screens/photo_detail/person_identity.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SqlExecutor;

// The shared picker that says who a face or a photo person is ("Who is this?"): the user
// types a name and chooses a matching alias, tree person or existing photo name, keeps
// the text as a new photo-only person, or declares it an alias of a tree person.
class PersonIdentityPicker {
public:
    using Done = std::function<void(std::optional<PersonIdentitySelection>)>;

    // Loads the aliases and the tree people on a worker thread, then opens the dialog over
    // context and calls done with the choice (nullopt when cancelled). Nothing is shown and
    // done is not called when context is gone before the dialog opens; a failed load shows
    // its error in the message bar and gives nullopt.
    static void show(QWidget *context, const QStringList &knownPhotoNames,
                     const std::optional<DetectedFaceRecord> &face, const PersonIdentityOptions &options, Done done);
    // Records a choice for one face (blocks on the catalog; see person_identity::applyToFace).
    static void applyToFace(SqlExecutor &db, const DetectedFaceRecord &face, const PersonIdentitySelection &selection);
};

// The identity dialog itself, over candidates loaded beforehand.
class PersonIdentityDialog : public QDialog {
    Q_OBJECT

public:
    PersonIdentityDialog(PersonIdentityCandidates candidates, const std::optional<DetectedFaceRecord> &face,
                         QWidget *parent = nullptr);

    const std::optional<PersonIdentitySelection> &selection() const { return m_selection; }
    QLineEdit *nameField() const { return m_field; }
    const PersonIdentityCandidates &candidates() const { return m_candidates; }
    // The titles of the rows shown now, in order (section titles included).
    QStringList shownRowTitles() const;
    // Runs the row with this title as a click would; false when no such row is shown.
    bool activateRow(const QString &title);

    // The tree person chooser of "Link … to Family Tree…"; tests replace it.
    using TreePersonChooser =
        std::function<std::optional<FamilyPerson>(PersonIdentityDialog *dialog, const QString &typed)>;
    void setTreePersonChooser(TreePersonChooser chooser) { m_chooser = std::move(chooser); }

private:
    void rebuild();
    void finishWith(const PersonIdentitySelection &selection);
    void submitFreeText();
    void linkTypedAliasToTree();
    void addSection(const QString &title);
    void addRow(const QString &title, const QString &subtitle, bool enabled, std::function<void()> run);

    PersonIdentityCandidates m_candidates;
    std::optional<PersonIdentitySelection> m_selection;
    QLineEdit *m_field = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QList<std::pair<QString, std::function<void()>>> m_rows;
    TreePersonChooser m_chooser;
};

// "Who does "<typed text>" mean?": a search over the tree people (at most 100 shown).
class FamilyTreePersonSearchDialog : public QDialog {
    Q_OBJECT

public:
    FamilyTreePersonSearchDialog(const QString &typed, QList<FamilyPerson> initialPeople, QWidget *parent = nullptr);

    const std::optional<FamilyPerson> &chosen() const { return m_chosen; }
    QLineEdit *searchField() const { return m_field; }
    QStringList shownNames() const;
    void showPeople(const QList<FamilyPerson> &people);

private:
    void searchTree(const QString &text);

    QLineEdit *m_field = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QString m_searchText;
    QList<FamilyPerson> m_shown;
    std::optional<FamilyPerson> m_chosen;
};
