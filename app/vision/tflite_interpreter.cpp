/*
 * Loads a TensorFlow Lite model from bytes and runs it on float32 tensors. Loading does all the
 * checking: it verifies the file, copies constants into tensor slots, folds separate RELU and
 * RELU6 operators into the operators before them, then turns each remaining operator into a
 * closure, or into a constant where its result is known at load. Only then are the computed
 * tensors placed in memory, so the closures look up their data pointers when they run. A caller
 * fills the inputs, calls invoke, which runs the closures in file order, and reads the outputs.
 * Unsupported or inconsistent models end in a StateError.
 */
#include "vision/tflite_interpreter.h"

#include "core/errors.h"
#include "vision/tflite_kernels.h"
#include "vision/tflite_model_generated.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace vision {

namespace fb = kv::tflite;

namespace {

// Builtin operator codes of the TensorFlow Lite format that we run or name in errors.
enum OperatorCode : int {
    // The numbers are the codes stored in model files, so they are fixed by the format and must
    // not be renumbered. An entry without a case in prepareOperator serves only to give a refused
    // operator a readable name.
    kAdd = 0,
    kAveragePool2D = 1,
    kConcatenation = 2,
    kConv2D = 3,
    kDepthwiseConv2D = 4,
    kDequantize = 6,
    kFullyConnected = 9,
    kLogistic = 14,
    kMaxPool2D = 17,
    kMul = 18,
    kRelu = 19,
    kRelu6 = 21,
    kReshape = 22,
    kResizeBilinear = 23,
    kSoftmax = 25,
    kTanh = 28,
    kCustom = 32,
    kPad = 34,
    kTranspose = 39,
    kMean = 40,
    kSub = 41,
    kDiv = 42,
    kSqueeze = 43,
    kStridedSlice = 45,
    kPrelu = 54,
    kMaximum = 55,
    kTransposeConv = 67,
    kAbs = 101,
    kHardSwish = 117,
};

// Finds the name by a linear search, which is enough because it runs while a model is loaded and
// not during invoke. A code outside the table still gives a usable text: 200 becomes "builtin
// operator 200".
QString operatorName(int code)
{
    static const std::vector<std::pair<int, const char *>> names{
        {kAdd, "ADD"},
        {kAveragePool2D, "AVERAGE_POOL_2D"},
        {kConcatenation, "CONCATENATION"},
        {kConv2D, "CONV_2D"},
        {kDepthwiseConv2D, "DEPTHWISE_CONV_2D"},
        {kDequantize, "DEQUANTIZE"},
        {kFullyConnected, "FULLY_CONNECTED"},
        {kLogistic, "LOGISTIC"},
        {kMaxPool2D, "MAX_POOL_2D"},
        {kMul, "MUL"},
        {kRelu, "RELU"},
        {kRelu6, "RELU6"},
        {kReshape, "RESHAPE"},
        {kResizeBilinear, "RESIZE_BILINEAR"},
        {kSoftmax, "SOFTMAX"},
        {kTanh, "TANH"},
        {kCustom, "CUSTOM"},
        {kPad, "PAD"},
        {kTranspose, "TRANSPOSE"},
        {kMean, "MEAN"},
        {kSub, "SUB"},
        {kDiv, "DIV"},
        {kSqueeze, "SQUEEZE"},
        {kStridedSlice, "STRIDED_SLICE"},
        {kPrelu, "PRELU"},
        {kMaximum, "MAXIMUM"},
        {kTransposeConv, "TRANSPOSE_CONV"},
        {kAbs, "ABS"},
        {kHardSwish, "HARD_SWISH"},
    };
    for (const auto &[c, name] : names)
        if (c == code)
            return QString::fromLatin1(name);
    return QStringLiteral("builtin operator %1").arg(code);
}

// Every refusal of a model goes through here, so fromFile can catch the one error type and add the
// path. The noreturn mark lets callers such as activationOf end in a refusal without a return
// value.
[[noreturn]] void fail(const QString &message)
{
    throw StateError(message);
}

// Maps the file's fused activation to the one the kernels take. An activation without a
// counterpart is refused at load, because ignoring it would let the model run and give wrong
// numbers.
Activation activationOf(fb::ActivationFunctionType type)
{
    switch (type) {
    case fb::ActivationFunctionType_NONE:
        return Activation::None;
    case fb::ActivationFunctionType_RELU:
        return Activation::Relu;
    case fb::ActivationFunctionType_RELU_N1_TO_1:
        return Activation::ReluN1To1;
    case fb::ActivationFunctionType_RELU6:
        return Activation::Relu6;
    default:
        fail(QStringLiteral("The model uses a fused activation this interpreter does not run."));
    }
}

// IEEE half to float.
float halfToFloat(uint16_t h)
{
    // The sign moves from bit 15 to bit 31. The other two fields are widened separately: the
    // exponent changes its bias from 15 to 127, and the mantissa grows from 10 to 23 bits, hence
    // the shifts by 13.
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else { // subnormal: normalise
            // A subnormal half is a normal float, so its leading one must be moved to the implicit
            // position, lowering the exponent by one per shift. For 0x0001 the exponent starts at
            // 113 and ten shifts bring it to 103, which is 2^(103-127) = 2^-24, the smallest half.
            exponent = 127 - 15 + 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            // The leading one is implicit in a normal float, so it is cleared before the mantissa
            // is stored.
            mantissa &= 0x3ff;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 31) {
        // Exponent 31 marks infinity or NaN. It becomes the float's all-ones exponent, and the
        // mantissa is kept so that a NaN stays a NaN.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        // For 0x3C00 the exponent field is 15, which becomes 127 with a zero mantissa: exactly
        // 1.0.
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, which a pointer
    // cast would do.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// No tensor of a model this program runs comes near this: a shape past it is refused
// before anything is allocated for it.
constexpr int64_t kMaximumTensorElements = int64_t(1) << 26;

// The number of values of a shape, refused past the ceiling (so it never overflows).
int64_t elementCount(const std::vector<int> &shape)
{
    // Starting at 1 makes an empty shape count as a scalar with one value. A zero dimension gives
    // zero values.
    int64_t n = 1;
    for (int d : shape) {
        if (d < 0)
            fail(QStringLiteral("The model has a tensor with a negative size."));
        // Dividing the ceiling instead of multiplying first keeps the product in range.
        // [8192,8192] is exactly 2^26 and passes, while for [8192,8193] the quotient is 8191, less
        // than 8192, and the shape is refused. The test for zero guards the division.
        if (d != 0 && n > kMaximumTensorElements / d)
            fail(QStringLiteral("The model has a tensor larger than this interpreter runs."));
        n *= d;
    }
    if (n > kMaximumTensorElements)
        fail(QStringLiteral("The model has a tensor larger than this interpreter runs."));
    return n;
}

// A size worked out in 64 bits, refused unless it fits an int.
int checkedSize(int64_t value, const QString &what)
{
    // The conversion below would otherwise silently change a value outside the int range, and the
    // kernels would get a size that has nothing to do with the model.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(QStringLiteral("The model's %1 operator has sizes too large to run.").arg(what));
    return int(value);
}

QString shapeText(const std::vector<int> &shape)
{
    QStringList parts;
    for (int d : shape)
        parts.append(QString::number(d));
    return QStringLiteral("[%1]").arg(parts.join(QLatin1Char(',')));
}

} // namespace

// One tensor of the graph. Activations hold floats; constants hold floats, or int32 for
// shape-like inputs (reshape targets, paddings, sizes).
struct TensorSlot {
    // Taken from the file at first, then replaced by the computed shape when outputOf prepares the
    // operator that writes the tensor. Later operators therefore size themselves by the computed
    // shape.
    std::vector<int> shape;
    std::vector<float> values; // constants, the model's inputs and outputs
    float *shared = nullptr;   // else: where the values lie in the model's shared buffer
    size_t count = 0;          // the number of values of a tensor an operator computes
    std::vector<int32_t> ints;
    bool isConstant = false;
    // Set for every int32 tensor, with or without data, so that floatInput refuses it. Only a
    // constant one can be used, through intInput.
    bool isInt = false;
    bool isHalf = false;          // a float16 constant, read through DEQUANTIZE
    std::vector<uint16_t> halves; // its raw values
    QString name;

    // A tensor lies either in its own vector or in the shared buffer, and shared decides which.
    // The pointer is set only at the end of load, so a closure must call this when it runs and not
    // keep the result from preparation.
    float *data() { return shared ? shared : values.data(); }
    size_t size() const { return shared ? count : values.size(); }
};

// Holds a loaded model: its tensors, the closures that compute them and the bookkeeping used only
// during load. The closures hold references to elements of tensors, so that vector gets its size
// once and must not be resized or reordered afterwards.
struct TfliteInterpreter::Impl {
    QByteArray model;
    std::vector<TensorSlot> tensors;
    std::vector<int> inputs;
    std::vector<int> outputs;
    // One closure per operator that has work left at run time, in file order. Folded activations,
    // DEQUANTIZE and a RESHAPE of a constant add none.
    std::vector<std::function<void()>> steps;

    // The values of the tensors operators compute on the way (neither the model's inputs
    // nor its outputs) lie in one buffer: two tensors share memory when no operator
    // position lies in both their lifetimes (from the operator that writes one to the last
    // that reads it).
    BufferPlan plan = BufferPlan::Shared;
    std::vector<int> firstUse, lastUse; // by tensor: operator positions, -1 when unused
    // By tensor: how many operators read its values when they run, and whether one took a
    // copy of them at load instead (packed weights, a bias). A constant that every reader
    // copied is not kept after load.
    std::vector<int> readsAtRun;
    std::vector<bool> copiedAtLoad;
    void keptOwnCopy(int index)
    {
        // Takes back the read that floatInput counted for the same input, so it must be called
        // once after that call and only when the closure no longer reads the tensor. Otherwise
        // load would free values that are still needed.
        --readsAtRun[size_t(index)];
        copiedAtLoad[size_t(index)] = true;
    }
    std::vector<float> sharedBuffer;
    size_t plannedBytes = 0; // the bytes of the tensors placed in it
    void planBuffers(const fb::SubGraph *graph);
    void used(int index)
    {
        // Relies on current being the operator under preparation. As operators are prepared in
        // ascending order, the first call fixes the start of the lifetime and later calls extend
        // its end.
        if (firstUse[size_t(index)] < 0)
            firstUse[size_t(index)] = current;
        lastUse[size_t(index)] = std::max(lastUse[size_t(index)], current);
    }

    // An activation operator (RELU, RELU6) folded into the operator that computes its only
    // input: that operator writes straight into the activation's output and applies the
    // activation as it stores, one pass over the values fewer.
    struct Fold {
        int output = -1; // the activation's output tensor, -1 when nothing is folded
        Activation activation = Activation::None;
    };
    std::vector<Fold> folds;  // by operator position
    std::vector<bool> folded; // the activation operators folded away
    int current = 0;          // the position of the operator being prepared

    void load();
    void foldActivations(const fb::SubGraph *graph, const std::vector<int> &codes);
    void prepareOperator(const fb::Operator *op, int code, int position);
    // The operator's own fused activation, or the one folded into it.
    Activation activationFor(fb::ActivationFunctionType type) const
    {
        // When an activation was folded in, the operator's own is known to be NONE, since
        // foldActivations accepts no other case. Replacing it therefore loses nothing.
        const Fold &fold = folds[size_t(current)];
        return fold.output >= 0 ? fold.activation : activationOf(type);
    }

    TensorSlot &tensor(int index)
    {
        if (index < 0 || index >= int(tensors.size()))
            fail(QStringLiteral("The model refers to a tensor that does not exist."));
        return tensors[size_t(index)];
    }
    // Besides checking the input, this records the read: it extends the tensor's lifetime to the
    // current operator and counts one read at run time. An input fetched without it could have its
    // memory given to another tensor too early.
    TensorSlot &floatInput(const fb::Operator *op, int i, const QString &what)
    {
        if (!op->inputs() || int(op->inputs()->size()) <= i)
            fail(QStringLiteral("The model's %1 operator lacks an input.").arg(what));
        TensorSlot &slot = tensor(op->inputs()->Get(i));
        if (slot.isInt || slot.isHalf)
            fail(QStringLiteral("The model's %1 operator takes a tensor that is not float32.").arg(what));
        used(op->inputs()->Get(i));
        ++readsAtRun[size_t(op->inputs()->Get(i))];
        return slot;
    }
    // Shape-like inputs must be known at load, because output sizes are fixed and memory is placed
    // before the first run. No lifetime is recorded, as the values are used during preparation
    // only.
    const std::vector<int32_t> &intInput(const fb::Operator *op, int i, const QString &what)
    {
        if (!op->inputs() || int(op->inputs()->size()) <= i)
            fail(QStringLiteral("The model's %1 operator lacks an input.").arg(what));
        TensorSlot &slot = tensor(op->inputs()->Get(i));
        if (!slot.isInt || !slot.isConstant)
            fail(QStringLiteral("The model's %1 operator needs a constant int32 input.").arg(what));
        return slot.ints;
    }
    // A convolution's input must be NHWC and its weights a constant of rank 4.
    TensorSlot &weightsOf(const fb::Operator *op, const TensorSlot &in, const QString &what);
    // The optional bias (input 2): outC constants, zeros when absent.
    std::vector<float> biasOf(const fb::Operator *op, int outC, const QString &what)
    {
        // A missing third input and a negative index both mean that there is no bias. The inputs
        // list itself is not tested here, so the callers fetch input and weights first, which
        // refuses an operator without them.
        if (op->inputs()->size() <= 2 || op->inputs()->Get(2) < 0)
            return std::vector<float>(size_t(outC), 0.0f);
        TensorSlot &b = floatInput(op, 2, what);
        if (!b.isConstant || b.values.size() != size_t(outC))
            fail(QStringLiteral("The model's %1 bias does not fit its weights.").arg(what));
        // The returned vector is a copy that the caller keeps in its parameters, so the constant
        // itself is not read at run time.
        keptOwnCopy(op->inputs()->Get(2));
        return b.values;
    }
    TensorSlot &outputOf(const fb::Operator *op, const std::vector<int> &shape, const QString &what)
    {
        if (!op->outputs() || op->outputs()->size() < 1)
            fail(QStringLiteral("The model's %1 operator has no output.").arg(what));
        // With a folded activation, the result goes straight to the activation's output tensor.
        // The operator's declared output is then neither used nor given memory.
        const int folding = folds[size_t(current)].output;
        const int index = folding >= 0 ? folding : op->outputs()->Get(0);
        TensorSlot &slot = tensor(index);
        // A constant may be shared with other operators and was filled at load. This also means
        // that an operator evaluated at load must call outputOf before it marks its result as
        // constant.
        if (slot.isConstant)
            fail(QStringLiteral("The model's %1 operator writes into a constant.").arg(what));
        // Only the number of values must agree, so a declared [1,512,1] accepts a computed
        // [1,16,32]. An empty declared shape is taken as undeclared and not compared.
        if (!slot.shape.empty() && elementCount(slot.shape) != elementCount(shape))
            fail(QStringLiteral("The model's %1 operator declares the output shape %2, but computes %3.")
                     .arg(what, shapeText(slot.shape), shapeText(shape)));
        slot.shape = shape;
        slot.count = size_t(elementCount(shape));
        used(index);
        return slot; // its values are placed once every operator is prepared
    }
};

// Runs in a fixed order: verify the bytes, copy the tensors, check that operators are in a
// runnable order, fold activations, prepare operators, free constants no longer read, and place
// the rest in memory. Each stage relies on the checks of those before it.
void TfliteInterpreter::Impl::load()
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(model.constData());
    // The format's identifier lies in bytes 4 to 7, so anything shorter than 8 bytes is refused
    // before it is looked at.
    if (model.size() < 8 || !fb::ModelBufferHasIdentifier(bytes))
        fail(QStringLiteral("The file is not a TensorFlow Lite model."));
    // FlatBuffers accessors follow offsets in the bytes without checking them. The verifier must
    // pass before any field is read, or a damaged file could lead to reads outside the buffer.
    flatbuffers::Verifier verifier(bytes, size_t(model.size()));
    if (!fb::VerifyModelBuffer(verifier))
        fail(QStringLiteral("The TensorFlow Lite model is damaged."));
    const fb::Model *m = fb::GetModel(bytes);
    if (!m->subgraphs() || m->subgraphs()->size() != 1)
        fail(QStringLiteral("The TensorFlow Lite model must have exactly one subgraph."));
    const fb::SubGraph *graph = m->subgraphs()->Get(0);
    if (!graph->tensors() || !graph->operators() || !graph->inputs() || !graph->outputs())
        fail(QStringLiteral("The TensorFlow Lite model's graph is incomplete."));

    // The format has two fields for the operator code: an older one of a single byte and a wider
    // one for larger codes. A file that sets only one leaves the other at a lower value, so the
    // larger of the two is the real code.
    std::vector<int> codes;
    if (m->operator_codes())
        for (const fb::OperatorCode *oc : *m->operator_codes())
            codes.push_back(std::max<int>(oc->deprecated_builtin_code(), oc->builtin_code()));

    const auto *buffers = m->buffers();
    tensors.resize(graph->tensors()->size());
    for (flatbuffers::uoffset_t t = 0; t < graph->tensors()->size(); ++t) {
        const fb::Tensor *source = graph->tensors()->Get(t);
        TensorSlot &slot = tensors[t];
        if (source->name())
            slot.name = QString::fromUtf8(source->name()->c_str());
        if (source->shape())
            for (int d : *source->shape()) {
                if (d < 0)
                    fail(QStringLiteral("The tensor %1 has a dynamic shape.").arg(slot.name));
                slot.shape.push_back(d);
            }
        const fb::Buffer *buffer = (buffers && source->buffer() < buffers->size()) ? buffers->Get(source->buffer())
                                                                                   : nullptr;
        // Having data is what tells a constant from a tensor that is computed or supplied by the
        // caller. The latter refer to an empty buffer or to none.
        const bool hasData = buffer && buffer->data() && buffer->data()->size() > 0;
        // Without this refusal, a tensor whose data lies elsewhere in the file would look as if it
        // had none, and would be taken for a computed one.
        if (buffer && buffer->offset() > 1)
            fail(QStringLiteral("The model keeps tensor data outside its buffers."));
        const int64_t count = elementCount(slot.shape);
        switch (source->type()) {
        case fb::TensorType_FLOAT32:
            if (hasData) {
                // The size must match exactly, since the copy below takes its length from the
                // shape. A [1,3,3,32] tensor has 288 values and so needs 1152 bytes.
                if (int64_t(buffer->data()->size()) != count * 4)
                    fail(QStringLiteral("The tensor %1 has %2 bytes of data for its shape %3.")
                             .arg(slot.name)
                             .arg(buffer->data()->size())
                             .arg(shapeText(slot.shape)));
                slot.values.resize(size_t(count));
                std::memcpy(slot.values.data(), buffer->data()->data(), size_t(count) * 4);
                slot.isConstant = true;
            }
            break;
        case fb::TensorType_FLOAT16:
            // Half floats are accepted only as stored weights, never as values computed at run
            // time. They stay raw until DEQUANTIZE is prepared.
            if (!hasData || int64_t(buffer->data()->size()) != count * 2)
                fail(QStringLiteral("The float16 tensor %1 is not a constant of its shape.").arg(slot.name));
            slot.halves.resize(size_t(count));
            std::memcpy(slot.halves.data(), buffer->data()->data(), size_t(count) * 2);
            slot.isConstant = true;
            slot.isHalf = true;
            break;
        case fb::TensorType_INT32:
            if (hasData) {
                if (int64_t(buffer->data()->size()) != count * 4)
                    fail(QStringLiteral("The tensor %1 has %2 bytes of data for its shape %3.")
                             .arg(slot.name)
                             .arg(buffer->data()->size())
                             .arg(shapeText(slot.shape)));
                slot.ints.resize(size_t(count));
                std::memcpy(slot.ints.data(), buffer->data()->data(), size_t(count) * 4);
                slot.isConstant = true;
            }
            slot.isInt = true;
            break;
        default:
            fail(QStringLiteral("The tensor %1 has a type this interpreter does not run (only float32, "
                                "with float16 and int32 constants).")
                     .arg(slot.name));
        }
    }

    for (int index : *graph->inputs()) {
        TensorSlot &slot = tensor(index);
        if (slot.isConstant || slot.isInt)
            fail(QStringLiteral("The model's input %1 is not a float32 tensor.").arg(slot.name));
        // Inputs get memory of their own here, which planBuffers then leaves alone. The caller can
        // thus fill them before invoke without an operator's result landing on top of them.
        slot.values.assign(size_t(elementCount(slot.shape)), 0.0f);
        inputs.push_back(index);
    }

    // Once this has passed, foldActivations and prepareOperator may index the codes by
    // opcode_index without a test.
    for (const fb::Operator *op : *graph->operators())
        if (op->opcode_index() >= codes.size())
            fail(QStringLiteral("The model refers to an operator code that does not exist."));
    // Every value an operator reads exists before it runs: a constant, an input of the
    // model, or the output of an earlier operator.
    std::vector<bool> available(tensors.size(), false);
    // A tensor counts as available from the start if it is a constant or a model input, and
    // otherwise from the operator that writes it. A negative input index stands for an omitted
    // optional input and is passed over.
    for (size_t t = 0; t < tensors.size(); ++t)
        available[t] = tensors[t].isConstant;
    for (int index : *graph->inputs())
        available[size_t(index)] = true;
    for (flatbuffers::uoffset_t i = 0; i < graph->operators()->size(); ++i) {
        const fb::Operator *op = graph->operators()->Get(i);
        if (op->inputs())
            for (int t : *op->inputs())
                if (t >= 0 && (t >= int(tensors.size()) || !available[size_t(t)]))
                    fail(QStringLiteral("The model's operator at position %1 reads a value that nothing before it "
                                        "produces.")
                             .arg(i));
        if (op->outputs())
            for (int t : *op->outputs())
                if (t >= 0 && t < int(tensors.size()))
                    available[size_t(t)] = true;
    }
    // An output that nothing computes would have no values to return. The range test here also
    // lets the code below index by these numbers directly.
    for (int index : *graph->outputs())
        if (index < 0 || index >= int(tensors.size()) || !available[size_t(index)])
            fail(QStringLiteral("The model's output is not produced by any operator."));
    // Folding must come before preparation, because it decides which tensor each operator writes
    // and which operators are skipped.
    foldActivations(graph, codes);
    firstUse.assign(tensors.size(), -1);
    lastUse.assign(tensors.size(), -1);
    readsAtRun.assign(tensors.size(), 0);
    copiedAtLoad.assign(tensors.size(), false);
    // The loop runs on the member because used, outputOf and activationFor read the position from
    // it. File order matters too: DEQUANTIZE has to fill its weights before the convolution that
    // demands a constant is prepared.
    for (current = 0; current < int(graph->operators()->size()); ++current) {
        const fb::Operator *op = graph->operators()->Get(flatbuffers::uoffset_t(current));
        if (!folded[size_t(current)])
            prepareOperator(op, codes[op->opcode_index()], current);
    }

    for (int index : *graph->outputs()) {
        TensorSlot &slot = tensor(index);
        if (slot.isInt || slot.isHalf)
            fail(QStringLiteral("The model's output %1 is not a float32 tensor.").arg(slot.name));
        outputs.push_back(index);
    }
    // Weights the operators hold in their own form, and the float16 values DEQUANTIZE
    // turned into floats at load, are not read again.
    std::vector<bool> own(tensors.size(), false);
    for (int index : inputs)
        own[size_t(index)] = true;
    for (int index : outputs)
        own[size_t(index)] = true;
    for (size_t t = 0; t < tensors.size(); ++t) {
        TensorSlot &slot = tensors[t];
        // Swapping with an empty vector gives the memory back, while clear would keep the
        // capacity. The slot and its shape remain.
        if (slot.isConstant && copiedAtLoad[t] && readsAtRun[t] == 0 && !own[t])
            std::vector<float>().swap(slot.values);
        if (slot.isHalf)
            std::vector<uint16_t>().swap(slot.halves);
    }
    // Comes last because it needs the final lifetimes and sizes of all tensors.
    planBuffers(graph);
}

// Gives memory to each tensor an operator computes: a vector of its own for model inputs and
// outputs, or a place in the shared buffer. The places are found greedily, so the total is usually
// small but not proven to be the smallest possible.
void TfliteInterpreter::Impl::planBuffers(const fb::SubGraph *graph)
{
    std::vector<bool> own(tensors.size(), false);
    for (int index : *graph->inputs())
        own[size_t(index)] = true;
    for (int index : *graph->outputs())
        own[size_t(index)] = true;
    struct Placed {
        int tensor;
        size_t offset; // in floats
        size_t length; // in floats, rounded up to whole cache lines
    };
    // 16 floats fill a line of 64 bytes, so a tensor of 20 values takes up 32.
    constexpr size_t kLine = 64 / sizeof(float);
    std::vector<Placed> placing;
    for (size_t t = 0; t < tensors.size(); ++t) {
        TensorSlot &slot = tensors[t];
        // Passes over tensors that no prepared operator uses, such as the one between an operator
        // and its folded activation, and those that already have their values.
        if (firstUse[t] < 0 || slot.isConstant || slot.isInt || slot.isHalf || !slot.values.empty())
            continue;
        // Outputs stay out of the shared buffer because the caller reads them after the last
        // operator, when a shared place could already have been overwritten. The Separate plan
        // treats every tensor this way.
        if (own[t] || plan == BufferPlan::Separate || slot.count == 0) {
            slot.values.assign(slot.count, 0.0f);
            continue;
        }
        placing.push_back({int(t), 0, (slot.count + kLine - 1) / kLine * kLine});
    }
    // Largest first, each at the lowest offset that no tensor alive at the same time holds.
    std::stable_sort(placing.begin(), placing.end(),
                     [](const Placed &a, const Placed &b) { return a.length > b.length; });
    std::vector<const Placed *> placed;
    size_t total = 0;
    for (Placed &item : placing) {
        const size_t t = size_t(item.tensor);
        std::vector<const Placed *> alive;
        for (const Placed *other : placed) {
            const size_t u = size_t(other->tensor);
            // Both ends count as part of a lifetime. Tensors used over positions 2 to 5 and 5 to 7
            // therefore overlap: operator 5 reads one while it writes the other, and they must not
            // share memory.
            if (firstUse[t] <= lastUse[u] && firstUse[u] <= lastUse[t])
                alive.push_back(other);
        }
        std::sort(alive.begin(), alive.end(), [](const Placed *a, const Placed *b) { return a->offset < b->offset; });
        size_t offset = 0;
        // Walks the occupied ranges in order of offset and stops at the first gap that is long
        // enough. Say A (48 floats) lies at 0 and B (32) at 48: a C of 16 that lives only
        // alongside B fits before it at 0, and the buffer needs 80 floats instead of 96. The
        // maximum is needed because occupied ranges may overlap one another.
        for (const Placed *other : alive) {
            if (offset + item.length <= other->offset)
                break;
            offset = std::max(offset, other->offset + other->length);
        }
        item.offset = offset;
        total = std::max(total, offset + item.length);
        // Keeps a pointer into placing, which is why that vector is filled and sorted beforehand
        // and must not change during this loop.
        placed.push_back(&item);
        plannedBytes += tensors[t].count * sizeof(float);
    }
    // The buffer gets its final size before any pointer into it is handed out. Resizing it later
    // would leave every shared pointer dangling.
    sharedBuffer.assign(total, 0.0f);
    for (const Placed &item : placing)
        tensors[size_t(item.tensor)].shared = sharedBuffer.data() + item.offset;
}

namespace {

void checkRank(const TensorSlot &slot, size_t rank, const QString &what)
{
    if (slot.shape.size() != rank)
        fail(QStringLiteral("The model's %1 operator needs a tensor of rank %2, not %3.")
                 .arg(what)
                 .arg(rank)
                 .arg(shapeText(slot.shape)));
}

// Works out output size and leading padding for convolutions and pools alike, following the SAME
// and VALID rules of TensorFlow. A result below 1 in either direction is refused, so kernels get
// at least one output position.
Window2D windowFor(Padding2D padding, int inH, int inW, int kH, int kW, int strideH, int strideW, int dilationH,
                   int dilationW)
{
    Window2D w;
    w.strideH = strideH;
    w.strideW = strideW;
    w.dilationH = dilationH;
    w.dilationW = dilationW;
    w.kernelH = kH;
    w.kernelW = kW;
    if (strideH < 1 || strideW < 1 || dilationH < 1 || dilationW < 1 || kH < 1 || kW < 1)
        fail(QStringLiteral("The model has a window with a stride, dilation or size below 1."));
    // In 64 bits: a model's strides, dilations and kernel sizes are its own numbers.
    const QString what = QStringLiteral("window");
    // The span a dilated kernel covers: 3 taps with dilation 2 reach over 5 positions.
    const int64_t effH = (int64_t(kH) - 1) * dilationH + 1;
    const int64_t effW = (int64_t(kW) - 1) * dilationW + 1;
    checkedSize(effH, what);
    checkedSize(effW, what);
    // SAME rounds the output size up and pads as needed. Input 128, kernel 3 and stride 2 give 64
    // outputs and a total padding of 63*2+3-128 = 1. Half of that, rounded down, goes before the
    // input, so padTop is 0 and the odd row falls at the end.
    if (padding == Padding2D::Same) {
        w.outH = checkedSize((int64_t(inH) + strideH - 1) / strideH, what);
        w.outW = checkedSize((int64_t(inW) + strideW - 1) / strideW, what);
        w.padTop = checkedSize(std::max<int64_t>((int64_t(w.outH) - 1) * strideH + effH - inH, 0) / 2, what);
        w.padLeft = checkedSize(std::max<int64_t>((int64_t(w.outW) - 1) * strideW + effW - inW, 0) / 2, what);
    } else {
        // VALID counts only windows that lie wholly inside the input. With the same 128, 3 and 2
        // this is (128-3+2)/2 = 63. A kernel longer than the input gives zero or less and is
        // refused below.
        w.outH = checkedSize((int64_t(inH) - effH + strideH) / strideH, what);
        w.outW = checkedSize((int64_t(inW) - effW + strideW) / strideW, what);
        w.padTop = 0;
        w.padLeft = 0;
    }
    if (w.outH < 1 || w.outW < 1)
        fail(QStringLiteral("The model has a window larger than its input."));
    return w;
}

Padding2D paddingOf(fb::Padding padding)
{
    return padding == fb::Padding_VALID ? Padding2D::Valid : Padding2D::Same;
}

// Numpy-style broadcast of two shapes.
std::vector<int> broadcastShape(const std::vector<int> &a, const std::vector<int> &b, const QString &what)
{
    // Shapes are aligned at their last dimension and the shorter one is filled with ones in front.
    // [1,8,8,16] with [16] compares 16 with 16 and the rest with 1, giving [1,8,8,16].
    const size_t rank = std::max(a.size(), b.size());
    std::vector<int> out(rank);
    for (size_t i = 0; i < rank; ++i) {
        const int da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const int db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1)
            fail(QStringLiteral("The model's %1 operator cannot broadcast %2 with %3.")
                     .arg(what, shapeText(a), shapeText(b)));
        out[i] = std::max(da, db);
    }
    return out;
}

} // namespace

