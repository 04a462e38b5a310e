// The host program: the command-line conversion, the window, the plugin registration order
// and the exit codes, with a stand-in application library.

#include "command_line.h"
#include "host_entry.h"
#include "host_project.h"
#include "host_window.h"
#include "platform/plugin_catalog.h"
#include "support/test_home.h"

#include <QApplication>
#include <QLibrary>
#include <QSignalSpy>
#include <QTest>

namespace {

// KV_HOST_PROBE_PATH has to be defined by the build as a string literal, since QStringLiteral
// accepts nothing else.
QString probePath()
{
    return QStringLiteral(KV_HOST_PROBE_PATH);
}

// The library object is static, so the probe is loaded on first use and stays loaded for later
// tests. The host is given the same path, and one process shares one copy of a library, so the
// mode set and the lists read here are those the host's calls work on.
QFunctionPointer probe(const char *symbol)
{
    static QLibrary library(probePath());
    if (!library.isLoaded())
        library.load();
    return library.resolve(symbol);
}

// Switching the mode also empties the probe's recorded lists, so this has to come before the host
// is started, not after.
void setProbeMode(int mode)
{
    reinterpret_cast<void (*)(int)>(probe("probe_set_mode"))(mode);
}

// Returns a copy, so a later setProbeMode, which clears the probe's own vectors, leaves the result
// intact.
std::vector<std::string> probeList(const char *symbol)
{
    return *reinterpret_cast<const std::vector<std::string> *(*)()>(probe(symbol))();
}

HostProject probeProject(std::vector<std::string> arguments = {})
{
    HostProject project;
    project.appLibraryPath = probePath();
    project.entrypointArguments = std::move(arguments);
    return project;
}

} // namespace

// The probe's mode and lists outlive a single test, so every test that starts a host calls
// setProbeMode first.
class HostTest : public QObject {
    Q_OBJECT

private slots:
    void toUtf8_data();
    void toUtf8();
    void argumentsAfterTheProgramName();
    void argumentsReachTheApplication();
    void windowOpensHiddenAndShowsOnTheFirstFrame();
    void pluginsAreRegisteredInOrder();
    void exitCodes_data();
    void exitCodes();
};

void HostTest::toUtf8_data()
{
    // A std::u16string cannot stand for a null pointer, so the "missing" column tells toUtf8 to
    // pass nullptr instead of the text.
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("missing") << std::u16string() << true << QByteArray();
    QTest::newRow("empty") << std::u16string() << false << QByteArray();
    QTest::newRow("ascii") << std::u16string(u"b c") << false << QByteArray("b c");
    // U+00F6 takes two bytes in UTF-8. U+1F4F7 is a surrogate pair in UTF-16 and must come out as
    // one four-byte sequence, not as two halves.
    QTest::newRow("accents and a pair") << std::u16string(u"G\u00f6ran \U0001F4F7") << false
                                        << QByteArray("G\xc3\xb6ran \xf0\x9f\x93\xb7");
    // The high surrogate is followed by "c" instead of a low one. One bad unit empties the whole
    // result, including the valid "ab" before it.
    QTest::newRow("lone high surrogate") << std::u16string(u"ab") + char16_t(0xD83D) + u"cd" << false << QByteArray();
    QTest::newRow("lone low surrogate") << std::u16string(1, char16_t(0xDC00)) << false << QByteArray();
    const std::u16string tooLong(40000, u'x');
    QTest::newRow("cut at 32767 units") << tooLong << false << QByteArray(32767, 'x');
    // A pair split by the cut leaves a lone surrogate inside it.
    std::u16string splitPair(32766, u'y');
    // The 32766 letters put the high half of the pair at unit 32767, the last one kept, and the
    // low half at unit 32768, beyond the cut.
    splitPair += u"\U0001F4F7";
    QTest::newRow("pair split by the cut") << splitPair << false << QByteArray();
}

void HostTest::toUtf8()
{
    QFETCH(std::u16string, text);
    QFETCH(bool, missing);
    QFETCH(QByteArray, expected);
    const std::string converted = ToUtf8(missing ? nullptr : text.c_str());
    QCOMPARE(QByteArray::fromStdString(converted), expected);
}

