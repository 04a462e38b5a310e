/*
 * Runs the arithmetic of the model operators on flat float arrays in row-major, channel-last
 * order, writing into buffers the caller has sized from the parameter structs. Convolution weights
 * must first pass through packConvolution, because conv2D turns its input into rows of patches and
 * hands them to packedProduct, which expects the packed layout. Depthwise convolution keeps its
 * weights unpacked and splits the image into an interior, computed in runs, and edges, computed
 * pixel by pixel. Binary operators try a few common shapes before a general broadcasting walk.
 * Nothing is kept between calls except the cached answer to which vector width the processor
 * supports.
 */
#include "vision/tflite_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

// The convolutions carry most of the work. Their kernels are written once over vectors of
// floats and built twice: with eight-float vectors for processors with AVX2 and FMA (the
// x86-64-v3 level, tested by feature whoever made the processor), and with four-float
// vectors for plain x86-64 (SSE2). The processor picks the variant at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
// Unlike KV_VECTOR_CLONES, this builds a single version without any dispatch, so a function marked
// with it may be called only after wideVectors() has returned true.
#define KV_WIDE_VECTORS __attribute__((target("arch=x86-64-v3")))
#define KV_HAVE_WIDE_VECTORS 1
#else
#define KV_VECTOR_CLONES
#define KV_WIDE_VECTORS
// With 0, wideVectors() is a constant false and the functions marked wide, though still compiled,
// are not reached.
#define KV_HAVE_WIDE_VECTORS 0
#endif

