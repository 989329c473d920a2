// The white-background crops: the per-model table, the detector input, the
// choice between the built-in cropper and the alternate library (scripted
// stand-ins for both), the limits, and test-kit sheets on a white backing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "Deskew/sincos_tables.h"
#include "KeztCrp/alt_cropper_binding.h"
#include "KeztCrp/dev_param_table.h"
#include "KeztCrp/keztcrp_exports.h"
#include "KeztCrp/white_background_crop.h"
#include "crop_test_support.h"
#include "testkit/white_backing.h"

namespace {

using namespace keztcrp;
using croptest::Image;
using croptest::Val;

// ---- Per-model table ----

TEST(DevParams, LookupTable) {
  struct Case {
    const char* name;
    int index, expected, rc;
  } cases[] = {
      {"", 1, 1600, 0},       {"", 6, 2, 0},          {"", 3, -850, 0},       {"Qx-6", 5, 9, 0},
      {"NV-7799", 1, 990, 0}, {"NV-7799", 6, 4, 0},   {"ZZ-100", 1, 1600, 0}, {"ZZ-100", 5, 3, 0},
      {"ZZ-100", 6, 2, 0},    {"ZZ-100", 0, 0, 35},   {"ZZ-100", 8, 0, 35},   {"Qx-2414", 6, 11, 0},
  };
  for (const Case& c : cases) {
    int value = -7;
    EXPECT_EQ(::I3ipCommonGetDevParam(c.name, c.index, &value), c.rc) << c.name << " " << c.index;
    EXPECT_EQ(value, c.expected) << c.name << " " << c.index;
  }
  EXPECT_EQ(::I3ipCommonGetDevParam("ZZ-100", 1, nullptr), 35);
  int value = -7;
  EXPECT_EQ(::I3ipCommonGetDevParam(nullptr, 1, &value), 35);
  EXPECT_EQ(value, 0);

  struct Series {
    const char* name;
    int series;
    bool alternate;
  } models[] = {{"NS344", 0, false}, {"N7744", 2, true}, {"N7944e", 1, true}, {"Qx-244L", 9, false}, {"ZZ-100", 2, false}};
  for (const Series& m : models) {
    int series = -1;
    bool alternate = !m.alternate;
    ::GetScannerSeries(m.name, &series, &alternate);  // the exported form
    EXPECT_EQ(series, m.series) << m.name;
    EXPECT_EQ(alternate, m.alternate) << m.name;
  }
}

TEST(DevParams, DetectorInputOfTheBackSide) {
  Image page(2480, 3508, 8, 300, 250);
  const KEZT_S_IMAGEINFO_EX in = page.Record();
  KEZT_CRPWB_S_CRPALL r = croptest::GoodCropWB();
  r.bySide = 2;
  r.dwFuncFlag = 3;
  r.byGdpOption = 5;
  StoreDeviceOffsets("Qx-6476", &r);
  EXPECT_EQ(Val(r.sOVS), 160);
  EXPECT_EQ(Val(r.sCenterOffset), 85);
  _HX5GDPINFO info{};
  info.reserved = 99;
  ::SetGDPInfo(&info, "Qx-6476", 2, 0x1FF, &in, &r);
  const double halfWidth = 2480 * 25.4 / 300 / 2;
  EXPECT_DOUBLE_EQ(info.dSensorPosY, 16.0);
  EXPECT_DOUBLE_EQ(info.dSensorPosX, halfWidth + 8.5);
  EXPECT_EQ(info.nScanSide, 1);
  EXPECT_EQ(info.nScannerModel, 2);
  EXPECT_EQ(info.byFuncFlag, 1);
  EXPECT_EQ(info.byAdjustMode, 0xFF);
  EXPECT_EQ(info.byCropFlag, 5);
  EXPECT_EQ(info.reserved, 99u) << "fields it does not name stay";

  r.bySide = 1;
  StoreDeviceOffsets("Qx-6476", &r);
  EXPECT_EQ(Val(r.sCenterOffset), -85);
  r.sOVS = -1;
  ::SetGDPInfo(&info, "Qx-6476", 2, 0, &in, &r);
  EXPECT_DOUBLE_EQ(info.dSensorPosY, 16.0);
  EXPECT_DOUBLE_EQ(info.dSensorPosX, halfWidth - 8.5);
  EXPECT_EQ(info.nScanSide, 0);
}

// ---- Scripted croppers ----

struct Script {
  // What the stand-ins answer.
  int docPosResult = 0;
  double skew = 1.0;
  int width = 1000, height = 1400;  // geometry of the measure
  bool thick = false;
  int thickResult = 0;
  // What they saw.
  std::vector<std::string> calls;
  double sensorX = 0, sensorY = 0;
  int thickness = -1;
  bool whiteBeforeCut = false;
  _HX5CRPINFO measured{};
};
Script* gScript = nullptr;

void Position(_HX5GDPINFO* info, _HX5DOCPOS* pos) {
  gScript->sensorX = info->dSensorPosX;
  gScript->sensorY = info->dSensorPosY;
  gScript->thickness = info->byThickness;
  pos->dSkew = gScript->skew;
  pos->pt[0] = {100, -100};
  pos->pt[1] = {100, -1500};
  pos->pt[2] = {1100, -1500};
  pos->pt[3] = {1100, -100};
}

int Geometry(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* out) {
  gScript->measured = *request;
  out->nBitsPerPixel = image->nBitsPerPixel;
  out->nWidth = gScript->width;
  out->nHeight = gScript->height;
  out->nBytesPerLine = gScript->width * static_cast<int>(image->nBitsPerPixel / 8);
  out->nImageSize = out->nBytesPerLine * out->nHeight;
  out->nXResolution = image->nXResolution;
  out->nYResolution = image->nYResolution;
  return 0;
}

bool AllWhite(const _HX5IMG* out) {
  for (int i = 0; i < out->nImageSize; ++i)
    if (out->pData[i] != 0xFF) return false;
  return true;
}

int BuiltInDocPos(_HX5IMG*, const _HX5GDPINFO* info, const void*, _HX5DOCPOS* pos) {
  gScript->calls.push_back("builtin position");
  Position(const_cast<_HX5GDPINFO*>(info), pos);
  return gScript->docPosResult;
}
int BuiltInCropping(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* out) {
  if (request->dwMode & HX5_CROP_SIZE_ONLY) return Geometry(image, request, out);
  gScript->calls.push_back("builtin cut");
  gScript->whiteBeforeCut = AllWhite(out);
  return 0;
}
int CheckArgs(const void*, const void*, const void*) { return 0; }

int AltThick(_HX5IMG*, _HX5GDPINFO*, bool* thick) {
  gScript->calls.push_back("alt thick");
  *thick = gScript->thick;
  return gScript->thickResult;
}
int AltDocPos(_HX5IMG*, _HX5GDPINFO* info, int, void*, _HX5DOCPOS* pos) {
  gScript->calls.push_back("alt position");
  Position(info, pos);
  return gScript->docPosResult;
}
int AltGeometry(_HX5IMG* image, _HX5CRPINFO* request, _HX5IMG* out) { return Geometry(image, request, out); }
int AltCut(_HX5IMG*, _HX5CRPINFO*, _HX5IMG* out) {
  gScript->calls.push_back("alt cut");
  gScript->whiteBeforeCut = AllWhite(out);
  return 0;
}

int gCallbacks = 0;
int CountingAllocate(KEZT_S_IMAGEINFO_EX* out, void* user) {
  ++gCallbacks;
  return croptest::AllocateOutput(out, user);
}
int Refuse7(KEZT_S_IMAGEINFO_EX*, void*) {
  ++gCallbacks;
  return 7;
}

struct WBOutput {
  KEZT_S_IMAGEINFO_EX out{};
  ~WBOutput() { free(Val(out.pImageData)); }
};

class WBCrop : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = &script;
    gCallbacks = 0;
    BuiltInHx5() = BuiltInCropper{BuiltInDocPos, BuiltInCropping, CheckArgs};
    g_fCrpWBHx5IsThickPaper = AltThick;
    g_fCrpWBHx5GetDocPos2 = AltDocPos;
    g_fCrpWBHx5GetCropPrm2 = AltGeometry;
    g_fCrpWBHx5Cropping2 = AltCut;
    gdblMinCrpSizeWidth = 47.0;
  }
  void TearDown() override {
    BuiltInHx5() = DefaultBuiltInHx5();
    g_fCrpWBHx5IsThickPaper = nullptr;
    g_fCrpWBHx5GetDocPos2 = nullptr;
    g_fCrpWBHx5GetCropPrm2 = nullptr;
    g_fCrpWBHx5Cropping2 = nullptr;
    gdblWBCropAngleCheck = 0.0;
    gdblMinCrpSizeWidth = 47.0;
    gScript = nullptr;
  }
  KEZT_CRPWB_S_CRPALL Record(const char* model) {
    KEZT_CRPWB_S_CRPALL r = croptest::GoodCropWB();
    strncpy(r.szScanner, model, sizeof r.szScanner - 1);
    return r;
  }
  int CropAll(const char* model, WBOutput* o, KEZT_CRP_S_DUAL_LAYOUT* layout = nullptr) {
    KEZT_CRPWB_S_CRPALL r = Record(model);
    const KEZT_S_IMAGEINFO_EX in = page.Record();
    return KeztCrpWB_CropAll(&in, &r, &o->out, layout, nullptr, nullptr, 0);
  }
  int CropAll2(const char* model, WBOutput* o) {
    const KEZT_CRPWB_S_CRPALL r = Record(model);
    const KEZT_S_IMAGEINFO_EX in = page.Record();
    return KeztCrpWB_CropAll2(&in, &r, &o->out, nullptr, nullptr, 0, 0);
  }
  Script script;
  Image page = SheetWhereTheStandInsFindIt(1240, 1754, 150);

  // The backing (250) with a sheet of paper (225) where the scripted
  // position puts it (columns 100 to 1099, rows 100 to 1499).
  static Image SheetWhereTheStandInsFindIt(int width, int height, int dpi) {
    Image image{width, height, 8, dpi, 250};
    for (int y = 100; y < 1500; ++y)
      for (int x = 100; x < 1100; ++x) image.At(x, y) = 225;
    return image;
  }
};

