/*
 * Runs album actions one at a time and checks both the page state in memory and the JSON kept
 * under the "photo_virtual_albums" setting. A fixture joins a screen state, a gallery and its
 * albums object to scripted dialogs, which answer inside the call that asks. Answers therefore
 * have to be queued before the action, and an empty queue counts as a dismissed question. Stored
 * albums are mostly compared as short "name:cover:paths" lines, so one comparison covers name,
 * cover and photo order. The relink test compares whole paths instead, because there the folder is
 * what changes.
 */
#include "core/json.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_relocation_store.h"
#include "screens/photos/photo_albums.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Answers the albums' questions from queues the test fills; records what was asked.
struct ScriptedDialogs final : PhotoAlbumDialogs {
    // Answers are taken from the front. An entry left over from one action would answer the next
    // prompt, so a test queues as many as it expects to be asked for.
    QList<std::optional<QString>> names;
    QList<std::optional<QString>> choices;
    QList<bool> confirmations;
    // The four kinds of question share this list in the order they came, so last() is the latest
    // one whatever its kind.
    QStringList asked;
    QList<Choice> lastChoices;
    // Empty until a picking message has been shown; calling it before that throws
    // std::bad_function_call.
    std::function<void()> pickingCancel;

    void promptAlbumName(const QString &title, const QString &initialValue,
                         std::function<void(std::optional<QString>)> done) override
    {
        // The brackets keep the prefilled name visible: a rename gives "Rename Album[Summer]", a
        // prompt with nothing filled in gives "Create Album[]".
        asked.append(QStringLiteral("%1[%2]").arg(title, initialValue));
        // done runs before this method returns, so a test can check the outcome right after the
        // album call.
        done(names.isEmpty() ? std::nullopt : names.takeFirst());
    }
    void chooseAlbum(const QList<Choice> &albums, std::function<void(std::optional<QString>)> done) override
    {
        asked.append(QStringLiteral("Add to Album"));
        lastChoices = albums;
        done(choices.isEmpty() ? std::nullopt : choices.takeFirst());
    }
    void confirmDeleteAlbum(const QString &name, std::function<void(bool)> done) override
    {
        asked.append(QStringLiteral("Delete “%1”").arg(name));
        // The empty check has to come first, since takeFirst needs a non-empty list. With nothing
        // queued the answer is no.
        done(!confirmations.isEmpty() && confirmations.takeFirst());
    }
    void showPickingMessage(const QString &text, std::function<void()> cancel) override
    {
        asked.append(text);
        // Kept rather than run, so the test decides when the user cancels.
        pickingCancel = std::move(cancel);
    }
};

