// The image core's per-page operations beside their nearest OpenCV (or plain
// C) equivalent, in one binary, on A4 pages at 300 dpi. Each pair shares a
// name prefix: compare Core/... with Ref/... of the same operation.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Filter/binarize.h"
#include "Filter/image_filter.h"
#include "Judge/blank_page.h"
#include "Tone/conv.h"
#include "Tone/dropout.h"
#include "a4_page.h"
#include "bytetable/byte_table.h"
#include "rowcode/row_code.h"

namespace {

using bench::A4Page;

// The image core runs each call on one thread; so does OpenCV here, so that
// both sides' CPU time counts all their work.
const bool kOpenCvOnOneThread = (cv::setNumThreads(1), true);

// Each of these three pages is made on first use and then shared by the benchmarks, so code that
// writes pixels has to work on a copy.
const A4Page& Gray() {
  static const A4Page page(8);
  return page;
}
const A4Page& Colour() {
  static const A4Page page(24);
  return page;
}
const A4Page& BlankColour() {
  static const A4Page page(24, testkit::Content::Blank);
  return page;
}

// --- Emphasis and smoothing (the image filter) ---------------------------------

// The filter record of one benchmark: table kind 7 of a TEMK2 scanner, as
// the backend's default colour pages get.
struct FilterCall {
  // filter holds the addresses of emphasis and white, so the three live together in one object
  // that must outlast the calls using it.
  KEZT_S_IMAGEEMPHASIS emphasis;
  KEZT_S_WHITELVFOLLOW white{12, 1, 1};
  KEZT_S_IMAGEFILTER filter{};
  FilterCall(uint32_t mode, uint32_t code, uint32_t level) : emphasis{24, code, 7, level, level, 1} {
    filter.cbSize = 72;
    filter.dwFlags = mode;
    // Copies at most size - 1 bytes into a zeroed field, so the name stays terminated even if it
    // fills the field.
    strncpy(filter.szScanner, "qx-3714QHT", sizeof(filter.szScanner) - 1);
    filter.pEmphasis = &emphasis;
    filter.pWhiteLvFollow = &white;
  }
  // A copied filter would still point at the emphasis and white of the object it came from, so
  // copying is barred.
  FilterCall(const FilterCall&) = delete;
  FilterCall& operator=(const FilterCall&) = delete;
};

void CoreFilter(benchmark::State& state, int depth, uint32_t mode, uint32_t code, uint32_t level) {
  const A4Page& page = depth == 24 ? Colour() : Gray();
  // The source is a shared page and the result goes to a separate buffer, so each pass filters the
  // same pixels.
  KEZT_S_IMAGEINFO in = page.info;
  std::vector<uint8_t> work(page.pixels.size());
  FilterCall call(mode, code, level);
  for (auto _ : state) {
    // The caller supplies the output buffer: work has the page's full byte size, and the rest of
    // the header starts at zero.
    KEZT_S_IMAGEINFO out{};
    out.pImageData = work.data();
    if (keztfilter::ImageFilter(&in, &call.filter, &out) != 0) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(work.data());
  }
}

// The backend filters its pages in place; the page is restored outside the
// timing before each call.
void CoreFilterInPlace(benchmark::State& state, int depth, uint32_t mode, uint32_t code, uint32_t level) {
  const A4Page& page = depth == 24 ? Colour() : Gray();
  std::vector<uint8_t> work(page.pixels.size());
  KEZT_S_IMAGEINFO in = page.info;
  // The header keeps the page's geometry but points at the private copy, so the shared page is not
  // written.
  in.pImageData = work.data();
  FilterCall call(mode, code, level);
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, the second pass would filter pixels the first had already changed.
    memcpy(work.data(), page.pixels.data(), work.size());
    state.ResumeTiming();
    // A null output selects filtering in place.
    if (keztfilter::ImageFilter(&in, &call.filter, nullptr) != 0) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(work.data());
  }
}