TEST_F(WBCrop, RoutingBetweenTheCroppers) {
  struct Case {
    const char* model;
    int subMode;
    bool thick;
    std::vector<std::string> calls;
    bool forcedSensor;
  } cases[] = {
      {"N7744", 9, false, {"alt position", "alt cut"}, true},
      {"N7744", 11, false, {"alt thick", "alt position", "alt cut"}, true},
      {"Qx-244L", 9, false, {"alt position", "alt cut"}, false},
      {"Qx-244L", 11, true, {"alt thick", "alt position", "alt cut"}, false},
      {"Qx-244L", 11, false, {"alt thick", "builtin position", "builtin cut"}, false},
      {"ZZ-100", 9, false, {"builtin position", "builtin cut"}, false},
      {"ZZ-100", 11, true, {"alt thick", "builtin position", "builtin cut"}, false},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.model) + " sub-mode " + std::to_string(c.subMode) + (c.thick ? " thick" : "");
    script = Script();
    script.thick = c.thick;
    WBOutput o;
    ASSERT_EQ(c.subMode == 9 ? CropAll(c.model, &o) : CropAll2(c.model, &o), 0) << name;
    EXPECT_EQ(script.calls, c.calls) << name;
    if (c.forcedSensor) {
      EXPECT_DOUBLE_EQ(script.sensorX, 118.4) << name;
      EXPECT_DOUBLE_EQ(script.sensorY, 6.3) << name;
    } else {
      // Sub-mode 9 takes the model's sensor offset into the record; sub-mode
      // 11 the record's own (0 here).
      int centre = 0;
      if (c.subMode == 9) ::I3ipCommonGetDevParam(c.model, 3, &centre);
      EXPECT_NEAR(script.sensorX, 1240 * 25.4 / 150 / 2 + centre / 100.0, 1e-9) << name;
    }
    if (c.subMode == 11) {
      EXPECT_EQ(script.thickness, c.thick ? 1 : 2) << name;
    }
    EXPECT_TRUE(script.whiteBeforeCut) << name;
    EXPECT_EQ(Val(o.out.nWidth), 1000) << name;
  }
}

