// Process-wide pieces of the scan engine that other parts reach.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Set by the signal handler on a hang-up during a scan: the page that fails
// next keeps the device's pending data. Consumed by the engine.
extern std::atomic<uint8_t> g_bSigHup;

// /proc/meminfo, in kB.
struct MEMORYINFO {
    uint64_t total;
    uint64_t free;
    uint64_t buffers;
    uint64_t cached;
    uint64_t reclaimable;
    uint64_t used;
};

// 0, or -1 when the file cannot be read. The file is a parameter for tests.
int GetMemoryInfo(MEMORYINFO* info, const char* path = "/proc/meminfo");

// True while used memory is at or above `percent` of the total.
bool MemoryAboveLimit(const MEMORYINFO& info, int percent);

// The scan thread waits at most this long per page for memory use to drop
// below UsedMemRate, then scans on (with a log line).
constexpr std::chrono::milliseconds kMemoryWaitLimit{30000};
void SetMemoryWaitLimitForTesting(std::chrono::milliseconds limit);
