// Punch-hole removal in place on test-kit pages, for single pages and duplex
// sheets.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/duplex_sides.h"
#include "KeztCrp/keztcrp_exports.h"
#include "KeztCrp/punch_hole_removal.h"
#include "side_search_support.h"
#include "testkit/back_side.h"

namespace {

using namespace keztcrp;
using croptest::Image;
using croptest::NearestHole;
using croptest::Val;

// White as a fixed colour. Filled holes read 255 on a normal page and 0 on an inverted one.
constexpr uint32_t kFixedFill = 0xFFFFFF;
// Asks for a level taken from the page instead of a fixed colour: the case that uses it expects
// 232, close to the paper's 230, not 255.
constexpr uint32_t kSurroundings = 0x80000000u;

// Positions count from the left end of a top row and from the upper end of a left row. Only Top is
// told apart; a row for another side is laid out along the left.
struct HoleRow {
  testkit::Side side;
  std::vector<double> positions;  // mm along the side
  double diameter;
};

// Paper 230 on a backing of 8, holes 12 mm inside one side.
testkit::PageSpec HoleRowSheet(const HoleRow& h, double skew, int dpi, int depth) {
  // A top row turns the sheet to 297 x 210, so that the row runs along a 297 mm side either way.
  // The same positions then serve both: 108.5 and 188.5 lie 40 mm to each side of the middle at
  // 148.5.
  const bool top = h.side == testkit::Side::Top;
  testkit::PageSpec layout =
      croptest::SheetSpec(top ? 297 : 210, top ? 210 : 297, skew, dpi, depth, testkit::Content::Blank);
  for (double p : h.positions) layout.holes.push_back({top ? cv::Point2d(p, 12) : cv::Point2d(12, p), h.diameter});
  return layout;
}

// The page as the pipeline hands it over: 1-bit pages with set bits for paper.
struct Page {
  testkit::Page page;
  Image image;
  // The image is built from the page, so the page has to stay declared first: members are
  // initialised in the order of declaration.
  explicit Page(const testkit::PageSpec& layout) : page(testkit::GeneratePage(layout)), image(croptest::FromPage(page)) {}
  // The record refers to the pixels of this image, so a removal run through it changes the page
  // itself. Tests therefore copy the image before the call. The flavor only labels the page; the
  // pixels must be inverted separately.
  KEZT_S_IMAGEINFO_EX Record(bool inverted = false) const {
    KEZT_S_IMAGEINFO_EX r = image.Record();
    r.nPixelFlavor = inverted ? 1 : 0;
    return r;
  }
};

// A valid request with just the fill set; tests then change single fields of it to reach other
// paths.
KEZT_CRP_S_PHRMV Request(const std::vector<uint8_t>& lut, uint32_t fill = kFixedFill) {
  KEZT_CRP_S_PHRMV r = croptest::GoodPunchHole(lut.data());
  r.dwHoleRemoveType = fill;
  return r;
}

// Levels of one pixel (gray or colour; a 1-bit pixel as 0 or 255, set = paper).
int Level(const Image& img, int x, int y, int ch) {
  // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5. The
  // channel is ignored for such pages.
  if (img.hx5.nBitsPerPixel == 1) {
    const uint8_t byte = img.pixels[static_cast<size_t>(y) * img.hx5.nBytesPerLine + x / 8];
    return (byte >> (7 - x % 8)) & 1 ? 255 : 0;
  }
  // The cast only gives access to At on a const image; nothing is written through it.
  return const_cast<Image&>(img).At(x, y, ch);
}

// Counts are per channel, so one bad colour pixel can add three. A passing test expects zero in
// the counts it looks at.
struct Outcome {
  int darkInHoles = 0;    // pixels within radius + 1 px below 200
  int darkCores = 0;      // pixels within radius - 1 px below 200
  int changedFar = 0;     // pixels beyond 3 mm of every hole that changed
  int wrongLevel = 0;     // core pixels not at the expected level
};

// Measures each pixel by its distance to the nearest hole centre. At 200 dpi a 6 mm hole has r =
// 23.6 px: the core ends at 22.6, the grown disc at 24.6, and pixels beyond 47.2 must be
// unchanged. Changes between the last two are not counted, since a fill may spread a little past
// the rim. All holes of the page must share the one diameter.
Outcome Compare(const Page& p, const Image& before, double diameterMm, int level) {
  const double px = p.page.dpi / 25.4, r = diameterMm / 2 * px;
  const int channels = p.image.hx5.nBitsPerPixel == 24 ? 3 : 1;
  Outcome o;
  for (int y = 0; y < p.image.hx5.nHeight; ++y)
    for (int x = 0; x < p.image.hx5.nWidth; ++x) {
      const double d = NearestHole(p.page, x, y);
      for (int ch = 0; ch < channels; ++ch) {
        const int now = Level(p.image, x, y, ch);
        if (d <= r + 1) o.darkInHoles += now < 200;
        if (d <= r - 1) o.darkCores += now < 200;
        // The rim is left out of the exact comparison, and a level of -1 switches it off.
        if (d <= r - 1 && level >= 0) o.wrongLevel += now != level;
        if (d > r + 3 * px) o.changedFar += now != Level(before, x, y, ch);
      }
    }
  return o;
}

// Status 1 means holes were filled, 2 that no known pattern was found and the page was left as it
// was.
struct SimplexCase {
  const char* name;
  HoleRow holes;
  uint32_t fill;
  int status;
  int level;  // inside the holes; -1 for no check
};

// googletest finds this through the argument's namespace and shows the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const SimplexCase& c, std::ostream* os) { *os << c.name; }

// All rows are centred on 148.5 mm, the middle of the long side, so the cases differ in spacing
// and not in placement. Gaps of 80, 108 and 21-70-21 mm count as punch patterns; a pair 90 mm
// apart and a lone hole do not.
const SimplexCase kSimplex[] = {
    {"pair_80", {testkit::Side::Left, {108.5, 188.5}, 6}, kFixedFill, 1, 255},
    {"pair_80_surroundings", {testkit::Side::Left, {108.5, 188.5}, 6}, kSurroundings, 1, 232},
    {"three_108", {testkit::Side::Left, {40.5, 148.5, 256.5}, 6}, kFixedFill, 1, 255},
    {"four_5_5_at_80", {testkit::Side::Left, {28.5, 108.5, 188.5, 268.5}, 5.5}, kFixedFill, 1, 255},
    {"four_21_70_21", {testkit::Side::Left, {92.5, 113.5, 183.5, 204.5}, 6}, kFixedFill, 1, 255},
    {"pair_top_landscape", {testkit::Side::Top, {108.5, 188.5}, 6}, kFixedFill, 1, 255},
    {"pair_90", {testkit::Side::Left, {103.5, 193.5}, 6}, kFixedFill, 2, -1},
    {"single", {testkit::Side::Left, {148.5}, 6}, kFixedFill, 2, -1},
};

struct Variant {
  int dpi, depth;
  double skew;
};

class Simplex : public ::testing::TestWithParam<std::tuple<SimplexCase, Variant>> {
 protected:
  // gbInv is a global shared by all tests of the process; resetting it keeps the sense of one page
  // from reaching the next test.
  void TearDown() override { gbInv = 0; }
};

TEST_P(Simplex, FillsThePatternsInPlace) {
  const SimplexCase c = std::get<0>(GetParam());
  const Variant v = std::get<1>(GetParam());
  Page p(HoleRowSheet(c.holes, v.skew, v.dpi, v.depth));
  // The removal works in place, so this copy is the only record of the page as it was.
  const Image before = p.image;
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_PHRMV req = Request(lut, c.fill);
  const KEZT_S_IMAGEINFO_EX in = p.Record();
  // No case expects -1, so a call that never writes the status fails the comparison below.
  int status = -1;
  ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0);
  EXPECT_EQ(status, c.status);
  // Finding no pattern is still a success with return code 0, but then not a single byte may
  // differ.
  if (c.status == 2) {
    EXPECT_EQ(p.image.pixels, before.pixels);
    return;
  }
  // A 1-bit page has no level but paper and hole.
  const int level = v.depth == 1 ? 255 : c.level;
  const Outcome o = Compare(p, before, c.holes.diameter, level);
  EXPECT_EQ(o.darkInHoles, 0) << "every pixel of each hole disc grown by 1 px";
  EXPECT_EQ(o.wrongLevel, 0);
  EXPECT_EQ(o.changedFar, 0) << "pixels beyond 3 mm of the holes";
}

