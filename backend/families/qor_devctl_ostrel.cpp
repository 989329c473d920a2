/*
 * Describes another scanner family to the same shared helpers, with each method pairing the
 * controller with a constant table or a few literal arguments. No command is built here: the
 * helpers carry out the checks, pages, window, library requests, filtering and start of scan.
 * ScanPrepare gives its helper DoInitOstrel as a callback, and the mode-page step gets the
 * inherited ScannerControl. Buffer clearing and device reservation are also routed through
 * helpers, and page images pass through the buffer-pair entry alone.
 */
#include "qor_devctl_ostrel.h"

#include "family_start.h"
#include "buffer_pair_entry.h"
#include "family_checks.h"
#include "family_filter.h"
#include "family_device_check.h"
#include "family_mode_pages.h"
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
    {50, "qx-8944GO"},
};

// Property checks: first checks, the geometry block, then the value checks
// in this order.
constexpr Check kValueChecks[] = {
    Check::Brightness, Check::Contrast, Check::HtType, Check::JpegQuality, Check::Df, Check::BgColor,
    Check::DropoutColor, Check::Emphasis, Check::PageAutoPriority, Check::BlankSensitivity, Check::BlackDotsRatio,
    Check::WhiteDotsRatio, Check::SqvrVariance, Check::Shadow, Check::Gamma,
};
// clang-format off
constexpr FamilyPropChecks kPropChecks = {
    "QorDevCtlOstrel::DoCheckPropList",
    kSourceModeResolution,
    /*sources=*/Bits({1, 2, 3}), /*modes=*/Bits({0, 2, 3}), "QX_ERR_CTL_SCAN_MODO",
    GeometryForm::CroppingFirst, "QX_ERR_CTL_PAPER_SIZE", "26m check error", /*topEdge=*/true,
    CustomWidth::MaxPaper, CustomOnFlatbed::AsFeeder, 0, 0,
    /*mergingHonoured=*/false, {"ZAVRIN5", {Mm(5588), Mm(5461), Mm(4064), Mm(2700)}},
    /*overscanNeeds=*/kNeedsBlack, /*priorityInCroppingStep=*/false,
    kValueChecks,
    /*autoSizeCroppings=*/Bits({0}), /*imprinters=*/Bits({0}), /*paperProtectionMax=*/2,
};
// clang-format on
// Mode pages: 32, 3C, 38, 35, 3A, [37], [33].
// Page 3C: the first row whose cropping, automatic size, flatbed and
// priority hold gives b2 b3 b4 b5.
// clang-format off
constexpr PageLengthRow kPageLength[] = {
    {kCropOld, Tri::No, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0x8C}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Accuracy, {0x04, 0x80, 0x00, 0xCC}, Variable::None},
    {kCropOld, Tri::Yes, Tri::Any, Priority::Speed, {0x87, 0x80, 0x80, 0x00}, Variable::IndexTab},
    {kCropOverscan, Tri::Any, Tri::Any, Priority::Any, {0x04, 0x00, 0x00, 0xCC}, Variable::None},
    {kCropAny, Tri::Any, Tri::Any, Priority::Any, {0x00, 0x00, 0x00, 0x00}, Variable::None},
};
// clang-format on
constexpr FamilyModePages kModePages = {"QorDevCtlOstrel::DoScanModeSetting",
                                        Control::None,
                                        kCommonOrder,
                                        Protection::Standard,
                                        Background::Standard,
                                        Prepick::Standard,
                                        kPageLength,
                                        /*autoColorByScanner=*/false,
                                        /*plainDuplexOrder=*/false,
                                        /*scanModeFeed=*/false};

// Window: no large papers, no flatbed window, no merge rule.
constexpr FamilyWindow kWindow = {"QorDevCtlOstrel::DoSetWindowInfo",
                                  kLargePapers,
                                  Sides::FeederOnly,
                                  /*overscanMargin=*/1504,
                                  /*maxWidth=*/10624,
                                  kStandardMaxLength,
                                  Texts::B,
                                  {10976.0, {Condition::Never, 0, 0}, ColourDetectLength::None, 0, nullptr,
                                   kStandardBandLength},
                                  Composition::Colour,
                                  false,
                                  false,
                                  false};

