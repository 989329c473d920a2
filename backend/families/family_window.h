// The scan window a family sends before every page (slot 13): the area,
// the automatic size, the overscan margin and the JPEG block alignment.
// The algorithm is one; each family's class file holds its row.
#pragma once

#include <cstdint>

class QorDevCtlQxzavrin;

namespace window {

// Lengths are counts of 1/1200 inch; resolution bands are 0 up to 200 dpi,
// 1 up to 300, 2 up to 400, 3 above.
constexpr uint32_t kStandardMaxLength[4] = {266400, 260400, 194400, 129960};
constexpr uint32_t kShortMaxLength[4] = {264624, 258624, 192624, 128184};

// Automatic-size lengths.
constexpr double kStandardMergeLength[2] = {42309.255948089405, 21906.627974044703};
constexpr double kStandardBandLength[4] = {265538.00720980536, 259537.2343186734, 193528.73251622205,
                                           129079.48666186012};
constexpr double kShortBandLength[4] = {264624.0, 258624.0, 192624.0, 128184.0};

// A set of paper codes (0-15) as bits.
constexpr uint32_t PaperCodes() { return 0; }
template <typename... Codes>
constexpr uint32_t PaperCodes(int code, Codes... rest) {
    return (1u << code) | PaperCodes(rest...);
}
constexpr uint32_t kLargePapers = PaperCodes(1, 5, 8, 9);  // A3, B4, Double-letter, Executive
constexpr uint32_t kBusinessCard = PaperCodes(11);

// Which windows a source gets.
enum class Sides : uint8_t {
    FeederOnly,    // the flatbed gets none
    FlatbedFront,  // the flatbed gets the front window
    FrontOnly,     // flatbed and feeder front only: no back, no duplex
};

// The failure texts of the family.
enum class Texts : uint8_t { A, B };

// The rule picked before the merge and band lengths of an automatic size.
enum class Condition : uint8_t { Never, Flatbed, CroppingOld, ScanModeFlag };
struct FirstRule {
    Condition when;
    double width;  // 0: the family's page-auto width
    double length;
};

// Colour detection by the scanner (AUTO_COLOR_DETECT 1) and the automatic length.
enum class ColourDetectLength : uint8_t {
    None,
    BeforeMerge,        // the rule's length, tried before the merge rule
    AfterMergeKeepArea, // after the merge rule: the area's current bottom edge, unchanged
};

struct AutoSize {
    double width;
    FirstRule first;
    ColourDetectLength colourDetect;
    double colourDetectLength;
    const double* mergeLength;  // up to 300 dpi, above; null: no merge rule
    const double* bandLength;   // by resolution band
};

// Image composition and bits per pixel.
enum class Composition : uint8_t {
    Colour,                       // 5 and 8 bits always
    ByModeWithScannerProcessing,  // by SCAN_MODE when the scanner processes the image
    ByModeUnlessColourDetect,     // the same, unless the scanner detects colour
};

}  // namespace window

struct FamilyWindow {
    const char* function;  // "QorDevCtlGorvane::DoSetWindowInfo"
    uint32_t refusedPaperCodes;
    window::Sides sides;
    uint32_t overscanMargin;
    uint32_t maxWidth;
    const uint32_t* maxLength;  // by resolution band
    window::Texts texts;
    window::AutoSize autoSize;
    window::Composition composition;
    bool refuseAutoSizeWithOverscan;  // Qxzavrin5
    bool customPaperTakesPage;        // Nurvio: paper code 0 without overscan scans the whole page
    bool alignRawOverscanLength;      // Qxzavrin5: 8-line lengths for raw overscan too
};

// A double as a window length: truncated toward zero, 0 for negative or
// NaN values, 0xFFFFFFFF from 2^32 up.
uint32_t WindowLength(double value);

// Slot 13: fills the controller's window record from its properties and
// sends it for the sides the source asks; 0xD0000001 for a refused paper
// code or a reversed area, with nothing sent.
uint32_t SendFamilyWindow(QorDevCtlQxzavrin& ctl, const FamilyWindow& family);
