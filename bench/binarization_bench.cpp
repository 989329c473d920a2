// The automatic black-and-white unit on an A4 300 dpi gray Mixed page: the
// whole entry (the page copy it frees kept out of the timing), and its parts:
// libhelper's edge thresholds, its combined binarization, and the packing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bin_auto.h"
#include "conversions.h"
#include "gray2bin.h"
#include "primitive_table.h"
#include "testkit/page_generator.h"

namespace {

namespace fs = std::filesystem;
using namespace binarization;

// libhelper and libcvbridge bound from one folder, as the unit binds them.
class Primitives {
public:
    Primitives() {
        folder_ = fs::temp_directory_path() / ("bench-binarization-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::create_symlink(HELPER_LIBRARY_PATH, folder_ / "libhelper.so");
        fs::create_symlink(CVBRIDGE_LIBRARY_PATH, folder_ / "libcvbridge.so");
        ok_ = LoadI3HelperFrom(folder_.c_str()) == 0 && LoadI3ipShareFrom(folder_.c_str()) == 0;
    }
    ~Primitives() {
        FreeI3ipShare();
        UnloadI3Helper();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }

private:
    fs::path folder_;
    bool ok_ = false;
};

Primitives& Bound() {
    static Primitives primitives;
    return primitives;
}

const cv::Mat& A4Gray(testkit::Content content = testkit::Content::Mixed, int dpi = 300) {
    static cv::Mat page;
    static int pageDpi = 0;
    if (page.empty() || pageDpi != dpi) {
        testkit::PageSpec spec;
        spec.dpi = dpi;
        spec.depth = 8;
        spec.content = content;
        spec.canvas_width_mm = spec.width_mm;
        spec.canvas_height_mm = spec.height_mm;
        spec.document_color = {235, 235, 235};
        spec.noise_sigma = 3;
        page = testkit::GeneratePage(spec).image;
        pageDpi = dpi;
    }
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
        in.data = static_cast<uint8_t*>(std::malloc(page.total()));
        std::memcpy(in.data, page.data, page.total());
        I3ipImageInfo out{};
        int request[4] = {0, 0, 0, 0};
        state.ResumeTiming();
        benchmark::DoNotOptimize(BinAutoProcess(&in, &out, request, defaults));
        state.PauseTiming();
        std::free(out.data);
        state.ResumeTiming();
    }
    state.SetLabel("A4 300 dpi gray Mixed");
}
BENCHMARK(BM_BinAuto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeThresholds(benchmark::State& state) {
    if (!Bound().ok()) return state.SkipWithError("libhelper / libcvbridge not bound");
    const cv::Mat& page = A4Gray();
    std::vector<unsigned char> edge(page.total()), thr(page.total());
    for (auto _ : state) {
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
    for (std::size_t i = 0; i < twoLevel.size(); ++i) twoLevel[i] = page.data[i] >= 128;
    std::vector<unsigned char> packed(static_cast<std::size_t>(page.rows) * ((page.cols + 7) / 8));
    for (auto _ : state) {
        bin2pac(twoLevel.data(), packed.data(), page.rows, page.cols);
        benchmark::ClobberMemory();
    }
    state.SetLabel("bin2pac");
}
BENCHMARK(BM_Packing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
