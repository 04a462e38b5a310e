/*
 * Tests the review of exact duplicate photos: naming a path's source, choosing a keeper, and
 * moving the other copies away one at a time or in bulk. Most tests create real files through
 * Fixture, pass them in an ExactDuplicateReview to an ExactDuplicatesDialogState, and then read
 * back its texts, groups and selection. Moves and merges come back through the fixture's
 * callbacks, questions and result texts through Prompts, so a test can compare what was asked with
 * what happened on disk. A bulk run is awaited with waitForResults before its outcome is checked.
 * The remaining tests call plain functions on paths, dates and counts.
 */
#include "core/file_moves.h"
#include "duplicates/photo_exact_review_state.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the dialogs. confirm calls reply before it returns, so whatever the state does on
// the answer starts inside the call that asked. Set answer before triggering an action; the
// recorded titles, texts and results keep the order in which they arrived.
struct Prompts final : ExactReviewPrompts {
    bool answer = true;
    QStringList confirmTitles;
    QStringList confirmTexts;
    QStringList results;
    void confirm(const QString &title, const QString &text, const QString &, std::function<void(bool)> reply) override
    {
        confirmTitles.append(title);
        confirmTexts.append(text);
        reply(answer);
    }
    void showResults(const QString &, const QString &text) override { results.append(text); }
};

// The size is read from disk at this moment, so the file has to be written first. A later edit
// does not update the photo, which leaves it describing the file as it was when the group was
// built.
CofraPhoto photoAt(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = QFileInfo(path).fileName();
    photo.fileSize = QFileInfo(path).size();
    return photo;
}

// Groups of real files under a temporary home; the trash and Merge & Keep move files into
// a folder of their own and record what they were asked.
struct Fixture {
    TestHome home;
    PhotoCatalogByPath catalog;
    Prompts prompts;
    QList<std::pair<QString, QString>> merges; // (keep, remove)
    // Original paths in the order they were moved, not the places they went to.
    QStringList trashed;
    // The default never matches: merges already holds the new pair when it is compared, so its
    // size is at least 1 and each merge succeeds.
    int failMergeAt = -1; // 1-based call that fails

    // Files written with the default bytes are duplicates of each other. Tests with several groups
    // pass different bytes for each group, so that only copies within a group match.
    CofraPhoto file(const QString &relative, const QByteArray &bytes = "same bytes")
    {
        return photoAt(home.writeFile(relative, bytes));
    }
    // Takes the file out of its group's folder for real, so that later existence checks see it
    // gone. The path is recorded only once the rename has succeeded.
    void moveAway(const QString &path)
    {
        // The number of earlier moves goes in front of the name, because many tests use the same
        // file name in different folders and QFile::rename does not overwrite. Two files called
        // x.jpg become 0_x.jpg and 1_x.jpg.
        const QString target = home.path(QStringLiteral("trash/") + QString::number(trashed.size())
                                         + QStringLiteral("_") + QFileInfo(path).fileName());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::rename(path, target));
        trashed.append(path);
    }
    // The review holds a pointer to this fixture's catalog and lambdas that capture this, so the
    // fixture must outlive every state built from it. The tests get this by declaring the fixture
    // first. Both callbacks call done before they return.
    ExactDuplicateReview review(const QList<QList<CofraPhoto>> &groups)
    {
        ExactDuplicateReview review;
        review.groups = groups;
        review.catalogByPath = &catalog;
        review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
            moveAway(photo.filePath);
            done(std::nullopt);
        };
        review.mergeKeep = [this](const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done) {
            // Recorded before the failure check, so a refused merge is counted too. With
            // failMergeAt = 2 the second call brings the size to 2 and reports "disk full", and
            // its file stays where it was.
            merges.append({keep.filePath, remove.filePath});
            if (merges.size() == failMergeAt) {
                done(QStringLiteral("disk full"));
                return;
            }
            moveAway(remove.filePath);
            done(std::nullopt);
        };
        return review;
    }
    // Returns a reference into the catalog so that a test can fill in the fields it needs. Finish
    // with one record before asking for the next, as the tests do, since the reference points
    // inside the container.
    PhotoCatalogMetadata &record(const QString &path)
    {
        return catalog.insert(path, PhotoCatalogMetadata(path)).value();
    }
};

