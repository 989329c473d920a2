// The neighbouring-colour fill of torn edges: the lists moved w pixels into
// the paper and walked as one contour around it. Torn runs (mark 1) are
// filled outwards with their mean colour; straight runs line by line, each
// pixel the mean of the pixels just inside it.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "image_buffers.h"
#include "torn_edge_lists.h"
#include "torn_fill.h"

namespace deskew {
namespace {

constexpr int kMarkedEnds = 4;

using ContourIt = EdgeList::const_iterator;

int Width(const I3ipImageInfo* image) { return static_cast<int>(image->width); }
int Height(const I3ipImageInfo* image) { return static_cast<int>(image->height); }

// The side of a contour position, from the list sizes: 0 left ... 3 top.
int SideOf(const EdgeList* lists, int position) {
  const int nl = static_cast<int>(lists[kLeft].size()), nb = static_cast<int>(lists[kBottom].size());
  const int nr = static_cast<int>(lists[kRight].size());
  return position <= nl ? kLeft : position <= nl + nb ? kBottom : position <= nl + nb + nr ? kRight : kTop;
}

void MarkEnds(EdgeList& list) {
  int k = 0;
  for (auto it = list.begin(); it != list.end() && k < kMarkedEnds; ++it, ++k) it->nFlag = 1;
  k = 0;
  for (auto it = list.rbegin(); it != list.rend() && k < kMarkedEnds; ++it, ++k) it->nFlag = 1;
}

// How a straight run's fill lines are laid for one side: lines across the
// side (columns for left and right), their index c stepping outwards by
// `out`, and along each line the coordinate `a`.
struct EdgeLines {
  bool columns;    // lines are columns (FillLineV)
  int out;         // -1: outwards is towards index 0 (left, top); +1 towards the far border
  int direction;   // GetTornEdgeColor2's direction
  bool reversed;   // the run goes up (right) or left (top) in the contour

