// The face detector on a 12-megapixel photo with three faces: detection alone, and with
// the mesh and the embedding of every face. The baseline does the same work plainly: the
// same full-range BlazeFace model, one pass per square of the same tile plan, the photo
// reduced once and each square letterboxed with OpenCV, the network run by our
// interpreter, the boxes decoded and merged by OpenCV's non-maximum suppression. Both must
// find the three faces at the same places (each of ours overlapping one of the
// baseline's by more than half); "ratio" is our detection's time over the baseline's. The
// short-range network through OpenCV's DNN module is still timed for reference
// (BM_OpenCvDnnBlazeFace; it finds none of these faces). One core: run it under
// `taskset -c 0`.

#include "bench_face_models.h"
#include "vision/tflite_face_detector.h"

#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "vision/tflite_interpreter.h"
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QFile>

#include <chrono>

namespace {

// Times the face detector against a plain version of the same tiled pass and checks that both find
// the same faces. One photo, built on first use, serves all benchmarks: the detector takes it as a
// QImage, the OpenCV code as a matrix over an RGB copy. PlainFullRange cuts it up by tilePlan,
// runs the network on each square and merges the boxes, which sameFaces compares with the
// detector's. BM_FaceDetection measures both sides itself, so its ratio does not depend on which
// other benchmarks ran.
const QString kSample = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

const QImage &photo()
{
    static const QImage image = twelveMegapixelGroup(kSample);
    return image;
}

// Built on first use and then shared, so the models are not loaded again for each benchmark.
vision::TfliteFaceDetector &detector()
{
    static vision::TfliteFaceDetector instance({QStringLiteral(KV_FACE_DETECTION_FULL_MODEL),
                                                QStringLiteral(KV_FACE_LANDMARK_MODEL),
                                                QStringLiteral(KV_FACE_EMBEDDING_MODEL)});
    return instance;
}

// OpenCV: the photo letterboxed into the network's 128 square (area averaging), the
// network, and BlazeFace's decoding with a greedy suppression. Answers the face count.
struct OpenCvBlazeFace {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(KV_BLAZEFACE_ONNX_MODEL);
    std::vector<cv::Point2f> anchors;

    // Anchor centres as fractions of the square: 16 by 16 cells with 2 each, then 8 by 8 cells
    // with 6 each, 896 in all. The first lies at 0.5 * 8 / 128 = 0.03125. detect pairs them with
    // the outputs by position, so this order must match the network's.
    OpenCvBlazeFace()
    {
        for (const auto &[stride, perCell] : std::vector<std::pair<int, int>>{{8, 2}, {16, 6}})
            for (int y = 0; y < 128 / stride; ++y)
                for (int x = 0; x < 128 / stride; ++x)
                    for (int k = 0; k < perCell; ++k)
                        anchors.emplace_back((x + 0.5f) * stride / 128, (y + 0.5f) * stride / 128);
    }

