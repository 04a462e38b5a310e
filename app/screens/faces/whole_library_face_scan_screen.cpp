/*
 * Shows the state of a face scan and passes button presses on to it; the scanning itself belongs
 * to m_state. Buttons are connected directly to the state's methods, and its changed() signal runs
 * refresh(), which rebuilds the figures and decides which parts are visible. Short messages appear
 * as page messages, while a lasting error gets its own card. When the state reports reviewReady,
 * openReview() passes the faces to a review page or to whoever listens for reviewRequested().
 */
#include "screens/faces/whole_library_face_scan_screen.h"

#include "screens/common/elided_text.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/faces/face_review_screen.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// Empties a layout down through nested layouts but leaves the layout itself in place for reuse.
// Items that are plain spacing have no widget, and deleting a null pointer does nothing. Widgets
// are deleted at once, not with deleteLater(), so this must not be called from a signal of a
// widget inside the layout.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->layout())
            clearLayout(item->layout());
        delete item->widget();
        delete item;
    }
}

QWidget *statRow(const QString &labelText, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(label(labelText, 14, 400, QColor(kIvory), false), 1);
    QLabel *number = label(value, 14, 700, QColor(kCream), false);
    // All value labels share one object name, and the property records which row each belongs to.
    // Together they let a lookup find a figure by its caption after the rows have been rebuilt.
    number->setObjectName(QStringLiteral("statValue"));
    number->setProperty("statLabel", labelText);
    layout->addWidget(number);
    return row;
}

} // namespace

// steps is used twice: copied into m_steps, then moved into m_state. Members are initialized in
// the order of their declaration, so m_steps must stay declared before m_state, or it would copy
// from an object already moved from.
WholeLibraryFaceScanScreen::WholeLibraryFaceScanScreen(QList<CofraPhoto> photos, FaceAnalysisSteps steps,
                                                       QWidget *parent)
    : QWidget(parent), m_steps(steps), m_state(std::move(photos), std::move(steps))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(face_pages::appBar(this, QStringLiteral("Whole Library Face Scan"), [this] { emit closed(); }));

    // The loading view is added first and the scrolling content second, which gives them the
    // indexes 0 and 1 that refresh() uses.
    m_body = new QStackedWidget;
    m_body->addWidget(face_pages::loadingView());

    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 28, 24, 28);
    auto *columnBox = new QWidget;
    columnBox->setMaximumWidth(760);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // The stretches on both sides keep the column centered once the window is wider than its limit
    // of 760 pixels.
    outer->addStretch();
    outer->addWidget(columnBox, 1);
    outer->addStretch();

    column->addWidget(iconLabel(PageIcon::Person, 64, gold()), 0, Qt::AlignHCenter);
    QLabel *heading = label(QStringLiteral("Whole Library Facial Recognition"), 24, 700, QColor(kCream));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel *intro = label(QStringLiteral("Keldmark Veyra saves progress after every photo. Photos already scanned are "
                                         "skipped unless the file has changed, so you can stop and resume later."),
                          14, 400, QColor(kIvory));
    intro->setAlignment(Qt::AlignHCenter);
    column->addWidget(intro);

    QFrame *stats = card();
    // Only the layout of this card is kept, because refresh() throws away its rows and fills it
    // again on every change.
    m_statRows = new QVBoxLayout(stats);
    m_statRows->setContentsMargins(18, 12, 18, 12);
    m_statRows->setSpacing(0);
    column->addWidget(stats);

    QFrame *errorCard = card(nullptr, 3, QColor::fromRgba(0xF0331010), QColor(0xFFE57373));
    auto *errorLayout = new QVBoxLayout(errorCard);
    errorLayout->setContentsMargins(16, 12, 16, 12);
    m_errorText = label(QString(), 13, 500, QColor(0xFFFF8A80));
    // Selectable text lets the user copy an error message out of the page.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorLayout->addWidget(m_errorText);
    m_errorCard = errorCard;
    column->addWidget(errorCard);

    m_progressBox = new QWidget;
    auto *progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    m_progress = new QProgressBar;
    // The bar counts in thousandths, since QProgressBar takes whole numbers and the state reports
    // its progress as a fraction.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                             "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                                  .arg(css(gold(0.18)), css(gold())));
    progressLayout->addWidget(m_progress);
    m_progressLine = new ElidedLabel(QString(), 13, 400, QColor(kIvory), 2);
    progressLayout->addWidget(m_progressLine);
    m_stopping = label(QStringLiteral("Stopping safely after the current photo..."), 13, 700, QColor(kCream));
    progressLayout->addWidget(m_stopping);
    column->addWidget(m_progressBox);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    // These two buttons start without a caption because refresh() takes it from the state, where
    // an empty text also means that the button is hidden.
    m_start = face_pages::primaryButton(QString());
    m_rescan = face_pages::secondaryButton(QString());
    m_stop = face_pages::secondaryButton(QStringLiteral("Stop Safely"));
    m_review = face_pages::secondaryButton(QStringLiteral("Review Faces From This Run"));
    for (QPushButton *button : {m_start, m_rescan, m_stop, m_review})
        buttons->addWidget(button);
    column->addLayout(buttons);

    QFrame *current = card();
    auto *currentRow = new QHBoxLayout(current);
    currentRow->setContentsMargins(16, 12, 16, 12);
    currentRow->addWidget(iconLabel(PageIcon::Check, 22, gold()));
    currentRow->addWidget(label(QStringLiteral("All indexed photos are current."), 14, 600, QColor(kCream)), 1);
    m_allCurrent = current;
    column->addWidget(current);
    column->addStretch();

    m_body->addWidget(scrollArea(content));
    page->addWidget(m_body, 1);

    connect(m_start, &QPushButton::clicked, &m_state, &WholeLibraryFaceScanState::start);
    connect(m_rescan, &QPushButton::clicked, &m_state, &WholeLibraryFaceScanState::rescanPhotosWithNoFaces);
    connect(m_stop, &QPushButton::clicked, &m_state, &WholeLibraryFaceScanState::stopSafely);
    connect(m_review, &QPushButton::clicked, &m_state, &WholeLibraryFaceScanState::reviewThisRun);
    connect(&m_state, &WholeLibraryFaceScanState::changed, this, &WholeLibraryFaceScanScreen::refresh);
    connect(&m_state, &WholeLibraryFaceScanState::message, this,
            [this](const QString &text) { page_messages::show(this, text, 4000); });
    connect(&m_state, &WholeLibraryFaceScanState::reviewReady, this, &WholeLibraryFaceScanScreen::openReview);
    // refresh() sets texts and visibility before the page is first shown. prepare() follows once
    // all connections exist, so that no signal it causes is missed.
    refresh();
    m_state.prepare();
}

