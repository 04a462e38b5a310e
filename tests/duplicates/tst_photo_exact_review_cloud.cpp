/*
 * Drives the exact-duplicates review state against a fake Google Drive and real files in a
 * temporary home, and checks its pages, keeper choice, cleanups and opened links. Most of the
 * tests write local photos through a Fixture, put copies on the fake Drive, and only then make the
 * state and scan. The scan pairs Drive photos with indexed local ones, and the tests read the
 * outcome through cloudDuplicateResults(). A cleanup asks through Prompts and goes on once the
 * test calls the stored reply. Moves and merges end in the fixture's callbacks, which record them.
 */
#include "duplicates/photo_exact_review_state.h"
#include "platform/url_launching.h"
#include "support/fake_google_drive.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Holds each question until the test answers it.
struct Prompts final : ExactReviewPrompts {
    QStringList titles;
    QStringList texts;
    // Empty until confirm() has run, and calling an empty std::function throws, so a test may call
    // it only after the state has asked. Because confirm() returns without replying, files can be
    // changed between the question and the answer.
    std::function<void(bool)> pending;
    void confirm(const QString &title, const QString &text, const QString &, std::function<void(bool)> reply) override
    {
        titles.append(title);
        texts.append(text);
        pending = std::move(reply);
    }
};

// Takes the place of the browser. It keeps each URL it is handed, also when answer is false and
// the launch is reported as failed.
class FakeLauncher final : public UrlLaunching {
public:
    QList<QUrl> launched;
    bool answer = true;
    bool launchUrl(const QUrl &url) override
    {
        launched.append(url);
        return answer;
    }
    bool openFile(const QString &) override { return false; }
};

// Reads the size from disk, so the file has to be written first. For a path that does not exist
// QFileInfo gives 0, which is enough for copyKinds(), where only the path text counts.
CofraPhoto photoAt(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = QFileInfo(path).fileName();
    photo.fileSize = QFileInfo(path).size();
    return photo;
}

// Local photos under a temporary home, a Drive on 127.0.0.1 that holds some of them, and
// a Duplicate Trash that moves files into a folder of its own.
struct Fixture {
    TestHome home;
    FakeGoogleDrive drive;
    PhotoCatalogByPath catalog;
    Prompts prompts;
    // Grows with each file() call and is read at the moment the state asks its loader, so a photo
    // written after one scan can turn up in the next. Entries stay when their file is trashed.
    QList<CofraPhoto> indexed;
    QStringList trashed;
    QString refuse; // a path whose move fails
    int merges = 0;

    CofraPhoto file(const QString &relative, const QByteArray &bytes)
    {
        const CofraPhoto photo = photoAt(home.writeFile(relative, bytes));
        indexed.append(photo);
        return photo;
    }
    // Hands over the address of catalog, not a copy, so a record inserted after the state was made
    // still shows up in its next view.
    ExactDuplicateReview review(const QList<QList<CofraPhoto>> &groups)
    {
        ExactDuplicateReview review;
        review.groups = groups;
        review.catalogByPath = &catalog;
        // Calls done before it returns, with an error text on failure and std::nullopt on success.
        // A refused photo stays where it is and is not added to trashed.
        review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
            if (photo.filePath == refuse) {
                done(QStringLiteral("Could not write the trash manifest."));
                return;
            }
            // The running number keeps equal names apart: two copies called k.png become 0_k.png
            // and 1_k.png. Without it the second rename would fail, since QFile::rename does not
            // overwrite.
            const QString target = home.path(QStringLiteral("trash/%1_%2").arg(trashed.size()).arg(photo.fileName));
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::rename(photo.filePath, target)) {
                done(QStringLiteral("Could not move %1").arg(photo.filePath));
                return;
            }
            trashed.append(photo.filePath);
            done(std::nullopt);
        };
        // Reports success without touching either file, so a test that goes through here can check
        // counts and the state's own lists, but not the disk.
        review.mergeKeep = [this](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) {
            ++merges;
            done(std::nullopt);
        };
        return review;
    }
    // The callbacks capture this and the review points at catalog, so the state must not outlive
    // its fixture. The tests declare the fixture first, which destroys it last.
    std::unique_ptr<ExactDuplicatesDialogState> state(const QList<QList<CofraPhoto>> &groups = {})
    {
        auto made = std::make_unique<ExactDuplicatesDialogState>(review(groups), prompts);
        made->setIndexedPhotosLoader([this] { return indexed; });
        return made;
    }
};

