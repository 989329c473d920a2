// The consumable-information exports: each builds a CMarlixInfo (which
// reads the scanner), runs one member and drops the object.
#include <cstring>

#include "active_device.h"
#include "export_guard.h"
#include "korbcontrol_exports.h"
#include "marlix_info.h"

using namespace korb;

namespace {

// Resets always leave the image marked for the write-back.
template <typename Reset>
void RunReset(Reset reset) {
    // This is the overload without a failure value: with no active device no CMarlixInfo is built,
    // nothing is marked, and the caller gets no sign of it.
    OnActiveDevice([reset] {
        CMarlixInfo info;
        reset(info);
        // Reached only once the reset has returned; an exception from it or from the constructor
        // skips the mark.
        g_bDevSetEdit = 1;
    });
}

// Power settings mark the image when the member succeeded.
template <typename Setting>
int RunPowerSetting(Setting setting) {
    return OnActiveDevice(0, [setting] {
        CMarlixInfo info;
        // Narrows the member's result to 0 or 1: a member returning 5 gives the caller 1. A 0 can
        // equally mean no device, an exception or a refused setting.
        if (!setting(info)) return 0;
        g_bDevSetEdit = 1;
        return 1;
    });
}

}  // namespace

extern "C" {

int GetMarlixInfo(MarlixInfoRecord* out) {
    if (!out) return 0;
    return OnActiveDevice(0, [out] {
        const CMarlixInfo info;
        // The object is built before the copy, so if its constructor throws, the caller's record
        // stays untouched and the result is 0.
        std::memcpy(out, &info.Record(), sizeof *out);
        return 1;
    });
}

void OnResetAfterCleaning(void) {
    RunReset([](CMarlixInfo& info) { info.OnConsumptionReset7(); });
}
void OnResetBrake(void) {
    RunReset([](CMarlixInfo& info) { info.OnConsumptionReset1(g_cpActiveScannerName); });
}
void OnResetPick(void) {
    RunReset([](CMarlixInfo& info) { info.OnConsumptionReset2(g_cpActiveScannerName); });
}
void OnResetRemaink(void) {
    RunReset([](CMarlixInfo& info) { info.OnConsumptionReset3(); });
}
void OnResetSeparator(void) {
    RunReset([](CMarlixInfo& info) { info.OnConsumptionReset4(); });
}

int SetPowerOffTime(unsigned char code) {
    return RunPowerSetting([code](CMarlixInfo& info) { return info.SetPowerOffTime(code); });
}
int OnPowerDownLowMode(int mode) {
    return RunPowerSetting([mode](CMarlixInfo& info) { return info.OnPowerDownLowMode(mode); });
}
int SetPowerSavingEEPROM(unsigned int minutes) {
    return RunPowerSetting([minutes](CMarlixInfo& info) { return info.SetPowerSavingEEPROM(minutes); });
}

int ModeSelect_LongTimer(char* device, unsigned short* minutes) {
    return OnActiveDevice(0, [device, minutes] {
        // Unlike the power settings, the member's result goes back unchanged and g_bDevSetEdit is
        // not set here.
        CMarlixInfo info;
        return info.ModeSelect_LongTimer(device, minutes);
    });
}

}  // extern "C"
