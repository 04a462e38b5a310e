#pragma once

#include <functional>

class QPushButton;

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QHBoxLayout;

// The parts of the theme that a style sheet cannot draw: thin borders below a pixel, rounded
// translucent cards, the circular progress indicator, the message bar and the app bar. All
// take their colours from QuenmoorTheme's tables. UI thread only.

// A card: colour #F0081E33, corner radius 3, a border 0.8 wide in gold at opacity 0.28, no
// outer margin; children keep inside the rounded shape through the layout's margins.
// Every value can be changed.
class QuenmoorCard : public QFrame {
    Q_OBJECT
public:
    explicit QuenmoorCard(QWidget *parent = nullptr);

    void setFillColor(const QColor &color);
    void setBorder(double width, const QColor &color);
    void setCornerRadius(double radius);
    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_borderColor;
    double m_borderWidth = 0.8;
    double m_radius = 3.0;
};

// A divider: one line 0.8 thick in gold at opacity 0.2 (or the colour given), taking one
// pixel of space.
class QuenmoorDivider : public QWidget {
    Q_OBJECT
public:
    explicit QuenmoorDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    void setThickness(double thickness);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    QColor m_color;
    double m_thickness = 0.8;
};

// The circular progress indicator: an arc turning without end, gold and 4 wide unless
// told otherwise (a small ring inside a gold button takes the button's text colour and a
// thinner stroke). The arc always lies inside the widget's rect.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }
    void setStrokeWidth(double width);
    double strokeWidth() const { return m_stroke; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_spin;
    double m_phase = 0.0;
    double m_stroke = 4.0;
    QColor m_color;
};

// The transient message bar at the bottom of the window: background #FF0A2238, cream text,
// corner radius 2, a border 1 wide in gold at 0.28, floating above the content. Shows one
// message at a time for four seconds; a new message replaces the shown one. A lasting
// message (one that must not be missed) stays until its Dismiss button is pressed. Text
// is always shown as plain text.
class QuenmoorMessageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;

    explicit QuenmoorMessageBar(QWidget *parent);

    void showMessage(const QString &text);
    void showLastingMessage(const QString &text);
    // A lasting message with one action button besides Dismiss; the action runs once when
    // pressed and the bar closes. Another message replaces it without running it.
    void showActionMessage(const QString &text, const QString &actionText, std::function<void()> action);
    QPushButton *actionButton() const { return m_action; }
    QString text() const;
    bool isLasting() const { return m_lasting; }
    QPushButton *dismissButton() const { return m_dismiss; }
    // Lays the bar out again after a caller changed the buttons of its row.
    void refit();
    // A message is up (it shows whenever the window does).
    bool isShowing() const { return !isHidden(); }

    // Shows text in the message bar of the window that holds context; returns false when
    // that window has none.
    static bool show(QWidget *context, const QString &text);
    // The message bar of the window that holds context, or nullptr.
    static QuenmoorMessageBar *of(QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLabel *m_label;
    QPushButton *m_action;
    QPushButton *m_dismiss;
    std::function<void()> m_onAction;
    QTimer m_hideTimer;
    bool m_lasting = false;
};

// An app bar: background #F2071A2B, title in cream (size 20, weight 700, spacing 0.1),
// icons #FFD6DEE4; an optional leading widget (a back button) and trailing actions.
class QuenmoorAppBar : public QWidget {
    Q_OBJECT
public:
    explicit QuenmoorAppBar(const QString &title, QWidget *parent = nullptr);
    void setLeading(QWidget *widget);
    void addAction(QWidget *widget);
    QString title() const;
    void setTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    QLabel *m_title;
};
