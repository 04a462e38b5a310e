// The TensorFlow Lite interpreter: each operator against a hand-computed case, the clear
// errors for what it does not run or cannot read, and the real face models, the
// short-range detector checked against ONNX Runtime on the same network.

#include "core/errors.h"
#include "tflite_test_models.h"
#include "vision/onnx_runtime_sessions.h"
#include "vision/tflite_interpreter.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <cmath>
#include <cstring>
#include <random>

using namespace kv::tflite;
using vision::BufferPlan;
using vision::TfliteInterpreter;

namespace {

// Builtin operator codes of the format.
enum Code {
    // These numbers are stored in the model, so they must keep the values of the format. The gaps
    // are operators that no test here uses.
    ADD = 0,
    AVERAGE_POOL_2D = 1,
    CONCATENATION = 2,
    CONV_2D = 3,
    DEPTHWISE_CONV_2D = 4,
    DEQUANTIZE = 6,
    LOGISTIC = 14,
    MAX_POOL_2D = 17,
    MUL = 18,
    RELU = 19,
    RELU6 = 21,
    RESHAPE = 22,
    RESIZE_BILINEAR = 23,
    // Used only by the refusal test, as an operator that the interpreter does not run.
    SOFTMAX = 25,
    PAD = 34,
    SUB = 41,
    PRELU = 54,
    ABS = 101,
    HARD_SWISH = 117
};

// Loads the model with the default buffer plan, sets inputs[i] as graph input i, runs once and
// returns output 0. The order of the inputs must therefore be the one given to finish(). Tests
// that need a second output or a shape drive the interpreter themselves.
std::vector<float> runOne(const QByteArray &model, const std::vector<std::vector<float>> &inputs)
{
    auto interpreter = TfliteInterpreter::fromBytes(model);
    for (size_t i = 0; i < inputs.size(); ++i)
        interpreter->setInput(int(i), inputs[i]);
    interpreter->invoke();
    return interpreter->outputValues(0);
}

// Compares with an absolute tolerance of 1e-5. The sizes are checked first because the loop
// indexes both vectors with the same i. A failure returns from this helper only: the calling test
// goes on, already marked as failed.
void compareValues(const std::vector<float> &actual, const std::vector<float> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::fabs(actual[i] - expected[i]) > 1e-5f)
            QFAIL(qPrintable(QStringLiteral("value %1: %2, expected %3").arg(i).arg(actual[i]).arg(expected[i])));
}

// Returns the message of the StateError thrown at load, or an empty string if the model loads.
// Other exception types pass through to the test.
QString loadError(const QByteArray &model)
{
    try {
        TfliteInterpreter::fromBytes(model);
    } catch (const StateError &error) {
        return errorText(error);
    }
    return {};
}

} // namespace

class TfliteInterpreterTest : public QObject {
    Q_OBJECT

private slots:
    void convolution();
    void depthwiseConvolution();
    // QTest finds the rows of a test by the _data suffix, so the two slots of such a pair have to
    // be renamed together.
    void convolutionsMatchADirectSum_data();
    void convolutionsMatchADirectSum();
    void pooling();
    void elementwise_data();
    void elementwise();
    void unaryOperators();
    void activationsAfterAnOperator_data();
    void activationsAfterAnOperator();
    void padReshapeConcatenate();
    void resizeBilinear_data();
    void resizeBilinear();
    void dequantizeFloat16();
    void rejectsWhatItCannotRun_data();
    void rejectsWhatItCannotRun();
    void loadsTheFaceModels();
    void shortRangeDetectorMatchesOnnxRuntime();
    void sharedBufferOfASmallModel_data();
    void sharedBufferOfASmallModel();
    void faceModelsGiveTheSameBitsInTheSharedBuffer();
};

