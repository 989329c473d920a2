// The copy-mark templates (generated, see tools/make_copy_mark.py).
#pragma once

namespace binarization {

constexpr int kCopyMarkHeight = 76;
constexpr int kCopyMarkWidth = 160;
constexpr int kCopyMarkPixels = kCopyMarkHeight * kCopyMarkWidth;  // 12,160

// Four marks one byte a pixel (1 = mark), each 12,160 bytes: index 0 upright
// (76 rows of 160), 1 turned clockwise (160 rows of 76), 2 half turned, 3
// turned counter-clockwise.
extern const unsigned char cIMG_COPY[4 * kCopyMarkPixels];
// The upright mark packed, most significant bit first: as drawn (76 rows of
// 20 bytes), doubled (152 rows of 40) and halved (38 rows of 10).
extern const unsigned char ucIMG_COPY_1X[1520];
extern const unsigned char ucIMG_COPY_2X[6080];
extern const unsigned char ucIMG_COPY_h[380];

}  // namespace binarization