// Fetching the weights through floatInput counts them as read at run time. A caller that packs
// them into its own form has to take that back with keptOwnCopy.
TensorSlot &TfliteInterpreter::Impl::weightsOf(const fb::Operator *op, const TensorSlot &in, const QString &what)
{
    TensorSlot &filter = floatInput(op, 1, what);
    checkRank(in, 4, what);
    checkRank(filter, 4, what);
    if (!filter.isConstant)
        fail(QStringLiteral("The model's %1 operator needs constant weights.").arg(what));
    return filter;
}

// Counts the readers and writers of each tensor, then looks for activations whose input comes from
// one operator that can apply them itself. With a CONV_2D at 4 writing tensor 10 and a RELU6 at 5
// turning 10 into 11, folds[4] becomes {11, Relu6} and folded[5] is set. The convolution then
// writes 11, and 10 never gets memory.
void TfliteInterpreter::Impl::foldActivations(const fb::SubGraph *graph, const std::vector<int> &codes)
{
    const auto *ops = graph->operators();
    const int count = int(ops->size());
    folds.assign(size_t(count), Fold{});
    folded.assign(size_t(count), false);
    // Who writes each tensor, and how often each is read (graph outputs count as reads).
    std::vector<int> producer(tensors.size(), -1), writers(tensors.size(), 0), readers(tensors.size(), 0);
    auto valid = [&](int t) { return t >= 0 && t < int(tensors.size()); };
    for (int i = 0; i < count; ++i) {
        const fb::Operator *op = ops->Get(flatbuffers::uoffset_t(i));
        if (op->inputs())
            for (int t : *op->inputs())
                if (valid(t))
                    ++readers[size_t(t)];
        if (op->outputs())
            for (int t : *op->outputs())
                if (valid(t)) {
                    producer[size_t(t)] = i;
                    ++writers[size_t(t)];
                }
    }
    // Counting a model output as a read keeps its tensor from being folded away, since the caller
    // wants the values from before the activation.
    for (int t : *graph->outputs())
        if (valid(t))
            ++readers[size_t(t)];
    // The caller writes the model's inputs, so they count as written once although no operator
    // produces them.
    for (int t : *graph->inputs())
        if (valid(t))
            ++writers[size_t(t)];
    for (int j = 0; j < count; ++j) {
        const fb::Operator *relu = ops->Get(flatbuffers::uoffset_t(j));
        const int code = codes[relu->opcode_index()];
        if ((code != kRelu && code != kRelu6) || !relu->inputs() || relu->inputs()->size() != 1 || !relu->outputs()
            || relu->outputs()->size() != 1)
            continue;
        const int t = relu->inputs()->Get(0), u = relu->outputs()->Get(0);
        // The activation must be the only reader of t, because another one would need the values
        // without it. Single writers of t and u ensure that writing u earlier, at the producer's
        // position, replaces nobody's result. Equal shapes let the producer store its values
        // unchanged in layout.
        if (!valid(t) || !valid(u) || t == u || readers[size_t(t)] != 1 || writers[size_t(t)] != 1
            || writers[size_t(u)] != 1 || tensors[size_t(u)].isConstant || tensors[size_t(u)].isInt
            || tensors[size_t(t)].shape != tensors[size_t(u)].shape)
            continue;
        const int i = producer[size_t(t)];
        // A producer of -1 means that t is a model input or a constant, so there is nothing to
        // fold into. An operator takes at most one folded activation.
        if (i < 0 || i >= j || folds[size_t(i)].output >= 0 || folded[size_t(i)])
            continue;
        const fb::Operator *op = ops->Get(flatbuffers::uoffset_t(i));
        if (!op->outputs() || op->outputs()->size() != 1)
            continue;
        // Only operators that apply a fused activation, and only when they have none.
        fb::ActivationFunctionType own = fb::ActivationFunctionType_NONE;
        // The cases must match the operators whose preparation calls activationFor. An operator
        // added here that still used activationOf would drop the activation without an error.
        // Inside this switch, continue moves on to the next activation.
        switch (codes[op->opcode_index()]) {
        case kConv2D:
            if (!op->builtin_options_as_Conv2DOptions())
                continue;
            own = op->builtin_options_as_Conv2DOptions()->fused_activation_function();
            break;
        case kDepthwiseConv2D:
            if (!op->builtin_options_as_DepthwiseConv2DOptions())
                continue;
            own = op->builtin_options_as_DepthwiseConv2DOptions()->fused_activation_function();
            break;
        case kAdd:
            // ADD without options counts as having no activation, just as in prepareOperator.
            // Convolutions without options are skipped above, as preparation refuses them.
            if (op->builtin_options_as_AddOptions())
                own = op->builtin_options_as_AddOptions()->fused_activation_function();
            break;
        default:
            continue;
        }
        if (own != fb::ActivationFunctionType_NONE)
            continue;
        folds[size_t(i)] = Fold{u, code == kRelu ? Activation::Relu : Activation::Relu6};
        folded[size_t(j)] = true;
    }
}

// Each case follows one pattern: fetch and check the inputs, work out the parameters, claim the
// output with outputOf and append a closure. Everything taken from the file is copied into the
// parameters, because the model's bytes are released after load. Tensors are captured by
// reference, since their memory is not placed yet.
void TfliteInterpreter::Impl::prepareOperator(const fb::Operator *op, int code, int position)
{
    const QString what = operatorName(code);
    switch (code) {
    case kDequantize: {
        if (!op->inputs() || op->inputs()->size() < 1)
            fail(QStringLiteral("The model's DEQUANTIZE operator lacks an input."));
        TensorSlot &source = tensor(op->inputs()->Get(0));
        if (!source.isHalf)
            fail(QStringLiteral(
                "The model dequantizes a tensor that is not float16; only float16 weights are supported."));
        TensorSlot &out = outputOf(op, source.shape, what);
        // The result gets its own vector at once and is marked constant, so planBuffers passes
        // over it and later operators accept it as weights.
        out.values.resize(out.count);
        for (size_t i = 0; i < source.halves.size(); ++i)
            out.values[i] = halfToFloat(source.halves[i]);
        out.isConstant = true; // folded once, at load
        return;
    }
    case kConv2D: {
        const auto *options = op->builtin_options_as_Conv2DOptions();
        if (!options)
            fail(QStringLiteral("The model's CONV_2D operator has no options."));
        TensorSlot &in = floatInput(op, 0, what);
        TensorSlot &filter = weightsOf(op, in, what);
        // CONV_2D weights are laid out as output channels, height, width, input channels. The last
        // must equal the input's channel count.
        const int outC = filter.shape[0], kH = filter.shape[1], kW = filter.shape[2], inC = filter.shape[3];
        if (inC != in.shape[3])
            fail(QStringLiteral("The model's CONV_2D weights do not fit its input."));
        std::vector<float> bias = biasOf(op, outC, what);
        Conv2DParams params;
        params.window = windowFor(paddingOf(options->padding()), in.shape[1], in.shape[2], kH, kW, options->stride_h(),
                                  options->stride_w(), options->dilation_h_factor(), options->dilation_w_factor());
        params.batch = in.shape[0];
        params.inH = in.shape[1];
        params.inW = in.shape[2];
        params.inC = inC;
        params.outC = outC;
        params.activation = activationFor(options->fused_activation_function());
        packConvolution(params, filter.values, bias);
        // conv2D gets only the parameters, the input and the output, so the filter's own floats
        // are not read again once packed.
        keptOwnCopy(op->inputs()->Get(1));
        TensorSlot &out = outputOf(op, {params.batch, params.window.outH, params.window.outW, outC}, what);
        // The parameters are moved into the closure to avoid copying the packed weights. The
        // output shape is taken from them before this, as they must not be used afterwards.
        steps.push_back([&in, &out, params = std::move(params)] { conv2D(params, in.data(), out.data()); });
        return;
    }
    case kDepthwiseConv2D: {
        const auto *options = op->builtin_options_as_DepthwiseConv2DOptions();
        if (!options)
            fail(QStringLiteral("The model's DEPTHWISE_CONV_2D operator has no options."));
        TensorSlot &in = floatInput(op, 0, what);
        TensorSlot &filter = weightsOf(op, in, what);
        const int kH = filter.shape[1], kW = filter.shape[2], outC = filter.shape[3];
        const int inC = in.shape[3];
        // Each input channel yields the same number of output channels. For 24 inputs, 48 outputs
        // give a multiplier of 2, while 40 give 1 and fail the test below, since 1*24 is not 40.
        // The check for zero channels guards the division.
        const int multiplier = inC > 0 ? outC / inC : 0;
        if (filter.shape[0] != 1 || multiplier < 1 || multiplier * inC != outC)
            fail(QStringLiteral("The model's DEPTHWISE_CONV_2D weights do not fit its input."));
        std::vector<float> bias = biasOf(op, outC, what);
        DepthwiseParams params;
        params.window = windowFor(paddingOf(options->padding()), in.shape[1], in.shape[2], kH, kW, options->stride_h(),
                                  options->stride_w(), options->dilation_h_factor(), options->dilation_w_factor());
        params.batch = in.shape[0];
        params.inH = in.shape[1];
        params.inW = in.shape[2];
        params.inC = inC;
        params.multiplier = multiplier;
        params.activation = activationFor(options->fused_activation_function());
        params.weights = filter.values;
        params.bias = std::move(bias);
        TensorSlot &out = outputOf(op, {params.batch, params.window.outH, params.window.outW, outC}, what);
        steps.push_back([&in, &out, params = std::move(params)] { depthwiseConv2D(params, in.data(), out.data()); });
        return;
    }
    case kMaxPool2D:
    case kAveragePool2D: {
        const auto *options = op->builtin_options_as_Pool2DOptions();
        if (!options)
            fail(QStringLiteral("The model's %1 operator has no options.").arg(what));
        TensorSlot &in = floatInput(op, 0, what);
        checkRank(in, 4, what);
        PoolParams params;
        // Pools have no dilation, hence the two ones at the end.
        params.window = windowFor(paddingOf(options->padding()), in.shape[1], in.shape[2], options->filter_height(),
                                  options->filter_width(), options->stride_h(), options->stride_w(), 1, 1);
        params.batch = in.shape[0];
        params.inH = in.shape[1];
        params.inW = in.shape[2];
        params.channels = in.shape[3];
        // Taken from the options directly, since foldActivations folds nothing into a pool.
        params.activation = activationOf(options->fused_activation_function());
        params.average = code == kAveragePool2D;
        TensorSlot &out = outputOf(op, {params.batch, params.window.outH, params.window.outW, params.channels}, what);
        steps.push_back([&in, &out, params] { pool2D(params, in.data(), out.data()); });
        return;
    }
    case kAdd:
    case kSub:
    case kMul: {
        TensorSlot &a = floatInput(op, 0, what);
        TensorSlot &b = floatInput(op, 1, what);
        fb::ActivationFunctionType activation = fb::ActivationFunctionType_NONE;
        // The accessors return null when the options are absent or of another kind, and the
        // activation then stays NONE.
        if (code == kAdd && op->builtin_options_as_AddOptions())
            activation = op->builtin_options_as_AddOptions()->fused_activation_function();
        if (code == kSub && op->builtin_options_as_SubOptions())
            activation = op->builtin_options_as_SubOptions()->fused_activation_function();
        if (code == kMul && op->builtin_options_as_MulOptions())
            activation = op->builtin_options_as_MulOptions()->fused_activation_function();
        BinaryParams params;
        params.kind = code == kAdd ? BinaryKind::Add : code == kSub ? BinaryKind::Sub : BinaryKind::Mul;
        params.activation = activationFor(activation);
        params.outShape = broadcastShape(a.shape, b.shape, what);
        params.aShape = a.shape;
        params.bShape = b.shape;
        TensorSlot &out = outputOf(op, params.outShape, what);
        steps.push_back([&a, &b, &out, params] { binary(params, a.data(), b.data(), out.data()); });
        return;
    }
    case kPrelu: {
        TensorSlot &in = floatInput(op, 0, what);
        TensorSlot &alpha = floatInput(op, 1, what);
        BinaryParams params;
        params.kind = BinaryKind::Prelu;
        params.outShape = broadcastShape(in.shape, alpha.shape, what);
        // Slopes may be broadcast over the input, such as [1,1,16] over [1,64,64,16], but must not
        // enlarge it: the output has the input's shape.
        if (params.outShape != in.shape)
            fail(QStringLiteral("The model's PRELU slopes are larger than its input."));
        params.aShape = in.shape;
        params.bShape = alpha.shape;
        TensorSlot &out = outputOf(op, in.shape, what);
        steps.push_back([&in, &alpha, &out, params] { binary(params, in.data(), alpha.data(), out.data()); });
        return;
    }
    case kRelu:
    case kRelu6:
    case kLogistic:
    case kHardSwish:
    case kAbs:
    case kTanh: {
        TensorSlot &in = floatInput(op, 0, what);
        const UnaryKind kind = code == kRelu        ? UnaryKind::Relu
                               : code == kRelu6     ? UnaryKind::Relu6
                               : code == kLogistic  ? UnaryKind::Logistic
                               : code == kHardSwish ? UnaryKind::HardSwish
                               : code == kAbs       ? UnaryKind::Abs
                                                    : UnaryKind::Tanh;
        TensorSlot &out = outputOf(op, in.shape, what);
        // The number of values is asked for at run time, like the pointers, since it depends on
        // where the tensor was placed.
        steps.push_back([&in, &out, kind] { unary(kind, in.data(), out.data(), out.size()); });
        return;
    }
    case kPad: {
        TensorSlot &in = floatInput(op, 0, what);
        const std::vector<int32_t> &paddings = intInput(op, 1, what);
        // The paddings are pairs of before and after for each dimension. For [1,64,64,16], the
        // values 0,0,0,1,0,1,0,0 add one row at the bottom and one column at the right, giving
        // [1,65,65,16]. Only the amounts before are passed on, as those after follow from the two
        // shapes.
        if (paddings.size() != in.shape.size() * 2)
            fail(QStringLiteral("The model's PAD operator has paddings that do not fit its input."));
        PadParams params;
        params.inShape = in.shape;
        for (size_t i = 0; i < in.shape.size(); ++i) {
            if (paddings[2 * i] < 0 || paddings[2 * i + 1] < 0)
                fail(QStringLiteral("The model's PAD operator has a negative padding."));
            params.before.push_back(paddings[2 * i]);
            params.outShape.push_back(checkedSize(int64_t(in.shape[i]) + paddings[2 * i] + paddings[2 * i + 1], what));
        }
        TensorSlot &out = outputOf(op, params.outShape, what);
        steps.push_back([&in, &out, params] { pad(params, in.data(), out.data()); });
        return;
    }
    case kReshape: {
        TensorSlot &in = floatInput(op, 0, what);
        std::vector<int> target;
        // The target shape comes from the second input if there is one, and otherwise from the
        // options.
        if (op->inputs()->size() > 1 && op->inputs()->Get(1) >= 0) {
            for (int32_t d : intInput(op, 1, what))
                target.push_back(d);
        } else if (const auto *options = op->builtin_options_as_ReshapeOptions(); options && options->new_shape()) {
            for (int d : *options->new_shape())
                target.push_back(d);
        } else {
            fail(QStringLiteral("The model's RESHAPE operator has no target shape."));
        }
        int64_t known = 1;
        int unknown = -1;
        for (size_t i = 0; i < target.size(); ++i) {
            if (target[i] == -1) {
                if (unknown >= 0)
                    fail(QStringLiteral("The model's RESHAPE operator has two unknown sizes."));
                unknown = int(i);
            } else if (target[i] < 0) {
                fail(QStringLiteral("The model's RESHAPE operator has a negative size."));
            } else {
                known *= target[i];
            }
        }
        const int64_t total = elementCount(in.shape);
        // One size may be left open as -1 and follows from the rest: 512 values with target
        // [1,-1,16] make 512/16 = 32. When the division leaves a remainder, the counts below
        // differ and the model is refused. With a known product of zero, the -1 stays and
        // elementCount refuses it.
        if (unknown >= 0 && known > 0)
            target[size_t(unknown)] = int(total / known);
        if (elementCount(target) != total)
            fail(QStringLiteral("The model's RESHAPE operator changes the number of values."));
        TensorSlot &out = outputOf(op, target, what);
        // Reshaping a constant is done once at load. Marking the result constant lets a later
        // operator use it as weights.
        if (in.isConstant) {
            out.values = in.values;
            out.isConstant = true;
            return;
        }
        // Only the shape changes, not the order of the values, so a plain copy is enough. The copy
        // is needed because input and output have separate places in memory.
        steps.push_back([&in, &out] { std::copy_n(in.data(), in.size(), out.data()); });
        return;
    }
    case kConcatenation: {
        const auto *options = op->builtin_options_as_ConcatenationOptions();
        if (!options || !op->inputs() || op->inputs()->size() < 1)
            fail(QStringLiteral("The model's CONCATENATION operator is incomplete."));
        std::vector<TensorSlot *> parts;
        for (flatbuffers::uoffset_t i = 0; i < op->inputs()->size(); ++i)
            parts.push_back(&floatInput(op, int(i), what));
        const int rank = int(parts[0]->shape.size());
        int axis = options->axis();
        // A negative axis counts from the end: -1 in rank 4 is axis 3.
        if (axis < 0)
            axis += rank;
        if (axis < 0 || axis >= rank)
            fail(QStringLiteral("The model's CONCATENATION operator has an axis outside its rank."));
        std::vector<int> shape = parts[0]->shape;
        // The length along the axis starts at zero and grows by each part, the first included.
        shape[size_t(axis)] = 0;
        ConcatParams params;
        for (TensorSlot *part : parts) {
            if (int(part->shape.size()) != rank)
                fail(QStringLiteral("The model's CONCATENATION inputs differ in rank."));
            for (int d = 0; d < rank; ++d)
                if (d != axis && part->shape[size_t(d)] != parts[0]->shape[size_t(d)])
                    fail(QStringLiteral("The model's CONCATENATION inputs differ outside the axis."));
            shape[size_t(axis)] = checkedSize(int64_t(shape[size_t(axis)]) + part->shape[size_t(axis)], what);
        }
        // Joining along an axis means copying one run from each part in turn, outer times. For
        // [1,8,8,16] and [1,8,8,24] on axis 3, outer is 64 and the runs are 16 and 24 values long,
        // giving [1,8,8,40].
        int64_t outer = 1, inner = 1;
        for (int d = 0; d < axis; ++d)
            outer *= shape[size_t(d)];
        for (int d = axis + 1; d < rank; ++d)
            inner *= shape[size_t(d)];
        params.outer = outer;
        for (TensorSlot *part : parts)
            params.chunk.push_back(int64_t(part->shape[size_t(axis)]) * inner);
        params.activation = activationOf(options->fused_activation_function());
        TensorSlot &out = outputOf(op, shape, what);
        steps.push_back([parts, &out, params] {
            // The source pointers are gathered on each run, because the tensors had no memory yet
            // when the closure was made.
            std::vector<const float *> sources;
            for (TensorSlot *part : parts)
                sources.push_back(part->data());
            concatenate(params, sources, out.data());
        });
        return;
    }
    case kResizeBilinear: {
        const auto *options = op->builtin_options_as_ResizeBilinearOptions();
        TensorSlot &in = floatInput(op, 0, what);
        checkRank(in, 4, what);
        const std::vector<int32_t> &size = intInput(op, 1, what);
        // The constant holds the new height and then the new width. The input's own batch and
        // channel counts carry over.
        if (size.size() != 2 || size[0] < 1 || size[1] < 1)
            fail(QStringLiteral("The model's RESIZE_BILINEAR operator has a bad size."));
        ResizeParams params;
        params.batch = in.shape[0];
        params.inH = in.shape[1];
        params.inW = in.shape[2];
        params.channels = in.shape[3];
        params.outH = size[0];
        params.outW = size[1];
        // Missing options count as both flags off. The flags choose how output positions map to
        // input positions, so a wrong value would shift the result slightly instead of failing.
        params.alignCorners = options && options->align_corners();
        params.halfPixelCenters = options && options->half_pixel_centers();
        TensorSlot &out = outputOf(op, {params.batch, params.outH, params.outW, params.channels}, what);
        steps.push_back([&in, &out, params] { resizeBilinear(params, in.data(), out.data()); });
        return;
    }
    default:
        // Refusing here means that a model either loads with all its operators runnable or not at
        // all; invoke never meets an unknown one.
        fail(QStringLiteral("The model uses the operator %1 (at position %2), which this interpreter does not run.")
                 .arg(what)
                 .arg(position));
    }
}