// A 3x3 kernel over the luminance: for colour, split to Y/Cr/Cb and rebuild.
void RefFilter(benchmark::State& state, int depth, bool sharpen) {
  const A4Page& page = depth == 24 ? Colour() : Gray();
  // The weights add up to 9 - 8 = 1, so flat areas keep their level: 9 * 200 - 8 * 200 = 200. The
  // smoothing weights below also add up to 1.
  const float s[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
  const float m[9] = {1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f};
  // The Mat wraps the array without copying it, so s and m must outlive the loop. The cast is
  // there because the constructor takes a non-const pointer.
  const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(sharpen ? s : m));
  // Declared outside the loop, so their memory is reused from pass to pass.
  cv::Mat out, ycc, planes[3];
  for (auto _ : state) {
    if (depth == 24) {
      // The core filter takes and returns RGB, so both conversions belong in the reference's time.
      cv::cvtColor(page.mat, ycc, cv::COLOR_RGB2YCrCb);
      cv::split(ycc, planes);
      // Only plane 0, the luminance, is filtered, in place; -1 keeps the 8-bit depth, with results
      // clamped to 0..255.
      cv::filter2D(planes[0], planes[0], -1, kernel);
      cv::merge(planes, 3, ycc);
      cv::cvtColor(ycc, out, cv::COLOR_YCrCb2RGB);
    } else {
      cv::filter2D(page.mat, out, -1, kernel);
    }
    benchmark::DoNotOptimize(out.data);
  }
}

// The captured arguments are depth, mode, code and level for the core, and depth and sharpen for
// the reference; the shared case name makes the pairs easy to find.
BENCHMARK_CAPTURE(CoreFilter, gray_sharpen, 8, 1, KEZT_EMPHA_EMPHASIS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefFilter, gray_sharpen, 8, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoreFilter, gray_smooth, 8, 1, KEZT_EMPHA_SMOOTH, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefFilter, gray_smooth, 8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoreFilter, colour_sharpen, 24, 1, KEZT_EMPHA_EMPHASIS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefFilter, colour_sharpen, 24, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoreFilter, colour_smooth, 24, 1, KEZT_EMPHA_SMOOTH, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefFilter, colour_smooth, 24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoreFilterInPlace, gray_sharpen, 8, 1, KEZT_EMPHA_EMPHASIS, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoreFilterInPlace, colour_sharpen, 24, 1, KEZT_EMPHA_EMPHASIS, 1)->Unit(benchmark::kMillisecond);

// --- White level: the reference is a per-pixel divide by a level row -------------

