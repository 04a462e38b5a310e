// The registration functions of the two plugin kinds this folder implements, exported by
// the application library beside the others (platform/qt/plugin_registration.h).

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/plugin_registry.h"
#include "vision/onnx_runtime_sessions.h"
#include "vision/tflite_face_detector.h"

namespace {

void registerPlugin(PluginRegistrar *registrar, std::shared_ptr<NativePlugin> plugin)
{
    if (!registrar)
        return;
    try {
        registrar->registerPlugin(std::move(plugin));
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("PLUGINS"), errorText(error));
    }
}

} // namespace

extern "C" {

Q_DECL_EXPORT void quenmoor_register_face_detection_support(PluginRegistrar *registrar);
Q_DECL_EXPORT void quenmoor_register_inference_sessions(PluginRegistrar *registrar);

void quenmoor_register_face_detection_support(PluginRegistrar *registrar)
{
    registerPlugin(registrar, std::make_shared<vision::TfliteFaceDetectionSupport>());
}

void quenmoor_register_inference_sessions(PluginRegistrar *registrar)
{
    registerPlugin(registrar, std::make_shared<OnnxRuntimeSessions>());
}

} // extern "C"
