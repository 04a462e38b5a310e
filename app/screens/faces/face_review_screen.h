#pragma once

#include "screens/faces/face_review_state.h"

#include <QWidget>

#include <functional>

class FaceNameDialog;
class FlowGrid;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QuenmoorAppBar;

// The Face Review page: one group of similar unconfirmed faces at a time, with the
// suggested person, the "Not this person" buttons and the naming of the group.
class FaceReviewScreen : public QWidget {
    Q_OBJECT
public:
    FaceReviewScreen(const QList<DetectedFaceRecord> &faces, FaceAnalysisSteps steps, QWidget *parent = nullptr);

    FaceReviewState &state() { return m_state; }
    QPushButton *nameButton() const { return m_name; }
    QPushButton *confirmSuggestionButton() const { return m_confirmSuggestion; }
    QString title() const;

    // Tests: runs the naming dialog through this function instead of exec().
    void setDialogRunnerForTesting(std::function<int(FaceNameDialog &)> runner) { m_runDialog = std::move(runner); }

signals:
    void closed();

private:
    void refresh();
    void nameCurrentGroup();
    QWidget *faceTile(const DetectedFaceRecord &face, int index, bool removable);

    FaceReviewState m_state;
    QuenmoorAppBar *m_bar = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_header = nullptr;
    QPushButton *m_name = nullptr;
    QWidget *m_suggestionCard = nullptr;
    QLabel *m_suggestionTitle = nullptr;
    QLabel *m_suggestionSubtitle = nullptr;
    QPushButton *m_confirmSuggestion = nullptr;
    QLabel *m_noMatch = nullptr;
    FlowGrid *m_grid = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    std::function<int(FaceNameDialog &)> m_runDialog;
};
