// The small image units on synthetic A4 colour pages: colour detection at
// 300 and 600 dpi.
#include <benchmark/benchmark.h>

#include <vector>

#include "hue_sense.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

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
BENCHMARK(BM_HueSense)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
