/*
 * Checks how synced cloud folders are detected, identified, matched with photo sources and stored
 * in the catalog. The detection, hash, overlap and lookup tests work on values built in the test,
 * with lambdas standing in for the environment and the disk, except for one that makes real
 * folders in a temporary home. The last two tests go through the database: they connect a folder,
 * read the rows back and, in one case, remove the connection again. Both halves rest on one rule,
 * that a folder is recognised by its normalised path, so another spelling must lead to the same
 * row.
 */
#include "catalog_edits/settings_edits.h"
#include "core/json.h"
#include "core/win_path.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "services/synced_cloud_folders.h"
#include "support/test_home.h"

#include <QDir>
#include <QTest>

using namespace synced_cloud_folders;

namespace {

using Folders = QList<DetectedCloudFolder>;
using Env = QMap<QString, QString>;

// Builds a photo source row by hand, so the lookups can be tested without a database. The keys
// must match the column names that the lookups read.
SqlRow photoSource(qint64 id, const QString &name, const QString &root)
{
    return SqlRow{{QStringLiteral("id"), id},
                  {QStringLiteral("display_name"), name},
                  {QStringLiteral("root_path"), root}};
}

// Builds a connected source row. The status is a parameter because a row that is not "connected"
// must be passed over when a provider's connection is looked up.
SqlRow connectedRow(const QString &id, const QString &provider, const QString &name, const QString &root,
                    const QString &status)
{
    return SqlRow{{QStringLiteral("source_id"), id},
                  {QStringLiteral("provider_type"), provider},
                  {QStringLiteral("display_name"), name},
                  {QStringLiteral("root_path"), root},
                  {QStringLiteral("connection_status"), status}};
}

const QString kOne = QString::fromLatin1(kOneDriveKey);
const QString kGoogle = QString::fromLatin1(kGoogleDriveKey);

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot of the same name, which then runs once per row.
class TestSyncedCloudFolders : public QObject {
    Q_OBJECT

private slots:
    void detectsWindowsFolders_data()
    {
        QTest::addColumn<Env>("environment");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<Folders>("expected");
        const QString od = QStringLiteral("C:\\Users\\owner\\OneDrive");
        // The folder exists, yet nothing is expected: without a variable that points to it, the
        // usual OneDrive location is not guessed.
        QTest::newRow("nothing set") << Env{} << QStringList{od} << Folders{};
        // Two variables name one folder in different case and with stray spaces. One entry must
        // come out, with the path as OneDrive spelled it but the more specific label. The second
        // spelling is listed as existing too, because the fake disk compares text exactly.
        QTest::newRow("OneDrive and OneDriveConsumer on one folder")
            << Env{{QStringLiteral("OneDrive"), od},
                   {QStringLiteral("OneDriveConsumer"), QStringLiteral(" c:\\users\\OWNER\\onedrive ")}}
            << QStringList{od, QStringLiteral("c:\\users\\OWNER\\onedrive")}
            << Folders{{kOne, QStringLiteral("OneDrive Personal"), od}};
        // With all three variables on one folder there is still one entry, and the work label wins
        // over both the plain and the personal one.
        QTest::newRow("OneDriveCommercial on it too")
            << Env{{QStringLiteral("OneDrive"), od},
                   {QStringLiteral("OneDriveConsumer"), od},
                   {QStringLiteral("OneDriveCommercial"), od}}
            << QStringList{od} << Folders{{kOne, QStringLiteral("OneDrive Work or School"), od}};
        QTest::newRow("a folder that is not there")
            << Env{{QStringLiteral("OneDrive"), od}, {QStringLiteral("OneDriveCommercial"), QStringLiteral("   ")}}
            << QStringList{} << Folders{};
        // Google Drive entries come before OneDrive, and the shorter label before the longer one.
        // Entries that share a label come out as C:, E:, G:, although the list of existing folders
        // has G: before E:.
        QTest::newRow("profile and drive letters, sorted by provider and label")
            << Env{{QStringLiteral("OneDrive"), od},
                   {QStringLiteral("USERPROFILE"), QStringLiteral("C:\\Users\\owner")}}
            << QStringList{od, QStringLiteral("C:\\Users\\owner\\My Drive"), QStringLiteral("G:\\My Drive"),
                           QStringLiteral("E:\\My Drive"), QStringLiteral("C:\\Users\\owner\\Google Drive")}
            << Folders{{kGoogle, QStringLiteral("Google Drive"), QStringLiteral("C:\\Users\\owner\\Google Drive")},
                       {kGoogle, QStringLiteral("Google Drive - My Drive"),
                        QStringLiteral("C:\\Users\\owner\\My Drive")},
                       {kGoogle, QStringLiteral("Google Drive - My Drive"), QStringLiteral("E:\\My Drive")},
                       {kGoogle, QStringLiteral("Google Drive - My Drive"), QStringLiteral("G:\\My Drive")},
                       {kOne, QStringLiteral("OneDrive"), od}};
    }
    void detectsWindowsFolders()
    {
        // The alias is needed here: the comma in QMap<QString, QString> would split the macro's
        // argument in two. The type must also be the one given to addColumn.
        QFETCH(Env, environment);
        QFETCH(QStringList, existing);
        QFETCH(Folders, expected);
        // A variable missing from the map reads as an empty string, which is how an unset one
        // looks to the detector.
        const Folders found = detectWindows([&](const QString &name) { return environment.value(name); },
                                            [&](const QString &path) { return existing.contains(path); });
        QCOMPARE(found, expected);
    }