std::unique_ptr<TfliteInterpreter> TfliteInterpreter::fromFile(const QString &path, BufferPlan plan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("The model file %1 could not be read: %2").arg(path, file.errorString()));
    try {
        return fromBytes(file.readAll(), plan);
    } catch (const StateError &error) {
        // Adds the path to errors from loading, which speak only of the model's content. Other
        // exception types pass through unchanged.
        throw StateError(QStringLiteral("The model file %1 could not be loaded: %2").arg(path, errorText(error)));
    }
}

std::unique_ptr<TfliteInterpreter> TfliteInterpreter::fromBytes(QByteArray model, BufferPlan plan)
{
    auto impl = std::make_unique<Impl>();
    impl->plan = plan;
    impl->model = std::move(model);
    // If loading throws, the half-built state is released with impl and the caller gets no
    // interpreter.
    impl->load();
    impl->model.clear(); // everything needed was copied out
    return std::unique_ptr<TfliteInterpreter>(new TfliteInterpreter(std::move(impl)));
}

TfliteInterpreter::TfliteInterpreter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
TfliteInterpreter::~TfliteInterpreter() = default;

int TfliteInterpreter::inputCount() const
{
    return int(m_impl->inputs.size());
}
int TfliteInterpreter::outputCount() const
{
    return int(m_impl->outputs.size());
}

