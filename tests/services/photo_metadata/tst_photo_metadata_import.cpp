#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "photo_fixtures.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_import_service.h"
#include "support/test_home.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using namespace photo_fixtures;

namespace {

using Merge = PhotoMetadataImportService::Merge;

CofraPhoto photoAt(const QString &path)
{
    const QFileInfo info(path);
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = info.fileName();
    // suffix() comes without its dot, so "A.JPG" gives ".jpg".
    photo.extension = QLatin1Char('.') + info.suffix().toLower();
    photo.fileSize = info.size();
    photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
    return photo;
}

// The query must return at least one row and name its number n, as the COUNT(*) queries here do.
qint64 count(const QString &sql)
{
    return DatabaseHelper::instance().rawQuery(sql).first().integer(u"n");
}

// Stands in for ExifTool: every command goes to the real one (%1), but a command that names
// a file called "stuck.jpg" is never answered, as ExifTool over a packet nested thousands of
// levels deep.
constexpr const char *kStuckExifTool = R"PERL(#!/usr/bin/perl
use strict;
use warnings;
my $real = '%1';
exec($real, @ARGV) unless grep { $_ eq '-stay_open' } @ARGV;
$| = 1;
my @lines;
while (my $line = <STDIN>) {
    chomp $line;
    if ($line =~ /^-execute(\d*)$/) {
        my $number = $1;
        my ($template, @command) = ('');
        for (my $i = 0; $i < @lines; ++$i) {
            if ($lines[$i] eq '-echo4') { $template = $lines[++$i]; next; }
            push @command, $lines[$i];
        }
        @lines = ();
        sleep(600) if grep { /stuck\.jpg$/ } @command;
        open(my $answer, '-|', $real, @command) or die "cannot run $real";
        my $text = do { local $/; <$answer> } // '';
        close($answer);
        my $status = $? >> 8;
        print STDOUT $text, "{ready$number}\n";
        $template =~ s/\$\{status\}/$status/g;
        print STDERR "$template\n";
        next;
    }
    push @lines, $line;
    exit(0) if @lines >= 2 && $lines[-2] eq '-stay_open' && $lines[-1] eq 'False';
}
)PERL";

} // namespace