// Waits up to 10 seconds for the first result text and returns false if none arrives. qWaitFor
// keeps processing events meanwhile, which a run that continues through the event loop needs. It
// looks only for a non-empty list, so it serves one run per Prompts object.
bool waitForResults(const Prompts &prompts)
{
    return QTest::qWaitFor([&] { return !prompts.results.isEmpty(); }, 10000);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to supply rows
// for the test of the same name. Tests that need files create their own Fixture, so none relies on
// what another left behind or on the order they run in.
class TestPhotoExactReview : public QObject {
    Q_OBJECT

private slots:
    void sourceLocation_data();
    void sourceLocation();
    void keeperDate_data();
    void keeperDate();
    void bulkKeeperOrder_data();
    void bulkKeeperOrder();
    void emptyReview();
    void missingFilesHideCopiesAndGroups();
    void removeDropsGroupAndClampsIndex();
    void cardKeeperAndTexts();
    void cardKeeperChoiceIsPerGroup();
    void cardCleanupWarnsForSyncedCopies();
    void recommendedSelectionAndSyncedFolders();
    void guardStopsWhenKeeperVanished();
    void runMovesAllButKeepers();
    void runStopsAtFirstFailure();
    void runSkipsChangedCopy_data();
    void runSkipsChangedCopy();
    void runCountsMissingCopy();
    void escapeOrDoneReturnsChanged();
    void workspaceTexts_data();
    void workspaceTexts();
};

// The paths are only text here and no file is created, so Windows and Unix forms can be checked on
// one machine. The synced flag has a column of its own because it does not follow from the source
// class, as the last row shows.
void TestPhotoExactReview::sourceLocation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sourceClass");
    QTest::addColumn<bool>("synced");
    QTest::newRow("onedrive") << "C:\\Users\\u\\OneDrive\\Pictures\\x.jpg"
                              << "OneDrive synced folder"
                              << "OneDrive Pictures"
                              << "SYNCED / MAPPED CLOUD" << true;
    QTest::newRow("mapped drive") << "G:\\My Drive\\x.jpg"
                                  << "Google Drive mapped folder"
                                  << "Google Drive (G:)"
                                  << "SYNCED / MAPPED CLOUD" << true;
    QTest::newRow("local") << "D:\\Photos\\2004\\x.jpg"
                           << "Local / external folder"
                           << "2004"
                           << "LOCAL / EXTERNAL" << false;
    // There is no parent folder to take a name from, so the root itself becomes the name. In the
    // row above, the last folder, 2004, does.
    QTest::newRow("drive root") << "D:\\x.jpg"
                                << "Local / external folder"
                                << "D:\\"
                                << "LOCAL / EXTERNAL" << false;
    // The same kind of Windows path with forward slashes must be recognised too, so matching
    // cannot depend on backslashes.
    QTest::newRow("icloud, forward slashes") << "C:/Users/u/iCloudDrive/x.jpg"
                                             << "iCloud synced folder"
                                             << "iCloud Drive"
                                             << "SYNCED / MAPPED CLOUD" << true;
    // The folder name begins with "Google Drive" but holds downloaded copies. Matching on that
    // beginning alone would mark it as synced and bring up cloud warnings for plain local files.
    QTest::newRow("drive import is not synced") << "/home/u/Google Drive Imports/x.jpg"
                                                << "Downloaded Google Drive copy"
                                                << "Google Drive Import"
                                                << "GOOGLE DRIVE IMPORT" << false;
    QTest::newRow("photos import") << "/home/u/Google Photos Imports/a/x.jpg"
                                   << "Downloaded Google Photos copy"
                                   << "Google Photos Import"
                                   << "GOOGLE PHOTOS IMPORT" << false;
    // Counts as synced although its kind and class read as local. Code that decides whether to
    // warn has to ask isSyncedPath rather than compare the class text.
    QTest::newRow("google drive folder") << "/home/u/Google Drive/Trips/x.jpg"
                                         << "Local / external folder"
                                         << "Trips"
                                         << "LOCAL / EXTERNAL" << true;
}

void TestPhotoExactReview::sourceLocation()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, sourceClass);
    QFETCH(bool, synced);
    QCOMPARE(duplicate_source_location::kind(path), kind);
    QCOMPARE(duplicate_source_location::name(path), name);
    QCOMPARE(duplicate_source_location::sourceClass(path), sourceClass);
    QCOMPARE(duplicate_source_location::isSyncedPath(path), synced);
}

// Accepted text begins with a full year, month and day, with leading space, slashes and a
// following time allowed. An invalid QDate in the second column means that no date may come back.
void TestPhotoExactReview::keeperDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("slashes") << "2021/2/3" << QDate(2021, 2, 3);
    QTest::newRow("time follows") << " 2021-02-03T10:00" << QDate(2021, 2, 3);
    QTest::newRow("no such day") << "2021-02-30" << QDate();
    QTest::newRow("before 1800") << "1799-12-31" << QDate();
    // Built from today's date so that the row still lies in the future whenever the test runs; a
    // fixed year would one day become valid.
    QTest::newRow("next year") << QStringLiteral("%1-01-01").arg(QDate::currentDate().year() + 1) << QDate();
    QTest::newRow("circa") << "circa 1950" << QDate();
    QTest::newRow("month 13") << "2000-13-01" << QDate();
}

void TestPhotoExactReview::keeperDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // A missing result is turned into an invalid QDate, which equals the QDate() of the rejecting
    // rows. One comparison therefore covers both outcomes.
    QCOMPARE(exact_keeper::parseKeeperDate(text).value_or(QDate()), date);
}

