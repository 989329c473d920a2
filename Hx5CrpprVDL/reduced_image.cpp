/*
 * Builds smaller copies of a page by picking pixels without averaging, and turns images and the
 * coordinates found on them by 180 degrees. Both reducers size and allocate the target through
 * AllocateMini, then let Sample copy pixels through a column map and a row map. The turning
 * functions work in place and are independent of each other, so an image and its points have to be
 * turned by separate calls.
 */
#include "reduced_image.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

#include "vdl_log.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// Fills mini's geometry for its width and height and allocates its pixels.
int AllocateMini(_HX5IMG* mini, int width, int height) {
  mini->nWidth = width;
  mini->nHeight = height;
  // Rows are packed without padding. The depth must already be set, because the line length and
  // the image size follow from it.
  mini->nBytesPerLine = mini->nBitsPerPixel == 24 ? width * 3 : width;
  mini->nImageSize = mini->nBytesPerLine * height;
  mini->nRoiLeft = 0;
  mini->nRoiTop = 0;
  mini->nRoiRight = width - 1;
  mini->nRoiBottom = height - 1;
  // Asks for at least one byte, so a null result means a failed allocation and not an empty image.
  mini->pData = static_cast<uint8_t*>(calloc(mini->nImageSize > 0 ? mini->nImageSize : 1, 1));
  if (mini->pData == nullptr) {
    Trace("[ERROR]", kSourceCore, __LINE__, "MemoryAllocate");
    return HX5_ERR_MEMORY;
  }
  return HX5_OK;
}

// Copies whole pixels of mini's depth, so source must have the same depth, and both maps must stay
// inside it.
template <typename MapX, typename MapY>
void Sample(const _HX5IMG& source, _HX5IMG& mini, MapX mapX, MapY mapY) {
  const int bpp = BytesPerPixel(mini);
  for (int j = 0; j < mini.nHeight; ++j) {
    const uint8_t* src = source.pData + static_cast<int64_t>(mapY(j)) * source.nBytesPerLine;
    uint8_t* dst = mini.pData + static_cast<int64_t>(j) * mini.nBytesPerLine;
    for (int i = 0; i < mini.nWidth; ++i) memcpy(dst + i * bpp, src + static_cast<int64_t>(mapX(i)) * bpp, bpp);
  }
}

void SwapPixels(uint8_t* a, uint8_t* b, int bpp) {
  for (int k = 0; k < bpp; ++k) std::swap(a[k], b[k]);
}

}  // namespace

int GetMiniImg(const _HX5IMG* source, _HX5IMG* mini) {
  if (mini->nXResolution == 0) mini->nXResolution = 100;
  if (mini->nYResolution == 0) mini->nYResolution = 100;
  const int stepX = source->nXResolution / mini->nXResolution;
  const int stepY = source->nYResolution / mini->nYResolution;
  if (stepX < 1 || stepY < 1) return HX5_ERR_PARAM;
  // Rounded up so a partial last step still gives a column: 1001 columns at step 3 make 334, the
  // last one read from column 999.
  const int width = (source->nWidth + stepX - 1) / stepX;
  const int height = (source->nHeight + stepY - 1) / stepY;
  const int result = AllocateMini(mini, width, height);
  if (result != HX5_OK) return result;
  Sample(*source, *mini, [stepX](int i) { return i * stepX; }, [stepY](int j) { return j * stepY; });
  return HX5_OK;
}

int N7744_GetMiniImg(const _HX5IMG* source, _HX5IMG* mini) {
  if (source->nXResolution != 150 || source->nYResolution != 150) return HX5_ERR_PARAM;
  mini->nXResolution = 100;
  mini->nYResolution = 100;
  // Only complete groups of three count: 1000 columns give 666, and the last, 665, reads column
  // 997.
  const int result = AllocateMini(mini, source->nWidth / 3 * 2, source->nHeight / 3 * 2);
  if (result != HX5_OK) return result;
  const auto twoOfThree = [](int i) { return i * 3 / 2; };  // floor(1.5 i)
  Sample(*source, *mini, twoOfThree, twoOfThree);
  return HX5_OK;
}

void rotation180(_HX5IMG* image) {
  if (image->nBitsPerPixel != 8 && image->nBitsPerPixel != 24) return;
  const int bpp = BytesPerPixel(*image);
  const int w = image->nWidth;
  const int h = image->nHeight;
  const auto at = [&](int x, int y) { return image->pData + static_cast<int64_t>(y) * image->nBytesPerLine + x * bpp; };
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w; ++x) SwapPixels(at(x, y), at(w - 1 - x, h - 1 - y), bpp);
  }
  // The middle row of an odd height is its own partner, so only half of it is walked; a full pass
  // would swap each pair back.
  if (h % 2 == 1 && w >= 2) {
    const int y = h / 2;
    for (int x = 0; x < w / 2; ++x) SwapPixels(at(x, y), at(w - 1 - x, y), bpp);
  }
}

void rotation180_pt(tagPOINT& point, const _HX5IMG* image, int mode) {
  point.x = (image->nWidth - 1) - point.x;
  if (mode == 1) {
    // In the Y-up frame rows are negative: with height 100, y -10 becomes -89, which is row 10
    // turned to row 89.
    point.y = -point.y - (image->nHeight - 1);
  } else {
    point.y = (image->nHeight - 1) - point.y;
  }
}

void rotation180_pt4(_HX5DOCPOS* position, const _HX5IMG* image, int mode) {
  for (tagPOINT& p : position->pt) rotation180_pt(p, image, mode);
  std::swap(position->pt[HX5_CORNER_UL], position->pt[HX5_CORNER_DR]);
  std::swap(position->pt[HX5_CORNER_DL], position->pt[HX5_CORNER_UR]);
}

void rotation180_edges4(_HX5DOCPOS* position, const _HX5IMG* image) {
  for (tagPOINT& p : position->pt) {
    // With width 100, edges at 20 and 60 (columns 20 to 59) become 80 and 40, which are columns 40
    // to 79.
    p.x = image->nWidth - p.x;
    p.y = -p.y - image->nHeight;
  }
  std::swap(position->pt[HX5_CORNER_UL], position->pt[HX5_CORNER_DR]);
  std::swap(position->pt[HX5_CORNER_DL], position->pt[HX5_CORNER_UR]);
}

void rotation180_CondFlag(int* condition) {
  // For example 5 (bits 0 and 2) becomes 10 (bits 1 and 3), and 16 becomes 0.
  const int c = *condition;
  if (c <= 0) return;
  *condition = (c & 1) << 1 | (c & 2) >> 1 | (c & 4) << 1 | (c & 8) >> 1;
}

}  // namespace vdl
