#pragma once

#include "screens/photo_detail/people_identity_entries.h"

#include <QStringList>
#include <QWidget>

#include <functional>

// What the people identity card asks its host to do.
struct PeopleIdentityCardActions {
    std::function<void(const QString &name)> addPerson;
    std::function<void(const QString &name)> removePerson;
    std::function<void()> chooseFamilyTreePeople;
    std::function<void(const DetectedFaceRecord &face)> identifyFace;
    std::function<void(const DetectedFaceRecord &face)> changeFacePerson;
    std::function<void(const DetectedFaceRecord &face)> markFaceUnidentified;
    std::function<void(const PersonIdentityLabel &label)> removeIdentity;
};

// Who is on the photo: the count line with the "Family Tree" button, one tile per person
// (its picture, name, "Family Tree linked", remove and face options), the faces still to
// be named with their "Identify" buttons, and the name adder. Keeps no state of its own:
// its host builds it anew from the screen's lists at every rebuild.
class PeopleIdentityCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPersonTileWidth = 132;
    static constexpr int kFaceTileWidth = 150;

    PeopleIdentityCard(const PeopleIdentityInputs &inputs, const QStringList &peopleSuggestions,
                       PeopleIdentityCardActions actions, QWidget *parent = nullptr);

    const QList<PersonIdentityLabel> &entries() const { return m_entries; }

private:
    QWidget *personTile(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs);
    QWidget *faceTile(const DetectedFaceRecord &face);
    QWidget *nameAdder(const QStringList &people, const QStringList &suggestions);

    PeopleIdentityCardActions m_actions;
    QList<PersonIdentityLabel> m_entries;
};
