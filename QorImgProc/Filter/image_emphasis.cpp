#include "Filter/image_emphasis.h"

#include <stdlib.h>
#include <string.h>

#include <climits>
#include <initializer_list>
#include <memory>
#include <new>

#include "Filter/emphasis_tables.h"
#include "Filter/image_geometry.h"
#include "rowcode/row_code.h"
#include "Tone/yuv_rows.h"

namespace keztfilter {
namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// The image with two replicated pixels on every side, so that the window
// needs no edge test: rows of width + 4 bytes, height + 4 rows.
Buffer BuildPaddedCopy(const KEZT_S_IMAGEINFO& image) {
  const size_t w = static_cast<size_t>(image.nWidth);
  const size_t h = static_cast<size_t>(image.nHeight);
  const size_t pw = w + 4;
  Buffer copy(static_cast<uint8_t*>(malloc(pw * (h + 4) + 1)));
  if (!copy) return copy;
  uint8_t* base = copy.get();
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = image.pImageData + y * static_cast<size_t>(image.nBytesPerLine);
    uint8_t* row = base + (y + 2) * pw;
    memcpy(row + 2, src, w);
    row[0] = row[1] = src[0];
    row[w + 2] = row[w + 3] = src[w - 1];
  }
  memcpy(base, base + 2 * pw, pw);
  memcpy(base + pw, base + 2 * pw, pw);
  memcpy(base + (h + 2) * pw, base + (h + 1) * pw, pw);
  memcpy(base + (h + 3) * pw, base + (h + 1) * pw, pw);
  return copy;
}

inline int Abs(int v) { return v < 0 ? -v : v; }

// The 5x5 window at one pixel: p(r, c) with the centre at (2, 2).
struct Window {
  const uint8_t* rows[5];
  int x;
  int operator()(int r, int c) const { return rows[r][x + c]; }

  int L3() const {
    const Window& p = *this;
    return p(1, 1) + p(1, 2) + p(1, 3) + p(2, 1) + p(2, 3) + p(3, 1) + p(3, 2) + p(3, 3) - 8 * p(2, 2);
  }
  int L5() const {
    const Window& p = *this;
    return p(0, 0) + p(0, 2) + p(0, 4) + p(2, 0) + p(2, 4) + p(4, 0) + p(4, 2) + p(4, 4) - 8 * p(2, 2);
  }
  int G3() const {
    const Window& p = *this;
    return Abs(p(1, 1) + p(1, 3) - p(3, 1) - p(3, 3)) + Abs(p(1, 1) + p(3, 1) - p(1, 3) - p(3, 3)) +
           Abs(p(1, 2) + p(2, 1) - p(2, 3) - p(3, 2)) + Abs(p(1, 2) + p(2, 3) - p(2, 1) - p(3, 2));
  }
  int G5() const {
    const Window& p = *this;
    return Abs(p(0, 1) + p(1, 0) - p(3, 4) - p(4, 3)) + Abs(p(0, 1) + p(0, 3) - p(4, 1) - p(4, 3)) +
           Abs(p(1, 0) + p(3, 0) - p(1, 4) - p(3, 4)) + Abs(p(0, 3) + p(1, 4) - p(3, 0) - p(4, 1));
  }
};

constexpr int kDetectorOff = 2040;

// First detector whose measure reaches its threshold (0 = at once, 2040 =
// off); 3 when none does. measure(i) is computed only when it is compared.
template <typename Measure>
inline int ChooseDetector(const int thresholds[3], Measure&& measure) {
  for (int i = 0; i < 3; ++i) {
    if (thresholds[i] == kDetectorOff) continue;
    if (thresholds[i] == 0 || measure(i) >= thresholds[i]) return i;
  }
  return 3;
}

