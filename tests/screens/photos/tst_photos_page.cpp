#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "screens/photos/photo_library_scanning.h"
#include "screens/photos/photo_startup_enrichment_run.h"
#include "screens/photos/photos_page.h"
#include "support/test_home.h"
#include "support/page_screenshot.h"
#include "fake_photo_scheduler.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestPhotosPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void showsScanProgressAndCounts()
    {
        TestHome home;
        const QString root = home.path(QStringLiteral("Pictures"));
        for (int i = 0; i < 3; ++i)
            home.writeFile(QStringLiteral("Pictures/2001/IMG_%1.JPG").arg(i), "x");
        home.writeFile(QStringLiteral("Pictures/notes.gif"), "x");
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                               QStringLiteral("local_folder"));
        auto clock = std::make_shared<FakePhotoScheduler>();
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlinePhotoWorkRunner>();
        PhotosPage page(services);
        auto *summary = page.findChild<QLabel *>(QStringLiteral("photosSummary"));
        QCOMPARE(summary->text(), QStringLiteral("0 photos in 1 source"));

        page.findChild<QPushButton *>(QStringLiteral("photosRescan"))->click();
        QCOMPARE(summary->text(), QStringLiteral("3 photos in 1 source · 3 recently added"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("photosScanStatus"))->text(),
                 QStringLiteral("Scan complete: 3 images"));
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("photosCancelScan"))->isHidden());

        // Mid-scan look: the status, an indeterminate bar and the cancel button.
        page.state().scan.scanning = true;
        page.state().scan.scanStatus = QStringLiteral("Reading file details: 48 / 120");
        page.state().scan.scanProgress = 0.4;
        page.state().rebuild();
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("photosCancelScan"))->isHidden());
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("photosRescan"))->isEnabled());
        const QString shot = saveScreenshot(&page, QStringLiteral("photos_page_scanning"), 1000, 520);
        QVERIFY(QFileInfo::exists(shot));
    }

    void firstFrameStartsTheStartUp()
    {
        TestHome home;
        auto clock = std::make_shared<FakePhotoScheduler>();
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlinePhotoWorkRunner>();
        auto *page = new PhotosPage(services);
        page->resize(600, 400);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QTRY_VERIFY(!page->state().awaitingFirstFrame());
        clock->advance(120);
        QCOMPARE(page->state().enrichment().stagesDone(), 2);
        delete page; // leaving the page cancels what is still pending
        QCOMPARE(clock->pending(), size_t(0));
    }
};

QTEST_MAIN(TestPhotosPage)
#include "tst_photos_page.moc"
