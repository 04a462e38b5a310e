/*
 * Exercises the possible-duplicates dialog: its empty state, the cards that compare two photos,
 * removal singly and in bulk, the gradual building of a long list, and opening over a page. The
 * fixture supplies the review data and decides how the callbacks answer: moving to the trash
 * fails, while Merge & Keep waits until the test releases it. That lets a test inspect the dialog
 * in the middle of a bulk removal. Cards are looked up by their pair through cardFor(), which
 * gives null when the pair has no card.
 */
#include "duplicates/photo_possible_review_rules.h"
#include "screens/duplicates/photo_possible_pair_card.h"
#include "screens/duplicates/photo_possible_review_dialog.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The review points at catalog, and its merge callback stores into held, so the fixture has to
// outlive the dialog.
struct Fixture {
    TestHome home;
    PhotoCatalogByPath catalog;
    SqlRows sources;
    // Answers not yet given, oldest first. Calling an entry completes the matching Merge & Keep.
    QList<std::function<void()>> held;

    // The width can vary while the height stays at 420, so two pictures of one colour can still
    // differ in resolution.
    CofraPhoto image(const QString &relative, QColor colour, int width = 640)
    {
        const QString path = home.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(width, 420, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(path, "PNG");
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = QFileInfo(path).fileName();
        photo.extension = QStringLiteral(".png");
        photo.fileSize = QFileInfo(path).size();
        photo.modifiedMilliseconds = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        return photo;
    }
    // Most statistics are fixed numbers that the texts can be checked against; the similar count
    // follows the pairs. Sources and catalog entries must be added to the fixture before this is
    // called, so that the dialog has them from the start.
    PossibleDuplicateReview review(const QList<PossibleDuplicatePair> &pairs)
    {
        PossibleDuplicateReview review;
        review.pairs = pairs;
        review.catalogByPath = &catalog;
        review.photoSources = sources;
        review.stats.indexedCount = 5;
        review.stats.fingerprintReadyCount = 4;
        // The angle brackets in the name are there to show that it is escaped before it goes into
        // rich text.
        review.stats.candidatesBySource.insert(QStringLiteral("Family <Photos>"), 3);
        review.stats.similarCount = int(pairs.size());
        review.stats.pairsBySourcePair.insert(QStringLiteral("Family ↔ OneDrive"), 1);
        // Merge & Keep answers when the test lets it.
        review.mergeKeep = [this](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) {
            // Keeps a copy of done, so the answer can be given after this callback has returned.
            // It reports success when called.
            held.append([done] { done(std::nullopt); });
        };
        // Fails at once with a message, so a removal that takes this way leaves its pair in the
        // review.
        review.moveToTrash = [](const CofraPhoto &, DuplicateDone done) { done(QStringLiteral("disk full")); };
        review.notMatch = [](const PossibleDuplicatePair &, std::function<void(bool)> done) { done(true); };
        return review;
    }
};

// The picture of a panel's chip with this text (the newest when it was redrawn).
QImage chipIcon(QWidget *panel, const QString &text)
{
    // Stays a null image if no chip has the text, and a comparison with a real icon then fails.
    // Later matches overwrite earlier ones, so the newest chip wins while an old one awaits
    // deletion.
    QImage found;
    for (QWidget *chip : panel->findChildren<QWidget *>(QStringLiteral("possibleChip")))
        if (chip->property("text").toString() == text)
            found = chip->findChild<QLabel *>(QStringLiteral("possibleChipIcon"))->pixmap().toImage();
    return found;
}

// Leaves out labels hidden within root. When given a single card or panel, it shows that a text
// stands on that side and not just somewhere in the dialog.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

// The question is a separate window, so it is sought among the top-level widgets. Null after ten
// seconds means that it did not open.
QDialog *openQuestion()
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("possibleDuplicateQuestion") && widget->isVisible())
                    found = qobject_cast<QDialog *>(widget);
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// Judges a preview by its centre pixel, because the test pictures are one strong colour throughout
// while an unloaded preview is expected to be dull. The blue (58, 123, 213) has a saturation of
// about 185 and the red (201, 74, 74) about 161, both above the limit of 120; a grey has 0.
bool previewsShown(QWidget *root, int count)
{
    return QTest::qWaitFor(
        [&] {
            int ready = 0;
            for (QWidget *preview : root->findChildren<QWidget *>(QStringLiteral("possiblePreview"))) {
                const QImage grabbed = preview->grab().toImage();
                const QColor centre = grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2);
                ready += centre.saturation() > 120 ? 1 : 0;
            }
            return ready >= count;
        },
        10000);
}

} // namespace

