#pragma once

#include "models/family_person.h"
#include "services/family_tree_graph.h"

#include <QList>
#include <QString>

#include <optional>

// How two persons of the family tree are related: the blood relationships through their
// common ancestors, named in English kinship terms, or, when they share no recorded
// ancestor, the shortest chain of parent, child and spouse links. Works on a tree read
// into memory once (FamilyTreeGraph), so a search costs no catalog reads; plain functions,
// safe on any thread. Below, A is the first person and B the second.
namespace relationship_finder {

constexpr int kMaxAncestorSteps = 9;
constexpr int kMaxPathsPerAncestor = 3;
constexpr int kMaxBloodResults = 8;

// The persons from a start person up to one ancestor, start first, and the stored parent
// role of each step (one fewer than the persons).
struct AncestorPath {
    QList<qint64> people;
    QStringList roles;
};

// A person of a path and its relation to the previous one: a parent role for a step up,
// "Child" for a step down, "Spouse" for a step to a spouse, "" for the first item.
struct PathItem {
    FamilyPerson person;
    QString relation;
};

struct Result {
    QString title;
    QString sentence;
    QList<PathItem> items; // empty when no connection was found
};

// Ancestor id -> its paths (at most 3), ancestors in the order first reached, the person
// first (holding the path of the person alone). Paths of at most 9 steps.
struct AncestorMap {
    QList<qint64> order;
    QHash<qint64, QList<AncestorPath>> paths;
};
AncestorMap ancestorPaths(const FamilyTreeGraph &graph, const FamilyPerson &person);

// Never empty: the first 8 blood results when there are any, else the shortest path.
QList<Result> buildRelationships(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b);
QList<Result> bloodRelationshipPaths(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b);
Result shortestRelationship(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b);

// The name of a path ("father", "first cousin once removed", ...), or nullopt.
std::optional<QString> relationshipTitle(const QList<PathItem> &items);
// The position of the person at which an up-then-down path turns, or nullopt.
std::optional<int> commonAncestorIndex(const QList<PathItem> &items);

QString gendered(const FamilyPerson &person, const QString &female, const QString &male, const QString &neutral);
QString ancestorTitle(const FamilyPerson &person, int generations);
QString descendantTitle(const FamilyPerson &person, int generations);
QString ordinal(int n);
QString removedText(int n);
QString articleFor(const QString &title);
bool isParentRelation(const QString &relation);
bool isChildRelation(const QString &relation);

inline const QString kNoRelationshipTitle = QStringLiteral("No recorded relationship found");

} // namespace relationship_finder