// Each row isolates one step of the ranking: how well the date is backed comes first, then the
// earlier date, then the amount of catalog information, and last the path. Only a can have a
// status or people and only b can have tags, so the columns cover just the fields the rows need.
void TestPhotoExactReview::bulkKeeperOrder_data()
{
    QTest::addColumn<QString>("winner");
    // a is set up by each row; b is its rival; the winner is "a" or "b".
    QTest::addColumn<QString>("aStatus");
    QTest::addColumn<QString>("aApproximate");
    QTest::addColumn<QString>("aTaken");
    QTest::addColumn<int>("aPeople");
    QTest::addColumn<QString>("bApproximate");
    QTest::addColumn<QString>("bTaken");
    QTest::addColumn<int>("bTags");
    // b has the earlier date, 1980 against 1990, and nine tags, yet loses: a confirmed date is
    // settled before age or catalog information is compared.
    QTest::newRow("confirmed beats taken and metadata") << "a"
                                                        << "confirmed"
                                                        << "1990-01-01"
                                                        << "" << 0 << ""
                                                        << "1980-01-01" << 9;
    // Both dates are of the same kind, so the earlier one decides: 1997-12-24 comes before
    // 1998-05-01.
    QTest::newRow("earlier taken date wins") << "b"
                                             << ""
                                             << ""
                                             << "1998-05-01" << 0 << ""
                                             << "1997-12-24" << 0;
    // With no dates on either side the catalog information decides. Two people beat three tags, so
    // the entries are weighted and not simply counted.
    QTest::newRow("people outweigh tags") << "a"
                                          << ""
                                          << ""
                                          << "" << 2 << ""
                                          << "" << 3;
    // "circa 1950" does not parse as a keeper date, so the confirmed status has no date to back
    // and gives a no advantage. The unconfirmed but readable date of b wins.
    QTest::newRow("confirmed circa is rank 0") << "b"
                                               << "confirmed"
                                               << "circa 1950"
                                               << "" << 0 << "1950-01-01"
                                               << "" << 0;
    // Now a has a readable taken date beside the unreadable confirmed one, which lifts it above
    // b's approximate date. It wins although 1951 is later than 1940, because the rank is compared
    // before the date.
    QTest::newRow("confirmed circa with taken is rank 2") << "a"
                                                          << "confirmed"
                                                          << "circa 1950"
                                                          << "1951-01-01" << 0 << "1940-01-01"
                                                          << "" << 0;
    // Nothing in the records differs, so a/x.jpg wins by sorting before b/x.jpg. This keeps the
    // choice the same from one run to the next.
    QTest::newRow("all equal: path decides") << "a"
                                             << ""
                                             << ""
                                             << "" << 0 << ""
                                             << "" << 0;
}

void TestPhotoExactReview::bulkKeeperOrder()
{
    QFETCH(QString, winner);
    QFETCH(QString, aStatus);
    QFETCH(QString, aApproximate);
    QFETCH(QString, aTaken);
    QFETCH(int, aPeople);
    QFETCH(QString, bApproximate);
    QFETCH(QString, bTaken);
    QFETCH(int, bTags);
    Fixture fixture;
    const CofraPhoto a = fixture.file(QStringLiteral("a/x.jpg"));
    const CofraPhoto b = fixture.file(QStringLiteral("b/x.jpg"));
    PhotoCatalogMetadata &first = fixture.record(a.filePath);
    first.dateStatus = aStatus;
    first.approximateDate = aApproximate;
    first.dateTakenEvidence = aTaken;
    for (int i = 0; i < aPeople; ++i)
        first.people << QStringLiteral("P%1").arg(i);
    PhotoCatalogMetadata &second = fixture.record(b.filePath);
    second.approximateDate = bApproximate;
    second.dateTakenEvidence = bTaken;
    for (int i = 0; i < bTags; ++i)
        second.tags << QStringLiteral("T%1").arg(i);
    const CofraPhoto expected = winner == QLatin1String("a") ? a : b;
    // Asked with the list in both orders, so that a winner chosen merely for standing first or
    // last would fail one of the two checks.
    QCOMPARE(exact_keeper::bulkKeeper(fixture.catalog, {b, a})->filePath, expected.filePath);
    QCOMPARE(exact_keeper::bulkKeeper(fixture.catalog, {a, b})->filePath, expected.filePath);
    // A keeper must exist now.
    QFile::remove(expected.filePath);
    // With the winner's file gone the other copy must be chosen, even where its record ranks
    // lower. The catalog still has the record of the removed file, so a record alone does not
    // qualify a copy.
    QCOMPARE(exact_keeper::bulkKeeper(fixture.catalog, {a, b})->filePath,
             (winner == QLatin1String("a") ? b : a).filePath);
}

// With no groups the index is -1 rather than 0, and both directions are closed, so callers must
// not use shownIndex to look up a group without checking it.
void TestPhotoExactReview::emptyReview()
{
    Fixture fixture;
    ExactDuplicatesDialogState state(fixture.review({}), fixture.prompts);
    QCOMPARE(state.positionText(), QStringLiteral("0 groups"));
    QCOMPARE(state.shownIndex(), -1);
    QVERIFY(!state.canGoPrevious());
    QVERIFY(!state.canGoNext());
    QCOMPARE(state.deleteLabel(), QStringLiteral("Delete Selected (0)"));
    // Nothing is selected, so the move ends before any question is asked.
    state.moveAllSelectedExact();
    QVERIFY(fixture.prompts.confirmTitles.isEmpty());
}

