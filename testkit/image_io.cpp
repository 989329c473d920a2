/*
 * Writes images and pages as binary PNM or PNG and reads image files back as 8-bit matrices.
 * Callers state the channel order of colour data: PNM output is turned to RGB, and PNG goes
 * through imagecodec as BGR. A 1-bit page is written to PNM from its packed rows, but to PNG from
 * its `image`. Failure shows as false, or as an empty matrix from ReadImage().
 */
#include "testkit/image_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imagecodec/image_file.h"

namespace testkit {
namespace {

// Writes `row_bytes` of each row and steps by `stride`, so row padding never reaches the file. An
// existing file is truncated first, a path whose last part is a symbolic link is refused, and a
// failed write can leave a partial file.
bool WriteFile(const std::string& path, const std::string& header, const uint8_t* rows, size_t row_bytes,
               size_t stride, int height) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "wb");
  // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it too.
  if (!f) {
    ::close(fd);
    return false;
  }
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  for (int y = 0; ok && y < height; ++y)
    ok = std::fwrite(rows + stride * static_cast<size_t>(y), 1, row_bytes, f) == row_bytes;
  // fclose comes first so that the file is closed even after a failed write; it also reports
  // errors in flushing buffered data.
  return std::fclose(f) == 0 && ok;
}

std::string Header(const char* magic, int width, int height, bool with_maxval) {
  std::string h = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  // The gray and colour formats state their maximum sample; the bitmap format has no such line.
  if (with_maxval) h += "255\n";
  return h;
}

cv::Mat ToBgr(const cv::Mat& image, ChannelOrder order) {
  if (image.channels() != 3 || order == ChannelOrder::BGR) return image;
  cv::Mat bgr;
  cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

}  // namespace

bool WritePnm(const std::string& path, const cv::Mat& image, ChannelOrder order) {
  if (image.type() == CV_8UC1) {
    cv::Mat m = image.isContinuous() ? image : image.clone();
    return WriteFile(path, Header("P5", m.cols, m.rows, true), m.data, m.cols, m.step, m.rows);
  }
  if (image.type() == CV_8UC3) {
    cv::Mat rgb;
    if (order == ChannelOrder::BGR) cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    else rgb = image.clone();
    return WriteFile(path, Header("P6", rgb.cols, rgb.rows, true), rgb.data, rgb.cols * 3u, rgb.step, rgb.rows);
  }
  return false;
}

bool WritePnm(const std::string& path, const Page& page) {
  if (page.depth != 1) return WritePnm(path, page.image, page.order);
  // PBM shares our convention: most significant bit first, 1 = black.
  const size_t row = (static_cast<size_t>(page.image.cols) + 7) / 8;
  // Checked before writing because the rows are read straight from `packed`: a page 100 pixels
  // wide needs lines of at least 13 bytes.
  if (page.packed_bytes_per_line < row || page.packed.size() < page.packed_bytes_per_line * page.image.rows)
    return false;
  return WriteFile(path, Header("P4", page.image.cols, page.image.rows, false), page.packed.data(), row,
                   page.packed_bytes_per_line, page.image.rows);
}

bool WritePng(const std::string& path, const cv::Mat& image, ChannelOrder order) {
  if (image.empty()) return false;
  try {
    return imagecodec::WritePngFile(path, ToBgr(image, order));
  } catch (const cv::Exception&) {
    return false;
  }
}

bool WritePng(const std::string& path, const Page& page) { return WritePng(path, page.image, page.order); }

cv::Mat ReadImage(const std::string& path, ChannelOrder order) {
  cv::Mat image;
  try {
    image = imagecodec::ReadImageFile(path, imagecodec::FileLayout::AsStored);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
  if (image.empty()) return image;
  if (image.depth() != CV_8U) {
    cv::Mat eight;
    // 16-bit samples are scaled so that 65535 becomes 255; other depths keep their values,
    // saturated to 0..255.
    image.convertTo(eight, CV_8U, image.depth() == CV_16U ? 1.0 / 257 : 1.0);
    image = eight;
  }
  // Alpha is dropped, not blended. This comes before the RGB swap, which handles only three
  // channels; gray images pass both steps unchanged.
  if (image.channels() == 4) cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
  if (image.channels() == 3 && order == ChannelOrder::RGB) cv::cvtColor(image, image, cv::COLOR_BGR2RGB);
  return image;
}

}  // namespace testkit
