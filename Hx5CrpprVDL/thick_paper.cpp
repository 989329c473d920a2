/*
 * Judges thick paper on a reduced working image. IsThickPaperMain makes that image, picks the
 * thresholds for the scanner model and calls the model's function, which runs BandAndLength first
 * and goes on to the side columns when that returns -1; model 10 then tries the corners as well.
 * The first test that finds thick paper ends the judgement. The thresholds are process-wide
 * parameters, and the working image belongs to IsThickPaperMain, which frees it on return.
 */
#include "thick_paper.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "params.h"
#include "reduced_image.h"
#include "vdl_state.h"

namespace vdl {
namespace {

// The first byte of pixel (x, y).
int ByteAt(const _HX5IMG& img, int x, int y) {
  // The offset is computed in 64 bits so that a large row number times the row length cannot
  // overflow an int.
  return img.pData[static_cast<int64_t>(y) * img.nBytesPerLine + static_cast<int64_t>(x) * BytesPerPixel(img)];
}

bool ColumnInside(const _HX5IMG& img, int x) { return x >= 0 && x < img.nWidth; }

// Steps 2 to 5 shared by both models: 1 thick, 0 not thick, -1 go on with
// the side test.
int BandAndLength(const _HX5IMG* mini, int toneTh, int backgroundTh, int length) {
  long top = 0;
  long bottom = 0;
  // Without this return both means would stay 0 and pass for dark bands.
  if (mini->nHeight < 3) return 0;
  CalcOverscanToneAverageTopDown(mini, &top, &bottom);
  if (std::labs(top - bottom) >= toneTh) return 1;
  // length is in hundredths of a millimetre, 2540 to the inch: 10160 at 100 dpi gives 400 rows,
  // and a page of exactly 400 still counts as short.
  const long lengthPx = static_cast<long>(mini->nXResolution) * length / 2540;
  if (mini->nHeight <= lengthPx) return 1;
  if (top <= backgroundTh || bottom <= backgroundTh) return 1;
  // Returning 0 here also skips model 10's corner test, not just the side test.
  if (g_DetectThickPaperWithSide != 1) return 0;
  return -1;
}

}  // namespace

void CalcOverscanToneAverageTopDown(const _HX5IMG* mini, long* top, long* bottom) {
  if (mini->nHeight < 3) return;
  // Row padding is left out of the mean; on a 24-bit image all three channels go into it.
  const int rowBytes = mini->nWidth * BytesPerPixel(*mini);
  if (rowBytes <= 0) return;
  const auto mean = [&](int firstRow) {
    uint64_t sum = 0;
    for (int y = firstRow; y < firstRow + 3; ++y) {
      const uint8_t* row = mini->pData + static_cast<int64_t>(y) * mini->nBytesPerLine;
      for (int i = 0; i < rowBytes; ++i) sum += row[i];
    }
    return static_cast<long>(sum / (3 * static_cast<uint64_t>(rowBytes)));
  };
  *top = mean(0);
  *bottom = mean(mini->nHeight - 3);
}

int JedgeThickPaperBySideLine(const _HX5IMG* mini, int rateTh, int backgroundTh, int column) {
  // With no inner row the dark share is taken as 0 percent, which exceeds only a negative
  // threshold.
  if (mini->nHeight < 3) return rateTh < 0 ? 1 : 0;
  if (!ColumnInside(*mini, column)) return 0;
  long count = 0;
  for (int y = 1; y <= mini->nHeight - 2; ++y) count += ByteAt(*mini, column, y) <= backgroundTh;
  // The first and last rows are not counted, yet the share is of the full height: a wholly dark
  // column of 500 rows gives 498 * 100 / 500 = 99, so a threshold of 99 or more is never exceeded.
  const long percent = count * 100 / mini->nHeight;
  return rateTh < percent ? 1 : 0;
}

int JudgeThickPaperBySide(const _HX5IMG* mini, int rateTh, int backgroundTh) {
  const int c = MmToPxRounded(mini->nXResolution, 2.0);
  const int left = JedgeThickPaperBySideLine(mini, rateTh, backgroundTh, c);
  // At 6 dpi or less 2 mm rounds to 0 pixels, and the right column would then lie just past the
  // image.
  if (mini->nWidth - c <= 0 || c <= 0) return 0;
  const int right = JedgeThickPaperBySideLine(mini, rateTh, backgroundTh, mini->nWidth - c);
  return left == 1 && right == 1 ? 1 : 0;
}

int JedgeThickPaperByCorner(const _HX5IMG* mini, int column, int firstRow, int endRow, int spreadTh) {
  // The last row examined is endRow - 2. For an empty range this gives what the loop's starting
  // values would: a spread of 0 - 255 = -255.
  if (endRow - 1 <= firstRow) return spreadTh < -255 ? 1 : 0;
  if (!ColumnInside(*mini, column) || firstRow < 0 || endRow - 2 >= mini->nHeight) return 0;
  int largest = 0;
  int smallest = 255;
  for (int y = firstRow; y <= endRow - 2; ++y) {
    const int v = ByteAt(*mini, column, y);
    largest = std::max(largest, v);
    smallest = std::min(smallest, v);
  }
  return spreadTh < largest - smallest ? 1 : 0;
}

int JudgeThickPaperByCorners(const _HX5IMG* mini, int spreadTh) {
  const int c = MmToPxRounded(mini->nXResolution, 2.0);
  const int l = MmToPxRounded(mini->nXResolution, 10.0);
  const int w = mini->nWidth;
  const int h = mini->nHeight;
  // A piece longer than the page would make h - l negative.
  if (c <= 0 || l > h) return 0;  // no room for the pieces
  if (JedgeThickPaperByCorner(mini, c, 0, l, spreadTh) == 1 ||
      JedgeThickPaperByCorner(mini, w - c, 0, l, spreadTh) == 1) {
    return 1;
  }
  // At 100 dpi and 600 rows, l is 39: the upper pieces cover rows 0 to 37, the lower ones 561 to
  // 597. One corner with enough spread is sufficient, whereas the side test needs both sides.
  return JedgeThickPaperByCorner(mini, c, h - l, h - 1, spreadTh) == 1 ||
                 JedgeThickPaperByCorner(mini, w - c, h - l, h - 1, spreadTh) == 1
             ? 1
             : 0;
}

int IsThickPaperNurvio(const _HX5IMG* mini, const _HX5GDPINFO* request, int toneTh, int backgroundTh, int length) {
  if (request->byOptionFlag == 0) return 0;
  const int early = BandAndLength(mini, toneTh, backgroundTh, length);
  if (early >= 0) return early;
  return JudgeThickPaperBySide(mini, g_ThickPaperRateTh, backgroundTh) != 0 ? 1 : 0;
}

int IsThickPaperZavrin6(const _HX5IMG* mini, const _HX5GDPINFO* /*request*/, int toneTh, int backgroundTh,
                        int length) {
  const int early = BandAndLength(mini, toneTh, backgroundTh, length);
  if (early >= 0) return early;
  if (JudgeThickPaperBySide(mini, g_ThickPaperRateTh, backgroundTh) == 1) return 1;
  return JudgeThickPaperByCorners(mini, 20) == 1 ? 1 : 0;
}

int IsThickPaperMain(const _HX5IMG* image, const _HX5GDPINFO* request, bool* thick) {
  // Answered before the image and request are read, so neither has to be usable in these modes.
  if (g_ThickPaperJudgeMode == 1 || g_ThickPaperJudgeMode == 2) {
    *thick = g_ThickPaperJudgeMode == 1;
    return HX5_OK;
  }
  _HX5IMG mini{};
  mini.nBitsPerPixel = image->nBitsPerPixel;
  mini.nColorOrder = image->nColorOrder;
  int r = HX5_OK;
  if (image->nXResolution == 150 && image->nYResolution == 150) {
    r = N7744_GetMiniImg(image, &mini);
  } else {
    // The target resolution: pages above 100 dpi come down to 100, lower ones keep their own.
    mini.nXResolution = image->nXResolution <= 100 ? image->nXResolution : 100;
    mini.nYResolution = image->nYResolution <= 100 ? image->nYResolution : 100;
    // A resolution of 0 would mean 100 to the reduction: refused here.
    r = mini.nXResolution <= 0 || mini.nYResolution <= 0 ? HX5_ERR_PARAM : GetMiniImg(image, &mini);
  }
  if (r != HX5_OK) return r;
  // Takes over the pixel buffer so that it is released with free on return.
  std::unique_ptr<uint8_t, decltype(&free)> pixels(mini.pData, &free);
  // Other models keep 0, not thick, but their page has been reduced by now, so a failed reduction
  // is an error for them too.
  int judged = 0;
  if (request->nScannerModel == 9) {
    judged = IsThickPaperNurvio(&mini, request, g_CheckThickPaperTh, g_ThickPaperBackGroundTh, g_ThickPaperLength);
  } else if (request->nScannerModel == 10) {
    judged = IsThickPaperZavrin6(&mini, request, g_CheckThickPaperThZv6, g_ThickPaperBackGroundThZv6,
                                 g_ThickPaperLengthZv6);
  }
  *thick = judged != 0;
  return HX5_OK;
}

}  // namespace vdl
