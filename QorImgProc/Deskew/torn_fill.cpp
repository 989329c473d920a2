/*
 * Paints over the area outside a torn page outline in an image. FillTornEdges needs four sides: it
 * derives the band width from the resolution, looks for the four corners, then either hands over
 * to the neighbouring-colour fill or settles on one colour for everything. With one colour, each
 * side point paints a strip one pixel wide out to its border, and rectangles at the found corners
 * cover what the strips miss. All this painting goes through PaintRect, which does the clipping.
 */
#include "torn_fill.h"

#include <string.h>

#include <algorithm>

#include "corner_search.h"
#include "image_buffers.h"

namespace deskew {
namespace {

int Width(const I3ipImageInfo* image) { return static_cast<int>(image->width); }
int Height(const I3ipImageInfo* image) { return static_cast<int>(image->height); }

bool InRows(const I3ipImageInfo* image, int y) { return y >= 0 && y < Height(image); }
bool InColumns(const I3ipImageInfo* image, int x) { return x >= 0 && x < Width(image); }

}  // namespace

// Both ends are inclusive. Clipping only raises the lower bounds and lowers the upper ones, so a
// rectangle wholly outside the image ends up with its start past its end and paints nothing.
void PaintRect(I3ipImageInfo* image, int x0, int x1, int y0, int y1, const uint8_t* colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, Width(image) - 1);
  y1 = std::min(y1, Height(image) - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) SetPixelValue(image, _EDGE{x, y, 0}, colour);
}

// Integer division rounds down: 300 dpi gives 8, 200 dpi gives 5, and 30 dpi would give 0 but is
// raised to 1.
int TornFillBand(const I3ipImageInfo* image) { return std::max(1, image->resolution * 8 / 300); }

// Each point covers its own row only, so a row without a point in the list stays unpainted; where
// several points share a row, the one furthest right decides how far the paint reaches.
void FillTornEdgesLeft(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w) {
  for (const _EDGE& e : *list)
    if (e.x + w >= 0 && InRows(image, e.y)) PaintRect(image, 0, e.x + w, e.y, e.y, colour);
}

void FillTornEdgesBottom(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w) {
  for (const _EDGE& e : *list)
    if (e.y - w < Height(image) && InColumns(image, e.x)) PaintRect(image, e.x, e.x, e.y - w, Height(image) - 1, colour);
}

void FillTornEdgesRight(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w) {
  for (const _EDGE& e : *list)
    if (e.x - w < Width(image) && InRows(image, e.y)) PaintRect(image, e.x - w, Width(image) - 1, e.y, e.y, colour);
}

void FillTornEdgesTop(I3ipImageInfo* image, const EdgeList* list, const uint8_t* colour, int w) {
  for (const _EDGE& e : *list)
    if (e.y + w >= 0 && InColumns(image, e.x)) PaintRect(image, e.x, e.x, 0, e.y + w, colour);
}

// The side strips stop where their lists end, which can leave a gap at the corner. A corner at
// (10, 20) with w = 8 paints columns 0 to 18 and rows 0 to 28.
void FillTornEdgesUL(I3ipImageInfo* image, _EDGE c, const uint8_t* colour, int w) {
  if (c.y + w >= 0 && c.x + w >= 0) PaintRect(image, 0, c.x + w, 0, c.y + w, colour);
}

void FillTornEdgesLL(I3ipImageInfo* image, _EDGE c, const uint8_t* colour, int w) {
  if (c.y - w < Height(image) && c.x + w >= 0) PaintRect(image, 0, c.x + w, c.y - w, Height(image) - 1, colour);
}

void FillTornEdgesLR(I3ipImageInfo* image, _EDGE c, const uint8_t* colour, int w) {
  if (c.y - w < Height(image) && c.x - w < Width(image))
    PaintRect(image, c.x - w, Width(image) - 1, c.y - w, Height(image) - 1, colour);
}

