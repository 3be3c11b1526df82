#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// Dates and times as a wall clock shows them, with no time zone: a moment is the number of
// seconds since 1970-01-01 00:00:00 of such a clock (the proleptic Gregorian calendar), so
// adding seconds to it never meets a change of zone or of daylight saving time. The board's
// clock counts this way, which makes it the same in every zone once its start is known.
int64_t CalendarSeconds(const std::tm& time);
// The date and time of a moment, tm_wday and tm_yday included (tm_isdst 0).
std::tm CalendarTime(int64_t seconds);

// "YYYY-MM-DD HH:MM:SS" (a real date, 24-hour time, years 1000 to 9999): false for
// anything else.
bool ParseCalendarText(const std::string& text, int64_t& seconds);
std::string CalendarText(int64_t seconds);
