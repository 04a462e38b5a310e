/*
 * Tests the batch that copies catalog details of photos into the photo files, from the eligibility
 * rule through preview and confirmation to the written file, its backup and the report. A Fixture
 * collects photos and catalog records, publishes them to a PhotosScreenState and plugs in
 * RecordingPrompts, which answers the dialogs at once and keeps what it was given. The tests then
 * open the preview, start the batch with ready plans, or call the photo_write_back functions
 * directly. Where files are written they are real images read back with ExifTool, so that program
 * must be installed.
 */
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_metadata_write_back.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_library_model.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_fixtures.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/photo_metadata/photo_metadata_writer.h"
#include "support/fake_photo_scheduler.h"
#include "support/photo_test_photos.h"
#include "support/test_home.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

using photo_write_back::BatchProgress;

// Answers the dialogs as told and records what the batch showed.
struct RecordingPrompts final : PhotoMetadataWritePrompts {
    bool answerPreview = true;
    bool answerConfirm = true;
    // Stays unset until the preview is asked for, so a test can tell a preview with nothing
    // eligible from no preview at all.
    std::optional<photo_write_back::PreviewCounts> previewed;
    // A list, so that comparing it with {3} also proves the question was asked exactly once.
    QList<int> confirmed;
    QList<BatchProgress> progress;
    // A flag held as a number, not a count: repeated showProgress calls leave it at 1, and a
    // single closeProgress brings it back to 0.
    int progressOpen = 0;
    std::optional<photo_write_back::BatchResult> report;

    bool preview(const photo_write_back::PreviewCounts &counts) override
    {
        previewed = counts;
        return answerPreview;
    }
    bool confirm(int eligible) override
    {
        confirmed.append(eligible);
        return answerConfirm;
    }
    void showProgress(const BatchProgress &value) override
    {
        progress.append(value);
        progressOpen = 1;
    }
    void closeProgress() override { progressOpen = 0; }
    void showReport(const photo_write_back::BatchResult &result, std::function<void()> closed) override
    {
        // Stored before closed() runs, because closing the report lets the batch carry on, and
        // with the inline runner that follow-up happens inside this call.
        report = result;
        closed();
    }
};

// The extension is the text after the last dot, in lower case and with its dot: "blank tags.tif"
// gives ".tif". A name without a dot would give the whole path, so the names used here need one.
CofraPhoto photoFile(const QString &path)
{
    CofraPhoto photo = photoAt(path);
    photo.extension = QLatin1Char('.') + path.section(u'.', -1).toLower();
    return photo;
}

// The home folder is the first member, so it is made before the state and removed after it. Photos
// and catalog are gathered here by add() and reach the state's model in publish().
struct Fixture {
    TestHome home;
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::unique_ptr<PhotosScreenState> state;
    QList<CofraPhoto> photos;
    PhotoCatalogByPath catalog;

    // The inline runner lets a test read the report straight after the call that starts the batch.
    // With the threaded one the test has to run an event loop until the batch says it is done.
    explicit Fixture(bool threaded = false)
    {
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        if (threaded)
            services.runner = std::make_shared<ThreadedWorkRunner>();
        else
            services.runner = std::make_shared<InlineWorkRunner>();
        services.model = std::make_shared<PhotoLibraryModel>();
        state = std::make_unique<PhotosScreenState>(services);
        // The fixture keeps its own pointer to the same prompts, which is how the tests read the
        // recorded values later.
        state->metadataWriteBack().setPrompts(prompts);
    }
    // A photo in the library, its file made when it is a kind Qt writes.
    QString add(const QString &name, const std::function<void(PhotoCatalogMetadata &)> &fill, bool file = true)
    {
        const QString path = home.path(QStringLiteral("photos/") + name);
        if (file)
            photo_fixtures::makeImage(path);
        photos.append(photoFile(path));
        PhotoCatalogMetadata record(path);
        // An empty function may be passed, as for empty.jpg, and calling it would throw. The
        // record is then inserted with nothing but its path, which differs from a photo without
        // any record.
        if (fill)
            fill(record);
        catalog.insert(path, record);
        return path;
    }
    // Call this after the last add(): a photo added later would be in the fixture's lists but not
    // handed to the model. Tests that pass the lists straight to photo_write_back can do without
    // it.
    void publish()
    {
        state->model().setPhotos(photos);
        state->model().setCatalog(catalog);
    }
};

