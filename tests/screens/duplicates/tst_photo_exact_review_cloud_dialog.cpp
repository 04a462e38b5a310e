/*
 * Drives the exact-duplicates dialog through its cloud comparison, with a fake Google Drive in
 * place of the real service. A Fixture writes solid-colour PNGs and wraps them in an
 * ExactDuplicateReview whose callbacks report back to the fixture. One test follows a successful
 * match, a keeper choice and then a failed comparison; the other stops while the sign-in is still
 * pending. The comparison runs in the background and the dialog redraws its page later, so the
 * tests poll for widgets instead of reading them straight after a click.
 */
#include "core/async.h"
#include "platform/url_launching.h"
#include "screens/common/elided_text.h"
#include "screens/duplicates/photo_exact_review_dialog.h"
#include "support/fake_google_drive.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The review holds a pointer to catalog and a callback that captures this, so the fixture must
// stay at one address and outlive the dialog. Both tests declare it before the dialog for that
// reason.
struct Fixture {
    TestHome home;
    FakeGoogleDrive drive;
    PhotoCatalogByPath catalog;
    // Filled by image() and handed out by the indexed-photos loader, so a picture made through
    // image() counts as indexed without a further step.
    QList<CofraPhoto> indexed;
    QStringList trashed;

    // Two calls with the same colour give pictures with equal pixels, which is how the tests make
    // exact copies under different folders.
    CofraPhoto image(const QString &relative, QColor colour)
    {
        const QString path = home.path(relative);
        // QImage::save() does not create folders, so the parent has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(path, "PNG");
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = QFileInfo(path).fileName();
        photo.extension = QStringLiteral(".png");
        // Read after the save, so that the recorded size is that of the file on disk.
        photo.fileSize = QFileInfo(path).size();
        indexed.append(photo);
        return photo;
    }
    ExactDuplicateReview review(const QList<QList<CofraPhoto>> &groups)
    {
        ExactDuplicateReview review;
        review.groups = groups;
        review.catalogByPath = &catalog;
        // Really deletes the file and answers at once. The nullopt stands for "no error"; a text
        // would be taken as the reason for a failure.
        review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
            trashed.append(photo.filePath);
            QFile::remove(photo.filePath);
            done(std::nullopt);
        };
        // Answers with an error text and leaves both files alone, so a cleanup that went through
        // this callback would not succeed here.
        review.mergeKeep = [](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) {
            done(QStringLiteral("not here"));
        };
        return review;
    }
};

// The shown widget of that name (a repaint leaves hidden ones behind until they go).
template <typename T>
T *shown(QWidget *root, const QString &name)
{
    for (T *child : root->findChildren<T *>(name))
        if (child->isVisibleTo(root))
            return child;
    // Null means "not there yet" to the polling lambdas. Code that dereferences the result
    // directly must first have waited for the widget.
    return nullptr;
}

// Equal texts are kept, one entry per visible button, so a comparison with the result checks the
// number of buttons as well as their wording.
QStringList buttonTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QPushButton *button : root->findChildren<QPushButton *>(name))
        if (button->isVisibleTo(root))
            texts << button->text();
    return texts;
}

// A label counts once its pixmap has arrived: the condition is a bool added as 0 or 1. Callers
// poll, because a thumbnail that is still loading adds 0.
int pictures(QWidget *root, QSize size)
{
    int count = 0;
    for (QLabel *label : root->findChildren<QLabel *>())
        count += label->isVisibleTo(root) && label->size() == size && !label->pixmap().isNull();
    return count;
}

// Stands in for the browser: the address is recorded and reported as opened, so a test can count
// the launches.
class FakeLauncher final : public UrlLaunching {
public:
    QList<QUrl> launched;
    bool launchUrl(const QUrl &url) override
    {
        launched.append(url);
        return true;
    }
    bool openFile(const QString &) override { return false; }
};

// Looks at the rendered pixels, so it proves the colour on screen and not just a style setting.
// One strong pixel is enough, since the soft edges of letters blend with the background. For
// example (220, 60, 60) counts, while white (255, 255, 255) fails on its green value.
bool hasRedText(QWidget *label)
{
    const QImage picture = label->grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 120 && c.blue() < 120)
                return true;
        }
    return false;
}

} // namespace

class TestPhotoExactReviewCloudDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the dialogs and their screenshots get the
    // application's theme.
    void initTestCase() { applyApplicationTheme(); }
    void driveMatchView();
    void signInLine();
};

