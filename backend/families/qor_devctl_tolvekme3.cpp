/*
 * Drives one scanner family by describing it in constant tables and leaving the work to shared
 * routines. Each method hands over the controller with its table or settings and its own qualified
 * name as a string, then returns the routine's result unchanged. Where a shared routine needs a
 * controller step in the middle of its sequence it gets a lambda: paper loading calls back into
 * the manual-feed wait, which calls back to start the feed. The tables have to agree with one
 * another, notably that pages come from the flatbed or the feeder's front side.
 */
#include "qor_devctl_tolvekme3.h"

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
    {49, "qx-8844N"},
};
// Type 1006 is accepted beside type 49 but has no product row in kProducts. It also needs its own
// row in kSelectKeys, so a type added here has to be considered there as well.
constexpr int32_t kAddedTypes[] = {1006};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::ToneAdjustment, Check::Brightness, Check::Contrast, Check::BwModeLineart, Check::IqvrSensitivity,
    Check::IqvrBackground, Check::SqvrVariance, Check::Shadow, Check::Gamma, Check::JpegType, Check::JpegQuality,
    Check::Df, Check::BgColor, Check::BgColorAutoSize, Check::PaperProtection, Check::DropoutColor, Check::Emphasis,
    Check::BlankSensitivity, Check::BlackDotsRatio, Check::WhiteDotsRatio, Check::ColorCleanup,
    Check::HolePunchPair, Check::ColorCleanupCleanness, Check::EdgeFiller, Check::EdgeFillerColor,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlTolvekME3::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({0, 1}), /*modes=*/Bits({0, 2, 3, 4, 5}), "QX_ERR_CTL_SCAN_MODE",
    GeometryForm::Standard, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/false,
    CustomWidth::AdfMax, CustomOnFlatbed::BottomRight, 0x0130CCCD, 0x01C93333,
    /*mergingHonoured=*/false, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsFeeder | kNeedsBlack, /*priorityInCroppingStep=*/true,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages, in the order the family sends them.
// clang-format off
constexpr Step kModeOrder[] = {
    {kAutoColor, When::Always},
    {kPageLength, When::Always},
    {kDoubleFeed, When::Always},
    {kBufferedFeed, When::Always},
    {kBackground, When::BackgroundOffered},
    {kPrepick, When::PrepickOffered},
};
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Yes, Priority::Any, {0x81, 0x80, 0x80, 0x00}, Variable::None},
    {kCropOld, Tri::Yes, Tri::No, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::MarginB},
    {kCropOld, Tri::Yes, Tri::No, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlTolvekME3::DoScanModeSetting",
                                        Control::OnForFlatbed,
                                        kModeOrder,
                                        Protection::Standard,
                                        Background::FeederFrontOnly,
                                        Prepick::FeederFrontOnly,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: the flatbed and the feeder front only; no merge rule.
constexpr FamilyWindow kWindow = {"QorDevCtlTolvekME3::DoSetWindowInfo",
                                  /*refusedPaperCodes=*/0,
                                  Sides::FrontOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/14720,
                                  kStandardMaxLength,
                                  Texts::A,
                                  {14784.0, {Condition::Flatbed, 14592.0, 22624.0}, ColourDetectLength::None, 0,
                                   nullptr, kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x1000, kSide},
    {FUNC_CROP_Brandro2, 0x2000, kAdf},
    {FUNC_BPD, 0x40, kLevels},
    {FUNC_PHR, 0x10, kHoles},
};
// The row order decides the text when a request combines functions: FUNC_BPD together with
// FUNC_PHR reports "bpd error". FUNC_CROP_Brandro2 is accepted by kSelect but has no row, so it
// brings no text of its own.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_BPD, "bpd error"},
    {FUNC_PHR, "phr error"},
};
// Both device types lead to the same key. Its capital Q differs from the lower-case INQUIRY name
// in kProducts, so the two spellings are not interchangeable.
constexpr SelectKey kSelectKeys[] = {
    {49, "Qx-8844N"}, {1006, "Qx-8844N"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlTolvekME3::DoSelectFunc", /*accepted=*/0x3050, ArgumentChecks::TolvekME3,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/true, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library.
constexpr FamilyFilter kFilter = {"QorDevCtlTolvekME3::DoImageProc",
                                  imagefilter::Form::Base,
                                  "kezt_DropoutColorEx(白黒場合) Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/true,
                                  /*greenForAutoModes=*/true,
                                  /*errorDiffusionVariant=*/0,
                                  {}};

// Page pipeline.
constexpr pagepipeline::FamilyPipeline kPipeline = {"QorDevCtlTolvekME3::ImageProcess",
                                                    /*flatbedLeftAligned=*/true,
                                                    /*overscanFill=*/0,
                                                    "ImageCropForOverscan Parameter Error",
                                                    "ImageCropForOverscan Out Of Memory",
                                                    /*autoSizeCroppings=*/0b001,
                                                    {pagepipeline::Crop::Qxzavrin5,
                                                     "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                     "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                     "m_bSoftCrpRetry == true",
                                                     /*retryLoggedAsError=*/true},
                                                    pagepipeline::BlankErrors::Lenient,
                                                    /*flatbedBlankEndsPage=*/false,
                                                    /*deviceColourKind=*/true,
                                                    pagepipeline::Decode::Standard,
                                                    pagepipeline::Holes::FrontFeedsOnly,
                                                    /*merging=*/false,
                                                    "DoImageProc Error"};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlTolvekME3::ImageProcess",
                                                 bufferpair::RawFix::SwapAndInvert,
                                                 /*flatbedLeftAligned=*/true,
                                                 /*overscanFill=*/0,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::TolvekME3,
                                                 "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                 "DoSelectFunc FUNC_CROP/FUNC_CROP_BG_WHITE Error",
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// Builds the check's description on the spot from the product rows, the added type and the
// mismatch setting. The derived Quorvel family overrides this because its types are different
// ones.
uint32_t QorDevCtlTolvekME3::DoCheckDeviceCondition() {
    return CheckFamilyDevice(
        *this, {"QorDevCtlTolvekME3::DoCheckDeviceCondition", kProducts, kAddedTypes, kFamilyProductMismatch});
}

uint32_t QorDevCtlTolvekME3::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
uint32_t QorDevCtlTolvekME3::DoScanModeSetting() {
    // ScannerControl goes in as a callback, so the shared sender picks the moment to switch it and
    // stays independent of this class. The table's Control::OnForFlatbed is the setting that goes
    // with it. The lambda holds this, which outlives the call.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// m_port is dereferenced to form the argument, so a port must be set before a batch is opened or
// closed; the constructor's default is null. The Quorvel family has no version of its own, so a
// change here reaches it too.
uint32_t QorDevCtlTolvekME3::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, false, "QorDevCtlTolvekME3::DoBatch");
}

uint32_t QorDevCtlTolvekME3::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlTolvekME3::DoClearBuffer");
}

