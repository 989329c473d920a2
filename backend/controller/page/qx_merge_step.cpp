// Front and back of a duplex page joined into one image by the image
// library's MergeImage.
#include "qx_page_steps.h"
#include "qx_unit_results.h"

#include "devices/device_table.h"
#include "dravo_log.h"
#include "loader/library_loader.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr int32_t kBlackAndWhite = 4;

// Library layout for the back side location property.
int MergeLayout(uint8_t backSideLocation) {
    switch (backSideLocation) {
    case 1: return 0;  // "Bottom": front above back
    case 2: return 3;  // "Left": back on the left
    case 3: return 2;  // "Right": front on the left
    default: return 1; // "Top": back above front
    }
}

bool ModelOffersBackground() { return g_tpDevCtlInfo && g_tpDevCtlInfo->tBackground.iSupport != 0; }

}  // namespace

int QxPageSteps::MergeImage(char*** images, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::MergeImage";
    if (!page) {
        WriteLog(LOG_ERROR, kFunc, "stpImageData == NULL");
        return -2;
    }
    if (!images || !images[0] || !images[1] || !*images[0] || !*images[1]) {
        WriteLog(LOG_ERROR, kFunc,
                 "cpImageData == NULL || cpImageData[SITE_FRONT] == NULL || cpImageData[SITE_BACK] == NULL \t "
                 "|| *cpImageData[SITE_FRONT] == NULL || *cpImageData[SITE_BACK] == NULL");
        return -2;
    }
    auto merge = reinterpret_cast<MERGE_IMAGE_FN>(g_KEZT_MergeImageFunction);
    if (!merge) {
        WriteLog(LOG_ERROR, kFunc, "g_KEZT_MergeImageFunction == NULL");
        return -5;
    }
    I3ipImageInfo front = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(*images[0]), page->FrontParam,
                                            m_stepProps.SCAN_RES_X);
    I3ipImageInfo back = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(*images[1]), page->BackParam,
                                           m_stepProps.SCAN_RES_X);
    I3ipImageInfo out{};
    const bool flip = m_stepProps.ucBackSideRotation == 1;
    const bool whiteFill = !ModelOffersBackground() || m_stepProps.ucBackground == 0;
    int result;
    {
        std::lock_guard<std::mutex> hold(ImageLibraryLock());
        result = merge(&front, &back, MergeLayout(m_stepProps.ucBackSideLocation), flip, whiteFill, &out);
    }
    // The half turn of a 1-bit back side may move it into a new block; the
    // page keeps whichever block now holds the back side.
    if (back.data && back.data != reinterpret_cast<unsigned char*>(*images[1])) {
        std::free(*images[1]);
        *images[1] = reinterpret_cast<char*>(back.data);
        page->BackParam.iBytesPerLine = static_cast<int32_t>(back.bytesPerLine);
    }
    if (result != 0) {
        std::free(out.data);
        return UnitFailure(kFunc, result);
    }
    std::free(page->MergedImageData);
    page->MergedImageData = out.data;
    page->MergedParam.iPixelsPerLine = static_cast<int32_t>(out.width);
    page->MergedParam.iLines = static_cast<int32_t>(out.height);
    page->MergedParam.iBytesPerLine = static_cast<int32_t>(out.bytesPerLine);
    if (AutoColor()) {
        const bool bothBw = page->FrontParam.iDetectedKind == kBlackAndWhite &&
                            page->BackParam.iDetectedKind == kBlackAndWhite;
        page->MergedParam.iColor = bothBw ? 0 : 1;
        page->MergedParam.iLastFrame = 1;
        page->MergedParam.iBitsPerSample = bothBw ? 1 : 8;
    }
    std::free(*images[0]);
    std::free(*images[1]);
    *images[0] = nullptr;
    *images[1] = nullptr;
    return 0;
}
