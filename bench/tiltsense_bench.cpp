// The orientation unit's parts on synthetic pages.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "labelling.h"
#include "local_threshold.h"
#include "testkit/page_generator.h"
#include "text_detector.h"

namespace {

// An A4 text page at 300 dpi decimated by 3, as the driver reduces it.
cv::Mat ReducedTextPage() {
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.text_lines = 30;
    spec.noise_sigma = 4.0;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    cv::Mat page = testkit::GeneratePage(spec).image;
    cv::Mat reduced(page.rows / 3, page.cols / 3, CV_8U);
    for (int y = 0; y < reduced.rows; ++y)
        for (int x = 0; x < reduced.cols; ++x) reduced.at<uchar>(y, x) = page.at<uchar>(3 * y, 3 * x);
    return reduced;
}

void BM_SauvolaAndLabelling(benchmark::State& state) {
    cv::Mat page = ReducedTextPage();
    const int w = page.cols, h = page.rows;
    std::vector<unsigned char> binary(size_t(w) * h);
    std::vector<int> labels(size_t(w) * h), sizes(size_t(w) * h + 1);
    tiltsense::CLbl lbl;
    for (auto _ : state) {
        tiltsense::AdaptiveSauvola_parallel(w, h, page.data, binary.data(), 15, 0.1, 64);
        int n = lbl.LabelingScan8(w, h, binary.data(), labels.data(), sizes.data());
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_SauvolaAndLabelling)->Unit(benchmark::kMillisecond);

void BM_TextDetectionStrip(benchmark::State& state) {
    std::unique_ptr<tiltsense::STRONGCLASSIFIER, void (*)(void*)> d(
        tiltsense::TDInit(TILTSENSE_DIC_DIR "/engine2"), tiltsense::TDRelease);
    if (!d) {
        state.SkipWithError("no committed detector model");
        return;
    }
    cv::Mat page = ReducedTextPage();
    cv::Mat strip;
    cv::resize(page(cv::Rect(60, 100, 600 * 18 / 18, 18)), strip, cv::Size(600, 18));
    for (auto _ : state) {
        int count = 0;
        float contrast = 0;
        std::unique_ptr<tiltsense::DETECTWINDOW[]> r(
            tiltsense::TextDetection(d.get(), strip.data, strip.cols, strip.rows, count, contrast));
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_TextDetectionStrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
