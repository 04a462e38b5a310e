/*
 * Drives the location review workspace and the dialog that changes a location, checking what a
 * user would see after each step. A fixture fills the screen state with photos and catalogue
 * records, and the workspace reads them when it refreshes. Clicks then go through the real
 * widgets, and the tests read back the selection in the shared state, the button texts and the
 * recorded open calls. The dialog test needs no fixture: it builds its suggestions straight from a
 * small catalogue. Both tests also save a screenshot.
 */
#include "locations/photo_location_review.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/locations/photo_location_review_dialogs.h"
#include "screens/locations/photo_locations_workspace.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace plr = photo_location_review;

namespace {

// Takes the place of the real open action. Each call becomes one string with the file name and the
// size of the list handed over, so a test can compare both at once.
struct RecordingActions final : PhotoGalleryActions {
    QStringList calls;
    void openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos) override
    {
        calls.append(QStringLiteral("open:%1 of %2").arg(photo.fileName).arg(photos.size()));
    }
};

// Member order matters: the workspace is built from the state, the gallery and the thumbnail
// cache, and members are destroyed in reverse, so it goes first and the test home last.
struct Fixture {
    TestHome home;
    std::unique_ptr<PhotosScreenState> state;
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::unique_ptr<PhotoGallery> gallery;
    PhotoThumbnailCache thumbnails;
    std::unique_ptr<PhotoLocationsWorkspace> workspace;

    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>(); // no place-name lookups run
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state, actions);
        workspace = std::make_unique<PhotoLocationsWorkspace>(*state, *gallery, thumbnails);
        // The workspace is the context object of the connection, so Qt drops the connection with
        // it and the lambda cannot run on a destroyed workspace.
        QObject::connect(state.get(), &PhotosScreenState::changed, workspace.get(), [this] { workspace->refresh(); });
    }
    // Writes a real JPEG, so a thumbnail can be loaded from it, and enters the photo in both the
    // catalogue and the index under the same path. It emits no change signal: call refresh() after
    // the last photo.
    CofraPhoto add(const QString &name, const QString &location, QColor colour, const QString &date = {})
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.path(QStringLiteral("lib/") + name);
        // QImage::save does not create folders, so the parent folder has to exist first.
        QDir().mkpath(QFileInfo(path).path());
        image.save(path, "JPG");
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = name;
        photo.extension = QStringLiteral(".jpg");
        PhotoCatalogMetadata record(path);
        record.location = location;
        record.approximateDate = date;
        state->catalog.catalogByPath.insert(path, record);
        state->library.indexedPhotos.append(photo);
        return photo;
    }
    QPushButton *button(const char *name) { return workspace->findChild<QPushButton *>(QString::fromLatin1(name)); }
};

} // namespace