TEST_F(WBCrop, WithoutTheAlternateLibrary) {
  g_fCrpWBHx5IsThickPaper = nullptr;
  g_fCrpWBHx5GetDocPos2 = nullptr;
  g_fCrpWBHx5GetCropPrm2 = nullptr;
  g_fCrpWBHx5Cropping2 = nullptr;
  for (const char* model : {"N7744", "Qx-244L", "Qx-27"}) {
    WBOutput a, b;
    EXPECT_EQ(CropAll(model, &a), -5) << model;
    EXPECT_EQ(CropAll2(model, &b), -5) << model;
  }
  WBOutput c, d;
  EXPECT_EQ(CropAll("ZZ-100", &c), 0);
  EXPECT_EQ(CropAll2("ZZ-100", &d), -5);
}

TEST_F(WBCrop, SkewAndWidthLimits) {
  struct Case {
    double skew;
    int width;
    int rc;
  } cases[] = {{45.0, 1000, 0}, {-45.0, 1000, 0}, {45.01, 1000, -5}, {1.0, 284, -5}, {1.0, 285, 0}};
  page = SheetWhereTheStandInsFindIt(2480, 3508, 300);
  for (const Case& c : cases) {
    script = Script();
    script.skew = c.skew;
    script.width = c.width;
    gdblMinCrpSizeWidth = 47.0;
    WBOutput o;
    EXPECT_EQ(CropAll("ZZ-100", &o), c.rc) << c.skew << " " << c.width;
    EXPECT_DOUBLE_EQ(gdblMinCrpSizeWidth, 24.1);
  }
  gdblMinCrpSizeWidth = 30.0;  // a host's own value stays
  WBOutput o;
  script.width = 285;
  EXPECT_EQ(CropAll("ZZ-100", &o), -5);
  EXPECT_DOUBLE_EQ(gdblMinCrpSizeWidth, 30.0);
  script = Script();
  script.docPosResult = -3;
  WBOutput failed;
  EXPECT_EQ(CropAll("ZZ-100", &failed), -5);
}