void TfliteInterpreterTest::convolution()
{
    // 3x3 input 1..9, two 2x2 filters: [1,0,0,1] and [0,1,-1,0], bias 0.5 and -100 (the
    // second output clipped by the fused RELU).
    {
        // Filters are stored as [outputs, height, width, inputs], so the first four weights belong
        // to output 0. At (0,0) it gives 1 + 5 + 0.5 = 6.5, and output 1 gives 2 - 4 - 100 = -102,
        // which RELU turns into 0. The two outputs alternate in the expected values.
        TfliteTestModel m;
        const int in = m.activation({1, 3, 3, 1});
        const int filter = m.floats({2, 2, 2, 1}, {1, 0, 0, 1, 0, 1, -1, 0});
        const int bias = m.floats({2}, {0.5f, -100.0f});
        const int out = m.activation({1, 2, 2, 2});
        m.op(CONV_2D, {in, filter, bias}, {out}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), Padding_VALID, 1, 1, ActivationFunctionType_RELU).Union());
        const auto values = runOne(m.finish({in}, {out}), {{1, 2, 3, 4, 5, 6, 7, 8, 9}});
        compareValues(values, {6.5f, 0, 8.5f, 0, 12.5f, 0, 14.5f, 0});
    }
    // SAME padding, stride 2: the 2x2 output reads rows/columns 0-1 and 2 (padded below
    // and right); second filter without bias and activation.
    {
        TfliteTestModel m;
        // The output has ceil(3 / 2) = 2 rows. They need (2 - 1) * 2 + 2 - 3 = 1 row of padding,
        // and half of that rounds down to 0 before the input, so the whole row goes after it. The
        // columns work the same way.
        const int in = m.activation({1, 3, 3, 1});
        const int filter = m.floats({1, 2, 2, 1}, {1, 2, 3, 4});
        const int out = m.activation({1, 2, 2, 1});
        // Index -1 stands for an optional input that is left out, here the bias.
        m.op(CONV_2D, {in, filter, -1}, {out}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), Padding_SAME, 2, 2).Union());
        const auto values = runOne(m.finish({in}, {out}), {{1, 2, 3, 4, 5, 6, 7, 8, 9}});
        // (0,0): 1*1+2*2+4*3+5*4 = 37; (0,1): 3*1+6*3 = 21; (1,0): 7*1+8*2 = 23; (1,1): 9.
        compareValues(values, {37, 21, 23, 9});
    }
    // A 1x1 convolution over five pixels (four at a time and the rest) with 3 inputs, 2 outputs.
    {
        // For the first pixel 1,2,3 the filters give 1 + 3 = 4 and 2 * 2 = 4. Both outputs agree
        // at every pixel because the three inputs are consecutive numbers.
        TfliteTestModel m;
        const int in = m.activation({1, 1, 5, 3});
        const int filter = m.floats({2, 1, 1, 3}, {1, 0, 1, 0, 2, 0});
        const int out = m.activation({1, 1, 5, 2});
        m.op(CONV_2D, {in, filter, -1}, {out}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), Padding_SAME, 1, 1).Union());
        const auto values = runOne(m.finish({in}, {out}), {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}});
        compareValues(values, {4, 4, 10, 10, 16, 16, 22, 22, 28, 28});
    }
    // Constants the convolutions copy at load and another operator reads when it runs: the
    // bias is added again by an ADD, the weights of the first convolution are those of the
    // second too. The copies made at load must not take the values from the later readers.
    {
        TfliteTestModel m;
        const int in = m.activation({1, 1, 1, 2});
        const int filter = m.floats({2, 1, 1, 2}, {1, 0, 0, 1});
        const int bias = m.floats({2}, {10, 20});
        const int once = m.activation({1, 1, 1, 2});
        const int twice = m.activation({1, 1, 1, 2});
        const int out = m.activation({1, 1, 1, 2});
        // Both filters are the identity, so the values can be followed by hand: 1,2 becomes 11,22
        // with the bias, stays 11,22 in the second convolution, and the ADD makes it 21,42. A bias
        // lost after loading would show in the last step.
        m.op(CONV_2D, {in, filter, bias}, {once}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), Padding_VALID, 1, 1).Union());
        m.op(CONV_2D, {once, filter, -1}, {twice}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), Padding_VALID, 1, 1).Union());
        m.op(ADD, {twice, bias}, {out}, BuiltinOptions_AddOptions, CreateAddOptions(m.builder()).Union());
        compareValues(runOne(m.finish({in}, {out}), {{1, 2}}), {21, 42});
    }
}

void TfliteInterpreterTest::depthwiseConvolution()
{
    // Two channels, 3x3 kernel, SAME padding over a 2x2 input: each output sums the
    // kernel cells that fall on the input.
    TfliteTestModel m;
    // A 3x3 kernel with stride 1 needs two rows and columns of padding here, one on each side. At
    // (0,0) the kernel's first row and column therefore lie outside the input, which leaves cells
    // 4, 5, 7 and 8.
    const int in = m.activation({1, 2, 2, 2});
    std::vector<float> weights(18);
    // Depthwise weights are stored as [1, height, width, channels], so the two channels alternate
    // within each kernel cell.
    for (int i = 0; i < 9; ++i) {
        weights[size_t(i) * 2] = 1;            // channel 0: all ones
        weights[size_t(i) * 2 + 1] = float(i); // channel 1: cell numbers 0..8
    }
    const int filter = m.floats({1, 3, 3, 2}, weights);
    const int bias = m.floats({2}, {1, 0});
    const int out = m.activation({1, 2, 2, 2});
    m.op(DEPTHWISE_CONV_2D, {in, filter, bias}, {out}, BuiltinOptions_DepthwiseConv2DOptions,
         CreateDepthwiseConv2DOptions(m.builder(), Padding_SAME, 1, 1, 1).Union());
    // channel 0 input [1,2;3,4], channel 1 input [1,1;1,1].
    const auto values = runOne(m.finish({in}, {out}), {{1, 1, 2, 1, 3, 1, 4, 1}});
    // Channel 0 (ones, bias 1): every output sees all four inputs: 11.
    // Channel 1 at (0,0) sees cells 4,5,7,8 = 24; (0,1): 3,4,6,7 = 20; (1,0): 1,2,4,5 = 12; (1,1): 0,1,3,4 = 8.
    compareValues(values, {11, 24, 11, 20, 11, 12, 11, 8});
}

