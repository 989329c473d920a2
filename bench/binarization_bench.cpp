// The automatic black-and-white unit on an A4 300 dpi gray Mixed page: the
// whole entry (the page copy it frees kept out of the timing), and its parts:
// libhelper's edge thresholds, its combined binarization, and the packing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "bin_auto.h"
#include "bound_primitives.h"
#include "conversions.h"
#include "background_analysis.h"
#include "gray2bin.h"
#include "histogram_analysis.h"
#include "noise_analysis.h"
#include "pipeline.h"
#include "post_filters.h"
#include "pre_processing.h"

namespace {

using namespace binarization;

// Built on the first call and then kept for the whole run, so the benchmarks share one binding.
// Those that call gPrimitives.helper directly test ok() first and skip with an error when it
// fails.
bintest::BoundPrimitives& Bound() {
    static bintest::BoundPrimitives primitives;
    return primitives;
}

// An A4 300 dpi gray Mixed page on light gray paper, with sensor noise.
const cv::Mat& A4Gray() {
    // The page is generated on the first call only, outside the timed loops. Callers use page.cols
    // as the row step and copy page.total() bytes in one go, so the image must stay 8-bit,
    // single-channel and without padding between rows.
    static const cv::Mat page = bintest::GrayPage(testkit::Content::Mixed, 300, 235, 3.0).image;
    return page;
}

void BM_BinAuto(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4Gray();
    const UnitDefaults defaults = MakeUnitDefaults();
    for (auto _ : state) {
        state.PauseTiming();
        I3ipImageInfo in{};
        in.bitsPerPixel = 8;
        in.resolution = 300;
        in.width = page.cols;
        in.height = page.rows;
        // The call consumes its input, so each pass needs a new buffer, and it has to come from
        // malloc rather than from a vector. Making it while the timer is paused keeps the copy out
        // of the figure.
        in.data = static_cast<uint8_t*>(std::malloc(page.total()));
        std::memcpy(in.data, page.data, page.total());
        I3ipImageInfo out{};
        int request[4] = {0, 0, 0, 0};
        state.ResumeTiming();
        benchmark::DoNotOptimize(BinAutoProcess(&in, &out, request, defaults));
        state.PauseTiming();
        // The output buffer belongs to the caller and is released here, still outside the timing.
        // Since out starts zeroed, a call that sets no data leaves a null pointer, which free
        // ignores.
        std::free(out.data);
        state.ResumeTiming();
    }
    state.SetLabel("A4 300 dpi gray Mixed");
}
// Wall-clock time is reported because the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_BinAuto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeThresholds(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4Gray();
    std::vector<unsigned char> edge(page.total()), thr(page.total());
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts from zeroed histograms, whatever the
        // previous call left in them.
        int histA[64] = {}, histB[64] = {};
        IppiSize size{page.cols, page.rows};
        benchmark::DoNotOptimize(gPrimitives.helper.GetEdgeThreshold8u8u(page.data, page.cols, edge.data(), page.cols,
                                                                         thr.data(), page.cols, &size, false, 130,
                                                                         104, 5, histA, histB, 0x100000));
    }
    state.SetLabel("libhelper edge thresholds");
}
BENCHMARK(BM_EdgeThresholds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CombinedBinarization(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4Gray();
    std::vector<unsigned char> edge(page.total()), thr(page.total()), dst(page.total());
    int histA[64] = {}, histB[64] = {};
    IppiSize size{page.cols, page.rows};
    // Run once before the loop to fill edge and thr, which the timed call reads. The arguments
    // match those in BM_EdgeThresholds, so the two benchmarks time consecutive steps on the same
    // data; change them together.
    gPrimitives.helper.GetEdgeThreshold8u8u(page.data, page.cols, edge.data(), page.cols, thr.data(), page.cols,
                                            &size, false, 130, 104, 5, histA, histB, 0x100000);
    for (auto _ : state) {
        IppiSize whole{page.cols, page.rows};
        benchmark::DoNotOptimize(gPrimitives.helper.BinarizeTo8uCombined(
            page.data, page.cols, edge.data(), thr.data(), 128, &whole, 0x100000, dst.data(), page.cols));
    }
    state.SetLabel("libhelper combined binarization");
}
BENCHMARK(BM_CombinedBinarization)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Packing(benchmark::State& state) {
    const cv::Mat& page = A4Gray();
    std::vector<unsigned char> twoLevel(page.total());
    // Reduces the page to one byte per pixel holding 0 or 1, the form bin2pac is given: a gray
    // value of 235 becomes 1 and 127 becomes 0.
    for (std::size_t i = 0; i < twoLevel.size(); ++i) twoLevel[i] = page.data[i] >= 128;
    // Eight pixels go into a byte and a partial last byte still needs room, hence the rounding up:
    // 2480 columns take 310 bytes a row, 2481 take 311.
    std::vector<unsigned char> packed(static_cast<std::size_t>(page.rows) * ((page.cols + 7) / 8));
    for (auto _ : state) {
        bin2pac(twoLevel.data(), packed.data(), page.rows, page.cols);
        // No result is passed to DoNotOptimize here, so this barrier makes the compiler treat the
        // writes to memory as needed.
        benchmark::ClobberMemory();
    }
    state.SetLabel("bin2pac");
}
BENCHMARK(BM_Packing)->Unit(benchmark::kMillisecond)->UseRealTime();

// The post-filters (stain size 10, coupling Txt 3, line Connect 2) on the
// binarized page, at thread limits 1, 2 and 4 (mode bit 0x20 off).
void BM_PostProImage(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    // Static, so the page is binarized by whichever thread-limit run comes first and the later
    // runs filter exactly the same input. The timings then differ by the limit and not by the
    // data.
    static std::vector<unsigned char> twoLevel;
    const cv::Mat& page = A4Gray();
    if (twoLevel.empty()) {
        twoLevel.resize(page.total());
        // The binarization gets its own copy of the gray page, because A4Gray() is shared with the
        // other benchmarks and must keep its pixels.
        std::vector<unsigned char> gray(page.data, page.data + page.total());
        UnitDefaults d = MakeUnitDefaults();
        int result[kResultCount] = {};
        TBinaryOrientation(gray.data(), twoLevel.data(), page.rows, page.cols, 0, d.params, 3, result, d.table);
    }
    // Starts again from the defaults, so nothing the binarization may have changed in its own copy
    // reaches the filters; only these three settings differ.
    UnitDefaults d = MakeUnitDefaults();
    d.params[kParamNoise] = 10;
    d.params[kParamTxt] = 3;
    d.params[kParamConnect] = 2;
    std::vector<unsigned char> out(page.total());
    const int limit = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The mode passed below, 0x1B, is 0x10 + 0x08 + 0x02 + 0x01, which leaves bit 0x20 clear.
        // The result array is zeroed anew for each pass.
        int result[kResultCount] = {};
        benchmark::DoNotOptimize(PostProImage(twoLevel.data(), out.data(), page.rows, page.cols, d.params, 0x1B,
                                              result, 0, limit));
    }
    state.SetLabel("stain 10, coupling 5, line 2; thread limit " + std::to_string(limit));
}
BENCHMARK(BM_PostProImage)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A4 gray Mixed pages at the resolution given as the argument.
const cv::Mat& A4GrayAt(int dpi) {
    // Pages are cached by resolution, so several benchmarks asking for 300 dpi share one page. The
    // returned reference stays valid when other resolutions are added, because std::map does not
    // move its elements on insertion.
    static std::map<int, cv::Mat> pages;
    auto found = pages.find(dpi);
    if (found == pages.end())
        found = pages.emplace(dpi, bintest::GrayPage(testkit::Content::Mixed, dpi, 235, 3.0).image).first;
    return found->second;
}

