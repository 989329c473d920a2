/*
 * Saves images as BMP files, loads them back, and paints detection results onto colour copies for
 * the log folder. Each drawing dump rejects a missing or empty image, builds a Canvas that expands
 * the source to 24 bits, paints into that copy and passes it to BmpWrite, while LogImage sends the
 * image on at its own depth. Painting leaves the source pixels unchanged. Running out of memory
 * while drawing makes the dump return 0, so a failed dump does not stop the detection that asked
 * for it.
 */
#include "bmp_dump.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bmpfile/bmp_writer.h"
#include "params.h"
#include "safefile/safe_file.h"
#include "vdl_log.h"

namespace vdl {
namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

// A 24-bit working copy of an image to draw on. The BMP writer reverses the
// bytes of each pixel, so the colours above appear as named in the file.
class Canvas {
 public:
  // The copy is packed at width * 3 bytes per row with no padding, whatever stride the source has.
  // Set and Write both depend on that layout.
  explicit Canvas(const _HX5IMG& image) : source_(image) {
    width_ = image.nWidth;
    height_ = image.nHeight;
    pixels_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
    for (int y = 0; y < height_; ++y) {
      // Widening y before the multiplication keeps the byte offset of a large image from
      // overflowing 32 bits.
      const uint8_t* row = image.pData + static_cast<int64_t>(y) * image.nBytesPerLine;
      for (int x = 0; x < width_; ++x) {
        uint8_t* out = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        if (image.nBitsPerPixel == 24) {
          memcpy(out, row + 3 * x, 3);
        } else if (image.nBitsPerPixel == 1) {
          // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 with the mask 0x80 >>
          // 2 = 0x20. A set bit becomes white.
          out[0] = out[1] = out[2] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
          out[0] = out[1] = out[2] = row[x];
        }
      }
    }
  }

