/*
 * Checks the gallery's tile date texts, selection clicks, keyboard shortcuts, workspace changes
 * and the list of photos in view. The date and click tests are tables: a slot ending in _data
 * fills the rows, and the slot of the same name runs once for each. The other tests set fields of
 * the shared screen state, call the gallery and read the state back. Work the gallery passes on,
 * such as trashing or batch edits, ends in a recording object, so a test sees the request and no
 * photo is moved. Photos are named by single letters, which keeps selections readable as short
 * strings.
 */
#include "photo_library/photo_tile_texts.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Builds a photo record without touching the disk. "g" in folder "2001" gives /library/2001/g.jpg,
// and without a folder /library/g.jpg. The same arguments give the same path, so separately built
// photos can be matched by path.
CofraPhoto photoNamed(const QString &name, const QString &folder = QString())
{
    CofraPhoto photo;
    photo.fileName = name + QStringLiteral(".jpg");
    photo.filePath = QStringLiteral("/library/") + (folder.isEmpty() ? QString() : folder + QLatin1Char('/'))
                     + photo.fileName;
    photo.relativeFolder = folder;
    photo.extension = QStringLiteral(".jpg");
    return photo;
}

// Single letters name photos: "abc" is the paths of a, b and c.
PhotoPathSet paths(const QString &letters)
{
    // For comparisons in which the order of selection does not matter.
    PhotoPathSet set;
    for (QChar letter : letters)
        set.insert(photoNamed(letter).filePath);
    return set;
}

// The same paths as a selection, selected in the order of the letters.
PhotoSelectionOrder selectionOf(const QString &letters)
{
    // The order of insertion is part of the value here, unlike in paths().
    PhotoSelectionOrder selection;
    for (QChar letter : letters)
        selection.insert(photoNamed(letter).filePath);
    return selection;
}

// Records what the gallery hands on.
struct RecordingActions final : PhotoGalleryActions {
    // One text per request, in the order they came, so comparing the whole list also proves that
    // nothing else was requested.
    QStringList calls;
    void moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos) override
    {
        // Records how many photos were passed, not which ones.
        calls.append(QStringLiteral("trash:%1").arg(photos.size()));
    }
    void movePhotoToTrash(const CofraPhoto &photo) override
    {
        calls.append(QStringLiteral("trashOne:") + photo.fileName);
    }
    void openPhotoTrash() override { calls.append(QStringLiteral("openTrash")); }
    void refreshDuplicateTrashCountOnly() override { calls.append(QStringLiteral("duplicateCount")); }
    void bulkSetPhotoConfirmation(bool confirm, bool dates) override
    {
        // The flags print as 1 or 0, confirm first. Unconfirming dates is "bulk:0:1"; confirming
        // locations is "bulk:1:0", where dates is false.
        calls.append(QStringLiteral("bulk:%1:%2").arg(confirm).arg(dates));
    }
    void openBatchEditor() override { calls.append(QStringLiteral("batch")); }
};

struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    // The same photos as in the index, kept apart so a test can pass them as the list on show and
    // look them up by letter.
    QList<CofraPhoto> photos;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        // The gallery shares this object with the test, which reads the recorded calls from it.
        gallery = std::make_unique<PhotoGallery>(*state, actions);
        for (QChar letter : QStringLiteral("abcdef"))
            photos.append(photoNamed(letter));
        state->library.indexedPhotos = photos;
        // One source is enough to count as a library. With none, contentView() gives Content in
        // whatever workspace, which would hide the differences the tests look for.
        state->library.photoSources = {SqlRow{{QStringLiteral("id"), qint64(1)}}};
        // Sorting by name makes the view run from a to f, so the first photo in view, and with it
        // the anchor after Select All, is a.
        state->view.photoSort = QStringLiteral("name_a_z");
    }
    // 'c' - 'a' is 2, so c is photos[2]. Valid for a to f only; photos outside the list, such as
    // x, have to be made with photoNamed().
    const CofraPhoto &photo(QChar letter) const { return photos[letter.unicode() - 'a']; }
};

} // namespace

