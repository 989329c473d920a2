/*
 * Turns one request into at most one call of the image library and brings the answer back into the
 * page. Run checks the arguments, describes one side or both in input slots, picks a row of the
 * family's order, builds a control record from it, calls under the lock and hands the output slots
 * to WriteBack. The two entry functions differ in where geometry lives: the page record or the
 * global frame geometry. Images are reached through the caller's slots, so the caller sees a
 * replaced or dropped side at once.
 */
#include "family_select.h"

#include "dravo_log.h"
#include "engine/imagedata.h"
#include "loader/library_loader.h"
#include "options/scan_properties.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "records/kezt_entries.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace selectfunc {
namespace {

constexpr int kFront = 0;
constexpr int kBack = 1;
constexpr uint32_t kWhiteCropFlagsNetModels = 0x200;
constexpr int32_t kDevTypeQx2414 = 84;
constexpr int32_t kDevTypeQx2244 = 88;

bool ValidSide(int side) { return side == kFront || side == kBack; }

class Selection {
public:
    Selection(QorDevCtlQxzavrin& ctl, const FamilySelect& family, int func, char*** images, int side, bool first,
              IMAGEDATA* page, int* result, bool onFrames)
        : m_ctl(ctl), m_family(family), m_prop(ctl.m_PropInfo), m_func(func), m_images(images), m_side(side),
          m_first(first), m_page(page), m_result(result), m_onFrames(onFrames) {}

    int Run() {
        WriteLog(LOG_TRACE, m_family.function, "start");
        // This exit precedes the argument checks, so a null record or side array is no error while
        // the scanner processes.
        if (m_family.hwProcessingExit && m_prop.HW_PROCESSING) return End(KEZT_C_ERR_NOERROR);
        if (!ArgumentsHold()) return KEZT_C_ERR_PARAMETER;
        // Describe divides by the pixels per line, so each side to be described is tested first. A
        // duplex request tests sides 0 and 1, any other only its own side.
        for (int s = Duplex() ? kFront : m_side; s <= (Duplex() ? kBack : m_side); ++s)
            if (!Describable(*Geometry(s))) return Refuse("KEZT_C_ERR_PARAMETER4");

        keztctl_image in[2] = {};
        keztctl_image out[2] = {};
        if (Duplex()) {
            Describe(kFront, in[0]);
            Describe(kBack, in[1]);
        } else {
            // A single side goes into slot 0 even when it is the back, which is why WriteBack
            // reads out[0] for m_side.
            Describe(m_side, in[0]);
        }
        const SelectRow* row = ChosenRow();
        if (!row) {
            WriteLog(LOG_ERROR, m_family.function, "unsupported function");
            return KEZT_C_ERR_NOTSUPPORT;
        }
        if (row->request == static_cast<uint32_t>(FUNC_SRGB)) {
            // The image library has no conversion entry: the side stays as it is.
            WriteLog(LOG_TRACE, m_family.function, "Can not do sRGB");
            return End(KEZT_C_ERR_NOERROR);
        }
        const KEZT_S_CTL record = Record(*row);

        auto control = reinterpret_cast<KEZT_CONTROL_FN>(g_KEZTCTLFucntion);
        if (!control) {
            WriteLog(LOG_ERROR, m_family.function, "g_KEZTCTLFucntion == NULL");
            return KEZT_C_ERR_NOERROR;
        }
        int32_t result;
        {
            std::lock_guard<std::mutex> lock(ImageLibraryLock());
            result = control(&record, in, out, m_ctl.m_szLUTTable2);
        }
        if (result != KEZT_C_ERR_NOERROR) {
            WriteLog(LOG_ERROR, m_family.function, ErrorText());
            return End(result);
        }
        return End(WriteBack(*row, out));
    }

private:
    int End(int result) {
        WriteLog(LOG_TRACE, m_family.function, "end");
        return result;
    }
    int Refuse(const char* text) {
        if (text) WriteLog(LOG_ERROR, m_family.function, text);
        return KEZT_C_ERR_PARAMETER;
    }

    bool Split() const { return m_prop.ucSplitImage != 0; }
    bool Duplex() const {
        return m_family.checks == ArgumentChecks::Qxzavrin5 &&
               (m_func & (FUNC_DUPCROP | FUNC_DUPPHR | FUNC_BOTH_SIDES)) != 0;
    }
    bool SideImageMissing(int side) const { return !m_images[side] || !*m_images[side]; }

