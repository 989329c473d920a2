// The images that a sheet's sides show: read from files, or drawn by a page
// generator. The generator is a seam: the test kit's generator can be
// installed with SetPageGenerator; a small built-in one serves until then.
#pragma once

#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "dravosim/scenario.h"

namespace dravosim {

// Draws a page (8-bit, 3 channels, BGR) at `dpi` from the text after
// "generated:" (space-separated key=value pairs).
using PageGenerator = std::function<cv::Mat(const std::string& parameters, int dpi)>;

void SetPageGenerator(PageGenerator generator);

// The built-in generator: keys width_mm (210), height_mm (297), seed (1),
// colour (1: coloured blocks, 0: black and grey only).
cv::Mat BuiltinGeneratedPage(const std::string& parameters, int dpi);

// The side as an 8-bit BGR image; an empty Mat when the side has no source.
// Throws std::runtime_error when a file cannot be read.
cv::Mat LoadSide(const SideSource& side, int dpi);

}  // namespace dravosim
