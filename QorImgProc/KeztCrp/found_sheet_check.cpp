#include "found_sheet_check.h"

#include <math.h>

#include <algorithm>
#include <array>
#include <utility>

namespace keztcrp {
namespace {

// Where a side's two tones are read: far enough in and out that a cut up to
// a millimetre off the edge reads paper inside and backing (or the sheet's
// shade) outside.
constexpr double kInsideMm = 2.0;
constexpr double kOutsideMm = 1.5;
// The ends of a side (its corners, a torn or rounded corner) are not read.
constexpr double kSpanFrom = 0.1, kSpanTo = 0.9;
// An edge: the tones of the two sides differ by this much, or a shade along
// the side is this much darker than both (medians along the side, so noise
// and print do not count).
constexpr int kToneStep = 6;
constexpr int kShadeStep = 12;
// A side read mostly beyond the page lies at the window's edge: nothing of
// the page is lost there.
constexpr double kReadableShare = 0.25;
// Beyond this rim around the found rectangle nothing of the sheet may show:
// no print, no shade of its edge (a sheet's rim of shade is narrower).
constexpr double kRimMm = 5.0;
constexpr int kMarkLevels = 20;          // darker than the page around by this much
constexpr double kMarkAreaMm2 = 2.0;     // more marks than dust leaves

struct Point {
  double x, y;
};

class Page {
 public:
  explicit Page(const _HX5IMG& image) : image_(image) {}
  bool Contains(Point p) const {
    const long x = lround(p.x), y = lround(p.y);
    return x >= 0 && y >= 0 && x < image_.nWidth && y < image_.nHeight;
  }
  int Tone(Point p) const { return Tone(static_cast<int>(lround(p.x)), static_cast<int>(lround(p.y))); }
  int Tone(int x, int y) const {
    const uint8_t* row = image_.pData + static_cast<long>(y) * image_.nBytesPerLine;
    if (image_.nBitsPerPixel == 8) return row[x];
    const uint8_t* p = row + 3L * x;
    return (p[0] + p[1] + p[2]) / 3;
  }
  double PxPerMm() const { return image_.nXResolution / 25.4; }
  int Width() const { return image_.nWidth; }
  int Height() const { return image_.nHeight; }

 private:
  const _HX5IMG& image_;
};

class Histogram {
 public:
  void Add(int tone) {
    ++counts_[static_cast<size_t>(tone)];
    ++total_;
  }
  long Total() const { return total_; }
  int Median() const {
    long seen = 0;
    for (int t = 0; t < 256; ++t)
      if ((seen += counts_[static_cast<size_t>(t)]) * 2 > total_) return t;
    return 255;
  }
  long Below(int tone) const {
    long n = 0;
    for (int t = 0; t < std::min(tone, 256); ++t) n += counts_[static_cast<size_t>(t)];
    return n;
  }