void TestPhotoExactReview::missingFilesHideCopiesAndGroups()
{
    Fixture fixture;
    const CofraPhoto a1 = fixture.file(QStringLiteral("a1.jpg")), a2 = fixture.file(QStringLiteral("a2.jpg")),
                     a3 = fixture.file(QStringLiteral("a3.jpg"));
    const CofraPhoto b1 = fixture.file(QStringLiteral("b1.jpg"), "other"),
                     b2 = fixture.file(QStringLiteral("b2.jpg"), "other");
    ExactDuplicatesDialogState state(fixture.review({{a1, a2, a3}, {b1, b2}}), fixture.prompts);
    QCOMPARE(state.positionText(), QStringLiteral("1 of 2 groups"));
    // One copy is taken from each group. The first goes from three to two and stays, while the
    // second goes from two to one and is hidden, since a single photo has no duplicate left. The
    // position then counts shown groups only: "1 of 1".
    QFile::remove(a2.filePath);
    QFile::remove(b2.filePath);
    const auto shown = state.standaloneIndexedGroups();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().photos, (QList<CofraPhoto>{a1, a3}));
    QCOMPARE(state.positionText(), QStringLiteral("1 of 1 groups"));
    // One repaint looks at the files once: inside its scope a file that goes meanwhile still
    // counts, the next repaint sees it gone.
    {
        const ExactDuplicatesDialogState::PresenceScope repaint(state);
        // Makes the scope look at the files while a3 still exists. The removal that follows must
        // not change its answer.
        QCOMPARE(state.positionText(), QStringLiteral("1 of 1 groups"));
        QFile::remove(a3.filePath);
        QCOMPARE(state.standaloneIndexedGroups().size(), 1);
    }
    // Outside the scope the disk is read again. Only a1 is left of the first group, so no group
    // can be shown.
    QCOMPARE(state.positionText(), QStringLiteral("0 groups"));
}

void TestPhotoExactReview::removeDropsGroupAndClampsIndex()
{
    Fixture fixture;
    const CofraPhoto a1 = fixture.file(QStringLiteral("a1.jpg")), a2 = fixture.file(QStringLiteral("a2.jpg"));
    const CofraPhoto b1 = fixture.file(QStringLiteral("b1.jpg"), "b"), b2 = fixture.file(QStringLiteral("b2.jpg"), "b");
    ExactDuplicatesDialogState state(fixture.review({{a1, a2}, {b1, b2}}), fixture.prompts);
    // Moves to the last group, so that dropping it leaves the index one past the end. It has to
    // fall back from the second group to the first, which gives "1 of 1 groups".
    state.next();
    QCOMPARE(state.positionText(), QStringLiteral("2 of 2 groups"));
    // Starts with a text so that the nullopt checked below proves the callback ran; a default
    // value would look like success even if it were never called.
    std::optional<QString> error = QStringLiteral("not called");
    state.remove(state.standaloneIndexedGroups().at(1).id, b2, [&](std::optional<QString> e) { error = e; });
    QCOMPARE(error, std::nullopt);
    QVERIFY(state.changed());
    QCOMPARE(state.groups().size(), 1);
    QCOMPARE(state.positionText(), QStringLiteral("1 of 1 groups"));
    QCOMPARE(fixture.trashed, QStringList{b2.filePath});

    // A refused move changes nothing.
    ExactDuplicateReview refusing = fixture.review({{a1, a2}});
    // Replaces only the move to trash. Both a files are still on disk, as only b2 was moved above,
    // so the refusal is the one reason why the group keeps its two photos and changed() stays
    // false.
    refusing.moveToTrash = [](const CofraPhoto &, DuplicateDone done) { done(QStringLiteral("locked")); };
    ExactDuplicatesDialogState other(refusing, fixture.prompts);
    other.remove(0, a2, [&](std::optional<QString> e) { error = e; });
    QCOMPARE(error, QStringLiteral("locked"));
    QVERIFY(!other.changed());
    QCOMPARE(other.groups().first().photos.size(), 2);
}

