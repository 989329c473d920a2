/*
 * Prepares the images and buffers that one entry call works on. StartEntry runs MakePageImages,
 * which selects the sense, makes the working image and derives the analysis image from it, and
 * then sizes the profile buffers from that analysis image. Each step needs the result of the one
 * before, and a failure returns at once, leaving the owning objects to free what was already made.
 */
#include "entry_support.h"

#include "crop_alloc.h"
#include "crop_state.h"
#include "tone_tables.h"
#include "working_images.h"

namespace keztcrp {

bool WorkingImage::Make(const KEZT_S_IMAGEINFO_EX* in) {
  KeztII2Hx5II(in, &input);
  bitonal = in->nPixelType == 0;
  return !bitonal || MakeGrayCopy(input, &gray);
}

void WorkingImage::WriteBack() {
  if (bitonal) ConvGray2BW(&gray.img, &input);
}

void SetEdgeDefaults() {
  gbHWEdgeDetection = 0;
  guBGLvlHW = 0x2800;
  gnVerticalNoiseW = 8;
}

bool MakeGrayCopy(const _HX5IMG& bits, OwnedImage* gray) {
  _HX5IMG g = bits;
  g.nBitsPerPixel = 8;
  // One byte per pixel and no row padding: a page of 2480 x 3508 takes 8,699,840 bytes.
  g.nBytesPerLine = bits.nWidth;
  const int64_t size = int64_t{bits.nWidth} * bits.nHeight;
  if (size > INT32_MAX) return false;
  g.nImageSize = static_cast<int32_t>(size);
  // An empty image still asks for one byte, so that a null pointer can only mean a failed
  // allocation.
  g.pData = static_cast<uint8_t*>(CropCalloc(static_cast<size_t>(size > 0 ? size : 1), 1));
  if (g.pData == nullptr) return false;
  gray->Adopt(g);
  ConvBW2Gray(&bits, &gray->img);
  return true;
}

int MakeAnalysisImage(const _HX5IMG& work, OwnedImage* analysis, double* scale, AnalysisImageMaker make) {
  _HX5IMG a{};
  int allocated = 0;
  const int rc = make(&work, &a, scale, &allocated);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // The maker tells whether the pixels are new. If they are not, they belong to someone else and
  // must not be freed here, and the analysis image is valid only as long as they are.
  if (allocated)
    analysis->Adopt(a);
  else
    analysis->Borrow(a);
  return KEZT_C_ERR_NOERROR;
}

bool ProfileBuffers::Allocate(int n, bool color) {
  // Freeing first lets the same object be allocated again without a leak; len_ stays 0 if the
  // allocation fails.
  Release();
  if (!AllcAveBuff(n, color, &ave_, &grad_)) return false;
  len_ = n;
  return true;
}

void ProfileBuffers::Release() {
  FreeAveBuff(ave_, grad_);
  ave_ = nullptr;
  grad_ = nullptr;
  len_ = 0;
}

int MakePageImages(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block,
                   const AnalysisSteps& steps, PageImages* page) {
  SelectSense(in, transferType, block);
  if (steps.timed) BeginStep(&gstPrfmData.dwConv2BW);
  if (!page->work.Make(in)) return KEZT_C_ERR_OUTOFMEMORY;
  if (steps.timed) EndStep(&gstPrfmData.dwConv2BW);
  if (steps.timed) BeginStep(&gstPrfmData.dwGetWorkImg);
  int rc = MakeAnalysisImage(page->work.img(), &page->analysis, &page->dScale, steps.make);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  if (steps.timed) EndStep(&gstPrfmData.dwGetWorkImg);
  if (steps.prepare != nullptr) rc = steps.prepare(&page->analysis);
  return rc;
}

int StartEntry(const KEZT_S_IMAGEINFO_EX* in, uint8_t transferType, const uint8_t* block,
               const AnalysisSteps& steps, PageImages* page, ProfileBuffers* buffers) {
  const int rc = MakePageImages(in, transferType, block, steps, page);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  const _HX5IMG& a = page->analysis.img;
  // Pixels per millimetre of the analysis image, not of the caller's page: 200 dpi gives about
  // 7.87.
  gd1mm = a.nXResolution / 25.4;
  if (!buffers->Allocate(GetDiagonalLength(&a), a.nBitsPerPixel == 24)) return KEZT_C_ERR_OUTOFMEMORY;
  return KEZT_C_ERR_NOERROR;
}

SearchThresholdsGuard::~SearchThresholdsGuard() { SetSearchThresholds(); }

LayoutSizeGuard::~LayoutSizeGuard() { gnLayoutW = gnLayoutH = -1; }

}  // namespace keztcrp
