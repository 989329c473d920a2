// The generic controller's page pipeline: each page a worker takes is
// decoded, cropped, judged blank or not, toned and converted here before it
// is served. Every call into the image library holds its process-wide lock.
#include "devctl/qor_devctl_qxzavrin.h"

#include "dravo_log.h"
#include "loader/library_loader.h"
#include "qx_page_sides.h"
#include "qx_page_steps.h"
#include "qx_received_page.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"
#include "records/kezt_entries.h"
#include "records/kezt_filter_records.h"
#include "records/kezt_tone_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kPipeline = "QorDevCtlQxzavrin::ImageProcess";
constexpr const char* kSelect = "QorDevCtlQxzavrin::DoSelectFunc";
constexpr const char* kImageProc = "QorDevCtlQxzavrin::DoImageProc";
constexpr const char* kCropError =
    "DoSelectFunc FUNC_PHR/FUNC_DUPPHR/FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_Brandro2/FUNC_TAB Error";

// DoImageProc casts the loaded library entry to this type, so the argument order here has to match
// the library's.
typedef int32_t (*KEZT_DROPOUTCOLOREX_FN)(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* dropout,
                                          KEZT_S_IMAGEINFO* out, void* reserved);

// Threshold-curve records by variance (Low, Mid, High), one table for every
// device group.
const KEZT_S_SQVREX kSqvrRows[3] = {
    {36, 7, 4, 128, 28, 28, 2, nullptr}, {36, 7, 4, 128, 16, 16, 2, nullptr}, {36, 7, 4, 128, 10, 10, 2, nullptr}};

// Maps 1 to row 0 and 96 to row 1; any other variance, 0 included, takes row 2. The rows differ
// only in their fifth and sixth values.
int SqvrRow(uint8_t variance) { return variance == 1 ? 0 : variance == 96 ? 1 : 2; }

struct ModelKeyRow {
    int32_t devType;
    const char* key;
};
const ModelKeyRow kModelKeys[] = {
    {33, "Qx-3774"},     {8, "Qx-3794Q"},     {9, "Qx-3714Q"},     {10, "Qx-3094Q"},
    {11, "Qx-3014Q"},    {12, "Qx-3714QHT"},  {13, "Qx-3014QHT"},  {14, "Qx-3796QHT"},
    {15, "Qx-3096QHT"},  {16, "Qx-3794QHT"},  {17, "Qx-3094QHT"},  {18, "Qx-3706QHT"},
    {19, "Qx-3006QHT"},  {20, "Qx-3704QHT"},  {21, "Qx-3004QHT"},  {22, "Duvelmarkon-NV06"},
    {23, "Duvelmarkon-NV94"}, {24, "Duvelmarkon-NV94M"},
};

// Only -2 and -1 stop the page. Any other failure comes back as QX_OK, so a caller that must know
// whether the image really changed has to test the raw result as well.
uint32_t CropResult(int result, const char* message) {
    if (result == -2) {
        WriteLog(LOG_ERROR, kPipeline, message);
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    if (result == -1) {
        WriteLog(LOG_ERROR, kPipeline, message);
        return QX_ERR_CTL_NO_MEM;
    }
    return QX_OK;  // other failures leave the page as it is
}

}  // namespace

// The result is never null, even for a type the table does not list, so DoSelectFunc can hand it
// straight to strncpy.
const char* QorDevCtlQxzavrin::ModelKey(int32_t devType) {
    for (const ModelKeyRow& row : kModelKeys)
        if (row.devType == devType) return row.key;
    return "";
}

