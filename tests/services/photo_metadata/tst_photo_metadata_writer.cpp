/*
 * Turns catalog records into ExifTool arguments, writes them into generated photos, and checks
 * what the reader gets back and what stays on disk. Pure tests look only at arguments,
 * verification or plans; the others run a single write or a batch inside a temporary home. Hooks
 * in the writer run code just after the backup copy and just before ExifTool, so a test can damage
 * a file or break off at a chosen moment. Those hooks, the ExifTool timeout and the clock are
 * shared by the whole process, so they must be reset after each test.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "photo_fixtures.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/photo_metadata/photo_metadata_write_service.h"
#include "services/photo_metadata/photo_metadata_writer.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace photo_fixtures;

namespace {

// Values that exercise cleaning and encoding: the description has spaces to trim, several fields
// hold letters outside ASCII, and the date is exact enough to become an EXIF date.
PhotoCatalogMetadata catalogRecord(const QString &path)
{
    PhotoCatalogMetadata record(path);
    record.tags = {QStringLiteral("Zebra"), QStringLiteral("apple")};
    record.people = {QStringLiteral("Zoë")};
    record.description = QStringLiteral("  Zoë in Łódź  ");
    record.location = QStringLiteral("Łódź");
    record.approximateDate = QStringLiteral("1956-07-04 14:05");
    return record;
}

// Freezes the clock at a local time, which makes the time stamp in a backup's name predictable.
// The value stays until `cleanup` sets an empty function.
void setLocalClock(const QDateTime &local)
{
    // The clock counts in microseconds, Qt in milliseconds, hence the factor. The lambda holds the
    // number by value because it is called after this function has returned.
    const qint64 micro = local.toMSecsSinceEpoch() * 1000;
    Clock::setForTesting([micro] { return micro; });
}

// Names of the files in the backup folder, sorted. A folder that does not exist gives an empty
// list, so this can be asked before a backup was ever made.
QStringList backups()
{
    return QDir(PhotoMetadataWriter::backupFolder()).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Qt Test runs `init` and `cleanup` around each row of a test, not just around each test, so rows
// share no photos.
class TestPhotoMetadataWriter : public QObject {
    Q_OBJECT

private:
    // Replaced for each row. The exact backup lists and counts below rely on nothing being left
    // from an earlier row.
    std::unique_ptr<TestHome> m_home;
    QString photo(const QString &name) const { return m_home->path(QStringLiteral("photos/") + name); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Some hooks capture a test's local variables by reference, so they must be gone before
        // another test writes a photo. Qt Test calls this after a failed check too, which a reset
        // at the end of the test body would miss.
        PhotoMetadataWriter::setBeforeExifToolForTesting({});
        PhotoMetadataWriter::setAfterBackupCopyForTesting({});
        exiftool::setTimeoutForTesting(0);
        Clock::setForTesting({});
        m_home.reset();
    }

    // A row with an empty `exif` expects no date at all. Accepted values have dashes and two-digit
    // months and days, with an optional time after a space or a T; a missing time or missing
    // seconds become zeros, and blanks around the value are ignored.
    void onlyDashedDatesBecomeExifDates_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("exif");
        QTest::newRow("day") << "1956-07-04"
                             << "1956:07:04 00:00:00";
        QTest::newRow("minutes") << "1956-07-04 14:05"
                                 << "1956:07:04 14:05:00";
        QTest::newRow("seconds with T") << " 1956-07-04T14:05:09 "
                                        << "1956:07:04 14:05:09";
        QTest::newRow("dotted") << "1956.07.04"
                                << "";
        QTest::newRow("exif form") << "1956:07:04 10:11:12"
                                   << "";
        QTest::newRow("approximate") << "c. 1956"
                                     << "";
        QTest::newRow("decade") << "1950s"
                                << "";
        QTest::newRow("year") << "1956"
                              << "";
        QTest::newRow("unknown") << "Unknown"
                                 << "";
        // The shape is right but the day does not exist, so the value must be checked against the
        // calendar. The next two rows do the same for the month and the hour.
        QTest::newRow("no such day") << "2021-02-30"
                                     << "";
        QTest::newRow("month 13") << "2021-13-01"
                                  << "";
        QTest::newRow("hour 24") << "2021-01-01 24:00"
                                 << "";
        // Dashes alone are not enough: the month and day need their leading zeros.
        QTest::newRow("undashed digits") << "1956-7-4"
                                         << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void onlyDashedDatesBecomeExifDates()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, exif);
        // `value_or` turns "no date" into an empty string, which is how the rows spell it.
        QCOMPARE(PhotoMetadataWriter::exifDateFromExactCatalogValue(catalog).value_or(QString()), exif);
        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.approximateDate = catalog;
        const QStringList arguments = PhotoMetadataWriter::exifToolArguments(record.filePath, record);
        // The pattern leaves the group open, so a date argument for an unexpected group would be
        // caught as well. An exact date must give precisely three arguments, in this order; any
        // other value gives none.
        const QStringList dates = arguments.filter(QRegularExpression(QStringLiteral("DateTimeOriginal=|CreateDate=")));
        if (exif.isEmpty())
            QVERIFY(dates.isEmpty());
        else
            QCOMPARE(dates, (QStringList{"-EXIF:DateTimeOriginal=" + exif, "-EXIF:CreateDate=" + exif,
                                         "-XMP-exif:DateTimeOriginal=" + exif}));
    }

    // Keywords are trimmed and compared without regard to case, and the first spelling wins:
    // "Beach" and "beach " give one "Beach", " Ann " and "ann" give one "Person: Ann". The empty
    // name and the blank description give no argument. People follow the tags, and the path comes
    // last.
    void argumentsReplaceTheSubjectAndSetOnlyWhatIsGiven()
    {
        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.tags = {QStringLiteral("Beach"), QStringLiteral("beach "), QStringLiteral("Family")};
        record.people = {QStringLiteral(" Ann "), QStringLiteral("ann"), QString()};
        record.description = QStringLiteral("   ");
        QCOMPARE(PhotoMetadataWriter::exifToolArguments(record.filePath, record),
                 (QStringList{"-P", "-overwrite_original", "-charset", "filename=UTF8",
                              "-XMP-dc:Subject=", "-XMP-dc:Subject=Beach", "-XMP-dc:Subject=Family",
                              "-XMP-dc:Subject=Person: Ann", "/p/a.jpg"}));
        // Even an empty record sends the empty subject argument, so writing it removes the
        // keywords a photo already had.
        const PhotoCatalogMetadata empty(QStringLiteral("/p/b.jpg"));
        QCOMPARE(PhotoMetadataWriter::exifToolArguments(empty.filePath, empty),
                 (QStringList{"-P", "-overwrite_original", "-charset", "filename=UTF8",
                              "-XMP-dc:Subject=", "/p/b.jpg"}));
    }

    void writesThenReadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "IMG_0042.JPG";
        QTest::newRow("png") << "scan.png";
        QTest::newRow("tiff") << "scan.tif";
    }
    void writesThenReadsBack()
    {
        QFETCH(QString, name);
        const QString path = makeImage(photo(name));
        // The photo starts with a keyword and a description of its own. Both must be replaced by
        // the record's values, and the backup must still contain them, which is why `before` is
        // read after this step.
        tag(path, {QStringLiteral("-XMP-dc:Subject=old"), QStringLiteral("-XMP-dc:Description=kept")});
        const QByteArray before = bytes(path);
        setLocalClock(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 10, 123), Qt::LocalTime));

        const PhotoCatalogMetadata record = catalogRecord(path);
        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, record);
        QCOMPARE(result.message, QStringLiteral("Metadata written to the original photo."));
        QVERIFY(result.success);
        const QFileInfo info(path);
        // With the clock above, IMG_0042.JPG is backed up as IMG_0042_20240305_142210_123.JPG:
        // local date, time and milliseconds, with the ending's capitals kept.
        const QString backupName = info.completeBaseName() + QStringLiteral("_20240305_142210_123.") + info.suffix();
        QCOMPARE(result.backupPath, QDir(PhotoMetadataWriter::backupFolder()).filePath(backupName));
        QCOMPARE(bytes(*result.backupPath), before);
        QCOMPARE(backups(), QStringList{backupName});

        // Read straight from the file, the subject has the order in which it was written: tags
        // first, then people.
        QCOMPARE(exifToolList(path, QStringLiteral("-XMP-dc:Subject"), "Subject"),
                 PhotoMetadataWriter::keywords(record));
        const PhotoMetadata read = PhotoMetadataReader::read(path);
        // The reader sorts by character code instead, so "Person: Zoë" comes first and the
        // lower-case "apple" last.
        QCOMPARE(read.keywords, (QStringList{"Person: Zoë", "Zebra", "apple"}));
        QCOMPARE(read.description, QStringLiteral("Zoë in Łódź"));
        QCOMPARE(read.rawTags.value(QStringLiteral("XMP Location")), QStringLiteral("Łódź"));
        // The record gave only hours and minutes; the seconds were filled with zeros.
        QCOMPARE(read.dateTaken, QStringLiteral("1956:07:04 14:05:00"));

        // An empty catalog clears the subject and keeps the description and location.
        setLocalClock(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 11, 7), Qt::LocalTime));
        // Blank fields send no argument, so ExifTool leaves their stored values alone. The subject
        // is the exception, as it is always cleared first.
        QVERIFY(PhotoMetadataWriter::write(path, PhotoCatalogMetadata(path)).success);
        QCOMPARE(exifToolList(path, QStringLiteral("-XMP-dc:Subject"), "Subject"), QStringList());
        const PhotoMetadata cleared = PhotoMetadataReader::read(path);
        QCOMPARE(cleared.description, QStringLiteral("Zoë in Łódź"));
        QCOMPARE(cleared.rawTags.value(QStringLiteral("XMP Location")), QStringLiteral("Łódź"));
        QCOMPARE(backups().size(), 2); // the two backups differ in their time part
    }

    // The read-back checks the date taken too, in whichever form the reader gives it.
    void verificationCoversTheDate_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<bool>("fails");
        QTest::newRow("EXIF form") << "1956-07-04 14:05"
                                   << "1956:07:04 14:05:00" << false;
        // The reader may return an XMP date with dashes, a T and a UTC offset. It still has to
        // match the written day, whose missing time counts as midnight.
        QTest::newRow("XMP form") << "1956-07-04"
                                  << "1956-07-04T00:00:00+02:00" << false;
        QTest::newRow("old date kept") << "1956-07-04"
                                       << "2002:07:13 15:58:28" << true;
        // A date was written, so reading none back is a failure and not a case to pass over.
        QTest::newRow("no date read") << "1956-07-04"
                                      << "" << true;
        // An inexact date is never sent to ExifTool, so the old date still in the photo is no sign
        // of a failed write.
        QTest::newRow("nothing written") << "c. 1956"
                                         << "2002:07:13 15:58:28" << false;
    }
    void verificationCoversTheDate()
    {
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        QFETCH(bool, fails);
        // Everything but the date is empty on both sides, so "Date" is the only name that can
        // appear in the list.
        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.approximateDate = written;
        PhotoMetadata read;
        read.dateTaken = readBack;
        QCOMPARE(PhotoMetadataWriter::verificationFailures(record, read),
                 fails ? QStringList{QStringLiteral("Date")} : QStringList());
    }

    // Each row breaks one condition and meets the others, so the message can be tied to its cause.
    // The HEIC row also shows that the ending is matched and quoted in lower case.
    void refusalsMakeNoBackup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("exifTool");
        QTest::addColumn<QString>("message");
        QTest::newRow("heic") << "IMG_1.HEIC" << true << true << "Metadata writing is not enabled for .heic files yet.";
        QTest::newRow("missing") << "gone.jpg" << false << true << "The original photo could not be found.";
        QTest::newRow("no exiftool") << "a.jpg" << true << false
                                     << "ExifTool was not found. Install the 64-bit Windows ExifTool "
                                        "executable and make sure exiftool.exe is available in PATH.";
    }
    void refusalsMakeNoBackup()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(bool, exifTool);
        QFETCH(QString, message);
        const QString path = photo(name);
        // The content need not be an image: these refusals come before ExifTool has to read the
        // file.
        if (exists)
            m_home->writeFile(QStringLiteral("photos/") + name, "not really an image");
        // The optional creates the guard only for the row that needs it, and keeps it alive until
        // after the write below.
        std::optional<WithoutExifTool> without;
        if (!exifTool)
            without.emplace();
        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, catalogRecord(path));
        // Compares the whole result, so a refusal must not name a backup path either.
        QCOMPARE(result, (PhotoMetadataWriteResult{false, message, std::nullopt}));
        QVERIFY(backups().isEmpty());
    }

    // Four failures after the backup has been made. The texts are compared by their beginning
    // only, since what ExifTool adds can vary. The killed process has a different beginning
    // because it gave no answer of its own.
    void aFailedWriteLeavesTheOriginalAsItWas_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("read-only") << "read-only"
                                   << "ExifTool could not update the photo.\nThe photo file is read-only.";
        QTest::newRow("vanished") << "vanished"
                                  << "ExifTool could not update the photo.\n";
        QTest::newRow("not an image") << "garbage"
                                      << "ExifTool could not update the photo.\n";
        QTest::newRow("killed") << "killed"
                                << "Could not run ExifTool: ";
    }
    void aFailedWriteLeavesTheOriginalAsItWas()
    {
        QFETCH(QString, failure);
        QFETCH(QString, messageStart);
        // The killed row needs a much bigger image, so that ExifTool is still busy when the short
        // timeout set below runs out.
        const QString path = makeImage(photo(QStringLiteral("a.jpg")), failure == QLatin1String("killed") ? 3000 : 16);
        // Replaces the image before `before` is read, so the garbage itself is what the backup
        // must hold.
        if (failure == QLatin1String("garbage"))
            m_home->writeFile(QStringLiteral("photos/a.jpg"), QByteArray(5000, 'x'));
        const QByteArray before = bytes(path);
        const QString movedTo = photo(QStringLiteral("moved.jpg"));
        // Runs once the backup exists and before ExifTool starts. Breaking things earlier would
        // change the backup or lead to a refusal instead of a failed write.
        PhotoMetadataWriter::setBeforeExifToolForTesting([&](const QString &target) {
            if (failure == QLatin1String("read-only"))
                QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
            if (failure == QLatin1String("vanished"))
                QFile::rename(target, movedTo);
            // Shortened only here, so that whatever the writer asked of ExifTool earlier had the
            // normal time limit.
            if (failure == QLatin1String("killed"))
                exiftool::setTimeoutForTesting(80);
        });

        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, catalogRecord(path));
        QVERIFY2(!result.success, qPrintable(result.message));
        QVERIFY2(result.message.startsWith(messageStart), qPrintable(result.message));
        // A failed write still reports its backup, and that backup is complete.
        QVERIFY(result.backupPath);
        QCOMPARE(bytes(*result.backupPath), before);
        // The photo was moved away during the write. Putting the backup in its old place would
        // leave the user with two copies, so the path must stay empty and the moved file
        // untouched.
        if (failure == QLatin1String("vanished")) {
            QVERIFY(!QFile::exists(path)); // not recreated
            QCOMPARE(bytes(movedTo), before);
        } else {
            QCOMPARE(bytes(path), before);
        }
        // An ExifTool killed halfway can leave this file behind, and it would block the next
        // write.
        QVERIFY(!QFile::exists(path + QStringLiteral("_exiftool_tmp")));
    }

    // A backup that does not hold the photo's bytes is no backup: it is never kept, and the
    // photo is not written without one.
    void aBackupThatDoesNotMatchThePhotoIsNeitherKeptNorUsed()
    {
        const QString path = makeImage(photo(QStringLiteral("a.jpg")));
        const QByteArray before = bytes(path);
        // Overwrites nine bytes in the middle of the copy. The size stays the same, so only a
        // comparison of the contents can notice. A failing QVERIFY in here leaves just the lambda,
        // but the test is still marked as failed.
        PhotoMetadataWriter::setAfterBackupCopyForTesting([](const QString &partial) {
            QFile file(partial);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 2));
            file.write("corrupted");
        });
        bool exifToolRan = false;
        PhotoMetadataWriter::setBeforeExifToolForTesting([&](const QString &) { exifToolRan = true; });
        QString error;
        // A bad backup is thrown as an exception rather than returned as a result. If nothing is
        // thrown, `error` stays empty and the check below fails.
        try {
            PhotoMetadataWriter::write(path, catalogRecord(path));
        } catch (const std::exception &failure) {
            error = errorText(failure);
        }
        QVERIFY2(error.contains(QLatin1String("does not match the photo")), qPrintable(error));
        QVERIFY(!exifToolRan);
        QCOMPARE(bytes(path), before);
        // Lists every file, so an abandoned ".partial" copy would fail the test as well.
        QCOMPARE(QDir(PhotoMetadataWriter::backupFolder()).entryList(QDir::Files), QStringList());
    }

    void anOriginalChangedByAFailedWriteIsPutBack()
    {
        // Whatever changed the file during a failed write, the backup's bytes come back.
        const QString path = makeImage(photo(QStringLiteral("a.jpg")));
        const QByteArray before = bytes(path);
        // Cuts the photo down to four bytes after the backup was made. ExifTool cannot write to
        // that, and the failed write must then restore the full contents. Unlike the "vanished"
        // case above, the file still exists at its path.
        PhotoMetadataWriter::setBeforeExifToolForTesting([&](const QString &target) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("half");
        });
        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, catalogRecord(path));
        QVERIFY(!result.success);
        QCOMPARE(bytes(path), before);
    }

    void leftoversOfKilledWritesDoNotBlockTheNext()
    {
        // An ExifTool that died mid-write leaves its temporary file beside the photo, and
        // ExifTool then refuses the photo for ever: the leftover is ours and goes.
        const QString path = makeImage(photo(QStringLiteral("a.jpg")));
        m_home->writeFile(QStringLiteral("photos/a.jpg_exiftool_tmp"), "half a photo");
        // A copy to the backup folder that a kill interrupted long ago is cleaned; a recent
        // one may belong to a write in progress and stays.
        QDir().mkpath(PhotoMetadataWriter::backupFolder());
        // Neither name has anything to do with a.jpg: cleaning covers the whole backup folder, and
        // age decides, not the name.
        const QString stale = QDir(PhotoMetadataWriter::backupFolder()).filePath(QStringLiteral("old_1.jpg.partial"));
        const QString recent = QDir(PhotoMetadataWriter::backupFolder()).filePath(QStringLiteral("new_1.jpg.partial"));
        for (const QString &partial : {stale, recent}) {
            QFile file(partial);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("partial");
        }
        // Qt can set a file time only through an open file. One day back counts as stale, while
        // the file just written counts as recent.
        QFile old(stale);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        old.close();

        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, catalogRecord(path));
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(!QFile::exists(path + QStringLiteral("_exiftool_tmp")));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(recent));

        // A leftover that cannot be removed is named, and the photo is left as it was.
        QVERIFY(QDir().mkpath(path + QStringLiteral("_exiftool_tmp/inside")));
        const QByteArray before = bytes(path);
        // A folder with something in it now has the temporary file's name, so it cannot be deleted
        // as a file. The write must stop there instead of letting ExifTool fail on it.
        const PhotoMetadataWriteResult blocked = PhotoMetadataWriter::write(path, catalogRecord(path));
        QVERIFY(!blocked.success);
        QVERIFY2(blocked.message.contains(QStringLiteral("could not be removed")), qPrintable(blocked.message));
        QCOMPARE(bytes(path), before);
    }

    // Both ways of cleaning up must give the same outcome, so the rows share one test body.
    void whatAWriteCutOffLeftGoesAtTheNextBatchAndAtStartUp_data()
    {
        QTest::addColumn<bool>("atStartUp");
        QTest::newRow("next batch") << false;
        QTest::newRow("start-up") << true;
    }
    void whatAWriteCutOffLeftGoesAtTheNextBatchAndAtStartUp()
    {
        QFETCH(bool, atStartUp);
        // The program ends while ExifTool writes a.jpg: its empty temporary file stays beside
        // the photo. A file of that name beside a photo we were not writing is not ours.
        const QString cutOff = makeImage(photo(QStringLiteral("a.jpg")));
        const QString other = makeImage(photo(QStringLiteral("b.jpg")));
        const QString next = makeImage(photo(QStringLiteral("c.jpg")));
        m_home->writeFile(QStringLiteral("photos/b.jpg_exiftool_tmp"), "");
        // Not derived from std::exception, so a handler for ordinary errors does not catch it. It
        // leaves `write` midway, much as the end of the program would.
        struct ProgramEnded {};
        PhotoMetadataWriter::setBeforeExifToolForTesting([](const QString &target) {
            QFile temporary(target + QStringLiteral("_exiftool_tmp"));
            QVERIFY(temporary.open(QIODevice::WriteOnly));
            temporary.close();
            throw ProgramEnded{};
        });
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, PhotoMetadataWriter::write(cutOff, catalogRecord(cutOff)));
        // Without this the batch below would run the hook too and be broken off in the same way.
        PhotoMetadataWriter::setBeforeExifToolForTesting({});
        // The leftover has to survive the interruption, or the checks below would prove nothing.
        QVERIFY(QFile::exists(cutOff + QStringLiteral("_exiftool_tmp")));

        if (atStartUp) {
            PhotoMetadataWriter::removeInterruptedWriteLeftovers();
        } else {
            PhotoMetadataWriter::BatchOptions options;
            // The batch contains only c.jpg. That a.jpg's leftover disappears therefore comes from
            // remembering the interrupted write, not from writing a.jpg again.
            options.items = {{next, catalogRecord(next)}};
            QCOMPARE(PhotoMetadataWriter::writeBatch(options).done, 1);
        }
        QVERIFY(!QFile::exists(cutOff + QStringLiteral("_exiftool_tmp")));
        // This file is as empty as the one beside a.jpg and named in the same way. Only the fact
        // that no write of b.jpg was begun tells them apart.
        QVERIFY(QFile::exists(other + QStringLiteral("_exiftool_tmp")));
        // Once cleaned, a later clean-up has nothing of ours to remove.
        QVERIFY(QFile(cutOff + QStringLiteral("_exiftool_tmp")).open(QIODevice::WriteOnly));
        // The interrupted write must be forgotten once it has been cleaned up. Otherwise a file
        // that appears there later would be deleted as if it were ours.
        PhotoMetadataWriter::removeInterruptedWriteLeftovers();
        QVERIFY(QFile::exists(cutOff + QStringLiteral("_exiftool_tmp")));
    }

    void longNamesAndLongValuesAreWritten()
    {
        // A base name whose backup name (stamp, ending, ".partial") would pass the file
        // system's 255 bytes: the backup's name gives way.
        const QString longName = QString(115, QChar(0x00E9)) + QStringLiteral(".jpg"); // 230 bytes in UTF-8
        // The backup's name would take 230 bytes for the base, 20 for the stamp and 4 for the
        // ending: 254, which fits. The 8 bytes of ".partial" bring it to 262, so the base has to
        // be shortened.
        const QString path = makeImage(photo(longName));
        const QByteArray before = bytes(path);
        PhotoCatalogMetadata record = catalogRecord(path);
        // A description past what one process argument may hold.
        record.description = QString(200 * 1024, QLatin1Char('d'));
        const PhotoMetadataWriteResult result = PhotoMetadataWriter::write(path, record);
        QVERIFY2(result.success, qPrintable(result.message));
        QVERIFY(result.backupPath);
        // Counted in UTF-8 bytes, as the file system does: each é is one QChar but two bytes.
        QVERIFY(QFileInfo(*result.backupPath).fileName().toUtf8().size() <= 255);
        QVERIFY(QFileInfo(*result.backupPath).fileName().endsWith(QStringLiteral(".jpg")));
        QCOMPARE(bytes(*result.backupPath), before);
        QCOMPARE(PhotoMetadataReader::read(path).description, record.description);

        // A name with no room for ExifTool's own temporary name is refused in words.
        const QString tooLong = makeImage(photo(QString(121, QChar(0x00E9)) + QStringLiteral(".jpg")));
        // The photo's name has 242 + 4 = 246 bytes and is valid, but with the 13 of
        // "_exiftool_tmp" it reaches 259. The shorter name above came to 247.
        const PhotoMetadataWriteResult refused = PhotoMetadataWriter::write(tooLong, catalogRecord(tooLong));
        QVERIFY(!refused.success);
        QVERIFY2(refused.message.contains(QStringLiteral("file name is too long")), qPrintable(refused.message));
        // The length is checked before copying, so there is no backup to report.
        QCOMPARE(refused.backupPath, std::nullopt);
    }

    // Writes the same records once with single writes and once as a batch, to twin images in two
    // folders, and expects identical bytes.
    void aBatchWritesWhatOneProcessPerFileWrites()
    {
        QList<PhotoMetadataWriter::BatchItem> items;
        QStringList singles;
        for (const char *name : {"a.jpg", "b.png", "c.tif", "d.jpg"}) {
            const QString single = makeImage(photo(QStringLiteral("single/") + QString::fromLatin1(name)));
            const QString batch = makeImage(photo(QStringLiteral("batch/") + QString::fromLatin1(name)));
            PhotoCatalogMetadata record = catalogRecord(batch);
            // Gives each photo a keyword of its own, so that records mixed up between photos would
            // show in the bytes.
            record.tags.append(QString::fromLatin1(name));
            // Applies to the fourth photo, d.jpg. ExifTool reads a line beginning with # in an
            // argument file as a comment, so a description split there would lose its second half.
            if (items.size() == 3) // a line break cannot travel on one argument line
                record.description = QStringLiteral("First line\n#second line");
            QVERIFY(PhotoMetadataWriter::write(single, record).success);
            items.append({batch, record});
            singles.append(single);
        }
        // A missing file counts as one failure and does not stop the batch. It is added last so
        // that the indices of `items` and `singles` still match.
        items.append({photo(QStringLiteral("batch/missing.jpg")), PhotoCatalogMetadata(QString())});
        QStringList written;
        const job::Report report = PhotoMetadataWriter::writeBatch(
            {items, [&](const QString &path, const PhotoMetadataWriteResult &) { written.append(path); }});
        QCOMPARE(report.done, 4);
        QCOMPARE(report.failed(), 1);
        QCOMPARE(report.failures.front().message, QStringLiteral("The original photo could not be found."));
        // The callback is also called for the photo that failed: four written and one missing.
        QCOMPARE(written.size(), 5);
        for (int i = 0; i < singles.size(); ++i)
            QCOMPARE(bytes(items[i].path), bytes(singles[i]));
    }

    // A verified batch reports each photo in order, read back as its own write left it (a
    // photo listed twice is written again only after its first write was read back), and
    // each photo's progress comes after the photo before it was reported.
    void aVerifiedBatchReportsEachPhotoAsItsWriteLeftIt()
    {
        // Progress and outcomes go into one list, which makes their order relative to each other
        // testable.
        struct Events final : job::Observer {
            QStringList seen;
            void progress(const job::Progress &progress) override
            {
                // Progress without a current item does not announce a photo and is left out.
                if (!progress.currentItem.isEmpty())
                    seen << QStringLiteral("writing %1").arg(QFileInfo(progress.currentItem).fileName());
            }
        } events;
        PhotoMetadataWriter::BatchOptions options;
        // One tag per entry: the keywords read back then tell which of the writes the reader saw.
        const auto add = [&](const QString &path, const QString &tag) {
            PhotoCatalogMetadata record(path);
            record.tags = {tag};
            options.items.append({path, record});
        };
        const QString a = makeImage(photo(QStringLiteral("a.jpg")));
        add(a, QStringLiteral("first"));
        add(makeImage(photo(QStringLiteral("b.png"))), QStringLiteral("other"));
        add(a, QStringLiteral("second"));
        add(photo(QStringLiteral("missing.jpg")), QStringLiteral("gone"));
        add(makeImage(photo(QStringLiteral("c.tif"))), QStringLiteral("last"));
        options.verify = true;
        // With this set, a missing photo is counted as skipped. The batch above leaves it unset
        // and gets a failure.
        options.skipMissingFiles = true;
        options.onOutcome = [&](const QString &path, const PhotoMetadataWriter::BatchItemOutcome &outcome) {
            const QString name = QFileInfo(path).fileName();
            if (outcome.skipped)
                events.seen << name + QStringLiteral(" skipped");
            else
                events.seen << name + (outcome.verified() ? QStringLiteral(" verified ") : QStringLiteral(" failed "))
                                   + (outcome.readBack ? outcome.readBack->keywords.join(u',') : QString());
        };
        const job::Report report = PhotoMetadataWriter::writeBatch(options, events);
        // Were all photos read back at the end, the first entry for a.jpg would show "second"
        // instead of "first".
        QCOMPARE(events.seen,
                 (QStringList{"writing a.jpg", "a.jpg verified first", "writing b.png", "b.png verified other",
                              "writing a.jpg", "a.jpg verified second", "writing missing.jpg", "missing.jpg skipped",
                              "writing c.tif", "c.tif verified last"}));
        // Counts writes, not files: a.jpg is in there twice.
        QCOMPARE(report.done, 4);
        QCOMPARE(report.skipped, 1);
        QCOMPARE(report.failed(), 0);
    }

    // Plans trim values and drop empty ones and exact duplicates, but keep "Ann" and "ann" apart,
    // unlike the arguments for ExifTool. The date stays as catalog text, so "1956" is not dropped
    // for being inexact.
    void plansCarryTheCleanedRecord()
    {
        CofraPhoto withRecord;
        withRecord.filePath = QStringLiteral("/p/a.jpg");
        CofraPhoto without;
        without.filePath = QStringLiteral("/p/b.jpg");
        PhotoCatalogMetadata record(withRecord.filePath);
        record.people = {QStringLiteral(" Ann "), QString(), QStringLiteral("Ann"), QStringLiteral("ann")};
        record.tags = {QStringLiteral("x"), QStringLiteral("x ")};
        record.approximateDate = QStringLiteral(" 1956 ");
        record.location = QStringLiteral(" Oslo ");
        record.description = QStringLiteral(" hi ");
        // Records are looked up by file path. A photo without one still gets a plan, with every
        // field empty, so plans and photos correspond one to one.
        const QList<PhotoMetadataWritePlan> plans = PhotoMetadataWriteService().createPlans({{withRecord.filePath,
                                                                                              record}},
                                                                                            {withRecord, without});
        QCOMPARE(plans.size(), 2);
        QCOMPARE(plans[0], (PhotoMetadataWritePlan{withRecord, {"Ann", "ann"}, {"x"}, "1956", "Oslo", "hi"}));
        QCOMPARE(plans[1], (PhotoMetadataWritePlan{without, {}, {}, {}, {}, {}}));
    }
};

QTEST_MAIN(TestPhotoMetadataWriter)
#include "tst_photo_metadata_writer.moc"
