#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// The page area of the shell: shows one screen and cross-fades to the next over 180 ms.
// During the fade the old screen fades out while the new one fades in, both centred in the
// area; the old screen is deleted when its fade-out ends. The new screen is live from the
// end of the fade on (its first frame is drawn from a picture taken as it arrives).
// A new switch during a fade finishes the running one at once. UI thread only.
class CrossFadeSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 180;

    explicit CrossFadeSwitcher(QWidget *parent = nullptr);

    void switchTo(QWidget *screen);
    QWidget *current() const { return m_current; }
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // The screen fading out, while a fade runs.
    QWidget *outgoing() const { return m_outgoing; }

signals:
    void switched(QWidget *screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finishFade();

    QPointer<QWidget> m_current;
    QPointer<QWidget> m_outgoing;
    QPixmap m_outgoingPicture;
    QPixmap m_incomingPicture;
    double m_progress = 1.0;
    QVariantAnimation m_fade;
};