    void triesOnlyDriveLettersDToZWithoutAProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("unset") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
    }
    void triesOnlyDriveLettersDToZWithoutAProfile()
    {
        QFETCH(QString, profile);
        QStringList tried;
        // Answering false to every path keeps the search going through all its candidates, so the
        // recorded list shows everything it tries and in which order.
        detectWindows([&](const QString &name) { return name == QLatin1String("USERPROFILE") ? profile : QString(); },
                      [&](const QString &path) {
                          tried.append(path);
                          return false;
                      });
        QStringList letters;
        // D to Z gives 23 paths. The comparison is exact, so a probe of C:, or one built from the
        // blank profile, would fail the test.
        for (char16_t letter = u'D'; letter <= u'Z'; ++letter)
            letters.append(QString(QChar(letter)) + QStringLiteral(":\\My Drive"));
        QCOMPARE(tried, letters);
    }

    void detectsTheLinuxClientsFoldersInAHome()
    {
        QTemporaryDir home;
        // This also creates OneDrive itself. Neither the Pictures folder inside it nor the
        // unrelated Documents folder may show up in the result.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("OneDrive/Pictures")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Google Drive")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("My Drive")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        const Folders found = detectInHome(home.path(), [](const QString &path) { return QFileInfo(path).isDir(); });
        const QDir dir(home.path());
        // The parentheses around the expected list keep the macro from splitting it at the commas
        // inside the braces.
        QCOMPARE(found,
                 (Folders{{kGoogle, QStringLiteral("Google Drive"), dir.filePath(QStringLiteral("Google Drive"))},
                          {kGoogle, QStringLiteral("Google Drive - My Drive"),
                           dir.filePath(QStringLiteral("My Drive"))},
                          {kOne, QStringLiteral("OneDrive"), dir.filePath(QStringLiteral("OneDrive"))}}));
        // The lambda says yes to every path, so only a check of the home itself can keep an empty
        // one from yielding folders.
        QVERIFY(detectInHome(QString(), [](const QString &) { return true; }).isEmpty());
    }

    void stableHashIsFnv1a64()
    {
        // With no input the hash is its start value. These numbers must stay fixed, since the hash
        // becomes part of the row ids kept in the catalog, and a changed one would no longer find
        // its row.
        QCOMPARE(stableHash(QString()), Q_UINT64_C(14695981039346656037));
        QCOMPARE(stableHash(QStringLiteral("a")), Q_UINT64_C(12638187200555641996));
        QCOMPARE(stableHash(QStringLiteral("foobar")), Q_UINT64_C(0x85944171f73967e8));
        // The number is above the signed 64-bit maximum of 9223372036854775807, so the id has to
        // be written from an unsigned value; a signed one would put a minus sign in it.
        QCOMPARE(connectionSourceId(kOne, QStringLiteral("C:\\Users\\owner\\OneDrive")),
                 QStringLiteral("onedrive_local_9373981510040383321"));
        // The same folder written another way gives the same row.
        QCOMPARE(connectionSourceId(kOne, QStringLiteral("c:/users/owner/onedrive//")),
                 QStringLiteral("onedrive_local_9373981510040383321"));
    }

