/*
 * Runs designs returned by the editor through the save and checks the message shown, the stored
 * design, its backup and the pages added for continuation entries. Two databases take part:
 * designs and backups are settings in the catalog, pages are rows in the book database.
 * ReadBackExecutor stands between the save and the catalog to falsify what the save reads back
 * after writing, while setting() asks the catalog directly and so sees what is really stored.
 * Where a test uses both, the TestHome has to exist before the Book, whose constructor already
 * writes.
 */
#include "catalog_edits/book_edits.h"
#include "catalog_edits/book_page_editor_edits.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/book_design_save.h"
#include "support/test_home.h"

#include <QTest>

#include <memory>

namespace {

// Forwards to the catalog; once a design has been written, a read of that setting gives what
// the test asks for instead (nothing, or other text), as a catalog that lost the write would.
class ReadBackExecutor final : public SqlExecutor {
public:
    // Stored passes the real rows on, Empty gives no rows, and Other gives a valid design without
    // objects.
    enum class Answer { Stored, Empty, Other };
    ReadBackExecutor(SqlExecutor &inner, Answer answer) : m_inner(inner), m_answer(answer) {}

    void execute(const QString &sql, const SqlArgs &args = {}) override { m_inner.execute(sql, args); }
    SqlRows rawQuery(const QString &sql, const SqlArgs &args = {}) override
    {
        // Reads before the first write stay real, because the save must see the true earlier
        // design to compare with and to back up. After that a query with this text gets the false
        // answer, whatever key it asks for.
        if (*m_written && m_answer != Answer::Stored && sql.contains(QLatin1String("FROM app_settings"))) {
            if (m_answer == Answer::Empty)
                return {};
            return {SqlRow{{QStringLiteral("setting_value"), QStringLiteral(R"({"items":[]})")}}};
        }
        return m_inner.rawQuery(sql, args);
    }
    qint64 rawInsert(const QString &sql, const SqlArgs &args = {}) override
    {
        // The insert goes first, so one that throws leaves the flag down. An insert for any key
        // counts, a backup's as well as a design's; execute() and rawUpdate() pass through without
        // raising it.
        const qint64 id = m_inner.rawInsert(sql, args);
        if (sql.contains(QLatin1String("app_settings")))
            *m_written = true;
        return id;
    }
    int rawUpdate(const QString &sql, const SqlArgs &args = {}) override { return m_inner.rawUpdate(sql, args); }
    void noteChange(const QVariant &note) override { m_inner.noteChange(note); }

protected:
    void runTransaction(const std::function<void(SqlExecutor &)> &fn, TransactionMode mode) override
    {
        runTransactionOn(
            m_inner,
            [&](SqlExecutor &txn) {
                // Work inside a transaction runs on the executor the transaction hands out, so
                // that one is wrapped too; otherwise its statements would go past this class. The
                // wrapper shares the flag, so a write made inside is still known after the
                // transaction has ended.
                ReadBackExecutor nested(txn, m_answer, m_written);
                fn(nested);
            },
            mode);
    }

private:
    // For the wrappers inside transactions: it takes over the outer flag, where the public
    // constructor starts with a new one.
    ReadBackExecutor(SqlExecutor &inner, Answer answer, std::shared_ptr<bool> written)
        : m_inner(inner), m_answer(answer), m_written(std::move(written))
    {}
    // Borrowed, so the wrapped executor must outlive this object.
    SqlExecutor &m_inner;
    Answer m_answer;
    // Once up it stays up, even if the transaction that wrote is rolled back.
    std::shared_ptr<bool> m_written = std::make_shared<bool>(false);
};

OrderedJson parsed(const QString &text)
{
    // Empty text gives a default value. Other text must be valid JSON, because the parse result is
    // dereferenced at once; save() therefore sorts out "-" and "{broken" before it calls this for
    // the stored design.
    return text.isEmpty() ? OrderedJson() : *json::parseOrdered(text);
}

std::optional<QString> setting(const QString &key)
{
    return DatabaseHelper::getSetting(DatabaseHelper::instance(), key);
}

// A stored book of three design pages with the middle one as the edited page. A page follows it,
// so pages inserted right after it can be told from pages added at the end of the book.
struct Book {
    VeyraBookRepository books;
    qint64 bookId = 0;
    VeyraBookPage page;

