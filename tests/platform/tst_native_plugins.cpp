// The native plugins: registration by name in the host's order, typed access, and the clear
// error of a kind this build does not provide.

#include "platform/plugin_catalog.h"
#include "platform/plugin_registry.h"
#include "platform/qt/plugin_registration.h"
#include "platform/qt/qt_plugins.h"
#include "platform/unavailable_plugins.h"
#include "support/test_home.h"

#include <QLibrary>
#include <QTest>

class NativePluginsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { NativePluginRegistry::instance().resetForTesting(); }
    void registeredInTheHostsOrder();
    void unregisteredKindsReportNotAvailable();
    void registrarChecksThePluginName();
    void fileFilterText();
    void pdfRenderingRejectsABadFile();
};

void NativePluginsTest::registeredInTheHostsOrder()
{
    // What the host does, through the exported functions of the application library.
    using Register = void (*)(PluginRegistrar *);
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
    QCOMPARE(NativePluginRegistry::instance().registeredNames(), names);
    QVERIFY(nativePlugins::fileSelection()->isAvailable());
    QVERIFY(nativePlugins::urlLaunching()->isAvailable());
    QVERIFY(nativePlugins::pdfRendering()->isAvailable());
    QVERIFY(nativePlugins::videoThumbnails()->isAvailable());
    QVERIFY(nativePlugins::inferenceSessions()->isAvailable());
    QVERIFY(dynamic_cast<QtFileSelection *>(nativePlugins::fileSelection().get()));
    QCOMPARE(quenmoor_plugin_registrar("FileSelectionPlugin"), quenmoor_plugin_registrar("FileSelectionPlugin"));
    QVERIFY(!quenmoor_plugin_registrar(""));
}

void NativePluginsTest::unregisteredKindsReportNotAvailable()
{
    QVERIFY(NativePluginRegistry::instance().registeredNames().isEmpty());
    QVERIFY(!nativePlugins::fileSelection()->isAvailable());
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
    QVERIFY_THROWS_EXCEPTION(ArgumentError, registrar->registerPlugin(std::make_shared<QtFileSelection>()));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, registrar->registerPlugin(nullptr));
    QVERIFY(NativePluginRegistry::instance().registeredNames().isEmpty());
    // A fake put in place of a kind, as tests of screens do.
    registrar->registerPlugin(std::make_shared<UnavailableUrlLaunching>());
    QCOMPARE(NativePluginRegistry::instance().registeredNames(), QStringList{QStringLiteral("UrlLaunchingPlugin")});
}

void NativePluginsTest::fileFilterText()
{
    QCOMPARE(FileSelection::filterText({{QStringLiteral("Images"), {"bmp", "png"}}, {QStringLiteral("All"), {"*"}}}),
             QStringLiteral("Images (*.bmp *.png);;All (*.*)"));
    QCOMPARE(FileSelection::filterText({}), QString());
}

void NativePluginsTest::pdfRenderingRejectsABadFile()
{
    TestHome home;
    const QString path = home.writeFile(QStringLiteral("not.pdf"), "plain text");
    QtPdfRendering pdf;
    QVERIFY_THROWS_EXCEPTION(FormatError, pdf.pageCount(path));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, pdf.renderPage(path, 0, 0));
}

QTEST_MAIN(NativePluginsTest)
#include "tst_native_plugins.moc"
