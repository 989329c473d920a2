// Result codes of the scan-property checks, one per setting. They share the
// device-condition range and map to SANE status by value.
#pragma once

#include <cstdint>

// These values do not fit a signed 32-bit integer, so keep them in uint32_t when storing or
// comparing them.
constexpr uint32_t QX_ERR_CTL_PAPER_SIZE = 0xD004001B;
constexpr uint32_t QX_ERR_CTL_RES_X = 0xD004001C;
constexpr uint32_t QX_ERR_CTL_RES_Y = 0xD004001D;
constexpr uint32_t QX_ERR_CTL_SCAN_MODO = 0xD004001E;
// The numbers are not consecutive: this one follows 0xD004001E. Since the range is shared with the
// device conditions, a gap does not mean that a value is free, and a test for first to last would
// not single out these codes.
constexpr uint32_t QX_ERR_CTL_SCAN_FACE = 0xD0040025;
constexpr uint32_t QX_ERR_CTL_BRIGHTNESS = 0xD0040026;
constexpr uint32_t QX_ERR_CTL_CONTRAST = 0xD0040027;
constexpr uint32_t QX_ERR_CTL_DF = 0xD0040030;
constexpr uint32_t QX_ERR_CTL_BG_COLOR = 0xD0040031;
constexpr uint32_t QX_ERR_CTL_DROPOUT_COLOR = 0xD0040032;
constexpr uint32_t QX_ERR_CTL_SLEEP_TIMER = 0xD0040035;
constexpr uint32_t QX_ERR_CTL_EMPHASIS = 0xD0040036;
constexpr uint32_t QX_ERR_CTL_JPEG_TYPE = 0xD0040038;
constexpr uint32_t QX_ERR_CTL_JPEG_QUALITY = 0xD0040039;
constexpr uint32_t QX_ERR_CTL_PAGE_AUTO_PRIORITY = 0xD004003A;
constexpr uint32_t QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE = 0xD004003B;
// Sensitivity and the two dot ratios have separate codes, so a refusal names the exact blank-page
// setting.
constexpr uint32_t QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY = 0xD004003C;
constexpr uint32_t QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO = 0xD004003D;
constexpr uint32_t QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO = 0xD004003E;
constexpr uint32_t QX_ERR_CTL_BW_SQVR_VARIANCE = 0xD004003F;
constexpr uint32_t QX_ERR_CTL_PAPER_PROTECTION_MODE = 0xD0040042;
constexpr uint32_t QX_ERR_CTL_SHADOW = 0xD0040045;
constexpr uint32_t QX_ERR_CTL_GAMMA = 0xD0040046;
