/*
 * Ties one scanner family to the shared family algorithms: the constant rows hold its settings,
 * and the methods pass the controller and a row or a log name on. The methods keep no state of
 * their own, so what one step leaves for the next lives in the controller object. Power-off is the
 * one chain inside the class: SetPowerOffTime calls DoSetPowerOff, which lends the two device
 * methods to the shared routine as callbacks. A change of behaviour for this family alone belongs
 * in a row, since the shared functions also serve other families.
 */
#include "qor_devctl_brandor3.h"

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

namespace {

using namespace propchecks;
using namespace selectfunc;
using namespace imagefilter;

using namespace modepages;
using namespace window;

// The product INQUIRY reports for each model of the family.
constexpr FamilyProduct kProducts[] = {
    {44, "qx-8494"},
    {84, "qx-2414"},
    {88, "qx-2244"},
};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::HtType, Check::JpegQuality, Check::Df, Check::DropoutColor, Check::SleepTimer,
    Check::Emphasis, Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::SqvrVariance,
    Check::ModelResolution, Check::Shadow, Check::Gamma, Check::BackSidePair, Check::ColorCleanup,
    Check::ColorCleanupCleanness, Check::EdgeFiller, Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlBrandor3::DoCheckPropList",
    kSourceResolutionMode,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 1, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::PaperGate, "QX_ERR_CTL_PAPER_SIZE(2st)", "50.8mm check error", /*topEdge=*/false,
    CustomWidth::MaxPaper, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kOverscanFree, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages, in the order the family sends them (Brandor4 uses them too).
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kDuplexOrder, When::Always},
    {kDoubleFeed, When::Always},
    {kDropout, When::DropoutRule},
    {kBufferedFeed, When::Always},
    {kPageLength, When::Always},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Any, Priority::Any, {0x04, 0x80, 0x00, 0xC0}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xC0}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlBrandor3::DoScanModeSetting",
                                        Control::Off,
                                        kModeOrder,
                                        Protection::None,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window (Brandor4 uses it too): no large papers; with colour detection
// by the scanner the automatic length is the area's own; the scanner makes
// the composition when it processes the image.
constexpr FamilyWindow kWindow = {"QorDevCtlBrandor3::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/624,
                                  /*maxWidth=*/10448,
                                  kShortMaxLength,
                                  Texts::B,
                                  {10448.0, {Condition::Never, 0, 0}, ColourDetectLength::AfterMergeKeepArea, 0,
                                   kStandardMergeLength, kShortBandLength},
                                  Composition::ByModeWithScannerProcessing,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x8000, kSide | kWhiteByModel},
    {FUNC_PHR, 0x10, kHoles},
    {FUNC_DCM, 0x20, kNoExtra},
    {FUNC_BPD, 0x40, kLevels},
};
// The order differs from kSelectOrder, where FUNC_PHR comes second. A call asking for FUNC_PHR and
// FUNC_DCM together therefore takes its control flag from the FUNC_PHR row, 0x10, but its error
// text from the FUNC_DCM row.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_DCM, "dcm error"},
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// The same three models as in kProducts, but spelled with a capital Q, so the two tables cannot
// share their strings. A new model needs an entry in both.
constexpr SelectKey kSelectKeys[] = {
    {44, "Qx-8494"}, {84, "Qx-2414"}, {88, "Qx-2244"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlBrandor3::DoSelectFunc", /*accepted=*/0x1070, ArgumentChecks::Standard,
    /*hwProcessingExit=*/true, kSelectOrder, /*cropOffset=*/false, /*scanModeFlag=*/false,
    HoleForm::Brandor3, /*colourOnFrames=*/true, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlBrandor3::DoImageProc",
                                  imagefilter::Form::Second,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlBrandor3::ImageProcess",
                                                    /*flatbedLeftAligned=*/false,
                                                    /*overscanFill=*/255,
                                                    "ImageCropForOverscan Parameter Error",
                                                    "ImageCropForOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b101,
                                                    {pagepipeline::Crop::Brandor3,
                                                     "DoSelectFunc Parameter Error",
                                                     "DoSelectFunc Out Of Memory"},
                                                    pagepipeline::BlankErrors::Brandor3,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true};

// Buffer-pair page entry.
constexpr const char* kLongCropText =
    "DoSelectFunc FUNC_PHR/FUNC_DUPPHR/FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_Brandro2/FUNC_TAB Error";
// Filled by position, so the order must follow the struct. Both crop texts are the same string
// here. The log name equals the one in kPipeline, so log lines of the two ImageProcess entries
// cannot be told apart by name.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlBrandor3::ImageProcess",
                                                 bufferpair::RawFix::ColourSwap,
                                                 /*flatbedLeftAligned=*/false,
                                                 /*overscanFill=*/255,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::WhiteCrop,
                                                 kLongCropText,
                                                 kLongCropText,
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::CurveWithoutHw,
                                                 /*bySideMode=*/true,
                                                 bufferpair::Extras::Brandor3};

}  // namespace

