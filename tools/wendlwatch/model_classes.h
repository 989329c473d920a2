// Which EEPROM and FLASH ROM commands a model takes: fixed lists of model
// name prefixes, each compared over its own length, and the device type of
// the device last looked up (g_tMultiModelInfo).
#pragma once

#include "wendlwatch_exports.h"

namespace wendlwatch {

enum class EepromClass {
    kH,      // "DEBUG,H3T,..." frames, one-byte offset and length
    kW,      // the newer command set: "...  W" frames, 16-bit offset and length, a commit
    kPlain,  // "DEBUG,E2T,..." frames, one-byte offset and length
};

enum class FlashClass { kNone, kF1, kF2 };

EepromClass EepromClassOf(const char* name, const WENDLWC_MULTI_MODEL_INFO& info);
FlashClass FlashClassOf(const char* name, const WENDLWC_MULTI_MODEL_INFO& info);
// Models whose EEPROM reads and commit send nothing.
bool IsNoIoModel(const char* name);

// The 16-byte command names of each class.
struct EepromFrames {
    const char* write;
    const char* read;
    const char* readElement;
    const char* commit;  // null: the class has no commit
};
const EepromFrames& FramesOf(EepromClass modelClass);

}  // namespace wendlwatch