void TfliteInterpreterTest::convolutionsMatchADirectSum_data()
{
    // Sizes that run through every path of the blocked kernels: blocks of pixels and of
    // outputs and their remainders, channel counts that are not multiples of the vector
    // width, the taps at the border, strides, larger kernels and channel multipliers.
    QTest::addColumn<bool>("depthwise");
    QTest::addColumn<int>("kernel");
    QTest::addColumn<int>("stride");
    QTest::addColumn<bool>("same");
    QTest::addColumn<int>("inC");
    // In the depthwise rows outC must be a multiple of inC, since the test takes outC / inC as the
    // channel multiplier.
    QTest::addColumn<int>("outC");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    // Holds an ActivationFunctionType as an int, not one of the operator codes above.
    QTest::addColumn<int>("activation");
    QTest::newRow("pointwise 5 to 21") << false << 1 << 1 << false << 5 << 21 << 3 << 7
                                       << int(ActivationFunctionType_RELU6);
    QTest::newRow("pointwise 40 to 8") << false << 1 << 1 << true << 40 << 8 << 2 << 3
                                       << int(ActivationFunctionType_NONE);
    // SAME gives 5x6 outputs from 9x11 inputs. The height needs (5 - 1) * 2 + 3 - 9 = 2 rows of
    // padding, so one lies on each side, and the width comes to the same.
    QTest::newRow("3x3 stride 2 same, 3 to 10")
        << false << 3 << 2 << true << 3 << 10 << 9 << 11 << int(ActivationFunctionType_RELU);
    QTest::newRow("3x3 same, 7 to 40") << false << 3 << 1 << true << 7 << 40 << 6 << 6
                                       << int(ActivationFunctionType_NONE);
    // VALID gives (9 - 5) / 2 + 1 = 3 rows and (12 - 5) / 2 + 1 = 4 columns. The last kernel
    // covers columns 6 to 10, so column 11 is never read.
    QTest::newRow("5x5 stride 2 valid, 2 to 3")
        << false << 5 << 2 << false << 2 << 3 << 9 << 12 << int(ActivationFunctionType_RELU_N1_TO_1);
    QTest::newRow("depthwise 3x3 same, 13 channels")
        << true << 3 << 1 << true << 13 << 13 << 6 << 9 << int(ActivationFunctionType_RELU);
    // The padding is uneven here. The height 7 needs two rows, one on each side, while the width 8
    // needs (4 - 1) * 2 + 3 - 8 = 1 column, which goes to the right.
    QTest::newRow("depthwise 3x3 stride 2, 24 channels")
        << true << 3 << 2 << true << 24 << 24 << 7 << 8 << int(ActivationFunctionType_NONE);
    QTest::newRow("depthwise 5x5 valid, 12 channels")
        << true << 5 << 1 << false << 12 << 12 << 8 << 8 << int(ActivationFunctionType_RELU6);
    // Each input channel feeds two neighbouring outputs: 0 and 1 read channel 0, 2 and 3 read
    // channel 1, 4 and 5 read channel 2.
    QTest::newRow("depthwise 3x3, multiplier 2")
        << true << 3 << 1 << true << 3 << 6 << 5 << 5 << int(ActivationFunctionType_NONE);
}

// Computes the convolution a second time with plain loops over output pixels and kernel cells,
// then compares the interpreter's result with it. The expected values depend only on the layouts
// and the padding rule written here, not on how the interpreter splits the work.
void TfliteInterpreterTest::convolutionsMatchADirectSum()
{
    QFETCH(bool, depthwise);
    QFETCH(int, kernel);
    QFETCH(int, stride);
    QFETCH(bool, same);
    QFETCH(int, inC);
    QFETCH(int, outC);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, activation);
    // The fixed seed makes a failure repeatable. Input, weights and bias are drawn in turn from
    // this one generator, so reordering the three calls changes the values.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    auto values = [&](size_t count) {
        std::vector<float> v(count);
        for (float &x : v)
            x = uniform(random);
        return v;
    };
    const std::vector<float> input = values(size_t(height) * width * inC);
    // A depthwise output has one kernel of its own, a normal one has a kernel for each input
    // channel. With a 3x3 kernel, 3 to 10 channels need 9 * 30 = 270 weights, and depthwise 3 to 6
    // needs 9 * 6 = 54.
    const std::vector<float> weights = values(size_t(kernel) * kernel * (depthwise ? outC : inC * outC));
    const std::vector<float> bias = values(size_t(outC));
    // The output size and the padding before, as the format defines them.
    auto outSize = [&](int in) { return same ? (in + stride - 1) / stride : (in - kernel) / stride + 1; };
    // These sizes are used twice, for the loops below and for the output shape declared in the
    // model.
    const int outH = outSize(height), outW = outSize(width);
    // An odd amount of padding puts the extra cell after the input, because the division rounds
    // down. For a width of 8, kernel 3 and stride 2 the total is 1 and the part before is 0. The
    // max() covers kernels that leave input cells over, where the total would be negative.
    auto padBefore = [&](int in, int out) { return same ? std::max((out - 1) * stride + kernel - in, 0) / 2 : 0; };
    const int padTop = padBefore(height, outH), padLeft = padBefore(width, outW);

    std::vector<float> expected;
    for (int oy = 0; oy < outH; ++oy)
        for (int ox = 0; ox < outW; ++ox)
            for (int o = 0; o < outC; ++o) {
                // Summing in double keeps the rounding of this reference far below the tolerance
                // of compareValues().
                double sum = bias[size_t(o)];
                for (int ky = 0; ky < kernel; ++ky)
                    for (int kx = 0; kx < kernel; ++kx) {
                        // Maps a kernel cell to an input cell. With padTop 1, the first output row
                        // and ky 0 give iy = -1, a cell in the padding. Such cells are skipped,
                        // which is the same as reading zeros.
                        const int iy = oy * stride - padTop + ky, ix = ox * stride - padLeft + kx;
                        if (iy < 0 || iy >= height || ix < 0 || ix >= width)
                            continue;
                        const float *pixel = input.data() + (size_t(iy) * width + ix) * inC;
                        if (depthwise) // weights [1][kH][kW][outC], output o reads channel o / multiplier
                            sum += double(pixel[o / (outC / inC)]) * weights[(size_t(ky) * kernel + kx) * outC + o];
                        else // weights [outC][kH][kW][inC]
                            for (int i = 0; i < inC; ++i)
                                sum += double(pixel[i])
                                       * weights[((size_t(o) * kernel + ky) * kernel + kx) * inC + size_t(i)];
                    }
                // The fused activation comes last, after the bias and the whole sum.
                if (activation == ActivationFunctionType_RELU)
                    sum = std::max(sum, 0.0);
                else if (activation == ActivationFunctionType_RELU6)
                    sum = std::clamp(sum, 0.0, 6.0);
                else if (activation == ActivationFunctionType_RELU_N1_TO_1)
                    sum = std::clamp(sum, -1.0, 1.0);
                // The loop order row, column, channel is the memory order of the output tensor, so
                // appending is enough.
                expected.push_back(float(sum));
            }

    TfliteTestModel m;
    // The same network as a model: the weights go in unchanged, because the sums above already
    // index them in the layout that each operator expects.
    const int in = m.activation({1, height, width, inC});
    const int filter = m.floats(depthwise ? std::vector<int>{1, kernel, kernel, outC}
                                          : std::vector<int>{outC, kernel, kernel, inC},
                                weights);
    const int b = m.floats({outC}, bias);
    const int out = m.activation({1, outH, outW, outC});
    const Padding padding = same ? Padding_SAME : Padding_VALID;
    // The row stores the activation as an int, and the options table needs the enum type back.
    const auto fused = ActivationFunctionType(activation);
    if (depthwise)
        m.op(DEPTHWISE_CONV_2D, {in, filter, b}, {out}, BuiltinOptions_DepthwiseConv2DOptions,
             CreateDepthwiseConv2DOptions(m.builder(), padding, stride, stride, outC / inC, fused).Union());
    else
        m.op(CONV_2D, {in, filter, b}, {out}, BuiltinOptions_Conv2DOptions,
             CreateConv2DOptions(m.builder(), padding, stride, stride, fused).Union());
    compareValues(runOne(m.finish({in}, {out}), {input}), expected);
}

