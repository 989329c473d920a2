#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "testkit/image_compare.h"
#include "testkit/sparse_pages.h"

namespace testkit {
namespace {

double Distance(const cv::Point2d& a, const cv::Point2d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

uchar At(const cv::Mat& gray, const cv::Point2d& p) {
  return gray.at<uchar>(static_cast<int>(std::lround(p.y)), static_cast<int>(std::lround(p.x)));
}

cv::Mat Gray(const Page& page) {
  if (page.image.channels() == 1) return page.image;
  cv::Mat gray;
  cv::cvtColor(page.image, gray, page.order == ChannelOrder::RGB ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
  return gray;
}

// The sheet as found on the image, independently of the generator: the paper
// (light) region on the dark background, its outer contour and the smallest
// rectangle around it. The rectangle runs through pixel centres; pixels are
// unit squares, so it grows by half a pixel on every side.
std::vector<cv::Point2d> MeasureCorners(const Page& page) {
  cv::Mat paper = Gray(page) > 128;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(paper, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return {};
  auto largest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
    return cv::contourArea(a) < cv::contourArea(b);
  });
  cv::RotatedRect box = cv::minAreaRect(*largest);
  box.size.width += 1;
  box.size.height += 1;
  cv::Point2f pts[4];
  box.points(pts);
  return {pts, pts + 4};
}

PageSpec SheetOnBlack(double skew) {
  PageSpec spec;
  spec.width_mm = 100;
  spec.height_mm = 140;
  spec.canvas_width_mm = 200;
  spec.canvas_height_mm = 210;
  spec.dpi = 150;
  spec.depth = 8;
  spec.content = Content::Text;
  spec.text_lines = 12;
  spec.skew_deg = skew;
  return spec;
}

struct SkewCase {
  double skew_deg;
  double offset_x_mm;
  double offset_y_mm;
  bool antialias;
};

void PrintTo(const SkewCase& c, std::ostream* os) {
  *os << "skew " << c.skew_deg << ", offset (" << c.offset_x_mm << ", " << c.offset_y_mm << ") mm"
      << (c.antialias ? "" : ", hard edges");
}

class SkewedPageTruth : public ::testing::TestWithParam<SkewCase> {};

TEST_P(SkewedPageTruth, CornersAgreeWithMeasuredSheetWithinOnePixel) {
  const SkewCase c = GetParam();
  PageSpec spec = SheetOnBlack(c.skew_deg);
  spec.offset_x_mm = c.offset_x_mm;
  spec.offset_y_mm = c.offset_y_mm;
  spec.antialias = c.antialias;
  const Page page = GeneratePage(spec);
  const std::vector<cv::Point2d> measured = MeasureCorners(page);
  ASSERT_EQ(measured.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    double nearest = 1e9;
    for (const cv::Point2d& m : measured) nearest = std::min(nearest, Distance(page.truth.corners[i], m));
    EXPECT_LE(nearest, 1.0) << "corner " << i << " at " << page.truth.corners[i];
  }
}

TEST_P(SkewedPageTruth, CornersAreInOrderAndTurnedCounterClockwiseBySkew) {
  const SkewCase c = GetParam();
  const Page page = GeneratePage(SheetOnBlack(c.skew_deg));
  const PageTruth& t = page.truth;
  const cv::Point2d top = t.corners[1] - t.corners[0];
  const cv::Point2d left = t.corners[3] - t.corners[0];
  EXPECT_NEAR(std::hypot(top.x, top.y), t.document_size.width, 1e-6);
  EXPECT_NEAR(std::hypot(left.x, left.y), t.document_size.height, 1e-6);
  // Counter-clockwise on the screen: the top edge rises to the right (y falls).
  EXPECT_NEAR(std::atan2(-top.y, top.x) * 180 / CV_PI, c.skew_deg, 1e-9);
  EXPECT_NEAR(Distance(t.corners[2], t.corners[0] + top + left), 0.0, 1e-6);
  EXPECT_EQ(t.skew_deg, c.skew_deg);
}

INSTANTIATE_TEST_SUITE_P(Skews, SkewedPageTruth,
                         ::testing::Values(SkewCase{0, 0, 0, true}, SkewCase{3, 0, 0, true},
                                           SkewCase{-7, 0, 0, true}, SkewCase{15, 0, 0, true},
                                           SkewCase{3, 12.5, -8.25, true}, SkewCase{-7, -20, 15, false},
                                           SkewCase{15, 5, 5, false}, SkewCase{0, 0.1, 0.1, false}),
                         [](const ::testing::TestParamInfo<SkewCase>& info) {
                           const SkewCase& c = info.param;
                           std::string name = "skew" + std::to_string(static_cast<int>(c.skew_deg));
                           if (c.offset_x_mm != 0 || c.offset_y_mm != 0) name += "_offset";
                           if (!c.antialias) name += "_hard";
                           for (char& ch : name) ch = ch == '-' ? 'm' : ch;
                           return name + "_" + std::to_string(info.index);
                         });

TEST(PageGenerator, UnskewedSheetCoversExactlyThePixelsInsideItsCorners) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  const Page page = GeneratePage(spec);
  const PageTruth& t = page.truth;
  const cv::Rect inside(static_cast<int>(std::ceil(t.corners[0].x)), static_cast<int>(std::ceil(t.corners[0].y)),
                        t.document_size.width, t.document_size.height);
  EXPECT_EQ(cv::countNonZero(page.image), inside.area());
  EXPECT_EQ(cv::countNonZero(page.image(inside)), inside.area());
  EXPECT_EQ(t.document_size, cv::Size(591, 827));  // 100 x 140 mm at 150 dpi
}

TEST(PageGenerator, HolesAppearWhereTheTruthPutsThem) {
  PageSpec spec = SheetOnBlack(5);
  spec.content = Content::Text;
  spec.holes = {{{9, 40}, 6}, {{9, 100}, 6}, {{70, 8}, 8}};  // clear of the text
  const Page page = GeneratePage(spec);
  ASSERT_EQ(page.truth.hole_centers.size(), 3u);

  // Dark blobs that do not touch the canvas border: the background seen through the holes.
  cv::Mat dark = Gray(page) <= 128;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8);
  std::vector<std::pair<cv::Point2d, int>> blobs;
  for (int i = 1; i < n; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (x == 0 || y == 0 || x + w == dark.cols || y + h == dark.rows) continue;
    blobs.push_back({{centroids.at<double>(i, 0), centroids.at<double>(i, 1)}, stats.at<int>(i, cv::CC_STAT_AREA)});
  }
  for (size_t h = 0; h < 3; ++h) {
    const cv::Point2d truth = page.truth.hole_centers[h];
    const double diameter = page.truth.hole_diameters_px[h];
    const auto found = std::find_if(blobs.begin(), blobs.end(), [&](const auto& b) {
      return Distance(b.first, truth) <= 1.0;
    });
    ASSERT_NE(found, blobs.end()) << "no hole near " << truth;
    EXPECT_NEAR(found->second, CV_PI * diameter * diameter / 4, 0.05 * CV_PI * diameter * diameter / 4);
  }
}

TEST(PageGenerator, BlankSheetIsUniformAndTextIsNot) {
  PageSpec spec = SheetOnBlack(0);
  spec.depth = 24;
  spec.document_color = {240, 235, 220};
  spec.content = Content::Blank;
  const Page blank = GeneratePage(spec);
  const cv::Rect inside(static_cast<int>(std::ceil(blank.truth.corners[0].x)),
                        static_cast<int>(std::ceil(blank.truth.corners[0].y)), blank.truth.document_size.width,
                        blank.truth.document_size.height);
  EXPECT_TRUE(blank.truth.blank);
  EXPECT_TRUE(ImagesNear(blank.image(inside), cv::Mat(inside.size(), CV_8UC3, cv::Scalar(240, 235, 220))));

  spec.content = Content::Text;
  const Page text = GeneratePage(spec);
  EXPECT_FALSE(text.truth.blank);
  EXPECT_GT(CountDiffering(text.image(inside), blank.image(inside), 40), 1000u);
}

TEST(PageGenerator, EveryContentKindDrawsInsideTheSheetOnly) {
  for (Content content : {Content::Text, Content::Table, Content::Photo, Content::Mixed}) {
    PageSpec spec = SheetOnBlack(0);
    spec.depth = 24;
    spec.content = content;
    const Page page = GeneratePage(spec);
    spec.content = Content::Blank;
    const Page blank = GeneratePage(spec);
    cv::Mat outside(page.image.size(), CV_8UC1, cv::Scalar(255));
    outside(cv::Rect(cv::Point(static_cast<int>(std::ceil(page.truth.corners[0].x)),
                               static_cast<int>(std::ceil(page.truth.corners[0].y))),
                     page.truth.document_size)) = 0;
    cv::Mat a, b;
    page.image.copyTo(a, outside);
    blank.image.copyTo(b, outside);
    EXPECT_EQ(MaxAbsDiff(a, b), 0) << "content " << static_cast<int>(content);
    EXPECT_GT(CountDiffering(page.image, blank.image, 30), 500u) << "content " << static_cast<int>(content);
  }
}

TEST(PageGenerator, ChannelOrderIsHonoured) {
  PageSpec spec = SheetOnBlack(0);
  spec.depth = 24;
  spec.content = Content::Blank;
  spec.document_color = {200, 100, 50};
  const cv::Point centre(590, 620);  // middle of the 1181 x 1240 canvas
  spec.order = ChannelOrder::RGB;
  EXPECT_EQ(GeneratePage(spec).image.at<cv::Vec3b>(centre), cv::Vec3b(200, 100, 50));
  spec.order = ChannelOrder::BGR;
  EXPECT_EQ(GeneratePage(spec).image.at<cv::Vec3b>(centre), cv::Vec3b(50, 100, 200));
  spec.depth = 8;
  const Page gray = GeneratePage(spec);
  EXPECT_EQ(gray.image.type(), CV_8UC1);
  EXPECT_NEAR(gray.image.at<uchar>(centre), 0.299 * 200 + 0.587 * 100 + 0.114 * 50, 1.0);
}

// Orientation turns the printed content only: the page at 90 turned back a
// quarter counter-clockwise is the upright page of the crosswise sheet. Body
// text is the exception (below): it keeps the print size of the sheet as fed.
class Orientation : public ::testing::TestWithParam<int> {};

TEST_P(Orientation, TurningBackGivesTheUprightPage) {
  const int orientation = GetParam();
  // Body text only on a half turn, where its size cannot change.
  for (Content content : orientation == 180 ? std::vector<Content>{Content::Mixed}
                                            : std::vector<Content>{Content::Table, Content::Photo}) {
    PageSpec spec;
    spec.dpi = 254;  // 10 px/mm: every size a whole, even number of pixels
    spec.width_mm = 60;
    spec.height_mm = 90;
    spec.depth = 8;
    spec.content = content;
    spec.text_lines = 6;
    spec.orientation = orientation;
    const Page turned = GeneratePage(spec);
    EXPECT_EQ(turned.truth.orientation, orientation);
    EXPECT_EQ(turned.truth.document_size, cv::Size(600, 900));

    cv::Mat back;
    cv::rotate(turned.image, back,
               orientation == 90    ? cv::ROTATE_90_COUNTERCLOCKWISE
               : orientation == 180 ? cv::ROTATE_180
                                    : cv::ROTATE_90_CLOCKWISE);
    PageSpec upright = spec;
    upright.orientation = 0;
    if (orientation != 180) std::swap(upright.width_mm, upright.height_mm);
    EXPECT_TRUE(ImagesNear(back, GeneratePage(upright).image)) << int(content);
  }
}

// A sheet fed with its print turned carries the same print as the upright
// sheet: the body text of a mixed page keeps its line pitch and height (its
// crosswise band holds fewer lines), so turned pages differ only in the turn.
TEST_P(Orientation, BodyTextKeepsItsPrintSize) {
  const int orientation = GetParam();
  for (TextFont font : {TextFont::Hershey, TextFont::Sans}) {
    PageSpec spec;
    spec.dpi = 300;
    spec.depth = 8;
    spec.content = Content::Mixed;
    spec.text_font = font;
    spec.background_color = {255, 255, 255};
    const Page upright = GeneratePage(spec);
    spec.orientation = orientation;
    const Page turned = GeneratePage(spec);
    const std::vector<cv::Rect>& a = upright.truth.text_line_boxes;
    const std::vector<cv::Rect>& b = turned.truth.text_line_boxes;
    ASSERT_EQ(a.size(), 20u);
    ASSERT_GE(b.size(), orientation == 180 ? 20u : 12u);
    ASSERT_LE(b.size(), 20u);
    const bool quarter = orientation == 90 || orientation == 270;
    // Line thickness across the line, and the pitch from line to line.
    auto across = [&](const cv::Rect& r, bool turnedBox) { return turnedBox && quarter ? r.width : r.height; };
    auto start = [&](const cv::Rect& r, bool turnedBox) { return turnedBox && quarter ? r.x : r.y; };
    int thickUp = 0, thickTurned = 0;
    for (const cv::Rect& r : a) thickUp = std::max(thickUp, across(r, false));
    for (const cv::Rect& r : b) thickTurned = std::max(thickTurned, across(r, true));
    EXPECT_NEAR(thickTurned, thickUp, 2) << orientation << " font " << int(font);
    EXPECT_NEAR(std::abs(start(b[1], true) - start(b[0], true)), start(a[1], false) - start(a[0], false), 2)
        << orientation << " font " << int(font);
  }
}

INSTANTIATE_TEST_SUITE_P(Quarters, Orientation, ::testing::Values(90, 180, 270));

TEST(PageGenerator, SameSpecGivesSameBytesAndSeedChangesNoise) {
  PageSpec spec = SheetOnBlack(3);
  spec.depth = 24;
  spec.content = Content::Mixed;
  spec.noise_sigma = 4;
  spec.noise_seed = 42;
  const Page a = GeneratePage(spec);
  const Page b = GeneratePage(spec);
  EXPECT_TRUE(ImagesNear(a.image, b.image));
  spec.noise_seed = 43;
  EXPECT_GT(CountDiffering(a.image, GeneratePage(spec).image, 0), 1000u);
}

TEST(PageGenerator, NoiseHasTheRequestedSpread) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.document_color = {128, 128, 128};
  spec.noise_sigma = 5;
  const Page page = GeneratePage(spec);
  const cv::Rect inside(static_cast<int>(std::ceil(page.truth.corners[0].x)),
                        static_cast<int>(std::ceil(page.truth.corners[0].y)), page.truth.document_size.width,
                        page.truth.document_size.height);
  cv::Scalar mean, stddev;
  cv::meanStdDev(page.image(inside), mean, stddev);
  EXPECT_NEAR(mean[0], 128, 0.2);
  EXPECT_NEAR(stddev[0], 5, 0.2);
}

