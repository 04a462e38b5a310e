#include "core/errors.h"
#include "core/json.h"
#include "core/parallel.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sql/sql_value.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include "core/standard_folders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <vector>

Q_DECLARE_METATYPE(SqlValue)

class TestCoreSupport : public QObject {
    Q_OBJECT

private slots:
    void parallelChunksCoverEveryIndexOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("grain");
        QTest::newRow("empty") << 0 << 8;
        QTest::newRow("one part") << 5 << 8;
        QTest::newRow("exact parts") << 64 << 8;
        QTest::newRow("a short last part") << 1001 << 7;
        QTest::newRow("grain of nothing") << 3 << 0;
    }

    void parallelChunksCoverEveryIndexOnce()
    {
        QFETCH(int, count);
        QFETCH(int, grain);
        std::vector<std::atomic_int> seen(static_cast<size_t>(count));
        std::atomic_bool badPart = false;
        parallel::forChunks(count, grain, [&](qsizetype begin, qsizetype end) {
            if (begin >= end || end - begin > qMax(1, grain))
                badPart = true;
            for (qsizetype i = begin; i < end; ++i)
                ++seen[size_t(i)];
        });
        QVERIFY(!badPart);
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen[size_t(i)].load(), 1);
    }

    void parallelChunksRethrow()
    {
        std::atomic_int ran = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parallel::forChunks(100, 1, [&](qsizetype begin, qsizetype) {
                                     ++ran;
                                     if (begin == 3)
                                         throw std::runtime_error("part failed");
                                 }));
        QVERIFY(ran.load() >= 1);
        // The pool is fine afterwards.
        std::atomic_int total = 0;
        parallel::forChunks(100, 10, [&](qsizetype begin, qsizetype end) { total += int(end - begin); });
        QCOMPARE(total.load(), 100);
    }

    void mapInt_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("text 12") << SqlValue("12") << qint64(12);
        QTest::newRow("text with spaces and sign") << SqlValue(" -7 ") << qint64(-7);
        QTest::newRow("letters") << SqlValue("abc") << qint64(0);
        QTest::newRow("decimal text") << SqlValue("12.5") << qint64(0);
        QTest::newRow("null") << SqlValue() << qint64(0);
        QTest::newRow("real 3.9") << SqlValue(3.9) << qint64(3);
        QTest::newRow("real -3.9") << SqlValue(-3.9) << qint64(-3);
        QTest::newRow("integer") << SqlValue(qint64(1) << 40) << (qint64(1) << 40);
        QTest::newRow("infinite real") << SqlValue(std::numeric_limits<double>::infinity()) << qint64(0);
        QTest::newRow("blob digits") << SqlValue(QByteArray("42")) << qint64(42);
    }
    void mapInt()
    {
        QFETCH(SqlValue, value);
        QFETCH(qint64, expected);
        QCOMPARE(sqlMapInt(value), expected);
        QCOMPARE(SqlRow(QStringList{QStringLiteral("c")}, QList<SqlValue>{value}).integer(u"c"), expected);
    }

    void mapDouble_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("expected");
        QTest::newRow("text 2.5") << SqlValue("2.5") << true << 2.5;
        QTest::newRow("letters") << SqlValue("abc") << false << 0.0;
        QTest::newRow("null") << SqlValue() << false << 0.0;
        QTest::newRow("integer 4") << SqlValue(4) << true << 4.0;
        QTest::newRow("real") << SqlValue(-1.25) << true << -1.25;
    }
    void mapDouble()
    {
        QFETCH(SqlValue, value);
        QFETCH(bool, present);
        QFETCH(double, expected);
        const auto mapped = sqlMapDouble(value);
        QCOMPARE(SqlRow(QStringList{QStringLiteral("c")}, QList<SqlValue>{value}).real(u"c"), mapped);
        QCOMPARE(mapped.has_value(), present);
        if (present)
            QCOMPARE(*mapped, expected);
    }

    void joinPaths()
    {
        const QString sep = QDir::separator();
        QCOMPARE(paths::join(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a") + sep + "b");
        QCOMPARE(paths::join(QStringLiteral("a/"), QStringLiteral("/b")), QStringLiteral("a") + sep + "b");
        QCOMPARE(paths::join(QStringLiteral(""), QStringLiteral("b")), QStringLiteral("b"));
        QCOMPARE(paths::join(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.db")),
                 QStringLiteral("a") + sep + "b" + sep + "c.db");
    }

    void lenientJson()
    {
        QCOMPARE(json::stringList(QStringLiteral("[\"a\",1,\"b\"]")), QStringList({"a", "b"}));
        QCOMPARE(json::stringList(QStringLiteral("{\"a\":1}")), QStringList());
        QCOMPARE(json::stringList(QStringLiteral("not json")), QStringList());
        QCOMPARE(json::stringList(QString()), QStringList());
        QVERIFY(json::object(QStringLiteral("[1]")).is_object());
        QCOMPARE(json::compactList({QStringLiteral("Åse"), QStringLiteral("a\"b")}),
                 QStringLiteral("[\"Åse\",\"a\\\"b\"]"));
        Json value = QString(QStringLiteral("x"));
        QCOMPARE(value.get<QString>(), QStringLiteral("x"));
    }

    void orderedJsonKeepsMemberOrder()
    {
        const auto parsed = json::parseOrdered(QStringLiteral(R"({"b":1,"a":{"y":[1,{"q":2}],"x":3},"b":4})"));
        QVERIFY(parsed);
        QCOMPARE(QString::fromStdString(parsed->dump()), QStringLiteral(R"({"b":4,"a":{"y":[1,{"q":2}],"x":3}})"));
        QVERIFY(!json::parseOrdered(QStringLiteral("{\"a\":")));
        QCOMPARE(QString::fromStdString(json::parseOrdered(QStringLiteral("[]"))->dump()), QStringLiteral("[]"));
    }

    void preferencesKeepTypesAndOrder()
    {
        TestHome home;
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setString(QStringLiteral("zeta"), QStringLiteral("text"));
        prefs.setBool(QStringLiteral("alpha"), true);
        prefs.setInt(QStringLiteral("mid"), 42);
        prefs.setDouble(QStringLiteral("real"), 2.0);
        prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(QFile::exists(prefs.filePath()));

        PreferencesStore::resetInstanceForTesting();
        PreferencesStore &again = PreferencesStore::instance();
        QCOMPARE(again.keys(), QStringList({"alpha", "list", "mid", "real", "zeta"}));
        QCOMPARE(again.getBool(QStringLiteral("alpha")), std::optional<bool>(true));
        QCOMPARE(again.getInt(QStringLiteral("mid")), std::optional<qint64>(42));
        QCOMPARE(again.getDouble(QStringLiteral("real")), std::optional<double>(2.0));
        QVERIFY(!again.getInt(QStringLiteral("real"))); // a real stays a real
        QVERIFY(!again.getBool(QStringLiteral("mid")));
        QCOMPARE(again.getStringList(QStringLiteral("list")), std::optional<QStringList>({"a", "b"}));
        again.remove(QStringLiteral("zeta"));
        QVERIFY(!again.contains(QStringLiteral("zeta")));
    }

    void preferencesSurviveAnUnwritableFolder()
    {
        TestHome home;
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setInt(QStringLiteral("kept"), 1);
        // A file where the folder should be: the write fails and nothing changes.
        PreferencesStore blocked(home.writeFile("blocker", "x") + QStringLiteral("/prefs.json"));
        QVERIFY_THROWS_EXCEPTION(StateError, blocked.setInt(QStringLiteral("k"), 1));
        QVERIFY(!blocked.contains(QStringLiteral("k")));

        // A damaged file is kept aside under a name of its own, every time, and the store
        // starts empty and says where the copy is.
        const QDir folder = QFileInfo(prefs.filePath()).absoluteDir();
        for (const QByteArray &damaged : {QByteArray("{ not json"), QByteArray("[\"a list\"]")}) {
            QFile file(prefs.filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
            file.close();
            prefs.reload();
            QVERIFY(prefs.keys().isEmpty());
        }
        const QStringList aside = folder.entryList({QStringLiteral("preferences.json.invalid-*")}, QDir::Files,
                                                   QDir::Name);
        QCOMPARE(aside.size(), 2);
        QStringList contents;
        for (const QString &name : aside) {
            QFile copy(folder.filePath(name));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            contents.append(QString::fromUtf8(copy.readAll()));
        }
        contents.sort();
        QCOMPARE(contents, QStringList({"[\"a list\"]", "{ not json"}));
        QVERIFY(prefs.loadProblem().contains(QStringLiteral("could not be read")));
        QVERIFY(prefs.loadProblem().contains(folder.filePath(aside.last()))
                || prefs.loadProblem().contains(folder.filePath(aside.first())));
    }

    // Entries this build has no type for stay as they are through a rewrite; integers past
    // the 64-bit range are not changed; a real number JSON cannot hold is refused.
    void preferencesKeepWhatTheyCannotType()
    {
        TestHome home;
        const QString path = PreferencesStore::instance().filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"object": {"a": [1, 2]}, "numbers": [1, 2.5], "nothing": null,
                       "huge": 18446744073709551615, "count": 9223372036854775807, "text": "t"})");
        file.close();
        PreferencesStore::resetInstanceForTesting();
        PreferencesStore &prefs = PreferencesStore::instance();
        QCOMPARE(prefs.getInt(QStringLiteral("count")), std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(prefs.getInt(QStringLiteral("huge")), std::nullopt);
        prefs.setString(QStringLiteral("text"), QStringLiteral("changed"));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, prefs.setDouble(QStringLiteral("ratio"), std::nan("")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, prefs.setDouble(QStringLiteral("ratio"), INFINITY));
        QVERIFY(!prefs.contains(QStringLiteral("ratio")));

        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json written = Json::parse(file.readAll().toStdString());
        QVERIFY(written["object"] == Json::parse(R"({"a": [1, 2]})"));
        QVERIFY(written["numbers"] == Json::parse("[1, 2.5]"));
        QVERIFY(written.contains("nothing") && written["nothing"].is_null());
        QVERIFY(written["huge"].is_number_unsigned());
        QCOMPARE(written["huge"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
        QVERIFY(written["text"] == "changed");

        // Setting a value over a kept entry replaces it; removing one removes it.
        prefs.setInt(QStringLiteral("object"), 3);
        prefs.remove(QStringLiteral("nothing"));
        PreferencesStore::resetInstanceForTesting();
        QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("object")), std::optional<qint64>(3));
        QVERIFY(!PreferencesStore::instance().contains(QStringLiteral("nothing")));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!Json::parse(file.readAll().toStdString()).contains("nothing"));
    }

    // A home folder whose name is not valid UTF-8: nothing works in the look-alike folder
    // with U+FFFD in its name; the catalog refuses to open and the preferences say why.
    void homeWhoseNameIsNotUtf8()
    {
        TestHome home;
        const QByteArray root = QFile::encodeName(home.path(QStringLiteral("users")));
        const QByteArray badHome = root + "/ann\xff";
        QVERIFY(QDir().mkpath(QFile::decodeName(root)));
        QCOMPARE(::mkdir(badHome.constData(), 0700), 0);
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", badHome);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"})
            qunsetenv(name);
        StandardFolders::useRoot(QString());
        DatabaseHelper::instance().resetForTesting();
        PreferencesStore::resetInstanceForTesting();

        QVERIFY_THROWS_EXCEPTION(StateError, StandardFolders::documents());
        QVERIFY_THROWS_EXCEPTION(StateError, DatabaseHelper::instance().database());
        PreferencesStore &prefs = PreferencesStore::instance();
        QVERIFY2(prefs.loadProblem().contains(QStringLiteral("not valid UTF-8")), qPrintable(prefs.loadProblem()));
        prefs.setString(QStringLiteral("kept"), QStringLiteral("in memory"));
        QCOMPARE(prefs.getString(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("in memory")));
        // Nothing was made beside the real home folder, and nothing inside it.
        const std::filesystem::path rootPath(root.toStdString());
        QCOMPARE(std::distance(std::filesystem::directory_iterator(rootPath), std::filesystem::directory_iterator()),
                 1);
        QVERIFY(std::filesystem::is_empty(std::filesystem::path(badHome.toStdString())));

        qputenv("HOME", savedHome);
        PreferencesStore::resetInstanceForTesting();
        StandardFolders::useRoot(home.path(QString()));
    }
};

QTEST_GUILESS_MAIN(TestCoreSupport)
#include "tst_core_support.moc"