// Both cases use the 4x4 input 1..16. The pool options take the strides first and then the filter
// size.
void TfliteInterpreterTest::pooling()
{
    const std::vector<float> input{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        TfliteTestModel m;
        const int in = m.activation({1, 4, 4, 1});
        const int out = m.activation({1, 2, 2, 1});
        // Windows of 2x2 with stride 2 do not overlap: the first one holds 1, 2, 5, 6 and gives 6.
        m.op(MAX_POOL_2D, {in}, {out}, BuiltinOptions_Pool2DOptions,
             CreatePool2DOptions(m.builder(), Padding_VALID, 2, 2, 2, 2).Union());
        compareValues(runOne(m.finish({in}, {out}), {input}), {6, 8, 14, 16});
    }
    {
        // Average 3x3 stride 1 with SAME padding counts only the cells inside the input.
        TfliteTestModel m;
        const int in = m.activation({1, 4, 4, 1});
        const int out = m.activation({1, 4, 4, 1});
        m.op(AVERAGE_POOL_2D, {in}, {out}, BuiltinOptions_Pool2DOptions,
             CreatePool2DOptions(m.builder(), Padding_SAME, 1, 1, 3, 3).Union());
        const auto values = runOne(m.finish({in}, {out}), {input});
        // The three values checked next differ in how many cells the window covers: 4 at the
        // corners (index 0 and 3) and 9 inside (index 5). Dividing by 9 everywhere would give 14 /
        // 9 instead of 3.5 at index 0.
        QCOMPARE(values.size(), size_t(16));
        QCOMPARE(values[0], (1 + 2 + 5 + 6) / 4.0f);
        QCOMPARE(values[5], (1 + 2 + 3 + 5 + 6 + 7 + 9 + 10 + 11) / 9.0f);
        QCOMPARE(values[3], (3 + 4 + 7 + 8) / 4.0f);
    }
}

void TfliteInterpreterTest::elementwise_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<std::vector<float>>("expected");
    // a = [1,-2,3,-4] as [1,2,2,1]... shaped [1,2,1,2]; b = [10, 20] along the last dimension.
    QTest::newRow("add") << int(ADD) << std::vector<float>{11, 18, 13, 16};
    // The order of the operands matters here: a - b, so 1 - 10 = -9 and -2 - 20 = -22.
    QTest::newRow("sub") << int(SUB) << std::vector<float>{-9, -22, -7, -24};
    QTest::newRow("mul") << int(MUL) << std::vector<float>{10, -40, 30, -80};
    // PRELU multiplies only the negative values by the slope of their channel: -2 * 20 = -40,
    // while 1 and 3 pass unchanged.
    QTest::newRow("prelu") << int(PRELU) << std::vector<float>{1, -40, 3, -80};
}

// Runs one operator on a tensor and a pair of values repeated along the last dimension, then a
// broadcast in which both sides are stretched.
void TfliteInterpreterTest::elementwise()
{
    QFETCH(int, code);
    QFETCH(std::vector<float>, expected);
    TfliteTestModel m;
    const int a = m.activation({1, 2, 1, 2});
    // The PRELU slopes are constants in the model, while the other operators take b as a second
    // graph input. The input list of the model and the vectors given to runOne() must follow the
    // same split.
    const int b = code == PRELU ? m.floats({1, 1, 2}, {10, 20}) : m.activation({2});
    const int out = m.activation({1, 2, 1, 2});
    m.op(code, {a, b}, {out});
    const QByteArray model = m.finish(code == PRELU ? std::vector<int>{a} : std::vector<int>{a, b}, {out});
    std::vector<std::vector<float>> inputs{{1, -2, 3, -4}};
    if (code != PRELU)
        inputs.push_back({10, 20});
    compareValues(runOne(model, inputs), expected);

    // The general broadcast: [2,1] against [1,3].
    TfliteTestModel g;
    // Neither shape contains the other: x repeats along the columns and y along the rows, giving
    // 10 + {1, 2, 3} and then 20 + {1, 2, 3}. This part is the same for every row of the test.
    const int x = g.activation({2, 1});
    const int y = g.floats({1, 3}, {1, 2, 3});
    const int z = g.activation({2, 3});
    g.op(ADD, {x, y}, {z}, BuiltinOptions_AddOptions, CreateAddOptions(g.builder()).Union());
    compareValues(runOne(g.finish({x}, {z}), {{10, 20}}), {11, 12, 13, 21, 22, 23});
}