// Three local copies of one picture and a similar Drive file make the cloud page; the two cats
// stay a plain local group. The position reads "1 of 2 groups" before the comparison (two local
// groups) and after it (the Drive page plus the cats).
void TestPhotoExactReviewCloudDialog::driveMatchView()
{
    Fixture f;
    const QColor sky(0x3A, 0x7B, 0xD5);
    const CofraPhoto local = f.image(QStringLiteral("Photos/1998/beach.png"), sky);
    const CofraPhoto synced = f.image(QStringLiteral("Users/u/OneDrive/Pictures/beach.png"), sky);
    const CofraPhoto imported = f.image(QStringLiteral("Google Drive Imports/beach.png"), sky);
    const CofraPhoto cat1 = f.image(QStringLiteral("Photos/a/cat.png"), QColor(0xC9, 0xA2, 0x4A));
    const CofraPhoto cat2 = f.image(QStringLiteral("Photos/b/cat.png"), QColor(0xC9, 0xA2, 0x4A));
    f.drive.addPhotoLike(QStringLiteral("d1"), QStringLiteral("beach.png"),
                         QString::fromLatin1(FakeGoogleDrive::kRootId), local.filePath);
    // Just one of the three copies gets a catalog record, so they differ in metadata though their
    // pixels are equal.
    PhotoCatalogMetadata record(local.filePath);
    record.people = QStringList{QStringLiteral("Ann")};
    f.catalog.insert(local.filePath, record);

    ExactDuplicatesDialog dialog(f.review({{local, synced, imported}, {cat1, cat2}}));
    // Set before the rescan is clicked, since the comparison takes its local photos from this
    // loader. It returns the list as it stands when called, here five pictures.
    dialog.state().setIndexedPhotosLoader([&f] { return f.indexed; });
    dialog.show();
    auto *rescan = dialog.findChild<QPushButton *>(QStringLiteral("exactRescanCloud"));
    QVERIFY(rescan->isEnabled());
    auto *position = dialog.findChild<QLabel *>(QStringLiteral("exactPosition"));
    QCOMPARE(position->text(), QStringLiteral("1 of 2 groups"));
    rescan->click();
    QVERIFY(QTest::qWaitFor([&] { return shown<QLabel>(&dialog, QStringLiteral("exactCloudHeader")); }, 20000));
    // The button is disabled while a comparison runs, as signInLine() checks, so being enabled
    // again shows that this one has ended.
    QVERIFY(rescan->isEnabled());
    // The Drive page comes first and the group it covers is not shown again on its own.
    QCOMPARE(position->text(), QStringLiteral("1 of 2 groups"));
    QCOMPARE(shown<QLabel>(&dialog, QStringLiteral("exactCloudHeader"))->text(),
             QStringLiteral("4 copies • Exact match"));
    // Three buttons for four copies: the local files can be chosen as keeper here, the Drive file
    // has no such button.
    QCOMPARE(buttonTexts(&dialog, QStringLiteral("exactCloudKeep")),
             QStringList(3, QStringLiteral("Keep This Instead")));
    // Looked up anew on each call, because a redraw replaces the page's widgets and a stored
    // pointer could refer to a hidden or deleted button.
    auto cleanup = [&] { return shown<QPushButton>(&dialog, QStringLiteral("exactCloudCleanup")); };
    // A recommendation alone does not unlock the cleanup; the button becomes enabled after the
    // explicit choice below.
    QVERIFY(!cleanup()->isEnabled());
    QCOMPARE(shown<ElidedLabel>(&dialog, QStringLiteral("exactCloudKeeperLine"))->text(),
             QStringLiteral("Recommendation: beach.png • review before choosing"));

    shown<QPushButton>(&dialog, QStringLiteral("exactCloudKeep"))->click();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return buttonTexts(&dialog, QStringLiteral("exactCloudKeep"))
                .contains(QStringLiteral("KEEP • Your choice"));
        },
        10000));
    QVERIFY(cleanup()->isEnabled());
    // Gathered after the redraw that followed the keeper choice, and filtered by visibility, so
    // that boxes left over from the earlier page do not raise the count above 3.
    QList<QCheckBox *> boxes;
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>(QStringLiteral("exactCloudRemove")))
        if (box->isVisibleTo(&dialog))
            boxes << box;
    QCOMPARE(boxes.size(), 3);
    boxes.at(1)->click();
    QVERIFY(QTest::qWaitFor(
        [&] { return dialog.findChild<QLabel *>(QStringLiteral("exactSelectedCount"))->text() == "1 selected"; },
        10000));
    // Four pictures: three copies and the Drive file's row.
    QVERIFY(QTest::qWaitFor([&] { return pictures(&dialog, QSize(116, 112)) == 4; }, 10000));
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_drive_match"), 980, 720)));
    // Moves the scroll areas to their end so that the second screenshot shows the part of the page
    // below the first one.
    for (QScrollArea *area : dialog.findChildren<QScrollArea *>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_drive_match_end"), 980, 720)));

    // A failed comparison is shown in red and leaves the page in place.
    PreferencesStore::instance().setString(QString::fromLatin1(GoogleDriveClient::kClientIdKey), QString());
    rescan->click();
    // This label exists while hidden, so it can be fetched before the error arrives and then
    // watched for visibility.
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("exactCloudError"));
    QVERIFY(QTest::qWaitFor([&] { return error->isVisibleTo(&dialog); }, 20000));
    QVERIFY(error->text().contains(QLatin1String("GOOGLE_PHOTOS_CLIENT_ID")));
    QVERIFY(hasRedText(error));
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("exactCloudProgress"))->isVisibleTo(&dialog));
    QVERIFY(shown<QLabel>(&dialog, QStringLiteral("exactCloudHeader")));
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_drive_error"), 980, 720)));
}

