/*
 * Decides between colour and mono for a 24-bit page. GetDocBestDepth checks the request and hands
 * the page to GetBestDepth, which shrinks it and passes the small copy with the two limits of the
 * level to img_best_is_color. That function marks coloured pixels in a one-bit mask and settles
 * the clear cases by their count; only a page in between goes on to RegionVerdict, which looks for
 * a large enough region in the same mask. The inner functions answer with kDepth values, which
 * GetDocBestDepth turns into the dispatcher's error codes. DCMExec is the dispatcher's way in.
 */
#include "best_depth.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_engines.h"
#include "QorKeztCtl/kezt_log.h"
#include "bitmap/label.h"
#include "judge_log.h"
#include "white_paper.h"

namespace hx5judge {
namespace {

// Below this, the division by 25 in RegionVerdict would give a margin measure of 0.
constexpr int kMinResolution = 25;

bool ValidColourImage(const _HX5IMG& image) {
  if (image.pData == nullptr || image.nWidth < 0 || image.nHeight < 0) return false;
  // A page without pixels is accepted whatever its row length and size say.
  if (image.nWidth == 0 || image.nHeight == 0) return true;
  const int64_t row = 3 * int64_t{image.nWidth};
  // The last row needs only its pixels, not its padding: 5 rows of 10 pixels with 32 bytes a row
  // need 4 * 32 + 30 = 158 bytes, not 160. The 64-bit products keep large sizes from overflowing.
  return image.nBytesPerLine >= row && int64_t{image.nImageSize} >= (image.nHeight - 1) * int64_t{image.nBytesPerLine} + row;
}

// Region test: a labelled region of the mask inside the margins at least
// regionSize pixels each way. kDepthColour, kDepthMono or an error.
int RegionVerdict(std::vector<uint8_t>& mask, int maskBytesPerLine, const _HX5IMG& image, int regionSize,
                  bool log) {
  // `image` is the reduced page, so its resolution is already divided by the block size: a 200 dpi
  // page arrives with 50 and gets 50 / 25 = 2 here.
  const int mx = image.nXResolution / 25;
  const int my = image.nYResolution / 25;
  if (image.nXResolution < kMinResolution || image.nYResolution < kMinResolution) return kDepthUnsupported;
  const int x1 = MarginPixels(image.nWidth, mx);
  const int y1 = MarginPixels(image.nHeight, my);
  // The bounds are inclusive, so the last usable column is width - 1 less the margin.
  const int x2 = image.nWidth - 1 - x1;
  const int y2 = image.nHeight - 1 - y1;
  DepthLogIf(log, "       ラベリング結果についてチェック \n");
  // On a tiny page the two margins meet and leave nothing to label, so there can be no region.
  if (x1 > x2 || y1 > y2) {
    DepthLogIf(log, "       lbl_data_k.maxlabel=%d \n", 0);
    return kDepthMono;
  }
  // Zeroed first, because the free call below also runs after a labelling that failed.
  abmp::LBL_DATA labels{};
  if (abmp::img_mono2label(mask.data(), maskBytesPerLine, image.nWidth, image.nHeight, x1, y1, x2, y2, &labels) < 0) {
    abmp::img_mono2label_free(&labels);
    return kDepthOutOfMemory;
  }
  DepthLogIf(log, "       lbl_data_k.maxlabel=%d \n", static_cast<int>(labels.count));
  int verdict = kDepthMono;
  // Labels count from 1 up to and including `count`; entry 0 is not a region.
  for (int64_t i = 1; i <= labels.count; ++i) {
    const abmp::KRECT& r = labels.labels[i];
    // Box corners are inclusive: y1 = 10 and y2 = 12 make 3 rows. Only the box is measured, not
    // the pixels in it, so a thin L-shaped stroke passes if it spans far enough both ways.
    const int height = r.y2 - r.y1 + 1;
    const int width = r.x2 - r.x1 + 1;
    if (height >= regionSize && width >= regionSize) {
      DepthLogIf(log, "[Judge][COLOR]->iBlockSize");
      DepthLogIf(log, "(ilHeight=%d,ilWidth=%d)\n", height, width);
      DepthLogIf(log, "**If this image is MONO, BlockSize need go up.**");
      // One region that is large enough settles the page, so the rest are not looked at.
      verdict = kDepthColour;
      break;
    }
    DepthLogIf(log, "(ilHeight=%d,ilWidth=%d)\n", height, width);
  }
  abmp::img_mono2label_free(&labels);
  return verdict;
}

}  // namespace

// Each step begins where the reduced resolution falls back to 50: 100 / 2, 150 / 3, 200 / 4, 300 /
// 6, 400 / 8, 600 / 12. Between steps it climbs, to 74 for 299 / 4 for instance. This keeps the
// region size, which is in reduced pixels, near the same size on paper.
int ReductionFactor(int r) {
  if (r < 100) return 1;
  if (r < 150) return 2;
  if (r < 200) return 3;
  if (r < 300) return 4;
  if (r < 400) return 6;
  if (r < 600) return 8;
  return 12;
}

// Neither limit ever falls from one level to the next, so a higher level makes it harder for a
// page to count as colour. A level outside -5 to 5 gets the same pair as level 0.
DepthSensitivity DepthSensitivityOf(int level) {
  static const DepthSensitivity kTable[11] = {{20, 2},  {25, 2},  {25, 3},  {30, 3},  {35, 3}, {35, 4},
                                              {40, 7},  {40, 12}, {42, 12}, {43, 15}, {45, 15}};
  if (level < -5 || level > 5) return {35, 4};
  return kTable[level + 5];
}

uint8_t* ReduceByBlocks(const _HX5IMG& in, int k, _HX5IMG* out) {
  // Columns and rows that do not fill a block are dropped: 1003 columns with k = 4 give 250, and
  // the last 3 are not read.
  const int w = in.nWidth / k;
  const int h = in.nHeight / k;
  *out = in;
  // The copy above took over the source's sizes and pointer, so each one that changes is set anew;
  // the new rows have no padding.
  out->nWidth = w;
  out->nHeight = h;
  out->nBytesPerLine = 3 * w;
  out->nImageSize = 3 * w * h;
  out->nXResolution = in.nXResolution / k;
  out->nYResolution = in.nYResolution / k;
  // The non-throwing form lets the caller see a shortage as null; the size is worked out in size_t
  // to stay clear of int overflow.
  uint8_t* buf = new (std::nothrow) uint8_t[std::max<size_t>(1, static_cast<size_t>(3) * w * h)];
  out->pData = buf;
  if (buf == nullptr) return nullptr;
  const int area = k * k;
  // One output row of running sums, filled from k source rows in turn and cleared for the next.
  // With k = 12 a sum reaches at most 144 * 255 = 36720, far within an int.
  std::vector<int> sums(static_cast<size_t>(3) * w);
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int j = 0; j < k; ++j) {
      const uint8_t* src = in.pData + static_cast<int64_t>(k * y + j) * in.nBytesPerLine;
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = src + 3 * k * x;
        int* s = &sums[3 * x];
        for (int i = 0; i < k; ++i, p += 3) {
          s[0] += p[0];
          s[1] += p[1];
          s[2] += p[2];
        }
      }
    }
    uint8_t* dst = buf + static_cast<size_t>(y) * 3 * w;
    for (int x = 0; x < w; ++x) {
      // The first and third channel change places. The verdict does not depend on it, since only
      // the largest and smallest byte of a pixel are compared. The division drops the fraction.
      dst[3 * x] = static_cast<uint8_t>(sums[3 * x + 2] / area);
      dst[3 * x + 1] = static_cast<uint8_t>(sums[3 * x + 1] / area);
      dst[3 * x + 2] = static_cast<uint8_t>(sums[3 * x] / area);
    }
  }
  return buf;
}

