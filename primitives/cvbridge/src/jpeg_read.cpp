// JPEG streams decoded into pages through libjpeg.
#include <cstdlib>
#include <cstring>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "imagecodec/jpeg_codec.h"
#include "page_geometry.h"

namespace {

// The decoded pixels in a new page: its own heap block, the decoder's row step.
int16_t MakePage(const cv::Mat& decoded, int depth, VDLIMG** out)
{
    // The page record keeps its row step and byte count as int32_t, so both must fit. A 30000 x
    // 30000 colour image needs 90000 * 30000 = 2,700,000,000 bytes, above 2,147,483,647, and gives
    // kMemFullErr.
    const size_t bytes = decoded.step[0] * size_t(decoded.rows);
    if (decoded.step[0] > size_t(std::numeric_limits<int32_t>::max()) ||
        bytes > size_t(std::numeric_limits<int32_t>::max()))
        return kMemFullErr;
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (pixels == nullptr)
        return kMemFullErr;
    // Whole rows are copied with the decoder's step, so rowBytes must be that same step and not
    // cols times the pixel size.
    std::memcpy(pixels, decoded.data, bytes);
    auto* page = static_cast<VDLIMG*>(std::malloc(sizeof(VDLIMG)));
    // The pixel block has no owner until the record exists, so it is released here by hand.
    if (page == nullptr) {
        std::free(pixels);
        *out = nullptr;
        return kMemFullErr;
    }
    *page = VDLIMG{pixels, depth, decoded.cols, decoded.rows, int32_t(decoded.step[0]), int32_t(bytes)};
    *out = page;
    return kNoErr;
}

// Geometry is an output here: the record is written only after the decode succeeds, and its depth
// then goes into the page.
int16_t Read(const uint8_t* bytes, uint32_t length, ImageGeometry*** geometry, VDLIMG** out)
{
    if (bytes == nullptr || length == 0 || geometry == nullptr || *geometry == nullptr || **geometry == nullptr ||
        out == nullptr)
        return kParamErr;
    cv::Mat decoded = imagecodec::DecodeJpeg(bytes, length, imagecodec::JpegLayout::AsStored);
    if (decoded.empty())
        return kParamErr;
    ImageGeometry& record = ***geometry;
    if (decoded.channels() == 1) {
        record.depth = 8;
    } else if (decoded.channels() == 3) {
        // The three-channel decode arrives in BGR order while pages hold RGB, so the channels are
        // swapped before MakePage copies them.
        cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
        record.depth = 24;
    } else {
        return kParamErr;
    }
    record.width = decoded.cols;
    record.height = decoded.rows;
    return MakePage(decoded, record.depth, out);
}

// Unlike Read, this takes the size in the geometry record as a requirement and updates only the
// depth.
int16_t ReadSplit(const uint8_t* bytes, uint32_t length, ImageGeometry** geometry, VDLIMG** out)
{
    if (bytes == nullptr || length == 0 || geometry == nullptr || *geometry == nullptr || out == nullptr)
        return kParamErr;
    cv::Mat decoded = imagecodec::DecodeJpeg(bytes, length, imagecodec::JpegLayout::Bgr);
    if (decoded.empty())
        return kParamErr;
    ImageGeometry& record = **geometry;
    // A stream whose size differs from the record is refused before a page is made, leaving both
    // the record and *out as they were.
    if (decoded.cols != record.width || decoded.rows != record.height)
        return kParamErr;
    // The Bgr layout was requested from the decoder, so the swap to RGB and depth 24 apply without
    // a test of the channel count.
    cv::cvtColor(decoded, decoded, cv::COLOR_BGR2RGB);
    record.depth = 24;
    return MakePage(decoded, 24, out);
}

}  // namespace

extern "C" {

int16_t ReadJPEG(const uint8_t* bytes, uint32_t length, ImageGeometry*** geometry, VDLIMG** out)
{
    // The guard turns exceptions from the decoder or OpenCV into error codes, and disposes a page
    // that had reached *out by then.
    return GuardOSErr([&] { return Read(bytes, length, geometry, out); }, out);
}

int16_t ReadJPEGWithIPP(const uint8_t* bytes, uint32_t length, ImageGeometry*** geometry, VDLIMG** out)
{
    return ReadJPEG(bytes, length, geometry, out);
}

int16_t ReadSplitJPEG(const uint8_t* bytes, uint32_t length, ImageGeometry** geometry, VDLIMG** out)
{
    return GuardOSErr([&] { return ReadSplit(bytes, length, geometry, out); }, out);
}

}  // extern "C"
