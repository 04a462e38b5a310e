#pragma once

#include <QList>
#include <QString>

// The constant content of the help page and its search, without any widget.
namespace help {

// Icons are named by role; the page maps them to glyphs.
enum class Icon {
    Flag,
    PhotoLibrary,
    FamilyTree,
    Collections,
    Book,
    Privacy, // sections
    Heart,
    Layers,
    SweepDelete,
    EditNote,
    PriceTag // tips
};

struct Item {
    QString title; // the question
    QString body;  // the answer
};

struct Section {
    QString title;
    Icon icon;
    QString description;
    QList<Item> items;
};

struct Tip {
    Icon icon;
    QString title;
    QString body;
};

struct StartStep {
    QString number;
    QString title;
    QString text;
};

const QList<StartStep> &startSteps();
const QList<Tip> &tips();
const QList<Section> &sections();

// Matching of the help search: q is the query trimmed and lower-cased, and a text matches
// when its lower-cased form contains q.
bool matchesSection(const Section &section, const QString &query);
QList<Item> visibleItems(const Section &section, const QString &query);
// The sections listed for a query, in order.
QList<Section> matchingSections(const QString &query);
// "No help topics matched “…”. Try another word." with the query as typed.
QString noMatchText(const QString &query);

// Columns of the tip grid at a width (two from 950 pixels) and the width of one tip.
int tipColumns(double width);
double tipWidth(double width);

} // namespace help
