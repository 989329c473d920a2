/*
 * Fits the generic scanner controller to one family of models by joining constant tables to shared
 * routines. The methods hand the controller and, for the larger steps, a table to a free function
 * that does the work, so a change in behaviour usually starts in a table. The tables are immutable
 * and settings stay in the controller. Scanned pages enter through two ImageProcess overloads, one
 * for an IMAGEDATA and one for a pair of buffers, and each has a table of its own. Opening the
 * batch and setting the power-off timer are the steps with a little logic in the methods
 * themselves.
 */
#include "qor_devctl_qxzavrin5.h"

#include "family_paper.h"
#include "family_start.h"
#include "buffer_pair_entry.h"
#include "family_checks.h"
#include "family_filter.h"
#include "family_device_check.h"
#include "family_mode_pages.h"
#include "family_pipeline.h"
#include "family_select.h"
#include "family_window.h"
#include "wire/qx_result_codes.h"

namespace {

using namespace propchecks;
using namespace selectfunc;
using namespace imagefilter;

using namespace modepages;
using namespace window;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {28, "qx-8724"},   {29, "qx-8024"},   {30, "qx-8734"},   {31, "qx-8034"},   {32, "qx-144M"},   {34, "qx-8714"},
    {35, "qx-8014"},   {36, "qx-8796"},   {37, "qx-8096"},   {38, "qx-8794"},   {39, "qx-8094"},   {40, "qx-8706"},
    {41, "qx-8006"},   {42, "qx-8704"},   {43, "qx-8004"},   {52, "qx-8794RA"}, {53, "qx-8794OQ"}, {54, "qx-8794B"},
    {55, "qx-8796RA"}, {56, "qx-8796OQ"}, {57, "qx-8796B"},  {58, "qx-8714RA"}, {59, "qx-8714OQ"}, {60, "qx-8714J"},
    {61, "qx-8714B"},  {62, "qx-8714HT"}, {63, "qx-8734RA"}, {64, "qx-8734OQ"}, {65, "qx-8734J"},
};
// These types have no row in kProducts and reach the device check through this list instead. They
// still need a key in kSelectKeys: 1001 shares "Qx-8714" with type 34, and 1007 shares "Qx-144M"
// with type 32.
constexpr int32_t kAddedTypes[] = {1001, 1007};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::HtType, Check::JpegQuality, Check::Df,
    Check::BgColor, Check::DropoutColor, Check::SleepTimer, Check::Emphasis, Check::PageAutoPriority,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::BwMode, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::SqvrVariance, Check::AutoSizePair, Check::PaperProtection,
    Check::HwProcessingResolution, Check::Shadow, Check::Gamma, Check::Imprinter, Check::HolePunchPair,
    Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness, Check::EdgeFiller,
    Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlQxzavrin5::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({0, 1, 2, 3}), /*modes=*/Bits({0, 1, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::CroppingFirst, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::MaxPaper, CustomOnFlatbed::Unchecked, 0, 0,
    /*mergingHonoured=*/true, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsFeeder | kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0, 2}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages, in the order the family sends them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kPageLength, When::Always},
    {kDoubleFeed, When::Always},
    {kDuplexOrder, When::Always},
    {kBufferedFeed, When::Always},
    {kBackground, When::BackgroundOffered},
    {kDropout, When::DropoutRule},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginB},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlQxzavrin5::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kModeOrder,
                                        Protection::Standard,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/true,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no large papers, nor automatic size with overscan; the scanner
