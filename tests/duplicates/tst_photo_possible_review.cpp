/*
 * Checks the review of photo pairs that look alike: the possible_review helpers on their own, and
 * PossibleDuplicatesDialogState on real files in a temporary home. The helper tests are mostly
 * tables of input and expected result. The state tests build pairs with Fixture, select or act on
 * them, and compare the list, the selection, the messages and the operations that the fixture
 * recorded. A bulk removal asks through Prompts, then merges the copies one after another, each
 * step starting when the one before has answered. The fixture can hold those answers back, which
 * lets a test inspect the state or change files halfway through.
 */
#include "duplicates/photo_possible_review_state.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

// Replies inside confirm(), so after a yes the removal has already begun when deleteSelected()
// returns. A test sets answer before that call.
struct Prompts final : ExactReviewPrompts {
    bool answer = true;
    QStringList titles;
    QStringList texts;
    void confirm(const QString &title, const QString &text, const QString &confirmLabel,
                 std::function<void(bool)> reply) override
    {
        titles.append(title);
        texts.append(text);
        // On a mismatch QCOMPARE returns from confirm() before the reply, so the test fails and no
        // removal starts.
        QCOMPARE(confirmLabel, QStringLiteral("Move to Duplicate Trash"));
        reply(answer);
    }
};

// Pairs of real files under a temporary home; Merge & Keep and the trash move the removed
// file aside and record what they were asked. A name in failing makes its operation fail;
// with holdCallbacks the operations answer only when release() is called.
struct Fixture {
    TestHome home;
    PhotoCatalogByPath catalog;
    SqlRows sources;
    Prompts prompts;
    QList<std::pair<QString, QString>> merges; // (keep, remove)
    QStringList trashed;
    QList<PossibleDuplicatePair> notMatches;
    // File names, not paths. They are looked up when the answer runs and not when the operation is
    // requested, so with held answers the content at release time counts.
    QSet<QString> failing;
    bool holdCallbacks = false;
    int calls = 0;
    QList<std::function<void()>> held;

    // The file really has the given size and fileSize repeats it, so size rules and checks on disk
    // agree. The cast limits size to what an int can hold.
    CofraPhoto file(const QString &relative, qint64 size = 1000)
    {
        const QString path = home.writeFile(relative, QByteArray(int(size), 'x'));
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = QFileInfo(path).fileName();
        photo.extension = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
        photo.fileSize = size;
        return photo;
    }
    // The operations in review() log the request first and put the rest into reply. Run at once,
    // it makes the operation look synchronous; held, it leaves the operation open until release().
    void answer(std::function<void()> reply)
    {
        if (holdCallbacks)
            held.append(std::move(reply));
        else
            reply();
    }
    void release()
    {
        // held is emptied before the replies run. A reply may make the state start its next
        // operation, which appends a new answer to held; that one waits for the next release()
        // instead of changing the list being walked.
        const auto replies = std::exchange(held, {});
        for (const auto &reply : replies)
            reply();
    }
    // Renames the file for real, so that a later check for its existence fails as it would after a
    // true move. The number in the target name keeps equal file names from colliding.
    void moveAway(const QString &path)
    {
        const QString target = home.path(
            QStringLiteral("trash/%1_%2").arg(trashed.size()).arg(QFileInfo(path).fileName()));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::rename(path, target));
        trashed.append(path);
    }
    PossibleDuplicateReview review(const QList<PossibleDuplicatePair> &pairs, bool identicalOnly = false)
    {
        PossibleDuplicateReview review;
        review.visuallyIdenticalOnly = identicalOnly;
        review.pairs = pairs;
        review.catalogByPath = &catalog;
        review.photoSources = sources;
        // The request is logged at once, while the move happens in the answer. Only the name of
        // the removed file can make it fail. The inner lambda copies remove and done, because the
        // reference may be gone by the time a held answer runs.
        review.mergeKeep = [this](const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done) {
            merges.append({keep.filePath, remove.filePath});
            ++calls;
            answer([this, remove, done] {
                if (failing.contains(remove.fileName)) {
                    done(QStringLiteral("disk full"));
                    return;
                }
                moveAway(remove.filePath);
                done(std::nullopt);
            });
        };
        review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
            ++calls;
            answer([this, photo, done] {
                if (failing.contains(photo.fileName)) {
                    done(QStringLiteral("permission denied"));
                    return;
                }
                moveAway(photo.filePath);
                done(std::nullopt);
            });
        };
        // Answers with a bool, true for success, instead of an error text. Failure hangs on the
        // first photo of the pair.
        review.notMatch = [this](const PossibleDuplicatePair &pair, std::function<void(bool)> done) {
            notMatches.append(pair);
            ++calls;
            answer([this, pair, done] { done(!failing.contains(pair.first.fileName)); });
        };
        return review;
    }
    // Creates the record on first use and returns a reference into catalog, so that an assignment
    // to one of its fields is stored there.
    PhotoCatalogMetadata &record(const CofraPhoto &photo)
    {
        auto found = catalog.find(photo.filePath);
        if (found == catalog.end())
            found = catalog.insert(photo.filePath, PhotoCatalogMetadata(photo.filePath));
        return found.value();
    }
    void addSource(const QString &root, const QString &name, const QString &type = QStringLiteral("local_folder"))
    {
        sources.append(SqlRow{{QStringLiteral("root_path"), root},
                              {QStringLiteral("display_name"), name},
                              {QStringLiteral("source_type"), type}});
    }
};

