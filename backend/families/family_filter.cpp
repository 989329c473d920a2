/*
 * Turns one 24-bit page into the colour, gray or black-and-white image the settings ask for.
 * RunFamilyFilter decides whether there is work, checks the arguments and builds a FilterCall,
 * whose constructor describes the caller's pixels in m_in. Colour filters those pixels directly,
 * while Gray and BlackAndWhite fill the dropout record and share Convert, which calls the library
 * and hands over the new buffer and geometry. The records point at one another inside the
 * FilterCall, so the object has to stay alive and unmoved until the library returns. Library calls
 * are made under ImageLibraryLock.
 */
#include "family_filter.h"

#include "backend_flags.h"
#include "dravo_log.h"
#include "frame_records.h"
#include "loader/library_loader.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "records/kezt_tone_records.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace imagefilter;

namespace {

// The threshold-curve rows (Low, Mid, High variance) of every family's
// binarization through the image library.
constexpr KEZT_S_SQVREX kSqvrRows[3] = {
    {36, 20, 4, 152, 16, 16, 1, nullptr},
    {36, 16, 4, 152, 4, 4, 1, nullptr},
    {36, 8, 2, 152, 4, 4, 1, nullptr},
};

constexpr int kBlackAndWhite = 0;
constexpr int kGray = 2;
constexpr int kColour = 3;
constexpr uint8_t kAutoColourMode = 4;
constexpr uint8_t kMultiImageMode = 5;
constexpr uint32_t kColourSelector = 7;
constexpr uint32_t kEmphasisOnly = 1;
constexpr uint32_t kOptionWord = 1;

using MonoClassicFn = int (*)(KEZT_S_IMAGEINFO*, KEZT_S_DROPOUTCOLOREX*, KEZT_S_IMAGEINFO*, void*);

// The emphasis record for a cleanup-sharpness code: emphasis levels 32, 64,
// 96; descreen (smoothing) levels from 128 in colour; light emphasis for 0
// and plain smoothing for 160 in black and white.
KEZT_S_IMAGEEMPHASIS Emphasis(uint8_t code, bool colour, uint32_t selector) {
    // A code that no branch matches keeps the zeroed dwCode and levels, but the record still
    // carries its size, selector and extract word.
    KEZT_S_IMAGEEMPHASIS e{};
    e.cbSize = sizeof e;
    e.dwTableKind = selector;
    e.dwExtract = 1;
    if (code == 0x20 || code == 0x40 || code == 0x60) {
        e.dwCode = KEZT_EMPHA_EMPHASIS;
        // 0x20, 0x40 and 0x60 become levels 0, 1 and 2: 0x60 / 0x20 - 1 = 2.
        e.dwEmphasisLevel = code / 0x20 - 1;
    } else if (colour && (code == 0x80 || code == 0xA0 || code == 0xC0 || code == 0xE0)) {
        e.dwCode = KEZT_EMPHA_SMOOTH;
        // 0x80 to 0xE0 become smoothing levels 0 to 3: 0xC0 / 0x20 - 4 = 2.
        e.dwSmoothLevel = code / 0x20 - 4;
    } else if (!colour && code == 0) {
        e.dwCode = KEZT_EMPHA_LIGHT;
    } else if (!colour && code == 0xA0) {
        e.dwCode = KEZT_EMPHA_SMOOTH;
    }
    return e;
}

// Method word and emphasis selector of a black-and-white mode.
struct BwMethod {
    uint32_t method;
    uint32_t selector;
};
// Modes other than 1 to 3 get a zero method word and selector; BlackAndWhite still makes the
// library call with them.
BwMethod MethodOf(uint8_t bwMode) {
    switch (bwMode) {
        case 1: return {KEZT_BIN_PREFILTER | KEZT_BIN_THRESHOLD_CURVE, 1};
        case 2: return {KEZT_BIN_PREFILTER | KEZT_BIN_FIXED, 0};
        case 3: return {KEZT_BIN_PREFILTER | KEZT_BIN_ERROR_DIFFUSION, 3};
        default: return {0, 0};
    }
}

// Low, Mid, and every other variance.
int VarianceIndex(uint8_t variance) { return variance == 1 ? 0 : variance == 96 ? 1 : 2; }

void CopyKey(char (&field)[32], const char* key) {
    // The target must be zero-filled beforehand: a null key leaves it untouched, and a key of 32
    // or more characters is cut to 31 with the last zero byte ending it.
    if (!key) return;
    std::strncpy(field, key, sizeof field - 1);
}

const char* KeyOf(const FamilyFilter& family, int32_t devType) {
    for (const ModelKey& row : family.modelKeys)
        if (row.devType == devType) return row.key;
    // No row for the type means no key, which CopyKey accepts. Where a type is listed twice the
    // first row wins.
    return nullptr;
}

// One page's call: the records live here, on the caller's stack.
class FilterCall {
public:
    FilterCall(QorDevCtlQxzavrin& ctl, const FamilyFilter& family, char** image, QX_IMAGEDATA_PARAMETERS* params,
               char** out)
        : m_ctl(ctl), m_family(family), m_p(ctl.m_PropInfo), m_image(image), m_params(params), m_out(out) {
        m_in.cbSize = sizeof m_in;
        // The pixels are borrowed, not copied, so Convert can tell by address whether the library
        // returned the same buffer or a new one.
        m_in.pImageData = reinterpret_cast<uint8_t*>(*image);
        m_in.nPixelType = 2;
        m_in.nDepth = 24;
        m_in.nColorSeq = 1;
        m_in.nWidth = params->iPixelsPerLine;
        m_in.nHeight = params->iLines;
        m_in.nBytesPerLine = params->iBytesPerLine;
        m_in.nImageSize = params->iLines * params->iBytesPerLine;
        m_in.nXResolution = m_p.SCAN_RES_X;
        m_in.nYResolution = m_p.SCAN_RES_Y;
        m_unit = family.form == Form::Unit && g_stDravoIni.iSqvrKvor != 0;
        // The key follows the form alone, not m_unit: a Unit family with iSqvrKvor at 0 goes
        // through the image library but still hands it the model key.
        if (family.form == Form::Unit) m_key = KeyOf(family, ctl.m_iDevType);
    }

