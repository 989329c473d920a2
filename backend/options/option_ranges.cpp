/*
 * Works out the limits of the geometry and resolution options and stores them in the shared g_r
 * ranges. Maxima come from the device type and, for a feeder source, also from the page width and
 * height held in g_OptSelected, so those two must be current before SetAdfSourceRanges runs.
 * Lowering a maximum leaves the selected values alone; LowerGeometryToRanges pulls them down
 * afterwards. ApplyLongPageRule touches no shared state and just returns a resolution limit with a
 * clamped height.
 */
#include "option_ranges.h"

#include <algorithm>

#include "device_rules.h"
#include "option_model.h"

SANE_Word GetModelPageHeightMax(int32_t devType) {
    if (devType == 33) return QOR_MM(356);
    if (DevTypeIn(devType, {{76, 83}, {85, 87}, {1000, 1000}})) return QOR_MM(6096);
    if (DevTypeIn(devType, {{0, 27}, {32, 32}, {1007, 1007}})) return QOR_MM(3175);
    return QOR_MM(5588);
}

SANE_Word TopLeftYMaxFor(int32_t devType, SANE_Word bottomRightYMax) {
    // Keeps the largest top edge 26 mm above the largest bottom edge: a br-y maximum of 5588 mm
    // gives 5562 mm, or 3200 mm on a capped model.
    SANE_Word max = bottomRightYMax - QOR_FIX_26MM;
    if (IsTopLeftYCapped(devType)) max = std::min(max, QOR_MM(3200));
    return max;
}

void SetGeometryMaxima(int32_t devType) {
    const SANE_Word width = GetAdfMaxWidth(devType);
    const SANE_Word height = GetModelPageHeightMax(devType);
    // Device types 32 and 1007 have a page-height maximum of 3175 mm, but their br-y stops at 297
    // mm.
    const SANE_Word brY = DevTypeIn(devType, {{32, 32}, {1007, 1007}}) ? QOR_MM(297) : height;
    g_rPageWidth.max = width;
    g_rBottomRightX.max = width;
    g_rTopLeftX.max = width - QOR_FIX_26MM;
    g_rPageHeight.max = height;
    g_rBottomRightY.max = brY;
    g_rTopLeftY.max = TopLeftYMaxFor(devType, brY);
}

void SetAdfSourceRanges(int32_t devType) {
    g_rPageWidth.max = GetAdfMaxWidth(devType);
    // The corners follow the chosen page, not the model: a page width of 210 mm allows br-x up to
    // 210 mm and tl-x up to 184 mm.
    g_rBottomRightX.max = g_OptSelected[OPTION_PAGE_WIDTH];
    g_rTopLeftX.max = g_OptSelected[OPTION_PAGE_WIDTH] - QOR_FIX_26MM;
    g_rBottomRightY.max = g_OptSelected[OPTION_PAGE_HEIGHT];
    g_rTopLeftY.max = TopLeftYMaxFor(devType, g_OptSelected[OPTION_PAGE_HEIGHT]);
    g_rPageHeight.max = GetModelPageHeightMax(devType);
    g_rResolution.max = 600;
}

void SetFlatbedRanges(int32_t devType) {
    if (DevTypeIn(devType, {{48, 49}, {1002, 1002}, {1006, 1006}})) {
        g_rTopLeftX.max = QOR_FIX_278_8MM;
        g_rBottomRightX.max = QOR_FIX_304_8MM;
        g_rTopLeftY.max = 28259123;     // 431.2 mm
        g_rBottomRightY.max = 29963059; // 457.2 mm
    } else {
        g_rTopLeftX.max = QOR_MM(190);
        g_rBottomRightX.max = QOR_MM(216);
        g_rTopLeftY.max = QOR_MM(271);
        g_rBottomRightY.max = QOR_MM(297);
    }
    g_rResolution.max = 600;
}

