#pragma once

#include "screens/people/known_people_state.h"

#include <QObject>
#include <QPointer>
#include <QSet>

// The recommendation queue of one person: the unconfirmed faces (rejections left out) in
// the likely band (0.78 and up) or the possible band (0.64 to below 0.78) against the
// person's confirmed faces, best first; confirm or reject one or the selected ones. Every
// action reloads the People screen and computes the queue anew from the person's faces as
// stored, so newly confirmed faces join the consensus. UI thread; catalog work on workers.
class PersonMatchQueueState : public QObject {
    Q_OBJECT

public:
    PersonMatchQueueState(KnownPeopleState *people, bool likely, const QString &name,
                          const QList<DetectedFaceRecord> &faces, QObject *parent = nullptr);

    // The queue's candidates from the unconfirmed faces (pure).
    static QList<PersonMatchCandidate> queueCandidates(const QList<DetectedFaceRecord> &unconfirmed,
                                                       const QSet<qint64> &rejected,
                                                       const QList<DetectedFaceRecord> &references, bool likely);

    bool likely() const { return m_likely; }
    const QString &name() const { return m_name; }
    const QList<PersonMatchCandidate> &candidates() const { return m_candidates; }
    const QSet<qint64> &selection() const { return m_selection; }
    bool hasChanged() const { return m_changed; }
    bool ready() const { return m_ready; }

    // The first computation; emptyAtStart() when nothing is queued (the queue then ends
    // with "No likely matches remain for <name>." or its possible form).
    void start();
    QString modeWord() const { return m_likely ? QStringLiteral("likely") : QStringLiteral("possible"); }
    QString subtitle() const;

    void selectAll();
    void clearSelection();
    void toggle(const DetectedFaceRecord &face);
    void confirmOne(const PersonMatchCandidate &candidate);
    void rejectOne(const PersonMatchCandidate &candidate);
    void confirmSelected();
    void rejectSelected();
    void refreshQueue();

signals:
    void changed();
    void emptyAtStart(const QString &message);

private:
    void refreshCandidates(const QList<DetectedFaceRecord> &faces, std::function<void()> then);
    void afterAction();

    QPointer<KnownPeopleState> m_people;
    bool m_likely;
    QString m_name;
    QList<DetectedFaceRecord> m_faces;
    QList<PersonMatchCandidate> m_candidates;
    QSet<qint64> m_selection;
    bool m_changed = false;
    bool m_ready = false;
};