// Gamma 25 with automatic gamma and contrast: histogram, analysis, tables
// and the conversion of every pixel.
void BM_PreProImage(benchmark::State& state) {
    const cv::Mat& page = A4GrayAt(static_cast<int>(state.range(0)));
    std::vector<unsigned char> dst(page.total());
    for (auto _ : state) {
        // Params and result are rebuilt in each pass, so a pass cannot see values written by the
        // one before. Entries not set here stay 0.
        int params[32] = {};
        params[2] = 25;
        int result[16] = {};
        benchmark::DoNotOptimize(PreProImage(page.data, page.rows, page.cols, params, 1, dst.data(), result, 320));
    }
    state.SetLabel("A4 gray Mixed, dpi as argument");
}
BENCHMARK(BM_PreProImage)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// Works on a copy of at most 640 pixels a side: flat across resolutions.
void BM_NoiseAnalysis(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4GrayAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int record[16] = {};
        benchmark::DoNotOptimize(ImageNoiseFilterAnalyzeFunction(page.data, page.rows, page.cols, record));
    }
    state.SetLabel("A4 gray Mixed, dpi as argument");
}
BENCHMARK(BM_NoiseAnalysis)->Arg(200)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sparse histogram and its analysis: flat across resolutions.
void BM_AnalyHist(benchmark::State& state) {
    const cv::Mat& page = A4GrayAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The counts must start at zero in each pass, since CreateHist fills the table that
        // AnalyHist then reads. Both calls are timed together.
        uint32_t hist[256] = {};
        CreateHist(page.data, page.rows, page.cols, hist, 320);
        int result[16] = {};
        benchmark::DoNotOptimize(AnalyHist(hist, 256, result, 0));
    }
    state.SetLabel("A4 gray Mixed, dpi as argument");
}
BENCHMARK(BM_AnalyHist)->Arg(200)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// Samples the page down to about 320 pixels on its short side.
void BM_BackgroundAnalysis(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4GrayAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int params[32] = {};
        params[13] = 10;
        int result[16] = {};
        benchmark::DoNotOptimize(advancedprocess(page.data, page.rows, page.cols, 320, params, result, 0));
    }
    state.SetLabel("A4 gray Mixed, dpi as argument");
}
BENCHMARK(BM_BackgroundAnalysis)->Arg(200)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace. It runs the benchmarks that the
// BENCHMARK lines registered during static initialisation.
BENCHMARK_MAIN();