struct Fixture {
    // Members are built from top to bottom and destroyed in reverse: the home exists before the
    // state, and the gallery goes before the state it was built on.
    TestHome home;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<PhotosScreenState> state;
    std::unique_ptr<PhotoGallery> gallery;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        // The tests compare state and storage directly after an action, without waiting, so work
        // that finished later would break those checks.
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        gallery = std::make_unique<PhotoGallery>(*state);
        albums().setDialogs(dialogs);
        // The index order matters to later tests: first() is a, last() is d, and the clicked
        // indexes 2, 0, 3 mean c, a, d.
        for (QChar letter : QStringLiteral("abcd"))
            state->library.indexedPhotos.append(photoAt(QStringLiteral("/p/%1.jpg").arg(letter)));
    }
    PhotoAlbums &albums() { return gallery->albums(); }
    // Replaces the selection by writing the state directly, without going through clicks. Letters
    // go in as written, and an album made from the selection takes over that order.
    void select(const QString &letters)
    {
        state->view.selectionMode = true;
        state->selection.selectedPhotoPaths.clear();
        for (QChar letter : letters)
            state->selection.selectedPhotoPaths.insert(QStringLiteral("/p/%1.jpg").arg(letter));
    }
    // The stored albums, one line each: name, cover letter, path letters.
    QStringList stored()
    {
        // Reads the setting afresh on each call, so the lines show what was written and not what
        // the page holds in memory.
        QStringList lines;
        const OrderedJson object = json::orderedObject(
            DatabaseHelper::instance().getSetting(QStringLiteral("photo_virtual_albums")).value_or(QString()));
        for (auto it = object.begin(); it != object.end(); ++it) {
            QStringList paths;
            for (const auto &path : it.value().at("photoPaths"))
                paths.append(letter(path.get<QString>()));
            // An album "Trip" with cover /p/a.jpg and photos a and b gives "Trip:a:ab"; one
            // without cover or photos gives "Trip::". Passing the three values in one arg() call
            // keeps a "%1" inside a name from being filled in again.
            lines.append(QStringLiteral("%1:%2:%3")
                             .arg(it.value().at("name").get<QString>(),
                                  letter(it.value().at("coverPath").get<QString>()), paths.join(QString())));
        }
        return lines;
    }
    // "/p/a.jpg" becomes "a.jpg" and then "a". The folder is lost, so two files of the same name
    // in different folders look alike here.
    static QString letter(const QString &path) { return path.section(QLatin1Char('/'), -1).section(u'.', 0, 0); }
    // Gives an empty string when there is no album. With more than one, the result depends on the
    // key order, so call it while a single album exists.
    QString onlyId() { return state->albums.albums.keys().value(0); }
};

} // namespace

