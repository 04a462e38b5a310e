/*
 * Tests SettingsScreenState without widgets, with a scripted object answering the dialogs and
 * pickers the page would show. A test sets preferences, detected folders and replies, loads the
 * state, calls one action and waits for its busy flag to drop or its message to arrive. It then
 * compares the dialogs asked, the messages and the stored result. Backup, photo source and coin
 * pack actions run against the real services inside a temporary home. Replies are given inside the
 * call that asks, except for one dialog that can be held open.
 */
#include "backup/keldmark_backup_service.h"
#include "core/async.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "screens/settings/settings_screen_state.h"
#include "services/coins/coin_image_pack_service.h"
#include "support/fake_http_server.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using synced_cloud_folders::DetectedCloudFolder;

namespace {

// Answers the page's questions from a script: each dialog by its object name, each picker
// from a queue. Everything asked is kept.
class ScriptedDialogs : public SettingsPageDialogs {
public:
    // The replies are button texts. A dialog with no entry here is answered with a null string,
    // which matches none of the buttons.
    QMap<QString, QString> answers; // dialog object name -> answer
    // Used from the front, one entry for each picker opened. An empty queue answers nullopt, as a
    // cancelled picker does.
    QList<std::optional<QString>> folders;
    QList<std::optional<QString>> zips;
    QList<SettingsDialogSpec> asked;
    QStringList folderTitles;
    QStringList messages;
    // A dialog held open: its answer waits until release().
    QString holdName;
    // Empty until the dialog named in holdName is asked, so a test can wait for it to become
    // callable and then call it to answer.
    std::function<void()> held;
    int wizards = 0;

    void ask(const SettingsDialogSpec &dialog, std::function<void(const QString &)> answer) override
    {
        // Recorded before answering, because the answer can lead straight to the next ask(). The
        // list then keeps the order in which the dialogs appeared.
        asked.append(dialog);
        const QString reply = answers.value(dialog.objectName);
        if (dialog.objectName == holdName) {
            // Copies the callback and the reply, since both must outlive this call. The reply is
            // fixed when the dialog is asked, so changing answers afterwards has no effect on it.
            held = [answer, reply] { answer(reply); };
            return;
        }
        answer(reply);
    }
    void chooseFolder(const QString &title, const QString &,
                      std::function<void(const std::optional<QString> &)> answer) override
    {
        folderTitles.append(title);
        answer(folders.isEmpty() ? std::nullopt : folders.takeFirst());
    }
    void chooseZipFile(const QString &, std::function<void(const std::optional<QString> &)> answer) override
    {
        answer(zips.isEmpty() ? std::nullopt : zips.takeFirst());
    }
    void openSetupWizard(std::function<void()> closed) override
    {
        ++wizards;
        // The wizard counts as closed at once, so whatever follows its closing starts inside this
        // call.
        closed();
    }
    void showMessage(const QString &text, int) override { messages.append(text); }

    QStringList askedNames() const
    {
        QStringList names;
        for (const SettingsDialogSpec &spec : asked)
            names.append(spec.objectName);
        return names;
    }
    // Returns the first match, or null if that dialog was not asked. The pointer leads into asked,
    // so it is good until that list is next changed.
    const SettingsDialogSpec *find(const QString &name) const
    {
        for (const SettingsDialogSpec &spec : asked)
            if (spec.objectName == name)
                return &spec;
        return nullptr;
    }
};

// Writes a ZIP with the given names and contents, where a name with slashes places the entry in
// folders. A failed QVERIFY here leaves this helper only; the calling test is marked as failed but
// carries on.
void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &entries)
{
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(bytes);
        // An archive takes one open entry at a time, so each is closed before the next is opened.
        file.close();
    }
    // Closing writes the archive's directory of entries, without which readers can't open the
    // file.
    zip.close();
}

// Lists the files directly in the pack folder, without subfolders. A folder that does not exist
// gives an empty list.
QStringList packFiles()
{
    return QDir(CoinImagePackService::coinPackDirectory()).entryList(QDir::Files);
}

} // namespace

