/*
 * Guesses a photo's decade by image similarity in a dialog, and builds the text dialogs that
 * report a comparison with dated photos. Showing the dialog queues run(), which scores the decades
 * in the background. If that yields no scores, the user can start indexAndEstimate(), which
 * indexes the photo and then enters run() again. Both stages keep their state in m_busy,
 * m_canIndex and m_status, and call refresh() after changing it to bring the widgets in line. The
 * buttons that close the dialog go through finish() and Escape through reject(); either way
 * outcome() then holds the answer.
 */
#include "screens/photo_detail/era_estimate_dialog.h"

#include "core/async.h"
#include "core/errors.h"
#include "screens/common/page_style.h"
#include "services/clip_visual_search_service.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace photo_detail {

namespace {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

// Word wrap lets long text grow in height, since the dialogs here have a fixed width.
QLabel *text(const QString &value, int size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(css(color)).arg(size).arg(weight));
    return label;
}

// Fills the button for the primary choice and outlines it otherwise. Only the outlined style has a
// disabled look, which m_close needs because refresh() disables it while work runs.
QPushButton *dialogButton(const QString &label, bool primary, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        primary ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                 " padding: 8px 14px; font-weight: 700; }")
                      .arg(css(gold()), css(role(quenmoor::kOnGold)))
                : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                 " border-radius: 8px; padding: 8px 14px; }"
                                 "QPushButton:disabled { color: %3; border-color: %4; }")
                      .arg(css(gold()), css(gold(0.45)), css(role(quenmoor::kSecondaryText)), css(gold(0.15))));
    return button;
}

void styleDialog(QDialog *dialog, const QString &title)
{
    // The name must match the #eraDialog selector below, which puts the background on the dialog
    // itself and not on its child widgets.
    dialog->setObjectName(QStringLiteral("eraDialog"));
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog#eraDialog { background: %1; }").arg(css(role(quenmoor::kPanel))));
}

// A titled dialog with lines of text and a Close button.
void showTextDialog(QWidget *parent, const QString &title, const QStringList &lines, int width)
{
    // open() returns at once, so the dialog has to outlive this function: it lives on the heap and
    // deletes itself when closed.
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    styleDialog(dialog, title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(text(title, 19, 700, role(quenmoor::kTitleText), dialog));
    for (const QString &line : lines)
        layout->addWidget(text(line, 14, 400, role(quenmoor::kBodyText), dialog));
    auto *close = dialogButton(QStringLiteral("Close"), false, dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(nullptr, close));
    // width is meant for the text; the 48 covers the left and right margins of 24 each, so 570
    // gives a dialog 618 wide.
    dialog->setFixedWidth(width + 48);
    dialog->open();
}

} // namespace

EraEstimateSteps EraEstimateSteps::installed()
{
    // The three functions share this one service through the pointer they capture. It lives until
    // the last copy of them is gone, including a copy held by running work.
    auto clip = std::make_shared<ClipVisualSearchService>();
    EraEstimateSteps steps;
    steps.similarityForPhoto = [clip](const QString &path, const QString &prompt) {
        return clip->similarityForPhoto(path, prompt);
    };
    steps.indexPhoto = [clip](const QString &path) { clip->indexPhoto(path); };
    steps.dispose = [clip] { clip->dispose(); };
    return steps;
}

EraEstimateDialog::EraEstimateDialog(const QString &photoPath, EraEstimateSteps steps, QWidget *parent)
    : QDialog(parent), m_photoPath(photoPath), m_steps(std::move(steps))
{
    styleDialog(this, QStringLiteral("Estimate Photo Era · Experimental"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(
        text(QStringLiteral("Estimate Photo Era · Experimental"), 19, 700, role(quenmoor::kTitleText), this));
    m_progress = new QProgressBar(this);
    // A minimum and maximum of 0 make Qt show a moving busy bar, as the work reports no
    // percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    layout->addWidget(m_progress);
    m_statusLabel = text({}, 14, 400, role(quenmoor::kBodyText), this);
    m_statusLabel->setObjectName(QStringLiteral("eraStatus"));
    layout->addWidget(m_statusLabel);
    m_headline = text({}, 15, 700, role(quenmoor::kTitleText), this);
    m_headline->setObjectName(QStringLiteral("eraHeadline"));
    layout->addWidget(m_headline);
    m_lines = text({}, 14, 400, gold(), this);
    layout->addWidget(m_lines);
    m_note = text(photo_era::resultsNote(), 13, 400, role(quenmoor::kSecondaryText), this);
    layout->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = dialogButton(QStringLiteral("Close"), false, this);
    m_compare = dialogButton(QStringLiteral("Compare dated photos"), false, this);
    m_index = dialogButton(QStringLiteral("Index & Estimate Era"), false, this);
    m_index->setText(QStringLiteral("✦ Index & Estimate Era"));
    m_useLeading = dialogButton(QStringLiteral("Use leading decade"), true, this);
    for (QPushButton *button : {m_close, m_compare, m_index, m_useLeading})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, [this] { finish(Outcome::closed); });
    connect(m_compare, &QPushButton::clicked, this, [this] { finish(Outcome::compareDatedPhotos); });
    connect(m_index, &QPushButton::clicked, this, &EraEstimateDialog::indexAndEstimate);
    connect(m_useLeading, &QPushButton::clicked, this, [this] { finish(Outcome::useLeadingDecade); });
    setFixedWidth(500 + 48);
    // Needs all the widgets above. m_busy starts out true, so the dialog first appears with the
    // bar and a disabled Close, before the scoring has begun.
    refresh();
}

// dispose is tested first because calling an empty std::function throws.
EraEstimateDialog::~EraEstimateDialog()
{
    // Work still running holds the encoders by value; they go with the last holder.
    if (m_steps.dispose && !m_busy)
        m_steps.dispose();
}

void EraEstimateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, but scoring is started from here
    // only once.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, &EraEstimateDialog::run);
}

