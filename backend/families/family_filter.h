// The filter step of a family page (slot 41): colour emphasis or descreen
// in place, gray by dropping a colour out, black and white by dropping out
// and binarizing, through the image library or the legacy-binarization
// unit. The algorithm is one, in three forms; each family's class file
// holds its row, and every family binarizes with the same threshold curves.
#pragma once

#include <cstdint>

#include "family_rows.h"
#include "records/kezt_filter_records.h"

class QorDevCtlQxzavrin;
struct QX_IMAGEDATA_PARAMETERS;

namespace imagefilter {

enum class Form : uint8_t {
    Base,    // the image library
    Second,  // the same, nothing at all when the scanner processes the image or an entry is unbound
    Unit,    // the legacy-binarization unit unless SQVR_KVOR is 0; model keys
};

// The model key the unit form hands to the library, by device type.
struct ModelKey {
    int32_t devType;
    const char* key;
};

}  // namespace imagefilter

struct FamilyFilter {
    const char* function;  // "QorDevCtlGorvane::DoImageProc"
    imagefilter::Form form;
    const char* bwFailure;
    const char* grayFailure;
    bool grayToOut;          // multi-image output leaves the gray image in *cpOut
    bool greenForAutoModes;  // Auto-color-detect and Multi-image-output drop green
    uint32_t errorDiffusionVariant;
    FamilyRows<imagefilter::ModelKey> modelKeys;
};

// Slot 41 for `iKind` 3 (colour), 2 (gray) or 0 (black and white): 0, -2
// for a missing argument or another kind, or the callee's code. A gray or
// black-and-white result replaces *cpImage (or lands in *cpOut) and `params`
// takes its geometry; after a failure both are as they were.
uint32_t RunFamilyFilter(QorDevCtlQxzavrin& ctl, const FamilyFilter& family, char** cpImage,
                         QX_IMAGEDATA_PARAMETERS* params, int iKind, char** cpOut);
