/*
 * Checks that saving a batch of video metadata is one transaction: a refused row undoes the ones
 * before it, and the same batch goes through once nothing refuses it. The test works in a
 * temporary home whose video tables are made by init().
 */
#include "catalog_edits/video_edits.h"
#include "database/database_helper.h"
#include "database/video_catalog_store.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace {

VideoMetadata details(const QString &path, const QString &location)
{
    VideoMetadata metadata;
    metadata.path = path;
    metadata.location = location;
    metadata.people = {QStringLiteral("Ann")};
    return metadata;
}

} // namespace

class TestVideoEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        DatabaseHelper::instance().videoCatalog().ensureTables();
    }
    void cleanup() { m_home.reset(); }

    void batchSavesEveryRowOrNone()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        catalog_edits::saveVideoMetadata(db, details(QStringLiteral("/v/a.mp4"), QStringLiteral("Lake")));
        // The first row clears the location of an entry that already exists and the second adds a
        // new file, so the batch mixes a change with an addition.
        const QList<VideoMetadata> changed = {details(QStringLiteral("/v/a.mp4"), QString()),
                                              details(QStringLiteral("/v/b.mp4"), QString())};
        // The second row is refused: the first goes back to what it was.
        db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON video_catalog_metadata "
                                  "WHEN NEW.file_path = '/v/b.mp4' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, catalog_edits::saveVideoMetadataBatch(db, changed));
        // Lake, not the empty location, shows that the first row was undone.
        QCOMPARE(db.videoCatalog().allMetadata(), QList<VideoMetadata>{details("/v/a.mp4", "Lake")});
        db.execute(QStringLiteral("DROP TRIGGER refuse_b"));
        QCOMPARE(catalog_edits::saveVideoMetadataBatch(db, changed), changed);
        // Two rows, not three: a.mp4 was replaced rather than added again.
        QCOMPARE(db.videoCatalog().allMetadata().size(), 2);
        QCOMPARE(VideoMetadata::fromMap(db.videoCatalog().metadataRows(QStringLiteral("/v/a.mp4")).first()),
                 changed.first());
    }
};

QTEST_GUILESS_MAIN(TestVideoEdits)
#include "tst_video_edits.moc"
