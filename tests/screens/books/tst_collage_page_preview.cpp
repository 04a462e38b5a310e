// The collage page widget and the full-page preview: photos arrive from a worker thread,
// the editor's drag-swap accepts only another photo of the page, a double-click asks for
// the crop with the frame's aspect, and the pages of every layout as a user sees them.

#include "book_pages/collage_page_renderer.h"
#include "book_pages/image_header_ratio.h"
#include "screens/books/collage_page_preview.h"
#include "screens/books/collage_preview_dialog.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using collage_page::CollagePageData;

// Checks the collage page widget alone and inside its preview dialog. A page is described by
// CollagePageData, which page() fills with a fixed seed, and given to the widget with setPage();
// photos are loaded after that, and the completed signal tells when the page can be drawn in full.
// Tests about drops and double-clicks need only the tile geometry, so they do not wait for that
// signal, and they watch the callbacks through which the widget reports a swap or a crop request.
// The photo caches are shared between tests, so the loading test clears them first.
class TstCollagePagePreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void photosArriveFromAWorker();
    void previewDialog_data();
    void previewDialog();
    void dropsSwapOnlyOtherPhotos_data();
    void dropsSwapOnlyOtherPhotos();
    void onePhotoDoesNotDrag();
    void doubleClickAsksForTheCrop();
    void screenshots();

private:
    CollagePagePreview *shownPreview(const CollagePageData &page, QSize size);

    // Keeps the photo files on disk for as long as the test object lives.
    QTemporaryDir m_dir;
    QStringList m_photos;
};

namespace {

// Describes a page with the least a test needs. The constant seed keeps seeded layouts the same
// from run to run, and callers set subtitle, orientation or layout JSON on the returned copy.
CollagePageData page(const QStringList &photos, const QString &key, const QString &title = {})
{
    CollagePageData data;
    data.photoPaths = photos;
    data.layoutKey = key;
    data.layoutSeed = 4242;
    data.title = title;
    return data;
}

// Plays a whole drag: enter, move, then drop. The drop is sent only if the move was accepted, as
// in a real drag, so false means refused at either step. The events only point to the mime data,
// which therefore has to outlive all three.
bool dropAccepted(CollagePagePreview *preview, const QString &dragged, const QPoint &at)
{
    QMimeData mime;
    // The dragged photo travels as its UTF-8 path under the widget's own mime type.
    mime.setData(QString::fromLatin1(CollagePagePreview::kPhotoMimeType), dragged.toUtf8());
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &drop);
    return drop.isAccepted();
}

} // namespace

// Paints twelve photos, the number the largest corkboard picture needs. They are not loaded into
// the caches here, so the tests meet the widget's own loading.
void TstCollagePagePreview::initTestCase()
{
    applyApplicationTheme();
    QVERIFY(m_dir.isValid());
    const QList<QSize> sizes{{1200, 800},  {800, 1200}, {1000, 1000}, {1600, 900}, {900, 1200}, {1200, 900},
                             {1500, 1000}, {700, 1050}, {1300, 800},  {1000, 750}, {800, 1000}, {1400, 1000}};
    for (int i = 0; i < sizes.size(); ++i) {
        QImage image(sizes[i], QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, sizes[i].height());
        sky.setColorAt(0, QColor::fromHsv((i * 31) % 360, 90, 235));
        sky.setColorAt(1, QColor::fromHsv((i * 31 + 40) % 360, 160, 120));
        painter.fillRect(image.rect(), sky);
        // The disc's hue lies 180 degrees from the top of the gradient, wrapped to stay below 360,
        // so it stands out on each photo.
        painter.setBrush(QColor::fromHsv((i * 31 + 180) % 360, 120, 200));
        painter.setPen(Qt::NoPen);
        // A quarter of the shorter side keeps the disc inside any shape: for 1200 by 800 the
        // radius is 200. The number is drawn at the same size.
        const int r = std::min(sizes[i].width(), sizes[i].height()) / 4;
        painter.drawEllipse(QPoint(sizes[i].width() / 2, sizes[i].height() / 2), r, r);
        QFont font;
        font.setPixelSize(r);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
        painter.end();
        const QString path = m_dir.filePath(QStringLiteral("photo_%1.jpg").arg(i + 1));
        QVERIFY(image.save(path, "JPG", 88));
        m_photos.append(path);
    }
}

