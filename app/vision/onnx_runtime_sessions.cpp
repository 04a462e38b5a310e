/*
 * Runs ONNX models through ONNX Runtime behind the InferenceSession interface, with tensors held
 * in CPU memory. Opening a session checks the path, loads the model and records its input and
 * output names and which inputs take int64; run relies on those records to turn named float
 * tensors into runtime values and to name what comes back. The sessions share one environment,
 * created on first use. Failures while loading or executing a model become StateError, while a
 * tensor that does not fit its shape or integer type raises ArgumentError before the model runs.
 */
#include "vision/onnx_runtime_sessions.h"

#include "core/errors.h"

#include <QFileInfo>

#include <onnxruntime_cxx_api.h>

#include <cmath>
#include <list>
#include <mutex>
#include <set>

namespace {

Ort::Env &environment()
{
    // Threads that open their first sessions together wait here for one construction. If it
    // throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    static std::unique_ptr<Ort::Env> env;
    std::call_once(once, [] { env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_FATAL, "keldmark-veyra"); });
    return *env;
}

QString ortText(const Ort::Exception &error)
{
    return QString::fromUtf8(error.what());
}

class OnnxRuntimeSession : public InferenceSession {
public:
    OnnxRuntimeSession(const QString &modelPath, const InferenceSessionOptions &options)
    {
        Ort::SessionOptions sessionOptions;
        // Zero or less leaves both thread counts at the runtime's defaults.
        if (options.threads > 0) {
            sessionOptions.SetIntraOpNumThreads(options.threads);
            sessionOptions.SetInterOpNumThreads(1);
        }
        sessionOptions.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        const QByteArray path = QFile::encodeName(modelPath);
        m_session = std::make_unique<Ort::Session>(environment(), path.constData(), sessionOptions);
        Ort::AllocatorWithDefaultOptions allocator;
        for (size_t i = 0; i < m_session->GetInputCount(); ++i) {
            // The runtime's name buffer is freed at the end of this statement, so the string has
            // to copy it here.
            m_inputNames.emplace_back(m_session->GetInputNameAllocated(i, allocator).get());
            const Ort::TypeInfo type = m_session->GetInputTypeInfo(i);
            // Sequences and maps have no tensor element type to ask for, hence the kind is tested
            // first.
            if (type.GetONNXType() == ONNX_TYPE_TENSOR
                && type.GetTensorTypeAndShapeInfo().GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64)
                m_int64Inputs.insert(m_inputNames.back());
        }
        // Kept in the model's output order: run pairs output i with name i.
        for (size_t i = 0; i < m_session->GetOutputCount(); ++i)
            m_outputNames.emplace_back(m_session->GetOutputNameAllocated(i, allocator).get());
    }

    std::vector<std::string> inputNames() const override { return m_inputNames; }
    std::vector<std::string> outputNames() const override { return m_outputNames; }

    // Inputs are matched by name, so the map's order need not be the model's. Every output is
    // requested, but the result holds float tensors only.
    std::map<std::string, InferenceTensor> run(const std::map<std::string, InferenceTensor> &inputs) override
    {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<const char *> names;
        std::vector<Ort::Value> values;                 // released when run() returns, also on failure
        std::list<std::vector<int64_t>> integerBuffers; // int64 inputs' values, alive until the run ends
        for (const auto &[name, tensor] : inputs) {
            // The shape's product: {1, 3, 4} needs 12 values, an empty shape (a scalar) 1, and a
            // shape with a zero none.
            int64_t count = 1;
            for (int64_t d : tensor.shape) {
                // Tested one by one, since two negatives would cancel out: {-2, -3} gives 6 and
                // would pass the count check below.
                if (d < 0)
                    throw ArgumentError(
                        QStringLiteral("inputs: the tensor %1 has a negative size").arg(QString::fromStdString(name)));
                count *= d;
            }
            if (count != int64_t(tensor.values.size()))
                throw ArgumentError(QStringLiteral("inputs: the tensor %1 holds %2 values for its shape of %3")
                                        .arg(QString::fromStdString(name))
                                        .arg(tensor.values.size())
                                        .arg(count));
            // Borrowed from the map's key, and kept at the same index as its entry in values.
            names.push_back(name.c_str());
            if (m_int64Inputs.contains(name)) {
                // Token ids and the like: the model declares integers, the values carry them
                // as whole floats (exact up to 2^24).
                std::vector<int64_t> &integers = integerBuffers.emplace_back();
                integers.reserve(tensor.values.size());
                for (float v : tensor.values) {
                    // 3.0 passes; 2.5, NaN and 16777218 do not. Past 2^24 a float skips integers,
                    // so 16777217 would already have arrived as 16777216.
                    if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > 16777216.0f)
                        throw ArgumentError(QStringLiteral("inputs: the tensor %1 is an integer input, but holds %2")
                                                .arg(QString::fromStdString(name))
                                                .arg(double(v)));
                    integers.push_back(int64_t(v));
                }
                // The tensor points into integers without copying, so the buffer must be full by
                // now and not change until the run ends.
                values.push_back(Ort::Value::CreateTensor<int64_t>(memory, integers.data(), integers.size(),
                                                                   tensor.shape.data(), tensor.shape.size()));
            } else {
                // Also wraps the caller's floats without a copy; the cast is there because
                // CreateTensor takes a non-const pointer.
                values.push_back(Ort::Value::CreateTensor<float>(memory, const_cast<float *>(tensor.values.data()),
                                                                 tensor.values.size(), tensor.shape.data(),
                                                                 tensor.shape.size()));
            }
        }
        std::vector<const char *> outputNames;
        for (const std::string &name : m_outputNames)
            outputNames.push_back(name.c_str());
        try {
            std::vector<Ort::Value> outputs = m_session->Run(Ort::RunOptions{nullptr}, names.data(), values.data(),
                                                             values.size(), outputNames.data(), outputNames.size());
            std::map<std::string, InferenceTensor> result;
            for (size_t i = 0; i < outputs.size(); ++i) {
                // An output skipped here or below is simply absent from the result, without an
                // error.
                if (!outputs[i].IsTensor())
                    continue;
                const auto info = outputs[i].GetTensorTypeAndShapeInfo();
                if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                    continue;
                InferenceTensor tensor;
                tensor.shape = info.GetShape();
                const float *data = outputs[i].GetTensorData<float>();
                // Copied out, as the runtime's buffer goes away with outputs on return.
                tensor.values.assign(data, data + info.GetElementCount());
                result.emplace(m_outputNames[i], std::move(tensor));
            }
            return result;
        } catch (const Ort::Exception &error) {
            throw StateError(QStringLiteral("The model could not be run: %1").arg(ortText(error)));
        }
    }

private:
    std::unique_ptr<Ort::Session> m_session;
    std::vector<std::string> m_inputNames;
    std::vector<std::string> m_outputNames;
    std::set<std::string> m_int64Inputs;
};

} // namespace

std::unique_ptr<InferenceSession> OnnxRuntimeSessions::openSession(const QString &modelPath,
                                                                   const InferenceSessionOptions &options)
{
    // Also refuses a directory.
    if (!QFileInfo(modelPath).isFile())
        throw StateError(QStringLiteral("The model file %1 does not exist.").arg(modelPath));
    try {
        return std::make_unique<OnnxRuntimeSession>(modelPath, options);
    } catch (const Ort::Exception &error) {
        throw StateError(QStringLiteral("The model file %1 could not be loaded: %2").arg(modelPath, ortText(error)));
    }
}

QString OnnxRuntimeSessions::runtimeVersion()
{
    return QString::fromStdString(Ort::GetVersionString());
}