// Sides::FrontOnly in the table matches the sources kPropChecks lets through. A back window would
// need both tables and the start settings in DoStartScan changed together.
uint32_t QorDevCtlTolvekME3::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// iFunc is a bit mask. The accepted value 0x3050 is the sum of the four rows in kSelectOrder:
// white crop 0x1000, Brandro2 crop 0x2000, blank judgement 0x40 and punch holes 0x10. For a
// combined request the first row present gives the control flag, so 0x1040 takes 0x1000 and the
// white-crop error text.
int QorDevCtlTolvekME3::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace, bool bFirst, IMAGEDATA* stpImageData,
                                 int* piResult) {
    return SelectFunc(*this, kSelect, iFunc, capImageData, iScanFace, bFirst, stpImageData, piResult);
}

uint32_t QorDevCtlTolvekME3::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// The initialisation is passed as a lambda, so the shared preparation decides when it runs and can
// report the "DoInitTolvekME3() != VDL_OK " text if it fails. The settings are static constexpr
// and so stay valid for as long as anything refers to them.
uint32_t QorDevCtlTolvekME3::ScanPrepare() {
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlTolvekME3::ScanPrepare", "DoInitTolvekME3() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::None};
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitTolvekME3(); });
}

// Runs as a step of ScanPrepare, which hands it over as a callback. InitPages::CounterAndDefaults
// selects which initialisation pages are sent.
uint32_t QorDevCtlTolvekME3::DoInitTolvekME3() {
    return familystart::SendInitPages(*this, "QorDevCtlTolvekME3::DoInitTolvekME3", familystart::InitPages::CounterAndDefaults);
}

uint32_t QorDevCtlTolvekME3::DoStartScan() {
    // kFrontOnly belongs with the two sources of kPropChecks. The Quorvel family accepts the back
    // and duplex sources as well and therefore overrides this method with kEverySource.
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlTolvekME3::DoStartScan", familystart::kFrontOnly, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// Identity tables map each value to itself, so they bring no tone change of their own; kBufferPair
// asks for its curve through Tone::Curve in the page entry.
uint32_t QorDevCtlTolvekME3::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlTolvekME3::DoSendLUTTable"); }

// The first link of a chain: the shared loader calls DoManualFeedTimeOutCheck when it has to wait
// for a sheet fed by hand, and that wait calls DoStartManualFeed. Each link returns its result
// code to the one before.
uint32_t QorDevCtlTolvekME3::DoLoadPaper() {
    return paperfeed::LoadFamilyPaper(*this, paperfeed::LoadForm::FeederManualFeed, "QorDevCtlTolvekME3::DoLoadPaper",
                                      [this](bool& bRes) { return DoManualFeedTimeOutCheck(bRes); });
}

// There are two answers: the returned code tells how the wait itself went, while bRes is filled in
// by reference for the loader. A caller has to look at both.
uint32_t QorDevCtlTolvekME3::DoManualFeedTimeOutCheck(bool& bRes) {
    return paperfeed::WaitForManualFeed(*this, "QorDevCtlTolvekME3::DoManualFeedTimeOutCheck", bRes,
                                        [this] { return DoStartManualFeed(); });
}

// Passes the port as well as the controller, and dereferences it, so m_port must be set by the
// time paper is loaded.
uint32_t QorDevCtlTolvekME3::DoStartManualFeed() {
    return paperfeed::StartManualFeed(*this, *m_port, "QorDevCtlTolvekME3::DoStartManualFeed");
}

// Works on the caller's page record, unlike the buffer-pair overload below, and takes its
// behaviour from kPipeline.
uint32_t QorDevCtlTolvekME3::ImageProcess(IMAGEDATA* stpImageData) {
    return pagepipeline::RunFamilyPipeline(*this, kPipeline, stpImageData);
}

// The arguments are the addresses of the caller's own pointers and sizes, so the entry can put a
// new buffer in place of the old one, as a gray conversion does, or null a side judged blank. The
// sides' geometry travels in the controller's frame parameters, not in the arguments.
// PageStep::TolvekME3 crops the front alone, even if a back buffer is present.
uint32_t QorDevCtlTolvekME3::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