    int detect(const cv::Mat &rgb)
    {
        // The longer side is fitted to 128 and the rest stays black. A 4096 by 3072 photo has a
        // scale of 0.03125 and becomes 128 by 96, with 16 black rows above and below.
        const double scale = std::min(128.0 / rgb.cols, 128.0 / rgb.rows);
        cv::Mat small;
        cv::resize(rgb, small, cv::Size(int(rgb.cols * scale), int(rgb.rows * scale)), 0, 0, cv::INTER_AREA);
        cv::Mat square(128, 128, CV_8UC3, cv::Scalar(0, 0, 0));
        small.copyTo(square(cv::Rect((128 - small.cols) / 2, (128 - small.rows) / 2, small.cols, small.rows)));
        cv::Mat input;
        // Maps bytes to the range -1 to 1: 0 becomes -1 and 255 becomes 1.
        square.convertTo(input, CV_32FC3, 1 / 127.5, -1.0);
        // A four-dimensional header over the pixels of input, channels last, without a copy. input
        // must therefore stay alive while the network uses it.
        const cv::Mat blob(std::vector<int>{1, 128, 128, 3}, CV_32F, input.data);
        net.setInput(blob);
        std::vector<cv::Mat> outputs;
        net.forward(outputs, net.getUnconnectedOutLayersNames());
        std::vector<cv::Rect2f> boxes;
        std::vector<float> scores;
        // Not reset between the two output parts: the second goes on in the anchor list where the
        // first stopped.
        size_t anchor = 0;
        for (int part = 0; part < 2; ++part) {
            const cv::Mat &score = outputs[size_t(part)];
            const cv::Mat &box = outputs[size_t(part) + 2];
            const int count = score.size[1];
            for (int i = 0; i < count; ++i, ++anchor) {
                const float s = 1.0f / (1.0f + std::exp(-score.ptr<float>()[i]));
                if (s < 0.5f)
                    continue;
                const float *r = box.ptr<float>() + size_t(i) * 16;
                // The network gives offsets and sizes in pixels of the 128 square. With offsets of
                // 0, a size of 32 by 32 and an anchor at 0.5, the box starts at 0.5 - 32/256 =
                // 0.375 and is 0.25 wide.
                const float cx = r[0] / 128 + anchors[anchor].x, cy = r[1] / 128 + anchors[anchor].y;
                boxes.emplace_back(cx - r[2] / 256, cy - r[3] / 256, r[2] / 128, r[3] / 128);
                scores.push_back(s);
            }
        }
        std::vector<int> kept;
        std::vector<cv::Rect> pixelBoxes;
        // NMSBoxes gets integer rectangles here, and fractions below 1 would all be cut to 0.
        // Scaling by 10,000 keeps four decimals, so 0.25 becomes 2500.
        for (const cv::Rect2f &b : boxes)
            pixelBoxes.emplace_back(int(b.x * 10000), int(b.y * 10000), int(b.width * 10000), int(b.height * 10000));
        cv::dnn::NMSBoxes(pixelBoxes, scores, 0.5f, 0.3f, kept);
        return int(kept.size());
    }
};

cv::Mat photoMat();

// The tile plan of the detector, written out: the whole photo, then squares of twice the
// model's input or more along the longer side (two rows of them when the photo is tall
// enough), overlapping by a twelfth of the longer side.
std::vector<cv::Rect> tilePlan(int width, int height, int modelSize)
{
    std::vector<cv::Rect> tiles{cv::Rect(0, 0, width, height)};
    const bool wide = width >= height;
    const int longer = wide ? width : height, shorter = wide ? height : width;
    // Squares would be smaller than twice the model's input, so the whole photo is the only tile.
    if (shorter < modelSize * 2)
        return tiles;
    const int leftOver = (longer + 11) / 12;
    // The side two rows need to cover the shorter side with leftOver in common, rounded up. For
    // 4000 by 3000, leftOver is 334 and halves is 1667: 2 * 1667 - 334 = 3000.
    const int halves = (shorter + leftOver + 1) / 2;
    // The second condition limits the overlap to a third of a square. A 12000 by 1000 strip has a
    // leftOver of 1000 and halves of 1000, so it gets a single row.
    const bool twoRows = halves >= modelSize * 2 && leftOver * 3 <= halves;
    const int side = twoRows ? halves : shorter;
    // One square would cover the whole photo, which the first tile already does.
    if (!twoRows && side >= longer)
        return tiles;
    // With a single row the overlap is capped at a quarter of the side, which keeps the step
    // between squares, the divisor below, above zero.
    const int overlap = twoRows ? leftOver : std::min(leftOver, side / 4);
    // Rounds up the number of steps needed. For 4000 by 3000 it is (4000 - 334) / (1667 - 334) =
    // 2.75, so 3 columns; with two rows that makes six squares plus the whole photo.
    const int columns = (longer - overlap + side - overlap - 1) / (side - overlap);
    const int rows = twoRows ? 2 : 1;
    // Spreads the squares evenly, the first at 0 and the last ending exactly at the edge: three
    // squares of 1667 along 4000 start at 0, 1166 and 2333. The product is taken in 64 bits so
    // that it cannot overflow.
    auto start = [&](int index, int count, int length) {
        return count > 1 ? int(int64_t(length - side) * index / (count - 1)) : 0;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int along = start(c, columns, longer), across = start(r, rows, shorter);
            tiles.push_back(wide ? cv::Rect(along, across, side, side) : cv::Rect(across, along, side, side));
        }
    return tiles;
}

// The same full-range model per square of the plan; answers the faces' boxes in photo
// pixels.
struct PlainFullRange {
    // Members are initialized in the order of declaration: size reads the shape from net, and the
    // constructor body then needs size. Keep net first.
    std::unique_ptr<vision::TfliteInterpreter> net = vision::TfliteInterpreter::fromFile(
        QStringLiteral(KV_FACE_DETECTION_FULL_MODEL));
    int size = net->inputShape(0)[1];
    std::vector<cv::Point2f> anchors;

