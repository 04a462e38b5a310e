#pragma once

#include "duplicates/photo_exact_review_state.h"
#include "duplicates/photo_possible_review_rules.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The state of the possible-duplicate review: the pairs of the scan (fixed), the pairs
// acted on in this dialog (hidden), the filter, the bulk selection (photo keys) and the
// bulk removal. The widget draws it and redraws on repaint(); the state lives as long as
// the dialog, so a step that comes back after the dialog was destroyed does nothing, and
// one that comes back after it was closed touches nothing the user sees.
class PossibleDuplicatesDialogState final : public QObject {
    Q_OBJECT
public:
    // Runs next once the event loop has had its turn.
    using Yield = std::function<void(std::function<void()> next)>;
    using FileExists = std::function<bool(const QString &path)>;

    PossibleDuplicatesDialogState(const PossibleDuplicateReview &review, ExactReviewPrompts &prompts);

    const PossibleDuplicateReview &review() const { return m_review; }
    const PhotoCatalogByPath &catalog() const;
    bool changed() const { return m_changed; }
    bool moving() const { return m_moving; }
    bool closed() const { return m_closed; }
    const QString &pairFilter() const { return m_pairFilter; }
    const QSet<QString> &selection() const { return m_selected; }
    // The bulk removal's progress: copies handled so far of the eligible copies.
    int bulkDone() const { return m_bulkDone; }
    int bulkTotal() const { return m_bulkTotal; }

    void setYield(Yield yield) { m_yield = std::move(yield); }
    void setFileExists(FileExists exists) { m_exists = std::move(exists); }

    static QString pairKey(const PossibleDuplicatePair &pair);
    // A stable identity of the pair's row, made on first use.
    int rowKey(const PossibleDuplicatePair &pair);
    QString sourceKind(const CofraPhoto &photo) const;
    bool matchesPairFilter(const PossibleDuplicatePair &pair) const;
    // The pairs not acted on that pass the filter, in the scan's order.
    QList<PossibleDuplicatePair> visiblePairs() const;

    QString title() const;
    // "<V> match(es) to review", or "No duplicate matches were found." for an empty scan.
    QString subtitle() const;
    QString shownText() const;
    QString selectedText() const;
    QString deleteLabel() const;

    void setPairFilter(const QString &filter);
    bool isSelected(const CofraPhoto &photo) const;
    void toggleSelected(const CofraPhoto &photo, bool selected);
    void clearSelection();
    void selectAllRecommended();
    void removeAllRecommended();
    void deleteSelected();

    // The pair actions: each hides the pair while its operation runs; a failure brings the
    // pair back and says what went wrong.
    void merge(const PossibleDuplicatePair &pair, const CofraPhoto &keep, const CofraPhoto &remove);
    void removePairPhoto(const PossibleDuplicatePair &pair, const CofraPhoto &photo);
    void markNotMatch(const PossibleDuplicatePair &pair);

    // Closes with the result: whether anything changed, or may still change because a
    // pair action is still running.
    void finish();

    static constexpr int MessageMilliseconds = 4000;
    static constexpr int ResultMilliseconds = 12000;
    static constexpr int YieldEvery = 25;

signals:
    void repaint();
    void message(const QString &text, int milliseconds);
    void finished(bool changed);

private:
    struct Run;
    struct Keys {
        QString pair;
        QString first;
        QString second;
        QString firstKind;
        QString secondKind;
    };
    QList<qsizetype> visibleIndexes() const;
    bool exists(const QString &path) const { return m_exists(path); }
    void hide(const QString &key);
    void pairActionEnded(const QString &key, const std::optional<QString> &error);
    void runNext(std::shared_ptr<Run> run);
    void endRun(std::shared_ptr<Run> run);

    PossibleDuplicateReview m_review;
    ExactReviewPrompts &m_prompts;
    Yield m_yield;
    FileExists m_exists;
    QList<Keys> m_keys; // one per pair of the review
    QSet<QString> m_hiddenPairKeys;
    QHash<QString, int> m_pairRowKeys;
    QString m_pairFilter = QStringLiteral("all");
    QSet<QString> m_selected;
    bool m_changed = false;
    bool m_moving = false;
    bool m_closed = false;
    int m_pendingActions = 0;
    int m_bulkDone = 0;
    int m_bulkTotal = 0;
};
