/*
 * Builds the unit's engines as all or nothing: the two detectors come first, then the four
 * networks, and each step runs only if the one before it succeeded. A failure is logged and
 * returns null, and what was already made goes back through the same release routine that callers
 * use for a finished bundle.
 */
#include "engine_bundle.h"

#include <memory>
#include <new>

#include "network_orientation.h"
#include "unit_log.h"

namespace tiltsense {

using unitsupport::I3Log;

namespace {

constexpr const char* kTag = "TiltSense3::init_engine";

// A network, or null when its description or weights cannot be read.
void* MakeNetwork(const char* directory, const char* description) {
    try {
        return MOLBCNN_Init(directory, description);
    } catch (const std::bad_alloc&) {
        // Rethrown so that a shortage of memory is not mistaken for an unreadable model, which the
        // handler below turns into null.
        throw;
    } catch (...) {
        return nullptr;
    }
}

// Both pointers must be non-null, as they are cast and dereferenced unchecked. Counts of 25 and 25
// match; 25 and 30 do not.
bool PairMatches(void* plain, void* rotated) {
    const auto* a = static_cast<CnnEngine*>(plain);
    const auto* b = static_cast<CnnEngine*>(rotated);
    const int classes = a->classifier->ClassCount();
    return classes >= kCategoryCount && classes == b->classifier->ClassCount();
}

}  // namespace

STRONGCLASSIFIER* td_init(const char* directory) { return TDInit(directory); }

void td_release(STRONGCLASSIFIER* model) { TDRelease(model); }

void release_engine(ENGINE_BUNDLE* bundle) {
    if (!bundle) return;
    td_release(bundle->detectorA);
    td_release(bundle->detectorB);
    for (void* network : {bundle->networkA, bundle->networkB, bundle->networkC, bundle->networkD})
        if (network) MOLBCNN_Release(network);
    delete bundle;
}

ENGINE_BUNDLE* init_engine(const char* firstDirectory, const char* secondDirectory) {
    // The braces null every member, so release_engine can run on a half-built bundle at an early
    // return or exception.
    std::unique_ptr<ENGINE_BUNDLE, void (*)(ENGINE_BUNDLE*)> bundle(new ENGINE_BUNDLE{}, release_engine);
    bundle->detectorA = td_init(firstDirectory);
    if (bundle->detectorA) bundle->detectorB = td_init(secondDirectory);
    if (!bundle->detectorA || !bundle->detectorB) {
        I3Log(1, "%s Initialize Failed ( td_init )", kTag);
        return nullptr;
    }
    bundle->networkA = MakeNetwork(firstDirectory, "%s/model/model.txt");
    if (bundle->networkA) bundle->networkB = MakeNetwork(firstDirectory, "%s/model/rotate_model.txt");
    if (bundle->networkB) bundle->networkC = MakeNetwork(secondDirectory, "%s/model/model.txt");
    if (bundle->networkC) bundle->networkD = MakeNetwork(secondDirectory, "%s/model/rotate_model.txt");
    // A non-null networkD implies that the other three exist, so this one test guards both
    // PairMatches calls.
    if (!bundle->networkD || !PairMatches(bundle->networkA, bundle->networkB) ||
        !PairMatches(bundle->networkC, bundle->networkD)) {
        I3Log(1, "%s Initialize Failed ( MOLBCNN_Init ) ", kTag);
        return nullptr;
    }
    return bundle.release();
}

}  // namespace tiltsense