TEST_F(WBCrop, CallbackAndOversizedOutput) {
  // Twice the input and more: refused before the callback.
  script.width = 2 * 1240 + 1;
  KEZT_CRPWB_S_CRPALL r = Record("ZZ-100");
  r.NotifyOutImgInfo = CountingAllocate;
  const KEZT_S_IMAGEINFO_EX in = page.Record();
  WBOutput big;
  EXPECT_EQ(KeztCrpWB_CropAll2(&in, &r, &big.out, nullptr, nullptr, 0, 0), -5);
  EXPECT_EQ(gCallbacks, 0);

  script = Script();
  r.NotifyOutImgInfo = Refuse7;
  WBOutput refused;
  EXPECT_EQ(KeztCrpWB_CropAll(&in, &r, &refused.out, nullptr, nullptr, nullptr, 0), 7);
  EXPECT_EQ(gCallbacks, 1);
  EXPECT_EQ(Val(refused.out.pImageData), nullptr);
  EXPECT_EQ(Val(refused.out.nWidth), 1000) << "the record holds the geometry";
  EXPECT_TRUE(script.calls == std::vector<std::string>{"builtin position"}) << "no cut";
}

TEST_F(WBCrop, OffsetCropCornersLieInsideBy) {
  page = Image(800, 600, 8, 254, 250);
  const KEZT_S_IMAGEINFO_EX in = page.Record();
  const KEZT_CRPWB_S_CRPALL r = Record("ZZ-100");
  for (int offset : {0, 10}) {
    WBOutput o;
    ASSERT_EQ(KeztCrpWB_OffsetCrop(&in, &r, &o.out, nullptr, nullptr, offset), 0);
    const int m = offset;  // 254 dpi: one pixel per 0.1 mm
    const tagPOINT* p = script.measured.pt;
    EXPECT_EQ(p[0].x, m);
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[1].x, m);
    EXPECT_EQ(p[1].y, -600);
    EXPECT_EQ(p[2].x, 800 - m);
    EXPECT_EQ(p[3].x, 800 - m);
    EXPECT_EQ(script.measured.dSkew, 0.0);
  }
}

