// The values of the set and clear options: converted whole, limited with a
// message, and stored in the command record.
#include <stdio.h>
#include <strings.h>

#include "consumables.h"

namespace consumables {
namespace {

// The lower limit is the same for every offset; only the upper one depends on the option and the
// model.
constexpr int kOffsetLow = -4;
constexpr int kFixedOffsetHigh = 4;
constexpr int kMagnificationLimit = 31;  // tenths of a percent

enum class Limit { kOffsetMax, kFour };

// The values of source and part are single bits, because SetOffset collects them with OR in
// offsetSources and in the block's parts.
struct OffsetOption {
    int code;
    int source;
    uint32_t part;  // 1 main, 2 sub, 4 end of page
    Limit limit;
};

// Two codes may name the same target: '7' and 'm' both write the main offset of source 1. They
// differ in the upper limit, and the rule table accepts '7' and 'm' on different models, so one
// scanner never takes both.
const OffsetOption kOffsetOptions[] = {
    {'7', 1, 1, Limit::kOffsetMax}, {'8', 1, 2, Limit::kOffsetMax}, {'9', 1, 4, Limit::kFour},
    {'a', 2, 1, Limit::kOffsetMax}, {'e', 2, 2, Limit::kOffsetMax}, {'f', 2, 4, Limit::kFour},
    {'g', 4, 1, Limit::kOffsetMax}, {'i', 4, 2, Limit::kOffsetMax}, {'m', 1, 1, Limit::kFour},
    {'n', 1, 2, Limit::kFour},      {'q', 2, 1, Limit::kFour},      {'r', 2, 2, Limit::kFour},
    {'o', 8, 1, Limit::kFour},      {'p', 8, 2, Limit::kFour},      {'s', 16, 1, Limit::kFour},
    {'t', 16, 2, Limit::kFour},
};

// Each counter has its own bit, so several clear options on one command line add up in clearSet:
// '1' and '3' together give 5.
const struct {
    int code;
    uint32_t bit;
} kClearOptions[] = {{'1', 1}, {'2', 2}, {'3', 4}, {'4', 8}, {'j', 16}, {'k', 32}, {'l', 64}};

void Rounded(const char* word, int from, int to) {
    char text[512];
    snprintf(text, sizeof text, "rounded value of %s from %d to %d", word, from, to);
    ShowErrMsg(text);
}

void RoundedTenths(const char* word, int from, int to) {
    char text[512];
    // The values arrive in tenths, so 45 limited to 31 is reported as 4.5 to 3.1.
    snprintf(text, sizeof text, "rounded value of %s from %.01f to %.01f", word, from / 10.0, to / 10.0);
    ConvertDoubleMeg(text);
    ShowErrMsg(text);
}

// Always returns false, so that a caller can report, set the status and fail in one return
// statement.
bool Invalid(const char* word) {
    ShowErrMsg(kMsgInvalidArgument, word);
    g_iErrCode = kStatusInvalidArgument;
    return false;
}

// A value out of range is moved to the nearest limit and reported, not refused. With high at 6, a
// 9 becomes 6 and a -7 becomes -4.
int ClampOffset(const char* word, int value, int high) {
    if (value < kOffsetLow) {
        Rounded(word, value, kOffsetLow);
        return kOffsetLow;
    }
    if (value > high) {
        Rounded(word, value, high);
        return high;
    }
    return value;
}

// Converts, limits and records one offset; nothing is sent to the scanner here. For '8' with the
// value 2 the block of source 1 gets sub = 2, its parts gain bit 2, and offsetSources gains bit 1.
bool SetOffset(const OffsetOption& option, const char* word, const char* value, qor_command_info* info) {
    int v = 0;
    if (!ConvertStringToInt(value, &v)) return Invalid(word);
    const int high = option.limit == Limit::kOffsetMax ? GetOffsetMax(info->device) : kFixedOffsetHigh;
    v = ClampOffset(word, v, high);
    // The block must be held by reference, or the values would be written to a copy and lost.
    OffsetBlock& block = OffsetBlockOf(*info, option.source);
    if (option.part == 1) block.main = v;
    if (option.part == 2) block.sub = v;
    if (option.part == 4) block.endOfPage = v;
    // The bits in parts tell a given offset of 0 from one that was not given, as the record starts
    // out zeroed.
    block.parts |= option.part;
    info->offsetSources |= static_cast<uint32_t>(option.source);
    info->actions |= kActionOffset;
    return true;
}

bool SetMagnification(int code, const char* word, const char* value, qor_command_info* info) {
    int v = 0;
    // The value is kept in tenths as an integer, so "1.5" is handled as 15 and compared with a
    // limit of 31.
    if (!ConvertStringToIntx10(value, &v)) return Invalid(word);
    if (v < -kMagnificationLimit) {
        RoundedTenths(word, v, -kMagnificationLimit);
        v = -kMagnificationLimit;
    } else if (v > kMagnificationLimit) {
        RoundedTenths(word, v, kMagnificationLimit);
        v = kMagnificationLimit;
    }
    if (code == 'c') {
        info->flatbedMagnification = v;
        info->actions |= kActionFlatbedMagnification;
    } else if (code == 'w') {
        info->returnMagnification = v;
        info->actions |= kActionReturnMagnification;
    } else {
        // Reached for 'b' and 'u', the only accepted codes left once the clears, the offsets, the
        // power options, 'c' and 'w' are taken out. Both set the feeder's magnification.
        info->feederMagnification = v;
        info->actions |= kActionFeederMagnification;
    }
    return true;
}

// Sleep minutes within the scanner's limits, in steps of 5.
bool SetSleepTimer(const char* word, const char* value, qor_command_info* info) {
    int v = 0;
    if (!ConvertStringToInt(value, &v)) return Invalid(word);
    // The record holds the limits in units of five minutes, so an nSleepMax of 48 allows up to
    // 240.
    const int low = static_cast<int>(5 * g_MarlixInfo.nSleepMin);
    const int high = static_cast<int>(5 * g_MarlixInfo.nSleepMax);
    int stored = v;
    if (v < low) {
        stored = low;
    } else if (v > high) {
        stored = high;
    } else if (v % 5 != 0) {
        // Integer division drops the remainder, so 17 becomes 15. Both limits are multiples of 5,
        // so this step cannot push a value that was within them outside.
        stored = v / 5 * 5;
    }
    if (stored != v) Rounded(word, v, stored);
    info->sleepMinutes = stored;
    info->actions |= kActionSleepTimer;
    return true;
}

}  // namespace

// Returns 1 on success. On 0 the target is left as it was.
int ConvertPowerMode(const char* text, int* out) {
    if (!text || !out) return 0;
    if (strcasecmp(text, "normal") == 0) {
        *out = 0;
    } else if (strcasecmp(text, "low") == 0) {
        *out = 1;
    } else {
        return 0;
    }
    return 1;
}

int ConvertPowerTime(const char* text, int* out) {
    // The position of a word is its stored code: "1-hour" is 0, "4-hours" is 2 and "inactive" is
    // 4. Reordering the list would change what is stored.
    static const char* const kWords[] = {"1-hour", "2-hours", "4-hours", "8-hours", "inactive"};
    if (!text || !out) return 0;
    for (int code = 0; code < 5; ++code) {
        if (strcasecmp(text, kWords[code]) == 0) {
            *out = code;
            return 1;
        }
    }
    return 0;
}

// Support is checked before the value, so an option the scanner lacks is reported as unrecognized
// even when its value is bad too. What passes is only noted in info; RunActions carries it out
// later.
bool ApplySetting(int code, const char* word, const char* value, qor_command_info* info) {
    if (!AcceptsOption(code)) {
        ShowErrMsg(kMsgUnrecognized, word);
        g_iErrCode = kStatusUnrecognized;
        return false;
    }
    for (const auto& clear : kClearOptions) {
        if (clear.code != code) continue;
        // A clear option returns before value is looked at, as it needs none.
        info->clearSet |= clear.bit;
        info->actions |= kActionClear;
        return true;
    }
    for (const OffsetOption& option : kOffsetOptions) {
        if (option.code == code) return SetOffset(option, word, value, info);
    }
    switch (code) {
        case '5': return SetSleepTimer(word, value, info);
        case 'x':
            // The action bit is set only after the conversion succeeds, so a bad word never leaves
            // an action waiting.
            if (!ConvertPowerMode(value, &info->powerMode)) return Invalid(word);
            info->actions |= kActionPowerMode;
            return true;
        case '6':
            if (!ConvertPowerTime(value, &info->powerOffCode)) return Invalid(word);
            info->actions |= kActionPowerOff;
            return true;
        default: return SetMagnification(code, word, value, info);
    }
}

}  // namespace consumables
