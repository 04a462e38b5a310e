#include "database/face_scan_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "people_fixtures.h"
#include "screens/common/page_messages.h"
#include "screens/people/known_people_screen.h"
#include "screens/people/people_widgets.h"
#include "screens/people/person_gallery_page.h"
#include "screens/people/person_photo_viewer.h"
#include "screens/people/unidentified_faces_screen.h"
#include "screens/photo_detail/person_identity_dialog.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "theme/route_stack.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace people_fixtures;

// Qt Test runs each private slot as a case, with init() before it and cleanup() after it, so no
// case sees the data of another. The private part holds the helpers, which Qt Test does not run.
class TestPeoplePages : public QObject {
    Q_OBJECT

private:
    // Recreated for each case and released last in cleanup(). picture() takes its paths from it,
    // so the helpers may only run between those two points.
    std::unique_ptr<TestHome> m_home;
    // Holds the delayed callbacks of the people pages until runAll(), which lets a case decide
    // when they fire instead of waiting for real time.
    ManualDelays m_delays;
    QStringList m_messages;

    // Collects the labels that would be seen if the widget were shown. isVisibleTo() asks relative
    // to the given widget, so this works on a screen that was never shown, where isVisible() would
    // be false for every label.
    static QStringList texts(QWidget &widget)
    {
        QStringList list;
        for (QLabel *label : widget.findChildren<QLabel *>())
            if (label->isVisibleTo(&widget))
                list.append(label->text());
        return list;
    }