void TfliteInterpreterTest::unaryOperators()
{
    const std::vector<float> input{-4, -1, 0, 1, 4};
    // The inputs -4 and 4 lie beyond the bends of HARD_SWISH, x * clamp(x + 3, 0, 6) / 6: -4 gives
    // 0, and 4 gives 4 * 6 / 6 = 4. Between them, -1 gives -1 * 2 / 6.
    const std::vector<std::pair<int, std::vector<float>>> cases{
        {RELU, {0, 0, 0, 1, 4}},
        {ABS, {4, 1, 0, 1, 4}},
        {HARD_SWISH, {0, -1.0f * 2 / 6, 0, 4.0f / 6, 4}},
        {LOGISTIC,
         {1 / (1 + std::exp(4.0f)), 1 / (1 + std::exp(1.0f)), 0.5f, 1 / (1 + std::exp(-1.0f)),
          1 / (1 + std::exp(-4.0f))}},
    };
    for (const auto &[code, expected] : cases) {
        TfliteTestModel m;
        const int in = m.activation({5});
        const int out = m.activation({5});
        m.op(code, {in}, {out});
        compareValues(runOne(m.finish({in}, {out}), {input}), expected);
    }
}

void TfliteInterpreterTest::activationsAfterAnOperator_data()
{
    // A RELU or RELU6 after the operator that computes its input is applied as that
    // operator stores; where the input is read elsewhere too, both keep their values.
    QTest::addColumn<int>("producer");
    // An operator code such as RELU, because the activation is an operator of its own here and not
    // a fused option.
    QTest::addColumn<int>("activation");
    QTest::addColumn<bool>("alsoRead");
    QTest::newRow("ADD then RELU") << int(ADD) << int(RELU) << false;
    QTest::newRow("ADD then RELU, the sum read too") << int(ADD) << int(RELU) << true;
    QTest::newRow("CONV_2D then RELU6") << int(CONV_2D) << int(RELU6) << false;
    QTest::newRow("DEPTHWISE_CONV_2D then RELU, the sum read too") << int(DEPTHWISE_CONV_2D) << int(RELU) << true;
}

// Builds a producer followed by a separate activation and compares the activated values. Where the
// row asks for it, the values before the activation are compared too.
void TfliteInterpreterTest::activationsAfterAnOperator()
{
    QFETCH(int, producer);
    QFETCH(int, activation);
    QFETCH(bool, alsoRead);
    // The values reach both limits. The ADD gives -2, -2, 1.5, 1, 5, 6.5. The convolutions give
    // -2.5, -1.5, 1, 1.5, 4.5, 7, of which RELU6 makes 0, 0, 1, 1.5, 4.5, 6.
    const std::vector<float> x{-3, -1, 0.5f, 2, 4, 7.5f}, y{1, -1, 1, -1, 1, -1};
    TfliteTestModel m;
    const int a = m.activation({1, 1, 3, 2});
    // Only the ADD has a second input; -1 keeps b out of the input list and of setInput() further
    // down.
    const int b = producer == ADD ? m.activation({1, 1, 3, 2}) : -1;
    const int sum = m.activation({1, 1, 3, 2});
    const int activated = m.activation({1, 1, 3, 2});
    // The ADD sums x and y; the 1x1 convolutions pass x through with a bias of 0.5 and -0.5.
    std::vector<float> expectedSum(x.size());
    if (producer == ADD) {
        m.op(ADD, {a, b}, {sum}, BuiltinOptions_AddOptions, CreateAddOptions(m.builder()).Union());
        for (size_t i = 0; i < x.size(); ++i)
            expectedSum[i] = x[i] + y[i];
    } else {
        const int bias = m.floats({2}, {0.5f, -0.5f});
        if (producer == CONV_2D)
            m.op(CONV_2D, {a, m.floats({2, 1, 1, 2}, {1, 0, 0, 1}), bias}, {sum}, BuiltinOptions_Conv2DOptions,
                 CreateConv2DOptions(m.builder(), Padding_VALID, 1, 1).Union());
        else
            m.op(DEPTHWISE_CONV_2D, {a, m.floats({1, 1, 1, 2}, {1, 1}), bias}, {sum},
                 BuiltinOptions_DepthwiseConv2DOptions,
                 CreateDepthwiseConv2DOptions(m.builder(), Padding_VALID, 1, 1, 1).Union());
        // The shape has two channels per pixel, so an even i is channel 0 with bias 0.5 and an odd
        // i is channel 1 with bias -0.5.
        for (size_t i = 0; i < x.size(); ++i)
            expectedSum[i] = x[i] + (i % 2 ? -0.5f : 0.5f);
    }
    m.op(activation, {sum}, {activated});
    // Making the sum a graph output is what reads it a second time. It is then output 1, behind
    // the activated values, and must not show the activation.
    std::vector<int> outputs{activated};
    if (alsoRead)
        outputs.push_back(sum);
    std::vector<int> inputs{a};
    if (b >= 0)
        inputs.push_back(b);
    auto interpreter = TfliteInterpreter::fromBytes(m.finish(inputs, outputs));
    interpreter->setInput(0, x);
    if (b >= 0)
        interpreter->setInput(1, y);
    interpreter->invoke();
    std::vector<float> expected;
    for (float v : expectedSum)
        expected.push_back(activation == RELU ? std::max(v, 0.0f) : std::clamp(v, 0.0f, 6.0f));
    compareValues(interpreter->outputValues(0), expected);
    if (alsoRead)
        compareValues(interpreter->outputValues(1), expectedSum);
}