// Eight cases times four variants make 32 tests, covering gray, colour and 1-bit pages and both
// directions of skew.
INSTANTIATE_TEST_SUITE_P(Pages, Simplex,
                         ::testing::Combine(::testing::ValuesIn(kSimplex),
                                            ::testing::Values(Variant{200, 8, 0}, Variant{300, 24, 5},
                                                              Variant{300, 8, -5}, Variant{200, 1, 0})),
                         [](const ::testing::TestParamInfo<std::tuple<SimplexCase, Variant>>& info) {
                           // Test names may hold only letters, digits and underscores, so a
                           // negative skew is spelled out: pair_80 at 300 dpi, gray and -5 degrees
                           // becomes pair_80_300_8bit_minus5.
                           const Variant v = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_" + std::to_string(v.dpi) + "_" +
                                  std::to_string(v.depth) + "bit" + (v.skew < 0 ? "_minus5" : v.skew > 0 ? "_5" : "");
                         });

TEST(SimplexRemoval, WholeImageAsTheDocumentWithoutASideSearch) {
  // The sheet fills the image: no backing shows, no side can be found.
  testkit::PageSpec layout = HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, 0, 200, 8);
  // SheetSpec leaves 20 mm of extra canvas in each direction, 230 x 317 here; cutting it to the
  // sheet's own size removes the backing all round.
  layout.canvas_width_mm = 210;
  layout.canvas_height_mm = 297;
  Page p(layout);
  const Image before = p.image;
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_PHRMV req = Request(lut);
  const KEZT_S_IMAGEINFO_EX in = p.Record();
  int status = -1;
  // With bOVS set the sides are searched for, and the search must fail on this page. Both calls
  // work on the same pixels, so the comparison at the end also covers what the failed one did.
  req.bOVS = 1;
  EXPECT_NE(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0) << "no document to find";
  // Without the search the whole image is the document, and the same holes are found.
  req.bOVS = 0;
  ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0);
  EXPECT_EQ(status, 1);
  const Outcome o = Compare(p, before, 6, 255);
  EXPECT_EQ(o.darkInHoles, 0);
  EXPECT_EQ(o.changedFar, 0);
}

