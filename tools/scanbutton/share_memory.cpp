/*
 * Keeps one exclusive-access table for the whole process and offers it as plain functions. Slot
 * queries go through ReadDeviceSlot, which answers with an empty view when no table is attached or
 * the index is out of range; NameSlot, ClearSlotHolder and SetSlotState do nothing in those cases.
 * The searches and edits here do not call p() themselves, so a caller puts a search and the edit
 * based on it inside one p() and v(), or another process could take the slot in between.
 */
#include "share_memory.h"

#include <cstdio>
#include <cstring>

#include "single_instance.h"

namespace {

using exclusive::Slot;
using exclusive::SlotView;

exclusive::ExclusiveAccessTable& Table() {
    static exclusive::ExclusiveAccessTable table;
    return table;
}

Slot& RawSlot(int index) { return Table().Slots()[index]; }

void ZeroField(char* field, std::size_t size) { std::memset(field, 0, size); }

// Zeroing first leaves no tail of a longer old text behind the new one; snprintf cuts the text to
// size - 1 characters and keeps the terminator.
void WriteField(char* field, std::size_t size, const char* text) {
    ZeroField(field, size);
    std::snprintf(field, size, "%s", text);
}

// Also turns away the -1 with which FindDeviceSlot and FindFreeSlot report that there is no slot.
bool InRange(int index) { return index >= 0 && index < static_cast<int>(exclusive::kSlotCount); }

}  // namespace

int InitShareMemory() { return Table().Attach() == exclusive::kGranted ? 1 : 0; }

void ReleaseShareMemory() { Table().ReleaseShareMemory(); }

int p() { return Table().p() ? 1 : 0; }

int v() { return Table().v() ? 1 : 0; }

int GetShareMemoryKey() { return Table().RegisteredKey(); }

void RepairShareMemoryHeader() { Table().RepairHeader(); }

SlotView ReadDeviceSlot(int index) {
    if (!Table().IsAttached() || !InRange(index)) return {};
    SlotView slot = exclusive::ReadSlot(RawSlot(index));
    // A name without pid and state is the daemon's own mark of a scanner it
    // is about to open.
    const Slot& raw = RawSlot(index);
    // memchr proves that the name ends inside its field; without it the assignment below could
    // read past the array.
    if (!slot.valid && raw.pid[0] == '\0' && raw.state[0] == '\0' && std::memchr(raw.name, '\0', sizeof raw.name)) {
        slot.valid = true;
        slot.name = raw.name;
    }
    return slot;
}

int FindDeviceSlot(const char* device) {
    const std::size_t length = std::strlen(device);
    for (int i = 0; i < static_cast<int>(exclusive::kSlotCount); ++i) {
        const SlotView slot = ReadDeviceSlot(i);
        if (slot.valid && !slot.name.empty() && slot.name.compare(0, length, device) == 0) return i;
    }
    return -1;
}

bool SlotHolderRuns(int index, const SlotView& slot) {
    return slot.pid != 0 && Table().IsSlotHolderRunning(index, slot.pid);
}

int FindFreeSlot() {
    for (int i = 0; i < static_cast<int>(exclusive::kSlotCount); ++i) {
        const SlotView slot = ReadDeviceSlot(i);
        // A slot that NameSlot has just marked has no pid yet, so it still counts as free here
        // until a holder is entered.
        if (!slot.valid || slot.name.empty() || !SlotHolderRuns(i, slot)) return i;
    }
    return -1;
}

void NameSlot(int index, const char* device) {
    if (!InRange(index) || !Table().IsAttached()) return;
    WriteField(RawSlot(index).name, exclusive::kNameSize, device);
    ClearSlotHolder(index);
}

void ClearSlotHolder(int index) {
    if (!InRange(index) || !Table().IsAttached()) return;
    ZeroField(RawSlot(index).pid, exclusive::kPidSize);
    ZeroField(RawSlot(index).state, exclusive::kStateSize);
}

void SetSlotState(int index, const char* state) {
    if (!InRange(index) || !Table().IsAttached()) return;
    WriteField(RawSlot(index).state, exclusive::kStateSize, state);
}

void HoldSlot(int index) { Table().HoldSlot(index, exclusive::kStateSBReserved); }

void ClearOwnReservedSlots() {
    for (int i = 0; i < static_cast<int>(exclusive::kSlotCount); ++i) {
        const SlotView slot = ReadDeviceSlot(i);
        if (slot.valid && slot.pid == CurrentPid() && slot.state == exclusive::kStateSBReserved) {
            std::memset(&RawSlot(i), 0, sizeof(Slot));
        }
    }
}

void ClearSlotsWithoutState() {
    if (!Table().IsAttached()) return;
    for (int i = 0; i < static_cast<int>(exclusive::kSlotCount); ++i) {
        const Slot& raw = RawSlot(i);
        // Tests the raw byte, not a SlotView, so a name-only mark is wiped too, as is a slot with
        // a pid but no state.
        if (raw.state[0] == '\0') std::memset(&RawSlot(i), 0, sizeof(Slot));
    }
}