// Chains the three operators: 5, 6 is padded to the rows 0,0,0 and 5,6,0, reshaped to [2,3], and
// joined with a constant column.
void TfliteInterpreterTest::padReshapeConcatenate()
{
    TfliteTestModel m;
    const int in = m.activation({1, 1, 2, 1});
    // One pair (before, after) for each dimension: a row above and a column to the right, so 1x2
    // becomes 2x3.
    const int paddings = m.ints({4, 2}, {0, 0, 1, 0, 0, 1, 0, 0});
    const int padded = m.activation({1, 2, 3, 1});
    m.op(PAD, {in, paddings}, {padded});
    // The -1 is worked out from the number of values: 6 / 3 = 2.
    const int shape = m.ints({2}, {-1, 3});
    const int reshaped = m.activation({2, 3});
    m.op(RESHAPE, {padded, shape}, {reshaped});
    const int constant = m.floats({2, 1}, {7, 8});
    const int joined = m.activation({2, 4});
    // Axis -1 means the last dimension, so 7 ends the first row and 8 the second, instead of both
    // following at the end.
    m.op(CONCATENATION, {reshaped, constant}, {joined}, BuiltinOptions_ConcatenationOptions,
         CreateConcatenationOptions(m.builder(), -1).Union());
    auto interpreter = TfliteInterpreter::fromBytes(m.finish({in}, {joined}));
    // The shape is known once the model is loaded, before the first run.
    QCOMPARE(interpreter->outputShape(0), (std::vector<int>{2, 4}));
    interpreter->setInput(0, {5, 6});
    interpreter->invoke();
    compareValues(interpreter->outputValues(0), {0, 0, 0, 7, 5, 6, 0, 8});
}

// The rows differ in how an output index i maps to the input. Half pixel uses (i + 0.5) / 2 - 0.5,
// which is -0.25, 0.25, 0.75, 1.25 and is held within 0..1, giving 0, 1, 3, 4. Plain uses i / 2,
// and align corners uses i / 3, so that the last output falls on the last input.
void TfliteInterpreterTest::resizeBilinear_data()
{
    QTest::addColumn<bool>("alignCorners");
    QTest::addColumn<bool>("halfPixel");
    QTest::addColumn<std::vector<float>>("firstRows");
    // Input [[0,4],[8,12]] to 4x4; the first two output rows.
    QTest::newRow("half pixel centres") << false << true << std::vector<float>{0, 1, 3, 4, 2, 3, 5, 6};
    QTest::newRow("plain") << false << false << std::vector<float>{0, 2, 4, 4, 4, 6, 8, 8};
    QTest::newRow("align corners") << true << false
                                   << std::vector<float>{0, 4.0f / 3, 8.0f / 3, 4, 8.0f / 3, 4, 16.0f / 3, 20.0f / 3};
}

void TfliteInterpreterTest::resizeBilinear()
{
    QFETCH(bool, alignCorners);
    QFETCH(bool, halfPixel);
    QFETCH(std::vector<float>, firstRows);
    TfliteTestModel m;
    const int in = m.activation({1, 2, 2, 1});
    const int size = m.ints({2}, {4, 4});
    const int out = m.activation({1, 4, 4, 1});
    m.op(RESIZE_BILINEAR, {in, size}, {out}, BuiltinOptions_ResizeBilinearOptions,
         CreateResizeBilinearOptions(m.builder(), alignCorners, halfPixel).Union());
    auto values = runOne(m.finish({in}, {out}), {{0, 4, 8, 12}});
    // Keeps the first two of the four output rows, the ones that the test rows list.
    values.resize(8);
    compareValues(values, firstRows);
}

void TfliteInterpreterTest::dequantizeFloat16()
{
    TfliteTestModel m;
    const int in = m.activation({4});
    // 1.0, -2.0, 0.333251953125 and the smallest subnormal 2^-24.
    const int half = m.halves({4}, {0x3C00, 0xC000, 0x3555, 0x0001});
    // The weights are the output of an operator and not a constant of the model, so the MUL reads
    // values that DEQUANTIZE produces. For the third value that is 3 * 0.333251953125 =
    // 0.999755859375.
    const int weights = m.activation({4});
    m.op(DEQUANTIZE, {half}, {weights});
    const int out = m.activation({4});
    m.op(MUL, {in, weights}, {out});
    compareValues(runOne(m.finish({in}, {out}), {{1, 1, 3, 1}}), {1, -2, 0.999755859375f, std::ldexp(1.0f, -24)});
}

// Each row holds a complete file as bytes and the exact message expected for it. The models are
// built here, so the test itself only loads them.
void TfliteInterpreterTest::rejectsWhatItCannotRun_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("message");
    {
        TfliteTestModel m;
        const int in = m.activation({4});
        const int out = m.activation({4});
        m.op(SOFTMAX, {in}, {out});
        QTest::newRow("unknown operator")
            << m.finish({in}, {out})
            << QStringLiteral(
                   "The model uses the operator SOFTMAX (at position 0), which this interpreter does not run.");
    }
    {
        TfliteTestModel m;
        const int in = m.activation({4});
        const int out = m.activation({4});
        m.op(RELU, {in}, {out});
        QByteArray damaged = m.finish({in}, {out});
        // The first half still carries the file identifier near its start, so the data is reported
        // as damaged and not as another kind of file.
        damaged.truncate(damaged.size() / 2);
        QTest::newRow("truncated") << damaged << QStringLiteral("The TensorFlow Lite model is damaged.");
    }
    QTest::newRow("not a model") << QByteArray("\x89PNG\r\n\x1a\n........", 16)
                                 << QStringLiteral("The file is not a TensorFlow Lite model.");
    {
        // The input has 4 values, and the target shape would need 9.
        TfliteTestModel m;
        const int in = m.activation({1, 4});
        const int shape = m.ints({2}, {3, 3});
        const int out = m.activation({3, 3});
        m.op(RESHAPE, {in, shape}, {out});
        QTest::newRow("inconsistent shapes")
            << m.finish({in}, {out}) << QStringLiteral("The model's RESHAPE operator changes the number of values.");
    }
    // Malformed models are refused at load, never run into a crash or a huge allocation.
    {
        TfliteTestModel m;
        const int in = m.activation({4});
        const int orphan = m.activation({4}); // read, but neither an input nor anyone's output
        const int out = m.activation({4});
        m.op(ADD, {in, orphan}, {out});
        QTest::newRow("input nothing produces")
            << m.finish({in}, {out})
            << QStringLiteral("The model's operator at position 0 reads a value that nothing before it produces.");
    }
    {
        TfliteTestModel m;
        const int in = m.activation({1, 1});
        // The second dimension would become 1 + 2147483647 = 2^31, one more than an int can hold.
        const int paddings = m.ints({2, 2}, {0, 0, 0, 2147483647});
        const int out = m.activation({});
        m.op(PAD, {in, paddings}, {out});
        QTest::newRow("padding past int")
            << m.finish({in}, {out}) << QStringLiteral("The model's PAD operator has sizes too large to run.");
    }
    {
        TfliteTestModel m;
        const int in = m.activation({65536, 65536, 65536, 65536}); // 2^64 values: 0 in 64 bits
        const int out = m.activation({65536, 65536, 65536, 65536});
        m.op(RELU, {in}, {out});
        QTest::newRow("element count that wraps")
            << m.finish({in}, {out}) << QStringLiteral("The model has a tensor larger than this interpreter runs.");
    }
    {
        TfliteTestModel m;
        // 10^10 values do not wrap in 64 bits, but they would take 40 GB as floats. This row
        // therefore needs a size limit and not only an overflow check. The file itself stays
        // small, as these tensors carry no data.
        const int in = m.activation({100000, 100000});
        const int out = m.activation({100000, 100000});
        m.op(RELU, {in}, {out});
        QTest::newRow("huge tensor") << m.finish({in}, {out})
                                     << QStringLiteral("The model has a tensor larger than this interpreter runs.");
    }
}