    int Colour() {
        // Sharpness 0 means there is nothing to filter in colour. This and an unbound library
        // entry both count as success and leave the page untouched.
        if (m_p.ucCleanupSharpness == 0) return KEZT_C_ERR_NOERROR;
        auto filter = reinterpret_cast<KEZT_IMAGEFILTER_FN>(m_unit ? g_KEZT_KVORIMAGEFILTERFunction
                                                                   : g_KEZTIMAGEFILTERFunction);
        if (!filter) return KEZT_C_ERR_NOERROR;
        m_emphasis = Emphasis(m_p.ucCleanupSharpness, true, kColourSelector);
        FillFilter(m_key);
        int result;
        {
            // Convert takes the same lock, so colour and dropout calls from different threads do
            // not overlap. The scope ends before the error is logged.
            std::lock_guard<std::mutex> lock(ImageLibraryLock());
            result = filter(&m_in, &m_filter, nullptr, nullptr);
        }
        if (result != KEZT_C_ERR_NOERROR) WriteLog(LOG_ERROR, m_family.function, "kezt_ImageFilter Error");
        return result;
    }

    int Gray() {
        const bool autoMode = m_p.ucScanMode == kAutoColourMode || m_p.ucScanMode == kMultiImageMode;
        m_dropout.cbSize = sizeof m_dropout;
        // With greenForAutoModes, the two automatic modes ignore the user's dropout colour; every
        // other case uses it as set.
        m_dropout.wKind = m_family.greenForAutoModes && autoMode ? uint16_t{KEZT_DROPOUT_GREEN} : m_p.ucDropoutColor;
        m_dropout.nOutputMode = KEZT_DROPOUT_OUT_GRAY;
        // ArgumentsMissing has already refused a null output pointer for exactly this combination,
        // so Convert can write through m_out without a test.
        const bool toOut = m_family.grayToOut && m_p.ucScanMode == kMultiImageMode;
        return Convert(m_family.grayFailure, toOut);
    }

