/*
 * Checks SyncService against a real database: local edits become journal entries and photo
 * records, sources are registered, and status figures are read back. Before each test init() makes
 * a fresh TestHome and fixes the host name, and cleanup() undoes both together with the clock
 * override. Tests that compare ids or times set the clock first, because the service derives them
 * from it. The batch test seeds the same journal twice and compares the stored rows after single
 * edits with those after one batch call.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_service.h"
#include "support/test_home.h"

#include <QTest>

// Lets providerKeys() use the enum as a column of its data table.
Q_DECLARE_METATYPE(SyncProviderType)

namespace {

const QString kPhoto = QStringLiteral("/photos/a.jpg");

// Freezes the clock until the next call or cleanup(). The unit is microseconds while the tables
// hold milliseconds, so 1'000'000 here is stored as 1000.
void setClockMicroseconds(qint64 microseconds)
{
    Clock::setForTesting([microseconds] { return microseconds; });
}

// A change without the list gives no names. An element that is not text would throw, which suits
// entries that the service wrote itself.
QStringList changedFields(const SqlRow &change)
{
    QStringList names;
    const Json details = json::object(change.text(u"details_json"));
    for (const Json &name : details.value("changed_fields", Json::array()))
        names.append(QString::fromStdString(name.get<std::string>()));
    return names;
}

// Adds a photo to the index without touching the sync tables. The name is the part after the last
// slash, so "/photos/b.jpg" gives "b.jpg".
void indexPhoto(const QString &path, qint64 modified)
{
    DatabaseHelper::instance().execute(QStringLiteral(
                                           "INSERT INTO indexed_photos (file_path, file_name, modified_milliseconds) "
                                           "VALUES (?, ?, ?)"),
                                       {path, path.section(QLatin1Char('/'), -1), modified});
}

// The journal as it stands: every column of every change, record and device, in id order.
QStringList journalRows()
{
    // Row ids and generated uuids are part of the text, so two runs compare equal only if both
    // start from the same counters and the same clock.
    QStringList rows;
    for (const char *table : {"sync_change_log", "sync_records", "sync_devices"}) {
        // A table name cannot be bound as a parameter, so it is put into the SQL text; it comes
        // from the fixed list above. Ordering by rowid makes the lists comparable.
        for (const SqlRow &row : DatabaseHelper::instance().rawQuery(
                 QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)))) {
            QStringList values{QLatin1String(table)};
            for (const QString &column : row.columns())
                values.append(column + QLatin1Char('=') + row.text(column));
            rows.append(values.join(QLatin1Char('|')));
        }
    }
    return rows;
}

// A journal with something of every kind a batch meets: a pending edit, two pending edits
// of one photo (the older one added last), a processed edit, a pending entry of another
// operation, of another entity type and of a key that differs only in case, and records of
// two photos. The catalog refuses the record of "/p/refused.jpg" until "/p/n2.jpg" has one.
void seedJournal()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    // The batch test seeds twice in one home, so what the first run left has to go.
    for (const char *table : {"sync_change_log", "sync_records", "sync_devices"})
        db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // SQLite keeps AUTOINCREMENT counters when rows are deleted. Without this reset the second run
    // would get higher ids and the journals would differ.
    db.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN ('sync_change_log', 'sync_records')"));
    // Creates this computer's device row up front, so that both runs start with the same device;
    // its id contains the clock value, which the caller has to freeze beforehand.
    SyncService().initializeDevice();
    // The fields are passed as ready JSON text, such as "Album","Date" with the quotes, and an
    // empty text gives an empty list.
    const auto entry = [&](const char *uuid, const char *type, const char *key, const char *operation, qint64 changedAt,
                           const char *fields, int processed) {
        db.execute(QStringLiteral("INSERT INTO sync_change_log (change_uuid, device_id, entity_type, local_key, "
                                  "operation, changed_at_milliseconds, details_json, processed) "
                                  "VALUES (?, 'phone', ?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(uuid), QString::fromLatin1(type), QString::fromLatin1(key),
                    QString::fromLatin1(operation), changedAt,
                    QStringLiteral(R"({"changed_fields":[%1]})").arg(QLatin1String(fields)), processed});
    };
    entry("a-1", "photo", "/p/a.jpg", "update", 100, R"("Date")", 0);
    // Ids and times disagree on purpose: b-1 has the lower id but time 300, b-2 the higher id but
    // time 200. Picking the entry to merge by the wrong one would change the resulting rows.
    entry("b-1", "photo", "/p/b.jpg", "update", 300, R"("Title")", 0);
    entry("b-2", "photo", "/p/b.jpg", "update", 200, R"("Album","Date")", 0);
    // Already processed, so a new edit of this photo has to start a new entry instead of changing
    // this one.
    entry("c-1", "photo", "/p/c.jpg", "update", 50, R"("Date")", 1);
    entry("d-1", "photo", "/p/d.jpg", "create", 60, "", 0);
    entry("a-face", "face", "/p/a.jpg", "update", 70, R"("Faces")", 0);
    // The batch later edits "/p/e.jpg", which must not merge into this key with the capital
    // letter.
    entry("e-1", "photo", "/p/E.jpg", "update", 80, R"("Tags")", 0);
    SyncStore store = db.sync();
    // The modification time 5 lies far below the frozen clock, so a refreshed record can be told
    // from an untouched one.
    store.upsertSyncRecord({.recordUuid = QStringLiteral("rec-a"),
                            .entityType = QStringLiteral("photo"),
                            .localKey = QStringLiteral("/p/a.jpg"),
                            .localModifiedMilliseconds = 5});
    // Starts as synced, so an edit of the photo also has to change the state of its record.
    store.upsertSyncRecord({.recordUuid = QStringLiteral("rec-c"),
                            .entityType = QStringLiteral("photo"),
                            .localKey = QStringLiteral("/p/c.jpg"),
                            .localModifiedMilliseconds = 6,
                            .syncState = QStringLiteral("synced")});
    // A TEMP trigger belongs to the connection and outlasts the deletes above, hence IF NOT EXISTS
    // for the second seeding. RAISE(ABORT) makes the insert fail with an error, which stands in
    // for a photo that cannot be recorded.
    db.execute(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS refuse_record BEFORE INSERT ON sync_records "
                              "WHEN NEW.local_key = '/p/refused.jpg' AND NOT EXISTS (SELECT 1 FROM sync_records WHERE "
                              "local_key = '/p/n2.jpg') BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

} // namespace

// Each slot starts with an empty database of its own, so the slots do not depend on their order.
class TestSyncService : public QObject {
    Q_OBJECT

private:
    // Held by pointer because a home lives from init() to cleanup(), not as long as the test
    // object.
    std::unique_ptr<TestHome> m_home;
    SqlRows photoRecords() { return DatabaseHelper::instance().sync().getSyncRecords(QStringLiteral("photo")); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        SyncStore::setHostNameForTesting(QStringLiteral("den"));
    }
    // QTest calls this after a failed test too, so a frozen clock or a fixed host name cannot leak
    // into the next one.
    void cleanup()
    {
        Clock::setForTesting({});
        SyncStore::setHostNameForTesting(std::nullopt);
        m_home.reset();
    }

    // Two edits of one photo leave one entry that holds the fields of both and the time of the
    // later one.
    void editsOfOnePhotoMergeIntoOnePendingChange()
    {
        SyncService service;
        setClockMicroseconds(1'000'000'001);
        // The blanks around the key are trimmed; otherwise the second edit would count as another
        // photo.
        service.queueLocalChange({QStringLiteral("Date")}, QStringLiteral(" /photos/a.jpg "));
        setClockMicroseconds(2'000'000'002);
        // " Location " is trimmed, the repeated "Date" is kept once and the null name is dropped.
        service.queueLocalChange({QStringLiteral(" Location "), QStringLiteral("Date"), QString()}, kPhoto);

        const SqlRows pending = service.pendingChanges();
        QCOMPARE(pending.size(), 1);
        const SqlRow &change = pending.first();
        QCOMPARE(changedFields(change), (QStringList{"Date", "Location"}));
        QCOMPARE(change.text(u"details_json"), QStringLiteral(R"({"changed_fields":["Date","Location"]})"));
        // The entry keeps the id of the first edit, with its clock value 1000000001, so merging
        // updates the row in place.
        QCOMPARE(change.text(u"change_uuid"),
                 QStringLiteral("windows_den_1000000001_photo_L3Bob3Rvcy9hLmpwZw_1000000001"));
        QCOMPARE(change.text(u"device_id"), QStringLiteral("windows_den_1000000001"));
        // The time moves on to the second edit: 2'000'000'002 microseconds become 2'000'000
        // milliseconds, with the remainder cut off.
        QCOMPARE(change.integer(u"changed_at_milliseconds"), 2'000'000);
        QCOMPARE(change.text(u"entity_type"), QStringLiteral("photo"));
        QCOMPARE(change.text(u"operation"), QStringLiteral("update"));
        QCOMPARE(change.text(u"local_key"), kPhoto);

        // The first edit created the photo's record, the second refreshed it.
        const SqlRows records = photoRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().text(u"record_uuid"), QStringLiteral("kv_photo_cGhvdG98L3Bob3Rvcy9hLmpwZw"));
        QCOMPARE(records.first().text(u"sync_state"), QStringLiteral("local_changed"));
        QCOMPARE(records.first().integer(u"local_modified_milliseconds"), 2'000'000);
    }

    // Sorting by code puts capitals before small letters, so "Tags" comes before "notes". A
    // locale-aware sort would give another order and thus other stored text.
    void changedFieldsSortByCharacterCode()
    {
        SyncService service;
        service.queueLocalChange({"Tags", "People", "Date", "Back writing", "notes", "Notes", "Tags"},
                                 QStringLiteral("/photos/ä.jpg"));
        const SqlRow change = service.pendingChanges().first();
        QCOMPARE(changedFields(change), (QStringList{"Back writing", "Date", "Notes", "People", "Tags", "notes"}));
        // No clock is set in this test and the record id is still fixed, so it does not depend on
        // the time.
        QCOMPARE(photoRecords().first().text(u"record_uuid"), QStringLiteral("kv_photo_cGhvdG98L3Bob3Rvcy_DpC5qcGc"));
    }

    // The journal treats spellings that differ in case as two photos, while the sync plan ignores
    // case when it looks for the source of a drive path.
    void keysAreComparedExactly()
    {
        SyncService service;
        service.queueLocalChange({"Date"}, QStringLiteral("C:\\Photos\\a.jpg"));
        service.queueLocalChange({"Date"}, QStringLiteral("c:\\photos\\a.jpg"));
        QCOMPARE(service.pendingChanges().size(), 2);
        QStringList ids;
        for (const SqlRow &record : photoRecords())
            ids.append(record.text(u"record_uuid"));
        // Sorted so that the check does not rely on the order in which the records are returned.
        ids.sort();
        QCOMPARE(ids, (QStringList{"kv_photo_cGhvdG98QzpcUGhvdG9zXGEuanBn", "kv_photo_cGhvdG98YzpccGhvdG9zXGEuanBn"}));
    }

    // The key is checked after trimming, so blanks count as empty and raise an ArgumentError.
    void emptyLocalKeyJournalsNothing()
    {
        SyncService service;
        // Caught by hand because the message is checked as well as the type; QFAIL covers the case
        // that nothing is thrown.
        try {
            service.queueLocalChange({"Date"}, QStringLiteral("   "));
            QFAIL("no error");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), QStringLiteral("localKey cannot be empty."));
        }
        const QMap<QString, qint64> summary = service.statusSummary();
        QCOMPARE(summary.value(QStringLiteral("pending_changes")), 0);
        QCOMPARE(summary.value(QStringLiteral("sync_records")), 0);
        QCOMPARE(summary.value(QStringLiteral("devices")), 1); // refreshed before the check
    }

    // Edits merge only into a pending update. The first entry from the phone is processed, and the
    // second is pending but a "create", so neither may absorb the local edit.
    void receiverEntriesAreNotMerged()
    {
        SyncService service;
        DatabaseHelper::instance().sync().recordSyncChange(QStringLiteral("phone-1"), QStringLiteral("phone"),
                                                           QStringLiteral("photo"), kPhoto,
                                                           QStringLiteral(R"({"changed_fields":["Faces"]})"));
        DatabaseHelper::instance().sync().markSyncChangeProcessed(QStringLiteral("phone-1"));
        DatabaseHelper::instance().sync().recordSyncChange(QStringLiteral("phone-2"), QStringLiteral("phone"),
                                                           QStringLiteral("photo"), kPhoto, QString());
        service.queueLocalChange({"Tags"}, kPhoto);
        const SqlRows pending = service.pendingChanges();
        // The phone's pending entry and the new edit; the processed one is not listed.
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].text(u"operation"), QStringLiteral("create"));
        QCOMPARE(pending[1].text(u"operation"), QStringLiteral("update"));
        // "Faces" from the processed entry must not appear, which would show that its fields had
        // been merged.
        QCOMPARE(changedFields(pending[1]), QStringList{"Tags"});
    }

    // The expected number counts successful edits, not journal entries, so a photo given twice
    // counts twice even though its edits merge.
    void batchJournalsAsOneEditAfterAnother_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("journalled");
        QTest::newRow("new photos") << QStringList{"/p/n1.jpg", "/p/n2.jpg"} << 250 << 2;
        QTest::newRow("merged into pending edits") << QStringList{"/p/a.jpg", "/p/b.jpg"} << 250 << 2;
        QTest::newRow("processed and other entries left alone")
            << QStringList{"/p/c.jpg", "/p/d.jpg", "/p/e.jpg"} << 250 << 3;
        QTest::newRow("a photo twice, keys trimmed")
            << QStringList{" /p/n1.jpg ", "/p/a.jpg", "/p/n1.jpg", "/p/a.jpg "} << 250 << 4;
        // Both attempts at the refused photo fail and the blank key is rejected, which leaves 2 of
        // 5. The failures must not undo the photos around them.
        QTest::newRow("a failing photo skipped, also the second time")
            << QStringList{"/p/refused.jpg", "/p/a.jpg", "  ", "/p/refused.jpg", "/p/n1.jpg"} << 250 << 2;
        // The first attempt fails, n2.jpg then gets its record and the second attempt succeeds, so
        // 2 of 3. A batch that remembered the first failure would count only 1.
        QTest::newRow("a photo that failed journalled later")
            << QStringList{"/p/refused.jpg", "/p/n2.jpg", "/p/refused.jpg"} << 250 << 2;
        // Chunks of 3 split the seven keys into 3, 3 and 1. n1.jpg and a.jpg come up in the first
        // and again in the second chunk, so merging also has to work across transactions.
        QTest::newRow("several chunks") << QStringList{"/p/a.jpg", "/p/n1.jpg", "/p/b.jpg", "/p/n1.jpg",
                                                       "/p/c.jpg", "/p/a.jpg",  "/p/n2.jpg"}
                                        << 3 << 7;
    }

    // The batch must leave exactly the rows that single edits leave; the slow loop serves as the
    // definition of the right result.
    void batchJournalsAsOneEditAfterAnother()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, chunkSize);
        QFETCH(int, journalled);
        // Frozen for both runs, because ids and times come from the clock and would otherwise
        // differ.
        setClockMicroseconds(1'700'000'000'123'456);
        const QStringList fields{QStringLiteral("Location"), QStringLiteral("Date")};
        DatabaseHelper &db = DatabaseHelper::instance();

        // One edit after another, each in a savepoint of its chunk's transaction.
        seedJournal();
        int oneByOne = 0;
        // The last chunk may be shorter, since mid() stops at the end of the list.
        for (qsizetype start = 0; start < keys.size(); start += chunkSize) {
            db.transaction([&](SqlExecutor &txn) {
                for (const QString &key : keys.mid(start, chunkSize)) {
                    try {
                        // The inner transaction confines a failure to one photo: what it wrote is
                        // rolled back, and the earlier photos of the chunk stay.
                        txn.transaction([&](SqlExecutor &photo) { SyncService(photo).queueLocalChange(fields, key); });
                        // Reached only if the edit did not throw, so failed photos are not
                        // counted.
                        ++oneByOne;
                    } catch (...) {
                    }
                }
            });
        }
        // Has to be read before the next seeding, which deletes these rows.
        const QStringList expected = journalRows();

        seedJournal();
        const QStringList seeded = journalRows();
        QCOMPARE(SyncService().queueLocalChanges(fields, keys, chunkSize), journalled);
        QCOMPARE(oneByOne, journalled);
        QCOMPARE(journalRows(), expected);
        // Guards against an empty success: if neither way wrote anything, the two journals would
        // be equal as well.
        QVERIFY(journalRows() != seeded);
    }

    // Photos that are indexed but have no record yet get one, and photos with a record keep it as
    // it is.
    void existingPhotosGetRecordsOnce()
    {
        indexPhoto(QStringLiteral("/photos/b.jpg"), 111);
        indexPhoto(QStringLiteral("/photos/c.jpg"), 222);
        indexPhoto(kPhoto, 333);
        SyncService service;
        setClockMicroseconds(5'000'000);
        // Gives this photo a record before the registration, so only the other two of the three
        // are new.
        service.queueLocalChange({"Date"}, kPhoto);

        QCOMPARE(service.registerExistingPhotoRecords(), 2);
        // A repeated call finds nothing to add, so it may be run again without making duplicates.
        QCOMPARE(service.registerExistingPhotoRecords(), 0);

        QMap<QString, SqlRow> byKey;
        // Looked up by key, so the order of the records does not matter here.
        for (const SqlRow &record : photoRecords())
            byKey.insert(record.text(u"local_key"), record);
        QCOMPARE(byKey.size(), 3);
        QCOMPARE(byKey[kPhoto].text(u"sync_state"), QStringLiteral("local_changed"));
        const SqlRow &b = byKey[QStringLiteral("/photos/b.jpg")];
        QCOMPARE(b.text(u"sync_state"), QStringLiteral("local_only"));
        // The time is that of the indexed file, not the clock's 5000, since no edit has taken
        // place.
        QCOMPARE(b.integer(u"local_modified_milliseconds"), 111);
        QCOMPARE(b.integer(u"last_synced_at_milliseconds"), 0);

        // A later edit turns a "local_only" record into "local_changed".
        setClockMicroseconds(9'000'000);
        service.queueLocalChange({"Location"}, QStringLiteral("/photos/b.jpg"));
        // The edited photo is expected first: its time is now 9000, against 5000 for a.jpg and 222
        // for c.jpg.
        const SqlRow edited = photoRecords().first();
        QCOMPARE(edited.text(u"local_key"), QStringLiteral("/photos/b.jpg"));
        QCOMPARE(edited.text(u"sync_state"), QStringLiteral("local_changed"));
        QCOMPARE(edited.integer(u"local_modified_milliseconds"), 9000);
        // The edit updates the existing record; a new id would mean that the photo had been
        // recorded a second time.
        QCOMPARE(edited.text(u"record_uuid"), b.text(u"record_uuid"));
    }

    // Registering a known id again overwrites the source but keeps its creation time.
    void sourcesAreRegistered()
    {
        SyncService service;
        setClockMicroseconds(1'000'000);
        service.registerSource({.sourceId = QStringLiteral("photo_source_1"),
                                .displayName = QStringLiteral("Pictures"),
                                .provider = SyncProviderType::oneDrive,
                                .rootPath = QStringLiteral("/home/a/OneDrive/Pictures"),
                                .rootIdentifier = QStringLiteral("photo_source_1"),
                                .connectionStatus = QStringLiteral("indexed"),
                                .capabilitiesJson = SyncService::photoSourceCapabilitiesJson()});
        setClockMicroseconds(2'000'000);
        // Fields left out take their defaults and replace the earlier values, so a caller has to
        // pass all that should remain.
        service.registerSource({.sourceId = QStringLiteral("photo_source_1"),
                                .displayName = QStringLiteral("Pictures"),
                                .provider = SyncProviderType::localFolder});

        const SqlRows sources = service.connectedSources();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].text(u"provider_type"), QStringLiteral("local_folder"));
        QCOMPARE(sources[0].text(u"account_identifier"), QString());
        QCOMPARE(sources[0].text(u"connection_status"), QStringLiteral("disconnected"));
        // Still the time of the first registration, 1'000'000 microseconds, although the clock had
        // moved on to the second.
        QCOMPARE(sources[0].integer(u"created_at_milliseconds"), 1000);

        QVERIFY_THROWS_EXCEPTION(ArgumentError, service.registerSource({.sourceId = QStringLiteral(" ")}));

        // The whole text is compared, order of keys included, so adding or moving a capability has
        // to be repeated here.
        QCOMPARE(SyncService::photoSourceCapabilitiesJson(),
                 QStringLiteral(R"({"discover":true,"index":true,"upload":false,"move":false,)"
                                R"("rename":false,"delete":false,)"
                                R"("connection_mode":"windows_folder"})"));
        QCOMPARE(SyncService::syncFolderCapabilitiesJson(),
                 QStringLiteral(R"({"discover":true,"index":true,"upload":true,"move":false,)"
                                R"("rename":false,"delete":false,)"
                                R"("connection_mode":"sync_folder"})"));
    }

    // The keys are what the provider_type column holds, so changing one would cut off sources
    // already stored; the labels are for display.
    void providerKeys_data()
    {
        QTest::addColumn<SyncProviderType>("provider");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("local folder") << SyncProviderType::localFolder << "local_folder"
                                      << "Local Folder / This Computer";
        QTest::newRow("onedrive") << SyncProviderType::oneDrive << "onedrive"
                                  << "OneDrive";
        QTest::newRow("google drive") << SyncProviderType::googleDrive << "google_drive"
                                      << "Google Drive";
        QTest::newRow("icloud") << SyncProviderType::iCloud << "icloud"
                                << "iCloud";
    }

    void providerKeys()
    {
        QFETCH(SyncProviderType, provider);
        // QTEST fetches the expected value from the named column itself, so only the provider
        // needs QFETCH.
        QTEST(syncProviderKey(provider), "key");
        QTEST(syncProviderLabel(provider), "label");
    }

    // Each figure is given data that it has to leave out, such as a resolved conflict and a
    // processed change.
    void summaryAndConflicts()
    {
        SyncService service;
        // Reading the summary must not register the device; that takes initializeDevice() or an
        // edit.
        QCOMPARE(service.statusSummary().value(QStringLiteral("devices")), 0);
        const SqlRow device = service.initializeDevice();
        // The clock is not frozen here, so only the part of the id before the time can be checked.
        QVERIFY(device.text(u"device_id").startsWith(QStringLiteral("windows_den_")));
        QCOMPARE(device.text(u"display_name"), QStringLiteral("den"));
        DatabaseHelper::instance().execute(
            QStringLiteral("INSERT INTO sync_conflicts (entity_type, local_key, status) VALUES "
                           "('photo', 'a', 'open'), "
                           "('photo', 'b', 'resolved')"));
        service.queueLocalChange({"Date"}, kPhoto);
        service.queueLocalChange({"Date"}, QStringLiteral("/photos/b.jpg"));
        // Takes one of the two changes out of the pending count. Its record stays, hence 2 records
        // but 1 pending change below.
        DatabaseHelper::instance().sync().markSyncChangeProcessed(
            service.pendingChanges().first().text(u"change_uuid"));

        QCOMPARE(service.openConflicts().size(), 1);
        QCOMPARE(service.statusSummary(), (QMap<QString, qint64>{{"devices", 1},
                                                                 {"connected_sources", 0},
                                                                 {"sync_records", 2},
                                                                 {"pending_changes", 1},
                                                                 {"open_conflicts", 1}}));
        // A second call returns the stored device instead of making a new id from the current
        // time.
        QCOMPARE(service.initializeDevice().text(u"device_id"), device.text(u"device_id"));
    }
};

// No GUI application is needed. The class sits in a .cpp, so its moc output is included right
// after it.
QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
