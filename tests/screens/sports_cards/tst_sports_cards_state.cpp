/*
 * Tests the sports card logic without widgets: the checklist loading chain, the page state, the
 * card detail rules, the price client and the set manager. init() gives each test a new home and a
 * new fake HTTP server, and points both web clients at that server through the preferences.
 * Asynchronous calls are followed through a done callback, a loading flag or a changed error text,
 * and the outcome is then read from the state object or straight from the database. Tests with a
 * _data slot run once for each row it adds.
 */
#include "checklist_fixtures.h"
#include "core/diagnostics.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/person_link_store.h"
#include "database/sports_card_store.h"
#include "screens/sports_cards/add_card_set_state.h"
#include "screens/sports_cards/card_detail_rules.h"
#include "screens/sports_cards/card_set_manager_state.h"
#include "screens/sports_cards/sports_cards_state.h"
#include "services/card_web_request.h"
#include "services/sports_cards_pro_price_provider.h"
#include "support/fake_http_server.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kLimit = 15000;

SportsCard installedCard(const QString &number, const QString &player)
{
    SportsCard card;
    card.cardNumber = number;
    card.player = player;
    return card;
}

// Sets built here share year, brand and name, so the key alone tells them apart. Cards are stored
// in the order given, which lets a test pass numbers unsorted.
SportsCardSetInstall smallSet(const QString &key, const QStringList &numbers)
{
    SportsCardSetInstall set{
        key, QStringLiteral("Baseball"), QStringLiteral("2021"), QStringLiteral("Brand"), QStringLiteral("Base"), {}};
    for (const QString &number : numbers)
        set.cards.append(installedCard(number, QStringLiteral("Player ") + number));
    return set;
}

} // namespace

class TestSportsCardsState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Held by pointer so that a test can destroy the server in the middle and leave its port
    // closed.
    std::unique_ptr<FakeHttpServer> m_server;

    // yearStatus affects the year listing alone, and checklist is the body of any file download.
    // The handler copies both, along with the base address, because it runs long after this
    // function has returned.
    void serveChecklists(int yearStatus = 200, QByteArray checklist = kChecklist)
    {
        const QByteArray base = m_server->baseUrl().toUtf8();
        m_server->setHandler([=](const FakeHttpServer::Request &request) -> FakeHttpServer::Answer {
            const QString path = request.url.path();
            // Two entries are usable years. "2020-old" is not a plain year, README.md is a file
            // and 7 is not an object, so the loader must skip these three. The years are served in
            // ascending order, so the newest-first result shows that they are sorted.
            if (path.endsWith(QLatin1String("/contents/baseball")))
                return {yearStatus, "[" + dir("2019") + "," + dir("2021") + "," + dir("2020-old") + ","
                                        + file(base, "README.md") + ",7]"};
            // Two of the four files count: the ending .json is matched in either case, notes.txt
            // has the wrong ending, and the last entry carries no download address.
            if (path.endsWith(QLatin1String("/contents/baseball/2021")))
                return {200, "[" + file(base, "2021-example-series-one.json") + "," + file(base, "Other.JSON") + ","
                                 + file(base, "notes.txt") + "," + file(base, "2021-no-address.json", false) + "]"};
            if (path.endsWith(QLatin1String("/contents/baseball/2019")))
                return {200, "[]"};
            if (path.startsWith(QLatin1String("/raw/")))
                return {200, checklist};
            return {404, "{}"};
        });
    }

    // One wait covers the whole chain of years, files and sets. This relies on each stage raising
    // its loading flag before the event loop runs again after the previous stage ends; otherwise
    // the wait could stop between two stages.
    static void waitIdle(AddCardSetState &state)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!state.loadingYears() && !state.loadingFiles() && !state.loadingSets(), kLimit);
    }

