// Who started us: the process and its ancestors, read from /proc.
#pragma once

#include <ctime>

// 1 when the executable's base name of `pid` equals the first characters of
// `name` (a base name that is a prefix of `name` matches too).
int IsSpecifyProcess(int pid, const char* name);
int IsScanButtonProcess(int pid);
// The parent process id from /proc/<pid>/status; 0 when unknown.
int GetPpid(int pid);
// 1 when this process or one of its ancestors is `name`.
int CheckSpecifyProcess(const char* name);
// 1 when the scan-manager program is among our ancestors (cached once true).
int CheckProcess();

class CTime {
public:
    CTime() = default;
    CTime(int year, int month, int day, int hour, int minute, int second);

    CTime& GetCurrentTime();
    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }

    // The Julian date to five decimals (halves going down).
    static double GetJulianDate(int year, int month, int day, int hour, int minute, int second);
    // The same for the current time in UTC.
    static double GetJulianDate();
    // 1 when now is at or after local midnight at the start of that date.
    static int CompareDate(int year, int month, int day);

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};
