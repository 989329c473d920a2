// The daemon's one question to a scanner it holds: is the scan button
// pressed? Asked through the command wrapper on the bulk endpoints, or read
// from the interrupt endpoint on the models the second backend drives.
#pragma once

// Each takes the index of a g_taActiveDevList entry last; every transfer
// answers 0 at once when the entry holds no handle.
int RawWriteData(const unsigned char* bytes, int length, int index);
int RawReadData(unsigned char* buffer, int length, int* received, int index);
int RawWriteCommand(const unsigned char* command, int length, int index);
int RawReadStatus(unsigned char* status, int index);
int TestUnitReady(int index);
int DoScanButtonRecieve(unsigned char* buffer, int length, int index);
int RawReadInterruptData(unsigned char* buffer, int length, int* received, int index);

// 1 pressed, 0 not pressed (or no report), -1 failure.
int GetScanButtonStatusOfNV77(int index);
// 1 pressed, 0 not pressed, -1 failure (no handle, or a transfer failed).
int CheckButtonStatus(int index);

// Time-outs of the daemon's transfers.
constexpr unsigned int kBulkTimeoutMs = 15000;
constexpr unsigned int kInterruptTimeoutMs = 1000;
