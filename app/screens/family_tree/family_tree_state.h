#pragma once

#include "models/family_person.h"
#include "screens/family_tree/family_people_search_keys.h"
#include "screens/family_tree/family_tree_directory.h"
#include "screens/family_tree/family_tree_frequent.h"
#include "screens/family_tree/family_tree_gedcom_export.h"
#include "screens/family_tree/family_tree_hints.h"
#include "screens/family_tree/family_tree_people_view.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct DatabaseBackupEntry;
struct FamilyDiagnostics;
struct VerifiedFamilyBackup;

// The pages the family tree page opens that live elsewhere. Each opens its page and calls
// closed when the page has been closed, with what the page returned. An empty opener means
// the page is not built yet: the family tree page then says so in its message bar.
struct FamilyTreeOpeners {
    std::function<void(const FamilyPerson &person, std::function<void()> closed)> personHub;
    // closed receives the new person's id, or nothing when no person was added.
    std::function<void(std::function<void(std::optional<qint64>)> closed)> addPerson;
    std::function<void(const FamilyPerson &person, std::function<void()> closed)> visualTree;
    std::function<void(const FamilyPerson &person, std::function<void()> closed)> fanChart;
    std::function<void(std::function<void()> closed)> relationshipFinder;
    // closed receives true after a finished import or relationship repair.
    std::function<void(std::function<void(bool)> closed)> gedcomImport;
};

// The state of the family tree page: the loaded directory with its content maps, the
// search and its debounce, the sort, filters and branches, the frequently viewed persons,
// the Veyra Hints, and the actions that open, add, merge and back up. Qt Core only; the
// page draws it and runs its dialogs.
//
// Catalog work runs off the UI thread (core/async.h); each load takes a new generation and
// a result that a newer load has overtaken is dropped. Results arriving after the state is
// gone are dropped too. Emits changed() after every change the page must redraw and
// message() for the page's message bar.
//
// A load reads the whole tree with its search keys and its sort orders prepared off the UI
// thread; the search text then picks its persons from it with the catalog's own matching
// rules (the match sets of the texts on the way kept, so Backspace and an emptied field
// take theirs at once), and the visible list is worked out only when the persons, the
// filters, the sort or the branches changed. Catalog changes to what the directory shows
// reload it.
class FamilyTreeState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMilliseconds = 275;
    static constexpr int kMessageMilliseconds = 4000;

    explicit FamilyTreeState(std::optional<qint64> initialPersonId = std::nullopt,
                             std::optional<QString> initialSearchText = std::nullopt, QObject *parent = nullptr);

    void setOpeners(FamilyTreeOpeners openers) { m_openers = std::move(openers); }
    const FamilyTreeOpeners &openers() const { return m_openers; }
    // Replaces the file test of the directory load (tests).
    void setFileExistsForTesting(family_tree_directory::FileExists exists) { m_exists = std::move(exists); }

    // ---- start-up and loading

    // Reads the frequently viewed setting and the dismissed hints, then loads the directory.
    void initialize();
    // Reloads the directory with the current search text.
    void load();
    // Something the directory shows changed elsewhere: reloads once the changes settle.
    void catalogChanged();
    QTimer &changeReload() { return m_changeReload; }
    // Opens the initial person once (no-op without one or after the first call).
    void openInitialPerson();

    std::optional<qint64> initialPersonId() const { return m_initialPersonId; }
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }
    // The persons matching the search text, in the catalog's order (made on first use).
    const QList<FamilyPerson> &people() const;
    int peopleCount() const { return m_matches ? int(m_matches->size()) : int(m_directory.people.size()); }
    // The whole tree as last loaded, with its content maps.
    const FamilyTreeDirectory &directory() const { return m_directory; }
    family_tree_people::ContentMaps contentMaps() const;
    QString fallbackPhoto(const FamilyPerson &person) const;

    // ---- search

    const QString &searchText() const { return m_searchText; }
    // A change of the field: the load follows 275 ms after the last change.
    void setSearchText(const QString &text);
    // Empties the field and loads at once.
    void clearSearch();
    void setSearchFocus(bool focused);
    bool searchHasFocus() const { return m_searchHasFocus; }
    int searchGeneration() const { return m_searchGeneration; }
    QTimer &searchDebounce() { return m_searchDebounce; }
    // The frequently viewed box shows while the field has focus and its text is blank.
    bool showsFrequentPeople() const { return m_searchHasFocus && m_searchText.trimmed().isEmpty(); }

    // ---- sort, filters, branches

    const QString &peopleSort() const { return m_peopleSort; }
    void setPeopleSort(const QString &key);
    const QSet<QString> &activeFilters() const { return m_activeFilters; }
    void setActiveFilters(const QSet<QString> &filters);
    void removeFilter(const QString &key);
    // The active filters in the table's order (keys outside it last).
    QStringList activeFilterKeys() const;
    QList<FamilyPerson> visiblePeople() const;
    // The same as positions in directory().people, worked out once per change of the
    // persons, the search matches, the filters, the sort or the branches; its generation
    // changes with it.
    const std::vector<int> &visiblePositions() const;
    quint64 visibleGeneration() const
    {
        visiblePositions();
        return m_visibleGeneration;
    }

    std::optional<qint64> branchAnchorId() const { return m_branchAnchorId; }
    const QSet<qint64> &paternalIds() const { return m_paternalIds; }
    const QSet<qint64> &maternalIds() const { return m_maternalIds; }
    // Reads the parent/child pairs and computes both ancestor sets for the anchor.
    void buildFamilyBranches(qint64 anchorId);

    // ---- opening, adding, frequently viewed

    const FamilyFrequentPeople &frequentPeople() const { return m_frequent; }
    QList<FamilyPerson> frequentlyViewedPeople() const;
    // Counts the view, stores it, opens the person hub and reloads when it closes.
    void openPerson(const FamilyPerson &person);
    void addPerson();
    // A frequently viewed person: opens the visual tree (not counted) and reloads after.
    void openFrequentPerson(const FamilyPerson &person);

    // ---- genealogy tools

    void openVisualTree(const FamilyPerson &person);
    void openRelationships();
    void openFanChart(const FamilyPerson &person);
    void importGedcom();
    // Asks (with the whole tree's count) and writes the GEDCOM file; see gedcomExport().
    void exportGedcom();
    FamilyTreeGedcomExport &gedcomExport() { return *m_gedcomExport; }

    // ---- Veyra Hints

    const QList<FamilyTreeHint> &hints() const { return m_hints; }
    bool hintsLoaded() const { return m_hintsLoaded; }
    bool hintsLoading() const { return m_hintsLoading; }
    const QSet<QString> &dismissedHintKeys() const { return m_dismissedHintKeys; }
    // The number the "Hints" badge shows; none while not loaded or when none remain.
    std::optional<int> hintBadge() const;
    // Computes the hints once per state; done runs when they are there (or failed).
    void ensureHintsLoaded(std::function<void()> done = {});
    // Stores the name as an alias of the person; done runs after the write (true) or its failure.
    void linkHintToPerson(const FamilyTreeHint &hint, const FamilyPerson &person, std::function<void(bool)> done = {});
    void dismissHint(const FamilyTreeHint &hint, std::function<void(bool)> done = {});

    // ---- merging duplicates

    // Merges the duplicate into the keeper, forgets the duplicate's views, stores them,
    // reloads and reports; done runs at the end (true when everything succeeded).
    void mergePeople(const FamilyPerson &duplicate, const FamilyPerson &keeper, std::function<void(bool)> done = {});

    // ---- tree health (results or the failure's message text)

    void createVerifiedBackup(std::function<void(const VerifiedFamilyBackup &)> done,
                              std::function<void(const QString &message)> failed);
    void inspectBackups(std::function<void(const QList<DatabaseBackupEntry> &)> done,
                        std::function<void(const QString &message)> failed);
    void loadDiagnostics(std::function<void(const FamilyDiagnostics &)> done,
                         std::function<void(const QString &message)> failed);

    // The text an error shows after a message prefix ("Bad state: " before a state error).
    static QString messageErrorText(const std::exception_ptr &error);
    // "<page> is not built yet."
    static QString notBuiltMessage(const QString &page);