private slots:
    // Each server has its own address, so the preferences are written again for each test. The
    // checklist client and the price client share the one server and are told apart by path.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FakeHttpServer>();
        PreferencesStore::instance().setString(QString::fromLatin1(CardChecklistSource::kBaseUrlKey),
                                               m_server->baseUrl());
        PreferencesStore::instance().setString(QString::fromLatin1(CardChecklistSource::kOwnerKey),
                                               QStringLiteral("owner"));
        PreferencesStore::instance().setString(QString::fromLatin1(SportsCardsProPriceProvider::kBaseUrlKey),
                                               m_server->baseUrl());
    }
    // settle() comes first so that late results are handled while the server and the database
    // still exist. The database is reset before its home folder is removed.
    void cleanup()
    {
        settle();
        card_web::setTimeLimitForTesting(0);
        diagnostics::setSinkForTesting({});
        m_server.reset();
        DatabaseHelper::instance().resetForTesting();
        m_home.reset();
    }

    // ------------------------------------------------------------ checklist source

    void chainedLoadsChooseNewestYearFirstFileAndFirstSet()
    {
        serveChecklists();
        AddCardSetState state;
        state.start();
        waitIdle(state);
        QCOMPARE(state.errorText(), QString());
        QCOMPARE(state.years(), QStringList({"2021", "2019"}));
        QCOMPARE(state.yearText(), QStringLiteral("2021"));
        QStringList labels;
        for (const RemoteChecklistFile &f : state.files())
            labels.append(f.brandForYear(QStringLiteral("2021")));
        // The label drops the ending and a leading "2021-", and turns hyphens into spaces:
        // "2021-example-series-one.json" becomes "example series one", and "Other.JSON" becomes
        // "Other".
        QCOMPARE(labels, QStringList({"example series one", "Other"}));
        QCOMPARE(state.setNameText(), QStringLiteral("Base"));
        QCOMPARE(state.sets().size(), 2);
        QCOMPARE(state.sets().at(1).name, QStringLiteral("Base Set"));

        const FakeHttpServer::Request first = m_server->requests().first();
        // Only the owner was set in init(); the repository name and the branch in this address are
        // the client's defaults.
        QCOMPARE(first.url.path(), QStringLiteral("/repos/owner/CardLists/contents/baseball"));
        QCOMPARE(first.url.query(), QStringLiteral("ref=main"));
        QCOMPARE(first.headers.value("user-agent"), QByteArray("KeldmarkVeyra/1.0"));
        QCOMPARE(first.headers.value("accept"), QByteArray("application/vnd.github+json"));

        const std::optional<SportsCardSetInstall> result = state.result();
        QVERIFY(result);
        // The key joins the file's path and the set's name with a #, so two sets from one file get
        // different keys.
        QCOMPARE(result->sourceKey, QStringLiteral("cardlists:baseball/2021/2021-example-series-one.json#Base"));
        QCOMPARE(result->brand, QStringLiteral("example series one"));
        QCOMPARE(result->cards.size(), 2);
        const SportsCard &ace = result->cards.at(0);
        QCOMPARE(ace.player, QStringLiteral("Ada Ace"));
        // The fixture's list is "RC", an empty string and the number 5. The blank is skipped and
        // the number is turned into text.
        QCOMPARE(ace.attributes, QStringLiteral("RC, 5"));
        // The card's note comes first, then the named variations, then the parallels. The
        // variation with an empty name is left out instead of leaving a stray comma.
        QCOMPARE(ace.notes, QStringLiteral("SP \u2022 Variations: Gold \u2022 Parallels: Refractor"));
        QCOMPARE(ace.status, QStringLiteral("Untracked"));
        // The fixture gives this number as a JSON number, not a string, and it must still be read.
        QCOMPARE(result->cards.at(1).cardNumber, QStringLiteral("2"));

        // A year without checklists leaves the later choosers empty and shows no error.
        state.chooseYear(1);
        waitIdle(state);
        QVERIFY(state.files().isEmpty());
        QVERIFY(state.sets().isEmpty());
        QCOMPARE(state.errorText(), QString());
        QVERIFY(!state.result());
    }

    void loadFailuresShowTheirPrefix_data()
    {
        QTest::addColumn<int>("yearStatus");
        QTest::addColumn<QByteArray>("checklist");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("detail");
        // This row fails at the first stage, so its checklist is never fetched. The rows with
        // status 200 get through both listings and fail on the checklist itself, which is why
        // their prefix differs.
        QTest::newRow("404 years") << 404 << kChecklist << "Could not load years: "
                                   << "HTTP 404";
        QTest::newRow("no sets") << 200 << QByteArray("{\"sets\":[]}") << "Could not read checklist: "
                                 << "No sets found in this checklist.";
        // The list is not empty, but it holds no objects, so it must end in the same message as an
        // empty list.
        QTest::newRow("sets without objects") << 200 << QByteArray("{\"sets\":[1,2]}") << "Could not read checklist: "
                                              << "No sets found in this checklist.";
        QTest::newRow("not an object") << 200 << QByteArray("[]") << "Could not read checklist: "
                                       << "Unexpected checklist file.";
        // The bytes FF and FE never occur in valid UTF-8, so decoding must fail instead of
        // yielding a damaged set name. Only the word "UTF-8" is expected, which leaves the rest of
        // the wording free.
        QTest::newRow("not UTF-8") << 200 << QByteArray("{\"sets\":[{\"name\":\"B\xff\xfe\"}]}")
                                   << "Could not read checklist: "
                                   << "UTF-8";
    }
    void loadFailuresShowTheirPrefix()
    {
        QFETCH(int, yearStatus);
        QFETCH(QByteArray, checklist);
        QFETCH(QString, prefix);
        QFETCH(QString, detail);
        serveChecklists(yearStatus, checklist);
        AddCardSetState state;
        state.start();
        waitIdle(state);
        QVERIFY2(state.errorText().startsWith(prefix), qPrintable(state.errorText()));
        QVERIFY2(state.errorText().contains(detail), qPrintable(state.errorText()));
        QVERIFY(!state.result());
    }

    void closingDuringALoadChangesNothing()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) {
            // A valid listing that would fill in the year 2021 if the state still listened.
            // Holding it back keeps the request open until the state has been closed.
            FakeHttpServer::Answer answer{200, "[" + dir("2021") + "]"};
            answer.held = true;
            return answer;
        });
        AddCardSetState state;
        state.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, kLimit);
        state.close();
        m_server->releaseHeld();
        // Nothing is expected to change, so there is no condition to poll. The fixed pause gives
        // the released answer time to arrive and be ignored.
        QTest::qWait(50);
        QVERIFY(state.years().isEmpty());
    }

    // Offline, or with a service that stays silent, the dialog says what happened, that new
    // sets need the network and what still works without it.
    void anUnreachableServiceSaysWhatStillWorks_data()
    {
        QTest::addColumn<bool>("silent"); // else nothing listens on the port
        QTest::addColumn<QString>("what");
        // Ends at the open bracket because the reason that follows comes from the network layer
        // and can differ between systems.
        QTest::newRow("nothing listens") << false << "The card checklist service could not be reached (";
        // The message says 20 seconds although the test cuts the limit to 100 ms, so the figure in
        // the text does not follow the test setting.
        QTest::newRow("silent") << true << "The card checklist service did not answer within 20 seconds.";
    }
    void anUnreachableServiceSaysWhatStillWorks()
    {
        QFETCH(bool, silent);
        QFETCH(QString, what);
        if (silent) {
            // Set before start(), so that the request is sent with the short limit. The held
            // answer never comes, and the limit is what ends the wait.
            card_web::setTimeLimitForTesting(100);
            m_server->setHandler([](const FakeHttpServer::Request &) {
                FakeHttpServer::Answer answer;
                answer.held = true;
                return answer;
            });
        } else {
            m_server.reset(); // its port now refuses connections
        }
        AddCardSetState state;
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loadingYears(), kLimit);
        const QString shown = state.errorText();
        // The start and the end of the message are checked separately, because the reason in the
        // middle may vary. The end must name what still works without a network.
        QVERIFY2(shown.startsWith(QStringLiteral("Could not load years: ") + what), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral(" Adding a new set needs a network connection. The sets already in My "
                                               "Sets stay available: their cards can still be viewed, marked Owned "
                                               "or Need, valued and edited.")),
                 qPrintable(shown));
        QVERIFY(state.years().isEmpty());
        QVERIFY(!state.result());
    }

    // ------------------------------------------------------------ the page

    void pageInstallsQuickUpdatesAndRemoves()
    {
        SportsCardsState page(std::nullopt, {});
        bool done = false;
        page.loadSets(std::nullopt, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QVERIFY(page.sets().isEmpty());
        QVERIFY(!page.selectedSet());

        QStringList messages;
        // Connected after the first load, so the list holds just the messages of the installs and
        // the removal that follow.
        connect(&page, &SportsCardsState::message, this, [&](const QString &text) { messages.append(text); });
        done = false;
        page.install(smallSet(QStringLiteral("k1"), {"10", "2", "1a", "1"}), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        done = false;
        page.install(smallSet(QStringLiteral("k2"), {"5"}), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QCOMPARE(*page.chosenKey(), QStringLiteral("k2")); // the new set becomes the chosen one
        QCOMPARE(messages.last(), QStringLiteral("Added 2021 Brand Base (1 cards) to My Sets."));

        page.chooseSet(QStringLiteral("k1"));
        QTRY_COMPARE_WITH_TIMEOUT(page.cards().size(), 4, kLimit);
        QStringList numbers;
        for (const SportsCard &card : page.cards())
            numbers.append(card.cardNumber);
        // The cards went in as 10, 2, 1a, 1 and come out by numeric value, with the suffix as a
        // tie-break. A plain text sort would give 1, 10, 1a, 2.
        QCOMPARE(numbers, QStringList({"1", "1a", "2", "10"}));

        // Quick update: Owned lifts 0 to 1 and keeps 2; Need stores 0; Untracked keeps it.
        struct Step {
            int quantity;
            const char *status;
            int expected;
        };
        for (const Step &step :
             {Step{0, "Owned", 1}, Step{2, "Owned", 2}, Step{3, "Need", 0}, Step{4, "Untracked", 4}}) {
            // The quantity is changed on a copy and never saved by itself, so changeStatus() has
            // to work from the card it is given. In the second step the database holds 1 from the
            // first, the copy says 2, and 2 must be stored.
            SportsCard card = page.cards().first();
            card.quantityOwned = step.quantity;
            done = false;
            page.changeStatus(card, QString::fromLatin1(step.status), [&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
            QCOMPARE(page.cards().first().status, QString::fromLatin1(step.status));
            QCOMPARE(page.cards().first().quantityOwned, qint64(step.expected));
        }
        // The steps changed one card and ended on Untracked. The other three were never touched,
        // so all four count as untracked.
        QCOMPARE(page.summary().value(QStringLiteral("untracked")), 4); // the last step untracked it again

        // Removal takes the set's person links with it and leaves the other set alone.
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 person = db.rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES ('Al')"));
        // Person links refer to a card by its kind and its id as text. The key is taken now
        // because the card list is replaced once the set is removed.
        const QString cardKey = QString::number(*page.cards().first().id);
        db.personLinks().linkFamilyPersonToItem(person, QStringLiteral("sports_card"), cardKey);
        done = false;
        page.removeSelectedSet([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QCOMPARE(messages.last(), QStringLiteral("2021 Brand Base removed."));
        QCOMPARE(page.sets().size(), 1);
        // With the chosen set gone, the choice falls to the one that remains.
        QCOMPARE(*page.chosenKey(), QStringLiteral("k2"));
        QVERIFY(db.personLinks().getFamilyPeopleForItem(QStringLiteral("sports_card"), cardKey).isEmpty());
        // The single card of k2 is left in both tables. It has a collection row although its
        // status was never changed, so the two counts agree.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_catalog")).integer(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_collection")).integer(), 1);
        const QDir backups(QFileInfo(*db.databasePath()).dir().filePath(QStringLiteral("Backups")));
        // Removal leaves exactly one database backup in the Backups folder beside the database.
        // The wildcard covers the varying start of the file name.
        QCOMPARE(backups.entryList({"*before_remove_sports_card_set.db"}, QDir::Files).size(), 1);
    }

    void pendingImageIsAttachedOnlyBySavingACard()
    {
        DatabaseHelper::instance().sportsCards().importSportsCardSet(smallSet(QStringLiteral("k"), {"1"}));
        int attached = 0;
        // The callback reports that the waiting image has been used. Its counter shows both that
        // it is not called too early and that it is called once.
        SportsCardsState page(QStringLiteral("/captures/front.jpg"), [&] { ++attached; });
        bool done = false;
        page.loadSets(std::nullopt, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        const SportsCard card = page.cards().first();
        // Opening a card fills the waiting path into the returned copy. Neither the stored card
        // nor the waiting path changes yet, so a dialog that is cancelled costs nothing.
        QCOMPARE(page.cardForDetails(card).imagePath, QStringLiteral("/captures/front.jpg"));

        // A save that fails (the card is gone from the catalog) keeps the image waiting.
        SportsCard gone = card;
        gone.id = 999;
        // The failed save is expected here, so its diagnostic line is swallowed.
        diagnostics::setSinkForTesting([](const QString &) {});
        page.saveDetails(gone);
        settle();
        QCOMPARE(attached, 0);
        QVERIFY(page.pendingImagePath());

        done = false;
        page.saveDetails(page.cardForDetails(card), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QCOMPARE(attached, 1);
        QVERIFY(!page.pendingImagePath());
        QCOMPARE(page.cards().first().imagePath, QStringLiteral("/captures/front.jpg"));
        // With no image waiting any more, the card keeps the path it came with. The local copy
        // dates from before the save, so that is its old path.
        QCOMPARE(page.cardForDetails(card).imagePath, card.imagePath);
    }

    void ebaySearchAddress()
    {
        SportsCard card = installedCard(QStringLiteral("12"), QStringLiteral("Ada Ace"));
        card.year = QStringLiteral("2021");
        card.brand = QStringLiteral("Topps");
        // The words are year, brand, player and number. The empty attributes must add no trailing
        // space.
        QCOMPARE(SportsCardsState::ebaySearchWords(card), QStringLiteral("2021 Topps Ada Ace #12"));
        card.attributes = QStringLiteral(" RC ");
        // The attributes are trimmed before they are joined. The number sign is sent as %23,
        // because a bare one would end the query and lose the number and RC.
        QCOMPARE(SportsCardsState::ebaySearchUrl(card).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www.ebay.com/sch/i.html?_nkw=2021%20Topps%20Ada%20Ace%20%2312%20RC&_sacat=0"));
    }

    void completion_data()
    {
        QTest::addColumn<int>("owned");
        QTest::addColumn<int>("needed");
        QTest::addColumn<int>("percent");
        QTest::newRow("3 of 4") << 3 << 1 << 75;
        QTest::newRow("none") << 0 << 0 << 0;
        // Completion is owned / (owned + needed): 1 / 8 is 12.5%, which rounds to 13. In the first
        // row 3 / 4 gives 75, and the row without owned or needed cards must give 0 instead of
        // dividing by zero.
        QTest::newRow("half rounds up") << 1 << 7 << 13; // 12.5
    }
    void completion()
    {
        QFETCH(int, owned);
        QFETCH(int, needed);
        QFETCH(int, percent);
        // The six untracked cards are there to be ignored. If they counted, 3 owned and 1 needed
        // would give 30 instead of 75.
        QCOMPARE(SportsCardsState::completion({{"owned", owned}, {"needed", needed}, {"untracked", 6}}), percent);
    }

    // ------------------------------------------------------------ card detail rules

    void backImageMarker_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // The notes are split at CRLF as well as LF, and they are saved with LF alone.
        QTest::newRow("CRLF") << "Signed\r\nBack image: C:\\Cards\\b.jpg"
                              << "C:\\Cards\\b.jpg"
                              << "Signed"
                              << "Signed\nBack image: C:\\Cards\\b.jpg";
        // The marker is found whatever its case and surrounding spaces, and is written back in one
        // fixed form.
        QTest::newRow("other case and spaces") << "  BACK IMAGE:  x.png"
                                               << "x.png"
                                               << ""
                                               << "Back image: x.png";
        QTest::newRow("no space after the colon") << "Back image:x.png"
                                                  << "x.png"
                                                  << ""
                                                  << "Back image: x.png";
        // The first marker supplies the path, but both marker lines leave the shown text. The
        // blank line between "keep" and "more" belongs to the notes and stays, and the one marker
        // that is saved goes to the end.
        QTest::newRow("two markers") << "back image: a.png\nkeep\n\nmore\nBack image: b.png"
                                     << "a.png"
                                     << "keep\n\nmore"
                                     << "keep\n\nmore\nBack image: a.png";
        QTest::newRow("none") << "plain"
                              << ""
                              << "plain"
                              << "plain";
    }
    void backImageMarker()
    {
        QFETCH(QString, notes);
        QFETCH(QString, back);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QCOMPARE(card_detail::extractBackImagePath(notes), back);
        QCOMPARE(card_detail::notesWithoutBackImageMarker(notes), shown);
        // Takes the shown text, not the stored notes, as happens when the detail dialog saves what
        // was in its field. Reading and saving unchanged notes must therefore not add a second
        // marker.
        QCOMPARE(card_detail::notesForSave(shown, back), saved);
    }

    void typedMarkerIsDroppedAndRemovedBackLeavesNothing()
    {
        // The path passed in is the one that counts. A marker line typed into the notes is
        // dropped, so it cannot replace the chosen image.
        QCOMPARE(card_detail::notesForSave(QStringLiteral("note\nBack image: typed.png"), QStringLiteral("real.png")),
                 QStringLiteral("note\nBack image: real.png"));
        // Notes of nothing but white space, with no back image, are saved as empty text without a
        // marker.
        QCOMPARE(card_detail::notesForSave(QStringLiteral("  \n"), QString()), QString());
    }

    void updatedCardFields_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("source");
        // The rows must use exactly the declared column types, hence the explicit qint64 and
        // optional values in them; QTest rejects a row whose type does not match.
        QTest::addColumn<qint64>("expectedQuantity");
        QTest::addColumn<std::optional<double>>("expectedValue");
        QTest::addColumn<QString>("expectedSource");
        QTest::addColumn<qint64>("expectedTime");
        // The quantity is trimmed, and the amount loses its dollar sign and comma to become
        // 1250.5. A typed amount without a source is marked "Manual" and gets the new time, 777.
        QTest::newRow("typed amount, no source")
            << " 5 "
            << "$1,250.50"
            << "" << qint64(5) << std::optional<double>(1250.5) << "Manual" << qint64(777);
        // A negative quantity is stored as 0. The value changes from 9 to 30, so the time is
        // renewed, but the source that came with the lookup stays.
        QTest::newRow("looked-up source kept")
            << "-2"
            << "30"
            << "SportsCardsPro" << qint64(0) << std::optional<double>(30) << "SportsCardsPro" << qint64(777);
        // A quantity that is not a number becomes 0. A blank value is no change: the stored 9
        // stays together with its source and its old time, 1.
        QTest::newRow("empty value keeps the stored one")
            << "two"
            << "  "
            << "eBay" << qint64(0) << std::optional<double>(9) << "eBay" << qint64(1);
        QTest::newRow("a word keeps the stored one")
            << "1"
            << "lots"
            << "eBay" << qint64(1) << std::optional<double>(9) << "eBay" << qint64(1);
    }
    void updatedCardFields()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, value);
        QFETCH(QString, source);
        SportsCard card = installedCard(QStringLiteral("1"), QStringLiteral("Ada"));
        card.id = 4;
        card.value = 9;
        card.valueSource = source;
        card.valueUpdatedAtMilliseconds = 1;
        card.status = QStringLiteral("Graded");
        // The edited fields are given by position, so their order must match the struct: after the
        // quantity comes the grade, and the last two are the front and back image paths. The time
        // is passed in as 777, which keeps the result independent of the clock.
        const SportsCard updated = card_detail::buildUpdatedCard(
            card, {card.status, quantity, QStringLiteral(" PSA 8 "), QString(), value, QString(), "f.png", ""}, 777);
        QTEST(updated.quantityOwned, "expectedQuantity");
        QTEST(updated.value, "expectedValue");
        QTEST(updated.valueSource, "expectedSource");
        QTEST(updated.valueUpdatedAtMilliseconds, "expectedTime");
        QCOMPARE(updated.grade, QStringLiteral("PSA 8"));
        // "Graded" is not one of the three quick update statuses, and it must pass through
        // unchanged.
        QCOMPARE(updated.status, QStringLiteral("Graded"));
        QCOMPARE(updated.id, card.id);
    }

    // ------------------------------------------------------------ price client

    void priceLookupReadsTheAnswer()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) -> FakeHttpServer::Answer {
            // Prices arrive in cents, as numbers or as text: 5000 becomes 50.00 and "1999" becomes
            // 19.99. Zero, the negative price and the word "abc" give no entry, so two grades
            // remain of the five fields.
            return {200, "{\"status\":\"SUCCESS\",\"product-name\":\"Ada Ace #12\",\"console-name\":\"2021 Brand\",\n"
                         "                "
                         "\"new-price\":5000,\"loose-price\":\"1999\",\"cib-price\":0,\"bgs-10-price\":-5,\"condition-"
                         "17-price\":\"abc\"}"};
        });
        SportsCardsProPriceProvider provider;
        std::optional<SportsCardPriceQuote> quote;
        // A successful lookup reports an empty error, so the variable starts with another text to
        // show when the callback has run.
        QString error = QStringLiteral("unset");
        provider.lookup(QStringLiteral(" 2021 Brand Name #12 "), QStringLiteral(" TOK "),
                        [&](const QString &e, const std::optional<SportsCardPriceQuote> &q) {
                            error = e;
                            quote = q;
                        });
        QTRY_VERIFY_WITH_TIMEOUT(error != QLatin1String("unset"), kLimit);
        QCOMPARE(error, QString());
        // Token and query are trimmed first. In this query string a space is written as + and the
        // number sign as %23.
        QCOMPARE(m_server->requests().first().url.toString(QUrl::FullyEncoded),
                 QStringLiteral("/api/product?t=TOK&q=2021+Brand+Name+%2312"));
        QCOMPARE(m_server->requests().first().headers.value("user-agent"), QByteArray("KeldmarkVeyra/1.0"));
        QCOMPARE(quote->cardTitle, QStringLiteral("Ada Ace #12"));
        QCOMPARE(quote->setTitle, QStringLiteral("2021 Brand"));
        // The list is in grade order, with the ungraded price first, although the answer names the
        // other price before it.
        const QList<QPair<QString, double>> expected{{"Ungraded / Raw", 19.99}, {"Grade 10", 50.0}};
        QCOMPARE(quote->gradePrices, expected);
    }

    void priceFailuresNeverShowTheToken_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        // A blank token or a blank query is refused before any request is made, so the status and
        // body of these two rows are never served.
        QTest::newRow("blank token") << 200 << QByteArray() << "  "
                                     << ""
                                     << "An API token is required.";
        QTest::newRow("blank query") << 200 << QByteArray() << "secret-tok"
                                     << " "
                                     << "A search query is required.";
        QTest::newRow("500") << 500 << QByteArray("oops") << "secret-tok"
                             << "q"
                             << "Pricing service returned HTTP 500.";
        QTest::newRow("array") << 200 << QByteArray("[]") << "secret-tok"
                               << "q"
                               << "Unexpected pricing response.";
        // When the answer carries both texts, "error" is shown and "message" is passed over. The
        // next row shows that "message" is used when it stands alone.
        QTest::newRow("error wins") << 200
                                    << QByteArray("{\"status\":\"error\",\"error\":\"Bad token\",\"message\":\"m\"}")
                                    << "secret-tok"
                                    << "q"
                                    << "Bad token";
        QTest::newRow("message") << 200 << QByteArray("{\"message\":\"Try later\"}") << "secret-tok"
                                 << "q"
                                 << "Try later";
        // An answer without a status and without any text is treated as no match, not as a success
        // with an empty quote.
        QTest::newRow("no status") << 200 << QByteArray("{}") << "secret-tok"
                                   << "q"
                                   << "No matching card was found.";
    }
    void priceFailuresNeverShowTheToken()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(QString, query);
        QFETCH(QString, message);
        m_server->setHandler([=](const FakeHttpServer::Request &) -> FakeHttpServer::Answer { return {status, body}; });
        QStringList logged;
        // Collects the diagnostic lines so that they can be searched for the token, which must not
        // appear there even when the lookup fails.
        diagnostics::setSinkForTesting([&](const QString &line) { logged.append(line); });
        SportsCardsProPriceProvider provider;
        QString error;
        provider.lookup(query, token,
                        [&](const QString &e, const std::optional<SportsCardPriceQuote> &) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), kLimit);
        QCOMPARE(error, message);
        // The error text alone would not show whether something was sent, so the server's request
        // list is checked as well.
        if (token.trimmed().isEmpty() || query.trimmed().isEmpty())
            QVERIFY(m_server->requests().isEmpty());
        for (const QString &line : logged)
            QVERIFY2(!line.contains(QLatin1String("secret-tok")), qPrintable(line));
    }

    void aTransportFailureHidesTheAddressAndToken()
    {
        // A port nothing listens on: the network layer's text names the address.
        const QString closed = m_server->baseUrl();
        // The address was copied first, because it cannot be asked for once the server is gone.
        m_server.reset();
        PreferencesStore::instance().setString(QString::fromLatin1(SportsCardsProPriceProvider::kBaseUrlKey), closed);
        QStringList logged;
        diagnostics::setSinkForTesting([&](const QString &line) { logged.append(line); });
        SportsCardsProPriceProvider provider;
        QString error;
        provider.lookup(QStringLiteral("q"), QStringLiteral("secret-tok"),
                        [&](const QString &e, const std::optional<SportsCardPriceQuote> &) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), kLimit);
        // Without at least one logged line, the loop below would say nothing about the log. The
        // message shown to the user goes through the same two checks.
        QVERIFY(!logged.isEmpty());
        for (const QString &text : logged + QStringList{error}) {
            QVERIFY2(!text.contains(QLatin1String("secret-tok")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("127.0.0.1")), qPrintable(text));
        }
        m_server = std::make_unique<FakeHttpServer>();
    }

    void secretsAreRemovedInEveryForm()
    {
        // The token holds a space and a slash because both change when encoded: "a b/c" becomes
        // "a+b%2Fc". Each form has to be recognised, not just the one that was typed.
        const QUrl url = SportsCardsProPriceProvider::requestUrl(QStringLiteral("https://h.example"),
                                                                 QStringLiteral("a b/c"), QStringLiteral("q"));
        // arg() replaces only the lowest-numbered marker, here %1, so the %2 in "%2Fc" stays as it
        // is. The text then holds the token inside the address, in encoded form and in plain form.
        const QString text = QStringLiteral("Error transferring %1 - token a+b%2Fc or a b/c")
                                 .arg(QString::fromUtf8(url.toEncoded()));
        const QString cleaned = SportsCardsProPriceProvider::withoutSecrets(text, url, QStringLiteral("a b/c"));
        QVERIFY2(!cleaned.contains(QLatin1String("h.example")), qPrintable(cleaned));
        QVERIFY2(!cleaned.contains(QLatin1String("a+b")), qPrintable(cleaned));
        QVERIFY2(!cleaned.contains(QLatin1String("a b/c")), qPrintable(cleaned));
    }

    // ------------------------------------------------------------ set manager

    void cleanText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("cleaned");
        // An em dash is the bytes E2 80 94 in UTF-8. Read as Windows-1252 they turn into the three
        // characters stored here, and cleaning puts the single dash back.
        QTest::newRow("em dash") << QString::fromUtf16(u"Gold\u00E2\u20AC\u201DFoil")
                                 << QString::fromUtf16(u"Gold\u2014Foil");
        QTest::newRow("en dash") << QString::fromUtf16(u"1\u00E2\u20AC\u201C2") << QString::fromUtf16(u"1\u20132");
        QTest::newRow("quotes") << QString::fromUtf16(
            u"\u00E2\u20AC\u0153A\u00E2\u20AC\u009D \u00E2\u20AC\u02DCb\u00E2\u20AC\u2122")
                                << QString::fromUtf16(u"\u201CA\u201D \u2018b\u2019");
        // U+FFFD stands for a character that was already lost, so it cannot be restored and is
        // removed. The spaces left over are trimmed, which leaves an empty text.
        QTest::newRow("replacement only") << QString::fromUtf16(u" \uFFFD\uFFFD ") << QString();
        QTest::newRow("trimmed") << " Base "
                                 << "Base";
    }
    void cleanText()
    {
        QFETCH(QString, stored);
        QTEST(SportsCardStore::cleanText(stored), "cleaned");
    }

    void managerCleansAndDeletes()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        SportsCardSetInstall set = smallSet(QStringLiteral("k"), {"1"});
        set.setName = QString::fromUtf16(u" Two\u00E2\u20AC\u201DWords ");
        set.cards[0].player = QString::fromUtf16(u"\uFFFDAl ");
        db.sportsCards().importSportsCardSet(set);
        db.sportsCards().importSportsCardSet(smallSet(QStringLiteral("other"), {"7"}));
        SportsCard owned = db.sportsCards().getSportsCards(QStringLiteral("k")).first().withStatus("Owned");
        // The spaces around the word are the probe: if cleaning reached the collection rows, they
        // would be trimmed.
        owned.notes = QStringLiteral(" keep ");
        db.sportsCards().updateSportsCard(owned);

        CardSetManagerState manager;
        QStringList messages;
        connect(&manager, &CardSetManagerState::message, this, [&](const QString &text) { messages.append(text); });
        bool done = false;
        manager.cleanExistingText([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QCOMPARE(messages, QStringList{"Sports-card text cleanup complete."});
        const SportsCard card = db.sportsCards().getSportsCards(QStringLiteral("k")).first();
        // The catalog text is repaired and trimmed in one pass: the dash is restored in the set
        // name, and the player loses both the U+FFFD and the trailing space.
        QCOMPARE(card.setName, QString::fromUtf16(u"Two\u2014Words"));
        QCOMPARE(card.player, QStringLiteral("Al"));
        QCOMPARE(card.notes, QStringLiteral(" keep ")); // the owner's rows are not touched

        // The sets share year and brand, so the row is found by its key. It is copied out of the
        // list, because deleting the set reloads that list.
        const SqlRow row = *std::find_if(manager.sets().begin(), manager.sets().end(),
                                         [](const SqlRow &r) { return r.text(u"source_key") == QLatin1String("k"); });
        QCOMPARE(CardSetManagerState::title(row), QString::fromUtf16(u"2021 Brand Two\u2014Words"));
        done = false;
        manager.deleteSet(row, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kLimit);
        QCOMPARE(manager.sets().size(), 1);
        // The owned card's collection row goes with its set, although it held the owner's notes.
        // What remains is the row of the card in the other set.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_collection")).integer(), 1);
        QCOMPARE(db.sportsCards().getSportsCards(QStringLiteral("other")).size(), 1);
    }
};

// Runs with a QCoreApplication, which is enough here because no test creates a widget. A test that
// needs one belongs in a program started with QTEST_MAIN.
QTEST_GUILESS_MAIN(TestSportsCardsState)
#include "tst_sports_cards_state.moc"
