/*
 * Checks the dashboard landing of the Photos page: its layout at a wide and a narrow size, the
 * ways it leads to the photos, the sort and filter controls, and the dialog for adding a source.
 * Each test that needs a page builds a fresh LandingFixture, which indexes eight pictures,
 * registers four sources, sets the meter numbers by hand and then opens the dashboard. The tests
 * drive the widgets by object name and read the outcome from the page's shared state, so names and
 * state fields have to stay in step with the page.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_scanning.h"
#include "screens/common/photo_source_brand_icon.h"
#include "screens/photos/photo_dashboard_view.h"
#include "screens/photos/photo_filter_controls.h"
#include "screens/photos/photo_sources_rail_view.h"
#include "screens/photos/photos_page.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

// One flat colour with the bottom third darker: darker(150) divides the brightness by 1.5.
void writeJpeg(const QString &path, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, 160, 320, 80, colour.darker(150));
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

// Records the hand-offs the landing makes.
struct RecordingActions final : PhotoGalleryActions {
    // Hand-offs in the order they were made, so a test can compare the whole list and notice an
    // extra call as well as a missing one.
    QStringList calls;
    void openPeople() override { calls.append(QStringLiteral("people")); }
};

// Members are destroyed in reverse order, so the page goes before the actions, the clock and the
// home it was built on. Keep the page declared after them.
struct LandingFixture {
    TestHome home;
    std::shared_ptr<FakePhotoScheduler> clock = std::make_shared<FakePhotoScheduler>();
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::unique_ptr<PhotosPage> page;
    qint64 pictures = 0;
    qint64 imports = 0;

    LandingFixture()
    {
        const QString root = home.path(QStringLiteral("Pictures"));
        const QList<QColor> colours = {QColor(0x4A, 0x7B, 0x9D), QColor(0x9D, 0x6B, 0x4A), QColor(0x5E, 0x8C, 0x5A),
                                       QColor(0x8A, 0x5A, 0x8C), QColor(0xB0, 0x8D, 0x3F), QColor(0x3F, 0x8D, 0x8A),
                                       QColor(0x6F, 0x4F, 0x9F), QColor(0x2F, 0x6F, 0xB0)};
        // Photos 0 to 4 go to Family and 5 to 7 to Trips. The colours are indexed by the same
        // number, so more photos need more colours.
        for (int i = 0; i < 8; ++i)
            writeJpeg(QStringLiteral("%1/%2/IMG_%3.jpg").arg(root, i < 5 ? "Family" : "Trips").arg(i), colours[i]);
        PhotoIndexStore index = DatabaseHelper::instance().photoIndex();
        pictures = index.addPhotoSource(QStringLiteral("Local Folder"), root, QStringLiteral("local_folder"));
        // This source and the next two are registered but not scanned. They add rows to the rail
        // and entries to the Source chooser, while all eight photos come from the local folder.
        index.addPhotoSource(QStringLiteral("OneDrive"), QStringLiteral("C:\\Users\\ann\\OneDrive\\Photos"),
                             QStringLiteral("onedrive"));
        index.addPhotoSource(QStringLiteral("iCloud"), QStringLiteral("C:\\Users\\ann\\iCloudDrive\\Photos"),
                             QStringLiteral("icloud"));
        // The type is plain "folder", yet landingAtTwoWidths expects a google_drive mark, which
        // none of the other three sources accounts for.
        imports = index.addPhotoSource(QStringLiteral("Google Photos • Selected Imports"),
                                       home.path(QStringLiteral("Keldmark Veyra/Google Photos Imports")),
                                       QStringLiteral("folder"));

        PhotosScreenServices services;
        services.scheduler = clock;
        // The constructor reads indexedPhotos right after the scan call and does not advance the
        // clock, so the scan's work has to be finished when that call returns.
        services.runner = std::make_shared<InlineWorkRunner>();
        page = std::make_unique<PhotosPage>(services, actions);
        page->state().scanning().scanPhotoSource(QStringLiteral("Local Folder"), root, pictures);
        PhotosScreenState &s = page->state();
        // Numbers for the meters: 3 of 8 dated, 6 described, 2 of 4 face photos resolved.
        s.health.counts.missingDate = 5;
        s.health.counts.missingDescription = 2;
        s.counts.photosWithFacesCount = 4;
        s.counts.photosWithResolvedFacesCount = 2;
        s.counts.identifiedPeopleCount = 3;
        // Locations are matched by file path. Six of the eight photos get one, which leaves two
        // without.
        for (int i = 0; i < 6; ++i)
            s.locations.confirmedLocationPaths.insert(s.library.indexedPhotos[i].filePath);
        // Comes last, so that the dashboard is opened with the numbers set above already in place.
        page->gallery().pressWorkspaceButton(QStringLiteral("dashboard"));
    }
    PhotoDashboardView *landing() const { return page->findChild<PhotoDashboardView *>(); }
    // Looks a widget up by type and object name and gives null when either does not match. The
    // tests mostly use the result unchecked, so a renamed widget must be renamed here too.
    template <typename T>
    T *child(const QString &name) const
    {
        return page->findChild<T *>(name);
    }
};

// Collects the texts of labels that are not hidden below root. isVisibleTo asks whether a label
// would show if root did, so this also works before the page is shown.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

} // namespace

class TestPhotoLanding : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so every page here is built with the theme
    // applied and its sizes are measured under it.
    void initTestCase() { applyApplicationTheme(); }

    // The landing at two widths, with the rail's three groups and the brand marks.
    void landingAtTwoWidths()
    {
        LandingFixture f;
        PhotoDashboardView *landing = f.landing();
        QVERIFY(landing);
        QVERIFY(landing->isVisibleTo(f.page.get()));
        QCOMPARE(f.child<QLabel>(QStringLiteral("photosOverviewCount"))->text(), QStringLiteral("8"));
        QCOMPARE(f.child<QLabel>(QStringLiteral("photosOverviewPeople"))->text(), QStringLiteral("3"));

        const QStringList texts = labelTexts(landing->railView());
        for (const char *header : {"DIRECT CLOUD IMPORTS", "SYNCED / MAPPED CLOUD", "LOCAL STORAGE", "DOWNLOADED COPY"})
            QVERIFY2(texts.contains(QLatin1String(header)), header);
        QStringList brands;
        for (PhotoSourceBrandIcon *icon : landing->railView()->findChildren<PhotoSourceBrandIcon *>())
            if (icon->isVisibleTo(landing->railView())) // rows of earlier rebuilds wait to be deleted
                brands.append(icon->resolvedType());
        // Sorted, so the order of the rail's rows does not matter. It is still a list and not a
        // set, so a brand shown twice would fail.
        brands.sort();
        QCOMPARE(brands, (QStringList{"google_drive", "icloud", "local_folder", "onedrive"}));

        f.page->resize(1280, 1100);
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        const QString wide = saveScreenshot(f.page.get(), QStringLiteral("photos_dashboard_1280"), 1280, 1100);
        QVERIFY(QFileInfo::exists(wide));
        auto *overview = f.child<QWidget>(QStringLiteral("photosOverviewPanel"));
        auto *search = f.child<QWidget>(QStringLiteral("photosLandingSearchPanel"));
        auto *rail = landing->railView();
        auto *folders = f.child<QWidget>(QStringLiteral("photosLandingFolders"));
        // The screenshot helper is given a size of its own, so the size is set again, and the
        // events are run to let the layout settle before positions are read.
        f.page->resize(1280, 1100);
        QApplication::processEvents();
        QCOMPARE(overview->y(), search->y()); // side by side at 980 and wider
        QVERIFY(overview->width() > search->width());
        QCOMPARE(rail->y(), folders->y());
        // The rail should take a third of the width left after a 14 pixel gap, give or take 24.
        // For a landing 1000 wide that is 986 / 3 = 328, so 304 to 352 passes.
        QVERIFY(qAbs(rail->width() - (landing->width() - 14) / 3) <= 24);

        const QString narrow = saveScreenshot(f.page.get(), QStringLiteral("photos_dashboard_900"), 900, 1300);
        QVERIFY(QFileInfo::exists(narrow));
        f.page->resize(900, 1300);
        QApplication::processEvents();
        // The landing is narrower than the page (its margins): both pairs stack.
        QVERIFY(landing->width() < 900);
        // Below the width limit the second panel of each pair moves under the first: search under
        // the overview, folders under the rail.
        QVERIFY(search->y() > overview->y());
        QVERIFY(folders->y() > rail->y());
    }

    // Meters, the Filters menu, the Source chooser and a rail row lead to the photos.
    void landingActions()
    {
        LandingFixture f;
        PhotosScreenState &s = f.page->state();
        auto *dates = f.child<QWidget>(QStringLiteral("photoMeter_Dates"));
        QCOMPARE(dates->toolTip(), QStringLiteral("Review photos without dates"));
        f.page->resize(1280, 1000);
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        // mouseClick without a position hits the middle of the widget, so the page is shown and
        // laid out first. The People meter leaves through the actions object, while the Dates
        // meter below changes the page's own view.
        QTest::mouseClick(f.child<QWidget>(QStringLiteral("photoMeter_People")), Qt::LeftButton);
        QCOMPARE(f.actions->calls, QStringList{QStringLiteral("people")});
        QTest::mouseClick(f.child<QWidget>(QStringLiteral("photoMeter_Dates")), Qt::LeftButton);
        QCOMPARE(s.view.dashboardFilters, QSet<QString>{QStringLiteral("No Date")});
        QCOMPARE(s.view.workspace, QStringLiteral("photos"));
        // All eight photos pass the filter although the fixture sets missingDate to 5, so the
        // result does not follow the meter's hand-set number.
        QCOMPARE(f.page->gallery().filteredPhotosInCurrentFolder().size(), 8);

        f.page->gallery().pressWorkspaceButton(QStringLiteral("dashboard"));
        auto *filters = f.child<QMenu>(QStringLiteral("photosLandingFiltersMenu"));
        QStringList entries;
        for (QAction *action : filters->actions())
            if (!action->isSeparator())
                entries.append(action->text());
        QCOMPARE(entries, (QStringList{"Needs organization", "No people", "No date", "No location", "No description",
                                       "Recently added", "Clear filters"}));
        // last() reaches "Clear filters" because it closes the list just compared. An entry added
        // after it would be triggered instead.
        filters->actions().last()->trigger();
        QVERIFY(s.view.dashboardFilters.isEmpty());

        s.view.workspace = QStringLiteral("dashboard");
        s.rebuild();
        auto *source = f.child<QComboBox>(QStringLiteral("photosLandingSource"));
        // "All Sources" plus the fixture's four sources, in the order they were added: index 1 is
        // the local folder and index 4 the selected imports.
        QCOMPARE(source->count(), 5);
        QCOMPARE(source->itemText(0), QStringLiteral("All Sources"));
        QCOMPARE(source->itemText(4), QStringLiteral("Google Photos • Selected Imports"));
        source->setCurrentIndex(1);
        // QComboBox sends activated when a user picks an entry, not when code calls
        // setCurrentIndex, so the signal is sent by hand to stand for the pick.
        emit source->activated(1);
        QCOMPARE(s.view.selectedSourceId, std::optional<qint64>(f.pictures));
        QVERIFY(s.view.showAllPhotosGrid);
        auto *grid = f.child<QWidget>(QStringLiteral("photosLandingGrid"));
        QVERIFY(grid->isVisibleTo(f.page.get()));
        saveScreenshot(f.page.get(), QStringLiteral("photos_dashboard_source_filter"), 1280, 1000);

        // The landing's search filters by text and its clear button returns to the folders.
        s.view.selectedSourceId.reset();
        auto *field = f.child<QLineEdit>(QStringLiteral("photosLandingSearch"));
        // Matches IMG_6.jpg alone among IMG_0 to IMG_7, and shows that the search ignores case.
        // The source choice was reset first, so the text is tested without it.
        field->setText(QStringLiteral("img_6"));
        QCOMPARE(s.selection.searchQuery, QStringLiteral("img_6"));
        QCOMPARE(f.page->gallery().filteredPhotosInCurrentFolder().size(), 1);
        f.child<QAction>(QStringLiteral("photosLandingSearchClear"))->trigger();
        QVERIFY(s.selection.searchQuery.isEmpty());
        // Choosing a source had switched the all-photos grid on, so clearing the search has to
        // switch it off for the folders to come back.
        QVERIFY(!s.view.showAllPhotosGrid);
    }

    // The sort control of the album views offers the date and name sorts; the thumbnail
    // filter control shows the chosen filter's label.
    void filterControls()
    {
        LandingFixture f;
        PhotosScreenState &s = f.page->state();
        // Built without a parent, so no widget owns the button and the test has to delete it.
        std::unique_ptr<QToolButton> sort(photo_filter_controls::buildPhotoSortControl(s, nullptr));
        QCOMPARE(sort->text(), QStringLiteral("Date: Newest First"));
        QStringList entries;
        for (QAction *action : sort->menu()->actions())
            if (!action->isSeparator())
                entries.append(action->text());
        QCOMPARE(entries, (QStringList{"Date: Newest First", "Date: Oldest First", "Name: A–Z", "Name: Z–A"}));
        // The last action is "Name: Z–A" by the list just compared, and it must store the sort's
        // key, not its label.
        sort->menu()->actions().last()->trigger();
        QCOMPARE(s.view.photoSort, QStringLiteral("name_z_a"));

        std::unique_ptr<QToolButton> filter(photo_filter_controls::buildThumbnailFilterControl(s, nullptr));
        QCOMPARE(filter->text(), QStringLiteral("Filter"));
        QCOMPARE(filter->menu()->actions().size(), 11); // nine entries and two dividers
        filter->menu()->actions().last()->trigger();
        QCOMPARE(s.view.thumbnailFilter, QStringLiteral("date_clues"));
        // The trigger changes the state, and the label is read after this refresh, which takes the
        // new text from that state.
        photo_filter_controls::refreshThumbnailFilterControl(filter.get(), s);
        QCOMPARE(filter->text(), QStringLiteral("Date Clues"));
    }

    // The Add Photo Source dialog and its four choices, each with its mark.
    void addSourceDialog()
    {
        LandingFixture f;
        f.page->resize(1280, 900);
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        f.landing()->railView()->showAddPhotoSourceDialog();
        auto *dialog = f.page->findChild<QDialog *>(QStringLiteral("addPhotoSourceDialog"));
        QVERIFY(dialog);
        // Polls for up to 20 seconds while events run, so a slow window system does not fail the
        // test, and goes on as soon as the dialog is visible.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 20000);
        QCOMPARE(dialog->width(), 560);
        QStringList types;
        for (QWidget *choice : dialog->findChildren<QWidget *>(QStringLiteral("addPhotoSourceChoice")))
            types.append(choice->property("sourceType").toString());
        // Left unsorted, unlike the rail's brands, so the order of the choices is part of what is
        // checked.
        QCOMPARE(types, (QStringList{"google_drive", "onedrive", "local_folder", "icloud"}));
        // Four choices but three icons of this class, so they do not come one to a choice.
        QCOMPARE(dialog->findChildren<PhotoSourceBrandIcon *>().size(), 3);
        dialog->grab().save(TestHome::artifactsFolder() + QStringLiteral("/photos_add_source_dialog.png"));
        // Closes the dialog before the fixture takes the page down.
        dialog->reject();
    }
};

QTEST_MAIN(TestPhotoLanding)
#include "tst_photo_landing.moc"
