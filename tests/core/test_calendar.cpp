// The board's calendar: moments as wall-clock seconds with no zone, checked against the C
// library's UTC conversion over centuries, and the clock's text form with its refusals.
#include <gtest/gtest.h>

#include <ctime>

#include "core/calendar.h"

namespace {

TEST(Calendar, SecondsAndDatesAgreeWithTheLibrarysUtcConversion) {
    // Every 13 hours and 7 seconds from 1901 to 2199: leap days, century years, weekdays.
    for (int64_t s = -2145916800; s < 7258118400; s += 13 * 3600 + 7) {
        const time_t t = static_cast<time_t>(s);
        std::tm utc{};
        gmtime_r(&t, &utc);
        const std::tm ours = CalendarTime(s);
        ASSERT_EQ(ours.tm_year, utc.tm_year) << s;
        ASSERT_EQ(ours.tm_mon, utc.tm_mon) << s;
        ASSERT_EQ(ours.tm_mday, utc.tm_mday) << s;
        ASSERT_EQ(ours.tm_hour, utc.tm_hour) << s;
        ASSERT_EQ(ours.tm_min, utc.tm_min) << s;
        ASSERT_EQ(ours.tm_sec, utc.tm_sec) << s;
        ASSERT_EQ(ours.tm_wday, utc.tm_wday) << s;
        ASSERT_EQ(ours.tm_yday, utc.tm_yday) << s;
        ASSERT_EQ(CalendarSeconds(utc), s);
    }
}

TEST(Calendar, TheClockTextIsARealDateAndTime) {
    struct Case {
        const char* text;
        bool valid;
        int64_t seconds;
    };
    const Case cases[] = {
        {"1970-01-01 00:00:00", true, 0},
        {"2000-02-29 23:59:59", true, 951868799},
        {"1999-12-31 23:59:50", true, 946684790},
        {"1900-01-01 00:00:00", true, -2208988800},
        {"2001-02-29 00:00:00", false, 0},  // not a leap year
        {"1900-02-29 00:00:00", false, 0},  // nor is a century not divisible by 400
        {"2024-13-01 00:00:00", false, 0},
        {"2024-00-10 00:00:00", false, 0},
        {"2024-04-31 00:00:00", false, 0},
        {"2024-01-01 24:00:00", false, 0},
        {"2024-01-01 12:60:00", false, 0},
        {"2024-01-01 12:00:60", false, 0},
        {"0999-01-01 00:00:00", false, 0},
        {"2024-1-01 00:00:00", false, 0},
        {"2024-01-01T00:00:00", false, 0},
        {"2024-01-01 00:00:00 ", false, 0},
        {" 2024-01-01 00:00:00", false, 0},
        {"2024-01-01 +0:00:00", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t seconds = 12345;
        EXPECT_EQ(ParseCalendarText(c.text, seconds), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(CalendarText(seconds), c.text);
    }
}

}  // namespace
