// The small image units on synthetic A4 colour pages: colour detection at
// 300 and 600 dpi; background smoothing at 300 dpi of pages with 1, 5 and 20
// colour areas (the paper and flat patches, with sensor noise), modes 0 and 1;
// the legacy binarization of an A4 text page at 300 dpi with methods 0, 2, 3.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "color_smoothing.h"
#include "hue_sense.h"
#include "mono_classic.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

// info.data points into bytes, so the two belong together. Moving a ColourPage keeps the vector's
// buffer and the pointer stays good; a plain copy would still point at the source's bytes.
struct ColourPage {
    std::vector<uint8_t> bytes;
    I3ipImageInfo info{};
};

ColourPage MakePage(int dpi, testkit::Content content) {
    testkit::PageSpec spec;
    spec.dpi = dpi;
    spec.content = content;
    spec.canvas_width_mm = 210;
    spec.canvas_height_mm = 297;
    const testkit::Page page = testkit::GeneratePage(spec);
    ColourPage p;
    p.bytes = testkit::PageBytes(page);
    p.info.size = 40;
    p.info.bitsPerPixel = 24;
    p.info.resolution = static_cast<uint16_t>(dpi);
    p.info.width = page.image.cols;
    p.info.height = page.image.rows;
    // Rows are packed at three bytes a pixel with no padding; this must agree with bitsPerPixel
    // above and with the layout PageBytes gives.
    p.info.bytesPerLine = page.image.cols * 3;
    p.info.dataSize = static_cast<uint32_t>(p.bytes.size());
    p.info.data = p.bytes.data();
    return p;
}

void BM_HueSense(benchmark::State& state) {
    ColourPage page = MakePage(static_cast<int>(state.range(0)), testkit::Content::Mixed);
    for (auto _ : state) {
        int code = 0;
        benchmark::DoNotOptimize(huesense::HueSense(&page.info, &code));
    }
    state.SetLabel("A4 colour, dpi " + std::to_string(state.range(0)));
}
// 600 dpi has four times the pixels of 300, so the two figures show how the time grows with the
// page.
BENCHMARK(BM_HueSense)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// An A4 page at 300 dpi: tinted paper and areas - 1 patches in a grid.
ColourPage MakeAreasPage(int areas) {
    // 210 x 297 mm at 300 dpi is 2480 x 3508 pixels, and cv::Mat takes rows first. With areas = 1
    // the loop below draws nothing and the bare paper is the single area.
    cv::Mat page(3508, 2480, CV_8UC3, cv::Scalar(235, 225, 195));
    const int columns = 4;
    for (int i = 0; i < areas - 1; ++i) {
        // Four patches to a row, 60 pixels apart across and 90 down. For 20 areas the last index
        // is 18: column 2, row 4, so x = 1280, y = 2750, and the bottom edge near 3310 still lies
        // on the page.
        const cv::Rect patch(120 + (i % columns) * 580, 150 + (i / columns) * 650, 520, 560);
        // The remainders keep the channels within 8 bits while neighbours differ clearly: i = 0
        // gives (30, 100, 70), i = 1 gives (83, 197, 221).
        const cv::Scalar colour((i * 53) % 200 + 30, (i * 97 + 80) % 220 + 20, (i * 151 + 40) % 210 + 30);
        cv::rectangle(page, patch, colour, cv::FILLED);
    }
    // The noise is signed, so the sum is formed in 16 bits; the conversion back to 8 bits clamps
    // it to 0..255.
    cv::Mat noise(page.size(), CV_16SC3);
    cv::randn(noise, 0, 2);
    cv::Mat noisy;
    page.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(page, CV_8UC3);
    ColourPage p;
    p.bytes.assign(page.data, page.data + page.total() * 3);
    p.info.size = 40;
    p.info.bitsPerPixel = 24;
    p.info.resolution = 300;
    p.info.width = page.cols;
    p.info.height = page.rows;
    p.info.bytesPerLine = page.cols * 3;
    p.info.dataSize = static_cast<uint32_t>(p.bytes.size());
    p.info.data = p.bytes.data();
    return p;
}

void BM_BGSmoothing(benchmark::State& state) {
    const int areas = static_cast<int>(state.range(0)), mode = static_cast<int>(state.range(1));
    ColourPage page = MakeAreasPage(areas);
    for (auto _ : state) {
        I3ipImageInfo out{};
        benchmark::DoNotOptimize(backsoften::BGSmoothing(&page.info, mode, 0, &out));
        // The result buffer is the caller's to free. Doing it in the loop keeps memory flat, and
        // its small cost is part of the figure.
        std::free(out.data);
    }
    state.SetLabel("A4 300 dpi, " + std::to_string(areas) + " areas, mode " + std::to_string(mode));
}
BENCHMARK(BM_BGSmoothing)->ArgsProduct({{1, 5, 20}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_MonoClassic(benchmark::State& state) {
    ColourPage page = MakePage(300, testkit::Content::Text);
    KEZT_S_IMAGEINFO in{};
    in.cbSize = 56;
    in.pImageData = page.info.data;
    in.nPixelType = 2;
    in.nDepth = 24;
    in.nColorSeq = 1;
    in.nWidth = static_cast<int32_t>(page.info.width);
    in.nHeight = static_cast<int32_t>(page.info.height);
    in.nBytesPerLine = static_cast<int32_t>(page.info.bytesPerLine);
    in.nImageSize = static_cast<int32_t>(page.info.dataSize);
    in.nXResolution = in.nYResolution = 300;
    KEZT_S_KVOR_BINARIZATION binarization{};
    binarization.dwControl = static_cast<uint32_t>(state.range(0));
    binarization.nThreshold = 128;
    KEZT_S_DROPOUTCOLOREX dropout{};
    dropout.cbSize = 36;
    dropout.wKind = KEZT_DROPOUT_WHITE;
    dropout.nOutputMode = KEZT_DROPOUT_OUT_BINARIZE;
    // The field wants a KEZT_S_BINARIZATIONEX pointer, hence the cast. It points at a local, which
    // must outlive the loop.
    dropout.pBinarization = reinterpret_cast<KEZT_S_BINARIZATIONEX*>(&binarization);
    for (auto _ : state) {
        KEZT_S_IMAGEINFO out{};
        benchmark::DoNotOptimize(monoclassic::MonoClassic(&in, &dropout, &out, nullptr));
        std::free(out.pImageData);
    }
    state.SetLabel("A4 300 dpi, mode 0, method " + std::to_string(state.range(0)));
}
BENCHMARK(BM_MonoClassic)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
