#pragma once

#include "platform/inference_sessions.h"

// Inference sessions on ONNX Runtime (its C++ API, CPU execution). One runtime
// environment serves every session of the process; each session keeps its model's input
// and output names. Float32 tensors only.
class OnnxRuntimeSessions : public InferenceSessions {
public:
    using InferenceSessions::openSession;
    std::unique_ptr<InferenceSession> openSession(const QString &modelPath,
                                                  const InferenceSessionOptions &options) override;
    // The runtime's version, e.g. "1.29.0".
    static QString runtimeVersion();
};
