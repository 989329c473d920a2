/*
 * Produces the page image from a scan and the four side lines found on it. CropDocument intersects
 * the sides, turns the corners upright to size the output, maps its top left corner back into the
 * scan and lets the bilinear rotation fill the pixels; CropOuterFrame copies the unrotated
 * bounding box, and CropOnly the whole image. The crop functions return 0 on success, while the
 * two rotation wrappers return 1. The remaining functions average a colour near the image border
 * and paint the border or the whole image with a given colour.
 */
#include "deskew_crop.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "bilinear_rotation.h"
#include "image_buffers.h"
#include "line_geometry.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::RoundHalfAwaySaturating;

namespace {

using dravo::kPi;

bool Usable(const I3ipImageInfo* img) {
  return img != nullptr && img->data != nullptr && img->width >= 1 && img->height >= 1;
}

}  // namespace

// The angle is in degrees, and (x0, y0) is the source position of the first output pixel. The
// pixel format is not checked here, so the caller must choose between this and the colour form.
int hx5Rotate12_Gray_New(const I3ipImageInfo* src, I3ipImageInfo* dst, double angle, double x0, double y0) {
  if (!Usable(src) || !Usable(dst)) return 0;
  RotateBilinear(src, dst, MakeRotationWalk(angle, x0, y0), 1);
  return 1;
}

int hx5Rotate12_Color_New(const I3ipImageInfo* src, I3ipImageInfo* dst, double angle, double x0, double y0) {
  if (!Usable(src) || !Usable(dst)) return 0;
  RotateBilinear(src, dst, MakeRotationWalk(angle, x0, y0), 3);
  return 1;
}

int CropDocument(const I3ipImageInfo* in, const _LINE* sides, double angle, const _I3IP_CROP_INFO* request,
                 I3ipImageInfo* out, double* xOffset, double* yOffset) {
  // Mode 2 reports success with *out and both offsets unwritten.
  if ((request->uCropMode & I3IP_CROP_MODE_MASK) == 2) return 0;
  tagPOINT corners[4];
  GetVertex(sides[kLeft], sides[kBottom], &corners[0]);
  GetVertex(sides[kLeft], sides[kTop], &corners[1]);
  GetVertex(sides[kRight], sides[kBottom], &corners[2]);
  GetVertex(sides[kRight], sides[kTop], &corners[3]);
  const double s = sin(angle), c = cos(angle);
  for (tagPOINT& p : corners) {
    const double x = static_cast<double>(p.x), Y = static_cast<double>(p.y);
    // The lines use a y axis pointing up: the corner is turned by the angle and y is then negated
    // to count rows downwards. At angle 0 the vertex (100, -50) becomes (100, 50).
    p = tagPOINT{RoundHalfAwaySaturating<int64_t>(x * c - Y * s), RoundHalfAwaySaturating<int64_t>(-(x * s + Y * c))};
  }
  // The order afterwards is top left, bottom left, bottom right, top right, on which the indexes
  // here and in CropOuterFrame rely.
  SortPoints(corners);
  const tagPOINT topLeft = corners[0], bottomRight = corners[2];
  const int64_t width = bottomRight.x - topLeft.x, height = bottomRight.y - topLeft.y;
  *xOffset = -static_cast<double>(topLeft.x);
  *yOffset = -static_cast<double>(topLeft.y);
  // The inverse of the turn above takes the top left corner back to whole source pixels, where the
  // rotation starts sampling.
  const double sx = static_cast<double>(RoundHalfAwaySaturating<int64_t>(c * topLeft.x - s * topLeft.y));
  const double sy = static_cast<double>(RoundHalfAwaySaturating<int64_t>(c * topLeft.y + s * topLeft.x));

  // Degenerate sides: the rotation would refuse the empty output.
  if (width < 1 || height < 1) return 54;
  // Rows are packed without padding: 3000 by 2000 colour pixels take 9000 bytes a row and
  // 18,000,000 in all. Both figures must fit the header's 32-bit fields.
  const uint64_t bytesPerLine = static_cast<uint64_t>(width) * (in->bitsPerPixel == 24 ? 3 : 1);
  if (bytesPerLine > UINT32_MAX || bytesPerLine * static_cast<uint64_t>(height) > UINT32_MAX) return 34;
  I3ipImageInfo header = *in;
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.outputFlag = 1;
  header.bytesPerLine = static_cast<uint32_t>(bytesPerLine);
  header.dataSize = static_cast<uint32_t>(bytesPerLine * height);
  // Every byte is written by the rotation: a buffer the caller keeps from
  // page to page serves as well as a new one.
  header.data = nullptr;
  // The callback has to store its buffer in header.data; a nonzero result discards that pointer
  // and ends in code 34.
  if (request->pfnAllocImage != nullptr) {
    if (request->pfnAllocImage(&header, request->pAllocContext) != 0) header.data = nullptr;
  } else {
    header.data = static_cast<uint8_t*>(malloc(header.dataSize));
  }
  if (header.data == nullptr) return 34;
  *out = header;  // the caller owns the buffer from here on

  // MakeRotationWalk uses the sine of the negated angle, so the sign flips here to make the walk
  // follow the same inverse turn as sx and sy. An angle of 0.1 radians is passed as about -5.73
  // degrees.
  const double degrees = -(angle * 180 / kPi);
  const int rotated = in->bitsPerPixel == 24 ? hx5Rotate12_Color_New(in, out, degrees, sx, sy)
                                             : hx5Rotate12_Gray_New(in, out, degrees, sx, sy);
  if (rotated == 0) {
    free(out->data);
    out->data = nullptr;
    return 54;
  }
  return 0;
}