class TestPhotoGallery : public QObject {
    Q_OBJECT

private slots:
    void quickPhotoDates_data()
    {
        // QTest stores a plain string literal in a row as a QString, so the columns are declared
        // with that type, and QFETCH has to name the same one.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("friendly");
        QTest::newRow("exif with time") << "1956:07:04 10:11:12"
                                        << "1956.07.04"
                                        << "Jul 4, 1956";
        // The zone is cut off with the time and the day is not shifted: the 19th stays the 19th.
        QTest::newRow("file date with a zone") << "2026:12:19 09:53:31+00:00"
                                               << "2026.12.19"
                                               << "Dec 19, 2026";
        QTest::newRow("utc file date") << "2026:12:19 09:53:31Z"
                                       << "2026.12.19"
                                       << "Dec 19, 2026";
        // Dashes and a "T" are read like the colon form, and the time may lack its seconds.
        QTest::newRow("dashed with T") << "1956-07-04T10:11"
                                       << "1956.07.04"
                                       << "Jul 4, 1956";
        QTest::newRow("slashed") << "1956/07/04"
                                 << "1956.07.04"
                                 << "Jul 4, 1956";
        // A missing day is not made up: the result stays a month, "Jul 1956".
        QTest::newRow("year and month") << "1956.07"
                                        << "1956.07"
                                        << "Jul 1956";
        QTest::newRow("year") << "1956"
                              << "1956"
                              << "1956";
        // February has no 30th, so there is no friendly form and the text is shown as it stands
        // instead of rolling over into March.
        QTest::newRow("no such day") << "2001.02.30"
                                     << "2001.02.30"
                                     << "2001.02.30";
        // 2000 is a leap year because it divides by 400, so this day exists.
        QTest::newRow("leap day") << "2000:02:29"
                                  << "2000.02.29"
                                  << "Feb 29, 2000";
        QTest::newRow("no such month") << "1956.13"
                                       << "1956.13"
                                       << "1956.13";
        // Compare 1956:07:04, which becomes 1956.07.04. With a year outside the accepted range
        // even the colons stay, because the text is not taken for a date.
        QTest::newRow("year out of range") << "1756:07:04"
                                           << "1756:07:04"
                                           << "1756:07:04";
        // Text that is not a date loses its outer blanks and is otherwise kept, so a note typed by
        // the user still shows.
        QTest::newRow("free text") << " circa 1950 "
                                   << "circa 1950"
                                   << "circa 1950";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
        // A day may be followed by a time, but not by other text. "noon" makes the whole value
        // free text, so the date part is not cut out of it.
        QTest::newRow("exif with junk after") << "1956:07:04 noon"
                                              << "1956:07:04 noon"
                                              << "1956:07:04 noon";
        // The last month and day of a year, which an off-by-one in the month names would get
        // wrong.
        QTest::newRow("December") << "1999-12-31 23:59"
                                  << "1999.12.31"
                                  << "Dec 31, 1999";
    }
    void quickPhotoDates()
    {
        QFETCH(QString, stored);
        QFETCH(QString, normalized);
        QFETCH(QString, friendly);
        QCOMPARE(photo_tile_texts::normalizeQuickPhotoDate(stored), normalized);
        // Takes the stored text, not the normalized one, so this function has to cope with the raw
        // forms itself.
        QCOMPARE(photo_tile_texts::friendlyPhotoCardDate(stored), friendly);
    }

