#pragma once

#include "models/family_person.h"
#include "screens/photos/person_review_queue_state.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// "Choose from Family Tree" (560 x 460): a search over the tree and one row per person
// (display name, life span); a row closes it with that person. Every change of the search
// asks again, and whichever answer arrives last is shown.
class FamilyTreeChooserDialog final : public QDialog {
    Q_OBJECT
public:
    // Blocks; runs on a worker. The catalog's tree search by default.
    using Search = std::function<QList<FamilyPerson>(const QString &text)>;

    FamilyTreeChooserDialog(const QList<FamilyPerson> &people, Search search, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    const QList<FamilyPerson> &shownPeople() const { return m_people; }
    std::optional<FamilyPerson> chosen() const { return m_chosen; }
    // A row pressed: closes with the person.
    void choose(const FamilyPerson &person);
    void showPeople(const QList<FamilyPerson> &people);

private:
    QList<FamilyPerson> m_people;
    Search m_searchPeople;
    std::optional<FamilyPerson> m_chosen;
    QLineEdit *m_search = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

// "Identify this face" (520 wide): a name typed, a tree person chosen, or a chip of a name
// already used in the library. accept() answers name() and the remembered tree person.
class IdentifyFaceDialog final : public QDialog {
    Q_OBJECT
public:
    IdentifyFaceDialog(const QStringList &offeredNames, FamilyTreeChooserDialog::Search search,
                       QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    QString name() const { return m_result; }
    std::optional<qint64> familyPersonId() const { return m_personId; }
    QString pendingName() const { return m_pending; }
    QStringList chipNames() const;

    // Closes with the text (the pending name when none), trimmed; nothing while blank.
    void submit(const std::optional<QString> &text = std::nullopt);
    // A tree person chosen: the pending name becomes their display name.
    void personChosen(const FamilyPerson &person);
    // Loads the tree and opens the chooser over this dialog.
    void openTreeChooser();
    FamilyTreeChooserDialog *treeChooser() const { return m_chooser; }

private:
    void redraw();

    QStringList m_offered;
    FamilyTreeChooserDialog::Search m_search;
    QString m_pending;
    std::optional<qint64> m_personId;
    QString m_result;
    QLineEdit *m_field = nullptr;
    QLabel *m_chipsHeading = nullptr;
    QWidget *m_chips = nullptr;
    QPointer<FamilyTreeChooserDialog> m_chooser;
};

// "People — Visual Review" (980 x 720): the header with the position, one photo at a time
// (the picture at the left; at the right its name, its People cards with "Remove", its
// unidentified faces to identify and "Open Full Photo Details"), and the bottom bar with
// the name-link review, the navigation, "Not Sure — Next" and "Done — Leave Faces
// Unidentified".
class PersonReviewQueueDialog final : public QDialog {
    Q_OBJECT
public:
    PersonReviewQueueDialog(std::shared_ptr<PersonReviewQueueState> state, QWidget *parent = nullptr,
                            FamilyTreeChooserDialog::Search search = {});

    PersonReviewQueueState &state() { return *m_state; }
    // A press on the windows under the dialog closes it and goes no further (the dialog is
    // then shown without blocking them).
    void setClosesOnOutsidePress(bool closes);
    // A face tile pressed: the identification over this dialog.
    void identify(const DetectedFaceRecord &face);
    IdentifyFaceDialog *identifyDialog() const { return m_identify; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // "Open Full Photo Details" found the photo at this index of the page's index (the
    // dialog has closed).
    void detailsRequested(int index);
    // The name-link button (the dialog has closed).
    void nameLinksRequested();

private:
    void rebuild();
    QWidget *photoPane(const PhotoCatalogMetadata &record, QWidget *parent);
    QWidget *detailsPane(const PhotoCatalogMetadata &record, QWidget *parent);
    QWidget *faceTile(const DetectedFaceRecord &face, QWidget *parent);

    std::shared_ptr<PersonReviewQueueState> m_state;
    FamilyTreeChooserDialog::Search m_search;
    QLabel *m_headerPosition = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_nameLinks = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_position = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_notSure = nullptr;
    QPushButton *m_done = nullptr;
    QPointer<IdentifyFaceDialog> m_identify;
    QString m_imagePath;
    QImage m_image;
    bool m_closesOnOutsidePress = false;
    QPointer<QWidget> m_swallowRelease; // the window whose press closed the dialog
};