TEST(SimplexRemoval, TooManyHolesArePrintOnThePageUnlessKindOne) {
  // 4-mm dots every 6 mm down both long sides: over one per 6 mm plus 3.
  testkit::PageSpec layout = croptest::SheetSpec(210, 297, 0, 200, 8, testkit::Content::Blank);
  // y runs from 15 to 279 in 45 steps, which gives 90 holes on the two sides. Even the canvas
  // length of 317 mm would allow only 55.
  for (double y = 15; y < 285; y += 6) {
    layout.holes.push_back({{12, y}, 4});
    layout.holes.push_back({{198, y}, 4});
  }
  // Each kind needs a page of its own, because kind 1 paints over the dots.
  for (int kind : {0, 1}) {
    Page p(layout);
    const Image before = p.image;
    const std::vector<uint8_t> lut = croptest::ToneBlock();
    KEZT_CRP_S_PHRMV req = Request(lut);
    req.nDetectOption = kind;
    const KEZT_S_IMAGEINFO_EX in = p.Record();
    int status = -1;
    ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0);
    if (kind == 0) {
      // Over the limit the holes are dropped as a whole and the call ends like one that found no
      // pattern.
      EXPECT_EQ(status, 2);
      EXPECT_EQ(p.image.pixels, before.pixels);
    } else {
      EXPECT_EQ(status, 1);
      // Kind 1 paints each detected quadrilateral: every hole's core.
      EXPECT_EQ(Compare(p, before, 4, -1).darkCores, 0) << "kind 1 fills all";
    }
  }
}

// Inverted sense: the backing shows bright through the holes; the fill paints
// them 0 and reports 0.
class InvertedSense : public ::testing::TestWithParam<Variant> {
 protected:
  void TearDown() override { gbInv = 0; }
};

