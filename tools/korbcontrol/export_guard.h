// Every export runs its body through Guarded: no exception crosses the
// library's boundary, and without an active device (no initlibrary, or after
// exitlibrary) an export gives its failure value without touching a device.
#pragma once

#include "active_device.h"

namespace korb {

template <typename Result, typename Body>
Result Guarded(Result onFailure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

template <typename Result, typename Body>
Result OnActiveDevice(Result onFailure, Body body) noexcept {
    return HasActiveDevice() ? Guarded(onFailure, body) : onFailure;
}

template <typename Body>
void OnActiveDevice(Body body) noexcept {
    if (!HasActiveDevice()) return;
    try {
        body();
    } catch (...) {
    }
}

}  // namespace korb
