/*
 * Checks that photo metadata read from files on disk comes out the same by each route the reader
 * has: a separate ExifTool process per file, a long-lived session serving many commands, and no
 * ExifTool at all, where the file's own EXIF and XMP bytes must do. The first slot builds a set of
 * small tagged images in a temporary home, and the later slots read them or add files of their
 * own. The route is chosen by passing a session pointer to the reader or by holding a
 * WithoutExifTool object in scope. Expected values are written out where the tags are known; the
 * session tests instead compare two readings of the same file.
 */
#include "photo_fixtures.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace photo_fixtures;
using photo_metadata_detail::extractXmpPackets;
using photo_metadata_detail::gpsToDecimal;

namespace {

// In ExifTool's syntax "=" sets a tag and "+=" adds an item to a list. "apple" is given twice and
// the order is mixed, so the expected keywords {"Person: Ann", "Zebra", "apple"} show both that
// duplicates are dropped and that sorting goes by character code, with capitals before small
// letters.
const QStringList kKeywordArguments{QStringLiteral("-XMP-dc:Subject=apple"),
                                    QStringLiteral("-XMP-dc:Subject+=Zebra"),
                                    QStringLiteral("-XMP-dc:Subject+=Person: Ann"),
                                    QStringLiteral("-XMP-dc:Subject+=apple"),
                                    QStringLiteral("-XMP-dc:Description=Zoë in Łódź"),
                                    QStringLiteral("-XMP-iptcCore:Location=Łódź"),
                                    QStringLiteral("-EXIF:DateTimeOriginal=2019:07:04 10:11:12")};

// Wraps RDF content in the envelope the XMP search looks for. Only the x and rdf prefixes are
// declared here; a body that uses dc or xmp must declare them itself or the packet is not valid
// namespaced XML.
QByteArray packet(const QByteArray &body)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           + body + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

} // namespace

// Qt Test runs the slots in the order they are declared, with initTestCase first and
// cleanupTestCase last, and a slot named X_data fills the table for slot X. A failed QVERIFY or
// QCOMPARE returns from its slot at once, so the lines after it do not run.
class TestPhotoMetadataReader : public QObject {
    Q_OBJECT

private:
    // Null until initTestCase has run and again after cleanupTestCase; fixture() dereferences it
    // without a check, so it can be used only between the two.
    std::unique_ptr<TestHome> m_home;
    // Later rows pick entries by index: 0 tagged.jpg, 1 tagged.png, 2 tagged.tif, 3 nogps.jpg, 4
    // plain.jpg, 5 one-subject.jpg, 6 missing.jpg. Inserting a file anywhere but at the end
    // changes what those rows test.
    QStringList m_fixtures; // every tagged or plain file, for the session comparison

