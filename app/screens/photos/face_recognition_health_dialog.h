#pragma once

#include <QDialog>

#include <memory>

class FaceRecognitionHealth;
class QLabel;
class QProgressBar;
class QPushButton;

// The "Face Recognition Health" dialog (510 wide) over its headless state: the four face
// counts, the photos awaiting detection, the repair status and this session's counters,
// with "Resume 25-face batches", "Pause" and "Close" (disabled while repairing).
class FaceRecognitionHealthDialog final : public QDialog {
    Q_OBJECT
public:
    FaceRecognitionHealthDialog(std::shared_ptr<FaceRecognitionHealth> health, QWidget *parent = nullptr);
    ~FaceRecognitionHealthDialog() override;

    FaceRecognitionHealth &health() { return *m_health; }

public slots:
    void reject() override;

private:
    void refresh();

    std::shared_ptr<FaceRecognitionHealth> m_health;
    QLabel *m_modelMissing = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_embedded = nullptr;
    QLabel *m_missing = nullptr;
    QLabel *m_confirmed = nullptr;
    QLabel *m_awaiting = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_session = nullptr;
    QPushButton *m_resume = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_close = nullptr;
};