// Runs one library function on one side: a crop, a crop on white, or the blank check. A crop may
// replace the image and rewrites the side's geometry. A blank side shows itself by a null image
// pointer together with a no-error result. No error can also mean that nothing ran, as when
// HW_PROCESSING is set or the library entry is not loaded.
int QorDevCtlQxzavrin::DoSelectFunc(int func, char*** images, int side, bool, IMAGEDATA* page, int*) {
    QxTraceScope trace(kSelect);
    if (m_PropInfo.HW_PROCESSING != 0) return KEZT_C_ERR_NOERROR;
    if (!page) {
        WriteLog(LOG_ERROR, kSelect, "stpImageData == NULL");
        return KEZT_C_ERR_PARAMETER;
    }
    if (!images) {
        WriteLog(LOG_ERROR, kSelect, "cpImageData == NULL");
        return KEZT_C_ERR_PARAMETER;
    }
    if (side != 0 && side != 1) {
        WriteLog(LOG_ERROR, kSelect, "KEZT_C_ERR_PARAMETER3");
        return KEZT_C_ERR_PARAMETER;
    }
    if (!images[side] || !*images[side]) {
        WriteLog(LOG_ERROR, kSelect, "KEZT_C_ERR_PARAMETER4");
        return KEZT_C_ERR_PARAMETER;
    }
    QX_IMAGEDATA_PARAMETERS& g = side == 0 ? page->FrontParam : page->BackParam;
    // The width divides in the depth calculation below, so zero must not get past here.
    if (g.iPixelsPerLine <= 0 || g.iLines <= 0 || g.iBytesPerLine <= 0) {
        WriteLog(LOG_ERROR, kSelect, "KEZT_C_ERR_PARAMETER4");
        return KEZT_C_ERR_PARAMETER;  // no depth to describe the side with
    }
    keztctl_image slot{};
    slot.data = reinterpret_cast<uint8_t*>(*images[side]);
    slot.resolution = m_PropInfo.SCAN_RES_X;
    slot.width = static_cast<uint32_t>(g.iPixelsPerLine);
    slot.height = static_cast<uint32_t>(g.iLines);
    // 7440 bytes for 2480 pixels gives 24 bits, and 310 bytes gives 1. Rounding down drops small
    // row padding: 2480 bytes for 2479 pixels is still 8. The 64-bit product cannot overflow.
    slot.depth = static_cast<uint32_t>(int64_t(g.iBytesPerLine) * 8 / g.iPixelsPerLine);
    slot.imageSize = static_cast<uint32_t>(ImageBytes(g));

    // Zeroed first, since each function code sets just its own fields.
    KEZT_S_CTL ctl{};
    ctl.dwFunction = static_cast<uint32_t>(func);
    if (func == FUNC_CROP) {
        ctl.bADF = m_PropInfo.ucSource != QX_SOURCE_FLATBED ? 1 : 0;
    } else if (func == FUNC_CROP_BG_WHITE) {
        // The library record counts sides from 1 here: front 1, back 2.
        ctl.bySide = static_cast<uint32_t>(side + 1);
    } else if (func == FUNC_BPD) {
        ctl.nDetectLevel = m_PropInfo.cBlankPageSensitivity;
        ctl.nWLevel = m_PropInfo.ucWhiteDotsRatio;
        ctl.nBLevel = m_PropInfo.ucBlackDotsRatio;
    } else {
        WriteLog(LOG_ERROR, kSelect, "KEZT_C_ERR_NOTSUPPORT");
        return KEZT_C_ERR_NOTSUPPORT;  // the generic pipeline passes no other code
    }
    // One byte less than the field is copied, so the zero from the initialiser stays as the
    // terminator.
    std::strncpy(ctl.szScanner, ModelKey(m_iDevType), sizeof ctl.szScanner - 1);

    auto control = reinterpret_cast<KEZT_CONTROL_FN>(g_KEZTCTLFucntion);
    // A missing entry is logged but reported as no error, so the page goes on uncropped and
    // unjudged.
    if (!control) {
        WriteLog(LOG_ERROR, kSelect, "g_KEZTCTLFucntion == NULL");
        return KEZT_C_ERR_NOERROR;
    }
    // The output starts as a copy of the input. If the call leaves the data pointer alone, the
    // comparison further down sees the same block and releases nothing.
    keztctl_image in[2] = {slot, {}};
    keztctl_image out[2] = {slot, {}};
    int32_t result;
    {
        // The lock is held for the call alone; the results are in local records and need no lock.
        std::lock_guard<std::mutex> lock(ImageLibraryLock());
        result = control(&ctl, in, out, m_szLUTTable2);
    }
    if (result != KEZT_C_ERR_NOERROR) {
        WriteLog(LOG_ERROR, kSelect,
                 func == FUNC_CROP ? "crop error" : func == FUNC_CROP_BG_WHITE ? "bgcolor white crop error" : "bpd error");
        return result;
    }
    if (func == FUNC_BPD) {
        // A result of 1 marks the side as blank. Its block is given back and the pointer cleared,
        // which is how ImageProcess learns that the side is gone.
        if (out[0].result == 1) {
            m_pagePool.Release(*images[side]);
            *images[side] = nullptr;
        }
        return KEZT_C_ERR_NOERROR;
    }
    if (!out[0].data) {
        WriteLog(LOG_ERROR, kSelect, "no output image");
        return KEZT_C_ERR_UNEXPECTED_ERROR;
    }
    g.iPixelsPerLine = static_cast<int32_t>(out[0].width);
    g.iLines = static_cast<int32_t>(out[0].height);
    // The row length is rounded up to whole bytes: 1001 pixels of 1 bit give (1001 + 7) / 8 = 126.
    // The 64-bit product keeps a wide image from wrapping.
    g.iBytesPerLine = static_cast<int32_t>((uint64_t(out[0].width) * out[0].depth + 7) / 8);
    // Releasing is right only for a different block; with the same pointer it would give away the
    // image the page still uses.
    if (reinterpret_cast<char*>(out[0].data) != *images[side]) {
        m_pagePool.Release(*images[side]);
        *images[side] = reinterpret_cast<char*>(out[0].data);
    }
    return KEZT_C_ERR_NOERROR;
}

