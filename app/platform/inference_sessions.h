#pragma once

#include "platform/native_plugin.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One tensor of floats with its shape. An input the model declares as int64 (token ids)
// takes whole numbers here; the session converts them and refuses any other value.
struct InferenceTensor {
    std::vector<int64_t> shape;
    std::vector<float> values;
};

// One loaded model: its input and output names in the model's order, and run(), which
// takes float tensors by input name and answers every output by name. run() blocks; call
// it off the UI thread. One session may be run from one thread at a time.
class InferenceSession {
public:
    virtual ~InferenceSession() = default;
    virtual std::vector<std::string> inputNames() const = 0;
    virtual std::vector<std::string> outputNames() const = 0;
    // Throws StateError with the runtime's message when the inputs do not fit the model.
    virtual std::map<std::string, InferenceTensor> run(const std::map<std::string, InferenceTensor> &inputs) = 0;
};

// How a session runs: the number of threads one operator may use (0: the runtime's choice).
struct InferenceSessionOptions {
    int threads = 0;
};

// Inference sessions (ONNX Runtime): loads a model file into a session. Releasing the
// session (destroying it) frees the model.
class InferenceSessions : public NativePlugin {
public:
    static constexpr const char *kPluginName = "InferenceSessionsPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    // Throws StateError naming the file when it is missing or is not a model the runtime
    // can load.
    virtual std::unique_ptr<InferenceSession> openSession(const QString &modelPath,
                                                          const InferenceSessionOptions &options) = 0;
    std::unique_ptr<InferenceSession> openSession(const QString &modelPath)
    {
        return openSession(modelPath, InferenceSessionOptions{});
    }
};
