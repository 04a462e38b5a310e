/*
 * Exercises the widgets that change one photo's data: tag chips, location, image edits, people and
 * era estimate. Pure helpers such as ChipEditor::matches and LocationEditDialog::options are
 * checked on plain values, and the widgets are then driven through real key presses and clicks.
 * Callbacks passed in by the tests record what a widget reports, so a check compares both the
 * widget and the recorded calls. Work that ends after the triggering call returns, such as saving
 * or era scoring, is waited for with settle() or a timed retry before its outcome is read. Several
 * tests also save a screenshot and check that its file exists.
 */
#include "screens/common/page_style.h"
#include "screens/photo_detail/chip_editor.h"
#include "screens/photo_detail/era_estimate_dialog.h"
#include "screens/photo_detail/face_scan_card.h"
#include "screens/photo_detail/location_edit_dialog.h"
#include "screens/photo_detail/people_identity_card.h"
#include "screens/photo_detail/people_summary_card.h"
#include "screens/photo_detail/photo_editor_dialog.h"
#include "screens/photo_detail/photo_editor_model.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using photo_detail::EraEstimateDialog;
using photo_detail::EraEstimateSteps;
using photo_detail::LocationEditDialog;
using photo_detail::PhotoEditorDialog;
using Preset = PhotoEditorModel::CropPreset;

namespace {

// Finds a button by its exact visible text, shortcut marks included, and returns null when none
// matches. Callers that use the result directly rely on the button being there, so a changed
// caption ends the test at that spot.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Writes a real, decodable image and returns its path, so a call can stand where a path is needed.
// The size defaults to 320 by 200; the save test compares its output with that width.
QString writePhoto(const QString &path, int w = 320, int h = 200)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The colour shifts along both axes, so a crop or rotation changes the picture visibly. At 320
    // pixels wide, red runs from 60 at the left to 209 at the right (60 + 319 * 150 / 320 in
    // integers).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(60 + x * 150 / w, 90 + y * 120 / h, 140));
    // QImage::save does not create folders, so the parent folder has to exist first.
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return path;
}

// Builds the steps that the era dialog calls, with fixed scores in place of a real image
// comparison. The scores follow the order of the decade prompts: {0.300, 0.290} gives the first
// decade 0.300, the second 0.290 and the later ones 0.1.
EraEstimateSteps eraSteps(QList<double> scores, bool indexed = true)
{
    // Two lambdas need the same flag: indexPhoto sets it and similarityForPhoto reads it. It is
    // held through a shared pointer because it must outlive this function and stay one value
    // however often the steps are copied.
    auto isIndexed = std::make_shared<bool>(indexed);
    EraEstimateSteps steps;
    steps.similarityForPhoto = [scores, isIndexed](const QString &, const QString &prompt) -> std::optional<double> {
        // No value, as opposed to a low score, is how the dialog learns that the photo has not
        // been indexed.
        if (!*isIndexed)
            return std::nullopt;
        // The prompt text is the only key the dialog passes, so its position in the list is looked
        // up to find the score. A prompt outside the list gets 0.0, below the 0.1 of decades
        // without a given score.
        const auto &prompts = photo_era::decadePrompts();
        for (int i = 0; i < prompts.size(); ++i)
            if (prompts[i].prompt == prompt)
                return i < scores.size() ? scores[i] : 0.1;
        return 0.0;
    };
    steps.indexPhoto = [isIndexed](const QString &) { *isIndexed = true; };
    steps.dispose = [] {};
    return steps;
}

} // namespace

class TestPhotoEditingDialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test function, so the widgets are built with the
    // application's theme already in place.
    void initTestCase() { applyApplicationTheme(); }

    // Qt Test calls this first and then runs the function of the same name without "_data" once
    // for each row.
    void chipEditorOffersAtMostSixNewMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QStringList>("offered");
        const QStringList fam{"Family", "Family Reunion", "Famous Places", "Garden"};
        // Lower-case "fam" finds the capitalised entries, and they keep the order of the
        // suggestion list.
        QTest::newRow("fam") << "fam" << QStringList{} << fam
                             << QStringList{"Family", "Family Reunion", "Famous Places"};
        // The typed text is trimmed and compared without regard to case. "Family" matches too but
        // is already a value, so it is left out.
        QTest::newRow("existing tag left out")
            << " FAM " << QStringList{"Family"} << fam << QStringList{"Family Reunion", "Famous Places"};
        // Text that is blank after trimming offers nothing, rather than the whole list.
        QTest::newRow("blank") << "  " << QStringList{} << fam << QStringList{};
        // Existing values are dropped before the limit is applied. Without "a2" seven matches
        // remain, and the first six run up to "a7"; cutting to six first would leave only five.
        QTest::newRow("first six") << "a" << QStringList{"a2"}
                                   << QStringList{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}
                                   << QStringList{"a1", "a3", "a4", "a5", "a6", "a7"};
    }
    void chipEditorOffersAtMostSixNewMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, values);
        QFETCH(QStringList, suggestions);
        QFETCH(QStringList, offered);
        QCOMPARE(ChipEditor::matches(typed, values, suggestions), offered);
    }

    // The editor reports what the user did, and the owner decides what the list becomes. The two
    // callbacks here play that owner: they change tags and hand the new list back through
    // setValues.
    void chipEditorAddsByEnterButtonOrSuggestion()
    {
        ChipEditor editor;
        QStringList tags{QStringLiteral("Family")};
        QStringList added;
        editor.setValues(tags);
        editor.setSuggestions({QStringLiteral("Family"), QStringLiteral("Famous Places")});
        // The text arrives exactly as typed, so trimming, skipping blanks and refusing duplicates
        // are the callback's job.
        editor.setOnAdd([&](const QString &text) {
            added.append(text);
            if (!text.trimmed().isEmpty() && !tags.contains(text.trimmed()))
                tags.append(text.trimmed());
            editor.setValues(tags);
        });
        editor.setOnRemove([&](const QString &text) {
            tags.removeOne(text);
            editor.setValues(tags);
        });
        editor.show();

        // Enter in an empty field still reports an empty string. The callback records it but adds
        // no tag.
        QTest::keyClick(editor.field(), Qt::Key_Return);
        QCOMPARE(added, QStringList{QString()});

        // "Family" matches as well but is already a tag, which leaves one suggestion.
        QTest::keyClicks(editor.field(), QStringLiteral("fam"));
        QCOMPARE(editor.currentMatches(), QStringList{QStringLiteral("Famous Places")});
        QPushButton *chip = buttonWithText(&editor, QStringLiteral("Famous Places"));
        QVERIFY(chip);
        chip->click();
        QCOMPARE(added.last(), QStringLiteral("Famous Places"));
        // Taking a suggestion also empties the field, and with it the offered matches.
        QVERIFY(editor.field()->text().isEmpty());
        QVERIFY(editor.currentMatches().isEmpty());

        // The add button passes the surrounding spaces on. The callback trims them, and its
        // duplicate check is case-sensitive, so "family" is accepted beside "Family".
        QTest::keyClicks(editor.field(), QStringLiteral(" family "));
        editor.findChild<QToolButton *>(QStringLiteral("chipEditorAdd"))->click();
        QCOMPARE(added.last(), QStringLiteral(" family "));
        QCOMPARE(tags, (QStringList{"Family", "Famous Places", "family"}));

        // The first remove button belongs to the first value, "Family"; the lower-case "family"
        // has to survive.
        editor.findChildren<QToolButton *>(QStringLiteral("chipRemove")).first()->click();
        QCOMPARE(tags, (QStringList{"Famous Places", "family"}));
    }

    void locationDialogOffersEveryContainingPlace()
    {
        TestHome home;
        const QStringList known{"Rome, Lazio", "New York, New York", "Romsey", "Oslo"};
        // Empty text returns the whole list in its given order, while other text is trimmed and
        // matched without regard to case. " ROM" therefore finds "Rome, Lazio" and "Romsey".
        QCOMPARE(LocationEditDialog::options(QString(), known), known);
        QCOMPARE(LocationEditDialog::options(QStringLiteral(" ROM"), known), (QStringList{"Rome, Lazio", "Romsey"}));

        QStringList followed;
        LocationEditDialog dialog(QStringLiteral("/p/Garden.jpg"), QStringLiteral("Oslo"), known,
                                  [&](const QString &text) { followed.append(text); });
        QCOMPARE(dialog.field()->objectName(), QStringLiteral("dialog-location-/p/Garden.jpg"));
        // The starting text already filters the list, so only "Oslo" shows until the field is
        // cleared.
        QCOMPARE(dialog.shownOptions(), QStringList{QStringLiteral("Oslo")});
        dialog.field()->clear();
        QCOMPARE(dialog.shownOptions(), known);
        QTest::keyClicks(dialog.field(), QStringLiteral("new"));
        QCOMPARE(dialog.shownOptions(), QStringList{QStringLiteral("New York, New York")});
        // The callback runs once per change of the text: once for clear() and once for each of the
        // three keys. The starting "Oslo" is not reported.
        QCOMPARE(followed, (QStringList{"", "n", "ne", "new"}));
        const QString shot = saveScreenshot(&dialog, QStringLiteral("photo_detail_location_dialog"), 640, 420);
        QVERIFY(QFileInfo::exists(shot));
    }

    // Works on the model alone, without a dialog: turns are counted, and a freeform crop and a
    // preset ratio exclude each other.
    void editorSettingsFollowTheControls()
    {
        PhotoEditorModel model;
        QVERIFY(!model.hasEdits());
        for (int i = 0; i < 4; ++i)
            model.rotateRight();
        QVERIFY(model.hasEdits()); // the count is not reduced
        QCOMPARE(model.settings().quarterTurns, 4);
        model.reset();

        model.toggleFreeformCrop();
        QVERIFY(model.freeformCropActive());
        // Points are fractions of the shown size: {50, 40} in {100, 80} is (0.5, 0.5). The second
        // point, {10, 120}, gives 0.1 across and 1.5 down, which is clamped to 1.0.
        model.startDrag(PhotoEditorModel::normalizedPoint({50, 40}, {100, 80}));
        model.updateDrag(PhotoEditorModel::normalizedPoint({10, 120}, {100, 80}));
        model.endDrag();
        // The drag went left of its start, so the smaller x, 0.1, becomes the left edge. A
        // rectangle must come out ordered whichever way it is drawn.
        QCOMPARE(model.freeformCrop()->left, 0.1);
        QCOMPARE(model.freeformCrop()->bottom, 1.0);
        model.toggleFreeformCrop(); // off keeps the rectangle
        QVERIFY(model.freeformCrop() && !model.freeformDragStart());
        // A preset drops the freeform rectangle and leaves freeform mode, so that only one crop is
        // in force. Turning freeform on again resets the preset to original for the same reason.
        model.choosePreset(Preset::square);
        QVERIFY(!model.freeformCrop() && !model.freeformCropActive());
        QCOMPARE(*model.settings().cropRatio, 1.0);
        model.toggleFreeformCrop();
        QCOMPARE(model.cropPreset(), Preset::original);

        // A click without movement leaves an empty rectangle: an edit that crops nothing.
        model.reset();
        model.toggleFreeformCrop();
        model.startDrag({0.4, 0.4});
        model.endDrag();
        QVERIFY(model.hasEdits());

        // The decision goes by the file extension, ignoring case, and the paths need not exist.
        QVERIFY(PhotoEditorModel::replaceable(QStringLiteral("/p/a.JPG")));
        QVERIFY(PhotoEditorModel::replaceable(QStringLiteral("/p/a.Png")));
        QVERIFY(!PhotoEditorModel::replaceable(QStringLiteral("/p/a.tif")));
        QVERIFY(!PhotoEditorModel::replaceable(QStringLiteral("/p/a.heic")));
    }

    void editorSavesACopyAndKeepsItsSettingsOnFailure()
    {
        TestHome home;
        const QString photo = writePhoto(home.path(QStringLiteral("photos/Garden.jpg")));
        QStringList messages;
        PhotoEditorDialog dialog(photo, [&](const QString &text) { messages.append(text); });
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("photoEditorSave"));
        // Nothing has been edited yet, so there is nothing to save.
        QVERIFY(!save->isEnabled());

        // The slider works in whole steps while the model holds degrees; step 15 corresponds to
        // -2.5.
        dialog.findChild<QSlider *>(QStringLiteral("Straighten"))->setValue(15); // -2.5
        QCOMPARE(dialog.model().straightenDegrees(), -2.5);
        buttonWithText(&dialog, QStringLiteral("Freeform Crop"))->click();
        // The drag goes straight to the model instead of through mouse events, so refresh() is
        // called to bring the dialog's controls in line with it.
        dialog.model().startDrag({0.15, 0.2});
        dialog.model().updateDrag({0.8, 0.85});
        dialog.refresh();
        QVERIFY(save->isEnabled());
        QVERIFY(buttonWithText(&dialog, QStringLiteral("Freeform Crop Active — Drag on Photo")));
        QVERIFY(dialog.findChildren<QLabel *>().size() > 0);
        bool sawDegrees = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            sawDegrees = sawDegrees || label->text() == QStringLiteral("-2.5°");
        QVERIFY(sawDegrees);
        const QString shot = saveScreenshot(&dialog, QStringLiteral("photo_detail_image_editor"), 1180, 820);
        QVERIFY(QFileInfo::exists(shot));

        // A photo that turned unreadable makes the save fail; the dialog stays with its
        // settings.
        bool askedReplaceable = false;
        // Answers the save question in place of the user and records whether the dialog considers
        // the file replaceable, which it does for a .jpg.
        dialog.setSaveChoiceForTesting([&](bool replaceable) -> std::optional<bool> {
            askedReplaceable = replaceable;
            return true;
        });
        // The bytes are read before the file is overwritten, so the second save can work on the
        // same photo.
        const QByteArray original = [&] {
            QFile file(photo);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        {
            // The inner block closes the file before the save starts, so the new content is on
            // disk when it is read.
            QFile file(photo);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image");
        }
        // The click only starts the save, which finishes once settle() lets it. The busy state
        // must therefore be checked before settle().
        save->click();
        QVERIFY(dialog.saving());
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Saving…"));
        dialog.reject(); // cannot close while saving
        settle();
        QVERIFY(askedReplaceable);
        QVERIFY(!dialog.saving());
        // A failed save leaves the result path empty and reports exactly one message.
        QCOMPARE(dialog.result().path, QString());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first(),
                 QStringLiteral("Could not save edited photo: Bad state: This image format could not be edited."));
        QCOMPARE(dialog.model().straightenDegrees(), -2.5);

        {
            QFile file(photo);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        // The same dialog saves again without any control being touched, which shows that the
        // settings were kept. The answer false leads to a new file with " - Edited" before the
        // extension.
        dialog.setSaveChoiceForTesting([](bool) -> std::optional<bool> { return false; });
        save->click();
        settle();
        QCOMPARE(dialog.result().path, home.path(QStringLiteral("photos/Garden - Edited.jpg")));
        QImage written(dialog.result().path);
        QVERIFY(!written.isNull());
        // The crop runs from 0.15 to 0.8 of the width, about 208 of 320 pixels, so the written
        // image has to be narrower than the source.
        QVERIFY(written.width() < 320);
    }

    void peoplePanelShowsNamesAndFaces()
    {
        TestHome home;
        const auto crop = [&](const QString &name, QColor skin) {
            QImage image(160, 160, QImage::Format_RGB32);
            image.fill(QColor(0x2B3A4A));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(skin);
            painter.drawEllipse(QRect(35, 22, 90, 116));
            painter.end();
            const QString path = home.path(name);
            image.save(path);
            return path;
        };
        // Makes one face record. Ids start at 1 while face indexes start at 0, and a face counts
        // as confirmed exactly when it has a name.
        const auto face = [](int index, const QString &name, const QString &thumbnail) {
            DetectedFaceRecord record;
            record.id = index + 1;
            record.photoFilePath = QStringLiteral("/p/picnic.jpg");
            record.faceIndex = index;
            record.personName = name;
            record.confirmed = !name.isEmpty();
            record.thumbnailPath = thumbnail;
            return record;
        };
        PeopleIdentityInputs inputs;
        FamilyPerson rose;
        rose.id = 7;
        rose.firstName = QStringLiteral("Rose");
        rose.lastName = QStringLiteral("Hale");
        inputs.familyPeople = {rose};
        inputs.personAliases = {{QStringLiteral("Nana"), 7}};
        // Four names stand for three persons: "Nana" is an alias of person 7, Rose Hale, and "ben
        // hale" differs from "Ben Hale" only in case. The summary lists the three alphabetically.
        inputs.people = {QStringLiteral("Nana"), QStringLiteral("Ben Hale"), QStringLiteral("ben hale"),
                         QStringLiteral("Carl Ortiz")};
        inputs.namedFaces = {face(0, QStringLiteral("Nana"), crop("rose.png", QColor(0xE0B48E))),
                             face(1, QStringLiteral("Ben Hale"), crop("ben.png", QColor(0xC58F6A)))};
        // The list of all faces adds one unnamed face to the two named ones, so the panel has both
        // kinds to show.
        inputs.faces = inputs.namedFaces + QList<DetectedFaceRecord>{face(2, {}, crop("open.png", QColor(0xD9A67E)))};
        inputs.allConfirmedFaces = inputs.namedFaces;

        QWidget panel;
        panel.setMinimumWidth(460);
        // The panel owns its layout and becomes the parent of the cards added to it, so they are
        // deleted along with it.
        auto *layout = new QVBoxLayout(&panel);
        auto *summary = new photo_detail::PeopleSummaryCard([] {});
        summary->setInputs(inputs);
        layout->addWidget(summary);
        layout->addWidget(photo_detail::faceScanCard(int(inputs.faces.size()), false, [] {}));
        layout->addWidget(new PeopleIdentityCard(inputs, {QStringLiteral("Dora")}, PeopleIdentityCardActions{}));
        layout->addStretch(1);
        // The alias and the second spelling stand under one entry each.
        QCOMPARE(summary->entryTexts(), (QStringList{"Ben Hale", "Carl Ortiz", "Rose Hale"}));
        const QString shot = saveScreenshot(&panel, QStringLiteral("photo_detail_people_panel"), 520, 900);
        QVERIFY(QFileInfo::exists(shot));
    }

    void textFromPhotoFilesIsNeverMarkup()
    {
        // A keyword or a name read from a file is shown as it stands: no image loads from
        // "<img src=...>", and an "&" on a button is no shortcut mark.
        const QString keyword = QStringLiteral("<img src=\"/etc/hostname\">");
        ChipEditor editor;
        editor.setValues({keyword});
        editor.show();
        bool found = false;
        for (QLabel *label : editor.findChildren<QLabel *>()) {
            if (label->text() == keyword) {
                found = true;
                // QLabel's default format guesses whether text is markup and would treat this
                // keyword as such, so the format must be set explicitly.
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(found);
        // Tool tips are also read as rich text when they look like it. A plain name passes
        // unchanged, while markup must come out escaped.
        QCOMPARE(page_style::plainToolTip(QStringLiteral("Ann")), QStringLiteral("Ann"));
        QVERIFY(!page_style::plainToolTip(keyword).contains(keyword));
        QVERIFY(page_style::plainToolTip(keyword).contains(keyword.toHtmlEscaped()));
        QPushButton crumb(page_style::buttonText(QStringLiteral("Scans & misc")));
        QVERIFY(crumb.shortcut().isEmpty());
        // Qt reads a single "&" in a button text as a shortcut mark and a doubled one as a literal
        // "&". text() returns the doubled form.
        QCOMPARE(crumb.text(), QStringLiteral("Scans && misc"));
    }

    // The two rows sit on either side of the margin: a lead of 0.010 is too small to name a
    // decade, and 0.015 is enough.
    void eraEstimateOffersOnlyAClearLeader_data()
    {
        QTest::addColumn<QList<double>>("scores");
        QTest::addColumn<bool>("leader");
        QTest::newRow("0.300 / 0.290") << QList<double>{0.300, 0.290} << false;
        QTest::newRow("0.300 / 0.285") << QList<double>{0.300, 0.285} << true;
    }
    void eraEstimateOffersOnlyAClearLeader()
    {
        QFETCH(QList<double>, scores);
        QFETCH(bool, leader);
        EraEstimateDialog dialog(QStringLiteral("/p/a.jpg"), eraSteps(scores));
        dialog.show();
        // Showing the dialog starts the estimate, so it is busy before any event has been
        // processed.
        QVERIFY(dialog.busy());
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 20000);
        settle();
        // The first score belongs to the first prompt, the 1880s. Without a clear leader the label
        // is empty.
        QCOMPARE(dialog.leadingLabel(), leader ? QStringLiteral("1880s") : QString());
        QPushButton *use = buttonWithText(&dialog, QStringLiteral("Use leading decade"));
        // The button exists in both cases and is only hidden when there is no leader, so the
        // lookup cannot be used to tell them apart.
        QCOMPARE(use->isVisible(), leader);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("eraHeadline"))->text(),
                 leader ? QStringLiteral("Leading visual match: 1880s")
                        : QStringLiteral("Ambiguous visual matches — no reliable decade suggestion"));
    }

    void eraEstimateIndexesAPhotoWithoutEmbedding()
    {
        EraEstimateDialog dialog(QStringLiteral("/p/a.jpg"), eraSteps({0.30, 0.20}, false));
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 20000);
        // The missing similarity value ends the first run without scores and makes the dialog
        // offer indexing.
        QVERIFY(dialog.canIndex());
        QCOMPARE(dialog.status(), photo_era::notIndexedStatus());
        buttonWithText(&dialog, QStringLiteral("✦ Index & Estimate Era"))->click();
        // Being idle is not enough here, because the dialog was idle before the click too. Waiting
        // for results as well makes sure that the second run has taken place.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && !dialog.results().isEmpty(), 20000);
        QCOMPARE(dialog.status(), photo_era::scoredStatus());
        QCOMPARE(dialog.leadingLabel(), QStringLiteral("1880s"));
    }
};

// Supplies main(). The .moc file is included below because the class with Q_OBJECT is defined in
// this source file instead of a header.
QTEST_MAIN(TestPhotoEditingDialogs)
#include "tst_photo_editing_dialogs.moc"
