#include "catalog_edits/document_edits.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace catalog_edits;

namespace {

DocumentRecord doc(const QString &title, const QString &people = {}, const QString &date = {},
                   const QString &source = {}, const QString &description = {}, const QString &type = {},
                   const QString &path = {})
{
    DocumentRecord d;
    d.title = title;
    d.people = people;
    d.documentDate = date;
    d.source = source;
    d.description = description;
    d.documentType = type;
    d.filePath = path;
    return d;
}

qint64 addPerson(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

QList<qint64> linkedIds(const QString &path)
{
    QList<qint64> ids;
    for (const FamilyPerson &p :
         DatabaseHelper::instance().personLinks().getFamilyPeopleForItem(QStringLiteral("document"), path))
        ids.append(*p.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestDocumentEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void saveWritesRowAndLinksTogether()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Berg"));
        DocumentRecord record = doc(QStringLiteral("Letter"), {}, {}, {}, {}, QStringLiteral("Letter"),
                                    QStringLiteral("/docs/letter.pdf"));
        // A link write that fails must not leave the row behind, so a retry adds only one.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON family_person_links "
                                  "BEGIN SELECT RAISE(ABORT, 'links refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, saveDocumentWithPeople(db, record, {anna}));
        QCOMPARE(db.documents().getDocuments().size(), 0);
        db.execute(QStringLiteral("DROP TRIGGER refuse_links"));
        const qint64 id = saveDocumentWithPeople(db, record, {anna, anna});
        QCOMPARE(db.documents().getDocuments().size(), 1);
        QCOMPARE(linkedIds(record.filePath), QList<qint64>{anna});
        // Removing every person deletes the links of the path.
        record.id = id;
        saveDocumentWithPeople(db, record, {});
        QVERIFY(linkedIds(record.filePath).isEmpty());
        QCOMPARE(db.documents().getDocuments().size(), 1);
    }

    void batchEditChangesOnlyTickedFields()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentRecord a = doc(QStringLiteral("A"), QStringLiteral("Anna"), QStringLiteral("1944"),
                               QStringLiteral("box"), QStringLiteral("note"), QStringLiteral("Letter"),
                               QStringLiteral("/a.pdf"));
        a.createdAtMilliseconds = 5;
        a.id = db.documents().insertDocument(a);
        DocumentRecord b = a;
        b.title = QStringLiteral("B");
        b.id = db.documents().insertDocument(b);
        DocumentBatchEdit edit;
        edit.changeDate = true; // ticked and blank: clears
        edit.changeType = true; // untouched drop-down: "Other"
        edit.source = QStringLiteral("typed but unticked");
        QCOMPARE(updateDocumentsInBatch(db, {a, b}, edit, 99), 2);
        for (const DocumentRecord &d : db.documents().getDocuments()) {
            QCOMPARE(d.documentDate, QString());
            QCOMPARE(d.documentType, QStringLiteral("Other"));
            QCOMPARE(d.source, QStringLiteral("box"));
            QCOMPARE(d.people, QStringLiteral("Anna"));
            QCOMPARE(d.createdAtMilliseconds, 5);
            QCOMPARE(d.updatedAtMilliseconds, 99);
        }
    }

    void batchEditIsAllOrNothing()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentRecord a = doc(QStringLiteral("A"), {}, QStringLiteral("1944"));
        a.id = db.documents().insertDocument(a);
        DocumentRecord b = doc(QStringLiteral("B"), {}, QStringLiteral("1950"));
        b.id = db.documents().insertDocument(b);
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_b BEFORE UPDATE ON documents WHEN OLD.title = 'B' "
                                  "BEGIN SELECT RAISE(ABORT, 'update refused'); END"));
        DocumentBatchEdit edit;
        edit.changeDate = true;
        edit.documentDate = QStringLiteral("1960");
        QVERIFY_THROWS_EXCEPTION(std::exception, updateDocumentsInBatch(db, {a, b}, edit, 99));
        db.execute(QStringLiteral("DROP TRIGGER refuse_b"));
        QStringList dates;
        for (const DocumentRecord &d : db.documents().getDocuments())
            dates.append(d.documentDate);
        dates.sort();
        QCOMPARE(dates, (QStringList{"1944", "1950"})); // the first update went back too
    }
};

QTEST_GUILESS_MAIN(TestDocumentEdits)
#include "tst_document_edits.moc"