    // Only composes the path and creates nothing, which is how missing.jpg can be named without
    // existing.
    QString fixture(const QString &name) const { return m_home->path(QStringLiteral("photos/") + name); }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        // The three formats get identical tags, so exifXmpAndExifToolCombine can hold them to one
        // set of expected values.
        for (const char *name : {"tagged.jpg", "tagged.png", "tagged.tif"}) {
            const QString path = makeImage(fixture(QString::fromLatin1(name)));
            tag(path, kKeywordArguments + gpsArguments());
            m_fixtures.append(path);
        }
        const QString noGps = makeImage(fixture(QStringLiteral("nogps.jpg")));
        tag(noGps, kKeywordArguments);
        m_fixtures.append(noGps);
        m_fixtures.append(makeImage(fixture(QStringLiteral("plain.jpg"))));
        // A subject of one text holding two words; a missing file.
        const QString one = makeImage(fixture(QStringLiteral("one-subject.jpg")));
        tag(one, {QStringLiteral("-XMP-dc:Subject=beach, sunset")});
        m_fixtures.append(one);
        // Only the path is listed, no file is made. The session comparisons thus include an entry
        // whose record is the empty PhotoMetadata.
        m_fixtures.append(fixture(QStringLiteral("missing.jpg")));
    }
    void cleanupTestCase() { m_home.reset(); }

    void gpsTextsBecomeSignedDegrees_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<double>("expected");
        // Degrees + minutes/60 + seconds/3600: 2103/100 is 21.03 seconds, so 41 + 52/60 +
        // 21.03/3600 = 41.87250833.
        QTest::newRow("north") << "[41, 52, 2103/100]"
                               << "N" << true << 41.87250833;
        // S and W make the result negative. The reference is matched without regard to case here,
        // and with blanks around it in the "west" row.
        QTest::newRow("lower-case south") << "[41, 52, 2103/100]"
                                          << "s" << true << -41.87250833;
        QTest::newRow("west") << "[87, 37, 4021/100]"
                              << " W " << true << -87.62783611;
        QTest::newRow("degrees only") << "[41]"
                                      << "N" << true << 41.0;
        // Without usable degrees there is no position, even though the minutes could be read.
        QTest::newRow("zero denominator degrees") << "[5/0, 52, 0]"
                                                  << "N" << false << 0.0;
        // Unusable minutes or seconds count as zero and do not spoil the rest: 41 + 0 + 36/3600 =
        // 41.01. The next row drops its seconds the same way: 41 + 30/60 = 41.5.
        QTest::newRow("zero denominator minutes") << "[41, 5/0, 36]"
                                                  << "N" << true << 41.01;
        QTest::newRow("unreadable seconds") << "[41, 30, x]"
                                            << "E" << true << 41.5;
        QTest::newRow("nothing") << "[]"
                                 << "N" << false << 0.0;
        QTest::newRow("three pieces") << "[1/2/3]"
                                      << "N" << false << 0.0;
    }
    void gpsTextsBecomeSignedDegrees()
    {
        QFETCH(QString, printed);
        QFETCH(QString, reference);
        QFETCH(bool, hasValue);
        QFETCH(double, expected);
        const std::optional<double> value = gpsToDecimal(printed, reference);
        QCOMPARE(value.has_value(), hasValue);
        // The comparison above has settled that value is set when hasValue is true, so it may be
        // dereferenced. The expected numbers are rounded to eight decimals, an error of at most
        // 5e-9, well inside the 1e-7 allowed.
        if (hasValue)
            QVERIFY2(qAbs(*value - expected) < 1e-7, qPrintable(QString::number(*value, 'f', 10)));
    }

    void packetsAreCutInFileOrderAndAnUnclosedOneEndsTheSearch()
    {
        // A packet is returned whole, tags included, and its start tag may carry attributes. Bytes
        // between packets are skipped whether or not they are text.
        const QByteArray first = "<x:xmpmeta>1</x:xmpmeta>";
        const QByteArray second = "<x:xmpmeta a='b'>2</x:xmpmeta>";
        const QList<QByteArray> packets = extractXmpPackets("junk" + first + "\xff\xd8" + second
                                                            + "<x:xmpmeta>3 never closed");
        QCOMPARE(packets, (QList<QByteArray>{first, second}));
    }

    void theLocatorTakesTheFirstCandidateThatAnswers()
    {
        // A missing absolute path and a program that fails "-ver" are passed over; a bare
        // name found on the PATH stays a bare name.
        exiftool::setCandidatesForTesting(
            QStringList{QStringLiteral("/nonexistent/kv/exiftool"), QStringLiteral("/bin/false"),
                        QStringLiteral("kv-no-such-exiftool"), QStringLiteral("exiftool")});
        QCOMPARE(exiftool::find(), std::optional<QString>(QStringLiteral("exiftool")));
        exiftool::setCandidatesForTesting(std::nullopt);
        // With nullopt in place of a list the search must still end at the bare name, so these
        // tests need an ExifTool that can be started from the PATH.
        QCOMPARE(exiftool::find(), std::optional<QString>(QStringLiteral("exiftool")));
        // A program that cannot be started is reported through the result: finished stays false
        // and errorText says why.
        const ExifToolRun missing = exiftool::run(QStringLiteral("/nonexistent/kv/exiftool"), {});
        QVERIFY(!missing.finished);
        QVERIFY(!missing.errorText.isEmpty());
    }

    void aMissingFileReadsAsTheEmptyRecord()
    {
        QCOMPARE(PhotoMetadataReader::read(fixture(QStringLiteral("missing.jpg"))), PhotoMetadata());
    }

    void exifXmpAndExifToolCombine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "tagged.jpg";
        QTest::newRow("png") << "tagged.png";
        QTest::newRow("tiff") << "tagged.tif";
    }
    void exifXmpAndExifToolCombine()
    {
        QFETCH(QString, name);
        const PhotoMetadata metadata = PhotoMetadataReader::read(fixture(name));
        // The text is the list as printed, a space and the reference; gpsToDecimal takes the same
        // two pieces separately.
        QCOMPARE(metadata.latitudeText, QStringLiteral("[41, 52, 2103/100] N"));
        QCOMPARE(metadata.longitudeText, QStringLiteral("[87, 37, 4021/100] W"));
        QVERIFY(metadata.latitude && qAbs(*metadata.latitude - 41.87250833) < 1e-7);
        // Added, not subtracted, because the expected longitude is west and so -87.62783611.
        QVERIFY(metadata.longitude && qAbs(*metadata.longitude + 87.62783611) < 1e-7);
        QCOMPARE(metadata.keywords, (QStringList{"Person: Ann", "Zebra", "apple"}));
        QCOMPARE(metadata.description, QStringLiteral("Zoë in Łódź"));
        QCOMPARE(metadata.rawTags.value(QStringLiteral("XMP Location")), QStringLiteral("Łódź"));
        QCOMPARE(metadata.rawTags.value(QStringLiteral("EXIF DateTimeOriginal")),
                 QStringLiteral("2019:07:04 10:11:12"));
        QCOMPARE(metadata.rawTags.value(QStringLiteral("GPS GPSLatitudeRef")), QStringLiteral("N"));
        QCOMPARE(metadata.dateTaken, QStringLiteral("2019:07:04 10:11:12"));
        // ExifTool's own file date form, not the file system's ISO text.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d"))
                     .match(metadata.fileModified)
                     .hasMatch(),
                 qPrintable(metadata.fileModified));
    }

    void aSubjectOfOneTextIsOneKeyword()
    {
        // ExifTool prints a one-item list as a plain string; the XMP packet holds the one
        // item too. A person written surname first must not become two people.
        const PhotoMetadata metadata = PhotoMetadataReader::read(fixture(QStringLiteral("one-subject.jpg")));
        QCOMPARE(metadata.keywords, QStringList{"beach, sunset"});
        const QString person = makeImage(fixture(QStringLiteral("surname-first.jpg")));
        tag(person, {QStringLiteral("-XMP-dc:Subject=Person: Doe, Jane")});
        QCOMPARE(PhotoMetadataReader::read(person).keywords, QStringList{"Person: Doe, Jane"});
    }

    void anEmptyGpsDirectoryIsNoPosition()
    {
        // Rationals of 0/0 are what an empty GPS directory holds: no location text comes
        // of them. The file is tagged with known rationals, which are then zeroed in place.
        const QString path = makeImage(fixture(QStringLiteral("empty-gps.jpg")));
        // Whole numbers are stored as n/1, which gives the byte runs searched for below: 17
        // becomes 00000011 00000001.
        tag(path, {QStringLiteral("-GPSLatitude=17 23 29"), QStringLiteral("-GPSLatitudeRef=N"),
                   QStringLiteral("-GPSLongitude=19 31 37"), QStringLiteral("-GPSLongitudeRef=W")});
        QByteArray data = bytes(path);
        for (const char *hex : {"000000110000000100000017000000010000001d00000001",    // 17/1 23/1 29/1
                                "00000013000000010000001f000000010000002500000001"}) { // 19/1 31/1 37/1
            const QByteArray rationals = QByteArray::fromHex(hex);
            // Guards the test itself: if the rationals were stored in another form, nothing would
            // be zeroed and the checks below would look at a real position.
            QVERIFY(data.contains(rationals));
            // The zeros take exactly as many bytes as they replace. EXIF finds its values by
            // offset, so a change of length would misplace whatever follows.
            data.replace(rationals, QByteArray(rationals.size(), '\0'));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        // Closing flushes the buffered bytes, so the reader, which opens the path itself, sees the
        // whole file.
        file.close();

        WithoutExifTool without;
        const PhotoMetadata metadata = PhotoMetadataReader::read(path);
        QVERIFY2(metadata.latitudeText.isEmpty(), qPrintable(metadata.latitudeText));
        QVERIFY2(metadata.longitudeText.isEmpty(), qPrintable(metadata.longitudeText));
        QCOMPARE(metadata.latitude, std::nullopt);
    }

    void anOverDeepXmpPacketIsSkipped()
    {
        // A packet nested far past anything real (and a deep run of descriptions) is
        // skipped as unreadable, quickly and without recursion; the file's other packet is
        // still read.
        WithoutExifTool without;
        const QString path = makeImage(fixture(QStringLiteral("deep-xmp.jpg")));
        // Each round opens two elements, so 400,000 are open at the deepest point, in about 10 MB
        // of text. The tags are closed in matching order, which leaves depth as the only reason to
        // reject the packet.
        const int depth = 200000;
        QByteArray deep = "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
        for (int i = 0; i < depth; ++i)
            deep += "<dc:description><rdf:li>x";
        for (int i = 0; i < depth; ++i)
            deep += "</rdf:li></dc:description>";
        deep += "</rdf:Description>";
        append(path, packet(deep));
        // Comes after the deep packet in the file, so finding "Kept" shows that rejecting one
        // packet does not end the reading of later ones.
        append(path, packet("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:subject><rdf:Bag><rdf:li>Kept</rdf:li></rdf:Bag></dc:subject>"
                            "</rdf:Description>"));
        const PhotoMetadata metadata = PhotoMetadataReader::read(path);
        QCOMPARE(metadata.keywords, QStringList{"Kept"});
        QCOMPARE(metadata.description, QString());
    }

    void withoutExifToolTheFileSaysWhatExifAndXmpGive()
    {
        const QString path = fixture(QStringLiteral("tagged.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The milliseconds are set on purpose to appear in the expected text,
        // "2024-03-05T14:22:10.123". Later slots read this file too, but they compare two readings
        // of it, so the changed time does not disturb them.
        const QDateTime modified(QDate(2024, 3, 5), QTime(14, 22, 10, 123), Qt::LocalTime);
        // Qt can set a file time only while the file is open, hence the open above although no
        // content is written.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        WithoutExifTool without;
        QCOMPARE(exiftool::find(), std::nullopt);
        const PhotoMetadata metadata = PhotoMetadataReader::read(path);
        QCOMPARE(metadata.fileModified, QStringLiteral("2024-03-05T14:22:10.123"));
        QVERIFY(metadata.fileCreated.isEmpty());
        QCOMPARE(metadata.keywords, (QStringList{"Person: Ann", "Zebra", "apple"}));
        QCOMPARE(metadata.description, QStringLiteral("Zoë in Łódź")); // XMP is UTF-8
        QCOMPARE(metadata.latitudeText, QStringLiteral("[41, 52, 2103/100] N"));
        // The same file yields this tag in exifXmpAndExifToolCombine, so it is one that only
        // ExifTool supplies.
        QVERIFY(!metadata.rawTags.contains(QStringLiteral("XMP Location")));
    }

    void xmpPacketsInTheBytes()
    {
        WithoutExifTool without;
        const QString path = makeImage(fixture(QStringLiteral("xmp.jpg")));
        // The body closes x:xmpmeta while two elements are still open, so this is not well-formed
        // XML. "lost" must not turn up among the keywords, and the packet after it must still be
        // read.
        append(path, packet("<broken><rdf:li>lost</x:xmpmeta>"));
        // Packs several edge cases into one packet: a date given as an attribute with blanks
        // around it, a keyword of only a blank, which is dropped, and an empty first description,
        // which is passed over for the next. Plain text and CDATA are joined, so "From " and "XMP"
        // give "From XMP".
        append(
            path,
            packet(
                "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreateDate=\" 2001-02-03T04:05:06 \""
                " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                "<dc:subject><rdf:Bag><rdf:li>Zo\xc3\xab</rdf:li><rdf:li> "
                "</rdf:li><rdf:li>Beach</rdf:li></rdf:Bag></dc:subject>"
                "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li>"
                "<rdf:li>From <![CDATA[XMP]]></rdf:li></rdf:Alt></dc:description>"
                "</rdf:Description>"));
        const PhotoMetadata metadata = PhotoMetadataReader::read(path);
        QCOMPARE(metadata.dateTaken, QStringLiteral("2001-02-03T04:05:06"));
        QCOMPARE(metadata.keywords, (QStringList{"Beach", "Zoë"}));
        QCOMPARE(metadata.description, QStringLiteral("From XMP"));
    }

    void aKeywordIsNeverTakenForTheDescription()
    {
        // rdf:Description holds the subject list; only a description property describes.
        WithoutExifTool without;
        const QString path = makeImage(fixture(QStringLiteral("subject-only.jpg")));
        append(path, packet("<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:subject><rdf:Bag><rdf:li>Beach</rdf:li></rdf:Bag></dc:subject>"
                            "</rdf:Description>"));
        const PhotoMetadata metadata = PhotoMetadataReader::read(path);
        QCOMPARE(metadata.keywords, QStringList{"Beach"});
        QCOMPARE(metadata.description, QString());
    }

    void aBatchSessionReadsWhatOneProcessPerFileReads()
    {
        const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
        QVERIFY(session);
        // The second round sends the same files through a session that has already answered for
        // each of them, so output left over from an earlier command would show as a difference.
        for (int round = 0; round < 2; ++round) {
            for (const QString &path : m_fixtures)
                QCOMPARE(PhotoMetadataReader::read(path, session.get()), PhotoMetadataReader::read(path));
        }
        // A session whose process was stopped starts a new one for the next command.
        const qint64 pid = session->processIdForTesting();
        // Must stand before the kill: a pid of 0 would signal the test's own process group, and -1
        // every process it may signal.
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGKILL);
        // The result is dropped because this read may meet the dead process. The next one must be
        // correct again.
        PhotoMetadataReader::read(m_fixtures.first(), session.get()); // may see the stop
        QCOMPARE(PhotoMetadataReader::read(m_fixtures.first(), session.get()),
                 PhotoMetadataReader::read(m_fixtures.first()));
    }

    // Several files read with one ExifTool command give what reading each alone gives, also
    // when one of them cannot be read by ExifTool, is missing, or is listed twice, with or
    // without a time limit for the command.
    void readingSeveralFilesAtOnceReadsWhatOneByOneReads_data()
    {
        // Qt Test calls this after initTestCase, so m_fixtures is already filled when the rows are
        // built.
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("every fixture") << m_fixtures;
        // ExifTool fails on an empty file, and with it the whole command.
        const QString empty = m_home->writeFile(QStringLiteral("photos/empty.jpg"), QByteArray());
        // The unreadable file stands between two good ones, so the records on both sides of it
        // must survive the failed command.
        QTest::newRow("one ExifTool cannot read") << QStringList{m_fixtures[0], empty, m_fixtures[3]};
        // One record is due per listed path, not per distinct file: three here, the first equal to
        // the third.
        QTest::newRow("one listed twice") << QStringList{m_fixtures[1], m_fixtures[4], m_fixtures[1]};
    }
    void readingSeveralFilesAtOnceReadsWhatOneByOneReads()
    {
        QFETCH(QStringList, paths);
        const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
        QVERIFY(session);
        QList<PhotoMetadata> oneByOne;
        for (const QString &path : paths)
            oneByOne.append(PhotoMetadataReader::read(path));
        // Lists compare position by position, so the records must also come back in the order of
        // the paths.
        QCOMPARE(PhotoMetadataReader::read(paths, session.get()), oneByOne);
        // With a time limit for the command: the same, and no file reported as unreadable.
        QStringList unreadable{QStringLiteral("left over")};
        QCOMPARE(PhotoMetadataReader::read(paths, session.get(), 20000, &unreadable), oneByOne);
        QCOMPARE(unreadable, QStringList(paths.size(), QString()));
    }

    void aSessionsProcessEndsWithTheProgram()
    {
        // Killed programs must not leave ExifTool polling its input for ever.
        QProcess probe;
        // The macro must be defined by the build as a string literal naming the helper program.
        // That program prints the process id of its ExifTool as its first line.
        probe.start(QStringLiteral(KV_EXIFTOOL_SESSION_PROBE), {});
        QVERIFY(probe.waitForStarted());
        QVERIFY(probe.waitForReadyRead(60000));
        const qint64 pid = probe.readLine().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // Shows that the process is alive before the kill; without this, finding it gone later
        // would prove nothing.
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        // On Unix this sends SIGKILL, so the helper gets no chance to run destructors or stop its
        // ExifTool itself.
        probe.kill();
        QVERIFY(probe.waitForFinished());
        // No readable stat file means the process is gone.
        auto running = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = stat.readAll();
            // The stat line reads "pid (name) state ...", and the name may itself hold parentheses
            // or spaces, so the last ")" is the reliable mark. Two characters on, past the bracket
            // and the blank, stands the state letter.
            const int close = text.lastIndexOf(')');
            return close > 0 && text.mid(close + 2, 1) != "Z"; // an unreaped zombie has ended
        };
        // The process may take a while to notice that its parent is gone, so it is polled every 50
        // ms for up to 30 seconds. The final check asks once more instead of relying on the loop's
        // last answer.
        QDeadlineTimer deadline(30000);
        while (running() && !deadline.hasExpired())
            QThread::msleep(50);
        QVERIFY(!running());
    }

    void aSessionCarriesArgumentsALineCannotHold()
    {
        // A file name with a line break goes to a process of its own and is still read.
        const QString path = makeImage(fixture(QStringLiteral("two\nlines.jpg")));
        tag(path, {QStringLiteral("-XMP-dc:Subject=odd")});
        const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
        QVERIFY(session);
        const PhotoMetadata metadata = PhotoMetadataReader::read(path, session.get());
        QCOMPARE(metadata.keywords, QStringList{"odd"});
        // The keyword alone would not prove that ExifTool ran, since XMP is also read from the
        // file's bytes. The date does: the fallback form has a "T" between date and time,
        // ExifTool's has a space.
        QVERIFY(!metadata.fileModified.contains(QLatin1Char('T'))); // ExifTool's form
    }
};

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included below, after the full definition.
QTEST_MAIN(TestPhotoMetadataReader)
#include "tst_photo_metadata_reader.moc"
