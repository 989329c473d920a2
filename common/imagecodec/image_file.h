// Image files for tests, the simulator and tools: PNG, binary PNM and JPEG
// read, PNG written, through libpng and libjpeg.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace imagecodec {

// How a file's samples come back.
enum class FileLayout {
    // As stored: gray (and bilevel, as 0 and 255) CV_8UC1 or CV_16UC1, colour
    // CV_8UC3 or CV_16UC3 (B,G,R), a PNG with alpha or a transparent colour
    // CV_8UC4 or CV_16UC4 (B,G,R,A). JPEG orientation tags are not applied.
    AsStored,
    // Always CV_8UC3 (B,G,R), alpha dropped, 16-bit samples brought to 8 bits,
    // JPEG pictures turned upright by their orientation tag.
    Bgr,
};

// The file's type is told by its first bytes. Empty when it cannot be read.
cv::Mat ReadImageFile(const std::string& path, FileLayout layout);

// CV_8UC1 as gray, CV_8UC3 (B,G,R) as RGB, CV_8UC4 (B,G,R,A) as RGBA,
// CV_16U likewise at 16 bits. The file is created 0644. False on any failure.
bool WritePngFile(const std::string& path, const cv::Mat& image);

// Readers of one type, for the dispatch above.
cv::Mat ReadPng(const std::string& bytes, FileLayout layout);
cv::Mat ReadPnm(const std::string& bytes, FileLayout layout);

}  // namespace imagecodec