void TestPhotoExactReview::cardKeeperAndTexts()
{
    Fixture fixture;
    // Without records both score 0: the first path keeps, both read "Review".
    const CofraPhoto a = fixture.file(QStringLiteral("a/x.jpg")), b = fixture.file(QStringLiteral("b/x.jpg"));
    // b is listed first on purpose: the keeper must come from the path order and not from the
    // position in the group.
    ExactDuplicatesDialogState state(fixture.review({{b, a}}), fixture.prompts);
    auto group = state.standaloneIndexedGroups().first();
    QCOMPARE(state.keeperPath(group), a.filePath);
    QCOMPARE(exact_keeper::recommendation(fixture.catalog, group.photos, a),
             QStringLiteral("Review • exact duplicate"));
    QCOMPARE(state.cardFooter(group), QStringLiteral("Keeping 1 copy • 1 duplicates to review"));

    // A dated copy and a tagged copy score 4 each: the path keeps, the date earns the text.
    fixture.record(b.filePath).approximateDate = QStringLiteral("1972-06-01");
    fixture.record(a.filePath).tags = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    // The equal scores show that keeper and text are decided separately. a is kept because of its
    // path, while b carries the words "Suggested keeper" for its date, so the text cannot be used
    // to find out which copy stays.
    QCOMPARE(state.keeperPath(group), a.filePath);
    QCOMPARE(exact_keeper::recommendation(fixture.catalog, group.photos, b),
             QStringLiteral("Suggested keeper • oldest catalog date"));
    QCOMPARE(exact_keeper::recommendation(fixture.catalog, group.photos, a),
             QStringLiteral("Review • exact duplicate"));

    // The richest copy in a Drive import folder still keeps; its text says what it is.
    const CofraPhoto imported = fixture.file(QStringLiteral("Google Drive Imports/x.jpg"));
    // Two people score higher than either the date of b or the two tags of a, and lying in an
    // import folder does not count against the copy. The folder only takes over the text, which
    // would otherwise praise the keeper.
    fixture.record(imported.filePath).people = QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")};
    const QList<CofraPhoto> three{a, b, imported};
    QCOMPARE(exact_keeper::recommendedKeeper(fixture.catalog, three)->filePath, imported.filePath);
    QCOMPARE(exact_keeper::recommendation(fixture.catalog, three, imported),
             QStringLiteral("Downloaded Google Drive copy • cleanup candidate if another verified copy is retained"));
    // Without its record b has no date and no score, so a leads through its two tags alone and
    // gets the text about catalog information.
    fixture.catalog.remove(b.filePath);
    QCOMPARE(exact_keeper::recommendation(fixture.catalog, {a, b}, a),
             QStringLiteral("Suggested keeper • more catalog information"));
}

void TestPhotoExactReview::cardKeeperChoiceIsPerGroup()
{
    Fixture fixture;
    const CofraPhoto a1 = fixture.file(QStringLiteral("a1.jpg")), a2 = fixture.file(QStringLiteral("a2.jpg"));
    const CofraPhoto b1 = fixture.file(QStringLiteral("b1.jpg"), "b"), b2 = fixture.file(QStringLiteral("b2.jpg"), "b");
    ExactDuplicatesDialogState state(fixture.review({{a1, a2}, {b1, b2}}), fixture.prompts);
    const auto groups = state.standaloneIndexedGroups();
    // Choices are stored under the group's id. The first group now keeps a2 against the path
    // order, while the second still uses its automatic keeper, b1.
    state.chooseKeeper(groups.at(0).id, a2.filePath);
    QCOMPARE(state.keeperPath(groups.at(0)), a2.filePath);
    QCOMPARE(state.keeperPath(groups.at(1)), b1.filePath);

    // A chosen keeper that left the group leaves no keeper until another is picked.
    QFile::remove(a2.filePath);
    // A third file keeps the group at two present copies, a1 and a3, after a2 is gone. With fewer
    // the group would be hidden and first() below would have nothing to return.
    const CofraPhoto a3 = fixture.file(QStringLiteral("a3.jpg"));
    ExactDuplicatesDialogState shrunk(fixture.review({{a1, a2, a3}}), fixture.prompts);
    // The choice is not replaced by the automatic keeper when its file is missing. The footer says
    // that no keeper is available and cleanupCard returns without asking, so no copy moves while
    // it is unclear which one stays.
    shrunk.chooseKeeper(0, a2.filePath);
    const auto shown = shrunk.standaloneIndexedGroups().first();
    QCOMPARE(shrunk.cardFooter(shown), QStringLiteral("No keeper available"));
    shrunk.cleanupCard(shown);
    QVERIFY(fixture.prompts.confirmTitles.isEmpty());
}