class TestSettingsState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<SettingsScreenState> m_state;
    // The detector reads this list when it is called, so a test fills it before loadNow().
    QList<DetectedCloudFolder> m_detected;

    void loadNow()
    {
        bool done = false;
        m_state->load([&] { done = true; });
        // The wait also runs the event loop, which lets the load deliver its callback. Tests call
        // this to start from a finished load.
        QTRY_VERIFY_WITH_TIMEOUT(done, test_waits::limitMs());
    }

private slots:
    void init()
    {
        // The home comes first so that everything after it works in a temporary place. The dialogs
        // come before the state, which is given a plain pointer to them.
        m_home = std::make_unique<TestHome>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_state = std::make_unique<SettingsScreenState>(m_dialogs.get());
        m_detected.clear();
        m_state->setDetector([this] { return m_detected; });
    }
    void cleanup()
    {
        // Teardown runs the other way: work and its queued results are finished first, then the
        // state goes before the dialogs it points to, and the home goes last.
        async::waitForIdle();
        QCoreApplication::processEvents();
        m_state.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    void initialValuesBeforeTheFirstLoad()
    {
        // Empty until a load has run; loadsTheLabels() checks that it is filled afterwards. The
        // other values are the defaults shown in the meantime.
        QVERIFY(!m_state->applicationDataPath());
        QCOMPARE(m_state->experienceLabel(), QStringLiteral("Guided"));
        QCOMPARE(m_state->changePolicyLabel(),
                 QStringLiteral("Protect originals; portable metadata may be written when saved"));
        QCOMPARE(m_state->backupStatusText(), QStringLiteral("No successful backup recorded yet."));
        QCOMPARE(m_state->coinPackLine(),
                 QStringLiteral("Not installed • 67 reference images • approximately 211 MB."));
        QCOMPARE(m_state->detectedLine(QStringLiteral("onedrive")),
                 QStringLiteral("No OneDrive Windows folder was detected automatically. You can choose it manually."));
    }

    void loadsTheLabels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("experience");
        QTest::addColumn<QString>("policyLabel");
        QTest::newRow("simple") << "simple"
                                << "approved_automation"
                                << "Simple"
                                << "Approved automation allowed";
        QTest::newRow("advanced") << "advanced"
                                  << "ask"
                                  << "Advanced"
                                  << "Protect originals; portable metadata may be written when saved";
        // An unknown level falls back to Guided. An empty policy reads the same as "ask": both
        // give the label about protecting originals.
        QTest::newRow("other") << "expert"
                               << ""
                               << "Guided"
                               << "Protect originals; portable metadata may be written when saved";
    }
    void loadsTheLabels()
    {
        QFETCH(QString, level);
        QFETCH(QString, policy);
        QFETCH(QString, experience);
        QFETCH(QString, policyLabel);
        // Written before the load because the labels take their values from the preferences at
        // that point.
        PreferencesStore::instance().setString(QStringLiteral("onboarding_help_level"), level);
        PreferencesStore::instance().setString(QStringLiteral("onboarding_change_policy"), policy);
        loadNow();
        QCOMPARE(m_state->experienceLabel(), experience);
        QCOMPARE(m_state->changePolicyLabel(), policyLabel);
        QVERIFY(m_state->applicationDataPath());
    }

    void backupStatusText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        // Three cases of the stored text: blank counts as no backup, something that is not a time
        // is shown as it stands, and a time is cut to the minute, so 14:05:09.123456 becomes
        // 14:05.
        QTest::newRow("blank") << "  "
                               << "No successful backup recorded yet.";
        QTest::newRow("not a time") << "yesterday"
                                    << "Last backup: yesterday";
        QTest::newRow("local time") << "2025-03-07T14:05:09.123456"
                                    << "Last backup: 2025-03-07 14:05";
    }
    void backupStatusText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QCOMPARE(SettingsScreenState::backupStatusText(stored), text);
    }

    void detectedLines_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one OneDrive") << "onedrive" << 1 << "1 OneDrive synced folder detected on this computer.";
        QTest::newRow("two OneDrive") << "onedrive" << 2 << "2 OneDrive synced folders detected on this computer.";
        // Google Drive is counted in "locations" and OneDrive in "folders". A count of zero gets a
        // sentence of its own that points to choosing by hand.
        QTest::newRow("one Google") << "googledrive" << 1
                                    << "1 Google Drive synced location detected on this computer.";
        QTest::newRow("no Google") << "googledrive" << 0
                                   << "No Google Drive for desktop folder was detected automatically. You can choose "
                                      "My Drive manually.";
    }
    void detectedLines()
    {
        QFETCH(QString, provider);
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(SettingsScreenState::detectedLine(provider, count), line);
    }

    // Back Up Now through the page: a set parent is used without a picker, the spinner stays
    // while the dialog is open, and the backup is one the start-up restore accepts.
    void backUpNowMakesARestorableBackup()
    {
        // Gives the catalog one recognisable row. Finding it again at the end proves that the
        // restored catalog came from this backup.
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Marker"), m_home->path("marker"),
                                                               QStringLiteral("folder"));
        QTemporaryDir drive; // outlives the home, like a backup drive
        // Quotes in the folder reach VACUUM INTO as a bound value, not as SQL text.
        const QString parent = QDir(drive.path()).filePath(QStringLiteral("Dad's 'backups'"));
        KeldmarkBackupService::setPreferredBackupParent(parent);
        loadNow();
        // Holding the last dialog open gives the test a moment in which the backup is written but
        // the action has not ended.
        m_dialogs->holdName = QStringLiteral("backupCreatedDialog");
        QStringList lines;
        connect(m_state.get(), &SettingsScreenState::changed, this, [&] {
            // The state can signal a change without altering this line, so repeats are skipped and
            // the list holds the sequence of different texts.
            if (lines.isEmpty() || lines.last() != m_state->backUpNowLine())
                lines.append(m_state->backUpNowLine());
        });
        m_state->createBackup();
        // Busy as soon as the call returns, before any step has been waited for.
        QVERIFY(m_state->backupBusy());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialogs->held, test_waits::limitMs());
        // No picker was opened, since the parent folder was already set. The busy flag below is
        // still up because the dialog has no answer yet.
        QVERIFY(m_dialogs->folderTitles.isEmpty());
        QVERIFY(m_state->backupBusy());
        const SettingsDialogSpec *created = m_dialogs->find(QStringLiteral("backupCreatedDialog"));
        QCOMPARE(created->title, QStringLiteral("Backup created"));
        QCOMPARE(created->width, 620);
        // The test adds no face thumbnails, so the count is 0.
        QCOMPARE(created->lines.at(3).text, QStringLiteral("0 face thumbnails included."));
        // Each step showed on Back Up Now while the backup ran off this thread.
        QCOMPARE(lines.mid(1, 4),
                 (QStringList{QStringLiteral("Copying the catalog (step 1 of 4)…"),
                              QStringLiteral("Copying the Veyra Book data (step 2 of 4)…"),
                              QStringLiteral("Copying the settings and face thumbnails (step 3 of 4)…"),
                              QStringLiteral("Writing the manifest (step 4 of 4)…")}));
        // Answering the dialog ends the action inside this call, so the flag, the path and the
        // status can be checked with no wait.
        m_dialogs->held();
        QVERIFY(!m_state->backupBusy());
        const QString backup = m_state->lastBackupPath().value_or(QString());
        QVERIFY(backup.startsWith(parent));
        QCOMPARE(m_state->backUpNowLine(), QStringLiteral("Most recent backup: ") + backup);
        QVERIFY(m_state->backupStatusText().startsWith(QStringLiteral("Last backup: ")));

        // The next start, on another computer's empty catalog.
        m_state.reset();
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        // Restoring takes two calls: this one records the request, and the start-up call carries
        // it out and reports the outcome.
        KeldmarkBackupService::scheduleRestore(backup);
        QCOMPARE(KeldmarkBackupService::applyPendingRestoreAtStartup().kind, KeldmarkRestoreOutcome::Kind::Restored);
        const SqlRows sources = DatabaseHelper::instance().photoIndex().getPhotoSources();
        // The new home started with an empty catalog, so this single row can only have come from
        // the backup.
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().text(u"display_name"), QStringLiteral("Marker"));
    }

    void backupWithoutAParentAsksAndStopsWhenCancelled()
    {
        loadNow();
        // No folder is queued, so the picker is cancelled within this call. The action stops
        // there, without a dialog and without staying busy.
        m_state->createBackup();
        QCOMPARE(m_dialogs->folderTitles, QStringList{QStringLiteral("Choose where to save Keldmark Veyra backups")});
        QVERIFY(!m_state->backupBusy());
        QVERIFY(m_dialogs->asked.isEmpty());
    }

    void restoreOfAFolderThatIsNoBackupSaysSo()
    {
        loadNow();
        // The home is a real folder but holds no backup. The refusal must come before any
        // confirmation, so no dialog may have been asked.
        m_dialogs->folders = {m_home->root()};
        m_state->restoreBackup();
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages.size(), 1, test_waits::limitMs());
        QVERIFY(m_dialogs->messages.first().startsWith(QStringLiteral("Could not use this backup: ")));
        QVERIFY(m_dialogs->asked.isEmpty());
    }

    void resetOnboardingClearsOnlyTheCompletedFlag()
    {
        PreferencesStore::instance().setBool(QStringLiteral("onboarding_completed"), true);
        PreferencesStore::instance().setString(QStringLiteral("onboarding_help_level"), QStringLiteral("simple"));
        m_dialogs->answers[QStringLiteral("resetOnboardingDialog")] = QStringLiteral("Reset onboarding");
        m_state->resetOnboarding();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_dialogs->messages,
            QStringList{
                QStringLiteral("Onboarding reset. The setup wizard will appear after you restart Keldmark Veyra.")},
            test_waits::limitMs());
        // The flag is stored as false, not removed: a missing value would be nullopt and fail this
        // comparison. The help level keeps its text.
        QCOMPARE(PreferencesStore::instance().getBool(QStringLiteral("onboarding_completed")), std::optional(false));
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("onboarding_help_level")),
                 std::optional(QStringLiteral("simple")));
        // Resetting must not open the wizard in the running program; that waits for the restart
        // named in the message.
        QCOMPARE(m_dialogs->wizards, 0);
    }

    // A detected folder connected, then chosen again (already covered), then removed.
    void connectsAndRemovesADetectedFolder()
    {
        const QString folder = m_home->path(QStringLiteral("OneDrive"));
        // The folder is made on disk so that the end of the test can check that removing the
        // source leaves it there.
        QVERIFY(QDir().mkpath(folder));
        m_detected = {{QStringLiteral("onedrive"), QStringLiteral("OneDrive"), folder}};
        loadNow();
        QCOMPARE(m_state->detectedLine(QStringLiteral("onedrive")),
                 QStringLiteral("1 OneDrive synced folder detected on this computer."));
        // Replies for both rounds are set together. The first round meets the first two dialogs,
        // and the second meets the first and third.
        m_dialogs->answers[QStringLiteral("useCloudFolderDialog")] = QStringLiteral("Use entire folder");
        m_dialogs->answers[QStringLiteral("addPhotoSourceDialog")] = QStringLiteral("Add Photo Source");
        m_dialogs->answers[QStringLiteral("alreadyCoveredDialog")] = QStringLiteral("Use Existing Source");
        m_state->connectCloudFolder(QStringLiteral("onedrive"), QStringLiteral("Microsoft OneDrive"));
        QVERIFY(m_state->cloudBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->cloudBusy(), test_waits::limitMs());
        QCOMPARE(m_dialogs->askedNames(),
                 (QStringList{QStringLiteral("useCloudFolderDialog"), QStringLiteral("addPhotoSourceDialog")}));
        QCOMPARE(m_dialogs->asked.first().title, QStringLiteral("Use OneDrive"));
        QCOMPARE(m_dialogs->messages.last(),
                 QStringLiteral("Microsoft OneDrive added as a photo source. Open Photos to scan/index this folder."));
        QCOMPARE(m_state->photoSources().size(), 1);
        // The new source overlaps the detected folder: the tile shows it as an existing source.
        auto connection = m_state->connectedCloud(QStringLiteral("onedrive"));
        QVERIFY(connection && connection->existingPhotoSource);
        QCOMPARE(SettingsScreenState::connectionLine(*connection), QStringLiteral("Existing photo source • ") + folder);

        // The dialogs are cleared but the messages are kept, so the second round shows up as a
        // message count of 2.
        m_dialogs->asked.clear();
        m_state->connectCloudFolder(QStringLiteral("onedrive"), QStringLiteral("Microsoft OneDrive"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->cloudBusy(), test_waits::limitMs());
        // Waited for separately, so the test does not assume that the message is there when the
        // busy flag drops.
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages.size(), 2, test_waits::limitMs());
        QCOMPARE(m_dialogs->askedNames(),
                 (QStringList{QStringLiteral("useCloudFolderDialog"), QStringLiteral("alreadyCoveredDialog")}));
        QCOMPARE(m_dialogs->asked.last().title, QStringLiteral("Already covered by a Photo Source"));
        QCOMPARE(m_dialogs->messages.last(),
                 QStringLiteral("Microsoft OneDrive is already covered by Microsoft OneDrive "
                                "• Windows synced. No duplicate source was added."));
        QCOMPARE(m_state->photoSources().size(), 1);
        // Counts the connection rows by the start of their id. Choosing the same folder twice must
        // leave one row, not two.
        int rows = 0;
        for (const SqlRow &row : m_state->connectedSources())
            rows += row.text(u"source_id").startsWith(QLatin1String("onedrive_local_")) ? 1 : 0;
        QCOMPARE(rows, 1);

        // Removing the connection shown as an existing source removes the source.
        m_dialogs->answers[QStringLiteral("manageCloudFolderDialog")] = QStringLiteral("Remove Photo Source");
        m_dialogs->answers[QStringLiteral("removeCloudFolderDialog")] = QStringLiteral("Remove Source");
        // Removal passes through two dialogs, the manage dialog and then a confirmation, each with
        // its own scripted reply.
        m_state->manageCloudFolder(QStringLiteral("onedrive"), QStringLiteral("Microsoft OneDrive"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->cloudBusy(), test_waits::limitMs());
        QTRY_VERIFY_WITH_TIMEOUT(m_state->photoSources().isEmpty(), test_waits::limitMs());
        QVERIFY(!m_state->connectedCloud(QStringLiteral("onedrive")));
        // Still the two messages from connecting: a removal adds none. The folder itself stays on
        // disk, as only the source is taken away.
        QCOMPARE(m_dialogs->messages.size(), 2);
        QVERIFY(QFileInfo(folder).isDir());
    }

    void cancelledChoiceOfSeveralFoldersOpensThePicker()
    {
        // Two locations for one provider make the state ask which one to use.
        m_detected = {{QStringLiteral("googledrive"), QStringLiteral("Google Drive"), m_home->path("a")},
                      {QStringLiteral("googledrive"), QStringLiteral("Google Drive - My Drive"), m_home->path("b")}};
        loadNow();
        m_state->connectCloudFolder(QStringLiteral("googledrive"), QStringLiteral("Google Drive"));
        // The choice has no scripted reply, so it counts as cancelled and leads on to the picker.
        // That is cancelled too, as its queue is empty. Everything happens within the call, so no
        // wait is needed.
        QCOMPARE(m_dialogs->askedNames(), QStringList{QStringLiteral("chooseCloudLocationDialog")});
        QCOMPARE(m_dialogs->asked.first().choices.size(), 2);
        QCOMPARE(m_dialogs->folderTitles, QStringList{QStringLiteral("Choose your Google Drive synced folder")});
    }

    void installsDownloadsAndRemovesTheCoinPack()
    {
        const QString zip = m_home->path(QStringLiteral("pack.zip"));
        // One image and one text file. The image is nested and has a capital extension, yet it is
        // accepted and stored under its bare name, A.PNG; the text file is left out, hence "1
        // images".
        writeZip(zip, {{QStringLiteral("coins/cents/A.PNG"), "a"}, {QStringLiteral("notes.txt"), "n"}});
        m_dialogs->zips = {zip};
        m_state->installCoinImagePack();
        QVERIFY(m_state->coinPackBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->coinPackBusy(), test_waits::limitMs());
        QCOMPARE(m_dialogs->messages, QStringList{QStringLiteral("Coin Reference Images installed (1 images).")});
        QVERIFY(m_state->coinPackInstalled());
        QCOMPARE(packFiles(), QStringList{QStringLiteral("A.PNG")});

        const QString textOnly = m_home->path(QStringLiteral("text.zip"));
        writeZip(textOnly, {{QStringLiteral("notes.txt"), "n"}});
        QFile served(textOnly);
        QVERIFY(served.open(QIODevice::ReadOnly));
        // Read into memory before the server exists. The handler refers to these bytes, so they
        // have to outlive it.
        const QByteArray body = served.readAll();
        FakeHttpServer server;
        server.setHandler([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Answer answer;
            answer.body = body;
            answer.contentType = "application/zip";
            return answer;
        });
        // Points the download at the local server, and so must be set before the download starts.
        PreferencesStore::instance().setString(QString::fromLatin1(coin_reference_pack::kBaseUrlKey), server.baseUrl());
        m_dialogs->messages.clear();
        m_state->downloadCoinImagePack();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->coinPackBusy(), test_waits::limitMs());
        const QString reason = QStringLiteral("This ZIP does not contain any supported coin reference images.");
        // The download itself succeeds and the install then refuses the ZIP. Each stage reports
        // the same reason, the install first.
        QCOMPARE(m_dialogs->messages, (QStringList{QStringLiteral("Could not install Coin Image Pack: ") + reason,
                                                   QStringLiteral("Could not download Coin Image Pack: ") + reason}));
        // A refused ZIP leaves the installed pack as it was, and the downloaded file is deleted
        // even though the install failed.
        QCOMPARE(packFiles(), QStringList{QStringLiteral("A.PNG")});
        QVERIFY(!QFileInfo::exists(coin_reference_pack::locations().downloadFile));

        m_dialogs->messages.clear();
        m_dialogs->answers[QStringLiteral("removeCoinPackDialog")] = QStringLiteral("Remove Package");
        m_state->removeCoinImagePack();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->coinPackBusy(), test_waits::limitMs());
        QCOMPARE(m_dialogs->messages, QStringList{QStringLiteral("Coin Reference Images removed.")});
        QVERIFY(!m_state->coinPackInstalled());
        // Asked of the service as well as the state, so the removal is confirmed beyond the
        // state's own flag.
        QVERIFY(!CoinImagePackService::isInstalled());
    }

    void runSetupAgainReloadsWhenTheWizardCloses()
    {
        // Nothing is loaded beforehand. The scripted wizard closes at once, so isLoaded() turning
        // true shows that closing it started a load.
        m_state->runSetupAgain();
        QCOMPARE(m_dialogs->wizards, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->isLoaded(), test_waits::limitMs());
    }
};

// Runs with a QCoreApplication and no display. That is enough because the dialogs are scripted and
// no widget is created.
QTEST_GUILESS_MAIN(TestSettingsState)
#include "tst_settings_state.moc"
