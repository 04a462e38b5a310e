/*
 * Checks the logic under the documents page without building the page: the figures, filters and
 * selection of DocumentsState, the document trash, and the PDF previews. State tests hand records
 * straight to the state object, with no database in between. Trash tests use real files and a real
 * catalog in a home made anew for each test, and follow a document from saving through the trash
 * to its restore or deletion, checking file, manifest, row and person links against each other.
 * Links are looked up by file path, not by document id, which is why several tests put a new file
 * or document at an old path. Preview tests that go through the request queue wait for its ready
 * signal before reading results.
 */
#include "catalog_edits/document_edits.h"
#include "core/async.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "platform/plugin_registry.h"
#include "platform/qt/qt_plugins.h"
#include "screens/documents/document_previews.h"
#include "screens/documents/documents_state.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "trash/document_trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

using namespace documents;
using catalog_edits::saveDocumentWithPeople;

namespace {

// The arguments are positional, with type and path last, which explains the runs of {} in the
// calls. The id is not set; tests that need one assign it afterwards.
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

// Returns the new person's id, the value that saveDocumentWithPeople takes and linkedIds reports.
qint64 addPerson(const QString &first, const QString &last)
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// Asks by path, so it can find links whether or not a document row exists for that path. The ids
// are sorted to make the result independent of the store's order; expected lists therefore have to
// be in ascending order too.
QList<qint64> linkedIds(const QString &path)
{
    QList<qint64> ids;
    for (const FamilyPerson &p :
         DatabaseHelper::instance().personLinks().getFamilyPeopleForItem(QStringLiteral("document"), path))
        ids.append(*p.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Writes a one-page PDF of the given size in points, without margins. On return the painter is
// destroyed before the writer, which completes the file, so callers may read it at once.
void writePdf(const QString &path, QSizeF points)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Page one"));
}

} // namespace

class TestDocumentsState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    // Registered once for the whole class, before any test asks for a rendered page.
    void initTestCase() { NativePluginRegistry::instance().add(std::make_shared<QtPdfRendering>()); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // A test may return with background work under way, and that work may still need the files
        // in the home.
        async::waitForIdle();
        settle();
        m_home.reset();
    }

    void gaugesRoundAndBand()
    {
        // 30 / 33 / 67 / 50 of a hundred documents: OVERALL is the rounded mean, 45, yellow.
        QList<DocumentRecord> list;
        // Each field is filled for the lowest indexes up to its own limit, so with a hundred
        // records the counts are also the percentages. Records 0 to 29 have all four fields,
        // records 67 to 99 have none.
        for (int i = 0; i < 100; ++i)
            list.append(doc(QStringLiteral("d%1").arg(i), i < 30 ? QStringLiteral("Anna") : QString(),
                            i < 33 ? QStringLiteral("1944") : QString(), i < 67 ? QStringLiteral("box") : QString(),
                            i < 50 ? QStringLiteral("note") : QString()));
        DocumentsState state;
        state.setDocuments(list);
        const Gauges g = state.gauges();
        QCOMPARE(g.people, 30);
        QCOMPARE(g.dates, 33);
        QCOMPARE(g.sources, 67);
        QCOMPARE(g.descriptions, 50);
        // The four gauges add up to 180, and 180 / 4 is exactly 45.
        QCOMPARE(g.overall, 45);
        // These four checks pin the edges of the middle band: 45 and 74 share a colour, 75 begins
        // the band above and 44 belongs to the one below.
        QCOMPARE(gaugeColor(45), QRgb(0xFFE6C766));
        QCOMPARE(gaugeColor(74), QRgb(0xFFE6C766));
        QCOMPARE(gaugeColor(75), QRgb(0xFF8FCB78));
        QCOMPARE(gaugeColor(44), QRgb(0xFFE28A7A));
        QCOMPARE(percent(1, 8), 13); // 12.5 rounds away from zero
        // A total of zero gives 0 instead of a division by zero, which is also what an empty
        // library shows.
        QCOMPARE(percent(0, 0), 0);
        QCOMPARE(DocumentsState().gauges().overall, 0);
    }