// Writes the listed pairs as short text, for example ab,bc for a.jpg with b.jpg and b.jpg with
// c.jpg. The list order is kept, so a comparison checks the order of the pairs too.
QString visibleKeys(PossibleDuplicatesDialogState &state)
{
    QStringList names;
    for (const PossibleDuplicatePair &pair : state.visiblePairs())
        names << pair.first.fileName.section(u'.', 0, 0) + pair.second.fileName.section(u'.', 0, 0);
    return names.join(u',');
}

} // namespace

class TestPhotoPossibleReview : public QObject {
    Q_OBJECT

private slots:
    void keeperAndBanner_data();
    void keeperAndBanner();
    void dateTaken_data();
    void dateTaken();
    void cardFormats_data();
    void cardFormats();
    void sourceKindAndName_data();
    void sourceKindAndName();
    void panelLook_data();
    void panelLook();
    void headerTexts();
    void selectAllRecommendedNeverSelectsAKeeper();
    void bothCopiesSelectedIsNotSafe();
    void unsafeBeforeKeeper_data();
    void unsafeBeforeKeeper();
    void bulkRemovalCountsAndConfirmation();
    void bulkRemovalYieldsEvery25Moves();
    void bulkRemovalStopsWhenClosed();
    void pairActionFailureRestoresPair_data();
    void pairActionFailureRestoresPair();
    void filterHidesPairsButKeepsSelection();
};

// The rows pin down which rule wins: unread metadata or a date conflict blocks a recommendation, a
// date on one side alone decides, and after that size and catalog score are weighed. The scores in
// the row names follow from 4 for a person or a description, 3 for a location and 2 for a tag.
void TestPhotoPossibleReview::keeperAndBanner_data()
{
    QTest::addColumn<qint64>("leftSize");
    QTest::addColumn<qint64>("rightSize");
    QTest::addColumn<QString>("leftInfo"); // p = person, t = tag, l = location, d = description
    QTest::addColumn<QString>("rightInfo");
    QTest::addColumn<QString>("leftTaken");
    QTest::addColumn<QString>("rightTaken");
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<bool>("metadataRead"); // of both copies

    // 800,000 times 1.25 is exactly 1,000,000, and the larger file has to exceed that limit. The
    // next row is one byte above it and gets a recommendation.
    QTest::newRow("1,000,000 is not 1.25 x 800,000") << qint64(1000000) << qint64(800000) << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "none"
                                                     << "Review manually — neither copy is clearly better." << true;
    QTest::newRow("1,000,001 against 800,000") << qint64(1000001) << qint64(800000) << ""
                                               << ""
                                               << ""
                                               << ""
                                               << "LEFT"
                                               << "Recommended: keep LEFT — larger file." << true;
    QTest::newRow("larger right with more information")
        << qint64(800000) << qint64(1000001) << ""
        << "p"
        << ""
        << ""
        << "RIGHT"
        << "Recommended: keep RIGHT — larger file and more catalog information." << true;
    // The left file passes the size limit, but the tag gives the right 2 points against 0. Size
    // does not win against a higher score, and a lead of 2 is too small to win alone.
    QTest::newRow("larger file with a lower score") << qint64(1000001) << qint64(800000) << ""
                                                    << "t"
                                                    << ""
                                                    << ""
                                                    << "none"
                                                    << "Review manually — neither copy is clearly better." << true;
    // A lead of 3 points is enough when the sizes are equal; the next row shows that 2 is not.
    // Person and location make 4 + 3 = 7 against 4 for a person alone.
    QTest::newRow("scores 7 and 4") << qint64(1000) << qint64(1000) << "pl"
                                    << "p"
                                    << ""
                                    << ""
                                    << "LEFT"
                                    << "Recommended: keep LEFT — more catalog information." << true;
    QTest::newRow("scores 6 and 4") << qint64(1000) << qint64(1000) << "pt"
                                    << "p"
                                    << ""
                                    << ""
                                    << "none"
                                    << "Review manually — neither copy is clearly better." << true;
    QTest::newRow("scores 4 and 7") << qint64(1000) << qint64(1000) << "p"
                                    << "dl"
                                    << ""
                                    << ""
                                    << "RIGHT"
                                    << "Recommended: keep RIGHT — more catalog information." << true;
    // The left side is 5000 times larger and names three people, yet two dates one day apart leave
    // the choice to the user. The two dates use different separators, so they have to be parsed
    // before they can be compared.
    QTest::newRow("date conflict beats everything")
        << qint64(5000000) << qint64(1000) << "ppp"
        << ""
        << "2001:05:06 10:00:00"
        << "2001-05-07"
        << "none"
        << "DATE TAKEN CONFLICT — review manually. Both copies are preserved from automatic recommendations." << true;
    QTest::newRow("same day, other time: no conflict") << qint64(1000) << qint64(1000) << ""
                                                       << ""
                                                       << "2001:05:06 10:00:00"
                                                       << "2001-05-06T23:59"
                                                       << "none"
                                                       << "Review manually — neither copy is clearly better." << true;
    // A date on one side alone outranks both size and score: the right is kept against a file 5000
    // times larger with three people.
    QTest::newRow("only the right has a date taken")
        << qint64(5000000) << qint64(1000) << "ppp"
        << ""
        << ""
        << "2001.05.06"
        << "RIGHT"
        << "Recommended: keep RIGHT — it retains Date Taken evidence." << true;
    QTest::newRow("colons with T count as a date")
        << qint64(1000) << qint64(1000) << ""
        << ""
        << "2001:05:06T10:00"
        << ""
        << "LEFT"
        << "Recommended: keep LEFT — it retains Date Taken evidence." << true;
    // Until the embedded metadata of both copies has been read, nothing is recommended:
    // the dates that would tell them apart may still be missing.
    QTest::newRow("unread metadata, larger file") << qint64(1000001) << qint64(800000) << ""
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "none"
                                                  << "Review manually — the embedded details of these copies are "
                                                     "still being read."
                                                  << false;
    // Same input as the earlier row that keeps LEFT for its date; only metadataRead differs. The
    // unread row before this one mirrors the 1,000,001 row in the same way.
    QTest::newRow("unread metadata, one date taken")
        << qint64(1000) << qint64(1000) << ""
        << ""
        << "2001:05:06T10:00"
        << ""
        << "none"
        << "Review manually — the embedded details of these copies are still being read." << false;
    // Text that is not a valid date counts as no evidence. If it did count, the left would be kept
    // as the only side with a date.
    QTest::newRow("month 13 is no date") << qint64(1000) << qint64(1000) << ""
                                         << ""
                                         << "2001:13:06"
                                         << ""
                                         << "none"
                                         << "Review manually — neither copy is clearly better." << true;
}

