/*
 * Tests PhotoCatalogMap, which maps photo paths to catalog records, by driving it and a QHash with
 * the same operations and comparing the two. compareWithHash() does the comparing, through
 * lookups, two kinds of walk and equality. Further tests cover erasing during a walk, copies that
 * share storage until one is written, and a record's trip to a database row and back. recordOf()
 * gives records contents that depend on a number, so a stale or misplaced record is noticed.
 */
#include "models/photo_catalog_map.h"

#include <QHash>
#include <QSet>
#include <QTest>

#include <random>

namespace {

// The contents follow from the mark: 3 gives "1903" and confirmed, 4 gives "1904" and no status.
// The date is plain text here, so a mark of 11999 giving "13899" does no harm.
PhotoCatalogMetadata recordOf(const QString &path, int mark)
{
    PhotoCatalogMetadata record(path);
    record.approximateDate = QString::number(1900 + mark);
    record.dateStatus = mark % 2 ? QStringLiteral("confirmed") : QString();
    return record;
}

// Every observable of the map against a QHash holding what it should.
void compareWithHash(const PhotoCatalogMap &map, const QHash<QString, PhotoCatalogMetadata> &expected,
                     const QStringList &keys)
{
    // A failed check returns from this helper only, unless QtTest is set to throw; the test is
    // marked as failed but its caller carries on.
    QCOMPARE(map.size(), expected.size());
    QCOMPARE(map.isEmpty(), expected.isEmpty());
    for (const QString &key : keys) {
        QCOMPARE(map.contains(key), expected.contains(key));
        // The keys may include ones that were removed or never inserted; for those constFind() has
        // to agree with contains() and give the end.
        const auto found = map.constFind(key);
        QCOMPARE(found != map.constEnd(), expected.contains(key));
        if (found != map.constEnd()) {
            QCOMPARE(found.key(), key);
            QVERIFY(*found == expected.value(key, PhotoCatalogMetadata(QString())));
        }
    }
    // Catches an entry handed out twice by the walk; the size check after the loop catches one
    // left out.
    QSet<QString> seen;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QVERIFY2(!seen.contains(it.key()), qPrintable(it.key()));
        seen.insert(it.key());
        QVERIFY(expected.contains(it.key()));
        QVERIFY(it.value() == expected.value(it.key(), PhotoCatalogMetadata(QString())));
    }
    QCOMPARE(seen.size(), expected.size());
    qsizetype walked = 0;
    for (const auto &[key, record] : map.asKeyValueRange()) {
        QVERIFY(record == expected.value(key, PhotoCatalogMetadata(QString())));
        ++walked;
    }
    QCOMPARE(walked, expected.size());
    // The right side is filled in the QHash's own order, so equality must not depend on the order
    // of insertion.
    QVERIFY(map == PhotoCatalogMap(expected));
}

} // namespace