// Runs the event loop until the scan ends, for at most 20 seconds. True means only that it ended:
// a failed scan gives true as well, so callers look at cloudError() for the outcome.
bool scanned(ExactDuplicatesDialogState &state)
{
    state.scanDirectGoogleDrive();
    return QTest::qWaitFor([&] { return !state.cloudScanRunning(); }, 20000);
}

const QString kRoot = QString::fromLatin1(FakeGoogleDrive::kRootId);

} // namespace

class TestPhotoExactReviewCloud : public QObject {
    Q_OBJECT

private slots:
    void matchPagesBeforeGroups();
    void keeperChoice();
    void reviewCleanupStopsAtFirstFailure();
    void bulkCleanupOfDriveCopies();
    void failedComparisons();
    void openOnlyDriveLinks();
    void copyKinds_data();
    void copyKinds();
};

void TestPhotoExactReviewCloud::matchPagesBeforeGroups()
{
    Fixture f;
    const CofraPhoto solo = f.file(QStringLiteral("Pictures/solo.png"), "solo bytes");
    const CofraPhoto x1 = f.file(QStringLiteral("Pictures/x1.png"), "x bytes");
    const CofraPhoto x2 = f.file(QStringLiteral("Backup/x2.png"), "x bytes");
    const CofraPhoto y1 = f.file(QStringLiteral("Pictures/y1.png"), "y bytes");
    const CofraPhoto y2 = f.file(QStringLiteral("Backup/y2.png"), "y bytes");
    f.drive.addFolder(QStringLiteral("f1"), QStringLiteral("Trips"), kRoot);
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("x.png"), QStringLiteral("f1"), x1.filePath);
    f.drive.addPhotoLike(QStringLiteral("d2"), QStringLiteral("solo.png"), kRoot, solo.filePath);
    // solo.png is in no group and reaches the state only through the loader, so the count is 2
    // before the scan. The scan then gives it a page of its own through d2.
    auto state = f.state({{x1, x2}, {y1, y2}});
    QCOMPARE(state->positionText(), QStringLiteral("1 of 2 groups"));

    QVERIFY(scanned(*state));
    QVERIFY2(!state->cloudError(), qPrintable(state->cloudError().value_or(QString())));
    QCOMPARE(state->cloudScanStatus(), QStringLiteral("Scan complete"));
    // Two Drive pages, then only the group that is not on the Drive.
    QCOMPARE(state->positionText(), QStringLiteral("1 of 3 groups"));
    QCOMPARE(state->standaloneIndexedGroups().size(), 1);
    QCOMPARE(state->standaloneIndexedGroups().first().photos.first().filePath, y1.filePath);

    // A Drive photo with one local copy: that copy can be neither cleaned up nor ticked.
    auto view = state->cloudDuplicateResults();
    QVERIFY(view);
    QCOMPARE(view->match.cloudName, QStringLiteral("solo.png"));
    // The Drive photo counts as a copy too: one on the Drive and one local make 2. The x page
    // further down has 3 in its header but 2 in view->copies, which holds the local ones.
    QCOMPARE(view->header, QStringLiteral("2 copies • Exact match"));
    state->chooseCloudKeeper(view->key, solo.filePath);
    view = state->cloudDuplicateResults();
    QCOMPARE(view->keeper, solo.filePath);
    QVERIFY(!view->cleanupEnabled);
    QSignalSpy messages(state.get(), &ExactDuplicatesDialogState::message);
    state->setCloudCopySelected(*view, solo.filePath, true);
    QVERIFY(state->selectedPaths().isEmpty());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), QStringLiteral("Keep at least one indexed photo in this group."));

    state->next();
    view = state->cloudDuplicateResults();
    QCOMPARE(view->header, QStringLiteral("3 copies • Exact match"));
    QCOMPARE(view->copies.size(), 2);
    state->next();
    QVERIFY(!state->cloudDuplicateResults());
    QCOMPARE(state->shownGroup()->photos.first().filePath, y1.filePath);
    QVERIFY(!state->canGoNext());
}