class TestPhotoLocationsWorkspace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void groupsTilesAndButtons()
    {
        Fixture f;
        // The six photos make three groups: the two spellings of Springfield, Illinois join into
        // one of 3, Palm Springs has 2, and the photo with raw coordinates stands alone.
        const CofraPhoto first = f.add(QStringLiteral("Beach walk.jpg"), QStringLiteral("Springfield, Illinois"),
                                       QColor(0x4A, 0x7B, 0x9D), QStringLiteral("1987-06-15"));
        f.add(QStringLiteral("Porch.jpg"), QStringLiteral("Springfield, Illinois"), QColor(0x9D, 0x6B, 0x4A));
        f.add(QStringLiteral("Picnic.jpg"), QStringLiteral("City of Springfield, Illinois"), QColor(0x6B, 0x9D, 0x4A),
              QStringLiteral("1956"));
        f.add(QStringLiteral("Pool.jpg"), QStringLiteral("Palm Springs"), QColor(0x3A, 0x8F, 0x8F));
        f.add(QStringLiteral("Desert.jpg"), QStringLiteral("Palm Springs"), QColor(0xC2, 0x9B, 0x5C));
        f.add(QStringLiteral("Trail.jpg"), QStringLiteral("[33, 52, 10.5] N, [112, 4, 30] W"),
              QColor(0x80, 0x80, 0x60));
        // The iterator is used without a check because add() has just inserted this path. The
        // change must come before the refresh below to be seen by it.
        f.state->catalog.catalogByPath.find(first.filePath)->dateStatus = QStringLiteral("confirmed");
        f.gallery->locationReview().setCategory(plr::kSuggested);
        f.workspace->refresh();

        QListWidget *groups = f.workspace->groupList();
        QCOMPARE(groups->count(), 3);
        QCOMPARE(groups->item(0)->text(), QStringLiteral("Springfield, Illinois"));
        // The fake scheduler runs no place-name lookup, so the group with raw coordinates stays in
        // its waiting state for the whole test.
        QCOMPARE(groups->item(2)->text(), QStringLiteral("Resolving GPS locations…"));
        QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("locationGroupTitle"))->text(),
                 QStringLiteral("Springfield, Illinois"));
        QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("locationGroupCount"))->text(),
                 QStringLiteral("3 photos"));
        QCOMPARE(f.button("locationEdit")->text(), QStringLiteral("Edit Location (0)"));
        QVERIFY(!f.button("locationEdit")->isEnabled());
        QVERIFY(!f.button("locationTrash")->isEnabled());

        // A click on a picture selects it; the group and both buttons count it.
        f.workspace->resize(1100, 700);
        // Tile rectangles depend on the layout, so the widget gets its size, is shown and handles
        // its pending events before any position is read.
        f.workspace->show();
        QApplication::processEvents();
        PhotoLocationTileGrid *grid = f.workspace->grid();
        // A point 40 pixels above the tile's centre lies on the picture. The check that follows
        // makes a changed tile layout fail here, not as a puzzling selection error later.
        const QPoint picture = grid->tileRect(0).center() - QPoint(0, 40);
        QCOMPARE(grid->partAt(0, picture), PhotoLocationTileGrid::Part::Picture);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, picture);
        QCOMPARE(f.state->locations.locationReviewSelection.size(), 1);
        QCOMPARE(f.button("locationEdit")->text(), QStringLiteral("Edit Location (1)"));
        QCOMPARE(f.button("locationTrash")->text(), QStringLiteral("Move to Trash (1)"));
        QVERIFY(f.button("locationEdit")->isEnabled());
        // The list item carries its second line of text under Qt::UserRole + 1, and a selection in
        // the grid has to update it.
        QCOMPARE(groups->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("3 photos • 1 selected"));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, picture);
        // The list handed over is the open group with its 3 photos, not the 6 photos of the index.
        QCOMPARE(f.actions->calls, QStringList{"open:Beach walk.jpg of 3"});
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->tileRect(1).center() - QPoint(0, 40));

        // Loading has to finish first, and the events processed afterwards let the results reach
        // the tiles, so that the screenshot does not depend on timing.
        f.thumbnails.waitForDone();
        QApplication::processEvents();
        QVERIFY(QFileInfo::exists(saveScreenshot(f.workspace.get(), QStringLiteral("locations_workspace"), 1100, 700)));

        // Another group opens at a tap; the search narrows the list.
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, Qt::NoModifier,
                          groups->visualItemRect(groups->item(1)).center());
        QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("locationGroupTitle"))->text(),
                 QStringLiteral("Palm Springs"));
        // No group matches this text, so both the list and the preview must show their empty
        // notes. isVisibleTo asks about visibility relative to the workspace, whatever the state
        // of the window.
        f.workspace->findChild<QLineEdit *>(QStringLiteral("locationSearch"))->setText(QStringLiteral("nothing"));
        QVERIFY(f.workspace->findChild<QLabel *>(QStringLiteral("locationNoGroups"))->isVisibleTo(f.workspace.get()));
        QVERIFY(f.workspace->findChild<QLabel *>(QStringLiteral("locationNoPreview"))->isVisibleTo(f.workspace.get()));
    }

    void locationDialogSuggests()
    {
        TestHome home;
        PhotoCatalogByPath catalog;
        // Palm Springs gets nine records and Springfield two, so the order of the suggestions can
        // show whether a match at the start of the name outranks a more frequent place.
        for (int i = 0; i < 9; ++i)
            catalog.insert(QStringLiteral("/p%1").arg(i), [&] {
                PhotoCatalogMetadata record(QStringLiteral("/p%1").arg(i));
                record.location = QStringLiteral("Palm Springs");
                return record;
            }());
        for (int i = 0; i < 2; ++i)
            catalog.insert(QStringLiteral("/s%1").arg(i), [&] {
                PhotoCatalogMetadata record(QStringLiteral("/s%1").arg(i));
                record.location = QStringLiteral("Springfield");
                return record;
            }());
        // The callback captures the shared pointer by value, which keeps the index alive as long
        // as the dialog holds the callback.
        auto index = std::make_shared<plr::LocationSuggestionIndex>(catalog);
        PhotoLocationReviewDialog dialog(3, QStringLiteral("Spring"),
                                         [index](const QString &text) { return index->suggestions(text); });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change Location for 3 Photos"));
        QCOMPARE(dialog.suggestionList()->count(), 0); // the starting text offers nothing
        dialog.field()->setText(QStringLiteral("spring"));
        // The starting text was "Spring", so the comparison with it ignores case.
        QCOMPARE(dialog.suggestionList()->count(), 0);
        dialog.field()->setText(QStringLiteral("sprin"));
        QCOMPARE(dialog.suggestionList()->count(), 2);
        // "sprin" occurs in both names, but Springfield begins with it and comes first despite 2
        // records against 9.
        QCOMPARE(dialog.suggestionList()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("Springfield"));
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("locations_dialog"), 600, 420)));
        // A blank text does not close it; a place does, trimmed.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.field()->setText(QStringLiteral("  "));
        dialog.findChild<QPushButton *>(QStringLiteral("locationReviewSave"))->click();
        QCOMPARE(accepted.size(), 0);
        dialog.field()->setText(QStringLiteral(" Springfield "));
        // The blank text was tried with the save button and the valid one goes in with the Return
        // key, so both ways of confirming are used.
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        QCOMPARE(accepted.size(), 1);
        // This result is the trimmed text, not the integer code that QDialog::result gives.
        QCOMPARE(dialog.result(), QStringLiteral("Springfield"));
    }
};

// The widgets need a full QApplication, which this macro creates. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestPhotoLocationsWorkspace)
#include "tst_photo_locations_workspace.moc"
