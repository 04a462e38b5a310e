#pragma once

#include "platform/native_plugin.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// One tensor of floats with its shape.
struct InferenceTensor {
    std::vector<int64_t> shape;
    std::vector<float> values;
};

// One loaded model. run() blocks; call it off the UI thread.
class InferenceSession {
public:
    virtual ~InferenceSession() = default;
    virtual std::map<std::string, InferenceTensor>
    run(const std::map<std::string, InferenceTensor> &inputs) = 0;
};

// Inference sessions (ONNX Runtime): loads a model file into a session.
class InferenceSessions : public NativePlugin {
public:
    static constexpr const char *kPluginName = "InferenceSessionsPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual std::unique_ptr<InferenceSession> openSession(const QString &modelPath) = 0;
};
