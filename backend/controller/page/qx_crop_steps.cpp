// Cutting a page to its frame, to the requested area of an overscan, and
// deskew and crop through the image library's engine.
#include "qx_page_steps.h"
#include "qx_unit_results.h"

#include "dravo_log.h"
#include "loader/library_loader.h"
#include "devctl/qor_devctl_qxzavrin.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The deskew engine's allocation function: the output's pixels from the
// controller's page pool.
int32_t AcquireCropOutput(I3ipImageInfo* image, void* pool) {
    // A pool that gives no buffer is reported as an error code, so the engine does not get success
    // with a null pointer.
    image->data = static_cast<uint8_t*>(static_cast<PageBufferPool*>(pool)->Acquire(image->dataSize));
    return image->data ? 0 : I3IP_RESULT_NO_MEMORY;
}

}  // namespace

// Cuts the page in place, packing the rows to out's row length. Returns 0, -1 without memory or -2
// for a bad request. Neither geometry record is changed.
int QxPageSteps::ImageCrop(char* image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out, int mode) const {
    static const char* const kFunc = "QorDevCtlQxzavrin::ImageCrop";
    if (!image || !in || !out || out->iPixelsPerLine > in->iPixelsPerLine || out->iLines > in->iLines ||
        out->iBytesPerLine < 0 || out->iLines < 0) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    // Mode 3 centres the frame at 3 bytes per pixel: 1000 pixels cut to 800 skip 100 pixels, or
    // 300 bytes. An odd difference rounds down, and other modes start at the left edge.
    const long start = mode == 3 ? (in->iPixelsPerLine - out->iPixelsPerLine) / 2 * 3L : 0L;
    // A frame whose rows would reach past the page's rows is a bad request.
    if (start + out->iBytesPerLine > in->iBytesPerLine) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // asked for.
    char* row = static_cast<char*>(std::malloc(out->iBytesPerLine > 0 ? out->iBytesPerLine : 1));
    if (!row) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_OUTOFMEMORY");
        return -1;
    }
    const char* source = image + start;
    // Source and target can overlap, so each row goes through the spare buffer. Working from the
    // top down is needed too: a packed row never reaches past the start of the next unread one.
    for (int y = 0; y < out->iLines; ++y, source += in->iBytesPerLine) {
        std::memcpy(row, source, out->iBytesPerLine);
        std::memcpy(image + static_cast<long>(y) * out->iBytesPerLine, row, out->iBytesPerLine);
    }
    std::free(row);
    return 0;
}

// Builds the result in a new buffer, since the requested area may be larger than the page. On
// success *image, which must come from malloc, is freed and replaced; on an error it stays as it
// was.
int QxPageSteps::ImageCropOfOverscan(char** image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out,
                                     unsigned char fill) const {
    static const char* const kFunc = "QorDevCtlQxzavrin::ImageCropForOverscan";
    if (!image || !*image || !in || !out || in->iBytesPerLine < 0 || out->iBytesPerLine < 0 || in->iLines < 0 ||
        out->iLines < 0) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    const size_t total = static_cast<size_t>(out->iBytesPerLine) * out->iLines;
    char* cropped = static_cast<char*>(std::malloc(total ? total : 1));
    if (!cropped) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_OUTOFMEMORY");
        return -1;
    }
    // What the page does not cover, to the right or below, keeps this fill value.
    std::memset(cropped, fill, total);
    // Positive when the page is wider than the request, which centres the cut. If negative, the
    // page's rows are copied from their start to the left edge: 800 pixels into 1000 leave 600
    // bytes of fill on the right.
    const long d = (in->iPixelsPerLine - out->iPixelsPerLine) / 2 * 3L;
    const int rows = in->iLines < out->iLines ? in->iLines : out->iLines;
    // Bounded by both rows, whatever the geometry records claim.
    long from = d >= 0 ? d : 0;
    long length = d >= 0 ? out->iBytesPerLine : in->iBytesPerLine;
    if (length > in->iBytesPerLine - from) length = in->iBytesPerLine - from;
    if (length > out->iBytesPerLine) length = out->iBytesPerLine;
    // memcpy takes an unsigned size, so a negative length would turn into a huge one.
    if (length < 0) length = 0;
    for (int y = 0; y < rows; ++y)
        std::memcpy(cropped + static_cast<long>(y) * out->iBytesPerLine,
                    *image + static_cast<long>(y) * in->iBytesPerLine + from, length);
    std::free(*image);
    *image = cropped;
    return 0;
}

