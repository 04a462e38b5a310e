#pragma once

#include "platform/native_plugin.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

class FaceDetectionSupport;
class FileSelection;
class HeicDecoding;
class InferenceSessions;
class PdfRendering;
class SecureStorage;
class UrlLaunching;
class VideoThumbnails;

// The registrar of one plugin name: the host hands it to the plugin's registration
// function, which registers the plugin's implementation with it.
class PluginRegistrar {
public:
    explicit PluginRegistrar(QString pluginName) : m_pluginName(std::move(pluginName)) {}
    const QString &pluginName() const { return m_pluginName; }
    // Throws ArgumentError when the plugin's own name is not this registrar's.
    void registerPlugin(std::shared_ptr<NativePlugin> plugin);

private:
    QString m_pluginName;
};

// The native plugins by name, as the host registered them (in its order), with typed
// access for the application code. A kind that nobody registered answers with a stand-in
// whose operations throw PluginNotAvailableError. Thread-safe.
class NativePluginRegistry {
public:
    static NativePluginRegistry &instance();

    // The registrar of a name; the same object for the life of the registry.
    PluginRegistrar *registrarFor(const QString &pluginName);

    void add(std::shared_ptr<NativePlugin> plugin);
    std::shared_ptr<NativePlugin> find(const QString &pluginName) const;
    // Names in the order their plugins were registered.
    QStringList registeredNames() const;

    // Tests: drop every plugin and registrar.
    void resetForTesting();

private:
    mutable std::mutex m_mutex;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::map<QString, std::shared_ptr<NativePlugin>> m_plugins;
    QStringList m_order;
};

// Typed access to the registered plugins.
namespace nativePlugins {

std::shared_ptr<FaceDetectionSupport> faceDetectionSupport();
std::shared_ptr<FileSelection> fileSelection();
std::shared_ptr<InferenceSessions> inferenceSessions();
std::shared_ptr<SecureStorage> secureStorage();
std::shared_ptr<VideoThumbnails> videoThumbnails();
std::shared_ptr<HeicDecoding> heicDecoding();
std::shared_ptr<PdfRendering> pdfRendering();
std::shared_ptr<UrlLaunching> urlLaunching();

} // namespace nativePlugins
