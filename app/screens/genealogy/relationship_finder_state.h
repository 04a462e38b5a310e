#pragma once

#include "models/family_person.h"
#include "services/relationship_finder.h"

#include <QObject>

#include <optional>

// The state of the relationship finder page: the two chosen persons, the results of the
// last search and the one shown. A search reads the family tree once into memory on a
// worker thread and walks it there; one search runs at a time, and a search whose page
// was closed meanwhile is dropped. A failed search only ends the busy state. Qt Core only.
class RelationshipFinderState : public QObject {
    Q_OBJECT
public:
    explicit RelationshipFinderState(QObject *parent = nullptr);

    const std::optional<FamilyPerson> &first() const { return m_first; }
    const std::optional<FamilyPerson> &second() const { return m_second; }
    // Choosing a person clears the results.
    void setFirst(const FamilyPerson &person);
    void setSecond(const FamilyPerson &person);

    const QList<relationship_finder::Result> &results() const { return m_results; }
    int resultIndex() const { return m_resultIndex; }
    // The shown result, or nullptr.
    const relationship_finder::Result *result() const;
    bool isFinding() const { return m_finding; }
    bool canFind() const;

    void findRelationship();
    void nextResult();
    void previousResult();
    bool hasPrevious() const { return m_resultIndex > 0; }
    bool hasNext() const { return m_resultIndex + 1 < m_results.size(); }

    // "1 of 2"
    QString positionText() const;
    // "2 relationship paths found"
    QString countText() const;

signals:
    void changed();

private:
    void clearResults();

    std::optional<FamilyPerson> m_first;
    std::optional<FamilyPerson> m_second;
    QList<relationship_finder::Result> m_results;
    int m_resultIndex = 0;
    bool m_finding = false;
};