    int BlackAndWhite() {
        const BwMethod method = MethodOf(m_p.ucBwMode);
        m_emphasis = Emphasis(m_p.ucCleanupSharpness, false, method.selector);
        // The filter record gets the key only when sharpness is set, while the binarization
        // records below get it whatever the sharpness.
        FillFilter(m_p.ucCleanupSharpness != 0 ? m_key : nullptr);
        m_dropout.cbSize = sizeof m_dropout;
        m_dropout.wKind = m_p.ucDropoutColor;
        m_dropout.nOutputMode = KEZT_DROPOUT_OUT_BINARIZE;
        // Both branches end by hanging their record on m_dropout.pBinarization, and both reach the
        // emphasis through m_filter. They differ in the record's layout, so this choice must agree
        // with the one Convert makes when it picks the function to call.
        if (m_unit) {
            m_unitRecord.dwControl = method.method;
            CopyKey(m_unitRecord.szScanner, m_key);
            // Only mode 1 uses the variance. A value of 1 gives level 0, 96 gives 1 and anything
            // else gives 2.
            m_unitRecord.nLevel = m_p.ucBwMode == 1 ? VarianceIndex(m_p.ucSqvrVariance) : 0;
            m_unitRecord.nThreshold = m_ctl.m_WindowInfo.usThreshold;
            m_unitRecord.pFilter = &m_filter;
            // The unit reads the dropout record's binarization pointer as its own record.
            m_dropout.pBinarization = reinterpret_cast<KEZT_S_BINARIZATIONEX*>(&m_unitRecord);
        } else {
            m_diffusion = {sizeof m_diffusion, m_family.errorDiffusionVariant, 2, 200, 40};
            // Variance 96, for example, copies the middle row, {36, 16, 4, ...}. In the other
            // modes m_sqvr stays zeroed, although pSqvr still points at it.
            if (m_p.ucBwMode == 1) m_sqvr = kSqvrRows[VarianceIndex(m_p.ucSqvrVariance)];
            m_binarization.cbSize = sizeof m_binarization;
            m_binarization.dwFlags = method.method;
            CopyKey(m_binarization.szScanner, m_key);
            m_binarization.nThreshold = m_ctl.m_WindowInfo.usThreshold;
            m_binarization.pSqvr = &m_sqvr;
            m_binarization.pErrorDiffusion = &m_diffusion;
            m_binarization.pFilter = &m_filter;
            m_binarization.dwFill = kOptionWord;
            m_dropout.pBinarization = &m_binarization;
        }
        return Convert(m_family.bwFailure, false);
    }

private:
    void FillFilter(const char* key) {
        m_filter.cbSize = sizeof m_filter;
        m_filter.dwFlags = kEmphasisOnly;
        CopyKey(m_filter.szScanner, key);
        m_filter.pEmphasis = &m_emphasis;
    }

    // Drops the colour out (and binarizes): the result replaces the input,
    // or lands in *cpOut; a failure leaves both and `params` as they were.
    int Convert(const char* failure, bool toOut) {
        // Zeroed so that a null pImageData after the call reliably means the library supplied no
        // buffer.
        KEZT_S_IMAGEINFO result{};
        int code;
        {
            std::lock_guard<std::mutex> lock(ImageLibraryLock());
            if (m_unit) {
                auto unit = reinterpret_cast<MonoClassicFn>(g_KVOR_MONOCLASSICFunction);
                if (!unit) return KEZT_C_ERR_NOERROR;
                code = unit(&m_in, &m_dropout, &result, nullptr);
            } else {
                auto dropout = reinterpret_cast<KEZT_DROPOUTCOLOREX_FN>(g_KEZT_DROPOUTCOLOREXFunction);
                // An unbound entry is reported as success, with the page and params left
                // unconverted.
                if (!dropout) return KEZT_C_ERR_NOERROR;
                code = dropout(&m_in, &m_dropout, &result, nullptr);
            }
        }
        // A success without a result would leave the page without pixels.
        if (code == KEZT_C_ERR_NOERROR && !result.pImageData) code = KEZT_C_ERR_UNEXPECTED_ERROR;
        if (code != KEZT_C_ERR_NOERROR) {
            // A failed call may still have produced a buffer. It is freed here unless it is the
            // caller's own page, which the caller goes on using.
            if (result.pImageData && result.pImageData != m_in.pImageData) std::free(result.pImageData);
            WriteLog(LOG_ERROR, m_family.function, failure);
            return code;
        }
        char* pixels = reinterpret_cast<char*>(result.pImageData);
        if (toOut) {
            *m_out = pixels;
        } else {
            // When the library returned the input buffer itself, releasing it would give the pool
            // pixels that *m_image still refers to. Only a replaced buffer goes back.
            if (*m_image != pixels) ReleasePageBuffer(&m_ctl.m_pagePool, *m_image);  // for the next page
            *m_image = pixels;
        }
        // Updated for both destinations: after a result went to *m_out, params describe that image
        // and no longer the one left in *m_image.
        m_params->iPixelsPerLine = result.nWidth;
        m_params->iLines = result.nHeight;
        m_params->iBytesPerLine = result.nBytesPerLine;
        return KEZT_C_ERR_NOERROR;
    }

