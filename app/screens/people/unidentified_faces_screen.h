#pragma once

#include "screens/people/people_handoffs.h"
#include "screens/people/unidentified_faces_state.h"
#include "screens/people/unknown_faces_state.h"

#include <QPointer>
#include <QWidget>

class FlowGrid;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// The "Faces to Identify" tab: the faces waiting for a name with their suggestions, the
// filter panel, batch confirmation and paging.
class UnidentifiedFacesBody : public QWidget {
    Q_OBJECT

public:
    explicit UnidentifiedFacesBody(PeopleHandoffs handoffs, QWidget *parent = nullptr);

    UnidentifiedFacesState &state() { return m_state; }
    void identifyFace(const DetectedFaceRecord &face);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildPanel();
    void rebuildGrid();
    QWidget *faceCard(const DetectedFaceRecord &face, int index);

    PeopleHandoffs m_handoffs;
    UnidentifiedFacesState m_state;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_computing = nullptr;
    QWidget *m_panel = nullptr;
    QGridLayout *m_panelLayout = nullptr;
    QWidget *m_batchBar = nullptr;
    QLabel *m_batchCount = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_cancelBatch = nullptr;
    QPushButton *m_confirmBatch = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_pagesRow = nullptr;
    QLabel *m_pagesLine = nullptr;
    QPushButton *m_loadMore = nullptr;
    FlowGrid *m_grid = nullptr;
    QComboBox *m_view = nullptr;
    QComboBox *m_confidence = nullptr;
    QComboBox *m_person = nullptr;
    QComboBox *m_safety = nullptr;
    QPushButton *m_batchButton = nullptr;
    QWidget *m_title = nullptr;
    bool m_wide = false;
};

// The "Never Identifiable" tab.
class UnknownFacesBody : public QWidget {
    Q_OBJECT

public:
    explicit UnknownFacesBody(PeopleHandoffs handoffs, QWidget *parent = nullptr);
    UnknownFacesState &state() { return m_state; }

private:
    void refresh();

    PeopleHandoffs m_handoffs;
    UnknownFacesState m_state;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_header = nullptr;
    FlowGrid *m_grid = nullptr;
};

// The Identify Faces page: an app bar titled "Identify Faces" with the two tabs; each tab's
// view is made when it is shown and dropped when the other is, so coming back reads anew.
class UnidentifiedFacesScreen : public QWidget {
    Q_OBJECT

public:
    explicit UnidentifiedFacesScreen(PeopleHandoffs handoffs = PeopleHandoffs::installed(), QWidget *parent = nullptr);

    void showTab(int index);
    int currentTab() const;
    UnidentifiedFacesBody *facesBody() const;
    UnknownFacesBody *unknownBody() const;

private:
    PeopleHandoffs m_handoffs;
    QTabBar *m_tabs = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPointer<QWidget> m_current;
};

// Opens a face's source photo in the single-photo screen, or says it is missing.
void openFaceSourcePhotoDetails(QWidget *context, const DetectedFaceRecord &face, const PeopleHandoffs &handoffs);