// Sharpens or smooths a color side without replacing it, or converts a side to gray or black and
// white, which may replace *image and rewrites param. The input is described to the library as
// 24-bit. When HW_PROCESSING is set or either library entry is missing, it returns no error and
// leaves the side as it is.
uint32_t QorDevCtlQxzavrin::DoImageProc(char** image, QX_IMAGEDATA_PARAMETERS* param, int mode, char**) {
    QxTraceScope trace(kImageProc);
    auto dropout = reinterpret_cast<KEZT_DROPOUTCOLOREX_FN>(g_KEZT_DROPOUTCOLOREXFunction);
    auto filter = reinterpret_cast<KEZT_IMAGEFILTER_FN>(g_KEZTIMAGEFILTERFunction);
    if (m_PropInfo.HW_PROCESSING != 0 || !dropout || !filter) return KEZT_C_ERR_NOERROR;
    if (!image || !*image || !param) {
        WriteLog(LOG_ERROR, kImageProc, "KEZT_C_ERR_PARAMETER");
        return static_cast<uint32_t>(KEZT_C_ERR_PARAMETER);
    }
    KEZT_S_IMAGEINFO in{};
    in.cbSize = 56;
    in.pImageData = reinterpret_cast<uint8_t*>(*image);
    in.nPixelType = 2;
    in.nDepth = 24;
    in.nColorSeq = 1;
    in.nWidth = param->iPixelsPerLine;
    in.nHeight = param->iLines;
    in.nBytesPerLine = param->iBytesPerLine;
    in.nImageSize = static_cast<int32_t>(ImageBytes(*param));
    in.nXResolution = m_PropInfo.SCAN_RES_X;
    in.nYResolution = m_PropInfo.SCAN_RES_Y;
    KEZT_S_IMAGEINFO out{};

    KEZT_S_IMAGEEMPHASIS emphasis{24, 0, 0, 0, 0, 1};
    KEZT_S_IMAGEFILTER filterRecord{};
    filterRecord.cbSize = 72;
    filterRecord.dwFlags = KEZT_FILTER_EMPHASIS;
    // The filter record holds a pointer to emphasis, so the values the switch sets later reach the
    // library through it.
    filterRecord.pEmphasis = &emphasis;
    const uint8_t sharpness = m_PropInfo.ucCleanupSharpness;

    // Everything is captured by reference, so the call sees emphasis as it stands when runFilter
    // is called. No output image is taken from it, and *image and param keep their values.
    auto runFilter = [&]() -> uint32_t {
        int32_t result;
        {
            std::lock_guard<std::mutex> lock(ImageLibraryLock());
            result = filter(&in, &filterRecord, nullptr, nullptr);
        }
        if (result != KEZT_C_ERR_NOERROR) WriteLog(LOG_ERROR, kImageProc, "kezt_ImageFilter Error");
        return static_cast<uint32_t>(result);
    };

    KEZT_S_DROPOUTCOLOREX dropoutRecord{};
    dropoutRecord.cbSize = 36;
    dropoutRecord.wKind = m_PropInfo.ucDropoutColor;
    dropoutRecord.sWhiteMode = 0;
    // These records are declared outside the switch because dropoutRecord points to them, directly
    // or through binarization, and they must still exist when the library is called after it.
    KEZT_S_BINARIZATIONEX binarization{};
    KEZT_S_SQVREX sqvr{};
    KEZT_S_ERROR_DIFFUSION deviceParams{};
    const char* dropoutError = "kezt_DropoutColorEx Error";

    switch (mode) {
    case QX_SCAN_MODE_COLOR: {
        // A color side with no sharpness set needs no library call at all.
        if (sharpness == 0) return KEZT_C_ERR_NOERROR;
        emphasis.dwTableKind = 7;
        if (sharpness == 0x20 || sharpness == 0x40 || sharpness == 0x60) {
            emphasis.dwCode = KEZT_EMPHA_EMPHASIS;
            // Maps 0x20, 0x40 and 0x60 to levels 0, 1 and 2.
            emphasis.dwEmphasisLevel = sharpness / 0x20 - 1;
        } else if (sharpness == 0x80 || sharpness == 0xA0 || sharpness == 0xC0 || sharpness == 0xE0) {
            emphasis.dwCode = KEZT_EMPHA_SMOOTH;
            // Maps 0x80, 0xA0, 0xC0 and 0xE0 to levels 0, 1, 2 and 3.
            emphasis.dwSmoothLevel = sharpness / 0x20 - 4;
        }
        return runFilter();
    }
    case QX_SCAN_MODE_GRAY:
        // Neither binarization nor the filter record is attached in gray mode, so the sharpness
        // setting has no part in it.
        dropoutRecord.nOutputMode = KEZT_DROPOUT_OUT_GRAY;
        dropoutError = "kezt_DropoutColorEx(グレー場合) Error";
        break;
    case QX_SCAN_MODE_LINEART:
    case QX_SCAN_MODE_HALFTONE: {
        const int32_t type = m_iDevType;
        // The error-diffusion values depend on the device type: one set for 0 to 7, another for
        // the types listed in kModelKeys. Any other type is refused, and ImageProcess then fails
        // the page.
        if (type >= 0 && type <= 7) {
            deviceParams = {20, 1, 1, 255, 0};
        } else if ((type >= 8 && type <= 24) || type == 33) {
            deviceParams = {20, 2, 2, 200, 40};
        } else {
            WriteLog(LOG_ERROR, kImageProc, "g_iDevType KEZT_C_ERR_NOTSUPPORT");
            return static_cast<uint32_t>(KEZT_C_ERR_NOTSUPPORT);
        }
        const uint8_t method = m_PropInfo.ucBwMode;
        binarization.cbSize = 80;
        switch (method) {
        case 1:
            // Only method 1 fills the threshold-curve record. The other methods pass the same
            // pointer with the record still zeroed, so the flags tell them apart.
            binarization.dwFlags = 0x1003;
            sqvr = kSqvrRows[SqvrRow(m_PropInfo.ucSqvrVariance)];
            break;
        case 2: binarization.dwFlags = 0x1000; break;
        case 3: binarization.dwFlags = 0x1002; break;
        default: binarization.dwFlags = 0; break;
        }
        // The threshold comes from the window settings, unlike the other values here, which come
        // from the properties.
        binarization.nThreshold = m_WindowInfo.usThreshold;
        binarization.pSqvr = &sqvr;
        binarization.pErrorDiffusion = &deviceParams;
        binarization.pFilter = &filterRecord;
        binarization.dwFill = 1;
        if (mode == QX_SCAN_MODE_LINEART) {
            // Methods 1 and 3 use their own number as table kind, and the rest use 0. Unlike color
            // mode, a sharpness of 0 still sets a code, the light one. Halftone skips this block
            // and keeps the initial emphasis values.
            emphasis.dwTableKind = (method == 1 || method == 3) ? method : 0;
            if (sharpness == 0) {
                emphasis.dwCode = KEZT_EMPHA_LIGHT;
            } else if (sharpness == 0x20 || sharpness == 0x40 || sharpness == 0x60) {
                emphasis.dwCode = KEZT_EMPHA_EMPHASIS;
                emphasis.dwEmphasisLevel = sharpness / 0x20 - 1;
            } else if (sharpness == 0xA0) {
                emphasis.dwCode = KEZT_EMPHA_SMOOTH;
            }
        }
        dropoutRecord.nOutputMode = KEZT_DROPOUT_OUT_BINARIZE;
        dropoutRecord.pBinarization = &binarization;
        break;
    }
    // Remaining scan modes run the filter with the initial emphasis values and do no conversion.
    default: return runFilter();
    }

    int32_t result;
    {
        std::lock_guard<std::mutex> lock(ImageLibraryLock());
        result = dropout(&in, &dropoutRecord, &out, nullptr);
    }
    if (result != KEZT_C_ERR_NOERROR) {
        // A block made before the failure would have no owner, so it is freed here. The input is
        // excluded because the page still holds it.
        if (out.pImageData && out.pImageData != in.pImageData) std::free(out.pImageData);
        WriteLog(LOG_ERROR, kImageProc, dropoutError);
        return static_cast<uint32_t>(result);
    }
    // Success without an image counts as a failure, since the side could not be updated from it.
    if (!out.pImageData) {
        WriteLog(LOG_ERROR, kImageProc, dropoutError);
        return static_cast<uint32_t>(KEZT_C_ERR_UNEXPECTED_ERROR);
    }
    // ImageProcess compares the pointer before and after this method to see whether the block was
    // replaced.
    if (reinterpret_cast<char*>(out.pImageData) != *image) {
        m_pagePool.Release(*image);
        *image = reinterpret_cast<char*>(out.pImageData);
    }
    param->iPixelsPerLine = out.nWidth;
    param->iLines = out.nHeight;
    param->iBytesPerLine = out.nBytesPerLine;
    return KEZT_C_ERR_NOERROR;
}

