#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vision {

// A small interpreter for TensorFlow Lite model files: float32 tensors in NHWC layout,
// the operators our face models use (ADD, SUB, MUL, ABS, CONV_2D, DEPTHWISE_CONV_2D,
// MAX_POOL_2D, AVERAGE_POOL_2D, PAD, RESHAPE, CONCATENATION, RESIZE_BILINEAR, PRELU,
// RELU, HARD_SWISH, LOGISTIC, DEQUANTIZE from float16). Loading checks the file's
// structure and every operator; a model with anything else fails to load with a StateError
// that names what is missing. Shapes are fixed at load time.
//
// The values that operators compute on the way (every tensor but the constants and the
// model's inputs and outputs) lie in one buffer per model, planned at load from the
// operators' order: tensors whose lifetimes (from the operator that writes one to the last
// that reads it) do not meet share memory.
//
// One instance runs one inference at a time; use one interpreter per thread.
enum class BufferPlan {
    Shared,   // the planned buffer (what the program uses)
    Separate, // every tensor in a buffer of its own (to compare with)
};

class TfliteInterpreter {
public:
    // Throws StateError when the file cannot be read or is not a model we can run.
    static std::unique_ptr<TfliteInterpreter> fromFile(const QString &path, BufferPlan plan = BufferPlan::Shared);
    static std::unique_ptr<TfliteInterpreter> fromBytes(QByteArray model, BufferPlan plan = BufferPlan::Shared);

    ~TfliteInterpreter();
    TfliteInterpreter(const TfliteInterpreter &) = delete;
    TfliteInterpreter &operator=(const TfliteInterpreter &) = delete;

    int inputCount() const;
    int outputCount() const;
    std::vector<int> inputShape(int index) const;
    std::vector<int> outputShape(int index) const;

    // The input's buffer, filled by the caller before invoke() (NHWC, row-major).
    float *input(int index);
    size_t inputSize(int index) const;
    void setInput(int index, const std::vector<float> &values); // sizes must match

    void invoke();

    const float *output(int index) const;
    size_t outputSize(int index) const;
    std::vector<float> outputValues(int index) const;

    // The size of the shared buffer, and the bytes of the tensors it holds (what they
    // would take, each in a buffer of its own).
    size_t sharedBufferBytes() const;
    size_t sharedTensorBytes() const;

    struct Impl;

private:
    explicit TfliteInterpreter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace vision
