// The Sync & Storage page's state, headless: its labels, the page load, the file locations,
// the manual backup, the sync folder and the local network receiver's life with the page.

#include "catalog_edits/source_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "screens/sync_storage/sync_storage_labels.h"
#include "screens/sync_storage/sync_storage_state.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {

// Answers the page's questions from a script and keeps what it was told.
class ScriptedDialogs : public SyncStorageDialogs {
public:
    // Answers are used up from the front, one for each folder question. An entry of std::nullopt
    // plays a cancelled picker, and so does an empty list, so a test need not script the cancel.
    QList<std::optional<QString>> folders;
    // Left unset, the question about the kind is answered as cancelled.
    std::optional<QString> kind;
    // One answer for both removal questions, the one about a source and the one about a sync
    // folder. Tests flip it between calls.
    bool confirm = true;
    QStringList folderTitles;
    QStringList messages;
    QList<std::pair<QString, QString>> texts; // object name, text
    // Set only when a text is shown while holdTexts is true. Until then it is an empty function,
    // so a test must wait for the text before calling it.
    std::function<void()> heldText;           // a text dialog still open
    bool holdTexts = false;
    // Makes the picker throw instead of answering, so the state's own error path runs.
    bool pickerFails = false;

    void chooseFolder(const QString &title, std::function<void(const std::optional<QString> &)> answer) override
    {
        // Recorded before the throw, so a failing picker still leaves its title behind.
        folderTitles.append(title);
        if (pickerFails)
            throw StateError(QStringLiteral("The picker broke."));
        // The answer is given inside the call, as with the other questions here, so the state's
        // callback runs before the method that asked has returned.
        answer(folders.isEmpty() ? std::nullopt : folders.takeFirst());
    }
    void chooseFileLocationKind(std::function<void(const std::optional<QString> &)> answer) override { answer(kind); }
    void confirmRemoveSource(const QString &, const QString &, std::function<void(bool)> answer) override
    {
        answer(confirm);
    }
    void confirmRemoveSyncFolder(const QString &, std::function<void(bool)> answer) override { answer(confirm); }
    void showText(const QString &objectName, const QString &, const QString &text,
                  std::function<void()> closed) override
    {
        // The text is stored before the dialog is closed or held, so a test that sees the entry
        // knows the dialog was shown.
        texts.append({objectName, text});
        if (holdTexts)
            heldText = closed;
        else if (closed)
            closed();
    }
    void showMessage(const QString &text, int) override { messages.append(text); }
};

// Builds a row with just the five text columns that the tests hand to the label helpers and to
// removeConnectedSource. The default capabilities are an empty JSON object, so a row says nothing
// about a connection mode unless the test passes one.
SqlRow source(const QString &id, const QString &provider, const QString &name, const QString &root,
              const QString &capabilities = QStringLiteral("{}"))
{
    return SqlRow{{QStringLiteral("source_id"), id},
                  {QStringLiteral("provider_type"), provider},
                  {QStringLiteral("display_name"), name},
                  {QStringLiteral("root_path"), root},
                  {QStringLiteral("capabilities_json"), capabilities}};
}

// Listening on port 0 lets the system pick an unused port. The probe closes when it goes out of
// scope, which frees the number for the receiver to bind. 0 means that no port could be opened,
// and the caller checks for it.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Tries the same loopback address the receiver is given, so a running receiver makes the listen
// fail. The probe closes again on return, so asking does not keep the port occupied.
bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// A state over the test's catalog, with no OneDrive folder and a receiver on 127.0.0.1.
std::unique_ptr<SyncStorageState> newState(ScriptedDialogs &dialogs, quint16 port = 0)
{
    // The state gets a plain pointer to the dialogs. Tests therefore declare the dialogs before
    // the state, so that the state is destroyed first.
    auto state = std::make_unique<SyncStorageState>(&dialogs);
    // An empty root list keeps the result independent of whether the machine running the test has
    // OneDrive set up.
    state->setOneDriveRoots([] { return QStringList(); });
    // The port is captured by value because the factory runs later, when this function's
    // parameters are gone.
    state->setReceiverFactory([port] {
        return std::make_shared<LocalNetworkSyncService>(nullptr, port, QHostAddress(QHostAddress::LocalHost));
    });
    return state;
}

