/*
 * Judges a 1-bit page by how many of its bits are set. CheckBlanckPage sorts out the depth,
 * GetRatio turns the bit count of the rows, any padding included, into two per-mille shares, and
 * each share is held against its own level.
 */
#include "blank_ratio.h"

#include <string.h>

namespace hx5judge {

int GetNumOfBits(uint32_t word) {
  if (word == 0xFFFFFFFFu) return 32;
  if (word == 0) return 0;
  return __builtin_popcount(word);
}

uint64_t GetBitCount(uint64_t byteCount, const uint8_t* pixels) {
  uint64_t count = 0;
  const uint64_t words = byteCount / 4;
  for (uint64_t i = 0; i < words; ++i) {
    uint32_t word;
    // Copying the word lets pixels start at any address, aligned or not.
    memcpy(&word, pixels + 4 * i, sizeof word);
    count += static_cast<uint64_t>(GetNumOfBits(word));
  }
  return count;
}

int GetRatio(const uint8_t* pixels, int bytesPerLine, int height, uint16_t* setPerMille,
             uint16_t* clearPerMille) {
  if (pixels == nullptr || bytesPerLine <= 0 || height <= 0) return 0;
  const uint64_t n = static_cast<uint64_t>(bytesPerLine) * static_cast<uint64_t>(height);
  const uint64_t set = GetBitCount(n, pixels);
  // With 1000 bytes, 36 set bits give 4.5 + 0.555, cut to 5. A full page gives 1000.555, cut to
  // 1000, so 1000 - p stays at 0 or above.
  const long double ratio = static_cast<long double>(set) * 1000.0L / (8.0L * n) + 0.555L;
  const uint16_t p = static_cast<uint16_t>(ratio);
  *setPerMille = p;
  *clearPerMille = static_cast<uint16_t>(1000 - p);
  return 1;
}

int CheckBlanckPage(const uint8_t* pixels, uint32_t /*pixelType*/, uint32_t depth, int bytesPerLine, int height,
                    uint16_t whiteLevel, uint16_t blackLevel) {
  if (pixels == nullptr) return -2;
  if (depth == 8 || depth == 24) return 0;
  if (depth != 1) return -2;
  uint16_t p = 0;
  uint16_t q = 0;
  if (GetRatio(pixels, bytesPerLine, height, &p, &q) != 1) return -2;
  // A level of 0 switches its test off; whiteLevel 5 accepts up to 10 per mille of clear bits.
  const int nearlyFull = whiteLevel == 0 ? 0 : (q <= 2 * whiteLevel ? 1 : 0);
  if (blackLevel != 0 && p <= 2 * blackLevel) return 1;
  return nearlyFull;
}

}  // namespace hx5judge
