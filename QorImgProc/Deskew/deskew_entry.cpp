#include "deskew_entry.h"

#include <algorithm>

#include "analysis_image.h"
#include "deskew_crop.h"
#include "document_position.h"
#include "document_rect.h"
#include "edge_interpolation.h"
#include "edge_rotation.h"
#include "image_buffers.h"
#include "line_geometry.h"
#include "page_scratch.h"
#include "sincos_tables.h"
#include "tabs.h"
#include "torn_fill.h"

namespace deskew {
namespace {

constexpr int kResultNoSides = 54;
constexpr double kFrame = kAnalysisFrame;
constexpr double kFourTimes = 4.0;  // the analysis scale of the lowest resolutions

// The analysis stage's buffers, released on every path.
struct AnalysisBuffers {
  I3ipImageInfo analysis{};
  bool analysisAllocated = false;
  uint8_t* profile = nullptr;
  uint8_t* gradient = nullptr;

  ~AnalysisBuffers() {
    FreeMem(profile);
    FreeMem(gradient);
    if (analysisAllocated) qorimgproc::GivePageScratch(analysis.data);  // for the next page
  }
};

void ClearEdges(EdgeList* edges) {
  for (int i = 0; i < kSides; ++i) edges[i].clear();
}

// The image holds the rows its header promises.
bool WellFormed(const I3ipImageInfo* in) {
  if (in->data == nullptr || in->width < 1 || in->height < 1) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(in->width) * BytesPerPixel(in);
  return in->bytesPerLine >= rowBytes && in->dataSize >= static_cast<uint64_t>(in->bytesPerLine) * in->height;
}

}  // namespace

bool CheckDetectedLines(const I3ipImageInfo* img, const _LINE* lines, int count) {
  if (count < 4) return false;
  _LINE rect[kSides];
  std::copy(lines, lines + kSides, rect);
  MakeRect(rect, false);
  const int64_t w = img->width, h = img->height;
  const tagPOINT corners[kSides] = {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}};
  const double pixelsPerMm = img->resolution / 25.4;
  for (int i = 0; i < kSides; ++i)
    if (IsTooDeep(rect[i], corners[i], pixelsPerMm)) return false;
  return true;
}

int LocateDocument(const I3ipImageInfo* in, _I3IP_CROP_INFO* request, int32_t* tornEdgeResult,
                   DocumentGeometry* geometry) {
  const uint32_t flags = request->uAnalysisFlags, mode = request->uCropMode;
  DocumentGeometry& g = *geometry;
  AnalysisBuffers call;

  // 1. Set-up.
  for (_LINE& l : g.lines) l = _LINE{true, 0, 0, 0};

  // 2. Analysis image.
  double scale = 1.0;
  int result = GetAnalyticalImage(in, flags, &call.analysis, &scale, &call.analysisAllocated);
  if (result != 0) return result;
  const I3ipImageInfo* analysed = call.analysisAllocated ? &call.analysis : in;
  const EXT_CROP_INFO positionBlock{0, 16, (flags & I3IP_ANALYSIS_BOTTOM_REFERENCE) != 0,
                                    (flags & I3IP_ANALYSIS_TOP_BOTTOM_ONLY) != 0, IsEqual(scale, kFourTimes)};

  // 3. Work buffers, two entries longer than the diagonal so that the peak
  // test's look-ahead past a profile's end stays inside them.
  const int diagonal = GetDiagonalLength(analysed);
  if (AllocMem(&call.profile, (diagonal + 2LL) * sizeof(unsigned)) != 0 ||
      AllocMem(&call.gradient, (diagonal + 2LL) * sizeof(int)) != 0)
    return 34;
  unsigned* profile = reinterpret_cast<unsigned*>(call.profile);
  int* gradient = reinterpret_cast<int*>(call.gradient);

  // 4. Decisions.
  g.fill = (mode & I3IP_CROP_MODE_MASK) == 1;
  bool torn = (mode & (I3IP_CROP_MODE_TORN | I3IP_CROP_MODE_TORN_FILL)) != 0 ||
              request->nFillMode == I3IP_FILL_MODE_TORN;

  // 5. Position.
  result = GetDocumentPosition(analysed, profile, gradient, diagonal, g.lines, &g.angle, &g.count, positionBlock,
                               torn ? g.edges : nullptr);
  if (result != 0) return result;  // 34 included: later stages would work on four equal lines
  const bool secondSet = (mode & I3IP_CROP_MODE_SECOND_SET) != 0;
  if (secondSet) std::copy(g.lines, g.lines + kSides, g.second);

  // 6. Tabs and the side check.
  bool tabs = false;
  if (!secondSet && g.count != 4) {
    tabs = CheckTabs(analysed, profile, gradient, diagonal, g.lines, g.count, g.second, kCommonBlock);
    for (int i = std::max(g.count, 0); i < kSides; ++i) g.lines[i] = g.second[i];
  }
  if (torn) {
    if (tabs) {
      torn = false;
      ClearEdges(g.edges);
      if (mode & I3IP_CROP_MODE_TORN_FILL) *tornEdgeResult = 2;
    } else if (!(flags & I3IP_ANALYSIS_SUBTRACT_BACKGROUND) && !CheckDetectedLines(analysed, g.lines, g.count)) {
      torn = false;
      ClearEdges(g.edges);
    } else {
      InterpolateEdges(analysed, g.edges, g.lines, g.count, profile, gradient, diagonal, kCommonBlock);
    }
  }
  const bool innerRect = (mode & I3IP_CROP_MODE_INNER) != 0;
  MakeRect(g.lines, innerRect);
  g.secondUsed = secondSet || tabs;
  if (g.secondUsed) {
    MakeRect(g.second, innerRect);
    if (gpastmode != 0) GetBestRect(analysed, profile, gradient, diagonal, g.second, kCommonBlock);
    if (secondSet) (void)IsLongPage(g.lines, analysed->resolution, (flags & I3IP_ANALYSIS_LONG_PAGE_17) != 0);
  }

  // 7. The analysis stage's buffers go (the destructor).
  // 8. Fill decision.
  if (!torn) {
    g.fill = false;
  } else if (!g.fill) {
    g.fill = request->nFillMode == I3IP_FILL_MODE_TORN || ((mode & I3IP_CROP_MODE_TORN_FILL) && g.count >= 4);
  }
  if (!g.fill) ClearEdges(g.edges);

  // 9. Back to input coordinates.
  if (!(flags & I3IP_ANALYSIS_SUBTRACT_BACKGROUND)) {
    ShiftLines(g.lines, kSides, kFrame, -kFrame);
    if (g.secondUsed) ShiftLines(g.second, kSides, kFrame, -kFrame);
    if (g.fill) ShiftEdges(g.edges, kSides, kFrame, kFrame);
  }
  if (!IsEqual(scale, 1.0)) {
    ScaleLines(g.lines, kSides, scale);
    if (g.secondUsed) ScaleLines(g.second, kSides, scale);
    if (g.fill) ScaleEdges(g.edges, kSides, scale);
  }
  return 0;
}

