/*
 * Converts between seconds since 1970-01-01, std::tm values and fixed-form text. The conversions
 * meet in a day number: DaysFromCivil and CivilFromDays turn a date into it and back, and the time
 * of day is added or split off around them. Divisions of values that may be negative round down,
 * so moments before 1970 follow the same path as later ones. The functions share no state.
 */
#include "core/calendar.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

// Days from 1970-01-01 to the date (month 1-12), and back: the civil-calendar algorithms
// that count whole 400-year eras of 146,097 days from 0000-03-01.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before.
    year -= month <= 2;
    // The 399 makes the truncating division round down: year -1 falls in era -1, as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months run from March as 0, and (153 * m + 2) / 5 gives the days before each: 0, 31 and 61
    // for March, April and May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days passed so far: the last day of an era, 146096, gives
    // 145999 / 365 = 399 and not 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

bool LeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int64_t year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : DAYS[month - 1];
}

}  // namespace

int64_t CalendarSeconds(const std::tm& t) {
    // Out-of-range fields carry as mktime's would (month 12 is January of the next year).
    const int64_t months = int64_t(t.tm_year) * 12 + t.tm_mon;
    const int64_t year = 1900 + FloorDiv(months, 12);
    const int month = static_cast<int>(months - FloorDiv(months, 12) * 12) + 1;
    // The day is added after the conversion, so tm_mday 0 gives the last day of the month before.
    const int64_t days = DaysFromCivil(year, month, 1) + t.tm_mday - 1;
    return days * SECONDS_PER_DAY + int64_t(t.tm_hour) * 3600 + int64_t(t.tm_min) * 60 + t.tm_sec;
}

std::tm CalendarTime(int64_t seconds) {
    // Rounding down keeps inDay within 0 to 86399: second -1 is day -1 with 86399 left, thus
    // 1969-12-31 23:59:59.
    const int64_t days = FloorDiv(seconds, SECONDS_PER_DAY);
    const int64_t inDay = seconds - days * SECONDS_PER_DAY;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    std::tm t{};
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = static_cast<int>(inDay / 3600);
    t.tm_min = static_cast<int>(inDay / 60 % 60);
    t.tm_sec = static_cast<int>(inDay % 60);
    t.tm_wday = static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);  // 1970-01-01 was a Thursday
    t.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
    return t;
}

bool ParseCalendarText(const std::string& text, int64_t& seconds) {
    // Exactly the digits and separators of the form, nothing around them.
    static constexpr char FORM[] = "dddd-dd-dd dd:dd:dd";
    // This test comes first because it keeps the index into FORM in range below.
    if (text.size() != sizeof FORM - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (FORM[i] == 'd' ? !digit : text[i] != FORM[i]) return false;
    }
    // The fields are known to be short runs of digits here, so std::stoi cannot throw.
    auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The month is checked before DaysInMonth, which uses it as an array index. On failure seconds
    // keeps its old value.
    if (year < 1000 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    seconds = DaysFromCivil(year, month, day) * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
    return true;
}

std::string CalendarText(int64_t seconds) {
    const std::tm t = CalendarTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}