class TestPhotoAlbums : public QObject {
    Q_OBJECT

private slots:
    void createRenameDeleteRoundTripThroughTheSetting()
    {
        Fixture f;
        f.dialogs->names = {QStringLiteral("  Summer  ")};
        // b is passed twice and stored once, at its first place. The first path also becomes the
        // cover, and the name loses its outer blanks: "Summer:b:ba".
        f.albums().createAlbum({QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
        QCOMPARE(f.stored(), QStringList{"Summer:b:ba"});
        const QString id = f.onlyId();
        // The id differs from run to run, so its shape is checked: "album_" and exactly sixteen
        // digits.
        QVERIFY(QRegularExpression(QStringLiteral("^album_\\d{16}$")).match(id).hasMatch());

        f.dialogs->names = {QStringLiteral("Beach")};
        f.albums().renameAlbum(id);
        QCOMPARE(f.dialogs->asked.last(), QStringLiteral("Rename Album[Summer]"));
        QCOMPARE(f.stored(), QStringList{"Beach:b:ba"});

        // Cancelled questions change nothing.
        f.albums().renameAlbum(id);
        // The name queue is used up by now, so this prompt and the rename before it are both
        // answered with nullopt.
        f.albums().createAlbum();
        f.dialogs->confirmations = {false};
        f.albums().deleteAlbum(id);
        QCOMPARE(f.stored(), QStringList{"Beach:b:ba"});

        // Opened first, so that the deletion has an open album to close.
        f.albums().openAlbumView(id);
        f.dialogs->confirmations = {true};
        f.albums().deleteAlbum(id);
        QCOMPARE(f.dialogs->asked.last(), QStringLiteral("Delete “Beach”"));
        QVERIFY(f.stored().isEmpty());
        QVERIFY(f.state->albums.albums.isEmpty());
        QVERIFY(!f.state->albums.openAlbumId); // deleting the open album returns to the list
    }

    void addingSelectedPhotosKeepsOneEntryEach()
    {
        Fixture f;
        f.select(QStringLiteral("ab"));
        f.dialogs->names = {QStringLiteral("Trip")};
        f.albums().addSelectedToAlbum(); // no album yet: it is created from the selection
        // A single entry proves that the chooser was skipped: with no album to choose from, the
        // name prompt comes directly.
        QCOMPARE(f.dialogs->asked, QStringList{"Create Album[]"});
        QCOMPARE(f.stored(), QStringList{"Trip:a:ab"});
        QVERIFY(f.state->selection.selectedPhotoPaths.isEmpty());
        QVERIFY(!f.state->view.selectionMode);

        const QString id = f.onlyId();
        f.select(QStringLiteral("bc"));
        f.dialogs->choices = {id};
        f.albums().addSelectedToAlbum();
        // b was already in the album, so adding b and c to "ab" gives "abc", and the cover stays
        // a.
        QCOMPARE(f.stored(), QStringList{"Trip:a:abc"});
        QCOMPARE(f.dialogs->lastChoices.size(), 1);
        // The chooser was given the count from before the add, hence 2 and not 3.
        QCOMPARE(f.dialogs->lastChoices.first().storedCount, 2);

        // "Create New Album" makes a second album from the selection.
        f.select(QStringLiteral("d"));
        // This value stands for a new album instead of an album id. The name prompt follows, so
        // both queues need an answer.
        f.dialogs->choices = {QStringLiteral("__new__")};
        f.dialogs->names = {QStringLiteral("Zoo")};
        f.albums().addSelectedToAlbum();
        // The outer parentheses are needed: without them the macro would split its arguments at
        // the comma inside the braces.
        QCOMPARE(f.stored(), (QStringList{"Trip:a:abc", "Zoo:d:d"}));

        // A dismissed chooser keeps the selection.
        f.select(QStringLiteral("a"));
        f.albums().addSelectedToAlbum();
        QCOMPARE(f.state->selection.selectedPhotoPaths.size(), 1);
    }

    // The selection keeps the order of the clicks: an album made from it takes the first
    // photo clicked as its cover and lists the photos in that order.
    void anAlbumFromASelectionFollowsTheClickOrder()
    {
        Fixture f;
        f.state->view.selectionMode = true;
        const QList<CofraPhoto> shown = f.state->library.indexedPhotos;
        // Control adds to the selection; a plain click would replace it and leave d alone.
        for (int index : {2, 0, 3})
            f.gallery->handlePhotoSelectionClick(shown[index], shown, false, Qt::ControlModifier);
        QCOMPARE(f.state->selection.selectedPhotoPaths.inOrder(), (QStringList{"/p/c.jpg", "/p/a.jpg", "/p/d.jpg"}));
        f.dialogs->names = {QStringLiteral("Picks")};
        f.albums().addSelectedToAlbum();
        QCOMPARE(f.stored(), QStringList{"Picks:c:cad"});
    }

    void removingTheCoverPromotesTheNextPhoto()
    {
        Fixture f;
        // Put into the page state alone. The setting is written by the album change further down,
        // so stored() is read after that.
        f.state->albums.albums.insert(QStringLiteral("album_1"),
                                      PhotoAlbum{QStringLiteral("Trip"),
                                                 QStringLiteral("/p/a.jpg"),
                                                 {QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"),
                                                  QStringLiteral("/p/c.jpg")}});
        f.albums().openAlbumView(QStringLiteral("album_1"));
        f.select(QStringLiteral("a"));
        f.albums().removeSelectedFromOpenAlbum();
        QCOMPARE(f.stored(), QStringList{"Trip:b:bc"});

        // "Set Cover" takes only a photo of the album.
        f.albums().setOpenAlbumCover(QStringLiteral("/p/d.jpg"));
        // d is in the photo index but not in this album, so the cover stays b.
        QCOMPARE(f.stored(), QStringList{"Trip:b:bc"});
        f.albums().setOpenAlbumCover(QStringLiteral("/p/c.jpg"));
        QCOMPARE(f.stored(), QStringList{"Trip:c:bc"});

        f.select(QStringLiteral("bc"));
        f.albums().removeSelectedFromOpenAlbum();
        // Taking out the last photos keeps the album, with an empty cover and no paths.
        QCOMPARE(f.stored(), QStringList{"Trip::"});
        QVERIFY(f.albums().openAlbumPhotos().isEmpty());
    }

    void albumCardsCountIndexedPhotosOnly()
    {
        Fixture f;
        // Holds one path missing from the index, one indexed photo and one blank entry, so the
        // card count and the path list come out differently.
        f.state->albums.albums.insert(QStringLiteral("album_2"),
                                      PhotoAlbum{QStringLiteral("zeta"),
                                                 QString(),
                                                 {QStringLiteral("/p/gone.jpg"), QStringLiteral("/p/c.jpg"), " "}});
        f.state->albums.albums.insert(QStringLiteral("album_1"), PhotoAlbum{QStringLiteral("Alpha"), QString(), {}});
        const QList<PhotoAlbums::Card> cards = f.albums().cards();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].name, QStringLiteral("Alpha"));
        QVERIFY(!cards[0].cover);
        QCOMPARE(cards[1].count, 1);
        QCOMPARE(cards[1].cover->filePath, QStringLiteral("/p/c.jpg")); // the first indexed photo
        // The blank entry is dropped but gone.jpg stays: this static function gets the album alone
        // and cannot consult the index. Three entries give 2, while the card counted 1.
        QCOMPARE(PhotoAlbums::albumPaths(f.state->albums.albums.value(QStringLiteral("album_2"))).size(), 2);
    }

