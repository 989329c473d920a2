// The boundary between the front-end and the backend's C++: no exception
// leaves a SANE entry point. An allocation failure becomes
// SANE_STATUS_NO_MEM, anything else SANE_STATUS_IO_ERROR, each with a log line.
#pragma once

#include <sane/sane.h>

#include <exception>
#include <new>

#include "dravo_log.h"

namespace entry_guard {

inline void LogEscaped(const char* entry, const char* what) noexcept {
    WriteLogF(LOG_ERROR, entry, "stopped by an unexpected failure: %s", what ? what : "");
}

// Runs `body` and returns its result; when it throws, returns `onNoMemory`
// for std::bad_alloc and `onFailure` for anything else.
template <typename Result, typename Body>
Result Run(const char* entry, Result onNoMemory, Result onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        LogEscaped(entry, "out of memory");
        return onNoMemory;
    } catch (const std::exception& e) {
        LogEscaped(entry, e.what());
        return onFailure;
    } catch (...) {
        LogEscaped(entry, "unknown exception");
        return onFailure;
    }
}

template <typename Body>
SANE_Status Status(const char* entry, Body&& body) noexcept {
    return Run<SANE_Status>(entry, SANE_STATUS_NO_MEM, SANE_STATUS_IO_ERROR, body);
}

// For the entries that return nothing: what escaped is logged and dropped.
template <typename Body>
void Void(const char* entry, Body&& body) noexcept {
    Run<int>(entry, 0, 0, [&body] {
        body();
        return 0;
    });
}

}  // namespace entry_guard