// Runs a page load to its end. The load reports through a callback, and the wait keeps processing
// events meanwhile, so work queued on this thread can run.
void loadAndWait(SyncStorageState &state)
{
    bool done = false;
    state.load([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, test_waits::limitMs());
}

// Keeps the order of the state's list, so comparing with a fixed list checks the order as well as
// the names.
QStringList connectedNames(const SyncStorageState &state)
{
    QStringList names;
    for (const SqlRow &row : state.fileLocations())
        names << row.text(u"display_name");
    return names;
}

} // namespace

// Tests for the page's state. Qt Test runs each private slot once per row of its _data partner, or
// once if it has none. Tests that use the catalog first create a TestHome, then the dialogs, then
// the state, and let them go in reverse order. Since the state answers partly at once and partly
// later, checks without a wait also state that a result must be there when the call returns.
class SyncStorageStateTest : public QObject {
    Q_OBJECT

private slots:
    void simpleSourceTypeLabel_data();
    void simpleSourceTypeLabel();
    void isSyncFolderSource_data();
    void isSyncFolderSource();
    void providerLabels_data();
    void providerLabels();
    void syncPlanProviderLabel_data();
    void syncPlanProviderLabel();
    void panelTexts();
    void firstLoadOfAnEmptyCatalog();
    void addingFileLocations_data();
    void addingFileLocations();
    void removingFileLocations_data();
    void removingFileLocations();
    void backUpNowWritesTheManualCopy();
    void syncFolderIsOneRowPerFolder();
    void failingPicker_data();
    void failingPicker();
    void receiverPortIsFreeOnceThePageIsGone_data();
    void receiverPortIsFreeOnceThePageIsGone();
    void microsoftWithoutClientIdOnlyTellsSo();
    // Called after every data row, when the test's locals are already destroyed, so that
    // background work left by one case does not run on into the next.
    void cleanup() { async::waitForIdle(); }
};

// The provider key is looked at first, and the root path matters only for local_folder. There, a
// network share or a drive from D upwards counts as external, while the remaining roots listed
// here count as this computer.
void SyncStorageStateTest::simpleSourceTypeLabel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("label");
    QTest::newRow("onedrive") << "onedrive"
                              << "C:\\Users\\a\\OneDrive"
                              << "Cloud storage";
    QTest::newRow("google drive, any root") << "google_drive"
                                            << ""
                                            << "Cloud storage";
    // The key is trimmed and compared without regard to case, unlike in providerLabel, where
    // "OneDrive" is not taken for "onedrive".
    QTest::newRow("icloud, trimmed and lower-cased key") << " ICloud "
                                                         << "x"
                                                         << "Cloud storage";
    QTest::newRow("network share") << "local_folder"
                                   << "\\\\nas\\photos"
                                   << "External or network storage";
    QTest::newRow("drive D") << "local_folder"
                             << "D:\\Photos"
                             << "External or network storage";
    QTest::newRow("drive z lower case") << "local_folder"
                                        << "z:\\x"
                                        << "External or network storage";
    QTest::newRow("drive C") << "local_folder"
                             << "C:\\Photos"
                             << "This computer";
    // A comes before D, so it is treated like C and not as an external drive.
    QTest::newRow("drive A") << "local_folder"
                             << "A:\\"
                             << "This computer";
    // The drive rule wants a letter, a colon and a backslash. With a forward slash, E: is not
    // recognised as an external drive.
    QTest::newRow("drive letter without backslash") << "local_folder"
                                                    << "E:/Photos"
                                                    << "This computer";
    QTest::newRow("relative") << "local_folder"
                              << "photos"
                              << "This computer";
    QTest::newRow("empty root") << "local_folder"
                                << ""
                                << "This computer";
    // Without the underscore the key is not one of the known ones, so it gets the general label.
    // The G: root does not turn it into external storage, because the drive rule belongs to
    // local_folder.
    QTest::newRow("settings page key") << "googledrive"
                                       << "G:\\My Drive"
                                       << "File location";
    QTest::newRow("empty key") << ""
                               << ""
                               << "File location";
}