TEST(PageGenerator, TabAndTornCornerChangeTheOutlineOnly) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  const Page plain = GeneratePage(spec);
  spec.tabs = {{Side::Right, 20, 30, 10}};
  spec.torn_corner = {Corner::TopLeft, 15};
  const Page shaped = GeneratePage(spec);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shaped.truth.corners[i], plain.truth.corners[i]);

  const double px = MmToPx(1, spec.dpi);
  const cv::Point2d tl = plain.truth.corners[0], tr = plain.truth.corners[1];
  // Just outside the right edge, within the tab's span: paper.
  EXPECT_EQ(At(shaped.image, {tr.x + 5 * px, tr.y + 35 * px}), 255);
  EXPECT_EQ(At(plain.image, {tr.x + 5 * px, tr.y + 35 * px}), 0);
  // Outside the tab's span: background.
  EXPECT_EQ(At(shaped.image, {tr.x + 5 * px, tr.y + 60 * px}), 0);
  // The torn corner shows the background; just past the cut, paper.
  EXPECT_EQ(At(shaped.image, {tl.x + 3 * px, tl.y + 3 * px}), 0);
  EXPECT_EQ(At(plain.image, {tl.x + 3 * px, tl.y + 3 * px}), 255);
  EXPECT_EQ(At(shaped.image, {tl.x + 9 * px, tl.y + 9 * px}), 255);
}