    void overlapUsesTheWindowsForm_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlap");
        QTest::newRow("same after normalising")
            << QStringLiteral("C:/Photos//") << QStringLiteral("c:\\photos") << true;
        QTest::newRow("inside") << QStringLiteral("C:\\Users\\owner\\OneDrive")
                                << QStringLiteral("C:\\Users\\owner\\OneDrive\\Pictures") << true;
        QTest::newRow("reverse") << QStringLiteral("C:\\Users\\owner\\OneDrive\\Pictures")
                                 << QStringLiteral("C:\\Users\\owner\\OneDrive") << true;
        // The first path is a plain text prefix of the second, but the next character is "2" and
        // not a separator, so comparing prefixes alone would wrongly report an overlap.
        QTest::newRow("sibling with a longer name")
            << QStringLiteral("C:\\Users\\owner\\OneDrive") << QStringLiteral("C:\\Users\\owner\\OneDrive2") << false;
        // A blank root overlaps nothing. Taken as a prefix it would match every path.
        QTest::newRow("blank") << QString() << QStringLiteral("c:\\") << false;
    }
    void overlapUsesTheWindowsForm()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, overlap);
        QCOMPARE(win_path::normalized(QStringLiteral("C:/Photos//")), QStringLiteral("c:\\photos"));
        // The blank source stands first in every row, so the rows that expect false also prove
        // that it is skipped.
        const SqlRows sources{photoSource(1, QStringLiteral("Blank"), QStringLiteral("  ")),
                              photoSource(2, QStringLiteral("Photos"), a)};
        QCOMPARE(overlappingPhotoSource(b, sources).has_value(), overlap);
    }

    void connectionOfAProvider()
    {
        const QString od = QStringLiteral("C:\\Users\\owner\\OneDrive");
        const Folders detected{{kOne, QStringLiteral("OneDrive"), od}};
        const SqlRows connected{connectedRow(QStringLiteral("onedrive_local_1"), kOne, QStringLiteral("Old"),
                                             QStringLiteral("D:\\x"), QStringLiteral("disconnected")),
                                connectedRow(QStringLiteral("onedrive_local_2"), kOne, QStringLiteral("OneDrive"), od,
                                             QStringLiteral("connected"))};
        // A photo source inside the detected folder stands for the connection.
        const SqlRows sources{photoSource(4, QStringLiteral("Pictures"), od + QStringLiteral("\\Pictures"))};
        // The photo source wins even though a connected row for the same provider exists. The
        // result then carries the source's own root, not the detected folder's, and an empty row
        // id.
        const std::optional<CloudConnection> existing = connectedCloud(kOne, detected, sources, connected);
        QVERIFY(existing && existing->existingPhotoSource);
        QVERIFY(existing->sourceId.isEmpty());
        QCOMPARE(existing->rootPath, od + QStringLiteral("\\Pictures"));
        // Otherwise the first connected row of the provider.
        const std::optional<CloudConnection> row = connectedCloud(kOne, detected, {}, connected);
        // Without photo sources the rows decide. The first one is disconnected, so the answer is
        // onedrive_local_2.
        QVERIFY(row && !row->existingPhotoSource);
        QCOMPARE(row->sourceId, QStringLiteral("onedrive_local_2"));
        // The overlapping source lies in a OneDrive folder and both rows are OneDrive's, so none
        // of them may count for Google Drive.
        QVERIFY(!connectedCloud(kGoogle, detected, sources, connected));
        // Nothing detected: no existing source, whatever overlaps.
        QVERIFY(!existingPhotoSourceForProvider(kOne, {}, sources));
    }

    void capabilitiesKeepTheirOrder()
    {
        // Compared as text, so the order of the keys matters. A QJsonObject would sort them and
        // put backup_destination first.
        QCOMPARE(newSourceCapabilitiesJson(),
                 QStringLiteral(R"({"local_folder":true,"photo_source":true,"backup_destination":true})"));
        QCOMPARE(existingSourceCapabilitiesJson(),
                 QStringLiteral(
                     R"({"local_folder":true,"photo_source":true,"existing_source":true,"backup_destination":true})"));
    }

    // The catalog side: one row per folder, and a removal that removes what it promises.
    void connectingTwiceReplacesTheRow()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString folder = home.path(QStringLiteral("OneDrive"));
        catalog_edits::connectCloudFolderAsNewSource(db, newSourceConnection(kOne, QStringLiteral("OneDrive"), folder),
                                                     newPhotoSourceName(QStringLiteral("Microsoft OneDrive")), folder,
                                                     kOne);
        catalog_edits::connectCloudFolderAsNewSource(db, newSourceConnection(kOne, QStringLiteral("OneDrive"), folder),
                                                     newPhotoSourceName(QStringLiteral("Microsoft OneDrive")), folder,
                                                     kOne);
        const SqlRows sources = db.photoIndex().getPhotoSources();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().text(u"display_name"), QStringLiteral("Microsoft OneDrive • Windows synced"));
        // Reads the database anew on each call, so the same lambda shows the state after each
        // later edit. The prefix filter keeps other rows out of the count.
        const auto ours = [&] {
            SqlRows rows;
            for (const SqlRow &row : db.sync().getConnectedSources())
                if (row.text(u"source_id").startsWith(QLatin1String("onedrive_local_")))
                    rows.append(row);
            return rows;
        };
        QCOMPARE(ours().size(), 1);
        // Used again as the existing source: the same row, now marked so.
        catalog_edits::connectCloudFolderToExistingSource(
            db, existingSourceConnection(kOne, sources.first().text(u"display_name"), folder));
        QCOMPARE(ours().size(), 1);
        // The id is derived from the provider and the folder, which is why connecting by the other
        // route lands on the same row and only changes what it holds.
        QCOMPARE(ours().first().text(u"source_id"), connectionSourceId(kOne, folder));
        QCOMPARE(ours().first().text(u"capabilities_json"), existingSourceCapabilitiesJson());
        QCOMPARE(ours().first().text(u"display_name"), QStringLiteral("Microsoft OneDrive • Windows synced"));
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
    }

    // A connection shown as an existing photo source has no row id; removing it used to
    // remove nothing although the dialog promised that the folder stops being a source.
    void removingAnExistingSourceConnectionRemovesTheSource()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const QString detected = home.path(QStringLiteral("OneDrive"));
        const QString pictures = detected + QStringLiteral("/Pictures");
        // Lies outside the OneDrive folder, so it must survive the removal; its id is compared at
        // the end.
        const qint64 kept = db.photoIndex().addPhotoSource(QStringLiteral("Scans"), home.path(QStringLiteral("Scans")),
                                                           QStringLiteral("folder"));
        db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), pictures, QStringLiteral("folder"));
        catalog_edits::connectCloudFolderToExistingSource(db, existingSourceConnection(kOne, QStringLiteral("Pictures"),
                                                                                       pictures));
        const Folders found{{kOne, QStringLiteral("OneDrive"), detected}};
        const std::optional<CloudConnection> connection = connectedCloud(kOne, found, db.photoIndex().getPhotoSources(),
                                                                         db.sync().getConnectedSources());
        QVERIFY(connection && connection->existingPhotoSource);

        // The connection has no row id of its own, so the id is worked out again from its root.
        // The upper-case path checks that the photo source is found whatever the case of its
        // spelling.
        const catalog_edits::CloudConnectionRemoval removal = catalog_edits::removeCloudConnection(
            db, connection->rootPath.toUpper(), connectionSourceId(kOne, connection->rootPath));
        QVERIFY(removal.photoSourceRemoved);
        QVERIFY(removal.connectionRemoved);
        const SqlRows left = db.photoIndex().getPhotoSources();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().integer(u"id"), kept);
        // Both ways to a connection must be closed: the remaining source does not overlap the
        // detected folder, and the connected row is gone.
        QVERIFY(!connectedCloud(kOne, found, left, db.sync().getConnectedSources()));

        // Again: nothing left to remove, and the caller hears so.
        QVERIFY(
            !catalog_edits::removeCloudConnection(db, pictures, connectionSourceId(kOne, pictures)).removedAnything());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below belongs
// to it, because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSyncedCloudFolders)
#include "tst_synced_cloud_folders.moc"