class TestPhotoPossibleReviewDialog : public QObject {
    Q_OBJECT

private slots:
    // Applied once before the tests, since icon and chip colours are compared with those of the
    // theme.
    void initTestCase() { applyApplicationTheme(); }
    void emptyReview();
    void pairCardSelectionAndBulkProgress();
    void longListGrowsAsItScrolls();
    void pageOpensTheReviewOverItself();
};

// With no pairs the dialog still reports the scan's statistics. These are rich text with
// non-breaking spaces, so the expected strings contain the HTML entities, including the escaped
// brackets of the source name.
void TestPhotoPossibleReviewDialog::emptyReview()
{
    Fixture fixture;
    PossibleDuplicatesDialog dialog(fixture.review({}));
    QCOMPARE(dialog.size(), QSize(1150, 780));
    dialog.show();
    const QStringList texts = labelTexts(&dialog);
    QVERIFY(texts.contains(QStringLiteral("No duplicate matches were found.")));
    QVERIFY(texts.contains(QStringLiteral("Review complete")));
    const QString statistics = dialog.findChild<QLabel *>(QStringLiteral("possibleStatisticsText"))->text();
    QVERIFY(statistics.contains(QStringLiteral("Indexed:&nbsp;<b>5</b>")));
    QVERIFY(statistics.contains(QStringLiteral("Family&nbsp;&lt;Photos&gt;:&nbsp;3")));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("possibleDeleteSelected"))->isEnabled());
    QSignalSpy closed(&dialog, &PossibleDuplicatesDialog::closedWith);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    // Closing without a removal reports false.
    QCOMPARE(closed.first().first().toBool(), false);
}

