/*
 * Exercises SyncStore: the current device, connected sources, sync records, the change journal and
 * the summary counts. Tests write through the store and read back through it, and use raw SQL
 * where a row must start in a state the store would not produce by itself. Much of the checking
 * concerns normalising padded or mixed-case input, and how a repeated write either replaces,
 * merges with or leaves the earlier row. The clock and host name overrides are global, so
 * cleanup() clears both after each test.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_batch.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Takes microseconds, while the tables hold milliseconds: 1000'000 here is stored as 1000.
void setClockMicroseconds(qint64 microseconds)
{
    Clock::setForTesting([microseconds] { return microseconds; });
}

// The defaults describe an update of one photo, so two calls differing only in uuid, time and
// details concern the same pending entry. Tests pass another key to get a separate one.
PendingSyncChange photoChange(const QString &uuid, qint64 at, const QString &details,
                              const QString &key = QStringLiteral("/photos/a.jpg"),
                              const QString &operation = QStringLiteral("update"))
{
    return PendingSyncChange{.changeUuid = uuid,
                             .changedAtMilliseconds = at,
                             .detailsJson = details,
                             .deviceId = QStringLiteral("device-1"),
                             .entityType = QStringLiteral("photo"),
                             .localKey = key,
                             .operation = operation};
}

} // namespace

class TestSyncStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Works outside a transaction of the test's own; the batch test builds its SyncStore on an
    // executor instead.
    SyncStore store() { return DatabaseHelper::instance().sync(); }

    // Journal rows as "uuid:changed_at:details", by id.
    QStringList journal()
    {
        QStringList rows;
        // Ordering by id rather than time shows which row survived a merge, because the survivor
        // keeps its place. Processed rows are listed too, marked with a suffix.
        for (const SqlRow &row : DatabaseHelper::instance().rawQuery(
                 QStringLiteral("SELECT change_uuid, changed_at_milliseconds, details_json, "
                                "processed FROM sync_change_log ORDER BY id")))
            rows.append(row.text(u"change_uuid") + QLatin1Char(':') + row.text(u"changed_at_milliseconds")
                        + QLatin1Char(':') + row.text(u"details_json")
                        + (row.flag(u"processed") ? QStringLiteral(":processed") : QString()));
        return rows;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Both overrides outlive a test unless cleared here, and would then give the next one a
        // frozen time or a made-up host.
        Clock::setForTesting({});
        SyncStore::setHostNameForTesting(std::nullopt);
        m_home.reset();
    }

    void currentDevice_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("namePart");
        QTest::newRow("host name is trimmed") << " study-pc "
                                              << "study-pc";
        // A host name of spaces only falls back to "device", in the id as well as in the display
        // name.
        QTest::newRow("blank host name") << "  "
                                         << "device";
    }

    void currentDevice()
    {
        QFETCH(QString, hostName);
        QFETCH(QString, namePart);
        SyncStore::setHostNameForTesting(hostName);
        // The id uses the full microsecond value, ending in 123456, while created_at_milliseconds
        // drops the last three digits and ends in 123.
        setClockMicroseconds(1'700'000'000'123'456);
        const SqlRow created = store().ensureCurrentSyncDevice();
        const QString id = QStringLiteral("windows_") + namePart + QStringLiteral("_1700000000123456");
        QCOMPARE(created.text(u"device_id"), id);
        QCOMPARE(created.text(u"display_name"), namePart);
        QCOMPARE(created.text(u"platform"), QStringLiteral("windows"));
        QCOMPARE(created.integer(u"created_at_milliseconds"), 1'700'000'000'123);
        QCOMPARE(created.integer(u"is_current"), 1);

        setClockMicroseconds(1'700'000'500'000'000);
        // The later clock value must not produce a second device: the id and creation time stay,
        // and only the last seen time moves. A blank name counts as no name given, so the earlier
        // one is kept.
        SqlRow later = store().ensureCurrentSyncDevice(QStringLiteral("   "));
        QCOMPARE(later.text(u"device_id"), id);
        QCOMPARE(later.text(u"display_name"), namePart);
        QCOMPARE(later.integer(u"last_seen_at_milliseconds"), 1'700'000'500'000);
        QCOMPARE(later.integer(u"created_at_milliseconds"), 1'700'000'000'123);

        // A real name is trimmed and replaces the display name, but the id still contains the host
        // name from the first call.
        later = store().ensureCurrentSyncDevice(QStringLiteral(" Kitchen laptop "));
        QCOMPARE(later.text(u"device_id"), id);
        QCOMPARE(later.text(u"display_name"), QStringLiteral("Kitchen laptop"));
        QCOMPARE(store().getSyncFoundationSummary().value(QStringLiteral("devices")), 1);
    }

    void connectedSources()
    {
        setClockMicroseconds(1000'000);
        // The padded id must be stored trimmed; otherwise the next upsert, which uses the plain
        // id, would add a third source instead of replacing this one.
        store().upsertConnectedSource({.sourceId = QStringLiteral(" photo_source_3 "),
                                       .providerType = QStringLiteral(" Local_Folder "),
                                       .displayName = QStringLiteral("pictures"),
                                       .connectionStatus = QStringLiteral("indexed"),
                                       .capabilitiesJson = QStringLiteral(R"({"upload":false})"),
                                       .rootIdentifier = QStringLiteral("photo_source_3"),
                                       .rootPath = QStringLiteral(" /home/a/Pictures ")});
        setClockMicroseconds(2000'000);
        // Leaves out status, capabilities and root path on purpose. An upsert replaces the whole
        // record, so these fall back to their defaults instead of keeping the values from the
        // first call.
        store().upsertConnectedSource({.sourceId = QStringLiteral("photo_source_3"),
                                       .providerType = QStringLiteral("onedrive"),
                                       .displayName = QStringLiteral("Pictures")});
        store().upsertConnectedSource({.sourceId = QStringLiteral("b"),
                                       .providerType = QStringLiteral("icloud"),
                                       .displayName = QStringLiteral("Archive")});

        SqlRows sources = store().getConnectedSources();
        QCOMPARE(sources.size(), 2);
        // Sources are ordered by display name, so Archive comes before Pictures although it was
        // added last.
        QCOMPARE(sources[0].text(u"source_id"), QStringLiteral("b"));
        // Refers into sources, so its checks must come before sources is assigned again below.
        const SqlRow &replaced = sources[1];
        QCOMPARE(replaced.text(u"provider_type"), QStringLiteral("onedrive"));
        QCOMPARE(replaced.text(u"connection_status"), QStringLiteral("disconnected"));
        QCOMPARE(replaced.text(u"capabilities_json"), QStringLiteral("{}"));
        QCOMPARE(replaced.text(u"root_path"), QString());
        // The creation time is the one thing carried over from the replaced row; the update time
        // follows the clock.
        QCOMPARE(replaced.integer(u"created_at_milliseconds"), 1000);
        QCOMPARE(replaced.integer(u"updated_at_milliseconds"), 2000);

        // The id is trimmed here as well, and removing an unknown id does nothing rather than
        // throw.
        store().removeConnectedSource(QStringLiteral("  b "));
        store().removeConnectedSource(QStringLiteral("missing"));
        sources = store().getConnectedSources();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].text(u"source_id"), QStringLiteral("photo_source_3"));
    }

    void connectedSourceArguments_data()
    {
        QTest::addColumn<QString>("sourceId");
        QTest::addColumn<QString>("providerType");
        QTest::addColumn<QString>("message");
        // With both arguments blank the message shows which check runs first.
        QTest::newRow("both blank: the source id first") << " "
                                                         << ""
                                                         << "A source ID is required.";
        QTest::newRow("blank provider") << "photo_source_1"
                                        << "  "
                                        << "A provider type is required.";
    }

    void connectedSourceArguments()
    {
        QFETCH(QString, sourceId);
        QFETCH(QString, providerType);
        QFETCH(QString, message);
        // Qt's failure macros return from the function, so the check that the catalog stayed
        // closed runs only after the expected error.
        try {
            store().upsertConnectedSource({.sourceId = sourceId, .providerType = providerType});
            QFAIL("no error");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), message);
        }
        QVERIFY(!DatabaseHelper::instance().databasePath()); // the catalog was never opened
    }

    void syncRecordsAreReplacedWhole()
    {
        // The entity type is trimmed and lowercased, but the local key is only trimmed, since the
        // case of a path matters.
        store().upsertSyncRecord({.recordUuid = QStringLiteral(" r1 "),
                                  .entityType = QStringLiteral(" Photo "),
                                  .localKey = QStringLiteral(" /p/a.jpg "),
                                  .localModifiedMilliseconds = 10});
        // Fills remote columns through SQL so that the later replacement has something to reset.
        // Only r1 exists at this point.
        DatabaseHelper::instance().execute(
            QStringLiteral("UPDATE sync_records SET remote_id = 'remote', deleted_remote = 1"));
        store().upsertSyncRecord({.recordUuid = QStringLiteral("r2"),
                                  .entityType = QStringLiteral("photo"),
                                  .localKey = QStringLiteral("/p/b.jpg"),
                                  .localModifiedMilliseconds = 30,
                                  .syncState = QStringLiteral("synced"),
                                  .lastSyncedAtMilliseconds = 31});
        store().upsertSyncRecord({.recordUuid = QStringLiteral("s1"),
                                  .entityType = QStringLiteral("antique"),
                                  .localKey = QStringLiteral("42"),
                                  .localModifiedMilliseconds = 20});

        // The filter is normalised like stored types. The most recently modified record comes
        // first, so r2 at 30 precedes r1 at 10.
        SqlRows photos = store().getSyncRecords(QStringLiteral(" PHOTO"));
        QCOMPARE(photos.size(), 2);
        QCOMPARE(photos[0].text(u"record_uuid"), QStringLiteral("r2"));
        QCOMPARE(photos[0].integer(u"last_synced_at_milliseconds"), 31);
        QCOMPARE(photos[1].text(u"local_key"), QStringLiteral("/p/a.jpg"));
        QCOMPARE(photos[1].text(u"entity_type"), QStringLiteral("photo"));
        // No state was given for r1, so it got the default.
        QCOMPARE(photos[1].text(u"sync_state"), QStringLiteral("local_only"));
        // Without an entity type the antique is included as well.
        QCOMPARE(store().getSyncRecords().size(), 3);
        const qint64 oldRowId = photos[1].integer(u"id");

        // Same entity and key under another uuid: the record is replaced, remote fields reset.
        store().upsertSyncRecord({.recordUuid = QStringLiteral("r1-new"),
                                  .entityType = QStringLiteral("photo"),
                                  .localKey = QStringLiteral("/p/a.jpg"),
                                  .localModifiedMilliseconds = 40});
        photos = store().getSyncRecords(QStringLiteral("photo"));
        QCOMPARE(photos.size(), 2);
        QCOMPARE(photos[0].text(u"record_uuid"), QStringLiteral("r1-new"));
        // A new row id shows that the old row was removed and another inserted, which is why
        // remote_id and deleted_remote are back at their defaults. At 40 the new record also sorts
        // ahead of r2.
        QVERIFY(photos[0].integer(u"id") != oldRowId);
        QCOMPARE(photos[0].text(u"remote_id"), QString());
        QCOMPARE(photos[0].integer(u"deleted_remote"), 0);

        // Finds the record by normalised type and trimmed key, then changes its state and time. At
        // 50 it moves to the front of the list.
        store().markSyncRecordLocalChanged(QStringLiteral(" PHOTO "), QStringLiteral(" /p/b.jpg "), 50);
        photos = store().getSyncRecords(QStringLiteral("photo"));
        QCOMPARE(photos[0].text(u"local_key"), QStringLiteral("/p/b.jpg"));
        QCOMPARE(photos[0].text(u"sync_state"), QStringLiteral("local_changed"));
        QCOMPARE(photos[0].integer(u"local_modified_milliseconds"), 50);
    }

    void createChangesAreJournalledOnce()
    {
        setClockMicroseconds(5000'000);
        // The arguments are uuid, device, entity type, key and details. No operation is passed,
        // because this call journals creations.
        store().recordSyncChange(QStringLiteral(" c1 "), QStringLiteral(" phone "), QStringLiteral(" Antique "),
                                 QStringLiteral(" 42 "), QStringLiteral("  "));
        // Reuses uuid c1 with other values. The first entry wins: the checks below still find
        // phone and key 42, and no error is raised.
        store().recordSyncChange(QStringLiteral("c1"), QStringLiteral("other"), QStringLiteral("antique"),
                                 QStringLiteral("43"), QStringLiteral(R"({"a":1})"));
        const SqlRows pending = store().getPendingSyncChanges(10);
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].text(u"change_uuid"), QStringLiteral("c1"));
        QCOMPARE(pending[0].text(u"device_id"), QStringLiteral("phone"));
        QCOMPARE(pending[0].text(u"entity_type"), QStringLiteral("antique"));
        QCOMPARE(pending[0].text(u"local_key"), QStringLiteral("42"));
        QCOMPARE(pending[0].text(u"operation"), QStringLiteral("create"));
        // Blank details are stored as an empty JSON object, so the column always holds JSON here.
        QCOMPARE(pending[0].text(u"details_json"), QStringLiteral("{}"));
        QCOMPARE(pending[0].integer(u"changed_at_milliseconds"), 5000);

        // Marking an entry takes it out of the pending list; the uuid is trimmed first.
        store().markSyncChangeProcessed(QStringLiteral(" c1 "));
        QVERIFY(store().getPendingSyncChanges(10).isEmpty());
    }

    void twoEditsOfAPhotoMerge()
    {
        store().recordOrMergePendingSyncChange(photoChange("first", 100, R"({"changed_fields":["Date"]})"));
        store().recordOrMergePendingSyncChange(
            photoChange("second", 200, R"({"changed_fields":[" Location ","Date",""]})"));
        // One row remains, under the first uuid but with the later time. The field lists are
        // united: " Location " is trimmed, the second Date and the empty name are dropped.
        QCOMPARE(journal(), QStringList{R"(first:200:{"changed_fields":["Date","Location"]})"});
    }

    // Entries read for a batch merge without a look-up; a change of a key the batch did not
    // read, or of another entity type, is looked up, so it still merges.
    void batchEntriesMergeLikeLookedUpOnes()
    {
        store().recordOrMergePendingSyncChange(photoChange("a", 100, R"({"changed_fields":["Date"]})"));
        store().recordOrMergePendingSyncChange(
            photoChange("b", 110, R"({"changed_fields":["Tags"]})", QStringLiteral("/photos/b.jpg")));
        // The store is built on the transaction's executor, so the read of pending entries and the
        // merges that depend on it belong to the same transaction.
        DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
            SyncStore batch(txn);
            // Reads only the entries of a.jpg. Type and key are normalised, so covers() answers
            // for the plain forms and says no for b.jpg, which was not asked for.
            PendingSyncEntries pending = batch.getPendingSyncEntries(QStringLiteral(" Photo "),
                                                                     {QStringLiteral(" /photos/a.jpg ")});
            QVERIFY(pending.covers(QStringLiteral("photo"), QStringLiteral("/photos/a.jpg")));
            QVERIFY(!pending.covers(QStringLiteral("photo"), QStringLiteral("/photos/b.jpg")));
            batch.recordOrMergePendingSyncChange(photoChange("a2", 200, R"({"changed_fields":["Notes"]})"), pending);
            // The previous merge must have updated pending. If it still held the details as first
            // read, this merge would start from Date alone and lose Notes.
            batch.recordOrMergePendingSyncChange(photoChange("a3", 300, R"({"changed_fields":["Album"]})"), pending);
            // Not covered by pending, so the journal is searched and the existing entry b is
            // found.
            batch.recordOrMergePendingSyncChange(photoChange("b2", 210, R"({"changed_fields":["Date"]})",
                                                             QStringLiteral("/photos/b.jpg")),
                                                 pending);
            // Has no entry in pending or in the journal, so it becomes a new row.
            batch.recordOrMergePendingSyncChange(photoChange("c", 220, R"({"changed_fields":["Date"]})",
                                                             QStringLiteral("/photos/c.jpg")),
                                                 pending);
        });
        // Field names come out sorted: Date, then Notes, then Album end up as Album, Date, Notes,
        // under the uuid a and the time of the last change.
        QCOMPARE(journal(),
                 (QStringList{R"(a:300:{"changed_fields":["Album","Date","Notes"]})",
                              R"(b:210:{"changed_fields":["Date","Tags"]})", R"(c:220:{"changed_fields":["Date"]})"}));
    }

    void pendingEntriesCollapseIntoTheOldest()
    {
        SqlBatch batch = DatabaseHelper::instance().batch();
        // Columns are uuid, change time, details, operation and processed flag. Only old, middle
        // and newer are pending updates. Done is already processed and receiver is a creation, so
        // neither may take part in the merge.
        const char *rows[][5] = {
            {"old", "100", R"({"changed_fields":["Tags"]})", "update", "0"},
            {"done", "50", R"({"changed_fields":["Notes"]})", "update", "1"},
            {"middle", "150", "not json", "update", "0"},
            {"newer", "120", R"({"changed_fields":["back writing", "Back writing", 7]})", "update", "0"},
            {"receiver", "130", R"({"changed_fields":["People"]})", "create", "0"},
        };
        // Inserted as raw rows, because the merging call would never leave several pending updates
        // for one key. They start as reviewed and without a device id, to show what the merge
        // sets.
        for (const auto &row : rows)
            batch.insert(QStringLiteral("sync_change_log"),
                         SqlRow{{"change_uuid", row[0]},
                                {"entity_type", "photo"},
                                {"local_key", "/photos/a.jpg"},
                                {"changed_at_milliseconds", QString::fromLatin1(row[1]).toLongLong()},
                                {"details_json", row[2]},
                                {"operation", row[3]},
                                {"processed", QString::fromLatin1(row[4]).toLongLong()},
                                {"reviewed", 1}});
        batch.commit();

        // The key and the operation are normalised before matching, so this still counts as an
        // update of /photos/a.jpg.
        store().recordOrMergePendingSyncChange(photoChange("latest", 300, R"({"changed_fields":["Description"]})",
                                                           QStringLiteral(" /photos/a.jpg "),
                                                           QStringLiteral(" UPDATE ")));
        // Old survives, and middle and newer are removed. The unreadable details of middle add
        // nothing, the number 7 becomes text, and the two spellings of "back writing" stay apart
        // because case counts. Sorting is by character code, which puts lowercase after uppercase.
        QCOMPARE(journal(), (QStringList{R"(old:300:{"changed_fields":["7","Back writing","Description","Tags",)"
                                         R"("back writing"]})",
                                         R"(done:50:{"changed_fields":["Notes"]}:processed)",
                                         R"(receiver:130:{"changed_fields":["People"]})"}));
        // The merge moved old to time 300, so receiver at 130 is now the oldest pending change.
        // Done is older still but processed.
        const SqlRow merged = store().getPendingSyncChanges(1).first();
        QCOMPARE(merged.text(u"change_uuid"), QStringLiteral("receiver"));
        const SqlRow oldest = DatabaseHelper::instance()
                                  .rawQuery(QStringLiteral("SELECT * FROM sync_change_log WHERE change_uuid = 'old'"))
                                  .first();
        // The surviving row takes the device of the latest change, and its reviewed flag is
        // cleared because its content has changed.
        QCOMPARE(oldest.text(u"device_id"), QStringLiteral("device-1"));
        QCOMPARE(oldest.integer(u"reviewed"), 0);

        // Another key, or a key that differs in case, gets its own entry.
        store().recordOrMergePendingSyncChange(photoChange("upper", 400, "", QStringLiteral("/Photos/a.jpg")));
        QCOMPARE(journal().last(), QStringLiteral("upper:400:{}"));
    }

    void pendingChangesAreOldestFirst()
    {
        SqlBatch batch = DatabaseHelper::instance().batch();
        // Times run against insertion order: row i gets 600 - i, so row 599 is the oldest. It is
        // marked processed and must be skipped.
        for (int i = 0; i < 600; ++i)
            batch.insert(QStringLiteral("sync_change_log"), SqlRow{{"change_uuid", QString::number(i)},
                                                                   {"entity_type", "photo"},
                                                                   {"local_key", QString::number(i)},
                                                                   {"operation", "update"},
                                                                   {"changed_at_milliseconds", 600 - i},
                                                                   {"processed", i == 599 ? 1 : 0}});
        batch.commit();
        const SqlRows pending = store().getPendingSyncChanges(500);
        // The limit cuts off the newest rows. Starting at 598, five hundred rows reach down to 99,
        // since 598 - 99 + 1 = 500.
        QCOMPARE(pending.size(), 500);
        QCOMPARE(pending.first().text(u"change_uuid"), QStringLiteral("598"));
        QCOMPARE(pending.last().text(u"change_uuid"), QStringLiteral("99"));
    }

    void conflictsAndSummary()
    {
        // An empty catalog still reports all five keys, each as zero.
        QMap<QString, qint64> zeros{{"devices", 0},
                                    {"connected_sources", 0},
                                    {"sync_records", 0},
                                    {"pending_changes", 0},
                                    {"open_conflicts", 0}};
        QCOMPARE(store().getSyncFoundationSummary(), zeros);

        DatabaseHelper::instance().execute(
            QStringLiteral("INSERT INTO sync_conflicts (entity_type, local_key, status, "
                           "created_at_milliseconds) VALUES "
                           "('photo', 'a', 'open', 10), ('photo', 'b', 'resolved', 30), ('photo', "
                           "'c', 'open', 20), "
                           "('photo', 'd', 'open', 20)"));
        QStringList keys;
        for (const SqlRow &row : store().getOpenSyncConflicts())
            keys.append(row.text(u"local_key"));
        // Newest first, and the resolved b is left out. Entries c and d share time 20, so the one
        // inserted later comes first.
        QCOMPARE(keys, (QStringList{"d", "c", "a"}));

        // The host name is not overridden here, since only the number of devices matters.
        store().ensureCurrentSyncDevice();
        // An empty device id and empty details are accepted.
        store().recordSyncChange("x", "", "antique", "1", "");
        store().recordSyncChange("y", "", "antique", "2", "");
        store().markSyncChangeProcessed("y");
        store().upsertSyncRecord({.recordUuid = "r", .entityType = "photo", .localKey = "a"});
        // Of the two journalled changes y is processed, which leaves one pending, and the conflict
        // count covers the three open ones only.
        QMap<QString, qint64> expected{{"devices", 1},
                                       {"connected_sources", 0},
                                       {"sync_records", 1},
                                       {"pending_changes", 1},
                                       {"open_conflicts", 3}};
        QCOMPARE(store().getSyncFoundationSummary(), expected);
    }
};

QTEST_GUILESS_MAIN(TestSyncStore)
#include "tst_sync_store.moc"