    PlainFullRange()
    {
        const int cells = size / 4; // one anchor per cell of stride 4
        // Row by row, as detect pairs anchor i with score i and the 16 box values from i * 16. An
        // input of 192 gives 48 by 48 cells, or 2,304 anchors.
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                anchors.emplace_back((x + 0.5f) / cells, (y + 0.5f) / cells);
    }

    std::vector<cv::Rect> detect(const cv::Mat &rgb)
    {
        const std::vector<cv::Rect> tiles = tilePlan(rgb.cols, rgb.rows, size);
        int smallest = std::max(rgb.cols, rgb.rows);
        for (const cv::Rect &tile : tiles)
            smallest = std::min(smallest, tile.width);
        // Shrinks the photo once so that the smallest tile is still about twice the model's input.
        // With an input of 192 and a smallest tile of 1667, the factor is 384 / 1667 = 0.23, and
        // 4000 by 3000 becomes 921 by 691. It never enlarges.
        const double reduction = std::min(1.0, 2.0 * size / smallest);
        cv::Mat reduced = rgb;
        if (reduction < 1.0)
            cv::resize(rgb, reduced,
                       cv::Size(int(std::lround(rgb.cols * reduction)), int(std::lround(rgb.rows * reduction))), 0, 0,
                       cv::INTER_AREA);
        // Taken from the rounded size, as each axis can differ a little from reduction; boxes are
        // mapped back with these.
        const double fx = double(reduced.cols) / rgb.cols, fy = double(reduced.rows) / rgb.rows;
        std::vector<cv::Rect> boxes;
        std::vector<float> scores;
        for (const cv::Rect &tile : tiles) {
            // Rounding the position and the size separately can reach a pixel past the edge, so
            // the tile is cut to the reduced picture before it is used as a region.
            const cv::Rect part = cv::Rect(int(std::lround(tile.x * fx)), int(std::lround(tile.y * fy)),
                                           std::max(1, int(std::lround(tile.width * fx))),
                                           std::max(1, int(std::lround(tile.height * fy))))
                                  & cv::Rect(0, 0, reduced.cols, reduced.rows);
            const double scale = std::min(double(size) / part.width, double(size) / part.height);
            const int sw = std::clamp(int(std::lround(part.width * scale)), 1, size);
            const int sh = std::clamp(int(std::lround(part.height * scale)), 1, size);
            const int ox = (size - sw) / 2, oy = (size - sh) / 2;
            cv::Mat small;
            cv::resize(reduced(part), small, cv::Size(sw, sh), 0, 0, cv::INTER_AREA);
            cv::Mat square(size, size, CV_8UC3, cv::Scalar(0, 0, 0));
            small.copyTo(square(cv::Rect(ox, oy, sw, sh)));
            // Wraps the interpreter's own input buffer. The conversion below has the same size and
            // type, so it writes straight into that buffer instead of allocating a new one.
            cv::Mat input(size, size, CV_32FC3, net->input(0));
            square.convertTo(input, CV_32FC3, 1 / 127.5, -1.0);
            net->invoke();
            const float *box = net->output(0);
            const float *score = net->output(1);
            for (size_t i = 0; i < anchors.size(); ++i) {
                const float s = 1.0f / (1.0f + std::exp(-std::clamp(score[i], -100.0f, 100.0f)));
                if (s < 0.6f)
                    continue;
                const float *r = box + i * 16;
                const double cx = r[0] / size + anchors[i].x, cy = r[1] / size + anchors[i].y;
                const double w = r[2] / size, h = r[3] / size;
                // Written as a negation so that NaN sizes are dropped as well as zero and negative
                // ones.
                if (!(w > 0 && h > 0))
                    continue;
                // Square coordinates back to photo pixels.
                const double left = (part.x + ((cx - w / 2) * size - ox) / scale) / fx;
                // Undoes the steps in reverse: fraction to square pixels, minus the black border,
                // divided by scale to the reduced picture, plus the tile's corner, divided by fy
                // to the photo. For a whole 4000 by 3000 photo with an input of 192 the border is
                // 24, so a top edge at 0.5 gives 96 - 24 = 72, then 345, then about row 1499.
                const double top = (part.y + ((cy - h / 2) * size - oy) / scale) / fy;
                boxes.emplace_back(int(left), int(top), int(w * size / scale / fx), int(h * size / scale / fy));
                scores.push_back(s);
            }
        }
        std::vector<int> kept;
        // Boxes from all tiles are merged together, so a face seen in two overlapping squares or
        // also in the whole photo is kept once, with its best score.
        cv::dnn::NMSBoxes(boxes, scores, 0.6f, 0.3f, kept);
        std::vector<cv::Rect> faces;
        for (int i : kept)
            faces.push_back(boxes[size_t(i)]);
        return faces;
    }
};

PlainFullRange &plainFullRange()
{
    static PlainFullRange instance;
    return instance;
}

// Each of our faces overlaps one of the baseline's by more than half (intersection over
// union), and both found as many.
bool sameFaces(const std::vector<PlatformDetectedFace> &ours, const std::vector<cv::Rect> &theirs)
{
    if (ours.size() != theirs.size())
        return false;
    for (const PlatformDetectedFace &face : ours) {
        const cv::Rect box(int(face.box.x()), int(face.box.y()), int(face.box.width()), int(face.box.height()));
        bool matched = false;
        for (const cv::Rect &other : theirs) {
            // Two boxes of 100 by 100 shifted by 25 pixels share 7,500 of 12,500, which is 0.6 and
            // a match. Shifted by 50 they share a third, which is not.
            const double common = (box & other).area();
            matched = matched || common / double(box.area() + other.area() - common) > 0.5;
        }
        if (!matched)
            return false;
    }
    return true;
}

void BM_PlainFullRangeBaseline(benchmark::State &state)
{
    cv::setNumThreads(1);
    const cv::Mat mat = photoMat();
    size_t faces = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(faces = plainFullRange().detect(mat).size());
    state.counters["faces"] = double(faces);
}

OpenCvBlazeFace &openCv()
{
    static OpenCvBlazeFace instance;
    return instance;
}

cv::Mat photoMat()
{
    // The returned matrix only points into the static RGB copy, which must outlive it and must not
    // be written to. The row length is passed on because QImage pads rows to four bytes: 4001
    // pixels take 12,004 bytes, not 12,003.
    const QImage &image = photo();
    static const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                   size_t(rgb.bytesPerLine()));
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenCvDnnBlazeFace(benchmark::State &state)
{
    cv::setNumThreads(1);
    const cv::Mat mat = photoMat();
    int faces = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(faces = openCv().detect(mat));
    state.counters["faces"] = faces;
}

void BM_FaceDetection(benchmark::State &state)
{
    cv::setNumThreads(1);
    bench::printBaseline("BM_FaceDetection", "the same full-range model once per square of the same tile plan "
                                             "(OpenCV letterboxing, our interpreter, OpenCV suppression)");
    const cv::Mat mat = photoMat();
    std::vector<PlatformDetectedFace> found;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = detector().detectImage(photo(), false));
    // Run once outside the timed loop, only to check the faces. On a mismatch the benchmark ends
    // with an error before a ratio is printed.
    const std::vector<cv::Rect> theirs = plainFullRange().detect(mat);
    state.counters["faces"] = double(found.size());
    state.counters["baseline_faces"] = double(theirs.size());
    if (found.size() != 3 || !sameFaces(found, theirs)) {
        std::printf("BM_FaceDetection: ours found %d faces, the baseline %d\n", int(found.size()), int(theirs.size()));
        state.SkipWithError("the detector and the baseline did not both find the same three faces");
        return;
    }
    // Both sides run in turn three times, so a change in the machine's speed affects them alike,
    // and the ratio comes from the sums. These times are separate from the one the library
    // reports.
    double ours = 0, plain = 0;
    for (int i = 0; i < 3; ++i) {
        ours += secondsOf([&] { detector().detectImage(photo(), false); });
        plain += secondsOf([&] { plainFullRange().detect(mat); });
    }
    state.counters["ratio"] = ours / plain;
    bench::printRatio("BM_FaceDetection", ours / plain, 0, "both found the same three faces");
}

void BM_FaceDetectionWithMeshAndEmbedding(benchmark::State &state)
{
    size_t faces = 0;
    // Passing true asks for more than the plain detection above, and an embedding is then computed
    // for each face, so the time grows with the number of faces.
    for (auto _ : state) {
        const auto found = detector().detectImage(photo(), true);
        for (const PlatformDetectedFace &face : found)
            benchmark::DoNotOptimize(detector().embeddingOfImage(face, photo()));
        faces = found.size();
    }
    if (faces != 3)
        state.SkipWithError("the detector did not find the three faces");
    state.counters["faces"] = double(faces);
}

} // namespace

BENCHMARK(BM_OpenCvDnnBlazeFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFullRangeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDetection)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FaceDetectionWithMeshAndEmbedding)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before anything runs, because every benchmark works on the photo made from this
    // sample.
    if (!QFile::exists(kSample)) {
        fprintf(stderr, "The sample photo %s is missing (scripts/setup installs opencv-doc).\n", qPrintable(kSample));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
