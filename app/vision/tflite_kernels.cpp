#include "vision/tflite_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The convolutions carry most of the work: build them for wide vector units too and let
// the loader pick the variant the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_VECTOR_CLONES __attribute__((target_clones("arch=haswell", "default")))
#else
#define KV_VECTOR_CLONES
#endif

namespace vision {

namespace {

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
    return v;
}

void activateAll(float *values, size_t count, Activation a)
{
    if (a == Activation::None)
        return;
    for (size_t i = 0; i < count; ++i)
        values[i] = activate(values[i], a);
}

} // namespace

std::vector<float> reorderConvWeights(const std::vector<float> &weights, int outC, int kH, int kW, int inC)
{
    std::vector<float> reordered(weights.size());
    for (int o = 0; o < outC; ++o)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int i = 0; i < inC; ++i)
                    reordered[((size_t(y) * kW + x) * inC + i) * outC + o] =
                        weights[((size_t(o) * kH + y) * kW + x) * inC + i];
    return reordered;
}

namespace {

// Accumulates one output pixel's channels: acc[o] += sum over i of in[i] * w[i][o].
KV_VECTOR_CLONES
void accumulatePixel(float *__restrict acc, const float *__restrict in, const float *__restrict w, int inC, int outC)
{
    for (int i = 0; i < inC; ++i) {
        const float v = in[i];
        const float *__restrict row = w + size_t(i) * outC;
        for (int o = 0; o < outC; ++o)
            acc[o] += v * row[o];
    }
}

// A 1x1 convolution over a run of pixels: out[p][o] = bias[o] + sum over c of
// in[p][c] * w[c][o]. Four pixels and eight outputs at a time stay in registers for the
// whole sum (sixteen where there are that many, a full cache line of weights).
KV_VECTOR_CLONES
void pointwiseConv(const float *__restrict in, float *__restrict out, const float *__restrict w,
                   const float *__restrict bias, size_t pixels, int inC, int outC)
{
    size_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        const float *i0 = in + p * inC, *i1 = i0 + inC, *i2 = i1 + inC, *i3 = i2 + inC;
        float *o0 = out + p * outC, *o1 = o0 + outC, *o2 = o1 + outC, *o3 = o2 + outC;
        int o = 0;
        for (; o + 16 <= outC; o += 16) {
            float a0[16], a1[16], a2[16], a3[16];
            for (int k = 0; k < 16; ++k)
                a0[k] = a1[k] = a2[k] = a3[k] = bias[o + k];
            for (int c = 0; c < inC; ++c) {
                const float *r = w + size_t(c) * outC + o;
                const float v0 = i0[c], v1 = i1[c], v2 = i2[c], v3 = i3[c];
                for (int k = 0; k < 16; ++k) {
                    a0[k] += v0 * r[k];
                    a1[k] += v1 * r[k];
                    a2[k] += v2 * r[k];
                    a3[k] += v3 * r[k];
                }
            }
            for (int k = 0; k < 16; ++k) {
                o0[o + k] = a0[k];
                o1[o + k] = a1[k];
                o2[o + k] = a2[k];
                o3[o + k] = a3[k];
            }
        }
        for (; o + 8 <= outC; o += 8) {
            float a0[8], a1[8], a2[8], a3[8];
            for (int k = 0; k < 8; ++k)
                a0[k] = a1[k] = a2[k] = a3[k] = bias[o + k];
            for (int c = 0; c < inC; ++c) {
                const float *r = w + size_t(c) * outC + o;
                const float v0 = i0[c], v1 = i1[c], v2 = i2[c], v3 = i3[c];
                for (int k = 0; k < 8; ++k) {
                    a0[k] += v0 * r[k];
                    a1[k] += v1 * r[k];
                    a2[k] += v2 * r[k];
                    a3[k] += v3 * r[k];
                }
            }
            for (int k = 0; k < 8; ++k) {
                o0[o + k] = a0[k];
                o1[o + k] = a1[k];
                o2[o + k] = a2[k];
                o3[o + k] = a3[k];
            }
        }
        for (; o < outC; ++o) {
            float a0 = bias[o], a1 = bias[o], a2 = bias[o], a3 = bias[o];
            for (int c = 0; c < inC; ++c) {
                const float r = w[size_t(c) * outC + o];
                a0 += i0[c] * r;
                a1 += i1[c] * r;
                a2 += i2[c] * r;
                a3 += i3[c] * r;
            }
            o0[o] = a0;
            o1[o] = a1;
            o2[o] = a2;
            o3[o] = a3;
        }
    }
    for (; p < pixels; ++p) {
        float *o0 = out + p * outC;
        std::copy(bias, bias + outC, o0);
        accumulatePixel(o0, in + p * inC, w, inC, outC);
    }
}

} // namespace

