#pragma once

#include "models/detected_face_record.h"
#include "screens/people/face_suggestion_scoring.h"
#include "screens/people/people_identity.h"
#include "screens/people/people_timing.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The "Faces to Identify" tab of the Identify Faces screen: the unconfirmed faces read in
// keyset pages of 250 by id, the view, confidence and person filters with their order,
// the recognition suggestions (vectors decoded and faces scored in worker batches of 96,
// each run told apart by its generation), naming one face, marking one never identifiable,
// and batch confirmation under the suggestions.
//
// UI thread. Workers receive copies and hand back new values; results land only while this
// object lives, and a suggestion run whose generation is no longer current is dropped.
class UnidentifiedFacesState : public QObject {
    Q_OBJECT

public:
    static constexpr int kPageSize = 250;
    static constexpr int kRecognitionDelayMs = 900;
    static constexpr int kFirstBatchDelayMs = 250;
    static constexpr int kBetweenBatchesMs = 40;
    static constexpr int kLargeBatch = 100;

    enum class View { All, Suggested, Review };
    enum class Confidence { All, Likely, Possible };

    // Stores one confirmation (on a worker thread): the name, the face and the choice.
    using PersistIdentity =
        std::function<void(const QString &name, const DetectedFaceRecord &face, const PersonIdentityChoice &choice)>;
    // Marks a face never identifiable (on a worker thread).
    using MarkUnknown = std::function<void(qint64 faceId)>;

    explicit UnidentifiedFacesState(QObject *parent = nullptr);

    void load();
    void loadRemainingFacePages();

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<DetectedFaceRecord> &faces() const { return m_faces; }
    const QSet<qint64> &confirmedFaceIds() const { return m_confirmedFaceIds; }
    const QList<DetectedFaceRecord> &confirmedFaces() const { return m_confirmedFaces; }
    const QHash<qint64, face_suggestions::Vector> &embeddingsById() const { return m_embeddingsById; }
    const face_suggestions::References &referencesByPerson() const { return m_referencesByPerson; }
    const QHash<qint64, face_suggestions::Decision> &suggestions() const { return m_suggestions; }
    std::optional<face_suggestions::Decision> suggestionFor(const DetectedFaceRecord &face) const;
    bool computingSuggestions() const { return m_computingSuggestions; }
    int recommendationGeneration() const { return m_recommendationGeneration; }
    bool hasMorePages() const { return m_hasMorePages; }
    bool loadingMorePages() const { return m_loadingMorePages; }
    int pagesLoaded() const { return m_pagesLoaded; }
    qint64 lastPageMilliseconds() const { return m_lastPageMilliseconds; }
    bool busy() const { return m_busy; }

    View viewFilter() const { return m_viewFilter; }
    Confidence confidenceFilter() const { return m_confidenceFilter; }
    const std::optional<QString> &personFilter() const { return m_personFilter; }
    void setViewFilter(View view);
    void setConfidenceFilter(Confidence confidence);
    void setPersonFilter(const std::optional<QString> &person);

    // The faces the grid shows, filtered and ordered.
    QList<DetectedFaceRecord> shownFaces() const;
    // Suggested persons over all loaded, unconfirmed faces, by name ignoring case.
    QList<std::pair<QString, int>> personCounts() const;
    // The line shown when no face passes the filters.
    QString recognitionStatusLine() const;
    QString pagesLine() const;

    // Suggestions.
    void loadRecognitionData();
    void scheduleRecommendationIndex();
    // The suggestion for one face from the vectors as they are now.
    std::optional<face_suggestions::Decision> liveDecision(const DetectedFaceRecord &face) const;
    QStringList knownNames() const;

    // Naming (the identity dialog's answer) and never identifiable.
    void identifyFace(const DetectedFaceRecord &face, const PersonIdentityChoice &choice);
    void markUnknown(const DetectedFaceRecord &face);

    // Batch mode.
    bool batchMode() const { return m_batchMode; }
    bool confirmingBatch() const { return m_confirmingBatch; }
    const QSet<qint64> &selectedFaceIds() const { return m_selectedFaceIds; }
    bool batchIncludesPossible() const { return m_batchIncludesPossible; }
    bool isEligible(const DetectedFaceRecord &face) const;
    void startBatchMode(const QList<DetectedFaceRecord> &shown);
    void exitBatchMode();
    void setBatchIncludesPossible(bool includesPossible);
    void selectAllEligible(const QList<DetectedFaceRecord> &shown);
    void clearSelection();
    void setSelected(qint64 faceId, bool selected);
    // The faces a confirmation would save, with their suggestions, in shown order.
    QList<std::pair<DetectedFaceRecord, face_suggestions::Decision>> batchPairs(
        const QList<DetectedFaceRecord> &shown) const;
    // Saves the pairs; with more than 100 asks askLarge(n) first and stops on false.
    void confirmBatch(const QList<DetectedFaceRecord> &shown, const std::function<bool(int count)> &askLarge);
    static QString batchMessage(int saved, int failed);

    // Timing lines of the grid's thumbnails (the first 16 positions).
    void noteThumbnailFrame(int index, bool synchronous);

    void setDelayForTesting(PeopleDelay delay) { m_delay = std::move(delay); }
    void setPersistForTesting(PersistIdentity persist) { m_persist = std::move(persist); }
    void setMarkUnknownForTesting(MarkUnknown mark) { m_markUnknownFn = std::move(mark); }

signals:
    void changed();
    void message(const QString &text, int milliseconds);
    // A suggestion run finished (its last batch stored) or failed.
    void suggestionsFinished();

private:
    void appendPage(QList<DetectedFaceRecord> page);
    void processBatches(int generation, std::shared_ptr<const face_suggestions::ScoringRun> run,
                        QList<std::pair<qint64, face_suggestions::Vector>> candidates, qsizetype start,
                        QElapsedTimer stopwatch);
    void addReference(const QString &name, const DetectedFaceRecord &face);
    static DetectedFaceRecord asConfirmed(const DetectedFaceRecord &face, const QString &name);
    void clearBatch();
    // Once the opening view's suggestions are known: none at all opens on "All faces".
    void settleOpeningView();

    bool m_loading = true;
    std::optional<QString> m_error;
    QList<DetectedFaceRecord> m_faces;
    QSet<qint64> m_confirmedFaceIds;
    QList<DetectedFaceRecord> m_confirmedFaces;
    QHash<qint64, face_suggestions::Vector> m_embeddingsById;
    face_suggestions::References m_referencesByPerson;
    QHash<qint64, face_suggestions::Decision> m_suggestions;
    bool m_computingSuggestions = false;
    int m_recommendationGeneration = 0;
    View m_viewFilter = View::Suggested;
    // The view is still the one the tab opened with (no choice made, no run settled).
    bool m_openingView = true;
    bool m_recognitionRead = false;
    Confidence m_confidenceFilter = Confidence::All;
    std::optional<QString> m_personFilter;
    bool m_busy = false;
    bool m_batchMode = false;
    bool m_confirmingBatch = false;
    QSet<qint64> m_selectedFaceIds;
    bool m_batchIncludesPossible = false;
    bool m_hasMorePages = true;
    bool m_loadingMorePages = false;
    int m_pagesLoaded = 1;
    qint64 m_lastPageMilliseconds = 0;
    QElapsedTimer m_screenStopwatch;
    bool m_firstGridFrameLogged = false;
    QSet<int> m_loggedThumbnailIndexes;
    int m_loggedThumbnailCount = 0;
    PeopleDelay m_delay = realPeopleDelay();
    PersistIdentity m_persist;
    MarkUnknown m_markUnknownFn;
};
