// Optional hooks of the colour clustering: a printf-style log for its
// diagnostic lines and a colour median for the separation path. Empty by
// default (nothing is logged or called); a library that embeds the clustering
// may set them at start-up and clear them at shutdown.
#pragma once

#include "cvbridge/cvbridge_exports.h"

namespace backsoften {

struct DiagnosticHooks {
    int (*log)(int level, const char* format, ...) = nullptr;
    decltype(&IPPShare_ippiFilterMedianColor_8u_C3R) medianColor = nullptr;
};

// Levels the diagnostic lines are written at.
constexpr int kDetailLevel = 64;
constexpr int kSummaryLevel = 4;

// Replaces the hooks; DiagnosticHooks{} clears them. Not for use while a
// smoothing runs.
void SetDiagnosticHooks(const DiagnosticHooks& hooks);
const DiagnosticHooks& CurrentDiagnosticHooks();

// Writes one line through the log hook when it is set.
template <typename... Args>
void Diagnose(int level, const char* format, Args... args) {
    if (const auto log = CurrentDiagnosticHooks().log) log(level, format, args...);
}

}  // namespace backsoften
