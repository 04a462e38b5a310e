#pragma once

#include "books/book_family_walks.h"
#include "database/veyra_book_repository.h"
#include "models/family_person.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace books {

// The book's chosen people in the workspace: the family tree persons whose ids the book
// stores, in the tree's order, and their loading. Qt Core only.
//
// Each load takes a new generation; a result overtaken by a newer load is dropped. A
// failed load leaves the list and the flag as they were.
class BookPeopleState : public QObject {
    Q_OBJECT
public:
    // How many names the People step shows before "+<n> more".
    static constexpr int kNamesShown = 5;

    BookPeopleState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                    QObject *parent = nullptr);

    // Reads the book's person ids and the tree off the UI thread. Stored ids that match no
    // tree person are left out of the list.
    void loadSelectedPeople(std::function<void()> landed = {});

    // Replaces the book's people with these ids (never merges), then reads them anew; done
    // runs once they are shown. Without a book id nothing is stored.
    void replacePeople(QList<qint64> ids, std::function<void()> done = {});
    // Shows the people as loading while a choice by generations or branch is worked out.
    void markLoading();

    // The reads the three choices need, each off the UI thread: the book's stored person
    // ids, the whole tree (for the two tree pickers), and the ids a generation or branch
    // walk gives from a starting person (the tree's relations read once).
    void readStoredIds(std::function<void(QList<qint64>)> done);
    void readTree(std::function<void(QList<FamilyPerson>)> done);
    void walkGenerations(BookGenerationDirection direction, int generations, qint64 startPersonId,
                         std::function<void(QList<qint64>)> done);
    void walkBranch(BookBranchDirection direction, int generations, qint64 startPersonId,
                    std::function<void(QList<qint64>)> done);

    bool loadingPeople() const { return m_loadingPeople; }
    const QList<FamilyPerson> &selectedPeople() const { return m_selectedPeople; }

    // The People step's description: "Loading people..." while loading; the first five
    // display names in order of their lower-cased text, joined by ", ", with " +<n> more"
    // for the rest; "Choose people, a branch, or generations." without people.
    static QString stepDescription(bool loading, const QList<FamilyPerson> &people);
    // "Edit People" with people, else "Choose People".
    static QString stepButtonLabel(const QList<FamilyPerson> &people);

signals:
    void changed();

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    int m_generation = 0;
    bool m_loadingPeople = true;
    QList<FamilyPerson> m_selectedPeople;
};

} // namespace books