TEST_F(WBCrop, TheDetectedLayoutIsTakenBackByTheAreaCrop) {
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  WBOutput o;
  ASSERT_EQ(CropAll("ZZ-100", &o, &layout), 0);
  const KEZT_CRP_S_PAPER_LAYOUT l = layout.layoutCrop;
  EXPECT_EQ(Val(l.cornerPts.ptLT.x), 100);
  EXPECT_EQ(Val(l.cornerPts.ptLT.y), -1500);
  EXPECT_EQ(Val(l.cornerPts.ptLB.y), -100);
  EXPECT_EQ(Val(l.sizeRectangle.x), 1000) << "the output size";

  KEZT_CRPWB_S_SPECIFIEDAREA_CRP area{};
  area.cbSize = sizeof area;
  area.NotifyOutImgInfo = croptest::AllocateOutput;
  area.layout = layout;
  const KEZT_S_IMAGEINFO_EX in = page.Record();
  script = Script();
  WBOutput cut;
  EXPECT_EQ(KeztCrpWB_SpecifiedAreaCrop(&in, &area, &cut.out, nullptr, nullptr), 0);
  EXPECT_EQ(script.calls, std::vector<std::string>{"builtin cut"});
  EXPECT_EQ(script.measured.pt[0].x, 100);
  EXPECT_EQ(script.measured.pt[1].x, 1100) << "corners in the order LT, RT, LB, RB";

  // The converting mode crops as detected.
  gbWBSpecifiedAreaCropMode = 0;
  script = Script();
  WBOutput converted;
  EXPECT_EQ(KeztCrpWB_SpecifiedAreaCrop(&in, &area, &converted.out, nullptr, nullptr), 0);
  gbWBSpecifiedAreaCropMode = 1;
  EXPECT_EQ(script.calls, (std::vector<std::string>{"builtin position", "builtin cut"}));
}

// ---- Test-kit sheets through the built-in cropper ----

// Where a model's detector looks for the sheet: its leading edge at the
// model's sensor row, and the lamp's shadow where the detector reads it.
struct WBModelPage {
  const char* model;
  double leadingEdgeMm;
  testkit::OutlineShadow shadow;
};

// The default row (series 2) turns the page over: its shadow lies along
// the sheet's leading edge. NS344 (series 0) does not: it reads a shadow
// below the lower edge, whose outer step must be deeper than 32 levels.
// Measured at 300 dpi: default -4..0 px wide and -6..-3 px high; NS344
// -4..-1 px wide and -3..0 px high.
const WBModelPage kWBModelPages[] = {
    {"", 16.0, {0.3, 220, testkit::ShadowSide::Leading}},
    {"NS344", 6.5, {0.5, 180, testkit::ShadowSide::Trailing}},
};

TEST(WBCropPages, SheetsOnAWhiteBackingComeOutAtTheirSize) {
  if (deskew::gpSinCos_1 == nullptr) {
    ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
  }
  for (const WBModelPage& m : kWBModelPages)
    for (double skew : {-5.0, -2.0, 0.0, 3.0, 5.0}) {
      SCOPED_TRACE(std::string("model '") + m.model + "' skew " + std::to_string(skew));
      testkit::PageSpec spec = testkit::SheetOnWhiteBacking(300, skew, skew == 3.0 ? 24 : 8, m.leadingEdgeMm);
      spec.shadow = m.shadow;
      const testkit::Page sheet = testkit::GeneratePage(spec);
      const Image image = croptest::FromPage(sheet);
      const KEZT_S_IMAGEINFO_EX in = image.Record();
      KEZT_CRPWB_S_CRPALL r = croptest::GoodCropWB();
      strncpy(r.szScanner, m.model, sizeof r.szScanner - 1);
      WBOutput o;
      ASSERT_EQ(KeztCrpWB_CropAll(&in, &r, &o.out, nullptr, nullptr, nullptr, 0), 0);
      const double mm = 300 / 25.4;
      EXPECT_NEAR(Val(o.out.nWidth), sheet.truth.document_size.width, mm);
      EXPECT_NEAR(Val(o.out.nHeight), sheet.truth.document_size.height, mm);
    }
}

// ---- An output buffer of another depth than the page's ----