void SyncStorageStateTest::simpleSourceTypeLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, root);
    QFETCH(QString, label);
    QCOMPARE(sync_storage::simpleSourceTypeLabel(key, root), label);
}

// Each positive row meets one rule and keeps its other columns from matching, so a broken rule
// shows up as its own failing row.
void SyncStorageStateTest::isSyncFolderSource_data()
{
    QTest::addColumn<SqlRow>("row");
    QTest::addColumn<bool>("syncFolder");
    QTest::newRow("capabilities") << source("x", "onedrive", "n", "r", R"({"connection_mode":"SYNC_FOLDER"})") << true;
    // The id is recognised by its beginning, in any letter case.
    QTest::newRow("source id") << source("Sync_Folder_abc", "local_folder", "n", "r") << true;
    // The name is compared after trimming and without regard to case, whatever the provider is.
    QTest::newRow("display name") << source("x", "x", "  Keldmark Veyra SYNC Folder ", "r") << true;
    // A root that ends in the folder's name is enough for any provider, here the made-up "x".
    QTest::newRow("root ends with the folder") << source("x", "x", "n", "D:\\Data\\Keldmark Veyra Sync") << true;
    // A path below the folder counts only for local_folder. The next row has the same root with
    // onedrive and must be false.
    QTest::newRow("local folder below it") << source("x", "local_folder", "n", "d:\\keldmark veyra sync\\a") << true;
    QTest::newRow("other provider below it") << source("x", "onedrive", "n", "d:\\keldmark veyra sync\\a") << false;
    QTest::newRow("photo source") << source("photo_source_3", "local_folder", "Photos", "D:\\Photos") << false;
    // Missing columns must read as no match, not as an error.
    QTest::newRow("empty row") << SqlRow() << false;
}

void SyncStorageStateTest::isSyncFolderSource()
{
    QFETCH(SqlRow, row);
    QFETCH(bool, syncFolder);
    QCOMPARE(sync_storage::isSyncFolderSource(row), syncFolder);
}

// Known keys get a readable name, an unknown key is shown as it is, and only the empty key becomes
// "Unknown Source".
void SyncStorageStateTest::providerLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("local") << "local_folder"
                           << "Local Folder / This Computer";
    QTest::newRow("onedrive") << "onedrive"
                              << "OneDrive";
    QTest::newRow("google drive") << "google_drive"
                                  << "Google Drive";
    QTest::newRow("icloud") << "icloud"
                            << "iCloud";
    QTest::newRow("other key unchanged") << "googlephotos"
                                         << "googlephotos";
    QTest::newRow("compared exactly") << "OneDrive"
                                      << "OneDrive";
    QTest::newRow("empty") << ""
                           << "Unknown Source";
}

void SyncStorageStateTest::providerLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(sync_storage::providerLabel(key), label);
}

// The label is the source's name, a bullet and the provider's label, unless one of the two parts
// would add nothing.
void SyncStorageStateTest::syncPlanProviderLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("label");
    QTest::newRow("sync folder") << "Keldmark Veyra Sync Folder"
                                 << "local_folder"
                                 << "Keldmark Veyra Sync Folder \u2022 Local Folder / This Computer";
    // The name already says what the provider label says, so it is shown once instead of "OneDrive
    // • OneDrive".
    QTest::newRow("name equals the label") << "OneDrive"
                                           << "onedrive"
                                           << "OneDrive";
    // A name of spaces counts as empty, which leaves the provider label alone.
    QTest::newRow("blank name") << "  "
                                << "icloud"
                                << "iCloud";
    // With both parts empty the item has no source, and the text says so. With only the provider
    // empty, as in the next row, the name stays and the provider part reads "Unknown Source".
    QTest::newRow("not mapped") << ""
                                << ""
                                << "Source not mapped";
    QTest::newRow("name, empty provider") << "Box"
                                          << ""
                                          << "Box \u2022 Unknown Source";
}

