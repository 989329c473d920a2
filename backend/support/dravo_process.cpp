/*
 * Answers who started this process and does the backend's date arithmetic. The ancestor walk
 * starts at our own pid and, for each pid, tests the executable's name and then moves to the
 * parent id, both read from /proc, until a test succeeds. A positive answer for the scan manager
 * is kept in an atomic flag shared by all threads; a negative one is worked out again on the next
 * call. The date functions work on plain calendar fields or on the system clock.
 */
#include "dravo_process.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

const char kScanManagerName[] = "dravoscanmanager";
// A process tree is never this deep; the bound only guards the walk.
constexpr int kMaxAncestors = 4096;

std::atomic<int> g_bScanButtonProcess{0};

template <typename Test>
int WalkAncestors(Test test) {
    int pid = static_cast<int>(getpid());
    // Pid 0 ends the walk: GetPpid gives it for the topmost process and also when a status file
    // cannot be read.
    for (int depth = 0; pid >= 1 && depth < kMaxAncestors; ++depth) {
        if (test(pid)) return 1;
        pid = GetPpid(pid);
    }
    return 0;
}

}  // namespace

int IsSpecifyProcess(int pid, const char* name) {
    if (!name) return 0;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", pid);
    char target[256];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    // readlink does not terminate what it writes; the size passed above leaves one byte free for
    // this.
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    return std::strncmp(base, name, std::strlen(base)) == 0 ? 1 : 0;
}

int IsScanButtonProcess(int pid) { return IsSpecifyProcess(pid, kScanManagerName); }

int GetPpid(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    int ppid = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (strncasecmp(line, "PPid:", 5) == 0) {
            ppid = std::atoi(line + 5);
            break;
        }
    }
    std::fclose(f);
    return ppid;
}

int CheckSpecifyProcess(const char* name) {
    return WalkAncestors([name](int pid) { return IsSpecifyProcess(pid, name) != 0; });
}

int CheckProcess() {
    if (g_bScanButtonProcess.load()) return 1;
    if (!WalkAncestors([](int pid) { return IsScanButtonProcess(pid) != 0; })) return 0;
    g_bScanButtonProcess.store(1);
    return 1;
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
    : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second) {}

CTime& CTime::GetCurrentTime() {
    const std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    m_year = local.tm_year + 1900;
    m_month = local.tm_mon + 1;
    m_day = local.tm_mday;
    m_hour = local.tm_hour;
    m_minute = local.tm_min;
    m_second = local.tm_sec;
    return *this;
}

double CTime::GetJulianDate(int year, int month, int day, int hour, int minute, int second) {
    double y = year;
    double m = month + 1;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. m holds that month plus one.
    if (month < 3) {
        y = year - 1;
        m = month + 13;
    }
    double jd = std::floor(std::floor(365.25 * y) + std::floor(30.6001 * m) + day + 1720995.0);
    // The Gregorian calendar starts on 15 October 1582.
    if (day + 31 * (month + 12 * year) > 588828) {
        // Takes out the century leap days the Gregorian calendar skips. For 1 January 2000, y is
        // 1999 and a is 19, so 2451558 + 2 - 19 + 4 gives 2451545.
        const double a = std::floor(0.01 * y);
        jd = jd + 2 - a + std::floor(0.25 * a);
    }
    double f = hour / 24.0 - 0.5;
    // Julian days begin at noon, so a morning hour belongs to the previous day number: hour 0
    // gives -0.5, which becomes 0.5 with jd one lower.
    if (f < 0) {
        f += 1.0;
        jd -= 1;
    }
    const double x = (jd + ((minute + second / 60.0) / 60.0) / 24.0 + f) * 100000.0;
    double r = std::floor(x);
    if (x - r > 0.5) r += 1;
    return r / 100000.0;
}

double CTime::GetJulianDate() {
    const std::time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    return GetJulianDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                         utc.tm_sec);
}

int CTime::CompareDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    struct tm start = {};
    start.tm_year = year - 1900;
    start.tm_mon = month - 1;
    start.tm_mday = day;
    // -1 leaves it to mktime to find out whether daylight saving time applies at that midnight.
    start.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&start);
    if (midnight == static_cast<std::time_t>(-1)) return 0;
    return std::time(nullptr) >= midnight ? 1 : 0;
}