void TestPhotoPossibleReview::keeperAndBanner()
{
    QFETCH(qint64, leftSize);
    QFETCH(qint64, rightSize);
    QFETCH(QString, leftInfo);
    QFETCH(QString, rightInfo);
    QFETCH(QString, leftTaken);
    QFETCH(QString, rightTaken);
    QFETCH(QString, keeper);
    QFETCH(QString, banner);
    QFETCH(bool, metadataRead);
    PhotoCatalogByPath catalog;
    PossibleDuplicatePair pair;
    pair.metadataRead = metadataRead;
    pair.first.filePath = QStringLiteral("/p/a.jpg");
    pair.first.fileSize = leftSize;
    pair.second.filePath = QStringLiteral("/p/b.jpg");
    pair.second.fileSize = rightSize;
    const auto fill = [&catalog](const QString &path, const QString &info, const QString &taken) {
        if (info.isEmpty() && taken.isEmpty())
            return;
        PhotoCatalogMetadata record(path);
        // Each letter adds one piece: ppp gives the people P0, P1 and P2, numbered by the list
        // size so that they differ. Repeating l or d only sets the same text again.
        for (const QChar c : info) {
            if (c == u'p')
                record.people << QStringLiteral("P%1").arg(record.people.size());
            if (c == u't')
                record.tags << QStringLiteral("T%1").arg(record.tags.size());
            if (c == u'l')
                record.location = QStringLiteral("Oslo");
            if (c == u'd')
                record.description = QStringLiteral("A day out");
        }
        record.dateTakenEvidence = taken;
        catalog.insert(path, record);
    };
    fill(pair.first.filePath, leftInfo, leftTaken);
    fill(pair.second.filePath, rightInfo, rightTaken);

    const possible_review::Side side = possible_review::recommendedKeeperSide(catalog, pair);
    QCOMPARE(side == possible_review::Side::First    ? QStringLiteral("LEFT")
             : side == possible_review::Side::Second ? QStringLiteral("RIGHT")
                                                     : QStringLiteral("none"),
             keeper);
    const auto photo = possible_review::recommendedKeeper(catalog, pair);
    QCOMPARE(photo.has_value(), keeper != QLatin1String("none"));
    QCOMPARE(possible_review::recommendation(catalog, pair, QStringLiteral("Family"), QStringLiteral("Family")),
             banner + QStringLiteral(" • Same source"));
    QCOMPARE(possible_review::recommendation(catalog, pair, QStringLiteral("Family"), QStringLiteral("OneDrive")),
             banner + QStringLiteral(" • Family ↔ OneDrive"));
}

// Each row has two results because parsing and display go separate ways: a text can parse to a
// date and still be shown unchanged, or be rewritten with dots although it is no date.
void TestPhotoPossibleReview::dateTaken_data()
{
    QTest::addColumn<QString>("evidence");
    QTest::addColumn<QDate>("date"); // invalid: none
    QTest::addColumn<QString>("shown");
    QTest::newRow("colons and a time") << "2001:05:06 10:11:12" << QDate(2001, 5, 6) << "2001.05.06";
    QTest::newRow("dashes and T") << " 2001-05-06T10:11 " << QDate(2001, 5, 6) << "2001.05.06";
    QTest::newRow("slashes") << "1999/12/31" << QDate(1999, 12, 31) << "1999.12.31";
    QTest::newRow("dots are shown unchanged") << "2001.05.06" << QDate(2001, 5, 6) << "2001.05.06";
    QTest::newRow("colons with T are shown unchanged") << "2001:05:06T10:11" << QDate(2001, 5, 6) << "2001:05:06T10:11";
    // February 2001 has 28 days, so day 31 runs 3 days into March. The display keeps the digits
    // and changes only the separators. A month of 13, in the next row, does not roll over but
    // gives no date.
    QTest::newRow("a day past the month's end rolls over") << "2001-02-31" << QDate(2001, 3, 3) << "2001.02.31";
    QTest::newRow("month 13") << "2001:13:06" << QDate() << "2001.13.06";
    // The shape is right, but a year below 1800 is neither parsed nor rewritten with dots.
    QTest::newRow("before 1800") << "1799:01:01" << QDate() << "1799:01:01";
    QTest::newRow("one-digit month") << "2001-5-06" << QDate() << "2001-5-06";
    QTest::newRow("empty") << "  " << QDate() << "—";
}

void TestPhotoPossibleReview::dateTaken()
{
    QFETCH(QString, evidence);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    PhotoCatalogByPath catalog;
    PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
    record.dateTakenEvidence = evidence;
    catalog.insert(record.filePath, record);
    const auto parsed = possible_review::dateTaken(catalog, record.filePath);
    QCOMPARE(parsed.value_or(QDate()), date);
    QCOMPARE(possible_review::displayDateTaken(evidence), shown);
    QVERIFY(!possible_review::dateTaken(catalog, QStringLiteral("/p/none.jpg")));
}