namespace {

// Deskew-and-crop of the ADF sides on a black background: in duplex each
// side that asks for it, in simplex the side that was scanned. The front's
// failure is reported before the back's.
// A table that maps every level to itself, as the default tone gives.
bool IsIdentityTable(const uint8_t (&lut)[256]) {
    // Stops at the first level that is changed. The parameter is a reference to an array of
    // exactly 256 entries, so a table of another size does not compile.
    for (int i = 0; i < 256; ++i)
        if (lut[i] != i) return false;
    return true;
}

// Works out which sides want the crop, then tries each of them: a front that fails does not keep
// the back from being cropped. With no crop step set, the page passes unchanged.
uint32_t CropSidesOnBlack(const QxCropSteps& steps, char*** images, IMAGEDATA* page, const QOR_PROP_INFO& prop,
                          PageSides& sides) {
    if (!steps.cropPageNew) return QX_OK;
    bool want[2] = {false, false};
    if (prop.ucSource == QX_SOURCE_ADF_DUPLEX) {
        want[0] = prop.ucPageAutoPriority == 1 || page->AutoColorDetectInfo.bFrontSoftCrpRetry;
        want[1] = prop.ucPageAutoPriority == 1 || page->AutoColorDetectInfo.bBackSoftCrpRetry;
    } else {
        // Simplex has one side, at index 1 when the back was scanned and at index 0 otherwise.
        want[prop.ucSource == QX_SOURCE_ADF_BACK ? 1 : 0] = true;
    }
    uint32_t results[2] = {QX_OK, QX_OK};
    for (int side = 0; side < 2; ++side) {
        if (!want[side]) continue;
        results[side] = CropResult(steps.cropPageNew(images, side, page), kCropError);
        if (results[side] == QX_OK) sides.Resized(side);
    }
    return results[0] != QX_OK ? results[0] : results[1];
}

}  // namespace

