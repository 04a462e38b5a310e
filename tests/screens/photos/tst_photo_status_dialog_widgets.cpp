/*
 * Opens the visual search and face recognition status dialogs over fake engines and a clock moved
 * by hand, and checks what their widgets offer in each state. For each test, init() builds a new
 * home, clock, engines, presenter and screen state. The state's analysis asks the presenter for a
 * dialog, the presenter keeps a pointer to it, and the test reaches the dialog's status object
 * through that pointer. What a dialog should find on opening is set up before it is shown; a run
 * then stands still until the clock is advanced.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/photo_index_store.h"
#include "database/visual_search_store.h"
#include "photo_library/face_recognition_health.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/visual_search_status.h"
#include "screens/photos/face_recognition_health_dialog.h"
#include "screens/photos/photos_page.h"
#include "screens/photos/visual_search_status_dialog.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// The folder is made here because QImage::save does not create one. QVERIFY returns from this
// helper alone: a failed save marks the test as failed, but the caller carries on.
void writeJpeg(const QString &path, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(QSize(360, 280), QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, 180, 360, 100, colour.darker(150));
    painter.setBrush(QColor(255, 236, 190));
    painter.drawEllipse(QPoint(260, 70), 34, 34);
    // Painting ends before the image is read for saving.
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

// Shows the dialogs as the page does, without a page around them.
struct WidgetDialogs final : PhotoStatusDialogPresenter {
    // Becomes null by itself when the dialog is destroyed, which is how the tests see that a
    // closed dialog is really gone.
    QPointer<QDialog> dialog;
    void showVisualSearchStatus(std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed) override
    {
        open(new VisualSearchStatusDialog(std::move(status)), std::move(closed));
    }
    void showFaceRecognitionHealth(std::shared_ptr<FaceRecognitionHealth> health, std::function<void()> closed) override
    {
        open(new FaceRecognitionHealthDialog(std::move(health)), std::move(closed));
    }
    // Shows the dialog without blocking, so the test goes on while it is open. The dialog has no
    // parent and deletes itself once closed.
    void open(QDialog *d, std::function<void()> closed)
    {
        d->setAttribute(Qt::WA_DeleteOnClose);
        // finished comes after accept and reject alike, so closed runs whichever way the dialog
        // ends.
        QObject::connect(d, &QDialog::finished, d, [closed = std::move(closed)](int) { closed(); });
        d->show();
        dialog = d;
    }
};

// Runs the event loop a few rounds first, so that queued layout and paint work reaches the
// picture. The result of the save is not returned: a caller that depends on the picture checks
// that the file exists.
QString saveDialog(QDialog *dialog, const QString &name)
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    dialog->grab().save(path);
    return path;
}

// Finds the first button at any depth, hidden ones included, whose label matches once mnemonic
// marks are taken out: "&Stop" matches "Stop". The marks are removed from a copy of the text, so
// the button keeps its own. Null when no button matches.
QPushButton *buttonLabelled(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>())
        if (button->text().remove(u'&') == text)
            return button;
    return nullptr;
}

} // namespace

class TestPhotoStatusDialogWidgets : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<FakePhotoScheduler> m_clock;
    std::shared_ptr<FakePhotoAnalysisEngines> m_engines;
    std::shared_ptr<WidgetDialogs> m_dialogs;
    std::unique_ptr<PhotosScreenState> m_state;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Makes count photos that are both in the photo index and have a saved embedding. The row and
    // the embedding carry the same path, size 10 and time 100; these figures are made up and do
    // not describe the JPEG on disk.
    void indexPhotos(int count)
    {
        const QList<QColor> colours = {QColor(0x4A, 0x7B, 0x9D), QColor(0x9D, 0x6B, 0x4A), QColor(0x5E, 0x8C, 0x5A),
                                       QColor(0x8A, 0x5A, 0x8C), QColor(0xB0, 0x8D, 0x3F), QColor(0x3F, 0x8D, 0x8A)};
        VisualSearchStore store(db());
        for (int i = 0; i < count; ++i) {
            // Numbers are padded to two digits: i = 0 gives Picnic_01.jpg and i = 9 gives
            // Picnic_10.jpg. The search matches further down name files by this pattern.
            const QString path = m_home->path(
                QStringLiteral("Pictures/1987/Picnic_%1.jpg").arg(i + 1, 2, 10, QChar(u'0')));
            writeJpeg(path, colours[i % colours.size()]);
            db().rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size, "
                                          "modified_milliseconds) VALUES (?, ?, 10, 100)"),
                           {path, QFileInfo(path).fileName()});
            store.saveEmbedding({1, 0.5, 0.25}, path, 10, 100);
        }
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    // The presenter is handed over last, since it needs the state's analysis; without it the
    // dialogs would not arrive in m_dialogs.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_shared<FakePhotoScheduler>();
        m_engines = std::make_shared<FakePhotoAnalysisEngines>();
        m_dialogs = std::make_shared<WidgetDialogs>();
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("photos"));
        m_state->visualIndex.visualIndexStatus = QStringLiteral("12 photos prepared this session");
        m_state->analysis()->setStatusDialogPresenter(m_dialogs);
    }
    void cleanup()
    {
        // A test may end with its dialog open, as missingModelsComeFirst does. It is deleted
        // directly because a dialog refuses to close during a run.
        if (m_dialogs->dialog)
            delete m_dialogs->dialog.data();
        // The state goes before the home that holds its files.
        m_state.reset();
        m_home.reset();
    }

    // Without the models the windows open on what is missing and where its files go, and
    // offer nothing that needs them.
    void missingModelsComeFirst()
    {
        m_engines->visualMissing = photo_analysis_texts::visualModelMissing();
        m_engines->recognitionMissing = photo_analysis_texts::recognitionModelMissing();
        m_state->analysis()->showVisualSearchTest();
        // The cast gives null both for no dialog and for one of the wrong kind, so one check
        // covers both.
        auto *visual = qobject_cast<VisualSearchStatusDialog *>(m_dialogs->dialog.data());
        QVERIFY(visual);
        auto *notice = visual->findChild<QLabel *>(QStringLiteral("visualModelMissing"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), *m_engines->visualMissing);
        QPushButton *indexAll = buttonLabelled(visual, QStringLiteral("Index all remaining photos"));
        QVERIFY(indexAll && !indexAll->isEnabled());
        QVERIFY(QFileInfo::exists(saveDialog(visual, QStringLiteral("visual_search_status_model_missing"))));
        visual->accept();
        // The deletion waits for the event loop, which this check keeps running. The pointer must
        // be clear before the next dialog takes its place.
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialogs->dialog, 20000);

        m_state->analysis()->showFaceRecognitionHealth();
        auto *health = qobject_cast<FaceRecognitionHealthDialog *>(m_dialogs->dialog.data());
        QVERIFY(health);
        auto *healthNotice = health->findChild<QLabel *>(QStringLiteral("recognitionModelMissing"));
        QVERIFY(healthNotice && healthNotice->isVisible());
        QPushButton *resume = buttonLabelled(health, QStringLiteral("Resume 25-face batches"));
        // This button is hidden outright, while the index button above is checked to be disabled.
        QVERIFY(resume && resume->isHidden());
        QVERIFY(QFileInfo::exists(saveDialog(health, QStringLiteral("face_recognition_health_model_missing"))));
    }

    void visualSearchStatusDialog()
    {
        indexPhotos(10);
        // One failure kept from earlier, stored as a JSON object from path to reason. It is
        // counted with the failures of the run below.
        db().setSetting(QString::fromLatin1(VisualSearchFailures::kSettingKey),
                        QStringLiteral("{\"/media/Old Scans/scan_0042.tif\":\"The photo could not be read: unsupported "
                                       "compression\"}"));
        m_state->analysis()->showVisualSearchTest();
        auto *dialog = qobject_cast<VisualSearchStatusDialog *>(m_dialogs->dialog.data());
        QVERIFY(dialog);
        VisualSearchStatus &status = dialog->status();
        QCOMPARE(status.indexedListMessage, QStringLiteral("Showing 10 saved CLIP photos (first 2000)."));
        auto *grid = dialog->findChild<QListWidget *>(QStringLiteral("visualIndexedGrid"));
        QCOMPARE(grid->count(), 10);
        // Icons arrive after the items do; item 9 is the last of the ten.
        QTRY_VERIFY_WITH_TIMEOUT(!grid->item(9)->icon().isNull(), 20000);
        const QString shot = saveDialog(dialog, QStringLiteral("visual_search_status_indexed"));
        QVERIFY(QFileInfo::exists(shot));

        // An index run: only Stop is offered and the dialog does not close.
        FakePhotoAnalysisEngines::IndexRun first;
        first.result = ClipIndexResult{
            100, 2, false, {QStringLiteral("/media/a.jpg: unreadable"), QStringLiteral("/media/b.jpg: gone")}};
        m_engines->indexRuns = {first};
        status.startTest();
        QVERIFY(status.isIndexing);
        QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        // The list of buttons was taken once, but labels are read on each call, so a button is
        // found by the text it has now.
        const auto button = [&buttons](const QString &text) -> QPushButton * {
            for (QPushButton *b : buttons)
                if (b->text() == text)
                    return b;
            return nullptr;
        };
        QVERIFY(button(QStringLiteral("Stop"))->isVisibleTo(dialog));
        QVERIFY(!button(QStringLiteral("Close"))->isEnabled());
        QVERIFY(!button(QStringLiteral("Index all remaining photos"))->isVisibleTo(dialog));
        dialog->reject();
        QVERIFY(dialog->isVisible());
        m_clock->advance(100); // the next batch finds nothing
        QVERIFY(!status.isIndexing);
        QCOMPARE(status.indexStatus, QStringLiteral("Indexing complete. 100 newly indexed this session."));
        // One stored failure and the two of this run make three.
        QVERIFY(button(QStringLiteral("Retry failed (3)"))->isVisibleTo(dialog));

        // The failure report, then search results.
        status.chooseList(QStringLiteral("failures"));
        saveDialog(dialog, QStringLiteral("visual_search_status_failures"));
        // Both scores lie above the 0.24 named in the search message, so both count as results.
        m_engines->matches = {{m_home->path(QStringLiteral("Pictures/1987/Picnic_03.jpg")), 0.312},
                              {m_home->path(QStringLiteral("Pictures/1987/Picnic_07.jpg")), 0.268}};
        status.query = QStringLiteral("picnic by the lake");
        status.runSearch();
        QCOMPARE(status.searchMessage, QStringLiteral("2 results above 0.24, ranked by similarity"));
        status.chooseList(QStringLiteral("results"));
        saveDialog(dialog, QStringLiteral("visual_search_status_results"));
        QVERIFY(dialog->findChild<QListWidget *>(QStringLiteral("visualResultList"))->isVisibleTo(dialog));
        dialog->accept();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialogs->dialog, 20000);
        QVERIFY(!m_state->embedding.sfacePausedForDialog);
    }

    // Five photos are indexed and the first three have a stored scan of three faces each, which
    // leaves 5 - 3 = 2 awaiting detection.
    void faceRecognitionHealthDialog()
    {
        FaceScanStore store = db().faceScans();
        QList<CofraPhoto> indexed;
        for (int i = 0; i < 5; ++i) {
            CofraPhoto photo;
            photo.filePath = QStringLiteral("/p/%1.jpg").arg(i);
            photo.modifiedMilliseconds = 100;
            indexed.append(photo);
            if (i < 3) {
                QList<DetectedFaceRecord> faces;
                for (int index = 0; index < 3; ++index) {
                    DetectedFaceRecord face;
                    face.photoFilePath = photo.filePath;
                    face.faceIndex = index;
                    faces.append(face);
                }
                QVERIFY(store.saveNewFaceScanIfSafe(faces, photo));
            }
        }
        m_state->library.indexedPhotos = indexed;
        m_state->analysis()->showFaceRecognitionHealth();
        auto *dialog = qobject_cast<FaceRecognitionHealthDialog *>(m_dialogs->dialog.data());
        QVERIFY(dialog);
        FaceRecognitionHealth &health = dialog->health();
        QCOMPARE(health.awaitingDetection, 2);
        // One batch of 9 faces examined: 6 saved, 2 skipped and 1 failed, as the session label
        // further down spells out.
        m_engines->batches = {{SFaceBackfillResult{9, 6, 2, 1, 9}, 0, std::nullopt}};
        health.runRepair();
        QVERIFY(health.isRepairing);
        dialog->reject();
        QVERIFY(dialog->isVisible());
        // Pausing does not end the batch at once; the paused text is there after the clock has
        // moved on by 800.
        health.pause();
        saveDialog(dialog, QStringLiteral("face_recognition_health_pausing"));
        m_clock->advance(800);
        QCOMPARE(health.repairStatus, QStringLiteral("Paused. Progress saved."));
        const QString shot = saveDialog(dialog, QStringLiteral("face_recognition_health"));
        QVERIFY(QFileInfo::exists(shot));
        bool found = false;
        // The label is looked up by its whole text among all labels of the dialog.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            found = found || label->text() == QStringLiteral("This session: 9 examined, 6 saved, 2 skipped, 1 failed.");
        QVERIFY(found);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialogs->dialog, 20000);
    }

    // The page's tools menu opens the dialogs of its analysis.
    void toolsMenuOpensTheDialogs()
    {
        // The page brings its own state, so the one from init() is dropped first. Clock and
        // engines are shared with the page.
        m_state.reset();
        PhotosPage page(analysisServices(m_clock, m_engines));
        page.state().view.workspace = QStringLiteral("albums");
        // Entries are picked by their data, so a reworded menu text does not matter here.
        for (QAction *action : page.toolsMenu()->actions())
            if (action->data().toString() == u"visual_search")
                action->trigger();
        auto *dialog = page.findChild<VisualSearchStatusDialog *>();
        QVERIFY(dialog);
        dialog->accept();
        for (QAction *action : page.toolsMenu()->actions())
            if (action->data().toString() == u"face_status")
                action->trigger();
        QVERIFY(page.findChild<FaceRecognitionHealthDialog *>());
    }
};

// Supplies main() with the application object that widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestPhotoStatusDialogWidgets)
#include "tst_photo_status_dialog_widgets.moc"