// Takes two pairs through the review. The right photo of the first is selected and removed in
// bulk; a single removal on the second fails. Just one pair is therefore left at the end.
void TestPhotoPossibleReviewDialog::pairCardSelectionAndBulkProgress()
{
    Fixture fixture;
    // Each row ties a folder to a display name, which is how a card can say "Family Photos ↔
    // OneDrive Pictures" for files below those two folders.
    fixture.sources.append(SqlRow{{QStringLiteral("root_path"), fixture.home.path(QStringLiteral("Family"))},
                                  {QStringLiteral("display_name"), QStringLiteral("Family Photos")},
                                  {QStringLiteral("source_type"), QStringLiteral("local_folder")}});
    fixture.sources.append(SqlRow{{QStringLiteral("root_path"), fixture.home.path(QStringLiteral("OneDrive"))},
                                  {QStringLiteral("display_name"), QStringLiteral("OneDrive Pictures")},
                                  {QStringLiteral("source_type"), QStringLiteral("onedrive")}});
    // Same colour but 900 against 300 pixels wide: alike to look at, yet not the same file.
    const CofraPhoto left = fixture.image(QStringLiteral("Family/1998/beach.png"), QColor(0x3A, 0x7B, 0xD5), 900);
    const CofraPhoto right = fixture.image(QStringLiteral("OneDrive/Pictures/beach copy.png"), QColor(0x3A, 0x7B, 0xD5),
                                           300);
    const CofraPhoto other1 = fixture.image(QStringLiteral("Family/2003/cat.png"), QColor(0xC9, 0x4A, 0x4A));
    const CofraPhoto other2 = fixture.image(QStringLiteral("Family/2004/cat.png"), QColor(0xC9, 0x4A, 0x4A));
    PhotoCatalogMetadata record(left.filePath);
    record.people = QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")};
    // The card shows the date part alone, with dots: 1998:07:14 10:20:00 becomes 1998.07.14. This
    // evidence is also the reason given for keeping the left photo.
    record.dateTakenEvidence = QStringLiteral("1998:07:14 10:20:00");
    fixture.catalog.insert(left.filePath, record);
    const PossibleDuplicatePair pair{left, right, 97};
    // The two scores cover both wordings: 97 is shown as a percentage, 100 as "Exact-looking
    // duplicate".
    PossibleDuplicatesDialog dialog(fixture.review({pair, {other1, other2, 100}}));
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("possibleSubtitle"))->text(),
             QStringLiteral("2 matches to review"));
    PossibleDuplicatePairCard *card = dialog.cardFor(pair);
    QVERIFY(card);
    const QStringList texts = labelTexts(card);
    QVERIFY(texts.contains(QStringLiteral("97% visual similarity")));
    QVERIFY(texts.contains(QStringLiteral(
        "Recommended: keep LEFT — it retains Date Taken evidence. • Family Photos ↔ OneDrive Pictures")));
    QVERIFY(texts.contains(QStringLiteral("1998.07.14")));
    QVERIFY(texts.contains(QStringLiteral("2 people")));
    QVERIFY(labelTexts(dialog.cardFor({other1, other2, 100})).contains(QStringLiteral("Exact-looking duplicate")));

    // The recommended keep shows a thumb-up, a side selected for removal a tick in a circle.
    const qreal ratio = card->devicePixelRatioF();
    // lighter(150) makes the colour half as bright again; the chip uses this shade and not the
    // plain green.
    const QColor keepGreen = QColor::fromRgba(possible_review::kKeepGreen).lighter(150);
    QCOMPARE(chipIcon(card->left(), QStringLiteral("RECOMMENDED KEEP")),
             quenmoorIcons::pixmap(QStringLiteral("thumb_up"), keepGreen, 14, ratio).toImage());

    // Selecting RIGHT: red with "SELECTED FOR REMOVAL" on the right, green "KEEP" on the left.
    card->right()->findChild<QCheckBox *>(QStringLiteral("possibleRemoveCheck"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QLabel *>(QStringLiteral("possibleSelectedCount"))->text(),
                              QStringLiteral("1 selected"), 10000);
    QVERIFY(dialog.state().isSelected(right));
    QCOMPARE(card, dialog.cardFor(pair)); // the row keeps its widgets
    // The look is checked directly, as the state is already updated. The labels that draw it may
    // follow later, so their texts are waited for.
    QVERIFY(card->right()->look().removeEmphasis);
    QCOMPARE(card->right()->look().removeChip, QStringLiteral("SELECTED FOR REMOVAL"));
    QVERIFY(card->left()->look().keepEmphasis && !card->left()->look().removeEmphasis);
    QCOMPARE(card->left()->look().keepChip, QStringLiteral("KEEP"));
    QTRY_VERIFY_WITH_TIMEOUT(labelTexts(card->left()).contains(QStringLiteral("KEEP")), 10000);
    QVERIFY(labelTexts(card->right()).contains(QStringLiteral("SELECTED FOR REMOVAL")));
    QCOMPARE(chipIcon(card->right(), QStringLiteral("SELECTED FOR REMOVAL")),
             quenmoorIcons::pixmap(QStringLiteral("check_circle"), QuenmoorTheme::dark().colors().error, 14, ratio)
                 .toImage());
    // Two pairs with two sides each make four previews. They are awaited so that the screenshot
    // does not show empty frames.
    QVERIFY(previewsShown(&dialog, 4));
    QTest::qWait(200); // the fade of the panels
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("possible_review_pair"), 1150, 780)));

    // A failing removal of the other pair brings it back with a message.
    dialog.cardFor({other1, other2, 100})
        ->right()
        ->findChild<QPushButton *>(QStringLiteral("possibleRemoveCopy"))
        ->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QLabel *>(QStringLiteral("possibleShown"))->text(),
                              QStringLiteral("2 shown"), 10000);
    // A failed removal must not count as a change, as this flag would otherwise claim that files
    // had been moved.
    QVERIFY(!dialog.state().changed());

    // The bulk removal: asked, then shown while it runs.
    dialog.findChild<QPushButton *>(QStringLiteral("possibleDeleteSelected"))->click();
    QDialog *question = openQuestion();
    QVERIFY(question);
    question->findChild<QPushButton *>(QStringLiteral("possibleDuplicateConfirm"))->click();
    // A filled list shows that the bulk removal goes through Merge & Keep and not through
    // moveToTrash, which would fail. While the answer is held back, the running state stays put
    // and can be checked without a race.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.held.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QPushButton *>(QStringLiteral("possibleDeleteSelected"))->text(),
                              QStringLiteral("Moving…"), 10000);
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("possibleProgressRow"))->isVisibleTo(&dialog));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("possibleProgressText"))->text(),
             QStringLiteral("Moving copy 1 of 1…"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("possibleSelectRecommended"))->isEnabled());
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("possible_review_bulk_progress"), 1150, 780)));
    // Takes the waiting answer out and calls it, reporting success. The pair then leaves the list,
    // the count drops to "1 shown" and the button gets its normal text back.
    fixture.held.takeFirst()();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QLabel *>(QStringLiteral("possibleShown"))->text(),
                              QStringLiteral("1 shown"), 10000);
    QVERIFY(!dialog.cardFor(pair));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("possibleDeleteSelected"))->text(),
             QStringLiteral("Delete Selected"));
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("possible_review_bulk_done"), 1150, 780)));

    QSignalSpy closed(&dialog, &PossibleDuplicatesDialog::closedWith);
    dialog.findChild<QPushButton *>(QStringLiteral("possibleDone"))->click();
    QCOMPARE(closed.size(), 1);
    // True, because the bulk removal succeeded even though the single one failed.
    QCOMPARE(closed.first().first().toBool(), true);
}

