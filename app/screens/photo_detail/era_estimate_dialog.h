#pragma once

#include "services/era_reference_service.h"
#include "services/photo_era_estimate.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace photo_detail {

// What the estimate asks of the visual search; the installed encoders by default, small
// stand-ins in tests. Both block and run on a worker thread.
struct EraEstimateSteps {
    std::function<std::optional<double>(const QString &photoPath, const QString &prompt)> similarityForPhoto;
    std::function<void(const QString &photoPath)> indexPhoto;
    std::function<void()> dispose;

    // One ClipVisualSearchService of its own on the shared catalog.
    static EraEstimateSteps installed();
};

// "Estimate Photo Era · Experimental": scores the photo against the decade descriptions
// once it is shown, offers to index a photo that has no visual embedding yet, and, with a
// clear leader, "Use leading decade". Its encoders are disposed when it closes.
class EraEstimateDialog : public QDialog {
    Q_OBJECT

public:
    enum class Outcome { closed, useLeadingDecade, compareDatedPhotos };

    EraEstimateDialog(const QString &photoPath, EraEstimateSteps steps, QWidget *parent = nullptr);
    ~EraEstimateDialog() override;

    void run();
    void indexAndEstimate();

    bool busy() const { return m_busy; }
    bool canIndex() const { return m_canIndex; }
    const QString &status() const { return m_status; }
    const QList<photo_era::DecadeScore> &results() const { return m_results; }
    Outcome outcome() const { return m_outcome; }
    QString leadingLabel() const;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void finish(Outcome outcome);

    QString m_photoPath;
    EraEstimateSteps m_steps;
    bool m_started = false;
    bool m_busy = true;
    bool m_canIndex = false;
    QString m_status = photo_era::comparingStatus();
    QList<photo_era::DecadeScore> m_results;
    Outcome m_outcome = Outcome::closed;

    QProgressBar *m_progress;
    QLabel *m_statusLabel;
    QLabel *m_headline;
    QLabel *m_lines;
    QLabel *m_note;
    QPushButton *m_close;
    QPushButton *m_compare;
    QPushButton *m_index;
    QPushButton *m_useLeading;
};

// The result of a reference comparison ("Dated reference photo matches · Experimental")
// and its failure ("Reference comparison unavailable"), as dialog texts.
QStringList referenceResultLines(const EraReferenceComparison &comparison);
void showReferenceComparison(QWidget *parent, const EraReferenceComparison &comparison);
void showReferenceComparisonFailure(QWidget *parent, const QString &error);

} // namespace photo_detail
