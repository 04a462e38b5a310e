/*
 * Checks the move of a photo into the application's own trash folder and the JSON manifest that
 * records where it came from. Each test works on small files below a TestHome, calls movePhoto
 * with a callback that stands in for the user's answer, then looks at the outcome, the files on
 * disk and the manifest read back. A test that fixes the clock relies on cleanup to release it.
 */
#include "core/clock.h"
#include "core/json.h"
#include "services/photo_trash_fallback.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Creates the parent folders first and hands the path back, so that a test can make a file and
// name it in one statement.
QString makeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A manifest that cannot be opened or parsed comes back as an empty value, so the tests compare
// the size before they index into it.
OrderedJson manifest()
{
    QFile file(detail_photo_trash::manifestFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return json::parseOrdered(QString::fromUtf8(file.readAll())).value_or(OrderedJson());
}

// A missing key throws here, so an empty result means that the key is present and holds an empty
// string.
QString text(const OrderedJson &item, const char *key)
{
    return QString::fromStdString(item.at(key).get<std::string>());
}

const auto yes = [](const QString &) { return true; };

} // namespace

class TestPhotoTrashFallback : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, also after a failed one, so a fixed time does
    // not leak into the next test.
    void cleanup() { Clock::setForTesting({}); }

    void sameNamesFromTwoFoldersBothLandInTheManifest()
    {
        TestHome home;
        // The clock counts in microseconds while the manifest stores milliseconds:
        // 1700000000123000 is recorded as 1700000000123.
        Clock::setForTesting([] { return qint64(1700000000123000); });
        const QString first = makeFile(home.path(QStringLiteral("a/Garden.jpg")), "first");
        const QString second = makeFile(home.path(QStringLiteral("b/Garden.jpg")), "second");

        const auto one = detail_photo_trash::movePhoto(first, QStringLiteral("Garden.jpg"), yes);
        const auto two = detail_photo_trash::movePhoto(second, QStringLiteral("Garden.jpg"), yes);
        QVERIFY(one.moved && two.moved);
        QCOMPARE(two.message, QStringLiteral("Garden.jpg moved to Photo Trash."));

        const QString folder = home.documents() + QStringLiteral("/Keldmark Veyra/Photo Trash");
        QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
        const OrderedJson list = manifest();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(text(list[0], "trash_path"), folder + QStringLiteral("/Garden.jpg"));
        QCOMPARE(text(list[0], "original_path"), first);
        QCOMPARE(list[0]["trashed_at_milliseconds"].get<qint64>(), qint64(1700000000123));
        // The second photo finds its name taken, so a number goes in before the extension while
        // the original path stays as it was.
        QCOMPARE(text(list[1], "trash_path"), folder + QStringLiteral("/Garden (2).jpg"));
        QCOMPARE(text(list[1], "original_path"), second);
        // Six bytes is the length of "second"; "first" has five. The numbered file therefore holds
        // the second photo.
        QCOMPARE(QFile(folder + "/Garden (2).jpg").size(), qint64(6));

        QFile raw(detail_photo_trash::manifestFile());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Pins the layout on disk, which parsing would hide: two-space indentation, with
        // trash_path as the first key of an entry.
        QVERIFY(raw.readAll().startsWith("[\n  {\n    \"trash_path\""));
    }

    void aMalformedManifestIsRebuiltFromTheFolder()
    {
        TestHome home;
        const QString folder = detail_photo_trash::directory();
        const QString earlier = makeFile(folder + QStringLiteral("/Old.jpg"), "old");
        // Read before the move, because the rebuilt entry takes the file's modification time as
        // its time of trashing.
        const qint64 earlierTime = QFileInfo(earlier).lastModified().toMSecsSinceEpoch();
        makeFile(detail_photo_trash::manifestFile(), "{ not json");

        const QString photo = makeFile(home.path(QStringLiteral("p/Garden.jpg")), "garden");
        // The move itself triggers the rebuild: files already in the folder are listed first, then
        // the new photo is appended.
        QVERIFY(detail_photo_trash::movePhoto(photo, QStringLiteral("Garden.jpg"), yes).moved);

        const OrderedJson list = manifest();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(text(list[0], "trash_path"), folder + QStringLiteral("/Old.jpg"));
        // The folder cannot tell where an older file came from, so its original path is recorded
        // as empty.
        QCOMPARE(text(list[0], "original_path"), QString());
        QCOMPARE(list[0]["trashed_at_milliseconds"].get<qint64>(), earlierTime);
        QCOMPARE(text(list[1], "original_path"), photo);
    }

    void theUserIsAskedBeforeThePhotoMoves()
    {
        TestHome home;
        const QString photo = makeFile(home.path(QStringLiteral("p/Garden.jpg")), "garden");
        QStringList asked;
        const auto declined = detail_photo_trash::movePhoto(photo, QStringLiteral("Garden.jpg"), [&](const QString &n) {
            asked.append(n);
            return false;
        });
        QVERIFY(!declined.moved);
        // Declining is not an error: the outcome carries no message and the photo stays in place.
        QVERIFY(declined.message.isEmpty());
        QCOMPARE(asked, QStringList{QStringLiteral("Garden.jpg")});
        QVERIFY(QFileInfo::exists(photo));

        const auto confirmation = detail_photo_trash::confirmation(QStringLiteral("Garden.jpg"));
        QCOMPARE(confirmation.title, QStringLiteral("Move photo to trash?"));
        QCOMPARE(confirmation.text, QStringLiteral("\"Garden.jpg\" will be removed from its source folder and moved "
                                                   "to Keldmark Veyra Photo Trash.\n\nYou can restore it later. It "
                                                   "will not be permanently deleted."));
        QCOMPARE(confirmation.confirmLabel, QStringLiteral("Move to Photo Trash"));

        // A photo that has gone is reported without a question.
        QVERIFY(QFile::remove(photo));
        // This callback would agree, so the refusal can only come from the missing file. The list
        // still holding one name proves that no second question was asked.
        const auto missing = detail_photo_trash::movePhoto(photo, QStringLiteral("Garden.jpg"), [&](const QString &) {
            asked.append(QStringLiteral("again"));
            return true;
        });
        QVERIFY(!missing.moved);
        QCOMPARE(missing.message, QStringLiteral("The source photo could not be found."));
        QCOMPARE(missing.messageSeconds, 4);
        QCOMPARE(asked.size(), 1);
    }

    void aFailedMoveSaysWhy()
    {
        TestHome home;
        const QString photo = makeFile(home.path(QStringLiteral("p/Garden.jpg")), "garden");
        // The trash folder cannot be made: a file stands where its parent should be.
        makeFile(home.documents() + QStringLiteral("/Keldmark Veyra"), "in the way");
        const auto outcome = detail_photo_trash::movePhoto(photo, QStringLiteral("Garden.jpg"), yes);
        QVERIFY(!outcome.moved);
        QVERIFY2(outcome.message.startsWith(QLatin1String("Could not move photo to trash: ")),
                 qPrintable(outcome.message));
        // A failed move must leave the source photo where it was.
        QVERIFY(QFileInfo::exists(photo));
    }
};

QTEST_GUILESS_MAIN(TestPhotoTrashFallback)
#include "tst_photo_trash_fallback.moc"
