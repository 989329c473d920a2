/*
 * Copies a page or an image row by row into one contiguous buffer with a chosen line length. Both
 * public copiers check their input and hand CopyRows a function that locates a row, so the source
 * may have gaps between its rows. PageBytes sends 8 and 24 bit pages through ImageBytes and reads
 * a 1-bit page from its packed bits.
 */
#include "testkit/page_bytes.h"

#include <cstring>
#include <stdexcept>

#include "testkit/bit_packing.h"

namespace testkit {
namespace {

// `row(y)` gives the first of the `tight` bytes of row y.
template <typename RowFn>
std::vector<uint8_t> CopyRows(RowFn row, int rows, size_t tight, size_t bytes_per_line, uint8_t pad) {
  if (bytes_per_line == 0) bytes_per_line = tight;
  if (bytes_per_line < tight) throw std::invalid_argument("bytes_per_line shorter than a row");
  // Every byte starts as `pad` and memcpy overwrites the row's own bytes only: 5 tight bytes in a
  // line of 8 leave 3 pad bytes, after the last row too.
  std::vector<uint8_t> out(bytes_per_line * static_cast<size_t>(rows), pad);
  for (int y = 0; y < rows; ++y) std::memcpy(out.data() + bytes_per_line * static_cast<size_t>(y), row(y), tight);
  return out;
}

}  // namespace

size_t TightBytesPerLine(const Page& page) {
  if (page.depth == 1) return PackedRowBytes(page.image.cols);
  return static_cast<size_t>(page.image.cols) * page.image.elemSize();
}

std::vector<uint8_t> ImageBytes(const cv::Mat& image, size_t bytes_per_line, uint8_t pad) {
  if (image.type() != CV_8UC1 && image.type() != CV_8UC3)
    throw std::invalid_argument("ImageBytes needs a CV_8UC1 or CV_8UC3 image");
  return CopyRows([&](int y) { return image.ptr<uint8_t>(y); }, image.rows,
                  static_cast<size_t>(image.cols) * image.elemSize(), bytes_per_line, pad);
}

std::vector<uint8_t> PageBytes(const Page& page, size_t bytes_per_line, uint8_t pad) {
  if (page.depth != 1) return ImageBytes(page.image, bytes_per_line, pad);
  // Both conditions are needed to keep the copy inside `packed`: the rows must all be there, and
  // each must hold a tight row.
  if (page.packed.size() < page.packed_bytes_per_line * static_cast<size_t>(page.image.rows) ||
      page.packed_bytes_per_line < TightBytesPerLine(page))
    throw std::invalid_argument("PageBytes: 1-bit page without its packed bits");
  auto row = [&](int y) { return page.packed.data() + page.packed_bytes_per_line * static_cast<size_t>(y); };
  return CopyRows(row, page.image.rows, TightBytesPerLine(page), bytes_per_line, pad);
}

}  // namespace testkit