    void typesFiltersAndSearch()
    {
        DocumentsState state;
        state.setDocuments({doc(QStringLiteral("Blank type")),
                            doc(QStringLiteral("Stored other"), {}, {}, {}, {}, QStringLiteral("Other")),
                            doc(QStringLiteral("Spaced"), {}, {}, {}, {}, QStringLiteral(" Letter ")),
                            doc(QStringLiteral("Will"), {}, QStringLiteral("1901"), {}, {}, QStringLiteral("Legal"),
                                QStringLiteral("/archive/smith/will.pdf"))});
        // Counting tidies the type first: a blank one goes under Other, joining the stored Other
        // to make 2, and the spaces around Letter are dropped.
        QCOMPARE(state.typeCounts().value(QStringLiteral("Other")), 2);
        QCOMPARE(state.typeCounts().value(QStringLiteral("Letter")), 1);
        QCOMPARE(state.typeDropDownEntries(), (QStringList{QStringLiteral("All"), QStringLiteral("Legal"),
                                                           QStringLiteral("Letter"), QStringLiteral("Other")}));
        // The filter compares the type as stored, unlike the counts above. Other finds one record,
        // not two, because the blank type does not match, and Letter finds none because the stored
        // value has spaces around it.
        state.setTypeFilter(QStringLiteral("Other"));
        QCOMPARE(state.filteredDocuments().size(), 1);
        QCOMPARE(state.filteredDocuments().first().title, QStringLiteral("Stored other"));
        state.setTypeFilter(QStringLiteral("Letter"));
        QVERIFY(state.filteredDocuments().isEmpty());
        state.setTypeFilter(QStringLiteral("All"));
        // Searching ignores case: the upper-case word finds the folder smith in the path of the
        // will. The two searches after it use values that the same record holds in its type and
        // date, so their empty results show which fields are left out.
        state.setSearchQuery(QStringLiteral("SMITH"));
        QCOMPARE(state.filteredDocuments().size(), 1); // found through the path
        state.setSearchQuery(QStringLiteral("legal"));
        QVERIFY(state.filteredDocuments().isEmpty()); // the type is not searched
        state.setSearchQuery(QStringLiteral("1901"));
        QVERIFY(state.filteredDocuments().isEmpty()); // nor the date
    }

    void reviewFilterAndSelection()
    {
        QList<DocumentRecord> list;
        for (int i = 1; i <= 3; ++i) {
            DocumentRecord d = doc(QStringLiteral("Doc %1").arg(i));
            // Selection works by id, and these records do not pass through the database, so the
            // ids are given by hand.
            d.id = i;
            list.append(d);
        }
        DocumentsState state;
        state.setDocuments(list);
        state.setSelected(1, true);
        // No record has this type, so the list shows nothing, and still the selection made before
        // remains.
        state.setTypeFilter(QStringLiteral("Letter"));
        QCOMPARE(state.selectedIds().size(), 1); // the type filter keeps the selection
        state.setTypeFilter(QStringLiteral("All"));
        state.toggleReviewFilter(ReviewFilter::NoDate);
        QVERIFY(state.selectedIds().isEmpty());
        state.setSelected(2, true);
        // Toggling the active filter a second time switches it off, and that clears the selection
        // just as switching it on did.
        state.toggleReviewFilter(ReviewFilter::NoDate);
        QCOMPARE(state.reviewFilter(), ReviewFilter::None);
        QVERIFY(state.selectedIds().isEmpty());

        state.setSelected(1, true);
        // The search leaves only document 2 on show while document 1 is selected but hidden.
        // Selecting the shown ones gives {1, 2}, and deselecting them takes out 2 alone.
        state.setSearchQuery(QStringLiteral("Doc 2"));
        state.selectAllShown();
        QVERIFY(state.allShownSelected());
        state.deselectAllShown();
        QCOMPARE(state.selectedIds(), QSet<qint64>{1}); // the hidden one stays
        // selectedDocuments still returns document 1 although the search hides it, so an action on
        // the selection can reach records that are not on show.
        QCOMPARE(state.selectedDocuments().size(), 1);
        QCOMPARE(state.libraryHeading(), QStringLiteral("DOCUMENTS"));
    }

