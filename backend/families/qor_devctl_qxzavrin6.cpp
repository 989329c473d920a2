/*
 * Drives another family of scanners with the same pattern of constant tables and shared routines,
 * and adds steps for reserving the device, clearing its buffer, preparing a scan and feeding paper
 * by hand. The methods pass the controller to free functions, several of which call back into it
 * through lambdas, so control moves back and forth between the two. Preparation calls back to send
 * the initial pages, and paper loading calls back to wait for a manual feed. Model names are kept
 * in three tables that have to agree on the set of device types.
 */
#include "qor_devctl_qxzavrin6.h"

#include "family_paper.h"
#include "family_start.h"
#include "buffer_pair_entry.h"
#include "family_checks.h"
#include "device_group.h"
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
    {76, "qx-2754"},  {77, "qx-2054"},  {78, "qx-2784"}, {79, "qx-2084"}, {80, "qx-2764"}, {81, "qx-2064"},
    {82, "qx-2764F"}, {83, "qx-2064F"}, {85, "qx-2564"}, {86, "qx-2594"}, {87, "qx-2204"}, {89, "qx-2244F"},
};
// Type 1000 has no row in kProducts. Both kSelectKeys and kModelKeys give it the key of type 76,
// so it is handled as that model by the image library and the unit.
constexpr int32_t kAddedTypes[] = {1000};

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
    "QorDevCtlQxZavrin6::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({0, 1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::AdfMax, CustomOnFlatbed::BottomRight, 0x00D80000, 0x01290000,
    /*mergingHonoured=*/true, {"ZAVRIN6", {Mm(6096), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsFeeder | kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0, 2}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages: 32, 3C, 38, [35 unless flatbed], 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x04, 0x80, 0x00, 0xC8}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0xC8}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xC8}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlQxZavrin6::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kCommonOrderNoDuplexOnFlatbed,
                                        Protection::QxZavrin6,
                                        Background::FlatbedWhite,
                                        Prepick::FlatbedOn,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no large papers; a longer feeder page up to 200 dpi.
constexpr uint32_t kMaxLength[4] = {301920, 260400, 194400, 129960};
constexpr double kBandLength[4] = {289541.0987743331, 259537.2343186734, 193528.73251622205, 129079.48666186012};
// The last three flags are set by position and are all off. The first and third are the ones named
// refuseAutoSizeWithOverscan and alignRawOverscanLength in the Qxzavrin5 table, so automatic size
// with overscan is not refused here. The 0 after ColourDetectLength::None fills the place where
// that table has a length.
constexpr FamilyWindow kWindow = {"QorDevCtlQxZavrin6::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FlatbedFront,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/10624,
                                  kMaxLength,
                                  Texts::A,
                                  {10624.0, {Condition::Flatbed, 10208.0, 14019.0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x200, kSide},
    {FUNC_CROP_Brandro2, 0x2000, kNoExtra},
    {FUNC_PHR, 0x10, kHoles},
    {FUNC_BPD, 0x40, kLevels},
};
// The order differs from kSelectOrder and both orders count. A call with FUNC_PHR and FUNC_BPD
// takes its control flag, 0x10, from the FUNC_PHR row there, but a failure is reported as "bpd
// error", since FUNC_BPD comes first here. Sorting one table to match the other would change what
// is sent or logged.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_CROP_Brandro2, "flatbed crop error"},
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// Covers the same thirteen types as kModelKeys, but the spelling differs: "Qx-2754" here and
// "qx-2754" there. Keep the case of each table as it is when adding a model, and add the row to
// both.
constexpr SelectKey kSelectKeys[] = {
    {76, "Qx-2754"}, {1000, "Qx-2754"}, {77, "Qx-2054"}, {78, "Qx-2784"}, {79, "Qx-2084"}, {80, "Qx-2764"},
    {81, "Qx-2064"}, {82, "Qx-2764F"}, {83, "Qx-2064F"}, {85, "Qx-2564"}, {86, "Qx-2594"}, {87, "Qx-2204"},
    {89, "Qx-2244F"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlQxZavrin6::DoSelectFunc", /*accepted=*/0x3050, ArgumentChecks::Standard,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/false, /*scanModeFlag=*/false,
    HoleForm::QxZavrin6, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// The model key each device type hands to the image library (and the unit).
constexpr ModelKey kModelKeys[] = {
    {76, "qx-2754"}, {77, "qx-2054"}, {78, "qx-2784"},  {79, "qx-2084"},  {80, "qx-2764"},
    {81, "qx-2064"}, {82, "qx-2764F"}, {83, "qx-2064F"}, {85, "qx-2564"}, {86, "qx-2594"},
    {87, "qx-2204"}, {89, "qx-2244F"}, {1000, "qx-2754"},
};
// Filter step: the legacy-binarization unit unless SQVR_KVOR is 0.
constexpr FamilyFilter kFilter = {"QorDevCtlQxZavrin6::DoImageProc",
                                  imagefilter::Form::Unit,
                                  "kezt_KVOR_DropoutColorEx Error",
                                  "kezt_KVOR_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  kModelKeys};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlQxZavrin6::ImageProcess",
                                                    /*flatbedLeftAligned=*/true,
                                                    /*overscanFill=*/0,
                                                    "ImageCropOfOverscan Parameter Error",
                                                    "ImageCropOfOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b101,
                                                    {pagepipeline::Crop::Qxzavrin5,
                                                     "CropPageNew Parameter Error",
                                                     "CropPageNew Out Of Memory"},
                                                    pagepipeline::BlankErrors::Strict,
                                                    /*flatbedBlankEndsPage=*/true,
                                                    /*deviceColourKind=*/true};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlQxZavrin6::ImageProcess",
                                                 bufferpair::RawFix::SwapAndInvert,
                                                 /*flatbedLeftAligned=*/true,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/true,
                                                 bufferpair::PageStep::QxZavrin6,
                                                 "CropPageNew Parameter Error",
                                                 "CropPageNew Out Of Memory",
                                                 bufferpair::BlankErrors::Strict,
                                                 /*flatbedBlankEndsEntry=*/true,
                                                 bufferpair::Tone::Adjustment,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// A model is accepted through kProducts or kAddedTypes. Numbers 84 and 88 are in neither, so the
// range from 76 to 89 has gaps and must not be treated as continuous.
uint32_t QorDevCtlQxZavrin6::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlQxZavrin6::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

// kPropChecks lists modes 0, 2, 3, 4 and 5, leaving out mode 1, which the Qxzavrin5 table
// includes. Custom sizes on the flatbed use the BottomRight form with the two limits 0x00D80000
// and 0x01290000, whose upper halves are 216 and 297.
uint32_t QorDevCtlQxZavrin6::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// In kPageLength, old cropping with automatic size gives 04 80 00 C8 on the flatbed and also on
// the feeder with accuracy priority. Only the feeder with speed priority differs, with 87 80 80
// C8. The catch-all row of zeros has to stay last, because the first match wins.
uint32_t QorDevCtlQxZavrin6::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// The flag is true when either group test recognises m_iDevType as a network type, and the second
// test is made only if the first fails. The device type and the port must therefore both be set
// before the first batch call.
uint32_t QorDevCtlQxZavrin6::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch,
                         WendlDeviceGroup().IsZavrin6Net(m_iDevType) || WendlDeviceGroup().IsPellaxNet(m_iDevType),
                         "QorDevCtlQxZavrin6::DoBatch");
}

uint32_t QorDevCtlQxZavrin6::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlQxZavrin6::DoClearBuffer");
}

