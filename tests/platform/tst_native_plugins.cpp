// The native plugins: registration by name in the host's order, typed access, and the clear
// error of a kind this build does not provide.

#include "platform/plugin_catalog.h"
#include "platform/plugin_registry.h"
#include "platform/qt/keychain_secure_storage.h"
#include "platform/qt/plugin_registration.h"
#include "platform/qt/qt_plugins.h"
#include "platform/unavailable_plugins.h"
#include "support/test_home.h"

#include <QDir>
#include <QLibrary>
#include <QTest>

class NativePluginsTest : public QObject {
    Q_OBJECT

private slots:
    // The registry is one object shared by the whole process, and Qt Test runs this after each
    // test function. Without it the plugins registered by the first test would still be there when
    // the next ones check for an empty registry.
    void cleanup() { NativePluginRegistry::instance().resetForTesting(); }
    void registeredInTheHostsOrder();
    void unregisteredKindsReportNotAvailable();
    void registrarChecksThePluginName();
    void fileFilterText();
    void dialogsStartInTheUsersFolders_data();
    void dialogsStartInTheUsersFolders();
    void pdfRenderingRejectsABadFile();
};

void NativePluginsTest::registeredInTheHostsOrder()
{
    // What the host does, through the exported functions of the application library.
    using Register = void (*)(PluginRegistrar *);
    // The keys are the symbol names from the plugin order, and at() throws for a missing key, so a
    // new entry in kNativePluginOrder needs a row here too. The map sorts by key and has no say in
    // the order of registration; the loop below decides that.
    const std::map<std::string, Register> functions{
        {"quenmoor_register_face_detection_support", quenmoor_register_face_detection_support},
        {"quenmoor_register_file_selection", quenmoor_register_file_selection},
        {"quenmoor_register_inference_sessions", quenmoor_register_inference_sessions},
        {"quenmoor_register_secure_storage", quenmoor_register_secure_storage},
        {"quenmoor_register_video_thumbnails", quenmoor_register_video_thumbnails},
        {"quenmoor_register_heic_decoding", quenmoor_register_heic_decoding},
        {"quenmoor_register_pdf_rendering", quenmoor_register_pdf_rendering},
        {"quenmoor_register_url_launching", quenmoor_register_url_launching},
    };
    QStringList names;
    for (const NativePluginEntry &entry : kNativePluginOrder) {
        functions.at(entry.registrationSymbol)(quenmoor_plugin_registrar(entry.pluginName));
        names.append(QString::fromLatin1(entry.pluginName));
    }
    // Compares the registry's own list with the order of the loop, so a registry that sorted its
    // names or dropped one would fail here.
    QCOMPARE(NativePluginRegistry::instance().registeredNames(), names);
    QVERIFY(nativePlugins::fileSelection()->isAvailable());
    QVERIFY(nativePlugins::urlLaunching()->isAvailable());
    QVERIFY(nativePlugins::pdfRendering()->isAvailable());
    QVERIFY(nativePlugins::videoThumbnails()->isAvailable());
    QVERIFY(nativePlugins::inferenceSessions()->isAvailable());
    // isAvailable() cannot tell which implementation answered. The cast gives null for another
    // class, so these two lines pin down the concrete type behind the interface.
    QVERIFY(dynamic_cast<QtFileSelection *>(nativePlugins::fileSelection().get()));
    QVERIFY(dynamic_cast<KeychainSecureStorage *>(nativePlugins::secureStorage().get()));
    // Compared as pointers: asking twice for one name must give the same registrar, not a new one
    // per call.
    QCOMPARE(quenmoor_plugin_registrar("FileSelectionPlugin"), quenmoor_plugin_registrar("FileSelectionPlugin"));
    QVERIFY(!quenmoor_plugin_registrar(""));
}

void NativePluginsTest::unregisteredKindsReportNotAvailable()
{
    QVERIFY(NativePluginRegistry::instance().registeredNames().isEmpty());
    // With nothing registered the accessor still hands out an object that can be asked, so callers
    // can test isAvailable() without a null check first.
    QVERIFY(!nativePlugins::fileSelection()->isAvailable());
    // Written as try and catch because the text of the error is checked too. QFAIL ends the test
    // if the call returns normally.
    try {
        nativePlugins::videoThumbnails()->thumbnailFile({QStringLiteral("/v.mp4"), QStringLiteral("/v.png")});
        QFAIL("expected an error");
    } catch (const PluginNotAvailableError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Video thumbnails is not available in this build."));
    }
    QVERIFY_THROWS_EXCEPTION(PluginNotAvailableError, nativePlugins::heicDecoding()->decode(QStringLiteral("/a.heic")));
    QVERIFY_THROWS_EXCEPTION(PluginNotAvailableError, nativePlugins::secureStorage()->read(QStringLiteral("token")));
    QVERIFY_THROWS_EXCEPTION(PluginNotAvailableError,
                             nativePlugins::faceDetectionSupport()->detectFaces(QByteArray("x")));
    QVERIFY_THROWS_EXCEPTION(PluginNotAvailableError,
                             nativePlugins::inferenceSessions()->openSession(QStringLiteral("/m.onnx")));
}

