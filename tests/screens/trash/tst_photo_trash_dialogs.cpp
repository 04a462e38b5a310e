/*
 * Opens the trash dialog for both kinds of trash, empty and filled, checks its texts and buttons
 * and saves a picture of each. Fixture holds the home and the photo screen's state, built with a
 * fake scheduler and an inline runner. fill() puts files and move records into the chosen trash,
 * and dialog() then creates and refreshes the dialog's state, so filling has to come first.
 */
#include "screens/photos/photos_screen_state.h"
#include "screens/trash/photo_trash_dialog.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "trash/photo_trash_dialog_state.h"
#include "trash/photo_trash_moves.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// The folder is created first because QImage::save does not do so. The darker strip covers the
// lowest third, rows 200 to 299.
void writeJpeg(const QString &path, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, 200, 400, 100, colour.darker(160));
    painter.end();
    QVERIFY(image.save(path, "JPG"));
}

struct Fixture {
    // Declared before the state so that it is destroyed after it; members go in reverse order.
    TestHome home;
    std::unique_ptr<PhotosScreenState> state;
    Fixture()
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
    }
    std::shared_ptr<PhotoTrashDialogState> dialog(PhotoTrashStore::Kind kind)
    {
        auto dialog = std::make_shared<PhotoTrashDialogState>(state->trash(), kind);
        dialog->refresh();
        return dialog;
    }
    void fill(PhotoTrashStore::Kind kind)
    {
        const PhotoTrashStore trash(kind);
        const QList<QColor> colours{QColor(120, 80, 40), QColor(40, 90, 140), QColor(70, 120, 60)};
        for (int i = 0; i < colours.size(); ++i) {
            const QString path = trash.directory() + QStringLiteral("/IMG_%1.jpg").arg(2040 + i);
            writeJpeg(path, colours[i]);
            // The middle photo is recorded with an empty origin, which gives the dialog an entry
            // whose former place is unknown.
            trash.recordMove(i == 1 ? QString()
                                    : home.path(QStringLiteral("Pictures/Summer 1978/IMG_%1.jpg").arg(2040 + i)),
                             path);
        }
        // Has an image's extension but plain text inside, so the dialog also meets a file that
        // cannot be decoded.
        QFile broken(trash.directory() + QStringLiteral("/scan.tif"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
        broken.close();
        trash.recordMove(home.path(QStringLiteral("Scans/scan.tif")), broken.fileName());
    }
};

} // namespace

class TestPhotoTrashDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void dialogs_data()
    {
        QTest::addColumn<bool>("photoTrash");
        QTest::addColumn<bool>("withEntries");
        QTest::newRow("photo trash, empty") << true << false;
        QTest::newRow("photo trash") << true << true;
        QTest::newRow("duplicate trash, empty") << false << false;
        QTest::newRow("duplicate trash") << false << true;
    }
    void dialogs()
    {
        QFETCH(bool, photoTrash);
        QFETCH(bool, withEntries);
        Fixture f;
        const PhotoTrashStore::Kind kind = photoTrash ? PhotoTrashStore::Kind::Photo : PhotoTrashStore::Kind::Duplicate;
        if (withEntries)
            f.fill(kind);
        PhotoTrashDialog dialog(f.dialog(kind));
        QCOMPARE(dialog.size(), QSize(860, 680));
        const auto restore = dialog.findChild<QPushButton *>(QStringLiteral("trashRestoreSelected"));
        QCOMPARE(restore->text(), QStringLiteral("Restore Selected"));
        // With nothing selected there is nothing to restore.
        QVERIFY(!restore->isEnabled());
        if (!withEntries) {
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("trashEmpty"))->text(),
                     photoTrash ? QStringLiteral("Photo Trash is empty.")
                                : QStringLiteral("Duplicate Trash is empty."));
            QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("trashSelectAll"))->isEnabled());
        } else {
            // The change is made in the state and not by a click, and the labels follow at once,
            // without an event loop in between.
            dialog.state().toggle(dialog.state().entries().first().trashPath);
            QCOMPARE(restore->text(), QStringLiteral("Restore (1)"));
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("trashSubtitle"))->text(), QStringLiteral("1 selected"));
        }
        // Each row gets its own file name, such as photo_trash_dialog_duplicate_empty, so no
        // picture overwrites another.
        const QString name = QStringLiteral("photo_trash_dialog_%1%2")
                                 .arg(photoTrash ? u"photo" : u"duplicate", withEntries ? u"" : u"_empty");
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, name, 860, 680)));
    }
};

QTEST_MAIN(TestPhotoTrashDialogs)
#include "tst_photo_trash_dialogs.moc"
