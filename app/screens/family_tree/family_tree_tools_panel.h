#pragma once

#include <QFrame>

#include <functional>

// The genealogy tools panel: the Explore and Manage rows, each one tap target that runs
// its action.
class FamilyTreeToolsPanel : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> treeView, relationships, fanChart, importGedcom, exportGedcom, treeHealth;
    };
    explicit FamilyTreeToolsPanel(Actions actions, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *toolButton(const QString &iconName, std::function<void()> action, const QString &description,
                        const QString &title);
};
