/*
 * Checks the keepsake rules and state objects without widgets: money and title texts, search
 * addresses, image copies, saving and deleting records with their person links, and list tiles.
 * The states work in the background and report through callbacks, so a case waits for idle, then
 * settles, and looks at the result after that. saveAndWait folds the start result and both
 * callbacks of a save into one string. What was written is read back through the stores, linkRows
 * and backups. An editor state must load its family connections before it can save, or it answers
 * NotReady.
 */
#include "core/async.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "database/keepsake_store.h"
#include "database/person_link_store.h"
#include "screens/keepsakes/keepsake_editor_state.h"
#include "screens/keepsakes/keepsake_list_state.h"
#include "screens/keepsakes/keepsake_rules.h"
#include "screens/keepsakes/postcard_editor_state.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace keepsake_rules;

namespace {

// Inserts a family member and returns its new id, the value that selections and link rows refer
// to.
qint64 person(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// Lists bare file names without their folder, so the cases match on the ending that names the
// action, such as _before_antique_add.db.
QStringList backups()
{
    DatabaseHelper::instance().database();
    return QDir(FamilyMergeStore::backupsFolder()).entryList(QDir::Files);
}

struct LinkRow {
    qint64 person;
    QString role;
    qint64 created;
};

// The item key is stored as text, so the number is converted before it is bound. Sorting by person
// keeps the row positions stable for checks by index.
QList<LinkRow> linkRows(const QString &type, qint64 id)
{
    QList<LinkRow> rows;
    for (const SqlRow &row : DatabaseHelper::instance().rawQuery(
             QStringLiteral("SELECT person_id, role, created_at_milliseconds FROM family_person_links WHERE "
                            "item_type = ? AND item_key = ? ORDER BY person_id"),
             {type, QString::number(id)}))
        rows.append({row.integer(QStringLiteral("person_id")), row.text(QStringLiteral("role")),
                     row.integer(QStringLiteral("created_at_milliseconds"))});
    return rows;
}

// Runs a save to its end; returns the failure message, empty on success.
template <typename State, typename Form>
QString saveAndWait(State &state, const Form &form)
{
    // Either callback sets this flag, while the message is filled on failure alone. That lets the
    // end tell success, failure and a callback that never came apart.
    bool done = false;
    QString failure;
    const auto started = state.save(
        form, [&] { done = true; },
        [&](const QString &message) {
            failure = message;
            done = true;
        });
    // A refused save is reported by its start value, so there is nothing to wait for. The text is
    // not empty, so a caller expecting success fails with a readable reason.
    if (started != State::SaveStart::Started)
        return QStringLiteral("not started");
    // The order counts: first the background task has to end, then its result has to be delivered
    // to the callbacks above.
    async::waitForIdle();
    settle();
    return done ? failure : QStringLiteral("never finished");
}

// Makes inserts into the link table fail while the tables of the records still accept theirs. A
// save then gets through its first step and breaks at the second, and the trigger's text ends up
// in the failure message.
void blockLinks()
{
    DatabaseHelper::instance().execute(
        QStringLiteral("CREATE TRIGGER refuse_links BEFORE INSERT ON family_person_links BEGIN "
                       "SELECT RAISE(ABORT, 'links refused'); END"));
}

} // namespace

// Each case gets its own TestHome, so counts such as "one antique" or "one backup" refer to that
// case alone.
class TestKeepsakesState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Ends running work and delivers its results before the home under it is removed.
        async::waitForIdle();
        settle();
        m_home.reset();
    }

    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << "$1,250.50" << true << 1250.5;
        QTest::newRow("whole") << "$1,250" << true << 1250.0;
        QTest::newRow("negative") << "-5" << true << -5.0;
        QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
        // Blank is valid but has no amount: the field may be left empty. The 0.0 in this row is
        // not compared, since parseMoney returns no value.
        QTest::newRow("blank") << "  " << true << 0.0;
        QTest::newRow("letters") << "12a" << false << 0.0;
        QTest::newRow("lone dollar") << "$" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("Infinity") << "Infinity" << false << 0.0;
        QTest::newRow("nan") << "NaN" << false << 0.0;
        // Well formed, but beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
    }
    void money()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        QCOMPARE(isValidAmount(text), valid);
        const std::optional<double> parsed = parseMoney(text);
        // A value is expected just for text that is both valid and not blank. "12a" fails the
        // first condition and "  " the second, and both must give an empty optional.
        QCOMPARE(parsed.has_value(), valid && !text.trimmed().isEmpty());
        if (parsed)
            QCOMPARE(*parsed, value);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The functions run here, while the table is built; texts() then merely compares. Amounts
        // get two decimals and no grouping, and a minus sign comes after the dollar sign.
        QTest::newRow("dollars") << dollars(1234.5) << "$1234.50";
        QTest::newRow("zero") << dollars(0) << "$0.00";
        QTest::newRow("minus") << dollars(-5) << "$-5.00";
        // The title wins when it has text. If it is blank, the kind and the year are joined, and
        // if the year is blank too, "Untitled" and the kind remain.
        QTest::newRow("title dated") << tileTitle("Antique", " ", "  1890 ") << "Antique • 1890";
        QTest::newRow("title untitled") << tileTitle("Postcard", "", " ") << "Untitled Postcard";
        QTest::newRow("title kept") << tileTitle("Valuable", " Watch ", "1950") << "Watch";
        QTest::newRow("ext upper") << fileExtension("/x/Scan.JPG") << ".JPG";
        QTest::newRow("ext none") << fileExtension("/x/README") << "";
        // A dot at the start of the name marks no ending, so ".profile" has none, while "a.tar.gz"
        // gives the part from its last dot.
        QTest::newRow("ext leading dot") << fileExtension("/x/.profile") << "";
        QTest::newRow("ext last dot") << fileExtension("/x/a.tar.gz") << ".gz";
        // Title and year are followed by the first ten words of the notes, so "eleven" and
        // "twelve" fall away. Runs of spaces and the line break become single spaces.
        QTest::newRow("query words")
            << researchQuery(" Clock ", "1890", "one two  three\nfour five six seven eight nine ten eleven twelve")
            << "Clock 1890 one two three four five six seven eight nine ten";
        // Form encoding writes a space as a plus sign. The accented letter becomes its two UTF-8
        // bytes, C3 and A9, and the tilde stays as it is.
        QTest::newRow("form encoding") << formEncode("a b&c/é~") << "a+b%26c%2F%C3%A9~";
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void researchUrls()
    {
        // The second address ends in a slash and the others do not. The expected results have
        // exactly one slash before the path either way.
        ResearchSites sites{"https://g.test", "https://e.test/", "https://y.test", {"a.test", "b.test", "c.test"}};
        QCOMPARE(researchUrl("sold", "Oak chair", sites),
                 QStringLiteral("https://e.test/sch/i.html?_nkw=Oak+chair&_sacat=0&LH_Complete=1&LH_Sold=1"));
        // The domains are joined with OR inside one pair of brackets, so the search words apply to
        // all three sites.
        QCOMPARE(researchUrl("auction", "Oak chair", sites),
                 QStringLiteral(
                     "https://g.test/search?q=Oak+chair+%28site%3Aa.test+OR+site%3Ab.test+OR+site%3Ac.test%29"));
        QCOMPARE(researchUrl("images", "x", sites), QStringLiteral("https://g.test/search?q=x&tbm=isch"));
        // A kind without a rule of its own falls back to the plain search.
        QCOMPARE(researchUrl("other", "x", sites), QStringLiteral("https://g.test/search?q=x"));
        // Nothing is stored in the settings beforehand, so the three domains are the defaults.
        QCOMPARE(ResearchSites::fromSettings().auctionDomains.size(), 3);
    }

    void newAntiqueWritesCopyRowsAndLinks()
    {
        const qint64 ann = person("Ann", "Berg");
        const QString a = m_home->writeFile("a.jpg", "a");
        const QString b = m_home->writeFile("b.jpg", "b");
        KeepsakeEditorState state(KeepsakeEditorConfig::antique(), std::nullopt);
        state.family()->load();
        settle();
        // Handed over as b, then a, and that order has to survive: the copies are numbered by
        // position, and the stored record must list the same paths as the state.
        state.addImages({b, a});
        async::waitForIdle();
        settle();
        QCOMPARE(state.images().size(), 2);
        // Chosen after load(), because loading fills the selection from the stored links.
        state.family()->setSelection({ann});
        KeepsakeForm form;
        form.title = "  Clock ";
        form.purchasePrice = "$1,250.50";
        QCOMPARE(saveAndWait(state, form), QString());
        // Adding a record leaves exactly one backup file whose name tells the action.
        QVERIFY(backups().filter(QRegularExpression("_before_antique_add\\.db$")).size() == 1);
        const QList<Antique> stored = DatabaseHelper::instance().keepsakes().getAntiques();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].title, QStringLiteral("Clock"));
        // The text "$1,250.50" is stored as the number 1250.5, without its sign and comma.
        QCOMPARE(stored[0].purchasePrice, std::optional<double>(1250.5));
        QCOMPARE(stored[0].imagePaths, state.images());
        QVERIFY(stored[0].imagePaths[0].contains(QRegularExpression("antique_\\d+_0\\.jpg$")));
        QCOMPARE(linkRows("antique", *stored[0].id).size(), 1);
        QCOMPARE(linkRows("antique", *stored[0].id)[0].person, ann);

        KeepsakeForm invalid;
        invalid.estimatedValue = "12a";
        // The form is refused at the call itself, before any work starts, so empty callbacks are
        // enough.
        QCOMPARE(state.save(invalid, {}, {}), KeepsakeEditorState::SaveStart::Invalid);
    }

    // A save made while the stored links are still loading must not write the empty
    // selection over them.
    void saveBeforeLinksLoadedKeepsLinks_data()
    {
        QTest::addColumn<bool>("valuable");
        QTest::newRow("antique") << false;
        QTest::newRow("valuable") << true;
    }
    void saveBeforeLinksLoadedKeepsLinks()
    {
        QFETCH(bool, valuable);
        const qint64 ann = person("Ann", "Berg");
        KeepsakeRecord record;
        record.title = "Chest";
        KeepsakeStore store(DatabaseHelper::instance());
        Antique antique;
        // Copies just the part that both kinds inherit, so one record can fill an antique as well
        // as a valuable. Its id is set below from whichever insert ran.
        static_cast<KeepsakeRecord &>(antique) = record;
        Valuable val;
        static_cast<KeepsakeRecord &>(val) = record;
        record.id = valuable ? store.insertValuable(val) : store.insertAntique(antique);
        const QString type = valuable ? "valuable" : "antique";
        DatabaseHelper::instance().personLinks().linkFamilyPersonToItem(ann, type, QString::number(*record.id));

        KeepsakeEditorState state(valuable ? KeepsakeEditorConfig::valuable() : KeepsakeEditorConfig::antique(),
                                  record);
        // Started but deliberately not awaited: the checks that follow need the moment in which
        // the stored links are still unknown.
        state.family()->load();
        QVERIFY(!state.canSave());
        QCOMPARE(state.save(KeepsakeForm::of(record), {}, {}), KeepsakeEditorState::SaveStart::NotReady);
        async::waitForIdle();
        settle();
        // The refused save must not have touched the link that was there before.
        QCOMPARE(linkRows(type, *record.id).size(), 1);
        QVERIFY(state.canSave());
        QCOMPARE(state.family()->selection(), QList<qint64>{ann});
        // With the links loaded, the same form saves and writes the loaded selection back: still
        // one row, neither lost nor doubled.
        QCOMPARE(saveAndWait(state, KeepsakeForm::of(record)), QString());
        QCOMPARE(linkRows(type, *record.id).size(), 1);
    }

    // The insert succeeds, the link step fails: the page keeps the new id, so the retry
    // updates that record instead of inserting a second one.
    void linkFailureKeepsNewId_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("antique") << "antique";
        QTest::newRow("valuable") << "valuable";
        QTest::newRow("postcard") << "postcard";
    }
    void linkFailureKeepsNewId()
    {
        QFETCH(QString, kind);
        const qint64 ann = person("Ann", "Berg");
        // Set before the save, so the record's insert succeeds and the first link insert is the
        // step that fails.
        blockLinks();
        // One of the two pointers is filled, depending on the kind. The save lambda tests the
        // postcard pointer to choose, and family points into the state that was built, which must
        // stay alive with it.
        std::unique_ptr<KeepsakeEditorState> keepsake;
        std::unique_ptr<PostcardEditorState> postcard;
        FamilyConnectionsState *family = nullptr;
        if (kind == "postcard") {
            postcard = std::make_unique<PostcardEditorState>(std::nullopt);
            family = postcard->family();
        } else {
            keepsake = std::make_unique<KeepsakeEditorState>(kind == "antique" ? KeepsakeEditorConfig::antique()
                                                                               : KeepsakeEditorConfig::valuable(),
                                                             std::nullopt);
            family = keepsake->family();
        }
        family->load();
        settle();
        family->setSelection({ann});
        const auto save = [&] {
            return postcard ? saveAndWait(*postcard, PostcardForm{"Card"})
                            : saveAndWait(*keepsake, KeepsakeForm{"Card"});
        };
        const QString failure = save();
        // The prefix names the kind, for example "Could not save antique: ", and the text of the
        // database error follows it.
        QVERIFY2(failure.startsWith(QStringLiteral("Could not save %1: ").arg(kind)), qPrintable(failure));
        QVERIFY(failure.contains("links refused"));
        DatabaseHelper::instance().execute(QStringLiteral("DROP TRIGGER refuse_links"));
        // The same state object and the same form are used again, so the id kept from the first
        // attempt is the sole difference between the two saves.
        QCOMPARE(save(), QString());
        QList<qint64> ids;
        if (kind == "antique")
            for (const Antique &a : DatabaseHelper::instance().keepsakes().getAntiques())
                ids.append(*a.id);
        else if (kind == "valuable")
            for (const Valuable &v : DatabaseHelper::instance().keepsakes().getValuables())
                ids.append(*v.id);
        else
            for (const Postcard &p : DatabaseHelper::instance().collections().getPostcards())
                ids.append(*p.id);
        // If the id had been forgotten, the retry would have inserted a second record and this
        // would be 2.
        QCOMPARE(ids.size(), 1);
        QCOMPARE(linkRows(kind, ids[0]).size(), 1);
        QCOMPARE(linkRows(kind, ids[0])[0].person, ann);
    }

    // The number in a copy's name is the position in the handed-over list, not among the copies
    // made. With the middle file gone, the two copies end in _0 and _2.
    void handedOverImagesSkipMissing()
    {
        const QString first = m_home->writeFile("one.png", "1");
        const QString third = m_home->writeFile("Scan.JPG", "3");
        KeepsakeEditorState state(KeepsakeEditorConfig::valuable(), std::nullopt,
                                  {first, m_home->path("gone.png"), third});
        state.importInitialImages();
        async::waitForIdle();
        settle();
        QCOMPARE(state.images().size(), 2);
        QVERIFY(QFileInfo(state.images()[0]).fileName().contains(QRegularExpression("^valuable_quick_\\d+_0\\.png$")));
        QVERIFY(QFileInfo(state.images()[1]).fileName().contains(QRegularExpression("^valuable_quick_\\d+_2\\.JPG$")));
        // Copies go to a folder of their kind below the documents folder, not next to the source
        // file.
        QVERIFY(state.images()[0].startsWith(QDir(m_home->documents()).filePath("Keldmark Veyra/Valuables/Images")));
    }

    void postcardImageCopy()
    {
        const QString scan = m_home->writeFile("Scan.JPG", "front");
        PostcardEditorState state(std::nullopt);
        // Only the front is chosen. The copy's name carries the side and keeps the ending in its
        // own case, and the back path must stay empty.
        state.chooseImage(PostcardEditorState::Side::Front, scan);
        async::waitForIdle();
        settle();
        QVERIFY(
            QFileInfo(state.frontImagePath()).fileName().contains(QRegularExpression("^postcard_\\d+_front\\.JPG$")));
        QVERIFY(QFileInfo::exists(state.frontImagePath()));
        QVERIFY(state.backImagePath().isEmpty());
    }

    void researchOnlineRunsInOrder()
    {
        QStringList opened;
        int failures = 0;
        bool finished = false;
        QObject guard;
        launchInSequence(
            &guard, {"https://a.test/1", "https://a.test/2", "https://a.test/3"},
            [&](const QUrl &url) {
                opened.append(url.toString());
                // The address is appended first, so the size is 2 during the second call and that
                // launch alone reports failure. The third must still be opened: a failure is
                // counted once and does not end the sequence.
                return opened.size() != 2;
            },
            [&] { ++failures; }, [&] { finished = true; }, 1);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 2000);
        QCOMPARE(opened, (QStringList{"https://a.test/1", "https://a.test/2", "https://a.test/3"}));
        QCOMPARE(failures, 1);
    }

    void deleteCopiesAndRemovesLinks()
    {
        const qint64 ann = person("Ann", "Berg");
        Antique antique;
        antique.title = "Lamp";
        // The insert returns the id without putting it into this object, and the editor state
        // needs it to know which row to delete.
        antique.id = DatabaseHelper::instance().keepsakes().insertAntique(antique);
        DatabaseHelper::instance().personLinks().linkFamilyPersonToItem(ann, "antique", QString::number(*antique.id));
        KeepsakeEditorState state(KeepsakeEditorConfig::antique(), antique);
        bool deleted = false;
        // No family()->load() comes before this: removing does not wait for the stored links, as
        // saving does.
        state.remove([&] { deleted = true; });
        async::waitForIdle();
        settle();
        QVERIFY(deleted);
        QVERIFY(DatabaseHelper::instance().keepsakes().getAntiques().isEmpty());
        // Deleting leaves a backup too, under its own action name, so it can be told from the one
        // made when adding.
        QCOMPARE(backups().filter(QRegularExpression("_before_antique_delete\\.db$")).size(), 1);
        QCOMPARE(linkRows("antique", *antique.id).size(), 0); // the links went with the antique
    }

    void listOrderAndTiles()
    {
        CollectionStore store = DatabaseHelper::instance().collections();
        // The undated card is inserted first but expected second, so the list follows its own
        // order and not that of insertion.
        Postcard undated;
        undated.title = "Beach";
        store.insertPostcard(undated);
        Postcard dated;
        dated.year = " 1912 ";
        // A negative estimate is still a value and gets its line, "$-5.00". The other card has
        // none, and its line stays empty.
        dated.estimatedValue = -5;
        store.insertPostcard(dated);
        KeepsakeListState state(KeepsakeListKind::Postcards);
        state.load();
        async::waitForIdle();
        settle();
        const QList<KeepsakeTile> tiles = state.tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles[0].title, QStringLiteral("Postcard • 1912"));
        QCOMPARE(tiles[0].valueLine, QStringLiteral("Estimated value: $-5.00"));
        QCOMPARE(tiles[1].title, QStringLiteral("Beach"));
        QVERIFY(tiles[1].valueLine.isEmpty());
    }
};

// No widgets are built here, so a plain QCoreApplication is enough. It still provides the event
// loop through which the results arrive.
QTEST_GUILESS_MAIN(TestKeepsakesState)
#include "tst_keepsakes_state.moc"