// Returns a page widget that has had up to ten seconds to load. It is never shown, which is enough
// for grab(). The caller owns the pointer and must check isComplete(), because a timeout also
// returns normally.
CollagePagePreview *TstCollagePagePreview::shownPreview(const CollagePageData &data, QSize size)
{
    auto *preview = new CollagePagePreview;
    preview->resize(size);
    // Connected before setPage(), so a signal sent during that call is counted too.
    QSignalSpy completed(preview, &CollagePagePreview::completed);
    preview->setPage(data);
    // With the photos already cached the page may be complete at once; waiting for another signal
    // would then use up the full ten seconds.
    if (!preview->isComplete())
        completed.wait(10000);
    return preview;
}

void TstCollagePagePreview::photosArriveFromAWorker()
{
    // Both caches are emptied, pixels and header ratios, since anything left by another test could
    // complete the page at once and hide the waiting this test is about.
    CollagePhotos::shared().clear();
    image_header_ratio::Cache::shared().clear();
    CollagePagePreview preview;
    preview.resize(600, 400);
    QSignalSpy completed(&preview, &CollagePagePreview::completed);
    preview.setPage(page(m_photos.mid(0, 3), "corkboard"));
    // Nothing was read on this thread: the page waits for its photos and ratios.
    QVERIFY(!preview.isComplete());
    QVERIFY(completed.wait(10000));
    QVERIFY(preview.isComplete());
    QCOMPARE(preview.renderer().tiles(QRectF(preview.rect())).size(), 3);
}

void TstCollagePagePreview::previewDialog_data()
{
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QSizeF>("pageSize");
    // Landscape fixes the width: 820 * 8.5 / 11 gives a height of about 633.6. Portrait fixes the
    // height at 680, which gives a width of about 525.5.
    QTest::newRow("landscape") << "landscape" << QSizeF(820, 820 / (11 / 8.5));
    QTest::newRow("portrait") << "portrait" << QSizeF(680 * 8.5 / 11, 680);
    // An empty orientation gets the landscape size.
    QTest::newRow("anything else") << "" << QSizeF(820, 820 / (11 / 8.5));
}

