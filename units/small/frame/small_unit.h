// What the small image units (page split, colour detection, background
// smoothing) have in common: their result codes and the exception guard of
// their entries.
#pragma once

#include <new>

namespace small_unit {

// Results of the unit entries.
enum Result : int {
    kDone = 0,
    kBadRequest = 1,        // the judgement code was not 0 on entry
    kOutOfMemory = 34,
    kParameterError = 36,   // a null record or pixel pointer, a depth the unit refuses
    kNoImageData = 51,
    kUnsupportedPixelType = 52,
};

// Runs an entry's work so that no exception leaves the library: the work uses
// the C allocators and reports its own failures, so anything caught here is
// memory running out, reported with the library's code for it.
template <typename Work>
int Guard(Work&& work, int outOfMemory = kOutOfMemory) noexcept {
    try {
        return work();
    } catch (...) {
        return outOfMemory;
    }
}

}  // namespace small_unit
