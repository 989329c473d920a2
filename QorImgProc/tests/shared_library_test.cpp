// The deliverable as the backend sees it: loaded by path, bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "records/kezt_entries.h"

#include <cstdlib>
#include <list>
#include <vector>

#include "KeztCrp/hole_list.h"
#include "KeztCrp/side_lines.h"
#include "bitmap/abitmap.h"

namespace {

// Binds the entries by plain name and calls two of them. dlsym does no type checking, so each cast
// has to match the real signature.
TEST(SharedLibrary, ExportsExactlyTheEntryNames) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto control = reinterpret_cast<KEZT_CONTROL_FN>(dlsym(lib, "kezt_control"));
  auto init = reinterpret_cast<KEZT_INITSINCOS_FN>(dlsym(lib, "kezt_InitSinCos"));
  auto release = reinterpret_cast<KEZT_FREESINCOS_FN>(dlsym(lib, "kezt_FreeSinCos"));
  auto process = reinterpret_cast<KEZT_IMAGEPROCESS_FN>(dlsym(lib, "kezt_ImageProcess"));
  ASSERT_NE(control, nullptr);
  ASSERT_NE(init, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(process, nullptr);
  EXPECT_NE(dlsym(lib, "MergeImage"), nullptr);
  // These are mangled C++ names of two functions and one table inside namespaces, and they must
  // stay hidden. dlsym also returns null for a name that does not exist, so when a signature
  // changes its string has to change here as well.
  EXPECT_EQ(dlsym(lib, "_ZN11qorimg_merge9FlipImageEP13I3ipImageInfo"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztctl12callbackFuncEP19KEZT_S_IMAGEINFO_EXPv"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztctl9byLUTdataE"), nullptr);

  // A zeroed control record with null for the other arguments must be turned down with an error
  // code. Releasing without a prior init must answer 0.
  KEZT_S_CTL ctl{};
  EXPECT_EQ(control(&ctl, nullptr, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(release(), 0);
  // The function pointers above may no longer be used once the handle is closed.
  dlclose(lib);
}

TEST(SharedLibrary, CropEntriesAreExportedAndRefuseBadRequests) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"KeztCrp_CropAll", "KeztCrp_CropAll2", "KeztCrp_DupCropAll", "KeztCrp_DupCropAll2",
                           "KeztCrp_PunchHoleRemove", "KeztCrp_DupPunchHoleRemove", "KeztCrp_SpecifiedAreaCrop",
                           "KeztCrp_AZQK", "KeztCrp_GetPrfmData", "KeztCrpWB_CropAll", "KeztCrpWB_CropAll2",
                           "KeztCrpWB_SpecifiedAreaCrop"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The namespace members stay hidden under their mangled names. The plain name gd1mm is a
  // different symbol, and the fold test below looks it up.
  EXPECT_EQ(dlsym(lib, "_ZN7keztcrp16checkImageinfoExEPK19KEZT_S_IMAGEINFO_EX"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztcrp5gd1mmE"), nullptr);

  using CropAll2Fn = int (*)(const KEZT_S_IMAGEINFO_EX*, KEZT_CRP_S_CRPALL2*, KEZT_S_IMAGEINFO_EX*,
                             KEZT_CRP_S_DUAL_LAYOUT*, void*, int*);
  auto crop = reinterpret_cast<CropAll2Fn>(dlsym(lib, "KeztCrp_CropAll2"));
  ASSERT_NE(crop, nullptr);
  // The image agrees with itself: 2 pixels of 8 bits make 2 bytes per line, and 2 lines make the 4
  // bytes of the buffer.
  uint8_t pixels[4] = {};
  KEZT_S_IMAGEINFO_EX in{};
  in.cbSize = sizeof in;
  in.pImageData = pixels;
  in.nPixelType = 1;
  in.nDepth = 8;
  in.nWidth = in.nHeight = 2;
  in.nBytesPerLine = 2;
  in.nImageSize = 4;
  KEZT_CRP_S_CRPALL2 param{};  // cbSize 0
  KEZT_S_IMAGEINFO_EX out{};
  // Starting at 9 shows that the entry itself writes 0 here even when it refuses the request.
  int tab = 9;
  EXPECT_EQ(crop(&in, &param, &out, nullptr, nullptr, &tab), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(tab, 0);
  dlclose(lib);
}

}  // namespace

namespace {

// The alternate cropper's binding is reachable by its plain names: the pair
// of operations and the handle and pointer globals they fill and clear.
TEST(SharedLibrary, AlternateCropperBindingIsExported) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  using BindFn = int (*)(void**);
  auto init = reinterpret_cast<BindFn>(dlsym(lib, "Hx5FuncInitN7744"));
  auto exit = reinterpret_cast<BindFn>(dlsym(lib, "Hx5FuncExit"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(exit, nullptr);
  // For a variable dlsym returns its address, so each result points to a pointer and one
  // dereference reads what is bound at that moment.
  auto* handleSlot = static_cast<void**>(dlsym(lib, "g_phHx5CrpVDL"));
  auto* thickPaper = static_cast<void**>(dlsym(lib, "g_fCrpWBHx5IsThickPaper"));
  auto* freeTable = static_cast<void**>(dlsym(lib, "g_fHx5FreeSinCosBuffer"));
  auto* builtIn = static_cast<void**>(dlsym(lib, "g_fCrpWBHx5GetDocPos"));
  for (const char* name : {"g_fCrpWBHx5GetDocPos2", "g_fCrpWBHx5GetCropPrm2", "g_fCrpWBHx5Cropping2",
                           "g_fCrpWBHx5SetCallbackFunc2", "Hx5FuncSetCallback"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  ASSERT_NE(handleSlot, nullptr);
  ASSERT_NE(thickPaper, nullptr);
  ASSERT_NE(freeTable, nullptr);
  ASSERT_NE(builtIn, nullptr);
  // Has to be read before init below, which may fill the globals.
  EXPECT_EQ(*handleSlot, nullptr) << "nothing is bound at load";
  EXPECT_EQ(*builtIn, dlsym(lib, "Hx5GetDocPos")) << "the built-in detector from the start";

  // Whether the installed cropper is there or not, the pointers follow the result.
  void* slot = nullptr;
  // Both outcomes are accepted, since the installed cropper may be missing: 0 means bound, and 60
  // means not bound. The next two checks then require the slot and the global pointer to be both
  // set or both null.
  const int bound = init(&slot);
  ASSERT_TRUE(bound == 0 || bound == 60) << bound;
  EXPECT_EQ(slot != nullptr, bound == 0);
  EXPECT_EQ(*thickPaper != nullptr, bound == 0);
  // Exit must answer 0 after a failed init as well, and must clear the caller's slot together with
  // the globals.
  EXPECT_EQ(exit(&slot), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(*thickPaper, nullptr);
  EXPECT_EQ(*freeTable, nullptr);
  EXPECT_EQ(exit(&slot), 0) << "a second exit finds nothing to release";
  dlclose(lib);
}

}  // namespace

namespace {

// Rows of an 8-bit bitmap, each cut to its width.
std::vector<std::vector<int>> Rows(const abmp::ABITMAP& b) {
  std::vector<std::vector<int>> rows;
  // Each row starts at y * bpl but only width bytes are taken, so padding never reaches the
  // comparison. With width 2 and bpl 4, row 1 is bytes 4 and 5. Storing the bytes as int makes
  // failures print as numbers.
  for (int y = 0; y < b.height; ++y) rows.emplace_back(b.pixels + y * b.bpl, b.pixels + y * b.bpl + b.width);
  return rows;
}

TEST(SharedLibrary, BitmapTurnsAreExported) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Turn = uint8_t* (*)(abmp::ABITMAP*, abmp::ABITMAP const*);
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
  // The stride equals the width, 3, so the input rows are {1, 2, 3} and {4, 5, 6}.
  abmp::ABITMAP in{pixels, 6, 8, 3, 2, 3};
  // The turns are clockwise. For 90 degrees the first output row is the left column read upwards,
  // {4, 1}; for 270 it is the right column read downwards, {3, 6}. Both swap the sides to 2 wide
  // and 3 high.
  const struct {
    const char* name;
    std::vector<std::vector<int>> rows;
  } cases[] = {{"abmp_rotate90", {{4, 1}, {5, 2}, {6, 3}}},
               {"abmp_rotate180", {{6, 5, 4}, {3, 2, 1}}},
               {"abmp_rotate270", {{3, 6}, {2, 5}, {1, 4}}}};
  for (const auto& c : cases) {
    auto turn = reinterpret_cast<Turn>(dlsym(lib, c.name));
    ASSERT_NE(turn, nullptr) << c.name;
    abmp::ABITMAP out{};
    uint8_t* buffer = turn(&out, &in);
    ASSERT_NE(buffer, nullptr) << c.name;
    // The returned pointer and out.pixels are the same block, so it is freed once, with std::free,
    // and out must not be read afterwards.
    EXPECT_EQ(out.pixels, buffer);
    EXPECT_EQ(Rows(out), c.rows) << c.name;
    std::free(buffer);
    EXPECT_EQ(turn(nullptr, &in), nullptr);
  }
  dlclose(lib);
}

}  // namespace

namespace {

// The classic cropper's working state is exported with its load values, and
// the folded-document test reads the exported pixels per millimetre.
TEST(SharedLibrary, ClassicCropperStateAndFoldTestAreExported) {
  // RTLD_NOW makes the load fail at once on an unresolved reference, and RTLD_LOCAL keeps the
  // exported plain names from serving libraries loaded later.
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // These values are checked first, before the test writes to any exported state.
  const struct {
    const char* name;
    int32_t value;
  } ints[] = {{"gnEdgeGrad", 0x1000}, {"guBGLvl", 0x4000},   {"guBGLvlInv", 0xC000}, {"guBGLvlHW", 0x2800},
              {"gnVerticalNoiseW", 8}, {"gbInv", 0},         {"gbLowReso", 0},       {"gnFrameL", 0},
              {"gbDoubtT", 0},         {"gnShdwBGapY", 0},   {"gnDupCrpBigThGap", 0}, {"gbLoadGaps", 0},
              {"gbExecTabProc", 0},    {"gbFBFrameSearch", 0}, {"gbHWEdgeDetection", 0}};
  for (const auto& v : ints) {
    auto* p = static_cast<int32_t*>(dlsym(lib, v.name));
    ASSERT_NE(p, nullptr) << v.name;
    EXPECT_EQ(*p, v.value) << v.name;
  }
  // Only the presence of these names is checked, not their contents.
  for (const char* name : {"gdblGrayZone", "gbyLUT4InvXf", "gpSinCos", "gvecFrameL", "gvecFrameB", "gnLayoutW",
                           "gnDupCrpGapSliceX", "gnShdwAGapX"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;

  // KeztCrp_GetPrfmData copies the exported record.
  auto* prfm = static_cast<_PRFMDATA*>(dlsym(lib, "gstPrfmData"));
  auto getPrfm = reinterpret_cast<void (*)(_PRFMDATA*)>(dlsym(lib, "KeztCrp_GetPrfmData"));
  ASSERT_NE(prfm, nullptr);
  ASSERT_NE(getPrfm, nullptr);
  // Written through the exported address and read back through the entry, which proves that both
  // use the same record. It is set back to 0 because the global lives as long as the library stays
  // loaded.
  prfm->dwCropImg = 7;
  _PRFMDATA copy{};
  getPrfm(&copy);
  EXPECT_EQ(copy.dwCropImg, 7u);
  prfm->dwCropImg = 0;

  // A 100 x 200 mm document at 1 px per mm, edge points on its border; then
  // a run 4 px inside over 19 rows of the left side (over 80 mm²).
  using Folded = bool (*)(const _STRTLINE*, const std::list<tagPOINT>*, int);
  auto folded = reinterpret_cast<Folded>(dlsym(lib, "IsFoldedDoc"));
  auto* gd1mm = static_cast<double*>(dlsym(lib, "gd1mm"));
  ASSERT_NE(folded, nullptr);
  ASSERT_NE(gd1mm, nullptr);
  *gd1mm = 1.0;
  // The four borders in the order left, bottom, right, top: x = 0, y = 200, x = 100 and y = 0. The
  // intercept of the bottom line is the negated row, -200, and the zeroed last entry is already
  // the top line.
  _STRTLINE lines[4] = {};
  lines[0].bVertical = 1;
  lines[1].dIntercept = -200;
  lines[2].bVertical = 1;
  lines[2].dX = 100;
  std::list<tagPOINT> points;
  // A point every 2 px on all four sides, without the corners. All lie on the lines, so the first
  // call must find no fold.
  for (int row = 2; row < 200; row += 2) points.push_back({0, row}), points.push_back({100, row});
  for (int x = 2; x < 100; x += 2) points.push_back({x, 0}), points.push_back({x, 200});
  EXPECT_FALSE(folded(lines, &points, 25));
  // Moves the ten left points at rows 50, 52 and so on to 68 inwards to x = 4, which is enough to
  // be reported as a fold.
  for (tagPOINT& p : points)
    if (p.x == 0 && p.y >= 50 && p.y <= 68) p.x = 4;
  EXPECT_TRUE(folded(lines, &points, 25));
  EXPECT_FALSE(folded(lines, nullptr, 25));
  *gd1mm = 0.0;
  dlclose(lib);
}

}  // namespace

namespace {

// A few of the exported punch-hole helpers on fixtures known by hand.
TEST(SharedLibrary, HoleHelpersAreExported) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using ToneH = uint8_t (*)(const uint8_t*, int, int);
  using ToneV = uint8_t (*)(const uint8_t*, int, int, int);
  auto maxH = reinterpret_cast<ToneH>(dlsym(lib, "GetMaxToneValueByteH"));
  auto minH = reinterpret_cast<ToneH>(dlsym(lib, "GetMinToneValueByteH"));
  auto maxV = reinterpret_cast<ToneV>(dlsym(lib, "GetMaxToneValueByteV"));
  ASSERT_TRUE(maxH && minH && maxV);
  // As colour these are the pixels {10, 90, 40} and {200, 120, 30}. Index 1 selects the second,
  // with maximum 200 and minimum 30, while the grey call reads the single byte at index 1, 90. The
  // vertical call finds the same pixel one row down, so rows of width 1 are 3 bytes apart without
  // padding.
  const uint8_t colour[6] = {10, 90, 40, 200, 120, 30};  // two pixels in a row, or one per row of width 1
  EXPECT_EQ(maxH(colour, 1, 1), 200);
  EXPECT_EQ(minH(colour, 1, 1), 30);
  EXPECT_EQ(maxH(colour, 1, 0), 90) << "grey: the byte itself";
  EXPECT_EQ(maxV(colour, 1, 1, 1), 200);

  auto phSize = reinterpret_cast<int (*)(const keztcrp::_PHLID&)>(dlsym(lib, "GetPHSize"));
  ASSERT_NE(phSize, nullptr);
  keztcrp::_PHLID lid{};
  // The expected 7 is the larger side, 6.5, taken up; the mean of the two, 5.95, would give 6 at
  // most.
  lid.dWidth = 5.4;
  lid.dHeight = 6.5;
  EXPECT_EQ(phSize(lid), 7);

  auto setZone = reinterpret_cast<void (*)(int, int, keztcrp::tagRECT*)>(dlsym(lib, "SetGrayZone"));
  auto inZone = reinterpret_cast<int (*)(tagPOINT, const keztcrp::tagRECT*)>(dlsym(lib, "IsPtInGrayZone"));
  auto* grayZone = static_cast<double*>(dlsym(lib, "gdblGrayZone"));
  ASSERT_TRUE(setZone && inZone && grayZone);
  *grayZone = 2.4;  // two pixels
  // SetGrayZone fills the four rectangles and IsPtInGrayZone reads them, with the zone width set
  // beforehand. For 100 x 50 and 2 px, x = 1 is inside and x = 3 outside, and the far strips
  // already include y = 50 - 2 = 48 and x = 100 - 2 = 98.
  keztcrp::tagRECT rc[4];
  setZone(100, 50, rc);
  EXPECT_EQ(inZone(tagPOINT{1, 25}, rc), 1) << "left strip";
  EXPECT_EQ(inZone(tagPOINT{3, 25}, rc), 0);
  EXPECT_EQ(inZone(tagPOINT{50, 48}, rc), 1) << "bottom strip";
  EXPECT_EQ(inZone(tagPOINT{98, 10}, rc), 1) << "right strip";
  *grayZone = 0.0;
  for (const char* name : {"IsStable", "IsStartPunchHoleCandidate", "IsEndPunchHoleCandidate", "IsPuchHoleCandidate",
                           "GetBGLevel", "IsShadowStartPointForCoverPHVert", "GetAveOnCrossingSL",
                           "CalcShadowRangeVertFromCenter", "CheckTheRange", "JudgeAspectRatioOfPH",
                           "Get4LinesAroundPH", "GetBestPHs"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
