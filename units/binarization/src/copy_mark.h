// The copy mark: a framed "copy" bitmap inverted into a two-level page at a
// chosen corner, placed by resolution, page orientation, offsets and margins.
#pragma once

namespace binarization {

// CopyMarkArea: 20 ints.
enum CopyMarkWord : int {
    kMarkHeight = 0,
    kMarkWidth = 1,
    kMarkDpi = 2,         // set by the caller
    kMarkScale = 3,       // 0 half, 1 as stored, 2 double
    kMarkOffsetX = 4,     // set by the caller in tenths of a millimetre; pixels afterwards
    kMarkOffsetY = 5,
    kMarkTopLeftX = 6,    // corners of the mark: top-left, top-right, bottom-left, bottom-right
    kMarkTemplate = 14,
    kMarkMarginTop = 15,  // set by the caller in hundredths of a millimetre; pixels afterwards
    kMarkMarginBottom = 16,
    kMarkMarginLeft = 17,
    kMarkMarginRight = 18,
    kMarkMarginSwitch = 19,  // 1: margins in force
};
constexpr int kCopyMarkAreaWords = 20;
constexpr int kCopyMarkNone = 999;

// Places the mark on a height x width page for an orientation (1 upright,
// 2 and 4 a quarter turn, 3 a half turn) and a corner mode (0 ... 3; 4 and
// above act as 0). 0, or -1 when no mark is wanted (mode 999) or it does not
// fit the page and its margins.
int GetCopyMarkArea(int* area, int height, int width, int orientation, int mode);

// Inverts the page (0 / 1 bytes) under the mark placed from the parameter
// block (resolution [16], corner mode [20], offsets [21] and [22],
// orientation [23], margin switch [26], margins [27] to [30]). 0, or -1 when
// the mark cannot be placed (page unchanged).
int MergeCopyMark(unsigned char* image, int height, int width, const int* params);

// The same on a packed 1-bit page (bytesPerLine a row) with the packed
// upright template of the scale, combined by exclusive or. -1 when the mark
// cannot be placed, -2 when a buffer cannot be had.
int MergeCopyMarkPost(unsigned char* image, int height, int width, int bytesPerLine, const int* params);

}  // namespace binarization