int DeskewAndCropping(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out, int32_t* tornEdgeResult) {
  if (in == nullptr || request == nullptr || tornEdgeResult == nullptr || !WellFormed(in)) return 52;
  const uint32_t mode = request->uCropMode;
  const uint32_t cropKind = mode & I3IP_CROP_MODE_MASK;
  if ((cropKind == 1 || cropKind == 3) && out == nullptr) return 52;
  if (gSinCos == nullptr) return 52;  // called before kezt_InitSinCos

  DocumentGeometry g;
  int result = LocateDocument(in, request, tornEdgeResult, &g);
  if (result != 0) return result;

  // 10. Source of the crop.
  const bool crop = cropKind != 0;
  I3ipImageInfo copy{};
  struct CopyRelease {
    I3ipImageInfo& image;
    ~CopyRelease() { FreeMem(image.data); }
  } releaseCopy{copy};
  const I3ipImageInfo* source = in;
  // The crop only reads its source and fills the torn edges of its output,
  // so a copy of the input matters only where the edges are filled in place.
  if ((mode & (I3IP_CROP_MODE_COPY_INPUT | I3IP_CROP_MODE_TORN_FILL)) && !crop && out != nullptr) {
    result = CloneImage(in, &copy);
    if (result != 0) return result;
    source = &copy;
  }

  // 11. Crop.
  if (crop) {
    double xOffset = 0, yOffset = 0;
    const bool secondSet = (mode & I3IP_CROP_MODE_SECOND_SET) != 0;
    result = CropDocument(source, secondSet ? g.second : g.lines, g.angle, request, out, &xOffset, &yOffset);
    if (result != 0) return result;
    if (request->nFillMode == I3IP_FILL_MODE_TORN) request->nTornEdgeFill = I3IP_TORN_FILL_NEIGHBOURING;
    if (g.fill) {
      for (const EdgeList& l : g.edges)
        if (l.empty()) return kResultNoSides;
      RotateEdges(out, g.edges, g.angle, xOffset, yOffset);
      FillTornEdges(out, g.edges, g.lines, g.count, request->nTornEdgeFill, false, tornEdgeResult);
    }
    return 0;
  }

  // 12. Torn edges filled in place: in the input, or in its copy.
  if (g.fill) {
    I3ipImageInfo* target = source == &copy ? &copy : in;
    FillTornEdges(target, g.edges, g.lines, g.count, request->nTornEdgeFill, false, tornEdgeResult);
  }
  return 0;
}

}  // namespace deskew

int32_t DeskewAndCropping(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out, int32_t* tornEdgeResult) {
  try {
    return deskew::DeskewAndCropping(in, request, out, tornEdgeResult);
  } catch (...) {
    return 34;  // a list point that could not be allocated; everything is released
  }
}
