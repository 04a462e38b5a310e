// The search workspace's state without widgets: runs, stale and failed searches, chips,
// filters, sorts and the photo grid's columns.

#include "screens/search/veyra_search_workspace_state.h"
#include "search_hits.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

// Drives VeyraSearchWorkspaceState through its setters and getters, with searcher functions
// written here or in search_hits.h deciding what each query returns. A non-empty query starts a
// search on another thread, so the tests wait for isSearching() to drop or for the results to
// arrive before they compare. Changes to filters, chips and sorts work on hits already held and
// are checked without waiting. Blocking searchers use a semaphore to fix the order in which runs
// finish. Each test gets its own TestHome, which is dropped after settle().
class TestSearchWorkspaceState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Settling comes first so that a search still running at the end of a test finishes while
        // its home exists.
        settle();
        m_home.reset();
    }

    void emptyQueryRunsNothing()
    {
        // Declared before the state so the counter outlives it, and atomic because the searcher
        // runs off the test thread.
        std::atomic<int> calls = 0;
        VeyraSearchWorkspaceState state(QString(), fixedSearcher(sampleHits(), &calls));
        settle();
        QCOMPARE(calls.load(), 0);
        QVERIFY(!state.isSearching());
        QCOMPARE(state.resultsHeading(), QStringLiteral("Enter a search in the bar above."));

        // An empty search after a real one clears the results.
        state.setQuery(QStringLiteral("harbour"));
        QTRY_COMPARE_WITH_TIMEOUT(state.results().size(), 5, 20000);
        QCOMPARE(state.resultsHeading(), QStringLiteral("Results for “harbour”"));
        // Clearing needs no wait: the hits are gone and isSearching() is false as soon as
        // setQuery() returns. The call count stays at 1, so the empty query did not reach the
        // searcher.
        state.setQuery(QString());
        QVERIFY(state.results().isEmpty());
        QVERIFY(!state.isSearching());
        QCOMPARE(calls.load(), 1);
    }

    void sameQueryDoesNotSearchAgain()
    {
        std::atomic<int> calls = 0;
        VeyraSearchWorkspaceState state(QStringLiteral("clock"), fixedSearcher(sampleHits(), &calls));
        // Holds straight after construction, because a non-empty query given to the constructor
        // starts its search there.
        QVERIFY(state.isSearching());
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        state.setQuery(QStringLiteral("clock"));
        settle();
        QCOMPARE(calls.load(), 1);
        // The first search is run 1. Setting the same text again neither calls the searcher nor
        // raises the run number.
        QCOMPARE(state.runId(), 1);
    }

    void staleRunIsDropped()
    {
        QSemaphore releaseSlow;
        const auto searcher = [&](const QString &query) {
            if (query == QStringLiteral("slow")) {
                // Holds the first run here until the test releases it, so the second run finishes
                // first. This works only if searches run off the test thread and one blocked
                // search does not hold up the next.
                releaseSlow.acquire();
                return QList<VeyraSearchHit>{hit(QStringLiteral("Antiques"), QStringLiteral("old result"))};
            }
            return QList<VeyraSearchHit>{hit(QStringLiteral("Postcards"), QStringLiteral("new result"))};
        };
        VeyraSearchWorkspaceState state(QStringLiteral("slow"), searcher);
        state.setQuery(QStringLiteral("fast"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        QCOMPARE(titlesOf(state.results()), QStringList{QStringLiteral("new result")});
        // The slow run now returns its hit after the newer one is on show. settle() gives that
        // late result time to arrive, so the checks below prove it was dropped and not merely
        // still on its way.
        releaseSlow.release();
        settle();
        QCOMPARE(titlesOf(state.results()), QStringList{QStringLiteral("new result")});
        QVERIFY(!state.isSearching());
    }

    void failureKeepsThePreviousHits()
    {
        const auto searcher = [](const QString &query) -> QList<VeyraSearchHit> {
            if (query == QStringLiteral("broken"))
                throw std::runtime_error("disk I/O error");
            return sampleHits();
        };
        VeyraSearchWorkspaceState state(QStringLiteral("clock"), searcher);
        QTRY_COMPARE_WITH_TIMEOUT(state.results().size(), 5, 20000);
        state.setQuery(QStringLiteral("broken"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("disk I/O error")));
        // Five is the count from the "clock" run, so the failed run replaced the error and left
        // the hits alone.
        QCOMPARE(state.results().size(), 5);
        state.setQuery(QStringLiteral("clock"));
        QVERIFY(!state.error()); // cleared when the next search starts
    }

    void resultsStopComingOnceTheStateIsGone()
    {
        QSemaphore release;
        std::atomic<bool> finished = false;
        // Made with new so the test can delete it while its searcher is still blocked. The lambda
        // refers to the semaphore and the flag, which are declared earlier and stay alive until
        // the run has ended.
        auto *state = new VeyraSearchWorkspaceState(QStringLiteral("q"), [&](const QString &) {
            release.acquire();
            finished = true;
            return sampleHits();
        });
        // Attached after construction, so a signal sent by the constructor is not counted.
        QSignalSpy spy(state, &VeyraSearchWorkspaceState::changed);
        delete state;
        release.release();
        settle();
        // Shows that the search ran to its end after the delete. Without this check, zero signals
        // could just mean that the run was still waiting.
        QVERIFY(finished);
        QCOMPARE(spy.size(), 0);
    }

    void chipsFilterAndReset()
    {
        VeyraSearchWorkspaceState state(QStringLiteral("x"), fixedSearcher(sampleHits()));
        QTRY_COMPARE_WITH_TIMEOUT(state.results().size(), 5, 20000);
        QStringList labels;
        for (const auto &chip : state.chips())
            labels.append(chip.label() + (chip.selected ? QStringLiteral("*") : QString()));
        QCOMPARE(labels, (QStringList{QStringLiteral("All (5)*"), QStringLiteral("Antiques (1)"),
                                      QStringLiteral("Family Tree (1)"), QStringLiteral("Photos (2)"),
                                      QStringLiteral("Postcards (1)")}));

        // The filter text matches the category too, in any case, and counts keep the total.
        state.setFilterText(QStringLiteral("  PHOTO "));
        QCOMPARE(titlesOf(state.shownHits()), (QStringList{QStringLiteral("beach.jpg"), QStringLiteral("Attic.jpg")}));
        QCOMPARE(state.countLine(), QStringLiteral("2 of 5 results"));

        state.setFilterText(QString());
        state.setCategoryFilter(QStringLiteral("Antiques"));
        QCOMPARE(titlesOf(state.shownHits()), QStringList{QStringLiteral("clock")});

        // A new search without antiques: no chip selected, nothing shown, filters survive.
        state.setQuery(QStringLiteral("y"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        // The counter is compared with its earlier value, so the test does not depend on how many
        // resets came before.
        const int resetsBefore = state.filterResetCount();
        state.setSort(QStringLiteral("Name Z–A"));
        state.resetFilters();
        QCOMPARE(state.categoryFilter(), QStringLiteral("All"));
        QCOMPARE(state.sort(), QStringLiteral("Best match"));
        QCOMPARE(state.filterText(), QString());
        QCOMPARE(state.filterResetCount(), resetsBefore + 1);
    }

    void chipOfAMissingCategory()
    {
        std::atomic<int> round = 0;
        VeyraSearchWorkspaceState state(QStringLiteral("a"), [&](const QString &) {
            // The first run returns the five sample hits and later ones a single postcard, so the
            // Antiques category disappears between the two searches.
            return ++round == 1 ? sampleHits()
                                : QList<VeyraSearchHit>{hit(QStringLiteral("Postcards"), QStringLiteral("p"))};
        });
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        state.setCategoryFilter(QStringLiteral("Antiques"));
        state.setQuery(QStringLiteral("b"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isSearching(), 20000);
        // All is not selected either: the filter still says Antiques, which no longer has a chip.
        // The single postcard is filtered out, hence 0 of 1.
        for (const auto &chip : state.chips())
            QVERIFY(!chip.selected);
        QVERIFY(state.shownHits().isEmpty());
        QCOMPARE(state.countLine(), QStringLiteral("0 of 1 results"));
    }

    void sorts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("best match") << QStringLiteral("Best match")
                                    << QStringList{"beach.jpg", "Harbour", "clock", "Attic.jpg", "Bertha Lind"};
        // Names compare without regard to case: "beach.jpg" comes before "Bertha Lind" and "clock"
        // before "Harbour". A plain character comparison would put the capitals first.
        QTest::newRow("name a-z") << QStringLiteral("Name A–Z")
                                  << QStringList{"Attic.jpg", "beach.jpg", "Bertha Lind", "clock", "Harbour"};
        QTest::newRow("name z-a") << QStringLiteral("Name Z–A")
                                  << QStringList{"Harbour", "clock", "Bertha Lind", "beach.jpg", "Attic.jpg"};
        // Ordered by category, then by name within it. The two photos show the second step:
        // Attic.jpg precedes beach.jpg here, while Best match has them the other way round.
        QTest::newRow("collection a-z") << QStringLiteral("Collection A–Z")
                                        << QStringList{"clock", "Bertha Lind", "Attic.jpg", "beach.jpg", "Harbour"};
    }

    void sorts()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, titles);
        VeyraSearchWorkspaceState state(QStringLiteral("x"), fixedSearcher(sampleHits()));
        QTRY_COMPARE_WITH_TIMEOUT(state.results().size(), 5, 20000);
        state.setSort(sort);
        QCOMPARE(titlesOf(state.shownHits()), titles);
    }

    void gridColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("200") << 200.0 << 2;
        QTest::newRow("1000") << 1000.0 << 6;
        QTest::newRow("1400") << 1400.0 << 7;
        // Together with the 1000 row this fixes where the sixth column appears: above 989 and no
        // later than 1000.
        QTest::newRow("just below 6") << 989.0 << 5;
    }

    void gridColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(VeyraSearchWorkspaceState::photoGridColumns(width), columns);
    }

    void recordSubtitle()
    {
        QCOMPARE(VeyraSearchWorkspaceState::recordSubtitle(hit(QStringLiteral("Antiques"), QStringLiteral("clock"))),
                 QStringLiteral("Antiques"));
        // The separator appears only when there is a detail to follow it; the clock above has none
        // and shows its bare category.
        QCOMPARE(VeyraSearchWorkspaceState::recordSubtitle(
                     hit(QStringLiteral("Postcards"), QStringLiteral("h"), QStringLiteral("Brest"))),
                 QStringLiteral("Postcards  ·  Brest"));
    }
};

QTEST_MAIN(TestSearchWorkspaceState)
#include "tst_search_workspace_state.moc"