void TestPhotoExactReview::cardCleanupWarnsForSyncedCopies()
{
    Fixture fixture;
    const CofraPhoto keep = fixture.file(QStringLiteral("Photos/x.jpg"));
    const CofraPhoto synced = fixture.file(QStringLiteral("OneDrive/Pictures/x.jpg"));
    const CofraPhoto local = fixture.file(QStringLiteral("Backup/x.jpg"));
    // By path alone Backup/x.jpg would come first. The person lifts keep above both others,
    // including the synced copy with its single tag.
    fixture.record(keep.filePath).people = QStringList{QStringLiteral("Ann")};
    fixture.record(synced.filePath).tags = QStringList{QStringLiteral("trip")};
    ExactDuplicatesDialogState state(fixture.review({{keep, synced, local}}), fixture.prompts);
    const auto group = state.standaloneIndexedGroups().first();

    // Declines first: the text can be checked in full and no file may move. The same group is then
    // cleaned up with a yes, which also shows that declining does not leave the card blocked.
    fixture.prompts.answer = false;
    state.cleanupCard(group);
    QCOMPARE(fixture.prompts.confirmTitles, QStringList{QStringLiteral("Confirm exact duplicate cleanup")});
    const QString text = fixture.prompts.confirmTexts.first();
    QVERIFY(text.startsWith(QStringLiteral("Keep this photo:\n") + keep.filePath
                            + QStringLiteral("\nMove 2 extra copies to Duplicate Trash:\n")));
    QVERIFY(text.contains(QStringLiteral("• SYNCED / MAPPED CLOUD: ") + synced.filePath));
    QVERIFY(text.endsWith(QStringLiteral(
        "WARNING: Moving a synced/mapped cloud file may propagate its removal to the cloud and other devices.")));
    QVERIFY(fixture.trashed.isEmpty());

    fixture.prompts.answer = true;
    state.cleanupCard(group);
    // The copies go in the order in which the group lists them. Only the keeper would remain, so
    // the whole group leaves the list.
    QCOMPARE(fixture.trashed, (QStringList{synced.filePath, local.filePath}));
    QVERIFY(fixture.merges.isEmpty()); // the card moves without merging
    QVERIFY(state.groups().isEmpty());
    QVERIFY(!state.cardBusy(group.id));
    QVERIFY(QFileInfo::exists(keep.filePath));

    const CofraPhoto plainA = fixture.file(QStringLiteral("p/a.jpg")), plainB = fixture.file(QStringLiteral("p/b.jpg"));
    QVERIFY(!ExactDuplicatesDialogState::cardWarns({plainA, plainB}));
}

void TestPhotoExactReview::recommendedSelectionAndSyncedFolders()
{
    Fixture fixture;
    const CofraPhoto o1 = fixture.file(QStringLiteral("OneDrive/a/x.jpg")),
                     o2 = fixture.file(QStringLiteral("OneDrive/b/x.jpg")),
                     o3 = fixture.file(QStringLiteral("OneDrive/c/x.jpg"));
    ExactDuplicatesDialogState state(fixture.review({{o1, o2, o3}}), fixture.prompts);
    QVERIFY(state.includeSyncedFolders());
    // o1 is the keeper by path, so the other two are selected. Synced folders are included by
    // default, and the next lines switch that off.
    state.selectAllRecommendedExact();
    QCOMPARE(state.selectedPaths(), (QSet<QString>{o2.filePath, o3.filePath}));
    QCOMPARE(state.selectedText(), QStringLiteral("2 selected"));
    // Switching synced folders off drops the copies already selected as well as barring new ones;
    // otherwise a selection made earlier would still be moved.
    state.setIncludeSyncedFolders(false);
    QVERIFY(state.selectedPaths().isEmpty());
    state.selectAllRecommendedExact();
    QVERIFY(state.selectedPaths().isEmpty());
    const QMap<QString, int> counts = state.exactCleanupBreakdown();
    // A QMap returns its keys sorted, so this list has to stay in alphabetical order.
    QCOMPARE(counts.keys(),
             (QStringList{QStringLiteral("copies"), QStringLiteral("groups"), QStringLiteral("missing"),
                          QStringLiteral("noKeeper"), QStringLiteral("protected"), QStringLiteral("recommended")}));
    QCOMPARE(counts.value(QStringLiteral("groups")), 1);
    QCOMPARE(counts.value(QStringLiteral("copies")), 3);
    // The two copies besides the keeper count as protected and not as recommended. The keeper is
    // included in the three copies only.
    QCOMPARE(counts.value(QStringLiteral("protected")), 2);
    QCOMPARE(counts.value(QStringLiteral("recommended")), 0);
}

void TestPhotoExactReview::guardStopsWhenKeeperVanished()
{
    Fixture fixture;
    const CofraPhoto a1 = fixture.file(QStringLiteral("a1.jpg")), a2 = fixture.file(QStringLiteral("a2.jpg")),
                     a3 = fixture.file(QStringLiteral("a3.jpg"));
    ExactDuplicatesDialogState state(fixture.review({{a1, a2, a3}}), fixture.prompts);
    state.selectAllRecommendedExact();
    // a2 and a3 remain selected, so each file still present in the group would be moved. The guard
    // has to look at the disk again, since the selection was made while a1 existed.
    QFile::remove(a1.filePath); // the keeper, deleted outside the program
    QSignalSpy messages(&state, &ExactDuplicatesDialogState::message);
    state.moveAllSelectedExact();
    // The refusal arrives as a message signal, before any question and before any merge.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().at(0).toString(),
             QStringLiteral("Keep at least one photo unselected in each exact duplicate group."));
    QCOMPARE(messages.first().at(1).toInt(), 4000);
    QVERIFY(fixture.prompts.confirmTitles.isEmpty());
    QVERIFY(fixture.merges.isEmpty());
}