TEST(PageGenerator, TornAreasCutThePaperTheirPolygonsDescribe) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.skew_deg = 5;
  spec.torn_corner = {Corner::BottomRight, 20};
  spec.bites = {{Side::Left, 100, 40, 12, 7}};
  const Page page = GeneratePage(spec);
  ASSERT_EQ(page.truth.torn_areas.size(), 2u);
  const std::vector<cv::Point2d>& triangle = page.truth.torn_areas[0];
  ASSERT_EQ(triangle.size(), 3u);
  EXPECT_NEAR(cv::norm(triangle[0] - page.truth.corners[2]), 0, 1e-9);
  EXPECT_NEAR(cv::norm(triangle[1] - triangle[0]), MmToPx(20, spec.dpi), 1e-6);

  // More than 2 pixels inside each polygon the backing shows, and every
  // pixel more than 2 pixels from a torn outline keeps its plain value.
  const Page plain = GeneratePage([&] {
    PageSpec p = spec;
    p.torn_corner = {};
    p.bites.clear();
    return p;
  }());
  std::vector<std::vector<cv::Point2f>> polygons;
  for (const auto& area : page.truth.torn_areas) polygons.emplace_back(area.begin(), area.end());
  cv::Mat diff;
  cv::absdiff(page.image, plain.image, diff);
  int inside = 0, changedOutside = 0;
  for (int y = 0; y < page.image.rows; ++y)
    for (int x = 0; x < page.image.cols; ++x) {
      if (diff.at<uchar>(y, x) == 0 && plain.image.at<uchar>(y, x) != 255) continue;  // nothing to check
      bool in = false, nearOutline = false;
      for (const auto& poly : polygons) {
        const double d = cv::pointPolygonTest(poly, cv::Point2f(x, y), true);
        in = in || d > 2.0;
        nearOutline = nearOutline || std::abs(d) <= 2.0;
      }
      const uchar now = page.image.at<uchar>(y, x), before = plain.image.at<uchar>(y, x);
      if (in && before == 255) {
        ++inside;
        EXPECT_EQ(now, 0) << x << "," << y;
      } else if (!in && !nearOutline && std::abs(now - before) > 8) {  // the smoothing's faint fringe aside
        ++changedOutside;
      }
    }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(changedOutside, 0);
  // The bite is jagged: its outline has more than the three points of a
  // triangle and reaches the asked depth.
  EXPECT_GT(page.truth.torn_areas[1].size(), 8u);
}