void TestPhotoExactReviewCloud::keeperChoice()
{
    Fixture f;
    const CofraPhoto x1 = f.file(QStringLiteral("Pictures/x1.png"), "x bytes");
    const CofraPhoto x2 = f.file(QStringLiteral("Backup/x2.png"), "x bytes");
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("x.png"), kRoot, x1.filePath);
    auto state = f.state();
    QVERIFY(scanned(*state));
    auto view = state->cloudDuplicateResults();
    QVERIFY(view);
    // Equal scores: nothing is suggested, nothing is chosen.
    QCOMPARE(view->bottomText, QStringLiteral("Choose the copy to keep. No automatic selection."));
    QVERIFY(!view->keeper);
    QVERIFY(!view->cleanupEnabled);

    // Catalog information breaks the tie: one named person puts x2.png ahead. No new scan is
    // needed, because the next view reads the changed catalog.
    PhotoCatalogMetadata record(x2.filePath);
    record.people = {QStringLiteral("Ada")};
    f.catalog.insert(x2.filePath, record);
    view = state->cloudDuplicateResults();
    QCOMPARE(view->recommendations.value(1), QStringLiteral("Suggested keeper • most catalog information"));
    QCOMPARE(view->bottomText, QStringLiteral("Recommendation: x2.png • review before choosing"));
    QVERIFY(!view->keeper); // a recommendation is only a text

    // Ticked for removal first, then chosen as keeper: the choice has to take the tick away, or
    // the kept photo would also be up for removal.
    state->setCloudCopySelected(*view, x2.filePath, true);
    QVERIFY(state->selectedPaths().contains(x2.filePath));
    state->chooseCloudKeeper(view->key, x2.filePath);
    QVERIFY(!state->selectedPaths().contains(x2.filePath));
    view = state->cloudDuplicateResults();
    QCOMPARE(view->bottomText, QStringLiteral("Selected keeper: x2.png"));
    QVERIFY(view->cleanupEnabled);
}

void TestPhotoExactReviewCloud::reviewCleanupStopsAtFirstFailure()
{
    Fixture f;
    const CofraPhoto keeper = f.file(QStringLiteral("Pictures/k.png"), "k bytes");
    const CofraPhoto synced = f.file(QStringLiteral("OneDrive/Pictures/k.png"), "k bytes");
    const CofraPhoto vanishing = f.file(QStringLiteral("Backup/k.png"), "k bytes");
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("k.png"), kRoot, keeper.filePath);
    auto state = f.state({{keeper, synced, vanishing}});
    QVERIFY(scanned(*state));
    state->chooseCloudKeeper(state->cloudDuplicateResults()->key, keeper.filePath);
    const auto view = state->cloudDuplicateResults();
    QVERIFY(view->cleanupEnabled);
    // The full list is passed, keeper included. Three copies less the keeper give the 2 in the
    // question.
    state->confirmCloudCleanup(view->copies, *view->keeper);

    QCOMPARE(f.prompts.titles, QStringList{QStringLiteral("Confirm duplicate cleanup")});
    const QStringList lines = f.prompts.texts.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Keep this indexed photo:"));
    QCOMPARE(lines.value(1), keeper.filePath);
    QCOMPARE(lines.value(2), QStringLiteral("Move 2 other indexed copies to Duplicate Trash:"));
    QCOMPARE(lines.value(3), QStringLiteral("• SYNCED / MAPPED CLOUD: ") + synced.filePath);
    QVERIFY(lines.last().startsWith(QLatin1String("WARNING: One or more copies are in synced/mapped cloud folders.")));

    // The second copy goes away while the question is open.
    QVERIFY(QFile::remove(vanishing.filePath));
    f.prompts.pending(true);
    QVERIFY(QTest::qWaitFor([&] { return !state->cloudCleanupRunning(); }, 10000));
    // Copies are handled in order: the OneDrive copy is moved, then the second is found missing,
    // which gives 1 of 2. What was already moved stays moved.
    QCOMPARE(state->cloudError(), QStringLiteral("Moved 1 of 2 copies. Stopped: File missing: ") + vanishing.filePath);
    QCOMPARE(f.trashed, QStringList{synced.filePath});
    QCOMPARE(f.merges, 0);
    QVERIFY(state->changed());
    QCOMPARE(state->removedPaths(), QSet<QString>{synced.filePath});
    // The missing copy leaves the page as well, although removedPaths() names only the copy that
    // was really moved. Three copies become one.
    QCOMPARE(state->cloudDuplicateResults()->copies.size(), 1);

    // A cancelled question moves nothing.
    f.prompts.pending = {};
    const QList<CofraPhoto> left = state->cloudDuplicateResults()->copies;
    const CofraPhoto another = f.file(QStringLiteral("Other/k.png"), "k bytes");
    state->confirmCloudCleanup(left + QList<CofraPhoto>{another}, keeper.filePath);
    f.prompts.pending(false);
    QCOMPARE(f.trashed.size(), 1);

    // A move that fails stops the cleanup with its error; nothing is counted as moved.
    f.refuse = another.filePath;
    QVERIFY(scanned(*state)); // the new copy is indexed now
    state->confirmCloudCleanup(state->cloudDuplicateResults()->copies, keeper.filePath);
    f.prompts.pending(true);
    QVERIFY(QTest::qWaitFor([&] { return !state->cloudCleanupRunning(); }, 10000));
    QCOMPARE(state->cloudError(), QStringLiteral("Moved 0 of 1 copies. Stopped: Could not write the trash manifest."));
    QVERIFY(!state->removedPaths().contains(another.filePath));
    QVERIFY(QFileInfo::exists(another.filePath));
}

