#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track, gold when on, with a round knob. Checkable; clicking
// or pressing Space toggles it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