TEST(PageGenerator, BackgroundStreaksShowOnTheBackingOnly) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.background_color = {25, 25, 25};
  const Page plain = GeneratePage(spec);
  const int column = static_cast<int>(std::lround(plain.truth.corners[0].x)) + 40;  // under the sheet
  spec.streaks = {{10, 3, 200}, {column, 2, 90}};
  const Page streaked = GeneratePage(spec);
  const cv::Mat& img = streaked.image;
  for (int y : {0, img.rows / 2, img.rows - 1}) {
    EXPECT_EQ(img.at<uchar>(y, 9), 25);
    for (int x = 10; x < 13; ++x) EXPECT_EQ(img.at<uchar>(y, x), 200) << x << "," << y;
    EXPECT_EQ(img.at<uchar>(y, 13), 25);
  }
  // Above the sheet the second streak shows; on the sheet the paper hides it.
  EXPECT_EQ(img.at<uchar>(0, column), 90);
  EXPECT_EQ(img.at<uchar>(img.rows / 2, column), 255);
  cv::Mat diff;
  cv::absdiff(img, plain.image, diff);
  EXPECT_EQ(cv::countNonZero(diff.colRange(0, column)), 3 * img.rows);
}

TEST(PageGenerator, StreakShowsFromItsFirstRow) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.background_color = {25, 25, 25};
  BackgroundStreak streak;
  streak.column_px = 10;
  streak.width_px = 2;
  streak.level = 200;
  streak.first_row_px = 40;
  spec.streaks = {streak};
  const Page page = GeneratePage(spec);
  EXPECT_EQ(page.image.at<uchar>(39, 10), 25);
  EXPECT_EQ(page.image.at<uchar>(40, 10), 200);
  EXPECT_EQ(page.image.at<uchar>(page.image.rows - 1, 11), 200);
}

