/*
 * Drives the photos page and its dialogs, routes and message bar through Qt Test, checking both
 * widget text and the state behind it. Tests that need a library build a PageFixture, write a
 * small picture tree, register it as a source and scan it before they touch the page. After a step
 * that redraws, they call settle() so that deletions, events and thumbnails have caught up before
 * widgets are looked up again. The database is reached through one shared DatabaseHelper instance,
 * which is how a test can store something and then see whether the page picks it up. Screenshots
 * are saved on the way, beside the assertions.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_library_scanning.h"
#include "screens/batch_editor/batch_edit_screen.h"
#include "screens/common/page_messages.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/faces/photo_analysis_settings_screen.h"
#include "screens/faces/whole_library_face_scan_screen.h"
#include "screens/people/known_people_screen.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "screens/photos/photo_album_dialogs.h"
#include "screens/photos/photo_albums_view.h"
#include "screens/photos/photo_folder_cover_chooser.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_folder_tree_view.h"
#include "screens/photos/photo_folders_landing.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photo_handoff_routes.h"
#include "screens/photos/photo_handoffs.h"
#include "screens/photos/photos_page.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Returns void because QVERIFY leaves the enclosing function with a bare return. Such a return
// ends this helper and not the test that called it, though the failure is still recorded.
void writeJpeg(const QString &path, const QColor &colour)
{
    // QImage::save() does not create folders, so nested paths such as Family/1970s/Beach must
    // exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(QSize(480, 360), QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // Rows 240 to 359 become a darker band, the lower third of the 360-row picture, so the
    // pictures are more than flat colour in the screenshots.
    painter.fillRect(0, 240, 480, 120, colour.darker(160));
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPoint(360, 90), 45, 45);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

// Declared first in each test that uses it, so the page built afterwards is destroyed before the
// home folder object is.
struct PageFixture {
    TestHome home;
    QString root;
    // Gives the page a new scheduler and runner on each call. The tests read scan results on the
    // line after scanLibrary() without waiting, so they depend on this runner having finished the
    // work by then.
    PhotosScreenServices services()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        return services;
    }
    // A source with Family/1970s/Beach, Trips/1999 and a photo in its root.
    void addPictures()
    {
        // root stays empty until this runs, so paths built from f.root are valid only after
        // addPictures().
        root = home.path(QStringLiteral("Pictures"));
        writeJpeg(root + QStringLiteral("/Family/1970s/a.jpg"), QColor(0x4A, 0x7B, 0x9D));
        writeJpeg(root + QStringLiteral("/Family/1970s/Beach/b.jpg"), QColor(0x9D, 0x6B, 0x4A));
        writeJpeg(root + QStringLiteral("/Family/c.jpg"), QColor(0x5E, 0x8C, 0x5A));
        writeJpeg(root + QStringLiteral("/Trips/1999/d.jpg"), QColor(0x8A, 0x5A, 0x8C));
        writeJpeg(root + QStringLiteral("/Trips/e.jpg"), QColor(0xB0, 0x8D, 0x3F));
        writeJpeg(root + QStringLiteral("/root.jpg"), QColor(0x3F, 0x8D, 0x8A));
        // scanLibrary() is called without a path, so the folder has to be registered as a source
        // before the scan.
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), root,
                                                               QStringLiteral("local_folder"));
    }
    // Brings the page to rest after a change. Call it before looking widgets up again or taking a
    // screenshot, because pointers fetched earlier may belong to widgets that are on their way
    // out.
    static void settle(PhotosPage &page)
    {
        // Deferred deletions are sent by hand because processEvents() does not carry out a
        // deleteLater() made at the same event loop level. Without this, replaced widgets would
        // still turn up in findChildren().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // The first processEvents() lets the page react and ask for thumbnails, the wait lets that
        // work end, and the second processEvents() delivers whatever the finished work posted.
        page.thumbnails().waitForDone();
        QApplication::processEvents();
    }
};

template <typename T>
QList<T *> visible(QWidget *parent)
{
    // isVisibleTo() asks whether a child would show if the parent were shown, so this also works
    // on pages that are never shown. The order of findChildren() is kept, and tests index into it.
    QList<T *> shown;
    for (T *child : parent->findChildren<T *>())
        if (child->isVisibleTo(parent))
            shown.append(child);
    return shown;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its own objects,
// so none relies on widgets left by an earlier one.
class TestPhotoOrganizerViews : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the widgets in all of them are built under the
    // application theme.
    void initTestCase() { applyApplicationTheme(); }

    void folderCardsShowCountsAndCovers()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.state().scanning().scanLibrary();
        const QString cover = f.root + QStringLiteral("/Trips/1999/d.jpg");
        // The cover is put straight into the state under the folder's path relative to the source,
        // and it shows up on the card only through the rebuild() below.
        page.state().albums.folderCovers = {{QStringLiteral("Trips"), cover}};
        page.gallery().pressWorkspaceButton(QStringLiteral("dashboard"));
        // Turning the all-photos grid off is what brings up the folder cards. The field is set
        // directly, so rebuild() must follow to redraw the page.
        page.state().view.showAllPhotosGrid = false;
        page.state().rebuild();

        auto *landing = page.findChild<PhotoFoldersLanding *>();
        QVERIFY(landing->isVisibleTo(&page));
        QList<PhotoFolderCard *> cards = visible<PhotoFolderCard>(landing);
        // Only the top folders get cards: Family and Trips. The photo lying in the source's root
        // adds no card.
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->folder().name, QStringLiteral("Family"));
        // Counts take in subfolders: Family has c.jpg, 1970s/a.jpg and 1970s/Beach/b.jpg, which
        // makes 3, and Trips has e.jpg and 1999/d.jpg, which makes 2.
        QCOMPARE(PhotoFolderCard::countLine(cards[0]->folder()), QStringLiteral("3 images"));
        QCOMPARE(PhotoFolderCard::countLine(cards[1]->folder()), QStringLiteral("2 images"));
        QCOMPARE(cards[1]->picturePath(), cover);
        // A nested folder's line starts with its parent path, so Trips/1999 with 4 photos reads
        // "Trips  •  4 images", while a top folder shows the count alone.
        QCOMPARE(PhotoFolderCard::countLine({QStringLiteral("Trips/1999"), QStringLiteral("1999"), 4}),
                 QStringLiteral("Trips  •  4 images"));
        QCOMPARE(landing->findChild<QLabel *>(QStringLiteral("landingTitle"))->text(), QStringLiteral("FOLDERS"));
        QCOMPARE(landing->findChild<QLabel *>(QStringLiteral("landingCount"))->text(), QStringLiteral("2 folders"));

        page.resize(1280, 900);
        // Asking for the covers here puts them in the thumbnail work that settle() waits for, so
        // that they are ready for the screenshot.
        page.thumbnails().thumbnail(cover);
        page.thumbnails().thumbnail(f.root + QStringLiteral("/Family/1970s/a.jpg"));
        PageFixture::settle(page);
        saveScreenshot(&page, QStringLiteral("photos_folders_landing"), 1280, 900);

        // A card click opens the folder's photos in the landing's grid.
        cards = visible<PhotoFolderCard>(landing);
        // The cards were looked up again just above because settle() may have replaced the earlier
        // ones. Index 1 is Trips.
        QTest::mouseClick(cards[1], Qt::LeftButton);
        PageFixture::settle(page);
        QCOMPARE(page.state().view.currentFolder, QStringLiteral("Trips"));
        QVERIFY(page.state().view.showAllPhotosGrid);
        QCOMPARE(page.gallery().covers().title(), QStringLiteral("TRIPS"));
        // Both Trips photos are listed, including the one in the 1999 subfolder, in agreement with
        // the count on the card.
        QCOMPARE(page.gallery().covers().landingPhotos().size(), 2);
    }

    void breadcrumbsAndTreeInThePhotosWorkspace()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.state().scanning().scanLibrary();
        page.state().view.showAllPhotosGrid = false;
        // Every branch is opened so that nested nodes are visible and can be collected below.
        page.gallery().folders().expandAll();
        PageFixture::settle(page);
        auto *tree = page.findChild<PhotoFolderTreeView *>(QStringLiteral("photosFolderTree"));
        QVERIFY(tree);
        QStringList nodes;
        for (QWidget *node : visible<QWidget>(tree))
            if (node->objectName() == QLatin1String("folderNode"))
                nodes.append(node->property("folderPath").toString());
        // A parent comes before its children and siblings are in name order. The source itself is
        // not a node, so root.jpg leaves no trace here.
        QCOMPARE(nodes, (QStringList{"Family", "Family/1970s", "Family/1970s/Beach", "Trips", "Trips/1999"}));
        saveScreenshot(&page, QStringLiteral("photos_folder_tree"), 1280, 900);

        // A refresh that leaves the tree as it is keeps its cards; a change draws them anew.
        QPointer<QWidget> firstCard;
        for (QWidget *node : visible<QWidget>(tree))
            if (!firstCard && node->objectName() == QLatin1String("folderNode"))
                firstCard = node;
        // Nothing about the folders changes here; the filtered list is dropped and the page
        // rebuilt only to provoke a refresh.
        page.state().clearFilteredPhotos();
        page.state().rebuild();
        PageFixture::settle(page);
        QVERIFY(firstCard && firstCard->isVisibleTo(&page));
        page.gallery().folders().collapseAll();
        PageFixture::settle(page);
        // Collapsing may either delete the first card or hide it, and the QPointer reads null in
        // the first case, so both outcomes pass.
        QVERIFY(!firstCard || !firstCard->isVisibleTo(&page));
        page.gallery().folders().expandAll();
        PageFixture::settle(page);

        page.gallery().folders().navigateTo(QStringLiteral("Family/1970s"));
        PageFixture::settle(page);
        auto *crumbs = page.findChild<PhotoBreadcrumbBar *>(QStringLiteral("photosBreadcrumbs"));
        QVERIFY(crumbs);
        QVERIFY(crumbs->isVisibleTo(&page));
        QStringList texts;
        for (QPushButton *button : visible<QPushButton>(crumbs))
            texts.append(button->text());
        // The trail is the source name followed by one button for each path segment, so
        // Family/1970s gives three buttons.
        QCOMPARE(texts, (QStringList{"Pictures", "Family", "1970s"}));
        page.thumbnails().thumbnail(f.root + QStringLiteral("/Family/1970s/a.jpg"));
        PageFixture::settle(page);
        saveScreenshot(&page, QStringLiteral("photos_breadcrumbs"), 1280, 720);

        // "Pictures" goes back to the top.
        for (QPushButton *button : visible<QPushButton>(crumbs))
            if (button->text() == QLatin1String("Pictures"))
                button->click();
        // An empty currentFolder stands for the top of the library.
        QVERIFY(page.state().view.currentFolder.isEmpty());
    }

    void albumChooserAndNameDialog()
    {
        // The host is declared before the dialogs, so they are destroyed first and detach from it.
        // The other order would have the host delete children that live on the stack.
        QWidget host;
        PhotoAlbumChooser chooser({{QStringLiteral("album_1"), QStringLiteral("Marnie Softball"), 12},
                                   {QStringLiteral("album_2"), QStringLiteral("Album"), 1}},
                                  &host);
        QStringList rows;
        for (QPushButton *button : chooser.findChildren<QPushButton *>(QStringLiteral("albumChoice")))
            rows.append(button->property("choice").toString());
        // The album rows keep the order they were given in, and a last row with the id __new__
        // offers a new album.
        QCOMPARE(rows, (QStringList{"album_1", "album_2", "__new__"}));
        saveScreenshot(&chooser, QStringLiteral("photos_album_chooser"), 420, 300);
        chooser.findChildren<QPushButton *>(QStringLiteral("albumChoice")).last()->click();
        // choice() holds the id of the clicked row, so a caller has to tell __new__ apart from
        // real album ids.
        QCOMPARE(chooser.choice(), std::optional<QString>(QStringLiteral("__new__")));

        PhotoAlbumNameDialog dialog(QStringLiteral("Create Album"), QString(), &host);
        dialog.field()->setText(QStringLiteral("   "));
        dialog.save(); // a blank name keeps the dialog open
        // result() is also Rejected for a dialog that was never finished, so this shows that
        // save() did not accept three spaces as a name.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.field()->setText(QStringLiteral("  Summer "));
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The name is trimmed on the way out: "  Summer " comes back as "Summer".
        QCOMPARE(dialog.name(), QStringLiteral("Summer"));
    }

    void coverChooserMarksTheCurrentCover()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.state().scanning().scanLibrary();
        // The folder is passed as path, name and photo count. All 3 photos under Family qualify,
        // those in 1970s and Beach included.
        const QList<CofraPhoto> candidates = page.gallery().covers().coverCandidates(
            {QStringLiteral("Family"), QStringLiteral("Family"), 3});
        QCOMPARE(candidates.size(), 3);
        for (const CofraPhoto &photo : candidates)
            page.thumbnails().thumbnail(photo.filePath);
        // The thumbnails are finished and delivered before the chooser is built, so it can draw
        // its pictures at once for the screenshot.
        page.thumbnails().waitForDone();
        QApplication::processEvents();
        // The third argument is the path of the current cover, here the second candidate. A
        // different one is chosen below, so the result cannot be a leftover of the starting value.
        PhotoCoverChooser chooser(QStringLiteral("Family"), candidates, candidates[1].filePath, page.thumbnails(),
                                  &page);
        QCOMPARE(chooser.size(), QSize(980, 720));
        QCOMPARE(chooser.findChild<QLabel *>(QStringLiteral("coverChooserLine"))->text(),
                 QStringLiteral("Family • 3 photos"));
        saveScreenshot(&chooser, QStringLiteral("photos_cover_chooser"), 980, 720);
        // choose() takes an index into the candidate list, so 2 must give back the third photo.
        chooser.choose(2);
        QCOMPARE(chooser.chosen()->filePath, candidates[2].filePath);
    }

    void albumsWorkspaceListsAndOpensAlbums()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.state().scanning().scanLibrary();
        const QList<CofraPhoto> &photos = page.state().library.indexedPhotos;
        // album_2 goes in first on purpose of the order check below: the cards must not simply
        // follow the order of insertion.
        page.state().albums.albums.insert(QStringLiteral("album_2"),
                                          PhotoAlbum{QStringLiteral("Summer"),
                                                     photos[3].filePath,
                                                     {photos[3].filePath, photos[4].filePath}});
        page.state().albums.albums.insert(QStringLiteral("album_1"), PhotoAlbum{QStringLiteral("empty one"), {}, {}});
        // The same albums are stored as JSON in the settings, so the page finds them whether it
        // uses its memory or reads them back.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_virtual_albums"),
                                              PhotoAlbums::toJson(page.state().albums.albums));
        page.gallery().pressWorkspaceButton(QStringLiteral("albums"));
        for (const CofraPhoto &photo : photos)
            page.thumbnails().thumbnail(photo.filePath);
        PageFixture::settle(page);
        auto *workspace = page.findChild<PhotoAlbumsWorkspace *>();
        QVERIFY(workspace->isVisibleTo(&page));
        QList<PhotoAlbumCard *> cards = visible<PhotoAlbumCard>(workspace);
        QCOMPARE(cards.size(), 2);
        // "empty one" comes first. That fits an order by id or a case-blind order by name, but not
        // a case-sensitive one, where the capital S of "Summer" would win. An album without photos
        // still gets a card.
        QCOMPARE(cards[0]->card().name, QStringLiteral("empty one"));
        saveScreenshot(&page, QStringLiteral("photos_albums"), 1280, 800);

        cards = visible<PhotoAlbumCard>(workspace);
        // Index 1 is "Summer", stored as album_2, which is why that id is expected as the open
        // album.
        QTest::mouseClick(cards[1], Qt::LeftButton);
        PageFixture::settle(page);
        QCOMPARE(page.state().albums.openAlbumId, std::optional<QString>(QStringLiteral("album_2")));
        QCOMPARE(workspace->findChild<QLabel *>(QStringLiteral("albumName"))->text(), QStringLiteral("Summer"));
        saveScreenshot(&page, QStringLiteral("photos_open_album"), 1280, 800);
        workspace->findChild<QToolButton *>(QStringLiteral("albumBack"))->click();
        // The back button returns to the album list by clearing openAlbumId; an empty optional
        // means that no album is open.
        QVERIFY(!page.state().albums.openAlbumId);

        page.gallery().pressWorkspaceButton(QStringLiteral("favorites"));
        // No photo was marked as a favorite, so the count is zero, and zero takes the plural.
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("favoritesCount"))->text(), QStringLiteral("0 photos"));
    }

    // The face scan and the people screen are routes over the page; when one closes the
    // page reads its catalog map again.
    void handoffsPushRoutesOverThePage()
    {
        PageFixture f;
        f.addPictures();
        RouteStack stack;
        // Created with new and handed to the stack as its home; the test never deletes it. The
        // fixture is declared before the stack and so outlives both.
        auto *page = new PhotosPage(f.services());
        stack.setHome(page);
        page->state().scanning().scanLibrary();
        page->gallery().actions().openWholeLibraryFaceScan();
        // depth() counts the routes above the home page, so it is 1 with one screen open and 0
        // once it has closed.
        QCOMPARE(stack.depth(), 1);
        QVERIFY(qobject_cast<WholeLibraryFaceScanScreen *>(stack.top()));
        const QString path = page->state().library.indexedPhotos.first().filePath;
        PhotoCatalogMetadata record(path);
        record.people = {QStringLiteral("Ann")};
        // Written straight to the database while the scan screen covers the page. The page has not
        // been told, so it can know of Ann only by reading the catalog again when the route is
        // popped.
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        QVERIFY(stack.pop());
        QCOMPARE(page->state().catalog.catalogByPath.constFind(path)->people, QStringList{"Ann"});

        // A double click on a tile opens the single-photo screen at that photo.
        const QList<CofraPhoto> &photos = page->state().library.indexedPhotos;
        page->gallery().actions().openPhoto(photos[2], photos);
        QCOMPARE(stack.depth(), 1);
        auto *detail = qobject_cast<PhotoDetailScreen *>(stack.top());
        QVERIFY(detail);
        // The screen gets the whole list and finds its starting index from the photo passed with
        // it.
        QCOMPARE(detail->state()->index(), 2);
        QVERIFY(stack.pop());

        page->gallery().handoffs().openPeople();
        QCOMPARE(stack.depth(), 1);
        QVERIFY(qobject_cast<KnownPeopleScreen *>(stack.top()));
        QVERIFY(stack.pop());
        // Popped screens are really deleted here, before the next route is opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The tools menu's "Photo Analysis Settings" opens the settings screen.
        QStringList notices;
        // The handler keeps a reference to the local notices list, so it has to be taken off again
        // before this test returns.
        page_messages::setHandler([&](QWidget *, const QString &text, int) { notices.append(text); });
        for (QAction *action : page->toolsMenu()->actions())
            if (action->data().toString() == QLatin1String("analysis_settings"))
                action->trigger();
        // The action was found by its data string and not by its label, so rewording the menu does
        // not break the lookup.
        QCOMPARE(stack.depth(), 1);
        QVERIFY(qobject_cast<PhotoAnalysisSettingsScreen *>(stack.top()));
        QVERIFY(stack.pop());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page_messages::setHandler({});
        // Filters for the notice an unavailable menu entry would give; on failure the collected
        // notices are printed.
        QVERIFY2(notices.filter(QStringLiteral("not built yet")).isEmpty(), qPrintable(notices.join(u'|')));

        // The batch editor opens on the selected photos; leaving it by the back navigation
        // applies nothing and keeps the selection, an applied edit clears it.
        for (int i : {0, 1})
            page->state().selection.selectedPhotoPaths.insert(photos[i].filePath);
        page->gallery().actions().openBatchEditor();
        QCOMPARE(stack.depth(), 1);
        auto *editor = qobject_cast<BatchEditScreen *>(stack.top());
        QVERIFY(editor);
        QCOMPARE(editor->state().photos().size(), 2);
        // Popping without a finished signal is the back navigation, so both selected paths must
        // still be there afterwards.
        QVERIFY(stack.pop());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(page->state().selection.selectedPhotoPaths.size(), 2);

        page->gallery().actions().openBatchEditor();
        editor = qobject_cast<BatchEditScreen *>(stack.top());
        QVERIFY(editor);
        // The signal is sent by hand with true, as after an applied edit. No edit is run; only the
        // page's reaction is under test.
        emit editor->state().finished(true);
        QCOMPARE(stack.depth(), 0);
        // The route closes at once, but the selection may be cleared later, so this polls for up
        // to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(page->state().selection.selectedPhotoPaths.isEmpty(), 20000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The people workspace embeds the People screen; entering it again reads the people again.
    void peopleWorkspaceEmbedsThePeopleScreen()
    {
        PageFixture f;
        f.addPictures();
        PhotosPage page(f.services());
        page.resize(1280, 800);
        // This page is really shown, unlike those in the tests above that only ask isVisibleTo().
        page.show();
        page.state().scanning().scanLibrary();
        PageFixture::settle(page);
        page.gallery().pressWorkspaceButton(QStringLiteral("people"));
        PageFixture::settle(page);
        // A QPointer turns null when its widget is deleted, which is how the test sees below that
        // the screen was replaced.
        QPointer<KnownPeopleScreen> people = page.findChild<KnownPeopleScreen *>(
            QStringLiteral("photosPeopleWorkspace"));
        QVERIFY(people);
        QVERIFY(people->isVisibleTo(&page));
        // The people are not necessarily loaded when the screen appears, so the test waits for
        // loading to end before the screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(!people->state().loading(), 20000);
        saveScreenshot(&page, QStringLiteral("photos_people_workspace"), 1280, 800);

        page.gallery().pressWorkspaceButton(QStringLiteral("photos"));
        page.gallery().pressWorkspaceButton(QStringLiteral("people"));
        PageFixture::settle(page);
        // Leaving and entering again does not reuse the old screen: it is gone after settle(), and
        // a new one with the same object name stands in its place.
        QVERIFY(!people);
        QVERIFY(page.findChild<KnownPeopleScreen *>(QStringLiteral("photosPeopleWorkspace")));
    }

    // The large-batch question answers true only for its action button.
    void largeBatchQuestionAnswersOnlyContinue()
    {
        QWidget page;
        page.resize(900, 600);
        page.show();
        PhotoHandoffRoutes routes(&page);
        QList<bool> answers;
        for (bool proceed : {true, false}) {
            routes.confirmLargeBatch(QStringLiteral("Continue with 150 photos?"),
                                     [&](bool yes) { answers.append(yes); });
            // The dialog is looked up right after the call, so the question must not block; the
            // answer arrives later through the callback.
            auto *dialog = page.findChild<QDialog *>(QStringLiteral("largeBatchDialog"));
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Confirm large batch action"));
            if (proceed)
                dialog->findChild<QPushButton *>(QStringLiteral("largeBatchContinue"))->click();
            else
                dialog->reject();
            // Deletes the answered dialog, so that the second round's findChild() cannot return
            // the first one, which has the same name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // With no page to put a dialog on, the callback gets false straight away, which is the
        // third answer in the list below.
        PhotoHandoffRoutes(nullptr).confirmLargeBatch(QStringLiteral("?"), [&](bool yes) { answers.append(yes); });
        QCOMPARE(answers, (QList<bool>{true, false, false}));
    }

    void messageBarActionRunsOnce()
    {
        QWidget window;
        // The window is the bar's parent and deletes it.
        auto *bar = new QuenmoorMessageBar(&window);
        window.resize(800, 500);
        int cancels = 0;
        bar->showActionMessage(QStringLiteral("Select photos, then choose Add to Album and pick this album."),
                               QStringLiteral("Cancel"), [&] { ++cancels; });
        QVERIFY(bar->isLasting());
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Cancel"));
        bar->actionButton()->click();
        // The first click has already used up the action and hidden the bar, so a second click, as
        // from a quick double click, must not run it again.
        bar->actionButton()->click();
        QCOMPARE(cancels, 1);
        QVERIFY(!bar->isShowing());
    }
};

// QTEST_MAIN sets up a QApplication, which widgets need.
QTEST_MAIN(TestPhotoOrganizerViews)
#include "tst_photo_organizer_views.moc"
