/*
 * Describes one scanner family in constant tables and runs each scan step by handing its table,
 * together with this controller, to a shared helper. The tables are immutable and shared by all
 * controllers of the class, so anything that varies per scan is reached through the controller
 * reference. Where a helper needs a step of this class in the middle of its work, it gets a
 * lambda: mode pages call back into ScannerControl, and paper loading chains DoLoadPaper,
 * DoManualFeedTimeOutCheck and DoStartManualFeed. Pages enter by one of two ImageProcess
 * overloads, each with its own table.
 */
#include "qor_devctl_fendri.h"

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
    {70, "qx-824UI"}, {71, "qx-8544"}, {72, "qx-8244"}, {73, "qx-8294"}, {74, "qx-824HT"},
};
// Type 1003 belongs to the family but has no product string in kProducts, so it is passed to the
// device check as a separate list.
constexpr int32_t kAddedTypes[] = {1003};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::JpegType,
    Check::JpegQuality, Check::Df, Check::BgColor, Check::BgColorAutoSize, Check::PaperProtection,
    Check::DropoutColor, Check::Emphasis, Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio,
    Check::BwMode, Check::IqvrSensitivity, Check::IqvrBackground, Check::SqvrVariance, Check::PageAutoPriority,
    Check::Shadow, Check::Gamma, Check::HolePunchPair, Check::BackSidePair, Check::ColorCleanup,
    Check::ColorCleanupCleanness, Check::EdgeFiller, Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlFendri::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/false,
    CustomWidth::AdfMax, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/true, {"FENDRI", {Mm(5588), Mm(3175), kMm863_6, kMm431_8}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0, 2}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/1,
};
// clang-format on
// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld | kCropAutoSize, Tri::No, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x80}, Variable::None},
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Speed, {0x83, 0x80, 0x80, 0x80}, Variable::None},
    {kCropOld | kCropAutoSize, Tri::Yes, Tri::Any, Priority::Accuracy, {0x00, 0x80, 0x00, 0xC0}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0xC0}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlFendri::DoScanModeSetting",
                                        Control::Off,
                                        kCommonOrder,
                                        Protection::Fendri,
                                        Background::NeverAuto,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/true,
                                        /*scanModeFeed=*/false};

