// A family's image-library requests: one page side (or both) described to
// the library's control entry with the family's control flags and model key,
// the call made under the image-library lock, and the result written back
// into the page (a cropped image in place of the old one, punch holes filled,
// a blank side dropped or reported, the colour decision recorded).
// Each family's accepted requests, flags, texts and keys are rows in its
// class file; one algorithm serves them all.
#pragma once

#include "family_rows.h"

#include <cstdint>

class QorDevCtlQxzavrin;
struct IMAGEDATA;

// Qxzavrin5 only: both sides' slots prepared, no function of its own.
constexpr int FUNC_BOTH_SIDES = 0x8000;

namespace selectfunc {

// What travels with the control flags (bits).
enum Extra : uint16_t {
    kNoExtra = 0,
    kAdf = 1 << 0,            // the feeder flag
    kSide = 1 << 1,           // iScanFace + 1
    kLevels = 1 << 2,         // the three blank-page levels
    kTab = 1 << 3,            // flags OR 0x2 when FUNC_TAB is asked for too
    kCropHoles = 1 << 4,      // with FUNC_PHR: flags OR 0x10, hole fill by punch-hole mode
    kHoles = 1 << 5,          // the family's punch-hole form
    kFillByMode = 1 << 6,     // hole fill by punch-hole mode (duplex punch holes)
    kWhiteByModel = 1 << 7,   // 0x200 on device types 84 and 88, else the row's flags
};

// One request bit the family tests, in its order, and what it sends.
struct SelectRow {
    uint32_t request;
    uint32_t flags;
    uint16_t extras;
};

// The error text logged when the library fails, by the first bit present.
struct ErrorText {
    uint32_t request;
    const char* text;
};

struct SelectKey {
    int32_t devType;
    const char* key;
};

// The argument checks of a family, in its order.
enum class ArgumentChecks : uint8_t {
    Standard,   // record, side array, mask, side, side image
    Qxzavrin5,  // ... and the duplex slots, FUNC_TAB alone
    TolvekME3,  // record, side array, split side image, mask
    Ostrel,     // side array, mask
};

// The punch-hole mode and second flag of FUNC_PHR.
enum class HoleForm : uint8_t {
    Standard,   // mode 1 when HOLE_PUNCH_MODE is 0, else 2; second flag 0
    QxZavrin6,  // white background: mode 1, second flag 1
    Brandor3,   // mode 1, second flag 1
};

struct FamilySelect {
    const char* function;  // the qualified name the selection logs under
    uint32_t accepted;     // request bits; any other refused
    ArgumentChecks checks;
    bool hwProcessingExit;  // nothing to do while the scanner processes
    FamilyRows<SelectRow> order;
    bool cropOffset;    // CROPPING_MARGIN into the record
    bool scanModeFlag;  // the device's scan-mode flag into every record
    HoleForm holes;
    bool colourOnFrames;  // the colour decision goes to the frame geometry
    FamilyRows<ErrorText> errors;
    FamilyRows<SelectKey> keys;
};

// The selection with a page record (slot 42, Nurvio's 43).
int SelectFunc(QorDevCtlQxzavrin& ctl, const FamilySelect& family, int func, char*** images, int side, bool first,
               IMAGEDATA* page, int* result);
// The Ostrel form: geometry from and to the controller's frame geometry.
int SelectFuncOnFrames(QorDevCtlQxzavrin& ctl, const FamilySelect& family, int func, char*** images, int side);

}  // namespace selectfunc
