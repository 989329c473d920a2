/*
 * Works out where a copy mark belongs on a page and inverts the page pixels under it.
 * GetCopyMarkArea turns a 20-int area from physical units into pixels, picks size, template and
 * corner, and stores the corners. Both merge functions first fill such an area through
 * PlaceFromParams and touch the page only if that succeeds. MergeCopyMark then works on one byte a
 * pixel, MergeCopyMarkPost on packed bits.
 */
#include "copy_mark.h"

#include "bin_params.h"
#include "copy_mark_templates.h"
#include "work_buffer.h"

#include <algorithm>
#include <cstring>

namespace binarization {
namespace {

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// One row of the placement table: the template for an orientation, and the page corner that each
// mode means once the page is turned.
struct Placement {
    int templateIndex;
    Corner corners[4];  // by mode 0 ... 3
};

// Rows: orientation 1, 2, 3, any other.
const Placement kPlacements[4] = {
    {0, {kBottomRight, kBottomLeft, kTopLeft, kTopRight}},
    {3, {kTopRight, kBottomRight, kBottomLeft, kTopLeft}},
    {2, {kTopLeft, kTopRight, kBottomRight, kBottomLeft}},
    {1, {kBottomLeft, kTopLeft, kTopRight, kBottomRight}},
};

const Placement& PlacementFor(int orientation) {
    return kPlacements[(orientation >= 1 && orientation <= 3) ? orientation - 1 : 3];
}

// Right and bottom are the last pixels inside the rectangle, so a width is right - left + 1.
struct Rect {
    int left, top, right, bottom;
};

void WriteCorners(int* area, const Rect& r) {
    const int corners[8] = {r.left, r.top, r.right, r.top, r.left, r.bottom, r.right, r.bottom};
    // Fills words 6 to 13 as x, y pairs, ending just before kMarkTemplate.
    std::copy(corners, corners + 8, area + kMarkTopLeftX);
}

// An inch is 254 tenths of a millimetre, and the fraction is cut: 50 at 300 dpi is 59.05, so 59
// pixels.
int ToPixels(int tenthsOfMm, int dpi) { return static_cast<int>(dpi * tenthsOfMm / 254.0); }

// Margins from hundredths of a millimetre to pixels; off when any is far
// negative; a pair that covers the page leaves everything to its first side.
void MarginsToPixels(int* area, int height, int width) {
    const int dpi = area[kMarkDpi];
    for (int i = kMarkMarginTop; i <= kMarkMarginRight; ++i) {
        // The limit matches the rounding below: a product of -3809 still becomes 0 pixels, while
        // -3810 gives -15 + 5 = -10 and so -1. With the switch left on, no converted margin is
        // negative.
        if (static_cast<long long>(area[i]) * dpi < -3809) area[kMarkMarginSwitch] = 0;
    }
    // Computes tenths of a pixel, then rounds: 500 at 300 dpi gives 590, plus 5 is 595, so 59
    // pixels.
    for (int i = kMarkMarginTop; i <= kMarkMarginRight; ++i) area[i] = (area[i] * dpi / 254 + 5) / 10;
    // On an upright page this makes PushInside fail, since top = height lies below the last row.
    if (area[kMarkMarginTop] + area[kMarkMarginBottom] >= height) {
        area[kMarkMarginTop] = height;
        area[kMarkMarginBottom] = 0;
    }
    if (area[kMarkMarginLeft] + area[kMarkMarginRight] >= width) {
        area[kMarkMarginLeft] = width;
        area[kMarkMarginRight] = 0;
    }
}

// The stored (top, bottom, left, right) margins turned with the page.
void TurnMargins(int* area, int orientation) {
    // All four values are read before any is written back, because the turn permutes them within
    // the same words.
    const int top = area[kMarkMarginTop], bottom = area[kMarkMarginBottom];
    const int left = area[kMarkMarginLeft], right = area[kMarkMarginRight];
    int turned[4] = {top, bottom, left, right};
    if (orientation == 2) {
        turned[0] = right, turned[1] = left, turned[2] = top, turned[3] = bottom;
    } else if (orientation == 3) {
        turned[0] = bottom, turned[1] = top, turned[2] = right, turned[3] = left;
    } else if (orientation != 1) {
        turned[0] = left, turned[1] = right, turned[2] = bottom, turned[3] = top;
    }
    std::copy(turned, turned + 4, area + kMarkMarginTop);
}

// Moves the rectangle inside the margins; false when it cannot fit.
bool PushInside(Rect& r, const int* area, int height, int width) {
    const int top = area[kMarkMarginTop], bottom = height - 1 - area[kMarkMarginBottom];
    const int left = area[kMarkMarginLeft], right = width - 1 - area[kMarkMarginRight];
    // Both sizes are one less than the pixel count, in line with the inclusive edges.
    const int h = r.bottom - r.top, w = r.right - r.left;
    // Must come before the moves: once the space is known to suffice, pulling the mark back from
    // the bottom or right cannot push it over the top or left margin again.
    if (bottom - top < h || right - left < w) return false;
    if (r.top < top) r.top = top;
    if (r.top + h > bottom) r.top = bottom - h;
    if (r.left < left) r.left = left;
    if (r.left + w > right) r.left = right - w;
    r.bottom = r.top + h;
    r.right = r.left + w;
    return true;
}

// The area of the mark for the parameter block, placed on the page.
int PlaceFromParams(int* area, int height, int width, const int* params) {
    // Clears the caller's uninitialised array; the words not set here are outputs of
    // GetCopyMarkArea.
    std::fill(area, area + kCopyMarkAreaWords, 0);
    area[kMarkDpi] = params[kParamResolution];
    area[kMarkOffsetX] = params[kParamCopyMarkOffsetX];
    area[kMarkOffsetY] = params[kParamCopyMarkOffsetY];
    area[kMarkMarginTop] = params[kParamMarginTop];
    area[kMarkMarginBottom] = params[kParamMarginBottom];
    area[kMarkMarginLeft] = params[kParamMarginLeft];
    area[kMarkMarginRight] = params[kParamMarginRight];
    area[kMarkMarginSwitch] = params[kParamMarginSwitch];
    return GetCopyMarkArea(area, height, width, params[kParamOrientation], params[kParamCopyMarkCorner]);
}

}  // namespace

// Offsets and margins are converted in place, so the caller must set them again before another
// call on the same area. Whenever the result is -1, the corners still span the whole page, because
// the real ones are written last.
int GetCopyMarkArea(int* area, int height, int width, int orientation, int mode) {
    area[kMarkHeight] = kCopyMarkHeight;
    area[kMarkWidth] = kCopyMarkWidth;
    area[kMarkScale] = 1;
    area[kMarkTemplate] = 0;
    WriteCorners(area, Rect{0, 0, width - 1, height - 1});
    if (mode == kCopyMarkNone) return -1;

    if (area[kMarkOffsetX] < 1) area[kMarkOffsetX] = 50;
    if (area[kMarkOffsetY] < 1) area[kMarkOffsetY] = 50;
    const int dpi = area[kMarkDpi];
    // Half, stored and double size keep the mark at about 13.5 mm wide at 150, 300 and 600 dpi:
    // 80, 160 and 320 pixels.
    if (dpi <= 150) {
        area[kMarkHeight] = kCopyMarkHeight / 2;
        area[kMarkWidth] = kCopyMarkWidth / 2;
        area[kMarkScale] = 0;
    } else if (dpi > 300) {
        area[kMarkHeight] = kCopyMarkHeight * 2;
        area[kMarkWidth] = kCopyMarkWidth * 2;
        area[kMarkScale] = 2;
    }
    area[kMarkOffsetX] = ToPixels(area[kMarkOffsetX], dpi);
    area[kMarkOffsetY] = ToPixels(area[kMarkOffsetY], dpi);
    if (area[kMarkMarginSwitch] == 1) MarginsToPixels(area, height, width);

    // On a quarter turn the mark lies on its side, so its height and width change places and each
    // offset follows its axis.
    if (orientation == 2 || orientation == 4) {
        std::swap(area[kMarkHeight], area[kMarkWidth]);
        std::swap(area[kMarkOffsetX], area[kMarkOffsetY]);
    }
    const int h = area[kMarkHeight], w = area[kMarkWidth];
    if (w >= width || h >= height) return -1;

    const Placement& placement = PlacementFor(orientation);
    area[kMarkTemplate] = placement.templateIndex;
    const Corner corner = placement.corners[(mode >= 0 && mode <= 3) ? mode : 0];
    const int x = area[kMarkOffsetX], y = area[kMarkOffsetY];
    Rect r{};
    // From the right edge, width 2480, offset 59 and mark width 160 give left 2261 and right 2420,
    // which leaves 59 pixels free.
    r.left = (corner == kTopLeft || corner == kBottomLeft) ? x : width - 1 - x - (w - 1);
    r.top = (corner == kTopLeft || corner == kTopRight) ? y : height - 1 - y - (h - 1);
    r.right = r.left + w - 1;
    r.bottom = r.top + h - 1;
    // Checked before the margins apply, so an offset that carries the mark off the page fails even
    // if the margins would have moved it back.
    if (r.left < 0 || r.top < 0 || r.right > width - 1 || r.bottom > height - 1) return -1;
    // Read again here because MarginsToPixels may have switched the margins off.
    if (area[kMarkMarginSwitch] == 1) {
        TurnMargins(area, orientation);
        if (!PushInside(r, area, height, width)) return -1;
    }
    WriteCorners(area, r);
    return 0;
}

int MergeCopyMark(unsigned char* image, int height, int width, const int* params) {
    int area[kCopyMarkAreaWords];
    if (PlaceFromParams(area, height, width, params) != 0) return -1;
    const int index = area[kMarkTemplate];
    const unsigned char* mark = cIMG_COPY + static_cast<std::size_t>(index) * kCopyMarkPixels;
    // Odd template indices are the quarter turns, stored as 160 rows of 76.
    const int stride = (index % 2 == 1) ? kCopyMarkHeight : kCopyMarkWidth;  // turned marks are 76 wide
    const int scale = area[kMarkScale];
    const int left = area[kMarkTopLeftX], top = area[kMarkTopLeftX + 1];
    for (int r = 0; r < area[kMarkHeight]; ++r) {
        unsigned char* row = image + static_cast<std::size_t>(top + r) * width + left;
        for (int c = 0; c < area[kMarkWidth]; ++c) {
            // Doubling uses each template pixel for a 2 x 2 block; halving takes every second row
            // and column.
            const int tr = scale == 2 ? r / 2 : scale == 0 ? 2 * r : r;
            const int tc = scale == 2 ? c / 2 : scale == 0 ? 2 * c : c;
            const std::size_t at = static_cast<std::size_t>(tr) * stride + tc;
            // The bound keeps the read inside one template. Marked pixels toggle between 0 and 1,
            // the rest stay as they are.
            if (at < static_cast<std::size_t>(kCopyMarkPixels) && mark[at] == 1) row[c] = row[c] ? 0 : 1;
        }
    }
    return 0;
}

int MergeCopyMarkPost(unsigned char* image, int height, int width, int bytesPerLine, const int* params) {
    int area[kCopyMarkAreaWords];
    if (PlaceFromParams(area, height, width, params) != 0) return -1;
    struct Packed {
        const unsigned char* bits;
        int rows, bytes;
    };
    // Ordered by kMarkScale: half, as stored, double.
    const Packed packs[3] = {{ucIMG_COPY_h, 38, 10}, {ucIMG_COPY_1X, 76, 20}, {ucIMG_COPY_2X, 152, 40}};
    const Packed& p = packs[std::clamp(area[kMarkScale], 0, 2)];
    const int left = area[kMarkTopLeftX], top = area[kMarkTopLeftX + 1];
    // A left edge at 2261 means byte 282 and shift 5.
    const int shift = left % 8;
    // One template row shifted to the bit position of the left edge.
    WorkBuffer<unsigned char> shifted = AllocateZeroed<unsigned char>(static_cast<std::size_t>(p.bytes) + 1);
    if (!shifted) return -2;
    const int rows = std::min(p.rows, height - top);
    const int firstByte = left / 8;
    // A shifted row can spill into one more byte than the template has; the limit stops it from
    // running into the next page row.
    const int bytes = std::min(p.bytes + 1, bytesPerLine - firstByte);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* in = p.bits + static_cast<std::size_t>(r) * p.bytes;
        // Needed for each row, since the bits are then added by or.
        std::memset(shifted.get(), 0, static_cast<std::size_t>(p.bytes) + 1);
        for (int b = 0; b < p.bytes; ++b) {
            // With shift 5, a template byte 0xFF puts 0x07 in this byte and 0xF8 in the next.
            shifted[b] |= static_cast<unsigned char>(in[b] >> shift);
            if (shift) shifted[b + 1] |= static_cast<unsigned char>(in[b] << (8 - shift));
        }
        unsigned char* out = image + static_cast<std::size_t>(top + r) * bytesPerLine + firstByte;
        for (int b = 0; b < bytes; ++b) out[b] ^= shifted[b];
    }
    return 0;
}

}  // namespace binarization