    // Each family's checks in its order; false after logging the refusal.
    bool ArgumentsHold() {
        // Any bit outside the accepted set counts: accepted 0x12 and a request of 0x16 leave 0x04,
        // so the request is refused. Each branch below decides when this is reported.
        const bool masked = (static_cast<uint32_t>(m_func) & ~m_family.accepted) != 0;
        // SelectFuncOnFrames passes a null record, so a family that uses it needs the Ostrel
        // checks, which alone do without one.
        const bool needsRecord = m_family.checks != ArgumentChecks::Ostrel;
        if (needsRecord && !m_page) return Refuse("stpImageData == NULL"), false;
        if (!m_images) return Refuse("cpImageData == NULL"), false;
        switch (m_family.checks) {
        case ArgumentChecks::Standard:
            if (masked) return Refuse("KEZT_C_ERR_PARAMETER1"), false;
            if (!ValidSide(m_side)) return Refuse("KEZT_C_ERR_PARAMETER2"), false;
            if (SideImageMissing(m_side))
                return Refuse(Split() ? "KEZT_C_ERR_PARAMETER3" : "KEZT_C_ERR_PARAMETER4"), false;
            return true;
        case ArgumentChecks::Qxzavrin5:
            if (masked) return Refuse("KEZT_C_ERR_PARAMETER1"), false;
            // Alone, FUNC_TAB is refused without an error line; combined with another request it
            // acts as a flag through kTab.
            if (m_func == FUNC_TAB) return Refuse(nullptr), false;
            if (Duplex()) {
                if (SideImageMissing(kFront) || SideImageMissing(kBack))
                    return Refuse("KEZT_C_ERR_PARAMETER2"), false;
                return true;
            }
            if (!ValidSide(m_side)) return Refuse("KEZT_C_ERR_PARAMETER3"), false;
            if (SideImageMissing(m_side))
                return Refuse(Split() ? "KEZT_C_ERR_PARAMETER4" : "KEZT_C_ERR_PARAMETER5"), false;
            return true;
        case ArgumentChecks::TolvekME3:
            // The side is not the caller's to get wrong: it indexes the page.
            if (!ValidSide(m_side)) return Refuse("KEZT_C_ERR_PARAMETER2"), false;
            if (Split() && SideImageMissing(m_side)) return Refuse("KEZT_C_ERR_PARAMETER4"), false;
            if (masked) return Refuse("KEZT_C_ERR_PARAMETER1"), false;
            return true;
        case ArgumentChecks::Ostrel:
            if (masked) return Refuse("KEZT_C_ERR_PARAMETER1"), false;
            if (!ValidSide(m_side)) return Refuse("KEZT_C_ERR_PARAMETER2"), false;
            return true;
        }
        return true;
    }

    // The geometry a side is described with and written back to.
    QX_IMAGEDATA_PARAMETERS* Geometry(int side) const {
        if (m_onFrames) return &g_ImgDataInfo[side];
        // Blank-page judgement of a split page has four geometries: entries 0 and 1 with m_first,
        // 2 and 3 without it, so the back with m_first false is 2 + 1 = 3. Other requests on a
        // split page use FrontParam or BackParam.
        if (Split() && (m_func & FUNC_BPD) && !Duplex()) return &m_page->SplitParam[m_first ? side : 2 + side];
        return side == kFront ? &m_page->FrontParam : &m_page->BackParam;
    }
    // A side without pixels, lines or bytes has no depth to describe it by.
    static bool Describable(const QX_IMAGEDATA_PARAMETERS& g) {
        return g.iPixelsPerLine >= 1 && g.iLines >= 1 && g.iBytesPerLine >= 1;
    }
    void Describe(int side, keztctl_image& slot) const {
        const QX_IMAGEDATA_PARAMETERS& g = *Geometry(side);
        slot.data = reinterpret_cast<uint8_t*>(m_images[side] ? *m_images[side] : nullptr);
        slot.resolution = m_prop.SCAN_RES_X;
        slot.width = static_cast<uint32_t>(g.iPixelsPerLine);
        slot.height = static_cast<uint32_t>(g.iLines);
        // The division drops what line padding adds: 1001 pixels in 3004 bytes give 24032 / 1001,
        // which is 24 bits.
        slot.depth = static_cast<uint32_t>(static_cast<uint32_t>(g.iBytesPerLine) * 8u /
                                           static_cast<uint32_t>(g.iPixelsPerLine));
        slot.imageSize = static_cast<uint32_t>(static_cast<uint64_t>(g.iLines) * g.iBytesPerLine);
    }

