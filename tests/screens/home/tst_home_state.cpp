// The home page's state without widgets: the catalog counts, the profile values and the
// photos of the profile's person.

#include "database/catalog_summary_store.h"
#include "database/database_helper.h"
#include "database/photo_person_name_store.h"
#include "home_fixture.h"
#include "screens/home/home_state.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

// Each case runs between init and cleanup, so it starts with a newly built TestHome. The zero
// counts of newCatalogShowsDefaults depend on that: rows inserted by one case must not reach the
// next, although all of them use the one DatabaseHelper instance.
class TestHomeState : public QObject {
    Q_OBJECT

private:
    // Owned through a pointer so that cleanup can end one home before init builds the next.
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The order matters: results still on their way are let in while the home exists, and the
        // home is destroyed after that.
        settle();
        m_home.reset();
    }

    void newCatalogShowsDefaults()
    {
        HomeState state;
        // Loading is already true before load() is called, so the wait for !isLoading() further
        // down cannot pass on a state that has not loaded yet. Until then the lines show a dash,
        // which keeps an unknown count apart from a real 0.
        QVERIFY(state.isLoading());
        QCOMPARE(state.familyLines().first(), QStringLiteral("— people"));
        QCOMPARE(state.archiveLines().first(), QStringLiteral("— photos"));
        state.load();
        // Polls while running the event loop, which the load needs to deliver its results, and
        // fails after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 20000);
        settle();
        QCOMPARE(state.familyLines(), (QStringList{QStringLiteral("0 people"), QStringLiteral("Family Tree")}));
        QCOMPARE(state.archiveLines(), (QStringList{QStringLiteral("0 photos"), QStringLiteral("0 documents"),
                                                    QStringLiteral("0 identified faces")}));
        QCOMPARE(state.storyLines(),
                 (QStringList{QStringLiteral("0 Life Events"), QStringLiteral("0 ready for Veyra Book")}));
        QCOMPARE(state.profileName(), QStringLiteral("My Veyra"));
        QCOMPARE(state.profileTagline(), QStringLiteral("Your collection. Your family. Your story."));
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Add profile photo"));
    }

    void fixtureCounts()
    {
        // The fixture is written before load(). It adds people, photos, documents and faces but no
        // life events, so the story lines must stay at 0 while the other counts move.
        fillHomeFixture(db());
        HomeState state;
        state.load();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 20000);
        settle();
        QCOMPARE(state.familyLines().first(), QStringLiteral("3 people"));
        QCOMPARE(state.archiveLines(), (QStringList{QStringLiteral("12 photos"), QStringLiteral("2 documents"),
                                                    QStringLiteral("2 identified faces")}));
        QCOMPARE(state.storyLines(),
                 (QStringList{QStringLiteral("0 Life Events"), QStringLiteral("0 ready for Veyra Book")}));
    }

    void lifeEventCounts()
    {
        // Three rows, two of them with the book flag set: the first story line counts all rows
        // (3), the second just the flagged ones (2).
        db().execute(QStringLiteral("INSERT INTO family_life_events (family_person_id, include_in_veyra_book) "
                                    "VALUES (1, 1), (1, 0), (2, 1)"));
        HomeState state;
        state.load();
        // Waits on the count itself instead of the loading flag, so the story lines are read once
        // the number behind them has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(state.lifeEventCount(), 3, 20000);
        QCOMPARE(state.storyLines(),
                 (QStringList{QStringLiteral("3 Life Events"), QStringLiteral("2 ready for Veyra Book")}));
    }

    void aMissingTableCountsAsZero()
    {
        db().execute(QStringLiteral("DROP TABLE documents"));
        // The query is handed over as a callable so that it runs inside countOrZero, which turns
        // the failure on the dropped table into 0 instead of letting it reach the caller.
        QCOMPARE(HomeState::countOrZero([&] { return db().summary().documentCount(); }), 0);
    }

    void savingTheProfileStoresTrimmedValues()
    {
        HomeState state;
        bool done = false;
        // Spaces are cut at both ends while those inside the text stay, so " Keeper of things  "
        // becomes "Keeper of things".
        state.saveProfile(QStringLiteral("  Ada Lind "), QStringLiteral(" Keeper of things  "), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(db().getSetting(HomeState::kNameKey), std::optional<QString>(QStringLiteral("Ada Lind")));
        QCOMPARE(db().getSetting(HomeState::kTaglineKey), std::optional<QString>(QStringLiteral("Keeper of things")));
        QCOMPARE(state.profileName(), QStringLiteral("Ada Lind"));
        QCOMPARE(state.dialogName(), QStringLiteral("Ada Lind"));

        // An empty name is stored empty and shown as the default; the dialog starts empty.
        done = false;
        // The flag was reset just before. Left true from the first save, it would let the wait
        // below pass before this save had finished.
        state.saveProfile(QStringLiteral("   "), QString(), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // Read as raw rows because an empty QString compares equal to a null one. The row count is
        // what proves that the key is kept with an empty value and not deleted.
        const SqlRows rows = db().rawQuery(QStringLiteral(
                                               "SELECT setting_value FROM app_settings WHERE setting_key = ?"),
                                           {HomeState::kNameKey});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(u"setting_value"), QString());
        QCOMPARE(state.profileName(), QStringLiteral("My Veyra"));
        QCOMPARE(state.profileTagline(), HomeState::kDefaultTagline);
        // The dialog and the person name get the raw empty value. The default name is display text
        // and must not turn up as something the user typed or as a person to look for.
        QCOMPARE(state.dialogName(), QString());
        QCOMPARE(state.personName(), QString());

        // A fresh page reads the stored values back.
        db().setSetting(HomeState::kNameKey, QStringLiteral(" Bo "));
        HomeState again;
        again.load();
        QTRY_COMPARE_WITH_TIMEOUT(again.profileName(), QStringLiteral("Bo"), 20000);
    }

    void profilePhotoPath()
    {
        // One byte of text is no picture. The path and tooltip checks rest on the file being
        // there, not on it being decodable.
        const QString photo = m_home->writeFile(QStringLiteral("pics/me.png"), QByteArray("x"));
        HomeState state;
        bool done = false;
        state.setProfilePhoto(photo, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::optional<QString>(photo));
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Change profile photo"));

        // A stored path whose file is gone stays stored but reads as no photo.
        QFile::remove(photo);
        QCOMPARE(state.profilePhotoPath(), photo);
        QCOMPARE(state.avatarTooltip(), QStringLiteral("Add profile photo"));

        done = false;
        state.removeProfilePhoto([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // Removing the photo deletes the key, so there is no value at all, unlike an emptied name,
        // which stays as an empty row.
        QCOMPARE(db().getSetting(HomeState::kPhotoPathKey), std::nullopt);
        QCOMPARE(state.profilePhotoPath(), QString());
    }

    void resultsAfterThePageIsGoneAreDropped()
    {
        // Created on the heap so that it can be deleted between the start of the load and the
        // arrival of its results. The spy lives on after its sender, so its count can still be
        // read.
        auto *state = new HomeState;
        QSignalSpy spy(state, &HomeState::changed);
        state->load();
        delete state;
        // Gives the late results their chance to arrive. Without this step the count would be 0
        // whether or not they are dropped.
        settle();
        QCOMPARE(spy.size(), 0);
    }

    void photosOfNamedFaces()
    {
        // The capital B makes the order visible: a plain character sort puts "B.jpg" before
        // "a.jpg", while the expected lists start with a.
        const QString b = m_home->writeFile(QStringLiteral("pics/B.jpg"), "b");
        const QString a = m_home->writeFile(QStringLiteral("pics/a.jpg"), "a");
        const QString c = m_home->writeFile(QStringLiteral("pics/c.jpg"), "c");
        const QString gone = m_home->path(QStringLiteral("pics/gone.jpg"));
        // The values are bound in the order b, b, a, gone, c, folder. B.jpg has two matching faces
        // but must be listed once, the path without a file and the folder must be left out, and
        // names match regardless of case and outer spaces.
        db().execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name) VALUES "
                                    "(?, 0, ' ada lind '), (?, 1, 'Ada Lind'), (?, 0, 'ADA LIND'), "
                                    "(?, 0, 'Ada Lind'), (?, 0, 'Granny'), (?, 0, 'Ada Lind')"),
                     {b, b, a, gone, c, m_home->path(QStringLiteral("pics"))});
        QCOMPARE(HomeState::photoPathsForNames(db(), {QStringLiteral("Ada Lind")}), (QStringList{a, b}));
        QCOMPARE(HomeState::photoPathsForNames(db(), {QStringLiteral("Ada Lind"), QStringLiteral("granny")}),
                 (QStringList{a, b, c}));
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
        db().execute(QStringLiteral("INSERT INTO family_people (id, first_name) VALUES (7, 'Ada')"));
        PhotoPersonNameStore names(db());
        // Both names lead to person 7, so either one yields the photos of both: "Ada Lind" finds
        // person 7, then its aliases, then a.jpg and b.jpg. The lookup ignores case, which is why
        // "GRANDMA ADA" gives the same list.
        names.setPhotoPersonAlias(QStringLiteral("Grandma Ada"), 7);
        names.setPhotoPersonAlias(QStringLiteral("Ada Lind"), 7);
        // The profile name is an alias of person 7: the photos of all of its aliases.
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("Ada Lind")), (QStringList{a, b}));
        // A name of no tree person finds only its own faces; the default name runs nothing.
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("GRANDMA ADA")), (QStringList{a, b}));
        QCOMPARE(HomeState::profilePhotoPaths(db(), QStringLiteral("bo")), QStringList{c});
        // The default name is recognised after trimming, so a user who never entered a name gets
        // no photos.
        QVERIFY(HomeState::profilePhotoPaths(db(), QStringLiteral(" My Veyra ")).isEmpty());
    }
};

QTEST_MAIN(TestHomeState)
#include "tst_home_state.moc"
