// The per-model settings of the four options whose value lists differ by
// model (source, background colour, prepick, sleep timer), as numbered sets.
#pragma once

#include "device_table.h"

struct QOR_OPTION_SET {
    OPT_INFO tSource;
    OPT_INFO tBackground;
    OPT_INFO tPrepick;
    OPT_INFO tSleepMode;
};

constexpr int QOR_OPTION_SET_FIRST = 1;
constexpr int QOR_OPTION_SET_LAST = 11;

// Set 1 to 11, or null for any other number.
const QOR_OPTION_SET* GetBuiltinOptionSet(int set);