 private:
  std::array<long, 256> counts_{};
  long total_ = 0;
};

Point Corner(const FoundQuad& q, int i) { return Point{q.x[i & 3], q.y[i & 3]}; }

// The outward normal of side i (clockwise corners, y down).
Point Outward(Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, length = hypot(dx, dy);
  return Point{dy / length, -dx / length};
}

bool SideShowsAnEdge(const Page& page, Point a, Point b) {
  const double length = hypot(b.x - a.x, b.y - a.y);
  if (!(length >= 1.0)) return false;
  const Point n = Outward(a, b);
  const double mm = page.PxPerMm();
  const double in = kInsideMm * mm, out = kOutsideMm * mm;
  Histogram inside, outside, shade;
  long read = 0;
  for (double t = kSpanFrom * length; t <= kSpanTo * length; t += 1.0) {
    ++read;
    const Point p{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length};
    const Point pin{p.x - n.x * in, p.y - n.y * in}, pout{p.x + n.x * out, p.y + n.y * out};
    if (!page.Contains(pin) || !page.Contains(pout)) continue;
    inside.Add(page.Tone(pin));
    outside.Add(page.Tone(pout));
    int darkest = 255;
    for (double d = 0; d <= out; d += 1.0) darkest = std::min(darkest, page.Tone(Point{p.x + n.x * d, p.y + n.y * d}));
    shade.Add(darkest);
  }
  if (outside.Total() < kReadableShare * read) return true;
  const int toneIn = inside.Median(), toneOut = outside.Median();
  return abs(toneIn - toneOut) >= kToneStep || std::min(toneIn, toneOut) - shade.Median() >= kShadeStep;
}

// The columns of row y inside the found rectangle widened by `rim`.
std::pair<double, double> RowInside(const FoundQuad& q, double rim, double y) {
  double lo = -1e18, hi = 1e18;
  for (int i = 0; i < 4; ++i) {
    const Point a = Corner(q, i), n = Outward(a, Corner(q, i + 1));
    // n.x * x + n.y * y <= rim + n . a
    const double limit = rim + n.x * a.x + n.y * a.y - n.y * y;
    if (fabs(n.x) < 1e-12) {
      if (limit < 0) return {1, 0};
    } else if (n.x > 0) {
      hi = std::min(hi, limit / n.x);
    } else {
      lo = std::max(lo, limit / n.x);
    }
  }
  return {lo, hi};
}

bool MarksOutside(const Page& page, const FoundQuad& q) {
  const double mm = page.PxPerMm();
  const int step = std::max(1, static_cast<int>(mm / 6));  // about 150 dpi
  Histogram around;
  for (int y = 0; y < page.Height(); y += step) {
    const std::pair<double, double> in = RowInside(q, kRimMm * mm, y);
    for (int x = 0; x < page.Width(); x += step)
      if (x < in.first || x > in.second) around.Add(page.Tone(x, y));
  }
  if (around.Total() == 0) return false;
  const double marksMm2 = around.Below(around.Median() - kMarkLevels) * (step / mm) * (step / mm);
  return marksMm2 >= kMarkAreaMm2;
}

// Corners sorted clockwise from the upper left.
FoundQuad Sorted(Point p[4]) {
  std::sort(p, p + 4, [](Point a, Point b) { return a.y < b.y; });
  if (p[0].x > p[1].x) std::swap(p[0], p[1]);
  if (p[2].x < p[3].x) std::swap(p[2], p[3]);
  FoundQuad q{};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = p[i].x;
    q.y[i] = p[i].y;
  }
  return q;
}

}  // namespace

FoundQuad QuadFromLineFrame(const _HX5DOCPOS& position) {
  Point p[4];
  for (int i = 0; i < 4; ++i) p[i] = Point{static_cast<double>(position.pt[i].x), -static_cast<double>(position.pt[i].y)};
  return Sorted(p);
}

FoundQuad QuadFromAdjusted(const _HX5DOCPOS& position) {
  const tagPOINT* c = position.pt;
  if (position.dSkew == 0.0) {
    const double left = c[0].x, top = c[0].y, right = c[3].x, bottom = c[1].y;
    return FoundQuad{{left, right, right, left}, {top, top, bottom, bottom}};
  }
  Point p[4];
  for (int i = 0; i < 4; ++i) p[i] = Point{static_cast<double>(c[i].x), static_cast<double>(c[i].y)};
  return Sorted(p);
}

FoundSheet JudgeFoundSheet(const _HX5IMG& image, const FoundQuad& quad) {
  if ((image.nBitsPerPixel != 8 && image.nBitsPerPixel != 24) || image.pData == nullptr || image.nXResolution <= 0)
    return FoundSheet::Holds;
  const Page page(image);
  for (int i = 0; i < 4; ++i)
    if (!SideShowsAnEdge(page, Corner(quad, i), Corner(quad, i + 1))) return FoundSheet::SideWithoutEdge;
  return MarksOutside(page, quad) ? FoundSheet::MarksOutside : FoundSheet::Holds;
}

const char* FoundSheetText(FoundSheet verdict) {
  switch (verdict) {
    case FoundSheet::SideWithoutEdge: return "white crop: a side of the found rectangle shows no edge; page kept whole";
    case FoundSheet::MarksOutside: return "white crop: print or shade lies outside the found rectangle; page kept whole";
    case FoundSheet::Holds: break;
  }
  return "";
}

}  // namespace keztcrp
