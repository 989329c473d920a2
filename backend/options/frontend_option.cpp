/*
 * Stands between a SANE front-end and the option model. A request is first checked against the
 * index, the running batch and the descriptor's capabilities; reads then go straight to
 * GetControlOption. A set captures the whole option state, passes through the simple-scan
 * adjustments to SetControlOption, and captures the state again. The difference between the two
 * captures becomes the reload flags, so side effects on other options are reported without the
 * model having to announce them.
 */
#include "frontend_option.h"

#include "backend_flags.h"
#include "device_table.h"
#include "dravo_log.h"
#include "option_device.h"
#include "option_model.h"
#include "scan_properties.h"

namespace {

// What a set may change besides the value it was asked for: the other
// options' values, every descriptor's capabilities and constraints, and the
// scan parameters.
struct OptionState {
    SANE_Int cap[OPTION_TOTAL_NUM];
    SANE_Word value[OPTION_TOTAL_NUM];
    const void* constraint[OPTION_TOTAL_NUM];
    // A copy of the range's content, since the model changes the maxima of shared ranges in place
    // and the constraint pointer alone would look unchanged.
    SANE_Range range[OPTION_TOTAL_NUM];
    SANE_Status parametersStatus;
    SANE_Parameters parameters;

    static OptionState Capture() {
        // Zeroed, so options without a range hold equal ranges in both captures.
        OptionState s{};
        for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
            const SANE_Option_Descriptor& d = g_OptList[n];
            s.cap[n] = d.cap;
            s.value[n] = g_OptSelected[n];
            // The constraint is a union; for other constraint types this is only an address to
            // compare. It is dereferenced below only when the type says it is a range.
            s.constraint[n] = d.constraint.range;
            if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) s.range[n] = *d.constraint.range;
        }
        s.parametersStatus = GetParameters(&s.parameters);
        return s;
    }
};

bool SameRange(const SANE_Range& a, const SANE_Range& b) {
    return a.min == b.min && a.max == b.max && a.quant == b.quant;
}

bool SameParameters(const SANE_Parameters& a, const SANE_Parameters& b) {
    return a.format == b.format && a.last_frame == b.last_frame && a.bytes_per_line == b.bytes_per_line &&
           a.pixels_per_line == b.pixels_per_line && a.lines == b.lines && a.depth == b.depth;
}

SANE_Int ReloadFlags(int option, const OptionState& before, const OptionState& after) {
    SANE_Int flags = 0;
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
        const bool descriptorChanged = before.cap[n] != after.cap[n] ||
                                       before.constraint[n] != after.constraint[n] ||
                                       !SameRange(before.range[n], after.range[n]);
        // The caller already knows about the option it is setting, so that value is left out. A
        // change to that option's own descriptor still counts.
        const bool otherValueChanged = n != option && before.value[n] != after.value[n];
        if (descriptorChanged || otherValueChanged) flags |= SANE_INFO_RELOAD_OPTIONS;
    }
    if (before.parametersStatus != after.parametersStatus ||
        !SameParameters(before.parameters, after.parameters))
        flags |= SANE_INFO_RELOAD_PARAMS;
    return flags;
}

SANE_Status SetForFrontEnd(int option, void* value, SANE_Int* info) {
    if (g_bIsSimpleScan) {
        // Happens before the height check, so even a refused height ends the automatic state.
        if (option == OPTION_PAGE_WIDTH || option == OPTION_PAGE_HEIGHT) g_bIsAutomatic = 0;
        // A height of exactly 355.6 mm passes. A taller one only leaves g_bIsGTMax set; the stored
        // height is not touched.
        if (option == OPTION_PAGE_HEIGHT && *static_cast<SANE_Word*>(value) > QOR_FIX_355_6MM) {
            g_bIsGTMax = 1;
            return SANE_STATUS_INVAL;
        }
        // On these two device types any requested source becomes "ADF Front". The replacement
        // lives in a local array, so the caller's text is not overwritten.
        if (option == OPTION_SOURCE && (g_iDevType == 49 || g_iDevType == 1006)) {
            char adfFront[] = "ADF Front";
            return SetControlOption(option, adfFront, info);
        }
    }
    return SetControlOption(option, value, info);
}

// Only simple-scan's source is chosen automatically: the flatbed when there
// is one, else the feeder's front.
SANE_Status SetAuto(int option, SANE_Int* info) {
    if (!g_bIsSimpleScan || option != OPTION_SOURCE) {
        WriteLogF(LOG_ERROR, "ControlOptionForFrontEnd", "option %d has no automatic value", option);
        return SANE_STATUS_INVAL;
    }
    // Cleared before the set, and it stays cleared even if the set fails.
    g_bIsAutoFeed = 0;
    char flatbed[] = "Flatbed";
    char adfFront[] = "ADF Front";
    return SetControlOption(option, g_bHasFlatbed ? flatbed : adfFront, info);
}

// Whether the descriptor allows the action; logs why not.
bool Allows(int option, SANE_Action action) {
    const SANE_Int cap = g_OptList[option].cap;
    const char* refusal = nullptr;
    // Applies to reads as well, unlike the two capability tests below.
    if (cap & SANE_CAP_INACTIVE)
        refusal = "is inactive";
    else if (action == SANE_ACTION_SET_VALUE && !(cap & SANE_CAP_SOFT_SELECT))
        refusal = "cannot be set";
    else if (action == SANE_ACTION_SET_AUTO && !(cap & SANE_CAP_AUTOMATIC))
        refusal = "has no automatic value";
    if (refusal) WriteLogF(LOG_ERROR, "ControlOptionForFrontEnd", "option %d %s", option, refusal);
    return refusal == nullptr;
}

}  // namespace

SANE_Status ControlOptionForFrontEnd(int option, SANE_Action action, void* value, SANE_Int* info) {
    // Must come first: everything below indexes g_OptList with this number.
    if (option < 0 || option >= OPTION_TOTAL_NUM) return SANE_STATUS_INVAL;
    // A set recomputes the scan properties and the frame: while a batch
    // holds pages it would change the size of pages already scanned.
    if (action != SANE_ACTION_GET_VALUE && g_pOptionDevice && g_pOptionDevice->BatchInProgress()) {
        WriteLogF(LOG_ERROR, "ControlOptionForFrontEnd", "option %d not set: a scan is in progress", option);
        return SANE_STATUS_DEVICE_BUSY;
    }
    if (action != SANE_ACTION_GET_VALUE && action != SANE_ACTION_SET_VALUE && action != SANE_ACTION_SET_AUTO)
        return SANE_STATUS_INVAL;
    // Only the automatic action works without a value, because SetAuto supplies its own text.
    if (value == nullptr && action != SANE_ACTION_SET_AUTO) return SANE_STATUS_INVAL;
    if (!Allows(option, action)) return SANE_STATUS_INVAL;
    if (action == SANE_ACTION_GET_VALUE) return GetControlOption(option, value);

    // SetForFrontEnd and SetAuto can return before SetControlOption clears the word, so it is
    // cleared here too.
    if (info) *info = 0;
    const OptionState before = OptionState::Capture();
    const SANE_Status status =
        action == SANE_ACTION_SET_AUTO ? SetAuto(option, info) : SetForFrontEnd(option, value, info);
    // Added after the set, because SetControlOption starts by clearing the word. It also runs
    // after a failed set, which may already have changed other values.
    if (info) *info |= ReloadFlags(option, before, OptionState::Capture());
    return status;
}