// Fills the four fields that are written (people, tags, location, description) and two that are
// not (date and notes). The stray spaces around a person and after a tag are deliberate: the tests
// expect the trimmed text in plans and files.
void fullRecord(PhotoCatalogMetadata &record)
{
    record.people = {QStringLiteral("Ann Hale"), QStringLiteral(" Tom Hale ")};
    record.tags = {QStringLiteral("Grandma's House "), QStringLiteral("Picnic")};
    record.location = QStringLiteral("Rend Lake, Illinois");
    record.description = QStringLiteral("The picnic at the lake");
    record.approximateDate = QStringLiteral("1999-12-31 10:00"); // exact: the writer could turn it into tags
    record.notes = QStringLiteral("stays in the catalog");
}

// Names of the backup files, sorted. The tests compare their exact number, which works only while
// each test starts with an empty backup folder.
QStringList backups()
{
    return QDir(PhotoMetadataWriter::backupFolder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Apart from the coordinates check, which needs no more than a plan, each test builds its own
// Fixture and with it a new home folder.
class TestPhotoMetadataWriteBatch : public QObject {
    Q_OBJECT

private slots:
    // A location alone makes a photo eligible only when it names a place, not coordinates.
    void coordinatesAloneAreNothingToWrite_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("eligible");
        QTest::newRow("plus sign") << "+33.86, 151.21" << false;
        QTest::newRow("minus sign") << "-33.8688, 151.2093" << false;
        QTest::newRow("exif") << "[48, 51, 0] N, [2, 21, 0] E" << false;
        QTest::newRow("blank") << "  " << false;
        // Has a comma and two numbers like the coordinate rows, but also a word, so it counts as a
        // place. A rule that looked for digits and a comma alone would wrongly drop it.
        QTest::newRow("place with numbers") << "Route 66, 12" << true;
    }
    void coordinatesAloneAreNothingToWrite()
    {
        QFETCH(QString, location);
        QFETCH(bool, eligible);
        // The other fields of the plan stay empty, so the answer depends on the location alone.
        PhotoMetadataWritePlan plan;
        plan.location = location;
        QCOMPARE(photo_write_back::isEligible(plan), eligible);
    }

    void previewCountsWhatWouldBeWritten()
    {
        // No image files are made here. Two photos still come out as eligible, so the preview
        // judges by record and extension, and a missing file shows up only when the batch reaches
        // it.
        Fixture f;
        f.add(QStringLiteral("full.jpg"), fullRecord, false);
        f.add(
            QStringLiteral("date.jpg"), [](auto &r) { r.approximateDate = QStringLiteral("1950s"); }, false);
        f.add(
            QStringLiteral("notes.png"), [](auto &r) { r.notes = QStringLiteral("Back of the print"); }, false);
        f.add(
            QStringLiteral("phone.heic"), [](auto &r) { r.description = QStringLiteral("Beach"); }, false);
        f.add(
            QStringLiteral("blank tags.tif"), [](auto &r) { r.tags = {QStringLiteral("  ")}; }, false);
        f.add(
            QStringLiteral("located.webp"), [](auto &r) { r.location = QStringLiteral("Benton"); }, false);
        f.add(QStringLiteral("empty.jpg"), {}, false);
        // Coordinates as the location stay in the catalog: nothing to write for this photo.
        f.add(
            QStringLiteral("gps.jpg"), [](auto &r) { r.location = QStringLiteral("[48, 51, 0] N, [2, 21, 0] E"); },
            false);
        // Has no catalog record at all, so it adds to the library count and to nothing else.
        f.photos.append(photoFile(f.home.path(QStringLiteral("photos/unrecorded.jpg"))));
        f.publish();

        const photo_write_back::PreviewCounts counts = photo_write_back::previewCounts(f.state->library.indexedPhotos,
                                                                                       f.state->catalog.catalogByPath);
        QCOMPARE(counts.photosInLibrary, 9);
        QCOMPARE(counts.withMetadata, 7); // the full, date, notes, heic, blank-tag, located and GPS photos
        // The field counts further down cover these six photos: the description of the .heic is
        // left out, which is why that count is 1 and not 2.
        QCOMPARE(counts.supported, 6);    // not the .heic
        // Of the six supported photos four drop out: one has just a date, one just notes, one a
        // blank tag and one coordinates. The plans keep the order in which the photos were added.
        QCOMPARE(counts.eligible.size(), 2);
        QCOMPARE(counts.eligible[0].photo.fileName, QStringLiteral("full.jpg"));
        QCOMPARE(counts.eligible[0].tags, (QStringList{"Grandma's House", "Picnic"}));
        QCOMPARE(counts.eligible[1].photo.fileName, QStringLiteral("located.webp"));
        QCOMPARE(counts.description, 1);
        QCOMPARE(counts.tags, 2); // the blank tag list counts here without making its photo eligible
        QCOMPARE(counts.people, 1);
        // The full and the located photo. Coordinates are not counted here, unlike the blank tag
        // list in the tag count.
        QCOMPARE(counts.location, 2);
        QCOMPARE(photo_write_back::writeButtonText(2), QStringLiteral("Write 2 Photos"));
        QCOMPARE(photo_write_back::writeButtonText(1), QStringLiteral("Write 1 Photos"));
        QCOMPARE(photo_write_back::writeButtonText(0), QStringLiteral("Nothing to Write"));
        QVERIFY(photo_write_back::confirmationText(1).startsWith(QStringLiteral("This will modify 1 original photo "
                                                                                "file. ")));
        QVERIFY(photo_write_back::confirmationText(2).startsWith(QStringLiteral("This will modify 2 original photo "
                                                                                "files. ")));
    }

    void nothingEligibleNeverAsksToConfirm()
    {
        Fixture f;
        // Even an exact date gives nothing to write, since dates stay in the catalog.
        f.add(QStringLiteral("date.jpg"), [](auto &r) { r.approximateDate = QStringLiteral("1950-06-01"); });
        f.publish();
        f.state->metadataWriteBack().openMetadataWritePreview();
        // The preview is still shown, and the prompts would have agreed to everything, so it is
        // the empty list of plans that stops the batch before the confirmation.
        QVERIFY(f.prompts->previewed);
        QVERIFY(f.prompts->previewed->eligible.isEmpty());
        QVERIFY(f.prompts->confirmed.isEmpty());
        QVERIFY(f.prompts->progress.isEmpty());
    }

    void batchWritesVerifiesAndLeavesCaptureDates()
    {
        Fixture f;
        QStringList paths;
        QList<QByteArray> originals;
        for (const QString &name :
             {QStringLiteral("lake.jpg"), QStringLiteral("lake.png"), QStringLiteral("lake.tif")}) {
            const QString path = f.add(name, fullRecord);
            // The dates go in before the bytes are kept, because the backup is later compared with
            // exactly these bytes. They differ from the 1999 date in the record, so a capture date
            // overwritten from the catalog would show.
            photo_fixtures::tag(path, {QStringLiteral("-EXIF:DateTimeOriginal=2001:02:03 04:05:06"),
                                       QStringLiteral("-EXIF:CreateDate=2001:02:03 04:05:06")});
            paths.append(path);
            originals.append(photo_fixtures::bytes(path));
        }
        f.publish();
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Photos"), f.home.path("photos"),
                                                               QStringLiteral("local_folder"));
        // Read after publish(), which may itself change the value, so that a rise seen later comes
        // from the batch.
        const int indexBefore = f.state->catalog.indexedPhotosIdentity;
        const QByteArray catalogBefore = QByteArray::number(
            DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM photo_catalog_metadata")).integer());

        // Runs the whole path in one call: preview, confirmation, the three writes, the report and
        // the rescan after it. The inline runner makes the results available on the next line.
        f.state->metadataWriteBack().openMetadataWritePreview();
        QCOMPARE(f.prompts->confirmed, QList<int>{3});
        QVERIFY(f.prompts->report);
        const photo_write_back::BatchResult &result = *f.prompts->report;
        // The message may be built even when the check passes, so the first failure is looked up
        // only if there is one.
        QVERIFY2(result.failures.isEmpty(),
                 qPrintable(result.failures.isEmpty() ? QString() : result.failures[0].message));
        // The first number is the size of the batch and the next two rise with each verified
        // photo. The name is that of the last photo worked on, and it stays once the batch has
        // ended.
        QCOMPARE(result.progress, (BatchProgress{3, 3, 3, 0, 0, QStringLiteral("lake.tif")}));
        QCOMPARE(photo_write_back::reportTitle(result.progress), QStringLiteral("Batch metadata write verified"));
        // A value before the batch, then one before and one after each photo; the dialog is gone.
        QCOMPARE(f.prompts->progress.size(), 7);
        QCOMPARE(f.prompts->progress[0], (BatchProgress{3, 0, 0, 0, 0, QString()}));
        QCOMPARE(f.prompts->progress[1], (BatchProgress{3, 0, 0, 0, 0, QStringLiteral("lake.jpg")}));
        QCOMPARE(f.prompts->progress[2], (BatchProgress{3, 1, 1, 0, 0, QStringLiteral("lake.jpg")}));
        QCOMPARE(f.prompts->progress[3], (BatchProgress{3, 1, 1, 0, 0, QStringLiteral("lake.png")}));
        QCOMPARE(f.prompts->progressOpen, 0);
        QVERIFY(!f.state->metadataWriteBack().running());
        // Once the report is closed the library is scanned again for the changed files.
        QVERIFY(f.state->catalog.indexedPhotosIdentity > indexBefore);

        // Every file took the four fields, kept its capture date, and has a byte-identical backup.
        const QStringList saved = backups();
        QCOMPARE(saved.size(), 3);
        for (int i = 0; i < paths.size(); ++i) {
            const PhotoMetadata read = PhotoMetadataReader::read(paths[i]);
            QCOMPARE(read.description, QStringLiteral("The picnic at the lake"));
            // People are written as keywords with a "Person: " prefix, and the spaces around the
            // name in the record are gone.
            QVERIFY(read.keywords.contains(QStringLiteral("Person: Tom Hale")));
            QVERIFY(read.keywords.contains(QStringLiteral("Grandma's House")));
            QCOMPARE(read.rawTags.value(QStringLiteral("XMP Location")), QStringLiteral("Rend Lake, Illinois"));
            QCOMPARE(photo_fixtures::exifToolValue(paths[i], QStringLiteral("-EXIF:DateTimeOriginal"),
                                                   "DateTimeOriginal"),
                     QStringLiteral("2001:02:03 04:05:06"));
            QCOMPARE(photo_fixtures::exifToolValue(paths[i], QStringLiteral("-EXIF:CreateDate"), "CreateDate"),
                     QStringLiteral("2001:02:03 04:05:06"));
            // An empty value shows that no XMP date was made out of the record's approximate date
            // either.
            QCOMPARE(photo_fixtures::exifToolValue(paths[i], QStringLiteral("-XMP-exif:DateTimeOriginal"),
                                                   "DateTimeOriginal"),
                     QString());
            // The backup is found by its extension, so the test does not depend on how the writer
            // names it. This works because the three photos have three different extensions; two
            // of a kind could match the wrong backup.
            const QString suffix = QLatin1Char('.') + paths[i].section(u'.', -1);
            const auto backup = std::find_if(saved.begin(), saved.end(),
                                             [&](const QString &name) { return name.endsWith(suffix); });
            QVERIFY(backup != saved.end());
            QCOMPARE(photo_fixtures::bytes(QDir(PhotoMetadataWriter::backupFolder()).filePath(*backup)), originals[i]);
        }
        // The catalog is not written.
        QCOMPARE(QByteArray::number(DatabaseHelper::instance()
                                        .scalar(QStringLiteral("SELECT COUNT(*) FROM photo_catalog_metadata"))
                                        .integer()),
                 catalogBefore);
    }

    void progressReachesTheDialogInOrderFromTheWorker()
    {
        Fixture f(true);
        f.add(QStringLiteral("a.jpg"), fullRecord);
        f.add(QStringLiteral("b.jpg"), fullRecord);
        f.publish();
        QEventLoop loop;
        bool finished = false;
        // Starts with ready plans, so neither the preview nor the confirmation is shown. The
        // callback sets the flag before it quits the loop, which tells a finished batch from the
        // timeout.
        f.state->metadataWriteBack().runMetadataWriteBatch(
            photo_write_back::previewCounts(f.photos, f.catalog).eligible, [&] {
                finished = true;
                loop.quit();
            });
        QVERIFY(f.state->metadataWriteBack().running());
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit); // a hung ExifTool fails the test
        // A quit() before exec() has no effect, so entering the loop after the batch has finished
        // would wait for the timer instead.
        if (!finished)
            loop.exec();
        QVERIFY(finished);
        // The exact list also proves the order: a photo's name comes before its count rises, and
        // the second photo starts after the first is counted. That makes 1 + 2 * 2 = 5 values.
        QCOMPARE(f.prompts->progress, (QList<BatchProgress>{{2, 0, 0, 0, 0, QString()},
                                                            {2, 0, 0, 0, 0, QStringLiteral("a.jpg")},
                                                            {2, 1, 1, 0, 0, QStringLiteral("a.jpg")},
                                                            {2, 1, 1, 0, 0, QStringLiteral("b.jpg")},
                                                            {2, 2, 2, 0, 0, QStringLiteral("b.jpg")}}));
        QCOMPARE(f.prompts->progressOpen, 0);
        QVERIFY(f.prompts->report);
        QCOMPARE(f.prompts->report->progress.verified, 2);
    }

    void automaticWriteLeavesCaptureDatesToo()
    {
        Fixture f;
        const QString path = f.add(QStringLiteral("edited.jpg"), fullRecord);
        photo_fixtures::tag(path, {QStringLiteral("-EXIF:DateTimeOriginal=2001:02:03 04:05:06")});
        // Uses the lists of the fixture directly, without the state, the prompts or publish().
        const photo_write_back::Outcome outcome = photo_write_back::writeAndVerify(
            photo_write_back::portableBatch(f.photos, f.catalog));
        QCOMPARE(outcome.verified, 1);
        QCOMPARE(photo_fixtures::exifToolValue(path, QStringLiteral("-EXIF:DateTimeOriginal"), "DateTimeOriginal"),
                 QStringLiteral("2001:02:03 04:05:06"));
        QCOMPARE(PhotoMetadataReader::read(path).description, QStringLiteral("The picnic at the lake"));
    }

    void missingFilesAreSkippedAndDescriptionCaseCounts()
    {
        Fixture f;
        const QString gone = f.add(QStringLiteral("gone.jpg"), fullRecord);
        const QString shouted = f.add(QStringLiteral("shouted.jpg"), fullRecord);
        f.publish();
        // The plans are made while both files exist. Removing one afterwards leaves a plan that
        // points to nothing, which the batch must skip without stopping.
        const QList<PhotoMetadataWritePlan> plans =
            photo_write_back::previewCounts(f.state->library.indexedPhotos, f.state->catalog.catalogByPath).eligible;
        QCOMPARE(plans.size(), 2);
        QFile::remove(gone); // after the preview
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Photos"), f.home.path("photos"),
                                                               QStringLiteral("local_folder"));
        const int indexBefore = f.state->catalog.indexedPhotosIdentity;

        // An ExifTool that writes every description in capitals: the real program behind a filter.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        QVERIFY(!program.isEmpty());
        const QString wrapper = f.home.writeFile(
            QStringLiteral("bin/exiftool-capitals"),
            QStringLiteral("#!/bin/sh\nsed -u 's/^\\(-XMP-dc:Description=\\)\\(.*\\)$/\\1\\U\\2/' | \"%1\" \"$@\"\n")
                .arg(program)
                .toUtf8());
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        exiftool::setCandidatesForTesting(QStringList{wrapper});
        f.state->metadataWriteBack().runMetadataWriteBatch(plans);
        // Put back before the first check, because a failing check returns from the test and would
        // leave the filter in place for later tests. The read further down also uses the normal
        // program.
        exiftool::setCandidatesForTesting(std::nullopt);

        QVERIFY(f.prompts->report);
        const photo_write_back::BatchResult &result = *f.prompts->report;
        QCOMPARE(result.progress.skipped, 1);
        QCOMPARE(result.progress.failed, 1);
        QCOMPARE(result.progress.verified, 0);
        // Skipped and failed photos share this list, in batch order. Only the description is named
        // for the second photo, so the comparison minds upper and lower case and the other fields
        // passed.
        QCOMPARE(result.failures,
                 (QList<photo_write_back::BatchFailure>{
                     {QStringLiteral("gone.jpg"), QStringLiteral("Original file was not found.")},
                     {QStringLiteral("shouted.jpg"), QStringLiteral("Could not verify: Description.")}}));
        QCOMPARE(photo_write_back::reportTitle(result.progress), QStringLiteral("Batch metadata write finished"));
        // The written file keeps what was written; its tags verified despite the trailing space.
        QCOMPARE(PhotoMetadataReader::read(shouted).description, QStringLiteral("THE PICNIC AT THE LAKE"));
        // The one backup belongs to the photo that was written; the removed file had nothing to
        // copy.
        QCOMPARE(backups().size(), 1);
        QCOMPARE(f.state->catalog.indexedPhotosIdentity, indexBefore); // nothing verified: no rescan
    }
};

// No widgets are shown, so a core application is enough; it still provides the event loop the
// threaded test needs.
QTEST_GUILESS_MAIN(TestPhotoMetadataWriteBatch)
#include "tst_photo_metadata_write_batch.moc"
