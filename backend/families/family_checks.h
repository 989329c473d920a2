// The property checks a family runs before a batch: which sources, modes and
// resolutions it scans, the page geometry it can feed and the value range of
// every other setting. Each family's order and sets are a row in its class
// file; one algorithm walks the row, stops at the first refusal, logs it and
// returns its code. The checks only read: nothing is sent, nothing changed.
#pragma once

#include "family_rows.h"

#include <cstdint>
#include <initializer_list>

class QorDevCtlQxzavrin;

namespace propchecks {

// Every check a family can run, named after its refusal.
enum class Check : uint8_t {
    // First checks.
    Source,
    Mode,
    ResX,
    ResY,
    // Value checks.
    ToneAdjustment,
    Brightness,
    Contrast,
    BwModeLineart,  // BW_MODE, in Lineart only
    BwMode,         // BW_MODE, whatever the mode
    JpegType,
    HtType,  // the JPEG type test under its other name
    JpegQuality,
    Df,
    BgColor,
    BgColorAutoSize,  // automatic size needs the black background
    PaperProtection,
    DropoutColor,
    SleepTimer,
    Emphasis,  // EMPHASIS in Lineart, EMPHASIS1 in Color
    PageAutoPriority,
    BlankSensitivity,
    BlackDotsRatio,
    WhiteDotsRatio,
    IqvrSensitivity,
    IqvrBackground,
    SqvrVariance,
    AutoSizePair,  // cropping margin, then index tab
    Shadow,
    Gamma,
    Imprinter,     // the value, then its details
    HolePunchPair,  // fill colour, then mode
    HolePunchFillColor,
    BackSidePair,  // location, then rotation
    ColorCleanup,
    ColorCleanupCleanness,
    EdgeFiller,
    EdgeFillerColor,
    StapleDetection,
    SkewCorrection,
    HwProcessingResolution,  // the scanner's own processing above 400 dpi
    ModelResolution,         // the scanner's own processing on device type 44 above 300 dpi
};

// Where the geometry block stands against the cropping step.
enum class GeometryForm : uint8_t {
    Standard,       // geometry, then cropping range, [priority], Overscan needs
    CroppingFirst,  // cropping range and Overscan needs, then geometry
    PaperGate,      // paper-size gate, geometry, automatic-size checks; no cropping step
};

// The custom page's width limit.
enum class CustomWidth : uint8_t {
    MaxPaper,              // 216 mm
    AdfMax,                // the model's feeder width
    MaxPaperUnlessMerged,  // 216 mm, not checked when front and back are merged
};

// A custom page on the flatbed.
enum class CustomOnFlatbed : uint8_t {
    AsFeeder,     // the feeder's width and length limits
    Unchecked,    // no limit at all
    BottomRight,  // the area's bottom-right corner within the flatbed
};

// What Overscan needs (bits).
enum OverscanNeed : uint8_t { kOverscanFree = 0, kNeedsFeeder = 1, kNeedsBlack = 2 };

// Fixed-point millimetres (mm × 65536).
constexpr int32_t Mm(int mm) { return mm * 65536; }
constexpr int32_t kMm863_6 = 0x035F999A;
constexpr int32_t kMm431_8 = 0x01AFCCCD;

// Custom page-length maxima by horizontal resolution: 50-200, 201-300,
// 301-400 and 401-600 dpi, named QX_SCAN_ADF_HEIGHT_MAX_<word>_<band>.
struct LengthBands {
    const char* word;
    int32_t max[4];
};

struct FamilyPropChecks {
    const char* function;  // the qualified name the checks log under
    FamilyRows<Check> firstChecks;
    uint8_t sources;  // bit n: SCAN_SOURCE n accepted
    uint8_t modes;    // bit n: SCAN_MODE n accepted
    const char* modeMessage;
    GeometryForm form;
    const char* pageGeometryMessage;
    const char* areaMessage;
    bool topEdge;  // AREA_TL_Y at most 3200 mm
    CustomWidth width;
    CustomOnFlatbed flatbed;
    int32_t flatbedMaxX, flatbedMaxY;  // for CustomOnFlatbed::BottomRight
    bool mergingHonoured;  // merged pages use the 863.6 / 431.8 mm limits
    LengthBands lengths;
    uint8_t overscanNeeds;
    bool priorityInCroppingStep;
    FamilyRows<Check> valueChecks;
    uint8_t autoSizeCroppings;   // bit n: CROPPING n counts for the automatic-size value checks
    uint8_t imprinters;          // bit n: IMPRINTER n accepted
    uint8_t paperProtectionMax;  // highest PAPER_PROTECTION accepted
};

// The first checks in their two orders.
inline constexpr Check kSourceModeResolution[] = {Check::Source, Check::Mode, Check::ResX, Check::ResY};
inline constexpr Check kSourceResolutionMode[] = {Check::Source, Check::ResX, Check::ResY, Check::Mode};

constexpr uint8_t Bits(std::initializer_list<int> values) {
    uint8_t bits = 0;
    for (int v : values) bits = static_cast<uint8_t>(bits | (1u << v));
    return bits;
}

// The family's checks over the controller's properties: 0, or the code of
// the first refusal after logging its message at error level.
uint32_t CheckFamilyProperties(const QorDevCtlQxzavrin& ctl, const FamilyPropChecks& family);

}  // namespace propchecks