// One method serves both directions: true reserves the device and false gives it back, so each
// successful reservation needs a matching call with false.
uint32_t QorDevCtlQxZavrin6::DoDeviceReserving(bool bReserve) {
    return ReserveDevice(*this, bReserve, "QorDevCtlQxZavrin6::DoDeviceReserving");
}

// kWindow takes its lengths from kMaxLength and kBandLength above, not from the standard limits
// that Qxzavrin5 uses; only the merge length is the standard one.
uint32_t QorDevCtlQxZavrin6::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// kSelectOrder has just four rows, so requests such as FUNC_CROP or FUNC_DCM have no control-flag
// row in this family, unlike in Qxzavrin5.
int QorDevCtlQxZavrin6::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// kFilter carries kModelKeys because this family filters with a unit that needs a key for the
// device type. A type missing from that table would have no key to hand over.
uint32_t QorDevCtlQxZavrin6::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// kPipeline names the same crop method as Qxzavrin5 but stops after the two error texts, so the
// remaining crop fields, which cover the retry and speed behaviour, take their default values. Its
// automatic-size mask 0b101 has bits 0 and 2 set, where Qxzavrin5 has bit 0 alone.
uint32_t QorDevCtlQxZavrin6::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

// The text about DoInitZavrin6 in kPrepare belongs to the callback passed below, so the two should
// be changed together. The helper decides when the callback runs in relation to the lamp and
// imprinter steps.
uint32_t QorDevCtlQxZavrin6::ScanPrepare() {
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlQxZavrin6::ScanPrepare", "DoInitZavrin6() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::QxZavrin6};
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitZavrin6(); });
}

// Reached from ScanPrepare through its lambda; the code returned here goes back to
// PrepareFamilyScan, not straight to the caller of ScanPrepare.
uint32_t QorDevCtlQxZavrin6::DoInitZavrin6() {
    return familystart::SendInitPages(*this, "QorDevCtlQxZavrin6::DoInitZavrin6", familystart::InitPages::CounterAndDefaults);
}

// Differs from the Qxzavrin5 start in one setting: the colour read is off.
uint32_t QorDevCtlQxZavrin6::DoStartScan() {
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlQxZavrin6::DoStartScan", familystart::kEverySource, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// Uses the identity-table sender, whereas Qxzavrin5 has a sender for tables of its own.
uint32_t QorDevCtlQxZavrin6::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlQxZavrin6::DoSendLUTTable"); }

// First link of the manual-feed chain: the loader can call DoManualFeedTimeOutCheck, whose wait
// can in turn call DoStartManualFeed. An error in an inner step therefore passes through two
// shared helpers before it gets back here.
uint32_t QorDevCtlQxZavrin6::DoLoadPaper() {
    return paperfeed::LoadFamilyPaper(*this, paperfeed::LoadForm::Feeder, "QorDevCtlQxZavrin6::DoLoadPaper",
                                      [this](bool& bRes) { return DoManualFeedTimeOutCheck(bRes); });
}

// Reports in two ways: the return value is the error code, and bRes carries the outcome of the
// wait. A caller has to look at both.
uint32_t QorDevCtlQxZavrin6::DoManualFeedTimeOutCheck(bool& bRes) {
    return paperfeed::WaitForManualFeed(*this, "QorDevCtlQxZavrin6::DoManualFeedTimeOutCheck", bRes,
                                        [this] { return DoStartManualFeed(); });
}

// Works on m_port directly, so like DoBatch it needs a port to be attached.
uint32_t QorDevCtlQxZavrin6::DoStartManualFeed() {
    return paperfeed::StartManualFeed(*this, *m_port, "QorDevCtlQxZavrin6::DoStartManualFeed");
}

// Follows kBufferPair, which here agrees with kPipeline on strict blank errors and on a blank
// flatbed page ending the work. Keep the two tables in step so that a page is treated alike
// through either overload.
uint32_t QorDevCtlQxZavrin6::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
