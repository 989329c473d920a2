// Corner adjustment and point rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "corner_adjust.h"
#include "test_images.h"

namespace {

using vdltest::MakeImage;

// Corners go in as upper-left, lower-left, lower-right, upper-right with Y pointing up, so image
// rows are negative here. Corners left out stay zero.
_HX5DOCPOS Position(double skew, std::initializer_list<tagPOINT> yUp) {
  _HX5DOCPOS p{};
  p.dSkew = skew;
  int i = 0;
  for (const tagPOINT& q : yUp) p.pt[i++] = q;
  return p;
}

// Compares as many corners as are listed; after GetAdjustPos their y values are image rows,
// counted downwards.
void ExpectCorners(const _HX5DOCPOS& p, std::initializer_list<tagPOINT> expected) {
  int i = 0;
  for (const tagPOINT& q : expected) {
    EXPECT_EQ(p.pt[i].x, q.x) << "corner " << i;
    EXPECT_EQ(p.pt[i].y, q.y) << "corner " << i;
    ++i;
  }
}

TEST(GetRotatePnt, TenDigitPiAndRounding) {
  tagPOINT p[4] = {{1, 0}, {100, 0}, {0, 100}, {0, 0}};
  vdl::GetRotatePnt(p, 60.0);
  // The rounded pi is slightly too large, which puts cos 60 just under a half, so it rounds to 0.
  // A more exact pi gives about 0.5 and could round to 1.
  EXPECT_EQ(p[0].x, 0);  // 0.49999999988 with the ten-digit pi
  EXPECT_EQ(p[0].y, -1);
  tagPOINT q[4] = {{100, 0}, {0, 100}, {0, 0}, {0, 0}};
  vdl::GetRotatePnt(q, 90.0);
  // A positive angle turns clockwise with Y up: (100, 0) goes to (0, -100), and (0, 100) to (100,
  // 0).
  EXPECT_EQ(q[0].x, 0);
  EXPECT_EQ(q[0].y, -100);
  EXPECT_EQ(q[1].x, 100);
  EXPECT_EQ(q[1].y, 0);
}

TEST(GetAdjustPos, ModesClampingAndSizeCheck) {
  auto page = MakeImage(305, 201, 8, 100, 100);
  auto wide = MakeImage(400, 300, 8, 300, 300);  // 20 mm = 236 pixels

  {
    SCOPED_TRACE("angle 0, mode 0: inside the corners, only four fields rewritten");
    _HX5DOCPOS p = Position(0.0, {{14, -20}, {10, -200}, {300, -196}, {304, -24}});
    EXPECT_EQ(vdl::GetAdjustPos(&page.img, &p, 0, 1), 0);
    // The rows are 20, 200, 196 and 24 once negated. The inner top is the larger of 20 and 24, the
    // inner bottom the smaller of 200 and 196, the inner right the smaller of 300 and 304. The
    // lower-left x keeps its 10 although the upper-left has 14.
    ExpectCorners(p, {{14, 24}, {10, 196}, {300, 196}, {300, 24}});
    EXPECT_EQ(p.dSkew, 0.0);
  }
  {
    SCOPED_TRACE("angle 0: clamped into the image first");
    _HX5DOCPOS p = Position(0.0, {{-5, -20}, {-5, -190}, {308, -190}, {308, -20}});
    EXPECT_EQ(vdl::GetAdjustPos(&page.img, &p, 1, 1), 0);
    EXPECT_EQ(p.pt[0].x, 0);
    EXPECT_EQ(p.pt[3].x, 304);
  }
  {
    SCOPED_TRACE("mode 3 with a skew: halves round down, then clamped");
    _HX5DOCPOS p = Position(1.0, {{9, -20}, {12, -190}, {290, -190}, {291, -20}});
    vdl::GetAdjustPos(&page.img, &p, 3, 0);
    // The left side is the mean of both left corners: (9 + 12) / 2 = 10.5, rounded down to 10.
    EXPECT_EQ(p.pt[0].x, 10);
    EXPECT_EQ(p.dSkew, 1.0);
    _HX5DOCPOS q = Position(1.0, {{-3, -20}, {0, -190}, {290, -190}, {291, -20}});
    vdl::GetAdjustPos(&page.img, &q, 3, 0);
    EXPECT_EQ(q.pt[0].x, 0);  // -2 before clamping
  }
  {
    SCOPED_TRACE("mode 2 at 1.5 degrees: clamped bounding box, skew 0");
    _HX5DOCPOS p = Position(1.5, {{20, -10}, {10, -210}, {290, -200}, {310, -5}});
    EXPECT_EQ(vdl::GetAdjustPos(&page.img, &p, 2, 0), 0);
    // The box spans x 10 to 310 and rows 5 to 210, then is cut to the last column 304 and last row
    // 200. Being upright, it has no skew left.
    ExpectCorners(p, {{10, 5}, {10, 200}, {304, 200}, {304, 5}});
    EXPECT_EQ(p.dSkew, 0.0);
  }
  {
    SCOPED_TRACE("modes 0 and 1 with check 0 stay in the turned frame");
    _HX5DOCPOS p = Position(10.0, {{5, -5}, {5, -150}, {200, -150}, {200, -5}});
    EXPECT_EQ(vdl::GetAdjustPos(&page.img, &p, 1, 0), 0);
    // Turned by 10 degrees, the upper-right corner lands near row 5 * 0.985 - 200 * 0.174 = -30,
    // while the upper-left stays near row 4 and couldn't give a negative value by itself.
    EXPECT_LT(p.pt[0].y, 0);  // above the image: nothing clamped
  }
  {
    SCOPED_TRACE("20 mm at 300 dpi: 235.9 pixels fail, 236 pass");
    // The top side runs from (0, 0) to (235, -21), so its length is sqrt(55225 + 441) = 235.9.
    // Mode 7 leaves the shape alone, so only the size check decides.
    _HX5DOCPOS shortTop = Position(0.0, {{0, 0}, {0, -300}, {250, -300}, {235, -21}});
    EXPECT_EQ(vdl::GetAdjustPos(&wide.img, &shortTop, 7, 1), -4);
    _HX5DOCPOS enough = Position(0.0, {{0, 0}, {0, -300}, {250, -300}, {236, 0}});
    EXPECT_EQ(vdl::GetAdjustPos(&wide.img, &enough, 7, 1), 0);
  }
  {
    SCOPED_TRACE("a mode outside 0 to 3 only negates y");
    _HX5DOCPOS p = Position(2.0, {{500, -7}, {-9, -8}, {3, 4}, {1, -2}});
    vdl::GetAdjustPos(&page.img, &p, 9, 0);
    ExpectCorners(p, {{500, 7}, {-9, 8}, {3, -4}, {1, 2}});
  }
}

}  // namespace
