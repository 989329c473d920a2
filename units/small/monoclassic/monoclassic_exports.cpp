// The exported entries of libmonoclassic. No exception leaves them: the
// work uses the C allocators, so anything caught is memory running out.
#include "frame/small_unit.h"
#include "legacy_binarization.h"
#include "legacy_filter.h"
#include "legacy_tone.h"
#include "mono_classic.h"

// The C linkage keeps the names unmangled, and the attribute exports them even when the library is
// built with hidden visibility. C linkage also rules out overloads among these entries.
#define MONOCLASSIC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Fixes the error code for the entries below. The call inside must name small_unit, as a bare
// Guard would find this one-argument template. With noexcept, an exception that still got out
// would end the process.
template <typename Work>
int Guard(Work&& work) noexcept {
    return small_unit::Guard(work, KEZT_C_ERR_OUTOFMEMORY);
}

}  // namespace

MONOCLASSIC_EXPORT int I3ipIpunitProcess_MonoClassic(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param,
                                                     KEZT_S_IMAGEINFO* out, void* reserved) {
    return Guard([&] { return monoclassic::MonoClassic(in, param, out, reserved); });
}

MONOCLASSIC_EXPORT int kezt_ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out,
                                        void* reserved) {
    // The namespace must be spelled out: the bare name here means the exported function, which
    // would then call itself without end.
    return Guard([&] { return monoclassic::kezt_ImageFilter(in, filter, out, reserved); });
}

MONOCLASSIC_EXPORT int kezt_DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out,
                                           void* reserved) {
    return Guard([&] { return monoclassic::kezt_DropoutColorEx(in, param, out, reserved); });
}

MONOCLASSIC_EXPORT int kezt_DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out,
                                         void* reserved) {
    return Guard([&] { return monoclassic::kezt_DropoutColor(in, param, out, reserved); });
}

MONOCLASSIC_EXPORT int kezt_GammaCalculate(KEZT_S_GAMMACALC* record) {
    return Guard([&] { return monoclassic::kezt_GammaCalculate(record); });
}

// One output level of this library's tone curve; the three trailing bytes of
// its signature are not used.
MONOCLASSIC_EXPORT uint8_t CSGetLUTData(uint8_t level, int32_t brightness, uint8_t contrast, uint8_t shadow,
                                        uint32_t highlight, uint32_t gamma, uint8_t unused1, uint8_t unused2,
                                        uint8_t unused3) {
    // Goes without Guard: the result is a level from 0 to 255, with no value set apart for an
    // error.
    return monoclassic::CSGetLUTData(level, brightness, contrast, shadow, highlight, gamma, unused1, unused2,
                                     unused3);
}

// The record comes in untyped and is read as the packed 72-byte LegacyBinarization, so the caller
// has to lay it out exactly that way.
MONOCLASSIC_EXPORT int kezt_Binarization(KEZT_S_IMAGEINFO* in, void* record, KEZT_S_IMAGEINFO* out, void* reserved) {
    return Guard([&] {
        return monoclassic::kezt_Binarization(in, static_cast<monoclassic::LegacyBinarization*>(record), out, reserved);
    });
}

MONOCLASSIC_EXPORT int kezt_Binarization2(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out,
                                          void* reserved) {
    return monoclassic::kezt_Binarization2(in, record, out, reserved);
}