int img_best_is_color(const _HX5IMG* image, int regionSize, uint8_t threshold) {
  const bool saveBitmap = ReadConfInt("SaveBitmap", 0) != 0;
  const bool procLog = ReadConfInt("ProcLog", 0) != 0;
  const bool log = procLog;
  const int doCrop = ReadConfInt("DoCrop", 1);
    DepthLogIf(log, "---------------------------DCM BEGIN------------------------");
  DepthLogIf(log, "       BlockSize=%d,Threshold=%d\n", regionSize, threshold);
  if (image == nullptr || image->pData == nullptr) return kDepthBadArgument;
  if (image->nBitsPerPixel != 24) return kDepthUnsupported;
  // Colour is the starting answer, so the branches below that decide for colour only write the
  // log.
  int verdict = kDepthColour;
  const int width = image->nWidth;
  const int height = image->nHeight;
  // Rounded up to whole bytes: 10 pixels take 2.
  const int maskBytesPerLine = (width + 7) / 8;
  std::vector<uint8_t> mask;
  try {
    mask.assign(static_cast<size_t>(maskBytesPerLine) * height, 0);
  } catch (const std::bad_alloc&) {
    return kDepthOutOfMemory;
  }
  int coloured = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = image->pData + static_cast<int64_t>(y) * image->nBytesPerLine;
    uint8_t* m = &mask[static_cast<size_t>(y) * maskBytesPerLine];
    for (int x = 0; x < width; ++x, p += 3) {
      const int hi = std::max({p[0], p[1], p[2]});
      const int lo = std::min({p[0], p[1], p[2]});
      // With threshold 35, (100, 70, 65) is coloured and (100, 70, 66) is not. (60, 10, 10)
      // differs by 50 but is too dark, its peak being under 61.
      if (hi - lo >= threshold && hi >= kMinColouredPeak) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        m[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ++coloured;
      }
    }
  }
  if (saveBitmap && doCrop == 0) SaveDepthMask(mask.data(), width, height, maskBytesPerLine);

  const int area = width * height;
  const int hundredth = area / 100;
  const float percent = hundredth > 0 ? static_cast<float>(coloured) / static_cast<float>(hundredth) : 0.0f;
  DepthLogIf(log, "       iro_count=%d,fYusaiPer=%f\n", coloured, percent);
  DepthLogIf(log, "       iThreshold=%d \n", area / 4);
  // The order of the tests matters. With 10000 pixels, up to 10 coloured ones mean mono, 11 to 199
  // leave it to the regions, and from 200, which is 2 %, the page is colour. The small count comes
  // first so that a tiny page with a few marks is not taken for colour by its share.
  if (coloured <= 10) {
    DepthLogIf(log, "[Judge][MONO]->RGB_Threshold\n");
    DepthLogIf(log, "(iro_count <= 10)\n");
    DepthLogIf(log, "**If this image is COLOR, Threshold need go down.**");
    verdict = kDepthMono;
  } else if (coloured >= area / 4) {
    DepthLogIf(log, "[Judge][COLOR]->RGB_Threshold\n");
    DepthLogIf(log, "(iro_count >= iThreshold=%d)\n", area / 4);
    DepthLogIf(log, "**If this image is MONO, Threshold need go up.**");
  } else if (hundredth == 0 || percent >= 2.0f) {
    // Under 100 pixels the share cannot be formed; any count above ten is over 2 %.
    DepthLogIf(log, "[Judge][COLOR]->RGB_Threshold\n");
    DepthLogIf(log, "(fYusaiPer >= 2)\n");
    DepthLogIf(log, "**If this image is MONO, Threshold need go up.**");
  } else {
    DepthLogIf(log, "       fYusaiPer < 2 \n");
    verdict = RegionVerdict(mask, maskBytesPerLine, *image, regionSize, procLog);
  }
  DepthLogIf(log, "---------------------------DCM END--------------------------");
  return verdict;
}