    void guessesTheType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        // The upper-case row shows that the extension's case does not matter. A PDF, like a name
        // without an extension, falls back to Other.
        QTest::newRow("upper heic") << "/a/scan.HEIC"
                                    << "Photo / Scan";
        QTest::newRow("tiff") << "/a/scan.tiff"
                              << "Photo / Scan";
        QTest::newRow("pdf") << "/a/Grandma 1944.pdf"
                             << "Other";
        QTest::newRow("no extension") << "/a/README"
                                      << "Other";
    }
    void guessesTheType()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QCOMPARE(guessDocumentType(path), type);
    }

    // A name holding a line break is shown on the card's one line, the break marked.
    void cardFileNameKeepsToOneLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("/d/Letter 1944.pdf") << QStringLiteral("Letter 1944.pdf");
        QTest::newRow("line feed") << QStringLiteral("/d/Letter\n1944.pdf") << QStringLiteral("Letter↵1944.pdf");
        // A carriage return followed by a line feed is one break and gets one mark, whereas two
        // line feeds in the next row keep two: neighbouring breaks are not merged.
        QTest::newRow("CR LF once") << QStringLiteral("/d/a\r\nb.pdf") << QStringLiteral("a↵b.pdf");
        QTest::newRow("two breaks") << QStringLiteral("/d/a\n\nb.pdf") << QStringLiteral("a↵↵b.pdf");
        QTest::newRow("paragraph separator") << QStringLiteral("/d/a\u2029b.pdf") << QStringLiteral("a↵b.pdf");
    }
    void cardFileNameKeepsToOneLine()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(DocumentsState::cardFileName(path), shown);
    }

    void batchTexts()
    {
        QCOMPARE(batchUpdatedMessage(1), QStringLiteral("Updated 1 document."));
        QCOMPARE(batchUpdatedMessage(2), QStringLiteral("Updated 2 documents."));
        QCOMPARE(batchDialogTitle(1), QStringLiteral("Edit 1 Selected Document"));
        QCOMPARE(batchDialogTitle(3), QStringLiteral("Edit 3 Selected Documents"));
    }

    // Each row gives the names already in the folder, the name wanted and the name expected.
    // Numbering starts at 2 and goes up to the first free number, as in the third row, where (2)
    // is taken as well.
    void trashNamesCollide_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "letter.pdf"
                              << "letter.pdf";
        QTest::newRow("second") << QStringList{"letter.pdf"} << "letter.pdf"
                                << "letter (2).pdf";
        QTest::newRow("third") << QStringList{"letter.pdf", "letter (2).pdf"} << "letter.pdf"
                               << "letter (3).pdf";
        // The number goes before the last extension only, so .tar stays with the base name.
        QTest::newRow("double extension") << QStringList{"archive.tar.gz"} << "archive.tar.gz"
                                          << "archive.tar (2).gz";
        // The leading dot does not start an extension here; the whole name is the base, and the
        // number goes at its end.
        QTest::newRow("dot file") << QStringList{".profile"} << ".profile"
                                  << ".profile (2)";
    }
    void trashNamesCollide()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = m_home->path(QStringLiteral("t"));
        QDir().mkpath(folder);
        // Collisions are judged by what lies in the folder, so the taken names have to exist as
        // real files.
        for (const QString &e : existing)
            m_home->writeFile(QStringLiteral("t/") + e, "x");
        QCOMPARE(QFileInfo(uniqueTrashPath(folder, name)).fileName(), expected);
    }

    void safeMoveFallsBackToCheckedCopy()
    {
        const QString source = m_home->writeFile(QStringLiteral("a/letter.pdf"), "contents");
        const QString destination = m_home->path(QStringLiteral("letter.pdf"));
        // The rename passed in always reports failure, which forces the way through a copy. The
        // checks below expect the source gone and the contents unchanged at the destination.
        moveFileSafely(source, destination, [](const QString &, const QString &) { return false; });
        QVERIFY(!QFileInfo::exists(source));
        QFile copy(destination);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("contents"));
    }

    void manifestKeepsKeyOrderAndIndent()
    {
        DocumentRecord d = doc(QStringLiteral("T"));
        d.filePath = QStringLiteral("/x/t.pdf");
        const QByteArray json = DocumentTrash::manifestJson(
            {DocumentTrash::entryFor(d, QStringLiteral("/trash/t.pdf"))});
        // The expected text stops right before the value of movedAt, which the test does not fix.
        QVERIFY(json.startsWith(
            "[\n  {\n    \"originalPath\": \"/x/t.pdf\",\n    \"trashPath\": \"/trash/t.pdf\",\n    \"movedAt\": "));
        const QStringList keys = {"originalPath",         "trashPath", "movedAt",     "title",  "documentDate",
                                  "documentType",         "people",    "description", "source", "createdAtMilliseconds",
                                  "updatedAtMilliseconds"};
        // Starting at -1 lets the first key sit anywhere from 0 on, while a missing key, for which
        // indexOf returns -1, fails the comparison. Each later key has to stand after the one
        // before it, which proves the order.
        qsizetype last = -1;
        for (const QString &key : keys) {
            // The quotes and the colon are part of the search, so a value that happens to contain
            // a key's name is not taken for the key.
            const qsizetype at = json.indexOf("\"" + key.toUtf8() + "\": ");
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        QCOMPARE(DocumentTrash::manifestJson({}), QByteArray("[]\n"));
    }

    void trashRoundTripWithCollisionMovesLinks()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentTrash trash(m_home->documents(), db);
        const qint64 anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Berg"));
        const QString path = m_home->writeFile(QStringLiteral("papers/letter.pdf"), "one");
        // The free text Uncle and the linked person Anna are separate data, and both have to come
        // through the trash.
        DocumentRecord d = doc(QStringLiteral("Letter"), QStringLiteral("Uncle"), {}, {}, {}, {}, path);
        // An unmistakable value: if the restore stamped the row with the current time, the check
        // for 7 below would fail.
        d.createdAtMilliseconds = 7;
        d.id = saveDocumentWithPeople(db, d, {anna});
        const QString trashPath = trash.moveToTrash(d);
        QVERIFY(db.documents().getDocuments().isEmpty());
        QCOMPARE(linkedIds(path), QList<qint64>{anna}); // links stay while in the trash
        // A new file now takes the old path, so the restore has to choose another name and leave
        // this one alone.
        m_home->writeFile(QStringLiteral("papers/letter.pdf"), "someone else");
        const QList<TrashEntry> entries = trash.pruneAndRead();
        QCOMPARE(entries.size(), 1);
        QString restored;
        QVERIFY(trash.restore(entries.first(), &restored));
        QCOMPARE(QFileInfo(restored).fileName(), QStringLiteral("letter (Restored 2).pdf"));
        // Links are tied to a path, so with the document restored under a new name they have to
        // follow it there.
        QCOMPARE(linkedIds(restored), QList<qint64>{anna});
        QVERIFY(linkedIds(path).isEmpty()); // no document at the old path: the links moved
        const QList<DocumentRecord> rows = db.documents().getDocuments();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().documentType, QStringLiteral("")); // the stored empty type came back as it was
        QCOMPARE(rows.first().createdAtMilliseconds, 7);
        QCOMPARE(rows.first().people, QStringLiteral("Uncle"));
        // After a restore neither the manifest entry nor the file in the trash is left behind.
        QVERIFY(trash.readManifest().isEmpty());
        QVERIFY(!QFileInfo::exists(trashPath));
    }

    // The counterpart of the round trip above: there the old path had a file but no catalogued
    // document, so the links moved away. Here a live document owns the path, and its links have to
    // stay.
    void restoreKeepsLinksOfDocumentNowAtOldPath()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentTrash trash(m_home->documents(), db);
        const qint64 anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Berg"));
        const qint64 carl = addPerson(QStringLiteral("Carl"), QStringLiteral("Berg"));
        const QString path = m_home->writeFile(QStringLiteral("p/letter.pdf"), "one");
        DocumentRecord first = doc(QStringLiteral("First"), {}, {}, {}, {}, {}, path);
        first.id = saveDocumentWithPeople(db, first, {anna});
        trash.moveToTrash(first);
        // Another document is catalogued at the same path now, with its own person.
        m_home->writeFile(QStringLiteral("p/letter.pdf"), "two");
        DocumentRecord second = doc(QStringLiteral("Second"), {}, {}, {}, {}, {}, path);
        saveDocumentWithPeople(db, second, {anna, carl});
        QVERIFY(trash.restore(trash.pruneAndRead().first()));
        // Anna was linked by both documents under the same path. Moving the links along with the
        // restored one would have taken her, and Carl, from the second document.
        QCOMPARE(linkedIds(path), (QList<qint64>{anna, carl}));
        // Permanent deletion of an entry whose path a live document uses leaves its links.
        const QString other = m_home->writeFile(QStringLiteral("p/other.pdf"), "x");
        DocumentRecord third = doc(QStringLiteral("Third"), {}, {}, {}, {}, {}, other);
        third.id = saveDocumentWithPeople(db, third, {carl});
        trash.moveToTrash(third);
        m_home->writeFile(QStringLiteral("p/other.pdf"), "new");
        saveDocumentWithPeople(db, doc(QStringLiteral("Fourth"), {}, {}, {}, {}, {}, other), {carl});
        // The first document's entry left the manifest when it was restored, so last() is the
        // entry of the third.
        QVERIFY(trash.deletePermanently(trash.pruneAndRead().last()));
        // Carl's link serves the fourth document now, so deleting the third for good must not
        // remove it.
        QCOMPARE(linkedIds(other), QList<qint64>{carl});
    }

    void permanentDeleteRemovesFileEntryAndLinks()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentTrash trash(m_home->documents(), db);
        const qint64 anna = addPerson(QStringLiteral("Anna"), QStringLiteral("Berg"));
        const QString path = m_home->writeFile(QStringLiteral("p/will.pdf"), "one");
        DocumentRecord d = doc(QStringLiteral("Will"), {}, {}, {}, {}, {}, path);
        d.id = saveDocumentWithPeople(db, d, {anna});
        const QString trashPath = trash.moveToTrash(d);
        // No live document uses the path any more, so the links that were kept during the stay in
        // the trash go together with the file and the entry.
        QVERIFY(trash.deletePermanently(trash.pruneAndRead().first()));
        QVERIFY(!QFileInfo::exists(trashPath));
        QVERIFY(linkedIds(path).isEmpty());
        QVERIFY(trash.readManifest().isEmpty());
    }

    void failedRestoreLeavesNoRecord()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        DocumentTrash trash(m_home->documents(), db);
        const QString path = m_home->writeFile(QStringLiteral("p/card.pdf"), "one");
        DocumentRecord d = doc(QStringLiteral("Card"), {}, {}, {}, {}, {}, path);
        d.id = db.documents().insertDocument(d);
        const QString trashPath = trash.moveToTrash(d);
        // Kept in memory because the manifest is destroyed next; the second attempt below needs
        // the same entry.
        const TrashEntry entry = trash.pruneAndRead().first();
        // The manifest cannot be rewritten: the restore fails after its insert.
        QFile::remove(trash.manifestPath());
        // A folder in the manifest's place cannot be written as a file.
        QDir().mkpath(trash.manifestPath());
        QVERIFY(!trash.restore(entry));
        // The failed restore has to undo its steps: no row remains, the file is in the trash and
        // nothing lies at the original path.
        QVERIFY(db.documents().getDocuments().isEmpty());
        QVERIFY(QFileInfo::exists(trashPath));
        QVERIFY(!QFileInfo::exists(path));
        QDir().rmdir(trash.manifestPath());
        // The manifest is put back by hand before the retry. That the same entry now restores
        // shows that the failure left the trashed file usable.
        trash.writeManifest({entry});
        QVERIFY(trash.restore(entry));
        QCOMPARE(db.documents().getDocuments().size(), 1);
    }

    void prunesAndToleratesDamagedManifest()
    {
        DocumentTrash trash(m_home->documents(), DatabaseHelper::instance());
        QFile file(trash.manifestPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid JSON of the wrong shape: an object instead of a list is read as an empty trash.
        file.write("{\"not\": \"an array\"}");
        file.close();
        QVERIFY(trash.pruneAndRead().isEmpty());
        TrashEntry gone;
        // The entry names a file that does not exist, so pruning drops it.
        gone.insert(QStringLiteral("trashPath"), m_home->path(QStringLiteral("vanished.pdf")));
        trash.writeManifest({gone});
        QVERIFY(trash.pruneAndRead().isEmpty());
        // readManifest is checked after pruneAndRead to show that the shortened list was written
        // back, not just returned.
        QVERIFY(trash.readManifest().isEmpty());
    }

    void rendersPdfFirstPage_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        // Pages are scaled to a width of 180 and keep their proportions: 600 * 180 / 800 = 135,
        // and for the letter page 792 * 180 / 612 = 232.9, rounded to 233.
        QTest::newRow("landscape") << QSizeF(800, 600) << QSize(180, 135);
        QTest::newRow("letter") << QSizeF(612, 792) << QSize(180, 233);
    }
    void rendersPdfFirstPage()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        const QString path = m_home->path(QStringLiteral("page.pdf"));
        writePdf(path, points);
        QCOMPARE(DocumentPreviews::renderPdfFirstPage(path).size(), pixels);
    }

    void previewsRenderOncePerPathAndFallBack()
    {
        const QString pdf = m_home->path(QStringLiteral("one.pdf"));
        writePdf(pdf, QSizeF(612, 792));
        const QString damaged = m_home->writeFile(QStringLiteral("bad.pdf"), "%PDF-1.4 broken");
        DocumentPreviews previews;
        QSignalSpy ready(&previews, &DocumentPreviews::ready);
        previews.request(pdf);
        // The repeated request must not start another render: the expected count of 2 is one for
        // the good PDF and one for the damaged one.
        previews.request(pdf);
        previews.request(damaged);
        QVERIFY(ready.wait(10000) || ready.size() > 0);
        // One wait may end with a single signal, so this goes on until both files have reported.
        // The damaged one reports as well.
        while (ready.size() < 2)
            QVERIFY(ready.wait(10000));
        QCOMPARE(previews.renderCount(), 2);
        QCOMPARE(previews.image(pdf).width(), 180);
        // A failed render counts as finished: the path is ready, but its image is null, and the
        // fallback label can take its place.
        QVERIFY(previews.isReady(damaged));
        QVERIFY(previews.image(damaged).isNull());
        QCOMPARE(DocumentPreviews::fallbackLabel(damaged), QStringLiteral("PDF"));
        // The label is the extension in capitals, and FILE when the name has none.
        QCOMPARE(DocumentPreviews::fallbackLabel(QStringLiteral("/a/scan.TIF")), QStringLiteral("TIF"));
        QCOMPARE(DocumentPreviews::fallbackLabel(QStringLiteral("/a/README")), QStringLiteral("FILE"));
        // A .tif file has no preview of its own, while .JPG counts as an image whatever its case.
        QCOMPARE(DocumentPreviews::kindFor(QStringLiteral("/a/scan.tif")), DocumentPreviews::Kind::None);
        QCOMPARE(DocumentPreviews::kindFor(QStringLiteral("/a/PHOTO.JPG")), DocumentPreviews::Kind::Image);
    }

    void previewCacheStaysWithinItsBytes()
    {
        // Room for three letter-size previews: 180 * 233 * 4 is 167,760 bytes, three times that is
        // 503,280. Six are requested, which would need 1,006,560, so the cache cannot keep them
        // all.
        DocumentPreviews previews(3 * 180 * 233 * 4);
        QSignalSpy ready(&previews, &DocumentPreviews::ready);
        for (int i = 0; i < 6; ++i) {
            const QString path = m_home->path(QStringLiteral("p%1.pdf").arg(i));
            writePdf(path, QSizeF(612, 792));
            previews.request(path);
        }
        // All six have to report before the size is read; with fewer than four finished, the limit
        // would hold without anything having been dropped.
        while (ready.size() < 6)
            QVERIFY(ready.wait(10000));
        QVERIFY(previews.cachedBytes() <= 3 * 180 * 233 * 4);
    }
};

QTEST_MAIN(TestDocumentsState)
#include "tst_documents_state.moc"
