/*
 * Presents a FaceRecognitionHealth as text and buttons and holds no counts itself. Data comes one
 * way: the state emits changed, and refresh rewrites the labels and the buttons' visibility from
 * it. Commands go the other way, with Resume calling runRepair and Pause calling pause, and what
 * they change shows up through the next changed signal. The dialog refuses to close while a repair
 * is running.
 */
#include "screens/photos/face_recognition_health_dialog.h"

#include "photo_library/face_recognition_health.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kText = QColor::fromRgba(page_style::kIvory);
const QColor kMuted = QColor::fromRgba(page_style::kGreyBlue);
const QColor kNotice = QColor::fromRgba(quenmoor::kGold);

// The text starts empty and is filled in later. Plain text format makes a status containing < or &
// appear as written instead of being parsed as markup.
QLabel *line(QWidget *parent, int size = 14, const QColor &color = kText)
{
    QLabel *label = page_style::label(QString(), size, QFont::Normal, color, true, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The health object must not be null: it is read here at once. The shared pointer keeps it alive
// as long as the dialog, which the button handlers need.
FaceRecognitionHealthDialog::FaceRecognitionHealthDialog(std::shared_ptr<FaceRecognitionHealth> health, QWidget *parent)
    : QDialog(parent), m_health(std::move(health))
{
    setObjectName(QStringLiteral("faceRecognitionHealthDialog"));
    setWindowTitle(QStringLiteral("Face Recognition Health"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 14);
    column->setSpacing(8);
    QLabel *title = page_style::label(QStringLiteral("Face Recognition Health"), 18, QFont::Bold, kText, false, this);
    title->setFixedWidth(510);
    column->addWidget(title);
    m_modelMissing = line(this, 14, kNotice);
    m_modelMissing->setObjectName(QStringLiteral("recognitionModelMissing"));
    // Filled in once, at construction; refresh does not write this label again, although it checks
    // modelMissing for the Resume button.
    m_modelMissing->setText(m_health->modelMissing.value_or(QString()));
    m_modelMissing->setVisible(m_health->modelMissing.has_value());
    column->addWidget(m_modelMissing);
    m_total = line(this);
    m_embedded = line(this);
    m_missing = line(this);
    m_confirmed = line(this);
    m_awaiting = line(this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, so no value has to be
    // set.
    m_progress->setRange(0, 0);
    m_status = line(this, 13);
    m_status->setObjectName(QStringLiteral("faceRepairStatus"));
    m_session = line(this, 13);
    QLabel *note = line(this, 12, kMuted);
    note->setText(QStringLiteral("Runs 25 missing faces per batch, advancing past skipped records. Saved results "
                                 "survive pauses and app restarts. Background recognition resumes after closing this "
                                 "panel. Close it before Identify Faces."));
    // The order in this list, not the order of creation, is the order on screen.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_total, m_embedded, m_missing, m_confirmed, m_awaiting})
        column->addWidget(widget);
    column->addSpacing(6);
    column->addWidget(m_progress);
    column->addWidget(m_status);
    column->addWidget(m_session);
    column->addWidget(note);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_resume = new QPushButton(QStringLiteral("Resume 25-face batches"), this);
    m_resume->setDefault(true);
    m_resume->setStyleSheet(QStringLiteral("QPushButton { background: #D4AF37; color: #071A2B; border-radius: 3px; "
                                           "padding: 6px 14px; font-weight: 600; }"));
    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(212, 175, 55, 0.6); color: #F3E9D1; "
                                          "border-radius: 3px; padding: 6px 14px; background: transparent; }"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    actions->addWidget(m_resume);
    actions->addWidget(m_pause);
    actions->addWidget(m_close);
    column->addLayout(actions);
    connect(m_resume, &QPushButton::clicked, this, [this] { m_health->runRepair(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { m_health->pause(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_health.get(), &FaceRecognitionHealth::changed, this, &FaceRecognitionHealthDialog::refresh);
    // The changed signal reports later updates, so the first contents have to be drawn by hand,
    // after all the labels exist.
    refresh();
}

FaceRecognitionHealthDialog::~FaceRecognitionHealthDialog() = default;

// Escape and the window's own close button both end up here in a QDialog, so disabling the Close
// button alone would not stop them.
void FaceRecognitionHealthDialog::reject()
{
    if (m_health->isRepairing)
        return; // Close is disabled while repairing
    QDialog::reject();
}

void FaceRecognitionHealthDialog::refresh()
{
    const FaceRecognitionHealth &h = *m_health;
    m_total->setText(QStringLiteral("Detected faces: %1").arg(h.healthCounts.total));
    m_embedded->setText(QStringLiteral("Faces with SFace embeddings: %1").arg(h.healthCounts.embedded));
    m_missing->setText(QStringLiteral("Faces missing SFace embeddings: %1").arg(h.healthCounts.missing));
    m_confirmed->setText(QStringLiteral("Confirmed faces: %1").arg(h.healthCounts.confirmed));
    m_awaiting->setText(QStringLiteral("Indexed photos awaiting face detection: %1").arg(h.awaitingDetection));
    m_progress->setVisible(h.isRepairing);
    m_status->setText(h.repairStatus);
    m_session->setText(h.sessionLine());
    // Without the model there is nothing to resume.
    m_resume->setVisible(!h.isRepairing && !h.modelMissing);
    m_pause->setVisible(h.isRepairing);
    m_close->setEnabled(!h.isRepairing);
}