    Book()
    {
        VeyraBookProject project;
        project.title = QStringLiteral("The Holm family");
        bookId = *books.createBook(project).id;
        for (int k = 0; k < 3; ++k)
            books.insertBookPage(veyra_book_content::newPage(bookId, QString::fromLatin1(VeyraBookPage::kDesignPage), k,
                                                             iso_time::now()));
        // Read back from the repository, as both keys need the id the page got when it was stored.
        page = books.getBookPages(bookId).at(1);
    }
    QString key() const { return catalog_edits::bookPageDesignKey(bookId, *page.id); }
    QString backupKey() const { return catalog_edits::bookPageDesignBackupKey(bookId, *page.id); }
};

} // namespace

class TestBookDesignSave : public QObject {
    Q_OBJECT
private slots:
    // A design the designer returns, against what is stored: the save's outcome (its
    // message, or the bar's text after "Could not save page design: "), the stored design and
    // the backup afterwards ("-" for none).
    void save_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<int>("readBack"); // ReadBackExecutor::Answer
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("backupAfter");

        const QString photo = QStringLiteral(R"({"type":"photo","path":"/p/a.jpg"})");
        const QString region = QStringLiteral(R"({"type":"photo","templateRegion":true})");
        // %1 appears twice, so the design holds three photos of which two are drawn regions; the
        // plain photo must not be counted.
        const QString twoRegions = QStringLiteral(R"({"template":"heritage","items":[%1,%1,%2]})").arg(region, photo);
        const int stored = int(ReadBackExecutor::Answer::Stored);

