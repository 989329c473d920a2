/*
 * Loads a file whole into memory and hands it to the decoder its first bytes call for. A failed
 * read, an empty file or an unknown signature gives an empty image.
 */
#include "imagecodec/image_file.h"

#include <fstream>
#include <iterator>

#include <opencv2/imgproc.hpp>

#include "imagecodec/jpeg_codec.h"

namespace imagecodec {
namespace {

bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a stream error counts as failure; an empty file passes here and then matches no
    // signature.
    return !in.bad();
}

bool StartsWith(const std::string& bytes, const char* magic, size_t length)
{
    return bytes.size() >= length && bytes.compare(0, length, magic, length) == 0;
}

}  // namespace

cv::Mat ReadImageFile(const std::string& path, FileLayout layout)
{
    std::string bytes;
    if (!ReadWhole(path, bytes))
        return cv::Mat();
    if (StartsWith(bytes, "\xFF\xD8\xFF", 3)) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        // The final `true` keeps the stored orientation; the Bgr call leaves it at its default, so
        // the picture is turned.
        return layout == FileLayout::Bgr ? DecodeJpeg(data, bytes.size(), JpegLayout::Bgr)
                                         : DecodeJpeg(data, bytes.size(), JpegLayout::AsStored, true);
    }
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8))
        return ReadPng(bytes, layout);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '4' && bytes[1] <= '6')
        return ReadPnm(bytes, layout);
    return cv::Mat();
}

}  // namespace imagecodec