signals:
    void changed();
    void message(const QString &text, int milliseconds);

private:
    void loadFrequentPeople();
    void loadDismissedHints();
    void saveFrequentPeople(std::function<void()> then, std::function<void(std::exception_ptr)> failed = {});
    void saveDismissedHints(std::function<void()> then, std::function<void(std::exception_ptr)> failed);
    void startLoad(std::function<void()> then = {});
    // Picks the persons of the current search text from the loaded tree (a load of the
    // text's persons) and redraws.
    void applySearch();
    void visibleChanged() { m_visibleStale = true; }
    void say(const QString &text, int milliseconds = kMessageMilliseconds);
    void reloadAfter(const std::function<void(std::function<void()>)> &opener, const QString &page);

    FamilyTreeOpeners m_openers;
    FamilyTreeGedcomExport *m_gedcomExport;
    family_tree_directory::FileExists m_exists;
    std::optional<qint64> m_initialPersonId;
    QString m_initialSearchText;

    FamilyTreeDirectory m_directory;
    family_tree_people::PeopleIndex m_index;
    std::shared_ptr<const family_tree_people::SearchKeys> m_keys;
    family_tree_people::SearchTrail m_trail;
    // The search's persons as positions in the tree; none for a blank text (every person).
    std::optional<std::vector<int>> m_matches;
    mutable std::optional<QList<FamilyPerson>> m_matchedPeople;
    mutable std::vector<int> m_visible;
    mutable bool m_visibleStale = true;
    mutable quint64 m_visibleGeneration = 0;
    bool m_loading = true;
    int m_loadGeneration = 0;
    int m_loadCount = 0;
    bool m_initialPersonHandled = false;

    QString m_searchText;
    bool m_searchHasFocus = false;
    QTimer m_searchDebounce;
    QTimer m_changeReload;
    int m_searchGeneration = 0;
    int m_debouncedGeneration = 0;

    QString m_peopleSort = family_tree_people::kSortLastName;
    QSet<QString> m_activeFilters;
    std::optional<qint64> m_branchAnchorId;
    QSet<qint64> m_paternalIds;
    QSet<qint64> m_maternalIds;

    FamilyFrequentPeople m_frequent;

    QList<FamilyTreeHint> m_hints;
    QSet<QString> m_dismissedHintKeys;
    bool m_hintsLoaded = false;
    bool m_hintsLoading = false;
    QList<std::function<void()>> m_hintWaiters;
};
