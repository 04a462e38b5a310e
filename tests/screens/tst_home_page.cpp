/*
 * Tests the home page at two levels: HomeScreen with its dialogs as widgets, and HomeState
 * directly against the database. Loading and saving finish later than the call that starts them,
 * so a test starts the work, waits with a QTRY_ macro for a flag or value and uses settle() to
 * deliver what is still queued. Each test has its own TestHome, filled by fillFixture() where
 * counts matter. cleanup() settles before it drops the home, so that running work does not lose
 * its database.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/photo_person_name_store.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/elided_text.h"
#include "screens/home/home_profile_dialogs.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_state.h"
#include "screens/home/profile_avatar.h"
#include "support/test_home.h"
#include "page_screenshot.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QSignalSpy>
#include <QDir>
#include <QTest>

namespace {

// The order matters: background work is awaited first and its queued results are delivered
// afterwards. The other way round, results that arrive during the wait would stay in the queue.
// Work started by those events is not awaited.
void settle()
{
    async::waitForIdle();
    QCoreApplication::processEvents();
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // 3 people, 12 photos, 2 documents, 2 named faces of 3, no life events table.
    void fillFixture()
    {
        for (const char *name : {"Ada", "Bo", "Cy"})
            db().rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES (?)"), {name});
        for (int i = 0; i < 12; ++i)
            db().rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (?)"),
                           {QStringLiteral("/p/%1.jpg").arg(i)});
        for (int i = 0; i < 2; ++i)
            db().rawInsert(QStringLiteral("INSERT INTO documents (file_path) VALUES (?)"),
                           {QStringLiteral("/d/%1.pdf").arg(i)});
        // The second name consists of blanks and must not count as identified, so three faces give
        // "2 identified faces".
        db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES "
                                      "('/p/1.jpg', 0, 'Ada'), ('/p/1.jpg', 1, '  '), ('/p/2.jpg', 0, 'Bo')"));
        // Makes the life event queries fail, so the tests that use this fixture also show that the
        // page reports zero and still finishes loading.
        db().execute(QStringLiteral("DROP TABLE family_life_events"));
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        settle();
        m_home.reset();
    }

    // Qt Test runs private slots that take no parameters, so this helper is not taken for a test.
    // The lines come in the order of the widget tree, which the expected list follows.
    static QStringList statLines(HomeScreen &screen)
    {
        QStringList lines;
        for (ElidedLabel *line : screen.findChildren<ElidedLabel *>(QStringLiteral("statLine")))
            lines.append(line->text());
        return lines;
    }

    void pageOnAFixtureCatalog()
    {
        fillFixture();
        QStringList opened;
        // The four callbacks stand in the order collections, photos, tree, book. Each notes its
        // name, so opened records where every click led.
        HomeScreen screen({[&] { opened << QStringLiteral("collections"); }, [&] { opened << QStringLiteral("photos"); },
                           [&] { opened << QStringLiteral("tree"); }, [&] { opened << QStringLiteral("book"); }});
        QTRY_VERIFY(!screen.state().isLoading());
        settle();
        QCOMPARE(statLines(screen),
                 (QStringList{QStringLiteral("3 people"), QStringLiteral("Family Tree"), QStringLiteral("12 photos"),
                              QStringLiteral("2 documents"), QStringLiteral("2 identified faces"),
                              QStringLiteral("0 Life Events"), QStringLiteral("0 ready for Veyra Book")}));
        // Sends the signal directly, so the result does not depend on geometry or on the window
        // being visible.
        for (auto *row : screen.findChildren<ClickableFrame *>(QStringLiteral("exploreRow")))
            emit row->clicked();
        for (auto *card : screen.findChildren<ClickableFrame *>(QStringLiteral("statCard")))
            emit card->clicked();
        // The first four entries come from the explore rows and the last three from the statistic
        // cards. The third card leads to the tree, as the first one does.
        QCOMPARE(opened, (QStringList{QStringLiteral("photos"), QStringLiteral("tree"), QStringLiteral("collections"),
                                      QStringLiteral("book"), QStringLiteral("tree"), QStringLiteral("photos"),
                                      QStringLiteral("tree")}));
        QCOMPARE(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->toolTip(),
                 QStringLiteral("Add profile photo"));
    }

    void profileDialogSavesTrimmedName()
    {
        // No navigation callbacks are given, as this test does not follow any links.
        HomeScreen screen({});
        QTRY_VERIFY(!screen.state().isLoading());
        settle();
        // click() returns while the dialog is still open, so the dialog does not block and can be
        // found as a child of the screen.
        screen.findChild<QPushButton *>(QStringLiteral("editProfile"))->click();
        auto *dialog = screen.findChild<HomeProfileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->nameField()->text(), QString()); // the default name shows as empty
        QCOMPARE(dialog->taglineField()->text(), HomeState::kDefaultTagline);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->text(),
                 QStringLiteral("Choose Profile Photo"));
        // Without a stored photo there is nothing to remove, so the button is not created at all.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removePhotoButton")));
        dialog->nameField()->setText(QStringLiteral("  Ada Lind  "));
        dialog->findChild<QPushButton *>(QStringLiteral("saveProfile"))->click();
        // Saving finishes later, so the label is polled; after that the stored setting can be read
        // without waiting.
        QTRY_COMPARE(screen.findChild<ElidedLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("Ada Lind"));
        QCOMPARE(db().getSetting(HomeState::kNameKey), std::optional<QString>(QStringLiteral("Ada Lind")));
    }

    void photoButtonLeadsThroughTheSheetAndBack()
    {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        const QString photo = m_home->path(QStringLiteral("me.png"));
        QVERIFY(image.save(photo));
        HomeScreen screen({});
        // Stands in for the file chooser, which would block the test. The lambda refers to photo,
        // which is declared before the screen and so outlives it.
        screen.setImagePicker([&](QWidget *) { return std::optional<QString>(photo); });
        QTRY_VERIFY(!screen.state().isLoading());
        settle();
        screen.findChild<QPushButton *>(QStringLiteral("editProfile"))->click();
        auto *dialog = screen.findChild<HomeProfileDialog *>();
        // Typed but not saved. Going on to the photo sheet drops it, as the empty field in the
        // reopened dialog shows.
        dialog->nameField()->setText(QStringLiteral("typed but lost"));
        dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->click();
        ProfilePhotoSourceSheet *sheet = nullptr;
        // The assignment is part of the polled condition, so sheet points to the found widget once
        // the check passes.
        QTRY_VERIFY((sheet = screen.findChild<ProfilePhotoSourceSheet *>()));
        QCOMPARE(sheet->findChildren<ClickableFrame *>(QStringLiteral("sheetEntry")).size(), 2); // no "remove" yet
        sheet->choose(QStringLiteral("computer"));
        // The dialog opens again with the saved values and the new photo.
        QTRY_VERIFY(screen.findChild<HomeProfileDialog *>() && screen.findChild<HomeProfileDialog *>() != dialog);
        // From here on dialog means the reopened one; the first may already have been deleted.
        dialog = screen.findChild<HomeProfileDialog *>();
        QCOMPARE(dialog->nameField()->text(), QString());
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("profilePhotoButton"))->text(), QStringLiteral("Change Photo"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("removePhotoButton")));
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::optional<QString>(photo));
        // The avatar on the page is updated as well, without reloading the page.
        QVERIFY(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->showsPhoto());
        QCOMPARE(screen.findChild<ProfileAvatar *>(QStringLiteral("homeAvatar"))->toolTip(),
                 QStringLiteral("Change profile photo"));
        dialog->reject();
    }

    void defaultNameFindsNoCatalogPhotos()
    {
        HomeScreen screen({});
        QTRY_VERIFY(!screen.state().isLoading());
        settle();
        // No name is stored, so the page uses the default one. That name stands for nobody in
        // particular, and the search ends in the explanatory dialog.
        screen.chooseFromKeldmarkPhotos();
        NoKeldmarkPhotosDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen.findChild<NoKeldmarkPhotosDialog *>()));
        bool namesDefault = false;
        // One matching label is enough, so the results are combined with or and it does not matter
        // where the sentence stands in the dialog.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            namesDefault |= label->text().startsWith(QStringLiteral("I could not find photos identified as My Veyra yet."));
        QVERIFY(namesDefault);
        // One photo takes the singular form and two the plural.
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
        // The tiles get their final positions when the window is laid out, so the geometry below
        // must not be read earlier.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        settle();
        const QList<QWidget *> tiles = picker.findChildren<QWidget *>(QStringLiteral("pickerThumbnail"));
        QCOMPARE(tiles.size(), 2);
        const int step = tiles[1]->x() - tiles[0]->x();
        // Neighbouring tiles are 9 pixels apart.
        QCOMPARE(step, tiles[0]->width() + 9);
        // Five tiles and the four gaps between them, 5 × width + 36, must still fit. Two photos
        // therefore keep the width of a fifth and are not stretched to fill the row.
        QVERIFY(tiles[0]->width() * 5 + 9 * 4 <= picker.width());
        auto *cancel = picker.findChild<QPushButton *>(QStringLiteral("cancelPicker"));
        auto *browse = picker.findChild<QPushButton *>(QStringLiteral("browseComputer"));
        QVERIFY(cancel->geometry().right() < browse->geometry().left());
        // Waits once more, so that work set off by the events just delivered is finished before
        // the picture is taken.
        async::waitForIdle();
        settle();
        const QString path = QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("profile_photo_picker_two_photos.png"));
        QVERIFY(picker.grab().save(path));
    }

    void screenshots()
    {
        fillFixture();
        // Stored before the screen is created, so that its first load already finds the name.
        db().setSetting(HomeState::kNameKey, QStringLiteral("Ada Lind"));
        auto *screen = new HomeScreen({});
        QTRY_VERIFY(!screen->state().isLoading());
        settle();
        QTRY_COMPARE(screen->state().profileName(), QStringLiteral("Ada Lind"));
        QVERIFY(QFile::exists(saveScreenshot(screen, QStringLiteral("home_page"), 1280, 880)));
        // Deleted here, while the home and its database still exist.
        delete screen;
    }

    void newCatalogShowsDefaults()
    {
        HomeState state;
        // A new state counts as loading although load() has not been called. Until the results
        // arrive the lines show a dash, which keeps "not known yet" apart from a real zero.
        QVERIFY(state.isLoading());
        QCOMPARE(state.familyLines().first(), QStringLiteral("— people"));
        QCOMPARE(state.archiveLines().first(), QStringLiteral("— photos"));
        state.load();
        QTRY_VERIFY(!state.isLoading());
        settle();
        // After loading, an empty catalogue shows zeros, and the second family line stays the
        // fixed text "Family Tree".
        QCOMPARE(state.familyLines(), (QStringList{QStringLiteral("0 people"), QStringLiteral("Family Tree")}));
        QCOMPARE(state.archiveLines(), (QStringList{QStringLiteral("0 photos"), QStringLiteral("0 documents"),
                                                    QStringLiteral("0 identified faces")}));
        QCOMPARE(state.storyLines(), (QStringList{QStringLiteral("0 Life Events"),
                                                  QStringLiteral("0 ready for Veyra Book")}));
        QCOMPARE(state.profileName(), QStringLiteral("My Veyra"));
        QCOMPARE(state.profileTagline(), QStringLiteral("Your collection. Your family. Your story."));
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Add profile photo"));
    }

    // Checks the same numbers as the page test but without widgets, which tells a counting error
    // from a display error.
    void fixtureCounts()
    {
        fillFixture();
        HomeState state;
        state.load();
        QTRY_VERIFY(!state.isLoading());
        settle();
        QCOMPARE(state.familyLines().first(), QStringLiteral("3 people"));
        QCOMPARE(state.archiveLines(), (QStringList{QStringLiteral("12 photos"), QStringLiteral("2 documents"),
                                                    QStringLiteral("2 identified faces")}));
        QCOMPARE(state.storyLines(), (QStringList{QStringLiteral("0 Life Events"),
                                                  QStringLiteral("0 ready for Veyra Book")}));
    }

    void lifeEventCounts()
    {
        db().execute(QStringLiteral("INSERT INTO family_life_events (family_person_id, include_in_veyra_book) "
                                    "VALUES (1, 1), (1, 0), (2, 1)"));
        HomeState state;
        state.load();
        QTRY_COMPARE(state.lifeEventCount(), 3);
        QCOMPARE(state.storyLines(), (QStringList{QStringLiteral("3 Life Events"),
                                                  QStringLiteral("2 ready for Veyra Book")}));
    }

    // An unknown table and an unknown column in the condition both give 0 and not an error. The
    // dropped table in fillFixture() is a case of the first kind.
    void safeCountNeverFails()
    {
        QCOMPARE(HomeState::safeTableCount(db(), QStringLiteral("no_such_table")), 0);
        QCOMPARE(HomeState::safeTableCount(db(), QStringLiteral("documents"), QStringLiteral("no_column = 1")), 0);
    }

    void savingTheProfileStoresTrimmedValues()
    {
        HomeState state;
        bool done = false;
        // The callback marks the end of the save; reading the settings before it has run could
        // find the old values.
        state.saveProfile(QStringLiteral("  Ada Lind "), QStringLiteral(" Keeper of things  "), [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(db().getSetting(HomeState::kNameKey), std::optional<QString>(QStringLiteral("Ada Lind")));
        QCOMPARE(db().getSetting(HomeState::kTaglineKey), std::optional<QString>(QStringLiteral("Keeper of things")));
        QCOMPARE(state.profileName(), QStringLiteral("Ada Lind"));
        QCOMPARE(state.dialogName(), QStringLiteral("Ada Lind"));

        // An empty name is stored empty and shown as the default; the dialog starts empty.
        done = false;
        state.saveProfile(QStringLiteral("   "), QString(), [&] { done = true; });
        QTRY_VERIFY(done);
        // Reads the row itself, to show that one exists with an empty text; an absent row would
        // give the same name on the page.
        const SqlRows rows = db().rawQuery(QStringLiteral("SELECT setting_value FROM app_settings WHERE setting_key = ?"),
                                           {HomeState::kNameKey});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(u"setting_value"), QString());
        QCOMPARE(state.profileName(), QStringLiteral("My Veyra"));
        QCOMPARE(state.profileTagline(), HomeState::kDefaultTagline);
        // profileName() falls back to the default for display, while these two stay empty, so the
        // default is neither offered for editing nor used as a person's name.
        QCOMPARE(state.dialogName(), QString());
        QCOMPARE(state.personName(), QString());

        // A fresh page reads the stored values back.
        db().setSetting(HomeState::kNameKey, QStringLiteral(" Bo "));
        // The setting above was written directly with blanks around it, so the trimming shown here
        // happens on reading and not just on saving.
        HomeState again;
        again.load();
        QTRY_COMPARE(again.profileName(), QStringLiteral("Bo"));
    }

    void profilePhotoPath()
    {
        // The content is a single letter and no image, so here a photo counts by its file being
        // there, not by being readable as a picture.
        const QString photo = m_home->writeFile(QStringLiteral("pics/me.png"), QByteArray("x"));
        HomeState state;
        bool done = false;
        state.setProfilePhoto(photo, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::optional<QString>(photo));
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Change profile photo"));

        // A stored path whose file is gone stays stored but reads as no photo.
        QFile::remove(photo);
        // Nothing is reloaded after the file is deleted, yet the tooltip changes, so the file is
        // looked for when the tooltip is asked for.
        QCOMPARE(state.profilePhotoPath(), photo);
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Add profile photo"));

        done = false;
        state.removeProfilePhoto([&] { done = true; });
        QTRY_VERIFY(done);
        // Removing deletes the setting, unlike an empty name, which stays as an empty row.
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::nullopt);
        QCOMPARE(state.profilePhotoPath(), QString());
    }

    // The state is deleted while its load is still under way; the result that arrives later must
    // not reach the deleted object.
    void resultsAfterThePageIsGoneAreDropped()
    {
        auto *state = new HomeState;
        // The spy outlives the state and keeps its count. Zero also shows that load() itself
        // reports no change before it returns.
        QSignalSpy spy(state, &HomeState::changed);
        state->load();
        delete state;
        settle();
        QCOMPARE(spy.size(), 0);
    }

    void photosOfNamedFaces()
    {
        // Capital B against small a tests the order of the result: by character code "B.jpg" would
        // come before "a.jpg", but a is expected first.
        const QString b = m_home->writeFile(QStringLiteral("pics/B.jpg"), "b");
        const QString a = m_home->writeFile(QStringLiteral("pics/a.jpg"), "a");
        const QString c = m_home->writeFile(QStringLiteral("pics/c.jpg"), "c");
        const QString gone = m_home->path(QStringLiteral("pics/gone.jpg"));
        // Six faces cover the cases. Photo b matches twice, once with blanks and small letters,
        // and is listed once; a matches in capitals. The path that was not created and the one
        // that is a folder are left out although their names match.
        db().execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES "
                                    "(?, 0, ' ada lind '), (?, 1, 'Ada Lind'), (?, 0, 'ADA LIND'), "
                                    "(?, 0, 'Ada Lind'), (?, 0, 'Granny'), (?, 0, 'Ada Lind')"),
                     {b, b, a, gone, c, m_home->path(QStringLiteral("pics"))});
        QCOMPARE(HomeState::photoPathsForNames(db(), {QStringLiteral("Ada Lind")}), (QStringList{a, b}));
        // A second name adds its photos to the same sorted list: "granny" finds the face "Granny"
        // in c.
        QCOMPARE(HomeState::photoPathsForNames(db(), {QStringLiteral("Ada Lind"), QStringLiteral("granny")}),
                 (QStringList{a, b, c}));
        // No names means no photos, not a search without a condition.
        QVERIFY(HomeState::photoPathsForNames(db(), {}).isEmpty());
    }

    void profilePhotosFollowTheTreePersonsAliases()
    {
        const QString a = m_home->writeFile(QStringLiteral("pics/a.jpg"), "a");
        const QString b = m_home->writeFile(QStringLiteral("pics/b.jpg"), "b");
        const QString c = m_home->writeFile(QStringLiteral("pics/c.jpg"), "c");
        db().execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES "
                                    "(?, 0, 'Grandma Ada'), (?, 0, ' ada lind '), (?, 0, 'Bo')"),
                     {a, b, c});
        // The id is fixed at 7 so that the aliases below can refer to it.
        db().execute(QStringLiteral("INSERT INTO family_people (id, first_name) VALUES (7, 'Ada')"));
        PhotoPersonNameStore names(db());
        // Both names now lead to the same person. Photo a carries one name and photo b the other,
        // so finding both proves that the search goes through the person.
        names.setPhotoPersonAlias(QStringLiteral("Grandma Ada"), 7);
        names.setPhotoPersonAlias(QStringLiteral("Ada Lind"), 7);
        // The profile name is an alias of person 7: the photos of all of its aliases.
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("Ada Lind")), (QStringList{a, b}));
        // A name of no tree person finds only its own faces; the default name runs nothing.
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("GRANDMA ADA")), (QStringList{a, b}));
        // "Bo" has no alias, so the face name is matched directly, again without regard to case.
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("bo")), QStringList{c});
        // The blanks around the default name must not hide it, so it is recognised after trimming.
        QVERIFY(HomeState::profilePhotoPaths(db(), QStringLiteral(" My Veyra ")).isEmpty());
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