int CropOuterFrame(const I3ipImageInfo* in, const _LINE* sides, I3ipImageInfo* out, double* x, double* y) {
  tagPOINT corners[4];
  GetVertex(sides[kLeft], sides[kBottom], &corners[0]);
  GetVertex(sides[kLeft], sides[kTop], &corners[1]);
  GetVertex(sides[kRight], sides[kBottom], &corners[2]);
  GetVertex(sides[kRight], sides[kTop], &corners[3]);
  for (tagPOINT& p : corners) p.y = -p.y;
  SortPoints(corners);
  const int64_t left = std::min(corners[0].x, corners[1].x), right = std::max(corners[2].x, corners[3].x);
  const int64_t top = std::min(corners[0].y, corners[3].y), bottom = std::max(corners[1].y, corners[2].y);
  // Both border pixels count, so columns 100 to 300 give a width of 201. The box may reach beyond
  // the input on any side.
  const int64_t width = right - left + 1, height = bottom - top + 1;
  const int k = in->bitsPerPixel == 24 ? 3 : 1;
  if (static_cast<uint64_t>(width) * k * static_cast<uint64_t>(height) > UINT32_MAX) return 34;

  I3ipImageInfo frame = *in;
  frame.width = static_cast<uint32_t>(width);
  frame.height = static_cast<uint32_t>(height);
  const int result = AllocImage(&frame);
  if (result != 0) return result;
  // The frame's stride is read only after AllocImage, because until then the field holds the value
  // copied from the input.
  const int64_t inBytes = in->bytesPerLine, outBytes = frame.bytesPerLine;
  int64_t from = 0, to = 0, length = outBytes;
  // A box starting left of the input shifts the target: left = -10 in colour skips 30 bytes of
  // each frame row. With left = 20 the source starts at byte 60 instead.
  if (left < 0) {
    to = k * -left;
    length = std::min(outBytes - to, inBytes);
  } else if (left > 0) {
    from = k * left;
    length = std::min(k * (static_cast<int64_t>(in->width) - left), outBytes);  // none right of the input
  } else {
    length = std::min(outBytes, inBytes);
  }
  // Only rows present in both images are copied; with top = -5, input row 0 lands in frame row 5.
  for (int64_t row = std::max<int64_t>(top, 0); row <= std::min<int64_t>(bottom, in->height - 1LL); ++row) {
    // Without this stop, a box entirely beside the input would turn a negative length into a huge
    // size_t.
    if (length <= 0) break;
    memcpy(frame.data + (row - top) * outBytes + to, in->data + row * inBytes + from, static_cast<size_t>(length));
  }
  *out = frame;
  *x = static_cast<double>(left);
  *y = static_cast<double>(-top);
  return 0;
}

