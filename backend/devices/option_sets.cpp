/*
 * Holds eleven constant combinations of source, background, prepick and sleep timer settings and
 * hands one out by its number. The sets are put together from shared OPT_INFO constants that point
 * to static lists, so a returned pointer and the lists behind it stay valid for the whole run.
 */
#include "option_sets.h"

namespace {

const char* const kSourceAdf[] = {"Adf-front", "Adf-back", "Adf-duplex", nullptr};
const char* const kSourceFlatbedAdf[] = {"Flatbed", "Adf-front", "Adf-back", "Adf-duplex",
                                         nullptr};
const char* const kSourceFlatbed[] = {"Flatbed", nullptr};
const char* const kSourceFrontFlatbed[] = {"Adf-front", "Flatbed", nullptr};
const char* const kBackground[] = {"White", "Black", nullptr};
const char* const kPrepick[] = {"On", "Off", nullptr};
const SANE_Range kSleepRange = {5, 60, 5};

constexpr OPT_INFO kNone = {0, nullptr, -1};
constexpr OPT_INFO kBgYes = {1, kBackground, QOR_BGCOLOR_BLACK};
constexpr OPT_INFO kPrepickYes = {1, kPrepick, 0};
constexpr OPT_INFO kSleepYes = {1, &kSleepRange, 15};
// The source default is a QOR_SOURCE_ code, not a position in the list: duplex is 3, while
// kSourceAdf has positions 0 to 2.
constexpr OPT_INFO kAdfDuplex = {1, kSourceAdf, QOR_SOURCE_ADF_DUPLEX};
constexpr OPT_INFO kFlatbedAdfDuplex = {1, kSourceFlatbedAdf, QOR_SOURCE_ADF_DUPLEX};

const QOR_OPTION_SET kSets[] = {
    /* 1 */ {kAdfDuplex, kBgYes, kPrepickYes, kSleepYes},
    /* 2 */ {kFlatbedAdfDuplex, kBgYes, kPrepickYes, kSleepYes},
    /* 3 */ {kFlatbedAdfDuplex, kNone, kPrepickYes, kSleepYes},
    /* 4 */ {kAdfDuplex, kNone, kPrepickYes, kSleepYes},
    /* 5 */ {kAdfDuplex, kNone, kNone, kNone},
    /* 6 */ {{1, kSourceFlatbed, QOR_SOURCE_FLATBED}, kNone, kNone, kNone},
    // The second backend's models: they never get an option list here, the
    // source set only records their feeder.
    /* 7 */ {{1, kSourceAdf, QOR_SOURCE_ADF_FRONT}, kNone, kNone, kNone},
    /* 8 */ {kAdfDuplex, kNone, kNone, kSleepYes},
    /* 9 */ {kAdfDuplex, kNone, kPrepickYes, kSleepYes},
    /* 10 */ {kAdfDuplex, kNone, kNone, kSleepYes},
    /* 11 */ {{1, kSourceFrontFlatbed, QOR_SOURCE_ADF_FRONT}, kBgYes, kPrepickYes, kSleepYes},
};
static_assert(sizeof(kSets) / sizeof(kSets[0]) == QOR_OPTION_SET_LAST, "one entry per set");

}  // namespace

const QOR_OPTION_SET* GetBuiltinOptionSet(int set) {
    if (set < QOR_OPTION_SET_FIRST || set > QOR_OPTION_SET_LAST) return nullptr;
    // Numbers start at 1 and the array at 0, so set 11 is kSets[10]; the range check above keeps
    // the index inside the array.
    return &kSets[set - QOR_OPTION_SET_FIRST];
}
