/*
 * Formats the wall clock as a fixed-width stamp and reads a steady clock for measuring intervals.
 */
#include "unit_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace unitsupport {

void getLocaleTime(char (&destination)[kLocaleTimeSize]) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The remainder caps each field at two digits, so the stamp always fits its 18 bytes.
    auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
    std::snprintf(destination, sizeof destination, "%04u%02u%02u %02u:%02u:%02u",
                  static_cast<unsigned>(local.tm_year + 1900) % 10000u, two(local.tm_mon + 1),
                  two(local.tm_mday), two(local.tm_hour), two(local.tm_min), two(local.tm_sec));
}

unsigned GetTimeCounter() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast wraps after about 49.7 days; unsigned subtraction still gives shorter intervals
    // correctly.
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace unitsupport
