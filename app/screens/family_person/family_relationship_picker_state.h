#pragma once

#include "catalog_edits/family_edits.h"
#include "database/catalog_changes.h"
#include "models/family_person.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The state of the relationship picker: the persons matching the search text, without the
// hub person and without the persons the relation cannot name (read for each opening:
// for a parent the hub person's descendants, for a child the ancestors, for a spouse the
// parents and children, for every relation the spouses, and the children or spouses the
// hub person already has). The tree's persons are read once, off the UI thread, in last, first, middle
// name order, each with a prepared search key; every change of the text filters them at
// once on that key, so a keystroke costs a pass over prepared text, not a catalog read.
// The prepared persons are kept for the next picker until a catalog change touches the
// persons (a new generation of the tree), so a picker over an unchanged tree opens with
// its rows at once. A change of the catalog's persons reads them again and keeps the text.
class FamilyRelationshipPickerState : public QObject {
    Q_OBJECT
public:
    // The persons to choose from and their keys, in the catalog's order.
    struct Candidates {
        QList<FamilyPerson> people;
        // Per person: its six searched fields, ASCII lower-cased as the catalog compares
        // them, each followed by a line feed (a search word holds no white space, so it
        // never matches across two fields or two persons). All keys lie end to end in one
        // text, so a search runs through contiguous memory.
        std::string keyText;
        std::vector<quint32> keyStarts{0}; // where each key starts, and the end of the last
        int size() const { return int(people.size()); }
        std::string_view key(int i) const
        {
            return std::string_view(keyText).substr(keyStarts[size_t(i)],
                                                    keyStarts[size_t(i) + 1] - keyStarts[size_t(i)]);
        }
    };

    FamilyRelationshipPickerState(FamilyPerson person, QString relationshipLabel, QObject *parent = nullptr);

    QString title() const { return QStringLiteral("Choose ") + m_label; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // Reads the persons again (off the UI thread) and filters them for the current text.
    void load();
    // True until the first rows came in. The first opening over a tree shows the first
    // page of it while the rest is read; complete once every person is in.
    bool isLoading() const { return m_loading; }
    bool isComplete() const { return m_complete; }
    // The persons of the first page the first opening reads.
    static constexpr int kFirstPage = 60;

    // The matches: positions in the candidates, in the catalog's order.
    int matchCount() const { return int(m_matches.size()); }
    const FamilyPerson &match(int row) const { return m_candidates->people.at(m_matches.at(row)); }
    // The matching persons as a list (a copy; for small lists and tests).
    QList<FamilyPerson> people() const;

    // The second line of a card: life span and birth place, the non-empty ones, " • ".
    static QString subtitle(const FamilyPerson &person);
    // The persons of the list that have an id, with keys.
    static std::shared_ptr<const Candidates> prepare(QList<FamilyPerson> people);
    // The positions of the candidates that hold every word of the text (split at white
    // space, ASCII case ignored) in one of their fields; all of them for a blank text. The
    // candidate at position skipped (the hub person) is never listed.
    static QList<int> filter(const Candidates &candidates, const QString &text, int skipped = -1);
    // Forgets the prepared persons kept for the next picker (the next one reads the tree).
    static void forgetPreparedTree();

    // Reads the persons again when the catalog's persons changed.
    void catalogChanged(const CatalogChanges &changes);

    // Reads the person a new row id stands for; found receives it, or nothing.
    void readCreated(qint64 id, std::function<void(std::optional<FamilyPerson>)> found);

signals:
    // The matches were replaced (a new text or a new read).
    void changed();

private:
    void refilter();
    void take(std::shared_ptr<const Candidates> candidates, bool complete);
    void readAll(int generation);
    void readUnchoosable();
    void markLeftOut();

    FamilyPerson m_person;
    QString m_label;
    QString m_searchText;
    std::shared_ptr<const Candidates> m_candidates;
    QList<int> m_matches;
    // The match sets of the texts typed on the way to the current one, each narrower than
    // the one before it, the current one last: a narrower text filters only the last set,
    // a wider one (Backspace) takes the set it had before at once, or filters the closest
    // wider set. Dropped when the candidates change.
    struct Filtered {
        std::vector<std::string> words;
        QList<int> matches;
    };
    static constexpr size_t kTrailLength = 32;
    std::vector<Filtered> m_trail;
    // The candidates m_trail was filtered from.
    const Candidates *m_filtered = nullptr;
    std::optional<catalog_edits::FamilyRelation> m_relation;
    // The ids never listed (the hub person first, then what the catalog says), and per
    // candidate position whether it is one of them.
    QSet<qint64> m_unchoosable;
    std::vector<char> m_leftOut;
    int m_unchoosableGeneration = 0;
    bool m_loading = true;
    bool m_complete = false;
    int m_generation = 0;
};