namespace {

// One fixed-point unit below the limit, so that a height clamped to it still passes the strict
// "below 431.8 mm" test in ApplyLongPageRule.
constexpr SANE_Word kJustUnder431_8 = QOR_FIX_431_8MM - 1;
constexpr SANE_Word k2700 = 176947200;
constexpr SANE_Word k3175 = 208076800;
constexpr SANE_Word k4064 = 266338304;
constexpr SANE_Word k5461 = 357892096;

int Band(SANE_Int resolution) {
    if (resolution <= 200) return 0;
    if (resolution <= 300) return 1;
    if (resolution <= 400) return 2;
    return 3;
}

// Three height tiers: 600 dpi up to t0, 400 up to t1, 300 up to t2, else
// 200. A higher band keeps the first tiers and clamps at the next one.
struct Tiers {
    SANE_Word t0;
    bool t0Strict;  // "below" rather than "up to"
    SANE_Word t1;
    SANE_Word t2;
};

bool Within(SANE_Word h, SANE_Word limit, bool strict) { return strict ? h < limit : h <= limit; }

LongPageResult ByTiers(const Tiers& t, int band, SANE_Word h) {
    const SANE_Word clamp0 = t.t0Strict ? t.t0 - 1 : t.t0;
    // With the last tiers of ApplyLongPageRule (2700, 4064, 5461 mm), a 4500 mm page at 300 dpi
    // gives {300, 4500 mm}, at 400 dpi {400, 4064 mm} and at 600 dpi {600, 2700 mm}: the higher
    // the resolution in use, the sooner the height is cut.
    switch (band) {
    case 0:
        if (Within(h, t.t0, t.t0Strict)) return {600, h};
        if (h <= t.t1) return {400, h};
        if (h <= t.t2) return {300, h};
        return {200, h};
    case 1:
        if (Within(h, t.t0, t.t0Strict)) return {600, h};
        if (h <= t.t1) return {400, h};
        return {300, std::min(h, t.t2)};
    case 2:
        if (Within(h, t.t0, t.t0Strict)) return {600, h};
        return {400, std::min(h, t.t1)};
    default:
        return {600, std::min(h, clamp0)};
    }
}

}  // namespace

LongPageResult ApplyLongPageRule(int32_t devType, bool merging, SANE_Int resolution,
                                 SANE_Word height) {
    const int band = Band(resolution);
    if (merging) {
        if (band <= 1) {
            return {height < QOR_FIX_431_8MM ? 600 : 300, std::min(height, QOR_FIX_863_6MM)};
        }
        return {600, std::min(height, kJustUnder431_8)};
    }
    if (devType == 33) return {600, height};
    if (DevTypeIn(devType, {{0, 27}, {32, 32}, {1007, 1007}})) {
        if (band == 0) return {height <= QOR_FIX_863_6MM ? 600 : 200, height};
        return {600, std::min(height, QOR_FIX_863_6MM)};
    }
    if (DevTypeIn(devType, {{70, 74}, {1003, 1003}})) {
        return ByTiers({QOR_FIX_431_8MM, true, QOR_FIX_863_6MM, k3175}, band, height);
    }
    if (DevTypeIn(devType, {{85, 87}})) {
        return ByTiers({QOR_FIX_863_6MM, false, k4064, k5461}, band, height);
    }
    if (DevTypeIn(devType, {{88, 89}})) {
        return ByTiers({QOR_FIX_863_6MM, false, k2700, k3175}, band, height);
    }
    return ByTiers({k2700, false, k4064, k5461}, band, height);
}

// Run this after the range setters. It compares with the maxima alone, so a value is lowered or
// left as it is.
void LowerGeometryToRanges() {
    g_OptSelected[OPTION_BR_X] = std::min(g_OptSelected[OPTION_BR_X], g_rBottomRightX.max);
    g_OptSelected[OPTION_TL_X] = std::min(g_OptSelected[OPTION_TL_X], g_rTopLeftX.max);
    g_OptSelected[OPTION_BR_Y] = std::min(g_OptSelected[OPTION_BR_Y], g_rBottomRightY.max);
    g_OptSelected[OPTION_TL_Y] = std::min(g_OptSelected[OPTION_TL_Y], g_rTopLeftY.max);
}
