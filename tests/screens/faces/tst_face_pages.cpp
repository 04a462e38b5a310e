/*
 * Drives the scan and review screens as widgets, with FaceFakes in place of real analysis and the
 * stores behind DatabaseHelper for the data. Buttons are clicked and dialogs answered in code,
 * then titles, label texts, button states and stored faces are compared, and some stages are saved
 * as screenshots. Work that ends later is awaited with the QTRY macros, which keep the event loop
 * running. Init gives each test a new TestHome and new fakes, so settings and semaphore permits do
 * not carry over.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "face_fakes.h"
#include "screens/faces/face_name_dialog.h"
#include "screens/faces/face_review_screen.h"
#include "screens/faces/whole_library_face_scan_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class TestFacePages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    FaceFakes m_fakes;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Collects the texts of labels at any depth, leaving out those hidden within the widget.
    // isVisibleTo answers as if the widget itself were shown, so this also works on a screen that
    // was never opened; isVisible would be false for all its labels.
    static QStringList texts(QWidget &widget)
    {
        QStringList list;
        for (QLabel *label : widget.findChildren<QLabel *>())
            if (label->isVisibleTo(&widget))
                list.append(label->text());
        return list;
    }

    // A small drawn face crop, so that the review shows pictures.
    QString crop(const QString &name, QColor skin)
    {
        QImage image(256, 256, QImage::Format_RGB32);
        // This QColor constructor ignores the alpha bits, so a value without them is still opaque.
        image.fill(QColor(0x2B3A4A));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(skin);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(58, 40, 140, 176));
        painter.setBrush(QColor(0x222222));
        painter.drawEllipse(QRect(95, 105, 18, 12));
        painter.drawEllipse(QRect(143, 105, 18, 12));
        painter.drawRoundedRect(QRect(104, 165, 48, 8), 4, 4);
        const QString path = m_home->path(name);
        image.save(path);
        return path;
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fakes = FaceFakes();
    }
    // Releasing the home here ends the old one before init builds the next. The assignment in init
    // alone would construct the new home first and destroy the old one after it.
    void cleanup() { m_home.reset(); }

    // Follows one run through start, pause, stop request and review. The 20 photos with even
    // numbers have three faces each. The pause after 13 photos falls behind photo 12, so the
    // photos with faces are 0, 2, 4, 6, 8, 10 and 12, which gives the 21 faces expected at the
    // end.
    void scanScreenMidRun()
    {
        QList<CofraPhoto> photos;
        for (int i = 0; i < 40; ++i) {
            CofraPhoto photo;
            photo.filePath = QStringLiteral("/photos/Family reunion %1.jpg").arg(i);
            photo.fileName = QStringLiteral("Family reunion %1.jpg").arg(i);
            photo.modifiedMilliseconds = 5;
            photos.append(photo);
            if (i % 2 == 0)
                m_fakes.faceCount.insert(photo.filePath, 3);
        }
        // One photo marked beforehand makes the library partly scanned, so the screen offers to
        // resume before anything has run here, and counts one photo to rescan.
        FaceScanStore(db()).markPhotoFaceScanned(0, photos[39]);
        // Must be set before steps() is called below, since that call copies the fields.
        m_fakes.pauseAfter = 13;
        WholeLibraryFaceScanScreen screen(photos, m_fakes.steps());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loading(), 20000);
        QVERIFY(screen.startButton()->isVisible() || screen.startButton()->isVisibleTo(&screen));
        QCOMPARE(screen.startButton()->text(), QStringLiteral("Resume Scan"));
        QCOMPARE(screen.rescanButton()->text(), QStringLiteral("Rescan 1 Photos With No Faces"));
        screen.startButton()->click();
        // Blocks this thread without running its event loop, until the scan has reported photo 13
        // and waits. The scan therefore has to run on another thread. The next check does run the
        // event loop, so that the progress can reach the state.
        QVERIFY(m_fakes.paused->tryAcquire(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(screen.state().processedThisRun(), 13, 20000);
        // The scan is held between two photos here, so the wording and buttons of the stopping
        // stage can be checked and pictured without a race.
        screen.stopButton()->click();
        QVERIFY(!screen.stopButton()->isEnabled());
        QVERIFY(!screen.startButton()->isVisibleTo(&screen));
        const QStringList shown = texts(screen);
        QVERIFY(shown.contains(QStringLiteral("Stopping safely after the current photo...")));
        QVERIFY(shown.contains(QStringLiteral("Processed this run")));
        saveScreenshot(&screen, QStringLiteral("whole_library_face_scan_mid_run"), 900, 900);
        // Comes after the stop request, so the scan finds it before photo 14. Released earlier, it
        // could go on to further photos and the count of 21 would not hold.
        m_fakes.resume->release();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().running() && !screen.state().preparing(), 20000);
        QVERIFY(screen.reviewButton()->isVisibleTo(&screen));
        QCOMPARE(screen.startButton()->text(), QStringLiteral("Resume Scan"));

        QList<DetectedFaceRecord> requested;
        // Connected before the click, so the request is caught whether it comes at once or later.
        connect(&screen, &WholeLibraryFaceScanScreen::reviewRequested, this,
                [&](const QList<DetectedFaceRecord> &faces) { requested = faces; });
        screen.reviewButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 21, 20000); // seven photos with three faces each
    }

    void emptyLibraryIsAllCurrent()
    {
        WholeLibraryFaceScanScreen screen({}, m_fakes.steps());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loading(), 20000);
        QVERIFY(texts(screen).contains(QStringLiteral("All indexed photos are current.")));
        QVERIFY(!screen.startButton()->isVisibleTo(&screen));
    }

    // Two known people have embeddings 1.0 and 0.1. Five new faces at 0.82 form the first group
    // and one at 0.3 the second. For the first group the products are 0.82 with Margaret and 0.082
    // with Thomas, hence the 82.0% suggestion; the second reaches only 0.3 and gets none.
    void reviewScreenWithGroups()
    {
        const QStringList people{QStringLiteral("Margaret Ellis"), QStringLiteral("Thomas Ellis")};
        for (int p = 0; p < 2; ++p) {
            DetectedFaceRecord known = FaceFakes::face(QStringLiteral("/known/%1.jpg").arg(p), 0, 0,
                                                       p == 0 ? 1.0 : 0.1);
            FaceScanStore(db()).replaceFacesForPhotos({known.photoFilePath}, {known});
            // Read back because confirming works by id, which the face built above does not have.
            const auto stored = FaceStore(db()).getFacesForPhotoPaths({known.photoFilePath});
            FaceStore(db()).confirmFaceGroup({*stored[0].id}, people[p]);
        }
        QList<DetectedFaceRecord> faces;
        const QList<QColor> skins{QColor(0xE0B48F), QColor(0xC68B59), QColor(0xF1C8A5)};
        for (int i = 0; i < 5; ++i) {
            // The detection scores fall from 0.93 to 0.77 in steps of 0.04; the first one shows as
            // "93% face".
            DetectedFaceRecord face = FaceFakes::face(QStringLiteral("/photos/%1.jpg").arg(i), 0, 0, 0.82,
                                                      0.93 - i * 0.04);
            face.thumbnailPath = crop(QStringLiteral("m%1.png").arg(i), skins[i % 3]);
            faces.append(face);
        }
        faces.append(FaceFakes::face(QStringLiteral("/photos/x.jpg"), 0, 0, 0.3, 0.71));
        FaceScanStore(db()).replaceFacesForPhotos({}, faces);
        // Replaces the hand-made list with the stored faces, so the review can confirm them by id.
        faces = FaceStore(db()).getUnconfirmedFaces();

        FaceReviewScreen screen(faces, m_fakes.steps());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loadingKnownFaces(), 20000);
        QCOMPARE(screen.title(), QStringLiteral("Face Review • Group 1 of 2"));
        QStringList shown = texts(screen);
        QVERIFY(shown.contains(
            QStringLiteral("5 faces look similar. Remove incorrect matches before confirming the person.")));
        QVERIFY(shown.contains(QStringLiteral("Possible match: <b>Margaret Ellis</b>")));
        QVERIFY(shown.contains(QStringLiteral(
            "82.0% similarity to a confirmed face. Keldmark Veyra will not assign the name until you confirm it.")));
        QVERIFY(shown.contains(QStringLiteral("93% face")));
        // One tool button for each face of the group; the group of a single face below has none.
        QCOMPARE(screen.findChildren<QToolButton *>().size(), 5);
        saveScreenshot(&screen, QStringLiteral("face_review_groups"), 1100, 860);

        // Naming: the prefilled suggestion, a typed name that is not taken, one that is.
        QString typedOptions;
        screen.setDialogRunnerForTesting([&](FaceNameDialog &dialog) {
            // A failing QCOMPARE or QVERIFY leaves its function with a bare return, which the
            // runner cannot do because it returns an int. The inner lambda takes that return, and
            // the runner still answers.
            [&] {
                QCOMPARE(dialog.chosenName(), QStringLiteral("Margaret Ellis"));
                dialog.field()->clear();
                // Both known names contain "ell", and the chosen name is the first one offered.
                QTest::keyClicks(dialog.field(), QStringLiteral("ell"));
                typedOptions = dialog.offeredNames().join(u',');
                QCOMPARE(dialog.chosenName(), QStringLiteral("Margaret Ellis"));
                // Return keeps the typed text as a new name, without its outer spaces, rather than
                // one of the names on offer.
                dialog.field()->setText(QStringLiteral(" Meg Ellis "));
                QTest::keyClick(dialog.field(), Qt::Key_Return);
                QCOMPARE(dialog.chosenName(), QStringLiteral("Meg Ellis"));
                QVERIFY(dialog.confirmButton()->isEnabled());
            }();
            return int(QDialog::Accepted);
        });
        screen.nameButton()->click();
        // Checked outside the runner as well: had the dialog never been run, the string would
        // still be empty.
        QCOMPARE(typedOptions, QStringLiteral("Margaret Ellis,Thomas Ellis"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().saving(), 20000);
        QCOMPARE(screen.title(), QStringLiteral("Face Review • Group 1 of 1"));
        shown = texts(screen);
        QVERIFY(shown.contains(
            QStringLiteral("1 face look similar. Remove incorrect matches before confirming the person.")));
        QVERIFY(shown.contains(QStringLiteral("No confident match to a known person.")));
        QCOMPARE(screen.findChildren<QToolButton *>().size(), 0);
        saveScreenshot(&screen, QStringLiteral("face_review_single"), 1100, 700);
        // The two people confirmed at the start and the five faces just named.
        QCOMPARE(FaceStore(db()).getConfirmedFaces().size(), 7);

        // A blank dialog cannot confirm.
        screen.setDialogRunnerForTesting([&](FaceNameDialog &dialog) {
            [&] { QVERIFY(!dialog.confirmButton()->isEnabled()); }();
            return int(QDialog::Rejected);
        });
        // The rejected dialog must leave the group in place.
        screen.nameButton()->click();
        QCOMPARE(screen.state().groups().size(), 1);
    }
};

QTEST_MAIN(TestFacePages)
#include "tst_face_pages.moc"
