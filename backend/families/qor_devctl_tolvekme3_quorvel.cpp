/*
 * Describes a wider scanner family on top of the TolvekME3 controller: the tables here replace
 * those of the base wherever the devices differ, and the shared routines do the work. Device and
 * property checks, mode pages, window, scan start and both page paths use this family's own
 * settings. Batch, buffer clearing, scan preparation and paper loading have no version here and
 * run as the base has them. The feeder's back and duplex sources are allowed, so the checks, the
 * window and the start settings must all cover them.
 */
#include "qor_devctl_tolvekme3_quorvel.h"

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
    {47, "qx-8344"},
    {48, "qx-8844"},
    {69, "qx-834UI"},
    {75, "qx-834HT"},
};
// Type 1002 is accepted beside the four types in kProducts and has no product row there.
constexpr int32_t kAddedTypes[] = {1002};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::SqvrVariance, Check::Shadow, Check::Gamma, Check::JpegType, Check::JpegQuality,
    Check::Df, Check::BgColor, Check::BgColorAutoSize, Check::PaperProtection, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::HolePunchPair,
    Check::BackSidePair, Check::ColorCleanup, Check::ColorCleanupCleanness, Check::EdgeFiller,
    Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlTolvekME3Quorvel::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({0, 1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/false,
    CustomWidth::AdfMax, CustomOnFlatbed::BottomRight, 0x0130CCCD, 0x01C93333,
    /*mergingHonoured=*/true, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsFeeder | kNeedsBlack, /*priorityInCroppingStep=*/true,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages: 32, 3C, 38, [35 unless flatbed], 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x08}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlTolvekME3Quorvel::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kCommonOrderNoDuplexOnFlatbed,
                                        Protection::Standard,
                                        Background::FlatbedWhiteNeverAuto,
                                        Prepick::FlatbedOn,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no business card; the flatbed gets the front window.
constexpr FamilyWindow kWindow = {"QorDevCtlTolvekME3Quorvel::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FlatbedFront,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Flatbed, 14592.0, 22624.0}, ColourDetectLength::None, 0,
                                   kStandardMergeLength, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_BPD, 0x40, kLevels},
    {FUNC_CROP, 0x2000, kAdf},
    {FUNC_PHR, 0x10, kHoles},
};
// FUNC_CROP is accepted but has no row, so a request for the crop alone brings no text from this
// table. With FUNC_BPD and FUNC_PHR together the first row wins and gives "bpd error".
constexpr ErrorText kSelectErrors[] = {
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlTolvekME3Quorvel::DoSelectFunc", /*accepted=*/0x0051, ArgumentChecks::Standard,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/false, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, {},
};
// clang-format on
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlTolvekME3Quorvel::DoImageProc",
                                  imagefilter::Form::Base,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlTolvekME3Quorvel::ImageProcess",
                                                    /*flatbedLeftAligned=*/true,
                                                    /*overscanFill=*/0,
                                                    "ImageCropOfOverscan Parameter Error",
                                                    "ImageCropOfOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b001,
                                                    {pagepipeline::Crop::TolvekME3Quorvel,
                                                     "CropPageNew Parameter Error",
                                                     "CropPageNew Out Of Memory"},
                                                    pagepipeline::BlankErrors::Strict,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlTolvekME3Quorvel::ImageProcess",
                                                 bufferpair::RawFix::SwapAndInvert,
                                                 /*flatbedLeftAligned=*/true,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/true,
                                                 bufferpair::PageStep::TolvekME3Quorvel,
                                                 "CropPageNew Parameter Error",
                                                 "CropPageNew Out Of Memory",
                                                 bufferpair::BlankErrors::Strict,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// The override is needed because the base compares against its own list, which holds type 49
// alone. A new model of this family needs a row in kProducts, or an entry in kAddedTypes if it has
// no product name to compare.
uint32_t QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3Quorvel::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

// Sources 0 to 3 are admitted, where the base stops at 1. Merging is honoured here, which goes
// with kStandardMergeLength in kWindow; the base has a null pointer in that place. The value
// checks also include Check::BackSidePair, which the base's list lacks.
uint32_t QorDevCtlTolvekME3Quorvel::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// Page 3C differs from the base in one row: automatic size from the feeder with Speed sends a
// fixed 0x08 as b5, where the base starts from 0x00 and names Variable::MarginB. The background
// and prepick settings differ too, so the two tables cannot be shared.
uint32_t QorDevCtlTolvekME3Quorvel::DoScanModeSetting() {
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// kBusinessCard stands in the table's place for refused paper codes, where the base has 0.
// Sides::FlatbedFront leaves the feeder's back side available, as the duplex source needs.
uint32_t QorDevCtlTolvekME3Quorvel::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// The accepted mask 0x0051 is blank judgement 0x40, punch holes 0x10 and the plain crop 0x01; the
// two crop bits the base takes, 0x1000 and 0x2000, are not in it. Request bit and control flag are
// separate numbers: FUNC_CROP is bit 0x01 but its row gives flag 0x2000. The blank judgement
// stands first, so 0x41 takes flag 0x40.
int QorDevCtlTolvekME3Quorvel::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// kFilter holds the same settings as the base's table apart from the name string. The override is
// what makes that name this family's.
uint32_t QorDevCtlTolvekME3Quorvel::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// The initialiser of kPipeline stops after the device colour kind, so decoding, punch holes,
// merging and the filter's error text take the defaults of FamilyPipeline. A changed default there
// changes this family but not the base, which spells those fields out.
uint32_t QorDevCtlTolvekME3Quorvel::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

uint32_t QorDevCtlTolvekME3Quorvel::DoStartScan() {
    // kEverySource replaces the base's kFrontOnly because kPropChecks lets the back and duplex
    // sources through.
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlTolvekME3Quorvel::DoStartScan", familystart::kEverySource, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// The page step deskews and crops each feeder side, while a flatbed page goes through the plain
// crop request 0x01 instead. BlankErrors::Strict means an unexpected result from the blank
// judgement ends the entry, where the base's Lenient setting lets the page go on.
uint32_t QorDevCtlTolvekME3Quorvel::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
