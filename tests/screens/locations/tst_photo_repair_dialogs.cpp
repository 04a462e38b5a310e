/*
 * Covers the dialogs for recovering photo locations and for writing metadata back to files, first
 * opened from the photos page and then built directly from hand-made models. The builders at the
 * top supply fixed counts, and labelTexts reads back what a dialog shows, so most checks compare
 * visible text with those numbers. The report test runs a real batch over files that do not exist,
 * to get genuine failures.
 */
#include "screens/locations/photo_location_recovery_dialogs.h"
#include "screens/locations/photo_metadata_write_dialogs.h"
#include "screens/photos/photos_page.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Collects label texts at any depth below the widget, in the order findChildren gives, which the
// list comparisons in the tests rely on. An empty objectName takes every label; a name narrows it
// to one kind of row.
QStringList labelTexts(const QWidget &widget, const QString &objectName = {})
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>())
        if (objectName.isEmpty() || label->objectName() == objectName)
            texts.append(label->text());
    return texts;
}

PhotoLocationRecoveryPrompts::ChoiceModel recoveryModel(int undoBatches)
{
    PhotoLocationRecoveryPrompts::ChoiceModel model;
    // The second name is long enough to be cut short in the list. The matching counts differ from
    // the counts stored with the names (0 against 3, 415 against 412), so a test can tell which of
    // the two a label was filled from.
    model.names = {{QStringLiteral("benton"), QStringLiteral("Benton"), 3},
                   {QStringLiteral("rend lake"),
                    QStringLiteral("Rend Lake State Recreation Area, Franklin County, "
                                   "Illinois, United States of America"),
                    412}};
    model.undoBatches = undoBatches;
    model.matchingCount = [](const QString &key) { return key == u"benton" ? 0 : 415; };
    return model;
}

photo_write_back::PreviewCounts counts(int eligible)
{
    // The number of eligible photos is the length of the plan list, not a figure of its own: 3
    // gives plans for /p/0.jpg to /p/2.jpg. The other counts are fixed and all different, so a
    // value in the wrong row shows.
    photo_write_back::PreviewCounts counts;
    counts.photosInLibrary = 1280;
    counts.withMetadata = 412;
    counts.supported = 398;
    for (int i = 0; i < eligible; ++i)
        counts.eligible.append(
            PhotoMetadataWritePlan{photoAt(QStringLiteral("/p/%1.jpg").arg(i)), {}, {"x"}, {}, {}, {}});
    counts.description = 120;
    counts.tags = 233;
    counts.people = 301;
    counts.location = 87;
    return counts;
}

} // namespace

class TestPhotoRepairDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void thePageOpensBothFromItsMenuAndDashboard()
    {
        TestHome home;
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosPage page(services);
        page.resize(1280, 800);
        page.show();
        // Each modal dialog is looked at and closed as soon as it is up.
        QStringList seen;
        // Has to be called before the dialog is opened. Opening a modal dialog blocks the test
        // until it closes, so the zero timer is what gets in: it fires inside the dialog's own
        // event loop, notes what is up and rejects it. Without it the test would hang.
        auto closeNext = [&seen] {
            QTimer::singleShot(0, [&seen] {
                QWidget *dialog = QApplication::activeModalWidget();
                QVERIFY(dialog);
                seen.append(dialog->objectName());
                if (auto *write = dialog->findChild<QPushButton *>(QStringLiteral("metadataWritePreviewWrite")))
                    seen.append(write->text() + (write->isEnabled() ? "" : " (disabled)"));
                static_cast<QDialog *>(dialog)->reject();
            });
        };

        QAction *recover = nullptr;
        // The action is found by its data, so the wording of the menu entry does not matter here.
        for (QAction *action : page.toolsMenu()->actions())
            if (action->data().toString() == u"recover_locations")
                recover = action;
        QVERIFY(recover);
        closeNext();
        recover->trigger();
        QCOMPARE(seen, QStringList{"locationRecoveryDialog"});

        page.gallery().pressWorkspaceButton(QStringLiteral("dashboard"));
        auto *preview = page.findChild<QPushButton *>(QStringLiteral("photosMetadataPreview"));
        QVERIFY(preview);
        closeNext();
        preview->click();
        // The list still holds the first dialog's entry. The second dialog adds two, because it
        // has a write button, which is disabled as no photo was added to this library.
        QCOMPARE(seen, (QStringList{"locationRecoveryDialog", "metadataWritePreview", "Nothing to Write (disabled)"}));
    }

    void recoveryChoiceFollowsTheChosenName()
    {
        PhotoLocationRecoveryChoiceDialog dialog(recoveryModel(1));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Build 235 — Location recovery"));
        QCOMPARE(dialog.width(), 520);
        QCOMPARE(dialog.names()->itemText(0), QStringLiteral("Benton (3 photos)"));
        QVERIFY(dialog.names()->itemText(1).endsWith(QStringLiteral("…")));
        QCOMPARE(dialog.sizes()->count(), 5);
        QCOMPARE(dialog.sizes()->itemText(4), QStringLiteral("Next 10000 photos"));
        QVERIFY(labelTexts(dialog).contains(QStringLiteral("1 recovery batches available to undo.")));
        QVERIFY(dialog.undoButton()->isEnabled());
        // Benton matches nothing any more: no preview.
        QCOMPARE(dialog.matchingLabel()->text(), QStringLiteral("0 matching photos (including confirmed)."));
        QVERIFY(!dialog.previewButton()->isEnabled());
        dialog.names()->setCurrentIndex(1);
        QCOMPARE(dialog.matchingLabel()->text(), QStringLiteral("415 matching photos (including confirmed)."));
        QVERIFY(dialog.previewButton()->isEnabled());
        // Index 2 is the size that comes back as batchSize 1000 below, once the preview button has
        // settled the choice.
        dialog.sizes()->setCurrentIndex(2);
        saveScreenshot(&dialog, QStringLiteral("location_recovery_dialog"), 520, 420);
        dialog.previewButton()->click();
        const PhotoLocationRecoveryPrompts::Choice choice = dialog.choice();
        QCOMPARE(choice.action, PhotoLocationRecoveryPrompts::Action::Preview);
        QCOMPARE(choice.key, QStringLiteral("rend lake"));
        QCOMPARE(choice.batchSize, 1000);

        // A model with no names and no batches to undo: the dialog still opens, but it can only be
        // cancelled.
        PhotoLocationRecoveryChoiceDialog empty(PhotoLocationRecoveryPrompts::ChoiceModel{});
        QVERIFY(labelTexts(empty).contains(QStringLiteral("No assigned place names found in this photo library.")));
        QVERIFY(!empty.previewButton()->isEnabled());
        QVERIFY(!empty.undoButton()->isEnabled());
        empty.reject();
        QCOMPARE(empty.choice().action, PhotoLocationRecoveryPrompts::Action::Cancel);
    }

    void previewButtonSaysWhatItWrites_data()
    {
        QTest::addColumn<int>("eligible");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("photos") << 3 << "Write 3 Photos" << true;
        QTest::newRow("nothing") << 0 << "Nothing to Write" << false;
    }
    void previewButtonSaysWhatItWrites()
    {
        QFETCH(int, eligible);
        PhotoMetadataWritePreviewDialog dialog(counts(eligible));
        QCOMPARE(dialog.size(), QSize(760, 660));
        QTEST(dialog.writeButton()->text(), "text");
        QTEST(dialog.writeButton()->isEnabled(), "enabled");
        const QStringList values = labelTexts(dialog, QStringLiteral("metadataRowValue"));
        // The fourth value is the length of the eligible list and changes with the row; the other
        // seven repeat the fixed numbers from counts().
        QCOMPARE(values, (QStringList{"1280", "412", "398", QString::number(eligible), "120 photos", "233 photos",
                                      "301 photos", "87 photos"}));
        // Both rows would save under the same name, and the empty one runs last, so it would
        // replace the fuller picture.
        if (eligible > 0)
            saveScreenshot(&dialog, QStringLiteral("metadata_write_preview"), 760, 660);
    }

    void progressCannotBeClosedUntilTheBatchEnds()
    {
        QWidget page;
        page.resize(800, 600);
        page.show();
        auto *dialog = new PhotoMetadataWriteProgressDialog(&page);
        // 12 of 40 are processed, made up of 10 verified, 1 failed and 1 skipped. The bar counts
        // in thousandths, so 12 / 40 = 0.3 reads as 300 below.
        dialog->setProgress({40, 12, 10, 1, 1, QStringLiteral("1962 Christmas at Grandma's House - scan 04.jpg")});
        dialog->open();
        QVERIFY(dialog->isVisible());
        QVERIFY(labelTexts(*dialog).contains(QStringLiteral("12 of 40 processed")));
        QVERIFY(labelTexts(*dialog).contains(QStringLiteral("10 verified • 1 failed • 1 skipped")));
        QCOMPARE(dialog->findChild<QProgressBar *>()->value(), 300);
        saveScreenshot(dialog, QStringLiteral("metadata_write_progress"), 560, 240);
        // The screenshot moved the dialog to another parent and back, and Qt hides a widget whose
        // parent changes, so it is opened again before the attempts to close it.
        dialog->open();
        dialog->close();
        dialog->reject();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        // Close, reject and Escape were all refused above; finish() is what lets the dialog go.
        dialog->finish();
        QVERIFY(!dialog->isVisible());
        delete dialog;
    }

    void reportShowsTheFirstTwentyLines()
    {
        TestHome home;
        QList<PhotoMetadataWritePlan> plans;
        for (int i = 0; i < 23; ++i) // files that are gone by the time the batch reaches them
            plans.append(PhotoMetadataWritePlan{photoAt(home.path(QStringLiteral("gone %1.jpg").arg(i + 1))),
                                                {},
                                                {QStringLiteral("Beach")},
                                                {},
                                                {},
                                                {}});
        const photo_write_back::BatchResult result = photo_write_back::runBatch(plans);
        QCOMPARE(result.progress.skipped, 23);
        // Skipped files are listed among the failures too, and the report's lines are made from
        // that list.
        QCOMPARE(result.failures.size(), 23);

        PhotoMetadataWriteReportDialog dialog(result);
        QCOMPARE(dialog.width(), 650);
        QCOMPARE(labelTexts(dialog, QStringLiteral("metadataWriteReportTitle")),
                 QStringList{"Batch metadata write finished"});
        const QStringList lines = labelTexts(dialog, QStringLiteral("metadataWriteReportLine"));
        // The report stops at 20 lines, so of 23 failures "gone 20.jpg" is the last one named and
        // 23 - 20 = 3 are left for the closing line.
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.first(), QStringLiteral("gone 1.jpg\nOriginal file was not found."));
        QCOMPARE(lines.last(), QStringLiteral("gone 20.jpg\nOriginal file was not found."));
        QCOMPARE(labelTexts(dialog, QStringLiteral("metadataWriteReportMore")),
                 QStringList{"3 additional items also need review."});
        QCOMPARE(labelTexts(dialog, QStringLiteral("metadataRowValue")), (QStringList{"0", "0", "23"}));
        saveScreenshot(&dialog, QStringLiteral("metadata_write_report"), 650, 560);

        photo_write_back::BatchResult clean;
        // Both photos of the batch were verified and nothing failed or was skipped, which changes
        // the title and leaves no lines.
        clean.progress = {2, 2, 2, 0, 0, {}};
        PhotoMetadataWriteReportDialog verified(clean);
        QCOMPARE(labelTexts(verified, QStringLiteral("metadataWriteReportTitle")),
                 QStringList{"Batch metadata write verified"});
        QVERIFY(labelTexts(verified, QStringLiteral("metadataWriteReportLine")).isEmpty());
        // Exactly 20 failures fit in the list, so there is no closing line at the limit.
        QVERIFY(!photo_write_back::additionalItemsText(20));
    }
};

QTEST_MAIN(TestPhotoRepairDialogs)
#include "tst_photo_repair_dialogs.moc"