std::vector<int> TfliteInterpreter::inputShape(int index) const
{
    // The accessors take a position in the model's list of inputs or outputs, not a tensor number.
    // A position outside that list makes at throw std::out_of_range.
    return m_impl->tensors.at(size_t(m_impl->inputs.at(size_t(index)))).shape;
}

std::vector<int> TfliteInterpreter::outputShape(int index) const
{
    return m_impl->tensors.at(size_t(m_impl->outputs.at(size_t(index)))).shape;
}

float *TfliteInterpreter::input(int index)
{
    // Gives direct access to the input's memory, so a caller can fill it without an extra copy,
    // writing at most inputSize values. The vector is not resized after load, so the pointer holds
    // as long as the interpreter lives.
    return m_impl->tensors.at(size_t(m_impl->inputs.at(size_t(index)))).values.data();
}

size_t TfliteInterpreter::inputSize(int index) const
{
    return m_impl->tensors.at(size_t(m_impl->inputs.at(size_t(index)))).values.size();
}

void TfliteInterpreter::setInput(int index, const std::vector<float> &values)
{
    std::vector<float> &slot = m_impl->tensors.at(size_t(m_impl->inputs.at(size_t(index)))).values;
    // The size must match exactly: a shorter vector would leave values of the previous run in the
    // rest of the input.
    if (values.size() != slot.size())
        throw ArgumentError(
            QStringLiteral("values: the input takes %1 values, not %2").arg(slot.size()).arg(values.size()));
    std::copy(values.begin(), values.end(), slot.begin());
}

