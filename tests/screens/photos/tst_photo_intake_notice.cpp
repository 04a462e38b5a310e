/*
 * Checks the life of the possible-match notice that a scan puts in the window's message bar. Three
 * identical pictures are scanned, which raises the notice, and the metadata import must be done
 * while it is still showing. The page is then deleted while the bar lives on in the window; the
 * notice has to go with it, and pressing whatever buttons remain must not bring it back.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_library_scanning.h"
#include "screens/photos/photos_page.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"
#include "theme/quenmoor_widgets.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// Draws the same picture for each path, which is what gives the scan its possible matches.
void writeJpeg(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(QColor(0x4A, 0x7B, 0x9D));
    QPainter painter(&image);
    painter.fillRect(0, 120, 240, 60, QColor(0x9D, 0x6B, 0x4A));
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPoint(180, 45), 22, 22);
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

// Finds a button by its exact text, or returns null when the bar has none. The bar keeps
// ownership.
QPushButton *barButton(QuenmoorMessageBar *bar, const QString &text)
{
    for (QPushButton *button : bar->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The scan's possible-match notice in the window's message bar, which outlives the page.
class TestPhotoIntakeNotice : public QObject {
    Q_OBJECT

private slots:
    // The notice holds no background work: the metadata of the new photos is read while it
    // is up. It goes with its page: pressing its buttons after the page has gone touches
    // nothing of the page.
    void noticeOutlivesNothingOfItsPage_data()
    {
        QTest::addColumn<QStringList>("pressed");
        QTest::newRow("dismiss, then review") << QStringList{QStringLiteral("Dismiss"), QStringLiteral("Review")};
        QTest::newRow("review, then dismiss") << QStringList{QStringLiteral("Review"), QStringLiteral("Dismiss")};
    }
    void noticeOutlivesNothingOfItsPage()
    {
        QFETCH(QStringList, pressed);
        TestHome home;
        const QString root = home.path(QStringLiteral("Pictures"));
        const QStringList paths{root + QStringLiteral("/a/IMG_1.jpg"), root + QStringLiteral("/b/IMG_1 copy.jpg"),
                                root + QStringLiteral("/b/IMG_2.jpg")};
        for (const QString &path : paths)
            writeJpeg(path);
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                               QStringLiteral("local_folder"));

        // The clock is not advanced in this test, so the notice and the import checked below have
        // to come from the scan call itself.
        auto clock = std::make_shared<FakePhotoScheduler>();
        auto engines = std::make_shared<FakePhotoAnalysisEngines>();
        QWidget window;
        window.resize(1000, 700);
        auto *bar = new QuenmoorMessageBar(&window);
        // Bar and page are both children of the window. Deleting the page by hand takes it off the
        // window's list of children, so the window does not delete it again, and the bar stays.
        auto *page = new PhotosPage(analysisServices(clock, engines), nullptr, &window);
        page->state().scanning().scanLibrary();

        QVERIFY(bar->isShowing());
        QVERIFY2(bar->text().contains(QStringLiteral("possible match")), qPrintable(bar->text()));
        QVERIFY(barButton(bar, QStringLiteral("Review")));
        // The metadata import did not wait for the notice.
        const QHash<QString, qint64> imported =
            DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions();
        for (const QString &path : paths)
            QVERIFY2(imported.contains(path), qPrintable(path));

        delete page;
        QVERIFY(!bar->isShowing()); // the notice went with its page
        // Each button is looked up afresh just before its click, because the page's end or the
        // click before may have removed it. A missing button is skipped, not a failure.
        for (const QString &text : pressed) {
            QPushButton *button = barButton(bar, text);
            if (button)
                button->click();
        }
        // Runs what the clicks may have queued, so that a late call into the deleted page would
        // happen inside the test.
        QCoreApplication::processEvents();
        QVERIFY(!bar->isShowing());
    }
};

QTEST_MAIN(TestPhotoIntakeNotice)
#include "tst_photo_intake_notice.moc"
