// Every page of the shell in a small window (1024x640): nothing the user needs lies past an
// edge without a way to scroll to it, panels do not overlap, tab rows reach every tab.

#include "core/async.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "features/shell/cross_fade_switcher.h"
#include "features/shell/museum_shell.h"
#include "features/shell/shell_pages.h"
#include "locations/photo_map_tiles.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_page.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_http_server.h"
#include "support/layout_reach.h"
#include "support/photo_test_photos.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Shows the real shell at a fixed small size and collects the widgets a user could not reach. A
// fixture stores the tile address, photos and map placements first and then builds the shell on
// top of them, so the pages have content when they open. Each test moves to a page or workspace,
// waits for fades and background work to end, gathers the faults as text and saves a picture. The
// faults are asserted after the last page, so one run reports them for all pages visited.
constexpr QSize kSmallWindow(1024, 640);

void writeJpeg(const QString &path, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The lower third, rows 240 to 359, gets a darker shade, so the picture is not one flat
    // colour.
    painter.fillRect(0, 240, 480, 120, colour.darker(160));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

QByteArray plainTile()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xE4, 0xDA));
    QPainter painter(&image);
    painter.setPen(QColor(0xC0, 0xB8, 0xA8));
    // A one-pixel outline reaches one pixel beyond the given width and height, so 255 puts the
    // right and bottom lines on the last column and row of the 256-pixel tile.
    painter.drawRect(0, 0, 255, 255);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shell over the backdrop, as the root view shows it, in a small window; a photo source
// of a few pictures, two of them on the map (tiles from a local fake).
struct SmallWindow {
    // Members are destroyed in reverse order after the destructor body: the backdrop first, then
    // the tile server, then the test home. The server and the home thus outlast the widgets that
    // may use them.
    TestHome home;
    FakeHttpServer tiles;
    QuenmoorBackdrop backdrop;
    MuseumShell *shell = nullptr;

    SmallWindow()
    {
        // The tile is drawn once and kept in the handler, which gives the same answer to any
        // request, whatever zoom or position it asks for.
        tiles.setHandler([tile = plainTile()](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{200, tile, "image/png"};
        });
        // The address is stored before the shell is created, so map pages opened later find the
        // local server in the preferences.
        PreferencesStore::instance().setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                                               tiles.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png"));
        const QString root = home.path(QStringLiteral("Pictures"));
        const QList<QColor> colours = {QColor(0x4A, 0x7B, 0x9D), QColor(0x9D, 0x6B, 0x4A), QColor(0x5E, 0x8C, 0x5A),
                                       QColor(0x8A, 0x5A, 0x8C), QColor(0xB0, 0x8D, 0x3F), QColor(0x3F, 0x8D, 0x8A)};
        QList<CofraPhoto> photos;
        for (int i = 0; i < colours.size(); ++i) {
            const QString path = QStringLiteral("%1/2001/IMG_%2.jpg").arg(root).arg(i);
            writeJpeg(path, colours[i]);
            photos.append(photoAt(path, QStringLiteral("2001")));
        }
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                             QStringLiteral("local_folder"));
        // The rows are tied to the source id returned just above, so the source has to be added
        // before its photos.
        db.photoIndex().replaceIndexedPhotosForSource(photos, source);
        // Two photos far apart on the map.
        const QJsonObject placements{
            {root + QStringLiteral("/2001/IMG_0.jpg"),
             QJsonObject{{"label", "Tromsø"}, {"latitude", 69.65}, {"longitude", 18.96}}},
            {root + QStringLiteral("/2001/IMG_1.jpg"),
             QJsonObject{{"label", "Rome"}, {"latitude", 41.90}, {"longitude", 12.50}}},
        };
        // The placements are keyed by full file path, and those keys must equal the paths built in
        // the loop. Indexes 0 and 1 give IMG_0.jpg and IMG_1.jpg, and the other four photos have
        // no place.
        db.setSetting(QStringLiteral("photo_assigned_map_locations"),
                      QString::fromUtf8(QJsonDocument(placements).toJson(QJsonDocument::Compact)));

