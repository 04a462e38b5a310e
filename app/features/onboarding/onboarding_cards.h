#pragma once

#include "theme/quenmoor_widgets.h"

#include <functional>

class QLabel;
class QRadioButton;

// A choice card of the wizard: radio button, icon (28), title (weight 900) and description,
// corner radius 14; the card of the current value has a border 2 wide in the primary
// colour, the others 1 wide in the outline-variant colour. A tap anywhere chooses it.
class OnboardingRadioCard : public QuenmoorCard {
    Q_OBJECT
public:
    OnboardingRadioCard(const QString &icon, const QString &title, const QString &description,
                        QWidget *parent = nullptr);
    std::function<void()> onChosen;
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    QString title() const { return m_titleText; }

protected:
    void mouseReleaseEvent(class QMouseEvent *event) override;

private:
    QRadioButton *m_radio;
    QString m_titleText;
    bool m_chosen = false;
};

// A check card of the wizard: 205 wide, icon (34), label (weight 800, centred) and a mark
// (a filled check circle in the primary colour when selected, an empty circle in the outline
// colour when not), with the choice cards' borders. A tap toggles it.
class OnboardingCheckCard : public QuenmoorCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 205;

    OnboardingCheckCard(const QString &icon, const QString &label, QWidget *parent = nullptr);
    std::function<void()> onToggled;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_labelText; }

protected:
    void mouseReleaseEvent(class QMouseEvent *event) override;

private:
    QLabel *m_mark;
    QString m_labelText;
    bool m_selected = false;
};