void TestPhotoPossibleReview::cardFormats_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023") << qint64(1023) << "1023 bytes";
    QTest::newRow("1024") << qint64(1024) << "1 KB";
    // The unit is chosen before rounding: 1,048,575 is one byte short of a megabyte, so it stays
    // in KB, and 1,048,575 / 1024 = 1023.999 rounds up to 1024.
    QTest::newRow("1,048,575 rounds to 1024 KB") << qint64(1048575) << "1024 KB";
    QTest::newRow("1,048,576") << qint64(1048576) << "1.0 MB";
    QTest::newRow("2.5 MB") << qint64(2621440) << "2.5 MB";
}

void TestPhotoPossibleReview::cardFormats()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(possible_review::formatBytes(bytes), text);

    // Zero stands for a missing time and must not show as a day in 1970.
    QCOMPARE(possible_review::formatModified(0), QStringLiteral("Unknown"));
    // Built as local time and then turned into milliseconds, so the expected text is the same in
    // whatever time zone the test runs.
    const QDateTime local(QDate(2004, 3, 7), QTime(9, 5));
    QCOMPARE(possible_review::formatModified(local.toMSecsSinceEpoch()), QStringLiteral("3/7/2004 09:05"));

    QCOMPARE(possible_review::metadataSummary(nullptr), QStringLiteral("No catalog metadata"));
    PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
    // Back writing alone does not count: a record holding nothing else reads like no record at
    // all.
    record.backWriting = QStringLiteral("To Ann");
    QCOMPARE(possible_review::metadataSummary(&record), QStringLiteral("No catalog metadata"));
    record.people = QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")};
    record.tags = QStringList{QStringLiteral("beach")};
    record.location = QStringLiteral("Oslo");
    record.notes = QStringLiteral(" n ");
    // People and tags show their counts, location and notes only their presence. The nouns do not
    // change for a count of one, hence 1 tags. The back writing is still set and still absent from
    // the text.
    QCOMPARE(possible_review::metadataSummary(&record), QStringLiteral("2 people • 1 tags • location • notes"));
    CofraPhoto photo;
    photo.filePath = QStringLiteral("/p/2004/a.JPEG");
    photo.extension = QStringLiteral(".jpeg");
    QCOMPARE(possible_review::typeOf(photo), QStringLiteral("JPEG"));
    QCOMPARE(possible_review::folderOf(photo.filePath), QStringLiteral("/p/2004"));
    QCOMPARE(possible_review::pairTitle(100), QStringLiteral("Exact-looking duplicate"));
    QCOMPARE(possible_review::pairTitle(99), QStringLiteral("99% visual similarity"));
}

void TestPhotoPossibleReview::sourceKindAndName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("local root") << "/home/u/Pictures/a.jpg"
                                << "Local Folder"
                                << "Pictures";
    // The file lies under both /home/u/Pictures and its OneDrive subfolder; the deeper root
    // decides.
    QTest::newRow("inner root wins") << "/home/u/Pictures/OneDrive/x/a.jpg"
                                     << "OneDrive"
                                     << "Cloud copy";
    // Cleaning the path drops ./ and b/../ and leaves /HOME/u/pictures/a.jpg, which matches the
    // root once letter case is ignored.
    QTest::newRow("letter case and dots") << "/HOME/u/pictures/./b/../a.jpg"
                                          << "Local Folder"
                                          << "Pictures";
    // A root has to end at a folder boundary. A bare text prefix would take Pictures2 for part of
    // Pictures.
    QTest::newRow("a sibling folder is not under the root") << "/home/u/Pictures2/a.jpg"
                                                            << "Unknown"
                                                            << "Unknown source";
    // A name made of spaces is replaced by a general one, and the type camera comes out as Other.
    QTest::newRow("blank display name") << "/mnt/card/a.jpg"
                                        << "Other"
                                        << "Photo Source";
    QTest::newRow("this computer by name") << "/data/a.jpg"
                                           << "Local Folder"
                                           << "This Computer";
}

void TestPhotoPossibleReview::sourceKindAndName()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    SqlRows sources;
    const auto add = [&sources](const QString &root, const QString &display, const QString &type) {
        sources.append(SqlRow{{QStringLiteral("root_path"), root},
                              {QStringLiteral("display_name"), display},
                              {QStringLiteral("source_type"), type}});
    };
    // An empty root is a prefix of every path. If this source were not passed over, the Pictures2
    // row would get Blank root instead of Unknown source.
    add(QStringLiteral("  "), QStringLiteral("Blank root"), QStringLiteral("local_folder"));
    add(QStringLiteral("/home/u/Pictures"), QStringLiteral("Pictures"), QStringLiteral("local_folder"));
    // Added after its parent, so taking the first root that fits would give the wrong source. The
    // trailing slash must not matter either.
    add(QStringLiteral("/home/u/Pictures/OneDrive/"), QStringLiteral("Cloud copy"), QStringLiteral("onedrive"));
    add(QStringLiteral("/mnt/card"), QStringLiteral("  "), QStringLiteral("camera"));
    add(QStringLiteral("/data"), QStringLiteral("This Computer"), QStringLiteral("folder"));
    QCOMPARE(possible_review::sourceKind(sources, path), kind);
    photo_duplicate_keys::SourceLabels labels(sources);
    QCOMPARE(labels.labelFor(path), name);
}

