/*
 * Decodes a big-endian window descriptor into a Window and then checks that the values can be
 * scanned. All fields are filled before the first check, so a refused window still holds what was
 * sent.
 */
#include "dravosim/window_descriptor.h"

#include <cstring>

namespace dravosim {
namespace {

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// `d` must hold kWindowDescriptorLength bytes, since all of them are copied before anything is
// checked.
bool ParseWindow(const uint8_t* d, Window* w) {
  std::memcpy(w->raw, d, kWindowDescriptorLength);
  w->id = d[0];
  w->x_resolution = Be16(d + 2);
  w->y_resolution = Be16(d + 4);
  w->upper_left_x = Be32(d + 6);
  w->upper_left_y = Be32(d + 10);
  w->width = Be32(d + 14);
  w->length = Be32(d + 18);
  w->threshold = d[23];
  w->composition = d[25];
  w->bits_per_pixel = d[26];
  w->compression = d[32];
  w->compression_argument = d[33];
  w->page_width = Be32(d + 54);
  w->page_length = Be32(d + 58);

  if (!IsKnownWindowId(w->id) || d[1] != 0) return false;
  if (w->x_resolution < 50 || w->x_resolution > 600) return false;
  if (w->y_resolution < 50 || w->y_resolution > 600) return false;
  if (w->PixelsPerLine() == 0 || w->Lines() == 0) return false;
  // Compositions 0 and 1 need 1 bit per pixel, 2 and 5 need 8; others are refused.
  switch (w->composition) {
    case 0:
    case 1:
      if (w->bits_per_pixel != 1) return false;
      break;
    case 2:
    case 5:
      if (w->bits_per_pixel != 8) return false;
      break;
    default:
      return false;
  }
  // Zero or 0x81 to 0x83 passes.
  if (w->compression != 0 && (w->compression < 0x81 || w->compression > 0x83)) return false;
  return true;
}

}  // namespace dravosim