void TestPhotoExactReview::runMovesAllButKeepers()
{
    Fixture fixture;
    QList<QList<CofraPhoto>> groups;
    for (const char *letter : {"a", "b"}) {
        QList<CofraPhoto> group;
        for (int i = 1; i <= 3; ++i)
            group << fixture.file(QStringLiteral("%1%2.jpg").arg(QLatin1String(letter)).arg(i), letter);
        groups << group;
    }
    // Puts one copy in a synced folder to give the summary its count of 1. The folder a9 sorts
    // after a1.jpg, so the first photo remains the keeper. The a3.jpg written by the loop stays on
    // disk but belongs to no group.
    groups[0][2] = fixture.file(QStringLiteral("a9/OneDrive/a3.jpg"), "a");
    ExactDuplicatesDialogState state(fixture.review(groups), fixture.prompts);
    QSignalSpy finished(&state, &ExactDuplicatesDialogState::finished);
    // Selects the recommended copies, asks and starts the run in one call. Two groups of three
    // photos with one keeper each leave 6 - 2 = 4 to move.
    state.reviewRecommendedCleanup();
    QVERIFY(waitForResults(fixture.prompts));
    QCOMPARE(fixture.prompts.confirmTitles, QStringList{QStringLiteral("Exact duplicate cleanup summary")});
    const QString summary = fixture.prompts.confirmTexts.first();
    QVERIFY(summary.startsWith(QStringLiteral("Exact-match groups: 2\nIndexed photos in those groups: 6\nRecommended "
                                              "for automatic cleanup: 4\nSelected for this run: 4\nSynced-folder "
                                              "duplicates detected: 1\nMissing indexed files: 0\nGroups without a "
                                              "safe keeper (extras): 0\n\nOne copy is retained")));
    QVERIFY(summary.contains(QStringLiteral("\n\n1 selected copies are in locally synced folders.")));
    QCOMPARE(fixture.prompts.results.first(),
             QStringLiteral("Moved to Duplicate Trash: 4\nSkipped — file missing: 0\nSkipped — no safe keeper: 0\n"
                            "Skipped — group no longer available: 0\nSkipped — file content changed/unreadable: 0\n"
                            "Failed to move: 0\nNot processed after a failure: 0\n\nLocally synced-folder copies were "
                            "eligible for selection. Cloud synchronization may propagate their removal."));
    // Unlike the cleanup of a card, the bulk run goes through mergeKeep, once for each copy and
    // with the group's keeper as the first argument.
    QCOMPARE(fixture.merges.size(), 4);
    QCOMPARE(fixture.merges.first(), std::make_pair(groups[0][0].filePath, groups[0][1].filePath));
    QVERIFY(state.groups().isEmpty());
    QVERIFY(state.selectedPaths().isEmpty());
    QVERIFY(!state.moving());
    QVERIFY(QFileInfo::exists(groups[0][0].filePath) && QFileInfo::exists(groups[1][0].filePath));
    state.finish();
    // Finishing passes on whether anything was changed, here true after four moves.
    QCOMPARE(finished.first().first().toBool(), true);
}

void TestPhotoExactReview::runStopsAtFirstFailure()
{
    Fixture fixture;
    QList<QList<CofraPhoto>> groups;
    // Five pairs with bytes of their own. a_keep.jpg sorts before the copy and is kept, so one
    // copy from each group is selected, five in all.
    for (int g = 0; g < 5; ++g) {
        const QByteArray bytes = QByteArray::number(g);
        groups << QList<CofraPhoto>{fixture.file(QStringLiteral("g%1/a_keep.jpg").arg(g), bytes),
                                    fixture.file(QStringLiteral("g%1/copy%1.jpg").arg(g), bytes)};
    }
    // The first group succeeds and the second fails, so three are never tried: 1 moved + 1 failed
    // + 3 not processed = 5 selected.
    fixture.failMergeAt = 2;
    ExactDuplicatesDialogState state(fixture.review(groups), fixture.prompts);
    state.selectAllRecommendedExact();
    QCOMPARE(state.selectedPaths().size(), 5);
    state.moveAllSelectedExact();
    QVERIFY(waitForResults(fixture.prompts));
    const QString results = fixture.prompts.results.first();
    QVERIFY(results.startsWith(QStringLiteral("Moved to Duplicate Trash: 1\n")));
    QVERIFY(results.contains(QStringLiteral("\nFailed to move: 1\nNot processed after a failure: 3\n")));
    // The cause of the failure follows the file it stopped at.
    QVERIFY(results.endsWith(QStringLiteral("\n\nFirst error: Could not move copy1.jpg: disk full")));
    // Two merge calls include the failed one, which shows that the run made no further attempt.
    // Only the first group is gone; the failed copy and the three untried ones stay selected.
    QCOMPARE(fixture.merges.size(), 2);
    QCOMPARE(state.groups().size(), 4);
    QCOMPARE(state.selectedPaths().size(), 4);
    QVERIFY(state.changed());
}

void TestPhotoExactReview::runSkipsChangedCopy_data()
{
    QTest::addColumn<bool>("unopenable");
    QTest::newRow("edited since the scan") << false;
    QTest::newRow("cannot be opened at the re-check") << true;
}

