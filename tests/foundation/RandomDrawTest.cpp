#include "foundation/RandomDraw.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PercentFromUnit, IntegerPartOfAHundredTimesPlusOne)
{
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 0.0099, 1 }, { 0.01, 2 }, { 0.06, 7 }, { 0.0699, 7 },
        { 0.07, 8 }, { 0.99, 100 }, { 0.9999999999999999, 100 } };
    for (const auto& [unit, percent] : cases)
        EXPECT_EQ(percentFromUnit(unit), percent) << unit;
}

TEST(TimeOfDayPercent, StaysWithinOneToAHundred)
{
    for (int i = 0; i < 50; ++i) {
        const int draw = timeOfDayPercent();
        EXPECT_GE(draw, 1);
        EXPECT_LE(draw, 100);
    }
}

} // namespace
} // namespace qv