void conv2D(const Conv2DParams &p, const float *in, float *out)
{
    const Window2D &w = p.window;
    const size_t inPlane = size_t(p.inH) * p.inW * p.inC;
    const size_t outPlane = size_t(w.outH) * w.outW * p.outC;
    const bool pointwise = w.kernelH == 1 && w.kernelW == 1 && w.strideH == 1 && w.strideW == 1 && w.padTop == 0
                           && w.padLeft == 0;
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + n * inPlane;
        float *dst = out + n * outPlane;
        if (pointwise) {
            pointwiseConv(src, dst, p.weights.data(), p.bias.data(), size_t(w.outH) * w.outW, p.inC, p.outC);
        } else {
            // Each output row's patches gathered side by side (zeros outside the input),
            // then one pointwise product with the weights, whose order matches the patch's.
            const int patch = w.kernelH * w.kernelW * p.inC;
            std::vector<float> patches(size_t(w.outW) * patch);
            for (int oy = 0; oy < w.outH; ++oy) {
                for (int ox = 0; ox < w.outW; ++ox) {
                    float *target = patches.data() + size_t(ox) * patch;
                    for (int ky = 0; ky < w.kernelH; ++ky) {
                        const int iy = oy * w.strideH - w.padTop + ky * w.dilationH;
                        for (int kx = 0; kx < w.kernelW; ++kx) {
                            const int ix = ox * w.strideW - w.padLeft + kx * w.dilationW;
                            float *cell = target + (size_t(ky) * w.kernelW + kx) * p.inC;
                            if (iy < 0 || iy >= p.inH || ix < 0 || ix >= p.inW)
                                std::fill(cell, cell + p.inC, 0.0f);
                            else
                                std::copy_n(src + (size_t(iy) * p.inW + ix) * p.inC, p.inC, cell);
                        }
                    }
                }
                pointwiseConv(patches.data(), dst + size_t(oy) * w.outW * p.outC, p.weights.data(), p.bias.data(),
                              size_t(w.outW), patch, p.outC);
            }
        }
        activateAll(dst, outPlane, p.activation);
    }
}

namespace {

KV_VECTOR_CLONES
void accumulateDepthwise(float *__restrict acc, const float *__restrict in, const float *__restrict w, int channels)
{
    for (int c = 0; c < channels; ++c)
        acc[c] += in[c] * w[c];
}

// One output pixel of a depthwise convolution whose taps all lie inside the input (and a
// multiplier of 1): eight channels at a time summed over every tap in registers.
KV_VECTOR_CLONES
void depthwiseInterior(float *__restrict out, const float *__restrict in, const float *__restrict w,
                       const float *__restrict bias, int channels, int kH, int kW, size_t rowStride,
                       size_t columnStride, int dilationH, int dilationW)
{
    int c = 0;
    for (; c + 8 <= channels; c += 8) {
        float a[8];
        for (int k = 0; k < 8; ++k)
            a[k] = bias[c + k];
        for (int ky = 0; ky < kH; ++ky)
            for (int kx = 0; kx < kW; ++kx) {
                const float *pixel = in + size_t(ky) * dilationH * rowStride + size_t(kx) * dilationW * columnStride
                                     + c;
                const float *weights = w + (size_t(ky) * kW + kx) * channels + c;
                for (int k = 0; k < 8; ++k)
                    a[k] += pixel[k] * weights[k];
            }
        for (int k = 0; k < 8; ++k)
            out[c + k] = a[k];
    }
    for (; c < channels; ++c) {
        float a = bias[c];
        for (int ky = 0; ky < kH; ++ky)
            for (int kx = 0; kx < kW; ++kx)
                a += in[size_t(ky) * dilationH * rowStride + size_t(kx) * dilationW * columnStride + c]
                     * w[(size_t(ky) * kW + kx) * channels + c];
        out[c] = a;
    }
}

} // namespace

