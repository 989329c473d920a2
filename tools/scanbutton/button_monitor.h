// The daemon's two polling threads. GetDeviceHandle takes the first two
// listed scanners (opens them, claims their interface and marks their slots
// "SBReserved"); ScanButtonMonitor then polls their buttons and answers the
// other programs' requests until something changes. They alternate under
// g_mutex, so every device, handle and slot decision is made by one of them
// at a time.
#pragma once

#include <mutex>

extern std::mutex g_mutex;

// Pause after every unlock and between two polls.
constexpr unsigned int kPollPauseUs = 300000;
// Only the first two listed devices are ever opened and watched.
constexpr int kWatchedDevices = 2;

// Thread bodies; each returns 0 when its thread ends (pid file gone, or the
// table deleted).
int GetDeviceHandle();
int ScanButtonMonitor();

// Releases the interface of entry `index` and closes it, if held.
void DoReleaseDevice(int index);
// Entries 0 and 1, as far as the device count reaches.
void DoReleaseAllDevice();

// Checks the single instance, runs both threads and returns once both have
// ended; always 0.
int StartButtonMonitor();
