// The generic refiners and the gradient-extreme helpers they use.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "edge_generic.h"
#include "hx5geom/hx5_helpers.h"
#include "params.h"
#include "vdl_state.h"

namespace vdl {
namespace {

struct Extreme {
  int value;
  int pos;
  int kind;  // 1 maximum, 0 minimum
};

// The extremes at i = 2 .. len - 3 of each plane, in increasing i
// (forward) or decreasing i (backward), plane 0 first.
std::vector<Extreme> Extremes(const int* g, int len, int colour, bool backward) {
  std::vector<Extreme> found;
  const int planes = colour != 0 ? 3 : 1;
  for (int c = 0; c < planes; ++c) {
    const int* plane = g + c * len;
    for (int n = 0; n <= len - 5; ++n) {
      const int i = backward ? len - 3 - n : 2 + n;
      int kind = 0;
      if (IsPeek(plane, i, &kind)) found.push_back(Extreme{plane[i], i, kind});
    }
  }
  return found;
}

bool ShortProfile(int len, int colour) { return colour == 0 && len < 5; }

int ShineSecondEdge(int face) {
  return face == 2 ? g_SecondEdgePosFromFirstBack : g_SecondEdgePosFromFirstFront;
}

// Window start held at row (or column) 1 and so that the window ends before
// `last`.
int WindowStart(int start, int length, int last) {
  if (start < 1) start = 1;
  if (start + length >= last) start = last - length;
  return start;
}

}  // namespace

// Both ends of a plateau count: in 3, 5, 5, 2 each 5 is a maximum, while a sample equal to both
// neighbours is none. The kind means something only when the answer is 1, since it is also set to
// 0 on a plain slope.
int IsPeek(const int* g, int i, int* kind) {
  const int here = g[i];
  const int before = g[i - 1];
  const int after = g[i + 1];
  if (here == before && here == after) return 0;
  if (here >= after && (here > before || (here == before && after != here))) {
    *kind = 1;
    return 1;
  }
  *kind = 0;
  return here <= before && here <= after ? 1 : 0;
}

int GetEdgeFwd(const int* g, int len, int colour, int* pos, int* strength) {
  *pos = -1;
  if (strength != nullptr) *strength = -1;
  if (ShortProfile(len, colour)) return 1;
  int best = -1;
  for (const Extreme& e : Extremes(g, len, colour, false)) {
    const int magnitude = std::abs(e.value);
    // Rises and falls compete by size alone, over all planes: -40 at 6 and 40 at 9 give 9.
    // Starting from -1 lets even an extreme of value 0 beat having none.
    if (magnitude > best || (magnitude == best && e.pos > *pos)) {
      best = magnitude;
      *pos = e.pos;
    }
  }
  if (strength != nullptr) *strength = best;
  return 1;
}

int GetEdgeBck(const int* g, int len, int colour, int mode, int* pos) {
  *pos = -1;
  if (ShortProfile(len, colour)) return mode != 0 ? 1 : 0;
  const std::vector<Extreme> found = Extremes(g, len, colour, true);
  if (found.empty()) return mode != 0 ? 1 : 0;
  int best = -1;
  for (const Extreme& e : found) {
    const int magnitude = std::abs(e.value);
    // Accepting equal values favours the smaller position within a plane, as it is scanned from
    // the end: 40 at 12 and -40 at 7 give 7. Between planes the later one wins.
    if (magnitude >= best) {
      best = magnitude;
      *pos = e.pos;
    }
  }
  if (mode != 0) return 1;
  std::vector<Extreme> ordered = found;
  // Merges the planes into one walk from the window's end towards its start; on equal positions
  // the stable sort keeps the plane order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Extreme& a, const Extreme& b) { return a.pos > b.pos; });
  size_t strong = 0;
  while (strong < ordered.size() && ordered[strong].value >= -32) ++strong;
  // The strongest extreme stays in pos although the answer is 0, so GetEdgeV2 can still use it
  // when it does not drop weak points.
  if (strong == ordered.size()) return 0;
  for (size_t i = strong + 1; i < ordered.size(); ++i) {
    if (ordered[i].kind == 1) {
      *pos = ordered[i].pos;
      return 1;
    }
  }
  *pos = ordered[strong].pos - gn1500um;
  return 1;
}

int IsShine(const unsigned char* p, int len, int colour, int face, int strength, int pos) {
  // Must come before the level is read, because p[pos] with pos -1 would lie outside the profile.
  if ((face != 1 && face != 2) || pos < 0) return 0;
  const bool front = face == 1;
  const int lengthTh = front ? g_IsShineLengthThFront : g_IsShineLengthThBack;
  const int gradTh = front ? g_IsShineGradThFront : g_IsShineGradThBack;
  const int aveMin = front ? g_IsShineAveMinFront : g_IsShineAveMinBack;
  const int aveMax = front ? g_IsShineAveMaxFront : g_IsShineAveMaxBack;
  const int level = colour != 0 ? (p[pos] + p[pos + len] + p[pos + 2 * len]) / 3 : p[pos];
  return pos < lengthTh && strength < gradTh && aveMin <= level && level <= aveMax ? 1 : 0;
}

int GetEdgeV2(const _HX5IMG* img, PointList* list, int dropWeak, int useShine, int face) {
  const int colour = img->nBitsPerPixel == 24 ? 1 : 0;
  const int planes = BytesPerPixel(*img);
  const int longWindow = MmToPx(img->nYResolution, 5.0);
  int topWindow = MmToPx(img->nYResolution, 3.5);
  // With gbTekari set, top points get the 3.5 mm window unless more than half of them lie high on
  // the image: 4 of 6 choose the 5 mm window, 3 of 6 do not.
  if (gbTekari == 0) {
    topWindow = longWindow;
  } else {
    const int highRow = MmToPx(img->nXResolution, 5.0);
    int tops = 0;
    int high = 0;
    for (const _POINTP& p : *list) {
      if (p.side != kSideTop) continue;
      ++tops;
      high += p.y < highRow;
    }
    if (high * 2 > tops) topWindow = longWindow;
  }
  // GetEdgeBck in mode 0 subtracts this value, so it has to be set before the first bottom point
  // is refined.
  gn1500um = MmToPx(img->nXResolution, 1.5);
  // Sized for the longer window, which also covers the top points' one. Allocating before the loop
  // means a failure leaves the list untouched.
  std::unique_ptr<unsigned char[]> profile = WorkBuffer<unsigned char>(static_cast<size_t>(longWindow) * planes);
  std::unique_ptr<int[]> gradients = WorkBuffer<int>(static_cast<size_t>(longWindow) * planes);
  if (!profile || !gradients) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  const int last = img->nHeight - 1;
  for (auto it = list->begin(); it != list->end();) {
    int pos = -1;
    if (it->side == kSideTop) {
      // A quarter of the window lies above the coarse row and the rest below, towards the page:
      // row 100 with a window of 40 searches 90 .. 129.
      const int start = WindowStart(static_cast<int>(it->y) - topWindow / 4, topWindow, last);
      GetAveV(img, static_cast<int>(it->x), start, topWindow, profile.get());
      hx5::GetGradFwd(profile.get(), topWindow, colour, gradients.get());
      int strength = -1;
      GetEdgeFwd(gradients.get(), topWindow, colour, &pos, &strength);
      if (useShine != 0 && IsShine(profile.get(), topWindow, colour, face, strength, pos)) {
        // The step found is ignored here and the row set at a fixed distance from the window's
        // start: a setting of 20 at resolution 300 gives 24 rows.
        it->y = start + static_cast<int>(ShineSecondEdge(face) * img->nYResolution / 254.0 + 0.5);
      } else if (pos >= 0) {
        it->y = start + pos;
      }
    } else {
      // Mirrors the top window, with a quarter below the point: row 100 and a window of 40 search
      // 70 .. 109.
      const int start = WindowStart(static_cast<int>(it->y) + longWindow / 4 - longWindow, longWindow, last);
      GetAveV(img, static_cast<int>(it->x), start, longWindow, profile.get());
      hx5::GetGradBck(profile.get(), longWindow, colour, gradients.get());
      if (GetEdgeBck(gradients.get(), longWindow, colour, 0, &pos) == 0 && dropWeak != 0) {
        // erase returns the following point, so the increment at the loop's end has to be skipped.
        it = list->erase(it);
        continue;
      }
      // A negative position, from no extreme or from the 1.5 mm step back leaving the window,
      // keeps the coarse row.
      if (pos >= 0) it->y = start + pos;
    }
    ++it;
  }
  return HX5_OK;
}

int GetEdgeH2(const _HX5IMG* img, PointList* list, int shortWindow, int /*ignored*/) {
  const int colour = img->nBitsPerPixel == 24 ? 1 : 0;
  const int planes = BytesPerPixel(*img);
  const int window = MmToPx(img->nXResolution, shortWindow != 0 ? 3.5 : 5.0);
  std::unique_ptr<unsigned char[]> profile = WorkBuffer<unsigned char>(static_cast<size_t>(window) * planes);
  std::unique_ptr<int[]> gradients = WorkBuffer<int>(static_cast<size_t>(window) * planes);
  if (!profile || !gradients) {
    LogMemoryFailure(__LINE__);
    return HX5_ERR_MEMORY;
  }
  const int last = img->nWidth - 1;
  for (_POINTP& p : *list) {
    const bool left = p.side == kSideLeft;
    const int x = static_cast<int>(p.x);
    const int start = WindowStart(left ? x - window / 4 : x + window / 4 - window, window, last);
    GetAveH(img, static_cast<int>(p.y), start, window, profile.get());
    int pos = -1;
    if (left) {
      hx5::GetGradFwd(profile.get(), window, colour, gradients.get());
      GetEdgeFwd(gradients.get(), window, colour, &pos, nullptr);
    } else {
      hx5::GetGradBck(profile.get(), window, colour, gradients.get());
      // Mode 1 asks for the strongest extreme only, so gn1500um plays no part and no side point is
      // dropped.
      GetEdgeBck(gradients.get(), window, colour, 1, &pos);
    }
    if (pos >= 0) p.x = start + pos;
  }
  return HX5_OK;
}

}  // namespace vdl
