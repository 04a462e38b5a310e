/*
 * Checks how pending local changes are turned into an outbound sync plan, which sources are
 * relabelled as OneDrive folders, and what the remote matcher reports. The small builders make
 * database rows from compact text, and most tests pass such rows straight to the functions of
 * sync_plan and onedrive_mapping and compare the returned values. Two tests go through SyncService
 * and the database instead; they create a TestHome first and add changes with addPending().
 * Table-driven tests come in pairs, where the _data slot fills the columns that its partner
 * fetches by name.
 */
#include "core/sql/sql_executor.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/onedrive_source_mapping.h"
#include "services/sync_plan.h"
#include "services/sync_service.h"
#include "support/test_home.h"

#include <QTest>

// QTest keeps table cells by meta type, so an enum or SqlValue used as a column type has to be
// known to the meta-type system.
Q_DECLARE_METATYPE(SyncPlanReadiness)
Q_DECLARE_METATYPE(SyncPlanAction)
Q_DECLARE_METATYPE(SqlValue)

namespace {

// Both texts come from the service, so the cases follow what it really produces. They differ in
// "upload", false for photo sources and true for the sync folder, and the blocked and ready cases
// below turn on that value.
const QString kPhotoCaps = SyncService::photoSourceCapabilitiesJson();
const QString kSyncCaps = SyncService::syncFolderCapabilitiesJson();

// A connected source written "provider|display name|root path|status|capabilities".
SqlRow source(const QString &spec)
{
    // value() gives an empty string for an absent part, so a short spec is allowed. No part may
    // itself contain "|", because the split would shift the columns after it.
    const QStringList parts = spec.split(QLatin1Char('|'));
    // The id comes from the display name, for example "Archive" gives "s-Archive", so two sources
    // of one list need different names to have different ids.
    return SqlRow{{QStringLiteral("source_id"), QStringLiteral("s-") + parts.value(1)},
                  {QStringLiteral("provider_type"), parts.value(0)},
                  {QStringLiteral("display_name"), parts.value(1)},
                  {QStringLiteral("root_path"), parts.value(2)},
                  {QStringLiteral("connection_status"), parts.value(3)},
                  {QStringLiteral("capabilities_json"), parts.value(4)}};
}

// Keeps the order of the specs, which matters because the plan takes the first source that holds a
// path.
SqlRows sources(const QStringList &specs)
{
    SqlRows rows;
    for (const QString &spec : specs)
        rows.append(source(spec));
    return rows;
}

// Operation and details are SqlValue, so a test can pass a null in place of text. With the
// defaults the change is an update whose only changed field is "Date".
SqlRow change(const QString &entityType, const QString &localKey, const SqlValue &operation = QStringLiteral("update"),
              const SqlValue &details = QStringLiteral(R"({"changed_fields":["Date"]})"))
{
    return SqlRow{{QStringLiteral("entity_type"), entityType},
                  {QStringLiteral("local_key"), localKey},
                  {QStringLiteral("operation"), operation},
                  {QStringLiteral("details_json"), details}};
}

// The plan's reasons are compared letter by letter with these texts, so a new wording in the plan
// has to be repeated here. QTest converts a const char * put into a row to a QString, which fits
// the QString column.
const char *kMapping = "The photo is pending, but its source has not been mapped.";
const char *kOneDrive = "The OneDrive folder is mapped locally, but cloud authorization is not active.";
const char *kReady = "The local sync folder is connected and available for a future provider pass.";
const char *kBlocked = "This source is indexed read-only; Keldmark Veyra will not write to the originals.";
const char *kUnsupported = "This entity type does not yet have an outbound provider.";
const char *kNotConnected = "The source is known but its provider is not connected.";

// Writes to the table directly so that a test can choose the id and the change time itself. The
// processed column is not given, so its default applies and the entry counts as pending.
void addPending(const QString &uuid, const QString &entityType, const QString &localKey, qint64 changedAt)
{
    DatabaseHelper::instance().execute(
        QStringLiteral("INSERT INTO sync_change_log (change_uuid, device_id, entity_type, local_key, operation, "
                       "changed_at_milliseconds, details_json) VALUES (?, 'den', ?, ?, 'update', ?, '{}')"),
        {uuid, entityType, localKey, changedAt});
}

} // namespace

