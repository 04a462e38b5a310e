/*
 * Drives the stories page and the story editor through real widgets, the shared database and the
 * repository, then checks both what is shown and what was stored. Each test builds its data first
 * and creates the widget afterwards, so the widget's own loading has to find that data. Loading,
 * searching, deleting and saving finish later through the event loop, so checks on their results
 * come after settleAll() or a signal spy's wait. The tests share only the singletons and m_home,
 * which is replaced around each test.
 */
#include "catalog_edits/story_edits.h"
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "platform/plugin_registry.h"
#include "platform/qt/qt_plugins.h"
#include "screens/stories/stories_page.h"
#include "screens/stories/story_editor_dialog.h"
#include "services/story_repository.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace stories;

// Qt Test runs private slots as tests, apart from the reserved names such as init and cleanup. A
// helper like settleAll() therefore has to stay outside that section, or it would run as a test of
// its own.
class TestStoriesPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    void settleAll()
    {
        // A finished background job can trigger interface updates that start another job, so one
        // pass may not be enough. Alternating the two waits five times lets such chains run out.
        for (int i = 0; i < 5; ++i) {
            async::waitForIdle();
            settle();
        }
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first test. The plugin registry is a process-wide singleton, so
        // one registration serves the whole run.
        applyApplicationTheme();
        NativePluginRegistry::instance().add(std::make_shared<QtPdfRendering>());
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Pending work is drained while the test home still exists; resetting first could leave a
        // late job running against a home that is gone.
        settleAll();
        m_home.reset();
    }

    void pageWithCardsOfEachKind()
    {
        StoryRepository &repo = StoryRepository::instance();
        {
            // The inner scope destroys this page before any story is saved, so it can't react to
            // the data added below.
            StoriesPage empty;
            settleAll();
            QVERIFY(!empty.state().loading());
            saveScreenshot(&empty, QStringLiteral("stories_empty"), 1100, 700);
        }
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(QColor(0x7a, 0x9c, 0xb0));
        const QString photoPath = m_home->path(QStringLiteral("s/lake.jpg"));
        QDir().mkpath(m_home->path(QStringLiteral("s")));
        photo.save(photoPath);
        const QString pdfPath = m_home->path(QStringLiteral("s/letter.pdf"));
        {
            // The painter is declared after the writer and so is destroyed first, which ends the
            // painting and completes the PDF before saveStory() is given its path. Coordinates are
            // in the writer's units: at the default 1200 dpi, a width of 8000 is about 6.7 inches.
            QPdfWriter writer(pdfPath);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Serif"), 28));
            painter.drawText(QRect(400, 400, 8000, 2000), QStringLiteral("Dear Anna, the harvest was good."));
        }
        FamilyPerson anna;
        anna.firstName = QStringLiteral("Anna");
        anna.lastName = QStringLiteral("Berg");
        const qint64 annaId = DatabaseHelper::instance().familyTree().insertFamilyPerson(anna);
        // One object is reused for four saves, so date and place carry over to each story, while
        // the text is cleared after the first. Only the first story is linked to Anna.
        QuenmoorStory s;
        s.title = QStringLiteral("Summer at the lake");
        s.storyText = QStringLiteral("Every July the family rowed out to the island.");
        s.dateText = QStringLiteral("1952");
        s.place = QStringLiteral("Lake Siljan");
        catalog_edits::saveStory(repo.catalog(), s, {photoPath}, {}, {annaId});
        s.title = QStringLiteral("The harvest letter");
        s.storyText.clear();
        catalog_edits::saveStory(repo.catalog(), s, {pdfPath}, {}, {});
        s.title = QStringLiteral("Lost scan");
        // This path is deliberately not created, unlike shed.heic below, which exists but holds a
        // single byte and can't be decoded as an image.
        catalog_edits::saveStory(repo.catalog(), s, {m_home->path(QStringLiteral("s/gone.jpg"))}, {}, {});
        s.title = QStringLiteral("Grandpa's shed");
        catalog_edits::saveStory(repo.catalog(), s, {m_home->writeFile(QStringLiteral("s/shed.heic"), "x")}, {}, {});

        StoriesPage page;
        settleAll();
        QCOMPARE(page.state().storiesList().size(), 4);
        QCOMPARE(page.coverViews().size(), 4);
        QStringList captions;
        for (StoryCoverView *view : page.coverViews())
            captions.append(view->caption());
        QVERIFY(captions.contains(QStringLiteral("SOURCE FILE MISSING")));
        QVERIFY(captions.contains(QStringLiteral("FAMILY STORY")));
        int pictures = 0;
        for (StoryCoverView *view : page.coverViews())
            pictures += view->showsPicture() ? 1 : 0;
        QCOMPARE(pictures, 2); // the photo and page 1 of the PDF
        saveScreenshot(&page, QStringLiteral("stories_page"), 1100, 1100);

        page.searchField()->setText(QStringLiteral("nothing matches this"));
        settleAll();
        QVERIFY(page.state().storiesList().isEmpty());
        page.searchField()->clear();
        settleAll();
        QCOMPARE(page.state().storiesList().size(), 4);
    }

    void deleteAsksFirst()
    {
        QuenmoorStory s;
        s.title = QStringLiteral("Keep me");
        catalog_edits::saveStory(DatabaseHelper::instance(), s, {}, {}, {});
        StoriesPage page;
        page.show();
        settleAll();
        const QuenmoorStory shown = page.state().storiesList().first();
        // remove() has to return with its dialog still open, because the next line looks the
        // dialog up by object name. A blocking dialog would hang the test here.
        page.remove(shown);
        auto *question = page.findChild<QDialog *>(QStringLiteral("deleteStory"));
        QVERIFY(question);
        question->reject();
        settleAll();
        // Asks the repository rather than the page, so it proves that rejecting left the stored
        // story alone.
        QCOMPARE(StoryRepository::instance().getStories().size(), 1);
        page.remove(shown);
        question = page.findChild<QDialog *>(QStringLiteral("deleteStory"));
        QVERIFY(question);
        question->findChild<QPushButton *>(QStringLiteral("confirmDeleteStory"))->click();
        settleAll();
        QVERIFY(StoryRepository::instance().getStories().isEmpty());
        QVERIFY(page.state().storiesList().isEmpty());
    }

    void editorCoverPeopleAndSave()
    {
        StoryRepository &repo = StoryRepository::instance();
        FamilyPerson nameless;
        const qint64 id = DatabaseHelper::instance().familyTree().insertFamilyPerson(nameless);
        QWidget host;
        StoryEditorDialog editor(std::nullopt, repo, &host);
        // The spy is attached after construction, so the editor must report loading from the event
        // loop. A signal emitted inside the constructor would be missed and the wait would time
        // out.
        QSignalSpy loaded(&editor, &StoryEditorDialog::loadedForTesting);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(editor.peopleStatusLabel()->text(), QStringLiteral("No people linked yet."));
        QCOMPARE(editor.peopleButton()->text(), QStringLiteral("Choose People"));
        editor.addPicked(QStringLiteral("/x/a.jpg"));
        editor.addPicked(QStringLiteral("/x/b.pdf"));
        editor.addPicked(QStringLiteral("/x/c.png"));
        // Picking a path twice adds nothing: four picks leave three attachments.
        editor.addPicked(QStringLiteral("/x/b.pdf"));
        QCOMPARE(editor.editorState().attachmentPaths.size(), 3);
        QCOMPARE(editor.editorState().coverPath, QStringLiteral("/x/a.jpg")); // the first pick stays the cover
        editor.chooseCover(QStringLiteral("/x/b.pdf"));
        // Removing the chosen cover falls back to a remaining attachment, here a.jpg out of a.jpg
        // and c.png.
        editor.removeAttachment(QStringLiteral("/x/b.pdf"));
        QCOMPARE(editor.editorState().coverPath, QStringLiteral("/x/a.jpg"));

        StoryPeopleChooserDialog chooser({DatabaseHelper::instance().familyTree().getFamilyPeople()}, {}, &editor);
        // The person was inserted with no name, so the match comes from the placeholder text used
        // for blank names.
        chooser.searchField()->setText(QStringLiteral("UNNAMED"));
        QCOMPARE(chooser.matching().size(), 1);
        editor.editorState().selectedPersonIds = {id};
        editor.titleField()->setText(QStringLiteral("  "));
        editor.save();
        QVERIFY(!editor.saving()); // a blank title blocks the save
        editor.titleField()->setText(QStringLiteral("A"));
        editor.storyField()->setPlainText(QStringLiteral("Once"));
        saveScreenshot(&editor, QStringLiteral("stories_editor"), 920, 760);
        QSignalSpy accepted(&editor, &QDialog::accepted);
        editor.save();
        // Checked before the event loop runs again, while the save is still in progress.
        QCOMPARE(editor.saveButton()->text(), QStringLiteral("Saving..."));
        QVERIFY(accepted.wait(20000));
        const QuenmoorStory saved = repo.getStories().first();
        QCOMPARE(saved.attachmentPath, QStringLiteral("/x/a.jpg"));
        QCOMPARE(repo.getPersonIds(*saved.id), QList<qint64>{id});
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestStoriesPage)
#include "tst_stories_page.moc"
