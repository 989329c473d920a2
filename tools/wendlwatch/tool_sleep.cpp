/*
 * Routes each pause through a replaceable function pointer; while it is null, the calling thread
 * really sleeps for the given milliseconds.
 */
#include "tool_sleep.h"

#include <chrono>
#include <thread>

namespace wendlwatch {
namespace {

SleepFunction g_sleep = nullptr;

}  // namespace

void SleepMilliseconds(unsigned milliseconds) {
    if (g_sleep) {
        g_sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleepForTesting(SleepFunction sleep) { g_sleep = sleep; }

}  // namespace wendlwatch