class TestPhotoMetadataImport : public QObject {
    Q_OBJECT

private:
    // Each test gets its own home: Qt Test calls init() and cleanup() around every test function,
    // and around every data row. photo() can be used only between the two.
    std::unique_ptr<TestHome> m_home;
    QString photo(const QString &name) const { return m_home->path(QStringLiteral("photos/") + name); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void personKeywordsBecomePeopleAndTheRestTags()
    {
        PhotoMetadata embedded;
        // The prefix is matched in any case, and a prefix without a name adds nobody. Ann is
        // already stored, so Bob is the only new person.
        embedded.keywords = {QStringLiteral("Beach"), QStringLiteral("PERSON:   "), QStringLiteral("Person: Ann"),
                             QStringLiteral("person:Bob")};
        PhotoCatalogMetadata stored(QStringLiteral("/p/a.jpg"));
        stored.people = {QStringLiteral("Ann")};
        // Tags are compared with their case, so the embedded "Beach" is added next to "beach".
        stored.tags = {QStringLiteral("beach")};
        const Merge merge = PhotoMetadataImportService::merge(embedded, stored);
        // merge() fills save only if the record has to change, so it is checked before it is read.
        QVERIFY(merge.save);
        QCOMPARE(merge.save->people, (QStringList{"Ann", "Bob"}));
        QCOMPARE(merge.save->tags, (QStringList{"beach", "Beach"}));
        QCOMPARE(merge.progress.peopleAdded, 1);
        QCOMPARE(merge.progress.tagsAdded, 1);
        QVERIFY(merge.progress.hadEmbeddedMetadata);
    }

    void theEmbeddedDateIsSuggestedOnlyForARecordWithoutOne_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("storedEvidence");
        QTest::addColumn<QString>("suggested"); // empty: none
        QTest::newRow("no date") << ""
                                 << ""
                                 << "2019:07:04 10:11:12"
                                 << ""
                                 << "2019:07:04 10:11:12";
        // The status is compared without regard to case or outer blanks, and a confirmed record
        // keeps its missing date even if the file has one.
        QTest::newRow("confirmed without date") << "Confirmed "
                                                << ""
                                                << "2019:07:04 10:11:12"
                                                << ""
                                                << "";
        // An earlier suggestion does not block a new one, and a date that is only a blank counts
        // as missing.
        QTest::newRow("suggested again") << "suggested"
                                         << " "
                                         << "2019:07:04 10:11:12"
                                         << ""
                                         << "2019:07:04 10:11:12";
        // Any text in the date field belongs to the user and wins, even though the status is
        // empty.
        QTest::newRow("a date of the user's") << ""
                                              << "c. 1950"
                                              << "2019:07:04 10:11:12"
                                              << ""
                                              << "";
        // The file itself has no date here, so the suggestion comes from the evidence already in
        // the record.
        QTest::newRow("stored evidence") << ""
                                         << ""
                                         << ""
                                         << "1999:01:02 03:04:05"
                                         << "1999:01:02 03:04:05";
    }
    void theEmbeddedDateIsSuggestedOnlyForARecordWithoutOne()
    {
        QFETCH(QString, status);
        QFETCH(QString, date);
        QFETCH(QString, taken);
        QFETCH(QString, storedEvidence);
        QFETCH(QString, suggested);
        PhotoMetadata embedded;
        embedded.dateTaken = taken;
        PhotoCatalogMetadata stored(QStringLiteral("/p/a.jpg"));
        stored.dateStatus = status;
        stored.approximateDate = date;
        stored.dateTakenEvidence = storedEvidence;
        // A made-up earlier confirmation time: a new suggestion has to reset it to 0, because the
        // new date has not been confirmed.
        stored.dateConfirmedAtMilliseconds = 77;
        const Merge merge = PhotoMetadataImportService::merge(embedded, stored);
        QCOMPARE(merge.progress.dateSuggested, !suggested.isEmpty());
        // New evidence alone can be a reason to save, so a save may exist without a suggestion. If
        // there is none, the record stays as it was stored.
        const PhotoCatalogMetadata result = merge.save.value_or(stored);
        if (suggested.isEmpty()) {
            QCOMPARE(result.approximateDate, date);
            QCOMPARE(result.dateStatus, status);
        } else {
            QCOMPARE(result.approximateDate, suggested);
            QCOMPARE(result.dateStatus, QStringLiteral("suggested"));
            QCOMPARE(result.dateSource, QStringLiteral("date_taken"));
            QCOMPARE(result.dateConfirmedAtMilliseconds, 0);
        }
    }

    void locationAndDescriptionFillOnlyEmptyFields()
    {
        PhotoMetadata embedded;
        // With no longitude the latitude alone becomes the location, and its outer blanks are
        // removed.
        embedded.latitudeText = QStringLiteral(" [41, 52, 2103/100] N ");
        embedded.description = QStringLiteral(" A day at the lake ");
        const Merge filled = PhotoMetadataImportService::merge(embedded, PhotoCatalogMetadata(QStringLiteral("/p")));
        QCOMPARE(filled.save->location, QStringLiteral("[41, 52, 2103/100] N"));
        QCOMPARE(filled.save->description, QStringLiteral("A day at the lake"));
        QVERIFY(filled.progress.locationAdded && filled.progress.descriptionAdded);

        // Now the file has both coordinates, but the stored place and description still win over
        // them.
        embedded.longitudeText = QStringLiteral("[87, 37, 4021/100] W");
        PhotoCatalogMetadata stored(QStringLiteral("/p"));
        stored.location = QStringLiteral("Chicago");
        stored.description = QStringLiteral("Mine");
        const Merge kept = PhotoMetadataImportService::merge(embedded, stored);
        QVERIFY(!kept.progress.locationAdded && !kept.progress.descriptionAdded);
        QVERIFY(!kept.save); // nothing changed at all
        QVERIFY(kept.progress.hadEmbeddedMetadata);
        // The same embedded data on an empty record shows how the two are joined: latitude, comma,
        // longitude.
        QCOMPARE(PhotoMetadataImportService::merge(embedded, PhotoCatalogMetadata(QStringLiteral("/p"))).save->location,
                 QStringLiteral("[41, 52, 2103/100] N, [87, 37, 4021/100] W"));
    }

