#include "Filter/image_emphasis.h"

#include <stdlib.h>
#include <string.h>

#include <climits>
#include <memory>
#include <new>

#include "Filter/emphasis_tables.h"
#include "Filter/image_geometry.h"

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
inline int DivPow2(int v, int shift) { return (v + ((v >> 31) & ((1 << shift) - 1))) >> shift; }
static_assert(Fi3x3_bunbo == 8, "the change divides by 2^3");

// The rows of the 5x5 window of one output row.
struct WindowRows {
  const uint8_t *r0, *r1, *r2, *r3, *r4;
  WindowRows(const uint8_t* padded, size_t pw, int y) {
    r0 = padded + static_cast<size_t>(y) * pw;
    r1 = r0 + pw;
    r2 = r1 + pw;
    r3 = r2 + pw;
    r4 = r3 + pw;
  }
  int L3(size_t x) const {
    return r1[x + 1] + r1[x + 2] + r1[x + 3] + r2[x + 1] + r2[x + 3] + r3[x + 1] + r3[x + 2] + r3[x + 3] -
           8 * r2[x + 2];
  }
  int L5(size_t x) const {
    return r0[x] + r0[x + 2] + r0[x + 4] + r2[x] + r2[x + 4] + r4[x] + r4[x + 2] + r4[x + 4] - 8 * r2[x + 2];
  }
  int G3(size_t x) const {
    return Abs(r1[x + 1] + r1[x + 3] - r3[x + 1] - r3[x + 3]) + Abs(r1[x + 1] + r3[x + 1] - r1[x + 3] - r3[x + 3]) +
           Abs(r1[x + 2] + r2[x + 1] - r2[x + 3] - r3[x + 2]) + Abs(r1[x + 2] + r2[x + 3] - r2[x + 1] - r3[x + 2]);
  }
  int G5(size_t x) const {
    return Abs(r0[x + 1] + r1[x] - r3[x + 4] - r4[x + 3]) + Abs(r0[x + 1] + r0[x + 3] - r4[x + 1] - r4[x + 3]) +
           Abs(r1[x] + r3[x] - r1[x + 4] - r3[x + 4]) + Abs(r0[x + 3] + r1[x + 4] - r3[x] - r4[x + 1]);
  }
};

// One pass over the page a row at a time. The usual tables send every pixel
// to the first detector: its change is then plain arithmetic the compiler
// vectorises. Otherwise every pixel's measures come first, then the choice
// and the table look-up.
template <bool kHigh>
bool EmphasisPass(const EmphasisPlan& plan, const uint8_t* padded, int width, int height, uint8_t* dst,
                  int32_t bytesPerLine) {
  const size_t w = static_cast<size_t>(width);
  const size_t pw = w + 4;
  const size_t bpl = static_cast<size_t>(bytesPerLine);
  if (plan.FirstDetectorOnly() && plan.Shift() >= 0) {
    const int gain = plan.Gain(), shift = plan.Shift();
    for (int y = 0; y < height; ++y) {
      const WindowRows rows(padded, pw, y);
      uint8_t* out = dst + static_cast<size_t>(y) * bpl;
      for (size_t x = 0; x < w; ++x) {
        const int response = kHigh ? rows.L5(x) : rows.L3(x);
        const int change = DivPow2(DivPow2(gain * -response, shift), 3);
        out[x] = EmphasisPlan::Clamp255(rows.r2[x + 2] + change);
      }
    }
    return true;
  }
  std::unique_ptr<int32_t[]> measures(new (std::nothrow) int32_t[3 * w]);
  if (!measures) return false;
  int32_t* response = measures.get();
  int32_t* l3 = response + w;
  int32_t* gradient = l3 + w;
  for (int y = 0; y < height; ++y) {
    const WindowRows rows(padded, pw, y);
    for (size_t x = 0; x < w; ++x) {
      const int lap3 = rows.L3(x);
      l3[x] = Abs(lap3);
      response[x] = kHigh ? rows.L5(x) : lap3;
      gradient[x] = kHigh ? rows.G5(x) : rows.G3(x);
    }
    uint8_t* out = dst + static_cast<size_t>(y) * bpl;
    for (size_t x = 0; x < w; ++x) {
      const int detector = plan.Choose(l3[x], Abs(response[x]), gradient[x]);
      out[x] = plan.Value(detector, response[x], rows.r2[x + 2]);
    }
  }
  return true;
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
    const int32_t* row =
        SelectEmphasisTable(emphasis->dwCode, emphasis->dwTableKind, scannerType, src.nXResolution)[RowIndex(*emphasis)];
    Buffer padded = BuildPaddedCopy(src);
    if (!padded) return KEZT_C_ERR_OUTOFMEMORY;
    // Packed records: read the pointers by value, never bind to them.
    uint8_t* dst = src.pImageData;
    if (out != nullptr) dst = out->pImageData;
    const EmphasisPlan plan(row, emphasis->dwCode == KEZT_EMPHA_EXTRACT);
    const bool high = src.nXResolution >= kHighResolution;
    const bool done = high ? EmphasisPass<true>(plan, padded.get(), src.nWidth, src.nHeight, dst, src.nBytesPerLine)
                           : EmphasisPass<false>(plan, padded.get(), src.nWidth, src.nHeight, dst, src.nBytesPerLine);
    if (!done) return KEZT_C_ERR_OUTOFMEMORY;
  }
  if (out != nullptr) FillOutputHeader(src, out);
  return KEZT_C_ERR_NOERROR;
}

int PreImageEmphasis(KEZT_S_IMAGEINFO* image, const KEZT_S_IMAGEEMPHASIS* emphasis, KEZT_S_IMAGEINFO* out,
                     int scannerType) {
  if (image == nullptr || emphasis == nullptr) return KEZT_C_ERR_PARAMETER;
  KEZT_S_IMAGEINFO header = *image;
  KEZT_S_IMAGEEMPHASIS mainPass = *emphasis;
  KEZT_S_IMAGEEMPHASIS extractPass = *emphasis;
  extractPass.dwCode = KEZT_EMPHA_EXTRACT;

  const uint32_t bits = emphasis->dwCode;
  if (bits & KEZT_EMPHA_EMPHASIS) {
    mainPass.dwCode = KEZT_EMPHA_EMPHASIS;
  } else if (bits & KEZT_EMPHA_SMOOTH) {
    mainPass.dwCode = KEZT_EMPHA_SMOOTH;
  } else if (bits & KEZT_EMPHA_LIGHT) {
    mainPass.dwCode = KEZT_EMPHA_LIGHT;
  } else if (bits & KEZT_EMPHA_EXTRACT) {
    return ImageEmphasis(image, &extractPass, out, scannerType);
  } else {
    return KEZT_C_ERR_PARAMETER;
  }

  if (!(bits & KEZT_EMPHA_EXTRACT)) return ImageEmphasis(image, &mainPass, out, scannerType);
  if (out == nullptr) {
    const int rc = ImageEmphasis(image, &mainPass, nullptr, scannerType);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    return ImageEmphasis(image, &extractPass, nullptr, scannerType);
  }
  const int rc = ImageEmphasis(&header, &mainPass, nullptr, scannerType);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  return ImageEmphasis(&header, &extractPass, out, scannerType);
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
