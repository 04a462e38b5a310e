#pragma once

#include "screens/genealogy/relationship_finder_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QDialog>
class QPushButton;
class QVBoxLayout;

// The page "Relationships": two person pickers, "Find Relationship", and the result card
// with its title, sentence and the line of persons between the two, drawn as a fork below
// the common ancestor or as a straight path. Every person card opens that person's hub
// through openPerson. Draws RelationshipFinderState.
class RelationshipFinderScreen : public QWidget {
    Q_OBJECT
public:
    using OpenPerson = std::function<void(const FamilyPerson &person)>;

    explicit RelationshipFinderScreen(OpenPerson openPerson = {}, QWidget *parent = nullptr);

    RelationshipFinderState &state() { return *m_state; }
    void selectFirst();
    void selectSecond();
    // The chooser opened last (tests and screenshots).
    QDialog *lastDialog() const { return m_lastDialog; }

private:
    void rebuild();
    void choosePerson(std::optional<qint64> excludedId, const QString &title,
                      std::function<void(const FamilyPerson &)> chosen);
    QWidget *personPicker(const QString &label, const std::optional<FamilyPerson> &person,
                          std::function<void()> select);
    QWidget *resultCard(const relationship_finder::Result &result);
    QWidget *relationshipTree(const QList<relationship_finder::PathItem> &items, int ancestorIndex);
    QWidget *linearRelationshipPath(const QList<relationship_finder::PathItem> &items);
    QWidget *branchColumn(const QList<relationship_finder::PathItem> &items);
    QWidget *treePersonCard(const FamilyPerson &person, bool emphasized = false);

    RelationshipFinderState *m_state;
    OpenPerson m_openPerson;
    QVBoxLayout *m_column = nullptr;
    QPointer<QDialog> m_lastDialog;
};

// The fork below a common ancestor: from the top centre down to 40 % of the height, then
// out to a quarter and three quarters of the width and down to the bottom, with a dot at
// the junction.
class RelationshipForkWidget : public QWidget {
public:
    explicit RelationshipForkWidget(const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