TEST(PageGenerator, RowStreaksShowBesideTheSheetOnly) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.background_color = {25, 25, 25};
  const Page plain = GeneratePage(spec);
  const int row = static_cast<int>(std::lround(plain.truth.corners[0].y)) + 30;  // beside the sheet
  spec.row_streaks = {{4, 2, 180}, {row, 1, 120}};
  const Page streaked = GeneratePage(spec);
  const cv::Mat& img = streaked.image;
  for (int x : {0, img.cols / 2, img.cols - 1}) {
    EXPECT_EQ(img.at<uchar>(3, x), 25);
    EXPECT_EQ(img.at<uchar>(4, x), 180);
    EXPECT_EQ(img.at<uchar>(5, x), 180);
    EXPECT_EQ(img.at<uchar>(6, x), 25);
  }
  // In the border columns the second streak shows; on the sheet it does not.
  EXPECT_EQ(img.at<uchar>(row, 0), 120);
  EXPECT_EQ(img.at<uchar>(row, img.cols - 1), 120);
  EXPECT_EQ(img.at<uchar>(row, img.cols / 2), 255);
}

TEST(PageGenerator, ShineBandAlongTheLeadingEdge) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.document_color = {250, 250, 250};
  spec.shine = {1.0, 225};
  const Page page = GeneratePage(spec);
  const int top = static_cast<int>(std::lround(page.truth.corners[0].y + 0.5));  // first sheet row
  const int x = page.image.cols / 2;
  const int band = static_cast<int>(std::lround(MmToPx(1.0, spec.dpi)));
  EXPECT_EQ(page.image.at<uchar>(top, x), 225);
  EXPECT_EQ(page.image.at<uchar>(top + band - 1, x), 225);
  EXPECT_EQ(page.image.at<uchar>(top + band, x), 250);
  EXPECT_EQ(page.image.at<uchar>(top - 1, x), 0);
}