void NativePluginsTest::registrarChecksThePluginName()
{
    PluginRegistrar *registrar = NativePluginRegistry::instance().registrarFor(QStringLiteral("UrlLaunchingPlugin"));
    // The registrar belongs to the URL launching name, so a file selection plugin is refused, as
    // is a null pointer. The empty list two lines down shows that a refused attempt leaves no
    // entry behind.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, registrar->registerPlugin(std::make_shared<QtFileSelection>()));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, registrar->registerPlugin(nullptr));
    QVERIFY(NativePluginRegistry::instance().registeredNames().isEmpty());
    // A fake put in place of a kind, as tests of screens do.
    registrar->registerPlugin(std::make_shared<UnavailableUrlLaunching>());
    // The registrar still works after two refusals. The name is listed although the object is an
    // "unavailable" one: the list follows registration, not availability.
    QCOMPARE(NativePluginRegistry::instance().registeredNames(), QStringList{QStringLiteral("UrlLaunchingPlugin")});
}

void NativePluginsTest::fileFilterText()
{
    // Each group becomes its label and its patterns in brackets, with ";;" between groups. An
    // extension gets "*." in front, so "bmp" turns into "*.bmp" and the wildcard "*" into "*.*".
    QCOMPARE(FileSelection::filterText({{QStringLiteral("Images"), {"bmp", "png"}}, {QStringLiteral("All"), {"*"}}}),
             QStringLiteral("Images (*.bmp *.png);;All (*.*)"));
    QCOMPARE(FileSelection::filterText({}), QString());
}

// A dialog opens where the caller asked when that place exists, else in Pictures, else in
// the home folder: never in the working folder the program was started from.
void NativePluginsTest::dialogsStartInTheUsersFolders_data()
{
    QTest::addColumn<QString>("asked"); // "<root>" stands for the home folder
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing asked") << "" << true << "<root>/Pictures";
    QTest::newRow("nothing asked, no Pictures") << "" << false << "<root>";
    // The test makes Work/Holiday and runs from Work, so this name would exist if it were resolved
    // against the working folder. Pictures is expected all the same.
    QTest::newRow("a relative name") << "Holiday" << true << "<root>/Pictures";
    QTest::newRow("a missing folder") << "<root>/gone/deeper" << true << "<root>/Pictures";
    QTest::newRow("an existing folder") << "<root>/Scans" << true << "<root>/Scans";
    QTest::newRow("an existing file") << "<root>/Scans/page.png" << false << "<root>/Scans/page.png";
    // The file does not exist but its folder does, so the whole path is kept as a suggested name.
    // In "a missing folder" the parent is absent as well, and the start falls back to Pictures.
    QTest::newRow("a new name in an existing folder") << "<root>/Scans/new.xlsx" << true << "<root>/Scans/new.xlsx";
}

void NativePluginsTest::dialogsStartInTheUsersFolders()
{
    QFETCH(QString, asked);
    QFETCH(bool, withPictures);
    QFETCH(QString, expected);
    TestHome home;
    // Takes the text by value because replace() changes it in place. The asked and the expected
    // path both pass through here, so they carry the same separators on each platform.
    const auto place = [&](QString text) {
        return QDir::toNativeSeparators(text.replace(QStringLiteral("<root>"), home.root()));
    };
    home.writeFile(QStringLiteral("Scans/page.png"), "png");
    home.writeFile(QStringLiteral("Work/Holiday/x.jpg"), "jpg");
    if (withPictures)
        QVERIFY(QDir().mkpath(home.path(QStringLiteral("Pictures"))));
    // The working folder belongs to the whole process. It is put back before the comparison, since
    // a failing QCOMPARE returns at once and would leave later tests in a folder of this temporary
    // home.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path(QStringLiteral("Work"))));
    const QString start = FileSelection::startFolder(place(asked));
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(start, place(expected));
}

void NativePluginsTest::pdfRenderingRejectsABadFile()
{
    TestHome home;
    // The name ends in .pdf but the content is plain text, so the refusal has to come from reading
    // the file, not from its extension.
    const QString path = home.writeFile(QStringLiteral("not.pdf"), "plain text");
    QtPdfRendering pdf;
    QVERIFY_THROWS_EXCEPTION(FormatError, pdf.pageCount(path));
    // The same bad file must give ArgumentError here instead of FormatError, so the arguments are
    // judged before the content of the document.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, pdf.renderPage(path, 0, 0));
}

QTEST_MAIN(NativePluginsTest)
#include "tst_native_plugins.moc"