void TestPhotoExactReviewCloud::bulkCleanupOfDriveCopies()
{
    Fixture f;
    const CofraPhoto kept = f.file(QStringLiteral("Pictures/k.png"), "k bytes");
    const CofraPhoto extra = f.file(QStringLiteral("Backup/k.png"), "k bytes");
    const CofraPhoto synced = f.file(QStringLiteral("OneDrive/Pictures/k.png"), "k bytes");
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("k.png"), kRoot, kept.filePath);
    PhotoCatalogMetadata record(kept.filePath);
    record.dateTakenEvidence = QStringLiteral("1998-05-01");
    f.catalog.insert(kept.filePath, record);
    auto state = f.state({{kept, extra, synced}});
    QVERIFY(scanned(*state));

    // With synced folders left out the OneDrive copy is protected: 3 copies are 1 keeper, 1
    // protected and 1 recommended for removal. The keeper is the copy in Pictures, the one with a
    // recorded date.
    state->setIncludeSyncedFolders(false);
    state->selectAllRecommendedExact();
    QCOMPARE(state->selectedPaths(), QSet<QString>{extra.filePath});
    const QMap<QString, int> counts = state->exactCleanupBreakdown();
    QCOMPARE(counts.value(QStringLiteral("groups")), 1);
    QCOMPARE(counts.value(QStringLiteral("copies")), 3);
    QCOMPARE(counts.value(QStringLiteral("protected")), 1);
    QCOMPARE(counts.value(QStringLiteral("recommended")), 1);

    const auto view = state->cloudDuplicateResults();
    QSignalSpy messages(state.get(), &ExactDuplicatesDialogState::message);
    state->setIncludeSyncedFolders(true);
    state->selectAllRecommendedExact();
    state->setCloudCopySelected(*view, kept.filePath, true); // refused by the view itself
    QCOMPARE(state->selectedPaths().size(), 2);
    QCOMPARE(messages.size(), 1);

    state->moveAllSelectedExact();
    QCOMPARE(f.prompts.titles.value(0), QStringLiteral("Exact duplicate cleanup summary"));
    f.prompts.pending(true);
    QVERIFY(QTest::qWaitFor([&] { return !state->moving(); }, 10000));
    QCOMPARE(f.merges, 2);
    QCOMPARE(state->removedPaths(), (QSet<QString>{extra.filePath, synced.filePath}));
    QVERIFY(state->selectedPaths().isEmpty());
    QCOMPARE(state->cloudDuplicateResults()->copies.size(), 1);
}