// A plain sheet of 230 on a backing of 250, with sharp edges.
PageSpec BlankSheetOnWhiteBacking() {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  spec.background_color = {250, 250, 250};
  spec.document_color = {230, 230, 230};
  spec.antialias = false;
  return spec;
}

TEST(PageGenerator, OutlineShadowLiesJustOutsideTheSheet) {
  PageSpec spec = BlankSheetOnWhiteBacking();
  spec.shadow = {1.0, 120};  // about 6 pixels at 150 dpi
  const Page page = GeneratePage(spec);
  const cv::Point2d tl = page.truth.corners[0];
  const int x0 = static_cast<int>(std::lround(tl.x + 0.5)), y = static_cast<int>(std::lround(tl.y)) + 100;
  EXPECT_EQ(page.image.at<uchar>(y, x0), 230);      // the sheet's first column
  EXPECT_EQ(page.image.at<uchar>(y, x0 - 1), 120);  // the shadow
  EXPECT_EQ(page.image.at<uchar>(y, x0 - 6), 120);
  EXPECT_EQ(page.image.at<uchar>(y, x0 - 8), 250);  // the backing beyond it
  spec.shadow.width_mm = 0;
  EXPECT_EQ(GeneratePage(spec).image.at<uchar>(y, x0 - 1), 250);
}

// A cast shadow lies only across the feed: below the lower edge (trailing) or
// above the upper one (leading), never beside the sides of a straight sheet.
TEST(PageGenerator, CastShadowFallsAlongOneEdgeOnly) {
  PageSpec spec = BlankSheetOnWhiteBacking();
  for (ShadowSide side : {ShadowSide::Trailing, ShadowSide::Leading}) {
    spec.shadow = {1.0, 120, side};  // about 6 pixels at 150 dpi
    const Page page = GeneratePage(spec);
    const int left = static_cast<int>(std::lround(page.truth.corners[0].x + 0.5));
    const int top = static_cast<int>(std::lround(page.truth.corners[0].y + 0.5));
    const int bottom = static_cast<int>(std::lround(page.truth.corners[3].y - 0.5));
    const int x = left + 100, y = top + 100;
    const bool trailing = side == ShadowSide::Trailing;
    EXPECT_EQ(page.image.at<uchar>(top, x), 230);
    EXPECT_EQ(page.image.at<uchar>(bottom, x), 230);
    EXPECT_EQ(page.image.at<uchar>(bottom + 1, x), trailing ? 120 : 250);
    EXPECT_EQ(page.image.at<uchar>(bottom + 6, x), trailing ? 120 : 250);
    EXPECT_EQ(page.image.at<uchar>(bottom + 8, x), 250);
    EXPECT_EQ(page.image.at<uchar>(top - 1, x), trailing ? 250 : 120);
    EXPECT_EQ(page.image.at<uchar>(top - 6, x), trailing ? 250 : 120);
    EXPECT_EQ(page.image.at<uchar>(top - 8, x), 250);
    EXPECT_EQ(page.image.at<uchar>(y, left - 1), 250);  // the sides stay clear
    EXPECT_EQ(page.image.at<uchar>(y, left), 230);
  }
}

// A hole with a tone is a disc of that level on the paper: neither the
// backing nor the sheet's shadow shows in it. A hole without one shows both.
TEST(PageGenerator, AHoleWithAToneIsADiscOfThatLevel) {
  PageSpec spec = BlankSheetOnWhiteBacking();
  spec.shadow = {1.0, 120, ShadowSide::Leading};
  spec.holes = {{{20, 40}, 8}, {{20, 100}, 8, 90}};
  const Page page = GeneratePage(spec);
  struct Count {
    int inside = 0, level = 0, backing = 0, shadow = 0, ring = 0, paper = 0;
  };
  Count c[2];
  for (int h = 0; h < 2; ++h) {
    const cv::Point2d centre = page.truth.hole_centers[h];
    const double r = page.truth.hole_diameters_px[h] / 2;
    for (int y = 0; y < page.image.rows; ++y)
      for (int x = 0; x < page.image.cols; ++x) {
        const double d = Distance(cv::Point2d(x, y), centre);
        const int v = page.image.at<uchar>(y, x);
        if (d <= r - 1) {
          ++c[h].inside;
          c[h].level += v == 90;
          c[h].backing += v == 250;
          c[h].shadow += v == 120;
        } else if (d >= r + 1 && d <= r + 3) {
          ++c[h].ring;
          c[h].paper += v == 230;
        }
      }
  }
  EXPECT_EQ(c[1].level, c[1].inside);
  EXPECT_EQ(c[1].paper, c[1].ring);
  EXPECT_EQ(c[0].backing + c[0].shadow, c[0].inside);
  EXPECT_GT(c[0].shadow, 0);  // inside the hole's lower rim
  EXPECT_EQ(c[0].level, 0);
}

