/*
 * Runs the export of pending antique changes into package folders and the mapping of registered
 * folder sources to OneDrive, both in a temporary home and through the DatabaseHelper singleton.
 * The export tests queue changes, call exportNow() and compare the result counts, the names in the
 * outbox and the processed flag. Failures are injected through three process-wide hooks and
 * temporary SQL triggers, so cleanup() has to take the hooks away before the next test or data row
 * starts.
 */
#include "catalog_edits/sync_edits.h"
#include "core/durable_file.h"
#include "core/file_moves.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_plan.h"
#include "services/sync_service.h"
#include "support/sync_outbox_fixture.h"
#include "support/test_home.h"

#include <QTest>

#include <stdexcept>

using namespace sync_fixture;

namespace {

// Where a failure is injected into a package's build.
enum class Fault { Step, ImageCopy, ManifestWrite, FolderRename, NameTaken, Marking };

// The image and manifest faults return this text and the step fault throws it; the test then asks
// for a non-empty lastError, not for these words.
const QString kInjected = QStringLiteral("No space left on device");

} // namespace

// QFETCH needs a metatype for these enums, and the macro has to stand outside every namespace.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(sync_outbox::Step)
Q_DECLARE_METATYPE(durable_file::Stage)

class TestSyncEdits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QString m_sync;

    LocalFolderExportResult exportNow()
    {
        return catalog_edits::exportPendingAntiquePackages(DatabaseHelper::instance(), m_sync);
    }
    QString package(const QString &name) const { return QDir(outbox(m_sync)).filePath(name); }
    QString antiqueWithTwoImages()
    {
        // The order of the images matters: b.jpg is exported as image_02.jpg, the file the
        // ImageCopy fault waits for. The id is returned as text because addPending() takes it that
        // way.
        return QString::number(
            addAntique(QStringLiteral("Clock"), {m_home->writeFile(QStringLiteral("in/a.jpg"), "A"),
                                                 m_home->writeFile(QStringLiteral("in/b.jpg"), "B")}));
    }
    // The hooks capture locals of the running test by reference, so they must not be called once
    // it has returned. Calling this from cleanup() clears them after a failed check as well.
    void resetHooks()
    {
        sync_outbox::setStepHookForTesting({});
        durable_file::setFaultHook({});
        file_moves::setRenameHook({});
        DatabaseHelper::instance().execute(QStringLiteral("DROP TRIGGER IF EXISTS refuse_marking"));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_sync = m_home->path(QStringLiteral("Sync"));
        SyncStore::setHostNameForTesting(QStringLiteral("den"));
    }
    void cleanup()
    {
        // The trigger is dropped through the open catalog, so this comes before the home goes.
        resetHooks();
        SyncStore::setHostNameForTesting(std::nullopt);
        m_home.reset();
    }

    void exportMarksTheChangeExported()
    {
        addPending(QStringLiteral("clock"), QStringLiteral("antique"), antiqueWithTwoImages(), QStringLiteral("create"),
                   1);
        // A photo edit is no antique creation: the antique export must neither count nor mark it.
        addPending(QStringLiteral("edit"), QStringLiteral("photo"), QStringLiteral("/p/a.jpg"),
                   QStringLiteral("update"), 2);
        QCOMPARE(exportNow(), (LocalFolderExportResult{.exportedCount = 1}));
        QVERIFY(processed(QStringLiteral("clock")));
        QVERIFY(!processed(QStringLiteral("edit")));
        QVERIFY(wholePackage(package(QStringLiteral("clock"))));
        // Exported once: the next export finds nothing pending to write.
        QCOMPARE(exportNow(), LocalFolderExportResult{});
        QCOMPARE(outboxNames(m_sync), QStringList{QStringLiteral("clock")});
    }

    // Every point of a build fails in turn. At each point, a kill would leave no package
    // under its final name or a whole one; the failure itself leaves no ".tmp" folder and
    // no change marked exported; the next export then writes the whole package and marks it.
    void failureAtEachStepLeavesNoPartialPackage_data()
    {
        // The step column matters to the Step and NameTaken faults, the stage column to ImageCopy
        // and ManifestWrite; in the other rows they are fillers.
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<sync_outbox::Step>("step");
        QTest::addColumn<durable_file::Stage>("stage");
        QTest::addColumn<bool>("packageStays");

        using S = sync_outbox::Step;
        using D = durable_file::Stage;
        QTest::newRow("folders made") << Fault::Step << S::FoldersMade << D::Open << false;
        QTest::newRow("first image copied") << Fault::Step << S::ImageCopied << D::Open << false;
        QTest::newRow("manifest written") << Fault::Step << S::ManifestWritten << D::Open << false;
        QTest::newRow("second image: open") << Fault::ImageCopy << S::FoldersMade << D::Open << false;
        QTest::newRow("second image: write") << Fault::ImageCopy << S::FoldersMade << D::Write << false;
        QTest::newRow("second image: flush") << Fault::ImageCopy << S::FoldersMade << D::Flush << false;
        QTest::newRow("second image: rename") << Fault::ImageCopy << S::FoldersMade << D::Rename << false;
        QTest::newRow("manifest: open") << Fault::ManifestWrite << S::FoldersMade << D::Open << false;
        QTest::newRow("manifest: write") << Fault::ManifestWrite << S::FoldersMade << D::Write << false;
        QTest::newRow("manifest: flush") << Fault::ManifestWrite << S::FoldersMade << D::Flush << false;
        QTest::newRow("manifest: rename") << Fault::ManifestWrite << S::FoldersMade << D::Rename << false;
        QTest::newRow("package rename refused (full disk)")
            << Fault::FolderRename << S::FoldersMade << D::Open << false;
        // The test makes a folder under the final name once the manifest is written, so the rename
        // that follows finds the name in use. That folder stays because it is not the export's to
        // remove.
        QTest::newRow("package name taken meanwhile") << Fault::NameTaken << S::ManifestWritten << D::Open << true;
        QTest::newRow("renamed, not yet marked") << Fault::Step << S::Renamed << D::Open << true;
        QTest::newRow("marking refused by the catalog") << Fault::Marking << S::FoldersMade << D::Open << true;
    }
    void failureAtEachStepLeavesNoPartialPackage()
    {
        QFETCH(Fault, fault);
        QFETCH(sync_outbox::Step, step);
        QFETCH(durable_file::Stage, stage);
        QFETCH(bool, packageStays);

        addPending(QStringLiteral("1234-abc:def/9"), QStringLiteral("antique"), antiqueWithTwoImages(),
                   QStringLiteral("create"), 1);
        // The change id 1234-abc:def/9 gives the folder 1234-abc_def_9: the colon and the slash
        // become underscores.
        const QString finished = package(QStringLiteral("1234-abc_def_9"));
        int killPoints = 0;
        bool partialSeen = false;
        // Called from all three hooks, so the outbox is looked at whenever the build reports a
        // step, a file stage or a rename. A partial package is remembered rather than asserted
        // here, since a failed QVERIFY would merely return from the lambda. NameTaken is left out
        // because there the test itself puts an empty folder under the final name.
        const auto killPoint = [&] {
            ++killPoints;
            if (QFileInfo::exists(finished) && !wholePackage(finished) && fault != Fault::NameTaken)
                partialSeen = true;
        };
        sync_outbox::setStepHookForTesting([&](sync_outbox::Step reached, const QString &) {
            killPoint();
            if (fault == Fault::Step && reached == step)
                throw std::runtime_error(kInjected.toStdString());
            if (fault == Fault::NameTaken && reached == step)
                QDir().mkpath(finished);
        });
        // Paths are matched by their ending, so the fault hits the second image or the manifest
        // and lets the first image through. A returned text makes the stage fail, an empty one
        // lets it go on.
        durable_file::setFaultHook([&](durable_file::Stage reached, const QString &path, qint64) {
            killPoint();
            const bool image = path.endsWith(QLatin1String("image_02.jpg"));
            const bool manifest = path.endsWith(QLatin1String("manifest.json"));
            if (reached == stage
                && ((fault == Fault::ImageCopy && image) || (fault == Fault::ManifestWrite && manifest)))
                return kInjected;
            return QString();
        });
        // Answering false refuses the rename. The source ending in .tmp is the unfinished package
        // folder, so the move to the final name is what fails.
        file_moves::setRenameHook([&](const QString &from, const QString &) {
            killPoint();
            return !(fault == Fault::FolderRename && from.endsWith(QLatin1String(".tmp")));
        });
        // The trigger aborts the UPDATE that sets processed, which comes after the folder rename;
        // the package is therefore whole on disk while its change stays pending.
        if (fault == Fault::Marking)
            DatabaseHelper::instance().execute(
                QStringLiteral("CREATE TEMP TRIGGER refuse_marking BEFORE UPDATE OF processed ON sync_change_log "
                               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));

        const LocalFolderExportResult failed = exportNow();
        QCOMPARE(failed.exportedCount, 0);
        QCOMPARE(failed.errorCount, 1);
        QVERIFY2(!failed.lastError.isEmpty(), qPrintable(failed.lastError));
        // Guards against an empty pass: if no hook were reached, partialSeen would be false
        // without anything having been checked.
        QVERIFY(killPoints > 0);
        QVERIFY(!partialSeen);
        // The full list of names is compared, so a .tmp folder left behind fails here too.
        QCOMPARE(outboxNames(m_sync), packageStays ? QStringList{QStringLiteral("1234-abc_def_9")} : QStringList{});
        QVERIFY(!processed(QStringLiteral("1234-abc:def/9")));
        if (fault == Fault::NameTaken)
            QVERIFY(QDir(finished).isEmpty()); // the folder that took the name is left as it was
        if (fault != Fault::NameTaken && packageStays)
            QVERIFY(wholePackage(finished));

        resetHooks();
        if (fault == Fault::NameTaken)
            QDir(finished).removeRecursively();
        // Where the first run had already left a whole package, the change still counts as
        // exported now, and the outbox must not gain a second name.
        QCOMPARE(exportNow(), (LocalFolderExportResult{.exportedCount = 1}));
        QCOMPARE(outboxNames(m_sync), QStringList{QStringLiteral("1234-abc_def_9")});
        QVERIFY(wholePackage(finished));
        QCOMPARE(QDir(finished + QStringLiteral("/media")).entryList(QDir::Files),
                 (QStringList{"image_01.jpg", "image_02.jpg"}));
        QVERIFY(processed(QStringLiteral("1234-abc:def/9")));
    }

    void mapsOneDriveSourcesInOneTransaction()
    {
        SyncService sync;
        const QString root = m_home->path(QStringLiteral("OneDrive"));
        const auto add = [&](const QString &id, const QString &name, const QString &path, const QString &capabilities) {
            sync.registerSource({.sourceId = id,
                                 .displayName = name,
                                 .provider = SyncProviderType::localFolder,
                                 .rootPath = path,
                                 .rootIdentifier = id,
                                 .connectionStatus = QStringLiteral("indexed"),
                                 .capabilitiesJson = capabilities});
        };
        add(QStringLiteral("photo_source_1"), QStringLiteral("Pictures"), root + QStringLiteral("/Pictures"),
            SyncService::photoSourceCapabilitiesJson());
        // OneDrive2 begins with the same letters as OneDrive but is a sibling folder, so a bare
        // prefix test would map it wrongly.
        add(QStringLiteral("photo_source_2"), QStringLiteral("Other"), root + QStringLiteral("2"),
            SyncService::photoSourceCapabilitiesJson());
        add(QStringLiteral("sync_folder_x"), QStringLiteral("Sync"), root + QStringLiteral("/Sync"),
            SyncService::syncFolderCapabilitiesJson());
        DatabaseHelper &db = DatabaseHelper::instance();
        // Both times get a small known value, so the checks below can tell a kept creation time
        // (still 5) from a renewed update time (more than 5).
        db.execute(
            QStringLiteral("UPDATE connected_sources SET created_at_milliseconds = 5, updated_at_milliseconds = 5"));
        addPending(QStringLiteral("edit"), QStringLiteral("photo"), root + QStringLiteral("/Pictures/a.jpg"),
                   QStringLiteral("update"), 1);

        // A failure in the middle leaves every source as it was.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_sync BEFORE INSERT ON connected_sources "
                                  "WHEN NEW.source_id = 'sync_folder_x' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The trigger is made after the sources were registered, so it meets the mapping's own
        // write of sync_folder_x. Any source mapped before that one must be rolled back with it,
        // hence the count of 0 below.
        QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::mapOneDriveSources(db, {root}));
        db.execute(QStringLiteral("DROP TRIGGER refuse_sync"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM connected_sources WHERE provider_type = 'onedrive'"))
                     .integer(),
                 0);

        // The trailing slash must make no difference: the root comes back without it, and two of
        // the three sources lie below it.
        const OneDriveMappingResult result = catalog_edits::mapOneDriveSources(db, {root + QStringLiteral("/")});
        QCOMPARE(result,
                 (OneDriveMappingResult{.oneDriveDetected = true, .mappedSourceCount = 2, .oneDriveRoots = {root}}));
        QStringList rows;
        for (const SqlRow &row : sync.connectedSources())
            rows.append(QStringList{row.text(u"source_id"), row.text(u"provider_type"), row.text(u"connection_status"),
                                    row.text(u"display_name"),
                                    row.text(u"capabilities_json").contains("sync_folder") ? QStringLiteral("sync")
                                                                                           : QStringLiteral("photo"),
                                    row.text(u"created_at_milliseconds")}
                            .join(QLatin1Char(' ')));
        QCOMPARE(rows, (QStringList{"photo_source_2 local_folder indexed Other photo 5",
                                    "photo_source_1 onedrive mapped_local Pictures photo 5",
                                    "sync_folder_x onedrive mapped_local Sync sync 5"}));
        // Taking the minimum checks both mapped rows at once: one left at 5 would fail.
        QVERIFY(db.scalar(QStringLiteral("SELECT min(updated_at_milliseconds) FROM connected_sources "
                                         "WHERE provider_type = 'onedrive'"))
                    .integer()
                > 5);

        // The plan now tells the photo belongs to OneDrive.
        const OutboundSyncPlan plan = sync.buildOutboundSyncPlan();
        QCOMPARE(plan.items.size(), 1);
        QCOMPARE(plan.items.constFirst().readiness, SyncPlanReadiness::needsProviderConnection);
        QCOMPARE(plan.items.constFirst().reason,
                 QStringLiteral("The OneDrive folder is mapped locally, but cloud authorization is not active."));

        // No root: nothing is detected and no row changes.
        QCOMPARE(catalog_edits::mapOneDriveSources(db, {}), OneDriveMappingResult{});
    }
};

QTEST_GUILESS_MAIN(TestSyncEdits)
#include "tst_sync_edits.moc"