// The page is inverted before it is copied, so that both sides of the comparison hold inverted
// levels. darkInHoles is of no use here: a correctly filled hole is dark.
TEST_P(InvertedSense, PaintsZeroAndReportsZero) {
  const Variant v = GetParam();
  Page p(HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, v.skew, v.dpi, v.depth));
  croptest::Invert(p.image);
  const Image before = p.image;
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_PHRMV req = Request(lut);
  // The flavor has to agree with the inverted pixels; it tells the removal that white is stored as
  // 0.
  const KEZT_S_IMAGEINFO_EX in = p.Record(true);
  int status = -1;
  ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0);
  // A filled inverted page reports 0 where a normal one reports 1.
  EXPECT_EQ(status, 0);
  const Outcome o = Compare(p, before, 6, 0);
  EXPECT_EQ(o.wrongLevel, 0) << "hole cores not painted 0";
  EXPECT_EQ(o.changedFar, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, InvertedSense,
                         ::testing::Values(Variant{200, 8, 0}, Variant{300, 24, 5}, Variant{300, 8, -5}),
                         [](const auto& info) {
                           // The index keeps the names unique whatever the variants are; a depth
                           // other than 8 is named as colour.
                           return std::to_string(info.param.dpi) + (info.param.depth == 8 ? "_gray" : "_colour") +
                                  "_" + std::to_string(info.index);
                         });

TEST(SimplexRemoval, ColourHolesDarkInRedOnlyAreNotFilled) {
  testkit::PageSpec layout = HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, 0, 200, 24);
  // The backing that shows through the holes is dark in one channel at 8 and fairly bright in the
  // other two at 160.
  layout.background_color = {8, 160, 160};
  Page p(layout);
  const Image before = p.image;
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_PHRMV req = Request(lut);
  const KEZT_S_IMAGEINFO_EX in = p.Record();
  int status = -1;
  // The return code is left open. What counts is that the status does not claim a fill and the
  // bytes stay the same.
  KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status);
  EXPECT_NE(status, 1);
  EXPECT_EQ(p.image.pixels, before.pixels);
}

TEST(SimplexRemoval, FlatbedDefaultsNullStatusAndBlankPage) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  {
    Page p(HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, 0, 200, 8));
    KEZT_CRP_S_PHRMV req = Request(lut);
    // Switches the request from the feeder to the flatbed path, which has a search width of its
    // own.
    req.bADF = 0;
    // 0xFFFF stands for the default width. The call writes the value it used back into the
    // request, hence the 22 expected below.
    req.wFBCropSearchWidth = 0xFFFF;
    const KEZT_S_IMAGEINFO_EX in = p.Record();
    // A null status pointer is accepted, so the fill has to be checked on the pixels.
    ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Val(req.wFBCropSearchWidth), 22);
    // Hole centres are fractions of a pixel and are rounded to the nearest one. An unfilled hole
    // would show the backing level of 8 there.
    for (const cv::Point2d& c : p.page.truth.hole_centers)
      EXPECT_GE(p.image.At(static_cast<int>(lround(c.x)), static_cast<int>(lround(c.y))), 200) << "filled";
  }
  {
    testkit::PageSpec layout = croptest::SheetSpec(210, 297, 0, 200, 8, testkit::Content::Blank);
    // Paper in the colour of the backing leaves no edge to find, so the call returns an error code
    // and must not touch the page.
    layout.document_color = layout.background_color;
    Page p(layout);
    const Image before = p.image;
    KEZT_CRP_S_PHRMV req = Request(lut);
    const KEZT_S_IMAGEINFO_EX in = p.Record();
    int status = -1;
    EXPECT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0x8104);
    EXPECT_EQ(p.image.pixels, before.pixels);
  }
}

TEST(SimplexRemoval, LimitIsOneHolePerSixMillimetresPlusThree) {
  Image img(2363, 100, 8, 200);  // 300.1 mm: the limit is trunc(50.01 + 3) = 53
  for (size_t n : {53u, 54u}) {
    // Default holes are enough, as only their number matters for the limit.
    HoleList holes(n);
    LimitPHs(&img.hx5, &holes, false);
    // One hole too many empties the whole list; it is not trimmed to 53.
    EXPECT_EQ(holes.size(), n == 53 ? 53u : 0u);
    HoleList kept(n);
    // With the last argument true the limit does not apply and all 54 stay.
    LimitPHs(&img.hx5, &kept, true);
    EXPECT_EQ(kept.size(), n);
  }
}

