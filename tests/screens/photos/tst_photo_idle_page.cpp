/*
 * Checks that background passes over the photos leave the gallery's sort alone. The test indexes
 * five generated pictures, shows them in the all-photos grid and takes the filtering's sort count
 * as a baseline. One pass, picked by the data row, then runs on a fake clock with scripted engine
 * results, and the count must still equal the baseline. Work left over from the scan has to run
 * before the baseline is taken, or its sorts could be blamed on the pass.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_intake.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_organizer_counts.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_page.h"
#include "services/photo_analysis_settings.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// A picture of its own per index, so that no two of them look alike.
void writeJpeg(const QString &path, int index)
{
    // QImage::save does not create folders, so the picture's folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(240, 180, QImage::Format_RGB32);
    // Background hues step by 67 degrees and wrap at 360, and the shapes take the opposite hue:
    // index 3 gives 201 for the background and 381 % 360 = 21 for the shapes.
    image.fill(QColor::fromHsv((index * 67) % 360, 160, 200));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((index * 67 + 180) % 360, 200, 120));
    // Place and size follow the index too: index 4 puts the rectangle at x 140, y 30 and gives the
    // circle a radius of 26, still inside the 240 by 180 image.
    painter.drawRect(20 + 30 * index, 10 + 20 * (index % 3), 60, 90);
    painter.drawEllipse(QPoint(200 - 25 * index, 140), 10 + 4 * index, 10 + 4 * index);
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

} // namespace

// The Photos page left alone does no work: the background passes report their progress in
// their own rows and dialogs, and the gallery is not sorted again.
class TestPhotoIdlePage : public QObject {
    Q_OBJECT

private slots:
    // The string picks the branch in the test body. A name other than recognition, visual or faces
    // lands in the last branch, so a new row needs a branch of its own.
    void backgroundProgressSortsNothing_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::newRow("recognition batches") << QStringLiteral("recognition");
        QTest::newRow("visual index batches") << QStringLiteral("visual");
        QTest::newRow("face pass") << QStringLiteral("faces");
        QTest::newRow("organizer counts read again") << QStringLiteral("counts");
    }
    void backgroundProgressSortsNothing()
    {
        QFETCH(QString, pass);
        TestHome home;
        const QString root = home.path(QStringLiteral("Pictures"));
        for (int i = 0; i < 5; ++i)
            writeJpeg(QStringLiteral("%1/%2/IMG_%3.jpg").arg(root, i < 3 ? u"a" : u"b").arg(i), i);
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                               QStringLiteral("local_folder"));

        // The face pass of the scan's intake is left for the page to run later.
        const QString facesKey = QString::fromLatin1(photoAnalysis::info(photoAnalysis::Switch::Faces).key);
        if (pass == u"faces")
            DatabaseHelper::instance().setSetting(facesKey, QStringLiteral("false"));

        auto clock = std::make_shared<FakePhotoScheduler>();
        auto engines = std::make_shared<FakePhotoAnalysisEngines>();
        PhotosPage page(analysisServices(clock, engines));
        page.resize(1000, 700);
        PhotosScreenState &s = page.state();
        // The lambda keeps its own shared pointer, so the engines stay alive for as long as the
        // analysis can ask them for the time.
        s.analysis()->setElapsedClockForTesting([engines] { return engines->clock; });
        s.scanning().scanLibrary();
        s.view.workspace = QStringLiteral("photos");
        s.view.showAllPhotosGrid = true;
        s.rebuild();
        clock->advance(60000); // what the scan's intake left to do
        auto *grid = page.findChild<PhotoGridView *>(QStringLiteral("photoGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->photos().size(), 5);
        // Taken after the scan, the rebuild and the leftover work. It must be above zero, or the
        // equality further down would also hold for a counter that never counts.
        const quint64 sorts = s.filtering().sortsMade();
        QVERIFY(sorts > 0);

        PhotoBackgroundBacklogs &backlogs = s.analysis()->backlogs();
        if (pass == u"recognition") {
            // Three scripted batches with 2 as their first number add up to the 6 saved that is
            // checked below.
            for (int i = 1; i <= 3; ++i)
                engines->batches.push_back({SFaceBackfillResult{2, 2, 0, 0, 10 * i}, 100, std::nullopt});
            backlogs.scheduleBackgroundSFace(1000);
            clock->advance(20000);
            QCOMPARE(s.embedding.sfaceSavedThisSession, 6);
            QVERIFY(s.embedding.sfaceBacklogComplete);
        } else if (pass == u"visual") {
            // Two runs of 25 give the 50 indexed photos expected below.
            for (int i = 0; i < 2; ++i) {
                FakePhotoAnalysisEngines::IndexRun run;
                run.result = ClipIndexResult{25, 0, false, {}};
                engines->indexRuns.push_back(run);
            }
            backlogs.scheduleVisualIndex(1000);
            clock->advance(30000);
            QCOMPARE(s.visualIndex.visualIndexedThisSession, 50);
            QVERIFY(s.visualIndex.visualIndexStopped); // the third check found nothing left
        } else if (pass == u"faces") {
            // Photos whose faces were never looked for: the pass reports each one saved.
            QVERIFY(engines->detected.isEmpty());
            // No detection so far shows that the switch held the face pass back during the scan,
            // so the photos still have work for it once the switch is on.
            DatabaseHelper::instance().setSetting(facesKey, QStringLiteral("true"));
            engines->faceCounts.insert(s.library.indexedPhotos.first().filePath, 2);
            s.analysis()->intake().runAutomaticFaceBacklog();
            clock->advance(5000);
            QVERIFY(!engines->detected.isEmpty());
            QVERIFY(!s.backlog.faceBacklogRunning);
            QVERIFY(s.backlog.faceBacklogSaved > 0);
        } else {
            // Read twice, so that a repeated read is covered as well as the first.
            s.services().organizerCounts->loadOrganizerCounts();
            s.services().organizerCounts->loadOrganizerCounts();
        }
        QCOMPARE(s.filtering().sortsMade(), sorts);
        QCOMPARE(grid->photos().size(), 5);

        // The count follows the sort: a change of order sorts the gallery again.
        s.view.photoSort = QStringLiteral("date_oldest");
        s.rebuild();
        QVERIFY(s.filtering().sortsMade() > sorts);
    }
};

// The test class is declared in this .cpp, so its moc output has to be included here as well.
QTEST_MAIN(TestPhotoIdlePage)
#include "tst_photo_idle_page.moc"
