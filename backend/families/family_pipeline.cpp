/*
 * Turns a received page into the images that are served. A Pipeline object is built for one page;
 * Run decodes both sides, crops automatic-size pages, removes punch holes, and then finishes the
 * sides separately or as one merged page. Finishing takes a side or its halves through blank-page
 * judgement, colour sensing, tone, edge filling, filtering, binarization, rotation and inversion,
 * and the order matters because later steps change the pixel format or replace buffers. The steps
 * share the page record through m_sides, a private copy of the properties, and the crop results
 * kept for binarization. The first error stops the work and is returned.
 */
#include "family_pipeline.h"

#include "dravo_log.h"
#include "engine/imagedata.h"
#include "loader/library_loader.h"
#include "nurvio_saturation.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "page/qx_page_sides.h"
#include "page/qx_page_steps.h"
#include "page/qx_received_page.h"
#include "wire/qx_result_codes.h"
#include "page/qx_tone_curve.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pagepipeline {
namespace {

// What this returns becomes a page image that is later released with std::free, so a replacement
// has to hand out memory that free accepts.
AreaAllocator g_allocateArea = &std::malloc;

constexpr int kFront = 0;
constexpr int kBack = 1;
constexpr int kUpper = 0;
constexpr int kLower = 1;
constexpr uint8_t kToneAutomatic = 0;
// One past the fixed turns 0 to 3, so a test for <= 3 separates a fixed rotation from the
// automatic one.
constexpr uint16_t kRotationAuto = 4;
// The verdicts of colour sensing are numbered differently from the filter kinds below: 2 is colour
// here but gray there. FilterKind translates between them; never pass a verdict on as a kind.
constexpr int kColourResult = 2;
constexpr int kGrayResult = 3;
constexpr int kBlackAndWhiteResult = 4;
// Filter kinds of slot 41.
constexpr int kKindGray = 2;
constexpr int kKindColour = 3;
// Where the multi-image source copies are kept in the record.
constexpr int kCopyWhole = 0;
// These slots are shared by front and back. That works because one side uses up its copies in
// FilterMulti before the next side fills them.
constexpr int kCopyUpper = 1;
constexpr int kCopyLower = 2;

typedef int (*TILTSENSE_FN)(_HX5IMG* image, int* result);

int64_t Bytes(const QX_IMAGEDATA_PARAMETERS& g) { return ImageBytes(g); }

void MapThrough(unsigned char* data, int64_t count, const uint8_t* table) {
    // A negative count must not reach the cast, where it would become a huge size.
    if (count > 0) MapBytesThroughTable(data, static_cast<std::size_t>(count), table);
}

void Invert(unsigned char* data, int64_t count) {
    // Flips whole bytes, so on one-bit data 0x0F becomes 0xF0 and eight pixels change at once.
    // Null data or a count of 0 does nothing, which lets callers pass images that do not exist.
    for (int64_t i = 0; data && i < count; ++i) data[i] = static_cast<unsigned char>(~data[i]);
}

// One image of a side: the whole side or one half of a split side.
struct Part {
    // The address of the slot, not of the pixels, so a step that replaces the buffer through it
    // updates the record's owner too.
    char** image;
    QX_IMAGEDATA_PARAMETERS* geometry;
    int half;      // kUpper for a whole side
    int rotation;  // quarter turns asked for
};

class Pipeline {
public:
    Pipeline(QorDevCtlQxzavrin& ctl, const FamilyPipeline& family, IMAGEDATA* page)
        : m_ctl(ctl),
          m_family(family),
          m_props(ctl.m_PropInfo),
          m_page(page),
          m_sides(page),
          m_steps(m_props, &ctl.m_pagePool) {
        // A merged page of which only one side was scanned is that side.
        if (Merging() && !(m_sides.image(kFront) && m_sides.image(kBack))) {
            // With merging switched off in the private copy, the lone side takes the ordinary side
            // path. m_singleMerged remembers to hand the result over as the merged image at the
            // end. The controller's own properties stay unchanged.
            m_props.ucFrontBackMerging = 0;
            m_singleMerged = true;
        }
        // Copied after the merging switch above, so the tone step sees the same properties as the
        // rest of the pipeline.
        m_tone.prop = m_props;
        std::memset(m_tone.workTables, 0, sizeof m_tone.workTables);
        // The crop steps may hold a reference to m_steps, so this object must stay where it was
        // built.
        m_crop = CropStepsOf(ctl, m_steps);
    }

    uint32_t Run() {
        WriteLog(LOG_TRACE, m_family.function, "start");
        // Several outputs of a merged page are not something the options
        // offer: refused before any copy of the page exists.
        if (Multi() && Merging()) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, "multi-image output with merging");
        uint32_t error = QX_OK;
        const bool nurvio = m_family.decode == Decode::Nurvio;
        // Both sides are decoded before any page step runs, because cropping, hole removal and
        // merging look at the page as a whole.
        for (int s = kFront; s <= kBack && error == QX_OK; ++s) error = nurvio ? DecodeNurvioSide(s) : DecodeSide(s);
        for (int s = kFront; s <= kBack && error == QX_OK && nurvio; ++s) error = LowerSaturation(s);
        if (error == QX_OK && AutoSizeCropping()) error = CropPage();
        // Comes after cropping, so the hole removal works on the cropped sheet where a crop was
        // made.
        if (error == QX_OK && p.ucHolePunchRemoval && m_family.holes != Holes::None) error = RemovePunchHoles();
        // In the scanner's scan mode an automatic-size page is turned once cropped.
        if (nurvio && ScanModeFlag() && p.iPaperSize == QX_PAPER_SIZE_AUTO) {
            // A page of fixed size was already turned in DecodeNurvioSide, which returns early for
            // automatic size; so a page is turned in one of the two places, not in both.
            for (int s = kFront; s <= kBack && error == QX_OK; ++s)
                if (m_sides.image(s)) error = TurnHalf(s, !Merging());
        }
        if (error == QX_OK) error = Merging() ? FinishMergedPage() : FinishSides();
        if (error == QX_OK && m_singleMerged) ServeAloneSideAsMerged();
        // Runs after a failure as well, for whichever sides still have an image.
        for (int s = kFront; s <= kBack; ++s)
            if (m_sides.image(s)) m_sides.Resized(s);
        if (error == QX_OK) WriteLog(LOG_TRACE, m_family.function, "end");
        return error;
    }

private:
    bool Multi() const { return p.ucScanMode == QX_SCAN_MODE_MULTI; }
    bool AutoColour() const { return p.ucScanMode == QX_SCAN_MODE_AUTO_COLOR; }
    bool Split() const { return p.ucSplitImage != 0; }
    // Splitting wins over merging: with both set, the sides are split and finished one by one. A
    // family without merging ignores the property.
    bool Merging() const { return p.ucFrontBackMerging != 0 && !Split() && m_family.merging; }
    bool Flatbed() const { return p.ucSource == QX_SOURCE_FLATBED; }
    // The family's mask has one bit per cropping value. With mask 0x05, cropping 2 gives 5 >> 2 =
    // 1 and is enabled, while cropping 3 gives 0 and is not.
    bool CroppingEnables() const { return (m_family.autoSizeCroppings >> p.ucCropping & 1) != 0; }
    bool AutoSizeCropping() const { return CroppingEnables() && p.iPaperSize == QX_PAPER_SIZE_AUTO; }
    bool BinarizationReady() const {
        // Both are needed: the entry point has to be loaded and its unit has to have initialized.
        return g_KEZT_I3IPBINARIZATIONFunction && UnitInitialized(g_fcp_BinarizationInitialized);
    }