// Walks every pixel with its window; visit(x, y, window) per pixel.
template <typename Visit>
void ForEachWindow(const uint8_t* padded, int width, int height, Visit&& visit) {
  const size_t pw = static_cast<size_t>(width) + 4;
  Window win{};
  for (int y = 0; y < height; ++y) {
    for (int r = 0; r < 5; ++r) win.rows[r] = padded + (static_cast<size_t>(y) + r) * pw;
    for (int x = 0; x < width; ++x) {
      win.x = x;
      visit(x, y, win);
    }
  }
}

// What one pass does with a pixel, settled once per call: each detector's
// threshold as a plain comparison, and the change to the centre for every
// detector and response (a table instead of two divides per pixel).
class EmphasisPlan {
 public:
  EmphasisPlan(const int32_t* row, bool extract) : row_(row), extract_(extract) {
    for (int i = 0; i < 3; ++i) {
      const int t = 8 * row[8 + i];
      // A measure never passes an off detector and always reaches 0.
      threshold_[i] = t == kDetectorOff ? INT_MAX : t;
    }
    for (int j = 0; j < 4; ++j) {
      int32_t* change = change_[j];
      for (int response = -kMaxResponse; response <= kMaxResponse; ++response)
        change[response + kMaxResponse] = row[j] == 0 ? 0 : ((row[j] * -response) / row[4 + j]) / Fi3x3_bunbo;
    }
    shift_ = -1;
    for (int s = 0; s < 31 && row[4] > 0; ++s)
      if (row[4] == (1 << s)) shift_ = s;
  }

  // Every pixel takes detector 0 (its threshold is 0) and changes by it.
  bool FirstDetectorOnly() const { return !extract_ && threshold_[0] == 0; }
  // The first detector's gain and divisor, when the divisor is a power of two.
  int Gain() const { return row_[0]; }
  int Shift() const { return shift_; }

  // Detector 0 measures |L3|, 1 the pass's own response, 2 the gradient.
  int Choose(int m0, int m1, int m2) const {
    if (m0 >= threshold_[0]) return 0;
    if (m1 >= threshold_[1]) return 1;
    if (m2 >= threshold_[2]) return 2;
    return 3;
  }

  uint8_t Value(int detector, int response, int centre) const {
    if (extract_) return detector == 3 ? 255 : 0;
    return Clamp255(centre + change_[detector][response + kMaxResponse]);
  }
  int Change(int response) const { return change_[0][response + kMaxResponse]; }

  static uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

 private:
  static constexpr int kMaxResponse = 8 * 255;
  const int32_t* row_;
  bool extract_;
  int shift_;
  int threshold_[3];
  int32_t change_[4][2 * kMaxResponse + 1];
};

// Signed division by 2^shift rounding toward zero, as '/' does.
template <typename Int>
DRAVO_ROW_KERNEL Int DivPow2(Int v, int shift) {
  constexpr int kSignBit = 8 * sizeof(Int) - 1;
  return static_cast<Int>((v + ((v >> kSignBit) & ((1 << shift) - 1))) >> shift);
}
static_assert(Fi3x3_bunbo == 8 && Fi5x5_bunbo == 8, "the change divides by 2^3");

// The rows of the 5x5 window of one output row, each padded by two
// replicated pixels on both sides.
struct WindowRows {
  const uint8_t *r0, *r1, *r2, *r3, *r4;
  DRAVO_ROW_KERNEL int L3(size_t x) const {
    return r1[x + 1] + r1[x + 2] + r1[x + 3] + r2[x + 1] + r2[x + 3] + r3[x + 1] + r3[x + 2] + r3[x + 3] -
           8 * r2[x + 2];
  }
  DRAVO_ROW_KERNEL int L5(size_t x) const {
    return r0[x] + r0[x + 2] + r0[x + 4] + r2[x] + r2[x + 4] + r4[x] + r4[x + 2] + r4[x + 4] - 8 * r2[x + 2];
  }
  DRAVO_ROW_KERNEL int G3(size_t x) const {
    return Abs(r1[x + 1] + r1[x + 3] - r3[x + 1] - r3[x + 3]) + Abs(r1[x + 1] + r3[x + 1] - r1[x + 3] - r3[x + 3]) +
           Abs(r1[x + 2] + r2[x + 1] - r2[x + 3] - r3[x + 2]) + Abs(r1[x + 2] + r2[x + 3] - r2[x + 1] - r3[x + 2]);
  }
  DRAVO_ROW_KERNEL int G5(size_t x) const {
    return Abs(r0[x + 1] + r1[x] - r3[x + 4] - r4[x + 3]) + Abs(r0[x + 1] + r0[x + 3] - r4[x + 1] - r4[x + 3]) +
           Abs(r1[x] + r3[x] - r1[x + 4] - r3[x + 4]) + Abs(r0[x + 3] + r1[x + 4] - r3[x] - r4[x + 1]);
  }
};

