#include "database/catalog_changes.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <stdexcept>
#include <thread>

namespace {

// Collects the notices and the thread each arrived on.
struct NoticeLog {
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

CatalogChange change(CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids)
{
    return CatalogChange{entity, kind, std::move(ids)};
}

} // namespace

class TestCatalogChanges : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    NoticeLog m_log;
    QMetaObject::Connection m_connection;

    // Delivers what is queued for the UI thread.
    void deliver() { QCoreApplication::sendPostedEvents(); }

private slots:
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
        disconnect(m_connection);
        deliver();
        m_home.reset();
    }

    // A transaction committed on a worker is announced once, on the UI thread, with every
    // id it touched (savepoints that were released included), merged per entity and kind.
    void committedTransactionIsAnnouncedOnceOnTheUiThread()
    {
        qint64 first = 0, second = 0, item = 0;
        std::thread([&] {
            DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
                first = CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Stamps")));
                txn.transaction([&](SqlExecutor &inner) {
                    second = CollectionStore(inner).insertCustomCollection(named(QStringLiteral("Maps")));
                    item = CollectionStore(inner).insertCustomCollectionItem(itemOf(second));
                });
                CollectionStore(txn).moveCustomCollectionItem(first, item);
            });
        }).join();
        QVERIFY(m_log.notices.isEmpty()); // not before the UI thread runs its events
        deliver();
        QCOMPARE(m_log.notices.size(), 1);
        QCOMPARE(m_log.threads.first(), QCoreApplication::instance()->thread());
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
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([](SqlExecutor &txn) {
            CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Lost")));
            throw std::runtime_error("undo");
        }));
        deliver();
        QVERIFY(m_log.notices.isEmpty());
        QVERIFY(db.collections().getCustomCollections().isEmpty());

        qint64 kept = 0;
        db.transaction([&](SqlExecutor &txn) {
            kept = CollectionStore(txn).insertCustomCollection(named(QStringLiteral("Kept")));
            try {
                txn.transaction([](SqlExecutor &inner) {
                    CollectionStore(inner).insertCustomCollection(named(QStringLiteral("Dropped")));
                    throw std::runtime_error("undo the savepoint");
                });
            } catch (const std::runtime_error &) {
            }
        });
        QCOMPARE(db.collections().deleteCustomCollectionItem(12345), 0);
        deliver();
        QCOMPARE(m_log.notices.size(), 1);
        QCOMPARE(m_log.notices.first(),
                 CatalogChanges{change(CatalogEntity::Collection, CatalogChange::Kind::Added, {kept})});
    }
};

QTEST_GUILESS_MAIN(TestCatalogChanges)
#include "tst_catalog_changes.moc"
