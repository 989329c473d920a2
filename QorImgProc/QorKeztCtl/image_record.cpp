/*
 * Prepares image records on both sides of a crop: InitImageinfo describes an input page from a
 * caller's slot, and callbackFunc, handed to croppers as NotifyOutImgInfo, sizes and allocates an
 * output page. The input record borrows the slot's pixels, while the output buffer comes from
 * calloc and has to be freed by its receiver. Sizes are worked out in 64 bits and narrowed to the
 * record's 32-bit fields after the range checks.
 */
#include "image_record.h"

#include "pagepool/page_buffer_pool.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace keztctl {
namespace {

int64_t RoundUp(int64_t v, int64_t m) { return (v + m - 1) / m * m; }

}  // namespace

int InitImageinfo(const keztctl_image* slot, KEZT_S_IMAGEINFO_EX* info) {
  if (slot == nullptr || info == nullptr || slot->data == nullptr) return KEZT_C_ERR_PARAMETER;
  uint32_t pixelType;
  uint32_t colorSeq;
  switch (slot->depth) {
    case 1: pixelType = 0; colorSeq = 0; break;
    case 8: pixelType = 1; colorSeq = 0; break;
    case 24: pixelType = 2; colorSeq = 1; break;
    default: return KEZT_C_ERR_PARAMETER;
  }
  // Rows hold whole bytes: a 1-bit row of 10 pixels takes 2 bytes, not 1.
  const int64_t bytesPerLine = (int64_t{slot->depth} * slot->width + 7) / 8;
  const int64_t imageSize = bytesPerLine * slot->height;
  if (slot->width > INT32_MAX || slot->height > INT32_MAX || imageSize > INT32_MAX ||
      slot->resolution > INT32_MAX)
    return KEZT_C_ERR_PARAMETER;

  // info is first touched here, so a refused slot leaves the caller's record as it was.
  memset(info, 0, sizeof *info);
  info->cbSize = sizeof(KEZT_S_IMAGEINFO_EX);
  info->pImageData = slot->data;
  info->nPixelType = pixelType;
  info->nDepth = slot->depth;
  info->nColorSeq = colorSeq;
  info->nWidth = static_cast<int32_t>(slot->width);
  info->nHeight = static_cast<int32_t>(slot->height);
  info->nBytesPerLine = static_cast<int32_t>(bytesPerLine);
  info->nImageSize = static_cast<int32_t>(imageSize);
  info->nXResolution = static_cast<int32_t>(slot->resolution);
  info->nYResolution = static_cast<int32_t>(slot->resolution);
  return KEZT_C_ERR_NOERROR;
}

int callbackFunc(KEZT_S_IMAGEINFO_EX* out, void* alignMode) {
  if (out == nullptr) return KEZT_C_ERR_OUTOFMEMORY;
  // Cleared before the size checks, so a refusal does not leave an old pointer in the record.
  out->pImageData = nullptr;
  const int64_t depth = static_cast<int32_t>(out->nDepth);
  int64_t width = out->nWidth;
  int64_t bytesPerLine = out->nBytesPerLine;
  const int64_t height = out->nHeight;
  // A cropper that reports no depth or a negative size gets no buffer.
  if (depth <= 0 || width < 0 || height < 0) return KEZT_C_ERR_OUTOFMEMORY;

  // alignMode carries a small number in a pointer and is not dereferenced.
  switch (reinterpret_cast<intptr_t>(alignMode)) {
    case 1:
      bytesPerLine = RoundUp(bytesPerLine, 4);
      break;
    case 2:
      // Cuts the row down to whole 4-byte units and narrows the width to match: at depth 8, 50
      // bytes and width 50 both become 48.
      bytesPerLine = bytesPerLine / 4 * 4;
      if (bytesPerLine / 4 * 32 / depth < width) width = bytesPerLine / 4 * 32 / depth;
      break;
    case 3:
      // Widening the row this way makes it a multiple of 4 bytes: a 1-bit width of 100 becomes
      // 128, or 16 bytes, and a 24-bit width of 10 becomes 12, or 36 bytes.
      width = RoundUp(width, (depth == 8 || depth == 24) ? 4 : 32);
      bytesPerLine = (depth * width + 7) / 8;
      break;
    default:
      bytesPerLine = (depth * width + 7) / 8;
      break;
  }
  if (width > INT32_MAX || bytesPerLine < 0 || bytesPerLine > INT32_MAX) return KEZT_C_ERR_OUTOFMEMORY;
  int64_t imageSize = height * bytesPerLine;
  // A larger size already in the record is kept, so the buffer can exceed height times row.
  if (out->nImageSize > imageSize) imageSize = out->nImageSize;
  if (imageSize > INT32_MAX) return KEZT_C_ERR_OUTOFMEMORY;

  out->nWidth = static_cast<int32_t>(width);
  out->nBytesPerLine = static_cast<int32_t>(bytesPerLine);
  out->nImageSize = static_cast<int32_t>(imageSize);
  // calloc(0) may give null or a unique pointer; ask for one byte at least so
  // success always comes with a buffer the caller can free.
  out->pImageData = static_cast<uint8_t*>(calloc(imageSize > 0 ? static_cast<size_t>(imageSize) : 1, 1));
  AdviseHugePages(out->pImageData, static_cast<size_t>(imageSize));
  return out->pImageData != nullptr ? KEZT_C_ERR_NOERROR : KEZT_C_ERR_OUTOFMEMORY;
}

}  // namespace keztctl
