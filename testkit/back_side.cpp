/*
 * Builds the reverse of a page by pulling each pixel from the front column it mirrors, then puts
 * the packed bits and the truth through the same mirror and shift, so they stay in step.
 */
#include "testkit/back_side.h"

#include <cstring>

#include "testkit/bit_packing.h"

namespace testkit {

Page MakeBackSide(const Page& front, int gap_x, int gap_y, uint8_t fill) {
  Page back = front;
  const int w = front.image.cols, h = front.image.rows;
  // A fresh matrix, because the copied cv::Mat still shares its pixels with the front.
  back.image = cv::Mat(h, w, front.image.type(), cv::Scalar::all(fill));
  const size_t pixel = front.image.elemSize();
  for (int r = 0; r < h; ++r) {
    const int source_row = r + gap_y;
    if (source_row < 0 || source_row >= h) continue;
    for (int c = 0; c < w; ++c) {
      // With w = 100 and gap_x = 5, column 10 takes front column 95, just as mirrored() sends x =
      // 95 to 10.
      const int source_col = w - c + gap_x;
      if (source_col < 0 || source_col >= w) continue;
      memcpy(back.image.ptr(r) + c * pixel, front.image.ptr(source_row) + source_col * pixel, pixel);
    }
  }
  if (front.depth == 1) back.packed = PackOneBit(back.image, front.packed_bytes_per_line);
  auto mirrored = [&](const cv::Point2d& p) { return cv::Point2d(w + gap_x - p.x, p.y - gap_y); };
  const PageTruth& t = front.truth;
  back.truth.corners[0] = mirrored(t.corners[1]);
  back.truth.corners[1] = mirrored(t.corners[0]);
  back.truth.corners[2] = mirrored(t.corners[3]);
  back.truth.corners[3] = mirrored(t.corners[2]);
  back.truth.skew_deg = -t.skew_deg;
  for (cv::Point2d& centre : back.truth.hole_centers) centre = mirrored(centre);
  return back;
}

}  // namespace testkit