// The review page needs the same analysis steps as the scan, which is why this screen keeps
// m_steps beside the state. Without a route stack nothing is opened here, and the faces go out
// with the signal instead.
void WholeLibraryFaceScanScreen::openReview(const QList<DetectedFaceRecord> &faces)
{
    if (RouteStack *stack = RouteStack::of(this)) {
        stack->push(new FaceReviewScreen(faces, m_steps));
        return;
    }
    emit reviewRequested(faces);
}

void WholeLibraryFaceScanScreen::refresh()
{
    m_body->setCurrentIndex(m_state.loading() ? 0 : 1);
    // The number of rows can differ from one change to the next, so they are rebuilt and not
    // updated. Pointers to row widgets from before a refresh are therefore invalid afterwards.
    clearLayout(m_statRows);
    for (const auto &row : m_state.summaryRows())
        m_statRows->addWidget(statRow(row.label, row.value));
    if (m_state.showsRunRows()) {
        auto *divider = new QuenmoorDivider;
        m_statRows->addSpacing(6);
        m_statRows->addWidget(divider);
        m_statRows->addSpacing(6);
        for (const auto &row : m_state.runRows())
            m_statRows->addWidget(statRow(row.label, row.value));
    }
    // The error is optional. Without one the card is hidden and its text emptied, so an old
    // message does not stay behind in the label.
    m_errorCard->setVisible(m_state.error().has_value());
    m_errorText->setText(m_state.error().value_or(QString()));

    m_progressBox->setVisible(m_state.running());
    // Adding 0.5 before the cast rounds to the nearest step, as int() alone would cut off the
    // fraction. A progress of 0.3336 gives 333.6 + 0.5 = 334.1, so the bar is set to 334.
    m_progress->setValue(int(m_state.progress() * 1000 + 0.5));
    m_progressLine->setText(m_state.progressLine());
    m_stopping->setVisible(m_state.stopRequested());

    m_start->setText(m_state.startButtonText());
    m_start->setVisible(!m_state.startButtonText().isEmpty());
    m_rescan->setText(m_state.rescanButtonText());
    m_rescan->setVisible(!m_state.rescanButtonText().isEmpty());
    m_stop->setVisible(m_state.running());
    // After a stop request the button stays visible but disabled until the run has ended, so the
    // request cannot be repeated while the current photo is being finished.
    m_stop->setEnabled(!m_state.stopRequested());
    m_review->setVisible(m_state.showsReviewButton());
    m_allCurrent->setVisible(m_state.allCurrent());
}
