/*
 * Checks how a photo source and its connected source are kept as a pair in two tables. The first
 * test covers the mapping from source type to provider and the registration on its own; the others
 * go through addPhotoSource and removePhotoSource and read both stores back. Each test makes its
 * own TestHome before it uses the database. Failures are forced with temporary triggers on
 * connected_sources, to show that both tables change together or not at all.
 */
#include "catalog_edits/source_edits.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "support/test_home.h"

#include <QTest>

class TestSourceEdits : public QObject {
    Q_OBJECT

private slots:
    void syncProvidersAndCapabilities()
    {
        // Blanks around the type and its case are ignored; the plain "folder" type below has no
        // provider and gives an empty optional.
        QCOMPARE(catalog_edits::syncProviderForPhotoSource(QStringLiteral(" Local_Folder ")),
                 std::optional<SyncProviderType>(SyncProviderType::localFolder));
        QCOMPARE(catalog_edits::syncProviderForPhotoSource(QStringLiteral("icloud")),
                 std::optional<SyncProviderType>(SyncProviderType::iCloud));
        QVERIFY(!catalog_edits::syncProviderForPhotoSource(QStringLiteral("folder")));
        // The text is compared as a whole, so a change in key order or spacing fails here as much
        // as a changed value.
        QCOMPARE(catalog_edits::photoSourceSyncCapabilitiesJson(),
                 QStringLiteral("{\"discover\":true,\"index\":true,\"upload\":false,\"move\":false,\"rename\":false,"
                                "\"delete\":false,\"connection_mode\":\"windows_folder\"}"));

        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        // The blank name is accepted and replaced by "Photo Source", as the row read back below
        // shows.
        QVERIFY(catalog_edits::registerPhotoSourceForSync(db, QStringLiteral("  "), QStringLiteral("/p"), 7,
                                                          QStringLiteral("onedrive")));
        // Refused for its type: "folder" has no provider to register under.
        QVERIFY(!catalog_edits::registerPhotoSourceForSync(db, QStringLiteral("Other"), QStringLiteral("/o"), 8,
                                                           QStringLiteral("folder")));
        // Refused for its id: icloud has a provider, but an id of 0 is not accepted.
        QVERIFY(!catalog_edits::registerPhotoSourceForSync(db, QStringLiteral("None"), QStringLiteral("/n"), 0,
                                                           QStringLiteral("icloud")));
        const SqlRows rows = db.sync().getConnectedSources();
        QCOMPARE(rows.size(), 1);
        const SqlRow &row = rows.first();
        // The id 7 becomes photo_source_7, which serves as both source_id and root_identifier.
        QCOMPARE(row.text(u"source_id"), QStringLiteral("photo_source_7"));
        QCOMPARE(row.text(u"root_identifier"), QStringLiteral("photo_source_7"));
        QCOMPARE(row.text(u"display_name"), QStringLiteral("Photo Source"));
        QCOMPARE(row.text(u"provider_type"), QStringLiteral("onedrive"));
        QCOMPARE(row.text(u"connection_status"), QStringLiteral("indexed"));
        QCOMPARE(row.text(u"capabilities_json"), catalog_edits::photoSourceSyncCapabilitiesJson());
    }

    // A source is stored with its connected source; the same root again gives the same id
    // and no second row; a type without a provider is stored without one.
    void addStoresTheSourceAndItsRegistration()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 id = catalog_edits::addPhotoSource(db, QStringLiteral("OneDrive"), QStringLiteral("/cloud"),
                                                        QStringLiteral("onedrive"));
        QVERIFY(id > 0);
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
        SqlRows connected = db.sync().getConnectedSources();
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().text(u"source_id"), catalog_edits::photoSourceSyncId(id));
        QCOMPARE(connected.first().text(u"root_path"), QStringLiteral("/cloud"));

        // The root is matched without its outer blanks, so " /cloud " finds the source at /cloud,
        // and the different name does not make it a new one.
        QCOMPARE(catalog_edits::addPhotoSource(db, QStringLiteral("Again"), QStringLiteral(" /cloud "),
                                               QStringLiteral("onedrive")),
                 id);
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
        QCOMPARE(db.sync().getConnectedSources().size(), 1);

        // Without a provider the source still gets its row, so the sources go from 1 to 2 while
        // the connected sources stay at 1.
        const qint64 plain = catalog_edits::addPhotoSource(db, QStringLiteral("Plain"), QStringLiteral("/plain"),
                                                           QStringLiteral("folder"));
        QVERIFY(plain != id);
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 2);
        QCOMPARE(db.sync().getConnectedSources().size(), 1);
    }

    // A registration that fails takes the source row back with it.
    void aFailedRegistrationAddsNoSource()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        // RAISE(ABORT) makes the insert into connected_sources fail. The type added below must be
        // one with a provider: with "folder" no connected source would be inserted and the trigger
        // would not fire.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_source BEFORE INSERT ON connected_sources "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::addPhotoSource(db, QStringLiteral("Local Folder"),
                                                                               QStringLiteral("/local"),
                                                                               QStringLiteral("local_folder")));
        QVERIFY(db.photoIndex().getPhotoSources().isEmpty());
        QVERIFY(db.sync().getConnectedSources().isEmpty());
    }

    // The source and its connected source go together; other sources stay; an id of 0 is
    // refused; a connected source that cannot go keeps the source too.
    void removeTakesTheConnectedSourceAlong()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const qint64 first = catalog_edits::addPhotoSource(db, QStringLiteral("A"), QStringLiteral("/a"),
                                                           QStringLiteral("local_folder"));
        const qint64 second = catalog_edits::addPhotoSource(db, QStringLiteral("B"), QStringLiteral("/b"),
                                                            QStringLiteral("icloud"));
        QCOMPARE(db.sync().getConnectedSources().size(), 2);

        QVERIFY_THROWS_EXCEPTION(ArgumentError, catalog_edits::removePhotoSource(db, 0));
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 2);

        catalog_edits::removePhotoSource(db, first);
        const SqlRows left = db.photoIndex().getPhotoSources();
        QCOMPARE(left.size(), 1);
        // The id is compared as well as the count, because removing the wrong one of the two
        // sources would also leave one row.
        QCOMPARE(left.first().integer(u"id"), second);
        const SqlRows connected = db.sync().getConnectedSources();
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().text(u"source_id"), catalog_edits::photoSourceSyncId(second));

        // SQLite runs a delete trigger for each row removed, so it fires here because the second
        // source still has its connected source. Whichever of the two deletes comes first, both
        // rows must be there afterwards.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER keep_source BEFORE DELETE ON connected_sources "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::removePhotoSource(db, second));
        QCOMPARE(db.photoIndex().getPhotoSources().size(), 1);
        QCOMPARE(db.sync().getConnectedSources().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSourceEdits)
#include "tst_source_edits.moc"