// Image-library requests: control flags by the first request present, in
// this order; error texts by the first request present, in theirs.
constexpr SelectRow kSelectOrder[] = {
    {FUNC_CROP_BG_WHITE, 0x1000, kSide},
    {FUNC_BPD, 0x40, kLevels},
};
// Searched in its own order after a failure. With both functions requested, the white-crop text is
// reported even if the other step was the one that failed, since only the request is matched.
constexpr ErrorText kSelectErrors[] = {
    {FUNC_CROP_BG_WHITE, "bgcolor white crop error"},
    {FUNC_BPD, "bpd error"},
};
// The key starts with a capital Q, unlike the lower-case product name in kProducts. Keep the
// spellings apart, as an exact comparison would not match them.
constexpr SelectKey kSelectKeys[] = {
    {50, "Qx-8944GO"},
};
// clang-format off
constexpr FamilySelect kSelect = {
    "QorDevCtlOstrel::DoSelectFunc", /*accepted=*/0x1040, ArgumentChecks::Ostrel,
    /*hwProcessingExit=*/false, kSelectOrder, /*cropOffset=*/true, /*scanModeFlag=*/false,
    HoleForm::Standard, /*colourOnFrames=*/false, kSelectErrors, kSelectKeys,
};
// clang-format on
// Filter step: the image library; gray always replaces the colour image, no green rule,
// error-diffusion variant 2.
constexpr FamilyFilter kFilter = {"QorDevCtlOstrel::DoImageProc",
                                  imagefilter::Form::Base,
                                  "kezt_DropoutColorEx Error",
                                  "kezt_DropoutColorEx(グレー場合) Error",
                                  /*grayToOut=*/false,
                                  /*greenForAutoModes=*/false,
                                  /*errorDiffusionVariant=*/2,
                                  {}};

// Buffer-pair page entry.
constexpr bufferpair::FamilyEntry kBufferPair = {"QorDevCtlOstrel::ImageProcess",
                                                 bufferpair::RawFix::SwapAndInvert,
                                                 /*flatbedLeftAligned=*/false,
                                                 /*overscanFill=*/255,
                                                 /*overscanOfTexts=*/false,
                                                 bufferpair::PageStep::Ostrel,
                                                 "DoSelectFunc FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_BG_WHITE Error",
                                                 "DoSelectFunc FUNC_CROP/FUNC_DUPCROP/FUNC_CROP_BG_WHITE Error",
                                                 bufferpair::BlankErrors::Lenient,
                                                 /*flatbedBlankEndsEntry=*/false,
                                                 bufferpair::Tone::Curve,
                                                 /*bySideMode=*/false,
                                                 bufferpair::Extras::None};

}  // namespace

// The empty braces mean that no types are accepted beyond the one in kProducts. The last item is
// the family's own mismatch choice and differs from the one Nurvio passes.
uint32_t QorDevCtlOstrel::DoCheckDeviceCondition() {
    return CheckFamilyDevice(*this,
                             {"QorDevCtlOstrel::DoCheckDeviceCondition", kProducts, {}, kFamilyProductMismatch});
}

// Modes 4 and 5, which Nurvio accepts, are absent from the set {0, 2, 3} here. Merging is not
// honoured either, which fits the null merge lengths in kWindow; enabling it would call for a
// length table there as well.
uint32_t QorDevCtlOstrel::DoCheckPropList() { return CheckFamilyProperties(*this, kPropChecks); }
// Row order in kPageLength decides the page 3C bytes. With kCropOld, no automatic size gives 04 00
// 00 8C, automatic size with accuracy gives 04 80 00 CC, and with speed 87 80 80 00, the last
// still open to the index-tab setting. The kCropAny row must stay at the end or it would hide the
// rows after it.
uint32_t QorDevCtlOstrel::DoScanModeSetting() {
    // The helper takes a control callback even though kModePages selects Control::None. This class
    // declares no ScannerControl of its own, so the lambda reaches the inherited one.
    return SendFamilyModePages(*this, kModePages, [this](bool on) { return ScannerControl(on); });
}