    void tileDateEvidence_data()
    {
        // The rows follow the order of preference: the approximate date of the catalog, then the
        // taken evidence, then a date found in the file name.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("approximate");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QString>("evidence");
        // Without a catalog record the result is empty, even though the file name holds a full
        // date.
        QTest::newRow("no record") << "2001-02-03.jpg"
                                   << ""
                                   << "" << false << "";
        // Both dates are present and the approximate one wins, with its outer blanks removed.
        QTest::newRow("catalog date first") << "x.jpg"
                                            << " 1950s "
                                            << "1956:07:04" << true << "1950s";
        // Evidence is returned as stored, with colons and time; turning it into a card date is a
        // separate step.
        QTest::newRow("taken evidence") << "x.jpg"
                                        << ""
                                        << "1956:07:04 10:00:00" << true << "1956:07:04 10:00:00";
        // Underscores separate the parts, single digits are padded to two, and the words after the
        // day are ignored: "2001_2_3 party" gives "2001.02.03".
        QTest::newRow("file name day") << "2001_2_3 party.jpg"
                                       << ""
                                       << "" << true << "2001.02.03";
        // The 30th does not exist, but year and month are still usable, so the result falls back
        // to "2001.02" instead of nothing.
        QTest::newRow("file name impossible day") << "2001-02-30.jpg"
                                                  << ""
                                                  << "" << true << "2001.02";
        QTest::newRow("file name year") << "1987 beach.jpg"
                                        << ""
                                        << "" << true << "1987";
        // The digits go on after 1987, so they are not read as a year, nor is 19870101 picked out
        // as a day.
        QTest::newRow("digits run on") << "19870101123.jpg"
                                       << ""
                                       << "" << true << "";
        // Four digits alone are not enough: 0001 is not taken for a year.
        QTest::newRow("no date") << "IMG_0001.jpg"
                                 << ""
                                 << "" << true << "";
    }
    void tileDateEvidence()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, approximate);
        QFETCH(QString, taken);
        QFETCH(bool, hasRecord);
        QFETCH(QString, evidence);
        CofraPhoto photo;
        photo.fileName = fileName;
        photo.filePath = QStringLiteral("/p/") + fileName;
        // Left without a value, this means the photo has no record, which differs from a record
        // with blank dates: the second still allows the file name to be used.
        std::optional<PhotoCatalogMetadata> record;
        if (hasRecord) {
            record.emplace(photo.filePath);
            record->approximateDate = approximate;
            record->dateTakenEvidence = taken;
        }
        QCOMPARE(photo_tile_texts::photoTileDateEvidence(photo, record), evidence);
    }

    // One click on a selection, as (selection before, anchor before, clicked, modifiers,
    // search-selection mode) -> (selection after, anchor after). The list is a..f.
    void selectionClicks_data()
    {
        // Selections are written as letters, and an empty anchor means that none is set.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("searchMode");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("anchorAfter");
        // Plain ints, because the column is an int and one row combines two of them; the test
        // turns the number back into Qt::KeyboardModifiers.
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, shift = Qt::ShiftModifier;
        QTest::newRow("plain on empty") << ""
                                        << ""
                                        << "c" << none << false << "c"
                                        << "c";
        // A plain click drops the other photos instead of adding to them.
        QTest::newRow("plain on several") << "abd"
                                          << "d"
                                          << "c" << none << false << "c"
                                          << "c";
        // Clicking the one selected photo again clears the selection, and the anchor goes with it.
        QTest::newRow("plain on the only selected") << "c"
                                                    << "c"
                                                    << "c" << none << false << ""
                                                    << "";
        QTest::newRow("plain on other") << "a"
                                        << "a"
                                        << "c" << none << false << "c"
                                        << "c";
        // c is already selected, but so is b, so the click narrows the selection to c. Clearing
        // happens only when the clicked photo was the sole one.
        QTest::newRow("plain on one of several") << "bc"
                                                 << "b"
                                                 << "c" << none << false << "c"
                                                 << "c";
        QTest::newRow("ctrl adds") << "a"
                                   << "a"
                                   << "c" << ctrl << false << "ac"
                                   << "c";
        // The anchor moves to the clicked photo even though this click took it out of the
        // selection.
        QTest::newRow("meta removes") << "ac"
                                      << "a"
                                      << "c" << meta << false << "a"
                                      << "c";
        // Once nothing is left selected there is no anchor either, unlike in the row above.
        QTest::newRow("ctrl removes last") << "c"
                                           << "c"
                                           << "c" << ctrl << false << ""
                                           << "";
        // In search-selection mode a plain click acts as if Control were held.
        QTest::newRow("search mode toggles on") << "ab"
                                                << "a"
                                                << "d" << none << true << "abd"
                                                << "d";
        QTest::newRow("search mode toggles off") << "abd"
                                                 << "a"
                                                 << "b" << none << true << "ad"
                                                 << "b";
        // Both ends belong to the range: b to e is b, c, d, e. The anchor then moves to the
        // clicked end.
        QTest::newRow("shift forward") << "b"
                                       << "b"
                                       << "e" << shift << false << "bcde"
                                       << "e";
        QTest::newRow("shift backward") << "e"
                                        << "e"
                                        << "b" << shift << false << "bcde"
                                        << "b";
        // The range starts at the anchor c, although c was not selected, and a and f are dropped.
        QTest::newRow("shift replaces") << "af"
                                        << "c"
                                        << "d" << shift << false << "cd"
                                        << "d";
        // With Control as well the range c to d joins what was there: a, f and c, d make "acdf".
        QTest::newRow("ctrl shift adds range") << "af"
                                               << "c"
                                               << "d" << (ctrl | shift) << false << "acdf"
                                               << "d";
        // Shift wins over the toggling of search-selection mode: the range b to d replaces a.
        QTest::newRow("shift in search mode is a range") << "a"
                                                         << "b"
                                                         << "d" << shift << true << "bcd"
                                                         << "d";
        QTest::newRow("shift without anchor") << ""
                                              << ""
                                              << "c" << shift << false << "c"
                                              << "c";
        // x is not in the list on show, as after a search or a folder change, so no range can be
        // formed and the click selects c alone.
        QTest::newRow("shift with anchor out of list") << "x"
                                                       << "x"
                                                       << "c" << shift << false << "c"
                                                       << "c";
        // A range of one photo. It stays selected, whereas a plain click would have cleared it.
        QTest::newRow("shift on itself") << "c"
                                         << "c"
                                         << "c" << shift << false << "c"
                                         << "c";
    }
    void selectionClicks()
    {
        QFETCH(QString, before);
        QFETCH(QString, anchor);
        QFETCH(QString, clicked);
        QFETCH(int, modifiers);
        QFETCH(bool, searchMode);
        QFETCH(QString, after);
        QFETCH(QString, anchorAfter);
        Fixture f;
        f.state->selection.selectedPhotoPaths = selectionOf(before);
        // Left unset for an empty column; photoNamed("") would give a real path, "/library/.jpg".
        if (!anchor.isEmpty())
            f.state->selection.selectionAnchorPath = photoNamed(anchor).filePath;
        // Read just before the click, so the check below measures this click and does not depend
        // on the starting value.
        const int refresh = f.state->selection.gridRefresh;
        int rebuilds = 0;
        QObject::connect(f.state.get(), &PhotosScreenState::changed, [&] { ++rebuilds; });
        f.gallery->handlePhotoSelectionClick(f.photo(clicked[0]), f.photos, searchMode,
                                             Qt::KeyboardModifiers(modifiers));
        // Compared as a set, because the table states which photos are selected and not in what
        // order.
        QCOMPARE(f.state->selection.selectedPhotoPaths.asSet(), paths(after));
        QCOMPARE(f.state->selection.selectionAnchorPath,
                 anchorAfter.isEmpty() ? std::optional<QString>() : photoNamed(anchorAfter).filePath);
        QCOMPARE(f.state->selection.gridRefresh, refresh + 1);
        // One click gives one change signal, even when a range changes several photos, so the page
        // is not rebuilt per photo.
        QCOMPARE(rebuilds, 1);
    }

    void selectAllAndClear()
    {
        Fixture f;
        f.state->selection.selectedPhotoPaths = selectionOf("x");
        f.gallery->selectAllSearchResults({f.photo('b'), f.photo('d')});
        QVERIFY(f.state->selection.searchSelectionMode);
        QCOMPARE(f.state->selection.selectedPhotoPaths.asSet(), paths("bd")); // replaces the earlier selection
        // The first photo of the list passed in becomes the anchor.
        QCOMPARE(f.state->selection.selectionAnchorPath, f.photo('b').filePath);
        // In search-selection mode a plain click toggles one and keeps the others.
        f.gallery->handlePhotoSelectionClick(f.photo('e'), f.photos, true, Qt::NoModifier);
        QCOMPARE(f.state->selection.selectedPhotoPaths.asSet(), paths("bde"));
        // Counts the selected photos within the list passed in: b, d and e are selected, but of a
        // and b only b is.
        QCOMPARE(f.gallery->selectedCount({f.photo('a'), f.photo('b')}), 1);

        // An empty result list empties the selection and removes the anchor, so nothing stays
        // selected that the search does not show.
        f.gallery->selectAllSearchResults({});
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QCOMPARE(f.state->selection.selectionAnchorPath, std::nullopt);

        f.state->view.selectionMode = true;
        f.state->selection.selectedPhotoPaths = selectionOf("ab");
        // Leaves both selection modes at once; the paths alone would not be enough, since the
        // modes change what a later click does.
        f.gallery->clearPhotoSelection();
        QVERIFY(!f.state->view.selectionMode);
        QVERIFY(!f.state->selection.searchSelectionMode);
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());

        // Select All keeps what was selected elsewhere and leaves the mode alone.
        f.state->selection.selectedPhotoPaths = {QStringLiteral("/elsewhere/z.jpg")};
        f.gallery->selectAllVisiblePhotos();
        // The one photo from elsewhere and the six in view make 7.
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 7);
        QCOMPARE(f.state->selection.selectionAnchorPath, f.photo('a').filePath);
        QVERIFY(!f.state->view.selectionMode);

        // The selection toggle: on keeps the selection and drops the anchor; off empties it.
        f.gallery->toggleSelectionMode();
        QVERIFY(f.state->view.selectionMode);
        QCOMPARE(f.state->selection.selectionAnchorPath, std::nullopt);
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 7);
        f.gallery->toggleSelectionMode();
        QVERIFY(!f.state->view.selectionMode);
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
    }

    void shortcuts()
    {
        Fixture f;
        // Returns whether the gallery handled the key. The last argument says that a text field
        // has the focus.
        const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool editing = false) {
            return f.gallery->handleKey(k, m, editing);
        };
        // Ctrl+A selects the photos in view without turning selection mode on.
        QVERIFY(key(Qt::Key_A, Qt::ControlModifier));
        QCOMPARE(f.state->selection.selectedPhotoPaths.asSet(), paths("abcdef"));
        QVERIFY(!f.state->view.selectionMode);
        // Delete inside a text field edits the text; outside it trashes the selection.
        QVERIFY(!key(Qt::Key_Delete, Qt::NoModifier, true));
        // Delete with Control is not a shortcut, so the key is left unhandled and nothing is
        // trashed.
        QVERIFY(!key(Qt::Key_Delete, Qt::ControlModifier));
        QVERIFY(f.actions->calls.isEmpty());
        QVERIFY(key(Qt::Key_Backspace));
        // Backspace did the same as Delete, and the six photos are those chosen by Ctrl+A above.
        QCOMPARE(f.actions->calls, QStringList{QStringLiteral("trash:6")});
        // The dashboard does not trash; the map trashes its side-panel photo only.
        f.state->view.workspace = QStringLiteral("dashboard");
        QVERIFY(!key(Qt::Key_Delete));
        f.state->view.workspace = QStringLiteral("map");
        // No photo is open in the side panel yet, and the six selected ones must not be trashed
        // from the map.
        QVERIFY(!key(Qt::Key_Delete));
        f.state->locations.mapSelectedPhoto = f.photo('b');
        QVERIFY(key(Qt::Key_Delete));
        QCOMPARE(f.actions->calls.last(), QStringLiteral("trashOne:b.jpg"));
        // Locations: the review selection goes to the Photo Trash's question (answered no
        // here); afterwards neither selection holds it.
        f.state->view.workspace = QStringLiteral("locations");
        f.state->selection.selectedPhotoPaths.clear();
        // Kept apart from the ordinary selection, which is emptied first so that the key acts on c
        // and d from here.
        f.state->locations.locationReviewSelection = paths("cd");
        f.state->locations.locationBatchBusy = true;
        // While a location batch is running the key is refused, and the same press works once the
        // flag is off.
        QVERIFY(!key(Qt::Key_Delete));
        f.state->locations.locationBatchBusy = false;
        QVERIFY(key(Qt::Key_Delete));
        QVERIFY(f.state->locations.locationReviewSelection.isEmpty());
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        // Gives Escape something to clear in the next step.
        f.state->selection.selectedPhotoPaths = selectionOf("cd");
        f.state->view.workspace = QStringLiteral("photos");
        // Escape leaves selection mode only when something is selected.
        QVERIFY(key(Qt::Key_Escape, Qt::NoModifier, true));
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        f.state->view.selectionMode = true;
        // With nothing selected the key is not handled, so selection mode stays on.
        QVERIFY(!key(Qt::Key_Escape));
        QVERIFY(f.state->view.selectionMode);
        // Ctrl+A in an open album turns selection mode on; an empty album is not handled.
        f.state->view.selectionMode = false;
        f.state->view.workspace = QStringLiteral("albums");
        f.state->albums.albums.insert(QStringLiteral("a1"),
                                      PhotoAlbum{QStringLiteral("Trip"), {}, {f.photo('e').filePath}});
        f.state->albums.albums.insert(QStringLiteral("a2"), PhotoAlbum{QStringLiteral("Empty"), {}, {}});
        f.state->albums.openAlbumId = QStringLiteral("a2");
        QVERIFY(!key(Qt::Key_A, Qt::MetaModifier));
        f.state->albums.openAlbumId = QStringLiteral("a1");
        // 0x61 is the code of a small "a", while Qt::Key_A is 0x41, so both forms of the letter
        // have to be accepted. Meta works like Control.
        QVERIFY(key(0x61, Qt::MetaModifier));
        QVERIFY(f.state->view.selectionMode);
        // Only the album's own photo is taken, not the six in the index.
        QCOMPARE(f.state->selection.selectedPhotoPaths.asSet(), paths("e"));
        QVERIFY(!key(Qt::Key_B, Qt::ControlModifier));
    }

    void workspacesAndContent()
    {
        Fixture f;
        QCOMPARE(PhotoGallery::workspaceNavigation().size(), 9);
        QCOMPARE(PhotoGallery::compactBannerTitle(QStringLiteral("duplicates")), QStringLiteral("Duplicates"));
        // The dashboard has no banner title of its own and uses the general one.
        QCOMPARE(PhotoGallery::compactBannerTitle(QStringLiteral("dashboard")), QStringLiteral("Photos"));
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Workspace);

        // Dashboard with a folder open, then Locations and back: the landing at the top.
        f.state->view.workspace = QStringLiteral("dashboard");
        f.state->view.currentFolder = QStringLiteral("2001");
        // An open folder makes the dashboard show photos instead of its landing page.
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Content);
        f.state->view.selectionMode = true;
        f.state->selection.selectedPhotoPaths = selectionOf("a");
        // Going to Locations drops the mode, the selection and the folder. With the folder gone,
        // the dashboard opens on its landing page again.
        f.gallery->pressWorkspaceButton(QStringLiteral("locations"));
        QVERIFY(!f.state->view.selectionMode);
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QVERIFY(f.state->view.currentFolder.isEmpty());
        f.gallery->pressWorkspaceButton(QStringLiteral("dashboard"));
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Landing);
        // In selection mode with nothing narrowing the view the dashboard shows the content.
        f.state->view.showAllPhotosGrid = false;
        f.state->view.selectionMode = true;
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Content);
        // A search text that is more than blanks counts as narrowing the view, and the result
        // changes back to Landing with selection mode still on.
        f.state->selection.searchText = QStringLiteral(" x ");
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Landing);

        // Photos keeps the folder; Favorites keeps selection mode and drops the filters.
        f.state->view.currentFolder = QStringLiteral("2001");
        f.state->view.selectionMode = false;
        f.gallery->pressWorkspaceButton(QStringLiteral("photos"));
        QCOMPARE(f.state->view.currentFolder, QStringLiteral("2001"));
        f.state->view.selectionMode = true;
        // A filter is set so that the change to Favorites has something to drop.
        f.state->view.dashboardFilters = {QStringLiteral("No Date")};
        f.gallery->pressWorkspaceButton(QStringLiteral("favorites"));
        QVERIFY(f.state->view.selectionMode);
        QVERIFY(f.state->view.dashboardFilters.isEmpty());
        QVERIFY(f.state->view.currentFolder.isEmpty());
        // Trash opens the dialog and keeps the workspace; Duplicates re-reads its count.
        f.gallery->pressWorkspaceButton(QStringLiteral("trash"));
        QCOMPARE(f.state->view.workspace, QStringLiteral("favorites"));
        f.gallery->pressWorkspaceButton(QStringLiteral("duplicates"));
        QCOMPARE(f.state->view.workspace, QStringLiteral("duplicates"));
        // The other workspace buttons pressed above handed nothing on, or the list would be
        // longer.
        QCOMPARE(f.actions->calls, (QStringList{QStringLiteral("openTrash"), QStringLiteral("duplicateCount")}));

        // No sources: the empty-library content whatever the workspace.
        f.state->library.photoSources.clear();
        QCOMPARE(f.gallery->contentView(), PhotoContentView::Content);
    }

    void folderGridSwitchAndMenu()
    {
        Fixture f;
        f.state->selection.searchText = QStringLiteral("Beach");
        f.gallery->submitSearch(QStringLiteral("  Beach "));
        // The query is a trimmed, lower-case form of what was typed: "  Beach " becomes "beach".
        QCOMPARE(f.state->selection.searchQuery, QStringLiteral("beach"));
        f.state->selection.selectedPhotoPaths = selectionOf("a");
        QVERIFY(f.gallery->showDedicatedPhotoGrid());
        f.gallery->pressFolderGridSwitch(); // "Show Folders"
        QVERIFY(!f.gallery->showDedicatedPhotoGrid());
        // The search is dropped together with the grid; photos selected in the grid would
        // otherwise stay selected out of sight.
        QVERIFY(f.state->selection.searchQuery.isEmpty());
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        f.gallery->pressFolderGridSwitch(); // "View Photos"
        QVERIFY(f.state->view.showAllPhotosGrid);

        f.gallery->applySelectionMenuChoice(QStringLiteral("date_unconfirm"));
        f.gallery->applySelectionMenuChoice(QStringLiteral("location_confirm"));
        f.gallery->applySelectionMenuChoice(QStringLiteral("edit"));
        // An empty choice is ignored, which is why four calls leave three records.
        f.gallery->applySelectionMenuChoice(QString());
        QCOMPARE(f.actions->calls,
                 (QStringList{QStringLiteral("bulk:0:1"), QStringLiteral("bulk:1:0"), QStringLiteral("batch")}));
    }

    void photosInViewFollowFolderSearchAndHidden()
    {
        Fixture f;
        // The seventh photo, and the one photo that lies in a folder.
        f.state->library.indexedPhotos.append(photoNamed(QStringLiteral("g"), QStringLiteral("2001")));
        f.state->library.hiddenMissingPaths = paths("b");
        // Seven indexed photos less the hidden b. Without a folder set, the one in "2001" counts
        // too.
        QCOMPARE(f.gallery->filteredPhotosInCurrentFolder().size(), 6);
        f.state->view.currentFolder = QStringLiteral("2001");
        QCOMPARE(f.gallery->filteredPhotosInCurrentFolder().size(), 1);
        f.state->view.currentFolder.clear();
        // The query is matched as plain text, and the dot is part of it: "d." finds d.jpg.
        f.state->selection.searchQuery = QStringLiteral("d.");
        QCOMPARE(f.gallery->filteredPhotosInCurrentFolder().first().fileName, QStringLiteral("d.jpg"));
        f.state->selection.searchQuery.clear();
        f.state->view.photoSort = QStringLiteral("name_z_a");
        // Both folder and query are cleared, so g is in view again and comes first in reverse
        // order.
        QCOMPARE(f.gallery->filteredPhotosInCurrentFolder().first().fileName, QStringLiteral("g.jpg"));
    }

    void defaultsSayNotBuilt()
    {
        TestHome home;
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        PhotosScreenState state(services);
        // Built without an actions object, so the gallery falls back to its default actions. It is
        // declared after the state it refers to and is therefore destroyed before it.
        PhotoGallery gallery(state);
        QStringList messages;
        QObject::connect(&state, &PhotosScreenState::message, [&](const QString &text) { messages.append(text); });
        gallery.actions().showAddPhotoSourceDialog();
        // The default action reports through the state's message signal, so the user gets an
        // answer instead of a button that does nothing.
        QCOMPARE(messages, QStringList{QStringLiteral("Adding a photo source is not built yet.")});
    }
};

// Keys and clicks reach the gallery as plain method calls, so the tests run without a window
// system.
QTEST_GUILESS_MAIN(TestPhotoGallery)
#include "tst_photo_gallery.moc"
