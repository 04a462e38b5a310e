/*
 * Drives the documents page and its dialogs as live widgets, with each test given its own TestHome
 * holding files and catalog. Fakes for the file picker and the launcher go into the plugin
 * registry once, so their settings and counters carry over from test to test, while the captured
 * messages are cleared before each. Loading, moving to the trash and restoring run in the
 * background, so a test waits for idle work, a settled event loop or a signal before it reads the
 * page. Teardown drains that work first and drops the home afterwards.
 */
#include "core/async.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/document_store.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/qt/qt_plugins.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/documents/document_dialogs.h"
#include "screens/documents/documents_page.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "trash/document_trash.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>

using namespace documents;

namespace {

// Answers every launch with the value in answer. openFile records the path before answering, so
// opened lists attempts, including refused ones; launchUrl records nothing.
class FakeLauncher : public UrlLaunching {
public:
    // A test that sets this to false has to set it back, because the same object serves the whole
    // test class.
    bool answer = true;
    QStringList opened;
    bool launchUrl(const QUrl &) override { return answer; }
    bool openFile(const QString &path) override
    {
        opened.append(path);
        return answer;
    }
};

// Scripted picker: openFile counts the call and hands back next, while the other pickers return an
// empty result.
class FakeFiles : public FileSelection {
public:
    // Left empty, this plays a user who cancels the picker.
    std::optional<QString> next;
    // Counts over the whole run and is not reset between tests, so a check for an exact number
    // relies on no earlier test having opened the picker.
    int asked = 0;
    std::optional<QString> openFile(QWidget *, const FileSelectionOptions &) override
    {
        ++asked;
        return next;
    }
    QStringList openFiles(QWidget *, const FileSelectionOptions &) override { return {}; }
    std::optional<QString> saveFile(QWidget *, const FileSelectionOptions &) override { return {}; }
    std::optional<QString> chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

// Builds a record in memory with no id. Nothing reaches the catalog until a test inserts it.
DocumentRecord record(const QString &title, const QString &path, const QString &type = {})
{
    DocumentRecord d;
    d.title = title;
    d.filePath = path;
    d.documentType = type;
    return d;
}

} // namespace

class TestDocumentsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The registry receives these same objects, which is how a test can change an answer after the
    // page has been built.
    std::shared_ptr<FakeLauncher> m_launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeFiles> m_files = std::make_shared<FakeFiles>();
    // Filled by the handler set in initTestCase. Messages are checked here by text and order.
    QStringList m_messages;

