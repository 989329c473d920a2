// Area-dependent binarization: the emphasised page is binarized twice, by a
// fixed threshold for text and by a halftone for photos, and each pixel
// takes the bit of its area.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Filter/binarize.h"
#include "Filter/image_emphasis.h"
#include "Filter/image_filter.h"
#include "Filter/image_geometry.h"
#include "Tone/conv.h"

namespace keztfilter {
namespace {

// Buffers here come from malloc and calloc, so they must go back through free and not delete.
// Holding them in a Buffer releases them on each early return of SelectEmphasize.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

constexpr uint32_t kPixelTypeMono = 0;
constexpr uint32_t kPixelTypeGray = 1;

// A method other than these two counts as not given, which lets SelectEmphasize treat "not dither"
// as error diffusion later on.
bool HalftoneGiven(const KEZT_S_SELECTEMPHA& s) {
  if (s.dwPhotoMethod == KEZT_SELECT_DITHER) return s.pbyDither != nullptr;
  if (s.dwPhotoMethod == KEZT_SELECT_ERROR_DIFFUSION) return s.pErrorDiffusion != nullptr;
  return false;
}

// A 1-bit page of the image's geometry with rows of whole 32-bit words.
KEZT_S_IMAGEINFO MonoHeader(const KEZT_S_IMAGEINFO& image, uint8_t* pixels) {
  KEZT_S_IMAGEINFO mono = image;
  mono.cbSize = sizeof(KEZT_S_IMAGEINFO);
  mono.pImageData = pixels;
  mono.nPixelType = kPixelTypeMono;
  mono.nDepth = 1;
  // Derived from the image's row bytes, not its width, so a padded gray page gets a longer 1-bit
  // row: 70 bytes give (70 + 31) / 32 = 3 words, 12 bytes.
  mono.nBytesPerLine = ((image.nBytesPerLine + 31) / 32) * 4;
  mono.nImageSize = image.nHeight * mono.nBytesPerLine;
  return mono;
}

// The extra byte keeps the request above zero for an empty page, so a null result means failure.
Buffer MonoBuffer(const KEZT_S_IMAGEINFO& mono) {
  return Buffer(static_cast<uint8_t*>(calloc(static_cast<size_t>(mono.nImageSize) + 1, 1)));
}

// Text, photo and out must share one row length, since out's is used to step through all three.
// The map is unpadded and steps by width.
void Combine(const KEZT_S_IMAGEINFO& text, const KEZT_S_IMAGEINFO& photo, const uint8_t* map,
             KEZT_S_IMAGEINFO* out) {
  const int width = out->nWidth;
  const size_t bpl = static_cast<size_t>(out->nBytesPerLine);
  for (int y = 0; y < out->nHeight; ++y) {
    uint8_t* dst = out->pImageData + y * bpl;
    const uint8_t* t = text.pImageData + y * bpl;
    const uint8_t* p = photo.pImageData + y * bpl;
    const uint8_t* area = map + static_cast<size_t>(y) * width;
    // Bits are only ORed in below, so the row has to start at zero.
    memset(dst, 0, bpl);
    for (int x = 0; x < width; ++x) {
      const uint8_t* from = area[x] == kAreaFlat ? p : t;
      // The leftmost pixel is the top bit: x = 10 lies in byte 1 under mask 0x20.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      dst[x / 8] |= from[x / 8] & bit;
    }
  }
}

}  // namespace

int SelectEmphasize(KEZT_S_IMAGEINFO* image, KEZT_S_SELECTEMPHA* select, KEZT_S_IMAGEINFO* out) {
  if (image == nullptr || image->pImageData == nullptr || image->nPixelType != kPixelTypeGray || image->nDepth != 8)
    return KEZT_C_ERR_PARAMETER;
  if (!(image->nColorSeq < 2 || image->nColorSeq == 6)) return KEZT_C_ERR_NOTSUPPORT;
  if (select == nullptr || !HalftoneGiven(*select)) return KEZT_C_ERR_PARAMETER;
  KEZT_S_IMAGEFILTER* filter = select->pFilter;
  if (filter == nullptr || out == nullptr || out->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
  if (!HasGrayRows(*image)) return KEZT_C_ERR_PARAMETER;

  // Tone first, so that the area judgement sees the toned page.
  if ((filter->dwFlags & KEZT_FILTER_GAMMA) && filter->pGamma != nullptr &&
      (filter->pGamma->dwFlags & KEZT_GAMMA_FLAG_BEFORE_FILTER)) {
    // With the emphasis bit off, this call tones the pixels without filtering them. The caller's
    // record then stays on emphasis alone, so the second ImageFilter call does not tone again.
    filter->dwFlags = KEZT_FILTER_GAMMA;
    const int rc = ImageFilter(image, filter, nullptr);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    filter->dwFlags = KEZT_FILTER_EMPHASIS;
  }

  const size_t pixels = static_cast<size_t>(image->nWidth) * static_cast<size_t>(image->nHeight);
  Buffer map(static_cast<uint8_t*>(malloc(pixels + 1)));
  if (!map) return KEZT_C_ERR_OUTOFMEMORY;
  // Judged before the emphasis, which rewrites the same pixels and would shift the edge measure.
  int rc = ImageAreaSeparateJudge(image, map.get());
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  rc = ImageFilter(image, filter, nullptr);
  if (rc != KEZT_C_ERR_NOERROR) return rc;

  KEZT_S_IMAGEINFO text = MonoHeader(*image, nullptr);
  Buffer textPixels = MonoBuffer(text);
  Buffer photoPixels = MonoBuffer(text);
  if (!textPixels || !photoPixels) return KEZT_C_ERR_OUTOFMEMORY;
  text.pImageData = textPixels.get();
  KEZT_S_IMAGEINFO photo = MonoHeader(*image, photoPixels.get());

  rc = FixThreshold(image, &text, static_cast<int>(select->nTextThreshold));
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  if (select->dwPhotoMethod == KEZT_SELECT_DITHER)
    rc = Dither(image, &photo, select->pbyDither);
  else
    rc = ErrorDiffusion(image, &photo, select->pErrorDiffusion, 0);
  if (rc != KEZT_C_ERR_NOERROR) return rc;

  // The header is about to be replaced as a whole, so the caller's pixel pointer is kept aside.
  // Its buffer must hold height times MonoHeader's row length.
  uint8_t* outPixels = out->pImageData;
  *out = MonoHeader(*image, outPixels);
  Combine(text, photo, map.get(), out);
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter

namespace kezttone {

int CConv::SelectEmphasize(KEZT_S_IMAGEINFO* in, KEZT_S_SELECTEMPHA* record, KEZT_S_IMAGEINFO* out) {
  return keztfilter::SelectEmphasize(in, record, out);
}

}  // namespace kezttone
