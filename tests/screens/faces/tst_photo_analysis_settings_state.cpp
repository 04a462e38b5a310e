/*
 * Checks the settings state without a window: what it shows for a fresh or hand-written
 * app_settings table, how manual-only governs analyze-new, and what a save stores or leaves alone.
 * Each test gets its own TestHome and calls waitLoaded before it changes or saves anything. Saved
 * results are read back through DatabaseHelper, so the stored text is judged and not just the
 * state's own view of it.
 */
#include "database/database_helper.h"
#include "screens/faces/photo_analysis_settings_state.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

using Switch = photoAnalysis::Switch;

class TestPhotoAnalysisSettingsState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Starts the load and keeps the event loop turning until the loading flag drops, for at most
    // 20 seconds.
    static void waitLoaded(PhotoAnalysisSettingsState &state)
    {
        state.load();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 20000);
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void freshCatalogShowsTheDefaults()
    {
        PhotoAnalysisSettingsState state;
        // A new state counts as loading even before load() is called, so there is nothing to save
        // from it yet.
        QVERIFY(state.loading());
        QVERIFY(!state.canSave());
        waitLoaded(state);
        QVERIFY(state.isOn(Switch::AnalyzeNew));
        QVERIFY(!state.isOn(Switch::ManualOnly));
        QVERIFY(state.isOn(Switch::Duplicates));
        // The same default as the photo library's background work.
        QVERIFY(state.isOn(Switch::Faces));
        QVERIFY(state.isOn(Switch::Metadata));
        QVERIFY(!state.isOn(Switch::Ocr));
        QVERIFY(!state.isOn(Switch::CloudAi));
        QVERIFY(state.values().automaticFaceDetection());
        QVERIFY(state.values().automaticIntake());
    }

    // Just the exact lower-case text true turns a switch on: TRUE and 1 read as off and do not
    // fall back to the default. Empty text does fall back to it.
    void storedTextsRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("TRUE") << "TRUE" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("empty is the default") << "" << true;
    }
    void storedTextsRead()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        // The same text goes to two keys with opposite defaults, Metadata on and Ocr off. In the
        // empty row Metadata must come out on and Ocr off, which tells a fallback to the default
        // from a fixed reading of blank text.
        db().setSetting(QStringLiteral("photo_analysis_metadata"), stored);
        // The empty row passes a null QString here, so a null text is tried as well as an empty
        // one.
        db().setSetting(QStringLiteral("photo_analysis_ocr"), stored == QLatin1String("") ? QString() : stored);
        PhotoAnalysisSettingsState state;
        waitLoaded(state);
        QCOMPARE(state.isOn(Switch::Metadata), on);
        QCOMPARE(state.isOn(Switch::Ocr), stored == QLatin1String("true"));
    }

    // Switching ManualOnly on clears AnalyzeNew as well as disabling it. Switching it off again
    // enables AnalyzeNew but does not bring the earlier value back; that takes a separate
    // setSwitch.
    void manualOnlyTurnsAnalyzeNewOffAndDisablesIt()
    {
        PhotoAnalysisSettingsState state;
        waitLoaded(state);
        state.setSwitch(Switch::ManualOnly, true);
        QVERIFY(!state.isOn(Switch::AnalyzeNew));
        QVERIFY(!state.isEnabled(Switch::AnalyzeNew));
        state.setSwitch(Switch::AnalyzeNew, true); // disabled: no effect
        QVERIFY(!state.isOn(Switch::AnalyzeNew));
        QVERIFY(!state.values().automaticIntake());
        state.setSwitch(Switch::ManualOnly, false);
        QVERIFY(!state.isOn(Switch::AnalyzeNew));
        QVERIFY(state.isEnabled(Switch::AnalyzeNew));
        state.setSwitch(Switch::AnalyzeNew, true);
        QVERIFY(state.isOn(Switch::AnalyzeNew));
    }

    void saveWritesEveryKeyOnce()
    {
        PhotoAnalysisSettingsState state;
        waitLoaded(state);
        state.setSwitch(Switch::Ocr, true);
        QSignalSpy saved(&state, &PhotoAnalysisSettingsState::saved);
        state.save();
        state.save(); // a second press while the first save runs
        QVERIFY(state.saving());
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
        // Gives a second save, had one been started, time to finish and raise the count to 2.
        QTest::qWait(50);
        QCOMPARE(saved.size(), 1);
        QVERIFY(state.saving()); // the screen closes
        QCOMPARE(db().getSetting(QStringLiteral("photo_analysis_faces")), QStringLiteral("true"));
        QCOMPARE(db().getSetting(QStringLiteral("photo_analysis_ocr")), QStringLiteral("true"));
        QCOMPARE(db().getSetting(QStringLiteral("photo_analysis_manual_only")), QStringLiteral("false"));
        QCOMPARE(db().getSetting(QStringLiteral("photo_analysis_cloud_ai")), QStringLiteral("false"));
        // One row is expected for each of AnalyzeNew, ManualOnly, Duplicates, Faces, Metadata, Ocr
        // and CloudAi, which makes 7, although Ocr alone was changed.
        QCOMPARE(db().scalar(
                         QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE setting_key LIKE 'photo_analysis_%'"))
                     .integer(),
                 7);
        // An untouched screen keeps automatic face detection on.
        photoAnalysis::Values reread = photoAnalysis::load(db());
        QVERIFY(reread.automaticFaceDetection());
    }

    void aFailedSaveKeepsTheChoicesAndWritesNothing()
    {
        PhotoAnalysisSettingsState state;
        waitLoaded(state);
        state.setSwitch(Switch::CloudAi, true);
        // The trigger aborts the insert of the cloud_ai row alone. That analyze_new has no row
        // afterwards is what shows that a failed save leaves no other key behind.
        db().execute(QStringLiteral("CREATE TRIGGER no_cloud BEFORE INSERT ON app_settings "
                                    "WHEN NEW.setting_key = 'photo_analysis_cloud_ai' "
                                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QSignalSpy failed(&state, &PhotoAnalysisSettingsState::saveFailed);
        state.save();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("Could not save settings: ")));
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("disk full")));
        // After a successful save this flag stays set; after a failure it must drop, so that
        // saving can be tried again.
        QVERIFY(!state.saving());
        QVERIFY(state.isOn(Switch::CloudAi));
        QVERIFY(!db().getSetting(QStringLiteral("photo_analysis_analyze_new")).has_value());
    }
};

// No widgets are made here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestPhotoAnalysisSettingsState)
#include "tst_photo_analysis_settings_state.moc"