// A selection beats a recommendation: it sets the colour and raises the opacity from 0.12 to 0.22.
// The panel of a selected copy is red, and the unselected one beside it turns green as the copy
// that stays.
void TestPhotoPossibleReview::panelLook_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("otherSelected");
    QTest::addColumn<bool>("recommendedKeep");
    QTest::addColumn<bool>("recommendedRemove");
    QTest::addColumn<QString>("colour"); // red, green or none
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("chips");
    QTest::newRow("recommended keep") << false << false << true << false << "green" << 0.12 << "RECOMMENDED KEEP";
    QTest::newRow("recommended remove") << false << false << false << true << "red" << 0.12 << "RECOMMENDED REMOVE";
    QTest::newRow("neither") << false << false << false << false << "none" << 0.0 << "";
    QTest::newRow("selected against the recommendation")
        << true << false << true << false << "red" << 0.22 << "RECOMMENDED KEEP,SELECTED FOR REMOVAL";
    QTest::newRow("other selected against the recommendation")
        << false << true << false << true << "green" << 0.22 << "KEEP,RECOMMENDED REMOVE";
    // With both sides selected a panel is red for its own selection, and KEEP still appears
    // because the other side is selected.
    QTest::newRow("both selected") << true << true << false << false << "red" << 0.22 << "KEEP,SELECTED FOR REMOVAL";
}

void TestPhotoPossibleReview::panelLook()
{
    QFETCH(bool, selected);
    QFETCH(bool, otherSelected);
    QFETCH(bool, recommendedKeep);
    QFETCH(bool, recommendedRemove);
    QFETCH(QString, colour);
    QFETCH(double, opacity);
    QFETCH(QString, chips);
    const QColor outline(0x44, 0x47, 0x4E);
    const possible_review::PanelLook look = possible_review::panelLook(selected, otherSelected, recommendedKeep,
                                                                       recommendedRemove, outline);
    // The keep chip goes in before the remove chip, which fixes the order in the expected text.
    QStringList shown;
    for (const QString &chip : {look.keepChip, look.removeChip})
        if (!chip.isEmpty())
            shown << chip;
    QCOMPARE(shown.join(u','), chips);
    if (colour == QLatin1String("none")) {
        QCOMPARE(look.fill.alpha(), 0);
        QCOMPARE(look.border.rgb(), outline.rgb());
        QVERIFY(qAbs(look.border.alphaF() - 0.45f) < 0.01f);
        QCOMPARE(look.borderWidth, 1);
        return;
    }
    const QRgb expected = colour == QLatin1String("red") ? QRgb(0xC62828) : QRgb(0x2E7D32);
    // QColor::rgb() gives an opaque alpha byte while the expected values have none, so the mask
    // leaves only the colour to compare.
    QCOMPARE(look.fill.rgb() & 0xFFFFFF, expected);
    QCOMPARE(look.border.rgb() & 0xFFFFFF, expected);
    QCOMPARE(look.border.alpha(), 255);
    QCOMPARE(look.borderWidth, 3);
    QVERIFY(qAbs(look.fill.alphaF() - opacity) < 0.01);
}

void TestPhotoPossibleReview::headerTexts()
{
    Fixture fixture;
    PossibleDuplicatesDialogState empty(fixture.review({}), fixture.prompts);
    QCOMPARE(empty.title(), QStringLiteral("Possible Duplicates — Review"));
    QCOMPARE(empty.subtitle(), QStringLiteral("No duplicate matches were found."));
    QCOMPARE(empty.shownText(), QStringLiteral("0 shown"));
    QCOMPARE(empty.deleteLabel(), QStringLiteral("Delete Selected"));

    const CofraPhoto a = fixture.file(QStringLiteral("p/a.jpg"));
    const CofraPhoto b = fixture.file(QStringLiteral("p/b.jpg"));
    const CofraPhoto c = fixture.file(QStringLiteral("p/c.jpg"));
    PossibleDuplicatesDialogState identical(fixture.review({{a, b, 99}, {b, c, 99}}, true), fixture.prompts);
    QCOMPARE(identical.title(), QStringLiteral("Visually Identical — Review Required"));
    QCOMPARE(identical.subtitle(), QStringLiteral("2 matches to review"));
    // The answer comes at once here, so the pair has left the list when the subtitle is read. One
    // match takes the singular.
    identical.markNotMatch({a, b, 99});
    QCOMPARE(identical.subtitle(), QStringLiteral("1 match to review"));
    // The key stands for the two photos and nothing else: swapping them or changing the score
    // gives the same key.
    QCOMPARE(identical.rowKey({c, b, 99}), identical.rowKey({b, c, 40}));
    QVERIFY(identical.rowKey({a, b, 99}) != identical.rowKey({b, c, 99}));
}

void TestPhotoPossibleReview::selectAllRecommendedNeverSelectsAKeeper()
{
    Fixture fixture;
    // a beats b by size, b beats c by size: b is a keeper in the second pair.
    const CofraPhoto a = fixture.file(QStringLiteral("p/a.jpg"), 3000);
    const CofraPhoto b = fixture.file(QStringLiteral("p/b.jpg"), 2000);
    const CofraPhoto c = fixture.file(QStringLiteral("p/c.jpg"), 1000);
    // d beats e, but e's file is gone.
    const CofraPhoto d = fixture.file(QStringLiteral("p/d.jpg"), 3000);
    const CofraPhoto e = fixture.file(QStringLiteral("p/e.jpg"), 1000);
    QVERIFY(QFile::remove(e.filePath));
    // f and g: no recommendation.
    const CofraPhoto f = fixture.file(QStringLiteral("p/f.jpg"));
    const CofraPhoto g = fixture.file(QStringLiteral("p/g.jpg"));
    // 3000 against 2000 and 2000 against 1000 both pass the 1.25 limit, so b and c come up for
    // removal. b drops out because it is the keeper of the second pair, and e because its file no
    // longer exists, which leaves c.
    PossibleDuplicatesDialogState state(fixture.review({{a, b, 90}, {b, c, 90}, {d, e, 90}, {f, g, 90}}),
                                        fixture.prompts);
    // f is ticked by hand first to show that the command replaces the selection and does not add
    // to it.
    state.toggleSelected(f, true);
    state.selectAllRecommended();
    QCOMPARE(state.selection(), QSet<QString>{photo_duplicate_keys::photoKey(c.filePath)});
    QVERIFY(!state.isSelected(f));
    QCOMPARE(state.selectedText(), QStringLiteral("1 selected"));
}

