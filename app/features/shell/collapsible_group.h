#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A sidebar group that opens and closes: closing shrinks it to an empty box and opening
// grows it back, over 160 ms. Its content is built once and kept while closed.
class CollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 160;

    explicit CollapsibleGroup(QWidget *content, QWidget *parent = nullptr);
    void setExpanded(bool expanded, bool animate = true);
    bool isExpanded() const { return m_expanded; }
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int fullHeight() const;

    QWidget *m_content;
    bool m_expanded = false;
    double m_openness = 0.0; // 0 closed .. 1 open
    QVariantAnimation m_animation;
};