// The source rows of a pass, padded, in a ring of five: the rows of output
// row y's window. A pass fills row y + 2 just before writing row y, so it
// reads every source row once, from cache, and may write over the source.
class WindowRing {
 public:
  WindowRing(int width, int height)
      : pw_(static_cast<size_t>(width) + 4), width_(width), height_(height),
        slots_(static_cast<uint8_t*>(malloc(5 * pw_))) {}
  bool Allocated() const { return slots_ != nullptr; }

  // Where source row r's pixels go.
  DRAVO_ROW_KERNEL uint8_t* Row(int r) const { return slots_.get() + static_cast<size_t>(r % 5) * pw_ + 2; }
  // Replicates the edge pixels of row r once its pixels are in.
  DRAVO_ROW_KERNEL void Pad(int r) const {
    uint8_t* row = Row(r);
    row[-2] = row[-1] = row[0];
    row[width_] = row[width_ + 1] = row[width_ - 1];
  }
  // Output row y's window; rows past the page repeat its first or last row.
  DRAVO_ROW_KERNEL WindowRows Around(int y) const {
    auto at = [this](int r) -> const uint8_t* { return Row(r < 0 ? 0 : (r >= height_ ? height_ - 1 : r)) - 2; };
    return {at(y - 2), at(y - 1), at(y), at(y + 1), at(y + 2)};
  }

 private:
  size_t pw_;
  int width_, height_;
  Buffer slots_;
};

// The usual tables send every pixel to the first detector with a small gain
// and a power-of-two divisor: the change is then (gain * -response) / 2^s
// rounded toward zero (two truncating divisions by powers of two are one),
// and with |response| <= 2040 every step fits 16-bit lanes.
struct FirstDetectorChange {
  int gain;
  int shift;  // the table's divisor and the kernel's denominator 8
  static constexpr int kMaxGain = 32767 / 2040;
  static bool Fits(const EmphasisPlan& plan) {
    return plan.FirstDetectorOnly() && plan.Shift() >= 0 && plan.Shift() + 3 < 15 &&
           plan.Gain() >= -kMaxGain && plan.Gain() <= kMaxGain;
  }
};

template <bool kHigh>
DRAVO_ROW_KERNEL void FirstDetectorRow(WindowRows rows, uint8_t* __restrict out, size_t width,
                                      FirstDetectorChange change) {
  const int16_t gain = static_cast<int16_t>(change.gain);
  const int shift = change.shift;
  for (size_t x = 0; x < width; ++x) {
    const int16_t response = static_cast<int16_t>(kHigh ? rows.L5(x) : rows.L3(x));
    const int16_t scaled = DivPow2(static_cast<int16_t>(gain * -response), shift);
    const int16_t value = static_cast<int16_t>(rows.r2[x + 2] + scaled);
    out[x] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
  }
}