// The real alternate cropper, bound the way the image library binds it.
class AlternateCropper {
 public:
  AlternateCropper() : handle_(dlopen(HX5CRPPRVDL_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) return;
    g_fCrpWBHx5IsThickPaper = reinterpret_cast<Hx5IsThickPaperFn>(dlsym(handle_, "Hx5IsThickPaper"));
    g_fCrpWBHx5GetDocPos2 = reinterpret_cast<Hx5GetDocPos2Fn>(dlsym(handle_, "Hx5GetDocPos2"));
    g_fCrpWBHx5GetCropPrm2 = reinterpret_cast<Hx5CropFn>(dlsym(handle_, "Hx5GetCropPrm2"));
    g_fCrpWBHx5Cropping2 = reinterpret_cast<Hx5CropFn>(dlsym(handle_, "Hx5Cropping2"));
  }
  ~AlternateCropper() {
    g_fCrpWBHx5IsThickPaper = nullptr;
    g_fCrpWBHx5GetDocPos2 = nullptr;
    g_fCrpWBHx5GetCropPrm2 = nullptr;
    g_fCrpWBHx5Cropping2 = nullptr;
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool Bound() const {
    return g_fCrpWBHx5IsThickPaper && g_fCrpWBHx5GetDocPos2 && g_fCrpWBHx5GetCropPrm2 && g_fCrpWBHx5Cropping2;
  }

 private:
  void* handle_;
};

// The caller's answer: a buffer of exactly the asked geometry in `depth`.
struct DepthAnswer {
  int depth;
  int calls = 0;
};
int AnswerInDepth(KEZT_S_IMAGEINFO_EX* out, void* user) {
  DepthAnswer* answer = static_cast<DepthAnswer*>(user);
  ++answer->calls;
  const int depth = answer->depth;
  out->nDepth = static_cast<uint32_t>(depth);
  out->nPixelType = depth == 24 ? 2 : depth == 8 ? 1 : 0;
  out->nColorSeq = depth == 24 ? 1 : 0;
  out->nBytesPerLine = (Val(out->nWidth) * depth + 7) / 8;
  out->nImageSize = Val(out->nBytesPerLine) * Val(out->nHeight);
  out->pImageData = static_cast<uint8_t*>(malloc(static_cast<size_t>(Val(out->nImageSize))));
  return out->pImageData == nullptr ? -1 : 0;
}

enum class WBEntry { CropAll, CropAll2, SpecifiedArea, Offset };

struct DepthCase {
  const char* name;
  WBEntry entry;
  const char* model;  // "N7744" goes through the alternate cropper
  int pageDepth, bufferDepth;
};

// Every entry writes the page's depth: a buffer of another depth is refused
// after the caller was asked for it (a colour page into an 8-bit buffer
// overflowed it before), a buffer of the page's depth is filled.
TEST(WBCropOutputDepth, ABufferOfAnotherDepthIsRefused) {
  if (deskew::gpSinCos_1 == nullptr) {
    ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
  }
  AlternateCropper alternate;
  ASSERT_TRUE(alternate.Bound()) << HX5CRPPRVDL_PATH;
  const DepthCase cases[] = {
      {"all default row", WBEntry::CropAll, "", 24, 24},
      {"all default row", WBEntry::CropAll, "", 24, 8},
      {"all default row", WBEntry::CropAll, "", 24, 1},
      {"all default row", WBEntry::CropAll, "", 8, 8},
      {"all default row", WBEntry::CropAll, "", 8, 24},
      {"all qx-3774", WBEntry::CropAll, "Qx-3774", 24, 24},
      {"all qx-3774", WBEntry::CropAll, "Qx-3774", 24, 8},
      {"all alternate", WBEntry::CropAll, "N7744", 24, 24},
      {"all alternate", WBEntry::CropAll, "N7744", 24, 8},
      {"all alternate", WBEntry::CropAll, "N7744", 8, 24},
      {"all2", WBEntry::CropAll2, "", 24, 24},
      {"all2", WBEntry::CropAll2, "", 24, 8},
      {"all2 alternate", WBEntry::CropAll2, "N7744", 24, 8},
      {"area default mode", WBEntry::SpecifiedArea, "", 24, 24},
      {"area default mode", WBEntry::SpecifiedArea, "", 24, 8},
      {"area default mode", WBEntry::SpecifiedArea, "", 8, 24},
      {"area qx-3774", WBEntry::SpecifiedArea, "Qx-3774", 24, 8},
      {"offset", WBEntry::Offset, "", 24, 24},
      {"offset", WBEntry::Offset, "", 24, 8},
  };
  std::map<int, testkit::Page> sheets;
  for (int depth : {8, 24}) sheets[depth] = testkit::GeneratePage(testkit::SheetOnWhiteBacking(200, 3.0, depth));
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(c.pageDepth) + "-bit page, " +
                 std::to_string(c.bufferDepth) + "-bit buffer");
    const Image image = croptest::FromPage(sheets[c.pageDepth]);
    const KEZT_S_IMAGEINFO_EX in = image.Record();
    KEZT_CRPWB_S_CRPALL r = croptest::GoodCropWB();
    strncpy(r.szScanner, c.model, sizeof r.szScanner - 1);
    r.NotifyOutImgInfo = AnswerInDepth;
    DepthAnswer answer{c.bufferDepth};
    WBOutput o;
    int rc = 0;
    switch (c.entry) {
      case WBEntry::CropAll:
        rc = KeztCrpWB_CropAll(&in, &r, &o.out, nullptr, &answer, nullptr, 0);
        break;
      case WBEntry::CropAll2:
        rc = KeztCrpWB_CropAll2(&in, &r, &o.out, nullptr, &answer, 0, 0);
        break;
      case WBEntry::SpecifiedArea: {
        // The area as the detecting crop reports it, turned with the sheet.
        KEZT_CRP_S_DUAL_LAYOUT layout{};
        WBOutput detected;
        r.NotifyOutImgInfo = croptest::AllocateOutput;
        ASSERT_EQ(KeztCrpWB_CropAll(&in, &r, &detected.out, &layout, nullptr, nullptr, 0), 0);
        ASSERT_NE(Val(layout.layoutCrop.dSkew), 0.0);
        KEZT_CRPWB_S_SPECIFIEDAREA_CRP area{};
        area.cbSize = sizeof area;
        area.NotifyOutImgInfo = AnswerInDepth;
        area.layout = layout;
        memcpy(area.szScanner, r.szScanner, sizeof area.szScanner);
        rc = KeztCrpWB_SpecifiedAreaCrop(&in, &area, &o.out, nullptr, &answer);
        break;
      }
      case WBEntry::Offset:
        rc = KeztCrpWB_OffsetCrop(&in, &r, &o.out, nullptr, &answer, 10);
        break;
    }
    EXPECT_EQ(answer.calls, 1) << "the crop reached its output";
    EXPECT_EQ(rc, c.pageDepth == c.bufferDepth ? 0 : -5);
  }
}

