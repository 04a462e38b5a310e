#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The float32 NHWC kernels of the TensorFlow Lite interpreter, with the format's
// semantics (padding, broadcasting, resize rules). Parameters are fixed at load time.
namespace vision {

enum class Activation { None, Relu, ReluN1To1, Relu6 };
enum class Padding2D { Same, Valid };

struct Window2D {
    int kernelH = 1, kernelW = 1;
    int strideH = 1, strideW = 1;
    int dilationH = 1, dilationW = 1;
    int padTop = 0, padLeft = 0;
    int outH = 0, outW = 0;
};

struct Conv2DParams {
    Window2D window;
    int batch = 1, inH = 0, inW = 0, inC = 0, outC = 0;
    Activation activation = Activation::None;
    std::vector<float> weights; // packed by packConvolution
    std::vector<float> bias;    // [outC], padded with zeros to the packed panels
};

struct DepthwiseParams {
    Window2D window;
    int batch = 1, inH = 0, inW = 0, inC = 0, multiplier = 1;
    Activation activation = Activation::None;
    std::vector<float> weights; // [kH][kW][inC * multiplier]
    std::vector<float> bias;
};

struct PoolParams {
    Window2D window;
    int batch = 1, inH = 0, inW = 0, channels = 0;
    Activation activation = Activation::None;
    bool average = false;
};

enum class BinaryKind { Add, Sub, Mul, Prelu };
struct BinaryParams {
    BinaryKind kind = BinaryKind::Add;
    Activation activation = Activation::None;
    std::vector<int> aShape, bShape, outShape;
};

enum class UnaryKind { Relu, Relu6, Logistic, HardSwish, Abs, Tanh };

struct PadParams {
    std::vector<int> inShape, outShape, before;
};

struct ConcatParams {
    int64_t outer = 1;
    std::vector<int64_t> chunk; // values of each input per outer step
    Activation activation = Activation::None;
};

struct ResizeParams {
    int batch = 1, inH = 0, inW = 0, channels = 0, outH = 0, outW = 0;
    bool alignCorners = false, halfPixelCenters = false;
};

// Sets a convolution's weights ([outC][kH][kW][inC], the file's order) and bias, packed
// once for the kernel: panels of eight outputs, each [kH][kW][inC][8], the last panel
// padded with zeros. The window and the sizes must be set first.
void packConvolution(Conv2DParams &p, const std::vector<float> &weights, const std::vector<float> &bias);

void conv2D(const Conv2DParams &p, const float *in, float *out);
void depthwiseConv2D(const DepthwiseParams &p, const float *in, float *out);
void pool2D(const PoolParams &p, const float *in, float *out);
void binary(const BinaryParams &p, const float *a, const float *b, float *out);
void unary(UnaryKind kind, const float *in, float *out, size_t count);
void pad(const PadParams &p, const float *in, float *out);
void concatenate(const ConcatParams &p, const std::vector<const float *> &inputs, float *out);
void resizeBilinear(const ResizeParams &p, const float *in, float *out);

} // namespace vision