    // Returns the code it was given, so a caller can log and leave in one statement.
    uint32_t Fail(uint32_t code, const char* text) {
        WriteLog(LOG_ERROR, m_family.function, text);
        return code;
    }
    // The usual mapping of a step's -2, -1 and other failures.
    uint32_t Judge(int result, const char* parameter, const char* memory, const char* other) {
        if (result == 0) return QX_OK;
        if (result == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, parameter);
        if (result == -1) return Fail(QX_ERR_CTL_NO_MEM, memory);
        return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, other);
    }
    // Only -2 and -1 stop the page; anything else leaves it as it is.
    uint32_t JudgeFatal(int result, const char* parameter, const char* memory) {
        if (result == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, parameter);
        if (result == -1) return Fail(QX_ERR_CTL_NO_MEM, memory);
        return QX_OK;
    }

    // The side's kind: the scanner's own colour decision when it made one,
    // else the scan mode. 0 is handled as black and white.
    int Kind(int s) const {
        if (m_family.deviceColourKind && p.ucHwColorDetect == 1)
            return s == kFront ? m_page->AutoColorDetectInfo.ucFResult : m_page->AutoColorDetectInfo.ucBResult;
        return p.ucScanMode;
    }
    // Black and white with mode 0. Such a side skips cleanup and tone, is filtered as gray and
    // gets its single bit per pixel from Binarize. Black and white in another mode goes through
    // tone and is not sent to Binarize by FinishSide.
    bool IqvrLineart(int s) const { return Kind(s) == 0 && p.ucBwMode == 0; }

    // ---- Decode phase ----------------------------------------------------

    QX_IMAGEDATA_PARAMETERS Frame(int s, const QX_IMAGEDATA_PARAMETERS& g) const {
        // Takes the frame's width and lines and leaves the other fields of the side alone. Rows
        // are counted at three bytes a pixel, so 2480 pixels make 7440 bytes.
        QX_IMAGEDATA_PARAMETERS target = g;
        target.iPixelsPerLine = m_ctl.m_BaseFrameParam[s].iPixelsPerLine;
        target.iLines = m_ctl.m_BaseFrameParam[s].iLines;
        target.iBytesPerLine = target.iPixelsPerLine * 3;
        return target;
    }

    uint32_t DecodeSide(int s) {
        if (!m_sides.image(s)) return QX_OK;
        QX_IMAGEDATA_PARAMETERS& g = m_sides.param(s);
        auto* data = reinterpret_cast<unsigned char*>(m_sides.image(s));
        // For automatic size and for overscan (cropping 3) the line count is not settled in
        // advance, and the decoder is told so.
        const bool lengthUnknown = p.iPaperSize == QX_PAPER_SIZE_AUTO || p.ucCropping == 3;
        const uint32_t error =
            PrepareReceivedSide(&data, &m_sides.size(s), g, p, lengthUnknown, &m_ctl.m_pagePool);
        // The decoder may have replaced the buffer, even when it failed. The pointer goes back
        // before the error is looked at, so the page does not keep an old one.
        m_sides.image(s) = reinterpret_cast<char*>(data);
        if (error != QX_OK) return error;

        if (p.ucJpegTransfer && p.iPaperSize != QX_PAPER_SIZE_AUTO && CroppingEnables()) {
            QX_IMAGEDATA_PARAMETERS target = Frame(s, g);
            // A sheet shorter than the frame keeps the lines it has rather
            // than being refused and lost.
            target.iLines = std::min(target.iLines, g.iLines);
            const int align = m_family.flatbedLeftAligned && Flatbed() ? 2 : 3;
            // The crop gets the image pointer itself, not its slot, so the result stays in the
            // same buffer; the overscan crop below gets the slot and may replace the buffer.
            const int r = m_crop.imageCrop(m_sides.image(s), &g, &target, align);
            if (r == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, "ImageCrop Parameter Error");
            if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "ImageCrop Out Of Memory");
            g = target;
            m_sides.Resized(s);
        }
        if (p.ucCropping == 3) {
            // The full frame is asked for here, without the cap on lines used above, and the
            // family's fill value goes along.
            QX_IMAGEDATA_PARAMETERS target = Frame(s, g);
            const int r = m_steps.ImageCropOfOverscan(&m_sides.image(s), &g, &target, m_family.overscanFill);
            if (r == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, m_family.overscanParameterText);
            if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, m_family.overscanMemoryText);
            g = target;
            m_sides.Resized(s);
        }
        return QX_OK;
    }

    bool ScanModeFlag() const { return m_ctl.m_bScanMode != 0; }

    uint32_t TurnHalf(int s, bool wholePage) {
        // Result codes other than 0, -1 and -5 leave the page unturned and raise no error. Sizes
        // are refreshed only when the turn took place.
        const int r = m_steps.DoRotate(QOR_ROTATION_HALF, s, m_sides.images(), true, m_page, wholePage, false,
                                       MULTI_IMAGE_COLOR);
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "DoRotate Out Of Memory");
        if (r == -5) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoRotate Unexpected Error");
        if (r == 0) m_sides.Resized(s);
        return QX_OK;
    }

    // Nurvio: the page of a fixed size is turned in the scan mode, cut to the
    // page size on white, and a custom page to its scan area.
    uint32_t DecodeNurvioSide(int s) {
        if (!m_sides.image(s)) return QX_OK;
        QX_IMAGEDATA_PARAMETERS& g = m_sides.param(s);
        auto* data = reinterpret_cast<unsigned char*>(m_sides.image(s));
        // Scan mode counts as unknown length too, in addition to the two cases DecodeSide knows.
        const bool lengthUnknown = ScanModeFlag() || p.iPaperSize == QX_PAPER_SIZE_AUTO || p.ucCropping == 3;
        uint32_t error = PrepareReceivedSide(&data, &m_sides.size(s), g, p, lengthUnknown, &m_ctl.m_pagePool);
        m_sides.image(s) = reinterpret_cast<char*>(data);
        // An automatic-size page has no fixed target yet. It is cropped first, and Run turns it
        // afterwards if scan mode asks for it.
        if (error != QX_OK || p.iPaperSize == QX_PAPER_SIZE_AUTO) return error;
        // The turn comes before the cuts, so the page target and the scan area are laid on the
        // page in its turned position.
        if (ScanModeFlag() && (error = TurnHalf(s, true)) != QX_OK) return error;
        QX_IMAGEDATA_PARAMETERS target = NurvioPageTarget(g, m_ctl.m_BaseFrameParam[s], p);
        const int r = m_steps.ImageCropOfOverscan(&m_sides.image(s), &g, &target, 0xFF);
        if (r == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, "ImageCropForOverscan Parameter Error");
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "ImageCropForOverscan Out Of Memory");
        g = target;
        m_sides.Resized(s);
        // A custom page is cut twice: first to the size of the custom page, then to the scan area
        // inside it.
        if (!NurvioCutsScanArea(p)) return QX_OK;
        // False means the new buffer could not be allocated; the side then still has its old image
        // and geometry.
        if (!CutNurvioScanArea(&m_sides.image(s), g, m_ctl.m_BaseFrameParam[s], p)) return QX_ERR_CTL_NO_MEM;
        m_sides.Resized(s);
        return QX_OK;
    }

    uint32_t LowerSaturation(int s) {
        if (!m_sides.image(s)) return QX_OK;
        // Zero is the failure here, the reverse of the page steps, where zero is success.
        if (LowerNurvioSaturation(m_sides.image(s), m_sides.param(s), p) == 0)
            return Fail(QX_ERR_CTL_NO_MEM, "AdjustSATForNurvio Out Of Memory");
        return QX_OK;
    }

    // ---- Page phase ------------------------------------------------------

    enum class Cropper { WhiteCrop, LibraryCrop, DeskewCrop };

    // The record keeps one retry word per side; a set word means the scanner left the cropping of
    // that side to software.
    bool StillToCrop(int s) const {
        return (s == kFront ? m_page->AutoColorDetectInfo.bFrontSoftCrpRetry
                            : m_page->AutoColorDetectInfo.bBackSoftCrpRetry) != 0;
    }
    // Speed: a side the scanner cropped itself counts as cropped.
    void TakeScannerCrops() {
        for (int s = kFront; s <= kBack; ++s)
            if (!StillToCrop(s)) m_cropSuccess[s] = 1;
    }

    // Runs one crop on one side and records success. A non-zero result leaves the side marked as
    // not cropped, and the caller decides whether that result is an error.
    int CropSide(Cropper how, int s) {
        int r;
        switch (how) {
        case Cropper::WhiteCrop:
            r = m_ctl.DoSelectFunc(FUNC_CROP_BG_WHITE, m_sides.images(), s, true, m_page, nullptr);
            // A page the white crop does not cut (no sheet it can trust, or
            // no white crop at all) stays as the scanner read it: never a cut
            // into the sheet.
            if (r != 0 && r != -1 && r != -2)
                WriteLog(LOG_TRACE, m_family.function, "white-background crop did not cut the page: kept as scanned");
            break;
        case Cropper::LibraryCrop: r = m_ctl.DoSelectFunc(FUNC_CROP, m_sides.images(), s, true, m_page, nullptr); break;
        // Goes through m_crop, not straight to m_steps, so a crop step supplied by the controller
        // is honoured.
        default: r = m_crop.cropPageNew(m_sides.images(), s, m_page); break;
        }
        if (r == 0) {
            m_cropSuccess[s] = 1;
            m_sides.Resized(s);
        }
        return r;
    }

    // The sides the source scanned, front first; with duplex both calls are
    // made before either result counts, the front's first. `onlyUncropped`
    // leaves out a duplex side the scanner already cropped.
    uint32_t CropBySource(Cropper how, bool onlyUncropped, const char* parameter, const char* memory) {
        // A side that is not scanned, has no image or is left out keeps 0, which is judged as
        // success.
        int results[2] = {0, 0};
        const bool duplex = p.ucSource == QX_SOURCE_ADF_DUPLEX;
        for (int s = kFront; s <= kBack; ++s) {
            // The flatbed and the front feeder both deliver their image as the front; only the
            // back feeder selects the back.
            const bool scanned = duplex || s == (p.ucSource == QX_SOURCE_ADF_BACK ? kBack : kFront);
            if (!scanned || !m_sides.image(s)) continue;
            if (duplex && onlyUncropped && !StillToCrop(s)) continue;
            results[s] = CropSide(how, s);
        }
        // With front -1 and back -2 the page fails for memory, because the front is judged first.
        // With front -3 and back -1 the front is tolerated and the back's memory failure is
        // returned.
        const uint32_t front = JudgeFatal(results[kFront], parameter, memory);
        return front != QX_OK ? front : JudgeFatal(results[kBack], parameter, memory);
    }

    // The flatbed page on a black background: the library's crop, then,
    // with edge repair, deskew-and-crop.
    uint32_t CropFlatbed(int func, const char* parameter, const char* memory) {
        if (!m_sides.image(kFront)) return QX_OK;
        const int r = m_ctl.DoSelectFunc(func, m_sides.images(), kFront, true, m_page, nullptr);
        if (r == 0) {
            m_cropSuccess[kFront] = 1;
            m_sides.Resized(kFront);
        }
        uint32_t error = JudgeFatal(r, parameter, memory);
        // Edge repair runs only on a page that was really cropped. If the first crop left the page
        // whole, the page stays as it is.
        if (error != QX_OK || r != 0 || !p.ucEdgeRepair) return error;
        const int repaired = m_crop.cropPageNew(m_sides.images(), kFront, m_page);
        if (repaired == 0) m_sides.Resized(kFront);
        return JudgeFatal(repaired, parameter, memory);
    }

    // Chooses the crop by family road, priority and backing. In Speed the roads that know it trust
    // the scanner's crop and crop in software only when the retry word is set; Accuracy crops in
    // software without asking.
    uint32_t CropPage() {
        const bool accuracy = p.ucPageAutoPriority != 0;
        const bool black = p.ucBackground != 0;  // 1 black; 255 when the model names no backing
        const bool retry = m_page->AutoColorDetectInfo.bSoftCrpRetry != 0;
        const CropRow& row = m_family.crop;
        const char* parameter = row.parameterText;
        const char* memory = row.memoryText;
        const auto logRetry = [&] {
            WriteLog(row.retryLoggedAsError ? LOG_ERROR : LOG_TRACE, m_family.function, row.retryText);
        };
        switch (row.road) {
        case Crop::Gorvane:
            if (accuracy)
                return CropBySource(black ? Cropper::DeskewCrop : Cropper::WhiteCrop, false, parameter, memory);
            // The scanner's crops are recorded before the retry test, so they are known to
            // binarization even when nothing more has to be cropped.
            TakeScannerCrops();
            if (!retry) return QX_OK;
            logRetry();
            return CropBySource(Cropper::DeskewCrop, true, parameter, memory);
        case Crop::Qxzavrin5:
            if (!accuracy) {
                // Without the library this returns before the scanner's crops are recorded, so
                // neither side is marked as cropped.
                if (row.speedNeedsLibrary && !g_KEZTCTLFucntion) return QX_OK;
                TakeScannerCrops();
                if (!retry) return QX_OK;
                logRetry();
                // A Speed retry that does not return here falls through to the Accuracy choices
                // below. For example, a flatbed page on black backing without the plain-crop
                // option ends in CropFlatbed.
                if (!Flatbed() && black) return CropBySource(Cropper::DeskewCrop, true, parameter, memory);
                // Otherwise the retry asks what Accuracy asks, unless the
                // family's selection takes the plain crop.
                if (row.speedRetryTakesLibraryCrop) return CropBySource(Cropper::LibraryCrop, false, parameter, memory);
            }
            if (!black) return CropBySource(Cropper::WhiteCrop, false, parameter, memory);
            if (!Flatbed()) return CropBySource(Cropper::DeskewCrop, false, parameter, memory);
            return CropFlatbed(FUNC_CROP_Brandro2, parameter, memory);
        case Crop::Fendri:
            if (accuracy) return CropBySource(Cropper::DeskewCrop, false, parameter, memory);
            TakeScannerCrops();
            if (!retry) return QX_OK;
            logRetry();
            return CropBySource(Cropper::DeskewCrop, true, parameter, memory);
        case Crop::TolvekME3Quorvel:
            if (!accuracy) {
                TakeScannerCrops();
                if (!retry) return QX_OK;
                logRetry();
            }
            if (Flatbed()) return CropFlatbed(FUNC_CROP, parameter, memory);
            // In Speed the last but one flag is true, which leaves out duplex sides the scanner
            // has cropped; in Accuracy both duplex sides are cropped.
            return CropBySource(Cropper::DeskewCrop, !accuracy, parameter, memory);
        case Crop::Brandor3:
            // The white crop by source whatever the priority, backing and
            // soft-crop words: these models read the sheet on their white
            // backing and send it with the backing around it.
            return CropBySource(Cropper::WhiteCrop, false, parameter, memory);
        }
        return QX_OK;
    }

    uint32_t RemovePunchHoles() {
        int results[2] = {0, 0};
        const bool duplex = p.ucSource == QX_SOURCE_ADF_DUPLEX;
        for (int s = kFront; s <= kBack; ++s) {
            bool scanned = duplex || s == (p.ucSource == QX_SOURCE_ADF_BACK ? kBack : kFront);
            // This family setting narrows the choice to the front from the flatbed or the front
            // feeder, so a duplex or back scan is left alone.
            if (m_family.holes == Holes::FrontFeedsOnly)
                scanned = s == kFront && (Flatbed() || p.ucSource == QX_SOURCE_ADF_FRONT);
            if (scanned && m_sides.image(s))
                results[s] = m_ctl.DoSelectFunc(FUNC_PHR, m_sides.images(), s, true, m_page, nullptr);
        }
        const int first = results[kFront] != 0 ? results[kFront] : results[kBack];
        return JudgeFatal(first, "DoSelectFunc FUNC_PHR Parameter Error", "DoSelectFunc FUNC_PHR Out of memory Error");
    }

    // ---- Side phase ------------------------------------------------------

    uint32_t JudgeBlank(int r) {
        // Lenient and Brandor3 differ only in their log text and let unknown results pass. Strict
        // fails on any non-zero result and reports -4 as an unsupported function.
        switch (m_family.blankErrors) {
        case BlankErrors::Lenient: return JudgeFatal(r, "DoSelectFunc FUNC_BPD Error", "DoSelectFunc FUNC_BPD Error");
        case BlankErrors::Brandor3: return JudgeFatal(r, "DoSelectFunc Parameter Error", "DoSelectFunc Out Of Memory");
        case BlankErrors::Strict:
            if (r == 0) return QX_OK;
            if (r == -4) return Fail(QX_ERR_CTL_NOT_SUPPORT, "DoSelectFunc Unsupported Function");
            return Judge(r, "DoSelectFunc Parameter Error", "DoSelectFunc Out Of Memory", "DoSelectFunc Unknow Error");
        }
        return QX_OK;
    }

    char** HalfSlot(int s, int half) {
        return reinterpret_cast<char**>(&m_page->SplitImageData[SplitIndex(s, half == kUpper)]);
    }
    bool HasHalf(int s, int half) const { return m_page->SplitImageData[SplitIndex(s, half == kUpper)] != nullptr; }
    QX_IMAGEDATA_PARAMETERS& HalfGeometry(int s, int half) { return m_page->SplitParam[SplitIndex(s, half == kUpper)]; }

    // The images a side is handled as from the split on: the whole side, or
    // its halves that are left, upper first.
    int Parts(int s, Part* parts) {
        // Fills at most two entries, so the caller needs room for two. If the upper half is gone,
        // the lower half sits in parts[0]; use the half field, not the index, to tell them apart.
        int n = 0;
        if (!Split()) {
            if (m_sides.image(s)) parts[n++] = {&m_sides.image(s), &m_sides.param(s), kUpper, 0};
            return n;
        }
        for (int half : {kUpper, kLower})
            if (HasHalf(s, half)) parts[n++] = {HalfSlot(s, half), &HalfGeometry(s, half), half, 0};
        return n;
    }

    uint32_t FinishSides() {
        for (int s = kFront; s <= kBack; ++s) {
            // A side can be missing because it was not scanned, and that is not an error.
            if (!m_sides.image(s)) continue;
            const uint32_t error = FinishSide(s);
            if (error != QX_OK) return error;
        }
        return QX_OK;
    }

    uint32_t SplitSide(int s) {
        // Both halves start with the geometry of the whole side, so resolution-independent fields
        // are filled in before SplitImage works on the record.
        HalfGeometry(s, kUpper) = HalfGeometry(s, kLower) = m_sides.param(s);
        return Judge(m_steps.SplitImage(m_sides.images(), s, m_page), "SplitImage parameter error",
                     "SplitImage out of memory error", "SplitImage Unexpected Error");
    }

    // Blank-page judgement of an unmerged side; false in `*left` when
    // nothing of the side is left.
    uint32_t DropBlankSide(int s, bool* left) {
        *left = true;
        if (Split()) {
            // The steps look images up by side, so a half is passed by putting its slot in the
            // place of its side; a flag says which half it is.
            char** slots[2] = {nullptr, nullptr};
            for (int half : {kUpper, kLower}) {
                if (!HasHalf(s, half)) continue;
                slots[s] = HalfSlot(s, half);
                const int r = m_ctl.DoSelectFunc(FUNC_BPD, slots, s, half == kUpper, m_page, nullptr);
                const uint32_t error = JudgeBlank(r);
                if (error != QX_OK) return error;
            }
            *left = HasHalf(s, kUpper) || HasHalf(s, kLower);
            return QX_OK;
        }
        // Unlike the merged page, no verdict is asked for here. Whether the side was blank is read
        // from its slot, which is null once the image has been dropped.
        const uint32_t error = JudgeBlank(m_ctl.DoSelectFunc(FUNC_BPD, m_sides.images(), s, true, m_page, nullptr));
        if (error != QX_OK) return error;
        *left = m_sides.image(s) != nullptr;
        // A blank sheet on the glass ends the page as no paper for the families that ask for it;
        // otherwise the empty side is simply skipped.
        if (!*left && m_family.flatbedBlankEndsPage && Flatbed()) {
            WriteLog(LOG_TRACE, m_family.function, "Flatbed and the set page is a blank paper");
            return QX_ERR_CTL_NO_PAPER;
        }
        return QX_OK;
    }

    // The quarter turns the orientation unit finds for one image; 0 when it
    // finds none or cannot tell.
    int DetectRotation(const Part& part, bool whole, bool* initFailureLogged) {
        auto sense = reinterpret_cast<TILTSENSE_FN>(g_fcp_I3ipIpunitProcess_TiltSense3);
        if (!sense || !UnitInitialized(g_fcp_TiltSenseInitialized)) {
            // The missing unit is logged once per side, not once for each half, and the page goes
            // on unturned.
            if (!*initFailureLogged) WriteLog(LOG_ERROR, m_family.function, "TiltSense3 Init failed");
            *initFailureLogged = true;
            return 0;
        }
        const QX_IMAGEDATA_PARAMETERS& g = *part.geometry;
        _HX5IMG image{};
        image.pData = reinterpret_cast<uint8_t*>(*part.image);
        image.nBitsPerPixel = 24;
        image.nWidth = g.iPixelsPerLine;
        image.nHeight = g.iLines;
        // The row length is worked out from the width at 24 bits a pixel: 100 pixels give (2400 +
        // 7) / 8 = 300 bytes. The image therefore has to be in colour, which is why orientation is
        // sensed before filtering.
        image.nBytesPerLine = (24 * g.iPixelsPerLine + 7) / 8;
        image.nImageSize = image.nHeight * image.nBytesPerLine;
        image.nXResolution = p.SCAN_RES_X;
        image.nYResolution = p.SCAN_RES_Y;
        image.nRoiRight = image.nWidth - 1;
        image.nRoiBottom = image.nHeight - 1;
        int result[2] = {0, 0};
        if (sense(&image, result) != 0) {
            if (whole) WriteLog(LOG_ERROR, m_family.function, "TiltSense3 failed");
            return 0;
        }
        // Values outside 1 to 3 count as no turn, so the result can be used directly as a number
        // of quarter turns.
        return result[0] >= 1 && result[0] <= 3 ? result[0] : 0;
    }

    void Orient(Part* parts, int n) {
        bool logged = false;
        // The turn is only noted here and carried out after filtering and binarization. Each half
        // gets its own automatic turn, a fixed turn applies to both, and a setting above 4 means
        // none.
        for (int i = 0; i < n; ++i)
            parts[i].rotation = p.usRotation == kRotationAuto ? DetectRotation(parts[i], !Split(), &logged)
                                                               : p.usRotation <= 3 ? p.usRotation : 0;
    }

    uint32_t CopyForMulti(Part* parts, int n) {
        for (int i = 0; i < n; ++i) {
            const int slot = !Split() ? kCopyWhole : parts[i].half == kUpper ? kCopyUpper : kCopyLower;
            const int64_t bytes = Bytes(*parts[i].geometry);
            // At least one byte is requested, since malloc(0) may return null and would look like
            // a lack of memory.
            auto* copy = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
            if (!copy) return Fail(QX_ERR_CTL_NO_MEM, "malloc failure");
            std::memcpy(copy, *parts[i].image, bytes);
            std::free(m_page->ExtraImageData[slot]);
            m_page->ExtraImageData[slot] = copy;
        }
        return QX_OK;
    }

    // Scan mode 4: the colour unit's verdict on one image, and the depth it
    // is served at (a gray verdict is served in gray).
    uint32_t SenseColour(QX_IMAGEDATA_PARAMETERS* g, char* image, bool setFormat) {
        int result = 0;
        const uint32_t error = m_steps.DoHueSense(image, g, &result);
        if (error != QX_OK) return error;
        // The verdict is kept in the geometry, where tone, filter, rotation and inversion read it
        // later.
        g->iDetectedKind = result;
        // Only the format numbers change here; the pixels and the row length stay as they are.
        // Halves of a split side and merged sides pass false and keep their format.
        if (setFormat) {
            g->iColor = result == kColourResult ? 1 : 0;
            g->iBitsPerSample = result == kColourResult || result == kGrayResult ? 8 : 1;
        }
        return QX_OK;
    }

    uint32_t CleanupAndTone(int s) {
        if (IqvrLineart(s)) return QX_OK;
        // Starting from the identity table, an entry the tone step does not write maps a byte to
        // itself.
        for (int i = 0; i < 256; ++i) m_tone.lut[i] = static_cast<uint8_t>(i);
        auto tone = [&] { return m_ctl.DoToneAdjustment(s, m_sides.images(), m_page, &m_tone); };
        auto cleanup = [&] {
            return p.ucColorCleanup && Kind(s) != 0 ? m_steps.DoColorCleanup(m_sides.images(), s, m_page) : QX_OK;
        };
        uint32_t error;
        // Automatic tone is worked out on the image after colour cleanup, the other settings on
        // the image before it. This only builds tables and cleans up; the tables are applied
        // afterwards by ApplyTone.
        if (p.ucToneAdjustment == kToneAutomatic) {
            error = cleanup();
            if (error == QX_OK) error = tone();
        } else {
            error = tone();
            if (error == QX_OK) error = cleanup();
        }
        return error;
    }

    const uint8_t* ToneTableOf(const Part& part) const {
        // A split side with automatic tone has one table per half: 0 for the upper, 1 for the
        // lower. Tables 2 and 3 belong to the sides of a merged page.
        if (!Split() || p.ucToneAdjustment != kToneAutomatic) return m_tone.lut;
        return m_tone.workTables[part.half == kUpper ? 0 : 1];
    }

    void ApplyTone(int s, Part* parts, int n) {
        if (IqvrLineart(s)) return;
        for (int i = 0; i < n; ++i) {
            // An image judged black and white keeps its pixels as they are for binarization.
            if (AutoColour() && parts[i].geometry->iDetectedKind == kBlackAndWhiteResult) continue;
            MapThrough(reinterpret_cast<unsigned char*>(*parts[i].image), Bytes(*parts[i].geometry),
                       ToneTableOf(parts[i]));
        }
    }

    int FilterKind(int s, int detected) const {
        // A black-and-white verdict is filtered as gray, because its reduction to one bit comes
        // later in Binarize. So verdict 2 becomes kind 3, and verdicts 3 and 4 become kind 2.
        if (AutoColour()) return detected == kColourResult ? kKindColour : kKindGray;
        if (IqvrLineart(s)) return kKindGray;
        return p.ucScanMode;
    }

    uint32_t JudgeFilter(int r) {
        // A family with its own text reports every filter failure the same way, so -1 no longer
        // comes out as a memory error.
        if (r != 0 && m_family.filterFailureText) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, m_family.filterFailureText);
        return Judge(r, "DoImageProc parameter error", "DoImageProc out of memory", "DoImageProc other error");
    }

    // Multi-image output of one image: its colour, gray and black-and-white
    // forms, the last from the copy taken before tone processing.
    int MultiOutputs(char** source, QX_IMAGEDATA_PARAMETERS& sourceGeometry, unsigned char* (&out)[3],
                     QX_IMAGEDATA_PARAMETERS (&outGeometry)[3], unsigned char*& copy, uint32_t* memoryError) {
        // Takes over the source: the colour form is copied from it, the source is released, and
        // the gray form is made from the filtered colour. A failed filter does not stop the other
        // forms, but the first failure is the one returned.
        const int64_t bytes = Bytes(sourceGeometry);
        outGeometry[MULTI_IMAGE_COLOR] = sourceGeometry;
        outGeometry[MULTI_IMAGE_COLOR].iColor = 1;
        outGeometry[MULTI_IMAGE_COLOR].iBitsPerSample = 8;
        auto* colour = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
        // On a failed allocation the source is still in place and still belongs to the caller's
        // slot.
        if (!colour) {
            *memoryError = Fail(QX_ERR_CTL_NO_MEM, "malloc failure");
            return 0;
        }
        std::memcpy(colour, *source, bytes);
        std::free(out[MULTI_IMAGE_COLOR]);
        out[MULTI_IMAGE_COLOR] = colour;
        outGeometry[MULTI_IMAGE_GRAY] = sourceGeometry;
        outGeometry[MULTI_IMAGE_GRAY].iColor = 0;
        outGeometry[MULTI_IMAGE_GRAY].iBitsPerSample = 8;
        int first = m_ctl.DoImageProc(reinterpret_cast<char**>(&out[MULTI_IMAGE_COLOR]),
                                      &outGeometry[MULTI_IMAGE_COLOR], kKindColour, nullptr);
        // The colour copy now holds the pixels, so the source goes early and its slot is cleared
        // to keep it from being freed twice.
        std::free(*source);
        *source = nullptr;
        const int gray = m_ctl.DoImageProc(reinterpret_cast<char**>(&out[MULTI_IMAGE_COLOR]),
                                           &outGeometry[MULTI_IMAGE_GRAY], kKindGray,
                                           reinterpret_cast<char**>(&out[MULTI_IMAGE_GRAY]));
        if (first == 0) first = gray;
        // The copy was taken before tone processing, so the black-and-white form does not inherit
        // the tone curve. It is released as soon as the filter has read it.
        if (copy) {
            outGeometry[MULTI_IMAGE_BW] = sourceGeometry;
            outGeometry[MULTI_IMAGE_BW].iColor = 0;
            const int bw = m_ctl.DoImageProc(reinterpret_cast<char**>(&copy), &outGeometry[MULTI_IMAGE_BW],
                                             kKindGray, reinterpret_cast<char**>(&out[MULTI_IMAGE_BW]));
            std::free(copy);
            copy = nullptr;
            outGeometry[MULTI_IMAGE_BW].iBitsPerSample = 1;
            if (first == 0) first = bw;
        }
        return first;
    }

    // Of the two forms kept besides black and white, the one not asked for goes.
    void DropUnwantedMulti(unsigned char* (&out)[3]) {
        const int unwanted = p.ucMultiImageOutputList == 0 ? MULTI_IMAGE_GRAY : MULTI_IMAGE_COLOR;
        std::free(out[unwanted]);
        out[unwanted] = nullptr;
    }

    uint32_t FilterMulti(int s, Part* parts, int n) {
        uint32_t memoryError = QX_OK;
        int first = 0;
        for (int i = 0; i < n && memoryError == QX_OK; ++i) {
            const int half = parts[i].half;
            // A reference to the record's slot, so that clearing it in MultiOutputs is seen by the
            // record as well.
            unsigned char*& copy = m_page->ExtraImageData[!Split() ? kCopyWhole : half == kUpper ? kCopyUpper : kCopyLower];
            const int r = Split() ? MultiOutputs(parts[i].image, *parts[i].geometry, m_page->MultiHalfImageData[s][half],
                                                 m_page->MultiHalfParam[s][half], copy, &memoryError)
                                  : MultiOutputs(parts[i].image, *parts[i].geometry, m_page->MultiImageData[s],
                                                 m_page->MultiParam[s], copy, &memoryError);
            if (first == 0) first = r;
        }
        // Running out of memory is returned before binarization, since the forms may be
        // incomplete. A filter failure is held back until the unwanted forms have been released.
        if (memoryError != QX_OK) return memoryError;
        const int binarized = BinarizationReady() ? BinarizeRecord(s) : 0;
        if (Split()) {
            for (int half : {kUpper, kLower}) DropUnwantedMulti(m_page->MultiHalfImageData[s][half]);
        } else {
            DropUnwantedMulti(m_page->MultiImageData[s]);
        }
        if (first == 0) first = binarized;
        return JudgeFilter(first);
    }

    uint32_t Filter(int s, Part* parts, int n) {
        if (Multi()) return FilterMulti(s, parts, n);
        for (int i = 0; i < n; ++i) {
            // With no separate output slot the filter works on the part's own image.
            const int r = m_ctl.DoImageProc(parts[i].image, parts[i].geometry,
                                            FilterKind(s, parts[i].geometry->iDetectedKind), nullptr);
            if (r != 0) return JudgeFilter(r);
        }
        return QX_OK;
    }

    uint32_t Binarize(int s) {
        if (!BinarizationReady()) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "Binarization Init failed");
        return Judge(BinarizeRecord(s), "iQVR parameter error", "iQVR out of memory", "iQVR other error");
    }
    // The binarization step works on the record's own fields.
    int BinarizeRecord(int s) {
        // Store puts the working pointers and geometry into the record before the step, and Load
        // takes them back afterwards. Without Load, m_sides could go on using a buffer that the
        // step has replaced.
        m_sides.Store();
        // The crop results of both sides go along, which is why CropSide and TakeScannerCrops
        // record them.
        const int r = m_steps.DoiQVR(m_page, s, m_cropSuccess);
        m_sides.Load();
        for (int side = kFront; side <= kBack; ++side)
            if (m_sides.image(side)) m_sides.Resized(side);
        return r;
    }

    uint32_t JudgeRotate(int r) {
        // Unlike Judge, there is no parameter error here: everything but 0 and -1 is reported as
        // unexpected.
        if (r == 0) return QX_OK;
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "DoRotate out of memory error");
        return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoRotate unexpected Error");
    }

    // The depth DoRotate reads an image at in scan mode 4.
    static _MULTI_IMAGE DetectedForm(int detected) {
        return detected == kColourResult ? MULTI_IMAGE_COLOR : detected == kGrayResult ? MULTI_IMAGE_GRAY
                                                                                        : MULTI_IMAGE_BW;
    }

    uint32_t Rotate(int s, Part* parts, int n) {
        for (int i = 0; i < n; ++i) {
            const QOR_SCAN_ROTATION code = static_cast<QOR_SCAN_ROTATION>(parts[i].rotation);
            // A turn of 0 needs no work, so the image is not touched.
            if (code == QOR_ROTATION_NONE) continue;
            const bool upper = parts[i].half == kUpper;
            if (Multi()) {
                unsigned char** images = Split() ? m_page->MultiHalfImageData[s][parts[i].half] : m_page->MultiImageData[s];
                for (int k = 0; k < kQorMultiImages; ++k) {
                    if (!images[k]) continue;
                    char** slots[2] = {nullptr, nullptr};
                    slots[s] = reinterpret_cast<char**>(&images[k]);
                    const uint32_t error = JudgeRotate(
                        m_steps.DoRotate(code, s, slots, upper, m_page, false, true, static_cast<_MULTI_IMAGE>(k)));
                    if (error != QX_OK) return error;
                }
                continue;
            }
            const _MULTI_IMAGE form =
                AutoColour() ? DetectedForm(parts[i].geometry->iDetectedKind) : MULTI_IMAGE_COLOR;
            char** slots[2] = {nullptr, nullptr};
            // As in the blank-page step, the image is placed under its side's index while the
            // other entry stays null.
            slots[s] = parts[i].image;
            const uint32_t error = JudgeRotate(m_steps.DoRotate(code, s, slots, upper, m_page, false, true, form));
            if (error != QX_OK) return error;
        }
        return QX_OK;
    }

    void InvertBlackAndWhite(int s, Part* parts, int n) {
        if (Multi()) {
            for (int half : {kUpper, kLower}) {
                // An unsplit side keeps its forms in one set, so the second round is for split
                // sides only.
                if (!Split() && half == kLower) break;
                unsigned char* bw = Split() ? m_page->MultiHalfImageData[s][half][MULTI_IMAGE_BW]
                                            : m_page->MultiImageData[s][MULTI_IMAGE_BW];
                const QX_IMAGEDATA_PARAMETERS& g = Split() ? m_page->MultiHalfParam[s][half][MULTI_IMAGE_BW]
                                                           : m_page->MultiParam[s][MULTI_IMAGE_BW];
                Invert(bw, Bytes(g));
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            // In scan mode 4 the verdict on each image decides, so one half of a sheet can be
            // inverted while the other is left alone. In the other modes the kind of the side
            // decides for all its parts.
            const bool bw = AutoColour() ? parts[i].geometry->iDetectedKind == kBlackAndWhiteResult : Kind(s) == 0;
            if (bw) Invert(reinterpret_cast<unsigned char*>(*parts[i].image), Bytes(*parts[i].geometry));
        }
    }

    uint32_t FinishSide(int s) {
        uint32_t error;
        // Splitting comes first so that blank halves are judged and dropped one at a time.
        if (Split() && (error = SplitSide(s)) != QX_OK) return error;
        if (p.ucBlankPageSkip) {
            bool left = true;
            if ((error = DropBlankSide(s, &left)) != QX_OK) return error;
            if (!left) return QX_OK;
        }
        Part parts[2];
        const int n = Parts(s, parts);
        Orient(parts, n);
        // The copies are taken here, ahead of cleanup and tone, because the black-and-white output
        // is to be made from the untouched pixels.
        if (Multi() && (error = CopyForMulti(parts, n)) != QX_OK) return error;
        if (AutoColour()) {
            for (int i = 0; i < n; ++i)
                if ((error = SenseColour(parts[i].geometry, *parts[i].image, !Split())) != QX_OK) return error;
        }
        if ((error = CleanupAndTone(s)) != QX_OK) return error;
        ApplyTone(s, parts, n);
        // An unsplit side has a single part, so DoEdgeFiller runs once for it; halves are filled
        // one by one on their own geometry.
        for (int i = 0; i < n; ++i) {
            error = Split() ? m_steps.FillEdges(parts[i].image, *parts[i].geometry)
                            : m_steps.DoEdgeFiller(s, m_sides.images(), m_page);
            if (error != QX_OK) return Fail(error, "DoEdgeFiller Error");
        }
        if ((error = Filter(s, parts, n)) != QX_OK) return error;
        // Multi-image output is left out because FilterMulti has already dealt with binarization.
        if (!Multi() && (AutoColour() || IqvrLineart(s)) && (error = Binarize(s)) != QX_OK) return error;
        // Binarization and filtering replace buffers: the parts are read again.
        Part after[2];
        const int m = Parts(s, after);
        for (int i = 0; i < m && i < n; ++i) after[i].rotation = parts[i].rotation;
        if ((error = Rotate(s, after, m)) != QX_OK) return error;
        InvertBlackAndWhite(s, after, m);
        return QX_OK;
    }

    // ---- Merged page -----------------------------------------------------

    uint32_t FinishMergedPage() {
        // Both sides have an image on entry: the constructor switches merging off when one is
        // missing. The sides are processed alike up to MergeImage, so that the two images fit
        // together.
        char*** images = m_sides.images();
        QX_IMAGEDATA_PARAMETERS& front = m_sides.param(kFront);
        QX_IMAGEDATA_PARAMETERS& back = m_sides.param(kBack);
        uint32_t error;
        if (p.ucBlankPageSkip) {
            // Verdicts are collected here so that the sheet can be judged as a whole: one blank
            // side is kept with its partner, and the page is dropped only when both are blank.
            int blank[2] = {0, 0};
            int results[2] = {0, 0};
            for (int s = kFront; s <= kBack; ++s)
                results[s] = m_ctl.DoSelectFunc(FUNC_BPD, images, s, true, m_page, &blank[s]);
            if ((error = JudgeBlank(results[kFront])) != QX_OK || (error = JudgeBlank(results[kBack])) != QX_OK)
                return error;
            if (blank[kFront] == 1 && blank[kBack] == 1) {
                for (int s = kFront; s <= kBack; ++s) {
                    // The slots are cleared with the buffers, so later steps find no side, and the
                    // function returns without a merged image.
                    std::free(m_sides.image(s));
                    m_sides.image(s) = nullptr;
                }
                return QX_OK;
            }
        }
        const int fixedRotation = p.usRotation <= 3 ? p.usRotation : 0;  // merged pages are not turned automatically
        // The front's kind stands for both sides, since one merged image can have only one format.
        const int kind = Kind(kFront);
        if (AutoColour()) {
            for (int s = kFront; s <= kBack; ++s)
                if ((error = SenseColour(&m_sides.param(s), m_sides.image(s), false)) != QX_OK) return error;
        }
        // With one side gray and the other black and white, neither flag is set: the page is not
        // treated as black and white, and not as colour either.
        const bool bothBw = front.iDetectedKind == kBlackAndWhiteResult && back.iDetectedKind == kBlackAndWhiteResult;
        const bool eitherColour = front.iDetectedKind == kColourResult || back.iDetectedKind == kColourResult;
        const bool iqvr = IqvrLineart(kFront);
        {
            if (!iqvr) {
                for (int i = 0; i < 256; ++i) m_tone.lut[i] = static_cast<uint8_t>(i);
                // A single call, made for the front, prepares the tables of both sides.
                auto tone = [&] { return m_ctl.DoToneAdjustment(kFront, images, m_page, &m_tone); };
                auto cleanup = [&] {
                    return p.ucColorCleanup && kind != 0 ? m_steps.DoColorCleanup(images, kFront, m_page) : QX_OK;
                };
                if (p.ucToneAdjustment == kToneAutomatic) {
                    if ((error = cleanup()) != QX_OK || (error = tone()) != QX_OK) return error;
                } else if ((error = tone()) != QX_OK || (error = cleanup()) != QX_OK) {
                    return error;
                }
                // In scan mode 4 the tables are skipped only when both sides are black and white.
                // If one is not, both get tone, each from its own table when tone is automatic.
                if (!(AutoColour() && bothBw)) {
                    const bool automatic = p.ucToneAdjustment == kToneAutomatic;
                    MapThrough(reinterpret_cast<unsigned char*>(m_sides.image(kFront)), Bytes(front),
                               automatic ? m_tone.workTables[2] : m_tone.lut);
                    MapThrough(reinterpret_cast<unsigned char*>(m_sides.image(kBack)), Bytes(back),
                               automatic ? m_tone.workTables[3] : m_tone.lut);
                }
            }
            for (int s = kFront; s <= kBack; ++s)
                if ((error = m_steps.DoEdgeFiller(s, images, m_page)) != QX_OK) return Fail(error, "DoEdgeFiller Error");
            // One kind for both sides: a colour front and a gray back are both filtered as colour,
            // so they can be joined.
            const int filterKind = AutoColour() ? (eitherColour ? kKindColour : kKindGray) : iqvr ? kKindGray : p.ucScanMode;
            int first = 0;
            // Both sides are filtered before either result is judged, and the first failure, front
            // before back, is the one reported.
            for (int s = kFront; s <= kBack; ++s) {
                const int r = m_ctl.DoImageProc(&m_sides.image(s), &m_sides.param(s), filterKind, nullptr);
                if (first == 0) first = r;
            }
            if ((error = JudgeFilter(first)) != QX_OK) return error;
            // One call covers the merged page; BinarizeRecord reads both sides back from the
            // record afterwards.
            if ((AutoColour() || iqvr) && (error = Binarize(kFront)) != QX_OK) return error;
            if (fixedRotation != 0) {
                const _MULTI_IMAGE form = AutoColour() && !eitherColour ? MULTI_IMAGE_BW : MULTI_IMAGE_COLOR;
                for (int s = kFront; s <= kBack; ++s) {
                    error = JudgeRotate(m_steps.DoRotate(static_cast<QOR_SCAN_ROTATION>(fixedRotation), s, images, true,
                                                         m_page, false, true, form));
                    if (error != QX_OK) return error;
                }
            }
            // The merged geometry starts as a copy of the front's, taken after filtering and
            // rotation so that it carries the final format.
            m_page->MergedParam = front;
            error = Judge(m_steps.MergeImage(images, m_page), "MergeImage parameter error", "MergeImage out of memory",
                          "MergeImage unexpected error");
            if (error != QX_OK) return error;
        }
        const bool bw = AutoColour() ? bothBw : kind == 0;
        // Inverted once on the joined image, so the sides themselves must not be inverted
        // beforehand.
        if (bw) Invert(m_page->MergedImageData, Bytes(m_page->MergedParam));
        return QX_OK;
    }

    void ServeAloneSideAsMerged() {
        for (int s = kFront; s <= kBack; ++s) {
            // At most one side has an image here, since this path is taken when the other was not
            // scanned. If blank-page skipping removed it as well, nothing is served.
            if (!m_sides.image(s)) continue;
            m_sides.Resized(s);
            std::free(m_page->MergedImageData);
            // The buffer changes owner: the old merged image is freed first, and the side's slot
            // is cleared below so that the pixels have one owner.
            m_page->MergedImageData = reinterpret_cast<unsigned char*>(m_sides.image(s));
            m_page->MergedParam = m_sides.param(s);
            m_sides.image(s) = nullptr;
        }
    }

    QorDevCtlQxzavrin& m_ctl;
    const FamilyPipeline& m_family;
    QOR_PROP_INFO m_props;  // the controller's, but for a merged page of one side
    // Refers to the private copy, so the merging switch made in the constructor holds for every
    // later decision.
    const QOR_PROP_INFO& p = m_props;
    bool m_singleMerged = false;
    IMAGEDATA* m_page;
    PageSides m_sides;
    // Declared after m_props, from which it is constructed; members are initialized in the order
    // of declaration, so keep this order.
    QxPageSteps m_steps;
    QxCropSteps m_crop;
    QxPageTone m_tone;
    // Set to 1 for a side cropped by software or taken as cropped by the scanner. A new pipeline
    // for each page starts both at 0.
    int m_cropSuccess[2] = {0, 0};
};

}  // namespace

