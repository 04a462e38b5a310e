/*
 * Tests the home page with its profile dialogs against a real catalog in a fresh test home. Data
 * and settings are written before the screen is built, the test waits until the screen's state has
 * finished loading, and then reads labels or presses buttons found by object name. Navigation
 * callbacks and the image picker are passed in, so clicks are recorded and no file dialog opens.
 * Changes to the profile are checked on the page and, where they are saved, in the stored settings
 * as well.
 */
#include "database/database_helper.h"
#include "home_fixture.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/home/home_profile_dialogs.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_state.h"
#include "screens/home/profile_avatar.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class TestHomePage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    // Outstanding work is completed first, because it may still need the database that goes away
    // with the test home.
    void cleanup()
    {
        settle();
        m_home.reset();
    }

    // Stands among the private slots but is not run as a test: Qt Test calls only slots that take
    // no arguments and return void.
    static QStringList statLines(HomeScreen &screen)
    {
        QStringList lines;
        for (ElidedLabel *line : screen.findChildren<ElidedLabel *>(QStringLiteral("statLine")))
            lines.append(line->text());
        return lines;
    }

    void pageOnAFixtureCatalog()
    {
        // The catalog must be filled before the screen exists, since the screen begins loading
        // when it is built.
        fillHomeFixture(db());
        QStringList opened;
        // The callbacks are positional: collections, photos, tree, book. Swapping two would still
        // compile, and only the recorded names would reveal it.
        HomeScreen screen({[&] { opened << QStringLiteral("collections"); },
                           [&] { opened << QStringLiteral("photos"); }, [&] { opened << QStringLiteral("tree"); },
                           [&] { opened << QStringLiteral("book"); }});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().isLoading(), 20000);
        settle();
        // Of the fixture's three face rows one has a name of spaces, so two count as identified.
        // Its life events table has been dropped, and the page has to show 0 for it rather than
        // fail to load.
        QCOMPARE(statLines(screen),
                 (QStringList{QStringLiteral("3 people"), QStringLiteral("Family Tree"), QStringLiteral("12 photos"),
                              QStringLiteral("2 documents"), QStringLiteral("2 identified faces"),
                              QStringLiteral("0 Life Events"), QStringLiteral("0 ready for Veyra Book")}));
        // The signals are emitted directly, rows before cards, which fixes the order of the names
        // compared below.
        for (auto *row : screen.findChildren<ClickableFrame *>(QStringLiteral("exploreRow")))
            emit row->clicked();
        for (auto *card : screen.findChildren<ClickableFrame *>(QStringLiteral("statCard")))
            emit card->clicked();
        QCOMPARE(opened, (QStringList{QStringLiteral("photos"), QStringLiteral("tree"), QStringLiteral("collections"),
                                      QStringLiteral("book"), QStringLiteral("tree"), QStringLiteral("photos"),
                                      QStringLiteral("tree")}));
        QCOMPARE(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->toolTip(),
                 QStringLiteral("Add profile photo"));
    }

    void profileDialogSavesTrimmedName()
    {
        HomeScreen screen({});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().isLoading(), 20000);
        settle();
        screen.findChild<QPushButton *>(QStringLiteral("editProfile"))->click();
        auto *dialog = screen.findChild<HomeProfileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->nameField()->text(), QString()); // the default name shows as empty
        QCOMPARE(dialog->taglineField()->text(), HomeState::kDefaultTagline);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->text(),
                 QStringLiteral("Choose Profile Photo"));
        // Without a stored photo there is nothing to remove, so the button is absent and not just
        // disabled.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removePhotoButton")));
        dialog->nameField()->setText(QStringLiteral("  Ada Lind  "));
        dialog->findChild<QPushButton *>(QStringLiteral("saveProfile"))->click();
        // The page takes over the name some time after the click, hence the retry. The setting is
        // then checked too, so the spaces are known to be gone from the stored value and not
        // merely from the label.
        QTRY_COMPARE_WITH_TIMEOUT(screen.findChild<ElidedLabel *>(QStringLiteral("profileName"))->text(),
                                  QStringLiteral("Ada Lind"), 20000);
        QCOMPARE(db().getSetting(HomeState::kNameKey), std::optional<QString>(QStringLiteral("Ada Lind")));
    }

    void photoButtonLeadsThroughTheSheetAndBack()
    {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        const QString photo = m_home->path(QStringLiteral("me.png"));
        QVERIFY(image.save(photo));
        HomeScreen screen({});
        // Returns the prepared picture at once in place of asking the user for a file.
        screen.setImagePicker([&](QWidget *) { return std::optional<QString>(photo); });
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().isLoading(), 20000);
        settle();
        screen.findChild<QPushButton *>(QStringLiteral("editProfile"))->click();
        auto *dialog = screen.findChild<HomeProfileDialog *>();
        // This text is never saved. It shows that the detour through the photo sheet reopens the
        // dialog from the stored values, which leaves the name field empty again.
        dialog->nameField()->setText(QStringLiteral("typed but lost"));
        dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->click();
        ProfilePhotoSourceSheet *sheet = nullptr;
        // The assignment sits inside the condition so that each retry searches again and the
        // pointer is set as soon as the sheet appears.
        QTRY_VERIFY_WITH_TIMEOUT((sheet = screen.findChild<ProfilePhotoSourceSheet *>()), 20000);
        QCOMPARE(sheet->findChildren<ClickableFrame *>(QStringLiteral("sheetEntry")).size(), 2); // no "remove" yet
        // A QPointer becomes null when its object is destroyed. It must be taken before choose(),
        // which starts the replacement of the dialog.
        const QPointer<HomeProfileDialog> first(dialog);
        sheet->choose(QStringLiteral("computer"));
        // The dialog opens again with the saved values and the new photo. The first one is
        // gone by then; the new one may well sit at the same address, so it is told apart
        // by the first's pointer having been cleared, not by comparing addresses.
        QTRY_VERIFY_WITH_TIMEOUT(!first && screen.findChild<HomeProfileDialog *>(), 20000);
        dialog = screen.findChild<HomeProfileDialog *>();
        QCOMPARE(dialog->nameField()->text(), QString());
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->text(),
                 QStringLiteral("Change Photo"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("removePhotoButton")));
        // The setting holds the path of the picked file itself.
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::optional<QString>(photo));
        QVERIFY(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->showsPhoto());
        QCOMPARE(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->toolTip(),
                 QStringLiteral("Change profile photo"));
        dialog->reject();
    }

    void defaultNameFindsNoCatalogPhotos()
    {
        HomeScreen screen({});
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().isLoading(), 20000);
        settle();
        // No name has been stored, so the search runs under the default one; the fixture is not
        // loaded either, so there are no photos to find.
        screen.chooseFromKeldmarkPhotos();
        NoKeldmarkPhotosDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = screen.findChild<NoKeldmarkPhotosDialog *>()), 20000);
        bool namesDefault = false;
        // Only the beginning of the text is compared, and any label in the dialog may carry it.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            namesDefault |= label->text().startsWith(
                QStringLiteral("I could not find photos identified as My Veyra yet."));
        QVERIFY(namesDefault);
        QCOMPARE(KeldmarkPhotoPicker::countLine(1), QStringLiteral("1 Keldmark photo found"));
        QCOMPARE(KeldmarkPhotoPicker::countLine(2), QStringLiteral("2 Keldmark photos found"));
    }

    // Two photos take the first two of five columns; Cancel comes before the primary action.
    void photoPickerWithTwoPhotos()
    {
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            QImage image(200, 240, QImage::Format_RGB32);
            image.fill(i == 0 ? Qt::darkYellow : Qt::darkCyan);
            paths.append(m_home->path(QStringLiteral("face%1.png").arg(i)));
            QVERIFY(image.save(paths.last()));
        }
        KeldmarkPhotoPicker picker(QStringLiteral("Ada's"), paths);
        picker.show();
        // Positions and widths are meaningful only once the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        settle();
        const QList<QWidget *> tiles = picker.findChildren<QWidget *>(QStringLiteral("pickerThumbnail"));
        QCOMPARE(tiles.size(), 2);
        // The distance between the left edges is one tile plus the gap of 9. The next check adds
        // up a full row, five tiles and four gaps of 9, and requires it to fit, so two photos do
        // not stretch to fill the row.
        const int step = tiles[1]->x() - tiles[0]->x();
        QCOMPARE(step, tiles[0]->width() + 9);
        QVERIFY(tiles[0]->width() * 5 + 9 * 4 <= picker.width());
        auto *cancel = picker.findChild<QPushButton *>(QStringLiteral("cancelPicker"));
        auto *browse = picker.findChild<QPushButton *>(QStringLiteral("browseComputer"));
        // Both buttons have to share a parent for this comparison, as geometry() is relative to
        // the parent widget.
        QVERIFY(cancel->geometry().right() < browse->geometry().left());
        settle();
        const QString path = QDir(TestHome::artifactsFolder())
                                 .filePath(QStringLiteral("profile_photo_picker_two_photos.png"));
        QVERIFY(picker.grab().save(path));
    }

    void screenshots()
    {
        fillHomeFixture(db());
        // Stored before the screen is built, so the name is read with the first load and no dialog
        // is needed.
        db().setSetting(HomeState::kNameKey, QStringLiteral("Ada Lind"));
        auto *screen = new HomeScreen({});
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state().isLoading(), 20000);
        settle();
        // The name is waited for separately, so the picture is not taken while the default name is
        // still shown.
        QTRY_COMPARE_WITH_TIMEOUT(screen->state().profileName(), QStringLiteral("Ada Lind"), 20000);
        QVERIFY(QFile::exists(saveScreenshot(screen, QStringLiteral("home_page"), 1280, 880)));
        delete screen;
    }
};

// Supplies main() with the application object that widgets need, then runs the slots in the order
// they are declared.
QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
