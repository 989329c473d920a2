// The calls into the image units: background smoothing, page split,
// automatic binarization and colour detection.
#include "qx_page_steps.h"
#include "qx_unit_results.h"

#include "dravo_log.h"
#include "loader/library_loader.h"
#include "wire/qx_result_codes.h"

#include <cstdlib>

namespace {

// The kind matters only when AutoColor() holds. Colour cleanup then passes over pages of this
// kind, while binarization outside multi-image mode takes no others.
constexpr int32_t kBlackAndWhite = 4;

// The first failure of a series decides its result.
void KeepFirst(int& first, int result) {
    // Zero means no failure so far, so results of -5 and then -1 leave -5. The later step has
    // still run and logged its own error.
    if (first == 0) first = result;
}

}  // namespace

// Swaps the pixels of one side for the unit's smoothed ones. `upperHalf` counts only while
// ucSplitImage is set; `images` must then be the pair built for that same half, because the
// geometry comes from the half's record.
int QxPageSteps::ColorCleanup(char*** images, int side, bool upperHalf, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::ColorCleanup";
    if (!PageSideOk(kFunc, page, images, side)) return -2;
    auto smooth = reinterpret_cast<BG_SMOOTHING_FN>(g_KEZT_BACKSOFTENFunction);
    if (!smooth) {
        WriteLog(LOG_ERROR, kFunc, "g_KEZT_BACKSOFTENFunction == NULL");
        return -5;
    }
    const QX_IMAGEDATA_PARAMETERS& geometry =
        m_stepProps.ucSplitImage ? HalfGeometry(page, side, upperHalf) : SideGeometry(page, side);
    I3ipImageInfo in =
        MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(*images[side]), geometry, m_stepProps.SCAN_RES_X);
    I3ipImageInfo out{};
    // The setting 1 is passed to the unit as mode 0, any other value as mode 1.
    const int mode = m_stepProps.ucColorCleanup == 1 ? 0 : 1;
    const int result = smooth(&in, mode, m_stepProps.sColorCleanupCleanness, &out);
    if (result == 0) {
        // Success without an output buffer leaves the input as the side's image. Otherwise the
        // input is released here and the output takes its place, so it must be memory that
        // std::free accepts. On failure the input stays with the page.
        if (out.data) {
            std::free(*images[side]);
            *images[side] = reinterpret_cast<char*>(out.data);
        }
        return 0;
    }
    return UnitFailure(kFunc, result, I3IP_RESULT_PARAMETER);
}