QX_IMAGEDATA_PARAMETERS NurvioPageTarget(const QX_IMAGEDATA_PARAMETERS& side, const QX_IMAGEDATA_PARAMETERS& frame,
                                         const QOR_PROP_INFO& p) {
    // Starts from the side so that fields other than the size are kept, then takes the size of the
    // frame or of the custom page.
    QX_IMAGEDATA_PARAMETERS target = side;
    target.iPixelsPerLine = frame.iPixelsPerLine;
    target.iLines = frame.iLines;
    if (NurvioCutsScanArea(p)) {
        // The custom width is scaled by the resolution over 1200: 10200 at a resolution of 300
        // gives 2550 pixels, or 7650 bytes a row.
        target.iPixelsPerLine = static_cast<int32_t>(p.CUST_PAGE_WIDTH * p.SCAN_RES_X / 1200);
        target.iLines = static_cast<int32_t>(p.CUST_PAGE_LENGTH * p.SCAN_RES_X / 1200);
    }
    target.iBytesPerLine = target.iPixelsPerLine * 3;
    return target;
}

// With cropping 3 a custom page keeps the whole frame, so neither the custom size nor the scan
// area is cut from it.
bool NurvioCutsScanArea(const QOR_PROP_INFO& p) { return p.iPaperSize == QX_PAPER_SIZE_CUSTOM && p.ucCropping != 3; }