  int Index(const _EDGE& e) const { return columns ? e.x : e.y; }
  int Along(const _EDGE& e) const { return columns ? e.y : e.x; }
  void Line(I3ipImageInfo* image, int c, int from, int to, int low, int high, uint8_t* colour) const {
    if (columns)
      FillLineV(image, c, from, to, direction, low, high, colour);
    else
      FillLineH(image, c, from, to, direction, low, high, colour);
  }
};

void FillEdgeLines(const EdgeLines& s, I3ipImageInfo* image, ContourIt first, ContourIt end, int* position,
                   uint8_t* colour) {
  if (first == end) return;
  const ContourIt last = std::prev(end);
  int lo = s.Index(*first), hi = lo, length = 0;
  for (ContourIt it = first; it != end; ++it, ++length) {
    lo = std::min(lo, s.Index(*it));
    hi = std::max(hi, s.Index(*it));
  }
  *position += length;
  const int low = s.reversed ? s.Along(*last) : s.Along(*first);
  const int high = s.reversed ? s.Along(*first) : s.Along(*last);
  auto line = [&](int c, const _EDGE& start, const _EDGE& stop) {
    if (s.reversed)
      s.Line(image, c, s.Along(stop), s.Along(start), low, high, colour);
    else
      s.Line(image, c, s.Along(start), s.Along(stop), low, high, colour);
  };
  // Beyond a point when further out than k.
  auto beyond = [&](const _EDGE& e, int k) { return (s.Index(e) - k) * s.out > 0; };

  // The inner band, between the run's innermost and outermost points.
  const int innerFirst = s.out < 0 ? hi - 1 : lo + 1, innerLast = s.out < 0 ? lo : hi;
  for (int c = innerFirst; s.out < 0 ? c >= innerLast : c <= innerLast; c += s.out) {
    const int k = c - s.out;  // the line just inside
    for (ContourIt p = first; p != end;) {
      if (s.Index(*p) != k) {
        ++p;
        continue;
      }
      const ContourIt start = (p != first && !beyond(*std::prev(p), k)) ? first : p;
      ContourIt q = p;
      while (q != end && !beyond(*q, k)) ++q;
      line(c, *start, q == end ? *last : *std::prev(q));
      if (q == end) break;
      p = std::next(q);
    }
  }
  // The outer band, out to the border, between the run's first point and
  // the marked point after it.
  const int border = s.out < 0 ? 0 : (s.columns ? Width(image) : Height(image)) - 1;
  for (int c = (s.out < 0 ? lo : hi) + s.out; s.out < 0 ? c >= border : c <= border; c += s.out)
    line(c, *first, *end);
}

constexpr EdgeLines kLinesL{true, -1, 0, false};
constexpr EdgeLines kLinesB{false, 1, 1, false};
constexpr EdgeLines kLinesR{true, 1, 2, true};
constexpr EdgeLines kLinesT{false, -1, 3, true};

// The corner between two sides that a torn run crossed, painted with its
// colour; p0 and p1 are the positions before and after the run.
void PaintCrossedCorner(I3ipImageInfo* image, const EdgeList* lists, int p0, int p1, const uint8_t* colour) {
  const int nl = static_cast<int>(lists[kLeft].size()), nb = static_cast<int>(lists[kBottom].size());
  const int nr = static_cast<int>(lists[kRight].size()), nt = static_cast<int>(lists[kTop].size());
  const int right = Width(image) - 1, bottom = Height(image) - 1;
  if (p0 < nl && nl < p1 && p1 < nl + nb && !lists[kLeft].empty() && !lists[kBottom].empty())
    PaintRect(image, 0, lists[kBottom].front().x, lists[kLeft].back().y, bottom, colour);
  else if (nl < p0 && p0 < nl + nb && nl + nb < p1 && p1 < nl + nb + nr && !lists[kRight].empty() &&
           !lists[kBottom].empty())
    PaintRect(image, lists[kBottom].back().x, right, lists[kRight].back().y, bottom, colour);
  else if (nl + nb < p0 && p0 < nl + nb + nr && nl + nb + nr < p1 && p1 < nl + nb + nr + nt &&
           !lists[kRight].empty() && !lists[kTop].empty())
    PaintRect(image, lists[kTop].back().x, right, 0, lists[kRight].front().y, colour);
}

// [first, end) of the flagged run that starts at first.
ContourIt RunEnd(ContourIt first, ContourIt end, bool flagged) {
  while (first != end && (first->nFlag == 1) == flagged) ++first;
  return first;
}

}  // namespace

void AdjustEdges(EdgeList* lists, int w) {
  for (_EDGE& e : lists[kLeft]) e.x += w;
  for (_EDGE& e : lists[kBottom]) e.y -= w;
  RemoveSurplusesLL(&lists[kBottom], &lists[kLeft]);
  for (_EDGE& e : lists[kRight]) e.x -= w;
  RemoveSurplusesLR(&lists[kBottom], &lists[kRight]);
  for (_EDGE& e : lists[kTop]) e.y += w;
  RemoveSurplusesUR(&lists[kTop], &lists[kRight]);
  RemoveSurplusesUL(&lists[kTop], &lists[kLeft]);
  for (int i = 0; i < kSides; ++i) MarkEnds(lists[i]);
}

void GetFlatEdges(const EdgeList* lists, EdgeList* contour) {
  contour->insert(contour->end(), lists[kLeft].begin(), lists[kLeft].end());
  contour->insert(contour->end(), lists[kBottom].begin(), lists[kBottom].end());
  contour->insert(contour->end(), lists[kRight].rbegin(), lists[kRight].rend());
  contour->insert(contour->end(), lists[kTop].rbegin(), lists[kTop].rend());
}

void GetTornEdgeColor(const I3ipImageInfo* image, EdgeList::const_iterator first, EdgeList::const_iterator end,
                      uint8_t* colour) {
  const int channels = BytesPerPixel(image);
  uint64_t sum[3] = {0, 0, 0};
  uint64_t n = 0;
  for (; first != end; ++first) {
    uint8_t v[3];
    if (!GetPixelValue(image, *first, v)) continue;  // only points inside the image count
    for (int c = 0; c < channels; ++c) sum[c] += v[c];
    ++n;
  }
  for (int c = 0; c < channels; ++c) colour[c] = n == 0 ? 255 : static_cast<uint8_t>(sum[c] / n);
}

namespace {

// The seven neighbours all inside the image and the range: summed straight
// from the rows, divided by the constant 7.
template <int kChannels>
bool SevenInside(const I3ipImageInfo* image, _EDGE point, int direction, uint8_t* colour, int low, int high) {
  const bool rows = direction == 0 || direction == 2;  // the neighbours lie in a column
  const int64_t x = rows ? point.x + (direction == 0 ? 1 : -1) : point.x;
  const int64_t y = rows ? point.y : point.y + (direction == 1 ? -1 : 1);
  const int64_t along = rows ? y : x;
  const int64_t size = rows ? image->height : image->width, across = rows ? x : y;
  if (along - 3 < low || along + 3 > high || along - 3 < 0 || along + 3 >= size) return false;
  if (across < 0 || across >= (rows ? image->width : image->height)) return false;
  const size_t stride = image->bytesPerLine;
  const size_t step = rows ? stride : kChannels;
  const uint8_t* p = image->data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * kChannels - 3 * step;
  for (int c = 0; c < kChannels; ++c) {
    const uint32_t sum = p[c] + p[step + c] + p[2 * step + c] + p[3 * step + c] + p[4 * step + c] +
                         p[5 * step + c] + p[6 * step + c];
    colour[c] = static_cast<uint8_t>(sum / 7u);
  }
  return true;
}

}  // namespace

void GetTornEdgeColor2(const I3ipImageInfo* image, _EDGE point, int direction, uint8_t* colour, int low, int high) {
  const int channels = BytesPerPixel(image);
  if (channels == 3 ? SevenInside<3>(image, point, direction, colour, low, high)
                    : SevenInside<1>(image, point, direction, colour, low, high))
    return;
  uint32_t sum[3] = {0, 0, 0}, n = 0;
  for (int d = -3; d <= 3; ++d) {
    _EDGE s{};
    int along = 0;
    switch (direction) {
      case 0: s = _EDGE{point.x + 1, point.y + d, 0}; along = s.y; break;
      case 1: s = _EDGE{point.x + d, point.y - 1, 0}; along = s.x; break;
      case 2: s = _EDGE{point.x - 1, point.y + d, 0}; along = s.y; break;
      default: s = _EDGE{point.x + d, point.y + 1, 0}; along = s.x; break;
    }
    uint8_t v[3];
    if (along < low || along > high || !GetPixelValue(image, s, v)) continue;
    for (int c = 0; c < channels; ++c) sum[c] += v[c];
    ++n;
  }
  for (int c = 0; c < channels; ++c) colour[c] = n == 0 ? 0 : static_cast<uint8_t>(sum[c] / n);
}

namespace {

// One pixel of a fill line as GetTornEdgeColor2 and SetPixelValue make it.
void FillPixel(I3ipImageInfo* image, int x, int y, int direction, int low, int high, uint8_t* colour) {
  GetTornEdgeColor2(image, _EDGE{x, y, 0}, direction, colour, low, high);
  SetPixelValue(image, _EDGE{x, y, 0}, colour);
}

// A sum of seven bytes divided by 7 as one product and a shift, exact for
// every such sum.
constexpr uint8_t SeventhOfSum(uint32_t sum) { return static_cast<uint8_t>((sum * 9363u) >> 16); }
constexpr bool SeventhsExact() {
  for (uint32_t sum = 0; sum <= 7 * 255; ++sum)
    if (SeventhOfSum(sum) != sum / 7) return false;
  return true;
}
static_assert(SeventhsExact(), "the product gives every seventh");

// Positions [from, to] of a fill line whose seven neighbours all lie inside
// (SevenInside's case): the neighbours run along the line next to it, so
// the seven-pixel sum slides, one pixel in and one out a step; the same sums.
// `source` and `target` are the neighbour line's and the line's pixel at
// position 0, `step` the bytes between positions.
template <int kChannels>
void SlideSevens(const uint8_t* source, uint8_t* target, size_t step, int from, int to, uint8_t* colour) {
  uint32_t sum[kChannels] = {};
  const uint8_t* in = source + static_cast<size_t>(from - 3) * step;
  for (int k = 0; k < 7; ++k)
    for (int c = 0; c < kChannels; ++c) sum[c] += in[k * step + c];
  const uint8_t* leaving = in;
  const uint8_t* entering = in + 7 * step;
  uint8_t* out = target + static_cast<size_t>(from) * step;
  // The colour handed back is the last position's: written once, at the end.
  for (int a = from;; ++a, out += step, leaving += step, entering += step) {
    for (int c = 0; c < kChannels; ++c) out[c] = SeventhOfSum(sum[c]);
    if (a == to) break;
    for (int c = 0; c < kChannels; ++c) sum[c] += entering[c] - leaving[c];
  }
  for (int c = 0; c < kChannels; ++c) colour[c] = SeventhOfSum(sum[c]);
}

// A fill line from `from` to `to` (clipped to the image), along x (`alongX`)
// or along y. The neighbours of direction 0 and 2 lie in a column, of 1 and
// 3 in a row: where they lie along the line, the inner part slides.
void FillLine(I3ipImageInfo* image, bool alongX, int line, int from, int to, int direction, int low, int high,
              uint8_t* colour) {
  const int size = alongX ? Width(image) : Height(image);
  const int first = std::max(from, 0), last = std::min(to, size - 1);
  auto pixel = [&](int a) {
    if (alongX)
      FillPixel(image, a, line, direction, low, high, colour);
    else
      FillPixel(image, line, a, direction, low, high, colour);
  };
  const bool neighboursAlong = alongX ? direction == 1 || direction == 3 : direction == 0 || direction == 2;
  const int beside = line + (direction == 0 || direction == 3 ? 1 : -1);
  const bool besideInside = beside >= 0 && beside < (alongX ? Height(image) : Width(image));
  const int bits = image->bitsPerPixel;
  if (!neighboursAlong || !besideInside || (bits != 8 && bits != 24)) {
    for (int a = first; a <= last; ++a) pixel(a);
    return;
  }
  const int slideFrom = static_cast<int>(std::max<int64_t>({first, int64_t{low} + 3, 3}));
  const int slideTo = static_cast<int>(std::min<int64_t>({last, int64_t{high} - 3, size - 4}));
  if (slideFrom > slideTo) {
    for (int a = first; a <= last; ++a) pixel(a);
    return;
  }
  for (int a = first; a < slideFrom; ++a) pixel(a);
  const size_t stride = image->bytesPerLine, channels = bits == 24 ? 3 : 1;
  const size_t step = alongX ? channels : stride;
  const size_t across = alongX ? stride : channels;
  const uint8_t* source = image->data + static_cast<size_t>(beside) * across;
  uint8_t* target = image->data + static_cast<size_t>(line) * across;
  if (channels == 3)
    SlideSevens<3>(source, target, step, slideFrom, slideTo, colour);
  else
    SlideSevens<1>(source, target, step, slideFrom, slideTo, colour);
  for (int a = slideTo + 1; a <= last; ++a) pixel(a);
}

}  // namespace

void FillLineV(I3ipImageInfo* image, int x, int y1, int y2, int direction, int low, int high, uint8_t* colour) {
  if (x < 0 || x >= Width(image)) return;
  FillLine(image, false, x, y1, y2, direction, low, high, colour);
}

void FillLineH(I3ipImageInfo* image, int y, int x1, int x2, int direction, int low, int high, uint8_t* colour) {
  if (y < 0 || y >= Height(image)) return;
  FillLine(image, true, y, x1, x2, direction, low, high, colour);
}

void FillEdgeLinesL(I3ipImageInfo* image, ContourIt first, ContourIt end, int* position, uint8_t* colour) {
  FillEdgeLines(kLinesL, image, first, end, position, colour);
}
void FillEdgeLinesB(I3ipImageInfo* image, ContourIt first, ContourIt end, int* position, uint8_t* colour) {
  FillEdgeLines(kLinesB, image, first, end, position, colour);
}
void FillEdgeLinesR(I3ipImageInfo* image, ContourIt first, ContourIt end, int* position, uint8_t* colour) {
  FillEdgeLines(kLinesR, image, first, end, position, colour);
}
void FillEdgeLinesT(I3ipImageInfo* image, ContourIt first, ContourIt end, int* position, uint8_t* colour) {
  FillEdgeLines(kLinesT, image, first, end, position, colour);
}

void FillAnEdge(I3ipImageInfo* image, _EDGE p, int side, const uint8_t* colour) {
  switch (side) {
    case kLeft: PaintRect(image, 0, p.x - 1, p.y, p.y, colour); break;
    case kBottom: PaintRect(image, p.x, p.x, p.y + 1, Height(image) - 1, colour); break;
    case kRight: PaintRect(image, p.x + 1, Width(image) - 1, p.y, p.y, colour); break;
    default: PaintRect(image, p.x, p.x, 0, p.y - 1, colour); break;
  }
}

void FillTornArea(I3ipImageInfo* image, const EdgeList* lists, ContourIt first, ContourIt end, int* position,
                  const uint8_t* colour) {
  for (; first != end; ++first, ++*position) FillAnEdge(image, *first, SideOf(lists, *position), colour);
}

namespace {

// The steps both neighbouring fills share: the lists moved in and marked,
// the contour built, and every marked run filled outwards with its mean
// colour (with the corners it crosses). [*unmarkedFirst, *unmarkedEnd) is
// the part of the contour between the leading and the trailing marked runs,
// at contour position *position. False when every point is marked.
bool FillMarkedRuns(I3ipImageInfo* image, EdgeList* lists, int w, EdgeList& contour, ContourIt* unmarkedFirst,
                    ContourIt* unmarkedEnd, int* startPosition, uint8_t* colour) {
  AdjustEdges(lists, w);
  GetFlatEdges(lists, &contour);
  const ContourIt begin = contour.cbegin(), end = contour.cend();
  const ContourIt leadingEnd = RunEnd(begin, end, true);
  if (leadingEnd == end) return false;
  // The trailing marked run, and the last unmarked point before it.
  ContourIt trailing = end;
  while (trailing != begin && std::prev(trailing)->nFlag == 1) --trailing;
  const int total = static_cast<int>(contour.size());
  const int trailingLength = static_cast<int>(std::distance(trailing, end));

  // The run around the upper-left corner: the leading and trailing runs.
  {
    EdgeList sample(begin, leadingEnd);
    const ContourIt lastUnmarked = std::prev(trailing);
    sample.insert(sample.end(), lastUnmarked == begin ? lastUnmarked : std::prev(lastUnmarked), end);
    GetTornEdgeColor(image, sample.cbegin(), sample.cend(), colour);
    int position = 0;
    FillTornArea(image, lists, begin, leadingEnd, &position, colour);
    position = total - trailingLength;
    FillTornArea(image, lists, trailing, end, &position, colour);
    PaintRect(image, 0, contour.back().x, 0, contour.front().y, colour);
  }
  // The other marked runs, and the corners they cross.
  int position = static_cast<int>(std::distance(begin, leadingEnd));
  for (ContourIt it = leadingEnd; it != trailing;) {
    const ContourIt runEnd = RunEnd(it, trailing, it->nFlag == 1);
    const int length = static_cast<int>(std::distance(it, runEnd));
    if (it->nFlag == 1) {
      GetTornEdgeColor(image, it, runEnd, colour);
      const int p0 = position - 1;
      FillTornArea(image, lists, it, runEnd, &position, colour);
      PaintCrossedCorner(image, lists, p0, position, colour);
    } else {
      position += length;
    }
    it = runEnd;
  }
  *unmarkedFirst = leadingEnd;
  *unmarkedEnd = trailing;
  *startPosition = static_cast<int>(std::distance(begin, leadingEnd));
  return true;
}

}  // namespace

void FillTornEdgesWithNeighboringColor2(I3ipImageInfo* image, EdgeList* lists, const _EDGE* /*corners*/,
                                        bool /*flag*/, int w) {
  EdgeList contour;
  ContourIt first, trailing;
  int position = 0;
  uint8_t colour[3] = {255, 255, 255};
  if (!FillMarkedRuns(image, lists, w, contour, &first, &trailing, &position, colour)) return;
  // The unmarked runs, line by line.
  for (ContourIt it = first; it != trailing;) {
    const bool marked = it->nFlag == 1;
    const ContourIt runEnd = RunEnd(it, trailing, marked);
    if (marked) {
      position += static_cast<int>(std::distance(it, runEnd));
    } else {
      switch (SideOf(lists, position)) {
        case kLeft: FillEdgeLinesL(image, it, runEnd, &position, colour); break;
        case kBottom: FillEdgeLinesB(image, it, runEnd, &position, colour); break;
        case kRight: FillEdgeLinesR(image, it, runEnd, &position, colour); break;
        default: FillEdgeLinesT(image, it, runEnd, &position, colour); break;
      }
    }
    it = runEnd;
  }
}

void FillTornEdgesWithNeighboringColor(I3ipImageInfo* image, EdgeList* lists, const _EDGE* /*corners*/,
                                       bool /*flag*/, int w) {
  EdgeList contour;
  ContourIt first, trailing;
  int position = 0;
  uint8_t colour[3] = {255, 255, 255};
  if (!FillMarkedRuns(image, lists, w, contour, &first, &trailing, &position, colour)) return;
  // Each unmarked point is carried straight out to the border in its own
  // colour (a point outside the image keeps the colour before it).
  for (ContourIt it = first; it != trailing; ++it, ++position) {
    if (it->nFlag == 1) continue;
    GetPixelValue(image, *it, colour);
    FillAnEdge(image, *it, SideOf(lists, position), colour);
  }
}

}  // namespace deskew
