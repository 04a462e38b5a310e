/*
 * Checks that committed catalog writes are announced as CatalogChanges notices, and that undone
 * writes are not. A write goes through a store or plain SQL on DatabaseHelper, the notice is
 * queued, and deliver() hands it to the slot connected in init(), which records it in m_log.
 * Nothing reaches the log before deliver() runs, so each check follows a call to it. Each test
 * works in its own TestHome, which keeps row ids and notice counts predictable.
 */
#include "database/catalog_changes.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <stdexcept>
#include <thread>

namespace {

// Collects the notices and the thread each arrived on.
struct NoticeLog {
    // Both lists are appended to together, so the thread at an index belongs to the notice at the
    // same index.
    QList<CatalogChanges> notices;
    QList<QThread *> threads;
};

CustomCollection named(const QString &name)
{
    CustomCollection collection;
    collection.name = name;
    return collection;
}

CustomCollectionItem itemOf(qint64 collectionId)
{
    CustomCollectionItem item;
    item.collectionId = collectionId;
    return item;
}

// The bulk flag is not passed, so an expected change keeps its default value. Ids and keys are
// compared as given, so expectations must list them in the order in which they are announced.
CatalogChange change(CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids, QStringList keys = {})
{
    return CatalogChange{entity, kind, std::move(ids), std::move(keys)};
}

// A write made through the stores, given the ids of the fixture's rows.
struct Fixture {
    // The ids are 0 until storeWritesAnnounceTheirKeys() has inserted the rows. The data rows are
    // built before that, which is why they hold functions taking a Fixture instead of finished
    // values.
    qint64 person = 0;
    qint64 otherPerson = 0;
    qint64 face = 0;
    qint64 source = 0;
};
using StoreWrite = std::function<void(DatabaseHelper &, const Fixture &)>;
// The notice expected, given the fixture.
using ExpectedNotice = std::function<CatalogChanges(const Fixture &)>;

// Gives a failed comparison a readable form, since the change type is a plain struct. Entity and
// kind appear as their enum numbers: ids 1 and 2 without keys end in "ids [1,2] keys []}".
QString describe(const CatalogChanges &changes)
{
    QStringList parts;
    for (const CatalogChange &c : changes) {
        QStringList ids;
        for (qint64 id : c.ids)
            ids.append(QString::number(id));
        // The last three texts go in with one arg() call, which replaces their places in a single
        // pass. A key that itself contains something like "%5" is therefore not taken for a
        // placeholder.
        parts.append(QStringLiteral("{entity %1 kind %2 ids [%3] keys [%4]%5}")
                         .arg(int(c.entity))
                         .arg(int(c.kind))
                         .arg(ids.join(u','), c.keys.join(u','), c.bulk ? QStringLiteral(" bulk") : QString()));
    }
    return parts.join(u' ');
}

} // namespace

// QTest::addColumn and QFETCH carry values by meta type, so both function types must be declared
// to Qt, and the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(StoreWrite)
Q_DECLARE_METATYPE(ExpectedNotice)

class TestCatalogChanges : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    NoticeLog m_log;
    QMetaObject::Connection m_connection;

    // Delivers what is queued for the UI thread.
    void deliver() { QCoreApplication::sendPostedEvents(); }