void HostTest::argumentsAfterTheProgramName()
{
    char program[] = "quenmoor_cofra";
    char first[] = "a";
    char second[] = "b c";
    char invalid[] = "\xff\xfe";
    char *argv[] = {program, first, second, invalid, nullptr};
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8(4, argv);
    // The program name is dropped, and the bytes that are not UTF-8 leave an empty string in their
    // place, so the positions of the arguments do not shift.
    QCOMPARE(arguments, (std::vector<std::string>{"a", "b c", ""}));
    char *none[] = {program, nullptr};
    QVERIFY(CommandLineArgumentsUtf8(1, none).empty());
}

void HostTest::argumentsReachTheApplication()
{
    TestHome home;
    setProbeMode(0);
    char program[] = "quenmoor_cofra";
    char first[] = "a";
    char second[] = "b c";
    char *argv[] = {program, first, second, nullptr};
    // RunHost returns because in mode 0 the probe closes the window 20 ms after its frame
    // callback; mode 2 would leave it open.
    QCOMPARE(RunHost(probeProject(CommandLineArgumentsUtf8(3, argv))), 0);
    QCOMPARE(probeList("probe_arguments"), (std::vector<std::string>{"a", "b c"}));
}

void HostTest::windowOpensHiddenAndShowsOnTheFirstFrame()
{
    TestHome home;
    setProbeMode(2);
    const int before = Win32Window::activeWindowCount();
    {
        HostWindow window(probeProject());
        QCOMPARE(Win32Window::activeWindowCount(), before + 1);
        // The spy is attached before Open so that the signal cannot be missed. The probe delivers
        // the frame from a zero timer, which fires once the wait below runs the event loop.
        QSignalSpy shown(&window, &HostWindow::firstFrameShown);
        QVERIFY(window.Open(QStringLiteral("quenmoor_cofra"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("quenmoor_cofra"));
        QCOMPARE(window.size(), QSize(1280, 720));
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
        QVERIFY(window.isVisible());
        // The view fills the client area, also after a resize.
        QCOMPARE(window.content()->geometry(), window.ClientRect());
        window.resize(900, 500);
        QCOMPARE(window.content()->geometry(), QRect(0, 0, 900, 500));
        // Dark unless the desktop reports a light scheme.
        QVERIFY(window.titleBarDark().value_or(true));
        window.close();
        QVERIFY(!window.isVisible());
    }
    // Checked outside the block, after the window's destructor has run.
    QCOMPARE(Win32Window::activeWindowCount(), before);
}

void HostTest::pluginsAreRegisteredInOrder()
{
    TestHome home;
    setProbeMode(2);
    HostWindow window(probeProject());
    QVERIFY(window.Open(QStringLiteral("quenmoor_cofra"), QPoint(10, 10), QSize(1280, 720)));
    QStringList expected;
    std::vector<std::string> calls;
    int index = 1;
    for (const NativePluginEntry &entry : kNativePluginOrder) {
        expected.append(QString::fromLatin1(entry.pluginName));
        // The number comes from the probe function that was called and the name from the registrar
        // it was given, so "FaceDetectionSupportPlugin#1" proves the pairing as well as the order.
        calls.push_back(std::string(entry.pluginName) + "#" + std::to_string(index++));
    }
    QCOMPARE(window.registeredPlugins(), expected);
    QCOMPARE(probeList("probe_registered"), calls);
    // The expected lists are built from the same table the probe searches, so the two ends are
    // also pinned by name.
    QCOMPARE(expected.first(), QStringLiteral("FaceDetectionSupportPlugin"));
    QCOMPARE(expected.last(), QStringLiteral("UrlLaunchingPlugin"));
}

void HostTest::exitCodes_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("window closed") << probePath() << 0 << 0;
    QTest::newRow("application cannot start") << probePath() << 1 << 1;
    // This path replaces the probe's, so the failure comes from loading and the mode has no part
    // in it.
    QTest::newRow("no application library") << QStringLiteral("/nonexistent/data/app.so") << 0 << 1;
}

void HostTest::exitCodes()
{
    QFETCH(QString, library);
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    TestHome home;
    setProbeMode(mode);
    HostProject project = probeProject();
    project.appLibraryPath = library;
    QCOMPARE(RunHost(project), exitCode);
}

// The host window and the probe's label are widgets, so the tests need the application object this
// main creates.
QTEST_MAIN(HostTest)
#include "tst_host.moc"
