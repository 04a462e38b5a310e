#pragma once

#include "screens/common/page_icons.h"
#include "screens/people/known_people_state.h"
#include "screens/people/people_handoffs.h"
#include "screens/people/person_gallery_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class FlowGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The People screen: the people named on photos as cards beside four overview figures that
// double as filters, with search and sort; from a card the person's photo gallery, the tree
// link, merge and rename. Shown inside the photo library (embedded, no app bar) or as a
// page of its own with the People Tools, health and refresh actions.
class KnownPeopleScreen : public QWidget {
    Q_OBJECT

public:
    // The photo library's operations the screen is given.
    struct Operations {
        // The whole-library face scan; done once its screen has closed.
        std::function<void(std::function<void()> done)> onScanLibraryForFaces;
        // The people cleanup; done once it is finished or cancelled.
        std::function<void(std::function<void()> done)> onPeopleCleanup;
        std::function<void()> onFaceRecognitionHealth;
        PersonGalleryState::MovePhotosToTrash onMovePhotosToTrash;
    };

    KnownPeopleScreen(Operations operations, bool embedded, PeopleHandoffs handoffs = PeopleHandoffs::installed(),
                      QWidget *parent = nullptr);

    KnownPeopleState &state() { return m_state; }
    const Operations &operations() const { return m_operations; }
    const PeopleHandoffs &handoffs() const { return m_handoffs; }

    // The pages and dialogs the screen opens.
    void showPersonPhotos(const QString &name, const QList<DetectedFaceRecord> &faces);
    void openUnidentifiedFaces();
    void linkPersonToFamilyTree(const QString &name);
    void renamePerson(const QString &name);
    void mergePerson(const QString &name);
    // onChanged runs when the link was removed or set.
    void manageFamilyTreeLink(const QString &name, std::function<void()> onChanged);
    void pickFamilyTreePerson(const QString &title, std::function<void(FamilyPerson)> onPicked);
    void openFullPhoto(QWidget *context, const QString &personName, const QList<CofraPhoto> &photos, int index);
    void editPersonPhotoField(const CofraPhoto &photo, bool isDate, std::function<void()> onSaved);
    void clearPersonPhotoField(const CofraPhoto &photo, bool isDate, std::function<void()> onChanged);
    // onConfirmed runs when at least one face was confirmed.
    void showPossibleMatches(const QString &name, const QList<DetectedFaceRecord> &faces,
                             std::function<void()> onConfirmed);
    void showPersonRecommendationQueue(bool likely, const QString &name, const QList<DetectedFaceRecord> &faces);

    // Pushes a page on the window's routes (or shows it as a window of its own without).
    void pushPage(QWidget *page, std::function<void()> onClosed = {});

private:
    void refresh();
    void rebuildOverview();
    QWidget *personCard(const PersonEntry &entry);
    QWidget *overviewStat(PageIcon icon, const QString &label, int value, const QString &description,
                          std::function<void()> onTap, const QString &actionLabel, bool selected);

    Operations m_operations;
    bool m_embedded;
    PeopleHandoffs m_handoffs;
    KnownPeopleState m_state;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_emptyLine = nullptr;
    QWidget *m_reviewButton = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_sort = nullptr;
    QVBoxLayout *m_stats = nullptr;
    FlowGrid *m_grid = nullptr;
    QToolButton *m_refresh = nullptr;
};
