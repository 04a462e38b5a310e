#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_outbox.h"
#include "services/sync_service.h"
#include "support/sync_outbox_fixture.h"
#include "support/test_home.h"

#include <QTest>

Q_DECLARE_METATYPE(LocalFolderExportResult)

using namespace sync_fixture;

namespace {

OrderedJson readManifest(const QString &package)
{
    QFile file(QDir(package).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return json::parseOrdered(QString::fromUtf8(file.readAll())).value_or(OrderedJson());
}

QStringList keysOf(const OrderedJson &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

class TestSyncOutbox : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QString m_sync;

    LocalFolderExportResult exportNow()
    {
        return sync_outbox::exportPendingAntiquePackages(DatabaseHelper::instance(), m_sync);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_sync = m_home->path(QStringLiteral("Sync"));
        SyncStore::setHostNameForTesting(QStringLiteral("den"));
        Clock::setForTesting([] { return qint64(1'700'000'000'000'000); });
    }
    void cleanup()
    {
        sync_outbox::setStepHookForTesting({});
        Clock::setForTesting({});
        SyncStore::setHostNameForTesting(std::nullopt);
        m_home.reset();
    }

    void packageNames_data()
    {
        QTest::addColumn<QString>("changeUuid");
        QTest::addColumn<QString>("name");
        QTest::newRow("separators and colons") << "1234-abc:def/9"
                                               << "1234-abc_def_9";
        QTest::newRow("dots, underscores and dashes stay") << "a.b_c-D9"
                                                           << "a.b_c-D9";
        QTest::newRow("letters beyond A to Z") << QStringLiteral("zoë é") << "zo___";
        QTest::newRow("nothing left") << ""
                                      << "sync_package";
    }
    void packageNames()
    {
        QFETCH(QString, changeUuid);
        QFETCH(QString, name);
        QCOMPARE(sync_outbox::packageName(changeUuid), name);
    }

    void imageNames_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("two digits, extension as written") << 1 << "/p/photo.JPEG"
                                                          << "image_01.JPEG";
        QTest::newRow("three digits") << 100 << "/p/a.b.png"
                                      << "image_100.png";
        QTest::newRow("no extension") << 3 << "/p/scan"
                                      << "image_03";
        QTest::newRow("a leading dot is no extension") << 4 << "/p/.hidden"
                                                       << "image_04";
    }
    void imageNames()
    {
        QFETCH(int, position);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QCOMPARE(sync_outbox::imageFileName(position, source), name);
    }

    void writesOnePackagePerAntiqueCreation()
    {
        const QString a = m_home->writeFile(QStringLiteral("in/a.jpg"), "AAAA");
        const QString c = m_home->writeFile(QStringLiteral("in/photo.JPEG"), "CCCCCC");
        const qint64 id = addAntique(QStringLiteral("Clock"), {a, m_home->path(QStringLiteral("in/b.png")), "  ", c});
        addPending(QStringLiteral("1234-abc:def/9"), QStringLiteral(" Antique "), QString::number(id),
                   QStringLiteral("Create"), 10);

        QStringList seenWhileBuilding;
        sync_outbox::setStepHookForTesting([&](sync_outbox::Step step, const QString &package) {
            if (step == sync_outbox::Step::ManifestWritten)
                seenWhileBuilding = outboxNames(m_sync);
            QCOMPARE(package, QStringLiteral("1234-abc_def_9"));
        });
        QCOMPARE(exportNow(), (LocalFolderExportResult{.exportedCount = 1}));
        QCOMPARE(seenWhileBuilding, QStringList{QStringLiteral(".1234-abc_def_9.tmp")});
        QCOMPARE(outboxNames(m_sync), QStringList{QStringLiteral("1234-abc_def_9")});

        const QString package = QDir(outbox(m_sync)).filePath(QStringLiteral("1234-abc_def_9"));
        QCOMPARE(QDir(package + QStringLiteral("/media")).entryList(QDir::Files),
                 (QStringList{"image_01.jpg", "image_03.JPEG"}));
        QFile copy(package + QStringLiteral("/media/image_03.JPEG"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("CCCCCC"));

        QFile file(package + QStringLiteral("/manifest.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(
            file.readAll().startsWith("{\n  \"format\": \"keldmark_veyra_sync_package\",\n  \"format_version\": 1,"));
        const OrderedJson manifest = readManifest(package);
        QCOMPARE(keysOf(manifest),
                 (QStringList{"format", "format_version", "created_at_milliseconds", "origin_device_id", "change_uuid",
                              "entity_type", "operation", "origin_local_key", "record_uuid", "antique"}));
        QCOMPARE(manifest["created_at_milliseconds"].get<qint64>(), qint64(1'700'000'000'000));
        QCOMPARE(manifest["origin_device_id"].get<QString>(), SyncService().initializeDevice().text(u"device_id"));
        QCOMPARE(manifest["change_uuid"].get<QString>(), QStringLiteral("1234-abc:def/9"));
        QCOMPARE(manifest["origin_local_key"].get<QString>(), QString::number(id));
        QCOMPARE(manifest["record_uuid"].get<QString>(),
                 SyncService::stableRecordUuid(QStringLiteral("antique"), QString::number(id)));
        const OrderedJson &antique = manifest["antique"];
        QCOMPARE(keysOf(antique), (QStringList{"title", "description", "year", "acquired_from", "purchase_price",
                                               "estimated_value", "notes", "condition", "condition_notes", "provenance",
                                               "appraisal_source", "valuation_date", "images"}));
        QCOMPARE(antique["title"].get<QString>(), QStringLiteral("Clock"));
        QCOMPARE(antique["year"].get<QString>(), QStringLiteral("1890"));
        QCOMPARE(antique["acquired_from"].get<QString>(), QString());
        QVERIFY(antique["purchase_price"].is_null());
        const OrderedJson &images = antique["images"];
        QCOMPARE(images.size(), size_t(2));
        QCOMPARE(json::compact(images[0]),
                 QStringLiteral(
                     R"({"relative_path":"media/image_01.jpg","original_file_name":"a.jpg","sort_order":0})"));
        QCOMPARE(json::compact(images[1]), QStringLiteral(R"({"relative_path":"media/image_03.JPEG",)"
                                                          R"("original_file_name":"photo.JPEG","sort_order":2})"));
        // The export leaves the journal as it was.
        QCOMPARE(SyncService().pendingChanges().size(), 1);
    }

    void missingImageLeavesAGap()
    {
        const QString a = m_home->writeFile(QStringLiteral("in/a.jpg"), "A");
        const QString c = m_home->writeFile(QStringLiteral("in/c.png"), "C");
        const qint64 id = addAntique(QStringLiteral("Vase"), {a, m_home->path(QStringLiteral("in/b.jpg")), c}, 12.5);
        addPending(QStringLiteral("vase"), QStringLiteral("antique"), QString::number(id), QStringLiteral("insert"), 1);
        QCOMPARE(exportNow().exportedCount, 1);
        const QString package = QDir(outbox(m_sync)).filePath(QStringLiteral("vase"));
        QCOMPARE(QDir(package + QStringLiteral("/media")).entryList(QDir::Files),
                 (QStringList{"image_01.jpg", "image_03.png"}));
        const OrderedJson manifest = readManifest(package);
        QCOMPARE(manifest["antique"]["images"][1]["sort_order"].get<int>(), 2);
        QCOMPARE(manifest["antique"]["purchase_price"].get<double>(), 12.5);
    }

    void secondExportSkipsTheExistingPackage()
    {
        const qint64 id = addAntique(QStringLiteral("Lamp"), {m_home->writeFile(QStringLiteral("in/a.jpg"), "A")});
        addPending(QStringLiteral("lamp"), QStringLiteral("antique"), QString::number(id), QStringLiteral("create"), 1);
        QCOMPARE(exportNow().exportedCount, 1);
        const QString manifest = QDir(outbox(m_sync)).filePath(QStringLiteral("lamp/manifest.json"));
        QFile::remove(QDir(outbox(m_sync)).filePath(QStringLiteral("lamp/media/image_01.jpg")));
        const QByteArray before = [&] {
            QFile f(manifest);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        Clock::setForTesting([] { return qint64(1'800'000'000'000'000); });
        int steps = 0;
        sync_outbox::setStepHookForTesting([&](sync_outbox::Step, const QString &) { ++steps; });
        QCOMPARE(exportNow(), (LocalFolderExportResult{.exportedCount = 1}));
        QCOMPARE(steps, 0);
        QFile after(manifest);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QVERIFY(!QFileInfo::exists(QDir(outbox(m_sync)).filePath(QStringLiteral("lamp/media/image_01.jpg"))));
    }

    void leftoverOfAKilledBuildIsReplaced()
    {
        const qint64 id = addAntique(QStringLiteral("Box"), {m_home->writeFile(QStringLiteral("in/a.jpg"), "A")});
        addPending(QStringLiteral("box"), QStringLiteral("antique"), QString::number(id), QStringLiteral("create"), 1);
        m_home->writeFile(QStringLiteral("Sync/Keldmark Veyra/Outbox/.box.tmp/media/image_07.jpg"), "partial");
        m_home->writeFile(QStringLiteral("Sync/Keldmark Veyra/Outbox/.box.tmp/manifest.json"), "{\"for");
        QCOMPARE(exportNow().exportedCount, 1);
        QCOMPARE(outboxNames(m_sync), QStringList{QStringLiteral("box")});
        const QString package = QDir(outbox(m_sync)).filePath(QStringLiteral("box"));
        QVERIFY(wholePackage(package));
        QCOMPARE(QDir(package + QStringLiteral("/media")).entryList(QDir::Files), QStringList{"image_01.jpg"});
    }

    void whichChangesAreExamined_data()
    {
        QTest::addColumn<QStringList>("changes"); // "uuid|entity type|local key|operation"
        QTest::addColumn<int>("olderPhotoUpdates");
        QTest::addColumn<LocalFolderExportResult>("result");

        const QString invalid = QStringLiteral("Antique %1 does not have a valid local ID.");
        QTest::newRow("updates and other entity types are not counted")
            << QStringList{"u|antique|@|update", "p|photo|@|create", "d|document|@|insert"} << 0
            << LocalFolderExportResult{};
        QTest::newRow("keys that are not positive integers, the last error reported")
            << QStringList{"z|antique|0|create", "n|antique|-3|create", "w|antique|abc|create"} << 0
            << LocalFolderExportResult{.errorCount = 3, .lastError = invalid.arg("abc")};
        QTest::newRow("a change without a local key")
            << QStringList{"e|antique| |create"} << 0
            << LocalFolderExportResult{.errorCount = 1,
                                       .lastError = "A pending Antique change is missing its local identity."};
        QTest::newRow("an antique that no longer exists is skipped")
            << QStringList{"gone|antique|999|create"} << 0 << LocalFolderExportResult{};
        QTest::newRow("one exported among the others")
            << QStringList{"ok|antique|@|create", "bad|antique|x|create"} << 0
            << LocalFolderExportResult{.exportedCount = 1, .errorCount = 1, .lastError = invalid.arg("x")};
        QTest::newRow("99 older photo updates leave room for the antique")
            << QStringList{"late|antique|@|create"} << 99 << LocalFolderExportResult{.exportedCount = 1};
        QTest::newRow("100 older photo updates hide the antique")
            << QStringList{"late|antique|@|create"} << 100 << LocalFolderExportResult{};
    }
    void whichChangesAreExamined()
    {
        QFETCH(QStringList, changes);
        QFETCH(int, olderPhotoUpdates);
        QFETCH(LocalFolderExportResult, result);
        const QString id = QString::number(addAntique(QStringLiteral("Chair"), {}));
        DatabaseHelper::instance().transaction([&](SqlExecutor &) {
            for (int i = 0; i < olderPhotoUpdates; ++i)
                addPending(QStringLiteral("photo-%1").arg(i), QStringLiteral("photo"),
                           QStringLiteral("/p/%1.jpg").arg(i), QStringLiteral("update"), i);
        });
        for (const QString &spec : changes) {
            QStringList parts = spec.split(QLatin1Char('|'));
            addPending(parts[0], parts[1], parts[2].replace(QLatin1Char('@'), id), parts[3], 1000);
        }
        QCOMPARE(exportNow(), result);
        QCOMPARE(outboxNames(m_sync).size(), result.exportedCount);
    }

    void noPendingCreationStillMakesTheOutbox()
    {
        QCOMPARE(exportNow(), LocalFolderExportResult{});
        QVERIFY(QFileInfo(outbox(m_sync)).isDir());
        QVERIFY(outboxNames(m_sync).isEmpty());
    }

    void blankSyncFolderIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(ArgumentError, sync_outbox::exportPendingAntiquePackages(DatabaseHelper::instance(),
                                                                                          QStringLiteral("  ")));
        try {
            sync_outbox::exportPendingAntiquePackages(DatabaseHelper::instance(), {});
        } catch (const ArgumentError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("A sync folder path is required."));
        }
    }
};

QTEST_GUILESS_MAIN(TestSyncOutbox)
#include "tst_sync_outbox.moc"