TEST(PageGenerator, ImpossibleSpecsAreRefused) {
  const auto bad = [](auto change) {
    PageSpec spec;
    change(spec);
    return spec;
  };
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.depth = 16; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.orientation = 45; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.width_mm = 0; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.dpi = 0; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.holes = {{{10, 10}, 0}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.holes = {{{10, 10}, 6, 256}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.holes = {{{10, 10}, 6, -2}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.streaks = {{10, 0, 200}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.row_streaks = {{10, 0, 200}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.canvas_width_mm = 2000; s.dpi = 600; })),
               std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.page_length_mm = -1; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.placed_text = {{"x", 0.0}}; })), std::invalid_argument);
  EXPECT_THROW(GeneratePage(bad([](PageSpec& s) { s.placed_rules = {{20, 45, 65, 0}}; })), std::invalid_argument);
}

// Placed text stands on its baseline with the capital height of its size;
// a placed rule covers the rows of its thickness about its middle.
TEST(PageGenerator, PlacedTextAndRulesLieWhereAsked) {
  PageSpec spec = PaperOnly(150, 100, 300);
  spec.depth = 8;
  spec.placed_text = {{"HEAD 17", 10.0, 20.0, 60.0}};
  spec.placed_rules = {{30.0, 30.0, 50.0, 0.5}};
  const Page page = GeneratePage(spec);
  EXPECT_FALSE(page.truth.blank);
  const double perMm = 300 / 25.4;
  const cv::Mat ink = page.image < 128;
  const cv::Rect text = cv::boundingRect(ink.rowRange(0, page.image.rows / 2));
  const double baseline = page.image.rows - 60 * perMm;
  const double capital = 10.0 * 25.4 / 72 * 0.7 * perMm;  // 29 pixels
  EXPECT_NEAR(text.y + text.height, baseline, 2.0);
  EXPECT_NEAR(text.height, capital, 3.0);
  EXPECT_NEAR(text.x, 20 * perMm, 3.0);
  const cv::Rect rule = cv::boundingRect(ink.rowRange(page.image.rows / 2, page.image.rows)) +
                        cv::Point(0, page.image.rows / 2);
  EXPECT_NEAR(rule.y + rule.height / 2.0, page.image.rows - 30 * perMm, 1.0);
  EXPECT_NEAR(rule.height, 0.5 * perMm, 1.0);
  EXPECT_NEAR(rule.x, 30 * perMm, 1.0);
  EXPECT_NEAR(rule.width, 50 * perMm, 1.0);
  // Centred text when no left edge is given.
  spec.placed_text[0].left_mm = -1;
  spec.placed_rules.clear();
  const cv::Rect centred = cv::boundingRect(GeneratePage(spec).image < 128);
  EXPECT_NEAR(centred.x + centred.width / 2.0, page.image.cols / 2.0, 3.0);
}

// A long sheet cut by the page length: the rows read are those of the uncut
// page, the sheet runs to the last row and the truth keeps the corners past it.
TEST(PageGenerator, PageLengthCutsTheSheetWhereTheScannerStops) {
  PageSpec spec = SheetOnBlack(0);
  spec.content = Content::Blank;
  const Page whole = GeneratePage(spec);
  spec.page_length_mm = 100;
  const Page cut = GeneratePage(spec);
  ASSERT_EQ(cut.image.rows, 591);  // 100 mm at 150 dpi
  ASSERT_EQ(cut.image.cols, whole.image.cols);
  EXPECT_EQ(cv::norm(cut.image, whole.image.rowRange(0, cut.image.rows), cv::NORM_INF), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cut.truth.corners[i], whole.truth.corners[i]);
  EXPECT_GT(cut.truth.corners[2].y, cut.image.rows);
  EXPECT_EQ(cv::countNonZero(cut.image.row(cut.image.rows - 1) > 128), cut.truth.document_size.width);

  spec.page_length_mm = 500;  // longer than the scan area: nothing is cut
  EXPECT_EQ(GeneratePage(spec).image.rows, whole.image.rows);
}