  int width() const { return width_; }
  int height() const { return height_; }

  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Points outside the image are dropped silently, so the drawing code can pass coordinates
  // without clipping them first.
  void Set(int64_t x, int64_t y, Rgb c) {
    if (!Inside(x, y)) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  // A pixel at coordinates truncated toward zero.
  void SetTruncated(double x, double y, Rgb c) {
    // The bound keeps the conversion to int64_t defined, and a NaN fails both comparisons and is
    // dropped too. Truncation pulls values just below zero inward, so -0.5 still paints column 0.
    if (std::fabs(x) < 1e15 && std::fabs(y) < 1e15) Set(static_cast<int64_t>(x), static_cast<int64_t>(y), c);
  }

  // A segment between two image points, pixels outside the image skipped.
  void Segment(int64_t ax, int64_t ay, int64_t bx, int64_t by, Rgb c) {
    // The line is walked by columns and then by rows, because one walk alone leaves gaps. From
    // (0,0) to (2,10) the slope m is 5, so the columns give only (0,0), (1,5) and (2,10), and the
    // row walk fills the rows between. Two equal end points draw nothing.
    double m = 0.0;
    double k = 0.0;
    if (ax != bx) {
      m = static_cast<double>(by - ay) / static_cast<double>(bx - ax);
      k = static_cast<double>(ay) - m * static_cast<double>(ax);
      // Columns and rows outside the image set nothing: the loops skip them.
      const int64_t x0 = std::max<int64_t>(std::min(ax, bx), 0);
      const int64_t x1 = std::min<int64_t>(std::max(ax, bx), width_ - 1);
      for (int64_t x = x0; x <= x1; ++x) {
        SetTruncated(static_cast<double>(x), m * static_cast<double>(x) + k, c);
      }
    }
    if (ay != by) {
      const int64_t y0 = std::max<int64_t>(std::min(ay, by), 0);
      const int64_t y1 = std::min<int64_t>(std::max(ay, by), height_ - 1);
      for (int64_t y = y0; y <= y1; ++y) {
        // A vertical segment takes x directly, since m is still 0 for it. Otherwise m cannot be 0
        // here, because ay and by differ.
        const double x = ax == bx ? static_cast<double>(ax) : (static_cast<double>(y) - k) / m;
        SetTruncated(x, static_cast<double>(y), c);
      }
    }
  }

  // Upper-left to lower-left, upper-right to lower-right, upper-left to
  // upper-right, lower-left to lower-right; y of each corner times ySign.
  void Quadrilateral(const tagPOINT* q, int ySign) {
    // Corners are indexed 0 upper-left, 1 lower-left, 2 lower-right, 3 upper-right. A ySign of -1
    // turns Y-up corners into image rows.
    Segment(q[0].x, ySign * q[0].y, q[1].x, ySign * q[1].y, kRed);
    Segment(q[3].x, ySign * q[3].y, q[2].x, ySign * q[2].y, kRed);
    Segment(q[0].x, ySign * q[0].y, q[3].x, ySign * q[3].y, kRed);
    Segment(q[1].x, ySign * q[1].y, q[2].x, ySign * q[2].y, kRed);
  }

  int Write(const std::string& path) {
    // Resolution and the other header fields come from the source; pointer, depth, stride and size
    // must then describe the canvas. The record borrows pixels_ and is used only during this call.
    _HX5IMG out = source_;
    out.pData = pixels_.data();
    out.nBitsPerPixel = 24;
    out.nBytesPerLine = width_ * 3;
    out.nImageSize = out.nBytesPerLine * height_;
    return BmpWrite(&out, path);
  }

 private:
  // Held by reference, so the source image must outlive the canvas.
  const _HX5IMG& source_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

// Canvas reads the pixels without checks of its own, so every drawing dump calls this first.
bool Drawable(const _HX5IMG* image) {
  return image != nullptr && image->pData != nullptr && image->nWidth > 0 && image->nHeight > 0;
}

// The two parts are joined without a separator, so g_szLogPath has to end with one. A null name
// counts as empty.
std::string InLogFolder(const char* name) { return std::string(g_szLogPath) + (name ? name : ""); }

// Bytes are combined lowest first, which gives the same value on any host. The top byte is cast
// before the shift because shifting it as a signed int could overflow.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Upper limit for either side in BmpRead. The longest packed row is then 65536 * 3 = 196608 bytes,
// well inside 32 bits.
constexpr int32_t kMaxBmpSide = 1 << 16;

}  // namespace

int BmpWrite(const _HX5IMG* image, const std::string& path) {
  if (image == nullptr) return 0;
  safefile::FileDescriptor fd = safefile::ReplaceDumpFile(path);
  if (!fd.valid()) return 0;
  bmpfile::BmpSource source;
  source.pixels = image->pData;
  source.depth = image->nBitsPerPixel == 32 ? 0 : static_cast<int>(image->nBitsPerPixel);
  source.width = image->nWidth;
  source.height = image->nHeight;
  source.bytesPerLine = image->nBytesPerLine;
  source.bufferSize = image->nImageSize;
  source.xResolution = image->nXResolution;
  source.yResolution = image->nYResolution;
  // Callers expect a return code, so an allocation failure in the writer becomes 0 here.
  try {
    return bmpfile::WriteBmp(fd.get(), source) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int BmpRead(_HX5IMG* image, const std::string& path) {
  if (image == nullptr) return 0;
  std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
  if (!f) return 0;
  uint8_t h[54];
  if (fread(h, 1, sizeof h, f.get()) != sizeof h) return 0;
  // The fixed offsets used below belong to the 40-byte info header, so any other header size is
  // refused. A nonzero value at offset 30 means compressed pixels.
  if (h[0] != 'B' || h[1] != 'M' || U32(h + 14) != 40 || U32(h + 30) != 0) return 0;
  const int32_t width = static_cast<int32_t>(U32(h + 18));
  const int32_t height = static_cast<int32_t>(U32(h + 22));
  const int depth = U16(h + 28);
  if (depth != 1 && depth != 8 && depth != 24) return 0;
  // A negative height marks a BMP stored top row first. It is refused because the loop below fills
  // the image from the bottom up.
  if (width <= 0 || height <= 0 || width > kMaxBmpSide || height > kMaxBmpSide) return 0;
  // File rows are padded to a multiple of four bytes, while rows in memory are packed. At 24 bits
  // and width 5 the file row is (15 + 3) / 4 * 4 = 16 bytes and bpl is 15; at 1 bit and width 33
  // they are 8 and 5.
  const int64_t fileRow = depth == 1 ? (int64_t{width} + 31) / 32 * 4
                                     : depth == 8 ? (int64_t{width} + 3) / 4 * 4 : (3 * int64_t{width} + 3) / 4 * 4;
  const int32_t bpl = depth == 1 ? (width + 7) / 8 : depth == 8 ? width : width * 3;
  // The pixel offset from the header also jumps over a palette, whose entries are not read.
  if (fseek(f.get(), static_cast<long>(U32(h + 10)), SEEK_SET) != 0) return 0;
  uint8_t* pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(bpl) * height, 1));
  if (pixels == nullptr) return 0;
  std::vector<uint8_t> row(static_cast<size_t>(fileRow));
  for (int32_t k = 0; k < height; ++k) {
    // A file that ends early fails the whole read. The record is filled only after the last row,
    // so the caller's image is still unchanged here.
    if (fread(row.data(), 1, row.size(), f.get()) != row.size()) {
      free(pixels);
      return 0;
    }
    // The first row in the file is the bottom one: k = 0 lands in row height - 1.
    uint8_t* out = pixels + static_cast<int64_t>(height - 1 - k) * bpl;
    if (depth == 24) {
      for (int32_t x = 0; x < width; ++x) {
        // BMP stores blue, green, red; swapping the outer bytes gives the red-first order that
        // Canvas also uses.
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
    } else {
      memcpy(out, row.data(), static_cast<size_t>(bpl));
    }
  }
  *image = _HX5IMG{};
  // The record now owns the buffer. A pointer it held before is overwritten without being freed,
  // so the caller has to release that one first.
  image->pData = pixels;
  image->nBitsPerPixel = static_cast<uint32_t>(depth);
  image->nColorOrder = 0;
  image->nWidth = width;
  image->nHeight = height;
  image->nBytesPerLine = bpl;
  image->nImageSize = bpl * height;
  // Converts pixels per metre to dots per inch. Adding 5 makes up for the truncation: 300 dpi is
  // stored as 11811, and 11816 * 0.0254 = 300.1 gives 300, where 11811 alone would give 299.
  image->nXResolution = static_cast<int32_t>((static_cast<int32_t>(U32(h + 38)) + 5) * 25.4 / 1000);
  image->nYResolution = static_cast<int32_t>((static_cast<int32_t>(U32(h + 42)) + 5) * 25.4 / 1000);
  image->nRoiLeft = 0;
  image->nRoiTop = 0;
  // The region of interest covers the whole image, with right and bottom inclusive.
  image->nRoiRight = width - 1;
  image->nRoiBottom = height - 1;
  return 1;
}

int LogImage(const _HX5IMG* image, const char* name) {
  if (image == nullptr || image->pData == nullptr) return 0;
  return BmpWrite(image, InLogFolder(name));
}

int LogImageEdge(const _HX5IMG* image, const PointList* list1, const PointList* list2, const PointList* list3,
                 const PointList* list4, const char* name) {
  if (!Drawable(image)) return 0;
  try {
    Canvas canvas(*image);
    const PointList* lists[] = {list1, list2, list3, list4};
    const Rgb colours[] = {kRed, kGreen, kBlue, kYellow};
    // Keeps the outermost ring of pixels free of marks.
    const auto insideBorder = [&](int64_t x, int64_t y) {
      return x >= 1 && y >= 1 && x <= canvas.width() - 2 && y <= canvas.height() - 2;
    };
    for (int i = 0; i < 4; ++i) {
      // A null list is skipped, yet the colours stay tied to the position: the third list is blue
      // even if the second is missing.
      if (lists[i] == nullptr) continue;
      for (const _POINTP& p : *lists[i]) {
        // Marks the four neighbours of an edge point and not the point itself, so the pixel that
        // was detected stays visible unless an adjacent point's mark covers it.
        const int64_t nx[] = {p.x - 1, p.x + 1, p.x, p.x};
        const int64_t ny[] = {p.y, p.y, p.y - 1, p.y + 1};
        for (int k = 0; k < 4; ++k) {
          if (insideBorder(nx[k], ny[k])) canvas.Set(nx[k], ny[k], colours[i]);
        }
      }
    }
    return canvas.Write(InLogFolder(name));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int LogImageLine(const _HX5IMG* image, const _STRTLINE* lines, int count, const char* name) {
  if (!Drawable(image)) return 0;
  try {
    Canvas canvas(*image);
    const int w = canvas.width();
    const int h = canvas.height();
    // Null lines or a count of zero or less still write the file, as a plain colour copy.
    for (int i = 0; lines != nullptr && i < count; ++i) {
      const _STRTLINE& l = lines[i];
      if (l.bVertical) {
        const int64_t col = static_cast<int64_t>(l.dX);
        if (col >= 1 && col <= w - 2) {
          for (int y = 1; y <= h - 2; ++y) canvas.Set(col, y, kRed);
        }
      } else if (l.dSlope == 0.0) {
        // Lines live in a frame whose Y points up, so the row is minus the intercept: -120 is row
        // 120.
        const int64_t row = static_cast<int64_t>(-l.dIntercept);
        if (row >= 1 && row <= h - 2) {
          for (int x = 1; x <= w - 2; ++x) canvas.Set(x, row, kRed);
        }
      } else {
        // Walking columns and then rows keeps both flat and steep lines closed. With slope 2 and
        // intercept -100, column 10 gives row -(20 - 100) = 80, and row 80 leads back to column
        // 10. The slope is not 0 in this branch, so the division below is defined.
        for (int x = 0; x < w; ++x) {
          canvas.SetTruncated(x, -(l.dSlope * x + l.dIntercept), kRed);
        }
        for (int y = 0; y < h; ++y) {
          canvas.SetTruncated(-(y + l.dIntercept) / l.dSlope, y, kRed);
        }
      }
    }
    return canvas.Write(InLogFolder(name));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int LogImagePoint(const _HX5IMG* image, const tagPOINT* corners, const char* name) {
  if (!Drawable(image) || corners == nullptr) return 0;
  try {
    Canvas canvas(*image);
    canvas.Quadrilateral(corners, -1);
    char prefix[16];
    // Pads to three digits, so counter 7 gives "007" before the name. The counter is only read
    // here. Sixteen bytes hold any 32-bit value with its sign.
    snprintf(prefix, sizeof prefix, "%03d", g_iLogCount);
    return canvas.Write(std::string(g_szLogPath) + prefix + (name ? name : ""));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int LogImageMultiPoint(const _HX5IMG* image, const _HX5MULTIDOCPOS* documents, const char* name, int negateY) {
  if (!Drawable(image) || documents == nullptr) return 0;
  try {
    Canvas canvas(*image);
    // The count is held within the docs array; a negative one becomes 0 and the image is written
    // without outlines.
    const int count = std::min<int>(std::max(documents->nCount, 0), HX5_MULTI_MAX_DOCS);
    for (int i = 0; i < count; ++i) canvas.Quadrilateral(documents->docs[i].pt, negateY ? -1 : 1);
    return canvas.Write(InLogFolder(name));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace vdl
