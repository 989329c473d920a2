// The 64-byte window descriptor of Set Window, as the device reads it.
#pragma once

#include <cstdint>
#include <vector>

namespace dravosim {

struct Window {
  uint8_t id = 0;
  uint16_t x_resolution = 0, y_resolution = 0;
  uint32_t upper_left_x = 0, upper_left_y = 0;  // 1/1200 inch
  uint32_t width = 0, length = 0;               // 1/1200 inch
  uint8_t threshold = 0;
  uint8_t composition = 0;  // 0 lineart, 1 halftone, 2 grey, 5 colour
  uint8_t bits_per_pixel = 0;
  uint8_t compression = 0;  // 0 none, 0x81-0x83 JPEG
  uint8_t compression_argument = 0;
  uint32_t page_width = 0, page_length = 0;
  uint8_t raw[64] = {};

  uint32_t PixelsPerLine() const { return uint32_t(uint64_t(width) * x_resolution / 1200); }
  uint32_t Lines() const { return uint32_t(uint64_t(length) * y_resolution / 1200); }
};

constexpr std::size_t kWindowDescriptorLength = 64;
constexpr std::size_t kWindowHeaderLength = 8;

// Parses one descriptor; false when a field is out of what the device accepts
// (unknown id, resolution outside 50..600, empty area, unknown composition).
bool ParseWindow(const uint8_t* descriptor, Window* window);

inline bool IsKnownWindowId(uint8_t id) {
  return id == 0x00 || id == 0x80 || id == 0x01 || id == 0x81;
}

}  // namespace dravosim