// Window: no business card; short pages above 200 dpi.
constexpr uint32_t kMaxLength[4] = {266400, 151504, 43776, 24768};
// The second value equals kMaxLength[1], 151504; the other three lie below their counterparts, for
// example 21906.63 against 24768. The two arrays are therefore separate limits and can't be
// merged.
constexpr double kBandLength[4] = {265538.00720980536, 151504.0, 42309.255948089405, 21906.627974044703};
// The last band length, 21906.627974044703, is repeated in the CroppingOld condition, and the
// width 15000 appears both as maxWidth and as the first number of the nested block. Change such a
// pair together.
constexpr FamilyWindow kWindow = {"QorDevCtlFendri::DoSetWindowInfo",
                                  kBusinessCard,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/15000,
                                  kMaxLength,
                                  Texts::A,
                                  {15000.0, {Condition::CroppingOld, 0, 21906.627974044703}, ColourDetectLength::None,
                                   0, kStandardMergeLength, kBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_BPD, 0x40, kLevels},
    {FUNC_PHR, 0x10, kHoles},
};
// A request holding both FUNC_BPD and FUNC_PHR gets flag 0x40 and the text "bpd error", not 0x50
// or both texts, since the first matching row wins in each table. Keep the rows here in the order
// of kSelectOrder, or the text would name another request than the flags.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlFendri::DoSelectFunc", /*accepted=*/0x0050, ArgumentChecks::Standard,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/false, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, {},
};
// clang-format on
// Filter step: the image library, nothing when the scanner processes the image.
constexpr FamilyFilter kFilter = {"QorDevCtlFendri::DoImageProc",
                                  imagefilter::Form::Second,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlFendri::ImageProcess",
                                                    /*flatbedLeftAligned=*/false,
                                                    /*overscanFill=*/0,
                                                    "ImageCropOfOverscan Parameter Error",
                                                    "ImageCropOfOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b101,
                                                    {pagepipeline::Crop::Fendri,
                                                     "CropPageNew Parameter Error",
                                                     "CropPageNew Out Of Memory"},
                                                    pagepipeline::BlankErrors::Strict,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlFendri::ImageProcess",
                                                 bufferpair::RawFix::InvertOnly,
                                                 /*flatbedLeftAligned=*/false,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/true,
                                                 bufferpair::PageStep::Fendri,
                                                 "CropPageNew Parameter Error",
                                                 "CropPageNew Out Of Memory",
                                                 bufferpair::BlankErrors::Strict,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// kProducts ties each type to the product it must report, so type 70 goes with qx-824UI and type
// 74 with qx-824HT. A new model needs a row here and also a mapping in GetDevCtlClassByDevType,
// without which the factory never builds this controller for it.
uint32_t QorDevCtlFendri::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlFendri::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

// Scan modes 0, 2, 3, 4 and 5 are listed, which leaves out mode 1. Automatic size is tied to
// cropping values 0 and 2, and kPipeline repeats that set as the mask 0b101 (1 + 4), so a change
// to one has to be made in both.
uint32_t QorDevCtlFendri::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// For old cropping with automatic size, page 3C gets 83 80 80 80 when speed has priority and 00 80
// 00 C0 when accuracy has. The kCropAny row matches any combination and has to stay last in
// kPageLength; placed earlier it would hide the rows below it and send zeros.
uint32_t QorDevCtlFendri::DoScanModeSetting() {
    // The helper chooses the on or off argument and receives ScannerControl's status back.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

uint32_t QorDevCtlFendri::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlFendri::DoClearBuffer");
}

// Business cards are the paper code refused by this table, and the feeder is the only side source
// it describes.
uint32_t QorDevCtlFendri::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// The accepted mask 0x0050 is the sum of the two flags in kSelectOrder, 0x40 + 0x10. A request
// added there needs its bit in the mask as well.
int QorDevCtlFendri::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

// The model-key list is empty, so no key is chosen by device type here.
uint32_t QorDevCtlFendri::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// Handles a page described by an IMAGEDATA. It reports under the same name as the buffer-pair
// overload, so that name alone doesn't tell which of the two ran.
uint32_t QorDevCtlFendri::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

uint32_t QorDevCtlFendri::ScanPrepare() {
    // The null message and the null callback below belong together: without initialisation pages
    // there is no such failure to report. Supplying a callback calls for a message too.
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlFendri::ScanPrepare", nullptr, /*lamp=*/false,
                                                            familystart::ImprinterRule::None};
    return familystart::PrepareFamilyScan(*this, kPrepare, nullptr);
}

// No curve or property is passed, so nothing at this level selects a tone table; tone for buffer
// pairs is set by Tone::Curve in kBufferPair.
uint32_t QorDevCtlFendri::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlFendri::DoSendLUTTable"); }

// The outermost of three nested steps. The helper runs the manual-feed wait through the lambda,
// and the wait in turn can start the feed.
uint32_t QorDevCtlFendri::DoLoadPaper() {
    // The lambda takes bRes by reference because the outcome travels through it, apart from the
    // returned status; by value, the helper would never see the result.
    return paperfeed::LoadFamilyPaper(*this, paperfeed::LoadForm::ManualFeed, "QorDevCtlFendri::DoLoadPaper",
                                      [this](bool& bRes) { return DoManualFeedTimeOutCheck(bRes); });
}

// Two results come back: the return value is the status of the call, and bRes is filled in for the
// caller. Look at both before going on.
uint32_t QorDevCtlFendri::DoManualFeedTimeOutCheck(bool& bRes) {
    return paperfeed::WaitForManualFeed(*this, "QorDevCtlFendri::DoManualFeedTimeOutCheck", bRes,
                                        [this] { return DoStartManualFeed(); });
}

uint32_t QorDevCtlFendri::DoStartManualFeed() {
    // The port is dereferenced here, so m_port must be set before paper is loaded by hand.
    return paperfeed::StartManualFeed(*this, *m_port, "QorDevCtlFendri::DoStartManualFeed");
}

// Takes front and back as separate buffers, with pointers to pointers and to sizes so that the
// helper can change both. kBufferPair repeats settings of kPipeline, such as the CropPageNew
// texts, the strict blank errors and the zero overscan fill. An edit to one table doesn't reach
// the other.
uint32_t QorDevCtlFendri::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