// The copy is compared with its keeper just before it moves: one edited meanwhile, or one
// that cannot be opened then, counts as changed and stays.
void TestPhotoExactReview::runSkipsChangedCopy()
{
    QFETCH(bool, unopenable);
    Fixture fixture;
    const CofraPhoto keep = fixture.file(QStringLiteral("a/x.jpg"), "original bytes");
    const CofraPhoto copy = fixture.file(QStringLiteral("b/x.jpg"), "original bytes");
    ExactDuplicatesDialogState state(fixture.review({{keep, copy}}), fixture.prompts);
    state.selectAllRecommendedExact();
    // Both rows leave the copy in place and selected but make the comparison fail. The edited text
    // has 14 bytes, just like the original, so a check of the file size alone would not notice the
    // change.
    if (unopenable)
        file_moves::setCompareOpenHook([copy](const QString &path) {
            // Only the copy gets an error, so the failure cannot come from opening the keeper.
            // Both paths are made absolute, because the comparison may not spell the path as the
            // test does.
            return QFileInfo(path).absoluteFilePath() == QFileInfo(copy.filePath).absoluteFilePath()
                       ? QStringLiteral("Permission denied")
                       : QString();
        });
    else
        fixture.home.writeFile(QStringLiteral("b/x.jpg"), "edited! bytes!");
    // The hook is set outside the fixture and would stay in place for later tests. The guard
    // clears it even when a failed QVERIFY returns early, and it does no harm in the row that sets
    // no hook.
    const auto resetHook = qScopeGuard([] { file_moves::setCompareOpenHook({}); });
    state.moveAllSelectedExact();
    QVERIFY(waitForResults(fixture.prompts));
    QVERIFY(fixture.prompts.results.first().contains(QStringLiteral("Skipped — file content changed/unreadable: 1")));
    QVERIFY(fixture.merges.isEmpty());
    QVERIFY(QFileInfo::exists(copy.filePath));
    QVERIFY(!state.changed());
}

void TestPhotoExactReview::runCountsMissingCopy()
{
    Fixture fixture;
    QList<CofraPhoto> group;
    for (int i = 1; i <= 4; ++i)
        group << fixture.file(QStringLiteral("a%1.jpg").arg(i));
    ExactDuplicatesDialogState state(fixture.review({group}), fixture.prompts);
    state.selectAllRecommendedExact();
    // a1 is the keeper and a2 to a4 are selected; this takes away a3. The selection still counts
    // 3, and the run reports 2 moved and 1 missing. A missing copy is skipped and does not end the
    // run the way a failed merge does.
    QFile::remove(group[2].filePath); // gone after the selection was made
    QCOMPARE(state.exactCleanupBreakdown().value(QStringLiteral("missing")), 1);
    state.moveAllSelectedExact();
    QVERIFY(waitForResults(fixture.prompts));
    QVERIFY(fixture.prompts.confirmTexts.first().contains(QStringLiteral("\nSelected for this run: 3\n")));
    QVERIFY(fixture.prompts.results.first().startsWith(
        QStringLiteral("Moved to Duplicate Trash: 2\nSkipped — file missing: 1\n")));
    QVERIFY(fixture.prompts.results.first().contains(QStringLiteral("Not processed after a failure: 0")));
}

void TestPhotoExactReview::escapeOrDoneReturnsChanged()
{
    Fixture fixture;
    ExactDuplicatesDialogState state(fixture.review({}), fixture.prompts);
    QSignalSpy finished(&state, &ExactDuplicatesDialogState::finished);
    // Nothing was moved, so the signal carries false; the bulk run above covers the true case.
    state.finish();
    QCOMPARE(finished.first().first().toBool(), false);
}

// A count of -1 stands for no saved result, which invites a scan, while 0 says that a scan found
// nothing. The row with 1 guards the singular wording in both texts.
void TestPhotoExactReview::workspaceTexts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("possible");
    QTest::addColumn<QString>("trash");
    QTest::newRow("none saved") << qint64(-1) << "Scan the library for visually similar photos."
                                << "No duplicate copies are currently in trash.";
    QTest::newRow("0") << qint64(0) << "0 possible duplicates ready to review."
                       << "No duplicate copies are currently in trash.";
    QTest::newRow("1") << qint64(1) << "1 possible duplicate ready to review."
                       << "1 duplicate copy can be reviewed or restored.";
    QTest::newRow("7") << qint64(7) << "7 possible duplicates ready to review."
                       << "7 duplicate copies can be reviewed or restored.";
}

void TestPhotoExactReview::workspaceTexts()
{
    QFETCH(qint64, count);
    QFETCH(QString, possible);
    QFETCH(QString, trash);
    // The two functions take the missing count differently: the first gets nullopt for -1, the
    // second a plain number, so -1 is raised to 0 for it.
    QCOMPARE(duplicates_workspace::possibleSubtitle(count < 0 ? std::nullopt : std::optional<qint64>(count)), possible);
    QCOMPARE(duplicates_workspace::trashSubtitle(std::max<qint64>(count, 0)), trash);
}

// Starts the tests with a QCoreApplication, which gives waitForResults its event handling without
// needing a display. The .moc file is included below because a class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(TestPhotoExactReview)
#include "tst_photo_exact_review.moc"