void TestPhotoExactReviewCloudDialog::signInLine()
{
    Fixture f;
    // Both the stored refresh token and the client's session must go. The session is reached
    // through a static call and is not tied to this fixture, so it could outlast the previous test
    // and make a sign-in needless.
    f.drive.secureStorage->remove(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey));
    GoogleDriveClient::forgetSessionForTesting();
    {
        // The inner block destroys the dialog before waitForIdle() is reached. The test does not
        // complete the sign-in, so the work waiting for it ends with the dialog.
        ExactDuplicatesDialog dialog(f.review({}));
        dialog.state().setIndexedPhotosLoader([&f] { return f.indexed; });
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("exactRescanCloud"))->click();
        auto *signIn = dialog.findChild<QLabel *>(QStringLiteral("exactGoogleSignIn"));
        QVERIFY(QTest::qWaitFor([&] { return signIn->isVisibleTo(&dialog); }, 20000));
        // The prefix stops at the colon because a port number follows, which the test does not
        // know beforehand.
        QVERIFY(signIn->text().startsWith(QLatin1String("Google sign-in: open <a href=\"http://127.0.0.1:")));
        QVERIFY(signIn->text().contains(QLatin1String(">the Google sign-in page</a> in your browser")));
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("exactRescanCloud"))->isEnabled());
        // With no local groups there is no page to keep on show, so the empty-state label carries
        // the progress message.
        QVERIFY(QTest::qWaitFor([&] { return shown<QLabel>(&dialog, QStringLiteral("exactEmpty")); }, 10000));
        QCOMPARE(shown<QLabel>(&dialog, QStringLiteral("exactEmpty"))->text(),
                 QStringLiteral("Scanning cloud matches…"));
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("exactCloudProgress"))->isVisibleTo(&dialog));
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_drive_sign_in"), 980, 720)));
        // The link opens the sign-in page in the browser.
        auto launcher = std::make_shared<FakeLauncher>();
        // Registered before the first linkActivated, because the effect of that signal is read
        // from this launcher's list.
        NativePluginRegistry::instance().add(launcher);
        // Emitting the signal replaces a mouse click on the link. Splitting at the double quotes
        // makes the address part 1: in open "x?a=1" here, part 0 is the word open and part 1 is
        // x?a=1. The label holds HTML, so escaped ampersands are turned back, as QLabel does for a
        // real click.
        emit signIn->linkActivated(
            signIn->text().section(QLatin1Char('"'), 1, 1).replace(QLatin1String("&amp;"), QLatin1String("&")));
        QCOMPARE(launcher->launched.size(), 1);
        QVERIFY(
            launcher->launched.first().toString(QUrl::FullyEncoded).contains(QLatin1String("/authorize?client_id=")));
        // A link with the file scheme must not reach the launcher, so the count stays at 1.
        emit signIn->linkActivated(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(launcher->launched.size(), 1);
    }
    // Closing the dialog ends the wait for the sign-in.
    async::waitForIdle();
}

// The Q_OBJECT class is declared in this .cpp, so its generated meta-object code is included
// below, after the class definition.
QTEST_MAIN(TestPhotoExactReviewCloudDialog)
#include "tst_photo_exact_review_cloud_dialog.moc"