bool CutNurvioScanArea(char** image, QX_IMAGEDATA_PARAMETERS& g, const QX_IMAGEDATA_PARAMETERS& frame,
                       const QOR_PROP_INFO& p) {
    auto place = [](int64_t origin, int64_t extent, int64_t page, int32_t* start, int32_t* length) {
        // Moves the area back onto the page before shortening it. Origin 600 with extent 2000 on a
        // page of 2500 becomes origin 500 with the full 2000; an extent of 3000 becomes origin 0
        // and 2500.
        if (origin + extent > page) origin = page - extent;
        if (origin < 0) origin = 0;
        if (extent > page) extent = page;
        *start = static_cast<int32_t>(origin);
        *length = static_cast<int32_t>(std::max<int64_t>(extent, 0));
    };
    int32_t x0, y0, w, h;
    place(static_cast<int64_t>(p.SCAN_RES_X * p.dTopLeftX / 1200), frame.iPixelsPerLine, g.iPixelsPerLine, &x0, &w);
    place(static_cast<int64_t>(p.dTopLeftY * p.SCAN_RES_X / 1200), frame.iLines, g.iLines, &y0, &h);
    const size_t rowBytes = size_t(w) * 3;
    // The extra byte keeps the request above zero when the area is empty, so null can only mean
    // that the allocation failed.
    auto* cut = static_cast<char*>(g_allocateArea(rowBytes * size_t(h) + 1));
    // Nothing has been changed up to here, so on failure the caller still holds the old image with
    // matching geometry.
    if (!cut) return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(cut + size_t(y) * rowBytes, *image + size_t(y0 + y) * g.iBytesPerLine + size_t(x0) * 3, rowBytes);
    // Freed only after the rows are copied, and the geometry follows below because the copy needed
    // the old row length.
    std::free(*image);
    *image = cut;
    g.iLines = h;
    g.iPixelsPerLine = w;
    g.iBytesPerLine = static_cast<int32_t>(rowBytes);
    return true;
}