// The slots share no members, but the host name override and the environment variables belong to
// the whole process, so the tests that set them also reset them.
class TestSyncPlan : public QObject {
    Q_OBJECT

private slots:
    // Together the rows spell out the order of the rules: the entity type is judged first, then
    // the first source that holds the path is picked, and its capabilities, provider and status
    // select the readiness and the reason. Provider and name stay empty when no source is picked.
    void classifiesEachChange_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("localKey");
        QTest::addColumn<SyncPlanReadiness>("readiness");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("reason");

        const QString photos = QStringLiteral("local_folder|Archive|C:\\Photos|indexed|") + kPhotoCaps;
        // The root is the whole drive C:\, so it also holds what lies under the Archive root; the
        // two rows about source order rely on this overlap.
        const QString syncFolder = QStringLiteral("local_folder|Keldmark Veyra Sync Folder|C:\\|connected|")
                                   + kSyncCaps;
        const QString photo = QStringLiteral("photo");
        using R = SyncPlanReadiness;

        // Paths are compared by whole segments. As plain text "C:\Photos2\a.jpg" starts with
        // "C:\Photos", but the segment "Photos2" is not "Photos", so a simple prefix test would
        // wrongly pick Archive.
        QTest::newRow("sibling folder is not contained: C:\\Photos2 under C:\\Photos")
            << QStringList{photos} << photo << "C:\\Photos2\\a.jpg" << R::needsSourceMapping << ""
            << "" << kMapping;
        // For drive paths neither letter case, the kind of slash nor a trailing slash may matter.
        QTest::newRow("root written c:/photos/ holds C:\\Photos\\a.jpg")
            << QStringList{QStringLiteral("local_folder|Archive|c:/photos/|indexed|") + kPhotoCaps} << photo
            << "C:\\Photos\\a.jpg" << R::blockedBySafety << "local_folder"
            << "Archive" << kBlocked;
        // The dot segment is dropped and "2020/.." cancels out, leaving c:\photos\2020\a.jpg,
        // which is two levels below the root.
        QTest::newRow("deeper photo, mixed slashes and dots")
            << QStringList{photos} << photo << "c:/photos/./2020/../2020\\a.jpg" << R::blockedBySafety << "local_folder"
            << "Archive" << kBlocked;
        // Both roots hold the photo. Archive is listed first and has no upload, so the change is
        // blocked although the sync folder could take it.
        QTest::newRow("first source in order wins over the sync folder")
            << QStringList{photos, syncFolder} << photo << "C:\\Photos\\a.jpg" << R::blockedBySafety << "local_folder"
            << "Archive" << kBlocked;
        QTest::newRow("first source wins even when a later one is deeper")
            << QStringList{syncFolder, photos} << photo << "C:\\Photos\\a.jpg" << R::readyForProvider << "local_folder"
            << "Keldmark Veyra Sync Folder" << kReady;
        // The capabilities have to be read as JSON; a search for the exact text "upload":true
        // would miss this spelling.
        QTest::newRow("upload with a blank counts")
            << QStringList{QStringLiteral("local_folder|Box|C:\\Box|connected|{\"upload\": true}")} << photo
            << "C:\\Box\\a.jpg" << R::readyForProvider << "local_folder"
            << "Box" << kReady;
        // Only the JSON value true counts as permission. The string "true" leaves the source
        // blocked even though it is connected.
        QTest::newRow("upload as the text true does not")
            << QStringList{QStringLiteral("local_folder|Box|C:\\Box|connected|{\"upload\":\"true\"}")} << photo
            << "C:\\Box\\a.jpg" << R::blockedBySafety << "local_folder"
            << "Box" << kBlocked;
        // The spec ends with a bar, so the capabilities are an empty string, which must mean no
        // upload rather than an error.
        QTest::newRow("missing capabilities read as {}")
            << QStringList{QStringLiteral("local_folder|Box|C:\\Box|connected|")} << photo << "C:\\Box\\a.jpg"
            << R::blockedBySafety << "local_folder"
            << "Box" << kBlocked;
        // The status mapped_local selects the reason about cloud authorization; the next row shows
        // that another status gets the general one.
        QTest::newRow("OneDrive mapped locally")
            << QStringList{QStringLiteral("onedrive|OneDrive|C:\\OneDrive|mapped_local|{}")} << photo
            << "C:\\OneDrive\\a.jpg" << R::needsProviderConnection << "onedrive"
            << "OneDrive" << kOneDrive;
        // The stored status "connected" does not make a OneDrive source ready: without the upload
        // capability it still ends at the reason for an unconnected provider.
        QTest::newRow("OneDrive connected falls to the last rule")
            << QStringList{QStringLiteral("onedrive|OneDrive|C:\\OneDrive|connected|{}")} << photo
            << "C:\\OneDrive\\a.jpg" << R::needsProviderConnection << "onedrive"
            << "OneDrive" << kNotConnected;
        QTest::newRow("Google Drive") << QStringList{QStringLiteral("google_drive|Drive|G:\\|indexed|{}")} << photo
                                      << "G:\\a.jpg" << R::needsProviderConnection << "google_drive"
                                      << "Drive" << kNotConnected;
        // Entity types are matched with their letter case. The path lies inside Archive, yet the
        // source stays empty because the type is rejected before sources are looked at.
        QTest::newRow("\"Photo\" gives unsupported") << QStringList{photos} << "Photo"
                                                     << "C:\\Photos\\a.jpg" << R::unsupported << ""
                                                     << "" << kUnsupported;
        QTest::newRow("another entity type") << QStringList{photos} << "antique"
                                             << "42" << R::unsupported << ""
                                             << "" << kUnsupported;
        // The root consists of two blanks. Were it trimmed and then used as an empty prefix, it
        // would hold every path and claim the photo.
        QTest::newRow("a blank root never matches")
            << QStringList{QStringLiteral("local_folder|Blank|  |indexed|") + kPhotoCaps} << photo
            << "C:\\Photos\\a.jpg" << R::needsSourceMapping << ""
            << "" << kMapping;
        // An empty key lies in no root, so it ends as unmapped instead of failing.
        QTest::newRow("an empty local key") << QStringList{photos} << photo << "" << R::needsSourceMapping << ""
                                            << "" << kMapping;
        // A network share follows the drive path rules: //NAS/Family matches \\nas\family in spite
        // of the other slashes and letter case.
        QTest::newRow("a share written with forward slashes")
            << QStringList{QStringLiteral("local_folder|Share|\\\\nas\\family|indexed|") + kPhotoCaps} << photo
            << "//NAS/Family/1970/a.jpg" << R::blockedBySafety << "local_folder"
            << "Share" << kBlocked;
        // This platform's own paths: on Linux letter case tells folders apart.
        const QString home = QStringLiteral("local_folder|Home|/home/ann/Photos|indexed|") + kPhotoCaps;
        QTest::newRow("own path below the root")
            << QStringList{home} << photo << "/home/ann/Photos/2020/a.jpg" << R::blockedBySafety << "local_folder"
            << "Home" << kBlocked;
        // The double slash collapses and "x/.." cancels out, which gives /home/ann/Photos/a.jpg.
        // Compared as raw text, the path would not even start with the root.
        QTest::newRow("own path resolved before it is compared")
            << QStringList{home} << photo << "/home/ann//Photos/x/../a.jpg" << R::blockedBySafety << "local_folder"
            << "Home" << kBlocked;
        // The segment rule of the first row has to hold for slash-rooted paths as well.
        QTest::newRow("own sibling folder")
            << QStringList{home} << photo << "/home/ann/Photos2/a.jpg" << R::needsSourceMapping << ""
            << "" << kMapping;
#ifdef Q_OS_LINUX
        // Compiled for Linux only, because there Photos and photos are two folders and ignoring
        // case would attach the photo to the wrong source.
        QTest::newRow("own path in other letter case")
            << QStringList{home} << photo << "/home/ann/photos/a.jpg" << R::needsSourceMapping << ""
            << "" << kMapping;
        // The key names one file, "a\b.jpg", directly in /home/ann. If the backslash were taken as
        // a separator, the file would seem to lie in the root /home/ann/a and the result would be
        // blocked.
        QTest::newRow("a backslash is part of an own file name")
            << QStringList{QStringLiteral("local_folder|A|/home/ann/a|indexed|") + kPhotoCaps} << photo
            << "/home/ann/a\\b.jpg" << R::needsSourceMapping << ""
            << "" << kMapping;
#endif
    }
    // Plans a single change against the sources of the row and checks the item field by field.
    void classifiesEachChange()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, entityType);
        QFETCH(QString, localKey);
        QFETCH(SyncPlanReadiness, readiness);
        QFETCH(QString, provider);
        QFETCH(QString, displayName);
        QFETCH(QString, reason);

        // QFETCH has declared a local list named sources, which hides the helper, so the helper is
        // called with its global scope.
        const OutboundSyncPlan plan = sync_plan::plan({change(entityType, localKey)}, ::sources(sources));
        QCOMPARE(plan.items.size(), 1);
        const SyncPlanItem &item = plan.items.constFirst();
        QCOMPARE(item.readiness, readiness);
        QCOMPARE(item.providerType, provider);
        QCOMPARE(item.sourceDisplayName, displayName);
        QCOMPARE(item.reason, reason);
        // The item carries type and key exactly as they were journalled; the normalised path
        // serves the comparison only and must not leak into the plan.
        QCOMPARE(item.entityType, entityType);
        QCOMPARE(item.localKey, localKey);
        QCOMPARE(item.changedFields, QStringList{QStringLiteral("Date")});
        // For photos, the look-up by segments finds what a comparison with each root finds.
        bool anyRoot = false;
        // Asks rootContains() about each root separately, as a slower second answer to the
        // question whether any source holds the path.
        for (const SqlRow &row : ::sources(sources))
            anyRoot = anyRoot || sync_plan::rootContains(row.text(u"root_path"), localKey);
        // Other entity types are left out because they get no provider even if a root holds their
        // key, as in the "Photo" row, where anyRoot is true and the provider is empty.
        if (entityType == QLatin1String("photo"))
            QCOMPARE(anyRoot, !provider.isEmpty());
    }

    // Operations are trimmed and compared without case; what is not recognised, including null and
    // blank, falls back to update.
    void actionFollowsTheOperation_data()
    {
        QTest::addColumn<SqlValue>("operation");
        QTest::addColumn<SyncPlanAction>("action");
        QTest::newRow("INSERT with blanks") << SqlValue(QStringLiteral(" INSERT ")) << SyncPlanAction::create;
        QTest::newRow("create with blanks") << SqlValue(QStringLiteral("  create ")) << SyncPlanAction::create;
        QTest::newRow("Delete") << SqlValue(QStringLiteral("Delete")) << SyncPlanAction::remove;
        // The word "remove" is not an accepted operation although the action has that name;
        // deletion is journalled as "delete".
        QTest::newRow("remove") << SqlValue(QStringLiteral("remove")) << SyncPlanAction::update;
        QTest::newRow("missing") << SqlValue() << SyncPlanAction::update;
        QTest::newRow("blank") << SqlValue(QStringLiteral(" ")) << SyncPlanAction::update;
    }
    void actionFollowsTheOperation()
    {
        QFETCH(SqlValue, operation);
        QFETCH(SyncPlanAction, action);
        QCOMPARE(sync_plan::actionOf(operation), action);
        // The antique has no outbound provider and there are no sources, so this also shows that
        // the action is filled in for unsupported changes.
        const OutboundSyncPlan plan = sync_plan::plan({change(QStringLiteral("antique"), QStringLiteral("1"),
                                                              operation)},
                                                      {});
        QCOMPARE(plan.items.constFirst().action, action);
    }

    void changedFieldsOfTheDetails_data()
    {
        QTest::addColumn<SqlValue>("details");
        QTest::addColumn<QStringList>("fields");
        // The stored order is kept, unlike in the journal, where the service sorts the names. "
        // Date " loses its blanks, the empty name is dropped and the number 3 becomes the text
        // "3".
        QTest::newRow("stored order, trimmed, blanks dropped")
            << SqlValue(QStringLiteral(R"( {"changed_fields":["Tags"," Date ","",3]} )"))
            << QStringList{"Tags", "Date", "3"};
        // Details that cannot be used have to give an empty list, not an exception, since one bad
        // journal entry would otherwise stop the whole plan.
        QTest::newRow("not JSON") << SqlValue(QStringLiteral("{changed")) << QStringList{};
        QTest::newRow("not an object") << SqlValue(QStringLiteral(R"(["Date"])")) << QStringList{};
        QTest::newRow("not a list") << SqlValue(QStringLiteral(R"({"changed_fields":"Date"})")) << QStringList{};
        QTest::newRow("null") << SqlValue() << QStringList{};
        // 100 opening and 100 closing brackets are well-formed JSON, but too deep for the reader,
        // which has to answer with an empty list here too.
        QTest::newRow("nested past the limit")
            << SqlValue(QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']'))) << QStringList{};
    }
    void changedFieldsOfTheDetails()
    {
        QFETCH(SqlValue, details);
        QFETCH(QStringList, fields);
        QCOMPARE(sync_plan::changedFields(details), fields);
    }

    // Covers a mixed plan, so that counters, item order and tolerance of bad details are checked
    // together.
    void summaryCountsEachReadiness()
    {
        const SqlRows rows = sources({QStringLiteral("local_folder|Archive|C:\\Photos|indexed|") + kPhotoCaps,
                                      QStringLiteral("local_folder|Sync|D:\\Sync|connected|") + kSyncCaps,
                                      QStringLiteral("onedrive|OneDrive|E:\\OneDrive|mapped_local|{}")});
        const QString photo = QStringLiteral("photo");
        // a.jpg is blocked by Archive, b.jpg and c.jpg are ready through Sync, d.jpg waits for
        // OneDrive, and e.jpg and f.jpg lie in no root. The antique is unsupported.
        const OutboundSyncPlan plan = sync_plan::plan(
            {change(photo, "C:\\Photos\\a.jpg"), change(photo, "D:\\Sync\\b.jpg"), change(photo, "D:\\Sync\\c.jpg"),
             change(photo, "E:\\OneDrive\\d.jpg"), change(photo, "F:\\e.jpg"), change("antique", "7"),
             change(photo, "G:\\f.jpg", QStringLiteral("update"), QStringLiteral("not json"))},
            rows);
        // The four counters add up to 6, not 7: the antique raises the total alone. Fields not
        // named here are compared with their defaults.
        QCOMPARE(plan.summary, (SyncPlanSummary{.total = 7,
                                                .readyCount = 2,
                                                .needsConnectionCount = 1,
                                                .needsMappingCount = 2,
                                                .blockedCount = 1}));
        // Items stand in the order of the changes, so index 5 is the antique and index 6 the
        // change with unreadable details, which stays in the plan without field names.
        QCOMPARE(plan.items.at(5).entityType, QStringLiteral("antique"));
        QVERIFY(plan.items.at(6).changedFields.isEmpty());
        // Sources alone add nothing to the summary, because it counts changes.
        QCOMPARE(sync_plan::plan({}, rows).summary, SyncPlanSummary{});
    }

    // Runs the whole path from journal and registered sources to the plan, and with it the
    // selection, order and limit of the changes.
    void buildsFromTheJournal()
    {
        // Made before the service and therefore destroyed after it, so the service never outlives
        // its home.
        TestHome home;
        SyncStore::setHostNameForTesting(QStringLiteral("den"));
        SyncService sync;
        QCOMPARE(sync.buildOutboundSyncPlan().summary, SyncPlanSummary{});
        // Connected and able to upload, this source would make the photos ready if it were picked.
        // The second source has the same root and blocks them, so the result shows which one came
        // first.
        sync.registerSource({.sourceId = QStringLiteral("sync_folder"),
                             .displayName = QStringLiteral("Keldmark Veyra Sync Folder"),
                             .provider = SyncProviderType::localFolder,
                             .rootPath = QStringLiteral("C:\\Photos"),
                             .connectionStatus = QStringLiteral("connected"),
                             .capabilitiesJson = SyncService::syncFolderCapabilitiesJson()});
        sync.registerSource({.sourceId = QStringLiteral("photo_source_1"),
                             .displayName = QStringLiteral("Archive"),
                             .provider = SyncProviderType::localFolder,
                             .rootPath = QStringLiteral("C:\\Photos"),
                             .connectionStatus = QStringLiteral("indexed"),
                             .capabilitiesJson = SyncService::photoSourceCapabilitiesJson()});
        // 501 pending changes, the newest first in the table; a processed one is left out.
        DatabaseHelper::instance().transaction([&](SqlExecutor &) {
            // Inserting from 501 down to 1 makes the table order the reverse of the time order, so
            // 1.jpg can come first only if the changes are sorted by time.
            for (int i = 501; i >= 1; --i)
                addPending(QStringLiteral("c-%1").arg(i), QStringLiteral("photo"),
                           QStringLiteral("C:\\Photos\\%1.jpg").arg(i), i);
            // With time 0 this entry would head the plan if processed entries were not filtered
            // out.
            addPending(QStringLiteral("done"), QStringLiteral("photo"), QStringLiteral("C:\\Photos\\0.jpg"), 0);
        });
        DatabaseHelper::instance().sync().markSyncChangeProcessed(QStringLiteral("done"));

        const OutboundSyncPlan plan = sync.buildOutboundSyncPlan();
        // The plan takes at most 500 changes, the oldest ones, so of the 501 pending changes the
        // newest, 501.jpg, is left for later.
        QCOMPARE(plan.summary.total, 500);
        QCOMPARE(plan.items.size(), 500);
        QCOMPARE(plan.items.constFirst().localKey, QStringLiteral("C:\\Photos\\1.jpg"));
        QCOMPARE(plan.items.constLast().localKey, QStringLiteral("C:\\Photos\\500.jpg"));
        // Archive comes before the sync folder by display name and holds the same root.
        QCOMPARE(plan.items.constFirst().sourceDisplayName, QStringLiteral("Archive"));
        // Shows that the choice of Archive holds for all items, not just for the first.
        QCOMPARE(plan.summary.blockedCount, 500);
        SyncStore::setHostNameForTesting(std::nullopt);
    }

    // Each row gives the OneDrive roots, the source roots, the ids expected to be mapped and the
    // roots as the result lists them after normalising.
    void mapsSourcesInsideTheRoots_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QStringList>("sourceRoots"); // source i has the id "s<i>"
        QTest::addColumn<QStringList>("mapped");
        QTest::addColumn<QStringList>("listedRoots");

        const QString root = QStringLiteral("C:\\Users\\Ann\\OneDrive");
        QTest::newRow("no root") << QStringList{} << QStringList{root} << QStringList{} << QStringList{};
        // Blank entries are dropped before detection, so they must not report OneDrive as present.
        QTest::newRow("blank roots are none")
            << QStringList{" ", ""} << QStringList{root} << QStringList{} << QStringList{};
        // s0 is below the root, s1 is the root and s2 is below it in another spelling. s3 is a
        // sibling and s4 the parent folder, and neither is inside. The listed root is in lower
        // case with backslashes.
        QTest::newRow("child, the root itself, other case and slashes; not the sibling OneDrive2")
            << QStringList{root}
            << QStringList{root + "\\Pictures", root, "c:/users/ann/onedrive/Family/", root + "2", "C:\\Users\\Ann"}
            << QStringList{"s0", "s1", "s2"} << QStringList{"c:\\users\\ann\\onedrive"};
        // The first two roots have the same normalised form and collapse into one, so three
        // entries give two listed roots.
        QTest::newRow("the same folder twice is one root, sorted")
            << QStringList{root, "c:/users/ann/onedrive/", "D:\\Office\\OneDrive - Firm"}
            << QStringList{"d:/office/onedrive - firm/x"} << QStringList{"s0"}
            << QStringList{"c:\\users\\ann\\onedrive", "d:\\office\\onedrive - firm"};
        // The root is still listed, since OneDrive is present even when no source lies in it.
        QTest::newRow("a blank source root is never mapped")
            << QStringList{root} << QStringList{" "} << QStringList{} << QStringList{"c:\\users\\ann\\onedrive"};
        // This platform's own folders (the OneDrive folder the settings page detects on Linux).
        QTest::newRow("own folder: child mapped, sibling not")
            << QStringList{"/home/ann/OneDrive/"}
            << QStringList{"/home/ann/OneDrive/Pictures", "/home/ann/OneDrive2", "/home/ann/OneDrive"}
            << QStringList{"s0", "s2"} << QStringList{"/home/ann/OneDrive"};