void TestPhotoPossibleReview::bothCopiesSelectedIsNotSafe()
{
    Fixture fixture;
    const CofraPhoto a = fixture.file(QStringLiteral("p/a.jpg"));
    const CofraPhoto b = fixture.file(QStringLiteral("p/b.jpg"));
    PossibleDuplicatesDialogState state(fixture.review({{a, b, 90}}), fixture.prompts);
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    state.toggleSelected(a, true);
    state.toggleSelected(b, true);
    // Each copy needs an unselected partner to merge into, and here the only partner of each is
    // selected too. With nothing eligible the state sends a message and asks no question.
    state.deleteSelected();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().at(0).toString(),
             QStringLiteral("No safe batch selections. Keep one unselected copy per match; conflicting dates require "
                            "individual review."));
    QCOMPARE(messages.first().at(1).toInt(), 4000);
    QVERIFY(fixture.prompts.titles.isEmpty());
    QVERIFY(fixture.merges.isEmpty());
}

// The order of the pairs matters. For a selected copy the pair that settles the matter first
// counts: a conflict met before a keeper makes the copy unsafe, while a keeper met first lets it
// move.
void TestPhotoPossibleReview::unsafeBeforeKeeper_data()
{
    QTest::addColumn<bool>("conflictListedFirst");
    QTest::newRow("conflict before the keeper: unsafe") << true;
    QTest::newRow("conflict after the keeper: moved") << false;
}

void TestPhotoPossibleReview::unsafeBeforeKeeper()
{
    QFETCH(bool, conflictListedFirst);
    Fixture fixture;
    const CofraPhoto copy = fixture.file(QStringLiteral("p/copy.jpg"));
    const CofraPhoto dated = fixture.file(QStringLiteral("p/dated.jpg"));
    const CofraPhoto keeper = fixture.file(QStringLiteral("p/keeper.jpg"));
    // The two days differ, which puts copy and dated in conflict. keeper has no record, so its
    // pair has no conflict. A recommendation would favour copy as the only dated side, but the
    // bulk removal goes by what the user selected.
    fixture.record(copy).dateTakenEvidence = QStringLiteral("2001:05:06 10:00:00");
    fixture.record(dated).dateTakenEvidence = QStringLiteral("2003:01:01 10:00:00");
    const PossibleDuplicatePair conflict{copy, dated, 90};
    const PossibleDuplicatePair safe{keeper, copy, 90};
    PossibleDuplicatesDialogState state(fixture.review(conflictListedFirst ? QList{conflict, safe}
                                                                           : QList{safe, conflict}),
                                        fixture.prompts);
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    state.toggleSelected(copy, true);
    state.deleteSelected();
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    if (conflictListedFirst) {
        QVERIFY(fixture.prompts.titles.isEmpty());
        QVERIFY(messages.first().at(0).toString().startsWith(QLatin1String("No safe batch selections.")));
        QVERIFY(QFileInfo::exists(copy.filePath));
        return;
    }
    QCOMPARE(fixture.prompts.titles, QStringList{QStringLiteral("Confirm Bulk Duplicate Removal")});
    QVERIFY(fixture.prompts.texts.first().startsWith(
        QLatin1String("1 selected copies will move to Duplicate Trash. 0 unsafe selections will be skipped.")));
    QCOMPARE(fixture.merges, (QList<std::pair<QString, QString>>{{keeper.filePath, copy.filePath}}));
    QVERIFY(!QFileInfo::exists(copy.filePath));
    // Every listed pair holding the moved copy is gone; the selection is empty.
    QCOMPARE(state.visiblePairs().size(), 0);
    QVERIFY(state.selection().isEmpty());
    QVERIFY(state.changed());
}

