#pragma once

#include "duplicates/photo_possible_review_state.h"
#include "screens/duplicates/photo_exact_review_dialog.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <memory>

class PossibleDuplicatePairCard;
class PossibleDuplicatePreviews;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QuenmoorMessageBar;

// The possible-duplicate review (1150 x 780): the header, the bulk toolbar, the filter,
// the scan's statistics, one card per listed pair and the footer with "Done". Every way of
// closing it goes through the state's finish, so the result is always whether anything
// changed. Cards keep their widgets while other rows come and go.
class PossibleDuplicatesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PossibleDuplicatesDialog(const PossibleDuplicateReview &review, QWidget *parent = nullptr);
    ~PossibleDuplicatesDialog() override;

    PossibleDuplicatesDialogState &state() { return *m_state; }
    // The card of a listed pair, or nullptr when it is not listed or not made yet.
    PossibleDuplicatePairCard *cardFor(const PossibleDuplicatePair &pair);
    void reject() override;

signals:
    void closedWith(bool changed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void showMessage(const QString &text, int milliseconds);
    QWidget *statistics();
    PossibleDuplicatePairCard *makeCard(const PossibleDuplicatePair &pair);

    std::unique_ptr<ExactReviewPrompts> m_prompts;
    std::unique_ptr<PossibleDuplicatesDialogState> m_state;
    PossibleDuplicatePreviews *m_previews = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_selectRecommended = nullptr;
    QPushButton *m_removeRecommended = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_delete = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QComboBox *m_filter = nullptr;
    QLabel *m_shown = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QLabel *m_complete = nullptr;
    QuenmoorMessageBar *m_messages = nullptr;
    QHash<int, QPointer<PossibleDuplicatePairCard>> m_cards;
    static constexpr int kCardBatch = 30;
    qsizetype m_cardLimit = kCardBatch; // cards made so far, from the top of the list
    int m_messageToken = 0;
    bool m_rebuildQueued = false;
    bool m_finished = false;
};

// The page's two duplicate reviews, shown over the page.
class PhotoDuplicateReviewWindows final : public PhotoDuplicateReviews {
public:
    explicit PhotoDuplicateReviewWindows(QWidget *page) : m_exact(page), m_page(page) {}
    void showExactDuplicates(const ExactDuplicateReview &review, std::function<void(bool)> closed) override
    {
        m_exact.showExactDuplicates(review, std::move(closed));
    }
    void showPossibleDuplicates(const PossibleDuplicateReview &review, std::function<void(bool)> closed) override;

private:
    PhotoDuplicateReviewDialogs m_exact;
    QPointer<QWidget> m_page;
};