void SyncStorageStateTest::syncPlanProviderLabel()
{
    QFETCH(QString, name);
    QFETCH(QString, provider);
    QFETCH(QString, label);
    SyncPlanItem item;
    item.sourceDisplayName = name;
    item.providerType = provider;
    QCOMPARE(sync_storage::syncPlanProviderLabel(item), label);
}

void SyncStorageStateTest::panelTexts()
{
    // The preview shows 12 items, so 12 leave nothing to announce and 13 leave 13 - 12 = 1.
    QCOMPARE(sync_storage::morePlannedLine(12), QString());
    QCOMPARE(sync_storage::morePlannedLine(13),
             QStringLiteral("1 more planned item(s) are waiting. This preview intentionally shows the first 12."));
    // The first value is the number exported and the second the number of errors. Zero of both
    // gives a sentence of its own instead of "Exported 0".
    QCOMPARE(sync_storage::exportMessage({0, 0, {}}),
             QStringLiteral("No pending Antique captures were available to export."));
    QCOMPARE(sync_storage::exportMessage({3, 0, {}}),
             QStringLiteral("Exported 3 Antique capture(s) to the Sync Folder."));
    // One error changes the wording and adds the count. The third value, "x", does not appear in
    // the message.
    QCOMPARE(sync_storage::exportMessage({2, 1, QStringLiteral("x")}),
             QStringLiteral("Exported 2 Antique capture(s). 1 error(s)."));
    // Both kinds of slash separate, and the last one of either kind decides: "C:\a/b\c.jpg" gives
    // "c.jpg".
    QCOMPARE(sync_storage::fileNameFromPath(QStringLiteral("C:\\a/b\\c.jpg")), QStringLiteral("c.jpg"));
    QCOMPARE(sync_storage::fileNameFromPath(QStringLiteral("plain")), QStringLiteral("plain"));
    // A blank name and an empty platform leave only the id. The name then falls back to "This
    // Computer", and the detail is the id without a separator in front of it.
    const SqlRow device{{QStringLiteral("display_name"), QStringLiteral(" ")},
                        {QStringLiteral("platform"), QStringLiteral("")},
                        {QStringLiteral("device_id"), QStringLiteral("windows_pc_1")}};
    QCOMPARE(sync_storage::deviceName(device), QStringLiteral("This Computer"));
    QCOMPARE(sync_storage::deviceDetail(device), QStringLiteral("windows_pc_1"));
    // Only the fourth and fifth values make up the line. With both empty it reads "Detected", even
    // though the first and third are filled in.
    QCOMPARE(sync_storage::oneDriveLine({QStringLiteral("Ann"), {}, QStringLiteral("d"), {}, {}}),
             QStringLiteral("OneDrive: Detected"));
    QCOMPARE(sync_storage::oneDriveLine({{}, {}, {}, QStringLiteral("OneDrive"), QStringLiteral("personal")}),
             QStringLiteral("OneDrive: OneDrive \u2022 personal"));
    // The third value is the "not found" count, so the 1 must turn up there and the other three
    // stay 0.
    QCOMPARE(sync_storage::remoteMatchLine({0, 0, 1, 0, {}}),
             QStringLiteral("Remote matching: 0 matched \u2022 0 already linked \u2022 1 not found \u2022 0 errors"));
}

void SyncStorageStateTest::firstLoadOfAnEmptyCatalog()
{
    TestHome home;
    ScriptedDialogs dialogs;
    auto state = newState(dialogs);
    // The state counts as loading from its construction, before load has been called.
    QVERIFY(state->loading());
    QVERIFY(!state->showAdvanced());
    loadAndWait(*state);
    QVERIFY(!state->loading());
    QVERIFY(!state->loadError());
    QVERIFY(state->device().has_value());
    QCOMPARE(state->device()->text(u"platform"), QStringLiteral("windows"));
    // The catalog starts empty, yet one device is counted: the load itself registers this
    // computer. That registration is not a pending change, as the next check shows.
    QCOMPARE(state->summary().value(QStringLiteral("devices")), 1);
    QCOMPARE(state->summary().value(QStringLiteral("pending_changes")), 0);
    // After a load the plan is present but has no items, which differs from a plan that has not
    // been loaded yet.
    QVERIFY(state->syncPlan().has_value());
    QVERIFY(state->syncPlan()->items.isEmpty());
    QVERIFY(state->pendingChanges().isEmpty());
    QVERIFY(state->openConflicts().isEmpty());
    QVERIFY(state->fileLocations().isEmpty());
    // The mapping is there even though newState supplies no OneDrive root. Only its detected flag
    // tells that nothing was found.
    QVERIFY(state->oneDriveMapping().has_value());
    QVERIFY(!state->oneDriveMapping()->oneDriveDetected);
    state->toggleAdvanced();
    QVERIFY(state->showAdvanced());
}

