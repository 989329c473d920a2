/*
 * Processes one received page, held in a front and a back buffer of the caller, for device
 * families whose differences are described by a FamilyEntry. An Entry takes the geometry from the
 * controller into a record of its own, runs a first pass per side, a step for the whole page and a
 * second pass per side, and writes the geometry back when it is destroyed. The first error ends
 * the run. Steps may shrink or replace a buffer, so pointer and geometry of a side have to change
 * together. The two pixel converters at the end serve the black-and-white conversion.
 */
#include "buffer_pair_entry.h"

#include "dravo_log.h"
#include "engine/imagedata.h"
#include "family_pipeline.h"
#include "loader/library_loader.h"
#include "qor_devctl_nurvio.h"
#include "qor_devctl_ostrel.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "page/qx_page_steps.h"
#include "page/qx_received_page.h"
#include "wire/qx_result_codes.h"
#include "page/qx_tone_curve.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace bufferpair {
namespace {

constexpr int kFront = 0;
constexpr int kBack = 1;
constexpr uint8_t kWhiteBackground = 0;
constexpr uint8_t kSideColour = 3;
constexpr uint8_t kToneCustom = 5;
constexpr uint8_t kToneAutomatic = 0;
constexpr uint16_t kRotationAuto = 4;

// The recognizer's answers and directions.
constexpr int kMukiInvalidParam = -1001;
constexpr int kMukiNoMemory = -1002;
constexpr int kMukiBadImage = -1003;
constexpr int32_t kDirectionTurnCounter = 2;
constexpr int32_t kDirectionUpsideDown = 3;
constexpr int32_t kDirectionTurnClockwise = 4;
constexpr int32_t kRecognizerLanguage = 10;
// The loaded function pointer is cast to this type, so the signature must match the library's
// exactly.
typedef int32_t (*RecogFn)(_HX5IMG* image, int32_t* direction, int32_t* languages, int16_t count,
                           uint16_t* requests);

// Widened to 64 bits before the multiplication, so a large side cannot overflow; an empty or
// negative geometry gives 0 and the byte loops do nothing.
int64_t Bytes(const QX_IMAGEDATA_PARAMETERS& g) {
    return g.iBytesPerLine > 0 && g.iLines > 0 ? int64_t(g.iBytesPerLine) * g.iLines : 0;
}

void Invert(unsigned char* data, int64_t count) {
    for (int64_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(~data[i]);
}

// The state of a single call: construct, Run once, destroy. It must not be copied, because the
// destructor writes to the controller and m_images may point into this very object. The controller
// and the family are held by reference and must outlive it.
class Entry {
public:
    Entry(QorDevCtlQxzavrin& ctl, const FamilyEntry& family, char** front, unsigned int* frontSize, char** back,
          unsigned int* backSize)
        : m_ctl(ctl), m_family(family), p(ctl.m_PropInfo), m_record(AllocImageData(), &std::free),
          m_steps(ctl.m_PropInfo, &ctl.m_pagePool) {
        // A null parameter is redirected to a null pointer in m_absent, so image(s) can be
        // dereferenced for both sides and an absent side simply reads as null.
        m_images[kFront] = front ? front : &m_absent[kFront];
        m_images[kBack] = back ? back : &m_absent[kBack];
        // A size of 0 means that no byte count is known; FixRaw then goes by the geometry alone.
        m_received[kFront] = frontSize ? *frontSize : 0;
        m_received[kBack] = backSize ? *backSize : 0;
        m_tone.prop = p;
        std::memset(m_tone.workTables, 0, sizeof m_tone.workTables);
        m_crop = pagepipeline::CropStepsOf(ctl, m_steps);
        // A constructor has no error code to return, so Run tests the record again and reports the
        // lack of memory.
        if (!m_record) return;
        // The steps describe a side by a page record: this call's own, made
        // from the geometry pair and the controller's last colour detection.
        m_record->FrontParam = ctl.m_pFrameParam[kFront];
        m_record->BackParam = ctl.m_pFrameParam[kBack];
        m_record->AutoColorDetectInfo = ctl.m_AutoColorDetectInfo;
        Load();
    }
    // Runs after a failure too: an earlier step may already have cut or replaced a side, and the
    // controller's geometry must describe the buffers as they now are.
    ~Entry() { Publish(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    uint32_t Run() {
        WriteLog(LOG_TRACE, m_family.function, "start");
        if (!m_record) return Fail(QX_ERR_CTL_NO_MEM, "memory lack");
        uint32_t error = QX_OK;
        // Both sides finish this pass before the page step, which on a duplex page may work on the
        // two together. Each loop condition also stops the back when the front has failed.
        for (int s = kFront; s <= kBack && error == QX_OK; ++s) error = FirstPass(s);
        for (int s = kFront; s <= kBack && error == QX_OK && Nurvio(); ++s) error = LowerSaturation(s);
        if (error == QX_OK) error = PageStep();
        for (int s = kFront; s <= kBack && error == QX_OK; ++s) error = SecondPass(s);
        if (error != QX_OK) return error;
        WriteLog(LOG_TRACE, m_family.function, "end");
        return QX_OK;
    }

private:
    // ---- The side records ------------------------------------------------

    char*& image(int s) { return *m_images[s]; }
    QX_IMAGEDATA_PARAMETERS& geometry(int s) { return s == kFront ? m_record->FrontParam : m_record->BackParam; }
    // The record's pointers follow the caller's before every step.
    void Load() {
        m_record->FrontImageData = reinterpret_cast<unsigned char*>(image(kFront));
        m_record->BackImageData = reinterpret_cast<unsigned char*>(image(kBack));
    }
    void Publish() {
        if (!m_record) return;
        m_ctl.m_pFrameParam[kFront] = m_record->FrontParam;
        m_ctl.m_pFrameParam[kBack] = m_record->BackParam;
    }

    uint32_t Fail(uint32_t code, const char* text) {
        WriteLog(LOG_ERROR, m_family.function, text);
        return code;
    }
    // Only -2 and -1 become errors; every other result passes as QX_OK. Steps whose other codes
    // matter map them on their own, as TurnHalf and the strict branch of JudgeBlank do.
    uint32_t Judge(int r, const char* parameter, const char* memory) {
        if (r == -2) return Fail(QX_ERR_CTL_ILLEGAL_PARAM, parameter);
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, memory);
        return QX_OK;
    }

    bool Nurvio() const { return m_family.extras == Extras::Nurvio; }
    bool Qxzavrin5() const { return m_family.extras == Extras::Qxzavrin5; }
    bool Flatbed() const { return p.ucSource == QX_SOURCE_FLATBED; }
    bool Duplex() const { return p.ucSource == QX_SOURCE_ADF_DUPLEX; }
    bool White() const { return p.ucBackground == kWhiteBackground; }
    bool AutoSize() const { return p.iPaperSize == QX_PAPER_SIZE_AUTO; }
    bool ScanModeFlag() const { return m_ctl.m_bScanMode != 0; }
    bool HwProcessing() const { return p.HW_PROCESSING != 0; }
    const QOR_AUTO_COLOR_DETECT_INFO& Detection() const { return m_ctl.m_AutoColorDetectInfo; }
    uint8_t FaceMode(int s) const { return s == kFront ? Detection().ucFResult : Detection().ucBResult; }
    bool DetectFailed(int s) const { return (s == kFront ? Detection().bFDetectFailed : Detection().bBDetectFailed) != 0; }
    // With hardware colour detection each side has its own mode, so front and back may differ;
    // otherwise the one scan mode setting holds for both.
    uint8_t SideMode(int s) const { return p.ucHwColorDetect ? FaceMode(s) : p.ucScanMode; }
    // Bits per pixel of a side as it stands before the tone step: colour,
    // or what the scanner made of it when it did the image processing.
    uint32_t SideBits(int s) const {
        const uint8_t mode = SideMode(s);
        // Without hardware processing a side is 24 bits whatever its mode. With it, mode 3 gives
        // 24, mode 2 gives 8, and modes 0 and 1 give 1.
        return !HwProcessing() || mode == kSideColour ? 24 : mode == 2 ? 8 : 1;
    }
    // CROPPING values for which the window cut and the page step run.
    bool CroppingAsks() const {
        return p.ucCropping == 0 || (m_family.pageStep == PageStep::Fendri && p.ucCropping == 2);
    }

    // The family's selection, with this call's record; Ostrel's works on
    // the controller's frame pair, which holds the side's geometry meanwhile.
    int Select(int func, int s) {
        // An earlier step may have replaced a buffer, so the record's pointers are refreshed
        // before they are used.
        Load();
        if (m_family.pageStep != PageStep::Ostrel)
            return m_ctl.DoSelectFunc(func, m_images, s, true, m_record.get(), nullptr);
        // The frame pair is global, so its contents are put back after the call; both sides go in
        // because the selection receives both images.
        const QX_IMAGEDATA_PARAMETERS saved[2] = {g_ImgDataInfo[kFront], g_ImgDataInfo[kBack]};
        g_ImgDataInfo[kFront] = geometry(kFront);
        g_ImgDataInfo[kBack] = geometry(kBack);
        // The cast is unchecked: a family with this page step may only be run with a
        // QorDevCtlOstrel controller.
        const int r = static_cast<QorDevCtlOstrel&>(m_ctl).DoSelectFunc(func, m_images, s);
        geometry(kFront) = g_ImgDataInfo[kFront];
        geometry(kBack) = g_ImgDataInfo[kBack];
        g_ImgDataInfo[kFront] = saved[kFront];
        g_ImgDataInfo[kBack] = saved[kBack];
        return r;
    }
    int CropPageNew(int s) {
        // An absent side counts as success, so callers need not test for it.
        if (!image(s)) return 0;
        Load();
        return m_crop.cropPageNew(m_images, s, m_record.get());
    }
    uint32_t TurnHalf(int s) {
        Load();
        const int r = m_steps.DoRotate(QOR_ROTATION_HALF, s, m_images, true, m_record.get(), true, false,
                                       MULTI_IMAGE_COLOR);
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "DoRotate Out Of Memory");
        if (r == -5) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoRotate Unexpected Error");
        return QX_OK;
    }

    // ---- First side pass -------------------------------------------------

    uint32_t FirstPass(int s) {
        if (!image(s)) return QX_OK;
        // FixRaw returns nothing; the comma expression supplies QX_OK so that both branches give a
        // code.
        uint32_t error = p.ucJpegTransfer ? DecodeJpeg(s) : (FixRaw(s), QX_OK);
        if (error != QX_OK) return error;
        // Nurvio leaves here, so the colour decision and the overscan cut below do not apply to
        // it.
        if (Nurvio()) return CutNurvioPage(s);
        if (m_family.extras == Extras::Brandor3 && p.ucHwColorDetect == 2 && (error = DecideColour(s)) != QX_OK)
            return error;
        // Comes after the Brandor3 colour decision, which therefore sees the side uncut, and
        // before the Qxzavrin5 one, which sees it cut.
        if (p.ucCropping == 3 && (error = CropOverscan(s)) != QX_OK) return error;
        // Software decides the colour when it is asked to (2), or when the hardware's detection
        // (1) failed and the scanner did not process the image.
        if (Qxzavrin5() && (p.ucHwColorDetect == 2 || (p.ucHwColorDetect == 1 && DetectFailed(s) && !HwProcessing()))) {
            WriteLog(LOG_ERROR, m_family.function, "m_ColorDetect.bSoft == true");
            return DecideColour(s);
        }
        return QX_OK;
    }

    // Tells whether the first and third byte of each pixel change places. Two kinds of family have
    // a fixed answer. For ColourSwap it is yes when the scanner left the image unprocessed; after
    // hardware processing it takes a fixed colour mode without detection or, on Qxzavrin5, a side
    // detected as colour.
    bool SwapsChannels(int s) const {
        switch (m_family.rawFix) {
        case RawFix::SwapAndInvert: return true;
        case RawFix::InvertOnly: return false;
        case RawFix::ColourSwap: break;
        }
        if (!HwProcessing() || (p.ucHwColorDetect == 0 && p.ucScanMode == QX_SCAN_MODE_COLOR)) return true;
        return Qxzavrin5() && p.ucHwColorDetect == 1 && FaceMode(s) == kSideColour;
    }

    // Only within the bytes received and the lines that hold three bytes a pixel.
    void FixRaw(int s) {
        const QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        int64_t bytes = Bytes(g);
        // A short transfer limits the work. With 300 bytes a line, 100 lines and 29950 bytes
        // received, 99 whole lines are swapped and 29950 bytes are inverted.
        if (m_received[s] && int64_t(m_received[s]) < bytes) bytes = m_received[s];
        auto* data = reinterpret_cast<unsigned char*>(image(s));
        // Gray or packed lines are shorter than three bytes a pixel, and swapping there would run
        // past the line. Longer lines are fine: with 100 pixels in 304 bytes the last four are not
        // swapped.
        if (SwapsChannels(s) && g.iBytesPerLine >= 3 * g.iPixelsPerLine) {
            for (int64_t line = 0; (line + 1) * g.iBytesPerLine <= bytes; ++line) {
                unsigned char* px = data + line * g.iBytesPerLine;
                for (int32_t x = 0; x < g.iPixelsPerLine; ++x, px += 3) std::swap(px[0], px[2]);
            }
        }
        Invert(data, bytes);
    }

    uint32_t DecodeJpeg(int s) {
        QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        const bool lengthUnknown = AutoSize() || p.ucCropping == 3 || (Nurvio() && ScanModeFlag());
        auto* data = reinterpret_cast<unsigned char*>(image(s));
        uint32_t size = m_received[s];
        // Pointer and size go in by address because decoding may put the image into another
        // buffer.
        const uint32_t error = PrepareReceivedSide(&data, &size, g, p, lengthUnknown, &m_ctl.m_pagePool);
        // Stored before the error check, so the caller's pointer is current on failure as well.
        image(s) = reinterpret_cast<char*>(data);
        if (error == QX_ERR_CTL_NO_MEM) return Fail(error, "ReadDataFromJpeg() == NULL");
        if (error != QX_OK) return Fail(error, lengthUnknown ? "UpdateJPEGParam() Error" : "ReadDataFromJpeg() == NULL");
        if (lengthUnknown) WriteLog(LOG_TRACE, m_family.function, "UpdateJPEGParam() OK");
        // A page of automatic size is cut later, in the page step, and Nurvio cuts in
        // CutNurvioPage; only a fixed size with cropping asked goes on.
        if (Nurvio() || AutoSize() || !CroppingAsks()) return QX_OK;
        QX_IMAGEDATA_PARAMETERS target = Frame(s);
        const int alignment = Flatbed() && m_family.flatbedLeftAligned ? 2 : 3;
        const int r = m_crop.imageCrop(image(s), &g, &target, alignment);
        // The new geometry is taken over only when the crop succeeded, as otherwise it would not
        // describe the buffer.
        if (r == 0) g = target;
        return Judge(r, "ImageCrop Parameter Error", "ImageCrop Out Of Memory");
    }

    // The side's geometry with the size of the base frame and unpadded lines of three bytes a
    // pixel: 1000 pixels give 3000 bytes. The remaining fields stay as the side has them.
    QX_IMAGEDATA_PARAMETERS Frame(int s) {
        QX_IMAGEDATA_PARAMETERS target = geometry(s);
        target.iPixelsPerLine = m_ctl.m_BaseFrameParam[s].iPixelsPerLine;
        target.iLines = m_ctl.m_BaseFrameParam[s].iLines;
        target.iBytesPerLine = target.iPixelsPerLine * 3;
        return target;
    }

    uint32_t CropOverscan(int s) {
        QX_IMAGEDATA_PARAMETERS target = Frame(s);
        const int r = m_steps.ImageCropOfOverscan(&image(s), &geometry(s), &target, m_family.overscanFill);
        // As in DecodeJpeg, a failed cut leaves the old geometry in force.
        if (r == 0) geometry(s) = target;
        return m_family.overscanOfTexts
                   ? Judge(r, "ImageCropOfOverscan Parameter Error", "ImageCropOfOverscan Out Of Memory")
                   : Judge(r, "ImageCropForOverscan Parameter Error", "ImageCropForOverscan Out Of Memory");
    }

    uint32_t DecideColour(int s) {
        const int r = Select(FUNC_DCM, s);
        return Judge(r, "FUNC_DCM Error", "FUNC_DCM Error");
    }

    // Nurvio: turned in the scan mode, then a fixed-size page cut to the page
    // size on white and a custom page to its scan area.
    uint32_t CutNurvioPage(int s) {
        uint32_t error;
        // A fixed-size page is turned before the cut, so the cut applies to the turned image. A
        // page of automatic size is turned in SecondPass, after the page step.
        if (ScanModeFlag() && !AutoSize() && (error = TurnHalf(s)) != QX_OK) return error;
        if (AutoSize()) return QX_OK;
        QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        QX_IMAGEDATA_PARAMETERS target = pagepipeline::NurvioPageTarget(g, m_ctl.m_BaseFrameParam[s], p);
        const int r = m_steps.ImageCropOfOverscan(&image(s), &g, &target, 0xFF);
        if (r == 0) g = target;
        if ((error = Judge(r, "ImageCropForOverscan Parameter Error", "ImageCropForOverscan Out Of Memory")) != QX_OK)
            return error;
        // g is a reference to the side's record and already holds the cut size here, so the scan
        // area is taken from the page as cut above.
        if (pagepipeline::NurvioCutsScanArea(p) &&
            !pagepipeline::CutNurvioScanArea(&image(s), g, m_ctl.m_BaseFrameParam[s], p))
            return QX_ERR_CTL_NO_MEM;
        return QX_OK;
    }

    uint32_t LowerSaturation(int s) {
        if (!image(s)) return QX_OK;
        // Here 0 means failure, unlike the image steps, which return 0 for success.
        if (pagepipeline::LowerNurvioSaturation(image(s), geometry(s), p) == 0)
            return Fail(QX_ERR_CTL_NO_MEM, "AdjustSATForNurvio Out Of Memory");
        return QX_OK;
    }

    // ---- Page step -------------------------------------------------------

    int SelectPresent(int func, int s) { return image(s) ? Select(func, s) : 0; }
    // The front and the back of a duplex page, the back of a back-only scan,
    // else the front; the front's failure counts first.
    int BySource(int func) {
        if (!Duplex()) return SelectPresent(func, p.ucSource == QX_SOURCE_ADF_BACK ? kBack : kFront);
        // The back is processed even when the front has failed; only the returned code prefers the
        // front.
        const int front = SelectPresent(func, kFront);
        const int back = SelectPresent(func, kBack);
        return front != 0 ? front : back;
    }
    // Deskew-and-crop of the scanned sides; on a duplex page with Speed only
    // the sides the scanner left uncropped.
    int CropRule() {
        if (!Duplex()) return CropPageNew(p.ucSource == QX_SOURCE_ADF_BACK ? kBack : kFront);
        // Priority 1 crops both sides regardless of the detection. With priority 0 and only
        // bBackSoftCrpRetry set, the back is cropped and the front left as it is.
        const bool all = p.ucPageAutoPriority == 1;
        const int front = all || Detection().bFrontSoftCrpRetry ? CropPageNew(kFront) : 0;
        const int back = all || Detection().bBackSoftCrpRetry ? CropPageNew(kBack) : 0;
        return front != 0 ? front : back;
    }
    int FlatbedBlackCrop(bool edgeRepair) {
        int r = SelectPresent(FUNC_CROP_Brandro2, kFront);
        // The second crop needs a first one that succeeded, a family that allows edge repair and
        // the setting that asks for it.
        if (r == 0 && edgeRepair && p.ucEdgeRepair) r = CropPageNew(kFront);
        return r;
    }
    // Answers only while no priority is set, and writes a trace line when it says yes; the callers
    // test priority first, so the line appears only where the retry decides.
    bool Retry() {
        if (p.ucPageAutoPriority != 0 || !Detection().bSoftCrpRetry) return false;
        WriteLog(LOG_TRACE, m_family.function, "m_bSoftCrpRetry == true");
        return true;
    }

    uint32_t PageStep() {
        if (Qxzavrin5()) return Qxzavrin5PageStep();
        // Qxzavrin5 has gone its own way above, because its page step can have work on a page of
        // fixed size as well.
        if (!CroppingAsks() || !AutoSize()) return QX_OK;
        const bool priority = p.ucPageAutoPriority != 0;
        int r = 0;
        switch (m_family.pageStep) {
        // On white, only priority asks the white crop here; a retry takes the plain rule whatever
        // the background.
        case PageStep::Gorvane:
            if (priority && White())
                r = BySource(FUNC_CROP_BG_WHITE);
            else if (priority || Retry())
                r = CropRule();
            break;
        case PageStep::Ostrel:
            // Its selection refuses the plain crop: a retry on white asks
            // the white crop, as priority does.
            if (priority || Retry()) r = White() ? BySource(FUNC_CROP_BG_WHITE) : CropRule();
            break;
        case PageStep::QxZavrin6:
            // The retry asks what priority asks: its selection refuses the plain crop.
            if (priority || Retry())
                r = White() ? BySource(FUNC_CROP_BG_WHITE) : Flatbed() ? FlatbedBlackCrop(true) : CropRule();
            break;
        case PageStep::Fendri:
            if (priority || Retry()) r = CropRule();
            break;
        // The one family kind that crops without asking for priority or a retry.
        case PageStep::WhiteCrop: r = BySource(FUNC_CROP_BG_WHITE); break;
        case PageStep::TolvekME3:
            if (priority || Retry())
                r = White() ? SelectPresent(FUNC_CROP_BG_WHITE, kFront)
                    : Flatbed() ? FlatbedBlackCrop(false)
                                : CropPageNew(kFront);
            break;
        case PageStep::TolvekME3Quorvel:
            if (priority || Retry()) r = Flatbed() ? SelectPresent(FUNC_CROP, kFront) : CropRule();
            break;
        case PageStep::Qxzavrin5: break;
        }
        // r is still 0 when no crop was asked for, which counts as success.
        return Judge(r, m_family.cropParameterText, m_family.cropMemoryText);
    }

    // One request for crop, index tabs and punch holes; on the black feeder
    // backing deskew-and-crop instead.
    uint32_t Qxzavrin5PageStep() {
        if (p.ucCropping != 0) return QX_OK;
        // Built up as a bit set: one crop function, to which the tab and punch-hole bits may be
        // added. 0 means that there is nothing to do.
        int request = 0;
        bool punchOnly = false;
        if (AutoSize() && p.ucPageAutoPriority != 0) {
            request = White() ? FUNC_CROP_BG_WHITE : FUNC_CROP_Brandro2;
        } else if (AutoSize() && !g_KEZTCTLFucntion) {
            // Leaves before the punch-hole branch, so such a page gets no hole repair either.
            return QX_OK;
        } else if (AutoSize() && Retry()) {
            request = FUNC_CROP;
        } else {
            // Reached by a page of fixed size, and by one of automatic size with neither priority
            // nor a retry. No crop is asked for, and without a punch-hole mode the request stays
            // 0.
            punchOnly = true;
            if (p.ucHolePunchMode) request = Duplex() && White() ? FUNC_DUPPHR : FUNC_PHR;
        }
        if (!punchOnly && request) {
            // The setting is inverted: 0 adds the index tab step.
            if (p.ucImageIndexTab == 0) request |= FUNC_TAB;
            if (p.ucHolePunchMode) request |= FUNC_PHR;
        }
        if (!request) return QX_OK;
        int r;
        // The order of the tests matters. The flatbed has a front only. CropRule does not receive
        // the request, which on a non-white feeder only decides that something runs. FUNC_DUPPHR
        // is asked once for the page, where BySource would ask it for each side of a duplex page.
        if (Flatbed())
            r = SelectPresent(request, kFront);
        else if (!White())
            r = CropRule();
        else if (request == FUNC_DUPPHR)
            r = SelectPresent(request, kFront);
        else
            r = BySource(request);
        return Judge(r, m_family.cropParameterText, m_family.cropMemoryText);
    }

    // ---- Second side pass ------------------------------------------------

    uint32_t SecondPass(int s) {
        if (!image(s)) return QX_OK;
        uint32_t error;
        // Done before the blank-page test, which therefore judges the converted image.
        if (Qxzavrin5() && (error = ConvertToSrgb(s)) != QX_OK) return error;
        if (p.ucBlankPageSkip) {
            if ((error = JudgeBlank(s)) != QX_OK) return error;
            // A blank page is recognised by its pointer having become null. This has to be tested
            // before the steps below, which read the image without checking it.
            if (!image(s)) {
                // Elsewhere a blank side is dropped and the run goes on with success; on the
                // flatbed of such a family it ends the whole entry as if no paper were there.
                if (!m_family.flatbedBlankEndsEntry || !Flatbed()) return QX_OK;
                WriteLog(LOG_TRACE, m_family.function, "Flatbed and the set page is a blank paper");
                return QX_ERR_CTL_NO_PAPER;
            }
        }
        // The counterpart of the turn in CutNurvioPage: automatic size is turned here, once the
        // page step is done, so each page is turned at most once.
        if (Nurvio() && ScanModeFlag() && AutoSize() && (error = TurnHalf(s)) != QX_OK) return error;
        if (Qxzavrin5()) return FinishQxzavrin5Side(s);
        const bool toned = !(m_family.tone == Tone::CurveWithoutHw && HwProcessing());
        if (toned && (error = ToneAndFilter(s, m_family.bySideMode ? SideMode(s) : p.ucScanMode)) != QX_OK)
            return error;
        // Comes last because the tone table and the filter work on samples that are not yet
        // inverted.
        Inversion(s);
        return QX_OK;
    }

    uint32_t JudgeBlank(int s) {
        const int r = Select(FUNC_BPD, s);
        // Lenient families treat -4 and unknown codes as success through Judge; the others get an
        // error for every result but 0.
        if (m_family.blankErrors == BlankErrors::Lenient)
            return Judge(r, "DoSelectFunc FUNC_BPD Error", "DoSelectFunc FUNC_BPD Error");
        switch (r) {
        case 0: return QX_OK;
        case -2: return Fail(QX_ERR_CTL_ILLEGAL_PARAM, "DoSelectFunc Parameter Error");
        case -1: return Fail(QX_ERR_CTL_NO_MEM, "DoSelectFunc Out Of Memory");
        case -4: return Fail(QX_ERR_CTL_NOT_SUPPORT, "DoSelectFunc Unsupported Function");
        default: return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoSelectFunc Unknow Error");
        }
    }

    void BuildCurve() {
        ApplyLutContrastBrightness(p.sBrightness, p.sContrast, p.ucHighlight, p.ucShadow, p.usGamma, m_tone.lut);
    }

    // The side's tone table (built for this call only), applied, then the
    // family's filter step.
    uint32_t ToneAndFilter(int s, int kind) {
        if (m_family.tone == Tone::Adjustment) {
            // Starts as the identity, so an entry the adjustment does not write leaves its sample
            // value unchanged.
            for (int i = 0; i < 256; ++i) m_tone.lut[i] = static_cast<uint8_t>(i);
            Load();
            const uint32_t error = m_ctl.DoToneAdjustment(s, m_images, m_record.get(), &m_tone);
            if (error != QX_OK) return Fail(error, "DoToneAdjustment Error");
        } else {
            BuildCurve();
        }
        return ApplyAndFilter(s, kind);
    }

    uint32_t ApplyAndFilter(int s, int kind) {
        auto* data = reinterpret_cast<unsigned char*>(image(s));
        const int64_t bytes = Bytes(geometry(s));
        // One table serves all channels, and padding bytes pass through it too. It must come
        // before DoImageProc, which may change the sample format.
        for (int64_t i = 0; i < bytes; ++i) data[i] = m_tone.lut[data[i]];
        // Buffer and geometry are passed by address and may both change, so data and bytes are not
        // to be used after this call.
        if (m_ctl.DoImageProc(&image(s), &geometry(s), kind, nullptr) != 0)
            return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoImageProc Error");
        return QX_OK;
    }

    void Inversion(int s) {
        // By side mode, modes 0 and 1 are inverted unless ucRIF is set, and the others only if it
        // is: mode 0 with ucRIF 0 inverts, mode 0 with ucRIF 1 does not, mode 3 with ucRIF 1 does.
        // Other families invert for scan mode 0 alone.
        const bool invert = m_family.bySideMode ? (SideMode(s) < 2) != (p.ucRIF != 0) : p.ucScanMode == 0;
        if (invert) Invert(reinterpret_cast<unsigned char*>(image(s)), Bytes(geometry(s)));
    }

    // ---- Qxzavrin5 -------------------------------------------------------

    uint32_t ConvertToSrgb(int s) {
        if (!p.ucSRGB || SideMode(s) != kSideColour) return QX_OK;
        const int r = Select(FUNC_SRGB, s);
        return Judge(r, "DoSelectFunc FUNC_SRGB Error", "DoSelectFunc FUNC_SRGB Error");
    }

    uint32_t FinishQxzavrin5Side(int s) {
        uint32_t error;
        // Rotation goes first because SideBits describes the side as it is before the tone step;
        // after the filter its depth could be wrong.
        if ((error = Rotate(s)) != QX_OK) return error;
        const uint8_t mode = SideMode(s);
        if (!HwProcessing()) {
            if ((error = Qxzavrin5Tone(s, mode)) != QX_OK || (error = ApplyAndFilter(s, mode)) != QX_OK) return error;
        } else {
            // After hardware processing no tone table is applied. Only a side whose colour is left
            // to software and came out as something other than colour goes through the filter:
            // with detection 2 and a face result of 2 it is called with 2, with a result of 3 not
            // at all.
            const bool software = p.ucHwColorDetect == 2 || (p.ucHwColorDetect == 1 && DetectFailed(s));
            if (software && FaceMode(s) != kSideColour &&
                m_ctl.DoImageProc(&image(s), &geometry(s), FaceMode(s), nullptr) != 0)
                return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "DoImageProc Error");
        }
        Inversion(s);
        const uint8_t convert = s == kFront ? Detection().ucFConvertBW : Detection().ucBConvertBW;
        // Both are needed: detection by the hardware and this side's own conversion flag.
        return p.ucHwColorDetect == 1 && convert == 1 ? ConvertToBlackAndWhite(s) : QX_OK;
    }

    // Prepares m_tone for ApplyAndFilter, which reads the table next, so it has to run first. The
    // custom setting builds the curve from the user's values, another non-zero setting takes a
    // manual table, and 0 derives one from the image itself.
    uint32_t Qxzavrin5Tone(int s, uint8_t mode) {
        if (p.ucToneAdjustment == kToneCustom) {
            BuildCurve();
        } else if (p.ucToneAdjustment != kToneAutomatic) {
            m_ctl.I3ipIpunitProcess_ManualLUT(mode, &m_tone);
        } else {
            const QX_IMAGEDATA_PARAMETERS& g = geometry(s);
            // No pixels, no depth to describe the side by.
            if (g.iPixelsPerLine <= 0) return QX_ERR_CTL_ILLEGAL_PARAM;
            I3ipImageInfo info = MakeI3ipImageInfo(reinterpret_cast<unsigned char*>(image(s)), g, p.SCAN_RES_X);
            const int r = m_ctl.I3ipIpunitProcess_AutoLUT(mode, &info, m_tone.lut, &m_tone);
            if (r == -2) return QX_ERR_CTL_ILLEGAL_PARAM;
            if (r != 0) return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
        return QX_OK;
    }

    // The rotation code: the setting, or the recognizer's answer for Auto.
    uint32_t RotationCode(int s, int* code) {
        *code = p.usRotation >= 1 && p.usRotation <= 3 ? p.usRotation : 0;
        if (p.usRotation != kRotationAuto) return QX_OK;
        auto recognize = reinterpret_cast<RecogFn>(g_fcp_HX5CMUKI_RECOG);
        // Without the recognizer the direction is not found: no turn.
        if (!recognize) return QX_OK;
        const QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        const int64_t bytes = Bytes(g);
        // The recognizer gets a copy, so the page stays as it is whatever the call does to its
        // input. The extra byte keeps the request above zero, so a null result can only mean a
        // lack of memory.
        std::unique_ptr<char, decltype(&std::free)> copy(static_cast<char*>(std::malloc(size_t(bytes) + 1)), &std::free);
        if (!copy) return Fail(QX_ERR_CTL_NO_MEM, "memory lack");
        std::memcpy(copy.get(), image(s), size_t(bytes));
        _HX5IMG described = pagepipeline::DescribeSide(copy.get(), g, SideBits(s), p);
        // Stays 0 unless the recognizer writes it. Directions 2, 3 and 4 become codes 3, 2 and 1;
        // any other answer means no turn.
        int32_t direction = 0;
        int32_t languages[1] = {kRecognizerLanguage};
        uint16_t mode = 1;
        int r;
        {
            // Held for the recognizer call only, so the copy and the description are made without
            // blocking other users of the lock.
            std::lock_guard<std::mutex> lock(ImageLibraryLock());
            r = recognize(&described, &direction, languages, 1, &mode);
        }
        if (r == kMukiInvalidParam || r == kMukiBadImage)
            return Fail(QX_ERR_CTL_ILLEGAL_PARAM, "ERR_MUKI_DAISI_INVALID_PARAM");
        if (r == kMukiNoMemory) return Fail(QX_ERR_CTL_NO_MEM, "ERR_MUKI_GET_MEMORY");
        if (r != 0) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "other error");
        *code = direction == kDirectionTurnCounter    ? 3
                : direction == kDirectionUpsideDown   ? 2
                : direction == kDirectionTurnClockwise ? 1
                                                       : 0;
        return QX_OK;
    }

    uint32_t Rotate(int s) {
        int code = 0;
        uint32_t error = RotationCode(s, &code);
        // Code 0 returns before a new buffer is made, and the side keeps its own.
        if (error != QX_OK || code == 0) return error;
        QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        const _HX5IMG in = pagepipeline::DescribeSide(image(s), g, SideBits(s), p);
        _HX5IMG out{};
        const int r = Hx5Rotate(&in, code, &out, &m_ctl.m_pagePool);
        if (r == -1) return Fail(QX_ERR_CTL_NO_MEM, "Hx5Rotate memory lack");
        if (r != 0) return Fail(QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION, "failed to rotate the image");
        // The input description points into the old buffer, so it is released only after a
        // successful turn. On failure the side keeps its image and geometry.
        ReleasePageBuffer(&m_ctl.m_pagePool, image(s));
        image(s) = reinterpret_cast<char*>(out.pData);
        // A quarter turn exchanges width and height and changes the line length, so all three are
        // taken from the result.
        g.iPixelsPerLine = out.nWidth;
        g.iLines = out.nHeight;
        g.iBytesPerLine = out.nBytesPerLine;
        return QX_OK;
    }

    // A colour side the scanner asked to be black and white: gray by the
    // dropout colour, then the threshold. Only a 24-bit side is read so.
    uint32_t ConvertToBlackAndWhite(int s) {
        QX_IMAGEDATA_PARAMETERS& g = geometry(s);
        // A side already reduced to gray or black and white is left alone: 1000 gray pixels in
        // 1000 bytes fall short of the 3000 needed.
        if (g.iPixelsPerLine <= 0 || g.iLines <= 0 || g.iBytesPerLine < 3 * g.iPixelsPerLine) return QX_OK;
        const unsigned int pixels = static_cast<unsigned int>(g.iPixelsPerLine);
        const unsigned int lines = static_cast<unsigned int>(g.iLines);
        auto* gray = static_cast<unsigned char*>(std::calloc(size_t(pixels) * lines, 1));
        if (!gray) return Fail(QX_ERR_CTL_NO_MEM, "pbyImgDst1 == NULL");
        // The gray conversion reads lines of 3 x pixels bytes.
        if (g.iBytesPerLine == int32_t(3 * pixels)) {
            ConvRGB2GrayN_Ex(gray, pixels, pixels, lines, p.ucDropoutColor, reinterpret_cast<unsigned char*>(image(s)));
        } else {
            for (unsigned int y = 0; y < lines; ++y)
                ConvRGB2GrayN_Ex(gray + size_t(y) * pixels, pixels, pixels, 1, p.ucDropoutColor,
                                 reinterpret_cast<unsigned char*>(image(s)) + size_t(y) * g.iBytesPerLine);
        }
        // Rounded up to whole bytes: 1001 pixels take 126.
        const unsigned int bwBytesPerLine = (pixels + 7) / 8;
        // Has to be zeroed, because GrayToBin only sets bits and does not clear them.
        auto* bw = static_cast<unsigned char*>(std::calloc(size_t(bwBytesPerLine) * lines, 1));
        if (!bw) {
            // The side itself is still untouched here, so the gray copy is all there is to give
            // back.
            std::free(gray);
            return Fail(QX_ERR_CTL_NO_MEM, "pbyImgDst2 == NULL");
        }
        GrayToBin(bw, bwBytesPerLine, pixels, lines, p.ucThreshold, gray);
        std::free(gray);
        // The old image was last read by the gray conversion, so it can go now; the caller's
        // pointer then takes over the new buffer.
        ReleasePageBuffer(&m_ctl.m_pagePool, image(s));
        image(s) = reinterpret_cast<char*>(bw);
        // Width and height stay the same; only the line length and the sample format change with
        // the buffer.
        g.iBytesPerLine = static_cast<int32_t>(bwBytesPerLine);
        g.iColor = 0;
        g.iBitsPerSample = 1;
        return QX_OK;
    }

    QorDevCtlQxzavrin& m_ctl;
    const FamilyEntry& m_family;
    const QOR_PROP_INFO& p;
    std::unique_ptr<IMAGEDATA, decltype(&std::free)> m_record;
    QxPageSteps m_steps;
    QxCropSteps m_crop;
    QxPageTone m_tone;
    // Targets for the sides the caller passes as null; steps that take m_images find a null image
    // there.
    char* m_absent[2] = {nullptr, nullptr};
    char** m_images[2];
    uint32_t m_received[2];
};

}  // namespace