void TestPhotoPossibleReview::bulkRemovalCountsAndConfirmation()
{
    Fixture fixture;
    const CofraPhoto keep1 = fixture.file(QStringLiteral("Local/keep1.jpg"));
    const CofraPhoto moved = fixture.file(QStringLiteral("OneDrive/Pictures/moved.jpg"));
    const CofraPhoto keep2 = fixture.file(QStringLiteral("Local/keep2.jpg"));
    const CofraPhoto vanishing = fixture.file(QStringLiteral("Local/vanishing.jpg"));
    const CofraPhoto keep3 = fixture.file(QStringLiteral("Local/keep3.jpg"));
    const CofraPhoto failing = fixture.file(QStringLiteral("Local/failing.jpg"));
    const CofraPhoto keep4 = fixture.file(QStringLiteral("Local/keep4.jpg"));
    const CofraPhoto bothA = fixture.file(QStringLiteral("Local/bothA.jpg"));
    const CofraPhoto bothB = fixture.file(QStringLiteral("Local/bothB.jpg"));
    fixture.failing.insert(failing.fileName);
    // Five copies get selected. moved, vanishing and failing each have an unselected partner,
    // which makes 3 eligible; bothA and bothB have only each other, which makes 2 unsafe. moved
    // has two possible keepers, and keep1 is used because its pair is listed first. failing stands
    // on the left of its pair, so the side does not decide which copy goes.
    PossibleDuplicatesDialogState state(
        fixture.review(
            {{keep1, moved, 90}, {keep2, vanishing, 90}, {failing, keep3, 90}, {bothA, bothB, 80}, {keep4, moved, 70}},
            true),
        fixture.prompts);
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    for (const CofraPhoto &photo : {moved, vanishing, failing, bothA, bothB})
        state.toggleSelected(photo, true);

    // Asked first, then answered no: nothing moves.
    fixture.prompts.answer = false;
    state.deleteSelected();
    QCOMPARE(fixture.prompts.texts.size(), 1);
    QCOMPARE(fixture.prompts.texts.first(),
             QStringLiteral("3 selected copies will move to Duplicate Trash. 2 unsafe selections will be skipped.\n\n"
                            "One unselected matching copy is retained for each removal. Catalog metadata is merged "
                            "into the retained copy.\n\nThese are visual matches, not byte-for-byte verified files."
                            "\n\nWARNING: Moving files from synced folders may remove them from cloud storage and "
                            "other devices.\n\nNothing is permanently deleted by this action."));
    QVERIFY(fixture.merges.isEmpty());

    fixture.prompts.answer = true;
    // Holding the answers stops the removal after its first merge request. That leaves time to
    // inspect the state and to delete a file already counted as eligible.
    fixture.holdCallbacks = true;
    state.deleteSelected();
    QVERIFY(state.moving());
    QCOMPARE(state.deleteLabel(), QStringLiteral("Moving…"));
    QCOMPARE(state.bulkTotal(), 3);
    // The second copy vanishes while the first is being moved.
    QVERIFY(QFile::remove(vanishing.filePath));
    // An answer makes the state ask for its next merge, whose answer is held again, so the poll
    // calls release() each time round. A single release would leave the removal waiting.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            fixture.release();
            return !state.moving();
        }(),
        10000);
    // vanishing does not appear: its absence is noticed when its turn comes, and it is skipped
    // without a merge request.
    QCOMPARE(fixture.merges, (QList<std::pair<QString, QString>>{{keep1.filePath, moved.filePath},
                                                                 {keep3.filePath, failing.filePath}}));
    QCOMPARE(messages.size(), 1);
    // 1 moved, 1 skipped and 1 failed make up the 3 eligible copies; the 2 unsafe ones are not
    // mentioned. As this is the only message, the cancelled attempt was silent.
    QCOMPARE(messages.first().at(0).toString(),
             QStringLiteral("Moved 1 of 3 eligible copies to Duplicate Trash. Skipped: 1. Failed: 1. First error: "
                            "failing.jpg: disk full"));
    QCOMPARE(messages.first().at(1).toInt(), 12000);
    // The moved copy leaves the selection and both of its pairs; the failed one stays.
    QVERIFY(!state.isSelected(moved));
    QVERIFY(state.isSelected(failing));
    QCOMPARE(visibleKeys(state), QStringLiteral("keep2vanishing,failingkeep3,bothAbothB"));
    QVERIFY(state.changed());
}

void TestPhotoPossibleReview::bulkRemovalYieldsEvery25Moves()
{
    Fixture fixture;
    QList<PossibleDuplicatePair> pairs;
    for (int i = 0; i < 60; ++i)
        pairs.append({fixture.file(QStringLiteral("k/keep%1.jpg").arg(i)),
                      fixture.file(QStringLiteral("c/copy%1.jpg").arg(i)), 90});
    PossibleDuplicatesDialogState state(fixture.review(pairs), fixture.prompts);
    QList<int> yieldedAfter;
    // The state hands over the rest of its work as next, and the removal stands still until that
    // is called. The zero timer runs it from the event loop, and with state as its context it is
    // dropped if the state is destroyed first.
    state.setYield([&](std::function<void()> next) {
        yieldedAfter.append(int(fixture.merges.size()));
        QTimer::singleShot(0, &state, std::move(next));
    });
    for (const PossibleDuplicatePair &pair : pairs)
        state.toggleSelected(pair.second, true);
    state.deleteSelected();
    QTRY_VERIFY_WITH_TIMEOUT(!state.moving(), 10000);
    QCOMPARE(fixture.merges.size(), 60);
    // 60 moves give pauses after 25 and 50; the last 10 end the run without another. Merges answer
    // at once here, so the number of requests equals the number of finished moves.
    QCOMPARE(yieldedAfter, (QList<int>{25, 50}));
    QCOMPARE(state.visiblePairs().size(), 0);
}

void TestPhotoPossibleReview::bulkRemovalStopsWhenClosed()
{
    Fixture fixture;
    const CofraPhoto k1 = fixture.file(QStringLiteral("p/k1.jpg"));
    const CofraPhoto c1 = fixture.file(QStringLiteral("p/c1.jpg"));
    const CofraPhoto k2 = fixture.file(QStringLiteral("p/k2.jpg"));
    const CofraPhoto c2 = fixture.file(QStringLiteral("p/c2.jpg"));
    PossibleDuplicatesDialogState state(fixture.review({{k1, c1, 90}, {k2, c2, 90}}), fixture.prompts);
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    QSignalSpy finished(&state, &PossibleDuplicatesDialogState::finished);
    state.toggleSelected(c1, true);
    state.toggleSelected(c2, true);
    fixture.holdCallbacks = true;
    // The first merge is requested and its answer still held when finish() closes the review. The
    // answer may complete that move, but it must not lead to a second merge or a summary message,
    // and finished is emitted once.
    state.deleteSelected();
    state.finish();
    fixture.release();
    QCOMPARE(fixture.merges.size(), 1);
    QVERIFY(QFileInfo::exists(c2.filePath));
    QVERIFY(messages.isEmpty());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!state.moving());
}

