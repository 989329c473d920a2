// The common course of a device export: arguments checked, the device looked
// up and opened, the commands run, the device closed, the error word set on
// the way (WENDLWC_ERR_*), and 1 only when the error word is 0 at the end.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "wendlwatch_app.h"
#include "wendlwatch_exports.h"

namespace wendlwatch {

// What the commands of an export came to.
enum class Outcome {
    kDone,
    kCommandFailed,  // error word 8
    kNoMemory,       // error word 9
    kQuiet,          // 0 with the error word as it is (a unit that is not ready)
};

struct Skeleton {
    bool reset = true;           // clear the error word on entry
    bool lookup = false;         // a name not listed gives 1 (without lookup the open's failure gives 4)
    bool argumentWord = true;    // bad arguments set 9 (else 0 is returned without a word)
    bool openKeepsWord = false;  // an open failure keeps the word wendlwc_Open set
};

constexpr Skeleton kPlainSkeleton{};
constexpr Skeleton kLookupSkeleton{true, true, true, false};
constexpr Skeleton kNoResetSkeleton{false, false, true, false};

// Runs `body(controller)` on the named device between wendlwc_Open and wendlwc_Close.
template <typename Body>
int OnDevice(CWendlWatchApp& app, const char* name, bool argumentsOk, const Skeleton& skeleton, Body body) {
    if (skeleton.reset) app.m_iErrorWord = WENDLWC_ERR_NONE;
    if (!name || !argumentsOk) {
        if (skeleton.argumentWord) app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
        return 0;
    }
    if (skeleton.lookup && app.m_controller.Find(name) < 0) {
        app.m_iErrorWord = WENDLWC_ERR_NOT_LISTED;
        return 0;
    }
    if (!wendlwc_Open(name)) {
        if (!skeleton.openKeepsWord) app.m_iErrorWord = WENDLWC_ERR_OPEN;
        return 0;
    }
    const Outcome outcome = body(app.m_controller);
    if (outcome == Outcome::kCommandFailed) app.m_iErrorWord = WENDLWC_ERR_COMMAND;
    if (outcome == Outcome::kNoMemory) app.m_iErrorWord = WENDLWC_ERR_ARGUMENT;
    wendlwc_Close();
    if (outcome == Outcome::kQuiet) return 0;
    return app.m_iErrorWord == WENDLWC_ERR_NONE ? 1 : 0;
}

// A zeroed work buffer; false when there is no memory for it.
inline bool MakeWorkBuffer(std::vector<unsigned char>* buffer, std::size_t size) {
    try {
        buffer->assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

inline Outcome CommandOutcome(int result) { return result ? Outcome::kDone : Outcome::kCommandFailed; }

}  // namespace wendlwatch