    QorDevCtlQxzavrin& m_ctl;
    const FamilyFilter& m_family;
    const QOR_PROP_INFO& m_p;
    char** m_image;
    QX_IMAGEDATA_PARAMETERS* m_params;
    char** m_out;
    bool m_unit = false;
    const char* m_key = nullptr;

    // The zero initialisers matter: CopyKey relies on them for termination, and pointers that a
    // mode does not set stay null.
    KEZT_S_IMAGEINFO m_in{};
    KEZT_S_IMAGEEMPHASIS m_emphasis{};
    KEZT_S_IMAGEFILTER m_filter{};
    KEZT_S_ERROR_DIFFUSION m_diffusion{};
    KEZT_S_SQVREX m_sqvr{};
    KEZT_S_BINARIZATIONEX m_binarization{};
    KEZT_S_KVOR_BINARIZATION m_unitRecord{};
    KEZT_S_DROPOUTCOLOREX m_dropout{};
};

bool SkipsEverything(const FamilyFilter& family, const QOR_PROP_INFO& p) {
    // Both entries are tested whatever the kind, so in the Second form an unbound dropout entry
    // also switches off colour filtering.
    return family.form == Form::Second &&
           (p.HW_PROCESSING != 0 || !g_KEZTIMAGEFILTERFunction || !g_KEZT_DROPOUTCOLOREXFunction);
}

bool ArgumentsMissing(const FamilyFilter& family, const QOR_PROP_INFO& p, char** image,
                      QX_IMAGEDATA_PARAMETERS* params, int kind, char** out) {
    if (!image || !*image || !params) return true;
    if (kind != kColour && kind != kGray && kind != kBlackAndWhite) return true;
    // The output pointer is needed only for gray in multi-image mode with grayToOut; elsewhere it
    // may be null.
    return kind == kGray && family.grayToOut && p.ucScanMode == kMultiImageMode && !out;
}

}  // namespace

uint32_t RunFamilyFilter(QorDevCtlQxzavrin& ctl, const FamilyFilter& family, char** cpImage,
                         QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    WriteLog(LOG_TRACE, family.function, "start");
    int result = KEZT_C_ERR_NOERROR;
    // This test comes before the argument check, so a skipped page returns 0 even when its
    // arguments are missing.
    if (SkipsEverything(family, ctl.m_PropInfo)) {
        // The scanner made the output, or the library is missing.
    } else if (ArgumentsMissing(family, ctl.m_PropInfo, cpImage, params, iKind, cpOut)) {
        WriteLog(LOG_ERROR, family.function, "KEZT_C_ERR_PARAMETER");
        result = KEZT_C_ERR_PARAMETER;
    } else {
        FilterCall call(ctl, family, cpImage, params, cpOut);
        result = iKind == kColour ? call.Colour() : iKind == kGray ? call.Gray() : call.BlackAndWhite();
    }
    WriteLog(LOG_TRACE, family.function, "end");
    // The library's signed codes pass through the cast unchanged in bits: -2 comes out as
    // 0xFFFFFFFE.
    return static_cast<uint32_t>(result);
}