void TestPhotoPossibleReview::pairActionFailureRestoresPair_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");
    // The merge removes a.jpg and the remove action takes b.jpg, so the messages name different
    // files. A failed not-a-match sends no message; only the return of the pair shows it.
    QTest::newRow("merge fails") << "merge" << true << "Could not merge and move a.jpg: disk full";
    QTest::newRow("remove fails") << "remove" << true << "Could not move b.jpg to Duplicate Trash: permission denied";
    QTest::newRow("not a match fails") << "notMatch" << true << "";
    QTest::newRow("merge succeeds") << "merge" << false << "";
    QTest::newRow("remove succeeds") << "remove" << false << "";
    QTest::newRow("not a match succeeds") << "notMatch" << false << "";
}

void TestPhotoPossibleReview::pairActionFailureRestoresPair()
{
    QFETCH(QString, action);
    QFETCH(bool, fails);
    QFETCH(QString, message);
    Fixture fixture;
    const CofraPhoto a = fixture.file(QStringLiteral("p/a.jpg"));
    const CofraPhoto b = fixture.file(QStringLiteral("p/b.jpg"));
    const CofraPhoto c = fixture.file(QStringLiteral("p/c.jpg"));
    const PossibleDuplicatePair pair{a, b, 95};
    // Both names are needed: the merge fails on a.jpg, the removal on b.jpg, and the not-a-match
    // answer on the first photo, a.jpg.
    if (fails)
        fixture.failing = {a.fileName, b.fileName};
    fixture.holdCallbacks = true;
    PossibleDuplicatesDialogState state(fixture.review({pair, {b, c, 80}}), fixture.prompts);
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    // c.jpg is not in the pair acted on, so its tick must survive success and failure alike.
    state.toggleSelected(c, true);
    if (action == QLatin1String("merge"))
        state.merge(pair, b, a);
    else if (action == QLatin1String("remove"))
        state.removePairPhoto(pair, b);
    else
        state.markNotMatch(pair);
    // While the operation runs the pair is out of the list and cannot be acted on twice;
    // the other pair of the same photo stays.
    QCOMPARE(visibleKeys(state), QStringLiteral("bc"));
    // Repeated while the first request is still open: calls must stay at 1, and changed() stays
    // false until an answer has come.
    state.merge(pair, b, a);
    state.removePairPhoto(pair, b);
    QVERIFY(!state.changed());
    fixture.release();
    QCOMPARE(fixture.calls, 1);

    // After a failure the pair returns to its old place before bc and not to the end of the list.
    QCOMPARE(visibleKeys(state), fails ? QStringLiteral("ab,bc") : QStringLiteral("bc"));
    QCOMPARE(state.changed(), !fails);
    QCOMPARE(messages.isEmpty(), message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(messages.first().at(0).toString(), message);
    QVERIFY(state.isSelected(c));
}

void TestPhotoPossibleReview::filterHidesPairsButKeepsSelection()
{
    Fixture fixture;
    fixture.addSource(fixture.home.path(QStringLiteral("Local")), QStringLiteral("Family"));
    fixture.addSource(fixture.home.path(QStringLiteral("Cloud")), QStringLiteral("OneDrive Pictures"),
                      QStringLiteral("cloud"));
    const CofraPhoto l1 = fixture.file(QStringLiteral("Local/l1.jpg"), 3000);
    const CofraPhoto l2 = fixture.file(QStringLiteral("Local/l2.jpg"));
    const CofraPhoto o1 = fixture.file(QStringLiteral("Cloud/o1.jpg"));
    const CofraPhoto o2 = fixture.file(QStringLiteral("Cloud/o2.jpg"));
    const CofraPhoto x = fixture.file(QStringLiteral("Elsewhere/x.jpg"));
    PossibleDuplicatesDialogState state(fixture.review({{l1, l2, 90}, {o1, l2, 90}, {o1, o2, 90}, {x, o2, 90}}),
                                        fixture.prompts);
    // o1l2 has the cloud copy first and still counts as local with OneDrive, so the order inside a
    // pair does not matter. xo2 shows up under all alone, because Elsewhere lies under no source.
    const QList<std::pair<QString, QString>> expected{{QStringLiteral("all"), QStringLiteral("l1l2,o1l2,o1o2,xo2")},
                                                      {QStringLiteral("local_onedrive"), QStringLiteral("o1l2")},
                                                      {QStringLiteral("local_local"), QStringLiteral("l1l2")},
                                                      {QStringLiteral("onedrive_onedrive"), QStringLiteral("o1o2")}};
    for (const auto &[filter, keys] : expected) {
        state.setPairFilter(filter);
        QCOMPARE(visibleKeys(state), keys);
    }
    QCOMPARE(possible_review::filterLabel(QStringLiteral("local_onedrive")), QStringLiteral("Local ↔ OneDrive"));

    // l2 is selected, then filtered out of sight: still selected and counted, but the
    // bulk removal only sees the listed pairs.
    state.setPairFilter(QStringLiteral("all"));
    state.toggleSelected(l2, true);
    state.setPairFilter(QStringLiteral("onedrive_onedrive"));
    QCOMPARE(state.selectedText(), QStringLiteral("1 selected"));
    QSignalSpy messages(&state, &PossibleDuplicatesDialogState::message);
    // Both pairs that hold l2 are hidden, so no partner is found for it: one message comes, no
    // question is asked, and the tick is left as it was.
    state.deleteSelected();
    QCOMPARE(messages.size(), 1);
    QVERIFY(fixture.prompts.titles.isEmpty());
    QVERIFY(state.isSelected(l2));
}

// A QCoreApplication is enough: the timers and waits need its event loop, while QColor works
// without a GUI application.
QTEST_GUILESS_MAIN(TestPhotoPossibleReview)
#include "tst_photo_possible_review.moc"