    void pickingPhotosForTheOpenAlbumAndCancelling()
    {
        Fixture f;
        f.state->albums.albums.insert(QStringLiteral("album_1"), PhotoAlbum{QStringLiteral("Trip"), QString(), {}});
        f.state->view.workspace = QStringLiteral("albums");
        f.albums().openAlbumView(QStringLiteral("album_1"));
        // Folder and search are filled in so that the checks below can see picking clear them;
        // otherwise they might hide photos the user wants to pick.
        f.state->view.currentFolder = QStringLiteral("Trips");
        f.state->selection.searchText = QStringLiteral("pier");
        f.albums().addPhotosFromOpenAlbum();
        QCOMPARE(f.state->view.workspace, QStringLiteral("photos"));
        QVERIFY(f.state->view.currentFolder.isEmpty());
        QVERIFY(f.state->selection.searchText.isEmpty());
        QVERIFY(f.state->view.selectionMode);
        QVERIFY(f.state->view.showAllPhotosGrid);
        QCOMPARE(f.dialogs->asked.last(),
                 QStringLiteral("Select photos, then choose Add to Album and pick this album."));
        f.dialogs->pickingCancel();
        QCOMPARE(f.state->view.workspace, QStringLiteral("albums"));
        QCOMPARE(f.state->albums.openAlbumId, std::optional<QString>(QStringLiteral("album_1")));
        QVERIFY(!f.state->view.selectionMode);
    }

    // A star is on the page at once; a failed write takes it off again and says so.
    void starIsUndoneWhenItsWriteFails()
    {
        Fixture f;
        const CofraPhoto photo = f.state->library.indexedPhotos.first();
        QSignalSpy messages(f.state.get(), &PhotosScreenState::message);
        f.albums().toggleVeyraBookFavorite(photo);
        QVERIFY(f.state->albums.favoritePaths.contains(photo.filePath));
        QCOMPARE(DatabaseHelper::instance().fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("photo")),
                 QStringList{photo.filePath});
        QVERIFY(messages.isEmpty());

