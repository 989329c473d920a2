// Turns a side's page into the bytes the device sends for a window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "dravosim/scenario.h"
#include "dravosim/window_descriptor.h"

namespace dravosim {

struct RenderedSide {
  std::vector<uint8_t> bytes;
  uint32_t pixels = 0, lines = 0;                // of the image sent
  uint32_t detect_pixels = 0, detect_lines = 0;  // of the paper inside it
};

// Scales `page` (drawn at `page_dpi`; empty = a blank sheet) to the window's
// resolutions and cuts the window's area from it; the sheet is centred on
// the window's page width (the feeder's middle line), beyond its edges the
// device sees `background` (with `white_backing`, a real white backing:
// a little darker than white, with the sheet's shadow it names),
// and it stops at the paper's end. Raw
// form: colour as B,G,R, grey as one byte, lineart as bits (1 = white, first
// pixel in the high bit), then every byte inverted. JPEG form (colour and
// grey only): a plain JPEG file.
// With `crop_to_paper` (automatic page size, "speed") the lines are also cut
// to the paper's edges. Otherwise `margin_lines` lines of backing come before
// the sheet's leading edge and after its trailing edge, as a page-auto scan
// reads them (within the window's length). A sheet fed `skew_deg` askew
// (counter-clockwise positive) is turned about its centre and lies in its
// bounding box, the backing (and its shadow) showing around it.
RenderedSide RenderSide(const cv::Mat& page, int page_dpi, const Window& window,
                        uint8_t background, bool jpeg, bool crop_to_paper = false, int margin_lines = 0,
                        const std::optional<BackingShadow>& white_backing = std::nullopt, double skew_deg = 0.0);

}  // namespace dravosim
