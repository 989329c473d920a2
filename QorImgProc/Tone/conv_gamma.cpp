// CConv::Gamma: a tone table applied to an 8- or 24-bit page in place.
#include <algorithm>

#include "Tone/conv.h"
#include "Tone/tone_curve.h"

namespace kezttone {
namespace {

constexpr uint32_t kGammaRecordSize = 20;

struct ChannelAt {
  int r, g, b;
};

// Byte positions of red, green and blue for the colour-order code.
ChannelAt ChannelsOf(uint32_t order) {
  switch (order) {
    case 2: return {0, 2, 1};  // R,B,G
    case 3: return {1, 0, 2};  // G,R,B
    case 4: return {2, 0, 1};  // G,B,R
    case 5: return {1, 2, 0};  // B,R,G
    case 6: return {2, 1, 0};  // B,G,R
    default: return {0, 1, 2};  // R,G,B
  }
}

// Which stored table (0..2) serves red, green and blue for the table order
// in transfer byte 2; any other order uses the first table for all.
ChannelAt TablesOf(uint8_t tableOrder) {
  switch (tableOrder) {
    case 0: return {0, 1, 2};  // R,G,B
    case 1: return {0, 2, 1};  // R,B,G
    case 2: return {1, 0, 2};  // G,R,B
    case 3: return {2, 0, 1};  // G,B,R
    case 4: return {1, 2, 0};  // B,R,G
    case 5: return {2, 1, 0};  // B,G,R
    default: return {0, 0, 0};
  }
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void LuminanceTone(uint8_t* px, ChannelAt at, const uint8_t* table) {
  const int r = px[at.r], g = px[at.g], b = px[at.b];
  const int yt = table[(77 * r + 150 * g + 29 * b) >> 8] * 256;
  const int cr = (128 * r - 107 * g - 21 * b) >> 8;
  const int cb = (128 * b - 43 * r - 85 * g) >> 8;
  px[at.r] = Clamp255((yt + 360 * cr) >> 8);
  px[at.g] = Clamp255((yt - 88 * cb - 184 * cr) >> 8);
  px[at.b] = Clamp255((yt + 455 * cb) >> 8);
}

}  // namespace

int CConv::Gamma(KEZT_S_IMAGEINFO* image, const KEZT_S_GAMMA* gamma) {
  if (image == nullptr || image->pImageData == nullptr || gamma == nullptr || gamma->cbSize != kGammaRecordSize ||
      !TransferHeaderValid(gamma->pbyTransferData)) {
    return KEZT_C_ERR_PARAMETER;
  }
  const uint8_t* transfer = gamma->pbyTransferData;
  const uint8_t* first = transfer + kTransferHeaderSize;
  const int64_t stride = image->nBytesPerLine;
  if (image->nDepth == 8) {
    // A gray page has no channel order: the run always starts at the row's
    // first byte and stays inside the row.
    const int run = std::min<int64_t>(image->nWidth, stride);
    for (int y = 0; y < image->nHeight; ++y) {
      uint8_t* row = image->pImageData + y * stride;
      for (int x = 0; x < run; ++x) row[x] = first[row[x]];
    }
    return 0;
  }
  if (image->nDepth != 24) return 0;

  const ChannelAt at = ChannelsOf(image->nColorSeq);
  const int pixels = static_cast<int>(std::min<int64_t>(image->nWidth, stride / 3));
  const bool luminance = (gamma->dwFlags & KEZT_GAMMA_FLAG_LUMINANCE) != 0;
  ChannelAt tables{0, 0, 0};
  if (!luminance && gamma->byTableKind == KEZT_GAMMA_KIND_PER_CHANNEL) tables = TablesOf(transfer[2]);
  const uint8_t* lutR = first + 256 * tables.r;
  const uint8_t* lutG = first + 256 * tables.g;
  const uint8_t* lutB = first + 256 * tables.b;
  for (int y = 0; y < image->nHeight; ++y) {
    uint8_t* px = image->pImageData + y * stride;
    for (int x = 0; x < pixels; ++x, px += 3) {
      if (luminance) {
        LuminanceTone(px, at, first);
      } else {
        px[at.r] = lutR[px[at.r]];
        px[at.g] = lutG[px[at.g]];
        px[at.b] = lutB[px[at.b]];
      }
    }
  }
  return 0;
}

}  // namespace kezttone