int CropOnly(const I3ipImageInfo* in, const _I3IP_CROP_INFO* request, I3ipImageInfo* out) {
  *out = *in;
  // Clearing the pointer keeps *out from sharing the input's pixels and lets the check below
  // notice a callback that succeeds without supplying a buffer.
  out->data = nullptr;
  if (request->pfnAllocImage == nullptr) return 52;
  const int result = request->pfnAllocImage(out, request->pAllocContext);
  if (result != 0) return result;
  if (out->data == nullptr) return 34;
  memcpy(out->data, in->data, in->dataSize);
  return 0;
}

void GetEdgeColor(const I3ipImageInfo* img, uint8_t* color) {
  // The inset scales with resolution, 8 pixels at 300 and 5 at 200, and is at least 1 so that m -
  // 1 stays a valid index. An image no larger than the inset leaves color unwritten.
  const int64_t m = std::max(1, img->resolution * 8 / 300);
  const int64_t w = img->width, h = img->height;
  if (!(m < w && m < h)) return;
  const int channels = BytesPerPixel(img);
  for (int c = 0; c < channels; ++c) {
    uint64_t sum = 0;
    auto at = [&](int64_t x, int64_t yy) { return img->data[yy * img->bytesPerLine + x * channels + c]; };
    for (int64_t x = m - 1; x < w; ++x) sum += at(x, m - 1) + at(x, h - m - 1);
    for (int64_t yy = m - 1; yy < h; ++yy) sum += at(m - 1, yy) + at(w - m - 1, yy);
    // The divisor is the number of samples: m = 8 in a 100 by 50 image gives 2 * 93 + 2 * 43 =
    // 272. Pixels where a row and a column cross count twice in both sum and divisor.
    color[c] = static_cast<uint8_t>(sum / static_cast<uint64_t>(2 * (w - m + 1) + 2 * (h - m + 1)));
  }
}

void FillEdgeForDeskew(I3ipImageInfo* img, const uint8_t* color) {
  const int64_t m = img->resolution * 8 / 300;
  const int64_t w = img->width, h = img->height;
  if (!(m < w && m < h)) return;
  const int channels = BytesPerPixel(img);
  auto paint = [&](int64_t x, int64_t yy) {
    memcpy(img->data + yy * img->bytesPerLine + x * channels, color, channels);
  };
  for (int64_t yy = 0; yy < h; ++yy) {
    // For m = 8 and w = 100 the painted columns are 0 to 7 and 91 to 99, so the bands reach
    // inwards to the very lines GetEdgeColor samples.
    const bool band = yy < m || yy >= h - m - 1;
    for (int64_t x = 0; x < w; ++x)
      if (band || x < m || x >= w - m - 1) paint(x, yy);
  }
}

void SetGroundColor(I3ipImageInfo* img, const uint8_t* color) {
  // One byte fills the whole buffer here, row padding included; the colour loop below steps by the
  // stride and leaves padding alone.
  if (img->bitsPerPixel != 24) {
    memset(img->data, color[0], img->dataSize);
    return;
  }
  for (uint32_t yy = 0; yy < img->height; ++yy) {
    uint8_t* row = img->data + static_cast<size_t>(yy) * img->bytesPerLine;
    for (uint32_t x = 0; x < img->width; ++x) memcpy(row + 3 * x, color, 3);
  }
}

}  // namespace deskew