    // Loading needs both background work and event handling on this thread, so each round does one
    // and then the other. The limit of 200 rounds turns a load that does not end into a failed
    // check instead of a hang.
    void waitLoaded(DocumentsPage &page)
    {
        for (int i = 0; i < 200 && page.state().loading(); ++i) {
            async::waitForIdle();
            settle();
        }
        QVERIFY(!page.state().loading());
    }

private slots:
    // Runs once, before any page exists, so the pages find the fakes already registered. The
    // message handler captures this object, which outlives the pages because they are local to the
    // test methods.
    void initTestCase()
    {
        applyApplicationTheme();
        NativePluginRegistry::instance().add(std::make_shared<QtPdfRendering>());
        NativePluginRegistry::instance().add(m_launcher);
        NativePluginRegistry::instance().add(m_files);
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup()
    {
        // Work still running may use the files or the catalog in the home, so it has to finish
        // before the home is released.
        async::waitForIdle();
        settle();
        m_home.reset();
    }

    // The first page is built while the catalog is empty, the second after four inserts. The two
    // PDFs on disk are broken and the other two paths have no file, so the filled page has to draw
    // its cards without one readable document.
    void emptyPageAndScreenshots()
    {
        DocumentsPage page;
        waitLoaded(page);
        QVERIFY(page.cardList()->isHidden());
        saveScreenshot(&page, QStringLiteral("documents_empty"), 1280, 900);
        DocumentStore store = DatabaseHelper::instance().documents();
        const QString pdf = m_home->writeFile(QStringLiteral("d/will.pdf"), "%PDF broken");
        store.insertDocument(record(QStringLiteral("Grandpa's will"), pdf, QStringLiteral("Legal")));
        DocumentRecord letter = record(QStringLiteral("Letter from Oslo"), m_home->path(QStringLiteral("d/oslo.jpg")),
                                       QStringLiteral("Letter"));
        letter.people = QStringLiteral("Anna Berg");
        letter.documentDate = QStringLiteral("1944");
        store.insertDocument(letter);
        store.insertDocument(record(QStringLiteral("Census 1910"), m_home->path(QStringLiteral("d/census.tif"))));
        // A file name holding a line break, shown on the card's one line.
        store.insertDocument(record(QStringLiteral("Two-line name"),
                                    m_home->writeFile(QStringLiteral("d/Letter to\nAnna.pdf"), "%PDF broken")));
        DocumentsPage filled;
        waitLoaded(filled);
        QCOMPARE(filled.state().documents().size(), 4);
        // The records are loaded by now; this second wait lets work that the cards may have
        // started finish before the picture is taken.
        async::waitForIdle();
        settle();
        saveScreenshot(&filled, QStringLiteral("documents_page"), 1280, 1000);
        saveScreenshot(&filled, QStringLiteral("documents_page_narrow"), 820, 1400);
    }

    void dialogsScreenshots()
    {
        QWidget host;
        // Three spaces count as a blank title. The path is used as text here, with no file behind
        // it: the proposed title is its file name without folder or extension.
        DocumentRecord d = record(QStringLiteral("   "), QStringLiteral("/papers/Grandma 1944.pdf"));
        FamilyPerson anna;
        anna.id = 1;
        anna.firstName = QStringLiteral("Anna");
        anna.lastName = QStringLiteral("Berg");
        DocumentEditorDialog editor(d, d.filePath, {anna}, &host);
        QCOMPARE(editor.titleField()->text(), QStringLiteral("Grandma 1944")); // a blank title proposes the name
        QCOMPARE(editor.linkButton()->text(), QStringLiteral("Change"));
        saveScreenshot(&editor, QStringLiteral("documents_editor"), 650, 760);
        // Anna was the one linked person, so removing her turns the button's text from Change back
        // to Link People.
        editor.removePerson(1);
        QCOMPARE(editor.linkButton()->text(), QStringLiteral("Link People"));
        editor.titleField()->setText(QStringLiteral("  "));
        QVERIFY(!editor.save()); // a blank title blocks the save

        FamilyPeopleChooserDialog chooser({anna}, {}, &host);
        chooser.setChosen(1, true);
        chooser.searchField()->setText(QStringLiteral("nobody"));
        QVERIFY(chooser.matching().isEmpty());
        QCOMPARE(chooser.result().size(), 1); // hidden but still chosen
        saveScreenshot(&chooser, QStringLiteral("documents_people_chooser"), 720, 680);

        DocumentBatchEditDialog batch(2, &host);
        QSignalSpy accepted(&batch, &QDialog::accepted);
        batch.apply();
        QCOMPARE(accepted.size(), 0); // nothing ticked
        // The ticked box is not the one for the source, yet text is typed into the source field.
        // The dialog is accepted because something is ticked, and changeSource stays false: typing
        // into a field does not select it for the change.
        batch.toggle(1)->setChecked(true);
        batch.sourceField()->setText(QStringLiteral("kept out"));
        batch.apply();
        QCOMPARE(accepted.size(), 1);
        QVERIFY(!batch.result().changeSource);
        saveScreenshot(&batch, QStringLiteral("documents_batch_edit"), 650, 640);

        TrashEntry entry;
        entry.insert(QStringLiteral("trashPath"), QStringLiteral("/trash/letter.pdf"));
        entry.insert(QStringLiteral("originalPath"), QStringLiteral("/papers/letter.pdf"));
        entry.insert(QStringLiteral("title"), QStringLiteral("Letter"));
        bool called = false;
        // Both callbacks answer at once and touch no file. The first reports success, so by the
        // time restoreEntry returns the entry has left the list and the message has been sent.
        DocumentTrashDialog trash(
            {entry},
            [&](const TrashEntry &, std::function<void(bool)> done) {
                called = true;
                done(true);
            },
            [](const TrashEntry &, std::function<void(bool)> done) { done(false); }, &host);
        saveScreenshot(&trash, QStringLiteral("documents_trash"), 990, 700);
        trash.restoreEntry(0);
        QVERIFY(called);
        QVERIFY(trash.entries().isEmpty());
        QCOMPARE(m_messages.last(), QStringLiteral("Document restored to its original folder."));
        QCOMPARE(DocumentTrashDialog::countText(1), QStringLiteral("1 document"));
    }

    // A capital's accent or diaeresis is drawn whole: the name label leaves room above the
    // font's ascent for the tallest glyph of the name.
    void chooserNamesKeepTheirAccents_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("diaeresis") << QStringLiteral("Ülla");
        QTest::newRow("ring") << QStringLiteral("Åsa");
        QTest::newRow("acute on a capital") << QStringLiteral("Élodie");
    }
    // Works out from font metrics where the name's glyphs fall and compares that with the label's
    // own box, so the result does not depend on reading pixels from the screenshot.
    void chooserNamesKeepTheirAccents()
    {
        QFETCH(QString, first);
        QWidget host;
        FamilyPerson person;
        person.id = 1;
        person.firstName = first;
        person.lastName = QStringLiteral("Ölund");
        person.birthPlace = QStringLiteral("Bergen"); // a second line: the name's row is tight
        FamilyPeopleChooserDialog chooser({person}, {}, &host);
        saveScreenshot(&chooser, QStringLiteral("documents_people_chooser_accents"), 720, 680);
        // The label has its real geometry only after the dialog has been sized, shown and laid
        // out, so this comes before any measuring.
        chooser.resize(720, 680);
        chooser.show();
        QCoreApplication::processEvents();
        QLabel *name = nullptr;
        for (QLabel *label : chooser.findChildren<QLabel *>())
            if (label->text() == person.displayName())
                name = label;
        QVERIFY(name);
        const QFontMetricsF metrics(name->font());
        // This rectangle is relative to the baseline: ink above it has a negative top, ink below
        // it a positive bottom.
        const QRectF ink = metrics.tightBoundingRect(name->text());
        const QRect box = name->contentsRect();
        // Takes the text line as centred vertically in the contents rectangle. With a top of 0, a
        // height of 20, a font height of 16 and an ascent of 12, the baseline is 0 + 2 + 12 = 14;
        // ink reaching 14 above it just fits, ink reaching 15 above gives -1 and fails.
        const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        // The glyphs' ink lies within the label, which clips what it paints.
        QVERIFY2(baseline + ink.top() >= -0.5,
                 qPrintable(QStringLiteral("ink top %1 above the label's top").arg(baseline + ink.top())));
        // The half pixel of slack, here and at the top, absorbs fractional font metrics.
        QVERIFY2(baseline + ink.bottom() <= name->height() + 0.5,
                 qPrintable(QStringLiteral("ink bottom %1 below %2").arg(baseline + ink.bottom()).arg(name->height())));
    }

