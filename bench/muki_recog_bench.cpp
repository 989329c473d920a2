// The text-orientation recognizer (HX5CMUKI_recog) on synthetic A4 pages,
// one core. Before the timings it runs a corpus of 44 pages (four
// orientations; text, mixed and table content; 200 to 400 dpi) and prints
// the time per page and the shares answered right, wrong and undetermined.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Muki/hx5cmuki.h"
#include "testkit/page_generator.h"

namespace {

// Draws pages with known orientation, passes them to the recognizer and measures both its answers
// and its speed. Make turns a generated page into tightly packed bytes plus the image record that
// describes them, and Recognise reduces the library call to a single direction number. RunCorpus
// compares that number with the orientation it asked for, while the two benchmarks repeat the call
// on one upright text page, gray or colour.
struct OwnedPage {
    std::vector<uint8_t> bytes;
    // Its pData points into bytes. Moving the struct keeps that pointer good because the vector's
    // buffer moves along; a copy would still point at the source's buffer.
    _HX5IMG img{};
};

OwnedPage Make(testkit::Content content, int dpi, int depth, int orientation) {
    testkit::PageSpec s;
    s.width_mm = s.canvas_width_mm = 210;
    s.height_mm = s.canvas_height_mm = 297;
    s.dpi = dpi;
    s.depth = depth;
    s.content = content;
    s.text_font = testkit::TextFont::Sans;
    s.text_lines = content == testkit::Content::Text ? 33 : 12;
    s.orientation = orientation;
    s.background_color = {255, 255, 255};
    s.order = testkit::ChannelOrder::BGR;
    const testkit::Page page = testkit::GeneratePage(s);
    OwnedPage out;
    const int channels = depth == 24 ? 3 : 1;
    const cv::Mat& m = page.image;
    out.bytes.resize(static_cast<size_t>(m.cols) * channels * m.rows);
    // Copying row by row drops any padding the matrix has between rows, which the record's
    // nBytesPerLine of width times channels relies on.
    for (int y = 0; y < m.rows; ++y) std::memcpy(&out.bytes[static_cast<size_t>(y) * m.cols * channels], m.ptr(y), m.cols * channels);
    _HX5IMG& img = out.img;
    img.pData = out.bytes.data();
    img.nBitsPerPixel = static_cast<uint32_t>(depth);
    img.nWidth = m.cols;
    img.nHeight = m.rows;
    img.nBytesPerLine = m.cols * channels;
    img.nImageSize = static_cast<int32_t>(out.bytes.size());
    img.nXResolution = img.nYResolution = dpi;
    // The right and bottom edges are inclusive, so a width of 2480 gives 2479.
    img.nRoiRight = m.cols - 1;
    img.nRoiBottom = m.rows - 1;
    return out;
}

int Recognise(OwnedPage& page) {
    int32_t lang = 10;
    uint16_t requests = 1;
    // Starting at 0 means that a call which leaves the direction unwritten is counted as
    // undetermined, since the return value is not looked at.
    int32_t direction = 0;
    HX5CMUKI_recog(&page.img, &direction, &lang, 1, &requests);
    return direction;
}

void RunCorpus() {
    struct Item {
        testkit::Content content;
        const char* name;
        int dpi;
    };
    std::vector<Item> items;
    for (int dpi : {200, 300, 400})
        for (auto c : {std::make_pair(testkit::Content::Text, "text"), std::make_pair(testkit::Content::Mixed, "mixed"),
                       std::make_pair(testkit::Content::Table, "table")})
            items.push_back({c.first, c.second, dpi});
    items.push_back({testkit::Content::Text, "text", 250});
    items.push_back({testkit::Content::Text, "text", 350});
    int right = 0, wrong = 0, undetermined = 0, pages = 0;
    double ms = 0;
    for (Item const& item : items)
        for (int o = 0; o < 4; ++o) {
            OwnedPage page = Make(item.content, item.dpi, 8, 90 * o);
            // The clock starts after Make, so drawing the page is not part of the time per page.
            const auto start = std::chrono::steady_clock::now();
            const int d = Recognise(page);
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++pages;
            // Directions 1 to 4 stand for 0, 90, 180 and 270 degrees: a page drawn at 180 has o =
            // 2 and is right only with direction 3.
            const char* verdict = d == 0 ? "undetermined" : (d == o + 1 ? "right" : "wrong");
            if (d == 0)
                ++undetermined;
            else if (d == o + 1)
                ++right;
            else
                ++wrong;
            std::printf("corpus %-5s %3d dpi %3d deg: direction %d (%s)\n", item.name, item.dpi, 90 * o, d, verdict);
        }
    std::printf("corpus: %d pages, %.1f ms per page, right %.1f %%, wrong %.1f %%, undetermined %.1f %%\n", pages,
                ms / pages, 100.0 * right / pages, 100.0 * wrong / pages, 100.0 * undetermined / pages);
}

void BM_RecogGrayA4(benchmark::State& state) {
    OwnedPage page = Make(testkit::Content::Text, 300, 8, 0);
    for (auto _ : state) benchmark::DoNotOptimize(Recognise(page));
}
BENCHMARK(BM_RecogGrayA4)->Unit(benchmark::kMillisecond);

void BM_RecogColourA4(benchmark::State& state) {
    OwnedPage page = Make(testkit::Content::Text, 300, 24, 0);
    for (auto _ : state) benchmark::DoNotOptimize(Recognise(page));
}
BENCHMARK(BM_RecogColourA4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The corpus runs before the benchmark flags are parsed, so a filter on the command line does
    // not shorten it.
    RunCorpus();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