// A model that loads after all gives an empty text from loadError() and fails the comparison.
void TfliteInterpreterTest::rejectsWhatItCannotRun()
{
    QFETCH(QByteArray, model);
    QFETCH(QString, message);
    QCOMPARE(loadError(model), message);
}

// Checks that the real models load, have the expected input shape, and run. No input is set and no
// expected output is known here, so the results only have to be finite.
void TfliteInterpreterTest::loadsTheFaceModels()
{
    const std::vector<std::pair<QString, std::vector<int>>> models{
        {QStringLiteral(KV_FACE_DETECTION_SHORT_MODEL), {1, 128, 128, 3}},
        {QStringLiteral(KV_FACE_DETECTION_FULL_MODEL), {1, 192, 192, 3}},
        {QStringLiteral(KV_FACE_LANDMARK_MODEL), {1, 192, 192, 3}},
        {QStringLiteral(KV_FACE_EMBEDDING_MODEL), {2, 112, 112, 3}},
    };
    for (const auto &[path, inputShape] : models) {
        auto interpreter = TfliteInterpreter::fromFile(path);
        QCOMPARE(interpreter->inputShape(0), inputShape);
        interpreter->invoke();
        for (int o = 0; o < interpreter->outputCount(); ++o)
            for (size_t i = 0; i < interpreter->outputSize(o); ++i)
                QVERIFY(std::isfinite(interpreter->output(o)[i]));
    }
    QVERIFY_THROWS_EXCEPTION(StateError, TfliteInterpreter::fromFile(QStringLiteral("/nonexistent/model.tflite")));
}

// Gives the same picture to both runtimes and compares all boxes and scores. The outputs come in
// different arrangements, so those of ONNX Runtime are first joined into two flat lists.
void TfliteInterpreterTest::shortRangeDetectorMatchesOnnxRuntime()
{
    auto interpreter = TfliteInterpreter::fromFile(QStringLiteral(KV_FACE_DETECTION_SHORT_MODEL));
    OnnxRuntimeSessions sessions;
    auto session = sessions.openSession(QStringLiteral(KV_BLAZEFACE_ONNX_MODEL), InferenceSessionOptions{1});

    // A smooth synthetic picture plus noise, in the detector's input range -1..1.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> input(128 * 128 * 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 3; ++c)
                input[(size_t(y) * 128 + x) * 3 + c] = std::clamp(std::sin(x * 0.05f + c) * std::cos(y * 0.07f) * 0.8f
                                                                      + noise(random),
                                                                  -1.0f, 1.0f);
    interpreter->setInput(0, input);
    interpreter->invoke();

    // The input name is taken from the session, so the test does not depend on how the ONNX file
    // names it.
    const auto names = session->inputNames();
    QCOMPARE(names.size(), size_t(1));
    const auto outputs = session->run({{names[0], InferenceTensor{{1, 128, 128, 3}, input}}});
    // The ONNX twin splits each output in the 512 anchors of the 16x16 grid and the 384 of the 8x8 grid.
    std::vector<float> scores, boxes;
    // The parts are appended in the model's own output order, because the joined lists must follow
    // the anchor order of the interpreter: 512 and then 384, 896 in all.
    const auto outputNames = session->outputNames();
    for (const std::string &name : outputNames) {
        // The last dimension tells the two kinds apart: one value per anchor is a score, more are
        // box values.
        const InferenceTensor &t = outputs.at(name);
        (t.shape.back() == 1 ? scores : boxes)
            .insert((t.shape.back() == 1 ? scores : boxes).end(), t.values.begin(), t.values.end());
    }
    const std::vector<float> ourBoxes = interpreter->outputValues(0);
    const std::vector<float> ourScores = interpreter->outputValues(1);
    // Equal sizes are needed before the loops below, which index both lists with the same i.
    QCOMPARE(ourBoxes.size(), boxes.size());
    QCOMPARE(ourScores.size(), scores.size());
    double worst = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        worst = std::max(worst, double(std::fabs(ourBoxes[i] - boxes[i])));
    for (size_t i = 0; i < scores.size(); ++i)
        worst = std::max(worst, double(std::fabs(ourScores[i] - scores[i])));
    // Logged on success too, so that a growing difference can be seen before it reaches the limit.
    qInfo("largest difference to ONNX Runtime: %g", worst);
    // The limit is wider than the 1e-5 used for single operators, since two implementations round
    // differently through a whole network.
    QVERIFY2(worst < 1e-4, qPrintable(QString::number(worst)));
}

