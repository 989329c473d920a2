// The orientation unit's engines, built once at start-up from its two
// engine folders: two text-detector models and four networks.
#pragma once

#include "text_detector.h"

namespace tiltsense {

struct ENGINE_BUNDLE {
    STRONGCLASSIFIER* detectorA;
    STRONGCLASSIFIER* detectorB;  // built and released, not used
    void* networkA;               // first folder, model.txt
    void* networkB;               // first folder, rotate_model.txt
    void* networkC;               // second folder, model.txt
    void* networkD;               // second folder, rotate_model.txt
};

// Null when a member cannot be made (logged); std::bad_alloc passes on after
// what was made is released. The two networks of a folder must report the
// same class count, at least 25.
ENGINE_BUNDLE* init_engine(const char* firstDirectory, const char* secondDirectory);
void release_engine(ENGINE_BUNDLE* bundle);
STRONGCLASSIFIER* td_init(const char* directory);
void td_release(STRONGCLASSIFIER* model);

}  // namespace tiltsense
