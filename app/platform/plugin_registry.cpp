#include "platform/plugin_registry.h"

#include "platform/face_detection_support.h"
#include "platform/file_selection.h"
#include "platform/heic_decoding.h"
#include "platform/inference_sessions.h"
#include "platform/pdf_rendering.h"
#include "platform/secure_storage.h"
#include "platform/unavailable_plugins.h"
#include "platform/url_launching.h"
#include "platform/video_thumbnails.h"

void PluginRegistrar::registerPlugin(std::shared_ptr<NativePlugin> plugin)
{
    if (!plugin)
        throw ArgumentError(QStringLiteral("plugin: a plugin is required"));
    // Keeps each plugin filed under the name the typed lookups search for.
    if (plugin->pluginName() != m_pluginName)
        throw ArgumentError(
            QStringLiteral("plugin: %1 cannot register under %2").arg(plugin->pluginName(), m_pluginName));
    NativePluginRegistry::instance().add(std::move(plugin));
}

NativePluginRegistry &NativePluginRegistry::instance()
{
    static NativePluginRegistry registry;
    return registry;
}

PluginRegistrar *NativePluginRegistry::registrarFor(const QString &pluginName)
{
    std::lock_guard lock(m_mutex);
    // The map holds pointers, so a registrar's address stays valid while other names are added.
    auto &slot = m_registrars[pluginName];
    if (!slot)
        slot = std::make_unique<PluginRegistrar>(pluginName);
    return slot.get();
}

// The plugin must not be null, and its pluginName() must not call the registry, because it runs
// under the non-recursive lock.
void NativePluginRegistry::add(std::shared_ptr<NativePlugin> plugin)
{
    std::lock_guard lock(m_mutex);
    const QString name = plugin->pluginName();
    // Registering a name again replaces the plugin but keeps its first place in the order, without
    // a duplicate entry.
    if (!m_plugins.count(name))
        m_order.append(name);
    m_plugins[name] = std::move(plugin);
}

std::shared_ptr<NativePlugin> NativePluginRegistry::find(const QString &pluginName) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_plugins.find(pluginName);
    return it == m_plugins.end() ? nullptr : it->second;
}

QStringList NativePluginRegistry::registeredNames() const
{
    std::lock_guard lock(m_mutex);
    return m_order;
}

void NativePluginRegistry::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_plugins.clear();
    m_order.clear();
    // Registrars stay: a host may still hold their pointers.
}

namespace nativePlugins {

namespace {

template <typename Kind, typename StandIn>
std::shared_ptr<Kind> lookup()
{
    auto plugin = NativePluginRegistry::instance().find(QString::fromLatin1(Kind::kPluginName));
    if (auto typed = std::dynamic_pointer_cast<Kind>(plugin))
        return typed;
    static const std::shared_ptr<Kind> standIn = std::make_shared<StandIn>();
    return standIn;
}

} // namespace

std::shared_ptr<FaceDetectionSupport> faceDetectionSupport()
{
    return lookup<FaceDetectionSupport, UnavailableFaceDetectionSupport>();
}
std::shared_ptr<FileSelection> fileSelection()
{
    return lookup<FileSelection, UnavailableFileSelection>();
}
std::shared_ptr<InferenceSessions> inferenceSessions()
{
    return lookup<InferenceSessions, UnavailableInferenceSessions>();
}
std::shared_ptr<SecureStorage> secureStorage()
{
    return lookup<SecureStorage, UnavailableSecureStorage>();
}
std::shared_ptr<VideoThumbnails> videoThumbnails()
{
    return lookup<VideoThumbnails, UnavailableVideoThumbnails>();
}
std::shared_ptr<HeicDecoding> heicDecoding()
{
    return lookup<HeicDecoding, UnavailableHeicDecoding>();
}
std::shared_ptr<PdfRendering> pdfRendering()
{
    return lookup<PdfRendering, UnavailablePdfRendering>();
}
std::shared_ptr<UrlLaunching> urlLaunching()
{
    return lookup<UrlLaunching, UnavailableUrlLaunching>();
}

} // namespace nativePlugins