uint32_t RunBufferPairEntry(QorDevCtlQxzavrin& ctl, const FamilyEntry& family, char** front, unsigned int* frontSize,
                            char** back, unsigned int* backSize) {
    // The temporary lives until the end of this statement, so its destructor has written the
    // geometry back before the caller gets the code.
    return Entry(ctl, family, front, frontSize, back, backSize).Run();
}

// Makes one gray byte from each three-byte pixel. Channels 2, 3 and 4 pick the first, second and
// third byte; any other value takes a weighted sum. srcPixels gives the source line length and
// pixels the number converted per line, which must not be larger.
void ConvRGB2GrayN_Ex(unsigned char* dst, unsigned int srcPixels, unsigned int pixels, unsigned int lines,
                      unsigned char channel, unsigned char* src) {
    static const char* const kFunction = "ConvRGB2GrayN_Ex";
    WriteLog(LOG_TRACE, kFunction, "start");
    // Equal widths: one run of pixels x lines pixels.
    const bool oneRun = srcPixels == pixels;
    // Lines of equal width follow each other without a gap in source and target, so they can be
    // handled as a single long one.
    const unsigned int runs = oneRun ? 1 : lines;
    const size_t runPixels = oneRun ? size_t(pixels) * lines : pixels;
    for (unsigned int y = 0; y < runs && pixels != 0; ++y) {
        const unsigned char* in = src + size_t(y) * 3 * srcPixels;
        unsigned char* out = dst + size_t(y) * pixels;
        for (size_t x = 0; x < runPixels; ++x, in += 3) {
            switch (channel) {
            case 2: out[x] = in[0]; break;
            case 3: out[x] = in[1]; break;
            case 4: out[x] = in[2]; break;
            // The weights add up to 256, so the shift by 8 keeps the range: three bytes of 255
            // give 255, and 255 in the first byte alone gives 76.
            default: out[x] = static_cast<unsigned char>((77 * in[0] + 150 * in[1] + 29 * in[2]) >> 8); break;
            }
        }
    }
    WriteLog(LOG_TRACE, kFunction, "end");
}

// Packs gray samples into one bit each, the leftmost pixel in the highest bit. A sample at or
// below the threshold sets its bit: with 128, a value of 128 does and 129 does not. Pixel 10 goes
// to byte 1 under mask 0x20. The target must be zeroed beforehand, since lighter pixels write
// nothing.
void GrayToBin(unsigned char* dst, unsigned int dstBytesPerLine, unsigned int pixels, unsigned int lines,
               unsigned char threshold, unsigned char* src) {
    static const char* const kFunction = "GrayToBin";
    WriteLog(LOG_TRACE, kFunction, "start");
    for (unsigned int y = 0; y < lines; ++y) {
        const unsigned char* in = src + size_t(y) * pixels;
        unsigned char* out = dst + size_t(y) * dstBytesPerLine;
        for (unsigned int x = 0; x < pixels; ++x)
            if (in[x] <= threshold) out[x / 8] = static_cast<unsigned char>(out[x / 8] | (0x80 >> (x % 8)));
    }
    WriteLog(LOG_TRACE, kFunction, "end");
}

}  // namespace bufferpair