// ---- Punch holes on a white backing ----

struct WBHoleCase {
  const char* name;
  int tone;    // what the holes read: -1 = the backing and the sheet's shadow
  int status;  // 1 filled, 2 none found
};

// The white-background search opens a hole on a steep fall from the paper
// and closes it on the first steep rise back: it finds holes that read
// darker than the paper. A hole that shows the brighter backing closes on
// its own rim and is dropped as too short; the page is then left as it was.
// Measured: holes 25 levels under the paper (200 on 225) are found on a
// straight sheet but missed at 300 dpi with skew -2 or +3; 30 levels and
// more were found at 200, 300 and 400 dpi, gray and colour, skew -2..+3.
const WBHoleCase kWBHoles[] = {
    {"backing_shows", -1, 2},
    {"too_faint", 215, 2},  // the opening fall must be steeper than 16 levels
    {"tone_195", 195, 1},
    {"tone_100", 100, 1},
};

struct WBHoleVariant {
  int dpi, depth;
  double skew;
};

// Pixels of the page after the removal, against the truth's holes.
struct WBHoleOutcome {
  int unfilledCores = 0;  // within r - 2 px of a hole centre, not 255
  int changedFar = 0;     // beyond 3 mm of every hole, changed
};

WBHoleOutcome CompareHoles(const testkit::Page& sheet, const Image& after, const Image& before) {
  const double mm = sheet.dpi / 25.4;
  const int bytesPerPixel = after.hx5.nBitsPerPixel == 24 ? 3 : 1;
  const auto nearest = [&](int x, int y, double* radius) {
    double best = 1e9;
    for (size_t h = 0; h < sheet.truth.hole_centers.size(); ++h) {
      const double d = hypot(x - sheet.truth.hole_centers[h].x, y - sheet.truth.hole_centers[h].y);
      if (d < best) best = d, *radius = sheet.truth.hole_diameters_px[h] / 2;
    }
    return best;
  };
  WBHoleOutcome o;
  // Only changed bytes can lie too far out; only hole boxes hold cores.
  for (size_t i = 0; i < after.pixels.size(); ++i) {
    if (after.pixels[i] == before.pixels[i]) continue;
    const int row = static_cast<int>(i / after.hx5.nBytesPerLine);
    const int x = static_cast<int>(i % after.hx5.nBytesPerLine) / bytesPerPixel;
    double radius = 0;
    if (x < after.hx5.nWidth && nearest(x, row, &radius) > radius + 3 * mm) ++o.changedFar;
  }
  for (size_t h = 0; h < sheet.truth.hole_centers.size(); ++h) {
    const cv::Point2d c = sheet.truth.hole_centers[h];
    const int r = static_cast<int>(sheet.truth.hole_diameters_px[h] / 2) + 1;
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y)
      for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
        double radius = 0;
        if (nearest(x, y, &radius) > radius - 2) continue;
        const uint8_t* px = after.pixels.data() + static_cast<size_t>(y) * after.hx5.nBytesPerLine + x * bytesPerPixel;
        for (int ch = 0; ch < bytesPerPixel; ++ch) o.unfilledCores += px[ch] != 255;
      }
  }
  return o;
}

// Two 6-mm holes 80 mm apart, 12 mm inside the left side of an A4 sheet on
// the white backing, through the hole removal's white-background road.
TEST(WBHoleRemoval, HolesDarkerThanThePaperAreFilled) {
  if (deskew::gpSinCos_1 == nullptr) {
    ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
  }
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  for (const WBHoleVariant v : {WBHoleVariant{200, 8, -2}, WBHoleVariant{200, 24, 3}})
    for (const WBHoleCase& c : kWBHoles) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(v.dpi) + " dpi " + std::to_string(v.depth) +
                   " bit skew " + std::to_string(v.skew));
      testkit::PageSpec spec = testkit::SheetOnWhiteBacking(v.dpi, v.skew, v.depth);
      spec.holes = {{{12, 108.5}, 6, c.tone}, {{12, 188.5}, 6, c.tone}};
      const testkit::Page sheet = testkit::GeneratePage(spec);
      Image image = croptest::FromPage(sheet);
      const Image before = image;
      KEZT_CRP_S_PHRMV req = croptest::GoodPunchHole(lut.data());
      req.byDetectMode = 1;
      req.crpWB = croptest::GoodCropWB();
      const KEZT_S_IMAGEINFO_EX in = image.Record();
      int status = -1;
      ASSERT_EQ(KeztCrp_PunchHoleRemove(&in, &req, nullptr, nullptr, nullptr, &status), 0);
      EXPECT_EQ(status, c.status);
      if (c.status == 2) {
        EXPECT_EQ(image.pixels, before.pixels);
        continue;
      }
      const WBHoleOutcome o = CompareHoles(sheet, image, before);
      EXPECT_EQ(o.unfilledCores, 0);
      EXPECT_EQ(o.changedFar, 0);
    }
}

// A page with no sheet on it: the detector's failure gives -5.
TEST(WBHoleRemoval, NoSheetOnTheBackingGivesUnexpectedError) {
  if (deskew::gpSinCos_1 == nullptr) {
    ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
  }
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_PHRMV req = croptest::GoodPunchHole(lut.data());
  req.byDetectMode = 1;
  req.crpWB = croptest::GoodCropWB();
  Image blank(1600, 2400, 8, 200, 250);
  const KEZT_S_IMAGEINFO_EX none = blank.Record();
  int status = -1;
  EXPECT_EQ(KeztCrp_PunchHoleRemove(&none, &req, nullptr, nullptr, nullptr, &status), -5);
}

}  // namespace