namespace {

// The result of a layout step as the pipeline reports it.
uint32_t LayoutResult(int result, const char* step) {
    // Stricter than CropResult: a failure other than -1 or -2 also stops the page, with the
    // general exception code.
    if (result == 0) return QX_OK;
    WriteLogF(LOG_ERROR, kPipeline, "%s %s", step,
              result == -1 ? "out of memory" : result == -2 ? "parameter error" : "unexpected error");
    if (result == -1) return QX_ERR_CTL_NO_MEM;
    if (result == -2) return QX_ERR_CTL_ILLEGAL_PARAM;
    return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
}

// The quarter turns the rotation setting asks for; 0 for none.
QOR_SCAN_ROTATION RotationOf(uint16_t setting) {
    // Settings other than 1, 2 and 3 mean no turn, so a value out of range is harmless to the
    // layout.
    switch (setting) {
    case 1: return QOR_ROTATION_CLOCKWISE;
    case 2: return QOR_ROTATION_HALF;
    case 3: return QOR_ROTATION_COUNTER;
    default: return QOR_ROTATION_NONE;
    }
}

void InvertBytes(unsigned char* data, int64_t count) {
    // A null pointer or a count of zero or less does nothing, which lets InvertOutputs pass
    // outputs the page does not have.
    for (int64_t i = 0; data && i < count; ++i) data[i] = static_cast<unsigned char>(~data[i]);
}

// Split, rotation and merge of a converted page, in that order.
uint32_t LayOutPage(QxPageSteps& steps, char*** images, IMAGEDATA* page, const QOR_PROP_INFO& prop,
                    PageSides& sides) {
    // Splitting rules out merging: the merge below is tried only when this is false, and rotation
    // then works on the halves instead of the whole sides.
    const bool split = prop.ucSplitImage != 0;
    if (split) {
        for (int side = 0; side < 2; ++side) {
            if (!sides.image(side)) continue;
            // The halves keep the side's kind and width; the split gives their lines.
            page->SplitParam[SplitIndex(side, true)] = page->SplitParam[SplitIndex(side, false)] = sides.param(side);
            // SplitImage finds the geometry of both halves already filled in from the side, so the
            // copy above has to come first.
            const uint32_t error = LayoutResult(steps.SplitImage(images, side, page), "SplitImage");
            if (error != QX_OK) return error;
        }
    }

    const QOR_SCAN_ROTATION rotation = RotationOf(prop.usRotation);
    // Each side or half is turned by itself, before the merge, so the joined image is made from
    // sides that already stand the right way.
    if (rotation != QOR_ROTATION_NONE) {
        for (int side = 0; side < 2; ++side) {
            if (!split) {
                if (!sides.image(side)) continue;
                const int r = steps.DoRotate(rotation, side, images, true, page, true, true, MULTI_IMAGE_COLOR);
                const uint32_t error = LayoutResult(r, "DoRotate");
                if (error != QX_OK) return error;
                sides.Resized(side);
                continue;
            }
            for (bool upper : {true, false}) {
                // The back's half is taken at base + 1, so this relies on SplitIndex placing it
                // right after the front's half of the same position. The array holds addresses of
                // the page's own pointers, which lets DoRotate swap a block in place.
                const int base = SplitIndex(0, upper);
                char** halves[2] = {reinterpret_cast<char**>(&page->SplitImageData[base]),
                                    reinterpret_cast<char**>(&page->SplitImageData[base + 1])};
                if (!*halves[side]) continue;
                const int r = steps.DoRotate(rotation, side, halves, upper, page, false, true, MULTI_IMAGE_COLOR);
                const uint32_t error = LayoutResult(r, "DoRotate");
                if (error != QX_OK) return error;
            }
        }
    }

    if (!split && prop.ucFrontBackMerging) {
        // On success MergeImage frees both sides and clears their pointers, leaving the merged
        // image as the page's one output. In automatic color mode it also overwrites the kind
        // copied here.
        if (sides.image(0) && sides.image(1)) {
            // The merged page is of the sides' kind; the merge gives its size.
            page->MergedParam = sides.param(0);
            return LayoutResult(steps.MergeImage(images, page), "MergeImage");
        }
        // A side dropped as blank leaves the other as the sheet's page.
        for (int side = 0; side < 2; ++side) {
            if (!sides.image(side)) continue;
            // At most one side still has an image here, because the case with both returned above.
            // Any earlier merged image is freed before the pointer is replaced.
            std::free(page->MergedImageData);
            page->MergedImageData = reinterpret_cast<unsigned char*>(sides.image(side));
            page->MergedParam = sides.param(side);
            FitLinesToBytes(page->MergedParam, sides.size(side));
            // The block now belongs to the merged page. Leaving it with the side too would give it
            // two owners, and InvertOutputs would invert it twice, back to where it started.
            sides.image(side) = nullptr;
        }
    }
    return QX_OK;
}

// Every output the page has, whole sides, halves or the merged page.
void InvertOutputs(IMAGEDATA* page, PageSides& sides) {
    // The count is the smaller of what the geometry claims and what the buffer holds, so inverting
    // stays inside the block.
    for (int side = 0; side < 2; ++side) {
        if (sides.image(side))
            InvertBytes(reinterpret_cast<unsigned char*>(sides.image(side)),
                        std::min<int64_t>(ImageBytes(sides.param(side)), sides.size(side)));
    }
    for (int half = 0; half < kQorSplitOutputs; ++half)
        InvertBytes(page->SplitImageData[half], ImageBytes(page->SplitParam[half]));
    InvertBytes(page->MergedImageData, ImageBytes(page->MergedParam));
}

}  // namespace