TEST(PageGenerator, TextInkAndFont) {
  PageSpec spec;
  spec.width_mm = spec.canvas_width_mm = 100;
  spec.height_mm = spec.canvas_height_mm = 80;
  spec.dpi = 300;
  spec.depth = 8;
  spec.text_lines = 5;
  spec.background_color = {255, 255, 255};
  for (int i = 0; i < 2; ++i) {
    spec.text_font = i == 0 ? TextFont::Hershey : TextFont::Sans;
    for (int ink : {30, 170}) {
      spec.ink_level = ink;
      const Page page = GeneratePage(spec);
      double lo = 0, hi = 0;
      cv::minMaxLoc(page.image, &lo, &hi);
      EXPECT_EQ(lo, ink) << "font " << i;
      EXPECT_EQ(hi, 255);
    }
  }
  // The sans text is deterministic and differs from the stroke font.
  spec.ink_level = 30;
  const Page a = GeneratePage(spec);
  const Page b = GeneratePage(spec);
  EXPECT_TRUE(ImagesNear(a.image, b.image, 0));
  spec.text_font = TextFont::Hershey;
  EXPECT_GT(CountDiffering(a.image, GeneratePage(spec).image, 40), 1000u);
  spec.ink_level = 256;
  EXPECT_THROW(GeneratePage(spec), std::invalid_argument);
}

}  // namespace
}  // namespace testkit

namespace testkit {
namespace {

// The truth's text-line boxes are the tight ink boxes of the drawn lines,
// turned with the content: ink reaches every side of each box, and nothing
// lies between the boxes of neighbouring lines (on white backing).
TEST(PageGenerator, TextLineBoxesAreTheTightInkBoxesOfTheLines) {
  for (int angle : {0, 90, 180, 270}) {
    for (TextFont font : {TextFont::Hershey, TextFont::Sans}) {
      PageSpec spec;
      spec.dpi = 100;
      spec.depth = 8;
      spec.text_lines = 12;
      spec.text_font = font;
      spec.orientation = angle;
      spec.background_color = {255, 255, 255};
      const Page page = GeneratePage(spec);
      const std::vector<cv::Rect>& boxes = page.truth.text_line_boxes;
      ASSERT_EQ(boxes.size(), 12u) << angle;
      const cv::Mat ink = page.image < 128;
      for (const cv::Rect& b : boxes) {
        ASSERT_EQ(b & cv::Rect(0, 0, ink.cols, ink.rows), b);
        const cv::Mat in = ink(b);
        // Within a pixel: the box counts half-covered pixels as ink.
        EXPECT_GT(cv::countNonZero(in.rowRange(0, 2)), 0) << angle;
        EXPECT_GT(cv::countNonZero(in.rowRange(in.rows - 2, in.rows)), 0) << angle;
        EXPECT_GT(cv::countNonZero(in.colRange(0, 2)), 0) << angle;
        EXPECT_GT(cv::countNonZero(in.colRange(in.cols - 2, in.cols)), 0) << angle;
        const bool across = angle == 90 || angle == 270;
        EXPECT_EQ(across, b.height > b.width) << angle;
      }
      cv::Mat outside = ink.clone();
      for (const cv::Rect& b : boxes) outside(b).setTo(0);
      EXPECT_EQ(cv::countNonZero(outside), 0) << angle;
    }
  }
}

TEST(PageGenerator, TextLineBoxesFollowTheSkew) {
  PageSpec spec;
  spec.dpi = 100;
  spec.depth = 8;
  spec.text_lines = 8;
  spec.skew_deg = 3.0;
  spec.background_color = {255, 255, 255};
  const Page page = GeneratePage(spec);
  const cv::Mat ink = page.image < 128;
  cv::Mat outside = ink.clone();
  for (const cv::Rect& b : page.truth.text_line_boxes) outside(b & cv::Rect(0, 0, ink.cols, ink.rows)).setTo(0);
  EXPECT_EQ(cv::countNonZero(outside), 0);
  EXPECT_EQ(page.truth.text_line_boxes.size(), 8u);
}

}  // namespace
}  // namespace testkit