    void opensDocuments()
    {
        DocumentsPage page;
        waitLoaded(page);
        const QString path = m_home->writeFile(QStringLiteral("d/letter.pdf"), "x");
        // A path of nothing but spaces is reported as no saved location, not as a missing file.
        page.openDocument(record(QStringLiteral("A"), QStringLiteral("  ")));
        page.openDocument(record(QStringLiteral("A"), m_home->path(QStringLiteral("gone.pdf"))));
        // The file exists this time, so the refusal comes from the launcher and yields the third
        // message.
        m_launcher->answer = false;
        page.openDocument(record(QStringLiteral("A"), path));
        m_launcher->answer = true;
        page.openDocument(record(QStringLiteral("A"), path));
        // Comparing the whole list also shows that the fourth call, which succeeded, added no
        // message.
        QCOMPARE(m_messages, (QStringList{QStringLiteral("No file location is saved for this document."),
                                          QStringLiteral("The document file could not be found:\n")
                                              + m_home->path(QStringLiteral("gone.pdf")),
                                          QStringLiteral("Windows could not open this document.")}));
        QCOMPARE(m_launcher->opened.last(), path);
        // With the file gone, the message is there as soon as the call returns, with no question
        // answered first.
        page.deleteDocument(record(QStringLiteral("A"), m_home->path(QStringLiteral("gone.pdf"))));
        QCOMPARE(m_messages.last(),
                 QStringLiteral("The original file could not be found, so it was not moved to Document Trash."));
    }