// ---- Duplex ----

struct Sheet {
  // Each side keeps its own truth, so hole centres are looked up in the coordinates of that side.
  Page front, back;
};

// The back as the test kit mirrors the front sheet, with its own holes.
Sheet DuplexSheet(const testkit::PageSpec& frontSpec, const testkit::PageSpec& throughSpec) {
  // Page has no default constructor, so the back first gets a plain page from the same layout,
  // which the next two lines replace.
  Sheet s{Page(frontSpec), Page(throughSpec)};
  s.back.page = testkit::MakeBackSide(testkit::GeneratePage(throughSpec), 0, 0, 8);
  // The image has to be rebuilt after the page is replaced; otherwise it would show the unmirrored
  // sheet while the truth holds mirrored centres.
  s.back.image = croptest::FromPage(s.back.page);
  return s;
}

_KEZT_CRP_S_DUPPHRMV DuplexRequest(const std::vector<uint8_t>& lut, uint32_t reqSide) {
  _KEZT_CRP_S_DUPPHRMV r{};
  r.front = Request(lut);
  r.back = Request(lut);
  // Both halves carry the size of the whole duplex record, not the size of a single-page request.
  r.front.cbSize = r.back.cbSize = sizeof r;
  // 0 asks for the front only, 1 for the back only and 2 for both.
  r.nReqSide = reqSide;
  return r;
}

// The records go in as front, then back. There is no status to read, so callers judge by the
// return code and the pixels.
int RunDuplex(Sheet* s, uint32_t reqSide) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  _KEZT_CRP_S_DUPPHRMV req = DuplexRequest(lut, reqSide);
  const KEZT_S_IMAGEINFO_EX in[2] = {s->front.Record(), s->back.Record()};
  return KeztCrp_DupPunchHoleRemove(in, &req, nullptr, nullptr, nullptr);
}

// A hole counts only if both sides show it. Each value of nReqSide gets a fresh sheet, since the
// fill changes the pixels.
TEST(DuplexRemoval, HolesThroughTheSheetAreFilledOnBothSides) {
  testkit::PageSpec through = HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, 0, 200, 8);
  testkit::PageSpec front = through;
  // It has the size and inset of the real holes but is missing from the layout the back is made
  // of, so the back has nothing at that place.
  front.holes.push_back({{12, 40}, 6});  // a dark dot printed on the front only
  for (uint32_t req : {2u, 0u, 1u}) {
    Sheet s = DuplexSheet(front, through);
    const Image frontBefore = s.front.image, backBefore = s.back.image;
    ASSERT_EQ(RunDuplex(&s, req), 0);
    if (req == 1) {
      EXPECT_EQ(s.front.image.pixels, frontBefore.pixels) << "the front is left alone";
    } else {
      for (size_t i = 0; i < s.front.page.truth.hole_centers.size(); ++i) {
        const cv::Point2d c = s.front.page.truth.hole_centers[i];
        const int v = s.front.image.At(static_cast<int>(lround(c.x)), static_cast<int>(lround(c.y)));
        // Centres follow the order of the layout: 0 and 1 are the punched holes, 2 is the dot
        // added last. The dot must keep its dark level near 8.
        if (i < 2) {
          EXPECT_GE(v, 200) << "hole " << i;
        } else {
          EXPECT_LT(v, 64) << "the front-only dot";
        }
      }
    }
    if (req == 0) {
      EXPECT_EQ(s.back.image.pixels, backBefore.pixels) << "the back is left alone";
    } else {
      for (const cv::Point2d& c : s.back.page.truth.hole_centers)
        EXPECT_GE(s.back.image.At(static_cast<int>(lround(c.x)), static_cast<int>(lround(c.y))), 200);
    }
  }
}

TEST(DuplexRemoval, NoDocumentOnEitherSideChangesNothing) {
  testkit::PageSpec blank = croptest::SheetSpec(210, 297, 0, 200, 8, testkit::Content::Blank);
  blank.document_color = blank.background_color;
  Sheet s = DuplexSheet(blank, blank);
  const Image frontBefore = s.front.image, backBefore = s.back.image;
  // Unlike the single-page entry, which returns a positive code for a blank page, the duplex one
  // answers -5.
  EXPECT_EQ(RunDuplex(&s, 2), -5);
  EXPECT_EQ(s.front.image.pixels, frontBefore.pixels);
  EXPECT_EQ(s.back.image.pixels, backBefore.pixels);
}

