#include "qx_received_page.h"

#include "dravo_log.h"
#include "jpeg_decode.h"
#include "engine/imagedata.h"
#include "wire/qx_result_codes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
constexpr const char* kFunction = "ImageProcess";
}

void FixRawColourPage(unsigned char* image, std::size_t size, const QX_IMAGEDATA_PARAMETERS& geometry) {
    if (!image) return;
    const int64_t bytesPerLine = std::max<int64_t>(geometry.iBytesPerLine, 0);
    const int64_t declared = bytesPerLine * std::max<int64_t>(geometry.iLines, 0);
    const std::size_t held = std::min<std::size_t>(size, static_cast<std::size_t>(declared));
    if (static_cast<int64_t>(size) < declared) {
        WriteLog(LOG_ERROR, kFunction, "the page holds fewer bytes than its geometry");
    }
    if (bytesPerLine > 0) {
        // Whole pixels only, and never past the line or the buffer.
        const std::size_t pixelsPerLine =
            static_cast<std::size_t>(std::clamp<int64_t>(geometry.iPixelsPerLine, 0, bytesPerLine / 3));
        for (std::size_t start = 0; start < held; start += static_cast<std::size_t>(bytesPerLine)) {
            const std::size_t available = std::min<std::size_t>(held - start, static_cast<std::size_t>(bytesPerLine));
            const std::size_t pixels = std::min(pixelsPerLine, available / 3);
            unsigned char* row = image + start;
            for (std::size_t x = 0; x < pixels; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        }
    }
    for (std::size_t i = 0; i < held; ++i) image[i] = static_cast<unsigned char>(~image[i]);
}

uint32_t PrepareReceivedSide(unsigned char** image, uint32_t* size, QX_IMAGEDATA_PARAMETERS& geometry,
                             const QOR_PROP_INFO& properties, bool lengthUnknown, PageBufferPool* pool) {
    if (!image || !*image || !size) return QX_OK;
    if (!properties.ucJpegTransfer) {
        FixRawColourPage(*image, *size, geometry);
        if (FitLinesToBytes(geometry, *size)) WriteLog(LOG_ERROR, kFunction, "a short page keeps the lines it holds");
        return QX_OK;
    }
    if (properties.iPaperSize == 15 || lengthUnknown) {
        if (!UpdateJPEGParam(*image, *size, geometry)) {
            WriteLog(LOG_ERROR, kFunction, "UpdateJPEGParam() Error");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
        WriteLog(LOG_TRACE, kFunction, "UpdateJPEGParam() OK");
    }
    // The stream's own length bounds the decoder, not the page size it
    // decodes to: a stream corrupt before its end must not be read past.
    JpegDecoded decodedSize;
    unsigned char* decoded = ReadDataFromJpeg(*image, *size, geometry, &decodedSize, pool);
    if (!decoded) {
        WriteLog(LOG_ERROR, kFunction, "ReadDataFromJpeg() == NULL");
        if (decodedSize.outOfMemory) return QX_ERR_CTL_NO_MEM;
        // A stream that does not decode is the device's data gone wrong,
        // not a lack of memory.
        WriteLog(LOG_ERROR, kFunction, "the JPEG page cannot be decoded");
        return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
    }
    // The steps after this one read the page by its geometry: rows of
    // another length (a gray stream for a colour window) are not this page.
    if (geometry.iBytesPerLine <= 0 || decodedSize.bytesPerLine != static_cast<std::size_t>(geometry.iBytesPerLine)) {
        ReleasePageBuffer(pool, decoded);
        WriteLog(LOG_ERROR, kFunction, "the JPEG page's rows differ from its window");
        return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
    }
    std::free(*image);  // the stream: far smaller than the pages the pool keeps
    *image = decoded;
    *size = static_cast<uint32_t>(std::min<std::size_t>(decodedSize.bytes, UINT32_MAX));
    FitLinesToBytes(geometry, *size);
    return QX_OK;
}