    void movesToTrashAfterConfirmation()
    {
        const QString path = m_home->writeFile(QStringLiteral("d/letter.pdf"), "x");
        DatabaseHelper::instance().documents().insertDocument(record(QStringLiteral("Letter"), path));
        DocumentsPage page;
        page.show();
        waitLoaded(page);
        // Taken from the page, so unlike a bare record() it has been through the catalog.
        const DocumentRecord shown = page.state().documents().first();
        page.deleteDocument(shown);
        // deleteDocument only puts up the question; the move starts with the click below. The
        // dialog and its button are found by object name, so those names are part of what this
        // test relies on.
        auto *question = page.findChild<QDialog *>(QStringLiteral("moveDocumentToTrash"));
        QVERIFY(question);
        // Set up before the click, so that no reload can go by uncounted.
        QSignalSpy reloaded(&page, &DocumentsPage::reloaded);
        question->findChild<QPushButton *>(QStringLiteral("confirmMoveToTrash"))->click();
        QVERIFY(reloaded.wait(20000));
        // The catalog's notice of the removed record may reload the page before the move's
        // own reload, which brings the message.
        QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty() && m_messages.last() == u"Document moved to Document Trash.",
                                 20000);
        QVERIFY(page.state().documents().isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        page.openDocumentTrash();
        // The dialog may appear some time after the call, so this looks for it over up to 20
        // rounds.
        for (int i = 0; i < 20 && !page.findChild<DocumentTrashDialog *>(); ++i) {
            async::waitForIdle();
            settle();
        }
        auto *trash = page.findChild<DocumentTrashDialog *>();
        QVERIFY(trash);
        QCOMPARE(trash->entries().size(), 1);
        trash->restoreEntry(0);
        for (int i = 0; i < 20 && trash->busy(); ++i) {
            async::waitForIdle();
            settle();
        }
        QVERIFY(QFileInfo::exists(path));
        trash->accept();
        // wait() looks for a signal that arrives while it waits, so this needs a reload that comes
        // after the dialog closes. The row is counted only then.
        QVERIFY(reloaded.wait(20000));
        QCOMPARE(page.state().documents().size(), 1);
    }

    // Leaving the page while a document moves to the trash lets the move finish: the file,
    // its trash entry and its catalog row all end up moved.
    void leavingThePageLetsATrashMoveFinish()
    {
        const QString path = m_home->writeFile(QStringLiteral("d/leaving.pdf"), "x");
        DatabaseHelper::instance().documents().insertDocument(record(QStringLiteral("Leaving"), path));
        // Held by pointer so that the page can be destroyed in the middle of the move.
        auto page = std::make_unique<DocumentsPage>();
        page->show();
        waitLoaded(*page);
        std::promise<void> left;
        std::shared_future<void> pageLeft = left.get_future().share();
        std::atomic_bool moving = false;
        // The rename becomes a gate: it reports that the move has begun, then blocks until the
        // test lets it go on. It holds moving by reference, so the move has to end before this
        // method returns; the wait for idle work further down sees to that.
        page->trash().setRenameForTesting([pageLeft, &moving](const QString &from, const QString &to) {
            moving = true;
            // This has to run off the main thread, since the main thread is the one that releases
            // it later.
            pageLeft.wait();
            return QFile::rename(from, to);
        });
        page->deleteDocument(page->state().documents().first());
        auto *question = page->findChild<QDialog *>(QStringLiteral("moveDocumentToTrash"));
        QVERIFY(question);
        question->findChild<QPushButton *>(QStringLiteral("confirmMoveToTrash"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(moving.load(), 20000);
        // The order matters: the page goes while the rename is blocked, and only then is the gate
        // opened. The other way round, the move could finish before the page was gone.
        page.reset();
        left.set_value();
        async::waitForIdle();
        settle();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(DatabaseHelper::instance().documents().getDocuments().isEmpty());
        // The page took its own trash object with it, so a new one reads the manifest back from
        // disk.
        const QList<TrashEntry> entries = DocumentTrash(StandardFolders::documents(), DatabaseHelper::instance())
                                              .readManifest();
        QCOMPARE(entries.size(), 1);
        QVERIFY(QFileInfo::exists(entryText(entries.first(), QStringLiteral("trashPath"))));
    }

    void cancelledPickerOpensNothing()
    {
        DocumentsPage page;
        waitLoaded(page);
        m_files->next.reset();
        page.pickAndAddDocument();
        // Shows that the picker really was asked, so the missing editor below is due to the
        // cancelled choice.
        QCOMPARE(m_files->asked, 1);
        async::waitForIdle();
        settle();
        QVERIFY(page.findChildren<DocumentEditorDialog *>().isEmpty());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDocumentsPage)
#include "tst_documents_page.moc"
