/*
 * Checks two draws: percentFromUnit turns a value in [0, 1) into a whole percent from 1 to 100,
 * and timeOfDayPercent seeds a generator with the whole seconds since local midnight and turns its
 * first draw into such a percent.
 */
#include "foundation/RandomDraw.h"

#include <ctime>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PercentFromUnit, IntegerPartOfAHundredTimesPlusOne)
{
    // Each expected percent is the integer part of unit × 100, plus one: 0.06 gives 6 + 1 = 7,
    // 0.0699 still gives 7, and the largest double below 1 gives 100.
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 0.0099, 1 }, { 0.01, 2 }, { 0.06, 7 }, { 0.0699, 7 },
        { 0.07, 8 }, { 0.99, 100 }, { 0.9999999999999999, 100 } };
    for (const auto& [unit, percent] : cases)
        EXPECT_EQ(percentFromUnit(unit), percent) << unit;
}

// A moment in local time on the given day.
std::chrono::system_clock::time_point localTime(int day, int hour, int minute, int second, int millisecond = 0)
{
    std::tm local {};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 7;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative tm_isdst lets mktime decide whether daylight saving applies, so the given hour is
    // the local wall-clock hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millisecond);
}

TEST(TimeOfDayPercent, IsSeededByTheSecondsSinceLocalMidnight)
{
    struct Case {
        int hour, minute, second, millisecond;
        int percent;
    };
    // The generator's first draw for seeds 0, 1, 36000, 36001 and 86399.
    const Case cases[] = { { 0, 0, 0, 0, 60 }, { 0, 0, 1, 0, 100 }, { 10, 0, 0, 0, 25 }, { 10, 0, 0, 999, 25 },
        { 10, 0, 1, 0, 92 }, { 23, 59, 59, 0, 58 } };
    // 10:00:00.999 draws the same 25 as 10:00:00, because the milliseconds never reach the seed
    // 36000.
    for (const Case& c : cases) {
        for (const int day : { 30, 31 }) // the date plays no part
            EXPECT_EQ(timeOfDayPercent(localTime(day, c.hour, c.minute, c.second, c.millisecond)), c.percent)
                << c.hour << ":" << c.minute << ":" << c.second << "." << c.millisecond;
    }
}

TEST(TimeOfDayPercent, StaysWithinOneToAHundredAllDay)
{
    for (int second = 0; second < 86400; second += 7) {
        const int draw = timeOfDayPercent(localTime(31, 0, 0, 0) + std::chrono::seconds(second));
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, 100);
    }
}

} // namespace
} // namespace qv
