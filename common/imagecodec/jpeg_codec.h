// JPEG streams to and from OpenCV images through libjpeg, giving the bytes
// and pixels OpenCV's own codec gives with its default settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace imagecodec {

// How a decoded stream is laid out.
enum class JpegLayout {
    AsStored,  // gray streams as CV_8UC1, colour streams as CV_8UC3 (B,G,R)
    Bgr,       // always CV_8UC3 (B,G,R); gray samples repeated
    Gray,      // always CV_8UC1; colour streams give their luma
};

// A baseline JFIF stream of a CV_8UC1 or CV_8UC3 (B,G,R) image at `quality`
// (1-100) with libjpeg's defaults: 2x2 chroma subsampling, standard Huffman
// tables, no restart markers; `progressive` gives libjpeg's simple
// progression instead. Empty for other image types or on failure.
std::vector<uint8_t> EncodeJpeg(const cv::Mat& image, int quality = 95, bool progressive = false);

// The decoded stream, turned upright by its EXIF orientation unless
// `keep_orientation`. Four-component (CMYK, YCCK) streams count as colour and
// give B,G,R or gray as OpenCV makes them of Adobe CMYK. Rows the stream ends
// before are zero. Empty when the stream cannot be decoded (a bad header, a
// fatal error).
cv::Mat DecodeJpeg(const uint8_t* bytes, size_t length, JpegLayout layout, bool keep_orientation = false);

}  // namespace imagecodec
