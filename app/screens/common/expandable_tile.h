#pragma once

#include "screens/common/page_icons.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A tile with a clickable header that shows or hides its body; the arrow at the end is
// gold while open and grey while closed.
class ExpandableTile : public QWidget {
    Q_OBJECT

public:
    ExpandableTile(const QString &title, const QString &subtitle, std::optional<PageIcon> icon, bool expanded,
                   QWidget *parent = nullptr);

    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QLabel *m_arrow = nullptr;
    bool m_expanded = false;
};