void SyncStorageStateTest::addingFileLocations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("existing"); // a photo source's root before the add, or ""
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedType");
    // For a new folder the display name follows from the chosen kind, not from the folder's own
    // name, "photos".
    QTest::newRow("this computer") << "local_folder"
                                   << ""
                                   << "Local / External Folder"
                                   << "local_folder";
    QTest::newRow("onedrive") << "onedrive"
                              << ""
                              << "OneDrive"
                              << "onedrive";
    QTest::newRow("icloud") << "icloud"
                            << ""
                            << "iCloud"
                            << "icloud";
    // %1 becomes the test home's root. The stored root differs from the picked folder in letter
    // case and in surrounding spaces but means the same folder, so no second source may appear and
    // the old name and type must survive the google_drive choice.
    QTest::newRow("already a source in other letter case") << "google_drive"
                                                           << "  %1/PHOTOS "
                                                           << "Old"
                                                           << "local_folder";
}

void SyncStorageStateTest::addingFileLocations()
{
    QFETCH(QString, kind);
    QFETCH(QString, existing);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedType);
    TestHome home;
    const QString folder = home.path(QStringLiteral("photos"));
    QDir().mkpath(folder);
    // The old source has to be in the catalog before the page loads and before the add, since the
    // add is what must find it.
    if (!existing.isEmpty())
        catalog_edits::addPhotoSource(DatabaseHelper::instance(), QStringLiteral("Old"), existing.arg(home.root()),
                                      QStringLiteral("local_folder"));
    ScriptedDialogs dialogs;
    auto state = newState(dialogs);
    loadAndWait(*state);
    dialogs.kind = kind;
    // The picked path is padded with spaces, so the add has to match the folder in spite of them.
    dialogs.folders = {QStringLiteral("  ") + folder + QStringLiteral(" ")};
    state->addFileLocation();
    const QString connected = QStringLiteral("Media source connected. Original files were not moved or changed.");
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages, QStringList{connected}, test_waits::limitMs());
    QCOMPARE(dialogs.folderTitles, QStringList{QStringLiteral("Choose a photo or video source folder")});
    // Read from the catalog and not from the state, so the check covers what was stored.
    const SqlRows sources = PhotoIndexStore(DatabaseHelper::instance()).getPhotoSources();
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.first().text(u"display_name"), expectedName);
    QCOMPARE(sources.first().text(u"source_type"), expectedType);
    // The load registered it, so the list shows it.
    QCOMPARE(connectedNames(*state), QStringList{expectedName});

    // A cancelled dialog or picker changes nothing and says nothing.
    dialogs.kind.reset();
    // No kind is chosen, so the method has to end before it asks for a folder.
    state->addFileLocation();
    dialogs.kind = kind;
    dialogs.folders = {std::nullopt};
    state->addFileLocation();
    // That nothing happens can't be waited for, so the test gives a late message some time to
    // arrive. The count must still be the 1 from the successful add.
    QTest::qWait(50);
    QCOMPARE(dialogs.messages.size(), 1);
}

void SyncStorageStateTest::removingFileLocations_data()
{
    QTest::addColumn<bool>("byId");
    QTest::newRow("photo_source_<id>") << true;
    QTest::newRow("another id, by root path") << false;
}