// Building a card is left until scrolling calls for it: of 70 pairs, 30 have a card at first and
// 40 follow later. The photos are paths without files, since this test looks at cards and not at
// pictures.
void TestPhotoPossibleReviewDialog::longListGrowsAsItScrolls()
{
    Fixture fixture;
    QList<PossibleDuplicatePair> pairs;
    for (int i = 0; i < 70; ++i) {
        CofraPhoto first;
        first.filePath = fixture.home.path(QStringLiteral("a/%1.jpg").arg(i));
        first.fileName = QStringLiteral("%1.jpg").arg(i);
        // Copied from the first photo, so both share a name and differ in folder alone.
        CofraPhoto second = first;
        second.filePath = fixture.home.path(QStringLiteral("b/%1.jpg").arg(i));
        pairs.append({first, second, 90});
    }
    PossibleDuplicatesDialog dialog(fixture.review(pairs));
    dialog.show();
    const auto cards = [&dialog] { return dialog.findChildren<PossibleDuplicatePairCard *>().size(); };
    QCOMPARE(cards(), 30);
    // No card yet, as the last pair lies outside the first 30.
    QVERIFY(!dialog.cardFor(pairs.last()));
    auto *scroll = dialog.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Repeated on each poll, because added cards make the page longer and move its end. A
            // single jump would reach just the end of the cards built so far.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return dialog.cardFor(pairs.last()) != nullptr;
        }(),
        10000);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("possibleShown"))->text(), QStringLiteral("70 shown"));
}

// Opens the review the way a page does and follows it until the dialog has been deleted, with the
// answer arriving through a callback.
void TestPhotoPossibleReviewDialog::pageOpensTheReviewOverItself()
{
    Fixture fixture;
    QWidget page;
    page.show();
    PhotoDuplicateReviewWindows reviews(&page);
    // An empty value means that the callback has not run, which a plain bool could not tell apart
    // from the answer false.
    std::optional<bool> result;
    reviews.showPossibleDuplicates(fixture.review({}), [&result](bool changed) { result = changed; });
    // The dialog must already be a child of the page when the call returns, though it may become
    // visible later.
    auto *dialog = page.findChild<PossibleDuplicatesDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
    QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
    // QPointer turns null when the dialog is destroyed, so it can be tested where the raw pointer
    // would dangle.
    const QPointer<PossibleDuplicatesDialog> guard(dialog);
    dialog->findChild<QPushButton *>(QStringLiteral("possibleDone"))->click();
    // Compared without waiting: the answer has to arrive during the click, while the deletion may
    // come afterwards.
    QCOMPARE(result, std::optional<bool>(false));
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000); // closed and gone
}

QTEST_MAIN(TestPhotoPossibleReviewDialog)
#include "tst_photo_possible_review_dialog.moc"