        // The artwork does not make up for it: an object in place of the list is refused, and
        // nothing is written.
        QTest::newRow("items not a list") << ""
                                          << R"({"items":{"a":1},"artwork":"x.png"})" << stored
                                          << "Bad state: The editor returned no valid object list. Nothing was "
                                             "overwritten."
                                          << "-"
                                          << "-";
        QTest::newRow("items missing") << ""
                                       << R"({"artwork":"x.png"})" << stored
                                       << "Bad state: The editor returned no valid object list. Nothing was "
                                          "overwritten."
                                       << "-"
                                       << "-";
        // Empty artwork text counts as no artwork. The message is about the empty page, although
        // the stored object would be lost as well.
        QTest::newRow("no objects and no artwork")
            << R"({"items":[1]})"
            << R"({"items":[],"artwork":""})" << stored << "Bad state: Refusing to save an empty page with no artwork."
            << R"({"items":[1]})"
            << "-";
        // One object is still there, but stored artwork that comes back empty is enough to block
        // the save.
        QTest::newRow("artwork lost") << R"({"items":[1],"artwork":"a.png"})"
                                      << R"({"items":[1],"artwork":""})" << stored
                                      << "Bad state: Save blocked: the design lost its artwork, template, or all "
                                         "objects. Previous design preserved."
                                      << R"({"items":[1],"artwork":"a.png"})"
                                      << "-";
        // Here the key is missing altogether, which counts as a loss too.
        QTest::newRow("template lost") << R"({"items":[1],"template":"t"})"
                                       << R"({"items":[1]})" << stored
                                       << "Bad state: Save blocked: the design lost its artwork, template, or all "
                                          "objects. Previous design preserved."
                                       << R"({"items":[1],"template":"t"})"
                                       << "-";
        // The new artwork keeps this from being an empty page, and the template is still there;
        // going from five objects to none is what blocks it.
        QTest::newRow("all objects lost, artwork kept")
            << R"({"template":"t","items":[1,2,3,4,5]})"
            << R"({"template":"t","items":[],"artwork":"b.png"})" << stored
            << "Bad state: Save blocked: the design lost its artwork, template, or all objects. Previous design "
               "preserved."
            << R"({"template":"t","items":[1,2,3,4,5]})"
            << "-";
        // The save stops before it writes anything, so the unreadable text stays in place and is
        // not copied to the backup either.
        QTest::newRow("stored text not JSON is never overwritten")
            << "{broken"
            << R"({"items":[1]})" << stored << "The stored page design is not valid JSON."
            << "{broken"
            << "-";
        // With no earlier design there is nothing to keep, so the backup stays absent.
        QTest::newRow("first save writes no backup")
            << "" << twoRegions << stored << "Saved and verified • 2 drawn photo regions" << twoRegions << "-";
        // The backup holds the design from before this save, even one without objects.
        QTest::newRow("a save keeps the replaced design as backup")
            << R"({"items":[]})" << QStringLiteral(R"({"items":[%1]})").arg(region) << stored
            << "Saved and verified • 1 drawn photo region" << QStringLiteral(R"({"items":[%1]})").arg(region)
            << R"({"items":[]})";
        // The check comes after the write, so the error is shown although the new design is stored
        // and the old one is in the backup. Neither is rolled back.
        QTest::newRow("read back empty") << R"({"items":[1]})"
                                         << R"({"items":[2]})" << int(ReadBackExecutor::Answer::Empty)
                                         << "Bad state: Database returned an empty page design after saving."
                                         << R"({"items":[2]})"
                                         << R"({"items":[1]})";
        // The false answer has no objects where one was saved. There is no backup, as nothing was
        // stored before.
        QTest::newRow("read back differs") << ""
                                           << R"({"items":[2]})" << int(ReadBackExecutor::Answer::Other)
                                           << "Bad state: Saved page objects did not match the editor."
                                           << R"({"items":[2]})"
                                           << "-";
    }
    void save()
    {
        QFETCH(QString, stored);
        QFETCH(QString, returned);
        QFETCH(int, readBack);
        QFETCH(QString, outcome);
        QFETCH(QString, storedAfter);
        QFETCH(QString, backupAfter);
        TestHome home;
        Book book;
        // An empty cell means that no setting exists, not that an empty one is stored.
        if (!stored.isEmpty())
            catalog_edits::setBookSetting(DatabaseHelper::instance(), book.key(), stored);

        // The earlier design went in through the plain catalog, so the wrapper has seen no write
        // yet and its first reads are real.
        ReadBackExecutor catalog(DatabaseHelper::instance(), ReadBackExecutor::Answer(readBack));
        QString shown;
        // Success and failure both end in the shown text, so one column can hold the expected
        // outcome of either.
        try {
            const book_design_save::SaveOutcome saved = book_design_save::saveReturnedDesign(catalog, book.books,
                                                                                             book.bookId, book.page,
                                                                                             parsed(returned));
            shown = book_design_save::savedMessage(saved.regions);
            QVERIFY(saved.saved == parsed(returned));
        } catch (...) {
            shown = book_design_save::failureText(std::current_exception());
        }
        QCOMPARE(shown, outcome);
        // Designs are compared in compact form, so spacing in the table does not matter. "-" and
        // "{broken" are not JSON and are compared as they stand.
        QCOMPARE(setting(book.key()).value_or(QStringLiteral("-")),
                 storedAfter == QLatin1String("-") || storedAfter == QLatin1String("{broken")
                     ? storedAfter
                     : json::compact(parsed(storedAfter)));
        QCOMPARE(setting(book.backupKey()).value_or(QStringLiteral("-")), backupAfter);
    }

    // A returned design with continuation entries: the entries leave the stored design, and
    // each becomes a design page right after the edited page, with that entry as its design.
    void continuationPages()
    {
        TestHome home;
        Book book;
        const OrderedJson returned = parsed(QStringLiteral(
            R"({"items":[{"type":"text"}],"_veyraContinuation":[{"items":[{"n":1}]},{"items":[{"n":2}]}]})"));
        const book_design_save::SaveOutcome saved = book_design_save::saveReturnedDesign(DatabaseHelper::instance(),
                                                                                         book.books, book.bookId,
                                                                                         book.page, returned);
        QCOMPARE(*setting(book.key()), QStringLiteral(R"({"items":[{"type":"text"}]})"));
        const QList<VeyraBookPage> pages = book.books.getBookPages(book.bookId);
        // Three pages and two new ones: the edited page stays at index 1, its continuations are at
        // 2 and 3, and the former last page moves to 4.
        QCOMPARE(pages.size(), 5);
        QCOMPARE(pages.at(1).id, book.page.id);
        QCOMPARE(pages.at(2).collageTitle, QStringLiteral("Story continuation 1"));
        QCOMPARE(pages.at(3).collageTitle, QStringLiteral("Story continuation 2"));
        QCOMPARE(pages.at(2).pageType, QString::fromLatin1(VeyraBookPage::kDesignPage));
        QCOMPARE(saved.continuationPages.size(), 2);
        // The design is looked up under the new page's own id, which shows that the second entry
        // went to the second page and not to its neighbour.
        QCOMPARE(*setting(catalog_edits::bookPageDesignKey(book.bookId, *pages.at(3).id)),
                 QStringLiteral(R"({"items":[{"n":2}]})"));
    }

    // The continuation pages go in together: a write that fails after the first of them is
    // in leaves the book without any of them.
    void continuationPagesAllOrNone()
    {
        TestHome home;
        Book book;
        // ABORT undoes just the failing insert; the page inserted before it would stay unless both
        // are in one transaction, and that is what this test tells apart. A temporary trigger
        // exists only on its own connection, so it is created through the repository's database.
        book.books.database().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_second BEFORE INSERT ON veyra_book_pages "
                           "WHEN NEW.collage_title = 'Story continuation 2' "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const OrderedJson returned = parsed(QStringLiteral(
            R"({"items":[{"type":"text"}],"_veyraContinuation":[{"items":[{"n":1}]},{"items":[{"n":2}]}]})"));
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 book_design_save::saveReturnedDesign(DatabaseHelper::instance(), book.books,
                                                                      book.bookId, book.page, returned));
        const QList<VeyraBookPage> pages = book.books.getBookPages(book.bookId);
        QCOMPARE(pages.size(), 3);
        for (const VeyraBookPage &page : pages)
            QVERIFY(!page.collageTitle.startsWith(QLatin1String("Story continuation")));
        // A temporary trigger lasts as long as its connection, so it is removed by hand.
        book.books.database().execute(QStringLiteral("DROP TRIGGER refuse_second"));
    }

    void regionCount_data()
    {
        QTest::addColumn<QString>("design");
        QTest::addColumn<int>("regions");
        QTest::newRow("none") << R"({"items":[]})" << 0;
        // Five items and one hit: the text "true", false, a missing key and a number in place of
        // an object do not count, and none of them is an error.
        QTest::newRow("only true counts") << R"({"items":[{"templateRegion":true},{"templateRegion":"true"},)"
                                             R"({"templateRegion":false},{},3]})"
                                          << 1;
        // Counted as no regions here, while the save refuses such a design.
        QTest::newRow("items not a list") << R"({"items":5})" << 0;
    }
    void regionCount()
    {
        QFETCH(QString, design);
        QFETCH(int, regions);
        QCOMPARE(book_design_save::drawnPhotoRegions(parsed(design)), regions);
    }
};

QTEST_GUILESS_MAIN(TestBookDesignSave)
#include "tst_book_design_save.moc"