void depthwiseConv2D(const DepthwiseParams &p, const float *in, float *out)
{
    const Window2D &w = p.window;
    const int outC = p.inC * p.multiplier;
    const size_t inPlane = size_t(p.inH) * p.inW * p.inC;
    const size_t outPlane = size_t(w.outH) * w.outW * outC;
    std::vector<float> expanded(p.multiplier > 1 ? size_t(outC) : 0);
    for (int n = 0; n < p.batch; ++n) {
        const float *src = in + n * inPlane;
        float *dst = out + n * outPlane;
        for (int oy = 0; oy < w.outH; ++oy) {
            for (int ox = 0; ox < w.outW; ++ox) {
                float *acc = dst + (size_t(oy) * w.outW + ox) * outC;
                const int iy0 = oy * w.strideH - w.padTop, ix0 = ox * w.strideW - w.padLeft;
                if (p.multiplier == 1 && iy0 >= 0 && ix0 >= 0 && iy0 + (w.kernelH - 1) * w.dilationH < p.inH
                    && ix0 + (w.kernelW - 1) * w.dilationW < p.inW) {
                    depthwiseInterior(acc, src + (size_t(iy0) * p.inW + ix0) * p.inC, p.weights.data(), p.bias.data(),
                                      outC, w.kernelH, w.kernelW, size_t(p.inW) * p.inC, size_t(p.inC), w.dilationH,
                                      w.dilationW);
                    continue;
                }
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
                            for (int c = 0; c < p.inC; ++c)
                                for (int m = 0; m < p.multiplier; ++m)
                                    expanded[size_t(c) * p.multiplier + m] = pixel[c];
                            accumulateDepthwise(acc, expanded.data(), weights, outC);
                        }
                    }
                }
            }
        }
        activateAll(dst, outPlane, p.activation);
    }
}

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
                std::fill(acc.begin(), acc.end(), p.average ? 0.0f : -std::numeric_limits<float>::infinity());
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
    for (size_t i = shape.size(); i-- > 0;) {
        const size_t o = i + (rank - shape.size());
        strides[o] = shape[i] == 1 ? 0 : stride;
        stride *= shape[i];
    }
    return strides;
}

} // namespace

namespace {

// The common layouts of a binary operator, with the operation fixed at compile time.
template <BinaryKind kind>
bool binaryFast(const BinaryParams &p, const float *a, const float *b, float *out, int64_t total, int64_t aCount,
                int64_t bCount)
{
    if (aCount == total && bCount == total) {
        for (int64_t i = 0; i < total; ++i)
            out[i] = combine(kind, a[i], b[i]);
    } else if (aCount == total && bCount == 1) {
        for (int64_t i = 0; i < total; ++i)
            out[i] = combine(kind, a[i], b[0]);
    } else if (aCount == total && !p.bShape.empty() && bCount == p.outShape.back()
               && p.bShape.back() == p.outShape.back()) {
        // b repeats along the last dimension only (per-channel values).
        for (int64_t i = 0; i < total; i += bCount)
            for (int64_t k = 0; k < bCount; ++k)
                out[i + k] = combine(kind, a[i + k], b[k]);
    } else {
        return false;
    }
    activateAll(out, size_t(total), p.activation);
    return true;
}

} // namespace

void binary(const BinaryParams &p, const float *a, const float *b, float *out)
{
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
        for (size_t i = 0; i < count; ++i)
            out[i] = 1.0f / (1.0f + std::exp(-in[i]));
        return;
    case UnaryKind::HardSwish:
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
    std::fill(out, out + total, 0.0f);
    const size_t rank = p.inShape.size();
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
        int64_t offset = p.before[rank - 1];
        for (size_t d = 0; d + 1 < rank; ++d)
            offset += (index[d] + p.before[d]) * outStrides[d];
        std::memcpy(out + offset, in + r * rowLength, size_t(rowLength) * sizeof(float));
        for (size_t d = rank - 1; d-- > 0;) {
            if (++index[d] < p.inShape[d])
                break;
            index[d] = 0;
        }
    }
}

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
                for (int k = 0; k < c; ++k)
                    target[k] = p00[k] * (1 - dy) * (1 - dx) + p10[k] * dy * (1 - dx) + p01[k] * (1 - dy) * dx
                                + p11[k] * dy * dx;
            }
        }
    }
}

} // namespace vision