int GetBestDepth(const _HX5IMG* image, const int32_t* level) {
  if (image == nullptr) return kDepthBadArgument;
  if (image->nBitsPerPixel != 24) return kDepthUnsupported;
  if (!ValidColourImage(*image)) return kDepthBadArgument;
  // The x resolution alone sets the block size for both directions.
  const int k = ReductionFactor(image->nXResolution);
  _HX5IMG reduced{};
  // `reduced` only points into this buffer, so the owner must live until the decision is made.
  std::unique_ptr<uint8_t[]> pixels(ReduceByBlocks(*image, k, &reduced));
  if (!pixels) return kDepthOutOfMemory;
  const DepthSensitivity s = DepthSensitivityOf(level != nullptr ? *level : 0);
  // The largest threshold in the table is 45, so the cast to a byte loses nothing.
  return img_best_is_color(&reduced, s.regionSize, static_cast<uint8_t>(s.threshold));
}

int GetDocBestDepth(const KEZT_S_IMAGEINFO_EX* in, const KEZT_DCM_S_INPARAM* param, KEZT_S_IMAGEINFO_EX*,
                    KEZT_DCM_S_OUTPARAM* result) {
  using keztctl::OutputLog;
  using keztctl::kModuleDcm;
  if (in == nullptr || in->pImageData == nullptr) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER");
    return KEZT_C_ERR_PARAMETER;
  }
  if (in->nPixelType != 2) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PIXELTYPE");
    return KEZT_C_ERR_PIXELTYPE;
  }
  if (in->nDepth != 24) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER nDepth");
    return KEZT_C_ERR_PARAMETER;
  }
  if (in->nColorSeq != 1) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER nColorSeq");
    return KEZT_C_ERR_PARAMETER;
  }
  static const KEZT_S_RECT kZero{};
  // Only whole pages are judged: a rectangle with any byte set is refused.
  if (memcmp(&in->Rect, &kZero, sizeof kZero) != 0) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER Rect");
    return KEZT_C_ERR_PARAMETER;
  }
  // The result record is written below, so it must be there too.
  if (param == nullptr || result == nullptr) {
    OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER");
    return KEZT_C_ERR_PARAMETER;
  }
  _HX5IMG image{};
  image.pData = in->pImageData;
  image.nBitsPerPixel = 24;
  image.nColorOrder = 0;
  image.nWidth = in->nWidth;
  image.nHeight = in->nHeight;
  image.nBytesPerLine = in->nBytesPerLine;
  image.nImageSize = in->nImageSize;
  image.nXResolution = in->nXResolution;
  image.nYResolution = in->nYResolution;
  // The level is fixed, not taken from `param`: a coloured pixel needs a spread of 35 and a region
  // 4 pixels each way.
  const int32_t level = 0;
  // nResult is written only when there is a verdict; on an error the caller's record stays as it
  // was.
  switch (GetBestDepth(&image, &level)) {
    case kDepthColour:
      result->nResult = 0;
      OutputLog(kModuleDcm, __LINE__, "KEZT_C_DCM:Color!!");
      return KEZT_C_ERR_NOERROR;
    case kDepthMono:
      result->nResult = 1;
      OutputLog(kModuleDcm, __LINE__, "KEZT_C_DCM:Mono!!");
      return KEZT_C_ERR_NOERROR;
    case kDepthBadArgument:
      OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PARAMETER");
      return KEZT_C_ERR_PARAMETER;
    case kDepthOutOfMemory:
      OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() OUTOFMEMORY");
      return KEZT_C_ERR_OUTOFMEMORY;
    case kDepthUnsupported:
      OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() PIXELTYPE");
      return KEZT_C_ERR_PIXELTYPE;
    default:
      OutputLog(kModuleDcm, __LINE__, "Error GetDocBestDepth() UNEXPECTED");
      return KEZT_C_ERR_UNEXPECTED_ERROR;
  }
}

}  // namespace hx5judge

namespace keztctl {

// The untyped pointers must be the best-depth records, since the casts cannot check them; null
// ones are turned away by GetDocBestDepth.
int DCMExec(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result, void*) {
  if (mode->nSubMode != 1) {
    OutputLog(kModuleDcm, __LINE__, "Error DCMExec() NOTSUPPORT");
    return KEZT_C_ERR_NOTSUPPORT;
  }
  OutputLog(kModuleDcm, __LINE__, "Start GetDocBestDepth()");
  const int rc = hx5judge::GetDocBestDepth(in, static_cast<const KEZT_DCM_S_INPARAM*>(param), out,
                                           static_cast<KEZT_DCM_S_OUTPARAM*>(result));
  OutputLog(kModuleDcm, __LINE__, "End GetDocBestDepth()");
  return rc;
}

}  // namespace keztctl