        // Created after the first star has been written, which must succeed. RAISE(ABORT) makes
        // the statement fail with the given text, and that text ends up in the message. Removing a
        // star deletes a row and adding one inserts a row, so each direction gets its own trigger.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse_unstar BEFORE DELETE ON veyra_book_favorites "
                           "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse_star BEFORE INSERT ON veyra_book_favorites "
                           "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
        f.albums().toggleVeyraBookFavorite(photo); // unstar fails: the star stays
        QVERIFY(f.state->albums.favoritePaths.contains(photo.filePath));
        // takeFirst also empties the spy, so the count of 1 at the end belongs to the second
        // failure.
        QCOMPARE(messages.takeFirst().first().toString(),
                 QStringLiteral("Could not update Veyra Book favorite: database is locked"));
        // Another photo is needed here: the first one still has its star, so toggling it would try
        // a delete again.
        const CofraPhoto other = f.state->library.indexedPhotos.last();
        f.albums().toggleVeyraBookFavorite(other); // star fails: no star is shown
        QVERIFY(!f.state->albums.favoritePaths.contains(other.filePath));
        QCOMPARE(messages.size(), 1);
    }

    // A relink rewrites the stored albums and favourites: the page follows, and an album
    // change made before the page has read them again still keeps the new path.
    void albumChangeAfterARelinkKeepsTheNewPath()
    {
        Fixture f;
        // A file is written for the new path only; the old path is just a string.
        const QString moved = f.home.writeFile(QStringLiteral("Moved/a.jpg"), "image");
        const QString old = f.home.path(QStringLiteral("Old/a.jpg"));
        f.state->library.indexedPhotos.append(photoAt(old));
        f.state->albums.albums.insert(QStringLiteral("album_1"),
                                      PhotoAlbum{QStringLiteral("Trip"), old, {old, QStringLiteral("/p/b.jpg")}});
        // Storage and page start from the same album with the old path, so the relink below makes
        // them differ.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_virtual_albums"),
                                              PhotoAlbums::toJson(f.state->albums.albums));
        DatabaseHelper::instance().fingerprints().setVeyraBookFavorite(true, old, QStringLiteral("photo"));
        PhotoCatalogMetadata record(old);
        record.people = {QStringLiteral("Ann")};
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        f.state->albums.favoritePaths = {old};

        // The new path comes first, the old one second. This changes storage, while the page keeps
        // the old path until events are processed.
        QVERIFY(DatabaseHelper::instance().relocation().relinkVerifiedPhotoPath(moved, old));
        // Before the page hears of the relink, the user adds a photo to the album.
        f.select(QStringLiteral("c"));
        f.dialogs->choices = {QStringLiteral("album_1")};
        f.albums().addSelectedToAlbum();
        const PhotoAlbum stored = storedAlbum(QStringLiteral("album_1"));
        // The page's copy still began with the old path when c was added. Writing that copy back
        // would undo the relink, so the result has to be the stored, relinked list with c at its
        // end.
        QCOMPARE(stored.photoPaths, (QStringList{moved, QStringLiteral("/p/b.jpg"), QStringLiteral("/p/c.jpg")}));
        QCOMPARE(stored.coverPath, moved);
        QCOMPARE(f.state->albums.albums.value(QStringLiteral("album_1")), stored);

        // The page hears of it and reads favourites and albums again.
        QCoreApplication::processEvents();
        QCOMPARE(f.state->albums.favoritePaths, PhotoPathSet{moved});
        // Reading again must not lose c, which was added between the relink and this point.
        QCOMPARE(f.state->albums.albums.value(QStringLiteral("album_1")), stored);
    }

private:
    // Returns full paths, unlike Fixture::stored(). The id must exist in the setting. It stands
    // outside the slots section, so QTest does not run it as a test.
    static PhotoAlbum storedAlbum(const QString &id)
    {
        const OrderedJson object = json::orderedObject(
            DatabaseHelper::instance().getSetting(QStringLiteral("photo_virtual_albums")).value_or(QString()));
        // A reference into object, which has to outlive it.
        const OrderedJson &entry = object.at(id.toStdString());
        PhotoAlbum album;
        album.name = entry.at("name").get<QString>();
        album.coverPath = entry.at("coverPath").get<QString>();
        for (const auto &path : entry.at("photoPaths"))
            album.photoPaths.append(path.get<QString>());
        return album;
    }
};

// The tests need an event loop but no windows, so a QCoreApplication is enough. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPhotoAlbums)
#include "tst_photo_albums.moc"
