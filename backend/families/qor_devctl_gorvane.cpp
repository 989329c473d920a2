/*
 * Describes one scanner family in constant tables and drives each scan step by passing the
 * matching table and this controller to a shared helper. ScanPrepare gives its helper
 * DoInitGorvane as a callback, which puts the initialisation pages inside the preparation, and the
 * mode pages reach ScannerControl the same way. DoStartScan is a separate step with its own small
 * table. Finished pages come in through one of two ImageProcess overloads, whose tables hold
 * overlapping settings that have to agree. The tables never change at run time, so state that
 * varies is found through the controller.
 */
#include "qor_devctl_gorvane.h"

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
    {45, "qx-8134"}, {46, "qx-8124"}, {66, "qx-8134RA"}, {67, "qx-8134OQ"}, {68, "qx-8134J"},
};
// Type 1004 has no row in kProducts and so no product string to compare, yet it counts as a member
// of the family; kSelectKeys gives it the key of type 46.
constexpr int32_t kAddedTypes[] = {1004};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::JpegType,
    Check::JpegQuality, Check::Df, Check::BgColor, Check::PaperProtection, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::BwMode, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::SqvrVariance, Check::PageAutoPriority, Check::Shadow, Check::Gamma,
    Check::Imprinter, Check::HolePunchPair, Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness,
    Check::EdgeFiller, Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlGorvane::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/false,
    CustomWidth::AdfMax, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0, 1, 2}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginA},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlGorvane::DoScanModeSetting",
                                        Control::Off,
                                        kCommonOrder,
                                        Protection::Standard,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: every paper code, no flatbed window.
constexpr FamilyWindow kWindow = {"QorDevCtlGorvane::DoSetWindowInfo",
                                  /*refusedPaperCodes=*/0,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Never, 0, 0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x1000, kSide},
    {FUNC_BPD, 0x40, kLevels},
    {FUNC_PHR, 0x10, kHoles},
};
// The row order matches kSelectOrder, so the text names the request that set the flags. With
// FUNC_CROP_BG_WHITE and FUNC_PHR both present, the flags are 0x1000 and the text is "bgcolor
// white crop error".
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// Several types share one key: 66 reports qx-8134RA at INQUIRY but uses Qx-8134 here, as do 45, 67
// and 68. The keys also begin with a capital letter, unlike the product strings, so neither table
// can stand in for the other.
constexpr SelectKey kSelectKeys[] = {
    {45, "Qx-8134"}, {66, "Qx-8134"}, {67, "Qx-8134"}, {68, "Qx-8134"}, {46, "Qx-8124"}, {1004, "Qx-8124"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlGorvane::DoSelectFunc", /*accepted=*/0x1050, ArgumentChecks::Standard,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/true, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlGorvane::DoImageProc",
                                  imagefilter::Form::Base,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlGorvane::ImageProcess",
                                                    /*flatbedLeftAligned=*/false,
                                                    /*overscanFill=*/0,
                                                    "ImageCropForOverscan Parameter Error",
                                                    "ImageCropForOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b001,
                                                    {pagepipeline::Crop::Gorvane,
                                                     "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                     "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error"},
                                                    pagepipeline::BlankErrors::Lenient,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlGorvane::ImageProcess",
                                                 bufferpair::RawFix::SwapAndInvert,
                                                 /*flatbedLeftAligned=*/false,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::Gorvane,
                                                 "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                 "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// A type must appear in kProducts or kAddedTypes to count as part of this family. A new type also
// needs a mapping in GetDevCtlClassByDevType, and a kSelectKeys row if the image library is to get
// a key for it.
uint32_t QorDevCtlGorvane::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlGorvane::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

// Unlike the Fendri table, this one runs Check::Imprinter, with the values 0, 1 and 2 listed, and
// lets paper protection go up to 2. Automatic size is tied to cropping value 0 alone, which
// kPipeline repeats as the mask 0b001.
uint32_t QorDevCtlGorvane::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// Old cropping with automatic size and accuracy priority gives page 3C the bytes 04 80 00 CC. With
// speed priority the row is 87 80 80 00 and is the only one marked with a variable part, MarginA.
// kCropAutoSize has no row of its own, so it falls through to kCropAny and sends zeros; that row
// has to stay last because it matches everything.
uint32_t QorDevCtlGorvane::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// The group argument is fixed to false, where Brandor4 works it out from the device type. m_port
// is dereferenced, so a port must be present before a batch is opened or closed.
uint32_t QorDevCtlGorvane::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlGorvane::DoBatch");
}

uint32_t QorDevCtlGorvane::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlGorvane::DoClearBuffer");
}

// The paper-code mask is 0, so no code is refused by this table. The maximum width is 14720, while
// the nested block starts with 14784.0, which is 64 more; they are two separate limits. Lengths
// come from the shared kStandard constants, and changing those affects every family that uses
// them.
uint32_t QorDevCtlGorvane::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// The accepted mask 0x1050 is 0x1000 + 0x40 + 0x10, the flags of the three rows in kSelectOrder.
// Keep the mask and the rows in step when a request is added or removed.
int QorDevCtlGorvane::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// Form::Base is used here, while Fendri uses Form::Second and Brandor4 Form::Unit, so results of
// the filter step need not match between families.
uint32_t QorDevCtlGorvane::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// The crop step reports the same text for a parameter error and for lack of memory, so the message
// doesn't separate the two causes. The overscan step has a text for each.
uint32_t QorDevCtlGorvane::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}
uint32_t QorDevCtlGorvane::ScanPrepare() {
    // This family asks for the lamp step and has its own imprinter rule, both of which Fendri's
    // preparation leaves out. The message belongs to the callback below and covers a result other
    // than VDL_OK.
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlGorvane::ScanPrepare", "DoInitGorvane() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::Gorvane};
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitGorvane(); });
}

// Called back during ScanPrepare. Its status decides whether the preparation's initialisation
// message applies, so the helper's result is returned unchanged.
uint32_t QorDevCtlGorvane::DoInitGorvane() {
    return familystart::SendInitPages(*this, "QorDevCtlGorvane::DoInitGorvane", familystart::InitPages::CounterAndDefaults);
}

uint32_t QorDevCtlGorvane::DoStartScan() {
    // The table is static and constexpr, so it is built once at compile time and stays valid for
    // as long as the program runs.
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlGorvane::DoStartScan", familystart::kFeederOnly, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// No tone setting is passed along; for buffer pairs the curve is chosen by Tone::Curve in
// kBufferPair.
uint32_t QorDevCtlGorvane::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlGorvane::DoSendLUTTable"); }

// Raw data gets SwapAndInvert here, against InvertOnly for Fendri. Blank-page errors are lenient
// in this table and in kPipeline alike; change both together, or the same sheet could be judged
// differently depending on which overload receives it.
uint32_t QorDevCtlGorvane::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