// Takes the page through five stages in order, changing its images and geometry in place. The
// first error that counts ends the run and is returned; stages already done are not undone, so a
// failed page may be partly processed.
uint32_t QorDevCtlQxzavrin::ImageProcess(IMAGEDATA* page) {
    QxTraceScope trace(kPipeline);
    if (!page) {
        WriteLog(LOG_ERROR, kPipeline, "stpImageData == NULL");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    // The page's own tone state: workers never share a table.
    QxPageTone tone;
    // This is a private copy, so stage 3 can change settings in it without touching m_PropInfo.
    tone.prop = m_PropInfo;
    std::memset(tone.workTables, 0, sizeof tone.workTables);
    const QOR_PROP_INFO& prop = m_PropInfo;
    PageSides sides(page);
    char*** images = sides.images();
    // The geometry steps, unless a test put its own in their place.
    QxPageSteps steps(m_PropInfo, &m_pagePool);
    // The steps are copied before the defaults are filled in. The lambdas refer to the local steps
    // object, so storing them in m_cropSteps would leave them pointing at it after this call ends.
    QxCropSteps crop = m_cropSteps;
    if (!crop.imageCrop)
        crop.imageCrop = [&steps](char* image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out, int mode) {
            return steps.ImageCrop(image, in, out, mode);
        };
    if (!crop.cropPageNew)
        crop.cropPageNew = [&steps](char*** sideImages, int side, IMAGEDATA* record) {
            return steps.CropPageNew(sideImages, side, record);
        };
    const bool flatbed = prop.ucSource == QX_SOURCE_FLATBED;

    // 1. The page as the device sent it: fixed up or decoded, then cut to its frame.
    for (int side = 0; side < 2; ++side) {
        if (!sides.image(side)) continue;
        // A reference into the page: writing to g changes the page's own record.
        QX_IMAGEDATA_PARAMETERS& g = sides.param(side);
        auto* data = reinterpret_cast<unsigned char*>(sides.image(side));
        // A row of 2480 gray pixels has about 2480 bytes, less than the 7440 that three bytes a
        // pixel need, so it takes this branch. It then skips both decoding and the frame cut.
        if (!prop.ucJpegTransfer && int64_t(g.iBytesPerLine) < int64_t(g.iPixelsPerLine) * 3) {
            // A raw page the device already made gray or black and white:
            // its pixels are not B, G, R triples, so it is only inverted.
            const int64_t n = std::min<int64_t>(ImageBytes(g), sides.size(side));
            for (int64_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(~data[i]);
            FitLinesToBytes(g, sides.size(side));
            continue;
        }
        const uint32_t error = PrepareReceivedSide(&data, &sides.size(side), g, prop, false, &m_pagePool);
        // The pointer was passed by address and may have changed, so it is stored back before the
        // error test; otherwise the page could keep an outdated one.
        sides.image(side) = reinterpret_cast<char*>(data);
        if (error != QX_OK) return error;
        // The frame cut is for JPEG pages with a fixed paper size and the cropping setting at 0.
        // Automatic sizes are left to stage 2.
        if (!prop.ucJpegTransfer || prop.iPaperSize == QX_PAPER_SIZE_AUTO || prop.ucCropping != 0) continue;
        if (!crop.imageCrop) continue;
        // The wanted size is built in a copy, so g still describes the uncut image while the crop
        // reads it, and also when the crop fails with -1 or -2.
        QX_IMAGEDATA_PARAMETERS target = g;
        target.iPixelsPerLine = m_BaseFrameParam[side].iPixelsPerLine;
        // A sheet shorter than the frame ends early: its page keeps the lines
        // it has rather than being refused and lost.
        target.iLines = std::min(m_BaseFrameParam[side].iLines, g.iLines);
        target.iBytesPerLine = target.iPixelsPerLine * 3;
        const int result = crop.imageCrop(sides.image(side), &g, &target, flatbed ? 2 : 3);
        if (result == -2) {
            WriteLog(LOG_ERROR, kPipeline, "ImageCrop Parameter Error");
            return QX_ERR_CTL_ILLEGAL_PARAM;
        }
        if (result == -1) {
            WriteLog(LOG_ERROR, kPipeline, "ImageCrop Out Of Memory");
            return QX_ERR_CTL_NO_MEM;
        }
        g = target;
        sides.Resized(side);
    }

    // 2. Software crop of automatic-size pages.
    if (prop.ucCropping == 0 && prop.iPaperSize == QX_PAPER_SIZE_AUTO && g_KEZTCTLFucntion) {
        // Any background setting other than 0 is treated as black.
        const bool black = prop.ucBackground != 0;
        bool run = true;
        bool pathW = false;
        if (prop.ucPageAutoPriority == 0) {
            // With priority 0 the software crop runs only if the page was marked for a retry.
            // pathW stays false then, so a flatbed or white-background page takes the FUNC_CROP
            // branch.
            run = page->AutoColorDetectInfo.bSoftCrpRetry != 0;
            if (run) WriteLog(LOG_ERROR, kPipeline, "stpImageData->bSoftCrpRetry");
        } else {
            const int32_t type = m_iDevType;
            // Types 22 to 24 and 33 take the white crop on either background, types 8 to 21 only
            // when it is not black. Type 12 on a black flatbed therefore goes to FUNC_CROP, and
            // type 22 to the white crop.
            pathW = type == 33 || (type >= 22 && type <= 24) || (type >= 8 && type <= 21 && !black);
        }
        uint32_t error = QX_OK;
        // Flatbed pages and white backgrounds are cropped by DoSelectFunc; feeder pages on black
        // go to CropSidesOnBlack.
        if (run && (flatbed || !black)) {
            if (pathW) {
                // Crop on a white background, each side present, front first.
                for (int side = 0; side < 2 && error == QX_OK; ++side) {
                    if (!sides.image(side) || (flatbed && side == 1)) continue;
                    const int r = QorDevCtlQxzavrin::DoSelectFunc(FUNC_CROP_BG_WHITE, images, side, false, page, nullptr);
                    error = CropResult(r, kCropError);
                    // The raw result is tested because CropResult reports some failures as QX_OK,
                    // and those leave the image uncut.
                    if (r == 0) sides.Resized(side);
                }
            } else {
                // Every side that was scanned is cropped, not only the front;
                // edge repair then paints what the cut left of the ground.
                for (int side = 0; side < 2 && error == QX_OK; ++side) {
                    if (!sides.image(side) || (flatbed && side == 1)) continue;
                    const int r = QorDevCtlQxzavrin::DoSelectFunc(FUNC_CROP, images, side, false, page, nullptr);
                    error = CropResult(r, kCropError);
                    // After a failed crop there is no cut edge to repair. A -1 or -2 also ends the
                    // loop through its condition, while other failures move on to the next side.
                    if (r != 0) continue;
                    sides.Resized(side);
                    if (prop.ucEdgeRepair && crop.cropPageNew) {
                        error = CropResult(crop.cropPageNew(images, side, page), kCropError);
                        if (error == QX_OK) sides.Resized(side);
                    }
                }
            }
        } else if (run) {
            error = CropSidesOnBlack(crop, images, page, prop, sides);
        }
        if (error != QX_OK) return error;
    }

    // 3. Blank-page judgement, tone, conversion, per side. Each side is
    // whole here: split and merge come after, so the tone step works on the
    // side as such.
    tone.prop.ucSplitImage = 0;
    // Only the copy inside tone is cleared; prop keeps the real settings, which LayOutPage needs
    // in stage 4.
    tone.prop.ucFrontBackMerging = 0;
    for (int side = 0; side < 2; ++side) {
        if (!sides.image(side)) continue;
        if (prop.ucBlankPageSkip) {
            const int r = QorDevCtlQxzavrin::DoSelectFunc(FUNC_BPD, images, side, false, page, nullptr);
            // Both tests are needed: a no-error result with the image still there means the side
            // is not blank and goes on to the tone step.
            if (r == 0 && !sides.image(side)) continue;  // a blank side is dropped
            const uint32_t error = CropResult(r, "DoSelectFunc FUNC_BPD Error");
            if (error != QX_OK) return error;
        }
        // A side whose tone step builds nothing keeps its levels, never
        // the table of the side before it.
        for (int i = 0; i < 256; ++i) tone.lut[i] = static_cast<uint8_t>(i);
        // Tone comes before DoImageProc so that the gray or black-and-white conversion works on
        // the adjusted levels.
        const uint32_t toneError = DoToneAdjustment(side, images, page, &tone);
        if (toneError != QX_OK) return toneError;
        QX_IMAGEDATA_PARAMETERS& g = sides.param(side);
        auto* bytes = reinterpret_cast<unsigned char*>(sides.image(side));
        // Limits the mapping to the bytes really held, in case the geometry claims more.
        const int64_t mapped = std::min<int64_t>(ImageBytes(g), sides.size(side));
        // Most scans keep the default tone, whose table changes no byte.
        if (!IsIdentityTable(tone.lut) && mapped > 0) MapBytesThroughTable(bytes, std::size_t(mapped), tone.lut);

        char* before = sides.image(side);
        // Any library error becomes the one general code here; the cause is told apart only in the
        // log.
        if (DoImageProc(&sides.image(side), &g, prop.ucScanMode, nullptr) != 0) {
            WriteLog(LOG_ERROR, kPipeline, "DoImageProc Error");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
        // A changed pointer means the conversion made a new block, so the side's recorded size has
        // to be brought up to date. Filtering in place keeps the pointer.
        if (sides.image(side) != before) sides.Resized(side);
    }

    // 4. The page's layout: split into halves, turned, front and back joined.
    const uint32_t layoutError = LayOutPage(steps, images, page, prop, sides);
    if (layoutError != QX_OK) return layoutError;

    // 5. Lineart is served with a set bit for black.
    if (prop.ucScanMode == QX_SCAN_MODE_LINEART) InvertOutputs(page, sides);
    return QX_OK;
}
