#pragma once

#include "models/family_person.h"

#include <QObject>

#include <functional>
#include <optional>

// The search behind the tree-person choosers: from 2 typed characters on, the persons
// whose names or places hold every word, in last, first, middle name order, the first 75
// (optionally leaving one person out). Each search runs off the UI thread; a result that
// a later search has overtaken is dropped. Fewer than 2 characters empty the list at once.
class FamilyPersonSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumCharacters = 2;
    static constexpr int kLimit = 75;

    // Runs one search; may block. The default reads the catalog.
    using Searcher = std::function<QList<FamilyPerson>(const QString &text)>;

    explicit FamilyPersonSearch(QObject *parent = nullptr);

    void setExcludedPersonId(std::optional<qint64> id) { m_excluded = id; }
    // Other bounds than 2 characters and 75 results (the visual tree's Find: 1 and 50).
    void setBounds(int minimumCharacters, int limit)
    {
        m_minimum = minimumCharacters;
        m_limit = limit;
    }
    int minimumCharacters() const { return m_minimum; }
    void setSearcherForTesting(Searcher searcher) { m_searcher = std::move(searcher); }

    void search(const QString &text);
    // Runs the search now, on this thread, and sets the results.
    void searchNow(const QString &text);

    bool isSearching() const { return m_searching; }
    const QList<FamilyPerson> &results() const { return m_results; }
    QString lastText() const { return m_text; }

    // The catalog's matches for the text with the rules above (blocks).
    static QList<FamilyPerson> matches(const QString &text, std::optional<qint64> excluded,
                                       const Searcher &searcher = {}, int minimumCharacters = kMinimumCharacters,
                                       int limit = kLimit);

signals:
    void changed();

private:
    Searcher m_searcher;
    std::optional<qint64> m_excluded;
    QList<FamilyPerson> m_results;
    QString m_text;
    bool m_searching = false;
    int m_generation = 0;
    int m_minimum = kMinimumCharacters;
    int m_limit = kLimit;
};