    void numberOnlyDescriptionsAreNotUsable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("digits") << "12345" << false;
        // Blanks, thousands commas and a decimal part still make a plain number, which describes
        // nothing.
        QTest::newRow("grouped") << " 1,234.5 " << false;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("words") << "Grandma, 1956" << true;
        // The dot has no digits after it, so this does not count as a number and is kept as text.
        QTest::newRow("trailing dot") << "12." << true;
    }
    void numberOnlyDescriptionsAreNotUsable()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QCOMPARE(PhotoMetadataImportService::isUsableEmbeddedDescription(text), usable);
    }

    void importsEachPhotoOnceAndAnUnchangedPhotoWritesNothing()
    {
        const QString tagged = makeImage(photo(QStringLiteral("tagged.jpg")));
        // Repeating the Subject argument gives the file two keywords, and their letters outside
        // ASCII show that the text comes through unharmed.
        tag(tagged, QStringList{QStringLiteral("-XMP-dc:Subject=Person: Zoë"), QStringLiteral("-XMP-dc:Subject=Łódź"),
                                QStringLiteral("-EXIF:DateTimeOriginal=2019:07:04 10:11:12")}
                        + gpsArguments());
        // This file is never created: a missing photo must not fail the import.
        const QString gone = photo(QStringLiteral("gone.jpg"));
        DatabaseHelper &db = DatabaseHelper::instance();
        PhotoCatalogMetadata stored(tagged);
        stored.people = {QStringLiteral("Ann")};
        stored.notes = QStringLiteral("keep me");
        // Saved before the triggers exist, so this write is not counted below.
        db.photoMetadata().savePhotoCatalogMetadata(stored);
        db.execute(QStringLiteral("CREATE TABLE test_writes (path TEXT)"));
        // A save may insert a row or update one, so both are logged.
        for (const char *event : {"INSERT", "UPDATE"})
            db.execute(QStringLiteral("CREATE TRIGGER test_count_%1 AFTER %1 ON photo_catalog_metadata "
                                      "BEGIN INSERT INTO test_writes VALUES (NEW.file_path); END")
                           .arg(QLatin1String(event)));

        PhotoMetadataImportService service(db);
        QList<QPair<QString, MetadataImportProgress>> reported;
        const auto record = [&](const CofraPhoto &p, const MetadataImportProgress &progress) {
            reported.append({p.filePath, progress});
        };
        const job::Report first = service.importPhotos({{photoAt(tagged), photoAt(gone)}, record});
        QCOMPARE(first.done, 2);
        QVERIFY(first.succeeded());
        QCOMPARE(reported.size(), 2);
        // One person and one tag are new, the date is suggested, the location is filled, and there
        // is no description.
        QCOMPARE(reported[0].second, (MetadataImportProgress{1, 1, true, true, false, true}));
        // The missing file is reported with nothing added, but it counts as done and is marked as
        // imported further down.
        QCOMPARE(reported[1].second, MetadataImportProgress());

        const PhotoCatalogMetadata saved = db.photoMetadata().getPhotoCatalogMetadata(tagged);
        QCOMPARE(saved.people, (QStringList{"Ann", "Zoë"}));
        QCOMPARE(saved.tags, QStringList{"Łódź"});
        QCOMPARE(saved.approximateDate, QStringLiteral("2019:07:04 10:11:12"));
        QCOMPARE(saved.location, QStringLiteral("[41, 52, 2103/100] N, [87, 37, 4021/100] W"));
        // The import knows nothing of the notes, so a merge that built a fresh record would lose
        // them here.
        QCOMPARE(saved.notes, QStringLiteral("keep me"));
        QVERIFY(!saved.dateModifiedEvidence.isEmpty());
        const QHash<QString, qint64> versions = db.photoMetadata().getPhotoMetadataImportVersions();
        // The mark is the file's modification time in milliseconds, the same value photoAt()
        // gives.
        QCOMPARE(versions.value(tagged), photoAt(tagged).modifiedMilliseconds);
        QVERIFY(versions.contains(gone));

        const qint64 writes = count(QStringLiteral("SELECT COUNT(*) AS n FROM test_writes"));
        // The one write is the tagged photo's record; the missing photo gets a mark but no record.
        QCOMPARE(writes, 1);
        reported.clear();
        // importPhotos() does not skip a marked photo: it reads the file again, finds embedded
        // metadata and counts it as done. The merge has nothing to change, so no record is
        // written.
        const job::Report second = service.importPhotos({{photoAt(tagged)}, record});
        QCOMPARE(second.done, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM test_writes")), writes);
        QCOMPARE(reported.front().second, (MetadataImportProgress{0, 0, false, false, false, true}));
    }

    // The files are read over several ExifTool sessions at once; each photo still gets its
    // own file's keywords, and the records and reports follow the photos' order.
    void photosReadAtOnceAreAppliedInTheirOrder()
    {
        QList<CofraPhoto> photos;
        QStringList arguments; // one ExifTool run tags every file ("-execute" between them)
        // Two full write chunks and a part of a third: a chunk of 10 would give 23 photos. This
        // covers the borders between chunks and the remainder.
        const int kPhotos = 2 * PhotoMetadataImportService::kWriteChunk + 3;
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = makeImage(photo(QStringLiteral("many/%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
            // tag() puts its own options before the first command and the path after the last one.
            // So each later command repeats the options, and the last file's path is left out of
            // the list and passed to tag() instead. For two files the run becomes: options,
            // keyword 0, 00.jpg, -execute, options, keyword 1, 01.jpg.
            if (!arguments.isEmpty())
                arguments << QStringLiteral("-execute") << QStringLiteral("-q")
                          << QStringLiteral("-overwrite_original");
            arguments << QStringLiteral("-XMP-dc:Subject=Keyword %1").arg(i);
            if (i + 1 < kPhotos)
                arguments << path;
        }
        tag(photo(QStringLiteral("many/%1.jpg").arg(kPhotos - 1, 2, 10, QLatin1Char('0'))), arguments);
        // The photos are described only now, because tagging has rewritten the files.
        for (int i = 0; i < kPhotos; ++i)
            photos.append(photoAt(photo(QStringLiteral("many/%1.jpg").arg(i, 2, 10, QLatin1Char('0')))));

        DatabaseHelper &db = DatabaseHelper::instance();
        QStringList reported;
        const job::Report report = PhotoMetadataImportService(db).importPhotos(
            {photos, [&](const CofraPhoto &p, const MetadataImportProgress &progress) {
                 // Only a photo that gained exactly one tag is listed, so the final comparison
                 // checks the counts as well as the order.
                 if (progress.tagsAdded == 1)
                     reported.append(p.filePath);
             }});
        QCOMPARE(report.done, kPhotos);
        QStringList expected;
        for (int i = 0; i < kPhotos; ++i) {
            expected.append(photos[i].filePath);
            // Keyword i has to be on photo i; a result handed to the wrong photo shows up here
            // even if the order of the reports is right.
            QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(photos[i].filePath).tags,
                     QStringList{QStringLiteral("Keyword %1").arg(i)});
        }
        QCOMPARE(reported, expected);
    }

    void aPhotoWhoseSaveFailsIsNeitherMarkedNorCounted()
    {
        const QString failing = makeImage(photo(QStringLiteral("failing.jpg")));
        const QString fine = makeImage(photo(QStringLiteral("fine.jpg")));
        for (const QString &path : {failing, fine})
            tag(path, {QStringLiteral("-XMP-dc:Subject=Beach")});
        DatabaseHelper &db = DatabaseHelper::instance();
        // The condition matches by the end of the path, so only failing.jpg is refused.
        // RAISE(ABORT) undoes the statement and passes its text on as the database error, which
        // the report must repeat.
        for (const char *event : {"INSERT", "UPDATE"})
            db.execute(QStringLiteral("CREATE TRIGGER test_refuse_%1 BEFORE %1 ON photo_catalog_metadata "
                                      "WHEN NEW.file_path LIKE '%failing.jpg' "
                                      "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                           .arg(QLatin1String(event)));

        PhotoMetadataImportService service(db);
        QList<MetadataImportProgress> reported;
        const job::Report report = service.importPhotos(
            {{photoAt(failing), photoAt(fine)},
             [&](const CofraPhoto &, const MetadataImportProgress &progress) { reported.append(progress); }});
        QCOMPARE(report.done, 1);
        QCOMPARE(report.failed(), 1);
        QCOMPARE(report.failures.front().path, failing);
        QVERIFY2(report.failures.front().message.contains(QLatin1String("disk is full")),
                 qPrintable(report.failures.front().message));
        // Both photos are reported, but the refused one with blank progress: its tag was read and
        // merged, yet never saved.
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported[0], MetadataImportProgress());
        QCOMPARE(reported[1].tagsAdded, 1);
        // Without a mark, the photo does not pass for imported.
        QVERIFY(!db.photoMetadata().getPhotoMetadataImportVersions().contains(failing));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS n FROM photo_evidence_history")), 0);

        db.execute(QStringLiteral("DROP TRIGGER test_refuse_INSERT"));
        db.execute(QStringLiteral("DROP TRIGGER test_refuse_UPDATE"));
        // With the triggers gone, the same service imports the photo, so the failed attempt left
        // nothing behind that stands in its way. The empty callback shows that progress reports
        // are optional.
        QVERIFY(service.importPhotos({{photoAt(failing)}, {}}).succeeded());
        QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(failing).tags, QStringList{"Beach"});
        QVERIFY(db.photoMetadata().getPhotoMetadataImportVersions().contains(failing));
    }

    // ExifTool stuck on one file of a batch: past the time limit that file is reported as not
    // readable and left unmarked with nothing saved, and the others are read and imported
    // (the stuck session's next file by a new ExifTool process).
    void aFileExifToolCannotReadInTimeIsReportedAndTheBatchGoesOn()
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        QVERIFY2(!real.isEmpty(), "exiftool is installed by scripts/setup");
        // The script gets the real program's path in place of %1. It collects argument lines until
        // "-execute", runs them through the real ExifTool and answers with the "{ready}" line and
        // the status. A command naming stuck.jpg first sleeps for 600 seconds, far beyond the time
        // limit set below.
        const QString fake = m_home->writeFile(QStringLiteral("bin/exiftool"),
                                               QString::fromLatin1(kStuckExifTool).arg(real).toUtf8());
        // The script has to be executable by its owner before it can be started as a program.
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // This affects only the sessions opened through the locator. tag() starts "exiftool" by
        // name, so the files below are still tagged by the real one, stuck.jpg included.
        exiftool::setCandidatesForTesting(QStringList{fake});
        PhotoMetadataImportService::setFileTimeLimitForTesting(1500);
        // A failed check returns from the test at once, so the guard is what keeps these settings
        // from reaching the tests that follow.
        const auto restore = qScopeGuard([] {
            exiftool::setCandidatesForTesting(std::nullopt);
            PhotoMetadataImportService::setFileTimeLimitForTesting(0);
        });

        QList<CofraPhoto> photos;
        // The stuck file comes second, so there are photos both before and after it to be read.
        for (const char *name : {"a.jpg", "stuck.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) {
            const QString path = makeImage(photo(QString::fromLatin1(name)));
            tag(path, {QStringLiteral("-XMP-dc:Subject=Tag of %1").arg(name)});
            photos.append(photoAt(path));
        }
        DatabaseHelper &db = DatabaseHelper::instance();
        QStringList reported;
        const job::Report report = PhotoMetadataImportService(db).importPhotos(
            {photos, [&](const CofraPhoto &p, const MetadataImportProgress &) { reported.append(p.fileName); }});
        // Five of the six photos are done and one has failed, yet the callback is called for all
        // six.
        QCOMPARE(report.done, photos.size() - 1);
        QCOMPARE(report.failed(), 1);
        QCOMPARE(report.failures.front().path, photos[1].filePath);
        // The limit of 1500 milliseconds appears in the message as 1.5 seconds.
        QCOMPARE(report.failures.front().message,
                 QStringLiteral("ExifTool could not read the file within 1.5 seconds."));
        QCOMPARE(reported.size(), photos.size());
        const QHash<QString, qint64> marked = db.photoMetadata().getPhotoMetadataImportVersions();
        QVERIFY(!marked.contains(photos[1].filePath));
        QVERIFY(db.photoMetadata().getPhotoCatalogMetadata(photos[1].filePath).tags.isEmpty());
        for (const CofraPhoto &read : photos) {
            if (read.fileName == QLatin1String("stuck.jpg"))
                continue;
            // Each readable photo must have its own tag, which also catches an answer that ends up
            // with the wrong file after a process was replaced.
            QVERIFY2(marked.contains(read.filePath), qPrintable(read.fileName));
            QCOMPARE(db.photoMetadata().getPhotoCatalogMetadata(read.filePath).tags,
                     QStringList{QStringLiteral("Tag of %1").arg(read.fileName)});
        }
    }

    void withoutExifToolTheFileTimeIsTheModifiedEvidence()
    {
        WithoutExifTool without;
        const QString path = makeImage(photo(QStringLiteral("a.jpg")));
        PhotoMetadataImportService service(DatabaseHelper::instance());
        QVERIFY(service.importPhotos({{photoAt(path)}, {}}).succeeded());
        const QString evidence =
            DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(path).dateModifiedEvidence;
        // The time is expected in local time to the millisecond, with no zone, so it must be
        // formatted exactly like this.
        QCOMPARE(evidence, QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    }

    void aCancelledImportStopsBeforeTheNextPhoto()
    {
        struct CancelAfterFirst : job::Observer {
            mutable int asked = 0;
            // The first question is answered with no (0 > 0) and every later one with yes (1 > 0).
            // The import therefore has to ask once before each photo: asking twice before the
            // first would leave nothing done. The counter is mutable because cancelled() is const.
            bool cancelled() const override { return asked++ > 0; }
        } observer;
        const QString a = makeImage(photo(QStringLiteral("a.jpg")));
        const QString b = makeImage(photo(QStringLiteral("b.jpg")));
        WithoutExifTool without;
        PhotoMetadataImportService service(DatabaseHelper::instance());
        const job::Report report = service.importPhotos({{photoAt(a), photoAt(b)}, {}}, observer);
        QVERIFY(report.cancelled);
        QCOMPARE(report.done, 1);
        // The photo that was not reached must stay unmarked, or it would pass for imported.
        QVERIFY(!DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions().contains(b));
    }
};

QTEST_MAIN(TestPhotoMetadataImport)
#include "tst_photo_metadata_import.moc"