void SyncStorageStateTest::removingFileLocations()
{
    QFETCH(bool, byId);
    TestHome home;
    DatabaseHelper &db = DatabaseHelper::instance();
    const QString root = home.path(QStringLiteral("pictures"));
    const qint64 id = catalog_edits::addPhotoSource(db, QStringLiteral("Pictures"), root,
                                                    QStringLiteral("local_folder"));
    const QString otherRoot = home.path(QStringLiteral("kept"));
    catalog_edits::addPhotoSource(db, QStringLiteral("Kept"), otherRoot, QStringLiteral("local_folder"));
    ScriptedDialogs dialogs;
    auto state = newState(dialogs);
    loadAndWait(*state);
    // "Pictures" was added first, yet "Kept" is listed first, so the list does not follow the
    // order of adding.
    QCOMPARE(connectedNames(*state), (QStringList{"Kept", "Pictures"}));

    // With byId the row carries the id derived from the photo source. Otherwise the id belongs to
    // no photo source, and only the root can lead to it. The root is upper-cased in both cases, so
    // the path must be compared without regard to case. The provider differs from the stored
    // local_folder and must not prevent the match.
    SqlRow row = source(byId ? catalog_edits::photoSourceSyncId(id) : QStringLiteral("googledrive_local_1"),
                        QStringLiteral("googledrive"), QStringLiteral("Pictures"), root.toUpper());
    // Cancelling changes nothing.
    dialogs.confirm = false;
    state->removeConnectedSource(row);
    QTest::qWait(50);
    // Both sources are still stored after the refusal.
    QCOMPARE(PhotoIndexStore(db).getPhotoSources().size(), 2);
    QVERIFY(dialogs.messages.isEmpty());

    dialogs.confirm = true;
    // The same row again, now confirmed, so the answer is the only thing that differs from the
    // attempt before.
    state->removeConnectedSource(row);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages,
                              QStringList{"Source removed from Keldmark Veyra. No original files were deleted."},
                              test_waits::limitMs());
    // Only the matching source is gone. "Kept" lies in another folder and must not be touched.
    const SqlRows left = PhotoIndexStore(db).getPhotoSources();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().text(u"display_name"), QStringLiteral("Kept"));
    // Removed by its own id, the photo source's row goes with it; another row that named the
    // same folder leaves the photo source's row listed until it is removed as well.
    QCOMPARE(connectedNames(*state), byId ? QStringList{"Kept"} : (QStringList{"Kept", "Pictures"}));

    // A row without an id is refused with its message.
    state->removeConnectedSource(source(QString(), QStringLiteral("local_folder"), QStringLiteral("x"), root));
    // Checked without a wait: the refusal must have been reported by the time the call returns.
    QCOMPARE(dialogs.messages.last(), QStringLiteral("This source could not be removed because its ID is missing."));
}

void SyncStorageStateTest::backUpNowWritesTheManualCopy()
{
    TestHome home;
    ScriptedDialogs dialogs;
    // The dialog is held open so that the test can look at the flag between the finished copy and
    // the closing of the dialog.
    dialogs.holdTexts = true;
    auto state = newState(dialogs);
    loadAndWait(*state);
    state->backupNow();
    // The flag is set before backupNow returns. This is what lets the second press be ignored
    // while the first copy is still being made.
    QVERIFY(state->backingUp());
    state->backupNow(); // pressed twice: one copy
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.texts.size(), 1, test_waits::limitMs());
    // The flag holds until the dialog is closed.
    QVERIFY(state->backingUp());
    QCOMPARE(dialogs.texts.first().first, QStringLiteral("backupCreatedDialog"));
    // The copies go into a Backups folder next to the database file. If no database path were
    // known, the path would be empty and the count below would fail.
    const QDir backups(QFileInfo(DatabaseHelper::instance().databasePath().value_or(QString()))
                           .dir()
                           .filePath(QStringLiteral("Backups")));
    const QStringList copies = backups.entryList({QStringLiteral("*.db")}, QDir::Files);
    // One file on disk shows that the second press made no copy. The single dialog alone would not
    // prove that.
    QCOMPARE(copies.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^quenmoor_cofra_\\d{8}_\\d{6}_manual\\.db$"))
                 .match(copies.first())
                 .hasMatch(),
             qPrintable(copies.first()));
    // The expected text is put together from the file actually found, so the location told to the
    // user must be the real path of the copy.
    QCOMPARE(dialogs.texts.first().second,
             QStringLiteral("A fresh backup of your Keldmark Veyra catalog database was created successfully. Your "
                            "original photos and files were not copied.\n\nBackup location:\n")
                 + backups.filePath(copies.first()));
    // Plays the user closing the dialog. The flag must be cleared by that callback itself, since
    // no wait follows.
    dialogs.heldText();
    QVERIFY(!state->backingUp());
}