// makes the composition when it processes the image, unless it detects
// colour; raw overscan lengths are aligned too.
constexpr FamilyWindow kWindow = {"QorDevCtlQxzavrin5::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FlatbedFront,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/10624,
                                  kStandardMaxLength,
                                  Texts::B,
                                  {10976.0, {Condition::Flatbed, 10206.03893294881, 14032.0},
                                   ColourDetectLength::BeforeMerge, 16802.16409516943, kStandardMergeLength,
                                   kStandardBandLength},
                                  Composition::ByModeUnlessColourDetect,
                                  /*refuseAutoSizeWithOverscan=*/true,
                                  false,
                                  /*alignRawOverscanLength=*/true};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP, 0x1, kTab | kAdf | kCropHoles},
    {FUNC_DUPCROP, 0x4, kTab | kCropHoles},
    {FUNC_CROP_BG_WHITE, 0x1000, kSide},
    {FUNC_CROP_Brandro2, 0x2000, kTab | kAdf | kCropHoles},
    {FUNC_PHR, 0x10, kHoles},
    {FUNC_DUPPHR, 0x8, kFillByMode},
    {FUNC_DCM, 0x20, kNoExtra},
    {FUNC_BPD, 0x40, kLevels},
    {FUNC_SRGB, 0, kNoExtra},
};
// Row order decides the text when one call carries several requests: with FUNC_CROP and FUNC_PHR
// together, a failure reads "crop error", because the crop row comes first. FUNC_SRGB has a row in
// kSelectOrder but no text here.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP, "crop error"},
    {FUNC_DUPCROP, "dupcrop error"},
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_PHR, "phr error"},
    {FUNC_DUPPHR, "dupphr error"},
    {FUNC_DCM, "dcm error"},
    {FUNC_BPD, "bpd error"},
};
// Every type in kProducts and kAddedTypes has a row here, so a new model must be added to this
// table as well. Variants share the key of their base model: 52, 53 and 54 all give "Qx-8794",
// although INQUIRY reports a different product for each. Type 62 is the exception and keeps
// "Qx-8714HT".
constexpr SelectKey kSelectKeys[] = {
    {28, "Qx-8724"}, {29, "Qx-8024"}, {30, "Qx-8734"}, {63, "Qx-8734"}, {64, "Qx-8734"}, {65, "Qx-8734"},
    {31, "Qx-8034"}, {32, "Qx-144M"}, {1007, "Qx-144M"}, {34, "Qx-8714"}, {58, "Qx-8714"}, {59, "Qx-8714"},
    {60, "Qx-8714"}, {61, "Qx-8714"}, {1001, "Qx-8714"}, {35, "Qx-8014"}, {36, "Qx-8796"}, {55, "Qx-8796"},
    {56, "Qx-8796"}, {57, "Qx-8796"}, {37, "Qx-8096"}, {38, "Qx-8794"}, {52, "Qx-8794"}, {53, "Qx-8794"},
    {54, "Qx-8794"}, {39, "Qx-8094"}, {40, "Qx-8706"}, {41, "Qx-8006"}, {42, "Qx-8704"}, {43, "Qx-8004"},
    {62, "Qx-8714HT"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlQxzavrin5::DoSelectFunc", /*accepted=*/0xB0FF, ArgumentChecks::Qxzavrin5,
    /*hwProcessingExit=*/true, kSelectOrder, /*cropOffset=*/true, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlQxzavrin5::DoImageProc",
                                  imagefilter::Form::Second,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlQxzavrin5::ImageProcess",
                                                    /*flatbedLeftAligned=*/true,
                                                    /*overscanFill=*/0,
                                                    "ImageCropForOverscan Parameter Error",
                                                    "ImageCropForOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b001,
                                                    {pagepipeline::Crop::Qxzavrin5,
                                                     "Crop Parameter Error",
                                                     "Crop Out of memory Error",
                                                     "m_bSoftCrpRetry == true",
                                                     /*retryLoggedAsError=*/false,
                                                     /*speedNeedsLibrary=*/true,
                                                     /*speedRetryTakesLibraryCrop=*/true},
                                                    pagepipeline::BlankErrors::Lenient,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/false};

// Buffer-pair page entry.
constexpr const char* kLongCropText =
    "DoSelectFunc FUNC_PHR/FUNC_DUPPHR/FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_Brandro2/FUNC_TAB Error";
// This table is separate from kPipeline, and a change to one does not reach the other. They differ
// on purpose-sensitive points such as a blank flatbed page, which ends the entry here but does not
// end the page in kPipeline. kLongCropText fills both crop-error slots, where the Qxzavrin6 table
// has one text for bad parameters and one for lack of memory.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlQxzavrin5::ImageProcess",
                                                 bufferpair::RawFix::ColourSwap,
                                                 /*flatbedLeftAligned=*/true,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::Qxzavrin5,
                                                 kLongCropText,
                                                 kLongCropText,
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/true,
                                                 bufferpair::Tone::ByToneAdjustment,
                                                 /*bySideMode=*/true,
                                                 bufferpair::Extras::Qxzavrin5};

}  // namespace

// The braced descriptor is a temporary that lasts only for this call, while the tables it names
// are constants that stay valid for the whole run.
uint32_t QorDevCtlQxzavrin5::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlQxzavrin5::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

// The limits come from kPropChecks, which lists sources 0 to 3 and modes 0 to 5. Since the value
// checks run in the order of kValueChecks, moving an entry there can change which error is
// reported when several properties are wrong.
uint32_t QorDevCtlQxzavrin5::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// Page 3C depends on the row order of kPageLength. With kCropOld, automatic size on, the feeder
// and speed priority, the second row gives 87 80 80 00 with MarginB as its variable part. With
// kCropOld and automatic size off, no earlier row fits and the last one gives four zero bytes.
// That last row matches everything, so new rows must go above it.
uint32_t QorDevCtlQxzavrin5::DoScanModeSetting() {
    // The lambda lets the shared sender call this controller's ScannerControl at the point in the
    // sequence where it needs it.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// Dereferences m_port, and the constructor accepts a null port, so a port must be in place before
// a batch is opened or closed. The fixed false is the argument that Qxzavrin6 works out from the
// device type.
uint32_t QorDevCtlQxzavrin5::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlQxzavrin5::DoBatch");
}