        shell = new MuseumShell;
        backdrop.setContent(shell);
        backdrop.resize(kSmallWindow);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    }
    ~SmallWindow()
    {
        // Background work is allowed to finish before the shell goes, and the second wait covers
        // work started by deleting it. Both happen while the server and the home still exist.
        async::waitForIdle();
        delete shell;
        async::waitForIdle();
    }

    void show(CofraPage page)
    {
        // The page change goes through the shell's state, the same select() that the navigation
        // tests use. The fade has to end before the current screen is examined or grabbed.
        shell->state().select(page);
        QTRY_VERIFY_WITH_TIMEOUT(!shell->pageArea()->isFading(), 20000);
        settleAll();
    }
    void settleAll()
    {
        // One pass may not be enough, because handling a finished job can start another or change
        // the layout. Waiting and settling therefore alternate four times.
        for (int round = 0; round < 4; ++round) {
            async::waitForIdle();
            settle();
        }
    }
    void save(const QString &name)
    {
        const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
        QVERIFY2(backdrop.grab().save(path), qPrintable(path));
    }
    // The faults of the shown page, named after it.
    QStringList faults(const QString &name) const
    {
        // The prefix keeps each line traceable once the faults of many pages are joined into one
        // message.
        QStringList lines = unreachableWidgets(shell->currentScreen());
        for (QString &line : lines)
            line.prepend(name + QStringLiteral(": "));
        return lines;
    }
};

} // namespace

class ShellSmallWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so the theme is in place before any window is laid out and
    // measured.
    void initTestCase() { QuenmoorTheme::dark().apply(*qApp); }
    void everyPageIsReachable();
    void photoWorkspacesAreReachable();
};

void ShellSmallWindowTest::everyPageIsReachable()
{
    SmallWindow window;
    QStringList faults;
    for (CofraPage page : allCofraPages()) {
        window.show(page);
        faults += window.faults(cofraPageLabel(page));
        window.save(QStringLiteral("small_window_%1").arg(cofraPageName(page)));
        // A page that scrolls as a whole, also at its end.
        auto *scroll = window.shell->currentScreen()->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        // The search covers direct children, so a scroll area nested deeper in the page is not
        // taken for the page's own. A maximum above 0 means the content is taller than the view,
        // and only then is a second picture taken at the end.
        if (scroll && scroll->verticalScrollBar()->maximum() > 0) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            window.save(QStringLiteral("small_window_%1_end").arg(cofraPageName(page)));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The Photos page's workspaces, each opened from its navigation button after scrolling the
// row to it, as a user would.
void ShellSmallWindowTest::photoWorkspacesAreReachable()
{
    SmallWindow window;
    window.show(CofraPage::photos);
    auto *photos = qobject_cast<PhotosPage *>(window.shell->currentScreen());
    // The cast gives null if the shown screen is of another type, and the check stops the test
    // before the pointer is used.
    QVERIFY(photos);
    // The library must be loaded and the scan finished before the workspaces are opened, or they
    // would be measured while their content is still changing.
    QTRY_VERIFY_WITH_TIMEOUT(!photos->state().library.loading && !photos->state().scan.scanning, 30000);
    window.settleAll();
    auto *navigation = photos->findChild<QScrollArea *>(QStringLiteral("photosNavigation"));
    QVERIFY(navigation && navigation->isVisible());
    // The row runs past the page's edge; the plain wheel scrolls it sideways.
    QScrollBar *sideways = navigation->horizontalScrollBar();
    // Without an overflow there would be nothing to scroll, and the wheel check below would prove
    // nothing.
    QVERIFY(sideways->maximum() > 0);
    const QPoint middle = navigation->viewport()->rect().center();
    // The angle delta of -120 is one wheel notch down with no sideways part, so any horizontal
    // movement has to come from the row translating it.
    QWheelEvent wheel(middle, navigation->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(navigation->viewport(), &wheel);
    QVERIFY(sideways->value() > 0);
    QStringList faults;
    for (const PhotoWorkspaceNavItem &item : PhotoGallery::workspaceNavigation()) {
        if (item.key == QStringLiteral("trash"))
            continue; // opens a dialog, not a workspace
        auto *button = photos->findChild<QToolButton *>(QStringLiteral("photosNav_") + item.key);
        QVERIFY(button);
        navigation->ensureWidgetVisible(button, 0, 0);
        // The button's rectangle is converted to viewport coordinates and has to fit completely.
        // In a viewport 900 pixels wide, a button of width 120 at x = 800 would end at 919 and
        // fail.
        const QRect shown(button->mapTo(navigation->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(navigation->viewport()->rect().contains(shown), qPrintable(item.label));
        QTest::mouseClick(button, Qt::LeftButton);
        window.settleAll();
        // Confirms that the click really switched the workspace, so the faults and the picture
        // below are filed under the right name.
        QCOMPARE(photos->state().view.workspace, item.key);
        faults += window.faults(QStringLiteral("Photos/") + item.label);
        window.save(QStringLiteral("small_window_photos_%1").arg(item.key));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(ShellSmallWindowTest)
#include "tst_shell_small_window.moc"
