#include "Filter/image_emphasis.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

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
    const bool extract = emphasis->dwCode == KEZT_EMPHA_EXTRACT;
    const bool high = src.nXResolution >= kHighResolution;
    int thresholds[3];
    for (int i = 0; i < 3; ++i) thresholds[i] = 8 * row[8 + i];

    Buffer padded = BuildPaddedCopy(src);
    if (!padded) return KEZT_C_ERR_OUTOFMEMORY;
    // Packed records: read the pointers by value, never bind to them.
    uint8_t* dst = src.pImageData;
    if (out != nullptr) dst = out->pImageData;
    const size_t bpl = static_cast<size_t>(src.nBytesPerLine);
    ForEachWindow(padded.get(), src.nWidth, src.nHeight, [&](int x, int y, const Window& p) {
      const int response = high ? p.L5() : p.L3();
      const int j = ChooseDetector(thresholds, [&](int i) {
        if (i == 2) return high ? p.G5() : p.G3();
        return Abs(i == 1 || !high ? response : p.L3());
      });
      const int centre = p(2, 2);
      int value;
      if (extract) {
        value = j == 3 ? 255 : 0;
      } else if (row[j] == 0) {
        value = centre;
      } else {
        const int k = -response;
        const int v = (row[j] * k) / row[4 + j];
        value = centre + v / Fi3x3_bunbo;
      }
      dst[y * bpl + x] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    });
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