void TfliteInterpreter::invoke()
{
    // File order is required, since each closure reads what earlier ones wrote. All runs use the
    // same tensors and shared buffer, so one interpreter must not be invoked from two threads at
    // once.
    for (const auto &step : m_impl->steps)
        step();
}

const float *TfliteInterpreter::output(int index) const
{
    // Points into the interpreter's own memory, which the next invoke overwrites. Use outputValues
    // for a copy that outlasts it.
    return m_impl->tensors.at(size_t(m_impl->outputs.at(size_t(index)))).data();
}

size_t TfliteInterpreter::outputSize(int index) const
{
    return m_impl->tensors.at(size_t(m_impl->outputs.at(size_t(index)))).size();
}

std::vector<float> TfliteInterpreter::outputValues(int index) const
{
    TensorSlot &slot = m_impl->tensors.at(size_t(m_impl->outputs.at(size_t(index))));
    return std::vector<float>(slot.data(), slot.data() + slot.size());
}

size_t TfliteInterpreter::sharedBufferBytes() const
{
    // The memory really allocated, with tensors sharing places and lengths rounded up to whole
    // lines. It is zero when nothing was placed in the shared buffer.
    return m_impl->sharedBuffer.size() * sizeof(float);
}

size_t TfliteInterpreter::sharedTensorBytes() const
{
    // The sum of the same tensors' sizes without sharing or rounding. Compared with
    // sharedBufferBytes, it shows how much the sharing saves.
    return m_impl->plannedBytes;
}

} // namespace vision