namespace vision {

namespace {

// The scalar form of the clamps. It must give the same results as activateVector, since one output
// image can mix pixels from both: depthwise edges end here, interior runs mostly there. A NaN
// passes through Relu because the comparison is false.
inline float activate(float v, Activation a)
{
    switch (a) {
    case Activation::None:
        return v;
    case Activation::Relu:
        return v < 0.0f ? 0.0f : v;
    case Activation::ReluN1To1:
        return std::clamp(v, -1.0f, 1.0f);
    case Activation::Relu6:
        return std::clamp(v, 0.0f, 6.0f);
    }
    // Reached only by a value outside the enumeration, which then acts like None.
    return v;
}

} // namespace

// Reorders weights from one full patch per output into panels of eight outputs, where the eight
// weights for the same patch value lie side by side and load as one vector. With outC = 10 and
// depth = 3 there are 2 panels of 24 floats; output 9 at d = 2 moves from index 29 to (1 * 3 + 2)
// * 8 + 1 = 41. The weights must hold outC * depth values.
void packConvolution(Conv2DParams &p, const std::vector<float> &weights, const std::vector<float> &bias)
{
    const int depth = p.window.kernelH * p.window.kernelW * p.inC;
    const int panels = (p.outC + 7) / 8;
    // The zero fill matters for the last panel: lanes beyond outC (10 to 15 when outC is 10) are
    // still loaded and multiplied, and productBlock drops their results.
    p.weights.assign(size_t(panels) * depth * 8, 0.0f);
    for (int o = 0; o < p.outC; ++o)
        for (int d = 0; d < depth; ++d)
            p.weights[(size_t(o / 8) * depth + d) * 8 + o % 8] = weights[size_t(o) * depth + d];
    // Padded like the weights, since whole vectors of bias are loaded. An empty bias leaves zeros
    // and so adds nothing; one longer than the padded size would overrun the copy.
    p.bias.assign(size_t(panels) * 8, 0.0f);
    std::copy(bias.begin(), bias.end(), p.bias.begin());
}

namespace {

// Vectors of eight and four floats. The compiler maps them onto whatever vector unit the
// variant is built for (two SSE registers or one AVX register for eight).
typedef float Vec8 __attribute__((vector_size(32)));
typedef float Vec4 __attribute__((vector_size(16)));

// Forced inlining lets each helper take on the instruction set of the function it lands in, which
// is how one body serves both the wide and the narrow variant.
#define KV_INLINE inline __attribute__((always_inline))

bool wideVectors()
{
#if KV_HAVE_WIDE_VECTORS
    // Asked once and kept; the language makes the first initialisation of a function's static
    // variable thread-safe, so interpreters on several threads may arrive here together.
    static const bool supported = __builtin_cpu_supports("x86-64-v3");
    return supported;
#else
    return false;
#endif
}

// The vector helpers are always inlined into their callers, so passing vectors by value
// never crosses a call whose convention differs between the variants.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Copies through memcpy because p is often aligned only for a float, while dereferencing a Vec8
// pointer would promise 32-byte alignment. V may also be plain float, which lets the same kernels
// handle leftover channels.
template <typename V>
KV_INLINE V loadVector(const float *p)
{
    if constexpr (std::is_same_v<V, float>) {
        return *p;
    } else {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <typename V>
KV_INLINE void storeVector(float *p, V v)
{
    if constexpr (std::is_same_v<V, float>)
        *p = v;
    else
        std::memcpy(p, &v, sizeof v);
}

// Comparisons and selections work lane by lane, so each lane is clamped on its own. The order of
// the operands matches activate(), including for NaN, where each comparison is false and the value
// is kept.
template <typename V>
KV_INLINE V activateVector(V v, Activation a)
{
    if constexpr (std::is_same_v<V, float>) {
        return activate(v, a);
    } else {
        const V zero{};
        switch (a) {
        case Activation::None:
            return v;
        case Activation::Relu:
            return v < zero ? zero : v;
        case Activation::ReluN1To1: {
            const V lo = zero - 1.0f, hi = zero + 1.0f;
            v = v < lo ? lo : v;
            return hi < v ? hi : v;
        }
        case Activation::Relu6: {
            const V hi = zero + 6.0f;
            v = v < zero ? zero : v;
            return hi < v ? hi : v;
        }
        }
        return v;
    }
}

// P pixels by W vectors of outputs (from the output `first` on), all sums in registers:
// out[p][o] = act(bias[o] + sum over d of in[p][d] * w[d][o]).
template <typename V, int P, int W>
KV_INLINE void productBlock(const float *__restrict in, size_t inStride, const float *__restrict panels,
                            size_t panelStride, const float *__restrict bias, int depth, int first,
                            float *__restrict out, size_t outStride, int outCount, Activation activation)
{
    // Lanes per vector: 8 for Vec8, 4 for Vec4. The panels stay eight wide in either case.
    constexpr int L = int(sizeof(V) / sizeof(float));
    const float *w[W];
    for (int v = 0; v < W; ++v) {
        // A Vec4 can start in the middle of a panel: with first = 8 and v = 1 the output is 12, so
        // the pointer goes to panel 1 plus 4 floats. For Vec8 the remainder is 0, as first is a
        // multiple of 8.
        const int o = first + v * L;
        w[v] = panels + size_t(o / 8) * panelStride + o % 8;
    }
    V acc[P][W];
    for (int v = 0; v < W; ++v) {
        const V b = loadVector<V>(bias + first + v * L);
        for (int p = 0; p < P; ++p)
            acc[p][v] = b;
    }
    // The largest block in use, 4 pixels by 2 vectors, needs 8 sums, 2 weight vectors and 1
    // broadcast input, 11 in all, which fits the 16 vector registers of x86-64. Enlarging the
    // block would risk spilling sums to memory in this innermost loop.
    for (int d = 0; d < depth; ++d) {
        V weights[W];
        // The step is 8 floats per patch value whatever the lane count, because it follows the
        // panel layout and not the vector width.
        for (int v = 0; v < W; ++v)
            weights[v] = loadVector<V>(w[v] + size_t(d) * 8);
        for (int p = 0; p < P; ++p) {
            const float x = in[p * inStride + d];
            for (int v = 0; v < W; ++v)
                acc[p][v] += x * weights[v];
        }
    }
    for (int p = 0; p < P; ++p)
        for (int v = 0; v < W; ++v) {
            const V r = activateVector(acc[p][v], activation);
            float *dst = out + p * outStride + v * L;
            // Only real outputs may be written, because the next pixel's values follow directly.
            // With outC = 10 and Vec4, the block at first = 8 has outCount 2: the first vector
            // goes through `lanes` and stores two values, the second starts at 4 and is dropped.
            if ((v + 1) * L <= outCount) {
                storeVector(dst, r);
            } else if (v * L < outCount) {
                float lanes[L];
                storeVector(lanes, r);
                std::copy(lanes, lanes + (outCount - v * L), dst);
            }
        }
}

// The pixels [p, last) for W vectors of outputs: kBlockRows pixels at a time, then one by one.
constexpr int kBlockRows = 4;

// Both in and out are the bases of the whole run, and p indexes into it, so chunks need no pointer
// changes by the caller. Ten pixels become two blocks of four and two single ones, with identical
// arithmetic per pixel.
template <typename V, int W>
KV_INLINE void productRows(const float *__restrict in, size_t inStride, size_t p, size_t last,
                           const float *__restrict panels, size_t panelStride, const float *__restrict bias, int depth,
                           int first, float *__restrict out, int outC, int count, Activation activation)
{
    for (; p + kBlockRows <= last; p += kBlockRows)
        productBlock<V, kBlockRows, W>(in + p * inStride, inStride, panels, panelStride, bias, depth, first,
                                       out + p * outC + first, outC, count, activation);
    for (; p < last; ++p)
        productBlock<V, 1, W>(in + p * inStride, inStride, panels, panelStride, bias, depth, first,
                              out + p * outC + first, outC, count, activation);
}

// The product of a run of pixels (rows of `depth` values, inStride apart) with packed
// weights: out[p][o] = act(bias[o] + sum over d of in[p][d] * w[d][o]), in blocks of four
// pixels by two vectors of outputs. The pixels go in chunks that stay in the first-level
// cache while every block of outputs passes over them.
template <typename V>
KV_INLINE void packedProductWith(const float *__restrict in, size_t inStride, size_t pixels, int depth,
                                 const float *__restrict panels, const float *__restrict bias, int outC,
                                 float *__restrict out, Activation activation)
{
    constexpr int L = int(sizeof(V) / sizeof(float));
    const int padded = (outC + 7) / 8 * 8;
    const size_t panelStride = size_t(depth) * 8;
    // About 4096 input floats (16 KiB) per chunk, rounded down to whole blocks of four pixels. A
    // depth of 64 gives 64 pixels; a depth of 2000 gives 2, which rounds to 0, so the lower bound
    // of 4 keeps the loop advancing. The inner max avoids dividing by a zero depth.
    const size_t chunk = std::max<size_t>(kBlockRows, size_t(4096 / std::max(depth, 1)) / kBlockRows * kBlockRows);
    for (size_t start = 0; start < pixels; start += chunk) {
        const size_t last = std::min(pixels, start + chunk);
        // Vec8 steps by 16 outputs, so an odd number of panels leaves a last block of one vector:
        // with padded = 24, first = 16 has 8 left. Vec4 steps by 8, which divides padded evenly,
        // so it does not need the single-vector form.
        for (int first = 0; first < padded; first += 2 * L) {
            const int count = std::min(outC - first, 2 * L);
            if (padded - first >= 2 * L)
                productRows<V, 2>(in, inStride, start, last, panels, panelStride, bias, depth, first, out, outC, count,
                                  activation);
            else
                productRows<V, 1>(in, inStride, start, last, panels, panelStride, bias, depth, first, out, outC, count,
                                  activation);
        }
    }
}

// Instantiated with Vec8 inside a function built for the wider instruction set, so the inlined
// loops use its registers and fused multiply-add. The two variants can therefore differ in the
// last bits of a result.
KV_WIDE_VECTORS
void packedProductWide(const float *in, size_t inStride, size_t pixels, int depth, const float *panels,
                       const float *bias, int outC, float *out, Activation activation)
{
    packedProductWith<Vec8>(in, inStride, pixels, depth, panels, bias, outC, out, activation);
}

void packedProductNarrow(const float *in, size_t inStride, size_t pixels, int depth, const float *panels,
                         const float *bias, int outC, float *out, Activation activation)
{
    packedProductWith<Vec4>(in, inStride, pixels, depth, panels, bias, outC, out, activation);
}

// The one place where convolutions choose a variant, once per run of pixels, so the test costs
// nothing inside the loops. Panels and bias must be padded to multiples of eight outputs, as
// packConvolution leaves them.
void packedProduct(const float *in, size_t inStride, size_t pixels, int depth, const float *panels, const float *bias,
                   int outC, float *out, Activation activation)
{
    if (wideVectors())
        packedProductWide(in, inStride, pixels, depth, panels, bias, outC, out, activation);
    else
        packedProductNarrow(in, inStride, pixels, depth, panels, bias, outC, out, activation);
}

} // namespace

// Reduces a convolution to a matrix product: each output pixel is one patch of input values times
// the packed weights. Input and output must not overlap, because the kernels below declare their
// pointers __restrict.
void conv2D(const Conv2DParams &p, const float *in, float *out)
{
    const Window2D &w = p.window;
    const size_t inPlane = size_t(p.inH) * p.inW * p.inC;
    const size_t outPlane = size_t(w.outH) * w.outW * p.outC;
    // Here a patch is just one input pixel, so the product can read the input in place without
    // gathering. This relies on the output having the input's height and width, which makes the
    // pixels one contiguous run. Dilation is left out of the test since it has no effect on a
    // single tap.
    const bool pointwise = w.kernelH == 1 && w.kernelW == 1 && w.strideH == 1 && w.strideW == 1 && w.padTop == 0
                           && w.padLeft == 0;
    // Holds one output row of patches and is reused for each row and batch entry, so memory grows
    // with the output's width and not its height.
    std::vector<float> patches;
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + n * inPlane;
        float *dst = out + n * outPlane;
        if (pointwise) {
            packedProduct(src, size_t(p.inC), size_t(w.outH) * w.outW, p.inC, p.weights.data(), p.bias.data(), p.outC,
                          dst, p.activation);
            continue;
        }
        // Each output row's patches gathered side by side (zeros outside the input), then
        // one product with the weights, whose order matches the patch's.
        const int patch = w.kernelH * w.kernelW * p.inC;
        patches.resize(size_t(w.outW) * patch);
        for (int oy = 0; oy < w.outH; ++oy) {
            for (int ox = 0; ox < w.outW; ++ox) {
                float *target = patches.data() + size_t(ox) * patch;
                for (int ky = 0; ky < w.kernelH; ++ky) {
                    // For stride 2, padding 1 and a kernel of 3, output row 0 takes input rows -1,
                    // 0 and 1, and output row 1 takes rows 1, 2 and 3.
                    const int iy = oy * w.strideH - w.padTop + ky * w.dilationH;
                    for (int kx = 0; kx < w.kernelW; ++kx) {
                        const int ix = ox * w.strideW - w.padLeft + kx * w.dilationW;
                        float *cell = target + (size_t(ky) * w.kernelW + kx) * p.inC;
                        // The zeros have to be written each time: the buffer still holds the
                        // previous row's patches, and a skipped cell would feed those old values
                        // into the product.
                        if (iy < 0 || iy >= p.inH || ix < 0 || ix >= p.inW)
                            std::fill(cell, cell + p.inC, 0.0f);
                        else
                            std::copy_n(src + (size_t(iy) * p.inW + ix) * p.inC, p.inC, cell);
                    }
                }
            }
            // Patches are packed without gaps, so the patch length serves both as the distance
            // between pixels and as the depth.
            packedProduct(patches.data(), size_t(patch), size_t(w.outW), patch, p.weights.data(), p.bias.data(), p.outC,
                          dst + size_t(oy) * w.outW * p.outC, p.activation);
        }
    }
}

namespace {

// A run of output pixels of a depthwise convolution whose taps all lie inside the input
// (multiplier 1), for the channels [c, c + lanes of V): each tap's weights are loaded once
// for the whole run.
template <typename V, int Taps>
KV_INLINE void depthwiseRun(const float *__restrict in, size_t inStep, const size_t *tapOffsets, int taps,
                            const float *__restrict w, size_t channels, const float *__restrict bias,
                            float *__restrict out, size_t outStep, int count, Activation activation)
{
    // A Taps of 0 means the count is known only at run time, in `taps`; the weights are then
    // loaded inside the loop. The array still needs one element, because standard C++ has no
    // arrays of length zero.
    V weights[Taps > 0 ? Taps : 1];
    if constexpr (Taps > 0)
        for (int t = 0; t < Taps; ++t)
            weights[t] = loadVector<V>(w + t * channels);
    const V b = loadVector<V>(bias);
    for (int i = 0; i < count; ++i) {
        // The base is the pixel under the window's first tap, and the tap offsets count from
        // there. They stay valid for the whole run because each step shifts the window without
        // changing its shape.
        const float *base = in + i * inStep;
        V acc = b;
        if constexpr (Taps > 0) {
            for (int t = 0; t < Taps; ++t)
                acc += loadVector<V>(base + tapOffsets[t]) * weights[t];
        } else {
            for (int t = 0; t < taps; ++t)
                acc += loadVector<V>(base + tapOffsets[t]) * loadVector<V>(w + t * channels);
        }
        storeVector(out + i * outStep, activateVector(acc, activation));
    }
}

template <typename V, int Taps>
KV_INLINE void depthwiseRunAllChannels(const float *in, size_t inStep, const size_t *tapOffsets, int taps,
                                       const float *w, int channels, const float *bias, float *out, int count,
                                       Activation activation)
{
    // Channels are covered in groups of 8, 4 and 1, and each group runs over all the pixels before
    // the next begins. With 14 channels the wide variant does 8, 4, 1 and 1, the narrow one 4, 4,
    // 4, 1 and 1. No padding is needed, as no load or store goes past the last channel.
    int c = 0;
    if constexpr (sizeof(V) == sizeof(Vec8))
        for (; c + 8 <= channels; c += 8)
            depthwiseRun<Vec8, Taps>(in + c, inStep, tapOffsets, taps, w + c, size_t(channels), bias + c, out + c,
                                     size_t(channels), count, activation);
    for (; c + 4 <= channels; c += 4)
        depthwiseRun<Vec4, Taps>(in + c, inStep, tapOffsets, taps, w + c, size_t(channels), bias + c, out + c,
                                 size_t(channels), count, activation);
    for (; c < channels; ++c)
        depthwiseRun<float, Taps>(in + c, inStep, tapOffsets, taps, w + c, size_t(channels), bias + c, out + c,
                                  size_t(channels), count, activation);
}

template <typename V>
KV_INLINE void depthwiseInteriorWith(const float *in, size_t inStep, const size_t *tapOffsets, int taps, const float *w,
                                     int channels, const float *bias, float *out, int count, Activation activation)
{
    // Nine taps, as in a 3 by 3 kernel, get a compile-time count, so the loop can unroll and the
    // weights load once per run. Other counts take the general form, with the same sums.
    if (taps == 9)
        depthwiseRunAllChannels<V, 9>(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
    else
        depthwiseRunAllChannels<V, 0>(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
}

KV_WIDE_VECTORS
void depthwiseInteriorWide(const float *in, size_t inStep, const size_t *tapOffsets, int taps, const float *w,
                           int channels, const float *bias, float *out, int count, Activation activation)
{
    depthwiseInteriorWith<Vec8>(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
}

void depthwiseInteriorNarrow(const float *in, size_t inStep, const size_t *tapOffsets, int taps, const float *w,
                             int channels, const float *bias, float *out, int count, Activation activation)
{
    depthwiseInteriorWith<Vec4>(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
}

// A run of output pixels whose taps all lie inside the input (multiplier 1).
void depthwiseInterior(const float *in, size_t inStep, const size_t *tapOffsets, int taps, const float *w, int channels,
                       const float *bias, float *out, int count, Activation activation)
{
    // Chosen once per run of pixels. The caller must have checked that each tap of each pixel lies
    // inside the input, since nothing below this point tests bounds.
    if (wideVectors())
        depthwiseInteriorWide(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
    else
        depthwiseInteriorNarrow(in, inStep, tapOffsets, taps, w, channels, bias, out, count, activation);
}

KV_VECTOR_CLONES
void accumulateDepthwise(float *__restrict acc, const float *__restrict in, const float *__restrict w, int channels)
{
    for (int c = 0; c < channels; ++c)
        acc[c] += in[c] * w[c];
}

// The first and last output whose taps along one axis all lie inside the input.
std::pair<int, int> interiorRange(int outSize, int inSize, int stride, int pad, int kernel, int dilation)
{
    // The result is half-open: `end` is one past the last interior output.
    int first = 0;
    while (first < outSize && first * stride - pad < 0)
        ++first;
    int end = outSize;
    // With 5 outputs, 5 inputs, stride 1, padding 1 and a kernel of 3, output 0 starts at -1 and
    // output 4 reaches index 5, so the range is {1, 4}. When no window fits, for instance a kernel
    // larger than the input, end falls back to first and the range is empty.
    while (end > first && (end - 1) * stride - pad + (kernel - 1) * dilation >= inSize)
        --end;
    return {first, end};
}

} // namespace

// Weights are read in the order kernel row, kernel column, output channel, so one tap's weights
// for all channels are contiguous. The fast runs apply only with a multiplier of 1; otherwise each
// pixel goes through edgePixel, which handles any position.
void depthwiseConv2D(const DepthwiseParams &p, const float *in, float *out)
{
    const Window2D &w = p.window;
    const int outC = p.inC * p.multiplier;
    const size_t inPlane = size_t(p.inH) * p.inW * p.inC;
    const size_t outPlane = size_t(w.outH) * w.outW * outC;
    std::vector<float> expanded(p.multiplier > 1 ? size_t(outC) : 0);
    const auto [yFirst, yEnd] = interiorRange(w.outH, p.inH, w.strideH, w.padTop, w.kernelH, w.dilationH);
    const auto [xFirst, xEnd] = interiorRange(w.outW, p.inW, w.strideW, w.padLeft, w.kernelW, w.dilationW);
    const int taps = w.kernelH * w.kernelW;
    // Distances in floats from a window's first tap to each of its taps. With an input 10 wide, 4
    // channels and no dilation, the tap at row 1, column 2 lies (10 + 2) * 4 = 48 floats on.
    std::vector<size_t> tapOffsets(static_cast<size_t>(taps));
    for (int ky = 0; ky < w.kernelH; ++ky)
        for (int kx = 0; kx < w.kernelW; ++kx)
            tapOffsets[size_t(ky) * w.kernelW + kx] = (size_t(ky) * w.dilationH * p.inW + size_t(kx) * w.dilationW)
                                                      * p.inC;
    // One output pixel the slow way: only the taps that fall on the input.
    auto edgePixel = [&](const float *src, float *acc, int oy, int ox) {
        const int iy0 = oy * w.strideH - w.padTop, ix0 = ox * w.strideW - w.padLeft;
        // acc points straight into the output, so this copy both clears old contents and starts
        // the sum. The bias must hold exactly outC values: fewer would leave old data in the sum,
        // more would spill into the next pixel.
        std::copy(p.bias.begin(), p.bias.end(), acc);
        for (int ky = 0; ky < w.kernelH; ++ky) {
            const int iy = iy0 + ky * w.dilationH;
            if (iy < 0 || iy >= p.inH)
                continue;
            for (int kx = 0; kx < w.kernelW; ++kx) {
                const int ix = ix0 + kx * w.dilationW;
                if (ix < 0 || ix >= p.inW)
                    continue;
                const float *pixel = src + (size_t(iy) * p.inW + ix) * p.inC;
                const float *weights = p.weights.data() + (size_t(ky) * w.kernelW + kx) * outC;
                if (p.multiplier == 1) {
                    accumulateDepthwise(acc, pixel, weights, outC);
                } else {
                    // Repeats each input channel so that it lines up with its outputs: 2 channels
                    // with a multiplier of 3 become c0 c0 c0 c1 c1 c1. The same element-wise
                    // product then works for both cases.
                    for (int c = 0; c < p.inC; ++c)
                        for (int m = 0; m < p.multiplier; ++m)
                            expanded[size_t(c) * p.multiplier + m] = pixel[c];
                    accumulateDepthwise(acc, expanded.data(), weights, outC);
                }
            }
        }
        for (int c = 0; c < outC; ++c)
            acc[c] = activate(acc[c], p.activation);
    };
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + n * inPlane;
        float *dst = out + n * outPlane;
        for (int oy = 0; oy < w.outH; ++oy) {
            float *row = dst + size_t(oy) * w.outW * outC;
            // The test for a non-empty x range is essential. With xFirst equal to xEnd, the jump
            // below would set ox to xFirst - 1, the loop would step back to xFirst, and the row
            // would never finish.
            const bool interiorRow = p.multiplier == 1 && oy >= yFirst && oy < yEnd && xFirst < xEnd;
            for (int ox = 0; ox < w.outW; ++ox) {
                if (interiorRow && ox == xFirst) {
                    // Both are at least 0 for interior pixels, so the conversions to size_t below
                    // cannot wrap.
                    const int iy0 = oy * w.strideH - w.padTop, ix0 = ox * w.strideW - w.padLeft;
                    depthwiseInterior(src + (size_t(iy0) * p.inW + ix0) * p.inC, size_t(w.strideW) * p.inC,
                                      tapOffsets.data(), taps, p.weights.data(), outC, p.bias.data(),
                                      row + size_t(ox) * outC, xEnd - xFirst, p.activation);
                    // The loop's own increment then lands on xEnd, the first pixel of the right
                    // edge.
                    ox = xEnd - 1;
                    continue;
                }
                edgePixel(src, row + size_t(ox) * outC, oy, ox);
            }
        }
    }
}

// Handles maximum and average pooling with one window walk, keeping a running value per channel.
// Padding cells are skipped and not read as zeros, so they cannot win a maximum over negative
// values.
void pool2D(const PoolParams &p, const float *in, float *out)
{
    const Window2D &w = p.window;
    const int c = p.channels;
    std::vector<float> acc(static_cast<size_t>(c));
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + size_t(n) * p.inH * p.inW * c;
        float *dst = out + size_t(n) * w.outH * w.outW * c;
        for (int oy = 0; oy < w.outH; ++oy) {
            for (int ox = 0; ox < w.outW; ++ox) {
                // Minus infinity is the neutral start for a maximum; starting from 0 would hide
                // windows whose values are all negative.
                std::fill(acc.begin(), acc.end(), p.average ? 0.0f : -std::numeric_limits<float>::infinity());
                // One count serves all channels. A 3 by 3 window at a corner with padding 1 covers
                // 4 cells, so its sum is divided by 4, not 9. A window wholly outside averages to
                // 0.
                int cells = 0;
                for (int ky = 0; ky < w.kernelH; ++ky) {
                    const int iy = oy * w.strideH - w.padTop + ky;
                    if (iy < 0 || iy >= p.inH)
                        continue;
                    for (int kx = 0; kx < w.kernelW; ++kx) {
                        const int ix = ox * w.strideW - w.padLeft + kx;
                        if (ix < 0 || ix >= p.inW)
                            continue;
                        ++cells;
                        const float *pixel = src + (size_t(iy) * p.inW + ix) * c;
                        if (p.average)
                            for (int k = 0; k < c; ++k)
                                acc[size_t(k)] += pixel[k];
                        else
                            for (int k = 0; k < c; ++k)
                                acc[size_t(k)] = std::max(acc[size_t(k)], pixel[k]);
                    }
                }
                float *target = dst + (size_t(oy) * w.outW + ox) * c;
                for (int k = 0; k < c; ++k) {
                    // The average counts only the cells inside the input, as the format does.
                    const float v = p.average ? (cells > 0 ? acc[size_t(k)] / float(cells) : 0.0f) : acc[size_t(k)];
                    target[k] = activate(v, p.activation);
                }
            }
        }
    }
}

namespace {

// For Prelu, b is the slope for negative inputs: a = -2 and b = 0.25 give -0.5, while a = 3 stays
// 3. Sub and Prelu are not symmetric, so callers must keep a and b in order.
inline float combine(BinaryKind kind, float a, float b)
{
    switch (kind) {
    case BinaryKind::Add:
        return a + b;
    case BinaryKind::Sub:
        return a - b;
    case BinaryKind::Mul:
        return a * b;
    case BinaryKind::Prelu:
        return a >= 0.0f ? a : a * b;
    }
    return 0.0f;
}

// Strides of a shape aligned to the output's rank, 0 along broadcast dimensions.
std::vector<int64_t> broadcastStrides(const std::vector<int> &shape, const std::vector<int> &outShape)
{
    const size_t rank = outShape.size();
    std::vector<int64_t> strides(rank, 0);
    int64_t stride = 1;
    // Walks from the last dimension because broadcasting lines shapes up at the right. Shape [4,
    // 1] against an output of [2, 4, 3] gives strides [0, 1, 0]: missing and size-1 dimensions
    // stay at the same element. The shape must not have more dimensions than the output.
    for (size_t i = shape.size(); i-- > 0;) {
        const size_t o = i + (rank - shape.size());
        strides[o] = shape[i] == 1 ? 0 : stride;
        stride *= shape[i];
    }
    return strides;
}

} // namespace

namespace {

// The common layouts of a binary operator, with the operation and the activation fixed at
// compile time so that the loops vectorise.
template <BinaryKind kind, Activation activation>
bool binaryFast(const BinaryParams &p, const float *__restrict a, const float *__restrict b, float *__restrict out,
                int64_t total, int64_t aCount, int64_t bCount)
{
    // In these layouts a has the output's full size; a broadcast a goes to the general loop. The
    // per-channel case compares b's last dimension as well as its count: for an output of [4, 4],
    // a b of [4, 1] also has 4 values, but it changes per row and not along the last dimension.
    if (aCount == total && bCount == total) {
        for (int64_t i = 0; i < total; ++i)
            out[i] = activate(combine(kind, a[i], b[i]), activation);
    } else if (aCount == total && bCount == 1) {
        const float value = b[0];
        for (int64_t i = 0; i < total; ++i)
            out[i] = activate(combine(kind, a[i], value), activation);
    } else if (aCount == total && !p.bShape.empty() && bCount == p.outShape.back()
               && p.bShape.back() == p.outShape.back()) {
        // b repeats along the last dimension only (per-channel values).
        for (int64_t i = 0; i < total; i += bCount)
            for (int64_t k = 0; k < bCount; ++k)
                out[i + k] = activate(combine(kind, a[i + k], b[k]), activation);
    } else {
        // Nothing has been written at this point, so the caller can compute the whole output
        // another way.
        return false;
    }
    return true;
}

template <BinaryKind kind>
bool binaryFast(const BinaryParams &p, const float *a, const float *b, float *out, int64_t total, int64_t aCount,
                int64_t bCount)
{
    // Turns the run-time activation into a template argument, so the switch in activate() folds
    // away inside the loops.
    switch (p.activation) {
    case Activation::None:
        return binaryFast<kind, Activation::None>(p, a, b, out, total, aCount, bCount);
    case Activation::Relu:
        return binaryFast<kind, Activation::Relu>(p, a, b, out, total, aCount, bCount);
    case Activation::ReluN1To1:
        return binaryFast<kind, Activation::ReluN1To1>(p, a, b, out, total, aCount, bCount);
    case Activation::Relu6:
        return binaryFast<kind, Activation::Relu6>(p, a, b, out, total, aCount, bCount);
    }
    return false;
}

} // namespace

void binary(const BinaryParams &p, const float *a, const float *b, float *out)
{
    // The products start at 1, so an empty shape counts as a scalar with one element.
    int64_t total = 1;
    for (int d : p.outShape)
        total *= d;
    int64_t aCount = 1, bCount = 1;
    for (int d : p.aShape)
        aCount *= d;
    for (int d : p.bShape)
        bCount *= d;
    const BinaryKind kind = p.kind;
    bool done = false;
    switch (kind) {
    case BinaryKind::Add:
        done = binaryFast<BinaryKind::Add>(p, a, b, out, total, aCount, bCount);
        break;
    case BinaryKind::Sub:
        done = binaryFast<BinaryKind::Sub>(p, a, b, out, total, aCount, bCount);
        break;
    case BinaryKind::Mul:
        done = binaryFast<BinaryKind::Mul>(p, a, b, out, total, aCount, bCount);
        break;
    case BinaryKind::Prelu:
        done = binaryFast<BinaryKind::Prelu>(p, a, b, out, total, aCount, bCount);
        break;
    }
    if (done)
        return;
    const size_t rank = p.outShape.size();
    const std::vector<int64_t> as = broadcastStrides(p.aShape, p.outShape);
    const std::vector<int64_t> bs = broadcastStrides(p.bShape, p.outShape);
    std::vector<int> index(rank, 0);
    int64_t ai = 0, bi = 0;
    // The general path works like an odometer: the last dimension advances first, and a full one
    // rewinds its offsets and carries to the one before. For an output of [2, 3] and a b of [3],
    // bi counts 0, 1, 2, reaches 3, goes back to 0, and the carry adds b's stride of 0, so the
    // second row reads b again.
    for (int64_t i = 0; i < total; ++i) {
        out[i] = activate(combine(kind, a[ai], b[bi]), p.activation);
        for (size_t d = rank; d-- > 0;) {
            ++index[d];
            ai += as[d];
            bi += bs[d];
            if (index[d] < p.outShape[d])
                break;
            ai -= as[d] * index[d];
            bi -= bs[d] * index[d];
            index[d] = 0;
        }
    }
}

// Each output depends only on the input at the same index, so in and out may be the same array.
void unary(UnaryKind kind, const float *in, float *out, size_t count)
{
    switch (kind) {
    case UnaryKind::Relu:
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i] < 0.0f ? 0.0f : in[i];
        return;
    case UnaryKind::Relu6:
        for (size_t i = 0; i < count; ++i)
            out[i] = std::clamp(in[i], 0.0f, 6.0f);
        return;
    case UnaryKind::Logistic:
        // For strongly negative inputs the exponential overflows to infinity and the quotient
        // becomes 0, the correct limit, so no clamp is needed.
        for (size_t i = 0; i < count; ++i)
            out[i] = 1.0f / (1.0f + std::exp(-in[i]));
        return;
    case UnaryKind::HardSwish:
        // Gives 0 at -3 and below and the input itself at 3 and above; in between, 1 becomes 1 * 4
        // / 6, about 0.67.
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i] * std::clamp(in[i] + 3.0f, 0.0f, 6.0f) / 6.0f;
        return;
    case UnaryKind::Abs:
        for (size_t i = 0; i < count; ++i)
            out[i] = std::fabs(in[i]);
        return;
    case UnaryKind::Tanh:
        for (size_t i = 0; i < count; ++i)
            out[i] = std::tanh(in[i]);
        return;
    }
}

void pad(const PadParams &p, const float *in, float *out)
{
    int64_t total = 1;
    for (int d : p.outShape)
        total *= d;
    // Clearing the whole output first means only the input's rows need placing; what they leave
    // uncovered is the padding. The amounts after each dimension are implied by outShape.
    std::fill(out, out + total, 0.0f);
    const size_t rank = p.inShape.size();
    // A scalar has no last dimension, and rank - 1 would wrap around in the code below.
    if (rank == 0) {
        out[0] = in[0];
        return;
    }
    std::vector<int64_t> outStrides(rank, 1);
    for (size_t d = rank - 1; d-- > 0;)
        outStrides[d] = outStrides[d + 1] * p.outShape[d + 1];
    // Copy the input row by row (rows along the last dimension).
    const int64_t rowLength = p.inShape.back();
    int64_t rows = 1;
    for (size_t d = 0; d + 1 < rank; ++d)
        rows *= p.inShape[d];
    std::vector<int> index(rank, 0);
    for (int64_t r = 0; r < rows; ++r) {
        // An input of [2, 3] with one cell before each dimension and an output of [4, 5] has
        // strides [5, 1]: row 0 lands at 1 + 1 * 5 = 6 and row 1 at 1 + 2 * 5 = 11.
        int64_t offset = p.before[rank - 1];
        for (size_t d = 0; d + 1 < rank; ++d)
            offset += (index[d] + p.before[d]) * outStrides[d];
        std::memcpy(out + offset, in + r * rowLength, size_t(rowLength) * sizeof(float));
        // Advances the index over all dimensions but the last, carrying leftwards, so it stays in
        // step with the rows read in order from the input.
        for (size_t d = rank - 1; d-- > 0;) {
            if (++index[d] < p.inShape[d])
                break;
            index[d] = 0;
        }
    }
}

// Interleaves the inputs: for each outer step it takes one chunk from each in turn. With outer = 2
// and chunks of 3 and 1, the output is 3 values of the first, 1 of the second, then the same
// again. p.chunk needs an entry for each input.
void concatenate(const ConcatParams &p, const std::vector<const float *> &inputs, float *out)
{
    float *dst = out;
    for (int64_t o = 0; o < p.outer; ++o)
        for (size_t k = 0; k < inputs.size(); ++k) {
            const float *src = inputs[k] + o * p.chunk[k];
            for (int64_t i = 0; i < p.chunk[k]; ++i)
                *dst++ = activate(src[i], p.activation);
        }
}

namespace {

// Finds the source position of an output index and its two neighbours. With half-pixel centres,
// scale 0.5 and 4 inputs, index 1 maps to 0.25 between 0 and 1, while index 7 maps to 3.25, whose
// upper neighbour 4 is held at 3. `scaled` itself is not clamped.
void interpolationValues(int value, float scale, bool halfPixel, int inputSize, float &scaled, int &lower, int &upper)
{
    scaled = halfPixel ? (float(value) + 0.5f) * scale - 0.5f : float(value) * scale;
    const float floorValue = std::floor(scaled);
    lower = std::max(int(floorValue), 0);
    upper = std::min(int(std::ceil(scaled)), inputSize - 1);
}

} // namespace

void resizeBilinear(const ResizeParams &p, const float *in, float *out)
{
    auto scaleOf = [&](int inSize, int outSize) {
        // Aligned corners map the last output onto the last input: from 4 to 7 the scale is 3 / 6,
        // and output 6 reads position 3. A single output would divide by zero, so it takes the
        // plain ratio.
        if (p.alignCorners && outSize > 1)
            return float(inSize - 1) / float(outSize - 1);
        return float(inSize) / float(outSize);
    };
    const float scaleH = scaleOf(p.inH, p.outH);
    const float scaleW = scaleOf(p.inW, p.outW);
    const int c = p.channels;
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + size_t(n) * p.inH * p.inW * c;
        float *dst = out + size_t(n) * p.outH * p.outW * c;
        for (int y = 0; y < p.outH; ++y) {
            float inY;
            int y0, y1;
            interpolationValues(y, scaleH, p.halfPixelCenters, p.inH, inY, y0, y1);
            // Can be negative at the top edge: a position of -0.25 has y0 = y1 = 0, so the weights
            // are 1.25 and -0.25 on the same row, which still add up to that row's value. The same
            // holds for dx at the left edge.
            const float dy = inY - float(y0);
            for (int x = 0; x < p.outW; ++x) {
                float inX;
                int x0, x1;
                interpolationValues(x, scaleW, p.halfPixelCenters, p.inW, inX, x0, x1);
                const float dx = inX - float(x0);
                const float *p00 = src + (size_t(y0) * p.inW + x0) * c;
                const float *p01 = src + (size_t(y0) * p.inW + x1) * c;
                const float *p10 = src + (size_t(y1) * p.inW + x0) * c;
                const float *p11 = src + (size_t(y1) * p.inW + x1) * c;
                float *target = dst + (size_t(y) * p.outW + x) * c;
                // The four weights sum to 1, so a constant image stays constant up to rounding. At
                // a whole-number position both neighbours coincide and the fraction is 0, which
                // returns the input pixel.
                for (int k = 0; k < c; ++k)
                    target[k] = p00[k] * (1 - dy) * (1 - dx) + p10[k] * dy * (1 - dx) + p01[k] * (1 - dy) * dx
                                + p11[k] * dy * dx;
            }
        }
    }
}

} // namespace vision