// Deskews and crops one side through the engine. With hardware processing, or without the engine
// function, the page is left uncut and 0 is returned, so the caller carries on.
int QxPageSteps::CropPageNew(char*** images, int side, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::CropPageNew";
    if (m_stepProps.HW_PROCESSING) return 0;
    auto deskew = reinterpret_cast<DESKEW_AND_CROPPING_FN>(g_fcp_DeskewAndCropping);
    if (!deskew) {
        WriteLog(LOG_ERROR, kFunc, "g_fcp_DeskewAndCropping == NULL");
        return 0;
    }
    if (!PageSideOk(kFunc, page, images, side)) return -2;
    // A reference into the page record, so the new size written below takes effect there.
    QX_IMAGEDATA_PARAMETERS& geometry = SideGeometry(page, side);
    if (geometry.iPixelsPerLine <= 0) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    I3ipImageInfo in = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(*images[side]), geometry,
                                         m_stepProps.SCAN_RES_X);
    I3ipImageInfo out{};
    const bool flatbed = m_stepProps.ucSource == QX_SOURCE_FLATBED;
    _I3IP_CROP_INFO request{};
    // Without a pool the allocation function stays null.
    if (m_pool) {
        // The cut page goes into a page buffer of the batch rather than fresh memory.
        request.pfnAllocImage = &AcquireCropOutput;
        request.pAllocContext = m_pool;
    }
    // A flatbed page is only analysed: the engine gets no output image, and pixels and geometry
    // stay as they are.
    request.uAnalysisFlags = flatbed ? I3IP_ANALYSIS_FRAMED : I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
    request.uCropMode = flatbed ? 0 : I3IP_CROP_MODE_CROP;
    // The fill bit is or-ed in so that the crop bit chosen above survives.
    if (m_stepProps.ucEdgeRepair) {
        request.uCropMode |= I3IP_CROP_MODE_TORN_FILL;
        request.nFillMode = I3IP_FILL_MODE_BACKEND;
        request.nTornEdgeFill = I3IP_TORN_FILL_NEIGHBOURING;
    }
    int toneEdge = 0;
    int result;
    {
        // Held for the engine call only, so other users of this lock do not wait for the logging
        // or the buffer exchange.
        std::lock_guard<std::mutex> hold(ImageLibraryLock());
        result = deskew(&in, &request, flatbed ? nullptr : &out, &toneEdge);
    }
    WriteLogF(LOG_DEBUG, kFunc, "func_name: ToneEdge_Result=%d", toneEdge);

    if (result == 0) {
        if (flatbed) return 0;
        geometry.iPixelsPerLine = static_cast<int32_t>(out.width);
        geometry.iLines = static_cast<int32_t>(out.height);
        geometry.iBytesPerLine = static_cast<int32_t>(out.bytesPerLine);
        // The engine reads the old pixels through `in`, so they can be released only once it has
        // returned.
        ReleasePageBuffer(m_pool, *images[side]);
        *images[side] = reinterpret_cast<char*>(out.data);
        return 0;
    }
    // An engine that fails after allocating its output leaves it to us.
    std::free(out.data);
    // The side keeps its old pixels and geometry after a failure.
    return UnitFailure(kFunc, result, I3IP_RESULT_ENGINE_PARAMETER);
}
