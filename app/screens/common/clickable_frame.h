#pragma once

#include <QFrame>

// A frame that reacts to a left click anywhere on it (tiles, rows and cards of the pages).
// clicked() comes from the event loop right after the click, never from inside the input
// event, so a handler may open a dialog whose work deletes the frame.
class ClickableFrame : public QFrame {
    Q_OBJECT

public:
    explicit ClickableFrame(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void emitClickedSoon();

    bool m_pressed = false;
};
