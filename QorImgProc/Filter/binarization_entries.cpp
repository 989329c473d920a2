// The two binarization entries behind the dropout wrappers: the legacy one
// with fixed settings, and the model-tuned one with its optional pre-filter.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Filter/binarize.h"
#include "Filter/filter_models.h"
#include "Filter/image_filter.h"
#include "Tone/binarization.h"

namespace keztfilter {
namespace {

// The pixels come from calloc, so the unique_ptr must release them with free instead of its
// default delete.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};

constexpr uint32_t kPixelTypeMono = 0;
constexpr uint32_t kPixelTypeGray = 1;
// Bytes to skip in pbyDither before the 64 thresholds that Dither reads; the table must therefore
// hold at least 66 bytes.
constexpr int kDitherHeader = 2;
constexpr int kLegacyScannerType = 0;
constexpr uint32_t kSqvrSize = 36;
constexpr uint32_t kNeighbourhoodByResolution = 0;
constexpr uint32_t kNeighbourhood3x3 = 1;
constexpr uint32_t kNeighbourhood5x5 = 2;
// The first resolution that gets the wide neighbourhood: 300 still uses 3x3.
constexpr int kHighResolution = 301;

// The error diffusion the legacy entry always uses: narrow kernel, clipping
// above 200 and below 40.
const KEZT_S_ERROR_DIFFUSION kLegacyDiffusion = {20, 1, 2, 200, 40};

// Both entries run this before they touch the output, so a refused input leaves out unchanged.
int CheckGrayInput(const KEZT_S_IMAGEINFO* in) {
  if (in == nullptr || in->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
  if (in->nPixelType != kPixelTypeGray) return KEZT_C_ERR_PIXELTYPE;
  if (in->nColorSeq != 0) return KEZT_C_ERR_NOTSUPPORT;
  return KEZT_C_ERR_NOERROR;
}

// nPadding is a global that keeps its value between calls; each entry has to set it before a
// method runs, or the previous call's fill would apply.
void SetFill(uint32_t fillWord) { nPadding = (fillWord & KEZT_BIN_FILL_MASK) == KEZT_BIN_FILL_ON ? 1 : 0; }

// Sets only the pixel format. Width, height and row length stay as the caller gave them, and the
// methods take their pixel count from there.
void MarkMono(KEZT_S_IMAGEINFO* out) {
  out->nPixelType = kPixelTypeMono;
  out->nDepth = 1;
}

// The caller owns the pixels allocated here, zeroed, released with free.
int AllocateOutput(KEZT_S_IMAGEINFO* out) {
  // A negative value would turn into a huge size in the cast to size_t.
  if (out->nBytesPerLine < 0 || out->nHeight < 0) return KEZT_C_ERR_PARAMETER;
  const size_t bytes = static_cast<size_t>(out->nBytesPerLine) * static_cast<size_t>(out->nHeight);
  // Asks for at least one byte because calloc may return null for a size of zero, which would look
  // like a failed allocation.
  out->pImageData = static_cast<uint8_t*>(calloc(bytes > 0 ? bytes : 1, 1));
  return out->pImageData != nullptr ? KEZT_C_ERR_NOERROR : KEZT_C_ERR_PARAMETER;
}

// A pre-filtered copy of the input: its header, its pixels and, when the
// trailing field points at one, a copy of the 16-byte block it names.
struct FilteredCopy {
  // After PreFilter the header points at pixels and block in this same object, so the object must
  // stay in place and outlive every use of the header.
  KEZT_S_IMAGEINFO header{};
  std::unique_ptr<uint8_t, FreeDeleter> pixels;
  uint8_t block[16] = {};
};

int PreFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, FilteredCopy* copy) {
  if (in->nImageSize < 0) return KEZT_C_ERR_PARAMETER;
  // The extra byte keeps the request above zero for an empty image.
  copy->pixels.reset(static_cast<uint8_t*>(calloc(static_cast<size_t>(in->nImageSize) + 1, 1)));
  if (!copy->pixels) return KEZT_C_ERR_OUTOFMEMORY;
  copy->header = *in;
  uint8_t* trailing = nullptr;
  // The field is raw bytes holding a pointer, so it is read and written with memcpy instead of
  // through a cast.
  memcpy(&trailing, in->reserved, sizeof(trailing));
  if (trailing != nullptr) {
    memcpy(copy->block, trailing, sizeof(copy->block));
    // The copied header must name its own block; otherwise a change made through it would reach
    // the caller's data.
    uint8_t* own = copy->block;
    memcpy(copy->header.reserved, &own, sizeof(own));
  } else {
    memset(copy->header.reserved, 0, sizeof(copy->header.reserved));
  }
  // Has to follow the header copy, which brought in the address of the input pixels.
  copy->header.pImageData = copy->pixels.get();
  return ImageFilter(in, filter, &copy->header);
}

}  // namespace

int Binarization(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record, KEZT_S_IMAGEINFO* out) {
  int rc = CheckGrayInput(in);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  if (out == nullptr || out->pImageData == nullptr || record == nullptr) return KEZT_C_ERR_PARAMETER;
  SetFill(record->dwFill);
  MarkMono(out);
  // Only the low byte selects the method; higher bits are ignored here.
  switch (record->dwMethod & 0xFF) {
    case KEZT_BIN_FIXED:
      return FixThreshold(in, out, static_cast<int>(record->nThreshold));
    case KEZT_BIN_DITHER:
      if (record->pbyDither == nullptr) return KEZT_C_ERR_PARAMETER;
      return Dither(in, out, record->pbyDither + kDitherHeader);
    case KEZT_BIN_ERROR_DIFFUSION:
      return ErrorDiffusion(in, out, &kLegacyDiffusion, 0);
    case KEZT_BIN_THRESHOLD_CURVE: {
      const int32_t* p = record->pnSqvrParams;
      if (p == nullptr) return KEZT_C_ERR_PARAMETER;
      // pnSqvrParams must supply five values. The legacy call uses the unfiltered input as its own
      // reference, always with the 3x3 neighbourhood and no tone block.
      const KEZT_S_SQVREX params = {kSqvrSize, p[0], p[1], p[2], p[3], p[4], kNeighbourhood3x3, in};
      return SimpleQVR(in, out, &params, nullptr, 0, 0, kLegacyScannerType);
    }
    default:
      return KEZT_C_ERR_PARAMETER;
  }
}

int Binarization2(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out) {
  int rc = CheckGrayInput(in);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // The record is checked before the output is allocated, so that a refused
  // call leaves nothing for the caller to free.
  if (out == nullptr || record == nullptr) return KEZT_C_ERR_PARAMETER;
  if (out->pImageData == nullptr) {
    rc = AllocateOutput(out);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
  }
  const int scannerType = FilterScannerType(record->szScanner);

  KEZT_S_IMAGEINFO* source = in;
  // Declared at function level because source may point into it until the chosen method has
  // returned.
  FilteredCopy copy;
  const uint8_t* toneBlock = nullptr;
  if (record->dwFlags & KEZT_BIN_PREFILTER) {
    KEZT_S_IMAGEFILTER* filter = record->pFilter;
    if (filter == nullptr) return KEZT_C_ERR_PARAMETER;
    // Light emphasis skips the whole pre-filter, whatever else the filter record asks for, and the
    // method then reads the original input.
    const bool lightOnly = filter->pEmphasis != nullptr && filter->pEmphasis->dwCode == KEZT_EMPHA_LIGHT;
    if (!lightOnly) {
      rc = PreFilter(in, filter, &copy);
      if (rc != KEZT_C_ERR_NOERROR) return rc;
      source = &copy.header;
    }
    // Picked up whether or not the pre-filter ran. Only the threshold curve method receives it.
    if ((filter->dwFlags & KEZT_FILTER_GAMMA) && filter->pGamma != nullptr)
      toneBlock = filter->pGamma->pbyTransferData;
  }

  SetFill(record->dwFill);
  MarkMono(out);
  switch (record->dwFlags & 0xFF) {
    case KEZT_BIN_FIXED:
      return FixThreshold(source, out, static_cast<int>(record->nThreshold));
    case KEZT_BIN_DITHER:
      if (record->pbyDither == nullptr) return KEZT_C_ERR_PARAMETER;
      return Dither(source, out, record->pbyDither + kDitherHeader);
    case KEZT_BIN_ERROR_DIFFUSION:
      return ErrorDiffusion(source, out, record->pErrorDiffusion, 1);
    case KEZT_BIN_THRESHOLD_CURVE: {
      KEZT_S_SQVREX* params = record->pSqvr;
      if (params == nullptr) return KEZT_C_ERR_PARAMETER;
      int wide = 0;
      // An explicit 5x5 wins, 0 decides by horizontal resolution (300 gives 3x3, 400 gives 5x5),
      // and other values keep 3x3.
      if (params->dwNeighbourhood == kNeighbourhood5x5)
        wide = 1;
      else if (params->dwNeighbourhood == kNeighbourhoodByResolution)
        wide = source->nXResolution >= kHighResolution ? 1 : 0;
      // Written into the caller's own record, so the reference is the same image that is being
      // thresholded, filtered or not.
      params->pReference = source;
      rc = SimpleQVR(source, out, params, toneBlock, wide, 1, scannerType);
      // A filtered copy ends with this call: leave no pointer to it behind.
      if (source == &copy.header) params->pReference = nullptr;
      return rc;
    }
    default:
      return KEZT_C_ERR_PARAMETER;
  }
}

}  // namespace keztfilter

namespace kezttone {

// Passes the first three arguments on unchanged; the fourth has no effect on the result.
int kezt_Binarization(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record, KEZT_S_IMAGEINFO* out, void*) {
  return keztfilter::Binarization(in, record, out);
}

int kezt_Binarization2(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out, void*) {
  return keztfilter::Binarization2(in, record, out);
}

}  // namespace kezttone