private slots:
    // The home is set up before the first call to DatabaseHelper::instance() in the test. The log
    // is emptied before connecting, so it holds only what this test causes.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_log = {};
        m_connection = connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
                               [this](const CatalogChanges &changes) {
                                   m_log.notices.append(changes);
                                   m_log.threads.append(QThread::currentThread());
                               });
    }
    void cleanup()
    {
        // The order matters: with the connection gone first, notices still queued are flushed
        // without being recorded and cannot turn up in the next test's log. The home goes last,
        // once nothing is left to deliver.
        disconnect(m_connection);
        deliver();
        m_home.reset();
    }

    // A transaction committed on a worker is announced once, on the UI thread, with every
    // id it touched (savepoints that were released included), merged per entity and kind.
    void committedTransactionIsAnnouncedOnceOnTheUiThread()
    {
        qint64 first = 0, second = 0, item = 0;
        // The thread is joined before any check, so the transaction has ended and the ids it wrote
        // through the captured references can be read without a race.
        std::thread([&] {
            DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
                first = CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Stamps")));
                // A transaction opened on txn is a savepoint within the outer one. Its changes
                // must wait for the outer commit and travel in the same notice.
                txn.transaction([&](SqlExecutor &inner) {
                    second = CollectionStore(inner).insertCustomCollection(named(QStringLiteral("Maps")));
                    item = CollectionStore(inner).insertCustomCollectionItem(itemOf(second));
                });
                // The item is created under "Maps" and then moved to "Stamps", so one id is both
                // added and changed within a single commit.
                CollectionStore(txn).moveCustomCollectionItem(first, item);
            });
        }).join();
        QVERIFY(m_log.notices.isEmpty()); // not before the UI thread runs its events
        deliver();
        QCOMPARE(m_log.notices.size(), 1);
        QCOMPARE(m_log.threads.first(), QCoreApplication::instance()->thread());
        // Merging is per entity and kind: the second collection joins the entry of the first,
        // although it came from the savepoint, while the item keeps separate Added and Changed
        // entries.
        const CatalogChanges expected{
            change(CatalogEntity::Collection, CatalogChange::Kind::Added, {first, second}),
            change(CatalogEntity::CollectionItem, CatalogChange::Kind::Added, {item}),
            change(CatalogEntity::CollectionItem, CatalogChange::Kind::Changed, {item}),
        };
        QCOMPARE(m_log.notices.first(), expected);
        QVERIFY(touches(m_log.notices.first(), CatalogEntity::Collection));
        QVERIFY(!touches(m_log.notices.first(), CatalogEntity::Photo));

        // Each further transaction, and each statement outside one, has its own notice.
        DatabaseHelper::instance().transaction(
            [&](SqlExecutor &txn) { CollectionStore(txn).deleteCustomCollectionItem(item); });
        DatabaseHelper::instance().collections().insertCustomCollection(named(QStringLiteral("Coins")));
        deliver();
        // One notice from the worker, one from the delete in its own transaction and one from the
        // insert made outside any transaction.
        QCOMPARE(m_log.notices.size(), 3);
        QCOMPARE(m_log.notices.at(1),
                 CatalogChanges{change(CatalogEntity::CollectionItem, CatalogChange::Kind::Removed, {item})});
        QCOMPARE(m_log.notices.at(2).first().entity, CatalogEntity::Collection);
    }

    // A rolled-back transaction announces nothing; a rolled-back savepoint drops only its
    // own changes; a statement that changed no row announces nothing.
    void rollbacksAreNeverAnnounced()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        // The exception has to pass out of transaction() to the caller after the rollback;
        // swallowing it would fail here.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([](SqlExecutor &txn) {
            CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Lost")));
            throw std::runtime_error("undo");
        }));
        deliver();
        QVERIFY(m_log.notices.isEmpty());
        // Confirms that the row itself is gone, so the silence above comes from a real rollback
        // and not from a lost notice.
        QVERIFY(db.collections().getCustomCollections().isEmpty());

        qint64 kept = 0;
        db.transaction([&](SqlExecutor &txn) {
            kept = CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Kept")));
            try {
                // The exception is caught inside the outer transaction, so only the savepoint is
                // undone. The outer one carries on and commits "Kept".
                txn.transaction([](SqlExecutor &inner) {
                    CollectionStore(inner).insertCustomCollection(named(QStringLiteral("Dropped")));
                    throw std::runtime_error("undo the savepoint");
                });
            } catch (const std::runtime_error &) {
            }
        });
        // No item has this id, so the delete succeeds with 0 rows changed. Were it announced, the
        // count below would be 2.
        QCOMPARE(db.collections().deleteCustomCollectionItem(12345), 0);
        deliver();
        QCOMPARE(m_log.notices.size(), 1);
        QCOMPARE(m_log.notices.first(),
                 CatalogChanges{change(CatalogEntity::Collection, CatalogChange::Kind::Added, {kept})});
    }

    // Every committed write of the stores announces its entity and the keys of the rows it
    // wrote, seen from below the stores (triggers, REPLACE conflicts and whole-table deletes
    // included).
    void storeWritesAnnounceTheirKeys_data()
    {
        using K = CatalogChange::Kind;
        using E = CatalogEntity;
        // The fixture indexes b before the write under test, whereas a is new to the catalog. Rows
        // use a for something added and b for something already there.
        const QString a = QStringLiteral("/photos/a.jpg");
        const QString b = QStringLiteral("/photos/b.jpg");
        QTest::addColumn<StoreWrite>("write");
        QTest::addColumn<ExpectedNotice>("expected");

        QTest::newRow("photo record saved") << StoreWrite([a](DatabaseHelper &db, const Fixture &) {
            PhotoCatalogMetadata record(a);
            record.description = QStringLiteral("Harbour");
            db.photoMetadata().savePhotoCatalogMetadata(record);
        }) << ExpectedNotice([a](const Fixture &) {
            return CatalogChanges{change(E::PhotoMetadata, K::Added, {}, {a})};
        });
        QTest::newRow("person added") << StoreWrite([](DatabaseHelper &db, const Fixture &) {
            FamilyPerson person;
            person.firstName = QStringLiteral("Edith");
            db.familyTree().insertFamilyPerson(person);
        }) << ExpectedNotice([](const Fixture &f) {
            // The fixture inserts two people one after the other into an empty table, so the next
            // id follows the second: with 1 and 2 taken, Edith gets 3.
            return CatalogChanges{change(E::Person, K::Added, {f.otherPerson + 1})};
        });
        // One inserted row names two people, and both views have to refresh. The parent is passed
        // first, but the notice lists the lower id first.
        QTest::newRow("parent added: both people") << StoreWrite([](DatabaseHelper &db, const Fixture &f) {
            db.familyTree().addFamilyParentChild(f.otherPerson, f.person, QStringLiteral("mother"));
        }) << ExpectedNotice([](const Fixture &f) {
            return CatalogChanges{change(E::Person, K::Added, {f.person, f.otherPerson})};
        });
        QTest::newRow("photo linked to a person") << StoreWrite([a](DatabaseHelper &db, const Fixture &f) {
            db.personLinks().linkFamilyPersonToPhoto(f.person, a);
        }) << ExpectedNotice([a](const Fixture &f) {
            return CatalogChanges{change(E::PersonLink, K::Added, {f.person}, {a})};
        });
        QTest::newRow("alias set") << StoreWrite([](DatabaseHelper &db, const Fixture &f) {
            db.photoPersonNames().setPhotoPersonAlias(QStringLiteral("Nan"), f.person);
        }) << ExpectedNotice([](const Fixture &f) {
            return CatalogChanges{change(E::PersonName, K::Added, {f.person}, {QStringLiteral("Nan")})};
        });
        // The key is the path of the photo that holds the face, not the name given to it, so
        // whoever shows that photo can tell that it is affected.
        QTest::newRow("face confirmed") << StoreWrite([](DatabaseHelper &db, const Fixture &f) {
            db.faces().confirmFaceGroup({f.face}, QStringLiteral("Edith"));
        }) << ExpectedNotice([b](const Fixture &f) {
            return CatalogChanges{change(E::Face, K::Changed, {f.face}, {b})};
        });
        // The first write inserts the row and the second updates it. The key is therefore listed
        // under Added and again under Changed, in one notice because both share a transaction.
        QTest::newRow("setting written twice") << StoreWrite([](DatabaseHelper &db, const Fixture &) {
            db.transaction([](SqlExecutor &txn) {
                DatabaseHelper::setSetting(txn, QStringLiteral("photo_virtual_albums"), QStringLiteral("{}"));
                DatabaseHelper::setSetting(txn, QStringLiteral("photo_virtual_albums"), QStringLiteral("{\"A\":[]}"));
            });
        }) << ExpectedNotice([](const Fixture &) {
            const QString key = QStringLiteral("photo_virtual_albums");
            return CatalogChanges{change(E::Setting, K::Added, {}, {key}), change(E::Setting, K::Changed, {}, {key})};
        });
        // Photo b belongs to this source alone, so removing the source also takes the photo out of
        // the index. Its id is 1 as the first row of indexed_photos.
        QTest::newRow("source removed: its photos by path")
            << StoreWrite([](DatabaseHelper &db, const Fixture &f) { db.photoIndex().removePhotoSource(f.source); })
            << ExpectedNotice([b](const Fixture &f) {
                   return CatalogChanges{change(E::Photo, K::Removed, {1}, {b}),
                                         change(E::PhotoSource, K::Removed, {f.source})};
               });
        // Listeners that know photos by path see one vanish and another appear, while those that
        // know them by id see row 1 changed. Hence three entries for a single UPDATE.
        QTest::newRow("photo moved: old path removed, new path added")
            << StoreWrite([a, b](DatabaseHelper &db, const Fixture &) {
                   db.execute(QStringLiteral("UPDATE indexed_photos SET file_path = ? WHERE file_path = ?"), {a, b});
               })
            << ExpectedNotice([a, b](const Fixture &) {
                   return CatalogChanges{change(E::Photo, K::Removed, {}, {b}), change(E::Photo, K::Added, {}, {a}),
                                         change(E::Photo, K::Changed, {1})};
               });
        // REPLACE deletes row 1 and inserts row 2 under the same path. By id that is a removal and
        // an addition, but the path exists before and after, so it is reported as changed and not
        // as removed.
        QTest::newRow("photo rewritten by REPLACE: changed under its path")
            << StoreWrite([](DatabaseHelper &db, const Fixture &) {
                   db.execute(QStringLiteral("INSERT OR REPLACE INTO indexed_photos (file_path, file_name, extension, "
                                             "file_size, modified_milliseconds, relative_folder) VALUES "
                                             "('/photos/b.jpg', 'b.jpg', '.jpg', 2, 2, '')"));
               })
            << ExpectedNotice([b](const Fixture &) {
                   return CatalogChanges{change(E::Photo, K::Removed, {1}), change(E::Photo, K::Added, {2}),
                                         change(E::Photo, K::Changed, {}, {b})};
               });
        // SQLite can empty a table without visiting its rows when a DELETE has no WHERE. The
        // notice must still name the face and its photo.
        QTest::newRow("whole table deleted") << StoreWrite([](DatabaseHelper &db, const Fixture &) {
            db.execute(QStringLiteral("DELETE FROM photo_faces"));
        }) << ExpectedNotice([b](const Fixture &f) {
            return CatalogChanges{change(E::Face, K::Removed, {f.face}, {b})};
        });
    }
    // Builds the same small catalog for each row, discards the notices of that setup, and only
    // then runs the write. The expected notice is worked out afterwards, once the fixture's ids
    // are known.
    void storeWritesAnnounceTheirKeys()
    {
        QFETCH(StoreWrite, write);
        QFETCH(ExpectedNotice, expected);
        DatabaseHelper &db = DatabaseHelper::instance();
        Fixture fixture;
        FamilyPerson person;
        person.firstName = QStringLiteral("Ann");
        fixture.person = db.familyTree().insertFamilyPerson(person);
        fixture.otherPerson = db.familyTree().insertFamilyPerson(person);
        fixture.source = db.photoIndex().addPhotoSource(QStringLiteral("Photos"), QStringLiteral("/photos"),
                                                        QStringLiteral("folder"));
        // Plain SQL is used to add the photo without scanning a folder. As the first row it gets
        // id 1, which several expectations spell out.
        db.execute(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, extension, file_size, "
                                  "modified_milliseconds, relative_folder) VALUES ('/photos/b.jpg', 'b.jpg', "
                                  "'.jpg', 1, 1, '')"));
        db.execute(QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES (?, ?)"),
                   {QStringLiteral("/photos/b.jpg"), fixture.source});
        fixture.face = db.rawInsert(
            QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index) VALUES ('/photos/b.jpg', 0)"));
        // Deliver first, then clear. The other way round, the setup's notices would arrive
        // together with those of the write and break the count of one.
        deliver();
        m_log = {};

        write(db, fixture);
        deliver();
        QCOMPARE(m_log.notices.size(), 1);
        const CatalogChanges want = expected(fixture);
        QVERIFY2(m_log.notices.first() == want,
                 qPrintable(describe(m_log.notices.first()) + QStringLiteral("\n  expected ") + describe(want)));
    }
};

// This main creates a QCoreApplication without a GUI, which deliver() and the check of the UI
// thread depend on.
QTEST_GUILESS_MAIN(TestCatalogChanges)
#include "tst_catalog_changes.moc"
