/*
 * Checks Julian dates against fixed values and the date comparison against the running clock,
 * which is why the latter builds its dates from the current year.
 */
#include "dravo_process.h"

#include <gtest/gtest.h>

namespace {

struct JulianCase {
    int year, month, day, hour, minute, second;
    double expected;
};

TEST(CTimeTest, JulianDates) {
    const JulianCase cases[] = {
        {2000, 1, 1, 12, 0, 0, 2451545.0},
        {1582, 10, 4, 12, 0, 0, 2299160.0},   // before the Gregorian switch
        {1582, 10, 15, 12, 0, 0, 2299161.0},  // the first Gregorian day
        {2000, 1, 1, 0, 0, 0, 2451544.5},
        {2000, 1, 1, 18, 0, 0, 2451545.25},
        {2024, 3, 1, 12, 0, 0, 2460371.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour);
        EXPECT_DOUBLE_EQ(CTime::GetJulianDate(c.year, c.month, c.day, c.hour, c.minute, c.second),
                         c.expected);
    }
}

TEST(CTimeTest, JulianDateKeepsFiveDecimals) {
    // That is 1.157 units of the fifth decimal, which rounds to one unit.
    const double jd = CTime::GetJulianDate(2000, 1, 1, 12, 0, 1);  // one second = 1.157e-5 day
    EXPECT_DOUBLE_EQ(jd, 2451545.00001);
}

TEST(CTimeTest, CompareDate) {
    CTime now;
    now.GetCurrentTime();
    // Still holds if midnight passes between the two clock readings, since the second is then
    // later.
    EXPECT_EQ(CTime::CompareDate(now.GetYear(), now.GetMonth(), now.GetDay()), 1);
    EXPECT_EQ(CTime::CompareDate(now.GetYear() + 1, 1, 1), 0);
    // Day 30 passes the range check, which does not look at the length of the month.
    EXPECT_EQ(CTime::CompareDate(now.GetYear() - 1, 2, 30), 1);  // normalised to early March
    // Month 13, month 0 and day 32 are refused before any comparison, so the result is 0 although
    // the year is past.
    EXPECT_EQ(CTime::CompareDate(now.GetYear() - 1, 13, 1), 0);
    EXPECT_EQ(CTime::CompareDate(now.GetYear() - 1, 0, 1), 0);
    EXPECT_EQ(CTime::CompareDate(now.GetYear() - 1, 1, 32), 0);
}

TEST(CTimeTest, Fields) {
    const CTime t(2026, 12, 14, 5, 6, 7);
    EXPECT_EQ(t.GetYear(), 2026);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDay(), 14);
    EXPECT_EQ(t.GetHour(), 5);
    EXPECT_EQ(t.GetMinute(), 6);
    EXPECT_EQ(t.GetSecond(), 7);
    const CTime zero;
    EXPECT_EQ(zero.GetYear(), 0);
}

}  // namespace