uint32_t QxPageSteps::DoColorCleanup(char*** images, int side, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoColorCleanup";
    if (!page) {
        WriteLog(LOG_ERROR, kFunc, "stpImageData == NULL");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    int failure = 0;
    if (m_stepProps.ucSplitImage) {
        if (side < 0 || side > 1) {
            WriteLog(LOG_ERROR, kFunc, "ColorCleanup parameter error");
            return QX_ERR_CTL_ILLEGAL_PARAM;
        }
        for (bool upper : {true, false}) {
            // The slot of side 1 has to follow that of side 0 for the same half, as base + 1
            // relies on it. The pair points into the page's own array, so a buffer replaced by
            // ColorCleanup lands in the page; `images` is not used for a split page.
            const int base = SplitIndex(0, upper);
            char** pair[2] = {reinterpret_cast<char**>(&page->SplitImageData[base]),
                              reinterpret_cast<char**>(&page->SplitImageData[base + 1])};
            // A half without pixels is passed over and does not count as a failure.
            if (!*pair[side]) continue;
            if (AutoColor() && HalfGeometry(page, side, upper).iDetectedKind == kBlackAndWhite) continue;
            KeepFirst(failure, ColorCleanup(pair, side, upper, page));
        }
    } else if (m_stepProps.ucFrontBackMerging) {
        // Merging treats the sides as one: a single side of another kind is enough to have both
        // cleaned, and `side` is ignored. The second side is cleaned even if the first fails.
        const bool bothBw = page->FrontParam.iDetectedKind == kBlackAndWhite &&
                            page->BackParam.iDetectedKind == kBlackAndWhite;
        if (!(AutoColor() && bothBw)) {
            KeepFirst(failure, ColorCleanup(images, 0, false, page));
            KeepFirst(failure, ColorCleanup(images, 1, false, page));
        }
    } else {
        // The range test comes first because SideGeometry must not be asked for a side that does
        // not exist. A bad side leaves `bw` false, so ColorCleanup still runs, refuses it with -2
        // and the caller gets QX_ERR_CTL_ILLEGAL_PARAM.
        const bool bw = side >= 0 && side < 2 && SideGeometry(page, side).iDetectedKind == kBlackAndWhite;
        if (!(AutoColor() && bw)) failure = ColorCleanup(images, side, false, page);
    }
    if (failure == 0) return QX_OK;
    if (failure == -1) {
        WriteLog(LOG_ERROR, kFunc, "ColorCleanup out of memory error");
        return QX_ERR_CTL_NO_MEM;
    }
    if (failure == -2) {
        WriteLog(LOG_ERROR, kFunc, "ColorCleanup parameter error");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
}

// Turns one side into two half images held by the page. On success the side's own buffer is gone
// and its pointer null, so a later step on the whole side is refused by PageSideOk; on failure the
// side is left as it was.
int QxPageSteps::SplitImage(char*** images, int side, IMAGEDATA* page) {
    static const char* const kFunc = "QorDevCtlQxzavrin::SplitImage";
    if (!PageSideOk(kFunc, page, images, side)) return -2;
    auto split = reinterpret_cast<SPLIT_FN>(g_KEZT_SPLITIMAGEFunction);
    if (!split) {
        WriteLog(LOG_ERROR, kFunc, "g_KEZT_SPLITIMAGEFunction == NULL");
        return -5;
    }
    I3ipImageInfo in = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(*images[side]), SideGeometry(page, side),
                                         m_stepProps.SCAN_RES_X);
    I3ipImageInfo upper{}, lower{};
    const int result = split(&in, &upper, &lower);
    if (result != 0) {
        // The unit may have filled one half before failing. Both start out null, so freeing an
        // unused one does nothing.
        std::free(upper.data);
        std::free(lower.data);
        return UnitFailure(kFunc, result);
    }
    const int top = SplitIndex(side, true), bottom = SplitIndex(side, false);
    // Halves left from an earlier split are released before their slots are overwritten. Of the
    // half records only iLines is set here, from the heights the unit reports.
    std::free(page->SplitImageData[top]);
    std::free(page->SplitImageData[bottom]);
    page->SplitImageData[top] = upper.data;
    page->SplitImageData[bottom] = lower.data;
    page->SplitParam[top].iLines = static_cast<int32_t>(upper.height);
    page->SplitParam[bottom].iLines = static_cast<int32_t>(lower.height);
    std::free(*images[side]);
    *images[side] = nullptr;
    return 0;
}

// Binarizes one side in place. The meaning of `geometry` depends on the mode: in multi-image mode
// it is the records of one side, indexed by MULTI_IMAGE_BW, otherwise a pair of records indexed by
// side.
int QxPageSteps::iQVRProcess(unsigned char*** images, int side, QX_IMAGEDATA_PARAMETERS* geometry, int flag) {
    static const char* const kFunc = "QorDevCtlQxzavrin::iQVRProcess";
    if (!SideOk(images, side) || !geometry) {
        WriteLog(LOG_ERROR, kFunc,
                 "cpImageData == NULL || cpImageData[iScanFace] == NULL || *cpImageData[iScanFace] == NULL || "
                 "iScanFace >= 2 || iScanFace < 0 || tpImageInfo == NULL");
        return -2;
    }
    auto binarize = reinterpret_cast<BIN_AUTO_FN>(g_KEZT_I3IPBINARIZATIONFunction);
    // A unit whose own start-up failed is never entered; the page stays.
    if (!binarize || !UnitInitialized(g_fcp_BinarizationInitialized)) {
        WriteLog(LOG_ERROR, kFunc, "binarization unit not initialized");
        return -5;
    }
    const bool multi = m_stepProps.ucScanMode == 5;
    QX_IMAGEDATA_PARAMETERS& record = multi ? geometry[MULTI_IMAGE_BW] : geometry[side];
    I3ipImageInfo in = MakeI3ipImageInfo(*images[side], record, m_stepProps.SCAN_RES_X);
    I3ipImageInfo out{};
    // With automatic colour or multi-image output the user's sensitivity and threshold are
    // replaced by 0; the caller's flag and the background choice are passed on in every mode.
    const bool unitModes = AutoColor() || multi;
    int params[4] = {unitModes ? 0 : m_stepProps.cIqvrSensitivity,
                     unitModes ? 0 : m_stepProps.cIqvrBackgroundThreshold, flag,
                     m_stepProps.ucBackground == 1 ? 1 : 0};
    const int result = binarize(&in, &out, params);
    // The old pixel pointer is overwritten without being freed, unlike in ColorCleanup, because
    // the unit has already released it; a free here would be a second one. The record must follow
    // the new row length, or later size calculations would use the old one.
    if (result == 0) {
        record.iBytesPerLine = static_cast<int32_t>(out.bytesPerLine);
        if (AutoColor()) {
            record.iColor = 0;
            record.iBitsPerSample = 1;
        }
        *images[side] = out.data;
        return 0;
    }
    // The unit has released the input pixels whatever the result.
    *images[side] = nullptr;
    std::free(out.data);
    return UnitFailure(kFunc, result);
}

// Picks the images to binarize for the page layout and passes each with its matching records to
// iQVRProcess. `flags` is indexed by side, so a call for side 1 needs two entries.
int QxPageSteps::DoiQVR(IMAGEDATA* page, int side, int* flags) {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoiQVR";
    if (!page || !flags) {
        WriteLog(LOG_ERROR, kFunc, "stpImageData == NULL || ipCropSuccess == NULL");
        return -2;
    }
    if (side < 0 || side > 1) {
        WriteLog(LOG_ERROR, kFunc, "KEZT_C_ERR_PARAMETER");
        return -2;
    }
    const bool multi = m_stepProps.ucScanMode == 5;
    const int flag = flags[side];

    if (m_stepProps.ucSplitImage) {
        int results[2] = {0, 0};  // upper, lower
        for (int half = 0; half < 2; ++half) {
            const bool upper = half == 0;
            if (multi) {
                // iQVRProcess indexes the pair by side, so both entries are built although only
                // one is used.
                unsigned char** pair[2] = {&page->MultiHalfImageData[0][half][MULTI_IMAGE_BW],
                                           &page->MultiHalfImageData[1][half][MULTI_IMAGE_BW]};
                if (*pair[side]) results[half] = iQVRProcess(pair, side, page->MultiHalfParam[side][half], flag);
                continue;
            }
            const int base = SplitIndex(0, upper);
            unsigned char** pair[2] = {&page->SplitImageData[base], &page->SplitImageData[base + 1]};
            if (!*pair[side]) continue;
            if (AutoColor() && HalfGeometry(page, side, upper).iDetectedKind != kBlackAndWhite) continue;
            // Starting at `base` makes geometry[side] the record SplitParam[base + side], which
            // matches the image taken from SplitImageData.
            results[half] = iQVRProcess(pair, side, &page->SplitParam[base], flag);
        }
        // Both halves are tried before a result is chosen. With -1 for the upper and -5 for the
        // lower half, multi-image mode returns -5 and the other modes return -1.
        if (multi) return results[1] != 0 ? results[1] : results[0];
        return results[0] != 0 ? results[0] : results[1];
    }

    if (multi) {
        unsigned char** pair[2] = {&page->MultiImageData[0][MULTI_IMAGE_BW], &page->MultiImageData[1][MULTI_IMAGE_BW]};
        return iQVRProcess(pair, side, page->MultiParam[side], flag);
    }

    unsigned char** pair[2] = {&page->FrontImageData, &page->BackImageData};
    // The page's two records are separate fields: work on a pair and copy back.
    QX_IMAGEDATA_PARAMETERS records[2] = {page->FrontParam, page->BackParam};
    int failure = 0;
    if (m_stepProps.ucFrontBackMerging) {
        const bool bothBw = records[0].iDetectedKind == kBlackAndWhite && records[1].iDetectedKind == kBlackAndWhite;
        // With automatic colour a merged page is binarized only if both sides are black and white;
        // a mixed page is left alone and counts as success. Both sides get the flag of the
        // requested side.
        if (!AutoColor() || bothBw) {
            KeepFirst(failure, iQVRProcess(pair, 0, records, flag));
            KeepFirst(failure, iQVRProcess(pair, 1, records, flag));
        }
    } else if (!AutoColor() || records[side].iDetectedKind == kBlackAndWhite) {
        failure = iQVRProcess(pair, side, records, flag);
    }
    // Copied back after a failure too, since one side of a merged page may have been converted and
    // its record changed.
    page->FrontParam = records[0];
    page->BackParam = records[1];
    return failure;
}

// Only reads the image: no buffer is replaced or freed here. `*result` is written on success
// alone, so a caller must check the return value before using it.
uint32_t QxPageSteps::DoHueSense(char* image, QX_IMAGEDATA_PARAMETERS* geometry, int* result) {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoHueSense";
    if (!image || !geometry || !result) {
        WriteLog(LOG_ERROR, kFunc, "capImageData == NULL || stpImageDataParam == NULL || ipColorDetectRes == NULL");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    auto sense = reinterpret_cast<HUE_SENSE_FN>(g_KEZT_I3IPHUESENSEFunction);
    if (!sense) {
        WriteLog(LOG_ERROR, kFunc, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION");
        return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
    }
    I3ipImageInfo in = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(image), *geometry, m_stepProps.SCAN_RES_X);
    int io = 0;
    const int status = sense(&in, &io);
    if (status == 0) {
        *result = io;
        return QX_OK;
    }
    if (status == I3IP_RESULT_NO_MEMORY) {
        WriteLog(LOG_ERROR, kFunc, "QX_ERR_CTL_NO_MEM");
        return QX_ERR_CTL_NO_MEM;
    }
    WriteLog(LOG_ERROR, kFunc, "QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION");
    return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
}
