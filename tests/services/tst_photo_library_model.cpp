#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "services/photo_library_model.h"
#include "support/test_home.h"

#include "core/async.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

CofraPhoto photoAt(const QString &path, const QString &folder = {})
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = path.section(QLatin1Char('/'), -1);
    photo.relativeFolder = folder;
    return photo;
}

PhotoCatalogMetadata recordOf(const QString &path, const QString &date, const QString &description)
{
    PhotoCatalogMetadata record(path);
    record.approximateDate = date;
    record.description = description;
    return record;
}

const QString kA = QStringLiteral("/lib/a.jpg");
const QString kB = QStringLiteral("/lib/b.jpg");

// A model with two photos, their records and every derived value of both.
void fill(PhotoLibraryModel &model)
{
    model.setPhotos({photoAt(kA), photoAt(kB)});
    model.setCatalog({{kA, recordOf(kA, QStringLiteral("1950"), QStringLiteral("old words"))},
                      {kB, recordOf(kB, QStringLiteral("1960"), QStringLiteral("garden"))}});
    model.setFaceNames({{kA, QStringLiteral("Ann")}});
    PhotoDerivedMaps derived;
    for (const QString &path : {kA, kB}) {
        derived.searchText.insert(path, QStringLiteral("text"));
        derived.sortName.insert(path, QStringLiteral("name"));
        derived.normalizedPath.insert(path, path);
        derived.sortDate.insert(path, QDate(1950, 1, 1));
    }
    model.setDerivedMaps(derived, model.revision());
}

// The derived values a path still has, as letters: t(ext), n(ame), p(ath), d(ate).
QString derivedOf(const PhotoLibraryModel &model, const QString &path)
{
    QString kept;
    if (model.fields.searchTextByPath.contains(path))
        kept += u't';
    if (model.fields.sortNameByPath.contains(path))
        kept += u'n';
    if (model.fields.normalizedPathByPath.contains(path))
        kept += u'p';
    if (model.fields.sortDateByPath.contains(path))
        kept += u'd';
    return kept;
}

} // namespace