void FillTornEdgesUR(I3ipImageInfo* image, _EDGE c, const uint8_t* colour, int w) {
  if (c.y + w >= 0 && c.x - w < Width(image)) PaintRect(image, c.x - w, Width(image) - 1, 0, c.y + w, colour);
}

void FillTornEdgesWithSpecifiedColor(I3ipImageInfo* image, EdgeList* lists, const _EDGE* corners,
                                     const bool* found, const uint8_t* colour, int w) {
  FillTornEdgesLeft(image, &lists[kLeft], colour, w);
  FillTornEdgesBottom(image, &lists[kBottom], colour, w);
  FillTornEdgesRight(image, &lists[kRight], colour, w);
  FillTornEdgesTop(image, &lists[kTop], colour, w);
  using CornerFill = void (*)(I3ipImageInfo*, _EDGE, const uint8_t*, int);
  // Must keep the order in which FillTornEdges fills corners and found, as one index selects all
  // three.
  const CornerFill fills[4] = {FillTornEdgesUL, FillTornEdgesLL, FillTornEdgesLR, FillTornEdgesUR};
  for (int i = 0; i < 4; ++i)
    if (found[i]) fills[i](image, corners[i], colour, w);
}

void GetGroundColor(const I3ipImageInfo* image, uint8_t* colour) {
  const int channels = BytesPerPixel(image);
  // A shorter side of 2480 pixels gives a step of 19; below 128 the quotient is 0, and without the
  // minimum of 1 the loops would not advance.
  const int step = std::max(1, std::min(Width(image), Height(image)) / 128);
  uint32_t histogram[3][256] = {};
  for (int y = 0; y < Height(image); y += step)
    for (int x = 0; x < Width(image); x += step) {
      uint8_t v[3] = {0, 0, 0};
      GetPixelValue(image, _EDGE{x, y, 0}, v);
      for (int c = 0; c < channels; ++c) ++histogram[c][v[c]];
    }
  // The bytes are chosen independently, so the result may be a colour that no single pixel has.
  for (int c = 0; c < channels; ++c)
    colour[c] = static_cast<uint8_t>(std::max_element(histogram[c], histogram[c] + 256) - histogram[c]);
}

void FillTornEdges(I3ipImageInfo* image, EdgeList* lists, const _LINE* /*lines*/, int count, int fillKind, bool flag,
                   int32_t* result) {
  if (count < 4) {
    *result = 2;
    return;
  }
  const int w = TornFillBand(image);
  *result = 1;
  const int right = Width(image) - 1, bottom = Height(image) - 1;
  _EDGE corners[4] = {};
  const bool found[4] = {
      GetULCorner(&lists[kLeft], &lists[kTop], _EDGE{0, 0, 0}, &corners[0], w),
      GetLLCorner(&lists[kLeft], &lists[kBottom], _EDGE{0, bottom, 0}, &corners[1], w),
      GetLRCorner(&lists[kRight], &lists[kBottom], _EDGE{right, bottom, 0}, &corners[2], w),
      GetURCorner(&lists[kRight], &lists[kTop], _EDGE{right, 0, 0}, &corners[3], w),
  };
  // This fill samples its own colours from the image, so it leaves before a fixed one is chosen.
  if (fillKind == kTornFillNeighbouring) {
    FillTornEdgesWithNeighboringColor2(image, lists, corners, flag, w);
    return;
  }
  // GetGroundColor sets only as many bytes as a pixel has, and it runs before any painting so that
  // filled pixels don't enter its count.
  uint8_t colour[3];
  if (fillKind == kTornFillBlack)
    memset(colour, 0, sizeof colour);
  else if (fillKind == kTornFillDominant)
    GetGroundColor(image, colour);
  else
    memset(colour, 255, sizeof colour);
  FillTornEdgesWithSpecifiedColor(image, lists, corners, found, colour, w);
}

}  // namespace deskew
