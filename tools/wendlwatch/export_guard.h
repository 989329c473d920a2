// Every export runs its body through Guarded: no exception crosses the
// library's boundary; an unexpected one gives the export's failure value.
#pragma once

#include "wendlwatch_app.h"

namespace wendlwatch {

template <typename Result, typename Body>
Result Guarded(Result onFailure, Body body) noexcept {
    try {
        return body(TheApp());
    } catch (...) {
        return onFailure;
    }
}

}  // namespace wendlwatch
