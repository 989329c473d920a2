// The main document-edge detection: edge points on the reduced analysis
// image, side lines fitted at page scale, completed, checked and corrected,
// and the skew and four corners (Y-up frame) of the document on the page.
#pragma once

#include <memory>

#include "edge_points.h"
#include "edge_series.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Where the detection's edge points come from: the generic or the series
// scanners on the analysis image (or a test's fixed lists).
class EdgeSource {
 public:
  virtual ~EdgeSource() = default;
  // Reference data of the analysis image, once per detection. 0 or -2.
  virtual int Prepare(_HX5IMG* mini) = 0;
  // Left/right and top/bottom points of one pass (coarse: 4 mm grid, else
  // 2 mm). 0 or a scanner's code, logged.
  virtual int Scan(_HX5IMG* mini, int coarse, int thick, int longRamp, PointList* lr, PointList* tb) = 0;
  // Releases the reference data.
  virtual void Release() = 0;
  // Moves each point onto the strongest step across its edge (dropWeak: the
  // bottom points without a rise go). 0 or -2.
  virtual int RefineLeftRight(_HX5IMG* mini, PointList* lr, int thick) = 0;
  virtual int RefineTopBottom(_HX5IMG* mini, PointList* tb, int dropWeak, int useShine, int face) = 0;
};

// The scanners chosen by gnYokoSuji: generic (0) or series (else). The main
// detection's series columns use the streak references at the outermost
// side points; the fallback detection's the border columns.
class ScannerEdges : public EdgeSource {
 public:
  explicit ScannerEdges(bool forFallback = false) : fallback_(forFallback) {}
  int Prepare(_HX5IMG* mini) override;
  int Scan(_HX5IMG* mini, int coarse, int thick, int longRamp, PointList* lr, PointList* tb) override;
  void Release() override;
  int RefineLeftRight(_HX5IMG* mini, PointList* lr, int thick) override;
  int RefineTopBottom(_HX5IMG* mini, PointList* tb, int dropWeak, int useShine, int face) override;

 private:
  int ScanGeneric(_HX5IMG* mini, int coarse, PointList* lr, PointList* tb);
  int ScanSeries(_HX5IMG* mini, int coarse, int thick, int longRamp, PointList* lr, PointList* tb);
  int NurvioColumns(_HX5IMG* mini, const BorderProfiles& border, int coarse, int thick, int longRamp,
                    const PointList* lr, PointList* tb);
  bool fallback_;
  std::unique_ptr<unsigned char[]> reference_;  // generic row, or the four border profiles
  std::unique_ptr<unsigned char[]> inner_;      // series: the two inner column profiles
  int w_ = 0;  // analysis width and height times the channels
  int h_ = 0;
};

// The detection with the scanners. 0 with the position written; -2, -3 no
// edge point, -4 too few lines or an implausible side, -9 a chipped document
// (e-scan corner outside the page: position written), or a callee's code.
int _GetDocPos(_HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request, _HX5DOCPOS* position, int thick, int face,
               int longRamp);
// The same with the given edge source.
int GetDocPosWith(EdgeSource& edges, _HX5IMG* page, _HX5IMG* mini, const _HX5GDPINFO* request,
                  _HX5DOCPOS* position, int thick, int face, int longRamp);

// The mean column of the top/bottom points and the negated mean row of the
// left/right points. 0, or -4 when either list is empty (x written when only
// the left/right list is).
int GetDocCenter(const PointList* lr, const PointList* tb, tagPOINT* centre);

// The mean byte of a vertical strip: the n bytes of each pixel c from
// x - w/2 to x + w/2 - 1 (the pixel's own bytes for a 24-bit image) over the
// rows y0..y1. Pixels and rows outside the image are not counted; 0 when
// nothing is.
int CalcAveV(const _HX5IMG* img, int x, int y0, int y1, int w, int n);

}  // namespace vdl