TEST(DuplexRemoval, ABackTallerThanTheFrontStaysInItsBuffers) {
  testkit::PageSpec front = HoleRowSheet({testkit::Side::Left, {108.5, 188.5}, 6}, 0, 200, 8);
  testkit::PageSpec back = front;
  // At 200 dpi this gives the back about 945 rows more than the front, so row numbers valid on the
  // back can lie outside the front.
  back.canvas_height_mm += 120;
  // The back is generated directly here, without mirroring. Only the return code is asserted; an
  // access outside the buffers would show as a crash or in a memory checker.
  Sheet s{Page(front), Page(back)};
  EXPECT_EQ(RunDuplex(&s, 2), 0);
}

}  // namespace

// The contrast curve folded into the read table finds what the mapped copy of
// the analysis image finds: the same code, status, page bytes and holes, on
// every road a feeder page takes (side search, tab check, the whole image as
// the document, no document) and every analysis scaling.
struct ContrastCase {
  const char* name;
  std::vector<testkit::PunchHole> holes;  // mm in the sheet
  uint8_t paper;                          // document level
  bool landscape = false;
  bool tab = false;
  bool frame = false;  // bOVS 0: the whole image is the document
  // False only drops the demand that holes be found; both ways of applying the curve must still
  // agree.
  bool expectHoles = true;
};

// The paper levels run from 150 to 250, so the contrast curve is tried on dim sheets as well as
// white ones. Holes near the corners and a page without holes compare the paths on which a fill is
// not required.
const ContrastCase kContrastCases[] = {
    {"two_holes_white", {{{12, 108.5}, 6}, {{12, 188.5}, 6}}, 250},
    {"two_holes_grey", {{{12, 108.5}, 6}, {{12, 188.5}, 6}}, 170},
    {"four_holes_white", {{{12, 28.5}, 5.5}, {{12, 108.5}, 5.5}, {{12, 188.5}, 5.5}, {{12, 268.5}, 5.5}}, 245},
    {"four_holes_grey", {{{12, 92.5}, 6}, {{12, 113.5}, 6}, {{12, 183.5}, 6}, {{12, 204.5}, 6}}, 160},
    {"near_corners", {{{11, 12}, 6}, {{11, 285}, 6}, {{199, 12}, 6}, {{199, 285}, 6}}, 235, false, false, false,
     false},
    {"two_holes_top", {{{108.5, 12}, 6}, {{188.5, 12}, 6}}, 240, true},
    {"two_holes_with_tab", {{{12, 108.5}, 6}, {{12, 188.5}, 6}}, 230, false, true},
    {"whole_image", {{{12, 108.5}, 6}, {{12, 188.5}, 6}}, 230, false, false, true},
    {"no_holes_grey", {}, 150, false, false, false, false},
};

struct ContrastVariant {
  int dpi, depth;
  double skew;
  bool inverted;
  int levels;  // of the transfer block: 256, or 1024 (every fourth entry read)
};

// Every field that sets two variants apart goes into the name, as in
// two_holes_white_300dpi_24bit_skewed_1024levels.
std::string ContrastCaseName(const ::testing::TestParamInfo<std::tuple<ContrastCase, ContrastVariant>>& info) {
  const ContrastVariant v = std::get<1>(info.param);
  return std::string(std::get<0>(info.param).name) + "_" + std::to_string(v.dpi) + "dpi_" + std::to_string(v.depth) +
         "bit" + (v.skew != 0 ? "_skewed" : "") + (v.inverted ? "_inverted" : "") + "_" + std::to_string(v.levels) + "levels";
}

class AnalysisContrastRoads : public ::testing::TestWithParam<std::tuple<ContrastCase, ContrastVariant>> {
 protected:
  // One variant is inverted, so gbInv must not carry over to the test that follows.
  void TearDown() override { gbInv = 0; }
};

// Runs the same page twice, once for each way of applying the contrast, and compares all that
// comes out. The mapped copy serves as the reference.
TEST_P(AnalysisContrastRoads, FindWhatTheMappedCopyFinds) {
  const ContrastCase c = std::get<0>(GetParam());
  const ContrastVariant v = std::get<1>(GetParam());
  const double w = c.landscape ? 297 : 210, h = c.landscape ? 210 : 297;
  testkit::PageSpec layout = croptest::SheetSpec(w, h, v.skew, v.dpi, v.depth, testkit::Content::Text);
  layout.document_color = {c.paper, c.paper, c.paper};
  layout.holes = c.holes;
  if (c.tab) layout.tabs.push_back(testkit::Tab{testkit::Side::Right, 60, 40, 8});
  // The whole-image case has no canvas beyond the sheet's size, to go with bOVS 0 in the request.
  if (c.frame) layout.canvas_width_mm = w, layout.canvas_height_mm = h;
  const Page p(layout);
  // A scanner curve other than the identity, so that the read table is one too.
  std::vector<uint8_t> lut = croptest::ToneBlock(v.levels);
  // Both curves keep 0 and 255 but bend opposite ways: entry 128 of 256 becomes 108, entry 512 of
  // 1024 becomes 147.
  for (int i = 0; i < v.levels; ++i)
    lut[KEZT_LUT_HEADER_SIZE + i] =
        static_cast<uint8_t>(lround(255 * pow(i / (v.levels - 1.0), v.levels == 256 ? 1.25 : 0.8)));
  struct Result {
    int rc, status;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> readTable;
  };
  // An inverted page (white is 0) carries its levels turned over.
  Image base = p.image;
  if (v.inverted)
    for (uint8_t& b : base.pixels) b = static_cast<uint8_t>(~b);
  // Each run starts from a fresh copy of the base, since the removal paints into the image it is
  // given.
  const auto run = [&](AnalysisContrast road) {
    Image image = base;
    KEZT_S_IMAGEINFO_EX in = image.Record();
    in.nPixelFlavor = v.inverted ? 1 : 0;
    KEZT_CRP_S_PHRMV req = Request(lut);
    if (c.frame) req.bOVS = 0;
    Result r{};
    r.status = -1;
    // The inner function is called instead of the exported entry because it takes the way of
    // applying the contrast as an argument.
    r.rc = PunchHoleRemove(&in, &req, &r.status, road);
    r.pixels = image.pixels;
    // The read table is a global that the next run sets up again, so it is copied right after the
    // call. A curve left folded into it would show up as a difference.
    r.readTable.assign(gbyLUT4InvXf, gbyLUT4InvXf + 256);
    return r;
  };
  const Result mapped = run(AnalysisContrast::kMappedCopy);
  const Result folded = run(AnalysisContrast::kThroughReadTable);
  EXPECT_EQ(folded.rc, mapped.rc);
  EXPECT_EQ(folded.status, mapped.status);
  // Comparing inside EXPECT_TRUE keeps the page bytes out of the failure message.
  EXPECT_TRUE(folded.pixels == mapped.pixels) << "page bytes";
  EXPECT_EQ(folded.readTable, mapped.readTable) << "the caller's read table comes back";
  // Two runs that both did nothing would also agree, so here a fill is demanded. The status may be
  // 1 or, for the inverted variant, 0.
  if (c.expectHoles) {
    EXPECT_EQ(mapped.rc, 0);
    EXPECT_NE(mapped.status, 2) << "holes found and filled";
    EXPECT_FALSE(mapped.pixels == base.pixels);
  }
}

// Nine cases times seven variants make 63 tests, from 60 to 400 dpi.
INSTANTIATE_TEST_SUITE_P(Pages, AnalysisContrastRoads,
                         ::testing::Combine(::testing::ValuesIn(kContrastCases),
                                            ::testing::Values(ContrastVariant{300, 24, 1, false, 1024},
                                                              ContrastVariant{200, 8, -2, false, 256},
                                                              ContrastVariant{100, 24, 0, false, 1024},
                                                              ContrastVariant{60, 8, 0, false, 256},
                                                              ContrastVariant{400, 8, 0, false, 1024},
                                                              ContrastVariant{200, 1, 0, false, 256},
                                                              ContrastVariant{300, 8, 0, true, 1024})),
                         ContrastCaseName);