QxCropSteps CropStepsOf(const QorDevCtlQxzavrin& ctl, QxPageSteps& steps) {
    // A step set on the controller takes precedence; an empty one is filled from the page steps.
    QxCropSteps crop = ctl.m_cropSteps;
    if (!crop.imageCrop)
        crop.imageCrop = [&steps](char* image, QX_IMAGEDATA_PARAMETERS* in, QX_IMAGEDATA_PARAMETERS* out, int mode) {
            return steps.ImageCrop(image, in, out, mode);
        };
    if (!crop.cropPageNew)
        crop.cropPageNew = [&steps](char*** images, int side, IMAGEDATA* record) {
            return steps.CropPageNew(images, side, record);
        };
    return crop;
}

_HX5IMG DescribeSide(char* image, const QX_IMAGEDATA_PARAMETERS& g, uint32_t bitsPerPixel, const QOR_PROP_INFO& p) {
    _HX5IMG d{};
    d.pData = reinterpret_cast<uint8_t*>(image);
    d.nBitsPerPixel = bitsPerPixel;
    d.nWidth = g.iPixelsPerLine;
    d.nHeight = g.iLines;
    // Uses the row length of the geometry, so padded rows are described correctly, unlike the
    // computed row in DetectRotation.
    d.nBytesPerLine = g.iBytesPerLine;
    d.nImageSize = g.iLines * g.iBytesPerLine;
    d.nXResolution = p.SCAN_RES_X;
    d.nYResolution = p.SCAN_RES_Y;
    // The right and bottom edges are inclusive: a width of 100 gives 99.
    d.nRoiRight = d.nWidth - 1;
    d.nRoiBottom = d.nHeight - 1;
    return d;
}

int LowerNurvioSaturation(char* image, const QX_IMAGEDATA_PARAMETERS& g, const QOR_PROP_INFO& p) {
    _HX5IMG descriptor = DescribeSide(image, g, static_cast<uint32_t>(g.iBitsPerSample), p);
    // The same descriptor is input and output, so the pixels are changed in place and the side
    // keeps its buffer.
    return nurviosat::AdjustSaturation(&descriptor, &descriptor);
}

// Null restores malloc. The setting is global and stays in force for later pages until it is
// changed.
void SetAreaAllocatorForTesting(AreaAllocator allocate) { g_allocateArea = allocate ? allocate : &std::malloc; }

uint32_t RunFamilyPipeline(QorDevCtlQxzavrin& ctl, const FamilyPipeline& family, IMAGEDATA* page) {
    // Checked before the Pipeline exists, because its constructor already builds the sides from
    // the record.
    if (!page) {
        WriteLog(LOG_ERROR, family.function, "stpImageData == NULL");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    return Pipeline(ctl, family, page).Run();
}

}  // namespace pagepipeline