class TestPhotoCatalogMap : public QObject {
    Q_OBJECT

private slots:
    // Random inserts, replacements and removals over a few keys (long probe runs that wrap
    // around the table, removals from the middle of a run) or many (the table growing).
    void followsAHashThroughInsertsAndRemovals_data()
    {
        QTest::addColumn<int>("keyCount");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("removeOneIn");
        QTest::addColumn<int>("seed");
        // About half of the steps remove here, so the twelve keys keep leaving and returning.
        QTest::newRow("few keys, many removals") << 12 << 3000 << 2 << 1;
        QTest::newRow("few keys, some removals") << 40 << 3000 << 4 << 2;
        QTest::newRow("growing past several sizes") << 5000 << 12000 << 6 << 3;
        // A removeOneIn of 0 switches removals off.
        QTest::newRow("inserts only") << 3000 << 3000 << 0 << 4;
    }
    void followsAHashThroughInsertsAndRemovals()
    {
        QFETCH(int, keyCount);
        QFETCH(int, steps);
        QFETCH(int, removeOneIn);
        QFETCH(int, seed);
        QStringList keys;
        for (int i = 0; i < keyCount; ++i)
            keys.append(QStringLiteral("/photos/%1/%2.jpg").arg(i % 7).arg(i));
        // A fixed seed makes every run draw the same sequence, so a failure can be repeated.
        std::mt19937 random(seed);
        PhotoCatalogMap map;
        QHash<QString, PhotoCatalogMetadata> expected;
        for (int step = 0; step < steps; ++step) {
            const QString &key = keys.at(int(random() % keys.size()));
            // On average one step in removeOneIn goes to one of three ways of removing, the rest
            // insert. With removeOneIn at 0 the first test stops the expression before the modulo,
            // which would divide by zero.
            switch (removeOneIn > 0 && random() % removeOneIn == 0 ? int(random() % 3) : 3) {
            case 0:
                QCOMPARE(map.remove(key), expected.remove(key));
                break;
            case 1: {
                const bool had = expected.contains(key);
                // Taking an absent key is allowed and returns a record with an empty path.
                const PhotoCatalogMetadata taken = map.take(key);
                QCOMPARE(taken.filePath, had ? key : QString());
                if (had) {
                    QVERIFY(taken == *expected.constFind(key));
                    expected.remove(key);
                }
                break;
            }
            case 2: {
                // erase() needs an iterator to a real entry, so an absent key is skipped in both
                // containers.
                const auto it = map.constFind(key);
                if (it != map.constEnd()) {
                    map.erase(it);
                    expected.remove(key);
                }
                break;
            }
            default: {
                // With the step number as its mark, a replacement differs from the record it
                // replaces, so keeping the old one would show.
                const PhotoCatalogMetadata record = recordOf(key, step);
                const auto at = map.insert(key, record);
                QCOMPARE(at.key(), key);
                QVERIFY(*at == record);
                expected.insert(key, record);
            }
            }
            // A full comparison costs a pass over every key and entry, so it runs on every 97th
            // step and once more after the loop.
            if (step % 97 == 0)
                compareWithHash(map, expected, keys);
        }
        compareWithHash(map, expected, keys);
        map.squeeze();
        QCOMPARE(map.capacity(), map.size());
        compareWithHash(map, expected, keys);
        // One more record grows a full map by a little, not to twice its size.
        const qsizetype full = map.size();
        const QString extra = QStringLiteral("/photos/extra.jpg");
        map.insert(extra, recordOf(extra, 0));
        expected.insert(extra, recordOf(extra, 0));
        // The allowed slack is the larger of 16 slots and an eighth of the size: a full map of 40
        // may go to 56, one of 2400 to 2700.
        QVERIFY2(map.capacity() <= full + std::max<qsizetype>(16, full / 8),
                 qPrintable(QString::number(map.capacity())));
        keys.append(extra);
        compareWithHash(map, expected, keys);
        const QHash<QString, PhotoCatalogMetadata> asHash = map;
        QCOMPARE(asHash.size(), expected.size());
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QVERIFY(asHash.value(it.key(), PhotoCatalogMetadata(QString())) == *it);
    }

    // Erasing while walking the map visits every entry once: the entry moved into the
    // erased one's place is still ahead of the walk.
    void erasingWhileIteratingVisitsEveryEntry()
    {
        PhotoCatalogMap map;
        QHash<QString, PhotoCatalogMetadata> expected;
        for (int i = 0; i < 500; ++i) {
            const QString key = QStringLiteral("/p/%1.jpg").arg(i);
            map.insert(key, recordOf(key, i));
            // Every third record, starting with 0, is due to be erased, so it is left out of the
            // expected hash.
            if (i % 3 != 0)
                expected.insert(key, recordOf(key, i));
        }
        QSet<QString> visited;
        // erase() returns the position to go on from, so the iterator must not be advanced as
        // well. The end is asked for on each turn because the map shrinks during the walk.
        for (auto it = map.begin(); it != map.end();) {
            visited.insert(it.key());
            // 1900 leaves 1 when divided by 3, so 1900 + i leaves 1 exactly when i is a multiple
            // of 3: i = 3 gives 1903, which is 634 times 3 plus 1. That erases 167 of the 500
            // entries.
            if (it.value().approximateDate.toInt() % 3 == 1)
                it = map.erase(it);
            else
                ++it;
        }
        QCOMPARE(visited.size(), 500);
        QStringList keys = expected.keys();
        // expected.keys() holds only survivors, so one erased key is added to have its absence
        // checked too.
        keys.append(QStringLiteral("/p/0.jpg"));
        compareWithHash(map, expected, keys);
    }

