#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;

// One sidebar entry: a marker bar, the icon, the label and an optional trailing element.
// Selected entries have a gold marker and icon, a cream bold label, the background
// #FF0A2943 and a gold border; background changes animate over 200 ms. Compact entries
// are smaller. A tap anywhere outside the trailing element calls onTap.
class SidebarItem : public QWidget {
    Q_OBJECT
public:
    SidebarItem(const QString &icon, const QString &selectedIcon, const QString &label, bool compact,
                QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    // The trailing element; its icons follow the entry's selection (see setTrailingIcon).
    void setTrailing(QWidget *trailing);
    // Shows a plain trailing arrow icon (the "Coins" header).
    void setTrailingIcon(const QString &icon);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_labelText; }
    bool isCompact() const { return m_compact; }
    QWidget *trailing() const { return m_trailing; }

    static QColor iconColor(bool selected);

signals:
    void selectionChanged(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    QString m_icon;
    QString m_selectedIcon;
    QString m_labelText;
    QString m_trailingIconName;
    bool m_compact;
    bool m_selected = false;
    bool m_pressed = false;
    double m_highlight = 0.0; // 0 unselected .. 1 selected, animated
    QVariantAnimation m_fade;
    QLabel *m_iconLabel;
    QLabel *m_label;
    QLabel *m_trailingIcon = nullptr;
    QWidget *m_trailing = nullptr;
    QHBoxLayout *m_layout;
    std::function<void()> m_onTap;
};
