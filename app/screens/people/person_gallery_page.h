#pragma once

#include "screens/people/person_gallery_state.h"

#include <QPointer>
#include <QWidget>

class FlowGrid;
class QFrame;
class KnownPeopleScreen;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The photo gallery page of one person: header with stat and match pills, the tree link and
// Review Matches, selection and trash; the filter panel; the grid of photo cards with their
// date and location pills. Keyboard: Ctrl+A, Delete or Backspace, Escape.
class PersonGalleryPage : public QWidget {
    Q_OBJECT

public:
    PersonGalleryPage(KnownPeopleScreen *screen, const QString &name, const QList<DetectedFaceRecord> &faces,
                      QWidget *parent = nullptr);
    ~PersonGalleryPage() override;

    PersonGalleryState &state() { return m_state; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildHeader();
    void rebuildGrid();
    QWidget *photoCard(const CofraPhoto &photo, int index);
    static void styleCard(QFrame *card, bool selected);
    void moveToTrash();

    QPointer<KnownPeopleScreen> m_screen;
    PersonGalleryState m_state;
    QVBoxLayout *m_header = nullptr;
    QLabel *m_shown = nullptr;
    QLineEdit *m_search = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_body = nullptr;
    FlowGrid *m_grid = nullptr;
    QWidget *m_gridHost = nullptr;
    QList<CofraPhoto> m_shownPhotos;
    QSet<QString> m_drawnSelection;
    QList<QFrame *> m_cards;
};
