#pragma once

#include "screens/people/known_people_state.h"

#include <QDialog>
#include <QPointer>

class FlowGrid;
class KnownPeopleScreen;
class PersonMatchQueueState;
class QLabel;
class QPushButton;
class QStackedWidget;

// "Possible Matches for <name>": the unconfirmed faces at 64% and up, best first; each card
// confirms its face as the person and leaves the list.
class PossibleMatchesDialog : public QDialog {
    Q_OBJECT

public:
    PossibleMatchesDialog(KnownPeopleScreen *screen, const QString &name, const QList<PersonMatchCandidate> &candidates,
                          QWidget *parent = nullptr);
    bool confirmedAny() const { return m_changed; }

private:
    void rebuild();

    QPointer<KnownPeopleScreen> m_screen;
    QString m_name;
    QList<PersonMatchCandidate> m_candidates;
    bool m_changed = false;
    QLabel *m_subtitle = nullptr;
    QStackedWidget *m_body = nullptr;
    FlowGrid *m_grid = nullptr;
};

// The likely or possible match queue of one person, coloured by its mode.
class RecommendationQueueDialog : public QDialog {
    Q_OBJECT

public:
    explicit RecommendationQueueDialog(PersonMatchQueueState *queue, QWidget *parent = nullptr);

private:
    void rebuild();

    QPointer<PersonMatchQueueState> m_queue;
    QLabel *m_subtitle = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_reject = nullptr;
    QPushButton *m_confirm = nullptr;
    QStackedWidget *m_body = nullptr;
    FlowGrid *m_grid = nullptr;
};

// "72.3% similarity".
QString similarityText(double similarity);