// Passes true where Nurvio passes false, so the two batch calls are not interchangeable although
// the rest of the arguments match.
uint32_t QorDevCtlOstrel::DoBatch(bool bBatch) {
    return ExchangeBatch(*this, *m_port, bBatch, true, "QorDevCtlOstrel::DoBatch");
}

uint32_t QorDevCtlOstrel::DoClearBuffer() {
    return ClearDeviceBuffer(*this, "QorDevCtlOstrel::DoClearBuffer");
}

// One method covers both directions: bReserve is passed on unchanged and tells the helper whether
// to reserve or release.
uint32_t QorDevCtlOstrel::DoDeviceReserving(bool bReserve) {
    return ReserveDevice(*this, bReserve, "QorDevCtlOstrel::DoDeviceReserving");
}

// The nested length group starts at 10976, above the maxWidth of 10624, so neither number can be
// derived from the other. Its condition is Never, which leaves the two zeros beside it without
// effect.
uint32_t QorDevCtlOstrel::DoSetWindowInfo() { return SendFamilyWindow(*this, kWindow); }

// Takes only the request, the frames and the scan face, and so uses the frame form of the shared
// helper. The table is also family-specific: white crop maps to control flag 0x1000 here but to
// 0x100 for Nurvio, so rows can't be copied across unchanged.
int QorDevCtlOstrel::DoSelectFunc(int iFunc, char*** capImageData, int iScanFace) {
    return SelectFuncOnFrames(*this, kSelect, iFunc, capImageData, iScanFace);
}

// With grayToOut off, a gray result takes the place of the colour image, so a caller that still
// needs the colour data must keep its own copy.
uint32_t QorDevCtlOstrel::DoImageProc(char** cpImage, QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut) {
    return RunFamilyFilter(*this, kFilter, cpImage, params, iKind, cpOut);
}

// The failure text in kPrepare spells out DoInitOstrel, the method that the callback runs, and the
// two names should be kept the same.
uint32_t QorDevCtlOstrel::ScanPrepare() {
    static constexpr familystart::FamilyPrepare kPrepare = {"QorDevCtlOstrel::ScanPrepare", "DoInitOstrel() != VDL_OK ", /*lamp=*/true,
                                                            familystart::ImprinterRule::None};
    return familystart::PrepareFamilyScan(*this, kPrepare, [this] { return DoInitOstrel(); });
}

// Requests the counter page as well as the defaults. Nurvio sends the defaults only, so the choice
// belongs to the family and not to the shared code.
uint32_t QorDevCtlOstrel::DoInitOstrel() {
    return familystart::SendInitPages(*this, "QorDevCtlOstrel::DoInitOstrel", familystart::InitPages::CounterAndDefaults);
}

// kStart is static and constant, so one copy serves every call. It limits the start to the feeder,
// in line with Sides::FeederOnly in kWindow.
uint32_t QorDevCtlOstrel::DoStartScan() {
    static constexpr familystart::FamilyStart kStart = {"QorDevCtlOstrel::DoStartScan", familystart::kFeederOnly, /*colourRead=*/false};
    return familystart::StartFamilyScan(*this, kStart);
}

// Sends tables that map every level to itself, so level 200 stays 200; tone changes are left to
// other steps, such as the curve chosen in kBufferPair.
uint32_t QorDevCtlOstrel::DoSendLUTTable() { return familystart::SendIdentityTables(*this, "QorDevCtlOstrel::DoSendLUTTable"); }

// The white-crop, crop and duplex-crop failures share one text, given twice in kBufferPair, so the
// log line doesn't show which of them failed.
uint32_t QorDevCtlOstrel::ImageProcess(char** front, unsigned int* frontSize, char** back, unsigned int* backSize) {
    return bufferpair::RunBufferPairEntry(*this, kBufferPair, front, frontSize, back, backSize);
}
