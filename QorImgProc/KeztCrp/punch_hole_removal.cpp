/*
 * Finds punch holes in a scanned page and covers them in the image. Both entries check the
 * arguments, build a working and an analysis image per page, settle the document's four side
 * lines, search for holes in the analysis image and cover them in the working image through Fill.
 * The single-page entry takes its lines from the image frame, the white-background detector or the
 * edge search; the duplex entry weighs both sides of the sheet against each other first. Settings
 * travel in globals such as gd1mm, gdblGrayZone and gbLowReso, so the order in which they are set
 * matters.
 */
#include "punch_hole_removal.h"

#include <string.h>

#include <algorithm>
#include <optional>

#include "alt_cropper_binding.h"
#include "page_scratch.h"
#include "crop_state.h"
#include "dev_param_table.h"
#include "doc_pos.h"
#include "duplex_sides.h"
#include "entry_support.h"
#include "geometry.h"
#include "hole_detection.h"
#include "hole_patterns.h"
#include "input_checks.h"
#include "side_fitting.h"
#include "tabs_offsets.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {
namespace {

constexpr int kHoleKindMask = 0xF;
constexpr int kSimpleHoleKind = 1;
// Lies above the kind bits, so adding it leaves the kind alone: (0x100 | 1) & 0xF is still 1.
constexpr int kRemovalMode = 0x100;

// The whole analysis image as the document: its frame in the line frame.
void FrameLines(const _HX5IMG& a, _STRTLINE sl[4]) {
  sl[0] = VerticalLine(0);
  // Lines are ordered left, bottom, right, top, with y = -row: in a 100-row image the last row,
  // 99, lies at y = -99.
  sl[1] = SlopedLine(0, 1 - a.nHeight);
  sl[2] = VerticalLine(a.nWidth - 1);
  sl[3] = SlopedLine(0, 0);
}

// Takes over an analysis image that ApplyDefaultLUT may have replaced.
int ApplyAnalysisContrast(OwnedImage* analysis) {
  int allocated = analysis->owned ? 1 : 0;
  // Ownership moves into the flag before the call. Were it kept here, resetting to an unchanged
  // pData would free the buffer still in use.
  analysis->owned.release();
  const int rc = ApplyDefaultLUT(&analysis->img, &allocated);
  if (allocated) analysis->owned.reset(analysis->img.pData);
  return rc;
}

// The contrast curve folded into the table through which the edge and hole
// searches read every pixel of the analysis image (BoxAverage and the line
// boxes; nothing on this road reads one otherwise): table[curve[v]] is what
// they read from a byte v of the mapped copy, so no copy of the page is made.
// The caller's table comes back when the searches are done.
class ContrastInReadTable {
 public:
  ContrastInReadTable() {
    memcpy(saved_, gbyLUT4InvXf, sizeof saved_);
    uint8_t curve[256];
    DefaultContrastTable(curve);
    // Built from the saved copy because the live table is being overwritten: if the curve maps 200
    // to 230, entry 200 becomes saved_[230].
    for (int v = 0; v < 256; ++v) gbyLUT4InvXf[v] = saved_[curve[v]];
  }
  ~ContrastInReadTable() { memcpy(gbyLUT4InvXf, saved_, sizeof saved_); }
  ContrastInReadTable(const ContrastInReadTable&) = delete;
  ContrastInReadTable& operator=(const ContrastInReadTable&) = delete;