class TestPhotoLibraryModel : public QObject {
    Q_OBJECT

private slots:
    void settersDropWhatTheyDerive_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("keptA");
        QTest::addColumn<QString>("keptB");
        QTest::newRow("same catalog read back") << "catalog same"
                                                << "tnpd"
                                                << "tnpd";
        QTest::newRow("one record changed") << "catalog a"
                                            << "np"
                                            << "tnpd";
        QTest::newRow("one record gone") << "catalog without b"
                                         << "tnpd"
                                         << "np";
        QTest::newRow("same index read back") << "index same"
                                              << "tnpd"
                                              << "tnpd";
        QTest::newRow("a photo moved to another folder") << "index a moved"
                                                         << "pd"
                                                         << "tnpd";
        QTest::newRow("a photo left the index") << "index without b"
                                                << "tnpd"
                                                << "";
        QTest::newRow("names changed for one path") << "names b"
                                                    << "tnpd"
                                                    << "npd";
        QTest::newRow("per-path update") << "update a"
                                         << "np"
                                         << "tnpd";
        QTest::newRow("per-path removal") << "remove b"
                                          << "tnpd"
                                          << "np";
        QTest::newRow("index row rewritten in place") << "row a"
                                                      << ""
                                                      << "tnpd";
    }
    void settersDropWhatTheyDerive()
    {
        QFETCH(QString, change);
        QFETCH(QString, keptA);
        QFETCH(QString, keptB);
        TestHome home;
        PhotoLibraryModel model;
        fill(model);
        const PhotoCatalogMetadata a = *model.record(kA), b = *model.record(kB);
        if (change == u"catalog same")
            model.setCatalog({{kA, a}, {kB, b}});
        else if (change == u"catalog a")
            model.setCatalog({{kA, recordOf(kA, QStringLiteral("1970"), QStringLiteral("harbour"))}, {kB, b}});
        else if (change == u"catalog without b")
            model.setCatalog({{kA, a}});
        else if (change == u"index same")
            model.setPhotos({photoAt(kA), photoAt(kB)});
        else if (change == u"index a moved")
            model.setPhotos({photoAt(kA, QStringLiteral("elsewhere")), photoAt(kB)});
        else if (change == u"index without b")
            model.setPhotos({photoAt(kA)});
        else if (change == u"names b")
            model.setFaceNames({{kA, QStringLiteral("Ann")}, {kB, QStringLiteral("Bo")}});
        else if (change == u"update a")
            model.updateRecords({recordOf(kA, QStringLiteral("1970"), QStringLiteral("harbour"))});
        else if (change == u"remove b")
            model.updateRecords({}, {kB});
        else if (change == u"row a") {
            CofraPhoto rewritten = photoAt(kA);
            rewritten.fileSize = 5;
            QVERIFY(model.updatePhotos({rewritten}));
        }
        QCOMPARE(derivedOf(model, kA), keptA);
        QCOMPARE(derivedOf(model, kB), keptB);
    }

    void perPathUpdatesAnnounceOnlyRealChanges()
    {
        TestHome home;
        PhotoLibraryModel model;
        fill(model);
        const int identity = model.fields.catalogByPathIdentity;
        QSignalSpy paths(&model, &PhotoLibraryModel::recordsChanged);
        QSignalSpy replaced(&model, &PhotoLibraryModel::replaced);
        const PhotoCatalogMap pass = model.fields.catalogByPath; // as a background pass holds it
        // The same record, and a path that is not there: nothing to say, and nothing copied.
        model.updateRecords({*model.record(kA)}, {QStringLiteral("/lib/never.jpg")});
        QCOMPARE(paths.size(), 0);
        QVERIFY(model.fields.catalogByPath.isSharedWith(pass));
        const PhotoCatalogMetadata harbour = recordOf(kA, QStringLiteral("1970"), QStringLiteral("harbour"));
        model.updateRecords({harbour, *model.record(kB)}, {QStringLiteral("/lib/never.jpg")});
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths.first().first().value<PhotoPathSet>(), PhotoPathSet{kA});
        QCOMPARE(*model.record(kA), harbour);
        QCOMPARE(model.fields.catalogByPathIdentity, identity); // caches patch, they are not rebuilt
        QCOMPARE(replaced.size(), 0);
    }

    // Photos added one by one take the place a whole read of the index gives them (file name,
    // then path; ASCII letters without case, everything else by its UTF-8 bytes), and a
    // photo taken out leaves the others in order.
    void perPathIndexUpdatesKeepTheCatalogsOrder()
    {
        TestHome home;
        DatabaseHelper &db = DatabaseHelper::instance();
        const auto insert = [&db](const QString &path) {
            db.execute(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name) VALUES (?, ?)"),
                       {path, path.section(QLatin1Char('/'), -1)});
        };
        const auto paths = [](const QList<CofraPhoto> &photos) {
            QStringList out;
            for (const CofraPhoto &photo : photos)
                out.append(photo.filePath);
            return out;
        };
        for (const char *path : {"/lib/m.jpg", "/lib/B.jpg", "/other/b.jpg"})
            insert(QString::fromUtf8(path));
        PhotoLibraryModel model;
        model.setPhotos(db.photoIndex().getIndexedPhotos());
        for (const char *added :
             {"/lib/a.jpg", "/lib/Z.jpg", "/lib/a_b.jpg", "/lib/a-b.jpg", "/x/B.jpg", "/lib/\u00c4rger.jpg",
              "/lib/\u00e4.jpg", "/lib/\uff21.jpg", "/lib/\U0001f600.jpg", "/lib/10.jpg"}) {
            const QString path = QString::fromUtf8(added);
            insert(path);
            QVERIFY(!model.updatePhotos(db.photoIndex().getIndexedPhotosByPaths({path})));
            QCOMPARE(paths(model.photos()), paths(db.photoIndex().getIndexedPhotos()));
        }
        db.execute(QStringLiteral("DELETE FROM indexed_photos WHERE file_path = ?"), {QStringLiteral("/lib/B.jpg")});
        QVERIFY(!model.updatePhotos({}, {QStringLiteral("/lib/B.jpg")}));
        QCOMPARE(paths(model.photos()), paths(db.photoIndex().getIndexedPhotos()));
    }

    // Derived values worked out from older values do not come back for the paths that
    // changed while they were being worked out.
    void derivedMapsBuiltBeforeAChangeLeaveItsPathOut()
    {
        TestHome home;
        PhotoLibraryModel model;
        fill(model);
        const quint64 builtAt = model.revision();
        model.updateRecords({recordOf(kB, QStringLiteral("1990"), QStringLiteral("new"))});
        PhotoDerivedMaps stale;
        for (const QString &path : {kA, kB}) {
            stale.searchText.insert(path, QStringLiteral("stale"));
            stale.sortDate.insert(path, QDate(1960, 1, 1));
        }
        model.setDerivedMaps(stale, builtAt);
        QVERIFY(model.fields.searchTextByPath.contains(kA));
        QVERIFY(!model.fields.searchTextByPath.contains(kB));
        QVERIFY(!model.fields.sortDateByPath.contains(kB));
    }

    // New identity names with the search texts that hold them: the texts are put in place
    // whole, less the paths changed after they were worked out; the paths whose names
    // changed count as changed, and what was prepared from the earlier texts is stale.
    void namesWithTheirSearchTextsReplaceTheTexts()
    {
        TestHome home;
        PhotoLibraryModel model;
        fill(model);
        const quint64 builtAt = model.revision();
        const quint64 generation = model.derivedGeneration();
        model.updateRecords({recordOf(kB, QStringLiteral("1990"), QStringLiteral("new"))});
        model.setFaceNames({{kA, QStringLiteral("Ann Bo")}},
                           {{kA, QStringLiteral("text ann bo")}, {kB, QStringLiteral("stale")}}, builtAt);
        QCOMPARE(model.fields.faceNamesByPath, (QHash<QString, QString>{{kA, QStringLiteral("Ann Bo")}}));
        QCOMPARE(model.fields.searchTextByPath.value(kA), QStringLiteral("text ann bo"));
        QVERIFY(!model.fields.searchTextByPath.contains(kB));
        QCOMPARE(derivedOf(model, kA), QStringLiteral("tnpd"));
        QVERIFY(model.pathsChangedSince(builtAt).contains(kA));
        QVERIFY(model.derivedGeneration() > generation);
    }

    // The first names of a visit change every path they name: those paths stay changed for
    // what was worked out before them, also once later names replace them.
    void firstNamesCountAsChangesOfTheirPaths()
    {
        TestHome home;
        PhotoLibraryModel model;
        model.setPhotos({photoAt(kA), photoAt(kB)});
        model.setCatalog({{kA, recordOf(kA, QStringLiteral("1950"), QStringLiteral("old words"))}});
        const quint64 before = model.revision();
        model.setFaceNames({{kA, QStringLiteral("Ann")}}, {{kA, QStringLiteral("a ann")}, {kB, QStringLiteral("b")}},
                           before);
        const quint64 after = model.revision();
        QCOMPARE(model.fields.searchTextByPath.value(kA), QStringLiteral("a ann"));
        QVERIFY(model.pathsChangedSince(before).contains(kA));
        QVERIFY(!model.pathsChangedSince(before).contains(kB));
        QVERIFY(!model.pathsChangedSince(after).contains(kA));

        // Texts worked out before the names lose the named path; those worked out after keep it.
        const QHash<QString, QString> stale{{kA, QStringLiteral("a")}, {kB, QStringLiteral("b")}};
        model.setSearchText(stale, before);
        QVERIFY(!model.fields.searchTextByPath.contains(kA));
        QVERIFY(model.fields.searchTextByPath.contains(kB));
        model.setSearchText(stale, after);
        QVERIFY(model.fields.searchTextByPath.contains(kA));

        model.setFaceNames({{kB, QStringLiteral("Bo")}});
        QCOMPARE(model.pathsChangedSince(before).size(), 2);
        QVERIFY(model.pathsChangedSince(after).contains(kA)); // its names went
        QVERIFY(model.pathsChangedSince(after).contains(kB));
    }

    // The first catalog changes every path it holds at once; later changes of its paths
    // and paths that join or leave it still count on their own, and no path is listed twice.
    void firstCatalogCountsAsChangesOfItsPaths()
    {
        TestHome home;
        PhotoLibraryModel model;
        const QString kC = QStringLiteral("/lib/c.jpg");
        const QString kD = QStringLiteral("/lib/d.jpg");
        model.setPhotos({photoAt(kA), photoAt(kB), photoAt(kC)});
        model.fields.searchTextByPath.insert(kA, QStringLiteral("a without its record"));
        model.fields.searchTextByPath.insert(kC, QStringLiteral("c"));
        const quint64 before = model.revision();
        model.setCatalog({{kA, recordOf(kA, QStringLiteral("1950"), QStringLiteral("old words"))},
                          {kB, recordOf(kB, QStringLiteral("1960"), QStringLiteral("garden"))}});
        const quint64 after = model.revision();
        const auto changedSince = [&model](quint64 since) {
            QStringList paths = model.pathsChangedSince(since);
            paths.sort();
            return paths;
        };
        QCOMPARE(changedSince(before), QStringList({kA, kB}));
        QCOMPARE(changedSince(after), QStringList());
        QVERIFY(!model.fields.searchTextByPath.contains(kA));
        QVERIFY(model.fields.searchTextByPath.contains(kC));

        // Texts worked out before the catalog lose its paths; those worked out after keep them.
        const QHash<QString, QString> texts{{kA, QStringLiteral("a")},
                                            {kB, QStringLiteral("b")},
                                            {kC, QStringLiteral("c")}};
        model.setSearchText(texts, before);
        QCOMPARE(model.fields.searchTextByPath.size(), 1);
        QVERIFY(model.fields.searchTextByPath.contains(kC));
        model.setSearchText(texts, after);
        QCOMPARE(model.fields.searchTextByPath.size(), 3);

        // A record that leaves, one that joins and one that changes.
        model.updateRecords({recordOf(kD, QStringLiteral("1970"), QStringLiteral("d")),
                             recordOf(kA, QStringLiteral("1951"), QStringLiteral("old words"))},
                            {kB});
        const quint64 edited = model.revision();
        QCOMPARE(changedSince(after), QStringList({kA, kB, kD}));
        QCOMPARE(changedSince(before), QStringList({kA, kB, kD}));
        QCOMPARE(changedSince(edited), QStringList());

        // The first names on top: still each path once.
        model.setFaceNames({{kA, QStringLiteral("Ann")}, {kC, QStringLiteral("Cy")}}, {}, edited);
        QCOMPARE(changedSince(before), QStringList({kA, kB, kC, kD}));
        QCOMPARE(changedSince(edited), QStringList({kA, kC}));

        // The same catalog handed back changes nothing; a later one is compared path by path.
        model.setCatalog(model.catalog());
        const quint64 reread = model.revision();
        PhotoCatalogByPath next = model.catalog();
        next.insert(kB, recordOf(kB, QStringLiteral("1960"), QStringLiteral("garden")));
        model.setCatalog(next);
        QCOMPARE(changedSince(reread), QStringList({kB}));
    }

    // A committed change of photos is read back from the catalog, once something was loaded.
    void followsTheCatalogsNotices()
    {
        TestHome home;
        PhotoLibraryModel model;
        DatabaseHelper &db = DatabaseHelper::instance();
        db.photoMetadata().savePhotoCatalogMetadata(recordOf(kA, QStringLiteral("1950"), QStringLiteral("old words")));
        model.setCatalog({{kA, recordOf(kA, QStringLiteral("1950"), QStringLiteral("old words"))}});
        QSignalSpy replaced(&model, &PhotoLibraryModel::replaced);
        QSignalSpy paths(&model, &PhotoLibraryModel::recordsChanged);
        model.fields.searchTextByPath.insert(kA, QStringLiteral("old words"));
        const int identity = model.fields.catalogByPathIdentity;
        db.photoMetadata().savePhotoCatalogMetadata(recordOf(kA, QStringLiteral("1970"), QStringLiteral("harbour")));
        QVERIFY(paths.wait(10000)); // read back for its path alone
        QCOMPARE(paths.first().first().value<PhotoPathSet>(), PhotoPathSet{kA});
        QCOMPARE(model.record(kA)->description, QStringLiteral("harbour"));
        QVERIFY(!model.fields.searchTextByPath.contains(kA));
        QCOMPARE(model.fields.catalogByPathIdentity, identity);
        QCOMPARE(replaced.size(), 0);
        // With no whole reload under way the path is not kept to be read again: an import
        // of a whole library, read back a hundred records at a time, would keep every path.
        QCOMPARE(model.pathsKeptForWholeReloadForTesting(), 0);

        // A change that names no records: the whole map is read again.
        db.transaction([&](SqlExecutor &txn) {
            PhotoMetadataStore(txn).savePhotoCatalogMetadata(recordOf(kB, QStringLiteral("1980"), QStringLiteral("b")));
            recordCatalogChange(txn, CatalogEntity::PhotoMetadata, CatalogChange::Kind::Changed);
        });
        QVERIFY(replaced.wait(10000));
        QCOMPARE(model.record(kB)->description, QStringLiteral("b"));
    }

    // A read of one path that a whole reload overtook does not land: the whole map holds
    // that record already, or a newer one.
    void aPerPathReadOvertakenByAWholeReloadDoesNotLand()
    {
        TestHome home;
        PhotoLibraryModel model;
        DatabaseHelper &db = DatabaseHelper::instance();
        model.setPhotos({photoAt(kA)});
        db.photoMetadata().savePhotoCatalogMetadata(recordOf(kA, QStringLiteral("1950"), QStringLiteral("first")));
        QCoreApplication::processEvents(); // its notice, before the model holds a catalog
        model.setCatalog({{kA, recordOf(kA, QStringLiteral("1950"), QStringLiteral("first"))}});

        // The first read is held once it has read "first".
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
        std::atomic<bool> holdNext{true};
        model.setRecordReadHoldForTesting([&] {
            if (!holdNext.exchange(false))
                return;
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        model.reloadRecords({kA});
        {
            std::unique_lock lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding; }));
        }
        QSignalSpy replaced(&model, &PhotoLibraryModel::replaced);
        db.photoMetadata().savePhotoCatalogMetadata(recordOf(kA, QStringLiteral("1950"), QStringLiteral("second")));
        model.reloadCatalog();
        QVERIFY(replaced.wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(model.record(kA)->description, QStringLiteral("second"), 30000);

        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        async::waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(model.record(kA)->description, QStringLiteral("second"));
    }
};

QTEST_GUILESS_MAIN(TestPhotoLibraryModel)
#include "tst_photo_library_model.moc"