    const SelectRow* ChosenRow() const {
        // Table order is priority: a request with several bits runs only the first row that
        // matches, and its other bits reach the record only where that row's extras ask for them.
        for (const SelectRow& row : m_family.order)
            if (static_cast<uint32_t>(m_func) & row.request) return &row;
        return nullptr;
    }

    static uint32_t FillBy(bool white) { return white ? 1 : 2; }

    KEZT_S_CTL Record(const SelectRow& row) const {
        // Value-initialised so that a field the row does not ask for reaches the library as zero.
        KEZT_S_CTL r{};
        r.dwFunction = row.flags;
        const uint16_t x = row.extras;
        // This replaces the row's flags instead of adding to them, so it has to come before the
        // two steps that add bits: 0x200 with tab and holes becomes 0x212.
        if ((x & kWhiteByModel) && (m_ctl.m_iDevType == kDevTypeQx2414 || m_ctl.m_iDevType == kDevTypeQx2244))
            r.dwFunction = kWhiteCropFlagsNetModels;
        if ((x & kTab) && (m_func & FUNC_TAB)) r.dwFunction |= FUNC_TAB;
        if ((x & kCropHoles) && (m_func & FUNC_PHR)) {
            r.dwFunction |= FUNC_PHR;
            r.dwHoleFill = FillBy(m_prop.ucHolePunchMode == 1);
        }
        if (x & kFillByMode) r.dwHoleFill = FillBy(m_prop.ucHolePunchMode == 1);
        if (x & (kAdf | kHoles)) r.bADF = m_prop.ucSource != QX_SOURCE_FLATBED ? 1 : 0;
        if (x & kSide) r.bySide = static_cast<uint32_t>(m_side + 1);
        if (x & kLevels) {
            r.nDetectLevel = m_prop.cBlankPageSensitivity;
            r.nWLevel = m_prop.ucWhiteDotsRatio;
            r.nBLevel = m_prop.ucBlackDotsRatio;
        }
        // HoleFields has the last word on dwHoleFill: it sets it again from the fill colour, where
        // the steps above use the punch-hole mode.
        if (x & kHoles) HoleFields(r);
        if (m_family.cropOffset && !Duplex()) r.sCropOffset = static_cast<int16_t>(m_prop.usCroppingMargin);
        if (m_family.scanModeFlag) r.nWBCropOffset = m_ctl.m_bScanMode;
        std::snprintf(r.szScanner, sizeof r.szScanner, "%s", ModelKeyText());
        return r;
    }

    void HoleFields(KEZT_S_CTL& r) const {
        r.dwHoleFill = FillBy(m_prop.ucHolePunchFillColor == 1);
        r.bOVS = m_prop.ucCropping == 3 ? 1 : 0;
        const int32_t byMode = m_prop.ucHolePunchMode == 0 ? 1 : 2;
        switch (m_family.holes) {
        case HoleForm::Standard:
            r.nHoleOption = byMode;
            r.byHoleMode = 0;
            break;
        case HoleForm::QxZavrin6: {
            // Background 0 overrides the punch-hole mode: with punch-hole mode 2 it gives option 1
            // and second flag 1, while background 1 gives option 2 and second flag 0.
            const bool white = m_prop.ucBackground == 0;
            r.nHoleOption = white ? 1 : byMode;
            r.byHoleMode = white ? 1 : 0;
            break;
        }
        case HoleForm::Brandor3:
            r.nHoleOption = 1;
            r.byHoleMode = 1;
            break;
        }
    }

    const char* ModelKeyText() const {
        for (const SelectKey& key : m_family.keys)
            if (key.devType == m_ctl.m_iDevType) return key.key;
        return "";
    }

    const char* ErrorText() const {
        // Searched by the whole request, not by the row that ran, so the order of the error table
        // decides the text of a combined request.
        for (const selectfunc::ErrorText& e : m_family.errors)
            if (static_cast<uint32_t>(m_func) & e.request) return e.text;
        return "unknow error";
    }