 private:
  uint8_t saved_[256];
};

// The document on a white background, found by the built-in Hx5 detector:
// its corners (upper-left, lower-left, lower-right, upper-right, y = -row)
// give the four sides.
int WhiteBackgroundSides(_HX5IMG* analysis, const KEZT_S_IMAGEINFO_EX* in, const KEZT_CRP_S_PHRMV& param,
                         _STRTLINE sides[4]) {
  char key[32];
  CopyModelKey(param.szScanner, key);
  int series = 0;
  bool alternate = false;
  GetScannerSeries(key, &series, &alternate);
  _HX5GDPINFO info{};
  SetGDPInfo(&info, key, series, 0, in, &param.crpWB);
  _HX5DOCPOS pos{};
  if (g_fCrpWBHx5GetDocPos(analysis, &info, nullptr, &pos) != 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
  // Each side joins a corner to the next, and the modulo closes the ring: side 3, the top, runs
  // from upper-right to upper-left.
  for (int i = 0; i < 4; ++i) GetSLfm2Pts(pos.pt[i], pos.pt[(i + 1) % 4], &sides[i]);
  return KEZT_C_ERR_NOERROR;
}

// The holes were found in the analysis image, so the list is adjusted by dScale before anything is
// covered in the working image. The list itself is changed, so it must pass through here only
// once.
void Fill(WorkingImage* w, HoleList* holes, double dScale, uint32_t type, int mode, int* status, uint8_t whiteBG,
          uint8_t option) {
  AdjustPHLid(holes, dScale, 0, 0);
  CoverPHs(&w->img(), holes, type, mode, status, whiteBG, option);
  w->WriteBack();
}

}  // namespace

void LimitPHs(const _HX5IMG* img, HoleList* holes, bool keepAll) {
  const double longer = std::max(img->nWidth, img->nHeight);
  // One hole per 6 mm of the longer side, plus three: 3300 pixels at 300 dpi are 279.4 mm, which
  // gives 49. A list above the limit is dropped whole, not trimmed.
  const auto limit = static_cast<unsigned>(longer / img->nXResolution * 25.4 / 6.0 + 3.0);
  if (!keepAll && holes->size() > limit) holes->clear();
}

int PunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, KEZT_CRP_S_PHRMV* param, int* status,
                    AnalysisContrast contrast) {
  gnLayoutW = gnLayoutH = -1;
  _STRTLINE primary[4] = {}, auxiliary[4] = {};
  HoleList holes;
  int rc = checkParamHoleRemove(in, param, nullptr, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;

  const bool flatbed = param->bADF == 0;
  const bool whiteBG = param->byDetectMode == 1;
  const int mode = param->nDetectOption;
  const int kind = mode & kHoleKindMask;
  if (flatbed) {
    uint16_t width = param->wFBCropSearchWidth, ignore = param->wFBCropIgnoreLength;
    LoadFbParam(nullptr, &width, &ignore);
    // Written back to the caller's record because the gray zone and the ignored length below are
    // computed from it.
    param->wFBCropSearchWidth = width;
    param->wFBCropIgnoreLength = ignore;
  } else {
    gdblGrayZone = 1.0;
  }
  SetEdgeDefaults();
  gbLowReso = in->nXResolution < 100;
  PageImages page;
  ProfileBuffers buffers;
  AnalysisSteps steps;
  const bool contrasted = !flatbed && !whiteBG;
  // The contrast is applied in one of two ways, as a preparation step on the analysis image here
  // or through the read table below, never both.
  if (contrasted && contrast == AnalysisContrast::kMappedCopy) steps.prepare = ApplyAnalysisContrast;
  rc = StartEntry(in, param->byTransferDataType, param->pbySendData, steps, &page, &buffers);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  std::optional<ContrastInReadTable> readTable;
  // Installed only once StartEntry has succeeded. The optional's destructor puts the old table
  // back on every early return from here on.
  if (contrasted && contrast == AnalysisContrast::kThroughReadTable) readTable.emplace();
  WorkingImage& work = page.work;
  OwnedImage& analysis = page.analysis;
  const double dScale = page.dScale;
  _HX5IMG& a = analysis.img;
  const int nDiag = buffers.len();

  // Flatbed gray-zone width, in analysis pixels.
  const double flatbedGrayZone = param->wFBCropSearchWidth * a.nXResolution / 254.0;
  int nSL = 4;
  if (param->bOVS == 0) {
    FrameLines(a, primary);
  } else if (whiteBG) {
    if (WhiteBackgroundSides(&a, in, *param, primary) != KEZT_C_ERR_NOERROR) return KEZT_C_ERR_UNEXPECTED_ERROR;
    MakeRect(primary);
    if (flatbed) gdblGrayZone = flatbedGrayZone;
  } else {
    int ignored = 0;
    if (flatbed) {
      // Tenths of a millimetre to pixels: 50 at 200 dpi is 39.37, cut to 39. The cap leaves at
      // least one row, and lowering nHeight hides the bottom rows from the edge search.
      ignored = static_cast<int>(static_cast<int32_t>(param->wFBCropIgnoreLength * a.nXResolution) / 254.0);
      ignored = std::min(ignored, a.nHeight - 1);
      a.nHeight -= ignored;
      gdblGrayZone = flatbedGrayZone;
    }
    nSL = 0;
    double dSkew = 0;
    rc = GetDocPos(&a, static_cast<int>(param->bADF), buffers.ave(), buffers.grad(), nDiag, primary, &dSkew, &nSL,
                   nullptr, nullptr);
    // Restored before rc is looked at, so the tab check and hole search see the full height again.
    a.nHeight += ignored;
    if (rc != 0) return rc;
  }
  if (nSL < 4) {
    BeginStep(&gstPrfmData.dwCheckTabs);
    _CHKTABPRM prm;
    SetChkTabPrm(buffers.ave(), buffers.grad(), nDiag, primary, auxiliary, &prm);
    CheckTabs(&a, &prm);
    // Only the sides the search did not settle are taken from the tab check: with nSL 2, sides 2
    // and 3. The frame and white-background roads keep nSL at 4 and skip this.
    for (int i = nSL; i < 4; ++i) primary[i] = auxiliary[i];
    EndStep(&gstPrfmData.dwCheckTabs);
  }

  BeginStep(&gstPrfmData.dwDetectPHs);
  const double grayZone = gdblGrayZone;
  // Flatbed searches of any other kind run with no gray zone; the saved value returns right after
  // detection.
  if (flatbed && kind != kSimpleHoleKind) gdblGrayZone = 0.0;
  DetectPHs(&a, primary, buffers.ave(), buffers.grad(), nDiag, &holes, mode | kRemovalMode, !flatbed,
            param->byDetectMode, param->byDetectSubMode);
  if (flatbed) gdblGrayZone = grayZone;
  EndStep(&gstPrfmData.dwDetectPHs);
  readTable.reset();
  LimitPHs(&a, &holes, kind == kSimpleHoleKind);
  buffers.Release();
  // The buffer is given up to the scratch store first, and the emptied record then keeps no
  // pointer to it.
  qorimgproc::GivePageScratch(analysis.owned.release());
  analysis = OwnedImage();

  // From here on lengths refer to the working image, whose resolution may differ from the analysis
  // image's.
  gd1mm = work.img().nXResolution / 25.4;
  int ownStatus = 0;
  int* fillStatus = status != nullptr ? status : &ownStatus;
  // No holes is a success with status 2, and the working image is not written back.
  if (holes.empty()) {
    *fillStatus = 2;
    return KEZT_C_ERR_NOERROR;
  }
  Fill(&work, &holes, dScale, param->dwHoleRemoveType, mode | kRemovalMode, fillStatus, param->byDetectMode,
       param->byDetectSubMode);
  return KEZT_C_ERR_NOERROR;
}

namespace {

// What one side of the sheet holds during a duplex call.
struct DuplexSide : PageImages {
  const KEZT_S_IMAGEINFO_EX* in = nullptr;
  const KEZT_CRP_S_PHRMV* param = nullptr;
  // primary holds the lines as found, chosen the copy squared by MakeRect.
  _STRTLINE primary[4] = {}, chosen[4] = {};
  int nSL = 0;
  HoleList holes, free;

  void SelectSense() const { keztcrp::SelectSense(in, param->byTransferDataType, param->pbySendData); }
};

// The document's sides of one side of the sheet; a failed search leaves none.
void FindSides(DuplexSide* s, const ProfileBuffers& buffers) {
  _HX5IMG& a = s->analysis.img;
  gd1mm = a.nXResolution / 25.4;
  s->nSL = 0;
  double dSkew = 0;
  const int rc = GetDocPos(&a, static_cast<int>(s->param->bADF), buffers.ave(), buffers.grad(), buffers.len(),
                           s->primary, &dSkew, &s->nSL, nullptr, nullptr);
  // Not fatal by itself: the duplex entry fails only when both sides of the sheet end with no
  // lines.
  if (rc != 0) {
    s->nSL = 0;
    return;
  }
  if (s->nSL < 4) {
    _STRTLINE auxiliary[4] = {};
    _CHKTABPRM prm;
    SetChkTabPrm(buffers.ave(), buffers.grad(), buffers.len(), s->primary, auxiliary, &prm);
    CheckTabs(&a, &prm);
    for (int i = s->nSL; i < 4; ++i) s->primary[i] = auxiliary[i];
    s->nSL = 4;
  }
  memcpy(s->chosen, s->primary, sizeof s->chosen);
  MakeRect(s->chosen);
}

}  // namespace

int DupPunchHoleRemove(const KEZT_S_IMAGEINFO_EX* in, _KEZT_CRP_S_DUPPHRMV* param) {
  gnLayoutW = gnLayoutH = -1;
  int rc = checkParamDupHoleRemove(in, param, nullptr, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  LoadDuplexGapsOnce();
  SetEdgeDefaults();
  gdblGrayZone = kFeederGrayZone;

  DuplexSide sides[2];
  sides[0].in = &in[0], sides[0].param = &param->front;
  sides[1].in = &in[1], sides[1].param = &param->back;
  for (DuplexSide& s : sides) {
    rc = MakePageImages(s.in, s.param->byTransferDataType, s.param->pbySendData, AnalysisSteps{}, &s);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
  }
  // The shared profile buffers serve the longer of the two diagonals.
  const int nDiag = std::max(GetDiagonalLength(&sides[0].analysis.img), GetDiagonalLength(&sides[1].analysis.img));
  ProfileBuffers buffers;
  if (!buffers.Allocate(nDiag, sides[0].analysis.img.nBitsPerPixel == 24 ||
                                   sides[1].analysis.img.nBitsPerPixel == 24))
    return KEZT_C_ERR_OUTOFMEMORY;

  // The front's bOVS decides for the sheet: when it is 0 both sides use their frames. A zero on
  // the back alone just skips the back's search, leaving it with no lines.
  if (param->front.bOVS != 0) {
    for (DuplexSide& s : sides) {
      s.SelectSense();
      if (s.param->bOVS != 0) FindSides(&s, buffers);
    }
  }
  bool choice = true;
  if (param->front.bOVS == 0) {
    for (DuplexSide& s : sides) {
      FrameLines(s.analysis.img, s.primary);
      memcpy(s.chosen, s.primary, sizeof s.chosen);
      s.nSL = 4;
    }
  } else {
    if (sides[0].nSL == 0 && sides[1].nSL == 0) return KEZT_C_ERR_UNEXPECTED_ERROR;
    _HOUGHRSLT hough[2];
    for (int i = 0; i < 2; ++i) SetHoughRslt(sides[i].chosen, nullptr, nullptr, nullptr, sides[i].nSL, &hough[i]);
    choice = GetBestSLs(&sides[0].analysis.img, &hough[0], &sides[1].analysis.img, &hough[1]);
    // The counts are read back because the comparison works on the hough records.
    for (int i = 0; i < 2; ++i) sides[i].nSL = hough[i].nSL;
  }

  for (DuplexSide& s : sides) {
    // These settings are global, so they are chosen anew for each side; otherwise the back would
    // be searched with the front's.
    s.SelectSense();
    _HX5IMG& a = s.analysis.img;
    gbLowReso = a.nXResolution < 100;
    gd1mm = a.nXResolution / 25.4;
    s.holes.clear();
    s.free.clear();
    if (choice) {
      DetectFreePHs(&a, s.chosen, buffers.ave(), buffers.grad(), buffers.len(), &s.free);
      DetectPHs(&a, s.chosen, buffers.ave(), buffers.grad(), buffers.len(), &s.holes, 0, true, 0, 0);
    } else {
      DetectPHs(&a, s.primary, buffers.ave(), buffers.grad(), buffers.len(), &s.holes, 0, true, 0, 0);
    }
    memcpy(s.primary, s.chosen, sizeof s.primary);
  }
  buffers.Release();
  if (choice)
    GetBestPHs(&sides[0].analysis.img, &sides[0].free, &sides[0].holes, &sides[1].analysis.img, &sides[1].free,
               &sides[1].holes);
  for (DuplexSide& s : sides) s.analysis = OwnedImage();

  const uint32_t req = param->nReqSide;
  // Request 0 covers the front only, 1 the back only, and any other value both.
  for (int i = 0; i < 2; ++i) {
    if ((i == 0 && req == 1) || (i == 1 && req == 0)) continue;
    DuplexSide& s = sides[i];
    HoleList& list = choice ? s.free : s.holes;
    if (list.empty()) continue;
    s.SelectSense();
    gd1mm = s.work.img().nXResolution / 25.4;
    // The duplex entry has no status output, so the covering status is dropped.
    int unused = 0;
    Fill(&s.work, &list, s.dScale, s.param->dwHoleRemoveType, 0, &unused, 0, 0);
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztcrp
