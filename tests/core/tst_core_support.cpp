/*
 * Tests small shared parts of the program: comparing files, reading SQL and JSON values, joining
 * paths, the preferences store, parallel loops, packed UTF-8 texts and the helpers for background
 * work. Many tests stand alone, but several touch process-wide state: the preferences and database
 * singletons, the HOME variable, the worker pool and the count of memory releases. Those reset the
 * singleton, wait for idle or compare with a count taken beforehand, and a new test using the same
 * state has to do likewise.
 */
#include "core/async.h"
#include "core/errors.h"
#include "core/file_moves.h"
#include "core/heap_release.h"
#include "core/job.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "core/paths.h"
#include "core/pending_jobs.h"
#include "core/preferences.h"
#include "core/sql/sql_value.h"
#include "core/utf8_text_map.h"
#include "core/work_runner.h"
#include "database/database_helper.h"
#include "support/test_home.h"

#include "core/standard_folders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <thread>

Q_DECLARE_METATYPE(SqlValue)
Q_DECLARE_METATYPE(parallel::Width)

class TestCoreSupport : public QObject {
    Q_OBJECT

private slots:
    // The byte comparison of two files. A null content is a file that is not there; which
    // names the file the comparison could not open (1 or 2, 0 for none).
    void byteComparison_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<qint64>("chunk");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("which");