    // Copies share one store until either changes, through any writing call.
    void copiesShareUntilOneChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("insert") << 0;
        QTest::newRow("remove") << 1;
        QTest::newRow("value through find") << 2;
        QTest::newRow("value through a walk") << 3;
        QTest::newRow("operator[] of a new key") << 4;
        QTest::newRow("clear") << 5;
    }
    void copiesShareUntilOneChanges()
    {
        QFETCH(int, change);
        const QString a = QStringLiteral("/p/a.jpg");
        const QString b = QStringLiteral("/p/b.jpg");
        PhotoCatalogMap original{{a, recordOf(a, 1)}, {b, recordOf(b, 2)}};
        const PhotoCatalogMap before = original;
        PhotoCatalogMap copy = original;
        QVERIFY(copy.isSharedWith(original));
        switch (change) {
        case 0:
            copy.insert(QStringLiteral("/p/c.jpg"), recordOf(QStringLiteral("/p/c.jpg"), 3));
            break;
        case 1:
            QVERIFY(copy.remove(a));
            break;
        case 2:
            // find() on a non-const map gives a writable record, so the copy must have a store of
            // its own before the write lands.
            copy.find(a)->location = QStringLiteral("Leeds");
            break;
        case 3:
            // A range loop over a non-const map uses the writing begin(), which must separate the
            // copy just as find() does.
            for (PhotoCatalogMetadata &record : copy)
                record.tags = {QStringLiteral("seaside")};
            break;
        case 4:
            // Reading a missing key with [] adds a record that already carries the key as its
            // path, and so counts as a change.
            QCOMPARE(copy[QStringLiteral("/p/d.jpg")].filePath, QStringLiteral("/p/d.jpg"));
            break;
        case 5:
            copy.clear();
            break;
        }
        QVERIFY(!copy.isSharedWith(original));
        QVERIFY(!(copy == original));
        QCOMPARE(original.size(), 2);
        QVERIFY(original == before);
        // before shares its storage with original, so a write that leaked into that store would
        // change both and pass the comparison above. Records built afresh reveal it.
        QVERIFY(original.value(a) == recordOf(a, 1));
        QVERIFY(original.value(b) == recordOf(b, 2));
    }

    // A record read from a row with the default evidence shares the one "{}" text, and every
    // field survives a round trip through its row.
    void recordsRoundTripThroughTheirRow()
    {
        PhotoCatalogMetadata plain(QStringLiteral("/p/a.jpg"));
        QCOMPARE(plain.inferredDateEvidenceJson.text(), QStringLiteral("{}"));
        const PhotoCatalogMetadata read = PhotoCatalogMetadata::fromMap(plain.toMap());
        QVERIFY(read == plain);
        QVERIFY(read.inferredDateEvidenceJson.isSharedWith(PhotoCatalogMetadata::noInferredEvidence()));

        PhotoCatalogMetadata full(QStringLiteral("/p/b.jpg"));
        full.people = {QStringLiteral("Ann"), QStringLiteral("Bo")};
        full.tags = {QStringLiteral("summer")};
        full.approximateDate = QStringLiteral("1987-06");
        full.dateStatus = QStringLiteral("unconfirmed");
        full.dateConfirmedAtMilliseconds = 5;
        full.inferredDateEvidenceJson = QStringLiteral(R"({"from":"exif"})");
        full.inferredDateConfidence = 70;
        full.location = QStringLiteral("Leeds");
        full.notes = QStringLiteral("On the back: Whitby");
        QVERIFY(PhotoCatalogMetadata::fromMap(full.toMap()) == full);
        QCOMPARE(full.toMap().text(u"inferred_date_evidence_json"), QStringLiteral(R"({"from":"exif"})"));
        QCOMPARE(full.toMap().text(u"date_status"), QStringLiteral("unconfirmed"));
        // An empty evidence text stays empty and is not turned into the default "{}" when read
        // back.
        full.inferredDateEvidenceJson = QString();
        QCOMPARE(PhotoCatalogMetadata::fromMap(full.toMap()).inferredDateEvidenceJson.text(), QString());
    }
};

QTEST_GUILESS_MAIN(TestPhotoCatalogMap)
#include "tst_photo_catalog_map.moc"