void TstCollagePagePreview::previewDialog()
{
    QFETCH(QString, orientation);
    QFETCH(QSizeF, pageSize);
    CollagePageData data = page(m_photos.mid(0, 4), "four", QStringLiteral("The Farm"));
    data.bookOrientation = orientation;
    SavedCollagePreviewDialog dialog(data);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Collage Preview"));
    // The computed size is compared almost exactly, but the widget below only to within one pixel,
    // because widget sizes are whole numbers.
    QVERIFY(qAbs(SavedCollagePreviewDialog::pageSize(orientation).width() - pageSize.width()) < 1e-9);
    QVERIFY(qAbs(SavedCollagePreviewDialog::pageSize(orientation).height() - pageSize.height()) < 1e-9);
    QVERIFY(qAbs(dialog.pagePreview()->width() - pageSize.width()) <= 1);
    QVERIFY(qAbs(dialog.pagePreview()->height() - pageSize.height()) <= 1);
    auto *close = dialog.findChild<QPushButton *>(QStringLiteral("collagePreviewClose"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    dialog.show();
    close->click();
    // Closing counts as a rejection, as the dialog has nothing to hand back. The cast gives both
    // sides the same type, which QCOMPARE requires.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// Both numbers index m_photos, and target is also the tile dropped on. The page holds photos 0 and
// 1 only, so 5 is a real file that is not on the page.
void TstCollagePagePreview::dropsSwapOnlyOtherPhotos_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("another photo") << 0 << 1 << true;
    QTest::newRow("onto itself") << 1 << 1 << false;
    QTest::newRow("a photo not on the page") << 5 << 0 << false;
}

void TstCollagePagePreview::dropsSwapOnlyOtherPhotos()
{
    QFETCH(int, dragged);
    QFETCH(int, target);
    QFETCH(bool, swapped);
    CollagePagePreview preview;
    preview.resize(600, 300);
    preview.setPage(page(m_photos.mid(0, 2), "two"));
    QStringList calls;
    preview.setOnSwapPhotos([&](const QString &from, const QString &to) { calls << from << to; });
    // Asks the renderer for the tile's place instead of assuming coordinates, so the test holds if
    // the layout's spacing changes.
    const QRectF tile = preview.renderer().tiles(QRectF(preview.rect()))[target].rect;
    QCOMPARE(dropAccepted(&preview, m_photos[dragged], tile.center().toPoint()), swapped);
    // The callback gets the dragged photo first and the target second; a refused drop must not
    // call it at all.
    QCOMPARE(calls, swapped ? (QStringList{m_photos[dragged], m_photos[target]}) : QStringList());
}

// A page with one photo has nothing to swap with, so the widget does not accept drops even with a
// swap callback set, and a drop in its middle is refused.
void TstCollagePagePreview::onePhotoDoesNotDrag()
{
    CollagePagePreview preview;
    preview.resize(400, 300);
    preview.setPage(page(m_photos.mid(0, 1), "single"));
    bool called = false;
    preview.setOnSwapPhotos([&](const QString &, const QString &) { called = true; });
    QVERIFY(!preview.acceptDrops());
    QVERIFY(!dropAccepted(&preview, m_photos[1], QPoint(200, 150)));
    QVERIFY(!called);
}

void TstCollagePagePreview::doubleClickAsksForTheCrop()
{
    CollagePagePreview preview;
    preview.resize(610, 410);
    CollagePageData data = page(m_photos.mid(0, 1), "single");
    // The margin and the caption are set because both shrink the photo's area, which the reported
    // aspect has to reflect.
    data.layoutJson = QStringLiteral(R"({"pageStyle":{"margin":20,"captions":{"%1":"Grandma"}}})").arg(m_photos[0]);
    preview.setPage(data);
    QString path;
    double aspect = 0;
    preview.setOnEditCrop([&](const QString &p, double a) {
        path = p;
        aspect = a;
    });
    // The point lies well inside the tile, which runs from 20 to 590 across and 20 to 390 down,
    // and above its caption strip.
    QTest::mouseDClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QCOMPARE(path, m_photos[0]);
    // A tile of 570 by 370 with a 42-pixel caption strip.
    QVERIFY(qAbs(aspect - (570 - 10.4) / (370 - 42 - 10.4)) < 1e-9);
}

// Saves one picture per layout and size for people to look at; the test itself only checks that
// each page finished loading and was written.
void TstCollagePagePreview::screenshots()
{
    const QString folder = qEnvironmentVariableIsSet("KV_COLLAGE_SHOTS") ? qEnvironmentVariable("KV_COLLAGE_SHOTS")
                                                                         : TestHome::artifactsFolder();
    QDir().mkpath(folder);
    // The name only sets the file name; the layout comes from the key. So collage_balanced_seven
    // is drawn with the key "six" and seven photos.
    struct Shot {
        const char *name;
        const char *key;
        int photos;
        QSize size;
    };
    const Shot shots[] = {
        {"collage_single", "single", 1, {1100, 850}},        {"collage_two", "two", 2, {1100, 850}},
        {"collage_three", "three", 3, {1100, 850}},          {"collage_four", "four", 4, {1100, 850}},
        {"collage_balanced_seven", "six", 7, {1100, 850}},   {"collage_featured", "featured", 5, {1100, 850}},
        {"collage_filmstrip", "filmstrip", 4, {850, 1100}},  {"corkboard_8_large", "corkboard", 8, {1460, 900}},
        {"corkboard_8_small", "corkboard", 8, {620, 480}},   {"corkboard_12_large", "corkboard", 12, {1460, 900}},
        {"corkboard_12_small", "corkboard", 12, {620, 480}},
    };
    for (const Shot &shot : shots) {
        CollagePageData data = page(m_photos.mid(0, shot.photos), QString::fromLatin1(shot.key),
                                    QStringLiteral("Summer at the Lake"));
        data.subtitle = QStringLiteral("July 1962");
        // The wrapper makes this a comparison of text; two plain char pointers would be compared
        // by address.
        if (QByteArray(shot.key) == "featured")
            data.layoutJson = QStringLiteral(
                                  R"({"pageStyle":{"background":"cream","captions":{"%1":"Grandpa on the dock"}}})")
                                  .arg(m_photos[0]);
        // Takes over the widget that shownPreview() allocated, so each one is freed before the
        // next shot.
        std::unique_ptr<CollagePagePreview> preview(shownPreview(data, shot.size));
        QVERIFY(preview->isComplete());
        QVERIFY(preview->grab().save(QDir(folder).filePath(QString::fromLatin1(shot.name) + ".png")));
    }
    CollagePageData data = page(m_photos.mid(0, 6), "balanced", QStringLiteral("Family Reunion"));
    SavedCollagePreviewDialog dialog(data);
    dialog.show();
    // The spy is created after show(), so a page completed earlier sends it nothing; the
    // isComplete() check covers that case and skips the wait.
    QSignalSpy completed(dialog.pagePreview(), &CollagePagePreview::completed);
    if (!dialog.pagePreview()->isComplete())
        completed.wait(10000);
    QVERIFY(dialog.grab().save(QDir(folder).filePath("collage_preview_dialog.png")));
}

QTEST_MAIN(TstCollagePagePreview)
#include "tst_collage_page_preview.moc"
