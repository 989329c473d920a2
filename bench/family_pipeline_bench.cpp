// One family page pipeline page (A4 at 300 dpi, colour duplex, JPEG decode,
// window cut, automatic tone, emphasis level 1) and a 50-page batch on four
// workers. The image-library filter runs under the process-wide lock; the
// counters report how much of the wall time that lock is held.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>


#include "imagecodec/jpeg_codec.h"
#include "Filter/filter_exports.h"
#include "engine/imagedata.h"
#include "jpeg_library.h"
#include "loader/library_loader.h"
#include "qor_devctl_gorvane.h"
#include "testkit/page_generator.h"

namespace {

// Nanoseconds spent in the filter, summed over all threads. The batch benchmark resets it before
// each pass.
std::atomic<int64_t> g_filterNanos{0};

// The library's filter entry, timed: it is only ever called under the lock.
int TimedFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, void* reserved) {
  const auto start = std::chrono::steady_clock::now();
  const int r = kezt_ImageFilter(in, filter, out, reserved);
  g_filterNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                       .count();
  return r;
}

// The JPEG bytes of both sides. One width and height serve for both, as the two sides are
// generated on the same canvas size.
struct Sheet {
  std::vector<unsigned char> front, back;
  int width = 0, height = 0;
};

// A4 with a 40-pixel margin all round, as the scanner's window sends it.
const Sheet& A4Sheet() {
  // Built on the first call and shared afterwards. Both benchmarks first reach it through Page()
  // while timing is paused, so generating and encoding are not measured.
  static const Sheet sheet = [] {
    Sheet s;
    for (int side = 0; side < 2; ++side) {
      testkit::PageSpec spec;
      spec.dpi = 300;
      spec.content = testkit::Content::Mixed;
      spec.text_lines = 30 + 5 * side;
      // 7 mm at 300 dpi is about 83 pixels, split over two opposite edges.
      spec.canvas_width_mm = spec.width_mm + 7;  // about 40 pixels of margin
      spec.canvas_height_mm = spec.height_mm + 7;
      const testkit::Page page = testkit::GeneratePage(spec);
      (side == 0 ? s.front : s.back) = imagecodec::EncodeJpeg(page.image, 80);
      s.width = page.image.cols;
      s.height = page.image.rows;
    }
    return s;
  }();
  return sheet;
}

// A pipeline controller with fixed settings, which also hands out fresh input pages for it.
class Controller {
 public:
  Controller() {
    // A static local, so the library is loaded once however many Controllers are made.
    static const bool loaded = LoadLibjpegFrom(SYSTEM_LIBJPEG) == 1;
    (void)loaded;
    // Routes the pipeline's filter calls through TimedFilter; without this g_filterNanos would
    // stay 0. The cast hides the signature from the compiler, so TimedFilter must keep matching
    // kezt_ImageFilter by hand.
    g_KEZTIMAGEFILTERFunction = reinterpret_cast<void*>(&TimedFilter);
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    p = {};
    p.ucSource = 3;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    p.iPaperSize = 1;  // A4
    p.ucCropping = 0;
    p.ucScanMode = 3;
    p.ucJpegTransfer = 1;
    p.ucToneAdjustment = 0;     // automatic
    p.ucCleanupSharpness = 0x40;  // emphasis level 1
    // 2480 by 3508 is A4 at 300 dpi, smaller than the sheet of roughly 2563 by 3590 pixels, which
    // leaves the margin to be cut. A line is 2480 * 3 = 7440 bytes.
    for (QX_IMAGEDATA_PARAMETERS& frame : ctl.m_BaseFrameParam) frame = {1, 1, 2480, 3508, 2480 * 3, 8, 0};
  }

  // Returns a page with its own copies of both sides; the caller releases it with FreeImageData.
  IMAGEDATA* Page() const {
    const Sheet& s = A4Sheet();
    IMAGEDATA* page = AllocImageData();
    // Describes the picture after decoding, three bytes per pixel, although the data attached
    // below is still JPEG.
    const QX_IMAGEDATA_PARAMETERS g{1, 1, s.width, s.height, s.width * 3, 8, 0};
    page->FrontImageData = Copy(s.front);
    page->FrontImageSize = static_cast<uint32_t>(s.front.size());
    page->BackImageData = Copy(s.back);
    page->BackImageSize = static_cast<uint32_t>(s.back.size());
    page->FrontParam = page->BackParam = g;
    return page;
  }

  // In the batch benchmark all four workers call into this one object at the same time.
  mutable QorDevCtlGorvane ctl{nullptr};

 private:
  static unsigned char* Copy(const std::vector<unsigned char>& bytes) {
    auto* p = static_cast<unsigned char*>(std::malloc(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
};

void BM_FamilyPipelinePage(benchmark::State& state) {
  Controller c;
  for (auto _ : state) {
    // ImageProcess works on the page it is given, so each pass needs a new one; making and freeing
    // it is kept out of the timing.
    state.PauseTiming();
    IMAGEDATA* page = c.Page();
    state.ResumeTiming();
    if (c.ctl.ImageProcess(page) != 0) state.SkipWithError("pipeline failed");
    state.PauseTiming();
    FreeImageData(page);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FamilyPipelinePage)->Unit(benchmark::kMillisecond);

void BM_FamilyPipelineBatchOnFourWorkers(benchmark::State& state) {
  constexpr int kPages = 50;
  Controller c;
  double lockShare = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<IMAGEDATA*> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(c.Page());
    // Cleared per pass, so that the share below relates to this pass's wall time alone.
    g_filterNanos = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
      workers.emplace_back([&] {
        // The atomic increment hands each index to one worker. With 50 pages, 0 to 49 are
        // processed, and each worker stops at the first value of 50 or more.
        for (int i; (i = next++) < kPages;) c.ctl.ImageProcess(pages[i]);
      });
    for (std::thread& t : workers) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    // Filter seconds over wall seconds: 6e9 ns in a 10 s pass gives 0.6. Each pass overwrites the
    // value, so the last one is reported.
    lockShare = g_filterNanos.load() / 1e9 / wall;
    for (IMAGEDATA* page : pages) FreeImageData(page);
    state.ResumeTiming();
  }
  // kIsRate divides by the measured time: two passes give 50 * 60 * 2 = 6000, which over 20 s is
  // 300 pages per minute.
  state.counters["pages_per_minute"] =
      benchmark::Counter(kPages * 60.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["lock_held_share"] = lockShare;
}
// Real time is needed because the main thread mostly waits in join, so its CPU time would miss the
// workers' effort.
BENCHMARK(BM_FamilyPipelineBatchOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