// The row is a temporary that lives until the call returns, so the shared check must not keep a
// reference to it. The product table pairs each model number with its INQUIRY name, such as 44
// with qx-8494.
uint32_t QorDevCtlBrandor3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlBrandor3::DoCheckDeviceCondition", kProducts, {}, kFamilyNoHardwareMatch});
}

// The row lists sources 1 to 3 and leaves out the flatbed, 0, which agrees with Sides::FeederOnly
// in kWindow. The value checks are an ordered list, so moving one can change which error a job
// with several bad values reports.
uint32_t QorDevCtlBrandor3::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// The row depends on order in two ways. In the page-length table the catch-all row must stay last,
// since the first match wins: old cropping with automatic size gives 04 80 00 C0, without it four
// zeros. And kModeOrder must stay above the local kPageLength table, because the same name there
// means the page step from the included header.
uint32_t QorDevCtlBrandor3::DoScanModeSetting() {
    // The callback holds a plain pointer to this controller, so it may be used only while the
    // controller exists.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// With raw overscan at 200 dpi, a custom page of 10200 by 264500 grows by 624 to 10824 by 265124
// and is then clamped to 10448 by 264624. Automatic size is always 10448 wide; at 300 dpi its
// length is 42309 when merging, else the area's own bottom edge with colour detection, else
// 258624. The automatic band lengths equal the clamp limits, so the two tables should change
// together.
uint32_t QorDevCtlBrandor3::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// The accepted mask 0x1070 has four bits set, and the order and error tables have four rows each.
// Supporting another request means looking at all three, or it may be accepted without flags or
// without a text of its own.
int QorDevCtlBrandor3::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// One of the error texts in kFilter contains Japanese characters, so the bytes that reach the log
// depend on the encoding this source file is saved and compiled in.
uint32_t QorDevCtlBrandor3::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// Handles a page described by one IMAGEDATA; the overload at the end of the file takes separate
// front and back buffers. The automatic-size set 0b101 holds cropping values 0 and 2, while the
// property checks list only 0, so the two sets are not interchangeable.
uint32_t QorDevCtlBrandor3::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

// The side is looked up by scan source: flatbed and front feeder give 0, back gives 128 and duplex
// 255. No entry is kNoScan, so each of the four sources has a command. The row is static, so its
// address stays valid after the call.
uint32_t QorDevCtlBrandor3::DoStartScan() {
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlBrandor3::DoStartScan", familystart::kEverySource, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// Takes a log name instead of a row, because the choice between identity tables and the scanner's
// own depends on whether the image library is loaded, not on a family setting.
uint32_t QorDevCtlBrandor3::DoSendLUTTable() { return familystart::SendBrandor3Tables(*this, "QorDevCtlBrandor3::DoSendLUTTable"); }

// 0xFFFF is the request to disable the timer, and the number is still passed on beside the flag.
// 15 becomes (false, 15) and 65535 becomes (true, 65535); 0 is not treated as disabling here and
// becomes (false, 0).
uint32_t QorDevCtlBrandor3::SetPowerOffTime(unsigned short minutes) { return DoSetPowerOff(minutes == 0xFFFF, minutes); }

// The shared routine gets the minutes and reaches the device only through the two callbacks, the
// first reading the stored pair of bytes and the second writing one. Both capture this controller.
uint32_t QorDevCtlBrandor3::DoSetPowerOff(bool bDisable, uint32_t minutes) {
    return paperfeed::SetPowerOff(
        "QorDevCtlBrandor3::DoSetPowerOff", bDisable, minutes,
        [this](uint8_t* timer, uint8_t* second) { return DoGetDevicePowerOffTime(timer, second); },
        [this](uint8_t timer, uint8_t second) { return DoSetDevicePowerOffTime(timer, second); });
}

// The answer comes back through the two pointers and the return value carries the error code.
// Diagnose is passed as a member pointer, so the shared query can call it on this controller.
uint32_t QorDevCtlBrandor3::DoGetDevicePowerOffTime(uint8_t* pTimer, uint8_t* pSecond) {
    return paperfeed::QueryPowerOff(*this, &QorDevCtlBrandor3::Diagnose, "QorDevCtlBrandor3::DoGetDevicePowerOffTime", pTimer, pSecond);
}

// The writing counterpart of DoGetDevicePowerOffTime: the same two bytes in the same order, passed
// by value. The order must match in both, or a value read back would land in the wrong field.
uint32_t QorDevCtlBrandor3::DoSetDevicePowerOffTime(uint8_t timer, uint8_t second) {
    return paperfeed::StorePowerOff(*this, &QorDevCtlBrandor3::Diagnose, "QorDevCtlBrandor3::DoSetDevicePowerOffTime", timer, second);
}

// Pointers to the buffers and to their sizes are passed, so the entry can replace a side's buffer
// or change its size for the caller. It uses kBufferPair, not kPipeline; settings found in both,
// such as the overscan fill of 255, have to be changed in each.
uint32_t QorDevCtlBrandor3::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
