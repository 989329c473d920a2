// The daemon's side of the exclusive-access table it shares with the backend
// and the tools: attachment, the semaphore, and the slot edits of the
// hand-over. Every slot edit is made between p() and v().
#pragma once

#include "exclusive/exclusive_access.h"

// 1 when the table is attached (found or created) and its semaphore usable.
int InitShareMemory();
// Detaches; removes the table and its semaphore when no process is attached.
void ReleaseShareMemory();
// Take and give back the table's semaphore: 1 on success, 0 on failure.
int p();
int v();
// The key of the attached table; 0 once it no longer exists.
int GetShareMemoryKey();
// Writes the magic again when the header was damaged.
void RepairShareMemoryHeader();

// The rest is called with the semaphore held.

// The first slot whose name begins with the device's name; -1 when none.
// A slot that does not read back as a valid slot counts as free.
int FindDeviceSlot(const char* device);
// The first slot that is free: empty name or pid, a holder that is gone, or
// fields that do not read back. -1 when all eight are held.
int FindFreeSlot();
exclusive::SlotView ReadDeviceSlot(int index);
// Whether the slot's pid names a running holder (an empty pid does not).
bool SlotHolderRuns(int index, const exclusive::SlotView& slot);
void NameSlot(int index, const char* device);    // the name, pid and state cleared
void ClearSlotHolder(int index);                 // pid and state cleared, name kept
void SetSlotState(int index, const char* state); // the state alone
void HoldSlot(int index);                        // the daemon's pid and "SBReserved"
// Clears (name, pid, state) every slot that holds the daemon's pid under
// "SBReserved".
void ClearOwnReservedSlots();
// Clears every slot left with an empty state.
void ClearSlotsWithoutState();