    // The side's new image and geometry from an output slot; the old image
    // goes back to the page pool unless the library worked in place.
    int Replace(int side, const keztctl_image& out) {
        // Tested before anything is changed, so a missing output leaves the old image with the
        // geometry that fits it.
        if (!out.data) {
            WriteLog(LOG_ERROR, m_family.function, "no output image");
            return KEZT_C_ERR_UNEXPECTED_ERROR;
        }
        TakeGeometry(side, out);
        char* image = reinterpret_cast<char*>(out.data);
        // Releasing an image the library worked on in place would give the pool a buffer the page
        // still uses. A different old image is released before the slot is overwritten, or its
        // pointer would be lost.
        if (*m_images[side] != image) {
            ReleasePageBuffer(&m_ctl.m_pagePool, *m_images[side]);
            *m_images[side] = image;
        }
        return KEZT_C_ERR_NOERROR;
    }
    void TakeGeometry(int side, const keztctl_image& out) const {
        QX_IMAGEDATA_PARAMETERS& g = *Geometry(side);
        g.iPixelsPerLine = static_cast<int32_t>(out.width);
        g.iLines = static_cast<int32_t>(out.height);
        // Rounded up to whole bytes with no further padding: 1001 pixels of 1 bit take 1008 / 8 =
        // 126 bytes, 100 pixels of 24 bits take 300.
        g.iBytesPerLine = static_cast<int32_t>((static_cast<uint64_t>(out.width) * out.depth + 7) / 8);
    }

    // Follows the row that was sent, not the request's other bits, so a crop that also filled
    // holes is written back as a crop.
    int WriteBack(const SelectRow& row, const keztctl_image* out) {
        switch (row.request) {
        case FUNC_CROP:
        case FUNC_CROP_BG_WHITE:
        case FUNC_CROP_Brandro2: return Replace(m_side, out[0]);
        case FUNC_DUPCROP: {
            const int front = Replace(kFront, out[0]);
            return front != KEZT_C_ERR_NOERROR ? front : Replace(kBack, out[1]);
        }
        // The output's data pointer is not read for hole removal: the side keeps its buffer and
        // takes only the geometry.
        case FUNC_PHR: TakeGeometry(m_side, out[0]); return KEZT_C_ERR_NOERROR;
        case FUNC_DUPPHR:
            TakeGeometry(kFront, out[0]);
            TakeGeometry(kBack, out[1]);
            return KEZT_C_ERR_NOERROR;
        case FUNC_DCM: ColourDecision(out[0].result); return KEZT_C_ERR_NOERROR;
        case FUNC_BPD: BlankPage(out[0].result); return KEZT_C_ERR_NOERROR;
        default: return KEZT_C_ERR_NOERROR;
        }
    }

    // Controller-wide: only the buffer-pair entry, one page at a time, asks.
    void ColourDecision(uint32_t verdict) {
        // Verdict 0 means colour: mode 3, iColor 1 and 8 bits per sample. Any other verdict
        // records mode 0, iColor 0 and 1 bit.
        const uint8_t mode = verdict == 0 ? 3 : 0;
        (m_side == kFront ? m_ctl.m_AutoColorDetectInfo.ucFResult : m_ctl.m_AutoColorDetectInfo.ucBResult) = mode;
        QX_IMAGEDATA_PARAMETERS& g = m_family.colourOnFrames ? g_ImgDataInfo[m_side] : *Geometry(m_side);
        g.iColor = verdict == 0 ? 1 : 0;
        g.iBitsPerSample = mode == 3 ? 8 : 1;
    }

    void BlankPage(uint32_t verdict) {
        // With merging, the caller of a page record gets the verdict and the buffer stays, blank
        // or not. Otherwise the result is not written, and a null image is the sign of a blank
        // side.
        if (!m_onFrames && m_prop.ucFrontBackMerging) {
            if (m_result) *m_result = static_cast<int>(verdict);
            return;
        }
        if (verdict == 1) {
            // A dropped side's buffer serves the next page.
            ReleasePageBuffer(&m_ctl.m_pagePool, *m_images[m_side]);
            *m_images[m_side] = nullptr;
        }
    }

    QorDevCtlQxzavrin& m_ctl;
    const FamilySelect& m_family;
    const QOR_PROP_INFO& m_prop;
    const int m_func;
    char*** const m_images;
    const int m_side;
    const bool m_first;
    IMAGEDATA* const m_page;
    int* const m_result;
    const bool m_onFrames;
};

}  // namespace

int SelectFunc(QorDevCtlQxzavrin& ctl, const FamilySelect& family, int func, char*** images, int side, bool first,
               IMAGEDATA* page, int* result) {
    return Selection(ctl, family, func, images, side, first, page, result, false).Run();
}

int SelectFuncOnFrames(QorDevCtlQxzavrin& ctl, const FamilySelect& family, int func, char*** images, int side) {
    return Selection(ctl, family, func, images, side, true, nullptr, nullptr, true).Run();
}

}  // namespace selectfunc