void TestPhotoExactReviewCloud::failedComparisons()
{
    Fixture f;
    const CofraPhoto x1 = f.file(QStringLiteral("Pictures/x1.png"), "x bytes");
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("x.png"), kRoot, x1.filePath);
    auto state = f.state();
    QVERIFY(scanned(*state));
    QCOMPARE(state->visibleCloudMatches().size(), 1);

    // A failing second listing keeps the pages of the first one.
    f.drive.filesStatus = 500;
    QVERIFY(scanned(*state));
    QVERIFY(state->cloudError().value_or(QString()).startsWith(QLatin1String("Could not list Google Drive: HTTP 500")));
    QCOMPARE(state->visibleCloudMatches().size(), 1);

    // Without a client id the sign-in fails at once.
    PreferencesStore::instance().setString(QString::fromLatin1(GoogleDriveClient::kClientIdKey), QString());
    QVERIFY(scanned(*state));
    // filesStatus is still 500 here, so an error that names the client id shows that the sign-in
    // is tried before the listing.
    QVERIFY(state->cloudError().value_or(QString()).contains(QLatin1String("GOOGLE_PHOTOS_CLIENT_ID")));
    QVERIFY(!state->googleSignInText());
    QCOMPARE(state->visibleCloudMatches().size(), 1);
}

void TestPhotoExactReviewCloud::openOnlyDriveLinks()
{
    Fixture f;
    const CofraPhoto x1 = f.file(QStringLiteral("Pictures/x1.png"), "x bytes");
    // The last argument plants a foreign link on the Drive photo. The match is expected to carry a
    // link with the file id d1 in its path instead.
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("x.png"), kRoot, x1.filePath,
                         QStringLiteral("file:///etc/passwd"));
    auto launcher = std::make_shared<FakeLauncher>();
    NativePluginRegistry::instance().add(launcher);
    auto state = f.state();
    QVERIFY(scanned(*state));
    const QString link = state->cloudDuplicateResults()->match.webUrl;
    QCOMPARE(link, QStringLiteral("https://drive.google.com/file/d/d1/view"));
    state->openCloudFile(link);
    QCOMPARE(launcher->launched, QList<QUrl>{QUrl(link)});
    QVERIFY(!state->cloudError());

    // A local file, a script, and the right host over plain http. The launcher still has its
    // single URL after each of them, so the link is refused before any launch.
    for (const QString &other : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                 QStringLiteral("http://drive.google.com/file/d/d1/view")}) {
        state->openCloudFile(other);
        QCOMPARE(launcher->launched.size(), 1);
        QVERIFY(state->cloudError().value_or(QString()).startsWith(QLatin1String("Could not open browser: ")));
    }

    launcher->answer = false;
    state->openCloudFile(link);
    QVERIFY(state->cloudError().value_or(QString()).startsWith(QLatin1String("Could not open browser: ")));
}

// The paths need not exist, since only their text is judged. The import rows guard against
// matching just the beginning of a folder name: Google Drive Imports is not a synced folder, while
// Google Drive is.
void TestPhotoExactReviewCloud::copyKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("synced");
    QTest::newRow("drive import") << "C:/Users/u/Pictures/Google Drive Imports/x.jpg"
                                  << "GOOGLE DRIVE IMPORT" << false;
    QTest::newRow("photos import") << "/home/u/Google Photos Imports/x.jpg"
                                   << "GOOGLE PHOTOS IMPORT" << false;
    QTest::newRow("onedrive") << "C:\\Users\\u\\OneDrive\\Pictures\\x.jpg"
                              << "SYNCED / MAPPED CLOUD" << true;
    QTest::newRow("drive folder") << "/home/u/Google Drive/x.jpg"
                                  << "SYNCED / MAPPED CLOUD" << true;
    QTest::newRow("mapped") << "G:\\My Drive\\x.jpg"
                            << "SYNCED / MAPPED CLOUD" << true;
    QTest::newRow("local") << "/home/u/Pictures/x.jpg"
                           << "LOCAL / EXTERNAL" << false;
}

void TestPhotoExactReviewCloud::copyKinds()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(bool, synced);
    QCOMPARE(cloud_copy::kind(path), kind);
    const QString text = ExactDuplicatesDialogState::cloudCleanupText(QStringLiteral("/k.jpg"), {photoAt(path)});
    QCOMPARE(text.contains(QLatin1String("WARNING:")), synced);
}

// Runs on a QCoreApplication, whose event loop the waits above depend on. The moc include is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPhotoExactReviewCloud)
#include "tst_photo_exact_review_cloud.moc"