        using R = file_moves::Comparison::Result;
        const QByteArray small("family photo bytes");
        QByteArray lastByte = small;
        lastByte.back() = 'S';
        // 200000 bytes are three full chunks of 65536 and a rest of 3392, so the last byte sits in
        // a fourth, short chunk. The pattern filled in below repeats every 251 bytes, which does
        // not divide 65536, so neighbouring chunks hold different bytes and a comparison at the
        // wrong offset would not pass by luck.
        QByteArray large(200000, 'x');
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 % 251);
        QByteArray largeLast = large;
        largeLast.back() = char(largeLast.back() + 1);
        QByteArray largeAtChunk = large;
        // Index 65536 is the first byte of the second chunk, so an off-by-one at the chunk border
        // shows here.
        largeAtChunk[65536] = char(largeAtChunk[65536] + 1);
        const qint64 chunk = 65536;
        QTest::newRow("same") << small << small << chunk << false << int(R::Same) << 0;
        // QByteArray("") is empty but not null, so byteComparison() writes an empty file for it;
        // the null QByteArray() of the missing rows writes none.
        QTest::newRow("empty files") << QByteArray("") << QByteArray("") << chunk << false << int(R::Same) << 0;
        QTest::newRow("different size") << small << small + "!" << chunk << false << int(R::Different) << 0;
        QTest::newRow("same size, last byte differs") << small << lastByte << chunk << false << int(R::Different) << 0;
        QTest::newRow("over several chunks, same") << large << large << chunk << false << int(R::Same) << 0;
        QTest::newRow("over several chunks, last byte differs")
            << large << largeLast << chunk << false << int(R::Different) << 0;
        QTest::newRow("first byte of the second chunk differs")
            << large << largeAtChunk << chunk << false << int(R::Different) << 0;
        QTest::newRow("larger chunks, last byte differs")
            << large << largeLast << qint64(1 << 20) << false << int(R::Different) << 0;
        QTest::newRow("first missing") << QByteArray() << small << chunk << false << int(R::CannotOpen) << 1;
        QTest::newRow("second missing") << small << QByteArray() << chunk << false << int(R::CannotOpen) << 2;
        QTest::newRow("cancelled") << large << large << chunk << true << int(R::Cancelled) << 0;
    }
    void byteComparison()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(qint64, chunk);
        QFETCH(bool, cancelled);
        QFETCH(int, result);
        QFETCH(int, which);

        TestHome home;
        const auto place = [&](const QString &name, const QByteArray &contents) {
            return contents.isNull() ? home.path(name) : home.writeFile(name, contents);
        };
        const QString a = place(QStringLiteral("a.jpg"), first);
        const QString b = place(QStringLiteral("b.jpg"), second);
        job::CancelFlag cancel;
        if (cancelled)
            cancel.cancel();
        const file_moves::Comparison compared = file_moves::compareBytes(a, b, {chunk, &cancel});
        QCOMPARE(int(compared.result), result);
        QCOMPARE(compared.path, which == 1 ? a : which == 2 ? b : QString());
        QCOMPARE(compared.reason, which ? QStringLiteral("No such file or directory") : QString());
        // Without a cancel, both ways round.
        const bool equal = !first.isNull() && !second.isNull() && first == second;
        // For the cancelled row this is true, since sameBytes() is given no flag; for a missing
        // file it is false rather than an error.
        QCOMPARE(file_moves::sameBytes(a, b), equal);
        QCOMPARE(file_moves::sameBytes(b, a), equal);
    }

    // Progress reaches the UI a few times a second: the first report, each new phase and the
    // last of a phase at once, the others only once the interval has passed.
    void progressThrottleLetsAFewThrough()
    {
        struct Step {
            qint64 at;
            const char *phase;
            qint64 done;
            bool due;
        };
        // The total is 200 throughout. 249 ms after the report at 0 is too early and 250 is just
        // enough; 260 passes because done has reached 200, 270 because the phase is new, and 280
        // is held back again.
        const Step steps[] = {
            {0, "Scanning", 1, true},     // the first
            {10, "Scanning", 48, false},  // soon after
            {249, "Scanning", 96, false}, // still within the interval
            {250, "Scanning", 144, true}, // the interval has passed
            {260, "Scanning", 200, true}, // the last of the phase
            {270, "Reading", 1, true},    // a new phase
            {280, "Reading", 2, false},
        };
        qint64 now = 0;
        // The throttle reads the time through this lambda, so the test moves the clock by setting
        // now and needs no waiting.
        job::ProgressThrottle throttle(250, [&now] { return now; });
        for (const Step &step : steps) {
            now = step.at;
            QVERIFY2(throttle.due(job::Progress{step.done, 200, QString::fromLatin1(step.phase), {}}) == step.due,
                     qPrintable(QStringLiteral("at %1 ms").arg(step.at)));
        }
    }

    void mapInt_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("text 12") << SqlValue("12") << qint64(12);
        QTest::newRow("text with spaces and sign") << SqlValue(" -7 ") << qint64(-7);
        QTest::newRow("letters") << SqlValue("abc") << qint64(0);
        // Text has to be a whole number to count: 12.5 gives 0, whereas a real is cut towards
        // zero, 3.9 to 3 and -3.9 to -3.
        QTest::newRow("decimal text") << SqlValue("12.5") << qint64(0);
        QTest::newRow("null") << SqlValue() << qint64(0);
        QTest::newRow("real 3.9") << SqlValue(3.9) << qint64(3);
        QTest::newRow("real -3.9") << SqlValue(-3.9) << qint64(-3);
        QTest::newRow("integer") << SqlValue(qint64(1) << 40) << (qint64(1) << 40);
        // Converting an infinite double to an integer is undefined in C++, so it has to be caught
        // before the cast.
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
        // Unlike sqlMapInt(), unreadable text gives no value at all, so a caller can tell it from
        // a real 0. The 0.0 in such rows is a filler that is not compared.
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
        // An empty first part adds no separator; a leading one would turn the relative name into
        // an absolute path.
        QCOMPARE(paths::join(QStringLiteral(""), QStringLiteral("b")), QStringLiteral("b"));
        QCOMPARE(paths::join(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.db")),
                 QStringLiteral("a") + sep + "b" + sep + "c.db");
    }

    // Numbers read into integers: in range they truncate, anything no qint64 holds is refused.
    void jsonInteger_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::newRow("integer") << QByteArray("-12") << std::optional<qint64>(-12);
        QTest::newRow("largest") << QByteArray("9223372036854775807")
                                 << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // One more than the largest qint64. The parser holds it as an unsigned integer, and a
        // plain conversion would wrap it to a negative number.
        QTest::newRow("unsigned past qint64") << QByteArray("9223372036854775808") << std::optional<qint64>();
        QTest::newRow("fraction truncates") << QByteArray("-12.9") << std::optional<qint64>(-12);
        // The .0 makes the parser read a double. Minus 2^63 is exactly a double and exactly the
        // smallest qint64, so it is still accepted.
        QTest::newRow("smallest as a real")
            << QByteArray("-9223372036854775808.0") << std::optional<qint64>(std::numeric_limits<qint64>::min());
        // 2^63 is the first real past the range. The largest qint64 itself rounds up to this
        // double, so a check of the form value <= max would let it through.
        QTest::newRow("2^63 as a real") << QByteArray("9223372036854775808.0") << std::optional<qint64>();
        QTest::newRow("1e300") << QByteArray("1e300") << std::optional<qint64>();
        QTest::newRow("-1e300") << QByteArray("-1e300") << std::optional<qint64>();
        QTest::newRow("text") << QByteArray("\"12\"") << std::optional<qint64>();
    }
    void jsonInteger()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<qint64>, integer);
        QCOMPARE(json::integer(Json::parse(text.toStdString())), integer);
        QCOMPARE(json::integer(OrderedJson::parse(text.toStdString())), integer);
    }
    void jsonIntegerOfNonFinite()
    {
        // JSON text cannot spell these, but a value built in code can hold them. NaN is neither
        // below nor above any limit, so a check that looks for values outside the range would miss
        // it.
        QCOMPARE(json::integer(std::numeric_limits<double>::infinity()), std::optional<qint64>());
        QCOMPARE(json::integer(std::numeric_limits<double>::quiet_NaN()), std::optional<qint64>());
    }

    // Text from outside is refused past 64 levels of arrays and objects: exactly at the limit
    // it passes, one more is refused, and brackets inside strings (escaped quotes too) or
    // side by side do not count.
    void jsonDepthGuard_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooDeep");
        const int limit = json::kMaxOutsideNesting;
        const auto arrays = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        // Alternates objects and arrays, starting with an object: depth 4 gives {"k":[{"k":[]}]}.
        // An even depth ends in an empty array and is valid JSON. An odd one ends in a key without
        // a value, which does not matter one past the limit, as jsonDepthGuard() does not parse
        // texts that are too deep.
        const auto objects = [](int depth) {
            QByteArray text;
            for (int i = 0; i < depth; ++i)
                text += i % 2 ? "[" : "{\"k\":";
            for (int i = depth - 1; i >= 0; --i)
                text += i % 2 ? "]" : "}";
            return text;
        };
        QTest::newRow("arrays at the limit") << arrays(limit) << false;
        QTest::newRow("arrays one past") << arrays(limit + 1) << true;
        QTest::newRow("objects and arrays at the limit") << objects(limit) << false;
        QTest::newRow("objects and arrays one past") << objects(limit + 1) << true;
        // The real depth is 1. The escaped quote in the middle must not end the string, or the 200
        // braces after it would be counted.
        QTest::newRow("brackets in strings")
            << "[\"" + QByteArray(200, '[') + "\\\"" + QByteArray(200, '{') + "\"]" << false;
        // Each sibling is one short of the limit and the outer array adds the last level; a
        // counter that did not go down at a closing bracket would run far past it.
        QByteArrayList siblings(50, arrays(limit - 1));
        QTest::newRow("siblings") << "[" + siblings.join(',') + "]" << false;
        // The depth falls back to 1 after the first element, then the outer array and the second
        // element together make limit + 1.
        QTest::newRow("deep after a closed one") << "[" + arrays(3) + "," + arrays(limit) + "]" << true;
    }
    void jsonDepthGuard()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooDeep);
        QCOMPARE(json::nestsDeeperThan(std::string_view(text.constData(), size_t(text.size())),
                                       json::kMaxOutsideNesting),
                 tooDeep);
        // What passes the guard is JSON the parser takes whole.
        if (!tooDeep)
            QVERIFY(json::parse(QString::fromUtf8(text)));
    }

    void lenientJson()
    {
        // An element that is not a string is dropped and the rest is kept; text that is no array
        // at all gives an empty list, not an error.
        QCOMPARE(json::stringList(QStringLiteral("[\"a\",1,\"b\"]")), QStringList({"a", "b"}));
        QCOMPARE(json::stringList(QStringLiteral("{\"a\":1}")), QStringList());
        QCOMPARE(json::stringList(QStringLiteral("not json")), QStringList());
        QCOMPARE(json::stringList(QString()), QStringList());
        // An array where an object is expected still gives an object, so callers can look up
        // members without a check of their own.
        QVERIFY(json::object(QStringLiteral("[1]")).is_object());
        QCOMPARE(json::compactList({QStringLiteral("Åse"), QStringLiteral("a\"b")}),
                 QStringLiteral("[\"Åse\",\"a\\\"b\"]"));
        Json value = QString(QStringLiteral("x"));
        QCOMPARE(value.get<QString>(), QStringLiteral("x"));
    }

    void orderedJsonKeepsMemberOrder()
    {
        // The key b occurs twice: it keeps its first place and takes its last value, so b comes
        // out first with 4.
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
        // A whole real is the delicate case: written as 2 it would come back as an integer, and
        // getInt() below would then find it.
        prefs.setDouble(QStringLiteral("real"), 2.0);
        prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(QFile::exists(prefs.filePath()));

        // Dropping the instance makes the next one read the file, so the checks below see what was
        // stored and not what was in memory.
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
        // The path runs through blocker, which is a plain file, so no folder can be made there.
        // The setter throws, and the new key must not stay in memory either, or the store and its
        // file would disagree.
        QVERIFY_THROWS_EXCEPTION(StateError, blocked.setInt(QStringLiteral("k"), 1));
        QVERIFY(!blocked.contains(QStringLiteral("k")));

        // A damaged file is kept aside under a name of its own, every time, and the store
        // starts empty and says where the copy is.
        const QDir folder = QFileInfo(prefs.filePath()).absoluteDir();
        // A value nested 100,000 levels deep is set aside too, rather than taking the
        // program down at every start.
        const QByteArray deep = "{\"deep\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        for (const QByteArray &damaged : {QByteArray("{ not json"), QByteArray("[\"a list\"]"), deep}) {
            QFile file(prefs.filePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
            file.close();
            prefs.reload();
            QVERIFY(prefs.keys().isEmpty());
        }
        // Three reloads in quick succession must leave three names, so no copy may replace an
        // earlier one.
        const QStringList aside = folder.entryList({QStringLiteral("preferences.json.invalid-*")}, QDir::Files,
                                                   QDir::Name);
        QCOMPARE(aside.size(), 3);
        QStringList contents;
        for (const QString &name : aside) {
            QFile copy(folder.filePath(name));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            contents.append(QString::fromUtf8(copy.readAll()));
        }
        // The order of the names need not be the order of the damage, so the contents are sorted;
        // by character value [ comes before {, and a space before a quote.
        contents.sort();
        QCOMPARE(contents, QStringList({"[\"a list\"]", "{ not json", QString::fromLatin1(deep)}));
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
        // huge is 2^64 - 1, past qint64 but still within an unsigned 64-bit integer; count is the
        // largest qint64 and has to stay readable.
        file.write(R"({"object": {"a": [1, 2]}, "numbers": [1, 2.5], "nothing": null,
                       "huge": 18446744073709551615, "count": 9223372036854775807, "text": "t"})");
        file.close();
        PreferencesStore::resetInstanceForTesting();
        PreferencesStore &prefs = PreferencesStore::instance();
        QCOMPARE(prefs.getInt(QStringLiteral("count")), std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QCOMPARE(prefs.getInt(QStringLiteral("huge")), std::nullopt);
        // This change makes the store rewrite the file, which is the moment the entries without a
        // type could get lost.
        prefs.setString(QStringLiteral("text"), QStringLiteral("changed"));
        // JSON has no spelling for NaN or infinity, so the value could not be read back; the
        // setter throws and must not keep the key.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, prefs.setDouble(QStringLiteral("ratio"), std::nan("")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, prefs.setDouble(QStringLiteral("ratio"), INFINITY));
        QVERIFY(!prefs.contains(QStringLiteral("ratio")));

        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json written = Json::parse(file.readAll().toStdString());
        QVERIFY(written["object"] == Json::parse(R"({"a": [1, 2]})"));
        QVERIFY(written["numbers"] == Json::parse("[1, 2.5]"));
        QVERIFY(written.contains("nothing") && written["nothing"].is_null());
        // It must still be an unsigned integer: passing through a double would round it up to
        // 2^64.
        QVERIFY(written["huge"].is_number_unsigned());
        QCOMPARE(written["huge"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
        QVERIFY(written["text"] == "changed");

        // Setting a value over a kept entry replaces it; removing one removes it.
        prefs.setInt(QStringLiteral("object"), 3);
        prefs.remove(QStringLiteral("nothing"));
        PreferencesStore::resetInstanceForTesting();
        QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("object")), std::optional<qint64>(3));
        QVERIFY(!PreferencesStore::instance().contains(QStringLiteral("nothing")));
        // Still open from the check above; it is closed and opened again to read the rewritten
        // contents from the start.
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
        // The byte 0xff occurs in no valid UTF-8 text. A QString path would not carry it
        // faithfully, so the folder is made with mkdir and raw bytes instead of QDir.
        const QByteArray badHome = root + "/ann\xff";
        QVERIFY(QDir().mkpath(QFile::decodeName(root)));
        QCOMPARE(::mkdir(badHome.constData(), 0700), 0);
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", badHome);
        // These variables would take the place of HOME for their folders and hide the bad name.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"})
            qunsetenv(name);
        // An empty root ends the override set for the test home, and both singletons are reset so
        // that they look up their folders again under the new HOME.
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
        // The one entry is the folder with the bad name; a look-alike made through a lossy
        // conversion would be a second one.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(rootPath), std::filesystem::directory_iterator()),
                 1);
        QVERIFY(std::filesystem::is_empty(std::filesystem::path(badHome.toStdString())));

        qputenv("HOME", savedHome);
        PreferencesStore::resetInstanceForTesting();
        StandardFolders::useRoot(home.path(QString()));
    }

    // Every row once, in blocks of the size asked for, on no more threads at once than the
    // loop's width allows.
    void blocksCoverEveryRowOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<parallel::Width>("width");
        const parallel::Width memory = parallel::Width::Memory;
        const parallel::Width compute = parallel::Width::Compute;
        QTest::newRow("none") << 0 << 10 << memory;
        QTest::newRow("one short block") << 7 << 10 << memory;
        QTest::newRow("exact blocks") << 40 << 10 << memory;
        QTest::newRow("ragged end") << 10001 << 100 << memory;
        QTest::newRow("rows of one") << 50 << 1 << memory;
        QTest::newRow("no block size") << 5 << 0 << memory;
        QTest::newRow("ragged end, every core") << 10001 << 100 << compute;
        QTest::newRow("rows of one, every core") << 500 << 1 << compute;
    }
    void blocksCoverEveryRowOnce()
    {
        QFETCH(int, count);
        QFETCH(int, blockSize);
        QFETCH(parallel::Width, width);
        // Atomics cannot be moved, so the vector gets its full size at once. One counter for each
        // row shows rows visited twice as well as rows left out.
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
        std::atomic<int> calls = 0;
        std::atomic<bool> badBlock = false;
        std::atomic<int> running = 0;
        std::atomic<int> mostRunning = 0;
        parallel::forEachBlock(
            count, blockSize,
            [&](qsizetype begin, qsizetype end) {
                const int now = ++running;
                // Raises the maximum without a lock: when another thread got in first, the failed
                // exchange reloads most, and the loop ends as soon as most is no less than now.
                int most = mostRunning.load();
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                }
                // Recorded in a flag and checked after the loop, since a failed QVERIFY in here
                // would merely leave the lambda.
                if (begin >= end || end - begin > std::max(1, blockSize))
                    badBlock = true;
                ++calls;
                for (qsizetype i = begin; i < end; ++i)
                    ++visits[std::size_t(i)];
                // Keeps blocks running long enough to overlap; without it one thread might finish
                // them all and mostRunning would prove little.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
            },
            width);
        QVERIFY(!badBlock);
        for (const std::atomic<int> &seen : visits)
            QCOMPARE(seen.load(), 1);
        const int size = std::max(1, blockSize);
        // Rounded up: 10001 rows in blocks of 100 give (10001 + 99) / 100 = 101 calls, and 0 rows
        // give none. A block size of 0 counts as 1.
        QCOMPARE(calls.load(), (count + size - 1) / size);
        QVERIFY2(mostRunning.load() <= parallel::maxThreads(width), qPrintable(QString::number(mostRunning.load())));
    }

    void aFailingBlockFailsTheLoopAfterTheOthers()
    {
        std::atomic<int> finished = 0;
        // 64 blocks of one row: block 17 throws before it counts, the other 63 still run, and the
        // exception reaches the caller once they are done.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, parallel::forEachBlock(64, 1, [&](qsizetype begin, qsizetype) {
                                     if (begin == 17)
                                         throw ArgumentError(QStringLiteral("row 17"));
                                     ++finished;
                                 }));
        QCOMPARE(finished.load(), 63);
    }

    // Blocks started in the background run once each while the caller goes on; finish()
    // runs what is left, waits, and throws the first failure; a loop never finished by
    // hand finishes when it goes and keeps its failure to itself.
    // Lower-case texts kept as UTF-8 find a lowered needle exactly where the UTF-16 texts
    // do, outside ASCII too, and hold no room beyond their text.
    void utf8TextsMatchAsTheirUtf16Texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        const QString cafe = QStringLiteral("Caf\u00e9 Zo\u00eb");
        QTest::newRow("ascii, other case")
            << QStringLiteral("IMG_0042.JPG Trips") << QStringLiteral("img_0042") << true;
        QTest::newRow("accent, other case") << cafe << QStringLiteral("CAF\u00c9") << true;
        QTest::newRow("accent is not its letter") << cafe << QStringLiteral("cafe") << false;
        QTest::newRow("letter is not its accent") << QStringLiteral("cafe") << QStringLiteral("caf\u00e9") << false;
        QTest::newRow("diaeresis at the end") << cafe << QStringLiteral("zo\u00eb") << true;
        // Lower-casing this letter gives i followed by a combining dot. The query has to be
        // lowered the same way to match, and the plain istanbul of the next row does not match
        // because the dot stands between i and s.
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130stanbul") << QStringLiteral("\u0130stan") << true;
        QTest::newRow("dotted capital I is not i")
            << QStringLiteral("\u0130stanbul") << QStringLiteral("istanbul") << false;
        QTest::newRow("greek capitals") << QStringLiteral("\u03a3\u039f\u03a6\u0399\u0391")
                                        << QStringLiteral("\u03c3\u03bf\u03c6") << true;
        QTest::newRow("sharp s") << QStringLiteral("Gr\u00fc\u00dfe") << QStringLiteral("gr\u00fc\u00df") << true;
        QTest::newRow("cjk") << QStringLiteral("\u6771\u4eac 1964") << QStringLiteral("\u4eac 19") << true;
        // This emoji is two UTF-16 units and four UTF-8 bytes; the one searched for in the next
        // row differs from it in the last byte alone.
        QTest::newRow("emoji") << QStringLiteral("Party \U0001F382 cake") << QStringLiteral("\U0001F382 c") << true;
        QTest::newRow("another emoji") << QStringLiteral("Party \U0001F382") << QStringLiteral("\U0001F381") << false;
        // The accented letter is the bytes C3 A9 and the query, U+00A9, is C2 A9. They share the
        // second byte, so a match must cover the whole character.
        QTest::newRow("a letter is no part of another")
            << QStringLiteral("\u00e9t\u00e9") << QStringLiteral("\u00a9") << false;
    }
    void utf8TextsMatchAsTheirUtf16Texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        const QString lowerText = text.toLower();
        const QString lowerQuery = query.toLower();
        QCOMPARE(lowerText.contains(lowerQuery), found);
        const QByteArray bytes = utf8_text::lowered(text);
        QCOMPARE(bytes, lowerText.toUtf8());
        QCOMPARE(bytes.capacity(), bytes.size());
        QCOMPARE(bytes.contains(utf8_text::compact(lowerQuery)), found);
        QCOMPARE(utf8_text::utf8Size(text), text.toUtf8().size());

        // Appended after a text of its own, as a search text with its names.
        QByteArray joined = utf8_text::compact(QStringLiteral("x"));
        // Starts from a buffer that already holds text; the result must equal lowering and
        // encoding the two together.
        utf8_text::appendLowered(joined, text);
        QCOMPARE(joined, (QStringLiteral("x") + lowerText).toUtf8());

        Utf8TextMap map{{QStringLiteral("/p/a.jpg"), lowerText}};
        QCOMPARE(map.value(QStringLiteral("/p/a.jpg")), lowerText);
        QCOMPARE(*map.bytes(QStringLiteral("/p/a.jpg")), bytes);
        QCOMPARE(map.value(QStringLiteral("/p/b.jpg"), QStringLiteral("-")), QStringLiteral("-"));
        QVERIFY(!map.bytes(QStringLiteral("/p/b.jpg")));
    }

    // Texts written side by side into one buffer read as texts of their own: their bytes
    // end in a NUL, changing one (in place or by a copy) leaves the others, and the last
    // one left keeps the buffer.
    void packedTextsReadAsTheirOwn()
    {
        // An empty text in the middle, letters of several bytes and one text of 5000 bytes make
        // sure that the offsets into the shared buffer have to be right.
        const QList<QByteArray> expected{"beach 01.jpg holiday", "", QStringLiteral("\u00e5s \u4e2d").toUtf8(),
                                         QByteArray(5000, 'x'), "last"};
        Utf8TextPack pack;
        for (const QByteArray &text : expected)
            pack.add(text);
        QCOMPARE(pack.count(), expected.size());
        std::vector<QByteArray> texts = pack.take();
        QCOMPARE(pack.count(), 0);
        QCOMPARE(qsizetype(texts.size()), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(texts[size_t(i)], expected[i]);
            QVERIFY(!texts[size_t(i)].isNull());
            // Code that reads constData() as a C string relies on this NUL, also between two
            // packed texts.
            QCOMPARE(texts[size_t(i)].constData()[expected[i].size()], '\0');
        }
        QByteArray copy = texts[0];
        copy.append(" more");
        // Grows a text that has another one packed after it; writing on in the shared buffer would
        // spoil texts[3].
        texts[2].append("!");
        // Replaces just the first byte of a two-byte letter, which is why the expected value below
        // is built with mid(1).
        texts[2][0] = 'A';
        QCOMPARE(texts[0], expected[0]);
        QCOMPARE(texts[3], expected[3]);
        QCOMPARE(copy, expected[0] + " more");
        QCOMPARE(texts[2], "A" + expected[2].mid(1) + "!");
        // This copy has to keep the buffer alive when clear() destroys the texts in the vector.
        QByteArray last = texts[4];
        texts.clear();
        QCOMPARE(last, expected[4]);
        last.append(QByteArray(100, 'y')); // grows in the buffer it now holds alone
        QCOMPARE(last, expected[4] + QByteArray(100, 'y'));
        Utf8TextPack reused;
        reused.add("again");
        QCOMPARE(reused.take().front(), QByteArray("again"));
    }

    // A burst of requests to give freed memory back runs one release, after the last
    // request, and later requests run another.
    void freedMemoryReleasesFoldABurstIntoOne()
    {
        // Releases still under way from earlier tests must be done before the count is taken, or
        // they would be counted as this test's.
        async::waitForIdle();
        const quint64 before = heap::releasesRun();
        for (int i = 0; i < 5; ++i)
            heap::releaseFreedMemorySoon(30);
        QTRY_VERIFY_WITH_TIMEOUT(heap::releasesRun() > before, 20000);
        QTest::qWait(150); // another release would have started by now
        async::waitForIdle();
        QCOMPARE(heap::releasesRun(), before + 1);
        heap::releaseFreedMemorySoon(0);
        QTRY_COMPARE_WITH_TIMEOUT(heap::releasesRun(), before + 2, 20000);
    }

    // Work that keeps asking (a pass every few hundred milliseconds) does not put the
    // release off for as long as it runs: it runs within the longest deferral of the first
    // request, the requests still coming.
    void freedMemoryReleaseRunsWhileRequestsKeepComing()
    {
        async::waitForIdle();
        const quint64 before = heap::releasesRun();
        QElapsedTimer asking;
        asking.start();
        while (heap::releasesRun() == before && asking.elapsed() < 60000) {
            // Asks about every 20 ms for a release 1000 ms later, so a timer that simply restarted
            // would not fire while the loop runs; the second argument, 100, caps the deferral. The
            // 60 second limit ends the loop if that cap does not work.
            heap::releaseFreedMemorySoon(1000, 100);
            QTest::qWait(20);
        }
        QVERIFY(heap::releasesRun() > before);
    }

    // The inline runner runs a chain of steps, each started from the continuation of the one
    // before (a batch each), to its end without growing the stack by every step: 200,000
    // steps run in order, all of them before the outermost run() returns; a step of a short
    // chain still runs inside the continuation that starts it, and a step whose receiver
    // is gone keeps its continuation from running.
    void inlineStepsChainWithoutNesting()
    {
        InlineWorkRunner runner;
        QObject receiver;
        constexpr int kSteps = 200000;
        std::vector<int> order;
        order.reserve(kSteps);
        // Each step starts the next from inside its continuation, which is the nesting the runner
        // has to flatten. It is a std::function because a lambda cannot call itself by name.
        std::function<void(int)> step = [&](int i) {
            runner.call<int>(
                &receiver, [i] { return i; },
                [&](int done) {
                    order.push_back(done);
                    if (done + 1 < kSteps)
                        step(done + 1);
                },
                [](const QString &) {});
        };
        // No event loop runs here, so all steps must be done when this call returns.
        step(0);
        QCOMPARE(int(order.size()), kSteps);
        QVERIFY(std::is_sorted(order.begin(), order.end()));

        bool innerRan = false;
        runner.call<int>(
            &receiver, [] { return 1; },
            [&](int) {
                runner.call<int>(
                    &receiver, [] { return 2; }, [&](int) { innerRan = true; }, [](const QString &) {});
                // Checked inside the outer continuation: the inner call has to finish before it
                // returns, not be queued for later.
                QVERIFY(innerRan);
            },
            [](const QString &) {});
        QVERIFY(innerRan);

        auto gone = std::make_unique<QObject>();
        bool continued = false;
        // Taken before the run, as gone.reset() empties the pointer. The work deletes its own
        // receiver, so the runner has to notice that after the work and before the continuation.
        QObject *target = gone.get();
        runner.run(
            target, [&] { gone.reset(); }, [&](std::exception_ptr) { continued = true; });
        QVERIFY(!continued);
    }

    void backgroundBlocksFinishEveryBlockOnce()
    {
        std::vector<std::atomic<int>> visits(1000);
        {
            // 1000 rows in blocks of 7 make 142 full blocks and one of 6. The callback counts in
            // visits by reference, so visits has to outlive the loop.
            parallel::BackgroundBlocks loop(1000, 7, [&](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    ++visits[std::size_t(i)];
            });
            loop.finish();
            for (const std::atomic<int> &seen : visits)
                QCOMPARE(seen.load(), 1);
            loop.finish(); // a second finish changes nothing
        }
        for (const std::atomic<int> &seen : visits)
            QCOMPARE(seen.load(), 1);

        std::atomic<int> finished = 0;
        parallel::BackgroundBlocks failing(64, 1, [&](qsizetype begin, qsizetype) {
            if (begin == 5)
                throw ArgumentError(QStringLiteral("row 5"));
            ++finished;
        });
        QVERIFY_THROWS_EXCEPTION(ArgumentError, failing.finish());
        QCOMPARE(finished.load(), 63);

        std::atomic<int> dropped = 0;
        {
            // finish() is not called, so the destructor has to see to the rest and swallow the
            // exception, since one leaving a destructor normally ends the program. The count goes
            // up before the throw, so block 3 is included in the 32.
            parallel::BackgroundBlocks unfinished(32, 1, [&](qsizetype begin, qsizetype) {
                ++dropped;
                if (begin == 3)
                    throw ArgumentError(QStringLiteral("row 3"));
            });
        }
        QCOMPARE(dropped.load(), 32);
        parallel::BackgroundBlocks none(0, 1, [](qsizetype, qsizetype) { QFAIL("no block to run"); });
        none.finish();
    }

    // A catalog write holds the quit from the moment it is handed to the worker pool until it
    // has run, and when every worker is busy it runs before other work that waited longer.
    void catalogWritesHoldTheQuitAndWaitAheadOfOtherWork()
    {
        QThreadPool &pool = async::workerPool();
        const int workers = pool.maxThreadCount();
        QSemaphore started, gate;
        // Occupies every worker until the gate opens, so that what is queued next has to wait and
        // its order can be seen.
        for (int i = 0; i < workers; ++i)
            pool.start([&] {
                started.release();
                gate.acquire();
            });
        // Waits until all of them have started; otherwise a free worker could take the first job
        // at once.
        QVERIFY(started.tryAcquire(workers, 20000));

        QObject receiver;
        std::mutex mutex;
        QStringList order;
        QSemaphore ran;
        // Runs on worker threads, hence the mutex. ran is released after the append, so whoever
        // acquires it finds the entry in place.
        const auto note = [&](const char *what) {
            const std::lock_guard lock(mutex);
            order.append(QLatin1String(what));
            ran.release();
        };
        const std::shared_ptr<PendingJobs> catalogWrites = PendingJobs::catalogWrites();
        // Queued before the catalog write, so plain first-come order would put it first.
        async::run(
            &receiver, [&] { note("other"); }, [] {}, [](std::exception_ptr) {});
        async::runCatalogWrite(
            &receiver, [&] { note("catalog write"); }, [] {}, [](std::exception_ptr) {});
        QCOMPARE(catalogWrites->pending(), 1);

        // Frees a single worker. The two jobs then run one after the other, so the order depends
        // on priority and not on which thread is quicker.
        gate.release();
        QVERIFY(ran.tryAcquire(1, 20000));
        gate.release(workers - 1);
        QVERIFY(ran.tryAcquire(1, 20000));
        async::waitForIdle();
        QCOMPARE(order, (QStringList{"catalog write", "other"}));
        QCOMPARE(catalogWrites->pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCoreSupport)
#include "tst_core_support.moc"
