// The face detector on a 12-megapixel photo with three faces: detection alone, and with
// the mesh and the embedding of every face, against OpenCV's DNN module running the same
// BlazeFace network (its ONNX form) on the same photo. Both must find the three faces;
// the "ratio" counter is our detection's time over OpenCV's. One core: run it under
// `taskset -c 0`.

#include "bench_face_models.h"
#include "vision/tflite_face_detector.h"

#include <benchmark/benchmark.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QFile>

#include <chrono>

namespace {

const QString kSample = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

const QImage &photo()
{
    static const QImage image = twelveMegapixelGroup(kSample);
    return image;
}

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
        const double scale = std::min(128.0 / rgb.cols, 128.0 / rgb.rows);
        cv::Mat small;
        cv::resize(rgb, small, cv::Size(int(rgb.cols * scale), int(rgb.rows * scale)), 0, 0, cv::INTER_AREA);
        cv::Mat square(128, 128, CV_8UC3, cv::Scalar(0, 0, 0));
        small.copyTo(square(cv::Rect((128 - small.cols) / 2, (128 - small.rows) / 2, small.cols, small.rows)));
        cv::Mat input;
        square.convertTo(input, CV_32FC3, 1 / 127.5, -1.0);
        const cv::Mat blob(std::vector<int>{1, 128, 128, 3}, CV_32F, input.data);
        net.setInput(blob);
        std::vector<cv::Mat> outputs;
        net.forward(outputs, net.getUnconnectedOutLayersNames());
        std::vector<cv::Rect2f> boxes;
        std::vector<float> scores;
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
                const float cx = r[0] / 128 + anchors[anchor].x, cy = r[1] / 128 + anchors[anchor].y;
                boxes.emplace_back(cx - r[2] / 256, cy - r[3] / 256, r[2] / 128, r[3] / 128);
                scores.push_back(s);
            }
        }
        std::vector<int> kept;
        std::vector<cv::Rect> pixelBoxes;
        for (const cv::Rect2f &b : boxes)
            pixelBoxes.emplace_back(int(b.x * 10000), int(b.y * 10000), int(b.width * 10000), int(b.height * 10000));
        cv::dnn::NMSBoxes(pixelBoxes, scores, 0.5f, 0.3f, kept);
        return int(kept.size());
    }
};

OpenCvBlazeFace &openCv()
{
    static OpenCvBlazeFace instance;
    return instance;
}

cv::Mat photoMat()
{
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
    const cv::Mat mat = photoMat();
    size_t faces = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(faces = detector().detectImage(photo(), false).size());
    if (faces != 3)
        state.SkipWithError("the detector did not find the three faces");
    state.counters["faces"] = double(faces);
    double ours = 0, theirs = 0;
    for (int i = 0; i < 3; ++i) {
        ours += secondsOf([&] { detector().detectImage(photo(), false); });
        theirs += secondsOf([&] { openCv().detect(mat); });
    }
    state.counters["ratio"] = ours / theirs;
}

void BM_FaceDetectionWithMeshAndEmbedding(benchmark::State &state)
{
    size_t faces = 0;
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
BENCHMARK(BM_FaceDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDetectionWithMeshAndEmbedding)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QFile::exists(kSample)) {
        fprintf(stderr, "The sample photo %s is missing (scripts/setup installs opencv-doc).\n", qPrintable(kSample));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