// Empty without a clear leader, by the same test that shows m_useLeading in refresh().
QString EraEstimateDialog::leadingLabel() const
{
    return photo_era::hasClearLeader(m_results) ? m_results.first().label : QString();
}

// Does not return when m_busy is set, because indexAndEstimate() calls it while still busy to go
// straight from indexing to scoring.
void EraEstimateDialog::run()
{
    m_busy = true;
    m_canIndex = false;
    m_status = photo_era::comparingStatus();
    refresh();
    // The work gets copies of the path and the function and does not touch the dialog, which
    // Escape can close while it runs.
    const QString path = m_photoPath;
    const auto similarity = m_steps.similarityForPhoto;
    QPointer<EraEstimateDialog> self(this);
    async::run(
        this,
        [path, similarity] {
            return photo_era::scoreDecades([&](const QString &prompt) { return similarity(path, prompt); });
        },
        [self](std::optional<QList<photo_era::DecadeScore>> scores) {
            self->m_busy = false;
            // No value is not an error: it is the case in which indexing is offered, through
            // m_canIndex. An empty list would count as scored.
            if (!scores) {
                self->m_canIndex = true;
                self->m_status = photo_era::notIndexedStatus();
            } else {
                self->m_results = *scores;
                self->m_status = photo_era::scoredStatus();
            }
            self->refresh();
        },
        [self](const std::exception_ptr &error) {
            // m_canIndex stays false here, so after an exception the message appears without the
            // Index button.
            self->m_busy = false;
            self->m_status = QStringLiteral("Era comparison unavailable: ") + errorText(error);
            self->refresh();
        });
}

void EraEstimateDialog::indexAndEstimate()
{
    if (m_busy)
        return;
    m_busy = true;
    m_canIndex = false;
    m_status = photo_era::indexingStatus();
    refresh();
    const QString path = m_photoPath;
    const auto index = m_steps.indexPhoto;
    // On success m_busy stays true and run() takes over, so the buttons do not come back between
    // the two stages. On failure m_canIndex is set again and the user can retry.
    QPointer<EraEstimateDialog> self(this);
    async::run(
        this, [path, index] { index(path); }, [self] { self->run(); },
        [self](const std::exception_ptr &error) {
            self->m_busy = false;
            self->m_canIndex = true;
            self->m_status = QStringLiteral("Could not index this photo: ") + errorText(error);
            self->refresh();
        });
}

void EraEstimateDialog::refresh()
{
    m_progress->setVisible(m_busy);
    m_statusLabel->setText(m_status);
    const bool hasResults = !m_results.isEmpty();
    m_headline->setVisible(hasResults);
    m_lines->setVisible(hasResults);
    m_note->setVisible(hasResults);
    m_headline->setText(photo_era::headline(m_results));
    QStringList lines;
    // mid(0, 3) also copes with fewer than three scores. A similarity of 0.27349 is written as
    // 0.273.
    for (const photo_era::DecadeScore &score : m_results.mid(0, 3))
        lines.append(score.label + QStringLiteral(" · relative similarity ")
                     + QString::number(score.similarity, 'f', 3));
    m_lines->setText(lines.join(QLatin1Char('\n')));
    // Close stays in place but disabled while busy; the other three buttons are hidden.
    m_close->setEnabled(!m_busy);
    m_compare->setVisible(!m_busy);
    m_index->setVisible(!m_busy && m_canIndex);
    m_useLeading->setVisible(!m_busy && photo_era::hasClearLeader(m_results));
    // Showing and hiding widgets changes the height needed; the width stays fixed by the
    // constructor.
    adjustSize();
}

void EraEstimateDialog::finish(Outcome outcome)
{
    // Set before accept(), so that a handler of the dialog's accepted or finished signal already
    // reads the right outcome().
    m_outcome = outcome;
    QDialog::accept();
}

void EraEstimateDialog::reject()
{
    // Escape closes it at any time, also while busy.
    m_outcome = Outcome::closed;
    QDialog::reject();
}

// The caution comes last in both cases. Without matches there are three lines: the count, the
// "none found" line and the caution. Four matches give six lines.
QStringList referenceResultLines(const EraReferenceComparison &comparison)
{
    QStringList lines{QStringLiteral("Compared with ") + QString::number(comparison.comparedCount)
                      + QStringLiteral(" readable, dated reference photos.")};
    if (comparison.matches.isEmpty())
        lines.append(QStringLiteral("No usable reference images were found."));
    for (const EraReferenceMatch &match : comparison.matches)
        lines.append(QString::number(match.year) + QStringLiteral(" · ") + match.title
                     + QStringLiteral(" · similarity ") + QString::number(match.similarity, 'f', 3));
    lines.append(QStringLiteral("Nearest visual neighbors are not verified date estimates. Check that reference dates "
                                "describe when the photograph was taken."));
    return lines;
}

void showReferenceComparison(QWidget *parent, const EraReferenceComparison &comparison)
{
    showTextDialog(parent, QStringLiteral("Dated reference photo matches · Experimental"),
                   referenceResultLines(comparison), 570);
}

// The error text is the only line of the body, in a dialog 420 + 48 = 468 wide.
void showReferenceComparisonFailure(QWidget *parent, const QString &error)
{
    showTextDialog(parent, QStringLiteral("Reference comparison unavailable"), {error}, 420);
}

} // namespace photo_detail