void SyncStorageStateTest::syncFolderIsOneRowPerFolder()
{
    TestHome home;
    ScriptedDialogs dialogs;
    auto state = newState(dialogs);
    loadAndWait(*state);
    // The second answer is the same folder in another letter case and with spaces around it.
    dialogs.folders = {QStringLiteral("C:\\Sync"), QStringLiteral(" c:\\sync ")};
    state->chooseSyncFolder();
    // The first choice must be finished before the second begins, so each press is waited for by
    // its own message.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, test_waits::limitMs());
    QVERIFY(!state->choosingSyncFolder());
    state->chooseSyncFolder();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 2, test_waits::limitMs());
    QCOMPARE(dialogs.messages, (QStringList{"Sync folder connected: C:\\Sync", "Sync folder connected: c:\\sync"}));
    QCOMPARE(dialogs.folderTitles.first(), QStringLiteral("Choose Keldmark Veyra Sync Folder"));
    // This is a copy of the list, so its row can still be passed to the export and the removal
    // after the state has changed its own.
    const SqlRows rows = state->syncFolderRows();
    QCOMPARE(rows.size(), 1);
    // Choosing the folder again updates the row instead of adding one: "C:\Sync" followed by "
    // c:\sync " leaves one row whose root is the later spelling, trimmed.
    QCOMPARE(rows.first().text(u"root_path"), QStringLiteral("c:\\sync"));
    QCOMPARE(rows.first().text(u"display_name"), QStringLiteral("Keldmark Veyra Sync Folder"));
    // A sync folder is no file location, and OTHER DEVICES exports into it.
    QVERIFY(state->fileLocations().isEmpty());
    QVERIFY(state->firstSyncFolder().has_value());

    // The catalog has no captures, so the export ends with the "nothing available" message and
    // never has to write to C:\Sync.
    state->exportPendingMobileCaptures(rows.first());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 3, test_waits::limitMs());
    QCOMPARE(dialogs.messages.last(), QStringLiteral("No pending Antique captures were available to export."));
    QVERIFY(!state->exportingMobileCaptures());

    state->removeSyncFolder(rows.first());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 4, test_waits::limitMs());
    QCOMPARE(dialogs.messages.last(), QStringLiteral("Sync folder removed. No files were deleted."));
    // The row is gone from the state's list as soon as the message has been shown, without another
    // load by the test.
    QVERIFY(state->syncFolderRows().isEmpty());
}

// Each message is the action's own opening followed by the text of the thrown error.
void SyncStorageStateTest::failingPicker_data()
{
    QTest::addColumn<bool>("syncFolder");
    QTest::addColumn<QString>("message");
    QTest::newRow("sync folder") << true << "Could not choose sync folder: The picker broke.";
    QTest::newRow("file location") << false << "Could not add media source: The picker broke.";
}

void SyncStorageStateTest::failingPicker()
{
    QFETCH(bool, syncFolder);
    QFETCH(QString, message);
    TestHome home;
    ScriptedDialogs dialogs;
    dialogs.pickerFails = true;
    // The kind has to be answered, or adding a file location would stop before it reached the
    // picker.
    dialogs.kind = QStringLiteral("local_folder");
    // No load is run first, so both actions have to cope with a state that is still loading.
    auto state = newState(dialogs);
    if (syncFolder)
        state->chooseSyncFolder();
    else
        state->addFileLocation();
    // Compared without a wait, since the picker throws inside the call. The error must be caught
    // there and turned into a single message instead of leaving the method.
    QCOMPARE(dialogs.messages, QStringList{message});
    // The flag must not stay set after a failure, or the button would remain blocked.
    QVERIFY(!state->choosingSyncFolder());
}

