/*
 * Checks that saving and deleting a story treats its row, its attachments and its links to people
 * as one unit. The tests write through catalog_edits and read back through a StoryRepository, so
 * both sides must agree on cover, order and times. init gives each test, and each data row, a home
 * and repository of its own. Failure paths use a temporary trigger that refuses one write in the
 * middle, after which the earlier state must be found unchanged.
 */
#include "catalog_edits/story_edits.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/story_repository.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// Leaves the id unset, so a save of the result adds a new story; a story read back from the
// repository carries its id and is updated instead.
QuenmoorStory story(const QString &title, const QString &text = {}, const QString &notes = {})
{
    QuenmoorStory s;
    s.title = title;
    s.storyText = text;
    s.notes = notes;
    return s;
}

qint64 addPerson(const QString &first)
{
    FamilyPerson p;
    p.firstName = first;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// A trigger that refuses every insert into the table, for the save's failure paths.
void refuseInserts(const QString &table)
{
    // The table name is put into the text because SQLite cannot bind a name as a parameter. The
    // trigger name is fixed, so a second call needs allowInserts in between.
    DatabaseHelper::instance().execute(QStringLiteral("CREATE TEMP TRIGGER refuse_inserts BEFORE INSERT ON %1 "
                                                      "BEGIN SELECT RAISE(ABORT, 'insert refused'); END")
                                           .arg(table));
}

void allowInserts()
{
    DatabaseHelper::instance().execute(QStringLiteral("DROP TRIGGER refuse_inserts"));
}

} // namespace

class TestStoryEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StoryRepository> m_repo;

    SqlExecutor &db() { return DatabaseHelper::instance(); }
    qint64 save(const QuenmoorStory &s, const QStringList &paths, const QString &cover, const QSet<qint64> &people)
    {
        return catalog_edits::saveStory(db(), s, paths, cover, people);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_repo = std::make_unique<StoryRepository>(DatabaseHelper::instance());
    }
    void cleanup()
    {
        // The reverse order of init: the repository goes before the home it was set up in.
        m_repo.reset();
        m_home.reset();
    }

    void saveCleansPathsAndChoosesCover()
    {
        // The four paths become two: " a.jpg " is trimmed and then equals the next entry, and the
        // empty one is dropped.
        const qint64 id = save(story(QStringLiteral("Lake Days")),
                               {QStringLiteral(" a.jpg "), QStringLiteral("a.jpg"), QString(), QStringLiteral("b.pdf")},
                               QStringLiteral("b.pdf"), {});
        const QList<StoryAttachment> rows = m_repo->getAttachments(id);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].path, QStringLiteral("b.pdf")); // cover first
        QVERIFY(rows[0].isCover);
        QCOMPARE(rows[1].path, QStringLiteral("a.jpg"));
        QCOMPARE(m_repo->getStories().first().attachmentPath, QStringLiteral("b.pdf"));
        QCOMPARE(m_repo->getCoverAttachment(id)->path, QStringLiteral("b.pdf"));
        // A cover that is not among the paths gives way to the first one; no paths, no rows.
        QuenmoorStory saved = m_repo->getStories().first();
        // The story passed in still names b.pdf as its attachmentPath, but the arguments decide:
        // x.png is not in the list, so c.png becomes the cover.
        save(saved, {QStringLiteral("c.png"), QStringLiteral("d.png")}, QStringLiteral("x.png"), {});
        QCOMPARE(m_repo->getCoverAttachment(id)->path, QStringLiteral("c.png"));
        save(saved, {}, {}, {});
        QVERIFY(m_repo->getAttachments(id).isEmpty());
        QVERIFY(!m_repo->getCoverAttachment(id));
        QCOMPARE(m_repo->getStories().first().attachmentPath, QString());
    }

    void timesAndOrder()
    {
        const qint64 id = save(story(QStringLiteral("Banana")), {}, {}, {});
        QuenmoorStory first = m_repo->getStories().first();
        QCOMPARE(first.createdAtMilliseconds, first.updatedAtMilliseconds);
        // Written past saveStory to get exactly the same update time as Banana. By byte value B
        // (66) would come before a (97), so apple in first place shows that case is ignored.
        DatabaseHelper::instance().execute(QStringLiteral(
                                               "INSERT INTO quenmoor_stories (title, updated_at_milliseconds) "
                                               "VALUES ('apple', ?)"),
                                           {first.updatedAtMilliseconds});
        QCOMPARE(m_repo->getStories().first().title, QStringLiteral("apple")); // same time: by title, case ignored
        // Times count in milliseconds; without the wait the save could fall in the same one, and
        // apple would stay first.
        QTest::qWait(3);
        save(first, {}, {}, {});
        const QuenmoorStory again = m_repo->getStories().first();
        QCOMPARE(again.id, std::optional<qint64>(id)); // the new update time moves it up
        QCOMPARE(again.createdAtMilliseconds, first.createdAtMilliseconds);
        QVERIFY(again.updatedAtMilliseconds > first.updatedAtMilliseconds);
    }

    // A save whose attachment or person-link write fails writes nothing: a new story leaves
    // no row, an update leaves the story with its text, attachments and people as they were.
    void failedSaveWritesNothing_data()
    {
        // The column names and types must match the QFETCH lines of the test that reads them.
        QTest::addColumn<QString>("refusedTable");
        QTest::addColumn<bool>("update");
        QTest::newRow("new story, attachments refused") << "quenmoor_story_attachments" << false;
        QTest::newRow("new story, people refused") << "family_person_links" << false;
        QTest::newRow("update, attachments refused") << "quenmoor_story_attachments" << true;
        QTest::newRow("update, people refused") << "family_person_links" << true;
    }
    void failedSaveWritesNothing()
    {
        QFETCH(QString, refusedTable);
        QFETCH(bool, update);
        const qint64 anna = addPerson(QStringLiteral("Anna"));
        const qint64 carl = addPerson(QStringLiteral("Carl"));
        // A trigger can be created only on a table that exists, and in the new-story cases nothing
        // has been saved yet, so the repository is made ready before refuseInserts runs.
        m_repo->ensureReady();
        std::optional<QuenmoorStory> old;
        if (update) {
            const qint64 id = save(story(QStringLiteral("Lake Days"), QStringLiteral("We rowed out.")),
                                   {QStringLiteral("/s/a.jpg"), QStringLiteral("/s/b.pdf")}, QStringLiteral("/s/b.pdf"),
                                   {anna});
            old = m_repo->getStory(id);
        }
        // An update keeps the id through the copy of old; a new story starts without one.
        QuenmoorStory changed = old.value_or(story(QStringLiteral("Lake Days")));
        changed.storyText = QStringLiteral("We swam across.");
        refuseInserts(refusedTable);
        // Text, attachment and person all differ from the first save, so whichever write is
        // refused, a part left behind shows up in the checks below.
        QVERIFY_THROWS_EXCEPTION(std::exception, save(changed, {QStringLiteral("/s/c.png")}, {}, {carl}));
        allowInserts();
        const QList<QuenmoorStory> stories = m_repo->getStories();
        if (!update) {
            QVERIFY(stories.isEmpty());
            // With no story there is no id to ask the repository for, so the tables are counted
            // directly to catch rows left without a story.
            QCOMPARE(DatabaseHelper::instance()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM quenmoor_story_attachments"))
                         .integer(),
                     0);
            QCOMPARE(DatabaseHelper::instance()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM family_person_links WHERE item_type = 'story'"))
                         .integer(),
                     0);
            return;
        }
        QCOMPARE(stories.size(), 1);
        QCOMPARE(stories.first(), *old);
        QCOMPARE(stories.first().storyText, QStringLiteral("We rowed out."));
        const QList<StoryAttachment> rows = m_repo->getAttachments(*old->id);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].path, QStringLiteral("/s/b.pdf"));
        QVERIFY(rows[0].isCover);
        QCOMPARE(rows[1].path, QStringLiteral("/s/a.jpg"));
        QCOMPARE(m_repo->getPersonIds(*old->id), QList<qint64>{anna});
    }

    void deleteRemovesRowsAndLinksButNotFiles()
    {
        const QString file = m_home->writeFile(QStringLiteral("s/photo.jpg"), "x");
        const qint64 anna = addPerson(QStringLiteral("Anna"));
        const qint64 carl = addPerson(QStringLiteral("Carl"));
        const qint64 id = save(story(QStringLiteral("Kept")), {file}, {}, {anna, carl});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m_repo->getPersonIds(id), (QList<qint64>{anna, carl}));
        catalog_edits::deleteStory(db(), id);
        QVERIFY(m_repo->getStories().isEmpty());
        QVERIFY(m_repo->getAttachments(id).isEmpty());
        QVERIFY(m_repo->getPersonIds(id).isEmpty());
        QVERIFY(QFileInfo::exists(file));
    }

    void failedDeleteKeepsTheStory()
    {
        const qint64 anna = addPerson(QStringLiteral("Anna"));
        const qint64 id = save(story(QStringLiteral("Kept")), {QStringLiteral("/s/a.jpg")}, {}, {anna});
        // The trigger fires when a link row is deleted, so the story needs its one person; without
        // a link the delete would not be refused.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_unlink BEFORE DELETE ON family_person_links "
                           "BEGIN SELECT RAISE(ABORT, 'unlink refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::deleteStory(db(), id));
        DatabaseHelper::instance().execute(QStringLiteral("DROP TRIGGER refuse_unlink"));
        QCOMPARE(m_repo->getStories().size(), 1);
        QCOMPARE(m_repo->getAttachments(id).size(), 1);
        QCOMPARE(m_repo->getPersonIds(id), QList<qint64>{anna});
    }
};

QTEST_GUILESS_MAIN(TestStoryEdits)
#include "tst_story_edits.moc"