    // A drawn face crop or photo, so that the pages show pictures.
    QString picture(const QString &name, QColor skin, QSize size = {256, 256})
    {
        // The background shade depends on the file name, with a darkening factor from 100 to 159,
        // so that different pictures can be told apart in the screenshots.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x6B7F8F).darker(100 + (qHash(name) % 60)));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The face is drawn in a 256 by 256 square that is scaled to the shorter side and centred.
        // For a 640 by 480 photo the scale is 1.875, the square becomes 480 wide, and the drawing
        // moves 80 pixels right and 0 down.
        const double s = std::min(size.width(), size.height()) / 256.0;
        painter.translate((size.width() - 256 * s) / 2, (size.height() - 256 * s) / 2);
        painter.scale(s, s);
        painter.setBrush(skin);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(58, 40, 140, 176));
        painter.setBrush(QColor(0x222222));
        painter.drawEllipse(QRect(95, 105, 18, 12));
        painter.drawEllipse(QRect(143, 105, 18, 12));
        painter.drawRoundedRect(QRect(104, 165, 48, 8), 4, 4);
        // The painter is ended by hand because it would otherwise stay active on the image until
        // the function returns, after the save.
        painter.end();
        const QString path = m_home->path(name);
        // QImage::save() does not create folders, so "thumbs" or "Library" must exist first.
        QDir().mkpath(QFileInfo(path).path());
        image.save(path);
        return path;
    }

    // Stores one detected face with a drawn crop. An empty name leaves the face waiting for
    // identification; any other name confirms it under that name.
    DetectedFaceRecord namedFace(const QString &photo, int index, const QString &name, QColor skin,
                                 double similarity = 1)
    {
        DetectedFaceRecord f = face(photo, index, similarity);
        // The crop is named after the photo's base name and the face index, for example
        // "thumbs/garden_1.png". Photos with the same base name would share crops, so the sample
        // photos need distinct names.
        f.thumbnailPath = picture(QStringLiteral("thumbs/%1_%2.png").arg(QFileInfo(photo).baseName()).arg(index), skin);
        return name.isEmpty() ? storeOne(f) : confirmed(f, name);
    }

    // Writes a real picture and describes it as a library photo. The folder only fills
    // relativeFolder; the file itself always lies directly under Library.
    CofraPhoto photoFile(const QString &name, const QString &folder = {})
    {
        CofraPhoto p;
        p.filePath = picture(QStringLiteral("Library/") + name, QColor(0xE0B89A), {640, 480});
        p.fileName = name;
        p.extension = QStringLiteral(".jpg");
        p.relativeFolder = folder;
        return p;
    }

    // Hand-offs that need no user. The identity question is answered at once with the recognition
    // suggestion, or with "Cy" when there is none, while applyToFace stays the installed one, so
    // choices are still written for real.
    PeopleHandoffs handoffs()
    {
        PeopleHandoffs h;
        h.askIdentity = [](QWidget *, const PeopleHandoffs::IdentityRequest &request, PeopleHandoffs::Chosen chosen) {
            chosen(PersonIdentityChoice{request.recognitionSuggestion.isEmpty() ? QStringLiteral("Cy")
                                                                                : request.recognitionSuggestion,
                                        std::nullopt, QStringLiteral("Cy")});
        };
        h.applyToFace = PeopleHandoffs::installed().applyToFace;
        h.openPhotoDetail = [this](QWidget *, const CofraPhoto &photo, std::function<void()>) {
            m_messages.append(QStringLiteral("open ") + photo.fileName);
        };
        return h;
    }

    // A small library: Ann on three photos (one face missing its crop), Ben, Anna and anna.
    QList<CofraPhoto> library()
    {
        const QList<CofraPhoto> photos{photoFile("beach 1953.jpg", "Trips/1953"), photoFile("garden.jpg"),
                                       photoFile("wedding.jpg"), photoFile("picnic.jpg")};
        PhotoIndexStore store(db());
        // The source is added while the arguments are evaluated, and its result ties the four
        // photos to that source.
        store.replaceIndexedPhotosForSource(photos, store.addPhotoSource(QStringLiteral("Library"),
                                                                         m_home->path(QStringLiteral("Library")),
                                                                         QStringLiteral("folder")));
        namedFace(photos[0].filePath, 0, QStringLiteral("Ann"), QColor(0xE8C4A0));
        namedFace(photos[0].filePath, 1, QStringLiteral("Ben"), QColor(0xB98560));
        namedFace(photos[1].filePath, 0, QStringLiteral("Ann"), QColor(0xE8C4A0));
        namedFace(photos[2].filePath, 0, QStringLiteral("Ann"), QColor(0xE8C4A0));
        namedFace(photos[2].filePath, 1, QStringLiteral("Anna"), QColor(0xD9A88A));
        namedFace(photos[3].filePath, 0, QStringLiteral("anna"), QColor(0xC69074));
        // Two faces stay unnamed, one on the picnic photo and one on the garden photo. The cases
        // rely on this count of two, and on the garden photo being the only one of Ann's with an
        // unnamed face.
        namedFace(photos[3].filePath, 1, QString(), QColor(0xC69074), 0.9);
        namedFace(photos[1].filePath, 1, QString(), QColor(0xC69074), 0.7);
        // Only the first two photos get a record: both have a date and just the first has a
        // location. The gallery figures "2 dated" and "1 locations" follow from this.
        PhotoCatalogMetadata record(photos[0].filePath);
        record.people = {QStringLiteral("Ann"), QStringLiteral("Ben")};
        record.approximateDate = QStringLiteral("1953-07-14");
        record.dateStatus = QStringLiteral("confirmed");
        record.location = QStringLiteral("Brighton, England");
        record.tags = {QStringLiteral("beach")};
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(record);
        PhotoCatalogMetadata garden(photos[1].filePath);
        garden.people = {QStringLiteral("Ann")};
        garden.approximateDate = QStringLiteral("1960s");
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(garden);
        FamilyPerson ben;
        ben.firstName = QStringLiteral("Benjamin");
        ben.lastName = QStringLiteral("Hale");
        ben.birthDate = QStringLiteral("1921");
        // Links the name "Ben" to the tree person, which is why the people screen shows "Benjamin
        // Hale" for him.
        PhotoPersonNameStore(db()).setPhotoPersonAlias(QStringLiteral("Ben"),
                                                       FamilyTreeStore(db()).insertFamilyPerson(ben));
        return photos;
    }

    // Operations that finish immediately, so that no case waits for a scan or cleanup. The trash
    // operation reports 0 and leaves the files alone.
    KnownPeopleScreen::Operations operations()
    {
        KnownPeopleScreen::Operations ops;
        ops.onScanLibraryForFaces = [](std::function<void()> done) { done(); };
        ops.onPeopleCleanup = [](std::function<void()> done) { done(); };
        ops.onFaceRecognitionHealth = [] {};
        ops.onMovePhotosToTrash = [](const QList<CofraPhoto> &, std::function<void(int)> done) { done(0); };
        return ops;
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
        peopleDelayForTesting() = m_delays.delay();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void cleanup()
    {
        // Runs what is still queued while the home exists. The screens of the case are local
        // variables and already destroyed here, so queued callbacks must cope with that.
        m_delays.runAll();
        peopleDelayForTesting() = {};
        people_widgets::setDialogRunnerForTesting({});
        page_messages::setHandler({});
        m_home.reset();
    }

    void peopleScreenShowsCardsAndFigures()
    {
        library();
        KnownPeopleScreen screen(operations(), false, handoffs());
        settleAll();
        // Ann, Ben, Anna and anna give four cards: names that differ only in case count as
        // separate people.
        QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("personCard")).size(), 4);
        const QStringList shown = texts(screen);
        QVERIFY(shown.contains(QStringLiteral("Benjamin Hale")));
        QVERIFY(shown.contains(QStringLiteral("Family Tree linked")));
        QVERIFY(shown.contains(QStringLiteral("3 photos • 3 confirmed faces")));
        QVERIFY(shown.contains(QStringLiteral("Faces to Identify")));
        QVERIFY(shown.contains(QStringLiteral("Review Faces →")));
        const QString shot = saveScreenshot(&screen, QStringLiteral("people_screen"), 1280, 800);
        QVERIFY(QFileInfo::exists(shot));
    }

    void emptyPeopleScreenOffersTheReview()
    {
        storeOne(face(QStringLiteral("/lib/1.jpg"), 0));
        KnownPeopleScreen screen(operations(), true, handoffs());
        settleAll();
        QVERIFY(texts(screen).contains(QStringLiteral("1 detected face are waiting to be identified.")));
        auto *review = screen.findChild<QPushButton *>(QStringLiteral("reviewUnidentified"));
        QVERIFY(review && review->isVisibleTo(&screen));
        QCOMPARE(review->text(), QStringLiteral("Review Unidentified (1)"));
    }

    void viewerListsTheFacesAndTheRecord()
    {
        const QList<CofraPhoto> photos = library();
        KnownPeopleScreen screen(operations(), false, handoffs());
        settleAll();
        // The start index 9 lies beyond Ann's three photos and must be limited to the last one,
        // index 2.
        PersonPhotoViewer viewer(&screen, QStringLiteral("Ann"), screen.state().photosForPerson(QStringLiteral("Ann")),
                                 9);
        settleAll();
        QCOMPARE(viewer.index(), 2);
        viewer.previousPhoto();
        viewer.previousPhoto();
        settleAll();
        QCOMPARE(viewer.index(), 0);
        // At the first photo the left key must neither wrap round nor go below 0.
        QTest::keyClick(&viewer, Qt::Key_Left);
        QCOMPARE(viewer.index(), 0);
        const QStringList shown = texts(viewer);
        QVERIFY(shown.contains(QStringLiteral("1 of 3")));
        QVERIFY(shown.contains(QStringLiteral("Brighton, England")));
        QVERIFY(shown.contains(QStringLiteral("Faces in this Photo"))
                || shown.contains(QStringLiteral("FACES IN THIS PHOTO")));
        saveScreenshot(&viewer, QStringLiteral("people_viewer"), 1200, 850);
        // Moves to index 1, the garden photo, whose second face has no name.
        QTest::keyClick(&viewer, Qt::Key_Right);
        settleAll();
        QVERIFY(texts(viewer).contains(QStringLiteral("1 unidentified face also detected in this photo.")));
    }

    void galleryShowsPillsAndFilters()
    {
        library();
        KnownPeopleScreen screen(operations(), false, handoffs());
        settleAll();
        screen.state().loadMatchCountsForPerson(QStringLiteral("Ann"));
        m_delays.runAll();
        PersonGalleryPage gallery(&screen, QStringLiteral("Ann"), screen.state().facesFor(QStringLiteral("Ann")));
        settleAll();
        const QStringList shown = texts(gallery);
        for (const QString &expected :
             {QStringLiteral("3 photos"), QStringLiteral("3 confirmed faces"), QStringLiteral("2 dated"),
              QStringLiteral("1 locations"), QStringLiteral("1 likely"), QStringLiteral("3 shown"),
              QStringLiteral("Jul 14, 1953"), QStringLiteral("Add location")})
            QVERIFY2(shown.contains(expected), qPrintable(expected));
        gallery.state().clickCard(0, false, false);
        gallery.state().clickCard(1, false, true);
        settleAll();
        saveScreenshot(&gallery, QStringLiteral("people_gallery"), 1280, 860);
        QStringList trash;
        for (QPushButton *button : gallery.findChildren<QPushButton *>(QStringLiteral("moveToTrash")))
            if (button->isVisibleTo(&gallery))
                trash.append(button->text());
        // Comparing the whole list proves both that two photos are selected and that exactly one
        // such button is visible.
        QCOMPARE(trash, QStringList{"Move to Trash (2)"});
    }

    // Without recognition vectors nothing can be suggested: the tab opens on "All faces".
    void identifyFacesWithoutSuggestionsOpensOnAllFaces()
    {
        library();
        UnidentifiedFacesScreen screen(handoffs());
        m_delays.runAll();
        QVERIFY(screen.facesBody());
        auto *view = screen.findChild<QComboBox *>(QStringLiteral("viewFilter"));
        QVERIFY(view);
        QCOMPARE(view->currentText(), QStringLiteral("All faces"));
        saveScreenshot(&screen, QStringLiteral("identify_faces_no_suggestions"), 1280, 760);
    }

    void identifyFacesShowsSuggestionsAndNeverIdentifiable()
    {
        library();
        // Recognition vectors: Ann's confirmed faces near (1, 0), one waiting face near her.
        for (const DetectedFaceRecord &f : FaceStore(db()).getConfirmedFaces())
            FaceScanStore(db()).saveSFaceEmbedding(f.personName == QLatin1String("Ann") ? QStringLiteral("[1,0.05]")
                                                                                        : QStringLiteral("[0,1]"),
                                                   *f.id);
        const QList<DetectedFaceRecord> waiting = FaceStore(db()).getUnconfirmedFaces();
        // By cosine, [0.95,0.1] is about 0.998 from [1,0.05] but only about 0.10 from [0,1], so
        // Ann is the clear match. The other waiting face gets no vector.
        FaceScanStore(db()).saveSFaceEmbedding(QStringLiteral("[0.95,0.1]"), *waiting.first().id);
        UnidentifiedFacesScreen screen(handoffs());
        m_delays.runAll();
        QVERIFY(screen.facesBody());
        QVERIFY(texts(screen).contains(QStringLiteral("Likely match: Ann")));
        saveScreenshot(&screen, QStringLiteral("identify_faces"), 1280, 760);
        // The wide panel: one row from 1580 pixels on.
        screen.resize(1700, 760);
        settleAll();
        saveScreenshot(&screen, QStringLiteral("identify_faces_wide"), 1700, 760);

        // Sets aside the face without a vector; with two waiting faces, first and last are
        // different ones.
        screen.facesBody()->state().markUnknown(waiting.last());
        settleAll();
        screen.showTab(1);
        settleAll();
        QVERIFY(screen.unknownBody());
        QVERIFY(texts(screen).contains(QStringLiteral("Never Identifiable")));
        saveScreenshot(&screen, QStringLiteral("never_identifiable"), 1280, 700);
        // Restoring the only face set aside must empty this tab and bring the first tab back to
        // two faces.
        screen.unknownBody()->state().restore(screen.unknownBody()->state().unknownFaces().first());
        settleAll();
        QVERIFY(texts(screen).contains(QStringLiteral("No Never Identifiable faces.")));
        screen.showTab(0);
        m_delays.runAll();
        QCOMPARE(screen.facesBody()->state().faces().size(), 2); // the restored face is back
    }

    // The application's own hand-offs: the shared identity picker names a face, the choice
    // is written for that face, and photos open in the single-photo screen over the page.
    void installedHandoffsUseTheSharedScreens()
    {
        const QList<CofraPhoto> photos = library();
        const PeopleHandoffs installed = PeopleHandoffs::installed();
        RouteStack stack;
        auto *home = new QWidget;
        stack.setHome(home);
        stack.resize(1200, 800);

        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // choice. Assigning an empty choice still fills the outer one, so the two checks below can
        // tell "no answer yet" from "answered with nothing".
        std::optional<std::optional<PersonIdentityChoice>> answer;
        installed.askIdentity(home,
                              PeopleHandoffs::IdentityRequest{{QStringLiteral("Ann")}, std::nullopt, {}, false, {}},
                              [&](std::optional<PersonIdentityChoice> choice) { answer = choice; });
        PersonIdentityDialog *dialog = nullptr;
        // The search is repeated while events are processed, for up to 20 seconds, since the
        // dialog need not exist when askIdentity returns.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = stack.findChild<PersonIdentityDialog *>()), 20000);
        dialog->nameField()->setText(QStringLiteral("Benj"));
        QVERIFY(dialog->activateRow(QStringLiteral("Benjamin Hale")));
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
        QVERIFY(answer->has_value());
        const PersonIdentityChoice choice = **answer;
        QCOMPARE(choice.name, QStringLiteral("Benjamin Hale"));
        QVERIFY(choice.familyPersonId);

        const DetectedFaceRecord waiting = FaceStore(db()).getUnconfirmedFaces().first();
        // Writing the choice must do two things: add the name to the people in the photo's record
        // and take the face off the waiting list.
        installed.applyToFace(waiting, choice);
        QVERIFY(PhotoMetadataStore(db()).getPhotoCatalogMetadata(waiting.photoFilePath).people.contains(choice.name));
        QVERIFY(!FaceStore(db()).getUnconfirmedFaces().contains(waiting));

        bool closed = false;
        installed.openPhotoDetail(home, photos[1], [&] { closed = true; });
        // The depth counts only pages above the home widget, so one open photo gives 1.
        QCOMPARE(stack.depth(), 1);
        auto *detail = qobject_cast<PhotoDetailScreen *>(stack.top());
        QVERIFY(detail);
        QCOMPARE(detail->state()->photo().filePath, photos[1].filePath);
        QVERIFY(stack.pop());
        QVERIFY(closed);
        // Deletes objects queued with deleteLater() now, while the stack and the temporary home
        // still exist, rather than in a later case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestPeoplePages)
#include "tst_people_pages.moc"