// The rows differ in how far the receiver has come when the state is destroyed. In every one of
// them the port must be free afterwards.
void SyncStorageStateTest::receiverPortIsFreeOnceThePageIsGone_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("running") << "running";
    QTest::newRow("start still under way") << "starting";
    QTest::newRow("stopped during the start") << "stopped while starting";
    QTest::newRow("stopped") << "stopped";
}

void SyncStorageStateTest::receiverPortIsFreeOnceThePageIsGone()
{
    QFETCH(QString, when);
    TestHome home;
    const quint16 port = freePort();
    QVERIFY(port != 0);
    ScriptedDialogs dialogs;
    auto state = newState(dialogs, port);
    state->startLocalReceiver();
    // The start only sets its flag inside the call. The receiver itself comes up in a later step,
    // which gives the "starting" and "stopped while starting" cases their gap.
    QVERIFY(state->startingReceiver());
    state->startLocalReceiver(); // a second press starts nothing more
    if (when == QLatin1String("stopped while starting")) {
        state->stopLocalReceiver();
        // Stopping clears the flag at once, although the start's queued step has not run yet.
        QVERIFY(!state->startingReceiver());
        QTest::qWait(20); // the start's own step runs and finds the cancel
        QVERIFY(portIsFree(port));
    } else if (when != QLatin1String("starting")) {
        QTRY_VERIFY_WITH_TIMEOUT(state->receiverStatus().has_value(), test_waits::limitMs());
        QVERIFY(!state->startingReceiver());
        QCOMPARE(state->receiverStatus()->port, port);
        QCOMPARE(state->receiverStatus()->pairingToken.size(), 14);
        // The counterpart to the checks that the port is free: it shows that the probe really
        // notices a running receiver.
        QVERIFY(!portIsFree(port));
        if (when == QLatin1String("stopped")) {
            const QString token = state->receiverStatus()->pairingToken;
            state->stopLocalReceiver();
            QVERIFY(!state->receiverStatus());
            // Checked without a wait, so stopLocalReceiver must have closed the port before it
            // returns. The restart below needs the same port.
            QVERIFY(portIsFree(port));
            state->startLocalReceiver();
            QTRY_VERIFY_WITH_TIMEOUT(state->receiverStatus().has_value(), test_waits::limitMs());
            // Each start makes a new pairing token, so the one shown before the stop is not used
            // again.
            QVERIFY(state->receiverStatus()->pairingToken != token);
        }
    }
    // In the "starting" case this destroys the state while its start is still queued. That step
    // must then neither use the destroyed state nor leave a receiver listening.
    state.reset(); // the page is left
    // Whatever was under way has had its turn.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    QVERIFY(portIsFree(port));
}

void SyncStorageStateTest::microsoftWithoutClientIdOnlyTellsSo()
{
    TestHome home;
    ScriptedDialogs dialogs;
    auto state = newState(dialogs);
    // Counts the calls of the replaced sign-in, which returns an empty session, so no real account
    // is contacted.
    int signIns = 0;
    state->setMicrosoftConfigured([] { return false; });
    state->setMicrosoftSignIn([&](const std::atomic_bool &) {
        ++signIns;
        return MicrosoftAccountSession();
    });
    state->connectMicrosoftAccount();
    // The message must be there when the call returns, because the missing configuration is found
    // before anything is started.
    QCOMPARE(state->microsoftMessage().value_or(QString()),
             QStringLiteral("Microsoft client ID is not configured yet. Set KELDMARK_VEYRA_MS_CLIENT_ID before "
                            "launching the app."));
    QVERIFY(!state->connectingMicrosoft());
    // A sign-in started by mistake might only run later, so it gets time to be counted before the
    // count is compared with 0.
    QTest::qWait(20);
    QCOMPARE(signIns, 0);
}

// Supplies main with an application object, which the timers, sockets and waits above need. The
// .moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(SyncStorageStateTest)
#include "tst_sync_storage_state.moc"