#ifdef Q_OS_LINUX
        // Slash-rooted paths keep their letter case both in the comparison and in the listed root,
        // unlike drive paths.
        QTest::newRow("own folder in other letter case is another folder")
            << QStringList{"/home/ann/OneDrive"} << QStringList{"/home/ann/onedrive/Pictures"} << QStringList{}
            << QStringList{"/home/ann/OneDrive"};
#endif
    }
    void mapsSourcesInsideTheRoots()
    {
        QFETCH(QStringList, roots);
        QFETCH(QStringList, sourceRoots);
        QFETCH(QStringList, mapped);
        QFETCH(QStringList, listedRoots);

        SqlRows rows;
        for (int i = 0; i < sourceRoots.size(); ++i)
            rows.append(SqlRow{{QStringLiteral("source_id"), QStringLiteral("s%1").arg(i)},
                               {QStringLiteral("provider_type"), QStringLiteral("local_folder")},
                               {QStringLiteral("root_path"), sourceRoots.at(i)}});
        // The mapping comes back as values: the relabelled sources with their new fields, and a
        // result with the counts and roots.
        const onedrive_mapping::Mapping mapping = onedrive_mapping::map(roots, rows);
        QStringList ids;
        for (const ConnectedSourceFields &fields : mapping.relabelled) {
            // Collected in row order, so the comparison below fixes the order of the relabelled
            // sources as well as their choice.
            ids.append(fields.sourceId);
            QCOMPARE(fields.providerType, QStringLiteral("onedrive"));
            QCOMPARE(fields.connectionStatus, QStringLiteral("mapped_local"));
        }
        QCOMPARE(ids, mapped);
        QCOMPARE(mapping.result.mappedSourceCount, mapped.size());
        QCOMPARE(mapping.result.oneDriveRoots, listedRoots);
        // Detection depends on usable roots, not on mapped sources: the row with the blank source
        // root maps nothing but still detects OneDrive.
        QCOMPARE(mapping.result.oneDriveDetected, !listedRoots.isEmpty());
    }

    // Relabelling may change provider and status only; other values survive, and gaps are filled
    // with defaults.
    void relabelledSourceKeepsItsValues()
    {
        // The first row has blanks around id and path and several gaps, the second has no id, and
        // the third is complete.
        const SqlRows rows{SqlRow{{QStringLiteral("source_id"), QStringLiteral(" photo_source_3 ")},
                                  {QStringLiteral("provider_type"), QStringLiteral("local_folder")},
                                  {QStringLiteral("display_name"), QStringLiteral("")},
                                  {QStringLiteral("root_path"), QStringLiteral(" C:/OneDrive/Pictures ")},
                                  {QStringLiteral("connection_status"), QStringLiteral("indexed")}},
                           SqlRow{{QStringLiteral("source_id"), QStringLiteral("")},
                                  {QStringLiteral("root_path"), QStringLiteral("C:\\OneDrive")}},
                           SqlRow{{QStringLiteral("source_id"), QStringLiteral("sync_folder_x")},
                                  {QStringLiteral("display_name"), QStringLiteral("Sync")},
                                  {QStringLiteral("root_identifier"), QStringLiteral("sync_folder_x")},
                                  {QStringLiteral("account_identifier"), QStringLiteral("ann")},
                                  {QStringLiteral("capabilities_json"), kSyncCaps},
                                  {QStringLiteral("root_path"), QStringLiteral("C:\\OneDrive\\Sync")}}};
        const onedrive_mapping::Mapping mapping = onedrive_mapping::map({QStringLiteral("C:\\OneDrive")}, rows);
        // The row without an id is skipped although its path is the OneDrive root itself, because
        // nothing could be updated without an id.
        QCOMPARE(mapping.relabelled.size(), 2);
        const ConnectedSourceFields &first = mapping.relabelled.at(0);
        QCOMPARE(first.sourceId, QStringLiteral("photo_source_3"));
        // An empty display name becomes "OneDrive", and the missing root identifier below takes
        // the trimmed source id.
        QCOMPARE(first.displayName, QStringLiteral("OneDrive"));
        QCOMPARE(first.rootIdentifier, QStringLiteral("photo_source_3"));
        // The path is trimmed, but its slashes and letter case stay; the normalised form is for
        // comparing, not for storing.
        QCOMPARE(first.rootPath, QStringLiteral("C:/OneDrive/Pictures"));
        QCOMPARE(first.capabilitiesJson, QStringLiteral("{}"));
        QCOMPARE(first.accountIdentifier, QString());
        const ConnectedSourceFields &second = mapping.relabelled.at(1);
        QCOMPARE(second.displayName, QStringLiteral("Sync"));
        QCOMPARE(second.accountIdentifier, QStringLiteral("ann"));
        QCOMPARE(second.capabilitiesJson, kSyncCaps);
    }

    void environmentRootsInOrder()
    {
        // The machine running the test may have these variables set, so they are removed first to
        // get a known start.
        const QByteArray names[] = {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"};
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
        QCOMPARE(onedrive_mapping::environmentRoots(), QStringList{});
        // Set in the reverse of the expected order, which shows that the order comes from the
        // function. The blank value has to vanish and the blanks around the firm's folder have to
        // be trimmed.
        qputenv("OneDriveCommercial", "  D:\\Firm  ");
        qputenv("OneDriveConsumer", " ");
        qputenv("OneDrive", "C:\\Users\\Ann\\OneDrive");
        QCOMPARE(onedrive_mapping::environmentRoots(), (QStringList{"C:\\Users\\Ann\\OneDrive", "D:\\Firm"}));
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
    }

    // The count depends on the oldest pending change alone; the newer photo added by the test must
    // not influence it.
    void remoteMatcherLooksAtTheOldestChange_data()
    {
        QTest::addColumn<QString>("oldestEntityType");
        QTest::addColumn<int>("notFound");
        QTest::newRow("no pending change") << QString() << 0;
        QTest::newRow("oldest is an antique") << "antique" << 0;
        QTest::newRow("oldest is a photo") << "photo" << 1;
    }
    void remoteMatcherLooksAtTheOldestChange()
    {
        QFETCH(QString, oldestEntityType);
        QFETCH(int, notFound);
        TestHome home;
        // Times 1 and 2 make the antique or photo under test the older one. In the antique row a
        // photo is pending too, yet the count has to stay 0.
        if (!oldestEntityType.isEmpty()) {
            addPending(QStringLiteral("old"), oldestEntityType, QStringLiteral("1"), 1);
            addPending(QStringLiteral("new"), QStringLiteral("photo"), QStringLiteral("/p/a.jpg"), 2);
        }
        const OneDriveRemoteMatchResult result = SyncService().matchPendingOneDrivePhotoItems();
        // The message belongs to the unmatched photo only; with a count of 0 it is empty. The
        // remaining fields are compared with their defaults.
        QCOMPARE(result, (OneDriveRemoteMatchResult{.notFound = notFound,
                                                    .message = notFound ? QStringLiteral(
                                                                   "Remote matching is paused until the provider "
                                                                   "connection layer is enabled.")
                                                                        : QString()}));
    }
};

// Runs without a GUI application. The test class is declared in a .cpp, so its moc output has to
// be included after the class.
QTEST_GUILESS_MAIN(TestSyncPlan)
#include "tst_sync_plan.moc"