// Any table: every pixel's measures first, then the choice and the look-up.
template <bool kHigh>
DRAVO_ROW_KERNEL void ChosenDetectorRow(const EmphasisPlan& plan, WindowRows rows, uint8_t* out, size_t width,
                                       int32_t* measures) {
  int32_t* response = measures;
  int32_t* l3 = response + width;
  int32_t* gradient = l3 + width;
  for (size_t x = 0; x < width; ++x) {
    const int lap3 = rows.L3(x);
    l3[x] = Abs(lap3);
    response[x] = kHigh ? rows.L5(x) : lap3;
    gradient[x] = kHigh ? rows.G5(x) : rows.G3(x);
  }
  for (size_t x = 0; x < width; ++x) {
    const int detector = plan.Choose(l3[x], Abs(response[x]), gradient[x]);
    out[x] = plan.Value(detector, response[x], rows.r2[x + 2]);
  }
}

// One pass over a page a row at a time. fill(r, pixels) writes source row
// r's width bytes; emit(y, writeRow) calls writeRow(out) with the bytes that
// receive output row y and then does what the caller needs with them.
template <bool kHigh, typename Fill, typename Emit>
bool EmphasisPass(const EmphasisPlan& plan, int width, int height, const Fill& fill, const Emit& emit) {
  WindowRing ring(width, height);
  if (!ring.Allocated()) return false;
  const size_t w = static_cast<size_t>(width);
  const bool firstOnly = FirstDetectorChange::Fits(plan);
  std::unique_ptr<int32_t[]> measureBlock;
  if (!firstOnly) {
    measureBlock.reset(new (std::nothrow) int32_t[3 * w]);
    if (!measureBlock) return false;
  }
  for (int r = 0; r < 2 && r < height; ++r) {
    fill(r, ring.Row(r));
    ring.Pad(r);
  }
  const WindowRing* const rows = &ring;
  const EmphasisPlan* const chosen = &plan;
  int32_t* const measures = measureBlock.get();
  const FirstDetectorChange change{plan.Gain(), plan.Shift() + 3};
  rowcode::ForEachRow(height, [=](int y) __attribute__((always_inline)) {
    if (y + 2 < height) {
      fill(y + 2, rows->Row(y + 2));
      rows->Pad(y + 2);
    }
    const WindowRows window = rows->Around(y);
    emit(y, [=](uint8_t* out) __attribute__((always_inline)) {
      if (firstOnly)
        FirstDetectorRow<kHigh>(window, out, w, change);
      else
        ChosenDetectorRow<kHigh>(*chosen, window, out, w, measures);
    });
  });
  return true;
}

template <typename Fill, typename Emit>
bool RunPass(const EmphasisPlan& plan, bool high, int width, int height, const Fill& fill, const Emit& emit) {
  return high ? EmphasisPass<true>(plan, width, height, fill, emit)
              : EmphasisPass<false>(plan, width, height, fill, emit);
}

bool ValidCode(const KEZT_S_IMAGEEMPHASIS& e) {
  switch (e.dwCode) {
    case KEZT_EMPHA_LIGHT: return true;
    case KEZT_EMPHA_EMPHASIS: return e.dwEmphasisLevel < 3;
    case KEZT_EMPHA_SMOOTH: return e.dwSmoothLevel < 4;
    case KEZT_EMPHA_EXTRACT: return e.dwExtract == 1;
    default: return false;
  }
}

int RowIndex(const KEZT_S_IMAGEEMPHASIS& e) {
  switch (e.dwCode) {
    case KEZT_EMPHA_LIGHT: return 3;
    case KEZT_EMPHA_EMPHASIS: return 2 - static_cast<int>(e.dwEmphasisLevel);
    case KEZT_EMPHA_SMOOTH: return 4 + static_cast<int>(e.dwSmoothLevel);
    default: return 0;
  }
}

const int32_t* EmphasisTableRow(const KEZT_S_IMAGEEMPHASIS& e, int scannerType, int xResolution) {
  return SelectEmphasisTable(e.dwCode, e.dwTableKind, scannerType, xResolution)[RowIndex(e)];
}

