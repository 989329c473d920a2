/*
 * Finds the orientation entry among a JPEG's saved markers and applies it to decoded pixels.
 * ReadExifOrientation takes the byte order from the block's header, follows the offset to the
 * first directory and scans its entries. Multi-byte values go through TiffReader, which refuses
 * reads past the end, so a block cut short before the entry is found counts as Upright.
 * TurnUpright builds its turns from a transpose, a flip or both.
 */
#include "imagecodec/exif_orientation.h"

#include <cstdint>

namespace imagecodec {
namespace {

constexpr int kApp1 = JPEG_APP0 + 1;
constexpr size_t kTiffStart = 6;  // after "Exif\0\0"
constexpr uint16_t kOrientationTag = 0x0112;
constexpr size_t kEntryBytes = 12;

struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool big_endian;

    bool U16(size_t at, uint16_t& value) const
    {
        // Testing `at > size` first keeps `size - at` from wrapping around.
        if (at > size || size - at < 2)
            return false;
        value = big_endian ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at + 1] << 8 | data[at]);
        return true;
    }
    bool U32(size_t at, uint32_t& value) const
    {
        uint16_t first = 0, second = 0;
        if (!U16(at, first) || !U16(at + 2, second))
            return false;
        value = big_endian ? uint32_t(first) << 16 | second : uint32_t(second) << 16 | first;
        return true;
    }
};

}  // namespace

ExifOrientation ReadExifOrientation(jpeg_saved_marker_ptr markers)
{
    while (markers != nullptr && markers->marker != kApp1)
        markers = markers->next;
    if (markers == nullptr || markers->data_length <= kTiffStart)
        return ExifOrientation::Upright;
    const uint8_t* tiff = markers->data + kTiffStart;
    const size_t size = markers->data_length - kTiffStart;
    // The byte-order letter stands twice, II for little-endian or MM for big-endian; 8 bytes also
    // cover the directory offset read at 4.
    if (size < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
        return ExifOrientation::Upright;
    const TiffReader reader{tiff, size, tiff[0] == 'M'};
    uint32_t directory = 0;
    uint16_t entries = 0;
    if (!reader.U32(4, directory) || !reader.U16(directory, entries))
        return ExifOrientation::Upright;
    for (size_t i = 0; i < entries; ++i) {
        // The 2-byte entry count comes first: with the directory at 8, entry 0 starts at 10 and
        // entry 1 at 22.
        const size_t entry = size_t(directory) + 2 + i * kEntryBytes;
        uint16_t tag = 0, value = 0;
        if (!reader.U16(entry, tag) || !reader.U16(entry + 8, value))
            break;
        if (tag == kOrientationTag)
            return value >= 1 && value <= 8 ? ExifOrientation(value) : ExifOrientation::Upright;
    }
    return ExifOrientation::Upright;
}

void TurnUpright(cv::Mat& image, ExifOrientation orientation)
{
    switch (orientation) {
    case ExifOrientation::Upright: break;
    case ExifOrientation::MirroredLeftRight: cv::flip(image, image, 1); break;
    case ExifOrientation::UpsideDown: cv::flip(image, image, -1); break;
    case ExifOrientation::MirroredTopBottom: cv::flip(image, image, 0); break;
    case ExifOrientation::Transposed: cv::transpose(image, image); break;
    case ExifOrientation::TurnedLeft:
        // The pixel at row r, column c ends at row c, column rows - 1 - r: a clockwise quarter
        // turn. Width and height change places.
        cv::transpose(image, image);
        cv::flip(image, image, 1);
        break;
    case ExifOrientation::Transverse:
        cv::transpose(image, image);
        cv::flip(image, image, -1);
        break;
    case ExifOrientation::TurnedRight:
        cv::transpose(image, image);
        cv::flip(image, image, 0);
        break;
    }
}

}  // namespace imagecodec
