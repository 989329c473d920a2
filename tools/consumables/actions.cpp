// The set and clear actions, run after the parse in a fixed order, each
// ending in a write to the scanner.
#include <string.h>

#include "consumables.h"

namespace consumables {
namespace {

// The write-back counts only when it wrote (0) or had nothing to write (1):
// -5 means a read-back function was missing, so the ink clear and the
// restart after the write did not run.
bool WriteBack() {
    const int result = g_fcpSetEEPROMData();
    return result == 0 || result == 1;
}

// The power-off byte: bit 7 switches automatic power-off off, the hours sit
// in one bit each.
unsigned char HoursBit(uint32_t code) {
    switch (code) {
        case 0: return 0x04;
        case 1: return 0x08;
        case 3: return 0x20;
        default: return 0x10;
    }
}

OffsetBlock& Block(qor_command_info& info, int source) {
    int index = 0;
    while (index < 4 && (1 << index) != source) ++index;
    return info.offsets[index];
}

// Copies the parts of one source's block into the offset record.
void MergeBlock(const qor_command_info& info, int source, int32_t* main, int32_t* sub, int32_t* endOfPage) {
    if (!(info.offsetSources & source)) return;
    const OffsetBlock& block = Block(const_cast<qor_command_info&>(info), source);
    if ((block.parts & 1) && main) *main = block.main;
    if ((block.parts & 2) && sub) *sub = block.sub;
    if ((block.parts & 4) && endOfPage && g_OffSetData.endOfPageSupported) *endOfPage = block.endOfPage;
}

}  // namespace

OffsetBlock& OffsetBlockOf(qor_command_info& info, int source) { return Block(info, source); }

bool SetPowerSaveTime(qor_command_info info) {
    if (info.sleepMinutes == static_cast<int32_t>(5 * g_MarlixInfo.nSleepValue)) return true;
    unsigned short minutes = static_cast<unsigned short>(info.sleepMinutes);
    if (!g_fcpModeSelect_LongTimer(info.device, &minutes)) return false;
    // The option's minutes: the mode-page call leaves its own code in
    // `minutes`, which is no number of minutes.
    if (!g_fcpSetPowerSavingEEPROM(static_cast<unsigned int>(info.sleepMinutes))) return false;
    return WriteBack();
}

bool OnPowerDownLowMode(qor_command_info info) {
    if (info.powerMode != 0 && info.powerMode != 1) return false;
    if (!g_fcpOnPowerDownLowMode(info.powerMode)) return false;
    return WriteBack();
}

bool SetPowerOffTime(qor_command_info info) {
    const uint32_t current = g_MarlixInfo.nPowerOffHours;
    const bool active = g_MarlixInfo.bPowerOffActive != 0;
    unsigned char byte = 0;
    if (info.powerOffCode == 4) {
        if (!active) return true;
        byte = static_cast<unsigned char>(0x80 | HoursBit(current));
    } else {
        if (active && current == static_cast<uint32_t>(info.powerOffCode)) return true;
        byte = HoursBit(static_cast<uint32_t>(info.powerOffCode));
    }
    if (!g_fcpSetPowerOffTime(byte)) return false;
    return WriteBack();
}

bool ClearCounters(qor_command_info info) {
    // Brake roller, roller set and pad are one counter under three labels.
    const struct {
        uint32_t bit;
        void (*reset)();
    } resets[] = {{1, g_fcpResetAfterCleaning}, {2, g_fcpResetBrake},      {4, g_fcpResetPick},
                  {8, g_fcpResetBrake},         {16, g_fcpResetBrake},     {32, g_fcpResetRemaink},
                  {64, g_fcpResetSeparator}};
    for (const auto& r : resets) {
        if (info.clearSet & r.bit) r.reset();
    }
    return WriteBack();
}

bool SetOffsetData(qor_command_info info) {
    g_OffSetBackupData = g_OffSetData;
    OffsetData& o = g_OffSetData;
    MergeBlock(info, 1, &o.feederFrontMain, &o.feederFrontSub, &o.endOfPageFront);
    MergeBlock(info, 2, &o.feederBackMain, &o.feederBackSub, &o.endOfPageBack);
    MergeBlock(info, 4, &o.flatbedMain, &o.flatbedSub, nullptr);
    MergeBlock(info, 8, &o.returnFrontMain, &o.returnFrontSub, nullptr);
    MergeBlock(info, 16, &o.returnBackMain, &o.returnBackSub, nullptr);
    if (info.actions & kActionFeederMagnification) o.feederMagnification = info.feederMagnification;
    if (info.actions & kActionFlatbedMagnification) o.flatbedMagnification = info.flatbedMagnification;
    if (info.actions & kActionReturnMagnification) o.returnMagnification = info.returnMagnification;
    // 2: the scanner reported a pending condition and nothing was written.
    const int result = g_fcpSetOffSetData(&g_OffSetData);
    if (result != 0 && result != 2) return true;
    g_fcpSetOffSetData(&g_OffSetBackupData);
    return false;
}

}  // namespace consumables
