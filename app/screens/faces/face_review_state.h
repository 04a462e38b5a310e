#pragma once

#include "models/detected_face_record.h"
#include "services/face_analysis_steps.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The state of the face review: the unconfirmed faces of a scan grouped by similarity,
// one group on show, the best-matching confirmed person as a suggestion, taking single
// faces out of a group, and confirming a group under one name (which also adds the name
// to the people list of each of its photos). Nothing is written except by a confirmation.
// UI thread; the catalog work runs on a worker thread.
class FaceReviewState : public QObject {
    Q_OBJECT

public:
    static constexpr double kSuggestionThreshold = 0.65;
    static constexpr int kMaxNameOptions = 8;

    struct KnownMatch {
        QString name;
        double similarity = 0;
    };

    FaceReviewState(const QList<DetectedFaceRecord> &faces, FaceAnalysisSteps steps, QObject *parent = nullptr);

    // Loads the confirmed faces that suggestions are made from.
    void loadKnownFaces();

    const QList<QList<DetectedFaceRecord>> &groups() const { return m_groups; }
    int groupIndex() const { return m_groupIndex; }
    QList<DetectedFaceRecord> currentGroup() const;
    bool loadingKnownFaces() const { return m_loadingKnownFaces; }
    bool saving() const { return m_saving; }
    const QList<DetectedFaceRecord> &knownFaces() const { return m_knownFaces; }

    // The person of the single most similar pair of faces, when at least 0.65.
    std::optional<KnownMatch> currentSuggestion() const;
    // "No confident match to a known person." shows once known faces are loaded and exist.
    bool showsNoMatchLine() const;
    // The names of the confirmed faces, trimmed, once each, sorted ignoring case.
    QStringList knownNames() const;
    // Names beginning with the typed text, then names containing it, at most 8.
    static QStringList nameOptions(const QStringList &knownNames, const QString &typed);

    QString title() const;
    QString headerText() const;
    static QString suggestionSubtitle(double similarity);

    void showPrevious();
    void showNext();
    // Takes the face out of the current group (of at least 2) into a group of its own.
    void removeFace(int indexInGroup);
    // Confirms the current group under the trimmed name; nothing for a blank name.
    void confirmCurrentGroup(const QString &name);

signals:
    void changed();
    void confirmFailed(const QString &message);

private:
    FaceAnalysisSteps m_steps;
    QList<QList<DetectedFaceRecord>> m_groups;
    QList<DetectedFaceRecord> m_knownFaces;
    int m_groupIndex = 0;
    bool m_saving = false;
    bool m_loadingKnownFaces = true;
};