void CoreWhiteLevel(benchmark::State& state) { CoreFilter(state, 8, KEZT_FILTER_WHITELEVEL, KEZT_EMPHA_EMPHASIS, 0); }
void RefWhiteLevel(benchmark::State& state) {
  const A4Page& page = Gray();
  // A level of 250 with scale 255 maps 200 to 204 and 250 to 255; brighter pixels saturate at 255.
  cv::Mat levels(page.mat.rows, page.mat.cols, CV_8UC1, cv::Scalar(250)), out;
  for (auto _ : state) {
    cv::divide(page.mat, levels, out, 255.0);
    benchmark::DoNotOptimize(out.data);
  }
}
void CoreWhiteLevelInPlace(benchmark::State& state) {
  CoreFilterInPlace(state, 8, KEZT_FILTER_WHITELEVEL, KEZT_EMPHA_EMPHASIS, 0);
}
BENCHMARK(CoreWhiteLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(CoreWhiteLevelInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(RefWhiteLevel)->Unit(benchmark::kMillisecond);

// --- Luminance split and rebuild ------------------------------------------------------

struct LumaWork {
  // Declaration order matters: plane takes its size from pixels, one byte for each three-byte
  // pixel, so pixels has to be built first.
  std::vector<uint8_t> pixels, plane;
  KEZT_S_IMAGEINFO info;
  kezttone::CConv conv;
  LumaWork() : pixels(Colour().pixels), plane(pixels.size() / 3), info(Colour().info) {
    // The copied header still points at the shared page, so it is turned to the private pixels
    // before conv uses it.
    info.pImageData = pixels.data();
    conv.SetSize(info.nWidth, info.nHeight);
    conv.SetColorOrder(1);
    conv.SetBoundaryMode(1, 1);
  }
};

void CoreLumaSplit(benchmark::State& state) {
  LumaWork w;
  for (auto _ : state) {
    state.PauseTiming();
    // The split changes the pixels as well as filling the plane, so they are restored. Both
    // vectors have equal size, so the assignment reuses the storage and info.pImageData stays
    // valid.
    w.pixels = Colour().pixels;
    state.ResumeTiming();
    w.conv.ConvertRGBtoYUVonlyY(&w.info, w.plane.data());
    benchmark::DoNotOptimize(w.plane.data());
  }
}
void RefLumaSplit(benchmark::State& state) {
  cv::Mat ycc;
  for (auto _ : state) {
    // The result goes to another Mat, so the source needs no restoring here.
    cv::cvtColor(Colour().mat, ycc, cv::COLOR_RGB2YCrCb);
    benchmark::DoNotOptimize(ycc.data);
  }
}
void CoreLumaRebuild(benchmark::State& state) {
  LumaWork w;
  // One split before the loop prepares the plane and the altered pixels that the rebuild takes as
  // its input.
  w.conv.ConvertRGBtoYUVonlyY(&w.info, w.plane.data());
  // Kept so that each pass can start from the split state and not from pixels already rebuilt.
  const std::vector<uint8_t> split = w.pixels;
  for (auto _ : state) {
    state.PauseTiming();
    w.pixels = split;
    state.ResumeTiming();
    w.conv.ConvertYUVtoRGBonlyY(&w.info, w.plane.data(), w.info.nWidth, w.info.nHeight);
    benchmark::DoNotOptimize(w.pixels.data());
  }
}
void RefLumaRebuild(benchmark::State& state) {
  cv::Mat ycc, rgb;
  // Done once outside the loop, so just the way back to RGB is timed.
  cv::cvtColor(Colour().mat, ycc, cv::COLOR_RGB2YCrCb);
  for (auto _ : state) {
    cv::cvtColor(ycc, rgb, cv::COLOR_YCrCb2RGB);
    benchmark::DoNotOptimize(rgb.data);
  }
}
BENCHMARK(CoreLumaSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(RefLumaSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(CoreLumaRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(RefLumaRebuild)->Unit(benchmark::kMillisecond);

// --- Dropout to gray --------------------------------------------------------------------

void CoreDropoutGray(benchmark::State& state) {
  KEZT_S_IMAGEINFO in = Colour().info;
  KEZT_S_DROPOUTCOLOREX param{};
  param.cbSize = 36;
  param.wKind = KEZT_DROPOUT_WHITE;
  param.nOutputMode = KEZT_DROPOUT_OUT_GRAY;
  for (auto _ : state) {
    // Starts empty on each pass and its pixels are freed below, so getting and releasing the
    // output counts in the core's time, while the reference keeps reusing its Mat.
    KEZT_S_IMAGEINFO out{};
    if (kezttone::DropoutColorEx(&in, &param, &out, nullptr) != 0) state.SkipWithError("dropout failed");
    benchmark::DoNotOptimize(out.pImageData);
    free(out.pImageData);
  }
}
void RefDropoutGray(benchmark::State& state) {
  cv::Mat gray;
  for (auto _ : state) {
    cv::cvtColor(Colour().mat, gray, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(gray.data);
  }
}
BENCHMARK(CoreDropoutGray)->Unit(benchmark::kMillisecond);
BENCHMARK(RefDropoutGray)->Unit(benchmark::kMillisecond);

// --- Threshold curve 5x5 against dilate, erode and an adaptive threshold --------------

struct MonoOut {
  // A one-bit output page: the header is copied from the source for its width and height, then
  // changed to depth 1 and pointed at bits.
  std::vector<uint8_t> bits;
  KEZT_S_IMAGEINFO info;
  explicit MonoOut(const KEZT_S_IMAGEINFO& in) : info(in) {
    info.nPixelType = 0;
    info.nDepth = 1;
    // Rows are padded to whole 32-bit words: for 2480 pixels, (2480 + 31) / 32 = 78 words, or 312
    // bytes, where 310 would hold the bits.
    info.nBytesPerLine = (in.nWidth + 31) / 32 * 4;
    bits.resize(static_cast<size_t>(info.nBytesPerLine) * in.nHeight);
    info.pImageData = bits.data();
  }
};

void CoreThresholdCurve5x5(benchmark::State& state) {
  KEZT_S_IMAGEINFO in = Gray().info;
  MonoOut out(in);
  // The record also carries the address of in, so in must stay alive as long as curve is used.
  const KEZT_S_SQVREX curve{36, 40, 4, 128, 40, 40, 1, &in};
  for (auto _ : state) {
    if (keztfilter::SimpleQVR(&in, &out.info, &curve, nullptr, 1, 1, 0) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.bits.data());
  }
}
void RefThresholdCurve5x5(benchmark::State& state) {
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
  cv::Mat hi, lo, out;
  for (auto _ : state) {
    cv::dilate(Gray().mat, hi, kernel);
    cv::erode(Gray().mat, lo, kernel);
    // White where a pixel is above the mean of its 5x5 block. It reads the page itself, not hi or
    // lo, so the three operations are independent passes timed together.
    cv::adaptiveThreshold(Gray().mat, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(CoreThresholdCurve5x5)->Unit(benchmark::kMillisecond);
BENCHMARK(RefThresholdCurve5x5)->Unit(benchmark::kMillisecond);

// --- Error diffusion (wide kernel) against plain C Stucki -------------------------------

void CoreErrorDiffusionWide(benchmark::State& state) {
  KEZT_S_IMAGEINFO in = Gray().info;
  MonoOut out(in);
  const KEZT_S_ERROR_DIFFUSION wide{20, 2, 2, 200, 40};
  for (auto _ : state) {
    if (keztfilter::ErrorDiffusion(&in, &out.info, &wide, 1) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.bits.data());
  }
}

// Stucki over three rows of int errors, packed to bits as it goes.
void RefStucki(benchmark::State& state) {
  const KEZT_S_IMAGEINFO& in = Gray().info;
  MonoOut out(in);
  const int w = in.nWidth;
  // Each row has two spare cells at either end, so x - 2 at the left edge and x + 2 at the right
  // edge stay inside it. The row pointers start 2 cells in: for w = 2480, indexes -2 to 2481 are
  // valid.
  std::vector<int> rows(3 * static_cast<size_t>(w + 4));
  for (auto _ : state) {
    // Errors left from the previous pass would change the result, so each pass starts from zero,
    // with the row pointers back in their first order.
    std::fill(rows.begin(), rows.end(), 0);
    int* e0 = rows.data() + 2;
    int* e1 = e0 + w + 4;
    int* e2 = e1 + w + 4;
    for (int y = 0; y < in.nHeight; ++y) {
      const uint8_t* src = in.pImageData + static_cast<size_t>(y) * in.nBytesPerLine;
      uint8_t* dst = out.bits.data() + static_cast<size_t>(y) * out.info.nBytesPerLine;
      // Bits are only ever set below, so the row has to be cleared first.
      memset(dst, 0, static_cast<size_t>(out.info.nBytesPerLine));
      for (int x = 0; x < w; ++x) {
        // The cells hold weighted sums and are divided by 42 only when used, 42 being the total of
        // the twelve weights below. The integer division drops the fraction.
        const int v = src[x] + e0[x] / 42;
        const int bit = v >= 128;
        // The error is what the chosen output level misses: v = 100 gives bit 0 and error 100,
        // which adds 800 to the next cell, so 800 / 42 = 19. v = 200 gives bit 1 and error -55.
        const int err = v - (bit ? 255 : 0);
        // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
        if (bit) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        e0[x + 1] += 8 * err;
        e0[x + 2] += 4 * err;
        e1[x - 2] += 2 * err;
        e1[x - 1] += 4 * err;
        e1[x] += 8 * err;
        e1[x + 1] += 4 * err;
        e1[x + 2] += 2 * err;
        e2[x - 2] += err;
        e2[x - 1] += 2 * err;
        e2[x] += 4 * err;
        e2[x + 1] += 2 * err;
        e2[x + 2] += err;
      }
      // The rows move up by swapping pointers, not by copying. The used-up row becomes the one two
      // lines below.
      int* oldest = e0;
      e0 = e1;
      e1 = e2;
      e2 = oldest;
      // That row still holds errors already spent, so all w + 4 cells are cleared, the spare ones
      // included.
      std::fill(e2 - 2, e2 + w + 2, 0);
    }
    benchmark::DoNotOptimize(out.bits.data());
  }
}
BENCHMARK(CoreErrorDiffusionWide)->Unit(benchmark::kMillisecond);
BENCHMARK(RefStucki)->Unit(benchmark::kMillisecond);

// --- Blank page on colour against the gray conversion alone -----------------------------

void CoreBlankPageColour(benchmark::State& state) {
  const A4Page& page = BlankColour();
  KEZT_S_IMAGEINFO_EX in{};
  in.cbSize = 76;
  // The field takes a non-const pointer, but the page is shared with the reference and later
  // passes, so its pixels have to stay unchanged.
  in.pImageData = const_cast<uint8_t*>(page.pixels.data());
  in.nPixelType = 2;
  in.nDepth = 24;
  in.nColorSeq = 1;
  in.nWidth = page.info.nWidth;
  in.nHeight = page.info.nHeight;
  in.nBytesPerLine = page.info.nBytesPerLine;
  in.nImageSize = page.info.nImageSize;
  in.nXResolution = in.nYResolution = 300;
  KEZT_BPD_S_INPARAM param{};
  param.cbSize = sizeof param;
  for (auto _ : state) {
    // Zeroed on each pass, so no verdict carries over from the one before.
    KEZT_BPD_S_OUTPARAM result{};
    if (hx5judge::JugBlankPage(&in, &param, nullptr, &result) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(result.nResult);
  }
}
void RefBlankPageColour(benchmark::State& state) {
  cv::Mat gray;
  for (auto _ : state) {
    // This gives no verdict on the page; it is a yardstick for one plain walk over the same
    // pixels.
    cv::cvtColor(BlankColour().mat, gray, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(gray.data);
  }
}
BENCHMARK(CoreBlankPageColour)->Unit(benchmark::kMillisecond);
BENCHMARK(RefBlankPageColour)->Unit(benchmark::kMillisecond);

// A colour page through a tone table in place, as the backend and the hole
// search apply theirs, at instruction level `level` (0 plain, 1 avx2, 2
// avx512; skipped where the CPU or DRAVO_SIMD has not got it).
uint8_t kToneTable[256];
// The initialiser fills the table before main runs; the flag exists only to trigger it. Values
// below 20 become 0, those from 230 up become 255, and the rest are stretched: 125 gives 105 * 255
// / 210 = 127.
const bool kToneTableMade = [] {
  for (int v = 0; v < 256; ++v) kToneTable[v] = static_cast<uint8_t>(v < 20 ? 0 : v >= 230 ? 255 : (v - 20) * 255 / 210);
  return true;
}();
void CoreToneTable(benchmark::State& state) {
  const auto level = static_cast<rowcode::SimdLevel>(state.range(0));
  // Checked before the level is chosen, so an unavailable one is reported as skipped and not run.
  if (!rowcode::SimdLevelAvailable(level)) return state.SkipWithError("level not available here");
  rowcode::ScopedSimdLevel chosen(level);
  // A private copy, since source and destination are the same buffer. It is not restored between
  // passes, so each pass maps the previous pass's output, as the reference does too.
  std::vector<uint8_t> page = Colour().pixels;
  for (auto _ : state) {
    bytetable::MapBytes(page.data(), page.data(), page.size(), kToneTable);
    benchmark::DoNotOptimize(page.data());
  }
}
void RefToneTable(benchmark::State& state) {
  // Copying a Mat shares its pixels; without clone the in-place LUT would write into the shared
  // page.
  cv::Mat page = Colour().mat.clone();
  // Wraps the table without copying. With a single channel, the same 256 entries serve all three
  // colour channels.
  const cv::Mat table(1, 256, CV_8U, kToneTable);
  for (auto _ : state) {
    cv::LUT(page, table, page);
    benchmark::DoNotOptimize(page.data);
  }
}
// Runs levels 0, 1 and 2 in turn, to be set against the one reference.
BENCHMARK(CoreToneTable)->ArgName("level")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(RefToneTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