namespace {

// Whether two runs gave the same bits in every output.
bool sameOutputs(TfliteInterpreter &a, TfliteInterpreter &b)
{
    // The counts and sizes are compared first, so memcmp() stays inside both outputs. Comparing
    // bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
    if (a.outputCount() != b.outputCount())
        return false;
    for (int o = 0; o < a.outputCount(); ++o)
        if (a.outputSize(o) != b.outputSize(o)
            || std::memcmp(a.output(o), b.output(o), a.outputSize(o) * sizeof(float)) != 0)
            return false;
    return true;
}

} // namespace

// A chain of operators on [64] values, with each step's output also joined to the end
// when the row asks: tensors whose lifetimes do not meet share memory, and the results are
// those of separate buffers.
void TfliteInterpreterTest::sharedBufferOfASmallModel_data()
{
    QTest::addColumn<int>("steps");       // unary operators in a chain
    QTest::addColumn<bool>("keepFirst");  // the first step's output is read again at the end
    QTest::addColumn<int>("sharedSlots"); // [64]-value tensors the shared buffer holds at once
    QTest::newRow("two steps: nothing to share") << 2 << false << 1;
    // Each tensor lives from the step that writes it to the next one, which reads it, so only
    // neighbours overlap. Five intermediates of 256 bytes, 1280 in all, fit in 512 bytes.
    QTest::newRow("a chain alternates two slots") << 6 << false << 2;
    // The first output lives until the CONCATENATION and holds one slot for the whole run, while
    // the others alternate between two more.
    QTest::newRow("a value read at the end keeps its own") << 6 << true << 3;
}

// Compares the planned buffer sizes with the row, then runs the same model under both buffer plans
// and expects identical bits.
void TfliteInterpreterTest::sharedBufferOfASmallModel()
{
    QFETCH(int, steps);
    QFETCH(bool, keepFirst);
    QFETCH(int, sharedSlots);
    TfliteTestModel m;
    const int in = m.activation({64});
    int last = in;
    std::vector<int> made;
    for (int i = 0; i < steps; ++i) {
        const int out = m.activation({64});
        // Neither operator is a RELU or RELU6, which can be merged into the operator before it;
        // each step has to keep a tensor of its own for the counts below to hold.
        m.op(i % 2 ? ABS : LOGISTIC, {last}, {out});
        made.push_back(out);
        last = out;
    }
    int result = last;
    if (keepFirst) {
        result = m.activation({128});
        m.op(CONCATENATION, {made.front(), last}, {result}, BuiltinOptions_ConcatenationOptions,
             CreateConcatenationOptions(m.builder(), 0).Union());
    }
    const QByteArray model = m.finish({in}, {result});
    auto shared = TfliteInterpreter::fromBytes(model);
    auto separate = TfliteInterpreter::fromBytes(model, BufferPlan::Separate);
    // The graph's input and output are not counted. Without the CONCATENATION the last step is the
    // output, leaving steps - 1 tensors; with it, the outputs of all steps are intermediates.
    const size_t intermediates = keepFirst ? size_t(steps) : size_t(steps - 1);
    QCOMPARE(shared->sharedTensorBytes(), intermediates * 64 * sizeof(float));
    QCOMPARE(shared->sharedBufferBytes(), size_t(sharedSlots) * 64 * sizeof(float));
    QCOMPARE(separate->sharedBufferBytes(), size_t(0));
    // The second pass runs over what the first left in the buffer, with other values and the signs
    // reversed. A step that read old contents would then differ from the separate buffers.
    for (float seed : {0.25f, -3.0f}) {
        std::vector<float> input(64);
        // The index is cast to int before the subtraction, because in size_t 0 - 32 would wrap.
        // The first seed gives -8 to 7.75.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = seed * float(int(i) - 32);
        shared->setInput(0, input);
        separate->setInput(0, input);
        shared->invoke();
        separate->invoke();
        QVERIFY(sameOutputs(*shared, *separate));
    }
}

// The real models: the planned buffer is smaller than the tensors it holds, and two runs in
// a row (the second over what the first left) give the bits of separate buffers.
void TfliteInterpreterTest::faceModelsGiveTheSameBitsInTheSharedBuffer()
{
    for (const char *path : {KV_FACE_DETECTION_SHORT_MODEL, KV_FACE_DETECTION_FULL_MODEL, KV_FACE_LANDMARK_MODEL,
                             KV_FACE_EMBEDDING_MODEL}) {
        auto shared = TfliteInterpreter::fromFile(QString::fromUtf8(path));
        auto separate = TfliteInterpreter::fromFile(QString::fromUtf8(path), BufferPlan::Separate);
        qInfo("%s: shared buffer %zu bytes for %zu bytes of tensors", path, shared->sharedBufferBytes(),
              shared->sharedTensorBytes());
        // Strictly smaller: a plan that gave every tensor its own place would fail here.
        QVERIFY(shared->sharedBufferBytes() < shared->sharedTensorBytes());
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        // The generator goes on between the runs, so the second one gets new input values.
        for (int run = 0; run < 2; ++run) {
            std::vector<float> input(shared->inputSize(0));
            for (float &v : input)
                v = value(random);
            shared->setInput(0, input);
            separate->setInput(0, input);
            shared->invoke();
            separate->invoke();
            // The path is the failure text, since all models share this one test without data
            // rows.
            QVERIFY2(sameOutputs(*shared, *separate), path);
        }
    }
}

QTEST_GUILESS_MAIN(TfliteInterpreterTest)
#include "tst_tflite_interpreter.moc"