// kWindow is filled by position, so its values must stay in the field order of FamilyWindow; the
// inline argument names are the guide to what each flag sets.
uint32_t QorDevCtlQxzavrin5::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// When iFunc combines requests, the first matching row of kSelectOrder supplies the control flags:
// FUNC_CROP with FUNC_PHR takes 0x1 from the crop row, not 0x10. FUNC_SRGB is the last row, so its
// zero flag applies only if none of the others is present.
int QorDevCtlQxzavrin5::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// kFilter ends with an empty model-key list, whereas Qxzavrin6 fills that place with kModelKeys
// for its binarization unit.
uint32_t QorDevCtlQxzavrin5::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// RunsFamilyPagePipeline returns true for this class, which marks this overload as the family's
// own route for a page.
uint32_t QorDevCtlQxzavrin5::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

// The start description is static constexpr, so it is built once at compile time and a reference
// to it stays valid after the call. The colour read is switched on here and off for Qxzavrin6.
uint32_t QorDevCtlQxzavrin5::DoStartScan() {
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlQxzavrin5::DoStartScan", familystart::kEverySource, /*colourRead=*/true};
    return familystart::StartFamilyScan(*this, kStart);
}

uint32_t QorDevCtlQxzavrin5::DoSendLUTTable() { return familystart::SendQxzavrin5Tables(*this, "QorDevCtlQxzavrin5::DoSendLUTTable"); }

// Sends no lamp command of its own. After success the batch is still open, because nothing here
// calls DoBatch(false); closing it is left to a later step.
uint32_t QorDevCtlQxzavrin5::DoTryLampOn() {
    static const char* const kFunction = "QorDevCtlQxzavrin5::DoTryLampOn";
    WriteLog(LOG_TRACE, kFunction, "start");
    const uint32_t error = DoBatch(true);
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, kFunction, "DoBatch(true) != VDL_OK ");
        // The code from DoBatch is passed on unchanged, and the "end" trace is not written on this
        // path.
        return error;
    }
    WriteLog(LOG_TRACE, kFunction, "end");
    return QX_OK;
}

// 0xFFFF is the value that means "disable": it becomes DoSetPowerOff(true, 65535). Any other value
// is a time, so 15 becomes DoSetPowerOff(false, 15), and 0 is not special here and becomes
// DoSetPowerOff(false, 0).
uint32_t QorDevCtlQxzavrin5::SetPowerOffTime(unsigned short minutes) { return DoSetPowerOff(minutes == 0xFFFF, minutes); }

// The helper is given neither the controller nor the port, so it reads and stores the timer
// through the two lambdas. Minutes arrive as 32 bits but the store callback takes two bytes, so
// the conversion belongs to the helper and not to the callers.
uint32_t QorDevCtlQxzavrin5::DoSetPowerOff(bool bDisable, uint32_t minutes) {
    return paperfeed::SetPowerOff(
        "QorDevCtlQxzavrin5::DoSetPowerOff", bDisable, minutes,
        [this](uint8_t* timer, uint8_t* second) { return DoGetDevicePowerOffTime(timer, second); },
        [this](uint8_t timer, uint8_t second) { return DoSetDevicePowerOffTime(timer, second); });
}

// Diagnose is passed as a member pointer together with the controller, so the free function can
// issue the command on this object. The result comes back through both pointers, and the return
// value carries the error code.
uint32_t QorDevCtlQxzavrin5::DoGetDevicePowerOffTime(uint8_t* pTimer, uint8_t* pSecond) {
    return paperfeed::QueryPowerOff(*this, &QorDevCtlQxzavrin5::Diagnose, "QorDevCtlQxzavrin5::DoGetDevicePowerOffTime", pTimer, pSecond);
}

// Takes the timer as the two device bytes, not as minutes; callers that have minutes should go
// through DoSetPowerOff.
uint32_t QorDevCtlQxzavrin5::DoSetDevicePowerOffTime(uint8_t timer, uint8_t second) {
    return paperfeed::StorePowerOff(*this, &QorDevCtlQxzavrin5::Diagnose, "QorDevCtlQxzavrin5::DoSetDevicePowerOffTime", timer, second);
}

// Buffers and sizes are passed by address, so the run can replace or resize either side. Callers
// should read the pointers and sizes again after the call instead of keeping earlier copies.
uint32_t QorDevCtlQxzavrin5::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