// The single-code passes a record's code bits ask for: the main code (the
// first of emphasis, smoothing, light), then edge extraction when its bit
// is set. 0 when no bit is known.
int EmphasisPasses(const KEZT_S_IMAGEEMPHASIS& e, KEZT_S_IMAGEEMPHASIS passes[2]) {
  const uint32_t bits = e.dwCode;
  int count = 0;
  for (uint32_t code : {KEZT_EMPHA_EMPHASIS, KEZT_EMPHA_SMOOTH, KEZT_EMPHA_LIGHT}) {
    if (bits & code) {
      passes[count] = e;
      passes[count++].dwCode = code;
      break;
    }
  }
  if (bits & KEZT_EMPHA_EXTRACT) {
    passes[count] = e;
    passes[count++].dwCode = KEZT_EMPHA_EXTRACT;
  }
  return count;
}

void FillOutputHeader(const KEZT_S_IMAGEINFO& image, KEZT_S_IMAGEINFO* out) {
  uint8_t* pixels = out->pImageData;
  *out = image;
  out->cbSize = sizeof(KEZT_S_IMAGEINFO);
  out->pImageData = pixels;
  out->nImageSize = image.nHeight * image.nBytesPerLine;
}

}  // namespace

int ImageEmphasis(KEZT_S_IMAGEINFO* image, const KEZT_S_IMAGEEMPHASIS* emphasis, KEZT_S_IMAGEINFO* out,
                  int scannerType) {
  if (image == nullptr || image->pImageData == nullptr || emphasis == nullptr) return KEZT_C_ERR_PARAMETER;
  if (!ValidCode(*emphasis) || emphasis->dwTableKind >= 8) return KEZT_C_ERR_PARAMETER;
  if (out != nullptr && out->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
  if (!HasGrayRows(*image)) return KEZT_C_ERR_PARAMETER;

  const KEZT_S_IMAGEINFO src = *image;
  if (HasPixels(src)) {
    // Packed records: read the pointers by value, never bind to them.
    uint8_t* dst = src.pImageData;
    if (out != nullptr) dst = out->pImageData;
    const size_t bpl = static_cast<size_t>(src.nBytesPerLine);
    const size_t w = static_cast<size_t>(src.nWidth);
    // The pass writes row y after reading row y + 2: an output that starts
    // inside the source would overwrite rows before they are read.
    Buffer snapshot;
    const uint8_t* pixels = src.pImageData;
    const size_t bytes = bpl * static_cast<size_t>(src.nHeight);
    if (dst > pixels && dst < pixels + bytes) {
      snapshot.reset(static_cast<uint8_t*>(malloc(bytes)));
      if (!snapshot) return KEZT_C_ERR_OUTOFMEMORY;
      memcpy(snapshot.get(), pixels, bytes);
      pixels = snapshot.get();
    }
    const EmphasisPlan plan(EmphasisTableRow(*emphasis, scannerType, src.nXResolution),
                            emphasis->dwCode == KEZT_EMPHA_EXTRACT);
    const bool done = RunPass(
        plan, src.nXResolution >= kHighResolution, src.nWidth, src.nHeight,
        [=](int r, uint8_t* to) __attribute__((always_inline)) { memcpy(to, pixels + r * bpl, w); },
        [=](int y, const auto& writeRow) __attribute__((always_inline)) { writeRow(dst + y * bpl); });
    if (!done) return KEZT_C_ERR_OUTOFMEMORY;
  }
  if (out != nullptr) FillOutputHeader(src, out);
  return KEZT_C_ERR_NOERROR;
}

int PreImageEmphasis(KEZT_S_IMAGEINFO* image, const KEZT_S_IMAGEEMPHASIS* emphasis, KEZT_S_IMAGEINFO* out,
                     int scannerType) {
  if (image == nullptr || emphasis == nullptr) return KEZT_C_ERR_PARAMETER;
  KEZT_S_IMAGEEMPHASIS passes[2];
  const int count = EmphasisPasses(*emphasis, passes);
  if (count == 0) return KEZT_C_ERR_PARAMETER;
  if (count == 1) return ImageEmphasis(image, &passes[0], out, scannerType);
  if (out == nullptr) {
    const int rc = ImageEmphasis(image, &passes[0], nullptr, scannerType);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    return ImageEmphasis(image, &passes[1], nullptr, scannerType);
  }
  KEZT_S_IMAGEINFO header = *image;
  const int rc = ImageEmphasis(&header, &passes[0], nullptr, scannerType);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  return ImageEmphasis(&header, &passes[1], out, scannerType);
}

int LuminanceEmphasis(KEZT_S_IMAGEINFO* page, const KEZT_S_IMAGEEMPHASIS* emphasis, int scannerType) {
  if (page == nullptr || page->pImageData == nullptr || emphasis == nullptr) return KEZT_C_ERR_PARAMETER;
  KEZT_S_IMAGEEMPHASIS passes[2];
  if (EmphasisPasses(*emphasis, passes) != 1) return KEZT_C_ERR_NOTSUPPORT;
  const KEZT_S_IMAGEEMPHASIS& pass = passes[0];
  if (!ValidCode(pass) || pass.dwTableKind >= 8) return KEZT_C_ERR_PARAMETER;
  const KEZT_S_IMAGEINFO image = *page;
  if (image.nDepth != 24 || !HasPixels(image) || image.nBytesPerLine < TightRowBytes(image.nWidth, 24))
    return KEZT_C_ERR_PARAMETER;

  const EmphasisPlan plan(EmphasisTableRow(pass, scannerType, image.nXResolution),
                          pass.dwCode == KEZT_EMPHA_EXTRACT);
  std::unique_ptr<uint8_t[]> rowBlock(new (std::nothrow) uint8_t[image.nWidth]);
  if (!rowBlock) return KEZT_C_ERR_OUTOFMEMORY;
  uint8_t* const pixels = image.pImageData;
  uint8_t* const filtered = rowBlock.get();
  const size_t bpl = static_cast<size_t>(image.nBytesPerLine);
  const int width = image.nWidth;
  bool done = false;
  // A row's pixels stay as they are until its own output row is written.
  kezttone::WithOrder(image.nColorSeq, [&](auto order) {
    constexpr int kOrder = decltype(order)::value;
    done = RunPass(
        plan, image.nXResolution >= kHighResolution, width, image.nHeight,
        [=](int r, uint8_t* to) __attribute__((always_inline)) {
          kezttone::LumaRow<kOrder>(pixels + r * bpl, to, width);
        },
        [=](int y, const auto& writeRow) __attribute__((always_inline)) {
          writeRow(filtered);
          kezttone::RebuildRgbRow<kOrder>(pixels + y * bpl, filtered, width);
        });
  });
  return done ? KEZT_C_ERR_NOERROR : KEZT_C_ERR_OUTOFMEMORY;
}

int ImageAreaSeparateJudge(const KEZT_S_IMAGEINFO* image, uint8_t* map) {
  if (image == nullptr || image->pImageData == nullptr || map == nullptr) return KEZT_C_ERR_PARAMETER;
  if (!HasGrayRows(*image)) return KEZT_C_ERR_PARAMETER;
  if (!HasPixels(*image)) return KEZT_C_ERR_NOERROR;
  Buffer padded = BuildPaddedCopy(*image);
  if (!padded) return KEZT_C_ERR_OUTOFMEMORY;
  const int thresholds[3] = {kDetectorOff, kDetectorOff, 160};
  const size_t w = static_cast<size_t>(image->nWidth);
  ForEachWindow(padded.get(), image->nWidth, image->nHeight, [&](int x, int y, const Window& p) {
    const int chosen = ChooseDetector(thresholds, [&](int i) { return i == 2 ? p.G3() : Abs(p.L3()); });
    map[y * w + x] = chosen == 3 ? kAreaFlat : kAreaEdge;
  });
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter
